#include "app/disks/da_graph_view.h"

#include <gmock/gmock.h>

#include "app/disks/da_color_control.h"
#include "app/disks/da_lists.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "operations/model/regions.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using support::VolumeType;
using testing::ElementsAreArray;

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

// A region block of a given length, without a model object.
class Weighted : public CvDaGraphViewItem {
 public:
  Weighted(CvContainer* parent, uint64_t weight)
      : CvDaGraphViewItem(parent, std::make_unique<CvDaBrowserItem>()), weight_(weight) {}
  uint64_t sizeWeight() override { return weight_; }
  void paint(UiDC&, const UiRectangle&, UiRegion&) override {}

 private:
  uint64_t weight_;
};

struct LineCase {
  int width;
  std::vector<uint64_t> weights;
  std::vector<int> widths;
};

class LineLayout : public testing::TestWithParam<LineCase> {};

TEST_P(LineLayout, GivesEachRegionTheLeastWidthAndItsShareAndTheLastTheRest) {
  const LineCase& line_case = GetParam();
  CvDaGraphViewLine line;
  for (uint64_t weight : line_case.weights) new Weighted(&line, weight);
  line.position(0, 0, line_case.width, 40);
  line.layout();
  std::vector<int> widths;
  int x = 0;
  for (CvTerminal* block : line.children()) {
    EXPECT_EQ(block->getX(), x);
    widths.push_back(block->getWidth());
    x += block->getWidth();
  }
  EXPECT_THAT(widths, ElementsAreArray(line_case.widths));
}

// scale = (W - 24 n + 24) / S; every block but the last gets weight x scale + 24.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LineLayout,
    testing::Values(LineCase{600, {}, {}}, LineCase{600, {1000}, {600}},
                    LineCase{600, {1, 1000000}, {24, 576}},
                    LineCase{600, {100, 100, 200}, {24 + 138, 24 + 138, 600 - 324}},
                    // Regions of no length: 24 each, the last the rest.
                    LineCase{300, {0, 0, 0}, {24, 24, 252}},
                    // Past 2^31 sectors the sum stays exact.
                    LineCase{400, {3'000'000'000u, 1'000'000'000u}, {24 + 282, 94}}));

struct RoomCase {
  int room;
  std::vector<RegionRoom> regions;  // length, widths of ever fuller texts
  std::vector<int> widths;
};

class RegionRoomWidths : public testing::TestWithParam<RoomCase> {};

TEST_P(RegionRoomWidths, GiveEachBlockTheFullestTextsThatTheLineHolds) {
  const RoomCase& room_case = GetParam();
  EXPECT_THAT(daRegionWidths(room_case.regions, room_case.room),
              ElementsAreArray(room_case.widths));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RegionRoomWidths,
    testing::Values(
        // Shares wider than the texts: by length, as without texts.
        RoomCase{600, {{100, {50}}, {100, {50}}, {200, {50}}}, {156, 156, 288}},
        // A small region takes its texts' width; the others share what is left by length.
        RoomCase{600, {{1, {80}}, {1000, {}}, {3000, {}}}, {80, 142, 378}},
        // The sample disk on the page of dates: room for every block's label and size, and for
        // two captions with their letters, the narrower ones, but not for SYSTEM's too.
        RoomCase{
            212,
            {{204800, {56, 61, 86, 101}}, {204800, {56, 56, 71, 101}}, {243712, {56, 56, 73, 95}}},
            {66, 71, 74}},
        // The second step holds only the smaller raise; the others then share by length.
        RoomCase{150, {{100, {40, 120}}, {100, {40, 60}}, {100, {24}}}, {45, 60, 45}},
        // Too narrow even for the least widths.
        RoomCase{50, {{100, {100}}, {100, {100}}, {100, {100}}}, {24, 24, 24}},
        // Regions of no length get their texts' width.
        RoomCase{300, {{0, {40}}, {0, {30}}}, {40, 30}}));

TEST(UsedFill, IsTheUsedShareOfTheBlockInsideItsBorder) {
  EXPECT_EQ(daUsedFillWidth(1000, 500, 206), 100);
  EXPECT_EQ(daUsedFillWidth(1000, 0, 206), 200);
  EXPECT_EQ(daUsedFillWidth(1000, 1000, 206), 0);
  EXPECT_EQ(daUsedFillWidth(0, 0, 206), 0);
}

// One disk: an active primary FAT16 labelled DATA, free space, and a logical FAT16.
class DaGraphViewTest : public testing::Test {
 protected:
  explicit DaGraphViewTest(const char* label = "DATA") {
    da_api_init();
    support::PartitionContent data{{2048, 32768, 0x06, true}, VolumeType::kFat16};
    data.options = {"-n", label};
    disk_ = &machine_.AddDisk(
        64 * kMiB, {data, {{51200, 79872, 0x05}}, {{53248, 40960, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(DaOptions());
    browser_ = CvDaBrowser::create(ui_->app());
  }
  ~DaGraphViewTest() override {
    browser_ = nullptr;
    ui_.reset();
  }

  CvDaGraphView* MakeMap(uint32_t options = 0) {
    auto* map = new CvDaGraphView(ui_->shell(), browser_, LAYOUT_FILL | options);
    ui_->Show();
    return map;
  }
  static std::vector<CvDaGraphViewItem*> Regions(const CvDaGraphView& map) {
    std::vector<CvDaGraphViewItem*> regions;
    for (CvDaGraphViewItem* block : map.blocks()) {
      if (CvDaBrowser::isDiskSpace(*block->item())) regions.push_back(block);
    }
    return regions;
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
};

TEST_F(DaGraphViewTest, ShowsALinePerDiskWithItsHeaderAndABlockPerRegion) {
  CvDaGraphView* map = MakeMap();
  const std::vector<CvDaGraphViewItem*> blocks = map->blocks();
  ASSERT_EQ(blocks.size(), 5u);
  auto* header = dynamic_cast<CvDaGraphDiskItem*>(blocks[0]);
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->firstLine().empty());
  EXPECT_FALSE(header->secondLine().empty());
  EXPECT_EQ(header->getWidth(), CvDaGraphDiskItem::widestWidth());
  int x = header->getWidth();
  for (size_t index = 1; index < blocks.size(); ++index) {
    EXPECT_TRUE(CvDaBrowser::isPartition(*blocks[index]->item()) ||
                CvDaBrowser::isFreeSpace(*blocks[index]->item()));
    EXPECT_GE(blocks[index]->getWidth(), CvDaGraphHolderItem::kMinWidth);
    EXPECT_EQ(blocks[index]->getX(), x);
    x += blocks[index]->getWidth();
    EXPECT_EQ(blocks[index]->getHeight(), map->lineHeight());
  }
  EXPECT_EQ(x, map->getContentWidth());
  // The caption of the labelled partition, and a free region's tip.
  EXPECT_EQ(daPartitionCaption(*blocks[1]->item()), UiString(u"DATA (C:)"));
  EXPECT_THAT(blocks[2]->tooltipText().toUtf8(), testing::Not(testing::IsEmpty()));
  EXPECT_EQ(disk_->counters().writes, 0u);
}

// A chain whose EBR links back to itself ends there: the map and the partition table open at once
// and show what lies before it, and looking at the disk writes nothing.
TEST(DaGraphViewOfALoopedChain, ShowsThePartitionsBeforeTheLoop) {
  da_api_init();
  support::TestMachine machine;
  support::TestMachine::Device& disk =
      machine.AddDisk(64 * kMiB, {{{2048, 32768, 0x06}, VolumeType::kFat16},
                                  {{51200, 79872, 0x05}},
                                  {{53248, 40960, 0x06}, VolumeType::kFat16}});
  const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  support::WriteFileRange(machine.Image(0), 51200 * 512 + 446 + 16, self_link);
  support::TestUi ui(DaOptions());
  const auto browser = CvDaBrowser::create(ui.app());
  auto* map = new CvDaGraphView(ui.shell(), browser, LAYOUT_FILL);
  ui.Show();
  size_t partitions = 0;
  for (CvDaGraphViewItem* block : map->blocks()) {
    partitions += CvDaBrowser::isPartition(*block->item());
  }
  EXPECT_EQ(partitions, 2u);
  delete map;
  auto* table =
      new CvDaPartitionList(ui.shell(), browser, LAYOUT_FILL | CvDaPartitionList::DALIST_RECURSIVE);
  table->setViewStyle(VIEW_STYLE_DETAILS, false);
  ui.Show();
  EXPECT_EQ(disk.counters().writes, 0u);
}

// A map just wide enough for every block's fullest texts: the regions whose share by length would
// cut them get their width, and the line is still filled exactly.
TEST_F(DaGraphViewTest, ANarrowMapGivesEveryBlockTheWidthOfItsTexts) {
  CvDaGraphView* map = MakeMap();
  const std::vector<CvDaGraphViewItem*> blocks = map->blocks();
  ASSERT_GE(blocks.size(), 4u);
  const auto fullest = [](CvDaGraphViewItem* block) {
    const std::vector<int> widths = block->textWidths();
    return widths.empty() ? 0 : widths.back();
  };
  UiFont* font = map->itemFont();
  ASSERT_NE(font, nullptr);
  const auto width_of = [font](std::u16string_view text) {
    return font->getTextWidth(UiString(text)) + 16;
  };
  // The letter, the label and the caption, each over the size, then the size and type.
  const std::vector<int> data = blocks[1]->textWidths();
  ASSERT_EQ(data.size(), 4u);
  // The label alone keeps the letter, before the size on the line below.
  EXPECT_EQ(data[1], std::max({width_of(u"DATA"), width_of(u"C:  16 Мб"), data[0]}));
  EXPECT_EQ(data[2], std::max(width_of(u"DATA (C:)"), data[1]));
  EXPECT_GE(data[3], width_of(u"FAT16"));
  const std::vector<CvDaGraphViewItem*> regions = Regions(*map);
  int width = blocks.front()->getWidth() + 8;
  for (CvDaGraphViewItem* region : regions) width += fullest(region);
  map->position(0, 0, width, map->getHeight());
  map->layout();
  ASSERT_EQ(map->getContentWidth(), width);
  // By length alone some block would be narrower than its texts.
  uint64_t total = 0;
  for (CvDaGraphViewItem* region : regions) total += region->sizeWeight();
  const double scale =
      double(width - blocks.front()->getWidth() - 24 * int(regions.size())) / double(total);
  EXPECT_TRUE(std::ranges::any_of(regions, [&](CvDaGraphViewItem* region) {
    return double(region->sizeWeight()) * scale + 24 < fullest(region);
  }));
  int x = 0;
  for (CvDaGraphViewItem* block : blocks) {
    EXPECT_EQ(block->getX(), x);
    x += block->getWidth();
    if (block == blocks.front()) continue;
    EXPECT_GE(block->getWidth(), fullest(block)) << block->tooltipText().toUtf8();
  }
  EXPECT_EQ(x, width);
}

// The data partition with a label longer than its letter and size.
class DaGraphLongLabelTest : public DaGraphViewTest {
 protected:
  DaGraphLongLabelTest() : DaGraphViewTest("SYSTEMDISK") {}
};

// Where the caption does not fit, the label stands over the letter and the size.
TEST_F(DaGraphLongLabelTest, ABlockTooNarrowForItsCaptionKeepsItsLetterUnderTheLabel) {
  CvDaGraphView* map = MakeMap();
  const std::vector<CvDaGraphViewItem*> blocks = map->blocks();
  ASSERT_GE(blocks.size(), 4u);
  CvDaGraphViewItem* data = blocks[1];
  const std::vector<int> widths = data->textWidths();
  ASSERT_EQ(widths.size(), 4u);
  // The data block at the width of the label's step, the other blocks at their fullest.
  int width = blocks.front()->getWidth() + 8 + widths[1];
  for (CvDaGraphViewItem* region : Regions(*map)) {
    if (region != data) width += region->textWidths().back();
  }
  map->position(0, 0, width, map->getHeight());
  map->layout();
  ui_->RunToIdle();
  EXPECT_GE(data->getWidth(), widths[1]);
  EXPECT_LT(data->getWidth(), widths[2]);
  ui_->Screenshot("narrow_map_label_over_letter");
}

TEST_F(DaGraphViewTest, BlocksRenderOnceAndRepaintsCopyThem) {
  CvDaGraphView* map = MakeMap();
  const std::vector<CvDaGraphViewItem*> regions = Regions(*map);
  for (CvDaGraphViewItem* block : regions) EXPECT_EQ(block->renderCount(), 1);
  map->updateArea();
  ui_->RunToIdle();
  for (CvDaGraphViewItem* block : regions) EXPECT_EQ(block->renderCount(), 1);
  // The same colour keeps the rendering; a new height drops it.
  CvDaGraphViewItem& first = *regions[0];
  first.setColor(first.getColor());
  EXPECT_NE(first.cachedImage(), nullptr);
  first.position(first.getX(), first.getY() + 1, first.getWidth(), first.getHeight());
  EXPECT_NE(first.cachedImage(), nullptr);
  first.position(first.getX(), first.getY(), first.getWidth(), first.getHeight() - 1);
  EXPECT_EQ(first.cachedImage(), nullptr);
}

TEST_F(DaGraphViewTest, APickedColourRecoloursEveryMapAndTheOtherLegend) {
  auto* frame = new UiVerticalFrame(ui_->shell(), LAYOUT_FILL);
  auto* first = new CvDaGraphView(frame, browser_, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  const auto other_browser = CvDaBrowser::create(ui_->app());
  auto* second = new CvDaGraphView(frame, other_browser, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  first->setHeight(first->lineHeight());
  second->setHeight(second->lineHeight());
  auto* legend = new CvDaColorControl(frame, browser_, CvDaBrowser::COLOR_UNALLOC);
  auto* other_legend = new CvDaColorControl(frame, other_browser, CvDaBrowser::COLOR_UNALLOC);
  ui_->Show();
  const UiColor before = CvDaBrowser::getColor(CvDaBrowser::COLOR_UNALLOC);
  constexpr UiColor kPicked = 0xFF2040A0;
  legend->handle(legend->well(), uiSelector(SEL_COMMAND, CvDaColorControl::ID_WELL),
                 uiToData(static_cast<intptr_t>(kPicked)));
  ui_->RunToIdle();
  for (CvDaGraphView* map : {first, second}) {
    for (CvDaGraphViewItem* block : Regions(*map)) {
      if (!CvDaBrowser::isFreeSpace(*block->item())) continue;
      EXPECT_EQ(block->getColor(), kPicked);
      // The type bar, read back from the screen at depth 24.
      const UiPoint inside = map->contentToWindow({block->getX() + block->getWidth() / 2, 8});
      EXPECT_EQ(ui_->ColorAt(*map, inside), kPicked);
    }
  }
  EXPECT_EQ(other_legend->well()->getRGBA(), kPicked);
  EXPECT_EQ(ui_->app()->getRegistry()->readColorEntry(u"SETTINGS", u"COLOR_UNALLOC", 7), 7u);
  CvDaBrowser::setColor(CvDaBrowser::COLOR_UNALLOC, before);
}

TEST_F(DaGraphViewTest, ArrowsPassDisabledBlocksAndSpacePicksTheCurrentOne) {
  CvDaGraphView* map = MakeMap();
  // Free space may not be chosen.
  browser_->setDisabledKind(static_cast<int>(DaProcessor::HolderType::kFreeSpace), false, true);
  ui_->RunToIdle();
  map->setFocus();
  ui_->Press(Key::kRight);
  ASSERT_NE(map->currentItem(), nullptr);
  EXPECT_TRUE(CvDaBrowser::isPrimary(*map->currentItem()));
  ui_->Press(Key::kRight);
  ASSERT_NE(map->currentItem(), nullptr);
  EXPECT_TRUE(CvDaBrowser::isPartition(*map->currentItem()));
  EXPECT_FALSE(CvDaBrowser::isPrimary(*map->currentItem()));
  ui_->Press(Key::kSpace);
  EXPECT_TRUE(browser_->isSelected(*map->currentItem()));
  // The selected block carries the stripe, drawn over its copy.
  CvDaGraphViewItem* current = nullptr;
  for (CvDaGraphViewItem* block : Regions(*map)) {
    if (block->item()->isSame(*map->currentItem())) current = block;
  }
  ASSERT_NE(current, nullptr);
  const UiPoint stripe = map->contentToWindow(
      {current->getX() + current->getWidth() / 2, current->getY() + current->getHeight() - 3});
  EXPECT_EQ(ui_->ColorAt(*map, stripe), UiColor(0xFF1A20D8));
  EXPECT_EQ(disk_->counters().writes, 0u);
}

TEST_F(DaGraphViewTest, ThePiecesAreDecodedOnceForAllMaps) {
  const int decoded = CvDaBaseGraphView::decodeCount();
  CvDaGraphView* first = MakeMap();
  auto* second = new CvDaGraphView(ui_->shell(), browser_, 0);
  second->create();
  EXPECT_EQ(CvDaBaseGraphView::decodeCount(), decoded + 1);
  first->destroy();
  EXPECT_NE(CvDaBaseGraphView::piece(PIECE_REGION), nullptr);
  second->destroy();
  second->destroy();
  EXPECT_EQ(CvDaBaseGraphView::piece(PIECE_REGION), nullptr);
  // A view that was never created gives nothing back.
  delete new CvDaGraphView(ui_->shell(), browser_, 0);
  second->create();
  EXPECT_EQ(CvDaBaseGraphView::decodeCount(), decoded + 2);
  delete first;
  // Deleted while created, it gives its share back: the next application's maps decode their own.
  delete second;
  EXPECT_EQ(CvDaBaseGraphView::piece(PIECE_REGION), nullptr);
}

// The pieces set the blocks' layout: their sizes, and whether they have alpha, are fixed.
TEST_F(DaGraphViewTest, PiecesHaveTheirSizesColourTypesAndOptions) {
  struct PieceCase {
    int piece, width, height, color_type;
    uint32_t options;
  };
  constexpr int kRgb = 2, kPalette = 3, kRgba = 6;
  const std::vector<PieceCase> cases{
      {PIECE_REGION, 60, 116, kRgb, 0x1C},   {PIECE_DOT, 9, 9, kRgba, 0x2C},
      {PIECE_ERROR, 12, 12, kRgba, 0x0C},    {PIECE_CROSS, 14, 12, kRgba, 0x0C},
      {PIECE_CHECK, 13, 13, kRgba, 0x0C},    {PIECE_USED, 9, 30, kRgb, 0x1C},
      {PIECE_GLOSS, 9, 18, kRgba, 0x0C},     {PIECE_DISK, 60, 174, kRgb, 0x1C},
      {PIECE_STRIPE, 60, 4, kPalette, 0x14},
  };
  CvDaGraphView* map = MakeMap();
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.piece);
    const std::span<const uint8_t> png = CvDaBaseGraphView::pieceData(c.piece);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], c.color_type);  // the colour type of the header chunk
    const support::Path file = machine_.scratch() / ("piece" + std::to_string(c.piece) + ".png");
    support::WriteFile(file, png);
    EXPECT_TRUE(support::CommandSucceeds({"pngcheck", file}));
    const UiImage* image = CvDaBaseGraphView::piece(c.piece);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.width);
    EXPECT_EQ(image->getHeight(), c.height);
    EXPECT_EQ(image->getOptions() & 0x3C, c.options);
  }
  map->destroy();
  delete map;
}

}  // namespace

namespace {

class DaGraphViewKeys : public DaGraphViewTest {};

TEST_F(DaGraphViewKeys, ScrollByPagesWithTheOptionAndLeaveSpaceWithControlAlone) {
  // Short, so that the lines do not fit and the map scrolls.
  auto* map =
      new CvDaGraphView(ui_->shell(), browser_,
                        CvDaGraphView::DAGRAPH_KEYS_SCROLL | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  map->setWidth(300);
  map->setHeight(40);
  ui_->Show();
  map->setFocus();
  const CvBrowserItem* before = map->currentItem();
  ui_->Press(Key::kDown);
  const UiPoint after_down = map->getPosition();
  map->UiScrollArea::setPosition(0, 0);
  ui_->Press(Key::kPageDown);
  EXPECT_EQ(map->getPosition(), after_down);
  EXPECT_LT(after_down.y, 0);
  // Arrows scroll, so the current block stays.
  EXPECT_EQ(map->currentItem(), before);

  // Space with Control, and no command 66 to run: not taken.
  UiEvent event;
  event.code = ' ';
  event.state = 0x4;
  EXPECT_EQ(map->handle(map, uiSelector(SEL_KEYPRESS, 0), &event), 0);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

}  // namespace
