#include "imaging/archive/restorer.h"

#include <unordered_map>

#include "files/layer/entry_restore.h"
#include "imaging/archive/base_tree.h"
#include "imaging/archive/data_ahead.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/pit_dir.h"
#include "imaging/archive/restore_context.h"

namespace Archive {

namespace {

using FolderId = BaseTree::FolderId;

// The point's items of one folder by their names, for a selection whose entries do not lead to
// them. It is unpacked only when such an entry comes.
class ItemsByName {
 public:
  ItemsByName(BaseTree::FolderReader& point, FolderId source) : point_(point), source_(source) {}

  // The item of that name that exists, with the folder below it, once at most.
  std::optional<std::pair<const Item*, FolderId>> Take(std::u16string_view name) {
    if (!unpacked_) {
      unpacked_ = true;
      if (source_ != BaseTree::kNoFolder) below_ = point_.Read(source_, items_);
      for (size_t index = 0; index < below_.size(); ++index) {
        if (items_.children[index]->Exists()) by_name_.emplace(items_.children[index]->name, index);
      }
    }
    const auto match = by_name_.extract(name);
    if (!match) return std::nullopt;
    return std::pair(items_.children[match.mapped()].get(), below_[match.mapped()]);
  }

 private:
  BaseTree::FolderReader& point_;
  const FolderId source_;
  bool unpacked_ = false;
  Slot items_;
  std::vector<FolderId> below_;
  std::unordered_map<std::u16string_view, size_t> by_name_;
};

// Adds the items of the point's folder that the selection names, in its order, to the new tree,
// with what the selection names below them. A selection made over the point's own directories
// leads to each item, which its folder holds unpacked already; another is matched by name, and
// only the folders on the way then stand unpacked.
FolderId FilterFolder(BaseTree::FolderReader& point, const BaseTree& tree, FolderId source,
                      i_dir& selection, BaseTree::Maker& filtered) {
  ItemsByName by_name(point, source);
  BaseTree::Maker::Folder copy;
  const auto entry = Required(selection.CreateIterator(), selection, FileError::kOpen);
  for (; entry->ok(); entry->Next()) {
    PitItemRequest asked;
    entry->QueryExtension(asked);
    std::optional<std::pair<const Item*, FolderId>> match;
    if (asked.item && asked.tree == &tree) {
      match.emplace(asked.item, asked.below);
    } else {
      entry->ClearError();
      match = by_name.Take(entry->GetName());
    }
    if (!match) continue;
    const auto [item, below] = *match;
    if (IsFolder(item->type)) {
      const auto folder = Required(selection.OpenDirAt(entry.get()), selection, FileError::kOpen);
      filtered.Add(copy, FilterFolder(point, tree, below, *folder, filtered), *item);
    } else {
      filtered.Add(copy, filtered.Copy(*item), *item);  // The chunks of a split file.
    }
  }
  if (!entry->at_end()) ThrowIfFailed(*entry);
  return filtered.AddFolder(copy);
}

// The items that the selection names, packed as the point's own tree is. Without a selection the
// restore takes the point's tree. Either is entered a folder at a time.
std::unique_ptr<const BaseTree> FilteredTree(Pit& point, i_dir* selection) {
  if (!selection) return nullptr;
  const BaseTree& tree = point.Packed();
  BaseTree::FolderReader reader(tree);
  BaseTree::Maker filtered;
  const FolderId root = FilterFolder(reader, tree, tree.root(), *selection, filtered);
  return filtered.Finish(root);
}

// The times among the region's streams; none where it holds none. Throws.
std::optional<FileTimes> TimesIn(file_backup_reader& data) {
  std::optional<FileTimes> times;
  BackupStreamKind kind{};
  while (const auto stream = data.NextStream(kind)) {
    if (kind != BackupStreamKind::kTimes) continue;
    BackupTimesRecord record{};
    const size_t size = backup_detail::ReadUpTo(*stream, WritableBytesOf(record));
    ThrowIfFailed(*stream);
    times = TimesOfRecord(BytesOf(record).first(size));
  }
  ThrowIfFailed(data);
  return times;
}

class Restorer final : public Activity {
 public:
  Restorer(ri_file& archive, Pit& point, rio_dir& target, RestoreFlags flags, i_dir* selection,
           RestoreCallback* callback, bool ahead)
      : archive_(archive),
        ahead_(ahead),
        reader_(archive),
        version_(point.record().version),
        filtered_(FilteredTree(point, selection)),
        tree_(filtered_ ? *filtered_ : point.Packed()),
        folders_(tree_),
        target_(target),
        context_(*this, flags, callback) {}

 private:
  void Execute() override {
    context_.SetTotal(tree_.TotalSize(tree_.root()));
    context_.Run(
        target_,
        [this](const TargetFolder& target) {
          // Gone with the walk, whichever way it ends, so that a Cancel frees what is in flight.
          std::optional<DataAhead> data_ahead;
          if (ahead_) data_ahead.emplace(archive_, tree_);
          const ScopedAhead scoped(data_, data_ahead ? &*data_ahead : nullptr);
          RestoreFolder(tree_.root(), target, {}, std::nullopt);
        },
        [this] { return CountEntries(tree_.root()); });
  }

  // The items below the folder that exist, as the walk of the restore meets them, out of the tree
  // that the point holds in memory. A folder's children lie in folders added before it, so the
  // count ends.
  uint64_t CountEntries(FolderId id) {
    if (id == BaseTree::kNoFolder) return 0;
    uint64_t count = 0;
    folders_.ForEachRecord(id, [&](uint64_t, std::unique_ptr<Item> item, FolderId below) {
      if (!item->Exists()) return;
      ++count;
      if (IsFolder(item->type)) count += CountEntries(below);
    });
    return count;
  }

  struct ScopedAhead {
    ScopedAhead(DataAhead*& slot, DataAhead* ahead) : slot(slot) { slot = ahead; }
    ~ScopedAhead() { slot = nullptr; }
    ScopedAhead(const ScopedAhead&) = delete;
    ScopedAhead& operator=(const ScopedAhead&) = delete;
    DataAhead*& slot;
  };

  // The items of a volume container are found on its volume by the container's descriptor; those
  // at the top of the tree each by their own.
  void RestoreFolder(FolderId id, const TargetFolder& target, std::u16string_view path,
                     std::optional<std::string_view> descriptor) {
    if (id == BaseTree::kNoFolder) return;
    // Read again only where a name takes another form on the target.
    const StoredNames beside = [this, id](const std::function<void(std::u16string_view)>& visit) {
      folders_.ForEachRecord(id, [&](uint64_t, std::unique_ptr<Item> item, FolderId) {
        if (item->Exists()) visit(item->name);
      });
    };
    // One item at a time, however many the folder holds.
    folders_.ForEachRecord(id, [&](uint64_t record, std::unique_ptr<Item> item, FolderId below) {
      if (data_) data_->Visit(record);
      RestoreItem(*item, below, target, path, descriptor.value_or(item->extra), beside);
    });
  }

  void RestoreItem(const Item& item, FolderId below, const TargetFolder& folder,
                   std::u16string_view folder_path, std::string_view descriptor,
                   const StoredNames& beside) {
    if (!item.Exists()) return;
    ThrowIfCancelled();
    const std::u16string path = JoinName(folder_path, item.name);
    context_.ShowName(path);
    context_.BeginItem(item.size);
    if (!IsFolder(item.type)) {
      RestoreFile(item, folder, beside);
      return context_.EndItem();
    }

    std::optional<TargetFolder> inside;
    if (item.type == kVolumeContainer) inside = context_.OpenVolume(descriptor, version_);
    if (!inside) inside = context_.PlaceFolder(folder, EntryOf(item, beside));
    context_.EndItem();
    if (!inside) {
      if (data_) data_->PassBelow();
      return context_.AddDone(tree_.TotalSize(below));
    }
    RestoreFolder(below, *inside, path, descriptor);
    context_.FinishFolder(*inside);
  }

  // The first link that is really restored carries the data.
  void RestoreFile(const Item& item, const TargetFolder& folder, const StoredNames& beside) {
    if (const auto first = links_.find(item.link_id); first != links_.end()) {
      return context_.LinkLater(folder, EntryOf(item, beside), first->second);
    }
    std::optional<std::u16string> path = context_.PlaceFile(folder, EntryOf(item, beside));
    if (path && item.link_id != 0) links_.emplace(item.link_id, std::move(*path));
  }

  EntryToRestore EntryOf(const Item& item, const StoredNames& beside) {
    const auto write = [this, &item](rio_dir& folder, std::u16string_view name) {
      std::unique_ptr<DataReader> data = data_ ? data_->TakeData(reader_, item) : nullptr;
      if (!data) data = DataReader::Open(reader_, item);
      ThrowIfError(RestoreEntry(&folder, name, {data.get(), &context_, context_.options()}));
      ThrowIfFailed(*data);
    };
    const auto stored_times = [this, &item] {
      std::unique_ptr<DataReader> data = data_ ? data_->TakeData(reader_, item) : nullptr;
      if (!data) data = DataReader::Open(reader_, item);
      return TimesIn(*data);
    };
    return {item.name, item.display_name, item.type, item.modified, write, &beside, stored_times};
  }

  ri_file& archive_;
  const bool ahead_;
  DataAhead* data_ = nullptr;  // While the walk goes on.
  Reader reader_;
  const Version version_;
  const std::unique_ptr<const BaseTree> filtered_;
  const BaseTree& tree_;
  BaseTree::FolderReader folders_;
  rio_dir& target_;
  RestoreContext context_;
  std::unordered_map<uint32_t, std::u16string> links_;  // The paths of files, by link id.
};

}  // namespace

std::unique_ptr<Activity> MakeRestorer(ri_file& archive, Pit& point, rio_dir& target,
                                       RestoreFlags flags, i_dir* selection,
                                       RestoreCallback* callback) {
  return std::make_unique<Restorer>(archive, point, target, flags, selection, callback, true);
}

std::unique_ptr<Activity> MakeRestorerInOrder(ri_file& archive, Pit& point, rio_dir& target,
                                              RestoreFlags flags, i_dir* selection,
                                              RestoreCallback* callback) {
  return std::make_unique<Restorer>(archive, point, target, flags, selection, callback, false);
}

}  // namespace Archive
