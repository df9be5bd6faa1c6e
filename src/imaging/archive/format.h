// A file archive is a chain of backup points, found from its end (docs/file-archive-format.md):
//
//   point:         data region ... | header block | Trailer
//   data region:   kIdentifier | the entry's backup streams
//   header block:  kPointRecord, its own | kPointRecord of earlier points ... | kItemTree | kEnd
//   stream:        kind byte | raw deflate data | le32 CRC-32 of the content
//
// Appending never rewrites a byte. A point stores only what has changed; its other items refer to
// the data regions of earlier points.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace Archive {

// Lower values are those of BackupStreamKind.
enum class StreamKind : uint8_t {
  // What a backup kept with zeros (kept_record.h). It lies among the kinds of an entry's streams,
  // in a region of its own that no item refers to, so that readers that do not know it pass it.
  kKeptRecord = 0x40,
  kLegacyHeader = 0x64,  // The whole header block of the oldest format.
  kPointRecord = 0x65,
  kIdentifier = 0x66,
  kItemTree = 0x67,
  kEnd = 0x68,
};

constexpr bool IsEntryStream(StreamKind kind) { return kind < StreamKind::kLegacyHeader; }

struct Trailer {
  static constexpr uint32_t kMagic = 0x94E18A2C;
  le64 header_offset;
  le32 magic;
};
static_assert(sizeof(Trailer) == 12);

struct Version {
  uint32_t major = 0;
  uint32_t minor = 0;

  auto operator<=>(const Version&) const = default;
};

// The first versions that store a field.
inline constexpr Version kVersionWithCompression{1, 1};
inline constexpr Version kVersionWithHeaderOffset{1, 2};
inline constexpr Version kVersionWithDataLength{1, 3};
inline constexpr Version kVersionWithLinks{1, 4};
inline constexpr Version kVersionWithKeptRecord{2, 1};
inline constexpr Version kCurrentVersion{2, 1};
// A point that keeps no record of zeros is written in the version before it, byte for byte as it
// was before the record.
inline constexpr Version kVersionWithoutKeptRecord{2, 0};

// No tree is written or read that is deeper than this: its walks recurse, each level on the stack
// of a thread of 8 MiB, and a level takes well under 1 KiB of it. A folder of a source below it is
// named as lying deeper than the archive holds.
inline constexpr uint32_t kDeepestNesting = 4096;

// A text is its count of units, le32, and the units.
void WriteText8(ByteWriter& writer, std::string_view text);
void WriteText16(ByteWriter& writer, std::u16string_view text);
std::string ReadText8(ByteReader& reader);
std::u16string ReadText16(ByteReader& reader);

// Continues `crc`; a new one starts from 0.
uint32_t Crc32(ConstByteSpan bytes, uint32_t crc = 0);
// The CRC-32 of two runs of bytes end to end, from that of each and the second one's length.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length);

}  // namespace Archive
