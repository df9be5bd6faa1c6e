/*
 * Checks which file system types the resize choice offers for a partition and how a click changes
 * the chosen type. Show selects a partition in the engine, puts a fresh control into the test
 * shell and returns it; Shown then reads back the types whose buttons are visible. The selection
 * is set before the control is built, and a click is expected to change the control alone, not the
 * engine's planned type. The family test at the end needs neither disk nor window, as it asks the
 * static rule directly.
 */
#include "app/disks/fs_choice.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "gui/editor/text.h"
#include "gui/widgets/mark_buttons.h"
#include "support/machine/test_machine.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"
#include "texts/disk_sheets.h"

namespace {

using resizer::FsType;

class FsChoice : public testing::Test {
 protected:
  FsChoice() {
    da_api_init();
    machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    // Partition bounds are in sectors and the disk size is in bytes, hence the factor 512 in the
    // size alone. The partition starts at sector 160650 and is 642600 sectors long.
    constexpr uint64_t kCylinder = 255 * 63;
    machine_.AddDisk(120 * kCylinder * 512,
                     {{{10 * kCylinder, 40 * kCylinder, 0x06}, support::VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
  }
  ~FsChoice() override { ui_.reset(); }

  // The choice for a resize of the partition, whose own type is the planned one.
  CvResizeParamsFS* Show(size_t drive, uint32_t number) {
    ui_->Show();  // opens the engine
    da_api_set(DaId::id, machine_.Partition(drive, number).Id());
    da_api_set(DaId::context);
    // A second call in one test, as with partitions 2 and 5, deletes the control of the first, so
    // a returned pointer holds only until the next call.
    if (control_) {
      control_->destroy();
      delete control_;
    }
    control_ = new CvResizeParamsFS(ui_->shell(), nullptr, 0, LAYOUT_FILL);
    control_->create();
    ui_->RunToIdle();
    return control_;
  }
  static std::vector<FsType> Shown(const CvResizeParamsFS& control) {
    std::vector<FsType> shown;
    // Types come out by their numeric value, which is why ext3 is expected ahead of ext2.
    for (uint32_t type = 0; type < resizer::kFsTypeCount; ++type) {
      if (control.button(FsType(type))->shown()) shown.push_back(FsType(type));
    }
    return shown;
  }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  CvResizeParamsFS* control_ = nullptr;
};

TEST_F(FsChoice, AFatPartitionMayBecomeEitherFat) {
  CvResizeParamsFS* control = Show(1, 1);
  ASSERT_EQ(da_api_get(DaId::desired_fs).As<FsType>(), FsType::kFat16);
  EXPECT_THAT(Shown(*control), testing::ElementsAre(FsType::kFat16, FsType::kFat32));
  EXPECT_EQ(control->chosenFsType(), FsType::kFat16);
  EXPECT_EQ(control->button(FsType::kFat16)->getCheck(), CHECK_ON);
  EXPECT_EQ(control->description()->getText(), UiString(texts::kFsAboutFat16));
  ui_->Screenshot("fs_choice");

  ui_->Click(*control->button(FsType::kFat32));
  EXPECT_EQ(control->chosenFsType(), FsType::kFat32);
  EXPECT_EQ(control->button(FsType::kFat16)->getCheck(), CHECK_OFF);
  EXPECT_EQ(control->description()->getText(), UiString(texts::kFsAboutFat32));
  ui_->Click(*control->button(FsType::kFat32));  // again: it stays chosen
  EXPECT_EQ(control->button(FsType::kFat32)->getCheck(), CHECK_ON);
  control->processPendingChanges(~0u);
  EXPECT_EQ(control->chosenFsType(), FsType::kFat32);
  EXPECT_EQ(da_api_get(DaId::desired_fs).As<FsType>(), FsType::kFat16);  // the wizard plans it
}

TEST_F(FsChoice, NtfsAndExt3AreOfferedInTheirFamilies) {
  EXPECT_THAT(Shown(*Show(0, 2)), testing::ElementsAre(FsType::kNtfs));
  EXPECT_THAT(Shown(*Show(0, 5)), testing::ElementsAre(FsType::kExt3, FsType::kExt2));
}

TEST(FsChoiceFamilies, TypesWithoutARelativeOfferNothingButThemselvesOrNothing) {
  for (FsType planned : {FsType::kReiser4, FsType::kXfs, FsType::kHpfs}) {
    // The loop also reaches the planned type itself, so these three are not even compatible with
    // themselves, unlike swap below.
    for (uint32_t type = 0; type < resizer::kFsTypeCount; ++type) {
      EXPECT_FALSE(CvResizeParamsFS::compatible(planned, FsType(type)));
    }
  }
  EXPECT_TRUE(CvResizeParamsFS::compatible(FsType::kLinuxSwap, FsType::kLinuxSwap));
  EXPECT_FALSE(CvResizeParamsFS::compatible(FsType::kNtfs, FsType::kFat32));
}

}  // namespace
