#include "imaging/archive/restorer.h"

#include <unordered_map>

#include "files/layer/entry_restore.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/restore_context.h"

namespace Archive {

namespace {

// Copies the items that the selection names, in its order.
void FilterTree(const Slot& source, i_dir& selection, Slot& copy) {
  std::unordered_map<std::u16string_view, const Item*> by_name;
  for (const auto& item : source.children) {
    if (item->Exists()) by_name.emplace(item->name, item.get());
  }
  const auto entry = Required(selection.CreateIterator(), selection, FileError::kOpen);
  for (; entry->ok(); entry->Next()) {
    const auto match = by_name.extract(entry->GetName());
    if (!match) continue;
    const Item& item = *match.mapped();
    Item& item_copy = copy.AddChild(item.Clone());
    if (IsFolder(item.type)) {
      const auto folder = Required(selection.OpenDirAt(entry.get()), selection, FileError::kOpen);
      FilterTree(item, *folder, item_copy);
    } else {
      item_copy.CopyChildren(item);  // The chunks of a split file.
    }
  }
  if (!entry->at_end()) ThrowIfFailed(*entry);
}

class Restorer final : public Activity {
 public:
  Restorer(ri_file& archive, Pit& point, rio_dir& target, RestoreFlags flags, i_dir* selection,
           RestoreCallback* callback)
      : reader_(archive),
        version_(point.record().version),
        root_(selection ? filtered_ : static_cast<const Slot&>(point.GetRoot())),
        target_(target),
        context_(*this, flags, callback) {
    if (selection) FilterTree(point.GetRoot(), *selection, filtered_);
  }

 private:
  void Execute() override {
    context_.SetTotal(root_.TotalSize());
    context_.Run(target_, [this](const TargetFolder& target) {
      for (const auto& item : root_.children) RestoreItem(*item, target, {}, item->extra);
    });
  }

  void RestoreItem(const Item& item, const TargetFolder& folder, std::u16string_view folder_path,
                   std::string_view descriptor) {
    if (!item.Exists()) return;
    ThrowIfCancelled();
    const std::u16string path = JoinName(folder_path, item.name);
    context_.ShowName(path);
    context_.BeginItem(item.size);
    if (!IsFolder(item.type)) {
      RestoreFile(item, folder);
      return context_.EndItem();
    }

    std::optional<TargetFolder> inside;
    if (item.type == kVolumeContainer) inside = context_.OpenVolume(descriptor, version_);
    if (!inside) inside = context_.PlaceFolder(folder, EntryOf(item));
    context_.EndItem();
    if (!inside) return context_.AddDone(item.TotalSize());
    for (const auto& child : item.children) RestoreItem(*child, *inside, path, descriptor);
  }

  // The first link that is really restored carries the data.
  void RestoreFile(const Item& item, const TargetFolder& folder) {
    if (const auto first = links_.find(item.link_id); first != links_.end()) {
      return context_.LinkLater(folder, EntryOf(item), first->second);
    }
    std::optional<std::u16string> path = context_.PlaceFile(folder, EntryOf(item));
    if (path && item.link_id != 0) links_.emplace(item.link_id, std::move(*path));
  }

  EntryToRestore EntryOf(const Item& item) {
    const auto write = [this, &item](rio_dir& folder, std::u16string_view name) {
      const auto data = DataReader::Open(reader_, item);
      ThrowIfError(RestoreEntry(&folder, name, {data.get(), &context_, context_.options()}));
      ThrowIfFailed(*data);
    };
    return {item.name, item.display_name, item.type, item.modified, write};
  }

  Reader reader_;
  const Version version_;
  Slot filtered_;
  const Slot& root_;
  rio_dir& target_;
  RestoreContext context_;
  std::unordered_map<uint32_t, std::u16string> links_;  // The paths of files, by link id.
};

}  // namespace

std::unique_ptr<Activity> MakeRestorer(ri_file& archive, Pit& point, rio_dir& target,
                                       RestoreFlags flags, i_dir* selection,
                                       RestoreCallback* callback) {
  return std::make_unique<Restorer>(archive, point, target, flags, selection, callback);
}

}  // namespace Archive
