// The target of the help window's navigation buttons. It keeps the history of the topics shown,
// moves to the root and to the previous or next topic in document order, and keeps the buttons
// enabled, disabled and labelled with the title of the topic each leads to.
//
// It watches the browser as a view, so every change of the current topic enters the history,
// however it came about. The browser tells its views a turn after a change; Back and Forward rely
// on that. Back moves the page that is left to `forward_` and selects the record before it, with a
// marker of the target behind it; when the notice of the change arrives, the marker and the target
// record are dropped and the target is appended again. Each record keeps the scroll position at
// which its page was left, and the page opens there again:
//
//   back_ = A B C, forward_ = (empty)     C shown
//   Back:    back_ = A B, forward_ = C B  (B is the marker), B selected
//   notice:  back_ = A B, forward_ = C
#pragma once

#include <memory>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/application/command_processor.h"
#include "gui/help/help_browser.h"

class CvHelpProcessor : public CvProcessor {
  UI_CLASS(CvHelpProcessor);

 public:
  enum : UiMessageId {
    ID_BACK = 68,
    ID_FORWARD,
    ID_HOME,
    ID_PREVIOUS,
    ID_NEXT,
    ID_PRINT,
  };

  struct Record {
    std::unique_ptr<CvBrowserItem> item;  // may be null
    int x = 0;
    int y = 0;
  };

  explicit CvHelpProcessor(CvHelpBrowser& browser);
  ~CvHelpProcessor() override;

  const std::vector<Record>& backRecords() const { return back_; }

  void goBack();
  void goForward();
  // Topics in document order; null when there is none.
  std::unique_ptr<CvHelpItem> previousTopic(const CvBrowserItem* item);
  std::unique_ptr<CvHelpItem> nextTopic(const CvBrowserItem* item, bool skip_children);
  // The last child of parent that is a topic, before stop_at when it is given.
  std::unique_ptr<CvHelpItem> lastTopicChild(const CvBrowserItem& parent,
                                             const CvBrowserItem* stop_at);

  UiResult onUpdBack(const UiMessage& message);
  UiResult onCmdBack();
  UiResult onUpdForward(const UiMessage& message);
  UiResult onCmdForward();
  UiResult onUpdHome(const UiMessage& message);
  UiResult onCmdHome();
  UiResult onUpdPrevious(const UiMessage& message);
  UiResult onCmdPrevious();
  UiResult onUpdNext(const UiMessage& message);
  UiResult onCmdNext();
  UiResult onUpdPrint(const UiMessage& message);
  UiResult onCmdPrint();
  UiResult onBrowserChanged(const UiMessage& message);

 protected:
  CvHelpProcessor() = default;

 private:
  // Enables or disables the sender and gives it the pattern with the topic's title.
  void reply(UiObject* sender, bool enabled, TextId pattern, const CvBrowserItem* topic);
  UiPoint viewPosition() const;
  void setPendingPosition(int x, int y);

  CvHelpBrowser* browser_ = nullptr;
  // Held so that the browser outlives the processor's detaching.
  Processor::AutoRef<CvHelpBrowser> browser_hold_;
  std::vector<Record> back_;
  std::vector<Record> forward_;
};
