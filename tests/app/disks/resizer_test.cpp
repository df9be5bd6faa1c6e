/*
 * Checks the widget that shows a partition as a block inside its free region and lets the mouse
 * resize or move it. A drag becomes a request to the engine, the engine answers with an aligned
 * plan, and the widget must show that answer and not the raw mouse position. The tests therefore
 * compare the widget with the engine's properties after each drag, and confirm that planning alone
 * never reaches the disk.
 */
#include "app/disks/resizer.h"

#include <gmock/gmock.h>

#include "app/disks/da_app.h"
#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using support::VolumeType;

// 16065 sectors, the step in which the layouts below are given.
constexpr uint32_t kCylinder = 255 * 63;

// A FAT16 partition of 20 cylinders with 5 free before it and 35 after, in a resize context.
class Resizer : public testing::Test {
 protected:
  Resizer() {
    da_api_init();
    // In sectors the partition starts at 80325 and is 321300 long, on a disk of 963900.
    disk_ = &machine_.AddDisk(60 * uint64_t(kCylinder) * 512,
                              {{{5 * kCylinder, 20 * kCylinder, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
        }});
    ui_->Show();
  }
  ~Resizer() override {
    da_api_set(DaId::flush);
    ui_.reset();
  }

  CvDaResizer& Make(bool select = true) {
    if (select) {
      // The id has to be set before the context, which is opened for the selected partition. With
      // select false neither is set, and the widget starts with nothing to show.
      da_api_set(DaId::id, machine_.Partition(0, 1).Id());
      da_api_set(DaId::context);
    }
    resizer_ = new CvDaResizer(
        ui_->shell(), nullptr, 0,
        FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_RIGHT_HANDLE | FOLLOWBOX_MOVABLE | LAYOUT_FILL_X, {},
        UiPadding::all(2));
    resizer_->create();
    resizer_->position(20, 20, 600, resizer_->getDefaultHeight(600));
    ui_->RunToIdle();
    return *resizer_;
  }
  std::string Hash() { return support::OutputOf({"sha256sum", machine_.Image(0)}).substr(0, 64); }
  static uint32_t Engine(DaId id) { return da_api_get(id); }
  // The point `x` pixels into the resizer, half way down.
  GrPoint At(int x) {
    // x may lie outside the widget: the drags use this to pull a handle or the block past the
    // edge.
    const UiPoint point = resizer_->translateToRoot({x, resizer_->getHeight() / 2});
    return {point.x, point.y};
  }
  // Two pixels outside the box, where the handles are grabbed. The box is read anew on each call,
  // so the point follows the block after a drag.
  int Left() const { return resizer_->getBoxX() - 2; }
  int Right() const { return resizer_->getBoxX() + resizer_->getBoxWidth() + 2; }
  int Middle() const { return resizer_->getBoxX() + resizer_->getBoxWidth() / 2; }
  void ExpectTheEnginesPlace() {
    // The widget counts in sectors from the start of the free region: its total is the size of
    // that region, and end less start is the partition's full size.
    EXPECT_EQ(resizer_->getTotal(), Engine(DaId::free_size));
    EXPECT_EQ(resizer_->getEnd() - resizer_->getStart(), Engine(DaId::full_size));
    EXPECT_EQ(resizer_->getMinimumLength(), Engine(DaId::minimum));
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  CvDaResizer* resizer_ = nullptr;
};

TEST_F(Resizer, ShowsThePartitionWhereTheEnginePlansIt) {
  CvDaResizer& resizer = Make();
  ASSERT_NE(resizer.heldObject(), nullptr);
  EXPECT_TRUE(CvDaBrowser::isPartition(*resizer.heldObject()));
  ExpectTheEnginesPlace();
  EXPECT_EQ(resizer.getStart(), Engine(DaId::full_begin) - Engine(DaId::free_begin));
  EXPECT_EQ(resizer.blockColor(), CvDaBrowser::getColor(CvDaBrowser::COLOR_PRIMARY));
  ui_->Screenshot("resizer");
}

TEST_F(Resizer, DraggingAskTheEngineAndFollowsItsAnswer) {
  const std::string hash = Hash();
  CvDaResizer& resizer = Make();
  // The end to the far left: one sector is asked for, the engine gives its least.
  ui_->Drag(At(Right()), At(0));
  ExpectTheEnginesPlace();
  // The drag asked for less than the partition can shrink to, so the length stops at the minimum.
  EXPECT_EQ(resizer.getEnd() - resizer.getStart(), Engine(DaId::minimum));

  // The start to the right: the end stays.
  ui_->Drag(At(Right()), At(resizer.getWidth() - 5));
  // Taken after the block has been widened again, so that the start has room to move 60 pixels to
  // the right.
  const uint32_t end = resizer.getEnd();
  ui_->Drag(At(Left()), At(Left() + 60));
  ExpectTheEnginesPlace();
  EXPECT_GT(resizer.getStart(), 0u);
  // Where the engine's alignment lets it stay: never beyond, and within a cylinder a step.
  EXPECT_LE(resizer.getEnd(), end);
  EXPECT_GT(resizer.getEnd() + 8 * kCylinder, end);

  // The block to the far right: it ends where the region ends.
  ui_->MoveTo(At(Middle()).x, At(Middle()).y);
  // Press, moves and release are separate here so that the screenshot catches the block with the
  // button still held.
  ui_->ButtonDown();
  ui_->MoveTo(At(Middle() + 40).x, At(Middle()).y);
  ui_->Screenshot("resizer_dragging");
  ui_->MoveTo(At(resizer.getWidth() + 200).x, At(Middle()).y);
  ui_->ButtonUp();
  ExpectTheEnginesPlace();
  // The pointer went 200 pixels past the widget, yet the block stops at the region's end.
  EXPECT_EQ(resizer.getEnd(), resizer.getTotal());
  EXPECT_EQ(Engine(DaId::full_begin) + Engine(DaId::full_size),
            Engine(DaId::free_begin) + Engine(DaId::free_size));

  EXPECT_EQ(disk_->counters().writes, 0u);
  EXPECT_EQ(Hash(), hash);
}

TEST_F(Resizer, ANewColourRedrawsTheBlockInPlace) {
  CvDaResizer& resizer = Make();
  const uint32_t start = resizer.getStart(), end = resizer.getEnd();
  const UiColor primary = CvDaBrowser::getColor(CvDaBrowser::COLOR_PRIMARY);
  resizer.processPendingChanges(CvDaBrowser::UPDATE_COLORS);  // as the browser's broadcast brings
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, 0xFF102030);
  // setColor alone does not repaint the block; the new colour arrives with this update pass, and
  // the position must survive it.
  resizer.processPendingChanges(CvDaBrowser::UPDATE_COLORS);
  EXPECT_EQ(resizer.blockColor(), 0xFF102030u);
  EXPECT_EQ(resizer.getStart(), start);
  EXPECT_EQ(resizer.getEnd(), end);
  // Colours are static in CvDaBrowser and would carry over into later tests if they were not put
  // back.
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, primary);
}

TEST_F(Resizer, WithoutAPartitionNothingIsShownOrAsked) {
  CvDaResizer& resizer = Make(false);
  resizer.processPendingChanges(CvDaBrowser::UPDATE_COLORS | CvBrowser::UPDATE_RESELECT);
  EXPECT_EQ(resizer.heldObject(), nullptr);
  // Opaque black is the colour of a block that no partition has coloured.
  EXPECT_EQ(resizer.blockColor(), 0xFF000000u);
}

}  // namespace
