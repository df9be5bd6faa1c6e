#include "imaging/archive/base_tree.h"

#include <new>

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/stream_window.h"

namespace Archive {

namespace {

// The records of a folder go to the store, and are unpacked, this much at a time.
constexpr size_t kFolderWindow = 64 * kKiB;
// An item read alone is looked for in this much first, which holds most records.
constexpr size_t kFirstRecordRead = 512;

struct WindowShort {};

[[noreturn]] void ThrowWindowShort() { throw WindowShort{}; }

// Every folder is added once its children are read, which in the stored order is before the
// folder's own fields.
BaseTree::FolderId ReadSlot(BaseTree::Maker& maker, StreamWindow& window, Version version,
                            uint32_t depth) {
  uint32_t count = 0;
  window.Take([&](ByteReader& reader) { count = reader.Read<le32>(); });
  BaseTree::Maker::Folder folder;
  for (; count > 0; --count) {
    if (depth > kDeepestNesting) ThrowDamagedData();
    const BaseTree::FolderId below = ReadSlot(maker, window, version, depth + 1);
    ItemFields item;
    window.Take([&](ByteReader& reader) { ReadItemFields(item, reader, version); });
    maker.Add(folder, below, item);
  }
  return maker.AddFolder(folder);
}

}  // namespace

BaseTree::Maker::Maker() : tree_(new BaseTree) {}

BaseTree::Maker::~Maker() = default;

void BaseTree::Maker::Add(Folder& folder, FolderId below, const ItemFields& item) {
  folder.bytes_.Write<le32>(below);
  WriteItemFields(item, folder.bytes_);
  if (folder.bytes_.size() >= kFolderWindow) Spill(folder);
  if (!item.Exists()) return;
  folder.total_size_ += item.size;
  if (IsFolder(item.type)) folder.total_size_ += tree_->TotalSize(below);
}

void BaseTree::Maker::Spill(Folder& folder) {
  const uint64_t start = tree_->bytes_.size();
  const uint64_t length = folder.bytes_.size();
  tree_->bytes_.Append(folder.bytes_.bytes());
  folder.bytes_ = {};
  // Where no other folder came between, the run goes on.
  auto& extents = folder.extents_;
  if (!extents.empty() && extents.back().start + extents.back().length == start) {
    extents.back().length += length;
  } else {
    extents.push_back({start, length});
  }
}

BaseTree::FolderId BaseTree::Maker::AddFolder(Folder& folder) {
  if (folder.bytes_.size() > 0) Spill(folder);
  if (folder.extents_.empty()) return kNoFolder;
  if (tree_->folders_.size() >= kNoFolder) ThrowDamagedData();
  const auto id = static_cast<FolderId>(tree_->folders_.size());
  tree_->folders_.push_back({folder.extents_.front(), folder.total_size_});
  if (folder.extents_.size() > 1) {
    folder.extents_.erase(folder.extents_.begin());
    tree_->continued_.emplace(id, std::move(folder.extents_));
  }
  folder.extents_ = {};
  return id;
}

BaseTree::FolderId BaseTree::Maker::Copy(const Slot& slot) {
  Folder folder;
  for (const auto& child : slot.children) Add(folder, Copy(*child), *child);
  return AddFolder(folder);
}

std::unique_ptr<const BaseTree> BaseTree::Maker::Finish(FolderId root) {
  tree_->root_ = root;
  tree_->bytes_.Finish();
  return std::move(tree_);
}

std::unique_ptr<const BaseTree> BaseTree::Read(ri_file& archive, const PitRecord& record) {
  // The record may be a later point's copy, which has lost the version that the tree is in.
  Version version = record.version;
  Reader reader(archive);
  reader.Seek(record.header_offset);
  for (bool first = true; const std::optional<StreamKind> kind = reader.OpenData(); first = false) {
    if (IsEntryStream(*kind) || kind == StreamKind::kEnd) break;
    if (kind == StreamKind::kLegacyHeader) return Of(ReadItemTree(reader, record));
    if (kind == StreamKind::kPointRecord && first) {
      version = ReadRecordVersion(reader);
    } else if (kind == StreamKind::kItemTree) {
      StreamWindow window(reader);
      Maker maker;
      const FolderId root = ReadSlot(maker, window, version, 0);
      reader.Finish();  // Which checks the stream's CRC-32.
      return maker.Finish(root);
    }
  }
  ThrowDamagedData();
}

std::unique_ptr<const BaseTree> BaseTree::Of(const Slot& tree) {
  Maker maker;
  const FolderId root = maker.Copy(tree);
  return maker.Finish(root);
}

uint64_t BaseTree::HeldBytes() const {
  uint64_t continued = 0;
  for (const auto& [id, extents] : continued_) continued += extents.capacity() * sizeof(Extent);
  return bytes_.HeldBytes() + folders_.capacity() * sizeof(Folder) + continued;
}

uint64_t BaseTree::TotalSize(FolderId folder) const {
  return folder == kNoFolder ? 0 : folders_.at(folder).total_size;
}

std::vector<BaseTree::FolderId> BaseTree::FolderReader::Read(FolderId folder, Slot& slot) {
  std::vector<FolderId> folders;
  ForEach(folder, [&](std::unique_ptr<Item> item, FolderId below) {
    slot.AddChild(std::move(item));
    folders.push_back(below);
  });
  return folders;
}

void BaseTree::FolderReader::ForEach(FolderId folder, const Visit& visit) {
  ForEachRecord(folder, [&visit](uint64_t, std::unique_ptr<Item> item, FolderId below) {
    visit(std::move(item), below);
  });
}

// The folder's records are unpacked a window at a time. A record lies whole in one run of them.
void BaseTree::FolderReader::ForEachRecord(FolderId folder, const VisitRecord& visit) {
  std::vector<Extent> extents = {tree_.folders_.at(folder).first};
  if (const auto more = tree_.continued_.find(folder); more != tree_.continued_.end()) {
    extents.insert(extents.end(), more->second.begin(), more->second.end());
  }
  size_t extent = 0;
  Bytes window;
  uint64_t window_start = 0;  // Where the window's first byte lies in the tree's bytes.
  size_t start = 0;
  while (start < window.size() || extent < extents.size()) {
    auto item = std::make_unique<Item>();
    FolderId below = kNoFolder;
    const uint64_t record = window_start + start;
    try {
      ByteReader reader(ConstByteSpan(window).subspan(start), ThrowWindowShort);
      below = reader.Read<le32>();
      ReadItemFields(*item, reader, kCurrentVersion);
      start += reader.position();
    } catch (const WindowShort&) {
      // The store made the records itself, so one that it does not hold whole is a fault.
      if (extent == extents.size()) throw std::bad_alloc();
      window.erase(window.begin(), window.begin() + static_cast<ptrdiff_t>(start));
      window_start += start;
      start = 0;
      Extent& next = extents[extent];
      if (window.empty()) window_start = next.start;
      const uint64_t part = std::min<uint64_t>(kFolderWindow, next.length);
      cursor_.Read(next.start, part, window);
      next.start += part;
      next.length -= part;
      extent += next.length == 0;
      continue;
    }
    // Only folders are entered; what other items hold comes along.
    const bool along = below != kNoFolder && !IsFolder(item->type);
    if (along) Read(below, *item);
    visit(record, std::move(item), along ? kNoFolder : below);
  }
}

std::unique_ptr<Item> BaseTree::FolderReader::ReadAt(uint64_t record) {
  const uint64_t end = tree_.bytes_.size();
  if (record >= end) throw std::bad_alloc();
  for (uint64_t length = kFirstRecordRead;; length *= 4) {
    length = std::min(length, end - record);
    Bytes window;
    cursor_.Read(record, length, window);
    auto item = std::make_unique<Item>();
    FolderId below = kNoFolder;
    try {
      ByteReader reader(window, ThrowWindowShort);
      below = reader.Read<le32>();
      ReadItemFields(*item, reader, kCurrentVersion);
    } catch (const WindowShort&) {
      if (length == end - record) throw std::bad_alloc();
      continue;
    }
    if (below != kNoFolder && !IsFolder(item->type)) Read(below, *item);
    return item;
  }
}

namespace {

// As a new point's items are until they are stored.
void ClearData(Slot& slot) {
  for (const auto& child : slot.children) {
    child->data_length = 0;
    child->link_id = 0;
    ClearData(*child);
  }
}

}  // namespace

BaseTree::Lender::Lender(const BaseTree* base, FolderId folder, const Slot& root) {
  if (!base) return;
  folders_.emplace(*base);
  if (folder != kNoFolder) waiting_.emplace(&root, folder);
}

// The copies have no data length and no link.
void BaseTree::Lender::Lend(Slot& folder) {
  const auto waiting = waiting_.extract(&folder);
  if (waiting.empty()) return;
  const size_t first = folder.children.size();
  const std::vector<FolderId> below = folders_->Read(waiting.mapped(), folder);
  for (size_t index = 0; index < below.size(); ++index) {
    Item& copy = *folder.children[first + index];
    copy.data_length = 0;
    copy.link_id = 0;
    ClearData(copy);
    if (below[index] != kNoFolder) waiting_.emplace(&copy, below[index]);
  }
}

void BaseTree::Lender::TakeBack(Slot& folder) {
  Forget(folder.children);
  folder.children.clear();
}

void BaseTree::Lender::TakeBackPassed(Slot&, std::vector<std::unique_ptr<Item>> passed) {
  Forget(passed);
}

BaseTree::FolderId BaseTree::Lender::Below(const Slot& item) const {
  const auto found = waiting_.find(&item);
  return found == waiting_.end() ? kNoFolder : found->second;
}

// A copy that was never entered must not leave its address behind for a later one.
void BaseTree::Lender::Forget(std::span<const std::unique_ptr<Item>> items) {
  for (const auto& item : items) waiting_.erase(item.get());
}

}  // namespace Archive
