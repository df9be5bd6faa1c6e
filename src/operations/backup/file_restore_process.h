// One restore of files, out of an archive of files or out of the partitions of an image.
#pragma once

#include "imaging/archive/selection.h"
#include "operations/backup/file_imager.h"

namespace DaProcessor {

class Operation;

enum class OverwriteMode : uint32_t { kNever = 0, kOlder = 1, kAlways = 2 };
enum class MaskMode : uint32_t { kIgnore = 0, kExclude = 1 };

struct FileRestoreOptions {
  // Paths inside the archive. The empty one is all of it.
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

class FileRestoreProcess : public ::Archive::FileFilterer {
 public:
  // Opens the destination, which is created if need be. The resolver may be null.
  ErrorRef Start(FileRestoreOptions options, bool restore_security,
                 std::unique_ptr<RestorerResolver> resolver);
  ErrorRef Run(ArchProgress& progress);

  // Whether Run has left old files to be replaced by the engine's next commit.
  bool IsRestartPending() const { return restart_scheduled_; }
  // Whether the run takes the file at `path` of its source ("D:\dir\a.bin") to restore.
  bool Took(std::u16string_view path) const;
  // Whether it takes the folder at `path`, or anything in it.
  bool TookAnyBelow(std::u16string_view path) const;

  bool AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry, std::u16string_view name,
                    std::u16string_view path) override;
  bool AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id, i_dir::iterator& entry,
                  std::u16string_view name, std::u16string_view path) override;

 protected:
  FileRestoreProcess(Operation& operation, std::unique_ptr<i_dir> source)
      : source_(std::move(source)), operation_(operation) {}

  bool RestoresEverything() const;
  std::unique_ptr<i_dir> Select(ErrorRef& error);

  const std::unique_ptr<i_dir> source_;
  std::unique_ptr<rio_dir> destination_;
  ::Archive::RestoreFlags flags_ = ::Archive::RestoreFlags::kNone;

 private:
  virtual ErrorRef Copy(ArchProgress& progress) = 0;

  std::vector<::Archive::PickedItem> Resolve(std::span<const String> paths) const;
  ErrorRef OpenDestination();
  std::vector<std::u16string> DrivesRestored() const;
  ErrorRef CheckOwnVolumes();
  ErrorRef FinishPendingReplacements(ArchProgress& progress);
  bool ScheduleReplacements();
  ErrorRef DeletePendingCopies(ErrorRef reason);

  Operation& operation_;
  FileRestoreOptions options_;
  std::unique_ptr<RestorerResolver> resolver_;
  ::Archive::ExclusionFilter exclusions_;
  std::vector<PendingReplacement> pending_;
  std::vector<String> missing_includes_;  // Paths of the include list that the source lacks.
  bool restart_scheduled_ = false;
};

class FileRestoreProcessFromFileArchive final : public FileRestoreProcess {
 public:
  // `root` is that of the reader's point `number`.
  FileRestoreProcessFromFileArchive(Operation& operation, std::unique_ptr<i_dir> root,
                                    FileBackupReader& reader, uint32_t number)
      : FileRestoreProcess(operation, std::move(root)), reader_(reader), number_(number) {}

 private:
  ErrorRef Copy(ArchProgress& progress) override;

  FileBackupReader& reader_;
  const uint32_t number_;
};

class FileRestoreProcessFromImage final : public FileRestoreProcess {
 public:
  // `root` holds the drives of the image.
  FileRestoreProcessFromImage(Operation& operation, std::unique_ptr<i_dir> root)
      : FileRestoreProcess(operation, std::move(root)) {}

 private:
  ErrorRef Copy(ArchProgress& progress) override;
};

}  // namespace DaProcessor
