// The hashes by which the index of an ext2/ext3 folder orders its names. The index root names one
// of three kinds; the superblock gives the seed (all zeros: a fixed one) and, by its flags, whether
// the writer took the bytes of a name as signed or unsigned, which changes the hash of a name with
// bytes of 0x80 and above. A hash is even: the low bit of an index entry's hash says that the block
// before it ends with names of the same hash.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/ext2_format/records.h"

namespace ext2_format {

namespace name_hash {
inline constexpr uint8_t kLegacy = 0;
inline constexpr uint8_t kHalfMd4 = 1;
inline constexpr uint8_t kTea = 2;
// In Superblock::flags. A volume that sets neither took them as signed.
inline constexpr uint32_t kSignedBytes = 0x1;
inline constexpr uint32_t kUnsignedBytes = 0x2;
// Reserved for the end of a listing: a name of that hash takes the one below.
inline constexpr uint32_t kEndOfListing = 0xFFFFFFFE;
}  // namespace name_hash

// The hash of `name` by the kind `version`, one of the three above, as the volume `super` takes it.
uint32_t NameHash(std::string_view name, uint8_t version, const Superblock& super);

}  // namespace ext2_format
