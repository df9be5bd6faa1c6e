// Disks whose chain of EBRs loops or leaves its extended partition or the disk, and GPTs of which
// no copy reads or only the alternate: `list`, and each run before it starts, says what is wrong
// with each and shows what lies before the fault, and a backup or a restore, of such a disk or of
// another one beside it, ends at once.
#include <cstring>
#include <filesystem>

#include "sample_machine.h"
#include "support/scratch.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kDiskSize = 64 * kMiB;
constexpr uint64_t kExtendedStart = 20480;
constexpr uint64_t kExtendedSize = 100000;

constexpr char kTablesFaultDone[] =
    "Выполнено, но таблицы разделов сохраняемого диска повреждены (см. выше): проверьте этот "
    "диск.\n";

constexpr char kTablesDamaged[] =
    "На дисках есть повреждённые таблицы разделов: 1 (см. выше): их разделы показаны так, как их "
    "удалось прочитать, проверьте эти диски.\n";

enum class Break { kSelfLink, kLinkToFirst, kLinkOutsideExtended, kLinkPastDiskEnd };

struct BrokenChain {
  Break fault;
  std::string line;  // What `list` says of the disk, from ": " on; EBR stands for the second EBR.
};

std::ostream& operator<<(std::ostream& stream, const BrokenChain& chain) {
  return stream << static_cast<int>(chain.fault);
}

uint32_t Le32(const Bytes& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

Command Joined(Command first, const Command& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class DamagedTables : public SampleMachine {
 protected:
  // Bounded, so that a run that does not end fails the test instead of holding up the suite.
  CommandResult LaunchBounded(const Command& arguments) {
    return RunCommand(Joined(
        {"timeout", "-k", "10", "120", PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_},
        arguments));
  }
  CommandResult RunBounded(const std::string& script, const Command& disks) {
    return LaunchBounded(Joined(disks, {"run", NewFile(script)}));
  }

  // Writes the MBR's entry `index` (from 0): its type, first sector and count.
  static void PutEntry(const Path& disk, int index, uint8_t type, uint32_t first, uint32_t count) {
    Bytes entry(16);
    entry[4] = type;
    std::memcpy(entry.data() + 8, &first, 4);
    std::memcpy(entry.data() + 12, &count, 4);
    WriteFileRange(disk, 446 + 16 * index, entry);
  }

  // The second disk of `disks` is backed up whole and checked, and comes back whole onto a blank
  // disk; each run names its fault as `said`, and the backup ends with it named as the doubt.
  void ExpectRestoredWhole(const Path& disk, const Command& disks, const std::string& said) {
    const CommandResult whole =
        RunBounded("<backup>" + ArchiveElement() + "<source disk='3'/></backup>", disks);
    ASSERT_TRUE(FailedWith(whole, kTablesFaultDone));
    EXPECT_EQ(Occurrences(whole.err, said), 1) << whole.err;
    const CommandResult check =
        LaunchBounded({"run", NewFile("<check>" + ArchiveElement() + "</check>")});
    EXPECT_EQ(check.status, 0) << check.err;
    const Path target = NewBlankDisk(std::filesystem::file_size(disk));
    const CommandResult plan =
        LaunchBounded({"--disk", target, "plan-restore", kArchivePath, "--from", "1", "--to", "2"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    const CommandResult restore = RunBounded(plan.out, {"--disk", target});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(FileChecksum(target), FileChecksum(disk));
  }
};

class BrokenChains : public DamagedTables, public testing::WithParamInterface<BrokenChain> {
 protected:
  // A FAT12 primary, then two FAT12 logicals; returns the disk and the sector of its second EBR.
  std::pair<Path, uint64_t> NewChainedDisk() {
    const Path disk = NewDisk(
        kDiskSize, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"a.txt", Bytes(700, 1)}}},
                    {{kExtendedStart, kExtendedSize, 0x05}},
                    {{22528, 16384, 0x01}, VolumeType::kFat12, {{"b.txt", Bytes(900, 2)}}},
                    {{40960, 16384, 0x01}, VolumeType::kFat12, {{"c.txt", Bytes(300, 3)}}}});
    const Bytes first = ReadFileRange(disk, kExtendedStart * 512, 512);
    return {disk, kExtendedStart + Le32(first, 446 + 16 + 8)};
  }

  void BreakChain(const Path& disk, uint64_t ebr, Break fault) {
    uint32_t first = 0;
    switch (fault) {
      case Break::kSelfLink:
        first = uint32_t(ebr - kExtendedStart);
        break;
      case Break::kLinkToFirst:
        break;
      case Break::kLinkOutsideExtended:
        first = uint32_t(kExtendedSize + 1000);
        break;
      case Break::kLinkPastDiskEnd:
        first = 0x7FFFFFFF;
        break;
    }
    Bytes link(16);
    link[4] = 0x05;
    std::memcpy(link.data() + 8, &first, sizeof(first));
    link[12] = 1;
    WriteFileRange(disk, ebr * 512 + 446 + 16, link);
  }
};

std::string WithSectors(std::string line, uint64_t ebr) {
  const std::string mark = "EBR";
  for (size_t at; (at = line.find(mark)) != std::string::npos;) {
    line.replace(at, mark.size(), std::to_string(ebr));
  }
  return line;
}

TEST_P(BrokenChains, AreNamedAndHoldNothingUp) {
  auto [disk, ebr] = NewChainedDisk();
  BreakChain(disk, ebr, GetParam().fault);
  const Path sound =
      NewDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"d.txt", Bytes(500, 4)}}}});

  const CommandResult list = LaunchBounded({"--disk-ro", sound, "--disk-ro", disk, "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  const std::string said = "Диск 3: " + WithSectors(GetParam().line, ebr) + "\n";
  EXPECT_THAT(list.out, HasSubstr("секторов 131072 (только чтение)\n  " + said)) << list.out;
  // The partitions before the fault are there, each once.
  EXPECT_EQ(Occurrences(list.out, "\n  3:"), 3) << list.out;
  EXPECT_THAT(list.out, HasSubstr("3:2  F:  FAT12, 8 Мб, начало 22528,")) << list.out;
  EXPECT_THAT(list.out, HasSubstr("3:3  G:  FAT12, 8 Мб, начало 40960,")) << list.out;

  // Another disk is backed up and checked while this one is attached.
  const CommandResult other =
      RunBounded("<backup>" + ArchiveElement() + "<source disk='2'/></backup>",
                 {"--disk-ro", sound, "--disk-ro", disk});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_THAT(other.err, HasSubstr(said));

  // The disk itself is imaged whole.
  ExpectRestoredWhole(disk, {"--disk-ro", sound, "--disk-ro", disk}, said);
}

INSTANTIATE_TEST_SUITE_P(
    All, BrokenChains,
    testing::Values(
        BrokenChain{Break::kSelfLink,
                    "цепочка логических разделов замкнута на секторе EBR: таблица в секторе EBR "
                    "ссылается на уже прочитанную таблицу, дальше цепочка не читается."},
        BrokenChain{Break::kLinkToFirst,
                    "цепочка логических разделов замкнута на секторе 20480: таблица в секторе EBR "
                    "ссылается на уже прочитанную таблицу, дальше цепочка не читается."},
        BrokenChain{Break::kLinkOutsideExtended,
                    "цепочка логических разделов прервана в секторе EBR: ссылка на сектор 121480 "
                    "выходит за пределы расширенного раздела, дальше цепочка не читается."},
        BrokenChain{Break::kLinkPastDiskEnd,
                    "цепочка логических разделов прервана в секторе EBR: ссылка на сектор "
                    "2147504127 указывает за конец диска, дальше цепочка не читается."}));

// An extended partition of type 0x0F within the one of type 0x05, beginning at a partition's boot
// sector, which reads as an EBR that no gap holds; and the chain of the 0x05 loops.
class NestedExtended : public DamagedTables, public testing::WithParamInterface<uint32_t> {};

TEST_P(NestedExtended, IsImagedWholeAndComesBack) {
  const Path disk =
      NewDisk(80 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"a.txt", Bytes(700, 1)}}},
                          {{kExtendedStart, kExtendedSize, 0x05}},
                          {{22528, 16384, 0x01}, VolumeType::kFat12, {{"b.txt", Bytes(900, 2)}}},
                          {{40960, 16384, 0x01}, VolumeType::kFat12, {{"c.txt", Bytes(300, 3)}}}});
  const uint32_t second =
      kExtendedStart + Le32(ReadFileRange(disk, kExtendedStart * 512, 512), 446 + 16 + 8);
  Bytes nested(16);
  nested[4] = 0x0F;
  const uint32_t nested_start = GetParam();
  const uint32_t nested_size = 16384;
  std::memcpy(nested.data() + 8, &nested_start, 4);
  std::memcpy(nested.data() + 12, &nested_size, 4);
  WriteFileRange(disk, 446 + 2 * 16, nested);
  // The second EBR links back to the first.
  Bytes link(16);
  link[4] = 0x05;
  link[12] = 1;
  WriteFileRange(disk, uint64_t(second) * 512 + 446 + 16, link);

  ExpectRestoredWhole(disk, {"--disk-ro", NewBlankDisk(kMiB), "--disk-ro", disk},
                      "Диск 3: цепочка логических разделов замкнута на секторе 20480: таблица в "
                      "секторе " +
                          std::to_string(second) +
                          " ссылается на уже прочитанную таблицу, дальше цепочка не читается.\n");
}

// The boot sector of the primary FAT, and that of the first logical one.
INSTANTIATE_TEST_SUITE_P(All, NestedExtended, testing::Values(2048, 22528));

// The first or the second EBR zeroed: the logical partitions from it on are lost, and the room of
// the extended partition behind it is no free room; list ends 1, and the image keeps that room.
class LostTables : public BrokenChains {};

TEST_P(LostTables, LeaveNoRoomFreeBehindThem) {
  auto [disk, second] = NewChainedDisk();
  const uint64_t lost = GetParam().fault == Break::kLinkToFirst ? kExtendedStart : second;
  WriteFileRange(disk, lost * 512, Bytes(512, 0));
  const Command disks = {"--disk-ro", NewBlankDisk(kMiB), "--disk-ro", disk};

  const CommandResult list = LaunchBounded(Joined(disks, {"list"}));
  EXPECT_TRUE(FailedWith(list, kTablesDamaged));
  const std::string said = "Диск 3: " + WithSectors(GetParam().line, lost) + "\n";
  EXPECT_EQ(Occurrences(list.out, said), 1) << list.out;
  const std::string third = list.out.substr(list.out.find("Диск 3:"));
  EXPECT_EQ(Occurrences(third, "начало 22528,"), lost == second ? 1 : 0) << list.out;
  // Only the room behind the extended partition is free.
  EXPECT_EQ(Occurrences(third, "Свободно"), 1) << list.out;
  EXPECT_THAT(third, HasSubstr("Свободно: 3,907 Мб, начало 120519, секторов 8001\n")) << list.out;

  ExpectRestoredWhole(disk, disks, said);
}

INSTANTIATE_TEST_SUITE_P(
    All, LostTables,
    testing::Values(
        BrokenChain{
            Break::kLinkToFirst,
            "в секторе EBR нет таблицы логических разделов, на которую указывает цепочка "
            "(сектор без подписи таблицы): её разделы и те, что за ней, неизвестны, и место "
            "расширенного раздела за ней не считается свободным."},
        BrokenChain{
            Break::kSelfLink,
            "в секторе EBR нет таблицы логических разделов, на которую указывает цепочка "
            "(сектор без подписи таблицы): её разделы и те, что за ней, неизвестны, и место "
            "расширенного раздела за ней не считается свободным."}));

// The first table of the extended partition fails every read: the logical partitions are not
// known, so the line names the table's sector, the primary stays, no room of the disk is free, and
// list ends 1 with the count of such tables.
TEST_F(DamagedTables, ALogicalTableThatCannotBeReadIsNamedAndLeavesNoRoomFree) {
  const Path disk = NewDisk(kDiskSize, {{{2048, 16384, 0x01}, VolumeType::kFat12},
                                        {{kExtendedStart, kExtendedSize, 0x05}},
                                        {{22528, 16384, 0x01}, VolumeType::kFat12}});
  const std::string ebr = std::to_string(kExtendedStart * 512);
  const CommandResult list =
      LaunchWatched({"--disk-ro", disk, "list"}, disk,
                    {{"STELVARIN_BAD_READS", ebr + ":" + std::to_string(kExtendedStart * 512 + 1)}})
          .result;
  EXPECT_TRUE(FailedWith(list,
                         "На дисках есть таблицы разделов, которые не удалось прочитать: 1 (см. "
                         "выше): разделы из них не показаны, проверьте эти диски.\n"));
  EXPECT_THAT(list.out, HasSubstr("  Диск 2: таблицу разделов прочитать не удалось (сектор 20480): "
                                  "Сбой чтения или записи секторов диска. Её разделы не показаны"))
      << list.out;
  const std::string second = list.out.substr(list.out.find("Диск 2:"));
  EXPECT_THAT(second, HasSubstr("  2:1  D:  FAT12, 8 Мб, начало 2048,")) << list.out;
  EXPECT_THAT(second, Not(HasSubstr("2:2"))) << list.out;
  EXPECT_THAT(second, Not(HasSubstr("Свободно"))) << list.out;
}

// Two primaries that share sectors, and a logical partition inside the first of them.
TEST_F(DamagedTables, PartitionsThatOverlapAreNamedWithTheSectorsTheyShare) {
  const Path disk =
      NewDisk(kDiskSize, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"a.txt", Bytes(700, 1)}}},
                          {{kExtendedStart, kExtendedSize, 0x05}},
                          {{22528, 16384, 0x01}, VolumeType::kFat12, {{"b.txt", Bytes(900, 2)}}}});
  PutEntry(disk, 2, 0x83, 10000, 20000);

  const CommandResult list = LaunchBounded({"--disk-ro", disk, "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  Диск 2: разделы с начала 2048 (секторов 16384) и с начала "
                                  "10000 (секторов 20000) перекрываются: их общие секторы с 10000 "
                                  "по 18431.\n  Диск 2: разделы с начала 10000 (секторов 20000) "
                                  "и с начала 22528 (секторов 16384) перекрываются: их общие "
                                  "секторы с 22528 по 29999.\n"))
      << list.out;
  EXPECT_EQ(Occurrences(list.out, "перекрываются"), 2) << list.out;

  // Its image holds what the tables lead to, and says that they are damaged.
  const CommandResult image = RunBounded(
      "<backup>" + ArchiveElement() + "<source disk='2'/></backup>", {"--disk-ro", disk});
  ASSERT_TRUE(FailedWith(image, kTablesFaultDone));
  EXPECT_EQ(Occurrences(image.err, "перекрываются"), 2) << image.err;
}

// An entry that names a partition beyond the disk's end, and GPTs without a good header.
TEST_F(DamagedTables, AnEntryPastTheDiskEndAndAGptWithoutAGoodHeaderAreNamed) {
  const Path past_end = NewDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {}}});
  PutEntry(past_end, 1, 0x07, 40000, 100000);

  const Path gpt = NewBlankDisk(16 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+4M", gpt}));
  // A flipped byte of each header's checksum.
  for (const uint64_t header : {uint64_t{1}, 16 * kMiB / 512 - 1}) {
    Bytes crc = ReadFileRange(gpt, header * 512 + 16, 1);
    crc[0] ^= 0xFF;
    WriteFileRange(gpt, header * 512 + 16, crc);
  }

  // Both headers sound, their checksums too, but for an array of a million entries.
  const Path huge = NewBlankDisk(16 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+4M", huge}));
  ASSERT_TRUE(CommandSucceeds({"python3", "-c",
                               "import struct, sys, zlib\n"
                               "f = open(sys.argv[1], 'r+b')\n"
                               "for lba in (1, 16 * 2048 - 1):\n"
                               "    f.seek(lba * 512); h = bytearray(f.read(92))\n"
                               "    h[80:84] = struct.pack('<I', 1000000); h[16:20] = bytes(4)\n"
                               "    h[16:20] = struct.pack('<I', zlib.crc32(h))\n"
                               "    f.seek(lba * 512); f.write(h)\n",
                               huge}));

  const CommandResult list =
      Launch({"--disk-ro", past_end, "--disk-ro", gpt, "--disk-ro", huge, "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("  Диск 2: раздел из таблицы в секторе 0 (начало 40000, секторов "
                                  "100000) выходит за конец диска и не показан.\n"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("  Диск 3: таблица разделов GUID повреждена: ни основной, ни "
                                  "резервный заголовок не прошли проверку, её разделы не "
                                  "показаны.\n"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("  Диск 4: таблица разделов GUID не прочитана: её заголовок "
                                  "указывает массив из 1000000 записей, а читается не больше "
                                  "8192; её разделы не показаны.\n"))
      << list.out;
  EXPECT_EQ(Occurrences(list.out, "начало 2048,"), 2) << list.out;

  // An image of the disk whose partition is left out is no sound one.
  const CommandResult image = RunBounded(
      "<backup>" + ArchiveElement() + "<source disk='2'/></backup>", {"--disk-ro", past_end});
  ASSERT_TRUE(FailedWith(image, kTablesFaultDone));
  EXPECT_EQ(Occurrences(image.err, "выходит за конец диска и не показан"), 1) << image.err;

  // Such a GPT disk is imaged whole.
  ExpectRestoredWhole(gpt, {"--disk-ro", past_end, "--disk-ro", gpt},
                      "Диск 3: таблица разделов GUID повреждена: ни основной, ни резервный "
                      "заголовок не прошли проверку, её разделы не показаны.\n");
}

enum class EntryDamage { kEntryPastDiskEnd, kVolumePastDiskEnd, kOverMbr };

// A damage of the table of disk 3, the third after the archives' disk and a blank one.
template <typename Damage>
struct DamagedTable {
  Damage damage;
  std::string said;   // Of disk 3, from ": " on.
  std::string shown;  // What the listing still shows of a partition of disk 3.
};

template <typename Damage>
std::ostream& operator<<(std::ostream& stream, const DamagedTable<Damage>& table) {
  return stream << static_cast<int>(table.damage);
}

template <typename Damage>
class DamagedTableCases : public DamagedTables,
                          public testing::WithParamInterface<DamagedTable<Damage>> {
 protected:
  Command DisksWith(const Path& disk) {
    return {"--disk-ro", NewBlankDisk(kMiB), "--disk-ro", disk};
  }
  std::string Said() const { return "Диск 3: " + this->GetParam().said + "\n"; }

  // `list` names the damage once and ends 1; gives what it shows of disk 3, which holds `shown`.
  std::string ListedThird(const Command& disks) {
    const CommandResult list = LaunchBounded(Joined(disks, {"list"}));
    EXPECT_TRUE(FailedWith(list, kTablesDamaged));
    EXPECT_EQ(Occurrences(list.out, Said()), 1) << list.out;
    const size_t at = list.out.find("Диск 3:");
    EXPECT_NE(at, std::string::npos) << list.out;
    const std::string third = at == std::string::npos ? "" : list.out.substr(at);
    EXPECT_THAT(third, HasSubstr(this->GetParam().shown)) << list.out;
    return third;
  }
};

using DamagedEntry = DamagedTable<EntryDamage>;
using DamagedEntries = DamagedTableCases<EntryDamage>;

// The partition that a damaged entry names is shown, as far as the disk holds it, and so is never
// free room; every road that meets it says so and ends 1, and the disk's image checks and comes
// back whole.
TEST_P(DamagedEntries, ShowTheirPartitionAndEndInDoubt) {
  constexpr uint64_t kSize = 32 * kMiB;
  const Path disk =
      NewDisk(kSize, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"a.txt", Bytes(700, 1)}}},
                      {{20480, 8192, 0x01}, VolumeType::kFat12, {{"b.txt", Bytes(900, 2)}}}});
  switch (GetParam().damage) {
    case EntryDamage::kEntryPastDiskEnd:
      PutEntry(disk, 1, 0x01, 20480, 100000);
      break;
    case EntryDamage::kVolumePastDiskEnd:
      std::filesystem::resize_file(disk, (20480 + 4096) * 512);
      break;
    case EntryDamage::kOverMbr:
      PutEntry(disk, 2, 0x83, 0, 2048);
      break;
  }
  const Command disks = DisksWith(disk);

  const std::string third = ListedThird(disks);
  // Behind the partitions lies only the cut one.
  if (GetParam().damage != EntryDamage::kOverMbr) {
    EXPECT_THAT(third, Not(HasSubstr("Свободно"))) << third;
  }

  ExpectRestoredWhole(disk, disks, Said());
}

INSTANTIATE_TEST_SUITE_P(
    All, DamagedEntries,
    testing::Values(
        DamagedEntry{EntryDamage::kEntryPastDiskEnd,
                     "раздел из таблицы в секторе 0 (начало 20480, секторов 100000) выходит за "
                     "конец диска: показаны и читаются только его 45056 секторов до конца диска.",
                     "3:2  E:  FAT12, 22 Мб, начало 20480, секторов 45056\n"},
        DamagedEntry{EntryDamage::kVolumePastDiskEnd,
                     "раздел из таблицы в секторе 0 (начало 20480, секторов 8192) выходит за "
                     "конец диска: показаны и читаются только его 4096 секторов до конца диска.",
                     "3:2  E:  FAT12, 2 Мб, начало 20480, секторов 4096 — будет сохранён "
                     "посекторно: файловая система "
                     "по загрузочному сектору занимает 8190 секторов, а ее раздел — 4096\n"},
        DamagedEntry{EntryDamage::kOverMbr,
                     "раздел с начала 0 (секторов 2048) лежит поверх самой таблицы разделов в "
                     "секторе 0: запись в его первый сектор изменила бы таблицу.",
                     "начало 0, секторов 2048 — будет сохранён посекторно"}));

enum class GptDamage { kEntryPastDiskEnd, kProtectiveMbrLost };

// What is shown is the line of its second partition, from its letter on.
using DamagedGpt = DamagedTable<GptDamage>;
using DamagedGpts = DamagedTableCases<GptDamage>;

// The GPT is read as other programs read it, its partitions shown and their room never free; the
// image, a partition's image and a file backup of the damaged one each end 1 with the damage named,
// and the disk's image checks and comes back whole.
TEST_P(DamagedGpts, ShowTheirPartitionsAndEndInDoubt) {
  constexpr uint64_t kSize = 16 * kMiB;
  const Path disk = NewBlankDisk(kSize);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+4M", "-t", "1:0700", "-n",
                               "2:12288:+2M", "-t", "2:0700", disk}));
  for (const std::string start : {"2048", "12288"}) {
    ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "12", "--offset", start, disk, "2048"}));
    const Path file = NewFile("in the partition at " + start);
    ASSERT_TRUE(CommandSucceeds({"mcopy", "-i",
                                 disk.string() + "@@" + std::to_string(std::stoul(start) * 512),
                                 file, "::/f.txt"}));
  }
  switch (GetParam().damage) {
    case GptDamage::kEntryPastDiskEnd:
      // The second entry ends 50000 sectors past the disk, in both copies of the array.
      ASSERT_TRUE(CommandSucceeds(
          {"python3", "-c",
           "import struct, sys, zlib\n"
           "f = open(sys.argv[1], 'r+b'); f.seek(0, 2); size = f.tell() // 512\n"
           "for lba in (1, size - 1):\n"
           "    f.seek(lba * 512); h = bytearray(f.read(92))\n"
           "    at, count, each = struct.unpack_from('<QII', h, 72)\n"
           "    f.seek(at * 512); array = bytearray(f.read(count * each))\n"
           "    struct.pack_into('<Q', array, each + 40, size + 50000)\n"
           "    f.seek(at * 512); f.write(array)\n"
           "    struct.pack_into('<I', h, 88, zlib.crc32(array)); h[16:20] = bytes(4)\n"
           "    struct.pack_into('<I', h, 16, zlib.crc32(h)); f.seek(lba * 512); f.write(h)\n",
           disk}));
      break;
    case GptDamage::kProtectiveMbrLost:
      WriteFileRange(disk, 0, Bytes(512, 0));
      break;
  }
  const Command disks = DisksWith(disk);
  const std::string said = Said();

  const std::string third = ListedThird(disks);
  EXPECT_THAT(third, HasSubstr("D:  FAT12, раздел GPT: основной раздел данных, 4 Мб, начало 2048, "
                               "секторов 8192\n"))
      << third;
  EXPECT_THAT(third, Not(HasSubstr("Свободно: 5,982 Мб"))) << third;

  for (const std::string& source : {std::string("<source letter='E'/>"),
                                    std::string("<files><include>E:\\</include></files>")}) {
    const CommandResult one =
        RunBounded("<backup>" + ArchiveElement() + source + "</backup>", disks);
    EXPECT_TRUE(FailedWith(one, kTablesFaultDone)) << source;
    EXPECT_EQ(Occurrences(one.err, said), 1) << one.err;
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  }

  ExpectRestoredWhole(disk, disks, said);
}

INSTANTIATE_TEST_SUITE_P(
    All, DamagedGpts,
    testing::Values(
        DamagedGpt{GptDamage::kEntryPastDiskEnd,
                   "раздел GPT с начала 12288 (последний сектор 82768) выходит за конец диска: "
                   "показаны и читаются только его 20447 секторов до конца области разделов.",
                   "E:  FAT12, раздел GPT: основной раздел данных, 9,984 Мб, начало 12288, "
                   "секторов 20447\n"},
        DamagedGpt{GptDamage::kProtectiveMbrLost,
                   "в секторе 0 нет защитной таблицы MBR, которой начинается таблица разделов "
                   "GUID: разделы прочитаны из самой таблицы GUID, как её читают другие программы.",
                   "E:  FAT12, раздел GPT: основной раздел данных, 2 Мб, начало 12288, секторов "
                   "4096\n"}));

// A GPT disk whose primary header is zeroed is read from its alternate copy at the disk's end:
// its partitions are shown, and the disk's line says which copy they came from, in the listing
// and before a backup of one of them.
TEST_F(DamagedTables, AGptReadFromItsAlternateCopySaysSo) {
  const Path disk = NewBlankDisk(16 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+4M", "-t", "1:0700", disk}));
  ASSERT_TRUE(
      CommandSucceeds({"mkfs.fat", "-F", "12", "-n", "ALT", "--offset", "2048", disk, "4096"}));
  WriteFileRange(disk, 512, Bytes(512, 0));
  const std::string said =
      "Диск 2: основная копия таблицы разделов GUID повреждена, разделы прочитаны из её "
      "резервной копии в конце диска.";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out,
              HasSubstr("Диск 2: 16 Мб, секторов 32768 (только чтение)\n  " + said + "\n"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("D:  FAT12 (ALT), раздел GPT: основной раздел данных, 4 Мб, "
                                  "начало 2048, секторов 8192\n"))
      << list.out;

  const CommandResult backup = RunScript(
      "<backup>" + ArchiveElement() + "<source letter='D'/></backup>", {"--disk-ro", disk});
  ASSERT_TRUE(Succeeded(backup));
  EXPECT_EQ(Occurrences(backup.out + backup.err, said), 1) << backup.out << backup.err;
  // Reading it wrote nothing back: the primary header stays as it was found.
  EXPECT_EQ(ReadFileRange(disk, 512, 512), Bytes(512, 0));
}

}  // namespace
}  // namespace support
