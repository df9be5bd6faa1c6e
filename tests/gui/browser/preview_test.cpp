/*
 * Tests how a preview panel follows the current item of its browser. PanelFixture puts the panel
 * in a holder frame, and Choose() makes a path current, then lets the UI settle. The browser's
 * factory builds panes that write down each item they are handed before passing it to the real
 * simple pane. The tests compare that record, the number of panes made and what is visible.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/browser/preview.h"
#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "path_browser.h"
#include "support/ui/test_ui.h"

namespace {

using browser_test::PathBrowser;
using browser_test::PathItem;

// A simple pane that writes down each item it is handed.
class RecordingPreview : public CvSimplePreview {
 public:
  using CvSimplePreview::CvSimplePreview;
  void setItem(const CvBrowserItem* item) override {
    shown.push_back(item ? item->getPath().toUtf8() : "none");
    CvSimplePreview::setItem(item);
  }
  // Static because the factory, not the test, creates the panes. Both values outlive a test, so
  // the PanelFixture constructor resets them before it makes the panel.
  static inline std::vector<std::string> shown;
  static inline int made = 0;
};

CvPreview* MakeRecording(UiComposite* parent, CvBrowser& browser, const CvBrowserItem&) {
  ++RecordingPreview::made;
  auto* preview = new RecordingPreview(parent, &browser, LAYOUT_FILL);
  preview->build();
  return preview;
}

class RecordingBrowser : public PathBrowser {
 public:
  using PathBrowser::PathBrowser;
  CvPreviewFactory getPreviewFactory(const CvBrowserItem&) override { return MakeRecording; }
  // Made of a name from the disk, as a file's type is made of its extension.
  UiString getTypeText(const CvBrowserItem& item) override {
    return UiString(u"Файл <b>") + item.getName() + UiString(u"</b>");
  }
};

struct PanelFixture {
  PanelFixture() {
    RecordingPreview::shown.clear();
    RecordingPreview::made = 0;
    holder = new UiVerticalFrame(ui.shell(), LAYOUT_FILL);
    panel = new CvPreviewPanel(holder, browser.get(), PREVIEWPANEL_OWNS_PARENT | LAYOUT_FILL);
    ui.Show();
  }
  // The panel goes before the browser it follows.
  ~PanelFixture() {
    holder->destroy();
    delete holder;
  }
  void Choose(const std::u16string& path) {
    const PathItem item = browser->item(path);
    browser->setCurrentItem(&item, true);
    ui.app()->refresh();
    ui.RunToIdle();
  }

  // Declared before the browser, whose initialiser needs ui.app(); destruction in reverse order
  // drops the browser reference first.
  support::TestUi ui;
  Processor::AutoRef<RecordingBrowser> browser = Processor::MakeRef<RecordingBrowser>(
      ui.app(), std::map<std::u16string, std::vector<std::u16string>>{{u"/", {u"a", u"b", u"c"}}});
  UiVerticalFrame* holder = nullptr;
  CvPreviewPanel* panel = nullptr;
};

TEST(PreviewPanel, WithoutACurrentItemThePanelIsEmptyAndItsParentHidden) {
  PanelFixture f;
  EXPECT_EQ(f.panel->preview(), nullptr);
  EXPECT_FALSE(f.holder->shown());
  f.Choose(u"/a");
  EXPECT_NE(f.panel->preview(), nullptr);
  EXPECT_TRUE(f.holder->shown());
}

TEST(PreviewPanel, OneFactoryKeepsItsPaneAndHandsItEachItem) {
  PanelFixture f;
  f.Choose(u"/a");
  f.Choose(u"/b");
  // Two items were chosen but one pane was made: the same factory for "/b" means the pane is
  // reused.
  EXPECT_EQ(RecordingPreview::made, 1);
  EXPECT_THAT(RecordingPreview::shown, testing::ElementsAre("/a", "/b"));
  auto* preview = static_cast<CvSimplePreview*>(f.panel->preview());
  EXPECT_EQ(preview->titleLabel()->getText().toUtf8(), "b");
  // The type text is shown as it stands, its "<" and ">" too.
  ASSERT_NE(preview->textView(), nullptr);
  EXPECT_EQ(preview->textView()->textLayout().wholeText().toUtf8(), "Файл <b>b</b>");
  f.ui.Screenshot("preview_simple");
}

TEST(PreviewPanel, WithADelayOnlyTheLastOfQuickChangesIsShown) {
  PanelFixture f;
  f.panel->setDelay(500);
  f.Choose(u"/a");  // a new pane takes its first item at once
  RecordingPreview::shown.clear();
  f.Choose(u"/b");
  f.ui.Wait(200);
  f.Choose(u"/c");
  // "/b" is now 600 old, past the delay of 500, and still not shown, because choosing "/c"
  // restarted the wait. "/c" itself is only 400 old; the next 200 carry it past the delay.
  f.ui.Wait(400);
  EXPECT_TRUE(RecordingPreview::shown.empty());
  f.ui.Wait(200);
  EXPECT_THAT(RecordingPreview::shown, testing::ElementsAre("/c"));
}

}  // namespace
