// Files that are to take the place of others when the plan is carried out.
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/mount/volume_mount_manager.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/da_api.h"
#include "engine/core/disk_changes.h"
#include "engine/core/notices.h"
#include "engine/core/planner.h"
#include "engine/core/replay.h"
#include "files/factory/driver_factory.h"
#include "runtime/base/file_error.h"

namespace engine {
namespace {

using enum Role;

constexpr std::u16string_view kSeparators = u"\\/";

void QueueDeletion(Call& call) {
  const uint32_t partition = call.selection.Partition().Id();
  Require(!call.value.Text().empty(), DaError::kUnknownId);
  if (!call.trial) State().replacements.push_back({partition, call.value.Text()});
}

void NameReplacement(Call& call) {
  std::vector<FileReplacement>& queue = State().replacements;
  if (!call.trial && !queue.empty() && queue.back().new_path.empty()) {
    queue.back().new_path = call.value.Text();
  }
}

std::u16string OnVolume(const rio_dir& root, std::u16string path) {
  std::ranges::replace_if(
      path, [](char16_t unit) { return kSeparators.find(unit) != kSeparators.npos; },
      root.GetSeparator());
  return path;
}

ErrorRef Replace(const FileReplacement& replacement) {
  const std::unique_ptr<rio_dir> root =
      disks::volume_root_dir(create_fs_driver, replacement.partition);
  if (!root) return make_error(FileError::kOpen);
  const std::u16string old_path = OnVolume(*root, replacement.old_path);
  const std::u16string new_path = OnVolume(*root, replacement.new_path);

  // The old file is all there is unless the new one has been written.
  if (!new_path.empty() && !root->OpenFile(new_path, true)) return stream_take_error(*root);
  root->DeleteFile(old_path);
  if (const ErrorRef error = stream_take_error(*root); error && !error.Is(FileError::kNotFound)) {
    return error;
  }
  if (!new_path.empty()) root->MoveDirectory(new_path, old_path);
  return stream_take_error(*root);
}

void StartReplacing(Call& call) {
  if (call.trial) return;
  ApplyContext();
  const std::vector<FileReplacement> queue = std::exchange(State().replacements, {});
  if (queue.empty()) return;
  ListOperation({.kind = call.id, .parameter = static_cast<uint32_t>(queue.size())});
  if (!State().Executes()) return;

  SyncDisks();
  NotifyCommand(call.id);
  for (size_t done = 0; done < queue.size(); ++done) {
    NotifyStep(done, queue.size());
    FailOn(Replace(queue[done]), call.id, 0, queue[done].partition);
  }
  NotifyStep(queue.size(), queue.size());
}

constexpr Command kCommands[] = {
    {DaId::file_delete, kChange, QueueDeletion, Operand::kText},
    {DaId::file_rename, kChange, NameReplacement, Operand::kText},
    {DaId::file_start, kChange, StartReplacing},
};

// Takes "D:" off the path, and answers the partition that is mounted there.
std::optional<const holder*> TakeDrive(std::u16string_view& path) {
  if (path.size() < 2 || path[1] != u':') return std::nullopt;
  const std::unique_ptr<rio_dir> root =
      disks::mount_manager_root()->OpenDir(std::u16string(path.substr(0, 2)) + u'\\');
  path.remove_prefix(2);
  return root ? disks::ResolveLocation(*root) : nullptr;
}

}  // namespace

std::span<const Command> FileCommands() { return kCommands; }

}  // namespace engine

bool da_api_queue_file_replace(std::u16string_view new_path, std::u16string_view old_path) {
  const auto new_drive = engine::TakeDrive(new_path);
  const auto old_drive = engine::TakeDrive(old_path);
  if (new_drive && old_drive && *new_drive != *old_drive) return false;
  const disks::holder* partition = old_drive.value_or(new_drive.value_or(nullptr));
  if (!partition) return false;
  da_api_set(DaId::id, partition->Id());
  da_api_set(DaId::file_delete, old_path);
  da_api_set(DaId::file_rename, new_path);
  return true;
}
