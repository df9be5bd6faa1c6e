#include "imaging/archive/cloner.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/kept_record.h"
#include "imaging/archive/writer.h"

namespace Archive {

namespace {

using FolderId = BaseTree::FolderId;

constexpr size_t kBufferSize = 64 * kKiB;
// Bytes of a copied tree that are gathered before they go to the writer.
constexpr size_t kGathered = 64 * kKiB;

// Hands `visit` the position of the data of each item that exists below the folder, and its size,
// in the order of the tree.
template <class Visit>
void VisitPositions(const Slot& slot, const Visit& visit) {
  for (const auto& item : slot.children) {
    if (!item->Exists()) continue;
    visit(item->data_start, item->size);
    VisitPositions(*item, visit);
  }
}

template <class Visit>
void VisitPositions(BaseTree::FolderReader& tree, FolderId folder, const Visit& visit) {
  if (folder == BaseTree::kNoFolder) return;
  tree.ForEach(folder, [&](std::unique_ptr<Item> item, FolderId below) {
    if (!item->Exists()) return;
    visit(item->data_start, item->size);
    VisitPositions(*item, visit);  // What was read along, such as a split file's chunks.
    VisitPositions(tree, below, visit);
  });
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
  Positions wanted;
  for (uint32_t index = *selection_.rbegin() + 1; index-- > 0;) {
    ThrowIfCancelled();
    if (wanted.empty() && index < *selection_.begin()) break;
    PlanPoint(source_.GetPoint(index), selection_.contains(index), wanted);
  }
  if (!wanted.empty()) ThrowDamagedData();
  // Each point has added the pieces of its own area, which lies below those of the points after
  // it. Only areas that overlap, in a damaged archive, could give two pieces one offset.
  std::ranges::sort(pieces_, {}, &Piece::offset);
  if (std::ranges::adjacent_find(pieces_, {}, &Piece::offset) != pieces_.end()) ThrowDamagedData();
}

void Cloner::PlanPoint(Pit& point, bool selected, Positions& wanted) {
  const PitRecord& record = point.record();
  const auto by_position = &Positions::value_type::first;
  const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (selected) {
    // Most positions of a point are those of the points after it again, which are known already.
    const auto known = static_cast<ptrdiff_t>(wanted.size());
    BaseTree::FolderReader tree(point.Packed());
    VisitPositions(tree, point.Packed().root(), [&](uint64_t position, uint64_t size) {
      const std::pair<uint64_t, uint64_t> found(position, size);
      if (!std::binary_search(wanted.begin(), wanted.begin() + known, found, earlier)) {
        wanted.push_back(found);
      }
    });
    // Of the new ones, the first of each position, then all in order.
    std::stable_sort(wanted.begin() + known, wanted.end(), earlier);
    const auto [last, end] =
        std::ranges::unique(wanted.begin() + known, wanted.end(), {}, by_position);
    wanted.erase(last, end);
    std::inplace_merge(wanted.begin(), wanted.begin() + known, wanted.end(), earlier);
  }
  const auto first = std::ranges::lower_bound(wanted, record.data_start, {}, by_position);
  if (first == wanted.end()) return;
  if (wanted.back().first >= record.header_offset) ThrowDamagedData();

  if (Normalized(record.compression) != Normalized(settings_.compression)) {
    for (const auto& [position, size] : std::ranges::subrange(first, wanted.end())) {
      pieces_.push_back({.offset = position, .size = size, .recode = true});
    }
  } else if (selected) {
    pieces_.push_back({.offset = first->first, .size = record.header_offset - first->first});
  } else {
    // The positions of the point's own items, where its pieces end.
    std::deque<uint64_t> boundaries = {record.header_offset};
    BaseTree::FolderReader tree(point.Packed());
    VisitPositions(tree, point.Packed().root(), [&](uint64_t position, uint64_t) {
      if (position >= record.data_start) boundaries.push_back(position);
    });
    std::ranges::sort(boundaries);
    for (const auto& [position, size] : std::ranges::subrange(first, wanted.end())) {
      const auto boundary = std::ranges::upper_bound(boundaries, position);
      if (boundary == boundaries.begin() || *std::prev(boundary) != position) ThrowDamagedData();
      pieces_.push_back({.offset = position, .size = *boundary - position});
    }
  }
  wanted.erase(first, wanted.end());
}

void Cloner::ClonePoints(Writer& writer) {
  uint64_t total = 1;  // For the headers.
  for (const Piece& piece : pieces_) total += piece.size;
  Slider slider(*this, callback_);
  slider.SetTotal(total);

  Reader reader(source_.archive());
  auto next = pieces_.begin();
  uint32_t cloned = 0;
  for (const uint32_t index : selection_) {
    Pit& point = source_.GetPoint(index);
    PitRecord record{.index = cloned++,
                     .kind = point.Kind(),
                     .name = point.Name(),
                     .time = point.Time(),
                     .password_check = PasswordCheck(settings_.password),
                     .compression = Normalized(settings_.compression),
                     .data_start = writer.Position()};
    for (; next != pieces_.end() && next->offset < point.record().header_offset; ++next) {
      Piece& piece = *next;
      slider.BeginItem(piece.size);
      piece.recode ? Recode(piece, reader, writer, slider)
                   : CopyRange(piece, reader, writer, slider);
      slider.EndItem();
    }
    ThrowIfCancelled();
    // What the point's backup kept with zeros stays with it.
    record.kept_offset = WriteKeptRecord(writer, ReadKeptRecord(source_.archive(), point.record()));
    const BaseTree& tree = point.Packed();
    WriteHeaderBlock(writer, record, {}, [&](const auto& sink) {
      BaseTree::FolderReader folders(tree);
      ByteWriter bytes;
      CopyFolder(folders, tree.root(), sink, bytes);
      sink(bytes.bytes());
    });
  }
  writer.Close();
  slider.SetDone(total);
}

// Bytes that are skipped become zeros: the items around them keep their places, and those in them
// are as damaged in the clone as they are in the source.
void Cloner::CopyRange(Piece& piece, Reader& reader, Writer& writer, Slider& slider) {
  piece.new_offset = writer.Position();
  for (uint64_t done = 0; done < piece.size;) {
    const ByteSpan part = ByteSpan(buffer_).first(std::min(buffer_.size(), piece.size - done));
    const bool was_read = Attempt(writer, [&] {
      ThrowIfCancelled();
      reader.Seek(piece.offset + done);
      reader.ReadExact(part);
      if (done == 0 && StreamKind{part[0]} != StreamKind::kIdentifier) ThrowDamagedData();
    });
    if (!was_read) std::ranges::fill(part, 0);
    writer.WriteRaw(part);
    slider.Progress(done += part.size());
  }
}

void Cloner::Recode(Piece& piece, Reader& reader, Writer& writer, Slider& slider) {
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
    reader.Seek(piece.offset);
    if (reader.OpenData() != StreamKind::kIdentifier) ThrowDamagedData();
    copy_stream(StreamKind::kIdentifier);
    while (const auto kind = NextEntryStream(reader)) copy_stream(static_cast<StreamKind>(*kind));
    piece.new_offset = new_offset;
  });
}

// The folder's slot, as the format has it: its count, and each item's slot before its fields. The
// folder is read twice, for the count and for its items, so that only one of its items and the
// folders on the way stand unpacked.
void Cloner::CopyFolder(BaseTree::FolderReader& tree, FolderId folder,
                        const std::function<void(ConstByteSpan bytes)>& sink,
                        ByteWriter& bytes) const {
  uint32_t count = 0;
  if (folder != BaseTree::kNoFolder) {
    tree.ForEach(folder, [&](std::unique_ptr<Item> item, FolderId) {
      Slot copy;
      count += CopyItem(*item, copy);
    });
  }
  bytes.Write<le32>(count);
  if (count == 0) return;
  tree.ForEach(folder, [&](std::unique_ptr<Item> item, FolderId below) {
    Slot copy;
    if (!CopyItem(*item, copy)) return;
    const Item& item_copy = *copy.children.front();
    if (below == BaseTree::kNoFolder) {
      item_copy.Write(bytes);  // What was read along, if anything.
    } else {
      CopyFolder(tree, below, sink, bytes);
    }
    WriteItemFields(item_copy, bytes);
    if (bytes.size() >= kGathered) {
      sink(bytes.bytes());
      bytes = {};
    }
  });
}

void Cloner::CopyTree(const Slot& source, Slot& copy) const {
  for (const auto& item : source.children) CopyItem(*item, copy);
}

// A file whose data was skipped is left out. A folder stays for the sake of what is in it, but with
// an offset at which nothing can be read.
bool Cloner::CopyItem(const Item& item, Slot& copy) const {
  const std::optional<uint64_t> offset = Translate(item.data_start);
  if (item.Exists() && !offset && !IsFolder(item.type)) return false;
  Item& item_copy = copy.AddChild(item.Clone());
  item_copy.data_start = offset.value_or(UINT64_MAX);
  item_copy.link_id = item.link_id;
  CopyTree(item, item_copy);
  const bool lost_a_chunk =
      item.state == ItemState::kSplit && item_copy.children.size() < item.children.size();
  if (lost_a_chunk) copy.children.pop_back();
  return !lost_a_chunk;
}

std::optional<uint64_t> Cloner::Translate(uint64_t offset) const {
  const auto behind = std::ranges::upper_bound(pieces_, offset, {}, &Piece::offset);
  if (behind == pieces_.begin()) return std::nullopt;
  const Piece& piece = *std::prev(behind);
  const bool inside = piece.recode ? offset == piece.offset : offset - piece.offset < piece.size;
  if (!inside || piece.new_offset == kNotCopied) return std::nullopt;
  return piece.new_offset + (offset - piece.offset);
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
