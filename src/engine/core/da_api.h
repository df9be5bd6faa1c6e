// The disk-administration engine. It shows the disks of the machine and of opened archives as one
// selection (a computer, a disk, a holder) with numbered properties, and changes them by commands:
//
//   da_api_set(DaId::tmp, 0);                 // From here on, commands enter the history.
//   da_api_set(DaId::op_mark, kMyMark);       // An undo goes back to here.
//   da_api_set(DaId::id, source);
//   da_api_set(DaId::copy);                   // Opens the operation context.
//   da_api_set(DaId::disk, target_disk);      // Each parameter computes the layout anew.
//   if (da_api_get(DaId::is_context_filled)) da_api_set(DaId::flush);
//   da_api_boot_restore_create();             // Only now is a disk written.
//   if (da_api_error() != DaError::kNone) ...
//
// While `tmp` is 1, nothing is recorded and nothing changes the model: an edit or a disk command
// only says whether it would be refused, and a context only computes. A context that was opened
// or given a parameter under `tmp` 1 never takes more effect than its recorded commands.
//
// One thread at a time uses the engine, and nothing here throws. `cancel_flag` may be set and read
// at any time; that leaves `error` alone. Hooks may call the engine: the running command keeps its
// error, its selection and the cancel flag.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/da_id.h"
#include "engine/core/da_value.h"

namespace disks {
class holder;
class stddisk;
}  // namespace disks

// Both clear `error` and then leave their own there. A set also clears `cancel_flag`. It answers
// the serial number of the history entry that it made; else the locks, `create`, `copy` and
// `disk_check` answer whether they succeeded, and all others 0.
DaValue da_api_set(DaId id, DaValue value = {});
DaValue da_api_get(DaId id);
inline DaError da_api_error() { return da_api_get(DaId::error).As<DaError>(); }
// The error behind `resizer_error`: why the last check, operation or backup failed.
ErrorRef da_api_last_failure();

// A file-system property, such as `free` or `label`, of a partition that need not be in the model.
DaValue da_api_get_object_property(DaId id, const resizer::PartitionParameters* information);

// The selected objects themselves, or null. The next set may destroy the holder.
disks::holder* da_api_current_holder();
disks::stddisk* da_api_current_disk();
// The reader of the selected computer, if that is an archive.
BackupImageReader* da_api_current_reader();

// Saves properties with `push`, and restores them with `pop` when the scope ends. That leaves
// `error` and `cancel_flag` alone.
class DaScope {
 public:
  DaScope(std::initializer_list<DaId> ids);
  DaScope(const DaScope&) = delete;
  DaScope& operator=(const DaScope&) = delete;
  ~DaScope();
};

// Start-up and shut-down. Opening an open engine adopts the flags and resets it. Closing destroys
// the computers of archives; the others belong to the disk layer.
void da_api_init();
void da_api_open(DaOpen flags = DaOpen::kNone);
void da_api_close();
bool da_api_is_open();
DaOpen da_api_open_flags();

// Drops every planned change and every lock.
void da_api_reset();

// Looks at the disks that were written behind the engine's back.
struct DaRescanResult {
  bool model_changed = false;
  bool objects_dropped = false;
};
DaRescanResult da_api_rescan();

// Moves over `count` + 1 marks of the history, or to its very start or end, and rebuilds the model.
// The default undoes the last operation together with its mark. `tmp` stays as it is.
void da_api_undo_redo(bool redo = false, bool all = false, uint32_t count = 0);
// The value of the mark that the same undo would take back, or the same redo bring back; else 0.
DaValue da_api_mark_value(bool redo_side = false, uint32_t count = 0);

class da_api_boot_restore;

// Carries the history out on the disks and empties it. It stops at the first step that fails, and
// `error` tells why; after a cancel, `error` is 0 and `cancel_flag` is 1.
void da_api_commit(da_api_boot_restore* notifier = nullptr);
// The usual commit: the same, wrapped in the boot repair of boot_restore.h.
void da_api_boot_restore_create();
// Whether the last commit carried every step out to its end and then wrote the disks out without
// a failure: a cancel that came after the steps had last looked at it stopped nothing, although
// `cancel_flag` says 1 and the commit counts as cancelled.
bool da_api_commit_ran_to_end();

enum class DaJournalResult : uint32_t {
  kDone = 0,  // Also when the user cancelled.
  kNoComputer = 1,
  kSeveralComputers = 2,
  kInconsistent = 3,
  kNoText = 4,
  kWrongVersion = 5,
  kDiskNotFound = 6,
  kPartitionNotFound = 7,
  kEndedEarly = 8,
  kFileSystemError = 9,
  kDamaged = 10,
  kCannotLock = 11,
};

// Appends the disks as they are and the history to `text`. Unless `keep_plan`, resets the engine.
DaJournalResult da_api_write_state(std::string& text, bool keep_plan);
// Resets the engine, finds the journal's disks and plans its commands. A failure leaves no plan.
// `error` receives the reason for kFileSystemError.
DaJournalResult da_api_read_state(const char* text, ErrorRef& error);

// Plans that the file at `new_path` takes the place of the one at `old_path`. At least one has a
// drive letter, and both lie on one volume. `file_start` ends a series of these.
bool da_api_queue_file_replace(std::u16string_view new_path, std::u16string_view old_path);

// The label of the selected partition as text. Setting does nothing where there can be no label.
std::u16string da_get_volume_label();
void da_set_volume_label(std::u16string_view text);
