// The MBR's boot program, run by an emulated PC.
#include "disks/holders/boot_record.h"
#include "disks/holders/hooks.h"
#include "disks/holders/smart_op_disk.h"
#include "disks/holders/table_edits.h"
#include "partitioned_machine.h"

namespace disks {
namespace {

using support::OutputOf;

// Boot sectors for the tests. They talk through the emulator's debug port and its exit port.
constexpr char kPrelude[] = ".intel_syntax noprefix\n.code16\n";
constexpr char kSayAndStop[] = R"(
  mov al, 'A'; out 0xE9, al; mov al, dl; out 0xE9, al; out 0xF4, al
  .org 510; .word 0xAA55)";
// Tells its bytes 28 to 64, then gives up with registers in disorder.
constexpr char kShowPatchesAndGiveUp[] = R"(
  jmp 1f; .org 80
  1: mov si, 0x7C00 + 28; mov cx, 37; mov dx, 0xE9; rep outsb
  mov ds, dx; mov es, dx; std; ljmp 0, 0x7DFA
  .org 506; int 0x19; .org 510; .word 0xAA55)";
// Hooks the teletype so that the screen's text reaches the debug port, stops at the wait for a key,
// and gives up.
constexpr char kWatchScreen[] = R"(
  mov si, 0x7C00; mov di, 0x9000; mov cx, 512; rep movsb
  mov dword ptr [0x10 * 4], 0x9000 + 100; mov dword ptr [0x16 * 4], 0x9000 + 110; ljmp 0, 0x7DFA
  .org 100; out 0xE9, al; iret
  .org 110; out 0xF4, al
  .org 506; int 0x19; .org 510; .word 0xAA55)";

class BootCode : public PartitionedMachine {
 protected:
  Bytes Assemble(std::string_view source) {
    const support::Path object = machine_.scratch() / "code.o";
    const support::Path binary = machine_.scratch() / "code.bin";
    OutputOf({"as", "--32", "-o", object}, source);
    OutputOf({"ld", "-m", "elf_i386", "-Ttext=0x600", "--oformat=binary", "-o", binary, object});
    return support::ReadFile(binary);
  }

  void Plant(size_t drive, uint64_t sector, const char* source) {
    support::WriteFileRange(machine_.Image(drive), sector * 512,
                            Assemble(std::string(kPrelude) + source + "\n"));
  }

  std::string Boot(size_t drive) {
    return support::RunCommand({"timeout", "120", "qemu-system-i386", "-nodefaults", "-display",
                                "none", "-no-reboot", "-debugcon", "stdio", "-device",
                                "isa-debug-exit,iobase=0xf4", "-drive",
                                "format=raw,snapshot=on,file=" + machine_.Image(drive).string()})
        .out;
  }
};

TEST_F(BootCode, BytesAreThoseOfTheSource) {
  const Bytes source = support::ReadFile(MBR_BOOT_CODE_SOURCE);
  EXPECT_THAT(Assemble(BytesAsText(source)), testing::ElementsAreArray(kMbrBootCode));
}

TEST_F(BootCode, StartsTheLoaderAndThenTheActivePartition) {
  machine_.AddBlankDisk(16 * kGiB);
  machine_.Open();
  // The loader lies beyond what CHS reaches, the partition in a cylinder above 255.
  constexpr uint32_t kLoader = 0x01234567;
  constexpr uint32_t kActive = 9'000'001;
  stddisk& disk = machine_.Disk(1);
  ASSERT_TRUE(CreatePartition(disk, {.begin = 63, .size = 99, .type = 0x83}));
  ASSERT_TRUE(CreatePartition(disk, {.begin = kActive, .size = 99, .type = 7})->SetActive(true));
  Plant(1, kActive, kSayAndStop);
  EXPECT_EQ(Boot(1), "A\x80");

  ASSERT_TRUE(StoreLoaderLocation(disk, {kLoader, 0x80, 0xC0, 'v'}, true, true));
  Plant(1, kLoader, kShowPatchesAndGiveUp);
  std::string patched("\x67\x45\x23\x01");
  patched.resize(37);
  patched[37 - 28] = 'v';
  patched[64 - 28] = '\x80';
  EXPECT_EQ(Boot(1), patched + "A\x80");
}

TEST_F(BootCode, ExplainsWhyNothingStarts) {
  machine_.Open();
  ASSERT_TRUE(StoreLoaderLocation(Disk(), {100, 0x80}, true, true));
  Plant(0, 100, kWatchScreen);
  EXPECT_EQ(Boot(0),
            "\r\nMBR Error 3\r\nPress any key to boot from floppy..."
            "\r\nMBR Error 1\r\nPress any key to boot from floppy...");
}

TEST_F(BootCode, RemovingTheLoadersPartitionForgetsTheLoader) {
  machine_.Open();
  ASSERT_TRUE(StoreLoaderLocation(Disk(), {kThird.start, 0x80, 0x41}, false, true));
  ASSERT_TRUE(support::Succeeded(machine_.Close()));
  machine_.Open();
  EXPECT_FALSE(LoaderInHolder(Partition(6)));
  EXPECT_TRUE(LoaderInHolder(Partition(7)));
  ASSERT_TRUE(Partition(7).Remove({.write_through = true}));
  EXPECT_EQ(Sector(0).extension.loader_drive, 0);
  EXPECT_TRUE(MbrHasTemplateCode(Disk()));
}

// An MBR that cannot be written without the loader says why: a sector that the user passed over,
// or what the disk itself reported.
TEST_F(BootCode, ALoaderThatCannotBeDroppedKeepsTheDisksError) {
  for (const HookAnswer answer : {HookAnswer::kSkip, HookAnswer::kAbort}) {
    SCOPED_TRACE(static_cast<int>(answer));
    machine_.Open();
    ASSERT_TRUE(StoreLoaderLocation(Disk(), {kThird.start, 0x80}, false, true));
    SetDiskErrorHook([&](auto...) { return answer; });
    device_.FailSectors(platform::memory::Transfers::kWrites, 0);
    const ErrorRef error = DropLoaderLocation(Partition(7), false);
    SetDiskErrorHook({});
    device_.Repair();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error.Is(DiskError::kTransferFailed)) << error;
    EXPECT_EQ(FollowsFromSkippedSector(error), answer == HookAnswer::kSkip) << error;
    EXPECT_NE(Sector(0).extension.loader_drive, 0);
    // The flush after a skipped write fails too.
    static_cast<void>(machine_.Close());
  }
}

TEST(MbrExtension, OlderFormsAreRead) {
  const struct {
    size_t offset;
    Bytes bytes;
    std::optional<LoaderLocation> loader;
  } cases[] = {
      {424, {7, 0, 0, 0, 0x81, 0x10, 2, 0, 0, 0, 0, 0, 0, 0x56, 16, 0}, {{0x210, 0x81}}},
      {424, {7, 0, 0, 0, 0x81, 0x10, 2, 0, 0, 0, 0, 0, 0, 0x57, 16, 0}, {}},
      {428, {0x78, 0x56, 0x80, 1, 1, 1}, {{16065 + 63, 0x80}}},
      {426, {1, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 14, 0}, {}},
  };
  for (const auto& [offset, bytes, loader] : cases) {
    TableSector sector{};
    std::ranges::copy(bytes, WritableBytesOf(sector).begin() + offset);
    const auto extension = ParseMbrExtension(sector, {63, 254, 100});
    EXPECT_EQ(extension ? std::optional(extension->loader) : std::nullopt, loader) << offset;
  }
}

}  // namespace
}  // namespace disks
