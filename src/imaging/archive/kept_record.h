// What a point's backup learned of the entries that it could not read as the source held them:
// the files into which reads passed over at a Skip put zeros, with the ranges of those bytes, and
// the places that a damaged volume kept in a way of its own (a file as read, whose blocks another
// file claims too; a file or folder cut where its chain ends or loops; a file with zeros for what
// its map cannot give; a folder whole though its size is wrong; a lost record read through its
// copy, or without it where it has none; the files and folders of lost folders found again by their
// inodes), each with the line that
// the backup named it by. A restore that may come long after the backup names them as the backup
// did.
//
// The record is a data region of its own just in front of the point's header block, which no item
// refers to, so that readers that do not know it pass over it as they pass over the streams of a
// file that was retried; the point's record holds where its stream begins (from 2.1):
//
//   kIdentifier:  empty name | kind 0 | depth 0
//   kKeptRecord:  le32 count | entry ... | le64 entries beyond those stored
//                 [le32 count | place ... | le64 places beyond those stored
//                  [le32 count | lost part ... | le64 lost parts beyond those stored
//                   [le32 count | left out ... | le64 left out beyond those stored]]]
//   entry:        text path | le32 range count | range ... | le64 ranges beyond those stored
//   range:        text stream, empty for the unnamed data | le64 first | le64 last (inclusive)
//   place:        le32 way (Kept) | text owner | text place | text reason
//   lost part:    text owner | text place | text reason | le64 entries
//   left out:     text path | text reason
//
// A path is the entry's in the point's tree, with its drive ("D:\dir\a.bin"). A place is named as
// the volume's listing named it ("D:\d\[общие блоки a.bin]"), its owner is the file or folder that
// it tells of ("D:\d\a.bin"; the folder itself for a place of the folder or volume), and the reason
// is the line of the backup that told it. A lost part is a part of a folder that the backup could
// not read and so left out with the entries that it held ("D:\d\[блок индекса 3]"), with the
// folder as its owner and the count of those entries that the volume told of, plus one (0 where it
// told none). An entry left out is a file or folder that the backup could not read and so left out
// whole ("D:\d\f3.bin"), with the line that named it. Records written before the places end after
// the count of entries beyond those stored, those written before the lost parts after the count of
// places beyond those stored, and those written before the entries left out after the count of
// lost parts beyond those stored.
// Readers pass over what may follow the record, and over the places of a way that they do not know,
// as a later form may add either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/bytes.h"
#include "runtime/base/file_error.h"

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
  struct Place {
    Kept way = Kept::kAsRead;
    std::u16string owner;
    std::u16string place;
    std::u16string reason;

    bool operator==(const Place&) const = default;
  };
  struct LostPart {
    std::u16string owner;
    std::u16string place;
    std::u16string reason;
    // Of the entries that it held, those that the volume told of, where it did.
    std::optional<uint64_t> entries;

    bool operator==(const LostPart&) const = default;
  };
  struct LeftOut {
    std::u16string path;
    std::u16string reason;

    bool operator==(const LeftOut&) const = default;
  };
  // Stored of one point, and of one entry; the rest are only counted.
  static constexpr size_t kMostEntries = 1000;
  static constexpr size_t kMostRanges = 64;
  static constexpr size_t kMostPlaces = 1000;
  static constexpr size_t kMostLostParts = 1000;
  static constexpr size_t kMostLeftOut = 1000;

  std::vector<Entry> entries;
  uint64_t more_entries = 0;
  std::vector<Place> places;
  uint64_t more_places = 0;
  std::vector<LostPart> lost_parts;
  uint64_t more_lost_parts = 0;
  std::vector<LeftOut> left_out;
  uint64_t more_left_out = 0;

  bool empty() const {
    return entries.empty() && more_entries == 0 && places.empty() && more_places == 0 &&
           lost_parts.empty() && more_lost_parts == 0 && left_out.empty() && more_left_out == 0;
  }
  // Entries, places, lost parts and entries left out that are only counted.
  uint64_t Unnamed() const { return more_entries + more_places + more_lost_parts + more_left_out; }
  // Keeps `entry`, or counts it where the record is full.
  void Add(Entry entry);
  // The same of a place, of a lost part and of an entry left out.
  void Add(Place place);
  void Add(LostPart part);
  void Add(LeftOut left);

  bool operator==(const KeptRecord&) const = default;
};

Bytes SerializeKeptRecord(const KeptRecord& record);
// Throws kDamaged for content that does not hold a record.
KeptRecord ParseKeptRecord(ConstByteSpan content);

// The file or folder that a place named by a volume's listing at `path` tells of: the file that
// its name names ("D:\d\[общие блоки a.bin]" is of "D:\d\a.bin"), else the folder that holds it.
std::u16string OwnerOfPlace(std::u16string_view path);

// Writes the record's region where the writer stands and returns where its stream begins; writes
// nothing and returns 0 for an empty record.
uint64_t WriteKeptRecord(Writer& writer, const KeptRecord& record);
// The record of the point whose header block `point` names, read from the point's own record:
// empty for a point that keeps none, as every point written before the record was. Throws.
KeptRecord ReadKeptRecord(ri_file& archive, const PitRecord& point);

}  // namespace Archive
