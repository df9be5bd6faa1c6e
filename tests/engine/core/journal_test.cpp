// Journals as a script may bring them: stale, damaged or hostile.
#include "disks/holders/boot_record.h"
#include "engine/core/fs_vocabulary.h"
#include "engine_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using enum DaJournalResult;

class EngineJournal : public EngineTest {
 protected:
  EngineJournal() : device_(AddSampleDisk()) { Open(); }

  std::string Head() const {
    return "[state] version 1 computer 2 disk 3 512 " +
           std::to_string(disks::SectorZeroCrc32(machine_.Disk(0))) + " ";
  }

  static DaJournalResult Read(const std::string& text) {
    ErrorRef reason;
    return da_api_read_state(text.c_str(), reason);
  }

  Device& device_;
};

TEST_F(EngineJournal, RefusesWhatItCannotTrust) {
  const std::string deletes = Head() + "6 6 2048 65536 * 0 0 [commands] id 6 delete ";
  const std::pair<std::string, DaJournalResult> cases[] = {
      {"version 1", kEndedEarly},
      {"[state] version 2", kWrongVersion},
      {"[state] [commands] commit", kWrongVersion},
      {Head() + "disk 3 512 0", kDamaged},
      {Head() + "disk 4 512 0 lock_mbr", kDiskNotFound},
      // A disk that the plan was made with and the machine lacks, named by a command or through a
      // partition on it.
      {Head() + "disk 4 512 0 [commands] cur_disk 4 clear_disk 0 commit", kDiskNotFound},
      {Head() + "disk 4 512 0 8 6 2048 65536 * 0 0 [commands] id 8 delete commit", kDiskNotFound},
      // A disk that no line describes: the plan must not fall on whatever disk is attached.
      {Head() + "[commands] cur_disk 5 clear_disk 0 commit", kDiskNotFound},
      {Head() + "[commands] id 6 disk 5 commit", kDiskNotFound},
      {Head() + "6 6 2048 1 * 1 0", kPartitionNotFound},
      {Head() + "6 6 2048 1 * 0 0 [commands] commit", kDone},
      {deletes, kEndedEarly},
      {deletes + "strid 4096 commit", kDamaged},
      {deletes + "backup_commit 4096 commit", kDamaged},
      {deletes + "tmp 1 commit", kDamaged},
      {deletes + "cpoy 0 commit", kDamaged},
      {deletes + "size 99999999999 commit", kDamaged},
      {deletes + "consistency 1 is_context_filled 1 consistency 0 commit", kInconsistent}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Read(text), expected) << text;
    EXPECT_EQ(da_api_get(DaId::history_len), 0) << text;
  }
}

TEST_F(EngineJournal, AnIdThatNoLineDescribesNamesNothing) {
  ASSERT_EQ(Read(Head() + "[commands] id " + std::to_string(Id(0, 1)) + " delete commit"), kDone);
  EXPECT_NE(Commit(), DaError::kNone);
  // The id of the attached disk, which the plan does not describe, is refused with its name.
  ErrorRef reason;
  ASSERT_NE(Disk(0), 3u);
  const std::string undescribed = std::to_string(Disk(0));
  EXPECT_EQ(
      da_api_read_state(
          (Head() + "[commands] cur_disk " + undescribed + " clear_disk 0 commit").c_str(), reason),
      kDiskNotFound);
  EXPECT_THAT(reason.GetText().ToUtf8(),
              HasSubstr("Диск " + undescribed + ", названный в плане операций"));
  EXPECT_EQ(da_api_get(DaId::history_len), 0);
  EXPECT_EQ(device_.counters().writes, 0u);
}

TEST_F(EngineJournal, KeepsLabelsAndFreeSpace) {
  Plan({{DaId::cur_disk, Disk(0)},
        {DaId::find_interior, 23 * kCylinder},
        {DaId::create, 0},
        {DaId::label, da_encode_label(u"AB", resizer::FsType::kFat16)}});
  std::string journal;
  ASSERT_EQ(da_api_write_state(journal, true), kDone);
  EXPECT_THAT(journal, HasSubstr("label ebecaaaa"));
  EXPECT_THAT(PendingOperations(), ElementsAre(DaId::create));
  ASSERT_EQ(Read(journal), kDone) << journal;
  ASSERT_EQ(Commit(), DaError::kNone);
  da_api_set(DaId::id, Id(0, 4));
  EXPECT_EQ(da_api_get(DaId::begin), 21 * kCylinder);
  EXPECT_EQ(da_get_volume_label(), u"AB");
}

// Two disks with one first sector, as a clone and its original have: a plan for one of them is
// carried out on that one only, or on none.
class ClonedDisks : public EngineTest {
 protected:
  static constexpr uint32_t kCloneSignature = 0x0C10E000;
  const PartitionEntry partition_{2048, 40960, 0x06};

  explicit ClonedDisks(uint64_t second_size = 80 * kMiB) {
    for (const uint64_t size : {64 * kMiB, second_size}) {
      const support::Path image =
          machine_.scratch() / ("clone" + std::to_string(devices_.size()) + ".img");
      support::MakeDisk(image, size, kCloneSignature, {{partition_, VolumeType::kFat16, tree_}});
      devices_.push_back(&machine_.Attach(image));
    }
    Open();
  }

  // A plan that deletes the partition of the second disk, as the window keeps it.
  std::string PlanForSecond() {
    EXPECT_EQ(disks::SectorZeroCrc32(machine_.Disk(0)), disks::SectorZeroCrc32(machine_.Disk(1)));
    Plan({{DaId::id, Id(1, 1)}, {DaId::delete_, 0}});
    std::string journal;
    EXPECT_EQ(da_api_write_state(journal, false), kDone);
    return journal;
  }

  // The same with the second disk's lines first, where a machine that had it first would put them.
  std::string SecondFirst() {
    const std::string journal = PlanForSecond();
    const size_t first = journal.find("\ndisk ");
    const size_t second = journal.find("\ndisk ", first + 1);
    const size_t end = journal.find("\ntrace ", second);
    EXPECT_TRUE(first != journal.npos && second != journal.npos && end != journal.npos) << journal;
    return journal.substr(0, first) + journal.substr(second, end - second) +
           journal.substr(first, second - first) + journal.substr(end);
  }

  // The same made when another disk came before these two, and perhaps by an older program, which
  // kept no sizes.
  std::string WithOtherDisksBefore(bool with_sizes) {
    std::string journal = PlanForSecond();
    for (const auto& [from, to] :
         {std::pair{"\ndisk 2 ", "\ndisk 3 "}, {"\ndisk 1 ", "\ndisk 2 "}}) {
      const size_t at = journal.find(from);
      EXPECT_NE(at, journal.npos) << journal;
      if (at != journal.npos) journal.replace(at, std::string_view(from).size(), to);
    }
    for (size_t at = journal.find("\ndisk_sectors "); !with_sizes && at != journal.npos;
         at = journal.find("\ndisk_sectors ")) {
      journal.erase(at, journal.find('\n', at + 1) - at);
    }
    return journal;
  }

  // Changes only the second disk.
  void Carry(const std::string& journal) {
    const uint64_t first = Checksum(0);
    ErrorRef reason;
    ASSERT_EQ(da_api_read_state(journal.c_str(), reason), kDone) << journal << reason;
    ASSERT_EQ(Commit(), DaError::kNone);
    EXPECT_EQ(Checksum(0), first);
    EXPECT_THAT(Table(0), ElementsAre(partition_));
    EXPECT_THAT(Table(1), testing::Each(testing::Field(&PartitionEntry::size, 0)));
  }

  void Refuse(const std::string& journal) {
    ErrorRef reason;
    EXPECT_EQ(da_api_read_state(journal.c_str(), reason), kDiskNotFound) << journal;
    EXPECT_THAT(reason.GetText().ToUtf8(), HasSubstr("нельзя отличить от другого подключённого"));
    EXPECT_EQ(da_api_get(DaId::history_len), 0);
    EXPECT_EQ(Commit(), DaError::kNone);
    EXPECT_EQ(devices_[0]->counters().writes + devices_[1]->counters().writes, 0u);
  }

  std::vector<Device*> devices_;
};

class SameClones : public ClonedDisks {
 protected:
  SameClones() : ClonedDisks(64 * kMiB) {}
};

// The window keeps its operations' plans as journals, and a script keeps one.
TEST_F(ClonedDisks, APlanForTheSecondChangesOnlyTheSecond) { Carry(PlanForSecond()); }
TEST_F(SameClones, APlanForTheSecondChangesOnlyTheSecond) { Carry(PlanForSecond()); }

// Disks of different sizes are told apart wherever they are attached; disks alike in size too are
// known by their place.
TEST_F(ClonedDisks, APlanForTheSecondFindsItByItsSize) { Carry(SecondFirst()); }
TEST_F(ClonedDisks, APlanWithOtherDisksBeforeFindsTheSecondByItsSize) {
  Carry(WithOtherDisksBefore(true));
}
TEST_F(SameClones, APlanForTheSecondFindsItByItsPlace) { Carry(SecondFirst()); }

TEST_F(SameClones, APlanThatCannotTellThemApartIsRefusedAndSaysSo) {
  Refuse(WithOtherDisksBefore(true));
}
TEST_F(ClonedDisks, AnOlderPlanThatCannotTellThemApartIsRefused) {
  Refuse(WithOtherDisksBefore(false));
}

}  // namespace
