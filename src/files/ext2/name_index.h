// The names of a directory in memory, packed: a folder of a million names takes tens of bytes a
// name, where a tree of strings took over a hundred.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parter_ext2 {

// Names are ordered by their UTF-16 code units and compared exactly. Each is kept as its units
// written the way UTF-8 writes characters, unit by unit, so that bytes compare as the units do, in
// runs of about a block of such records in order:
//
//   key length (1 byte, or 2 with the top bit set) | key | inode (4) | offset (4)
//
// Names that come in order fill each run; others split a run in two where they fall.
class NameIndex {
 public:
  struct Place {
    uint32_t inode;
    uint32_t offset;  // In the directory.
    bool operator==(const Place&) const = default;
  };

  // False, keeping the place that it holds, when the name is there already.
  bool Insert(std::u16string_view name, Place place);
  // The same for a name of ASCII characters alone, given as its bytes.
  bool InsertAscii(std::string_view name, Place place);
  // Returns what the name held.
  std::optional<Place> Erase(std::u16string_view name);
  std::optional<Place> Find(std::u16string_view name) const;
  // The first name above `name`; for none, the first of all.
  std::optional<std::pair<std::u16string, Place>> After(
      std::optional<std::u16string_view> name) const;

  // Where a listing stands, so that its next step needs no search while the index is unchanged.
  struct Cursor {
    uint64_t generation = 0;  // The index's when the cursor was set; 0 for none.
    size_t run = 0;
    size_t offset = 0;
  };
  // The first name, or the name after `name`, where the cursor stands on it: written into `name`
  // in the room that it has, with the cursor set there. Nothing changes past the last.
  std::optional<Place> First(Cursor& cursor, std::u16string& name) const;
  std::optional<Place> Next(Cursor& cursor, std::u16string& name) const;
  // Whether nothing has changed since the cursor was set: its name is there, with its place.
  bool Holds(const Cursor& cursor) const { return cursor.generation == generation_; }

  size_t size() const { return size_; }
  // The bytes that the runs take.
  size_t Capacity() const;

 private:
  struct Position {
    size_t run;
    size_t offset;  // In the run.
  };

  // The first record whose key is not below `key`; its offset may be the run's end.
  Position LowerBound(std::string_view key) const;
  // The record that holds `key`, among those that lookups ended at lately.
  std::optional<Position> Hinted(std::string_view key) const;
  void Remember(Position position) const;
  void Changed() {
    hints_ = next_hint_ = 0;
    ++generation_;
  }
  // The first record above `key`; its offset may be the run's end.
  Position PositionAfter(std::string_view key) const;
  // The record at `position`, or the first of the next run where that is the run's end; one
  // that a search found is remembered for the next lookups.
  std::optional<Place> Take(Position position, Cursor& cursor, std::u16string& name,
                            bool searched) const;
  bool InsertKey(std::string_view key, Place place);
  void MergeSmall(size_t run);

  std::vector<std::string> runs_;
  size_t size_ = 0;
  uint64_t generation_ = 1;  // Moves on with every change.
  std::string record_;       // The one that InsertKey makes, in room kept for the next.
  // The highest key of all, where it is known.
  std::string highest_;
  bool knows_highest_ = false;
  // A listing asks for the name after the one it was given, and the entry just listed is looked
  // up by its name: so the records that the last few lookups ended at are tried first, as a few
  // listings of one folder go on side by side. Any change forgets them.
  static constexpr size_t kHints = 8;
  mutable std::array<Position, kHints> hint_{};
  mutable size_t hints_ = 0;      // Valid ones.
  mutable size_t next_hint_ = 0;  // The one that the next is put in place of.
};

}  // namespace parter_ext2
