// The journal is a plan as text, to be carried out later on the disks as they are then:
//
//   [state]
//   version 1
//   id_new 218                      partitions that the commands create have the ids above this
//   computer 1                      or: archive 2
//   disk 1 512 CRC                  of sector 0; in an archive, the item number
//   disk_sectors 262144             of a local disk; older journals lack it
//   lock_mbr
//   219 6 2048 65536 C 0 3          id, type, begin, size, letter, lock state or item, check flags
//   easy_volumes 3                  its partitions have a GUID in place of type, begin and size
//   trace 0 0
//   [commands]
//   id 219                          one line for each entry of the history
//   consistency 1                   up to "consistency 0", what properties must read at this point
//   commit
//
// Only the order of the words counts. Bytes and UTF-16 units are written as nibbles from 'a' to
// 'p', the high one first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/da_id.h"
#include "runtime/base/bytes.h"

namespace engine::journal {

inline constexpr uint32_t kVersion = 1;
inline constexpr char kNoLetter = '*';
inline constexpr std::string_view kDiskSectors = "disk_sectors";

// The check flags of a partition.
inline constexpr uint32_t kWasChecked = 1;
inline constexpr uint32_t kWasSound = 2;

// The values of `consistency`. The commands behind kPins fix what the planner had been left to
// choose.
inline constexpr uint32_t kChecks = 1;
inline constexpr uint32_t kPins = 2;

inline bool TakesValue(DaId id) { return id >= DaId::archive_pit_cur; }

std::string EncodeBytes(ConstByteSpan bytes);
std::string EncodeText(std::u16string_view text);
// Both stop at the first character that is no nibble.
Bytes DecodeBytes(std::string_view letters);
std::u16string DecodeText(std::string_view letters);

// Decimal, hexadecimal behind "0x" or octal behind "0". None for anything else, or beyond 32 bits.
std::optional<uint32_t> ParseNumber(std::string_view word);

}  // namespace engine::journal
