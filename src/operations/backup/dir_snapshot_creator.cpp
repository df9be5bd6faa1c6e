/*
 * Leads a folder reached through a drive letter to the same folder under the root of its own
 * partition. The names from the folder to the top of its volume are gathered upwards, then opened
 * one after the other downwards from a root that is kept per partition. CreateSnapshot does this
 * silently, and MapFolder adds the trace of a failure.
 */
#include "operations/backup/dir_snapshot_creator.h"

#include <ranges>

#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "operations/backup/archive_trace.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

// Opening alone looks at nothing.
std::unique_ptr<i_dir> OpenExisting(i_dir& parent, std::u16string_view name) {
  auto folder = parent.OpenDir(name);
  return folder && folder->GetIdentifier() ? std::move(folder) : nullptr;
}

// The names from the folder up to the top of its volume.
std::optional<std::vector<std::u16string>> NamesUpToTop(i_dir& folder) {
  // The innermost name comes first: for \a\b this gives "b", "a". The top of a volume itself gives
  // an empty list, which is a success and not the same as nullopt.
  std::vector<std::u16string> names;
  for (auto level = folder.OpenDir(u"."); level; level = level->OpenDir(u"..")) {
    const auto self = level->GetIdentifier();
    if (!self) break;
    if (IsDeviceRoot(self->GetKind())) return names;
    names.push_back(self->GetName());
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<i_dir> DirSnapshotCreatorImpl::MapFolder(i_dir& folder, uint32_t& key) {
  auto snapshot = CreateSnapshot(folder, key);
  if (snapshot) return snapshot;
  const uint32_t code = ToNumber(ArchiveTrace::kInternal);
  const String path = folder.GetPath();
  // CreateSnapshot sets the key before it can fail, so a key of 0 tells a folder on no partition
  // from one that could not be opened there.
  if (key == 0) {
    Trace(Processor::kTraceWarning, code, texts::kPartitionOfPathUnknown, path);
  } else {
    Trace(Processor::kTraceWarning, code, texts::kSnapshotFailed, key, path);
  }
  return nullptr;
}

std::unique_ptr<i_dir> DirSnapshotCreatorImpl::MapFolderByName(i_dir& folder, i_dir* opener,
                                                               uint32_t& key,
                                                               std::u16string_view name) {
  // When the opener has the folder, `key` is left as the caller set it.
  auto snapshot = opener ? OpenExisting(*opener, name) : nullptr;
  return snapshot ? std::move(snapshot) : MapFolder(folder, key);
}

std::unique_ptr<i_dir> DirSnapshotCreatorImpl::CreateSnapshot(i_dir& folder, uint32_t& key) {
  folder.ClearError();
  const disks::holder* partition = disks::ResolveLocation(folder);
  key = partition ? partition->Id() : 0;
  i_dir* root = partition ? OpenPartitionRoot(key) : nullptr;
  const auto names = root ? NamesUpToTop(folder) : std::nullopt;
  if (!names) return nullptr;

  auto snapshot = root->OpenDir(u".");
  for (const std::u16string& name : std::views::reverse(*names)) {
    // A name that does not open leaves null, and the remaining names are passed over.
    if (snapshot) snapshot = OpenExisting(*snapshot, name);
  }
  return snapshot;
}

i_dir* DirSnapshotCreatorImpl::OpenPartitionRoot(uint32_t partition) {
  std::unique_ptr<i_dir>& root = roots_[partition];
  // A root that failed to open stays null in the map, so the next call tries again.
  if (!root) root = disks::volume_root_dir(create_fs_driver, partition);
  return root.get();
}

}  // namespace DaProcessor
