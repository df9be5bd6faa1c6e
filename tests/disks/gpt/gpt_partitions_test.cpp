/*
 * Checks how GptPartitions reads, edits and writes a GUID partition table. Images come from
 * sgdisk, to compare the two views of one disk, or from a table the class itself makes on a
 * MemoryDisk, whose bytes a test can then damage. Most tests follow one path: LoadHeaders or
 * CreateNewTable, then edits to the entries in memory, then Write, then a second GptPartitions
 * that loads what reached the disk. Edits do not touch the disk before Write, so a test that looks
 * at the image or loads it anew must call Write first.
 */
#include "disks/gpt/gpt_partitions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/gpt_tools.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::Gpt {
namespace {

using support::FailedWith;
using support::Path;

const Guid kBasicData = *parse_uuid("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");

// A partition in a form that both views can be turned into, compared field by field. It has no
// slot number, as Write numbers the entries anew. Both ends are inclusive: 2048 to 4095 is 1 MiB
// of 512-byte sectors.
struct Partition {
  std::string unique;
  uint64_t first, last;
  std::u16string name;
  uint64_t attributes;
  bool operator==(const Partition&) const = default;
};

// Lets a failed comparison print readable partitions. The name is left out, so two that differ
// only in name print alike. std::hex sticks to a stream, hence the std::dec at the end.
std::ostream& operator<<(std::ostream& stream, const Partition& p) {
  return stream << p.unique << " " << p.first << "-" << p.last << " " << std::hex << p.attributes
                << std::dec;
}

// The table's entries as GptPartitions holds them, with the end as stored, not as ShownEnd would
// give it.
std::vector<Partition> Ours(const GptPartitions& table) {
  std::vector<Partition> result;
  for (const GptEntry& entry : table.entries()) {
    result.push_back({uuid_text(entry.UniquePartitionGUID), entry.StartingLBA, entry.EndingLBA,
                      entry.Name(), entry.Attributes});
  }
  // entries() runs by start while sgdisk need not list in that order, so both lists are sorted by
  // the unique GUID before they are compared as a whole.
  std::ranges::sort(result, {}, &Partition::unique);
  return result;
}

// What sgdisk -i says of every partition that sgdisk -p lists.
std::vector<Partition> Sgdisk(const Path& image) {
  std::vector<Partition> result;
  for (const support::SgdiskEntry& entry : support::SgdiskPartitions(image)) {
    result.push_back({entry.unique, entry.first, entry.last, entry.name, entry.attributes});
  }
  std::ranges::sort(result, {}, &Partition::unique);
  return result;
}

using support::SgdiskIsClean;

class GptTable : public testing::Test {
 protected:
  // Every call uses the same path in the scratch directory, so a second image within one test
  // would take the place of the first.
  Path MakeImage(uint64_t mib, const support::Command& sgdisk = {}) {
    const Path image = scratch_ / "disk.img";
    support::MakeGptImage(image, mib * kMiB, sgdisk);
    return image;
  }

  // Slots out of disk order and with gaps between them: slot 5 holds 2048 to 4095, slot 1 holds
  // 4096 to 8191 and slot 9 holds 10240 to 12287. That leaves 8192 to 10239 free, and tells an
  // order by slot from an order by start. Slot 9 also has attribute bits 0 and 60 set.
  static const support::Command& ThreeSlots() {
    static const support::Command command = {"-o",
                                             "-n",
                                             "5:2048:+1M",
                                             "-c",
                                             "5:Alpha",
                                             "-n",
                                             "1:4096:+2M",
                                             "-t",
                                             "1:0700",
                                             "-c",
                                             "1:Basic data partition",
                                             "-n",
                                             "9:10240:+1M",
                                             "-A",
                                             "9:set:0",
                                             "-A",
                                             "9:set:60",
                                             "-c",
                                             "9:Gamma"};
    return command;
  }

  support::ScratchDir scratch_;
};

TEST_F(GptTable, ReadsWhatSgdiskWroteInStartOrder) {
  const Path image = MakeImage(64, ThreeSlots());
  support::FileDisk disk(image);
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  ASSERT_TRUE(support::Succeeded(table.LoadHeaders()));
  EXPECT_EQ(Ours(table), Sgdisk(image));
  ASSERT_EQ(table.entries().size(), 3u);
  EXPECT_EQ(table.entries()[0].StartingLBA, 2048u);
  EXPECT_EQ(table.entries()[2].StartingLBA, 10240u);
  EXPECT_EQ(table.first_usable(), 34u);
  // Loading alone must leave the disk untouched.
  EXPECT_EQ(disk.writes, 0u);

  // Layout: free ranges around the three, none at the start (sgdisk aligns to 2048).
  const std::vector<GptEntry> layout = table.GetLayout();
  // Free 34 to 2047, slot 5, slot 1, free 8192 to 10239, slot 9, and free from 12288 to the last
  // usable sector.
  ASSERT_EQ(layout.size(), 6u);
  EXPECT_TRUE(GptPartitions::IsFreeEntry(layout[0]));
  EXPECT_EQ(layout[0].StartingLBA, 34u);
  EXPECT_EQ(layout[0].EndingLBA, 2047u);
  EXPECT_TRUE(GptPartitions::IsFreeEntry(layout[3]));  // 8192 to 10239
  EXPECT_EQ(layout[5].EndingLBA, table.last_usable());
}

TEST_F(GptTable, WritesBackRenumberedAndTheToolsAgree) {
  const Path image = MakeImage(64, ThreeSlots());
  support::FileDisk disk(image);
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  ASSERT_TRUE(support::Succeeded(table.LoadHeaders()));
  // The edits name an entry by its GUID, not by its position, so these are taken before the first
  // edit moves one.
  const Guid alpha = table.entries()[0].UniquePartitionGUID;
  const Guid basic = table.entries()[1].UniquePartitionGUID;
  table.ChangeEntry(alpha, 20480, 4096);
  table.SetEntryName(basic, u"Data");
  table.SetEntryFlag(table.entries()[2].UniquePartitionGUID, false);  // Keeps bit 60.
  const Guid created = table.CreateEntry(40960, 8192, kBasicData, u"New one");
  table.Write();

  EXPECT_TRUE(SgdiskIsClean(image));
  EXPECT_EQ(Ours(table), Sgdisk(image));
  // The new partition starts behind all others, so it gets number 4 once slots 5, 1 and 9 have
  // been closed up to 1 to 3.
  const std::string created_info = support::OutputOf({"sgdisk", "-i", "4", image.string()});
  EXPECT_NE(created_info.find(uuid_text(created)), std::string::npos) << created_info;
  EXPECT_NE(created_info.find("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos);

  // Our own alternate serves when the primary is gone.
  support::WriteFileRange(image, 512, Bytes(512));
  GptPartitions again(disk, 1, 0xFFFFFFFF);
  ASSERT_TRUE(support::Succeeded(again.LoadHeaders()));
  EXPECT_EQ(Ours(again), Ours(table));
  // Though read from the alternate, the table describes itself as the primary: header in sector 1,
  // array from sector 2, other copy at the disk's end.
  EXPECT_EQ(again.MyLBA(), 1u);
  EXPECT_EQ(again.header().PartitionEntryLBA, 2u);
  EXPECT_EQ(again.AlternateLBA(), disk.last_sector());
  // Zeroing the primary went to the image file directly and is not counted. Loading from the
  // alternate does not repair the primary on its own, or the count would be higher.
  EXPECT_EQ(disk.writes, 0u + 4);  // Only the first Write.
}

TEST_F(GptTable, UsesTheCopyThatHolds) {
  const Path image = MakeImage(64, ThreeSlots());
  const uint64_t last = 64 * kMiB / 512 - 1;
  const Bytes pristine = support::ReadFile(image);
  // Byte 200 of the array lies in the second entry, bytes 128 to 255, which ThreeSlots leaves
  // empty. No partition changes there, only the array's checksum.
  const struct {
    const char* name;
    uint64_t offset;  // One byte flipped there.
    bool loads;
  } cases[] = {
      {"primary header", 512 + 40, true},
      {"primary array", 2 * 512 + 200, true},
      {"alternate header", last * 512 + 40, true},
  };
  for (const auto& [name, offset, loads] : cases) {
    support::WriteFile(image, pristine);
    Bytes byte = support::ReadFileRange(image, offset, 1);
    // XOR with a value other than zero changes the byte whatever it held.
    byte[0] ^= 0x5A;
    support::WriteFileRange(image, offset, byte);
    support::FileDisk disk(image);
    GptPartitions table(disk, 1, 0xFFFFFFFF);
    // An error converts to true, so the negation says whether the table loaded.
    EXPECT_EQ(!table.LoadHeaders(), loads) << name;
    EXPECT_EQ(table.entries().size(), 3u) << name;
    EXPECT_EQ(table.MyLBA(), 1u) << name;
    EXPECT_EQ(table.AlternateLBA(), last) << name;
  }
  // Both headers: no table.
  support::WriteFile(image, pristine);
  support::WriteFileRange(image, 512, Bytes(512));
  support::WriteFileRange(image, last * 512, Bytes(512));
  support::FileDisk disk(image);
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  EXPECT_TRUE(FailedWith(table.LoadHeaders(), ErrorCode::kNoValidTable));
}

// A protective entry that stops short of the disk's end: the alternate at the last sector serves.
TEST_F(GptTable, FindsTheAlternateAtTheDisksEndToo) {
  const Path image = MakeImage(64, ThreeSlots());
  support::WriteFileRange(image, 512, Bytes(512));
  support::FileDisk disk(image);
  // The last argument ends the protective entry near sector 100000, while the disk ends at 131071.
  // With the primary header zeroed, only a look at the disk's real end finds the other copy.
  GptPartitions table(disk, 1, 100000);
  ASSERT_TRUE(support::Succeeded(table.LoadHeaders()));
  EXPECT_EQ(table.entries().size(), 3u);
  EXPECT_EQ(table.AlternateLBA(), disk.last_sector());
}

// Each header field that a hostile disk could set beyond what the code may trust.
TEST_F(GptTable, RefusesHeadersThatPointOutsideTheirBounds) {
  // The disk has 8192 sectors. 129 entries of 128 bytes make 16512 bytes, a quarter sector more
  // than 32 sectors, and 131072 entries make 16 MiB. Sector 20 falls within the primary array,
  // which takes sectors 2 to 33.
  const struct {
    const char* name;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"header size below 92", 12, 91},
      {"header size above the sector", 12, 513},
      {"entry size", 84, 256},
      {"array of 16 MiB", 80, 131072},
      {"array not whole sectors", 80, 129},
      {"array beyond the disk", 72, 0x7FFFFFFF},
      {"usable range beyond the disk", 48, 0x7FFFFFFF},
      // A header that would have the next write put a table over a partition.
      {"its own sector elsewhere", 24, 100},
      {"the other copy among the partitions", 32, 100},
      {"the array among the partitions", 72, 100},
      {"the other copy within the array", 32, 20},
  };
  for (const auto& [name, offset, value] : cases) {
    support::MemoryDisk disk(Bytes(4 * kMiB));
    GptPartitions made(disk, 1, 0xFFFFFFFF);
    made.CreateNewTable();
    made.Write();
    // Both copies get the bad value, as an intact one would be loaded instead and hide the
    // refusal.
    for (const uint64_t lba : {uint64_t{1}, disk.last_sector()}) {
      GptHeader header = LoadRecord<GptHeader>(ConstByteSpan(disk.bytes).subspan(lba * 512));
      if (offset == 80 || offset == 84) {
        // These two fields have four bytes each, side by side. Clearing the four bytes after the
        // entry count would wipe the entry size.
        RecordAt<le32>(WritableBytesOf(header), offset) = value;
      } else {
        RecordAt<le32>(WritableBytesOf(header), offset) = value;
        // Clears the upper half of a 64-bit field. For the header size at 12 this hits the
        // header's checksum instead, which is computed again below.
        RecordAt<le32>(WritableBytesOf(header), offset + 4) = 0;
      }
      // With the header's checksum made to hold, a refusal cannot come from that check.
      UpdateHeaderCrc(header);
      StoreRecord(ByteSpan(disk.bytes), lba * 512, header);
    }
    GptPartitions table(disk, 1, 0xFFFFFFFF);
    EXPECT_TRUE(FailedWith(table.LoadHeaders(), ErrorCode::kNoValidTable)) << name;
  }
}

// One that ends beyond the disk is kept as it was read, and its partition shown up to the last
// usable sector: its room is no free room.
TEST_F(GptTable, DropsEntriesThatEndBeforeTheyStartAndCutsThoseBeyondTheDisk) {
  support::MemoryDisk disk(Bytes(4 * kMiB));
  GptPartitions made(disk, 1, 0xFFFFFFFF);
  made.CreateNewTable();
  made.CreateEntry(100, 10, kBasicData, u"kept");
  made.CreateEntry(200, 10, kBasicData, u"backwards");
  made.CreateEntry(300, 10, kBasicData, u"beyond");
  made.Write();
  // Rewrite entries 1 and 2 in place, with CRCs that still hold.
  GptEntry& backwards = RecordAt<GptEntry>(ByteSpan(disk.bytes), 2 * 512 + 128);
  backwards.EndingLBA = 150;
  GptEntry& beyond = RecordAt<GptEntry>(ByteSpan(disk.bytes), 2 * 512 + 256);
  beyond.EndingLBA = 1u << 30;
  GptHeader& header = RecordAt<GptHeader>(ByteSpan(disk.bytes), 512);
  // The array's checksum is itself covered by the header's, so it must be set first. It spans all
  // 128 entries of 128 bytes, used or not.
  header.PartitionEntryArrayCRC32 =
      static_cast<uint32_t>(crc32(0, disk.bytes.data() + 1024, 16384));
  UpdateHeaderCrc(header);
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  ASSERT_TRUE(support::Succeeded(table.LoadHeaders()));
  // Only the primary was changed. Had it been refused, the alternate would have given three
  // entries.
  ASSERT_EQ(table.entries().size(), 2u);
  EXPECT_EQ(table.entries()[0].Name(), u"kept");
  EXPECT_FALSE(table.IsCut(table.entries()[0]));
  const GptEntry& cut = table.entries()[1];
  EXPECT_EQ(cut.Name(), u"beyond");
  EXPECT_TRUE(table.IsCut(cut));
  EXPECT_EQ(cut.EndingLBA, uint64_t{1} << 30);
  EXPECT_EQ(table.ShownEnd(cut), table.last_usable());
  // The cut partition comes last in the layout, so no free range is offered behind it.
  EXPECT_EQ(table.GetLayout().back().UniquePartitionGUID, cut.UniquePartitionGUID);
}

TEST_F(GptTable, PlacesANewTableForTheSectorSize) {
  for (const uint32_t sector_size : {512u, 4096u}) {
    support::MemoryDisk disk(Bytes(8 * kMiB), sector_size);
    GptPartitions table(disk, 1, 0xFFFFFFFF);
    table.CreateNewTable();
    // Sectors taken by 128 entries of 128 bytes: 32 of 512 bytes, or 4 of 4096. The first usable
    // sector is then 34 or 6, after the protective sector, the header and the array.
    const uint64_t array = 16384 / sector_size;
    const uint64_t last = disk.last_sector();
    EXPECT_EQ(table.first_usable(), array + 2);
    EXPECT_EQ(table.last_usable(), last - array - 1);
    ASSERT_EQ(table.GetLayout().size(), 1u);
    table.Write();
    GptPartitions again(disk, 1, 0xFFFFFFFF);
    ASSERT_TRUE(support::Succeeded(again.LoadHeaders())) << sector_size;
    // The alternate's array ends just before it.
    const GptHeader alternate =
        LoadRecord<GptHeader>(ConstByteSpan(disk.bytes).subspan(last * sector_size));
    EXPECT_EQ(alternate.PartitionEntryLBA, last - array);
    EXPECT_EQ(alternate.MyLBA, last);
  }
}

TEST_F(GptTable, BoundsEveryNewEntry) {
  support::MemoryDisk disk(Bytes(4 * kMiB));
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  table.CreateNewTable();
  const uint64_t first = table.first_usable(), last = table.last_usable();
  // CreateEntry reports a refusal by throwing, which ErrorOf turns into a value to compare.
  const auto create = [&](uint64_t start, uint64_t size) {
    return support::ErrorOf([&] { table.CreateEntry(start, size, kBasicData, u"x"); });
  };
  EXPECT_TRUE(FailedWith(create(first - 1, 10), ErrorCode::kBadExtent));  // Over the array.
  EXPECT_TRUE(FailedWith(create(first, 0), ErrorCode::kBadExtent));
  // An entry from last - 9 with 11 sectors ends one past the last usable sector; with 10 it ends
  // right on it.
  EXPECT_TRUE(FailedWith(create(last - 9, 11), ErrorCode::kBadExtent));
  EXPECT_TRUE(support::Succeeded(create(last - 9, 10)));
  EXPECT_TRUE(support::Succeeded(create(first, 10)));
  EXPECT_TRUE(support::Succeeded(create(first + 10, 10)));  // Touching is fine.
  // Sectors first + 10 to first + 19 are taken by the entry before, so this one overlaps it by a
  // single sector.
  EXPECT_TRUE(FailedWith(create(first + 19, 10), ErrorCode::kBadExtent));
  const Guid moved = table.entries()[0].UniquePartitionGUID;
  EXPECT_TRUE(FailedWith(support::ErrorOf([&] { table.ChangeEntry(moved, first - 1, 5); }),
                         ErrorCode::kBadExtent));
  EXPECT_TRUE(FailedWith(support::ErrorOf([&] { table.ChangeEntry(moved, first, 0); }),
                         ErrorCode::kBadExtent));
  // A refused change leaves the entry where it was.
  EXPECT_EQ(table.entries()[0].StartingLBA, first);
  // A fixed partition is neither deleted nor moved.
  table.SetEntryFlag(moved, true);
  EXPECT_TRUE(
      FailedWith(support::ErrorOf([&] { table.DeleteEntry(moved); }), ErrorCode::kFixedPartition));
  // The extent itself would be allowed, so the refusal comes from the flag alone.
  EXPECT_TRUE(FailedWith(support::ErrorOf([&] { table.ChangeEntry(moved, first, 5); }),
                         ErrorCode::kFixedPartition));
  EXPECT_TRUE(
      FailedWith(support::ErrorOf([&] { table.DeleteEntry(Guid{}); }), ErrorCode::kNoSuchEntry));
  // At most 127 entries in a table of 128.
  for (uint64_t i = table.entries().size(); i < 127; ++i) {
    // Three entries exist, so i runs from 3 to 126 and the extents, ten sectors each, lie end to
    // end from first + 130.
    ASSERT_TRUE(support::Succeeded(create(first + 100 + i * 10, 10)));
  }
  EXPECT_EQ(table.entries().size(), 127u);
  // The room at first + 5000 is free, so only the number of entries stands in the way.
  EXPECT_TRUE(FailedWith(create(first + 5000, 10), ErrorCode::kTableFull));
}

TEST_F(GptTable, CutsAndReplacesNames) {
  support::MemoryDisk disk(Bytes(4 * kMiB));
  GptPartitions table(disk, 1, 0xFFFFFFFF);
  table.CreateNewTable();
  const Guid entry = table.CreateEntry(100, 10, kBasicData, u"Basic data partition");
  table.SetEntryName(entry, u"Tiny");
  EXPECT_EQ(table.entries()[0].Name(), u"Tiny");
  // The name starts at byte 56 and "Tiny" takes 8 bytes. All after it must be zero, or the tail of
  // the longer old name would stay on the disk.
  EXPECT_TRUE(IsAllZero(ConstByteSpan(BytesOf(table.entries()[0])).subspan(56 + 8)));
  const std::u16string long_name(40, u'n');
  table.SetEntryName(entry, long_name);
  // The field has 72 bytes, room for 36 UTF-16 units, so the last 4 of 40 are cut off and no
  // terminator is kept.
  EXPECT_EQ(table.entries()[0].Name(), long_name.substr(0, 36));
}

}  // namespace
}  // namespace Fdisk::Gpt
