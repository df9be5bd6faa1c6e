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

}  // namespace
}  // namespace fat
