// Decides what a backup of files takes: the included items, less the excluded ones, the files that
// the switches and masks rule out, swap files, and the archive that is being written.
#pragma once

#include "framework/holders/file_selection.h"
#include "imaging/media/archive_name.h"
#include "imaging/media/made_names.h"
#include "operations/backup/dir_snapshot_creator.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

struct FileExclusions {
  bool hidden = false;
  bool system = false;
  // One with a separator behind its first character is for full paths, any other for names.
  std::vector<String> masks = {};
};

class FileBackupProcess final : public ::Archive::FileFilterer {
 public:
  explicit FileBackupProcess(const FileExclusions& exclusions);

  // Keeps the volume files of the archive out: those that its writer makes, by `made`, which may
  // be null, and those that an earlier run left under its names. It comes before Prepare.
  void ExcludeArchive(i_dir& folder, const String& name,
                      std::shared_ptr<const backupmedia::MadeNames> made);
  ErrorRef Prepare(Processor::FileSelection& files);
  // What Prepare has selected.
  i_dir& GetSelection() { return *selection_; }

  bool AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry, std::u16string_view name,
                    std::u16string_view path) override;
  bool AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id, i_dir::iterator& entry,
                  std::u16string_view name, std::u16string_view path) override;

 private:
  // What is excluded, as seen through the drive letters (key 0) or on one partition.
  struct Places {
    ::Archive::ExclusionFilter items;
    std::unique_ptr<i_dir> archive_folder;
  };

  void Exclude(const ::Archive::PickedItem& item);
  // `path` is that of the folder that holds the entry, with a separator at its end, or else the
  // entry's own full path.
  bool IsRuledOut(i_dir::iterator& entry, std::u16string_view name, std::u16string_view path,
                  bool holds_the_entry) const;
  bool MayBeOfArchive(std::u16string_view name) const;
  bool IsOfArchive(i_dir& folder, std::u16string_view name) const;
  bool IsVolumeOfArchive(i_dir& folder, const std::u16string& name, uint32_t index) const;

  const bool exclude_hidden_;
  const bool exclude_system_;
  std::vector<String> name_masks_;
  std::vector<String> path_masks_;

  DirSnapshotCreatorImpl snapshots_;
  std::map<uint32_t, Places> excluded_;
  std::optional<backupmedia::ArchiveNameGenerator> archive_names_;
  std::shared_ptr<const backupmedia::MadeNames> made_names_;
  std::unique_ptr<i_dir> selection_;
};

}  // namespace DaProcessor
