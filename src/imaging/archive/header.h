// The header block of a backup point: its record and its item tree.
//
//   point record:   RecordHead | text name | le32 password check | le32 kind
//                   | le32 compression (from 1.1) | le64 header offset (from 1.2)
//                   | le64 offset of the kept record's stream, or 0 (from 2.1)
//   legacy header:  item tree | le32 index | le64 data start | le64 unused | text name
//                   | text password
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "imaging/archive/item.h"

namespace Archive {

class Reader;
class Writer;

enum class PointKind : uint32_t { kIncremental = 0, kDifferential = 1, kFull = 2 };

// All that the archive keeps of a password. It is a gate; nothing is encrypted.
uint32_t PasswordCheck(std::u16string_view password);

struct PitRecord {
  static constexpr uint32_t kOldCompression = 2;  // Of the versions that store none.
  // Readers take a larger record for damage, so longer names are cut when they are stored.
  static constexpr size_t kLongestName = 256 * kKiB;

  // As read; records are written in the current one, or without a record of zeros in the one
  // before it.
  Version version = kCurrentVersion;
  uint32_t index = 0;
  PointKind kind = PointKind::kIncremental;
  std::u16string name = {};
  uint64_t time = 0;  // Milliseconds since 1970.
  uint32_t password_check = 0;
  uint32_t compression = kOldCompression;  // The deflate level plus one; 0 counts as 1.
  uint64_t data_start = 0;
  uint64_t header_offset = 0;
  // Where the point's KeptRecord begins; 0 where it keeps none.
  uint64_t kept_offset = 0;

  bool is_legacy = false;  // Converted from a legacy header.
};

// The functions throw what is wrong with the archive.

// The record that comes next; nothing once the records of the block have ended.
std::optional<PitRecord> ReadNextRecord(Reader& reader);
Slot ReadItemTree(Reader& reader, const PitRecord& record);
// The version of the point record that the reader has opened.
Version ReadRecordVersion(Reader& reader);
// The kept record's offset in the point record that the reader has opened.
uint64_t ReadRecordKeptOffset(Reader& reader);

// Ends a point with its header block and trailer. `earlier` is in the order of the indexes.
void WriteHeaderBlock(Writer& writer, PitRecord record, std::span<const PitRecord> earlier,
                      const Slot& tree);
// The same, with the bytes of the tree's slot handed to the sink in parts, in order.
using TreeBytes = std::function<void(const std::function<void(ConstByteSpan bytes)>& sink)>;
void WriteHeaderBlock(Writer& writer, PitRecord record, std::span<const PitRecord> earlier,
                      const TreeBytes& tree);

}  // namespace Archive
