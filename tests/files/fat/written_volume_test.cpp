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

// Deleted entries, long names, labels and the dot entries are not counted either way; the end
// mark ends the block.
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
  EXPECT_TRUE(IsMostlyWritten(std::vector{written, DirEntry{}, garbage, garbage}));
}

}  // namespace
}  // namespace fat
