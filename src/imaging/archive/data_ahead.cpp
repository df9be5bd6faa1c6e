#include "imaging/archive/data_ahead.h"

#include <algorithm>

#include "imaging/archive/entry_kinds.h"

namespace Archive {

namespace {

// A job's bytes: large enough that handing them to another core costs little against inflating
// them, small enough that a Cancel waits for little.
constexpr uint64_t kBatchBytes = 256 * kKiB;
constexpr size_t kBatchRegions = 256;
// Two batches a core and two more keep every core busy while the oldest is taken.
constexpr size_t kMostBatches = 32;
// What the batches in flight may hold, their bytes and the most that their content may grow to:
// enough to keep the restore's writes fed, where half of it left them waiting, and twice as much
// was no faster and took 7 MiB more.
constexpr uint64_t kBudget = 8 * kMiB;
// Longer regions, and the items of larger files, are read in order: their content would take a
// large share of the budget, and a few of them keep the restore's writes busy for long enough.
constexpr uint64_t kLargestRegion = 4 * kMiB;
// The content of an item may be this much larger than its size on the source and twice its region,
// for its attributes and a file that grew or is sparse; beyond, it is read in order.
constexpr uint64_t kContentSlack = 4 * kKiB;
// Items that the walk keeps ahead of the restore, most of them without data of their own.
constexpr size_t kMostEntries = 16384;

}  // namespace

// The entry's streams, out of the content of its batch.
class DataAhead::InflatedData final : public DataReader {
 public:
  InflatedData(Reader& reader, std::shared_ptr<const Inflated> batch,
               const InflatedRegions::Region& region)
      : DataReader(reader, kUnopened),
        batch_(std::move(batch)),
        next_(region.first_stream),
        end_(region.first_stream + region.stream_count) {}

 private:
  std::optional<BackupStreamKind> OpenStream() override {
    if (next_ == end_) return std::nullopt;
    const InflatedRegions::Stream& stream = batch_->regions.streams[next_++];
    at_ = stream.offset;
    left_ = stream.length;
    return static_cast<BackupStreamKind>(stream.kind);
  }

  size_t ReadStream(ByteSpan buffer) override {
    const size_t count = std::min(buffer.size(), left_);
    std::memcpy(buffer.data(), batch_->regions.content.data() + at_, count);
    at_ += count;
    left_ -= count;
    return count;
  }

  const std::shared_ptr<const Inflated> batch_;
  uint32_t next_;
  const uint32_t end_;
  size_t at_ = 0;
  size_t left_ = 0;
};

DataAhead::DataAhead(ri_file& archive, const BaseTree& tree)
    : file_(archive),
      folders_(tree),
      depth_(std::min<size_t>(2 * platform::ComputeThreadCount() + 2, kMostBatches)),
      batches_(depth_) {
  if (tree.root() != BaseTree::kNoFolder) {
    walk_.push_back(std::make_unique<BaseTree::FolderReader::Records>(folders_, tree.root()));
  }
  walked_ = walk_.empty();
}

DataAhead::~DataAhead() = default;

void DataAhead::Visit(uint64_t record) {
  Fill();
  if (entries_.empty() || entries_.front().record != record) {
    // The walks disagree: the restore reads on alone.
    return Stop();
  }
  visited_ = entries_.front();
  entries_.pop_front();
  taken_ = false;
  if (waiting_for_ && visited_->sequence >= *waiting_for_) waiting_for_.reset();
  // Batches whose items the restore passed without taking them, as files that the target keeps,
  // would otherwise hold the budget, and nothing more would be read ahead.
  while (!numbers_.empty() && numbers_.front().last_sequence < visited_->sequence) TakeOldest();
}

void DataAhead::PassBelow() {
  if (!visited_) return;
  const uint32_t depth = visited_->depth;
  while (!entries_.empty() && entries_.front().depth > depth) entries_.pop_front();
  // The walk is still inside the folder that the restore leaves out.
  if (entries_.empty() && walk_.size() > depth + 1) walk_.resize(depth + 1);
}

std::unique_ptr<DataReader> DataAhead::TakeData(Reader& reader, const Item& item) {
  if (!visited_ || std::exchange(taken_, true) || visited_->batch == kNoBatch) return nullptr;
  if (item.data_start != visited_->data_start || item.data_length != visited_->data_length) {
    return nullptr;
  }
  const uint32_t number = visited_->batch;
  if (!held_ || held_->number != number) {
    // Those before it hold only items that the restore has passed.
    while (!numbers_.empty() && numbers_.front().number <= number) {
      const uint32_t taken = numbers_.front().number;
      std::shared_ptr<Inflated> batch = TakeOldest();
      if (taken == number) {
        held_ = std::move(batch);
        break;
      }
    }
    if (!held_ || held_->number != number) return nullptr;
  }
  const InflatedRegions::Region& region = held_->regions.regions.at(visited_->region);
  if (!region.sound) return nullptr;
  const RegionToInflate& placed = held_->placed.at(visited_->region);
  if (placed.length != item.data_length) return nullptr;
  // The reader reads what it would read to inflate the item, so that an error of the archive's
  // reads, such as a bad sector, reaches the items that it reaches in order. It throws as the
  // opening of the item does. The content counts only where it finds the very bytes that were
  // inflated: a medium that changed since, or a volume put in place of another, is met in order.
  if (!reader.PassOver(item.data_start,
                       ConstByteSpan(held_->bytes).subspan(placed.offset, placed.length))) {
    Stop();
    return nullptr;
  }
  return std::make_unique<InflatedData>(reader, held_, region);
}

std::shared_ptr<DataAhead::Inflated> DataAhead::TakeOldest() {
  reserved_ -= numbers_.front().reserved;
  numbers_.pop_front();
  try {
    return batches_.Take();
  } catch (...) {
    // A job that ran out of memory: its items are read in order.
    return nullptr;
  }
}

void DataAhead::Fill() {
  try {
    // Refilled only once half of it is taken, so that the batches stay full.
    const bool refill = !waiting_for_ && batches_.size() <= depth_ / 2 && reserved_ <= kBudget / 2;
    while (!walked_ &&
           (entries_.empty() || (refill && entries_.size() < kMostEntries && !batches_.full() &&
                                 reserved_ + open_.reserved < kBudget))) {
      WalkOne();
    }
    SubmitOpen();
  } catch (...) {
    Stop();
  }
}

void DataAhead::WalkOne() {
  while (!walk_.empty()) {
    uint64_t record = 0;
    std::unique_ptr<Item> item;
    BaseTree::FolderId below = BaseTree::kNoFolder;
    if (!walk_.back()->Next(record, item, below)) {
      walk_.pop_back();
      continue;
    }
    Entry entry{.record = record,
                .depth = static_cast<uint32_t>(walk_.size() - 1),
                .sequence = next_sequence_++};
    if (item->Exists()) {
      // A volume container's folder is mostly found on its volume.
      if (item->type != kVolumeContainer) AddData(entry, *item);
      if (IsFolder(item->type) && below != BaseTree::kNoFolder) {
        walk_.push_back(std::make_unique<BaseTree::FolderReader::Records>(folders_, below));
      }
    }
    entries_.push_back(entry);
    return;
  }
  walked_ = true;
}

void DataAhead::AddData(Entry& entry, const Item& item) {
  // Only the first of the links that are restored is written with data.
  if (item.link_id != 0 && !links_.insert(item.link_id).second) return;
  if (item.state == ItemState::kSplit || item.data_length == 0 ||
      item.data_length > kLargestRegion || item.size > kLargestRegion) {
    return;
  }
  const uint64_t most_content = item.size + 2 * item.data_length + kContentSlack;
  const uint64_t reserved = item.data_length + most_content;
  if (open_.regions.size() == kBatchRegions || open_.bytes + item.data_length > kBatchBytes) {
    SubmitOpen();
  }
  // The item that reaches the budget is the last one added.
  if (reading_ended_ || waiting_for_ || batches_.full() || reserved_ + open_.reserved >= kBudget) {
    return;
  }
  if (open_.regions.empty()) {
    open_.number = next_batch_++;
    open_.first_sequence = entry.sequence;
  }
  open_.last_sequence = entry.sequence;
  entry.batch = open_.number;
  entry.region = static_cast<uint32_t>(open_.regions.size());
  entry.data_start = item.data_start;
  entry.data_length = item.data_length;
  open_.regions.push_back({.offset = static_cast<size_t>(open_.bytes),
                           .length = static_cast<size_t>(item.data_length),
                           .most_content = static_cast<size_t>(most_content)});
  open_.starts.push_back(item.data_start);
  open_.bytes += item.data_length;
  open_.reserved += reserved;
}

void DataAhead::SubmitOpen() {
  if (open_.regions.empty()) return;
  Batch batch = std::exchange(open_, {});
  std::optional<Buffer> bytes;
  try {
    bytes = ReadBatch(batch);
    if (!bytes) waiting_for_ = batch.first_sequence;
  } catch (const Common::Error&) {
    // The restore meets the error in its place, and reads on alone.
    reading_ended_ = true;
  }
  numbers_.push_back(
      {.number = batch.number, .reserved = batch.reserved, .last_sequence = batch.last_sequence});
  reserved_ += batch.reserved;
  batches_.Submit([bytes = std::move(bytes), regions = std::move(batch.regions),
                   number = batch.number, reserved = batch.reserved]() mutable {
    auto inflated = std::make_shared<Inflated>();
    inflated->number = number;
    inflated->reserved = reserved;
    if (bytes) {
      inflated->regions = InflateRegions(*bytes, regions);
      inflated->bytes = std::move(*bytes);
      inflated->placed = std::move(regions);
    } else {
      inflated->regions.regions.resize(regions.size());  // None of them sound.
    }
    return inflated;
  });
}

std::optional<Buffer> DataAhead::ReadBatch(Batch& batch) {
  Buffer bytes(batch.bytes);
  std::vector<RegionToInflate>& regions = batch.regions;
  for (size_t first = 0; first < regions.size();) {
    // A run of regions that lie one behind the other is read at once.
    size_t last = first + 1;
    while (last < regions.size() &&
           batch.starts[last] == batch.starts[last - 1] + regions[last - 1].length) {
      ++last;
    }
    const uint64_t start = batch.starts[first];
    const size_t offset = regions[first].offset;
    const size_t length = regions[last - 1].offset + regions[last - 1].length - offset;
    size_t held = 0;
    while (held < length) {
      const std::optional<size_t> count =
          file_.ReadAtHand(start + held, ByteSpan(bytes).subspan(offset + held, length - held));
      if (!count) return std::nullopt;
      if (*count == 0) break;
      held += *count;
    }
    // A region that the archive cuts short fails, as it does in order.
    for (size_t index = first; index < last; ++index) {
      const size_t within = regions[index].offset - offset;
      regions[index].length = within < held ? std::min(regions[index].length, held - within) : 0;
    }
    first = last;
  }
  return bytes;
}

void DataAhead::Stop() {
  walked_ = true;
  walk_.clear();
  entries_.clear();
  visited_.reset();
  open_ = {};
  batches_.Clear();
  numbers_.clear();
  held_.reset();
  reserved_ = 0;
}

}  // namespace Archive
