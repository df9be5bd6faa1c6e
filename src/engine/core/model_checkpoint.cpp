/*
 * Lets the model be changed on trial by setting the original holder tree aside and working on a
 * copy. Cover parks the original, Restore moves it back, and Release drops whatever was saved.
 * Restore also empties the list, so calling it again does nothing until another Cover.
 */
#include "engine/core/model_checkpoint.h"

#include <ranges>

#include "disks/holders/holder_trees.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/recalculation.h"
#include "engine/core/virt_fs.h"

namespace engine {
namespace {

std::unique_ptr<disks::user_holder_data> CopyData(const holder& item) {
  const virt_fs* fs = FsOf(item);
  return fs ? std::make_unique<virt_fs>(*fs) : nullptr;
}

std::unique_ptr<disks::table_holder> CopyWithData(stddisk& disk, disks::table_holder& root) {
  std::unique_ptr<disks::table_holder> copy = disks::CopyHolderTree(disk, root);
  const std::vector<holder*> from = disks::TreeHolders(&root);
  const std::vector<holder*> to = disks::TreeHolders(copy.get());
  // Holders are paired by position, so both trees must list theirs in the same order.
  for (size_t i = 0; i < from.size(); ++i) {
    to[i]->SetUserData(CopyData(*from[i]));
    to[i]->backup_part = from[i]->backup_part;
    to[i]->flag = from[i]->flag;
  }
  return copy;
}

}  // namespace

void ModelCheckpoint::Cover(stddisk& disk) {
  // A second call changes nothing, so the state saved first is the one restored.
  if (std::ranges::count(disks_, &disk, &SavedDisk::disk) != 0) return;
  SavedDisk& saved = disks_.emplace_back(&disk, disk.GetComputer()->free_letters);
  if (disks::table_holder* root = disk.GetRootTableHolder()) {
    saved.tree = std::exchange(disk.Tables()->current, CopyWithData(disk, *root));
    disks::Recalculate(disk.GetComputer());
    return;
  }
  for (const holder* item : disk.Holders()) {
    saved.volume_data.emplace_back(item->Id(), CopyData(*item));
  }
}

void ModelCheckpoint::Restore() {
  // Disks of one computer each save its free letters. The disk covered first holds the earliest
  // set, so it must be restored last.
  for (SavedDisk& saved : disks_ | std::views::reverse) {
    da_computer& computer = *saved.disk->GetComputer();
    computer.free_letters = saved.free_letters;
    if (saved.tree) saved.disk->Tables()->current = std::move(saved.tree);
    for (auto& [id, data] : saved.volume_data) {
      if (holder* volume = FindPartition(id)) volume->SetUserData(std::move(data));
    }
    disks::Recalculate(&computer);
  }
  Release();
}

}  // namespace engine
