// What a point's backup learned of the entries that it could not read as the source held them:
// the files into which reads passed over at a Skip put zeros, with the ranges of those bytes.
// A restore that may come long after the backup names them as the backup did.
//
// The record is a data region of its own just in front of the point's header block, which no item
// refers to, so that readers that do not know it pass over it as they pass over the streams of a
// file that was retried; the point's record holds where its stream begins (from 2.1):
//
//   kIdentifier:  empty name | kind 0 | depth 0
//   kKeptRecord:  le32 count | entry ... | le64 entries beyond those stored
//   entry:        text path | le32 range count | range ... | le64 ranges beyond those stored
//   range:        text stream, empty for the unnamed data | le64 first | le64 last (inclusive)
//
// A path is the entry's in the point's tree, with its drive ("D:\dir\a.bin"). Readers pass over
// what may follow the record, as a later form may add there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/bytes.h"

class ri_file;

namespace Archive {

class Writer;
struct PitRecord;

struct KeptRecord {
  struct Range {
    std::u16string stream;
    uint64_t first = 0;
    uint64_t last = 0;

    bool operator==(const Range&) const = default;
  };
  struct Entry {
    std::u16string path;
    std::vector<Range> ranges;
    uint64_t more_ranges = 0;

    bool operator==(const Entry&) const = default;
  };
  // Stored of one point, and of one entry; the rest are only counted.
  static constexpr size_t kMostEntries = 1000;
  static constexpr size_t kMostRanges = 64;

  std::vector<Entry> entries;
  uint64_t more_entries = 0;

  bool empty() const { return entries.empty() && more_entries == 0; }
  // Keeps `entry`, or counts it where the record is full.
  void Add(Entry entry);

  bool operator==(const KeptRecord&) const = default;
};

Bytes SerializeKeptRecord(const KeptRecord& record);
// Throws kDamaged for content that does not hold a record.
KeptRecord ParseKeptRecord(ConstByteSpan content);

// Writes the record's region where the writer stands and returns where its stream begins; writes
// nothing and returns 0 for an empty record.
uint64_t WriteKeptRecord(Writer& writer, const KeptRecord& record);
// The record of the point whose header block `point` names, read from the point's own record:
// empty for a point that keeps none, as every point written before the record was. Throws.
KeptRecord ReadKeptRecord(ri_file& archive, const PitRecord& point);

}  // namespace Archive
