// The archives in the Keepvault's root. Nobody names them: the store numbers them, appends to the
// newest, and deletes the oldest when a backup runs out of room.
#pragma once

#include <memory>
#include <vector>

#include "operations/backup/archive_pit.h"
#include "operations/backup/keepvault_name.h"
#include "runtime/base/directory.h"

namespace DaProcessor {

struct KeepvaultPoint {
  StoreKind kind = StoreKind::kImage;
  String file_name;    // Of the volume by which its archive opens.
  uint32_t index = 0;  // Within the archive: an image's item, or from 1 in an archive of files.
  uint32_t time = 0;   // Seconds since 1970.
  Uuid id = {};
  PitType type = PitType::kFull;
  String description;
};

struct KeepvaultArchive {
  KeepvaultName name;  // Of the volume by which it opens.
  // Why not all of its points are listed, unless it is only the password.
  ErrorRef damage = {};
  bool has_password = false;
  bool password_refused = false;
  std::vector<KeepvaultPoint> points = {};
};

// Every archive of the kind, the oldest first. `password` is tried on those that ask for one. Fails
// only when the directory cannot be listed.
ErrorRef SurveyKeepvault(rio_dir& directory, StoreKind kind, const String& password,
                         std::vector<KeepvaultArchive>& archives);

// The newest archive of the kind among those that a survey listed: the one that a backup adds to,
// or that it has just begun. Null when there is none.
const KeepvaultArchive* NewestKeepvaultArchive(const std::vector<KeepvaultArchive>& archives,
                                               StoreKind kind);

// The points of the archives that can be read, in the same order.
std::vector<KeepvaultPoint> ScanArchiveFiles(rio_dir& directory, StoreKind kind,
                                             const String& password = {});
inline std::vector<KeepvaultPoint> ScanImageArchiveFiles(rio_dir& directory,
                                                         const String& password = {}) {
  return ScanArchiveFiles(directory, StoreKind::kImage, password);
}
// Those of the images, then those of the archives of files.
std::vector<KeepvaultPoint> ScanAllArchiveFiles(rio_dir& directory, const String& password = {});

// With `append`, continues the newest archive of the kind, and the result is a rio_file. Otherwise,
// or where that is impossible, clears `append` and starts a new archive. Null, with `error` set, on
// failure. Archives with a password, and damaged ones, are never deleted to make room.
std::unique_ptr<o_file> OpenKeepvaultOutput(rio_dir& directory, StoreKind kind, bool& append,
                                            ErrorRef& error);

}  // namespace DaProcessor
