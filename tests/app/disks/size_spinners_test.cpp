#include "app/disks/size_spinners.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "app/disks/resizer.h"
#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "gui/lists/text_field.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using support::VolumeType;

constexpr uint32_t kSector = 512;
constexpr uint32_t kCylinder = 255 * 63;

// One FAT16 partition of 40 cylinders behind 10 free ones and before free space, open in a resize
// context of the engine.
class SizeSpinners : public testing::Test {
 protected:
  SizeSpinners() {
    da_api_init();
    disk_ = &machine_.AddDisk(120 * kCylinder * uint64_t(kSector),
                              {{{10 * kCylinder, 40 * kCylinder, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
    da_api_set(DaId::id, machine_.Partition(0, 1).Id());
    da_api_set(DaId::context);
  }
  ~SizeSpinners() override {
    da_api_set(DaId::context_none);
    ui_.reset();
  }

  template <class Spinner, class... Args>
  Spinner* Make(Args... args) {
    auto* spinner = new Spinner(ui_->shell(), 10, args...);
    spinner->create();
    return spinner;
  }
  static uint32_t Engine(DaId id) { return da_api_get(id); }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
};

TEST_F(SizeSpinners, ASizeSpinnerInBytesTalksToTheEngineInSectors) {
  ASSERT_NE(Engine(DaId::is_context_filled), 0u);
  auto* spinner = Make<CvSpinnerDA>(DaId::size, DaId::full_size, nullptr, 0, SPINNER_SIZE);
  EXPECT_EQ(spinner->getValue(), int64_t(Engine(DaId::full_size)) * kSector);
  EXPECT_EQ(spinner->getMinimum(), int64_t(Engine(DaId::minimum)) * kSector);
  EXPECT_EQ(spinner->getMaximum(), int64_t(Engine(DaId::maximum)) * kSector);
  const int64_t wanted = 30 * int64_t(kCylinder) * kSector;
  spinner->setValue(wanted);
  EXPECT_EQ(Engine(DaId::size), 30 * kCylinder);
  EXPECT_EQ(spinner->getValue(), int64_t(Engine(DaId::full_size)) * kSector);
  spinner->setValue(INT64_MAX);  // clamped to the engine's maximum, which the engine aligns
  EXPECT_LE(Engine(DaId::size), Engine(DaId::maximum));
  EXPECT_GT(Engine(DaId::size), Engine(DaId::maximum) - kCylinder);
  spinner->setValue(0);
  EXPECT_GE(Engine(DaId::size), Engine(DaId::minimum));
  EXPECT_LT(Engine(DaId::size), Engine(DaId::minimum) + kCylinder);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(SizeSpinners, ATypedSizeGoesToTheEngineAndNotToTheDisk) {
  auto* spinner = Make<CvSpinnerDA>(DaId::size, DaId::full_size, nullptr, 0, SPINNER_SIZE);
  spinner->processPendingChanges(~0u);
  ui_->Click(*spinner->getField());
  ui_->Press({platform::Key::kLeftControl, platform::Key::kA});
  ui_->Type(u"200 Мб");
  ui_->Press(platform::Key::kEnter);
  const uint64_t wanted = 200 * kMiB / kSector;
  // The engine rounds to whole cylinders and keeps its own slack; the 40 cylinders are gone.
  EXPECT_NEAR(double(Engine(DaId::full_size)), double(wanted), 2.0 * kCylinder);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(SizeSpinners, WithoutAPropertyToSetTheSpinnerIsDisabled) {
  auto* spinner = Make<CvSpinnerDA>(DaId::unknown, DaId::full_size, nullptr, 0, 0u);
  EXPECT_FALSE(spinner->isEnabled());
  EXPECT_EQ(spinner->getMaximum(), 0x7FFFFFFF);
  EXPECT_EQ(spinner->getMinimum(), 0);
}

TEST_F(SizeSpinners, TheFreeSpaceSpinnersMoveThePartitionInsideItsRegion) {
  auto* before = Make<CvSpinnerDAFreeBefore>(nullptr, 0, SPINNER_SIZE);
  auto* after = Make<CvSpinnerDAFreeAfter>(nullptr, 0, SPINNER_SIZE);
  const uint32_t free_begin = Engine(DaId::free_begin);
  const uint32_t free_end = free_begin + Engine(DaId::free_size);
  const uint32_t size = Engine(DaId::full_size);
  EXPECT_EQ(before->getValue(), int64_t(Engine(DaId::full_begin) - free_begin) * kSector);
  EXPECT_EQ(after->getValue(), int64_t(free_end - Engine(DaId::full_begin) - size) * kSector);

  // A gap goes up to the next cylinder's boundary, never down: the one that gives exactly the gap
  // asked for, and the next one for a sector more.
  const int64_t to_twenty = int64_t(20 * kCylinder - free_begin) * kSector;
  before->setValue(to_twenty);
  EXPECT_EQ(Engine(DaId::full_begin), 20 * kCylinder);
  before->setValue(to_twenty + kSector);
  EXPECT_EQ(Engine(DaId::full_begin), 21 * kCylinder);
  before->setValue(to_twenty - int64_t(kCylinder - 1) * kSector);
  EXPECT_EQ(Engine(DaId::full_begin), 20 * kCylinder);

  before->setValue(-5);  // to the start of the region, as far as the engine's alignment allows
  EXPECT_EQ(Engine(DaId::begin), free_begin);
  EXPECT_EQ(before->getValue(), before->getMinimum());
  EXPECT_LT(Engine(DaId::full_begin), free_begin + kCylinder);
  EXPECT_EQ(after->getValue(), after->getMaximum());

  after->setValue(int64_t(free_end) * kSector);  // more than the whole slack
  EXPECT_EQ(Engine(DaId::begin), free_begin);
  EXPECT_EQ(before->getValue(), before->getMinimum());

  after->setValue(0);  // against the end of the region
  EXPECT_EQ(Engine(DaId::full_begin) + Engine(DaId::full_size), free_end);
  EXPECT_EQ(after->getValue(), 0);
  EXPECT_EQ(before->getValue(), before->getMaximum());
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(SizeSpinners, TheLimitOfTheFreeSpaceBeforeIsProbedAgainOnlyWhenTheKindOrStartChanges) {
  auto* before = Make<CvSpinnerDAFreeBefore>(nullptr, 0, SPINNER_SIZE);
  auto* size = Make<CvSpinnerDA>(DaId::size, DaId::full_size, nullptr, 0, SPINNER_SIZE);
  const int64_t minimum = before->getMinimum();
  const uint32_t begin = Engine(DaId::full_begin);
  EXPECT_EQ(Engine(DaId::full_begin), begin);  // the probe put the partition back
  size->setValue(size->getValue() / 2);
  EXPECT_EQ(before->getMinimum(), minimum);
  EXPECT_EQ(Engine(DaId::full_begin), begin);

  // A logical partition keeps a track of its region for its own table.
  da_api_set(DaId::primary, 0u);
  ASSERT_EQ(Engine(DaId::primary), 0u);
  const uint32_t logical_begin = Engine(DaId::full_begin);
  const int64_t logical = before->getMinimum();
  EXPECT_GT(logical, minimum);
  EXPECT_LE(logical, int64_t(kCylinder) * kSector);
  EXPECT_EQ(Engine(DaId::full_begin), logical_begin);
}

TEST_F(SizeSpinners, TheUpdateShowsTheTextOnlyWhileTheContextIsFilled) {
  auto* spinner = Make<CvSpinnerDA>(DaId::size, DaId::full_size, nullptr, 0,
                                    SPINNER_SIZE | SPINNER_BY_CYLINDERS);
  spinner->processPendingChanges(~0u);
  const UiString shown = spinner->getField()->getText();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(spinner->getIncrement(), int64_t(kCylinder) * kSector);
  spinner->setValue(spinner->getMaximum());
  da_api_set(DaId::flush);  // under tmp 1 the context is dropped
  ASSERT_EQ(Engine(DaId::is_context_filled), 0u);
  spinner->getField()->setText(u"typed");
  spinner->processPendingChanges(~0u);
  EXPECT_EQ(spinner->getField()->getText(), UiString(u"typed"));
}

// The spinners and the resizer together, driven by keys and the mouse as a user would: the plan
// changes, the image does not.
TEST_F(SizeSpinners, TypingAndDraggingChangeThePlanAndNoByteOfTheDisk) {
  const auto hash = [&] {
    return support::OutputOf({"sha256sum", machine_.Image(0)}).substr(0, 64);
  };
  const std::string before = hash();
  auto* size = Make<CvSpinnerDA>(DaId::size, DaId::full_size, nullptr, 0, SPINNER_SIZE);
  auto* free_before = Make<CvSpinnerDAFreeBefore>(nullptr, 0, SPINNER_SIZE);
  size->position(10, 10, 200, size->getDefaultHeight(200));
  free_before->position(10, 50, 200, free_before->getDefaultHeight(200));
  auto* resizer = new CvDaResizer(
      ui_->shell(), nullptr, 0,
      FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE | FOLLOWBOX_MOVABLE | LAYOUT_FILL_X, {},
      UiPadding::all(2));
  resizer->create();
  resizer->position(10, 100, 380, resizer->getDefaultHeight(380));
  ui_->RunToIdle();

  ui_->Click(*size->getField());
  ui_->Press({platform::Key::kLeftControl, platform::Key::kA});
  ui_->Type(u"100 Мб");
  ui_->Press(platform::Key::kEnter);
  EXPECT_NEAR(double(Engine(DaId::full_size)), double(100 * kMiB / kSector), 2.0 * kCylinder);
  ui_->Click(*free_before->getField());
  ui_->Press({platform::Key::kLeftControl, platform::Key::kA});
  ui_->Type(u"50 Мб");
  ui_->Press(platform::Key::kEnter);
  EXPECT_NEAR(double(Engine(DaId::full_begin) - Engine(DaId::free_begin)),
              double(50 * kMiB / kSector), 2.0 * kCylinder);

  // The block dragged to the far right of its region.
  const auto at = [&](int x) {
    const UiPoint point = resizer->translateToRoot({x, resizer->getHeight() / 2});
    return GrPoint{point.x, point.y};
  };
  resizer->processPendingChanges(~0u);
  const int middle = resizer->getBoxX() + resizer->getBoxWidth() / 2;
  ui_->Drag(at(middle), at(resizer->getWidth() + 100));
  EXPECT_EQ(Engine(DaId::full_begin) + Engine(DaId::full_size),
            Engine(DaId::free_begin) + Engine(DaId::free_size));
  // No one tells the spinners of the drag: they read the engine again at the update pass.
  ui_->RunToIdle();
  const int64_t gap = int64_t(Engine(DaId::full_begin) - Engine(DaId::free_begin)) * kSector;
  EXPECT_GT(gap, 50 * int64_t(kMiB));
  EXPECT_EQ(free_before->getField()->getText(), free_before->formatValue(gap));
  EXPECT_EQ(size->getField()->getText(),
            size->formatValue(int64_t(Engine(DaId::full_size)) * kSector));
  ui_->Screenshot("spinners_and_resizer");

  // The block dragged back to the left: the text follows again.
  resizer->processPendingChanges(~0u);
  const int moved = resizer->getBoxX() + resizer->getBoxWidth() / 2;
  ui_->Drag(at(moved), at(moved - resizer->getWidth() / 4));
  ui_->RunToIdle();
  const int64_t back = int64_t(Engine(DaId::full_begin) - Engine(DaId::free_begin)) * kSector;
  EXPECT_LT(back, gap);
  EXPECT_EQ(free_before->getField()->getText(), free_before->formatValue(back));

  EXPECT_EQ(disk_->counters().writes, 0u);
  EXPECT_EQ(hash(), before);
}

}  // namespace
