/*
 * Makes a disk image start GRUB Legacy without running its installer. GrubFiles supplies the
 * contents of the partition, and InstallGrub then asks debugfs where stage2 landed and patches
 * those sectors into both stages. The file must therefore be on the volume before InstallGrub
 * runs, and must not move afterwards.
 */
#include "support/grub/grub_disk.h"

#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/text_content.h"

namespace support {
namespace {

const Path kStages = GRUB_PACKAGE "/usr/lib/grub/x86_64-pc";
constexpr uint32_t kDirectSectors = 24;

Bytes Stage2() {
  Bytes stage2 = ReadFile(kStages / "stage2");
  StoreRecord<le32>(stage2, 0x208, 0x0000FFFF);  // The menu is on the first partition.
  return stage2;
}

uint32_t SectorOfStage2Block(const Path& image, const PartitionEntry& partition, int block) {
  const std::string volume = image.string() + "?offset=" + std::to_string(partition.start * 512);
  const std::string request = "bmap /boot/grub/stage2 " + std::to_string(block);
  // bmap answers in 1 KiB blocks counted from the start of the volume. Block 600 of a partition at
  // sector 2048 is disk sector 2048 + 2 * 600 = 3248.
  return partition.start + 2 * std::stoul(OutputOf({"debugfs", "-R", request, volume}));
}

}  // namespace

Bytes GrubStage1() { return ReadFile(kStages / "stage1"); }

FileTree GrubFiles() {
  return {{"boot/grub/stage2", Stage2()},
          {"boot/grub/menu.lst", Text("timeout 0\ntitle off\nhalt\n")}};
}

void InstallGrub(const Path& image, const PartitionEntry& partition) {
  Bytes stage1 = GrubStage1(), stage2 = Stage2();
  const uint32_t first = SectorOfStage2Block(image, partition, 0);
  // The 12 direct blocks of an ext2 file hold 24 sectors. An indirect block may lie between them
  // and block 12, so the remainder needs a run of its own: a stage2 of 100000 bytes has 196
  // sectors, 172 of them in the second run. Each run must be contiguous.
  const auto rest = static_cast<uint16_t>(DivideRoundingUp(stage2.size(), 512u) - kDirectSectors);
  struct Run {
    le32 start;
    le16 count;
    le16 segment;
  };
  // The list grows downwards from 0x1F8. Stage 1 loads the first sector itself, so this run starts
  // one later and has 23. A sector fills 0x20 paragraphs, which puts the second run at segment
  // 0x800 + 24 * 0x20 = 0xB00.
  StoreRecord(stage2, 0x1F8, Run{first + 1, kDirectSectors - 1, 0x820});
  StoreRecord(stage2, 0x1F0,
              Run{SectorOfStage2Block(image, partition, 12), rest, 0x800 + kDirectSectors * 0x20});
  stage1[0x40] = 0x80;
  StoreRecord<le32>(stage1, 0x44, first);
  WriteFileRange(image, first * 512, std::span(stage2).first(512));
  // Stopping at 440 bytes keeps the disk signature and the partition table.
  WriteFileRange(image, 0, std::span(stage1).first(440));
}

testing::AssertionResult BootsAndHalts(const Path& image) {
  // With snapshot=on the guest's writes never reach the image. A guest that hangs is ended after
  // 120 seconds and counts as a failure.
  return CommandSucceeds({"timeout", "120", "qemu-system-i386", "-display", "none", "-nic", "none",
                          "-drive", "format=raw,snapshot=on,file=" + image.string()});
}

}  // namespace support
