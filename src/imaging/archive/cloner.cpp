#include "imaging/archive/cloner.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/writer.h"

namespace Archive {

namespace {

constexpr size_t kBufferSize = 64 * kKiB;

// The sizes of the items that exist, by the positions of their data.
void CollectPositions(const Slot& slot, std::map<uint64_t, uint64_t>& positions) {
  for (const auto& item : slot.children) {
    if (!item->Exists()) continue;
    positions.emplace(item->data_start, item->size);
    CollectPositions(*item, positions);
  }
}

uint32_t Normalized(uint32_t compression) { return std::max(compression, 1u); }

[[noreturn]] void ThrowAborted(const ErrorRef& cause) {
  throw Common::Error(MakePathError(ErrorCode::kCloneAborted, {}, cause));
}

}  // namespace

Cloner::Cloner(Depository& source, o_file& destination, PointSettings settings,
               const std::vector<uint32_t>& selection, BackupCallback* callback)
    : source_(source),
      destination_(destination),
      settings_(std::move(settings)),
      selection_(selection.begin(), selection.end()),
      callback_(callback),
      buffer_(kBufferSize) {}

void Cloner::Execute() {
  if (selection_.empty() || *selection_.rbegin() >= source_.Count()) {
    throw Common::Error(MakePathError(ErrorCode::kBadCloneSelection));
  }
  Plan();
  Writer writer(destination_, 0, settings_.compression);
  const ErrorRef error = ReturningErrors([&] { ClonePoints(writer); });
  if (writer.error()) ThrowAborted(writer.error());
  ThrowIfError(error);
}

// Items refer only backwards, so going from the newest point finds every need before its data.
void Cloner::Plan() {
  std::map<uint64_t, uint64_t> wanted;
  for (uint32_t index = *selection_.rbegin() + 1; index-- > 0;) {
    ThrowIfCancelled();
    if (wanted.empty() && index < *selection_.begin()) break;
    PlanPoint(source_.GetPoint(index), selection_.contains(index), wanted);
  }
  if (!wanted.empty()) ThrowDamagedData();
}

void Cloner::PlanPoint(Pit& point, bool selected, std::map<uint64_t, uint64_t>& wanted) {
  const PitRecord& record = point.record();
  if (selected) CollectPositions(point.GetRoot(), wanted);
  const auto first = wanted.lower_bound(record.data_start);
  if (first == wanted.end()) return;
  if (wanted.rbegin()->first >= record.header_offset) ThrowDamagedData();

  if (Normalized(record.compression) != Normalized(settings_.compression)) {
    for (const auto& [position, size] : std::ranges::subrange(first, wanted.end())) {
      pieces_[position] = {.recode = true, .size = size};
    }
  } else if (selected) {
    pieces_[first->first] = {.size = record.header_offset - first->first};
  } else {
    std::map<uint64_t, uint64_t> boundaries = {{record.header_offset, 0}};
    CollectPositions(point.GetRoot(), boundaries);
    for (const auto& [position, size] : std::ranges::subrange(first, wanted.end())) {
      if (!boundaries.contains(position)) ThrowDamagedData();
      pieces_[position] = {.size = boundaries.upper_bound(position)->first - position};
    }
  }
  wanted.erase(first, wanted.end());
}

void Cloner::ClonePoints(Writer& writer) {
  uint64_t total = 1;  // For the headers.
  for (const auto& [offset, piece] : pieces_) total += piece.size;
  Slider slider(*this, callback_);
  slider.SetTotal(total);

  Reader reader(source_.archive());
  auto next = pieces_.begin();
  uint32_t cloned = 0;
  for (const uint32_t index : selection_) {
    Pit& point = source_.GetPoint(index);
    const PitRecord record{.index = cloned++,
                           .kind = point.Kind(),
                           .name = point.Name(),
                           .time = point.Time(),
                           .password_check = PasswordCheck(settings_.password),
                           .compression = Normalized(settings_.compression),
                           .data_start = writer.Position()};
    for (; next != pieces_.end() && next->first < point.record().header_offset; ++next) {
      auto& [offset, piece] = *next;
      slider.BeginItem(piece.size);
      piece.recode ? Recode(offset, piece, reader, writer, slider)
                   : CopyRange(offset, piece, reader, writer, slider);
      slider.EndItem();
    }
    Slot tree;
    CopyTree(point.GetRoot(), tree);
    ThrowIfCancelled();
    WriteHeaderBlock(writer, record, {}, tree);
  }
  writer.Close();
  slider.SetDone(total);
}

// Bytes that are skipped become zeros: the items around them keep their places, and those in them
// are as damaged in the clone as they are in the source.
void Cloner::CopyRange(uint64_t offset, Piece& piece, Reader& reader, Writer& writer,
                       Slider& slider) {
  piece.new_offset = writer.Position();
  for (uint64_t done = 0; done < piece.size;) {
    const ByteSpan part = ByteSpan(buffer_).first(std::min(buffer_.size(), piece.size - done));
    const bool was_read = Attempt(writer, [&] {
      ThrowIfCancelled();
      reader.Seek(offset + done);
      reader.ReadExact(part);
      if (done == 0 && StreamKind{part[0]} != StreamKind::kIdentifier) ThrowDamagedData();
    });
    if (!was_read) std::ranges::fill(part, 0);
    writer.WriteRaw(part);
    slider.Progress(done += part.size());
  }
}

void Cloner::Recode(uint64_t offset, Piece& piece, Reader& reader, Writer& writer, Slider& slider) {
  Attempt(writer, [&] {
    const uint64_t new_offset = writer.Position();
    uint64_t done = 0;
    const auto copy_stream = [&](StreamKind kind) {
      writer.CreateStream(kind);
      while (const size_t count = reader.Read(buffer_)) {
        ThrowIfCancelled();
        writer.Write(ByteSpan(buffer_).first(count));
        slider.Progress(done += count);
      }
    };
    reader.Seek(offset);
    if (reader.OpenData() != StreamKind::kIdentifier) ThrowDamagedData();
    copy_stream(StreamKind::kIdentifier);
    while (const auto kind = NextEntryStream(reader)) copy_stream(static_cast<StreamKind>(*kind));
    piece.new_offset = new_offset;
  });
}

// A file whose data was skipped is left out. A folder stays for the sake of what is in it, but with
// an offset at which nothing can be read.
void Cloner::CopyTree(const Slot& source, Slot& copy) const {
  for (const auto& item : source.children) {
    const std::optional<uint64_t> offset = Translate(item->data_start);
    if (item->Exists() && !offset && !IsFolder(item->type)) continue;
    Item& item_copy = copy.AddChild(item->Clone());
    item_copy.data_start = offset.value_or(UINT64_MAX);
    item_copy.link_id = item->link_id;
    CopyTree(*item, item_copy);
    const bool lost_a_chunk =
        item->state == ItemState::kSplit && item_copy.children.size() < item->children.size();
    if (lost_a_chunk) copy.children.pop_back();
  }
}

std::optional<uint64_t> Cloner::Translate(uint64_t offset) const {
  const auto behind = pieces_.upper_bound(offset);
  if (behind == pieces_.begin()) return std::nullopt;
  const auto& [start, piece] = *std::prev(behind);
  const bool inside = piece.recode ? offset == start : offset - start < piece.size;
  if (!inside || !piece.new_offset) return std::nullopt;
  return *piece.new_offset + (offset - start);
}

bool Cloner::Attempt(Writer& writer, const std::function<void()>& step) {
  while (const ErrorRef error = ReturningErrors(step)) {
    ThrowIfCancelled();
    ThrowIfError(writer.error());  // No answer can mend the new archive.
    const ErrorRef question = MakePathError(ErrorCode::kCloneStepFailed, {}, error);
    const Decision decision = callback_ ? callback_->OnError({}, question) : Decision::kAbort;
    if (decision == Decision::kAbort) ThrowAborted(error);
    if (decision == Decision::kSkip) return false;
  }
  return true;
}

}  // namespace Archive
