// The names of an archive's volume files: backup.vaz gives backup1.vaz, backup2.vaz and so on.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/directory.h"

namespace backupmedia {

class ArchiveNameGenerator {
 public:
  // The index of the name without a number.
  static constexpr uint32_t kPlain = 0;

  explicit ArchiveNameGenerator(std::u16string_view name);

  std::u16string GetName(uint32_t index) const;
  // The index that gives this name, if letter case does not count.
  std::optional<uint32_t> IndexOf(std::u16string_view name) const;

  // Whether the name that was given ends in `number`. If so, the number leaves the stem, so that
  // the generator names the other volumes of that file's set.
  bool MatchSuffix(uint32_t number);

 private:
  std::u16string stem_;
  std::u16string extension_;
};

// The names under which a new set is written beside an archive of the same name until it is whole
// and takes that name: "a.vaz" gives "a.vaz.partial", "a.vaz1.partial" and so on. A run cut off
// while the set took the name leaves some or all of its volumes under them.
ArchiveNameGenerator StagedNamesOf(const ArchiveNameGenerator& names);

// Recognises a volume file. On success `name` becomes the name under which to show and open its
// archive, and `volume_number` the file's place in the set.
ErrorRef ProbeVolumeHeader(i_dir& root, std::u16string& name, uint32_t& volume_number);

}  // namespace backupmedia
