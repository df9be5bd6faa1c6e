/*
 * Keeps names in order, each with its place, as packed records in a list of strings called runs. A
 * name becomes a byte key that sorts as the name does; a search picks a run by its first key and
 * then walks the records inside it. No run is left empty, as the search reads a first record from
 * each. Inserts split full runs and erasures merge small ones, so positions hold only until the
 * next change. Listings step by a cursor and fall back on the last name when it no longer holds.
 * Lookups are const yet write the shared hints.
 */
#include "files/ext2/name_index.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace parter_ext2 {
namespace {

// A run takes new records up to this size, then splits; a record is at most 775 bytes, and a run
// of one such record takes no other.
constexpr size_t kRunBytes = 1024;
// A place's inode and offset are stored one after the other at the end of a record, and must fit
// in this.
constexpr size_t kPlaceBytes = 8;
// A length from 0x80 on takes two bytes, the first with this bit set: 300 is stored as 0x81 0x2C.
// That leaves 15 bits for the length, hence kMaxKey.
constexpr size_t kLongKey = 0x80;
constexpr size_t kMaxKey = 0x7FFF;

// Encodes each UTF-16 unit by itself, surrogates too, so that unpaired ones survive the way back
// and the keys' byte order is the order of the units. 0x00E9 becomes C3 A9.
std::string KeyOf(std::u16string_view name) {
  std::string key(name.size() * 3, '\0');
  char* out = key.data();
  for (const char16_t unit : name) {
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<char>(0xC0 | unit >> 6);
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | unit >> 12);
      *out++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  key.resize(static_cast<size_t>(out - key.data()));
  return key;
}

// Into the room that `name` has, where that is enough.
void WriteName(std::string_view key, std::u16string& name) {
  // A key has at least as many bytes as the name has units, so this is room enough, and the end is
  // cut off below. The key must be whole, as KeyOf makes it: the bytes after a lead byte are read
  // unchecked.
  name.resize(key.size());
  char16_t* out = name.data();
  const auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(key[i])); };
  for (size_t i = 0; i < key.size();) {
    const unsigned lead = at(i);
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      i += 1;
    } else if (lead < 0xE0) {
      *out++ = static_cast<char16_t>((lead & 0x1F) << 6 | (at(i + 1) & 0x3F));
      i += 2;
    } else {
      *out++ =
          static_cast<char16_t>((lead & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F));
      i += 3;
    }
  }
  name.resize(static_cast<size_t>(out - name.data()));
}

// The key is a view into the run, so it must not be used once that run has changed.
struct Record {
  std::string_view key;
  size_t size;  // Of the whole record.
};

// The offset must be the start of a record, which is not checked. A key of 3 bytes gives a size of
// 1 + 3 + 8 = 12, the step to the next record.
Record RecordAt(std::string_view run, size_t offset) {
  size_t length = static_cast<uint8_t>(run[offset]);
  size_t head = 1;
  if (length >= kLongKey) {
    length = (length - kLongKey) << 8 | static_cast<uint8_t>(run[offset + 1]);
    head = 2;
  }
  return {run.substr(offset + head, length), head + length + kPlaceBytes};
}

NameIndex::Place PlaceAt(std::string_view run, size_t offset, const Record& record) {
  NameIndex::Place place;
  const char* stored = run.data() + offset + record.size - kPlaceBytes;
  // Copied bytewise, since a record may start at any alignment.
  std::memcpy(&place.inode, stored, sizeof(place.inode));
  std::memcpy(&place.offset, stored + sizeof(place.inode), sizeof(place.offset));
  return place;
}

// Into `record`, whose room is used again.
void MakeRecord(std::string_view key, NameIndex::Place place, std::string& record) {
  // Thrown before anything is written, so a name that is too long leaves the index as it was.
  if (key.size() > kMaxKey) throw std::length_error("name too long for the index");
  record.clear();
  if (key.size() >= kLongKey) record += static_cast<char>(kLongKey | key.size() >> 8);
  record += static_cast<char>(key.size() & 0xFF);
  record += key;
  char stored[kPlaceBytes];
  std::memcpy(stored, &place.inode, sizeof(place.inode));
  std::memcpy(stored + sizeof(place.inode), &place.offset, sizeof(place.offset));
  record.append(stored, kPlaceBytes);
}

// Every run is allocated at its full size once, so that it never grows by copying.
std::string NewRun() {
  std::string run;
  run.reserve(kRunBytes);
  return run;
}

}  // namespace

// The latest first: a listing's next step asks for where its last one ended.
std::optional<NameIndex::Position> NameIndex::Hinted(std::string_view key) const {
  // Hints are not checked against the runs: one that is no longer the start of a record would be
  // read as garbage. Adding kHints keeps the subtraction from going below zero.
  for (size_t back = 1; back <= hints_; ++back) {
    const Position hint = hint_[(next_hint_ + kHints - back) % kHints];
    if (RecordAt(runs_[hint.run], hint.offset).key == key) return hint;
  }
  return std::nullopt;
}

// A position already held is not added again, so that repeated lookups of one name do not push out
// the others.
void NameIndex::Remember(Position position) const {
  for (size_t index = 0; index < hints_; ++index) {
    if (hint_[index].run == position.run && hint_[index].offset == position.offset) return;
  }
  hint_[next_hint_] = position;
  next_hint_ = (next_hint_ + 1) % kHints;
  // The count grows with the slots used until the ring first wraps to 0, and stays at kHints from
  // then on.
  hints_ = std::max(hints_, next_hint_ == 0 ? kHints : next_hint_);
}

// The first record whose key is not below the one sought, or the end of its run, even where a
// later run goes on. An empty index gives {0, 0}, which names no run, so callers must test for
// that before they use it.
NameIndex::Position NameIndex::LowerBound(std::string_view key) const {
  if (runs_.empty()) return {0, 0};
  if (const std::optional<Position> hinted = Hinted(key)) return *hinted;
  // Finds the first run that starts above the key; the one before it is the only one that can hold
  // the key. With runs starting at "a", "f" and "m", "g" leads to the second. A key below all of
  // them leads to the start of the first.
  const auto above = std::ranges::upper_bound(
      runs_, key, std::less<>{}, [](const std::string& run) { return RecordAt(run, 0).key; });
  Position position{above == runs_.begin() ? 0 : static_cast<size_t>(above - runs_.begin()) - 1, 0};
  const std::string_view run = runs_[position.run];
  while (position.offset < run.size()) {
    const Record record = RecordAt(run, position.offset);
    if (record.key >= key) break;
    position.offset += record.size;
  }
  return position;
}

std::optional<NameIndex::Place> NameIndex::Find(std::u16string_view name) const {
  const std::string key = KeyOf(name);
  const Position position = LowerBound(key);
  if (runs_.empty() || position.offset == runs_[position.run].size()) return std::nullopt;
  const std::string_view run = runs_[position.run];
  const Record record = RecordAt(run, position.offset);
  if (record.key != key) return std::nullopt;
  Remember(position);
  return PlaceAt(run, position.offset, record);
}

bool NameIndex::Insert(std::u16string_view name, Place place) {
  return InsertKey(KeyOf(name), place);
}

// Each unit below 0x80 is its own byte of the key.
bool NameIndex::InsertAscii(std::string_view name, Place place) { return InsertKey(name, place); }

// False where the key is there already, whose stored place then stays as it is.
bool NameIndex::InsertKey(std::string_view key, Place place) {
  MakeRecord(key, place, record_);
  const std::string_view record = record_;
  Changed();
  if (runs_.empty()) {
    runs_.push_back(NewRun());
    runs_.back() += record;
    size_ = 1;
    highest_.assign(key);
    knows_highest_ = true;
    return true;
  }
  // Names that come in order go after all others, where a search would find their place too.
  const bool highest = knows_highest_ && key > highest_;
  // A key equal to the highest is not above it, so it takes the search and is found as a
  // duplicate.
  Position position = highest ? Position{runs_.size() - 1, runs_.back().size()} : LowerBound(key);
  std::string* run = &runs_[position.run];
  if (position.offset < run->size() && RecordAt(*run, position.offset).key == key) return false;
  if (highest) highest_.assign(key);

  if (run->size() + record.size() > kRunBytes) {
    const bool at_end = position.offset == run->size();
    if (at_end && position.run + 1 == runs_.size()) {
      // Names that come in order leave every run full behind them.
      runs_.push_back(NewRun());
      position = {position.run + 1, 0};
    } else if (at_end && runs_[position.run + 1].size() + record.size() <= kRunBytes) {
      // The key sorts after this whole run and before the next one's first, so the front of the
      // next run keeps the order without a split.
      position = {position.run + 1, 0};
    } else {
      // Between records, nearest the middle; a run of one long record has no such place.
      size_t middle = 0;
      const auto off_middle = [&](size_t at) {
        return at > run->size() / 2 ? at - run->size() / 2 : run->size() / 2 - at;
      };
      // Starts at the second record, so that 0 can mean that no boundary was found. Records of
      // 400, 300 and 300 bytes have boundaries at 400 and 700; 400 is nearer to 500 and is taken.
      for (size_t at = RecordAt(*run, 0).size; at < run->size(); at += RecordAt(*run, at).size) {
        if (middle == 0 || off_middle(at) < off_middle(middle)) middle = at;
      }
      if (middle == 0) {
        // The new record gets a run of its own, before or after the single one as its key sorts.
        const size_t beside = position.run + (position.offset == 0 ? 0 : 1);
        runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(beside), NewRun());
        runs_[beside] += record;
        ++size_;
        return true;
      }
      std::string upper = NewRun();
      upper.append(*run, middle);
      run->resize(middle);
      runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(position.run) + 1, std::move(upper));
      // After a split at 400, offset 700 becomes 300 in the upper run. The insertion has made the
      // pointer `run` invalid, so the run is looked up again below.
      if (position.offset >= middle) position = {position.run + 1, position.offset - middle};
    }
  }
  runs_[position.run].insert(position.offset, record);
  ++size_;
  return true;
}

std::optional<NameIndex::Place> NameIndex::Erase(std::u16string_view name) {
  const std::string key = KeyOf(name);
  const Position position = LowerBound(key);
  if (runs_.empty() || position.offset == runs_[position.run].size()) return std::nullopt;
  std::string& run = runs_[position.run];
  const Record record = RecordAt(run, position.offset);
  if (record.key != key) return std::nullopt;
  // Copied out before the erasure moves the bytes that it is read from.
  const Place place = PlaceAt(run, position.offset, record);
  Changed();
  // Inserts then search for their place, until one into an empty index sets the highest key anew.
  if (key == highest_) knows_highest_ = false;
  run.erase(position.offset, record.size);
  --size_;
  if (run.empty()) {
    runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(position.run));
  } else if (run.size() < kRunBytes / 4) {
    MergeSmall(position.run);
  }
  return place;
}

// Keeps runs that lost most of their records from holding their room.
void NameIndex::MergeSmall(size_t run) {
  const auto merge_into = [&](size_t lower) {
    runs_[lower].append(runs_[lower + 1]);
    runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(lower) + 1);
  };
  if (run + 1 < runs_.size() && runs_[run].size() + runs_[run + 1].size() <= kRunBytes) {
    merge_into(run);
  } else if (run > 0 && runs_[run - 1].size() + runs_[run].size() <= kRunBytes) {
    merge_into(run - 1);
  }
}

// Where the key is gone, its lower bound is already the record after it, so a listing goes on past
// a name erased meanwhile. The index must not be empty.
NameIndex::Position NameIndex::PositionAfter(std::string_view key) const {
  Position position = LowerBound(key);
  const std::string_view run = runs_[position.run];
  if (position.offset < run.size()) {
    const Record record = RecordAt(run, position.offset);
    if (record.key == key) position.offset += record.size;
  }
  return position;
}

std::optional<NameIndex::Place> NameIndex::Take(Position position, Cursor& cursor,
                                                std::u16string& name, bool searched) const {
  if (position.offset == runs_[position.run].size()) {
    // One step is enough, since the next run holds at least one record. At the end of the index
    // the cursor and the name are left untouched.
    position = {position.run + 1, 0};
    if (position.run == runs_.size()) return std::nullopt;
  }
  const std::string_view run = runs_[position.run];
  const Record record = RecordAt(run, position.offset);
  // A step from a cursor is no lookup: the next step needs no hint to find it.
  if (searched) Remember(position);
  WriteName(record.key, name);
  cursor = {generation_, position.run, position.offset};
  return PlaceAt(run, position.offset, record);
}

std::optional<std::pair<std::u16string, NameIndex::Place>> NameIndex::After(
    std::optional<std::u16string_view> name) const {
  if (runs_.empty()) return std::nullopt;
  const Position position = name ? PositionAfter(KeyOf(*name)) : Position{0, 0};
  Cursor cursor;
  std::u16string found;
  const std::optional<Place> place = Take(position, cursor, found, true);
  if (!place) return std::nullopt;
  return std::pair(std::move(found), *place);
}

std::optional<NameIndex::Place> NameIndex::First(Cursor& cursor, std::u16string& name) const {
  if (runs_.empty()) return std::nullopt;
  return Take({0, 0}, cursor, name, false);
}

// `name` must still hold what the last step wrote: a cursor that no longer holds is replaced by a
// search for what follows that name.
std::optional<NameIndex::Place> NameIndex::Next(Cursor& cursor, std::u16string& name) const {
  if (runs_.empty()) return std::nullopt;
  if (!Holds(cursor)) return Take(PositionAfter(KeyOf(name)), cursor, name, true);
  const Position at{cursor.run, cursor.offset};
  return Take({at.run, at.offset + RecordAt(runs_[at.run], at.offset).size}, cursor, name, false);
}

size_t NameIndex::Capacity() const {
  size_t bytes = runs_.capacity() * sizeof(std::string);
  // The 1 is for the string's terminating zero.
  for (const std::string& run : runs_) bytes += run.capacity() + 1;
  return bytes;
}

}  // namespace parter_ext2
