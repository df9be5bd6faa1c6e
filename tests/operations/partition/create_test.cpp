/*
 * Sets a new partition's place, size and label through the controls, then reads the disk image
 * back to see that the partition made is the one they showed. The fixture selects the free room
 * behind one existing partition. Each test then has the operation choose a file system from
 * Choices before it records a step, and execution comes last.
 */
#include "operations/partition/create.h"

#include "operations/engine_fixture.h"

namespace DaProcessor {
namespace {

using resizer::FsType;

struct Choices : FileSystemChoices {
  std::vector<FsType> Items() override { return items; }
  FsType Current() override { return current; }
  bool Accepts(FsType type) override { return type != FsType::kExt2; }

  // kXfs is both current and accepted, yet kFat32 is what gets made; with kXfs and kExt2 alone
  // there is no choice at all.
  std::vector<FsType> items = {FsType::kFat32, FsType::kFat16, FsType::kXfs, FsType::kExt2};
  FsType current = FsType::kXfs;
};

class CreatePartition : public EngineFixture {
 protected:
  CreatePartition() {
    machine_.AddDisk(30 * kCylinderBytes, {{{kTrack, 10 * kCylinder - kTrack, 0x83, true}}});
    OpenEngine();
    FindDiskByNumber(1)->Select();
    // A sector within the free room, which spans cylinders 10 to 30.
    da_api_set(DaId::find_interior, 15 * kCylinder);
  }

  Processor::Control& Control(Create::ControlId id) { return *create_->GetControl(id); }

  std::vector<double> CylindersShown() {
    return {Control(Create::kSpaceBefore).GetValue() / kCylinderBytes,
            Control(Create::kSize).GetValue() / kCylinderBytes,
            Control(Create::kSpaceAfter).GetValue() / kCylinderBytes};
  }

  Choices choices_;
  // Built before the constructor's body adds the disk, and declared after choices_, which it
  // needs.
  const AutoRef<Create> create_ = MakeRef<Create>(choices_);
};

TEST_F(CreatePartition, MakesWhatTheControlsShow) {
  using testing::ElementsAre;
  ASSERT_TRUE(create_->ChooseFileSystem());
  EXPECT_THAT(CylindersShown(), ElementsAre(0, 20, 0));
  EXPECT_FALSE(Control(Create::kSize).CanStepUp());

  EXPECT_EQ(Control(Create::kSize).GetText(), u"156.9 Мб");
  Control(Create::kSize).SetText("0");
  EXPECT_FALSE(Control(Create::kSize).CanStepDown());
  // 20 cylinders read as 156.9 Мб, so 78 Мб comes to 10 of them.
  Control(Create::kSize).SetText("78");
  EXPECT_THAT(CylindersShown(), ElementsAre(0, 10, 10));
  EXPECT_FALSE(Control(Create::kSpaceBefore).CanStepDown());
  // With no space after, the space before rises to 10. Stepping it down gives 9, 10, 1, and
  // stepping the size down gives 9, 9, 2.
  Control(Create::kSpaceAfter).SetText("0");
  EXPECT_FALSE(Control(Create::kSpaceBefore).CanStepUp());
  Control(Create::kSpaceBefore).StepDown();
  Control(Create::kSize).StepDown();
  EXPECT_THAT(CylindersShown(), ElementsAre(9, 9, 2));

  EXPECT_EQ(Control(Create::kLabel).MaxLength(), 11);
  Control(Create::kLabel).SetText("FRESH");
  EXPECT_EQ(Control(Create::kLabel).GetText(), u"FRESH");
  EXPECT_EQ(da_api_get(DaId::history_len), 0);

  ASSERT_TRUE(create_->RecordCreateStep());
  ASSERT_TRUE(create_->Execute(nullptr));
  EXPECT_EQ(create_->GetResult(nullptr), BatchResult::kSucceeded);
  create_->Finish();

  const PartitionEntry made = support::ReadPartitionTable(machine_.Image(0)).back();
  // The free room begins at cylinder 10 and 9 cylinders are left before the partition, hence 19.
  EXPECT_EQ(made, Cylinders(19, 9, 0x0B));
  EXPECT_TRUE(PartitionHolds(machine_.Image(0), made, VolumeType::kFat32, {}));
  EXPECT_THAT(LabelOf(made), testing::HasSubstr("FRESH"));
}

TEST_F(CreatePartition, RecordsNothingWhenNoFileSystemFits) {
  choices_.items = {FsType::kXfs, FsType::kExt2};
  EXPECT_FALSE(create_->ChooseFileSystem());
  EXPECT_FALSE(create_->RecordCreateStep());
  EXPECT_EQ(da_api_get(DaId::history_len), 0);
}

}  // namespace
}  // namespace DaProcessor
