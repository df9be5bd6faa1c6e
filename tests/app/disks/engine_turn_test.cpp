#include "app/disks/engine_turn.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/disk_preview.h"
#include "engine/core/da_api.h"
#include "engine/core/da_hooks.h"
#include "gui/application/application.h"
#include "gui/widgets/line_frames.h"
#include "runtime/scheduler/scheduler.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using support::VolumeType;

// Counts the engine calls that the GUI thread makes while the watch is on.
std::atomic<bool> watching{false};
std::thread::id gui_thread;
std::atomic<int> gui_calls{0};
void CountGuiCall() {
  if (watching && std::this_thread::get_id() == gui_thread) ++gui_calls;
}

size_t Rows(const CvBrowserView& list) {
  size_t rows = 0;
  for (CvBrowserViewGroup* group : list.groups()) {
    for (CvTerminal* child : group->children())
      rows += dynamic_cast<CvBrowserViewItem*>(child) != nullptr;
  }
  return rows;
}

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

// While the worker has the engine, the GUI thread does this at each key that the map hears first:
// a change notice from the browser, a colour picked in the legend and a repaint of every view.
struct KeySpy : UiObject {
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_KEYPRESS) return 0;
    keys_while_elsewhere += daEngineElsewhere(legend->getApp());
    if (++keys == 1) {
      browser->requestUpdate(CvBrowser::UPDATE_ALL);
      legend->handle(legend->well(), uiSelector(SEL_COMMAND, CvDaColorControl::ID_WELL),
                     uiToData(static_cast<intptr_t>(picked)));
      for (UiWindow* view : views) view->updateArea();
    }
    return 0;
  }
  std::atomic<int> keys{0};
  int keys_while_elsewhere = 0;
  CvDaBrowser* browser = nullptr;
  CvDaColorControl* legend = nullptr;
  std::vector<UiWindow*> views;
  UiColor picked = 0;
};

class EngineTurn : public testing::Test {
 protected:
  EngineTurn() {
    da_api_init();
    support::PartitionContent data{{2048, 32768, 0x06, true}, VolumeType::kFat16};
    disk_ = &machine_.AddDisk(
        64 * kMiB, {data, {{51200, 79872, 0x05}}, {{53248, 40960, 0x06}, VolumeType::kFat16}});
    ui_ = std::make_unique<support::TestUi>(DaOptions());
    browser_ = CvDaBrowser::create(ui_->app());
    gui_thread = std::this_thread::get_id();
    da_api_set_entry_hook(CountGuiCall);
  }
  ~EngineTurn() override {
    da_api_set_entry_hook(nullptr);
    watching = false;
    browser_ = nullptr;
    ui_.reset();
  }

  support::TestMachine machine_;
  support::TestMachine::Device* disk_ = nullptr;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
};

// Keys, a repaint and a change notice reach the map, the lists, the preview and the legend while a
// worker has the engine: none of them calls the engine, and what they kept is done after it.
TEST_F(EngineTurn, DiskViewsLeaveTheEngineToTheWorkerAndCatchUpAfterIt) {
  auto* frame = new UiVerticalFrame(ui_->shell(), LAYOUT_FILL);
  auto* map = new CvDaGraphView(frame, browser_, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  map->setHeight(map->lineHeight());
  auto* partitions = new CvDaPartitionList(
      frame, browser_, CvDaPartitionList::DALIST_RECURSIVE | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  partitions->setHeight(120);
  auto* disks = new CvDaDiskList(frame, browser_, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  disks->setHeight(80);
  // Drawn as the pages draw them.
  partitions->addViewStyle(VIEW_STYLE_DETAILS);
  disks->addViewStyle(VIEW_STYLE_DETAILS);
  auto* pane = new UiVerticalFrame(frame, LAYOUT_FILL);
  auto* preview = new CvDaPreviewPanel(pane, browser_.get(), LAYOUT_FILL);
  auto* legend = new CvDaColorControl(frame, browser_, CvDaBrowser::COLOR_UNALLOC);
  ui_->Show();
  ui_->RunToIdle();
  const size_t rows = Rows(*partitions);
  ASSERT_GT(rows, 0u);

  const UiColor before = CvDaBrowser::getColor(CvDaBrowser::COLOR_UNALLOC);
  KeySpy spy;
  spy.browser = browser_.get();
  spy.legend = legend;
  spy.views = {map, partitions, disks, preview, legend};
  spy.picked = 0xFF2040A0;
  map->setTarget(&spy);
  map->setFocus();
  ui_->RunToIdle();
  const std::unique_ptr<CvBrowserItem> current = cvClone(map->currentItem());

  ui_->AfterInput(nullptr);  // the keys wait for the loop that waits for the worker
  ui_->Press(Key::kRight);
  ui_->Press(Key::kSpace);
  ui_->Press(Key::kDelete);
  auto* app = static_cast<UiCorvaneApp*>(ui_->app());
  watching = true;
  app->runOnWorker([&] {
    (void)da_api_get(DaId::cur_disk);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (spy.keys < 3 && std::chrono::steady_clock::now() < deadline) {
      ThreadSleep(5);  // the runtime's threads take turns
    }
    return intptr_t{0};
  });
  watching = false;
  ui_->AfterInput([this] { ui_->RunToIdle(); });

  EXPECT_EQ(spy.keys_while_elsewhere, 3);
  EXPECT_EQ(spy.keys, 3);
  EXPECT_EQ(gui_calls, 0);
  // Neither moved nor picked while the engine was away.
  EXPECT_TRUE(cvSameItem(map->currentItem(), current.get()));
  EXPECT_FALSE(current && browser_->isSelected(*current));
  EXPECT_FALSE(daEngineElsewhere(app));

  // The passes that waited ran once the worker was done.
  ui_->RunToIdle();
  for (CvDaGraphViewItem* block : map->blocks()) {
    if (CvDaBrowser::isFreeSpace(*block->item())) {
      EXPECT_EQ(block->getColor(), spy.picked);
    }
  }
  EXPECT_EQ(Rows(*partitions), rows);
  EXPECT_EQ(disk_->counters().writes, 0u);
  map->setTarget(nullptr);
  CvDaBrowser::setColor(CvDaBrowser::COLOR_UNALLOC, before);
}

}  // namespace

namespace {

// Rows that come into view for the first time while a worker has the engine are drawn from what
// the list already holds.
TEST_F(EngineTurn, RowsScrolledIntoViewDuringTheWorkerAskNothingOfTheEngine) {
  auto* frame = new UiVerticalFrame(ui_->shell(), LAYOUT_FILL);
  auto* map = new CvDaGraphView(frame, browser_, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  map->setHeight(map->lineHeight());
  auto* partitions = new CvDaPartitionList(
      frame, browser_, CvDaPartitionList::DALIST_RECURSIVE | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT);
  partitions->setHeight(40);  // the header and about one row
  partitions->addViewStyle(VIEW_STYLE_DETAILS);
  ui_->Show();
  ui_->RunToIdle();
  ASSERT_GT(Rows(*partitions), 2u);
  // At the key, which the map offers its target first, the list scrolls to its end and repaints.
  struct Scroller : UiObject {
    UiResult onDefault(const UiMessage& message) override {
      if (message.type() != SEL_KEYPRESS) return 0;
      list->UiScrollArea::setPosition(0, -1000);
      list->updateArea();
      scrolled = true;
      return 1;
    }
    CvDaPartitionList* list = nullptr;
    std::atomic<bool> scrolled{false};
  } scroller;
  scroller.list = partitions;
  map->setTarget(&scroller);
  map->setFocus();
  ui_->RunToIdle();
  const int top = partitions->getPosition().y;

  auto* app = static_cast<UiCorvaneApp*>(ui_->app());
  ui_->AfterInput(nullptr);
  ui_->Press(Key::kDown);
  watching = true;
  app->runOnWorker([&] {
    (void)da_api_get(DaId::cur_disk);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!scroller.scrolled && std::chrono::steady_clock::now() < deadline) ThreadSleep(5);
    // Time for the repaint that the scroll asked for.
    ThreadSleep(200);
    return intptr_t{0};
  });
  watching = false;
  ui_->AfterInput([this] { ui_->RunToIdle(); });
  EXPECT_TRUE(scroller.scrolled);
  EXPECT_NE(partitions->getPosition().y, top);
  EXPECT_EQ(gui_calls, 0);
  map->setTarget(nullptr);
}

}  // namespace
