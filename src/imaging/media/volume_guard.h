// Keeps a writer away from the files of other archives. The second volume of "a.vaz" and an
// archive called "a2.vaz" have the same name, so only the headers tell whose a file is.

#pragma once

#include <optional>

#include "imaging/media/archive_name.h"
#include "imaging/media/file_space.h"

namespace backupmedia {

// A name that must be left alone gives kCreate.
class VolumeGuard {
 public:
  VolumeGuard(ExtendedFileSpace& space, const ArchiveNameGenerator& names)
      : space_(space), names_(names) {}

  // Deletes the archive that has had the name until now. On a further medium, that is what the
  // medium holds of the same archive.
  ErrorRef RemoveReplacedArchive(bool first_medium);

  // Whether the volume with this header may be created under its numbered name.
  ErrorRef CheckNumberedName(const VolumeHeader& header);

 private:
  ErrorRef Open(VolumeFile& volume, uint32_t name_index);
  ErrorRef IdentifyReplacedArchive();
  bool IsStartOfSplitArchive(VolumeFile& first);
  ErrorRef RefuseLaterState(const VolumeHeader& header);
  bool HoldsNoData(const VolumeHeader& header);
  ErrorRef DeleteReplacedVolumes(const ArchiveNameGenerator& names);
  ErrorRef Delete(std::u16string_view name);

  ExtendedFileSpace& space_;
  const ArchiveNameGenerator& names_;
  std::optional<VolumeHeader> replaced_;
};

}  // namespace backupmedia
