// The boot program that starts a loader file from the root directory, run by an emulated PC.
#include <gmock/gmock.h>

#include <string>

#include "imaging/fat/boot_code.h"
#include "imaging/volume/boot_record.h"
#include "runtime/base/byte_reader.h"
#include "support/pc_emulator.h"
#include "support/volumes.h"

namespace resizer::fat {
namespace {

using namespace std::string_literals;
using support::Path;
using support::VolumeType;

// A directory entry's form of the name: eight characters padded with spaces, then three of
// extension, with no dot. It has to match the file f11.sys that the test adds to the root.
constexpr ShortName kLoaderName = {'F', '1', '1', ' ', ' ', ' ', ' ', ' ', 'S', 'Y', 'S'};

// Tells through the debug port by which entry it came in, and the boot drive, and stops the PC.
Bytes AssembleLoader(const support::ScratchDir& scratch) {
  // `.org` fills up to the entry's offset and the marker word stands right there, so the code of
  // an entry begins two bytes past its offset. `.org` cannot go backwards: the FAT16 entry must
  // come first, with room for its code before the FAT32 one.
  const auto entry = [](const LoaderEntry& at) {
    return ".org " + std::to_string(at.offset) + "; .word " + std::to_string(at.marker) + "; ";
  };
  // The newline (10) ends the line that the test reads, and the last `.org` pads the loader to one
  // whole sector.
  const std::string source = ".intel_syntax noprefix\n.code16\n" + entry(kFat16LoaderEntry) +
                             "mov al, 'A'; jmp 1f\n" + entry(kFat32LoaderEntry) + R"(mov al, 'B'
    1: out 0xE9, al; mov al, dl; out 0xE9, al; mov al, 10; out 0xE9, al; out 0xF4, al
    .org 512
  )";
  const Path object = scratch / "loader.o";
  const Path binary = scratch / "loader.bin";
  support::OutputOf({"as", "--32", "-o", object}, source);
  // 0x7E00 is the address just behind a boot sector loaded at 0x7C00.
  support::OutputOf(
      {"ld", "-m", "elf_i386", "-Ttext=0x7E00", "--oformat=binary", "-o", binary, object});
  return support::ReadFile(binary);
}

// Puts the program over the volume's boot sector, keeping its parameter block.
void InstallProgram(const Path& image, uint64_t offset, bool is_fat32, uint32_t hidden) {
  Bytes sector = support::ReadFileRange(image, offset, kBootSectorSize);
  Bytes program(kBootSectorSize);
  GetBootCodeTemplate(program, {OsKind::kOwnSecond, kLoaderName}, is_fat32);
  // Only the bytes from 11 up to the boot code come from the volume; the jump before them and the
  // code behind them stay the program's. The hidden sectors lie within this range, so they are
  // stored after the copy, which would otherwise put the old value back.
  std::copy(sector.begin() + 11, sector.begin() + BootCodeOffset(is_fat32), program.begin() + 11);
  StoreRecord<le32>(program, offsetof(BootParameterBlock, hidden_sectors), hidden);
  support::WriteFileRange(image, offset, program);
}

struct Machine {
  const char* name;
  VolumeType type;
  uint64_t size;
  support::Command options;
  bool floppy;
  // Where the volume lies on the disk, past what CHS reaches for the last one. The disk's first
  // sector is a copy of the volume's.
  uint64_t first_sector;
  int files_before_loader;  // A FAT32 root of several clusters is walked through the FAT.
  // The expected line: the letter of the entry, then the boot drive as a raw byte.
  std::string said;
};

class LoaderBoot : public testing::TestWithParam<Machine> {};

TEST_P(LoaderBoot, StartsTheLoaderByItsEntry) {
  const Machine& machine = GetParam();
  const support::ScratchDir scratch;
  const Path volume = scratch / "volume.img";
  const bool is_fat32 = machine.type == VolumeType::kFat32;
  support::MakeVolume(volume, machine.type, machine.size, {}, machine.options);
  support::FileTree filler;
  for (int file = 0; file < machine.files_before_loader; ++file) {
    // Added before the loader, so that its entry comes behind theirs. With clusters of 512 bytes,
    // 16 entries of 32 bytes fit in one, and 40 files need at least three.
    filler["filler" + std::to_string(file) + ".txt"] = support::RandomContent(100, file);
  }
  support::AddFiles(volume, machine.type, filler);
  support::AddFiles(volume, machine.type, {{"f11.sys", AssembleLoader(scratch)}});
  // Must precede the copying below, so that both the volume on the disk and the disk's first
  // sector carry the program.
  InstallProgram(volume, 0, is_fat32, machine.first_sector);

  Path disk = volume;
  if (machine.first_sector != 0) {
    disk = scratch / "disk.img";
    // Sparse, since a volume at sector 20,000,000 begins some 10 GB into the file. CHS ends at
    // 1024 * 255 * 63 = 16,450,560 sectors.
    support::MakeSparseFile(disk, (machine.first_sector * kBootSectorSize) + machine.size);
    support::WriteFileRange(disk, machine.first_sector * kBootSectorSize,
                            support::ReadFile(volume));
    // The PC starts from sector 0, where only this one sector is present, so the loader is found
    // only by way of the hidden sectors.
    support::WriteFileRange(disk, 0, support::ReadFileRange(volume, 0, kBootSectorSize));
  }
  support::PcEmulator pc(machine.floppy ? support::PcEmulator::Options{.floppy = disk}
                                        : support::PcEmulator::Options{.disks = {disk}});
  EXPECT_EQ(pc.ReadLine(), machine.said);
}

// The floppy is drive 0, and its string needs the `s` suffix: without it the text would end before
// the zero byte. The first hard disk is drive 0x80. FAT12 shares the 'A' entry with FAT16.
INSTANTIATE_TEST_SUITE_P(
    Volumes, LoaderBoot,
    testing::Values(
        Machine{"Fat12Floppy", VolumeType::kFat12, 1440 * kKiB, {}, true, 0, 0, "A\x00"s},
        Machine{"Fat16", VolumeType::kFat16, 32 * kMiB, {}, false, 0, 20, "A\x80"},
        Machine{"Fat32", VolumeType::kFat32, 40 * kMiB, {"-s", "1"}, false, 0, 40, "B\x80"},
        Machine{"Fat32BeyondCylinder1023",
                VolumeType::kFat32,
                40 * kMiB,
                {"-s", "1"},
                false,
                20'000'000,
                0,
                "B\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoaderBootCode, IsKnownAgainWithItsLoaderAndCountsAsRebuildable) {
  for (const bool is_fat32 : {false, true}) {
    SCOPED_TRACE(is_fat32);
    Bytes sector(kBootSectorSize);
    GetBootCodeTemplate(sector, {OsKind::kOwnSecond, kLoaderName}, is_fat32);
    const BootCode found = DetectOs(sector, is_fat32);
    EXPECT_EQ(found.kind, OsKind::kOwnSecond);
    EXPECT_EQ(found.loader_name, kLoaderName);
    EXPECT_TRUE(HoldsRebuildableCode(sector, is_fat32));

    // A change after the name makes it another program.
    sector[500] ^= 1;
    EXPECT_NE(DetectOs(sector, is_fat32).kind, OsKind::kOwnSecond);
    EXPECT_FALSE(HoldsRebuildableCode(sector, is_fat32));

    // The sector is not cleared first, so the flipped bit stays unless the template writes over
    // it.
    GetBootCodeTemplate(sector, {}, is_fat32);
    EXPECT_TRUE(HoldsRebuildableCode(sector, is_fat32));
    GetBootCodeTemplate(sector, {OsKind::kNtLoader}, is_fat32);
    EXPECT_TRUE(HoldsRebuildableCode(sector, is_fat32));
  }
}

TEST(LoaderBootCode, TheFormattingToolsOwnCodeIsNotRebuildable) {
  const support::ScratchDir scratch;
  for (const VolumeType type : {VolumeType::kFat16, VolumeType::kFat32}) {
    const Path volume = scratch / "volume.img";
    const bool is_fat32 = type == VolumeType::kFat32;
    // 40 MiB are 81,920 sectors: one per cluster gives more than the 65,525 clusters FAT32 needs,
    // while two would give fewer than 41,000.
    support::MakeVolume(volume, type, 40 * kMiB, {},
                        is_fat32 ? support::Command{"-s", "1"} : support::Command{});
    EXPECT_FALSE(HoldsRebuildableCode(support::ReadFileRange(volume, 0, kBootSectorSize), is_fat32))
        << type;
  }
}

}  // namespace
}  // namespace resizer::fat
