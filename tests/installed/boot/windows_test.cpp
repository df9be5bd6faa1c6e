/*
 * Checks the parts that find installed systems and keep their boot settings true when partitions
 * change. The plain tests open one FAT volume and work on boot.ini, the BCD store, file versions
 * and file copies directly. The Windows fixture puts loaders on the first partition and systems on
 * another, commits deletions, moves and copies through the engine, and reads the boot files back
 * from the image with outside tools. Its tests hang on one difference: boot.ini names a partition
 * by number, while the store names it by disk signature and start sector.
 */
#include "boot_fixture.h"
#include "installed/boot/bcd_store.h"
#include "installed/boot/boot_ini.h"
#include "installed/boot/os_detection.h"
#include "installed/boot/partition_fs.h"
#include "installed/boot/windows_version.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/sweep_stride.h"

namespace {

using namespace support;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;

constexpr uint32_t kSignature = TestMachine::kFirstSignature;
// The size makes it end right where kSecond begins: 63 + 32067 = 32130.
constexpr PartitionEntry kFirst{63, 2 * kCylinder - 63, 0x06, true};
constexpr PartitionEntry kSecond{2 * kCylinder, 2 * kCylinder, 0x06};
constexpr PartitionEntry kThird{4 * kCylinder, 2 * kCylinder, 0x06};
const Bytes kNtLoader = TextFile("...os loader v5.01...");

// Arc(3) gives multi(0)disk(0)rdisk(0)partition(3)\windows, the path form of boot.ini.
std::string Arc(int partition, const char* folder = "windows") {
  return "multi(0)disk(0)rdisk(0)partition(" + std::to_string(partition) + ")\\" + folder;
}

// Mixed case, spaces around the equals sign and a comment with %s are there on purpose for
// comparisons of the whole file: a rewrite has to bring them through unchanged.
std::string BootIni(const std::string& default_path, const std::string& systems) {
  return "[BOOT LOADER]\r\nTimeOut = 30\r\ndefault=" + default_path +
         "\r\n[operating systems]\r\n; comment %s\r\n" + systems;
}

// The key is taken relative to Objects, and the answer is the text that hivexsh lists for its
// values, so the store is judged by another reader than the code under test.
std::string BcdElement(std::string_view store, const std::string& key) {
  const ScratchDir scratch;
  WriteFile(scratch / "BCD", TextBytes(store));
  return QueryHive(scratch / "BCD", "cd Objects\\" + key + "\nlsval");
}

TEST(BootIni, TheDefaultFollowsOnlyItsOwnEntry) {
  const auto systems = [](int first, int second) {
    return Arc(first) + "=\"One\" /a /kernel=\"k\"\r\n\r\n" + Arc(second) + "=\"Two\"";
  };
  FatVolume volume(VolumeType::kFat16, {{"boot.ini", TextFile(BootIni(Arc(1), systems(1, 2)))}});
  volume.root->SetAttributes(u"boot.ini", DosAttribute::kReadOnly | DosAttribute::kHidden);
  const auto parser = bwl::OpenBootIni(volume.root.get());
  const auto entries = parser->Entries();
  // The default equals the path of "One", so moving that entry to partition 2 takes the default
  // along. It then reads the same as the path of "Two", yet moving "Two" on to partition 10 must
  // leave the default at 2.
  EXPECT_TRUE(entries.at(0)->Set(BootRole::kSystem, BootField::kPartitionNumber, 2));
  EXPECT_FALSE(entries.at(1)->Set(BootRole::kSystem, BootField::kPartitionNumber, 2));
  EXPECT_TRUE(entries.at(2)->Set(BootRole::kSystem, BootField::kPartitionNumber, 10));
  const FileTree expected{{"boot.ini", TextFile(BootIni(Arc(2), systems(2, 10)))}};
  volume.ExpectHolds(expected);
  // 3 is read-only (1) plus hidden (2): the rewrite has to get past the read-only attribute and
  // leave both set.
  EXPECT_EQ(volume.root->Find(u"boot.ini")->GetAttributes(), 3u);

  // Nothing has been saved yet, so there is nothing to restore. Saving then keeps the old value on
  // a line of its own, with a prefixed key, right below the setting.
  EXPECT_FALSE(parser->RestoreTimeout());
  EXPECT_TRUE(parser->SaveTimeoutAndSet(0) && parser->SaveDefaultAndSet(*entries[2]));
  EXPECT_THAT(BytesAsText(GetFile(*volume.root, u"boot.ini")),
              HasSubstr("TimeOut = 0\r\ncorvanetimeout = 30\r\ndefault=" + Arc(10) +
                        "\r\ncorvanedefault=" + Arc(2)));
  EXPECT_TRUE(parser->RestoreTimeout() && parser->RestoreDefault());
  // The pattern runs without a gap from the first header to the second, so neither kept line may
  // remain. The key now reads "timeout", the kept key without its prefix, instead of "TimeOut".
  EXPECT_THAT(BytesAsText(GetFile(*volume.root, u"boot.ini")),
              HasSubstr("]\r\ntimeout = 30\r\ndefault=" + Arc(2) + "\r\n[op"));
}

TEST(BootIni, NumbersBeyond32BitsNameNothing) {
  // The BIOS disk is rdisk plus 0x80: 4294967167 + 128 is just UINT32_MAX, while 4294967168 + 128
  // is 2^32 and no longer fits. Cut to 32 bits, partition 4294967297 would pass for partition 1,
  // so such a number must yield no value at all.
  const std::string systems =
      "signature(1ffffffff)disk(0)rdisk(4294967168)partition(4294967297)\\w=\"Big\"\r\n"
      "signature(ffffffff)disk(0)rdisk(4294967167)partition(4294967295)\\w=\"Largest\"\r\n";
  FatVolume volume(VolumeType::kFat16, {{"boot.ini", TextFile(BootIni(Arc(1), systems))}});
  const auto parser = bwl::OpenBootIni(volume.root.get());
  const auto entries = parser->Entries();
  for (const BootField field :
       {BootField::kSignature, BootField::kBiosDisk, BootField::kPartitionNumber}) {
    EXPECT_FALSE(entries.at(0)->Get(BootRole::kSystem, field));
    EXPECT_EQ(entries.at(1)->Get(BootRole::kSystem, field), UINT32_MAX);
  }
}

TEST(BcdStore, KeepsAndRestoresTheUsersSettings) {
  FatVolume volume(VolumeType::kFat16, {{"bootmgr", {1}}, {"Boot/BCD", MakeBcdStore(1, 63)}});
  // Reads the store from the volume anew on each call; the tests close the parser first, so that
  // its changes are in the file.
  const auto element = [&](const char* type) {
    return BcdElement(BytesAsText(GetFile(*volume.root, u"Boot\\BCD")),
                      std::string("{manager}\\Elements\\") + type);
  };
  auto parser = bwl::OpenBcdStore(volume.root.get());
  EXPECT_TRUE(parser->SaveTimeoutAndSet(2) && parser->SaveDefaultAndSet(*parser->Entries().at(1)));
  EXPECT_TRUE(Succeeded(parser->Close()));
  EXPECT_THAT(element("25000004"), HasSubstr("\"Element\"=hex(3):02,00"));
  EXPECT_THAT(element("23000003"), HasSubstr("\"Element\"=\"{system}\""));

  // A second parser knows nothing of the first, so the old timeout has to come from the store
  // itself. Restoring uses up the kept value, which is why the second call returns false. 1e is
  // the 30 seconds from before.
  parser = bwl::OpenBcdStore(volume.root.get());
  EXPECT_TRUE(parser->RestoreTimeout());
  EXPECT_FALSE(parser->RestoreTimeout());
  EXPECT_TRUE(Succeeded(parser->Close()));
  EXPECT_EQ(element("25000004"), "\"Element\"=hex(3):1e,00,00,00,00,00,00,00\n");
}

TEST(FileVersion, IsReadFromWholeFilesOnly) {
  Bytes cut = MakeKernel(5, 1);
  // Shortens the file to 1328 bytes, so that it ends before its content does; no version may be
  // made up from the rest.
  cut.resize(0x530);
  FatVolume volume(VolumeType::kFat16,
                   {{"a", MakeKernel(5, 1)}, {"b", MakeKernel(6, 0, true)}, {"c", cut}});
  EXPECT_EQ(bwl::GetFileVersion(volume.root.get(), u"a"), (bwl::FileVersion{5, 1}));
  EXPECT_EQ(bwl::GetFileVersion(volume.root.get(), u"b"), (bwl::FileVersion{6, 0}));
  EXPECT_FALSE(bwl::GetFileVersion(volume.root.get(), u"c"));
}

TEST(PartitionFs, ACopyMakesItsFoldersAndKeepsTimeAndAttributes) {
  const Bytes content = RandomContent(2'500'000, 1);
  // Both files have the same size, so telling them apart below takes a comparison of their
  // content.
  FatVolume from(VolumeType::kFat16, {{"loader", content}, {"other", RandomContent(2'500'000, 2)}});
  FatVolume to;
  bwl::partition_fs source(from.root->AsReadWrite()), target(to.root->AsReadWrite());
  source.SetAttributes(u"loader", DosAttribute::kSystem);
  EXPECT_TRUE(target.CopyPartitionFile(source, u"loader", u"a\\b\\copy"));
  // The target exists by now. A missing source must fail without harming it, which the check of
  // the whole volume below would show.
  EXPECT_FALSE(target.CopyPartitionFile(source, u"missing", u"a\\b\\copy"));
  // The folder still holds the copy, so it has to stay.
  EXPECT_FALSE(target.RemoveDirectoryIfEmpty(u"a\\b"));

  to.ExpectHolds({{"a/b/copy", content}});
  EXPECT_EQ(target.Attributes(u"a\\b\\copy"), DosAttribute::kSystem);
  EXPECT_TRUE(SameFiles(source, u"loader", target, u"a\\b\\copy", true, true));
  EXPECT_FALSE(SameFiles(source, u"other", target, u"a\\b\\copy", true, false));
}

class Windows : public BootTest {
 protected:
  // Writes into the first sector of the partition, at byte 400, straight into the image and past
  // the file system.
  void PlantLoaderName(const PartitionEntry& partition, std::string_view name) {
    WriteFileRange(machine_.Image(0), partition.start * 512 + 400, TextBytes(name));
  }

  // The loaders are on the first partition, the systems on the third.
  platform::memory::MemoryDisk& AddDualBootDisk(Bytes store = MakeBcdStore(kSignature,
                                                                           kThird.start)) {
    // Two entries reach the third partition in different ways, one by disk number and one by disk
    // signature, and the store names it by signature and start sector. A test can pass its own
    // bytes as the store, such as a damaged one.
    const FileTree loaders{
        {"ntldr", kNtLoader},
        {"bootmgr", {1}},
        {"Boot/BCD", std::move(store)},
        {"boot.ini",
         TextFile(BootIni(Arc(3), Arc(3) + "=\"Older\"\r\nsignature(5eed0001)disk(0)"
                                           "rdisk(0)partition(3)\\nt=\"Signed\"\r\n"))}};
    return machine_.AddDisk(100 * kMiB, {{kFirst, VolumeType::kFat16, loaders},
                                         {kSecond, VolumeType::kFat16},
                                         {kThird, VolumeType::kFat16}});
  }

  // The store is read from the first row of that drive's partition table, where both the original
  // and the copied loaders lie.
  std::string OsDevice(size_t drive) const {
    return BcdElement(FatFile(drive, 0, "Boot/BCD"), "{system}\\Elements\\21000001");
  }
};

TEST_F(Windows, SystemsAreFoundThroughTheirLoaders) {
  Bytes dos_sector(512), win98(100'000);
  std::ranges::copy(TextBytes("IO      SYSMSDOS   SYS"), dos_sector.begin() + 400);
  std::ranges::copy(TextBytes("Windows 98"), win98.begin() + 5000);
  // Partition 9 does not exist, so those two systems have to be found by their folder. "lost" is
  // on the second partition only and is accepted there; "twice" is on the first and the second, so
  // it cannot be decided and is left out of the result.
  const std::string systems = Arc(2) + "=\"Named\"\n" + Arc(9, "lost") + "=\"Lost\"\n" +
                              Arc(9, "twice") + "=\"Unclear\"\nC:\\=\"DOS\"\n";
  const FileTree first{{"ntldr", kNtLoader},
                       {"boot.ini", TextFile(BootIni(Arc(2), systems))},
                       {"bootsect.dos", dos_sector},
                       {"io.sys", win98},
                       {"msdos.sys", TextFile("[paths]\r\nwindir=c:\\win98\r\n")},
                       {"twice/system32/ntoskrnl.exe", MakeKernel(5, 0)}};
  const FileTree second{{"WINDOWS/system32/ntoskrnl.exe", MakeKernel(5, 1)},
                        {"lost/system32/ntoskrnl.exe", MakeKernel(5, 2)},
                        {"twice/system32/ntoskrnl.exe", MakeKernel(5, 0)}};
  const FileTree third{{"bootmgr", {1}},
                       {"Boot/BCD", MakeBcdStore(kSignature, kThird.start)},
                       {"Windows/system32/ntoskrnl.exe", MakeKernel(6, 1, true)}};
  machine_.AddDisk(100 * kMiB, {{kFirst, VolumeType::kFat16, first},
                                {kSecond, VolumeType::kFat16, second},
                                {kThird, VolumeType::kFat16, third}});
  PlantLoaderName(kFirst, "NTLDR      ");
  PlantLoaderName(kThird, "BOOTMGR    ");
  // A name in sector 0 belongs to no partition, so the Linux entry is expected with 0 for both of
  // its partitions.
  WriteFileRange(machine_.Image(0), 6, TextBytes("LILO"));
  // Taken after the last planted byte and compared after the machine is closed: detection may not
  // write to the disk.
  const uint64_t checksum = FileChecksum(machine_.Image(0));
  da_api_open();

  // The caller's selected partition is shared engine state. Detection has to hand it back as it
  // was, here partition 2 although partition 1 is examined.
  da_api_set(DaId::id, Id(0, 2));
  EXPECT_THAT(bwl::DetectOsOnPartition(Id(0, 1)),
              ElementsAre(FieldsAre(u"Named", Id(0, 1), Id(0, 2), u"windows", bwl::os_ntxp),
                          FieldsAre(u"Lost", Id(0, 1), Id(0, 2), u"lost", bwl::os_nt2003),
                          FieldsAre(u"Windows 98", Id(0, 1), Id(0, 1), u"WIN98", bwl::os_win98),
                          FieldsAre(u"Newer", Id(0, 3), Id(0, 3), u"Windows", bwl::os_ntvista),
                          FieldsAre(u"Linux", 0, 0, u"", bwl::os_linuxmbr)));
  EXPECT_EQ(da_api_get(DaId::id), Id(0, 2));
  EXPECT_TRUE(Succeeded(machine_.Close()));
  EXPECT_EQ(FileChecksum(machine_.Image(0)), checksum);
}

TEST_F(Windows, EntriesFollowAPartitionThatIsRenumberedAndMoved) {
  AddDualBootDisk();
  da_api_open();
  // With the second partition gone, the third becomes partition(2) in boot.ini, both in the
  // default and in the entry with a signature.
  ASSERT_EQ(Commit({{DaId::id, Id(0, 2)}, {DaId::delete_, 0}}), DaError::kNone);
  EXPECT_THAT(FatFile(0, 0, "boot.ini"), HasSubstr("default=" + Arc(2)));
  EXPECT_THAT(FatFile(0, 0, "boot.ini"), HasSubstr("partition(2)\\nt="));

  // The engine still calls it number 3, although boot.ini now says 2. The move takes it from
  // sector 64260 to 48195, and the store must name the new start.
  ASSERT_EQ(Move(0, 3, 3 * kCylinder), DaError::kNone);
  EXPECT_THAT(OsDevice(0), HasSubstr(BcdDeviceText(kSignature, 3 * kCylinder)));
}

TEST_F(Windows, ACopyNamesItsOwnDiskAndTheSourceIsUntouched) {
  AddDualBootDisk();
  machine_.AddDisk(100 * kMiB, {});
  da_api_open();
  const uint64_t checksum = FileChecksum(machine_.Image(0));
  Steps steps;
  // The loaders' partition and the systems' partition go over in one commit. The second partition
  // is left out, so on the new disk the systems are on partition(2), not partition(3), and the
  // signature there is one higher.
  for (const uint32_t number : {1, 3}) {
    steps.insert(steps.end(), {{DaId::id, Id(0, number)},
                               {DaId::copy, 0},
                               {DaId::disk, Disk(1)},
                               {DaId::primary, 1},
                               {DaId::begin, number == 1 ? 63 : 3 * kCylinder},
                               {DaId::size, number == 1 ? kFirst.size : kThird.size},
                               {DaId::flush, 0}});
  }
  ASSERT_EQ(Commit(steps), DaError::kNone);
  // The marks of that commit mean nothing to the next.
  ASSERT_EQ(Commit({}), DaError::kNone);

  EXPECT_THAT(FatFile(1, 0, "boot.ini"),
              HasSubstr("signature(5eed0002)disk(0)rdisk(0)partition(2)"));
  EXPECT_THAT(OsDevice(1), HasSubstr(BcdDeviceText(kSignature + 1, 3 * kCylinder)));
  EXPECT_EQ(FileChecksum(machine_.Image(0)), checksum);
}

TEST_F(Windows, ADamagedStoreFailsOnlyTheCommitThatMovesIt) {
  // Random bytes cannot be read as a store. Deleting the second partition changes a number but no
  // start sector, so that commit succeeds; moving the partition that holds the store has to fail
  // and leave its bytes as they are.
  const Bytes damaged = RandomContent(8192, 1);
  AddDualBootDisk(damaged);
  da_api_open();
  EXPECT_EQ(Commit({{DaId::id, Id(0, 2)}, {DaId::delete_, 0}}), DaError::kNone);
  EXPECT_NE(Move(0, 1, kCylinder), DaError::kNone);
  EXPECT_EQ(TextFile(FatFile(0, 0, "Boot/BCD")), damaged);
}

// Each write of a commit that renumbers the systems' partition fails in turn: the commit fails,
// and the loader's partition keeps a boot.ini and a store that read whole, old or new.
TEST_F(Windows, AFailedWriteFailsTheCommitAndLeavesTheBootFilesReadable) {
  platform::memory::MemoryDisk& device = AddDualBootDisk();
  const Bytes pristine = ReadFile(machine_.Image(0));
  const auto commit = [&] {
    da_api_open();
    return Commit({{DaId::id, Id(0, 2)}, {DaId::delete_, 0}});
  };
  // A first run without faults counts the writes of the commit, which sets the end of the sweep.
  const uint64_t start = device.counters().writes;
  ASSERT_EQ(commit(), DaError::kNone);
  const uint64_t writes = device.counters().writes - start;
  ASSERT_GT(writes, 2u);
  for (uint64_t at = 1; at <= writes; at += SweepStride(3)) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes));
    // The engine and the machine let go of the image before it is overwritten, and the engine
    // starts afresh afterwards, so that nothing remembered from the last round gets into this one.
    da_api_close();
    static_cast<void>(machine_.Close());
    WriteFile(machine_.Image(0), pristine);
    da_api_init();
    const uint64_t before = device.counters().writes;
    device.FailTransfer(platform::memory::Transfers::kWrites, at);
    const DaError result = commit();
    // A round may need fewer writes than the first run did. Only if the chosen write was reached
    // must the commit report a failure.
    if (device.counters().writes - before >= at) {
      EXPECT_NE(result, DaError::kNone);
    }
    device.Repair();
    da_api_close();
    static_cast<void>(machine_.Close());
    da_api_init();
    EXPECT_THAT(FatFile(0, 0, "boot.ini"), HasSubstr("[operating systems]"));
    // hivexml has to parse the whole store, so a half-written one would make it fail.
    const ScratchDir out;
    WriteFile(out / "BCD", TextFile(FatFile(0, 0, "Boot/BCD")));
    EXPECT_TRUE(CommandSucceeds({"hivexml", out / "BCD"}));
  }
}

}  // namespace
