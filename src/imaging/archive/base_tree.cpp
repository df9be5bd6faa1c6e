#include "imaging/archive/base_tree.h"

#include <algorithm>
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

void BaseTree::FolderReader::ForEachRecord(FolderId folder, const VisitRecord& visit) {
  Records records(*this, folder);
  uint64_t record = 0;
  std::unique_ptr<Item> item;
  FolderId below = kNoFolder;
  while (records.Next(record, item, below)) visit(record, std::move(item), below);
}

BaseTree::FolderReader::Records::Records(FolderReader& reader, FolderId folder)
    : reader_(reader), extents_{reader.tree_.folders_.at(folder).first} {
  const auto& continued = reader.tree_.continued_;
  if (const auto more = continued.find(folder); more != continued.end()) {
    extents_.insert(extents_.end(), more->second.begin(), more->second.end());
  }
}

// The folder's records are unpacked a window at a time. A record lies whole in one run of them.
bool BaseTree::FolderReader::Records::Next(uint64_t& record, std::unique_ptr<Item>& item,
                                           FolderId& below) {
  while (start_ < window_.size() || extent_ < extents_.size()) {
    item = std::make_unique<Item>();
    below = kNoFolder;
    record = window_start_ + start_;
    try {
      ByteReader reader(ConstByteSpan(window_).subspan(start_), ThrowWindowShort);
      below = reader.Read<le32>();
      ReadItemFields(*item, reader, kCurrentVersion);
      start_ += reader.position();
    } catch (const WindowShort&) {
      // The store made the records itself, so one that it does not hold whole is a fault.
      if (extent_ == extents_.size()) throw std::bad_alloc();
      window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(start_));
      window_start_ += start_;
      start_ = 0;
      Extent& next = extents_[extent_];
      if (window_.empty()) window_start_ = next.start;
      const uint64_t part = std::min<uint64_t>(kFolderWindow, next.length);
      reader_.cursor_.Read(next.start, part, window_);
      next.start += part;
      next.length -= part;
      extent_ += next.length == 0;
      continue;
    }
    // Only folders are entered; what other items hold comes along.
    if (below != kNoFolder && !IsFolder(item->type)) {
      reader_.Read(below, *item);
      below = kNoFolder;
    }
    return true;
  }
  item.reset();
  return false;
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
void BaseTree::Lender::Lent(Item& copy, FolderId below) {
  copy.data_length = 0;
  copy.link_id = 0;
  ClearData(copy);
  if (below != kNoFolder) waiting_.emplace(&copy, below);
}

void BaseTree::Lender::Lend(Slot& folder) {
  const auto waiting = waiting_.extract(&folder);
  if (waiting.empty()) return;
  const size_t first = folder.children.size();
  const std::vector<FolderId> below = folders_->Read(waiting.mapped(), folder);
  for (size_t index = 0; index < below.size(); ++index) {
    Lent(*folder.children[first + index], below[index]);
  }
}

// Each item is read twice, in the folder's order: once for its name's hash, and again as it is
// lent. Only the hashes are held, 8 bytes an item.
class BaseTree::Lender::InTurn final : public LentItems {
 public:
  InTurn(Lender& lender, FolderId folder) : lender_(lender), records_(*lender.folders_, folder) {
    uint64_t index = 0;
    lender.folders_->ForEach(folder, [&](std::unique_ptr<Item> item, FolderId) {
      if (index > UINT32_MAX) ThrowDamagedData();
      by_hash_.push_back(uint64_t{HashOf(item->name)} << 32 | index++);
    });
    by_hash_.shrink_to_fit();
    std::ranges::sort(by_hash_);
    count_ = index;
  }

  bool AtEnd() const override { return next_ == count_; }

  std::optional<size_t> Find(std::u16string_view name) override {
    const uint64_t hash = HashOf(name);
    const auto found = std::ranges::lower_bound(by_hash_, hash << 32 | next_);
    if (found == by_hash_.end() || *found >> 32 != hash) return std::nullopt;
    return (*found & UINT32_MAX) - next_;
  }

  std::unique_ptr<Item> Next() override {
    uint64_t record = 0;
    std::unique_ptr<Item> item;
    FolderId below = kNoFolder;
    // The folder's records stay as they were counted.
    if (!records_.Next(record, item, below)) throw std::bad_alloc();
    lender_.Lent(*item, below);
    if (++next_ == count_) by_hash_ = {};
    return item;
  }

 private:
  static uint32_t HashOf(std::u16string_view name) {
    return static_cast<uint32_t>(std::hash<std::u16string_view>{}(name));
  }

  Lender& lender_;
  FolderReader::Records records_;
  std::vector<uint64_t> by_hash_;  // Each item's name's hash above its index.
  uint64_t count_ = 0;
  uint64_t next_ = 0;
};

std::unique_ptr<FolderLender::LentItems> BaseTree::Lender::LendInTurn(Slot& folder) {
  const auto waiting = waiting_.extract(&folder);
  if (waiting.empty()) return nullptr;
  return std::make_unique<InTurn>(*this, waiting.mapped());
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
