/*
 * Cuts one fuzz input into the named volume files of an archive on a medium in memory.
 */
#include "medium.h"

#include "imaging/media/archive_name.h"

namespace fuzz {

support::Medium VolumesOf(Input input) {
  support::Medium medium;
  if (input.empty()) return medium;
  const size_t count = input[0] % 8 + 1;
  input = input.subspan(1);
  size_t part = input.size();
  if (count > 1) {
    if (input.size() < 4) return medium;
    // Widened before the shift, so that a top byte of 0x80 or more cannot turn the size negative.
    part = input[0] | input[1] << 8 | input[2] << 16 | size_t{input[3]} << 24;
    input = input.subspan(4);
  }
  const backupmedia::ArchiveNameGenerator names(kArchiveName);
  for (size_t i = 0; i < count; ++i) {
    // The last volume takes whatever is left: 10 bytes in 3 volumes of 4 give 4, 4 and 2. Earlier
    // ones may come out empty.
    const size_t size = i + 1 == count ? input.size() : std::min(part, input.size());
    const uint32_t index = count == 1 ? backupmedia::ArchiveNameGenerator::kPlain : i + 1;
    medium.files[names.GetName(index)] = Bytes(input.begin(), input.begin() + size);
    input = input.subspan(size);
  }
  return medium;
}

}  // namespace fuzz
