// An archive in the Keepvault: for writing the newest or a new one, for reading the one that holds
// the selected point.
#pragma once

#include "operations/backup/image_stream.h"

namespace DaProcessor {

class ArchiveHidden final : public ImageStream {
 public:
  // Without a place, that of the local computer is looked for when it is needed.
  ArchiveHidden(ImageArchive& owner, AutoRef<BackupPlace> place)
      : ImageStream(owner), place_(std::move(place)) {}

  String GetLocationText() const override { return u"kpv"; }
  bool IsHidden() const override { return true; }
  bool CanTestPassword() const override { return false; }
  AutoRef<BackupPlace> GetPlace() override;
  rio_dir* GetDirectory() override;

  void ExcludeOwnPartition() override;
  // Also lets go of the place, so that its partition can be changed.
  void Close() override;

 private:
  std::unique_ptr<o_file> OpenOutput(bool& append, uint64_t volume_size, ErrorRef& error) override;
  std::unique_ptr<ri_file> OpenInput(const Uuid& pit, ErrorRef& error) override;

  rio_dir* ReachDirectory(ErrorRef& error);

  AutoRef<BackupPlace> place_;
};

// Leaves the place out of the marked backup, although its disk may be in it.
void ExcludeFromBackup(const BackupPlace& place);

}  // namespace DaProcessor
