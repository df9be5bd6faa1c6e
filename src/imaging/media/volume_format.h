// An archive is one stream of bytes, cut into a set of volume files:
//
//   every volume   VolumeHeader | its share of the stream
//   the last one   ... | zero padding | le64 share of each volume | le32 kVolumeEndMark
//
// Appending only adds volumes, so earlier ones may end in an older trailer; the highest one counts.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_error.h"
#include "runtime/catalogue/text.h"

namespace backupmedia {

struct VolumeHeader {
  // Volumes are numbered in their names; a set of one volume has the plain name.
  static constexpr uint32_t kFormatA = 0x44686EB4;
  // The last volume has the plain name. Such sets are only read.
  static constexpr uint32_t kFormatB = 0x8F5C36C6;

  le32 magic;
  le32 set_identifier;
  le32 number;  // From 1.

  bool IsValid() const { return (magic == kFormatA || magic == kFormatB) && number != 0; }
  bool InSetOf(const VolumeHeader& other) const {
    return magic == other.magic && set_identifier == other.set_identifier;
  }
};
static_assert(sizeof(VolumeHeader) == 12);

inline constexpr uint32_t kVolumeEndMark = 0x179631B4;

// Without the padding.
constexpr uint64_t VolumeTrailerSize(uint64_t volumes) {
  return volumes * sizeof(le64) + sizeof(le32);
}

// A volume size that means "do not split".
inline constexpr uint64_t kNoSizeLimit = INT64_MAX;

// A file that has been opened for reading and begins with a valid header.
struct VolumeFile {
  std::unique_ptr<ri_file> file;
  VolumeHeader header{};
  std::u16string name;  // as it was opened, for the reasons of failures

  // A file that is no volume gives kDamaged; other errors are the directory's or the file's.
  ErrorRef Open(i_dir& directory, std::u16string_view name);

  bool Is(const VolumeHeader& set, uint32_t number) const {
    return header.InSetOf(set) && header.number == number;
  }

  // The length of the data and padding, if the file ends in a trailer. It moves the position.
  std::optional<uint64_t> FindTrailer();
};

// The error `code` with a reason that names the volume file, so that the user knows which to seek.
ErrorRef VolumeFailure(FileError code, TextId text, std::u16string_view name);

// Why an operation of `object` returned null. Never empty.
ErrorRef ReasonOf(const file_object& object);

}  // namespace backupmedia
