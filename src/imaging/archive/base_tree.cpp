#include "imaging/archive/base_tree.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/reader.h"

namespace Archive {

namespace {

// The stored tree is read through a window of this size.
constexpr size_t kWindowStep = 256 * kKiB;
// No item's record is near this large; a larger one is damage.
constexpr size_t kLargestItem = 4 * kMiB;

struct WindowShort {};

[[noreturn]] void ThrowWindowShort() { throw WindowShort{}; }

// Parses the open stream of a reader in steps, each within the window, which grows and moves on
// as a step needs it.
class StreamWindow {
 public:
  explicit StreamWindow(Reader& reader) : reader_(reader) {}

  template <typename Step>
  void Take(const Step& step) {
    while (true) {
      ByteReader within(ConstByteSpan(window_).subspan(start_), ThrowWindowShort);
      try {
        step(within);
        start_ += within.position();
        return;
      } catch (const WindowShort&) {
        if (!Extend()) ThrowDamagedData();
      }
    }
  }

 private:
  bool Extend() {
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(start_));
    start_ = 0;
    if (window_.size() > kLargestItem) return false;
    const size_t held = window_.size();
    window_.resize(held + kWindowStep);
    const size_t read = reader_.Read(ByteSpan(window_).subspan(held));
    window_.resize(held + read);
    return read > 0;
  }

  Reader& reader_;
  Bytes window_;
  size_t start_ = 0;
};

}  // namespace

// Every folder is added once its children are read, which in the stored order is before the
// folder's own fields.
class BaseTree::Builder {
 public:
  explicit Builder(BaseTree& tree) : tree_(tree) {}

  FolderId ReadSlot(StreamWindow& window, Version version, uint32_t depth) {
    uint32_t count = 0;
    window.Take([&](ByteReader& reader) { count = reader.Read<le32>(); });
    if (count == 0) return kNoFolder;
    ByteWriter records;
    for (; count > 0; --count) {
      if (depth > kDeepestNesting) ThrowDamagedData();
      const FolderId below = ReadSlot(window, version, depth + 1);
      ItemFields item;
      window.Take([&](ByteReader& reader) { ReadItemFields(item, reader, version); });
      Add(records, below, item);
    }
    return AddFolder(records);
  }

  FolderId CopySlot(const Slot& slot) {
    if (slot.children.empty()) return kNoFolder;
    ByteWriter records;
    for (const auto& child : slot.children) Add(records, CopySlot(*child), *child);
    return AddFolder(records);
  }

 private:
  static void Add(ByteWriter& records, FolderId below, const ItemFields& item) {
    records.Write<le32>(below);
    WriteItemFields(item, records);
  }

  FolderId AddFolder(const ByteWriter& records) {
    if (tree_.folders_.size() >= kNoFolder) ThrowDamagedData();
    tree_.folders_.push_back({tree_.bytes_.size(), records.size()});
    tree_.bytes_.Append(records.bytes());
    return static_cast<FolderId>(tree_.folders_.size() - 1);
  }

  BaseTree& tree_;
};

std::unique_ptr<const BaseTree> BaseTree::Read(ri_file& archive, const PitRecord& record) {
  auto tree = std::unique_ptr<BaseTree>(new BaseTree);
  Builder builder(*tree);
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
      tree->root_ = builder.ReadSlot(window, version, 0);
      reader.Finish();  // Which checks the stream's CRC-32.
      tree->bytes_.Finish();
      return tree;
    }
  }
  ThrowDamagedData();
}

std::unique_ptr<const BaseTree> BaseTree::Of(const Slot& tree) {
  auto copy = std::unique_ptr<BaseTree>(new BaseTree);
  copy->root_ = Builder(*copy).CopySlot(tree);
  copy->bytes_.Finish();
  return copy;
}

uint64_t BaseTree::HeldBytes() const {
  return bytes_.HeldBytes() + folders_.capacity() * sizeof(Folder);
}

BaseTree::Lender::Lender(const BaseTree* base, FolderId folder, const Slot& root) : base_(base) {
  if (!base_) return;
  cursor_.emplace(base_->bytes_);
  if (folder != kNoFolder) waiting_.emplace(&root, folder);
}

// The copies have no data length and no link, as a new point's items have until they are stored.
void BaseTree::Lender::Lend(Slot& folder) {
  const auto waiting = waiting_.extract(&folder);
  if (waiting.empty()) return;
  const Folder& stored = base_->folders_.at(waiting.mapped());
  Bytes records;
  cursor_->Read(stored.start, stored.length, records);
  ByteReader reader(records);
  while (!reader.AtEnd()) {
    const FolderId below = reader.Read<le32>();
    Item& copy = folder.AddChild(std::make_unique<Item>());
    ReadItemFields(copy, reader, kCurrentVersion);
    copy.data_length = 0;
    copy.link_id = 0;
    if (below == kNoFolder) continue;
    waiting_.emplace(&copy, below);
    // Only folders are entered; what other items hold, such as a split file's chunks, comes along.
    if (!IsFolder(copy.type)) Lend(copy);
  }
}

void BaseTree::Lender::TakeBack(Slot& folder) {
  Forget(folder);
  folder.children.clear();
}

BaseTree::FolderId BaseTree::Lender::Below(const Slot& item) const {
  const auto found = waiting_.find(&item);
  return found == waiting_.end() ? kNoFolder : found->second;
}

// A copy that was never entered must not leave its address behind for a later one.
void BaseTree::Lender::Forget(const Slot& folder) {
  for (const auto& child : folder.children) waiting_.erase(child.get());
}

}  // namespace Archive
