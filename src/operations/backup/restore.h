// The operation that restores from an archive.
//
// For disks and partitions the targets are no settings of it: they are the engine's plan, copies
// from the computer of the open archive. Plan them and call SaveState, or give it a batch text.
// With an archive of files, or once files are selected, it restores files instead.
#pragma once

#include <vector>

#include "operations/backup/archive_operation.h"

namespace DaProcessor {

enum class OverwriteMode : uint32_t { kNever = 0, kOlder = 1, kAlways = 2 };
enum class MaskMode : uint32_t { kIgnore = 0, kExclude = 1 };

struct FileRestoreOptions {
  // Paths inside the archive.
  std::vector<String> include;
  std::vector<String> exclude;
  // Of the names that are not restored. The mode is only carried for scripts.
  std::vector<String> masks;
  MaskMode mask_mode = MaskMode::kIgnore;

  // Empty: every file goes back to where it came from.
  String destination;
  String destination_user_name;
  String destination_password;

  bool renew_time = false;
  OverwriteMode overwrite = OverwriteMode::kAlways;
  // Shown in the summary.
  String comment;
};

class Restore : public Iface<Restore, 0xA168C064, ArchiveOperationImpl> {
 public:
  FileRestoreOptions& file_options() { return file_options_; }

  bool IsArchiveOpen() const { return GetStream() != nullptr; }
  BackupImageReader* GetImageReader() const;

  String GetTitle() override;
  String GetDescription() override;
  String GetSummary() override;
  bool IsFileArchive() override;

 protected:
  // Fails when nothing is planned.
  bool ApplyBatch(Commit& commit) override;

 private:
  bool LoadImageRestore(Commit& commit);
  bool StartFileRestore();

  FileRestoreOptions file_options_;
};

}  // namespace DaProcessor
