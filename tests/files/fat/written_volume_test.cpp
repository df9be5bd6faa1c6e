// What tells a table and a folder's block that a writer wrote from garbage.
#include "files/fat/written_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fat {
namespace {

TEST(WrittenVolume, TheLeadingEntriesHoldTheMediaByteAndAnEndMarkedOrNot) {
  struct Case {
    const char* name;
    uint32_t bits;
    uint32_t first;
    uint32_t second;
    bool written;
  } const kCases[] = {
      {"fat12", 12, 0xFF8, 0xFFF, true},
      {"fat16", 16, 0xFFF8, 0xFFFF, true},
      {"fat16 left in use", 16, 0xFFF8, 0x7FFF, true},
      {"fat16 after a hard error", 16, 0xFFF8, 0x3FFF, true},
      {"fat32", 32, 0x0FFFFFF8, 0x0FFFFFFF, true},
      {"fat32 with its top bits set", 32, 0xFFFFFFF8, 0xFFFFFFFF, true},
      {"fat32 left in use", 32, 0x0FFFFFF8, 0x07FFFFFF, true},
      {"another media byte", 16, 0xFFF0, 0xFFFF, false},
      {"bits above the media byte cleared", 16, 0x00F8, 0xFFFF, false},
      {"second entry no end", 16, 0xFFF8, 0x0005, false},
      {"fat12 second entry no end", 12, 0xFF8, 0x7FF, false},
      {"repeated bytes", 16, 0xABAB, 0xABAB, false},
      {"zeros", 32, 0, 0, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(LeadingEntriesAsWritten(c.bits, c.first, c.second, 0xF8), c.written) << c.name;
  }
}

DirEntry Entry(const char (&name)[12], uint8_t attributes, uint32_t size = 100) {
  DirEntry entry{};
  std::memcpy(entry.name.data(), name, entry.name.size());
  entry.attributes = attributes;
  entry.size = size;
  return entry;
}

TEST(WrittenVolume, AnEmptiedFileIsAWrittenEntryNoLargerThanTheVolume) {
  EXPECT_TRUE(MayBeEmptiedFile(Entry("A       BIN", 0x20), 1000));
  EXPECT_TRUE(MayBeEmptiedFile(Entry("A       BIN", 0x27, 1000), 1000));
  EXPECT_FALSE(MayBeEmptiedFile(Entry("A       BIN", 0x20, 1001), 1000));
  EXPECT_FALSE(MayBeEmptiedFile(Entry("A?      BIN", 0x20), 1000));
  EXPECT_FALSE(MayBeEmptiedFile(Entry("AAAAAAAAAAA", 0x41), 1000));
  EXPECT_FALSE(MayBeEmptiedFile(Entry("A       BIN", 0xA0), 1000));
}

// Deleted entries, long names, labels, end marks and the dot entries are not counted either way:
// the block is cut at the folder's end by its caller, and entries behind a mark may be the
// folder's.
TEST(WrittenVolume, ABlockIsWrittenWhereMostOfWhatItListsIsWritten) {
  const DirEntry written = Entry("A       BIN", 0x20);
  const DirEntry garbage = Entry("\x01\x02?     BIN", 0x20);
  const DirEntry long_name = Entry("\x41\x00\x00     \x00\x00\x00", 0x0F);
  DirEntry deleted = garbage;
  deleted.name[0] = DirEntry::kDeleted;
  const DirEntry label = Entry("\x01\x02?     LBL", 0x08);
  EXPECT_TRUE(IsMostlyWritten(std::vector{written, garbage, written}));
  EXPECT_FALSE(IsMostlyWritten(std::vector{written, garbage}));
  EXPECT_TRUE(IsMostlyWritten(std::vector{long_name, long_name, written, deleted, label}));
  EXPECT_FALSE(IsMostlyWritten(std::vector<DirEntry>{}));
  EXPECT_FALSE(IsMostlyWritten(std::vector{written, DirEntry{}, garbage, garbage}));
  EXPECT_TRUE(IsMostlyWritten(std::vector{DirEntry{}, written}));
}

// Behind the first end mark: the zeros of a folder never written so far, deleted entries, or
// garbage leave the end at the mark; written entries, among other marks or not, move it past the
// last of them.
TEST(WrittenVolume, EntriesBehindAnEndMarkAreTheFoldersWhereMostAreWritten) {
  const DirEntry written = Entry("A       BIN", 0x20);
  const DirEntry garbage = Entry("\x01\x02?     BIN", 0x20);
  DirEntry deleted = written;
  deleted.name[0] = DirEntry::kDeleted;
  const DirEntry mark{};
  struct Case {
    const char* name;
    std::vector<DirEntry> slots;
    EntriesEnd end;
  } const kCases[] = {
      {"no mark", {written, written}, {2, 2, 0}},
      {"zeros behind", {written, mark, mark, mark}, {1, 1, 0}},
      {"deleted behind", {written, mark, deleted, mark}, {1, 1, 0}},
      {"garbage behind", {written, mark, garbage, garbage, written}, {1, 1, 0}},
      {"written behind", {written, mark, written, mark, written, mark}, {1, 5, 2}},
      {"mostly written behind", {mark, written, garbage, written}, {0, 4, 3}},
  };
  for (const Case& c : kCases) {
    const EntriesEnd end =
        FindEntriesEnd(c.slots.size(), [&](size_t slot) { return c.slots[slot]; });
    EXPECT_EQ(end.mark, c.end.mark) << c.name;
    EXPECT_EQ(end.end, c.end.end) << c.name;
    EXPECT_EQ(end.hidden, c.end.hidden) << c.name;
  }
}

// Both the drivers and the image's scan read a folder's first sector or cluster by these: a folder
// opens with its dot entries, and one that lost them alone still lists written entries past
// their two slots; a file's bytes, zeros or random ones, do neither.
TEST(WrittenVolume, AFoldersFirstEntriesOpenItWithDotsOrWithWrittenEntriesPastThem) {
  const DirEntry dot = Entry(".          ", 0x10, 0);
  const DirEntry dot_dot = Entry("..         ", 0x10, 0);
  const DirEntry written = Entry("A       BIN", 0x20);
  const DirEntry garbage = Entry("\x01\x02?     BIN", 0x20);
  const DirEntry zeros{};
  std::vector<DirEntry> random(16);
  uint32_t state = 12345;
  for (DirEntry& entry : random) {
    auto* bytes = reinterpret_cast<uint8_t*>(&entry);
    for (size_t at = 0; at < sizeof(DirEntry); ++at) {
      state = state * 1103515245 + 12345;
      bytes[at] = static_cast<uint8_t>(state >> 16);
    }
  }
  std::vector<DirEntry> text(16);
  for (DirEntry& entry : text) std::memcpy(&entry, "the quick brown fox jumps over t", 32);
  struct Case {
    const char* name;
    std::vector<DirEntry> slots;
    bool past_dots;
    bool opens;
  } const kCases[] = {
      {"dots and entries", {dot, dot_dot, written, written}, true, true},
      {"dots of an empty folder", {dot, dot_dot, zeros, zeros}, false, true},
      {"'.' alone", {dot, zeros, zeros}, false, true},
      {"'..' alone", {zeros, dot_dot, zeros}, false, true},
      {"dots zeroed", {zeros, zeros, written, written, garbage}, true, true},
      {"dots of garbage", {garbage, garbage, written, written}, true, true},
      {"'.' as a label", {Entry(".          ", 0x18, 0), zeros, zeros}, false, false},
      {"mostly garbage past the dots", {zeros, zeros, written, garbage, garbage}, false, false},
      {"a written entry in a dot's slot", {written, zeros, zeros}, false, false},
      {"zeros", {zeros, zeros, zeros, zeros}, false, false},
      {"random bytes", random, false, false},
      {"text", text, false, false},
      {"too short", {zeros, zeros}, false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ListsEntriesPastDots(c.slots), c.past_dots) << c.name;
    EXPECT_EQ(OpensAsFolder(c.slots), c.opens) << c.name;
  }
}

}  // namespace
}  // namespace fat
