#include <gmock/gmock.h>

#include "disks/holders/emulated_computer.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/hooks.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/refresh.h"
#include "disks/holders/table_edits.h"
#include "disks/mount/volume_mount_manager.h"
#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "support/errors.h"
#include "support/machine/image_source.h"
#include "support/machine/test_machine.h"

namespace disks {
namespace {

using platform::memory::Transfers;
using support::Succeeded;
using support::VolumeType;

// Start, size and type, counted in sectors. The FAT partition ends before sector 2048 + 40000 =
// 42048 and the Linux one covers 45056 to 53247, so sectors from 53248 on are free for the commit
// test, which creates a partition at 65536.
constexpr support::PartitionEntry kFat{2048, 40000, 0x06};
constexpr support::PartitionEntry kLinux{45056, 8192, 0x83};

class Mount : public testing::Test {
 protected:
  std::unique_ptr<rio_dir> Drive(std::u16string_view name) {
    return mount_manager_root()->OpenDir(name);
  }

  // Asks for a handler letter by letter, so the string is in alphabetical order and not in the
  // order in which letters were given.
  std::string Letters() {
    std::string letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (VolumeMountManager::Instance().GetHandler(letter)) letters += letter;
    }
    return letters;
  }

  // Returns the file still open and does not flush it; each test decides whether a flush, a close
  // or a lock has to store the data. It throws on failure because a fatal gtest assertion cannot
  // be used in a function that returns a value.
  std::unique_ptr<rio_file> StartFile(rio_dir& directory) {
    auto file = directory.CreateFile(u"new.bin", false, 0644);
    if (!file) throw std::runtime_error("the file was not created");
    EXPECT_EQ(file->Write(content_), content_.size());
    return file;
  }

  // Checks the image of disk 0 directly and not through the mounted volume. The expected tree
  // holds old.bin as well, so damage to the existing file fails the check too.
  testing::AssertionResult FatHoldsNewFile() {
    support::FileTree expected = tree_;
    expected["new.bin"] = content_;
    return PartitionHolds(machine_.Image(0), kFat, VolumeType::kFat16, expected);
  }

  const Bytes content_ = support::RandomContent(70'000, 1);
  const support::FileTree tree_{{"old.bin", support::RandomContent(5000, 2)}};
  support::TestMachine machine_;
  // Initialised from machine_ and tree_, so it has to stay declared after both.
  support::TestMachine::Device& device_ =
      machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16, tree_}, {kLinux}});
};

TEST_F(Mount, GivesLettersToFatAndNtfsThenToLinux) {
  // Of these three types only 0x07 gets a letter. It becomes D, ahead of the Linux partition on
  // the first disk, which gets E although its disk comes first.
  machine_.AddDisk(32 * kMiB, {{{2048, 2048, 0x82}}, {{4096, 2048, 0x17}}, {{8192, 2048, 0x07}}});
  const da_computer& computer = machine_.Open();

  EXPECT_EQ(Letters(), "CDE");
  EXPECT_EQ(machine_.Partition(0, 1).Letter(kShownLetterScheme), 'C');
  EXPECT_EQ(machine_.Partition(1, 3).Letter(kShownLetterScheme), 'D');
  EXPECT_EQ(machine_.Partition(0, 2).Letter(kShownLetterScheme), 'E');
  EXPECT_EQ(machine_.Partition(1, 2).Letter(kShownLetterScheme), kNoLetter);
  EXPECT_EQ(computer.free_letters.Lowest(), 'F');

  // The move frees C and leaves D and E where they were, hence "DEX".
  machine_.Partition(0, 1).ChangeLetter('X', true);
  EXPECT_EQ(Letters(), "DEX");
  EXPECT_TRUE(Drive(u"X:\\")->OpenFile(u"old.bin", true));
  EXPECT_TRUE(Succeeded(machine_.Close()));
  EXPECT_EQ(Letters(), "");
}

TEST_F(Mount, FlushMakesFilesDurableWhileTheyAreOpen) {
  machine_.Open();
  const auto file = StartFile(*Drive(u"C:\\"));
  ASSERT_TRUE(Succeeded(FlushAllDisks()));
  EXPECT_EQ(device_.counters().unflushed_writes, 0u);
  EXPECT_TRUE(FatHoldsNewFile());
}

TEST_F(Mount, ShutDownStoresOpenFilesAndThenCutsThemOff) {
  machine_.Open();
  auto file = StartFile(*Drive(u"C:\\"));
  ASSERT_TRUE(Succeeded(machine_.Close()));
  EXPECT_TRUE(FatHoldsNewFile());

  // Counted after the shutdown, so the late write, the flush and the destructor of the file must
  // add nothing to it.
  const uint64_t writes = device_.counters().writes;
  file->Write(content_);
  file->Flush();
  EXPECT_FALSE(file->ok());
  file.reset();
  EXPECT_EQ(device_.counters().writes, writes);
}

TEST_F(Mount, ReportsAFailedWriteBackAtShutDown) {
  machine_.Open();
  const auto file = StartFile(*Drive(u"C:\\"));
  // Set after the file's contents were handed over, so the failure meets a write that is still to
  // come, and Close has to report it.
  device_.FailTransfer(Transfers::kWrites, 1);
  EXPECT_FALSE(Succeeded(machine_.Close()));
}

TEST_F(Mount, LockWaitsForOpenFilesAndForgetsTheCache) {
  machine_.Open();
  holder& partition = machine_.Partition(0, 1);
  auto file = StartFile(*Drive(u"C:\\"));
  // An open file makes the lock fail at once instead of blocking; the caller closes the file and
  // asks again.
  EXPECT_FALSE(LockHolder(partition, LockBits::kLock));
  file.reset();
  ASSERT_TRUE(LockHolder(partition, LockBits::kLock));
  EXPECT_TRUE(FatHoldsNewFile());
  // While the lock is held, no new root directory can be had for the partition.
  EXPECT_FALSE(volume_root_dir(create_fs_driver, partition.Id()));

  const support::Path other = machine_.scratch() / "other.img";
  MakeVolume(other, VolumeType::kFat16, kFat.size * 512, {{"other.bin", content_}});
  // Puts the first MiB of another FAT volume under the locked one. After the unlock, other.bin
  // must be found and old.bin must not, which fails if directory data cached before the lock is
  // still in use.
  ASSERT_TRUE(Succeeded(partition.Volume()->Write(0, support::ReadFileRange(other, 0, kMiB))));
  UnlockHolder(partition, LockBits::kLock);
  EXPECT_TRUE(Drive(u"C:\\")->OpenFile(u"other.bin", true));
  EXPECT_FALSE(Drive(u"C:\\")->OpenFile(u"old.bin", true));
}

TEST_F(Mount, VolumeStaysInsideItsPartitionAndNamesDiskSectors) {
  machine_.Open();
  const holder& partition = machine_.Partition(0, 2);
  vol_handler& volume = *partition.Volume();
  const Bytes data(8 * 512, 0xAB);
  EXPECT_TRUE(Succeeded(volume.Write(0, data)));
  EXPECT_EQ(volume.GetWriteCounter(), 1u);
  // Eight sectors starting at the last one of the partition: one would fit and seven would not.
  // The whole write must be refused, and the bytes from (45056 + 8192) * 512 = 27262976 on must
  // still be zero.
  EXPECT_FALSE(Succeeded(volume.Write(kLinux.size - 1, data)));
  const uint64_t end = (kLinux.start + kLinux.size) * 512;
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(machine_.Image(0), end, data.size())));

  // The failing sector is number 10 of the volume, inside the 16 sectors read below. The hook must
  // be told the disk's number for it, 45056 + 10 = 45066.
  device_.FailSectors(Transfers::kReads, kLinux.start + 10);
  std::vector<uint32_t> asked;
  SetDiskErrorHook([&](uint32_t disk, Fdisk::IoCode, uint32_t sector, uint32_t id) {
    asked = {disk, sector, id};
    return HookAnswer::kAbort;
  });
  Bytes buffer(16 * 512);
  EXPECT_FALSE(Succeeded(volume.Read(0, buffer)));
  EXPECT_THAT(asked, testing::ElementsAre(machine_.Disk(0).GetOrdinal(), kLinux.start + 10,
                                          partition.Id()));
}

TEST_F(Mount, DirectoriesTellTheirPartition) {
  machine_.Open();
  const holder* partition = &machine_.Partition(0, 1);
  EXPECT_EQ(ResolveLocation(*Drive(u"C:\\")), partition);
  const auto root = volume_root_dir(create_fs_driver, partition->Id());
  ASSERT_TRUE(root);
  EXPECT_EQ(ResolveLocation(*root), partition);
  EXPECT_EQ(ResolveLocationExtents(*root)->locations.at(0).first_sector, kFat.start);
  EXPECT_FALSE(ResolveLocation(*Drive(u"Q:\\")));
  EXPECT_FALSE(volume_root_dir(create_fs_driver, machine_.Partition(0, 2).Id()));
}

TEST_F(Mount, OpensAPartitionThatHasNoVolume) {
  // Opens the image without the machine's own Open, so the partition is reached by its id and not
  // by a letter.
  da_computer& computer = *OpenEmulatedComputer(support::ImageSource({machine_.Image(0)}));
  const uint32_t id = FindHolderByType(kFat.type)->Id();
  auto first = volume_root_dir(create_fs_driver, id);
  auto second = volume_root_dir(create_fs_driver, id);
  ASSERT_TRUE(first && second);
  // The returned file is a temporary and closes at the end of this statement. The second directory
  // must see it, so both have to work on the same volume state.
  StartFile(*first);
  EXPECT_TRUE(second->OpenFile(u"new.bin", true));

  first.reset();
  second.reset();
  EXPECT_TRUE(FatHoldsNewFile());
  // Two root directories were opened, yet there is one registration.
  ASSERT_EQ(computer.registrations.Records().size(), 1u);
  EXPECT_EQ(computer.registrations.Records()[0].start, kFat.start);
}

TEST_F(Mount, FollowsACommitWithoutDisturbingOtherVolumes) {
  machine_.Open();
  const auto file = StartFile(*Drive(u"C:\\"));
  // With no second disk here the Linux partition held D, so its removal leaves "C" and frees D for
  // the new partition.
  ASSERT_TRUE(machine_.Partition(0, 2).Remove({.write_through = true}));
  EXPECT_EQ(Letters(), "C");

  // This one comes first in the lettering, but C is taken.
  partition_holder* added = CreatePartition(
      machine_.Disk(0), {.begin = 65536, .size = 4096, .type = 0x07, .write_through = true});
  ASSERT_TRUE(added && added->SetActive(true));
  AcceptAllTrees();
  RefreshAllComputers();
  EXPECT_EQ(machine_.Partition(0, 2).Letter(kShownLetterScheme), 'D');
  RereadAllPartitions();
  EXPECT_EQ(Letters(), "CD");

  // This file was opened before the commit and must still be usable after the refresh and the
  // reread.
  file->Flush();
  EXPECT_TRUE(Succeeded(file->last_error()));
  // Until the volume is flushed as a whole, the checker finds it marked as in use.
  ASSERT_TRUE(Succeeded(FlushAllDisks()));
  EXPECT_TRUE(FatHoldsNewFile());
}

}  // namespace
}  // namespace disks
