// The operation that reads an archive from end to end and tests all of its points. For the
// Keepvault it does so with every archive there, or with the newest of a kind alone.
#pragma once

#include <optional>
#include <vector>

#include "operations/backup/archive_operation.h"
#include "operations/backup/keepvault_name.h"

namespace DaProcessor {

struct KeepvaultArchive;

class CheckArchive : public Iface<CheckArchive, 0x92750464, ArchiveOperationImpl> {
 public:
  // The Keepvault's check is not announced as a batch of engine steps either.
  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override;

  String GetTitle() override;
  String GetDescription() override { return GetSummary(); }
  String GetSummary() override;
  bool IsFileArchive() override { return !IsHidden() && ArchiveOperationImpl::IsFileArchive(); }

  // With it, an archive of the Keepvault that the password given does not open (or none was
  // given) fails the check; without it, the archive is passed over with a warning.
  void RequireEveryArchive(bool required) { every_archive_required_ = required; }
  // Of the Keepvault, only the newest archive of the kind: the one that a backup has just written
  // into or added to. The others are not read.
  void CheckNewestArchiveOnly(StoreKind kind) { newest_only_ = kind; }
  // The archives of the Keepvault that the last run passed over for their password, by name.
  const std::vector<String>& LockedArchives() const { return locked_archives_; }
  // The sentence that names them for the user, which says whether `password_given` was one that
  // opened none of them; with `markup`, the names go in as literal text of markup. Empty when the
  // run passed over none.
  String LockedArchivesText(bool password_given, bool markup) const;
  // What the last run found missing of the archive's volume files, with the points that need
  // them, in words; empty when it found every file at hand.
  const String& MissingVolumesText() const { return missing_volumes_; }
  // What the last run found that the image's points hold as zeros since their backups, a text
  // for each point that holds any, in the order of the points.
  const std::vector<String>& StoredZeros() const { return stored_zeros_; }
  // The damage that the last run found, a line for each archive, as its trace says it: the
  // archive and where in it the damage lies. Empty when it found none.
  const String& DamageText() const { return damage_; }

 protected:
  bool ApplyBatch(Commit& commit) override;
  bool CompleteRun(Commit& commit) override;
  BatchResult RunFileOperation() override;
  // Closes the archive even if it is to be kept open.
  void OnFinish() override;

 private:
  bool PlanKeepvaultChecks();
  void PlanKeepvaultCheck(rio_dir& directory, const KeepvaultArchive& archive);
  void ReportDamage(const String& archive, const ErrorRef& reason);
  // A line more for DamageText.
  void AddDamageText(const String& text);
  BatchResult VerifyFiles(ImageArchive& archive);
  bool CheckKeepvaultFiles();
  bool OpenAskingForMedia();
  void NameStoredZerosOfPoints();
  void NameKeptZerosOfPoints();
  bool FindVolumeOnMedia();

  std::vector<AutoRef<ImageArchive>> image_checks_;
  std::vector<AutoRef<ImageArchive>> file_checks_;
  // Something is already known to be bad. What can be read is checked all the same.
  bool found_fault_ = false;
  std::vector<String> stored_zeros_;
  bool every_archive_required_ = false;
  std::optional<StoreKind> newest_only_;
  std::vector<String> locked_archives_;
  String missing_volumes_;
  String damage_;
};

}  // namespace DaProcessor
