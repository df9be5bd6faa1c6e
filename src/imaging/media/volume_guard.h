// Keeps a writer away from the files of other archives. The second volume of "a.vaz" and an
// archive called "a2.vaz" have the same name, so only the headers tell whose a file is.

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "imaging/media/archive_name.h"
#include "imaging/media/file_space.h"

namespace backupmedia {

// A name that must be left alone gives kCreate.
class VolumeGuard {
 public:
  VolumeGuard(ExtendedFileSpace& space, const ArchiveNameGenerator& names)
      : space_(space), names_(names) {}

  // Whether a file has the name, or an archive has been known by it until now. Volumes of that
  // archive are no obstacle to CheckNumberedName from then on.
  ErrorRef FindReplacedArchive(bool& found);
  // Deletes the file of the name and the archive found by FindReplacedArchive.
  ErrorRef RemoveReplacedArchive();
  // Whether its last run has deleted anything, even if it failed later or a delete failed after
  // taking the file away.
  bool removed_any() const { return removed_any_; }

  // Whether the volume with this header may be created under its numbered name.
  ErrorRef CheckNumberedName(const VolumeHeader& header);

 private:
  ErrorRef Open(VolumeFile& volume, uint32_t name_index);
  ErrorRef IdentifyReplacedArchive();
  bool IsStartOfSplitArchive(VolumeFile& first);
  ErrorRef RefuseLaterState(const VolumeHeader& header);
  bool HoldsNoData(const VolumeHeader& header);
  void ListReplacedVolumes(const ArchiveNameGenerator& names, std::vector<std::u16string>& list);
  ErrorRef Delete(std::u16string_view name);
  bool StillThere(std::u16string_view name);

  ExtendedFileSpace& space_;
  const ArchiveNameGenerator& names_;
  std::optional<VolumeHeader> replaced_;
  bool removed_any_ = false;
};

}  // namespace backupmedia
