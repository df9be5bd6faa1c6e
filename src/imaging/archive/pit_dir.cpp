#include "imaging/archive/pit_dir.h"

#include "files/layer/volume_identity.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/reader.h"
#include "runtime/base/shown_name.h"
#include "runtime/scheduler/mutex.h"

namespace Archive {

namespace {

using Name = std::u16string_view;
using FolderId = BaseTree::FolderId;

constexpr size_t kNoItem = SIZE_MAX;
// The folders that the tree has unpacked are looked through for those that nobody holds any more
// once there are this many, or twice as many as were held at the last look.
constexpr size_t kFirstPrune = 64;

// One folder of the tree as its directories see it: for each item that exists, where its record
// starts in the tree, the stored folder below it and a hash of its name. The items are read again
// from their records as they are looked at, so that a folder of a million entries takes a few
// megabytes where its items took hundreds.
struct Folder {
  FolderId id = BaseTree::kNoFolder;
  std::vector<uint64_t> records;
  std::vector<FolderId> below;
  std::vector<uint32_t> name_hashes;

  size_t size() const { return records.size(); }
};
using FolderRef = std::shared_ptr<const Folder>;
using ItemRef = std::shared_ptr<const Item>;

uint32_t NameHash(Name name) { return static_cast<uint32_t>(std::hash<Name>{}(name)); }

// An item with the folder that holds it, which it keeps; the tree's root has none.
struct Place {
  FolderRef holder;
  size_t index = kNoItem;
  ItemRef item;

  // Whether both stand for one item of the tree.
  bool Same(const Place& other) const {
    const auto folder = [](const Place& place) {
      return place.holder ? place.holder->id : BaseTree::kNoFolder;
    };
    return index == other.index && folder(*this) == folder(other);
  }
};

class SharedFolders final : public PitTree {
 public:
  SharedFolders(const BaseTree& tree, const ItemFields& root) : tree_(tree), reader_(tree) {
    auto item = std::make_shared<Item>();
    static_cast<ItemFields&>(*item) = root;
    root_ = std::move(item);
  }

  const ItemRef& root() const { return root_; }
  const BaseTree& tree() const { return tree_; }

  size_t UnpackedFolders() override {
    const MutexGuard guard(mutex_);
    return std::ranges::count_if(unpacked_,
                                 [](const auto& each) { return !each.second.expired(); });
  }

  // The folder below the item, or the root folder for the root.
  FolderRef Below(const Place& place) {
    return Open(place.holder ? place.holder->below.at(place.index) : tree_.root());
  }

  // The item at `index`, read again from the tree; none there past the folder's end.
  Place In(FolderRef folder, size_t index) {
    if (index >= folder->size()) return {std::move(folder), kNoItem, nullptr};
    ItemRef item = ItemAt(*folder, index);
    return {std::move(folder), index, std::move(item)};
  }

  ItemRef ItemAt(const Folder& folder, size_t index) {
    const MutexGuard guard(mutex_);
    return reader_.ReadAt(folder.records.at(index));
  }

  // The first item from `from` on that has the name.
  size_t Find(const Folder& folder, size_t from, Name name) {
    const uint32_t hash = NameHash(name);
    for (size_t index = from; index < folder.size(); ++index) {
      if (folder.name_hashes[index] == hash && ItemAt(folder, index)->name == name) return index;
    }
    return kNoItem;
  }

 private:
  FolderRef Open(FolderId id) {
    if (id == BaseTree::kNoFolder) return std::make_shared<const Folder>();
    const MutexGuard guard(mutex_);
    std::weak_ptr<const Folder>& known = unpacked_[id];
    if (FolderRef held = known.lock()) return held;
    auto folder = std::make_shared<Folder>();
    folder->id = id;
    reader_.ForEachRecord(id, [&](uint64_t record, std::unique_ptr<Item> item, FolderId below) {
      if (!item->Exists()) return;
      folder->records.push_back(record);
      folder->below.push_back(below);
      folder->name_hashes.push_back(NameHash(item->name));
    });
    folder->records.shrink_to_fit();
    folder->below.shrink_to_fit();
    folder->name_hashes.shrink_to_fit();
    known = folder;
    if (unpacked_.size() >= next_prune_) {
      std::erase_if(unpacked_, [](const auto& each) { return each.second.expired(); });
      next_prune_ = std::max(kFirstPrune, 2 * unpacked_.size());
    }
    return folder;
  }

  const BaseTree& tree_;
  Mutex mutex_;  // Directories may be asked from several threads.
  BaseTree::FolderReader reader_;
  ItemRef root_;
  std::unordered_map<FolderId, std::weak_ptr<const Folder>> unpacked_;
  size_t next_prune_ = kFirstPrune;
};

// The data of an item that was read for it alone, which it keeps: a split file's reader holds its
// chunks.
class HeldItemData final : public i_file {
 public:
  HeldItemData(ItemRef item, std::unique_ptr<i_file> data)
      : item_(std::move(item)), data_(std::move(data)) {}

  size_t Read(ByteSpan buffer) override {
    const size_t count = data_->Read(buffer);
    SetError(data_->last_error());
    return count;
  }

 private:
  const ItemRef item_;
  const std::unique_ptr<i_file> data_;
};

class PitDirFileIdentifier final : public file_identifier {
 public:
  explicit PitDirFileIdentifier(std::u16string name) : name_(std::move(name)) {}

  static Name NameIn(const file_identifier* id) {
    const auto* own = dynamic_cast<const PitDirFileIdentifier*>(id);
    return own ? Name(own->name_) : Name();
  }

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<PitDirFileIdentifier>(name_);
  }

 private:
  const std::u16string name_;
};

class PitDirIterator final : public i_dir::iterator {
 public:
  // Over the folder's items from `first` on.
  PitDirIterator(std::shared_ptr<SharedFolders> tree, FolderRef folder, size_t first)
      : tree_(std::move(tree)), folder_(std::move(folder)), index_(first) {
    Show();
  }
  // Over one item alone.
  PitDirIterator(std::shared_ptr<SharedFolders> tree, Place only)
      : tree_(std::move(tree)),
        folder_(std::move(only.holder)),
        index_(only.index),
        shown_(std::move(only.item)),
        alone_(true) {}

  // Nothing unless `at` is one of these and stands on an item.
  static Place PlaceOf(i_dir::iterator* at) {
    const auto* own = dynamic_cast<PitDirIterator*>(at);
    if (!own || !own->ok() || !own->shown_) return {};
    return {own->folder_, own->index_, own->shown_};
  }

  void Next() override {
    if (alone_) {
      shown_.reset();
      return SetError(FileError::kEndOfFile);
    }
    if (index_ != kNoItem) ++index_;
    Show();
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return std::make_unique<PitDirFileIdentifier>(GetName());
  }
  std::u16string GetName() override { return Get(&Item::name); }
  std::u16string GetLongName() override { return Get(&Item::display_name); }
  uint64_t GetSize() override { return Get(&Item::size); }
  EntryKind GetKind() override { return Get(&Item::type); }
  int64_t GetWriteTime() override { return Get(&Item::modified); }
  int64_t GetAccessTime() override { return Get(&Item::modified); }

  void QueryExtension(FileRequest& request) override {
    auto* const asked = request.As<PitItemRequest>();
    if (!asked || failed() || !shown_) return i_dir::iterator::QueryExtension(request);
    asked->tree = &tree_->tree();
    asked->item = shown_.get();
    // The tree's root stands in no folder, and what lies below it is the tree's own root.
    asked->below = folder_ ? folder_->below.at(index_) : tree_->tree().root();
  }

 private:
  void Show() {
    shown_.reset();
    if (index_ != kNoItem && index_ < folder_->size()) {
      shown_ = tree_->ItemAt(*folder_, index_);
    } else {
      index_ = kNoItem;
      SetError(FileError::kEndOfFile);
    }
  }

  template <class Value>
  Value Get(Value ItemFields::*field) const {
    return shown_ ? shown_.get()->*field : Value();
  }

  const std::shared_ptr<SharedFolders> tree_;
  FolderRef folder_;
  size_t index_ = kNoItem;
  ItemRef shown_;  // Read as the iterator comes to it.
  bool alone_ = false;
};

// A folder on the way from the root to a directory: its own item and its items.
struct Level {
  Place place;
  FolderRef folder;
};
using Chain = std::vector<Level>;

class PitDir final : public dir_provider<i_dir> {
 public:
  PitDir(ri_file& archive, std::shared_ptr<SharedFolders> tree, Chain chain)
      : archive_(archive), tree_(std::move(tree)), chain_(std::move(chain)) {}

  std::unique_ptr<i_file> OpenFile(Name name, bool) override {
    Chain chain;
    return OpenData(Resolve(name, chain).item);
  }
  std::unique_ptr<i_file> OpenFileAt(iterator* at, bool) override {
    return OpenData(PitDirIterator::PlaceOf(at).item);
  }
  std::unique_ptr<i_file> OpenFileById(const file_identifier* id, bool) override {
    return OpenData(Identified(id).item);
  }

  std::unique_ptr<i_dir> OpenDir(Name name) override {
    Chain chain = chain_;
    if (name == u".." && chain.size() > 1) {
      chain.pop_back();
    } else if (name != u".") {
      Place item = Resolve(name, chain);
      return OpenFolder(std::move(chain), std::move(item));
    }
    return Open(std::move(chain));
  }
  std::unique_ptr<i_dir> OpenDirAt(iterator* at) override {
    return OpenFolder(chain_, PitDirIterator::PlaceOf(at));
  }
  std::unique_ptr<i_dir> OpenDirById(const file_identifier* id) override {
    return OpenFolder(chain_, Identified(id));
  }
  std::unique_ptr<i_dir> OpenParentDir(Name& path) override {
    const std::vector<PathName> names = SplitShownPath(path);
    const size_t name_start = names.empty() ? 0 : names.back().start;
    auto parent = OpenDir(name_start == 0 ? u"." : path.substr(0, name_start));
    if (parent) path.remove_prefix(name_start);
    return parent;
  }

  std::unique_ptr<iterator> CreateIterator() override {
    ClearError();
    return std::make_unique<PitDirIterator>(tree_, chain_.back().folder, 0);
  }
  std::unique_ptr<iterator> Find(Name name) override {
    Chain chain;
    return IteratorOver(Resolve(name, chain));
  }
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override {
    return IteratorOver(Identified(id));
  }
  std::unique_ptr<iterator> GetIdentifier() override {
    return std::make_unique<PitDirIterator>(tree_, chain_.back().place);
  }

  std::u16string GetPath() override {
    std::u16string path;
    // A name of separators or quotes stands between quotes, so that the path finds it again.
    for (const Level& level : std::span(chain_).subspan(1)) {
      path += ShownName(level.place.item->name) + u'/';
    }
    return path;
  }
  DirRelation Compare(i_dir* other) override {
    auto* const own = dynamic_cast<PitDir*>(other);
    const Place& folder = chain_.back().place;
    const auto is_this = [&folder](const Level& level) { return level.place.Same(folder); };
    if (!own || own->tree_ != tree_ || std::ranges::none_of(own->chain_, is_this)) {
      return DirRelation::kUnrelated;
    }
    return is_this(own->chain_.back()) ? DirRelation::kSame : DirRelation::kInside;
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    return PitDirFileIdentifier::NameIn(&a).compare(PitDirFileIdentifier::NameIn(&b));
  }

  // A drive answers with the volume that it was saved from, where its data keeps it.
  void QueryExtension(FileRequest& request) override {
    auto* asked = request.As<VolumeIdentityRequest>();
    const ItemRef& item = chain_.back().place.item;
    if (!asked || !item || !IsRootLike(item->type)) {
      return dir_provider<i_dir>::QueryExtension(request);
    }
    ClearError();
    std::optional<VolumeIdentity> stored;
    SetError(ReturningErrors([&] {
      Reader reader(archive_);
      const std::unique_ptr<DataReader> data = DataReader::Open(reader, *item);
      BackupStreamKind kind{};
      while (const auto stream = data->NextStream(kind)) {
        if (kind != BackupStreamKind::kVolumeIdentity) continue;
        // Far longer than any record that a backup writes.
        Bytes record(4 * kKiB);
        size_t count = 0;
        while (count < record.size()) {
          const size_t read = stream->Read(ByteSpan(record).subspan(count));
          if (read == 0) break;
          count += read;
        }
        ThrowIfFailed(*stream);
        record.resize(count);
        stored = ReadVolumeIdentityRecord(record);
      }
      ThrowIfFailed(*data);
    }));
    if (ok() && !stored) SetError(FileError::kNotSupported);
    if (stored) asked->identity = std::move(*stored);
  }

 private:
  Place Identified(const file_identifier* id) const {
    const FolderRef& folder = chain_.back().folder;
    return tree_->In(folder, tree_->Find(*folder, 0, PitDirFileIdentifier::NameIn(id)));
  }

  // The first item that the path names; `chain` becomes that of the folder that holds it.
  Place Resolve(Name path, Chain& chain) const {
    chain = chain_;
    Place found;
    for (const PathName& step : SplitShownPath(path)) {
      if (found.item) {
        if (!IsFolder(found.item->type)) return {};
        FolderRef below = tree_->Below(found);
        chain.push_back({std::move(found), std::move(below)});
      }
      const FolderRef& folder = chain.back().folder;
      found = tree_->In(folder, tree_->Find(*folder, 0, step.name));
      if (!found.item) return {};
    }
    return found;
  }

  std::nullptr_t NotFound() {
    SetError(FileError::kNotFound);
    return nullptr;
  }

  std::unique_ptr<i_file> OpenData(ItemRef item) {
    if (!item) return NotFound();
    ErrorRef error;
    auto data = OpenItemData(archive_, *item, error);
    SetError(error);
    if (!data) return nullptr;
    return std::make_unique<HeldItemData>(std::move(item), std::move(data));
  }

  std::unique_ptr<i_dir> Open(Chain chain) {
    ClearError();
    return std::make_unique<PitDir>(archive_, tree_, std::move(chain));
  }

  std::unique_ptr<i_dir> OpenFolder(Chain parent, Place item) {
    if (!item.item || !IsFolder(item.item->type)) return NotFound();
    FolderRef below = tree_->Below(item);
    parent.push_back({std::move(item), std::move(below)});
    return Open(std::move(parent));
  }

  // Over the items of the place's folder from it on.
  std::unique_ptr<iterator> IteratorOver(Place first) {
    if (!first.item) return NotFound();
    ClearError();
    if (!first.holder) return std::make_unique<PitDirIterator>(tree_, std::move(first));
    return std::make_unique<PitDirIterator>(tree_, first.holder, first.index);
  }

  ri_file& archive_;
  const std::shared_ptr<SharedFolders> tree_;
  const Chain chain_;
};

}  // namespace

std::shared_ptr<PitTree> MakePitTree(const BaseTree& tree, const ItemFields& root) {
  return std::make_shared<SharedFolders>(tree, root);
}

std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, std::shared_ptr<PitTree> tree) {
  auto folders = std::static_pointer_cast<SharedFolders>(std::move(tree));
  Place root{nullptr, kNoItem, folders->root()};
  FolderRef folder = folders->Below(root);
  return std::make_unique<PitDir>(archive, std::move(folders),
                                  Chain{{std::move(root), std::move(folder)}});
}

}  // namespace Archive
