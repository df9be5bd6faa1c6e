// The left pane of a main window: a scrolling column of collapsible groups of links on a blue
// ground, 10 pixels apart and from each edge. While a group slides open or shut, the pane leaves
// its scroll bars alone and lets the other groups paint whole.
#pragma once

#include "gui/containers/scroll_area.h"
#include "gui/menus/menu_command.h"

class CvExplorerBar : public UiScrollArea {
  UI_CLASS(CvExplorerBar);

 public:
  static constexpr UiColor kBackColor = 0xFFDF8D6F;
  static constexpr int kMargin = 10;

  explicit CvExplorerBar(UiComposite* parent, uint32_t options = LAYOUT_FILL_Y);
  CvExplorerBar();
  ~CvExplorerBar() override;

  bool isAnimating() const { return hasFlag(FLAG_RECALC); }

  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  int getContentWidth() override;
  int getContentHeight() override;

  UiResult onCollapsed();
  UiResult onExpanded();
  UiResult onCmdGetIntValue();

 protected:
  void moveContents(int x, int y) override;

 private:
  bool isContent(const UiWindow& child) const {
    return &child != horizontal_ && &child != vertical_ && &child != corner_;
  }
  template <typename Action>
  void forEachShownContent(Action action);
  void placeContent();

  int top_margin_ = kMargin;
  int bottom_margin_ = kMargin;
  int left_margin_ = kMargin;
  int right_margin_ = kMargin;
  int spacing_ = kMargin;
};

// A link of the task pane: a menu command that looks like a link and asks its verb for its state
// only while its group is open.
class CvExplorerBarCommand : public UiMenuCommand {
  UI_CLASS(CvExplorerBarCommand);

 public:
  static constexpr UiColor kTextColor = 0xFFC65D21;
  static constexpr UiColor kHotTextColor = 0xFFFF8E42;

  CvExplorerBarCommand(UiComposite* parent, const UiString& text, UiIcon* icon, UiObject* target,
                       UiMessageId message, uint32_t options);
  CvExplorerBarCommand();
  ~CvExplorerBarCommand() override;

  bool canFocus() const override { return true; }
  void processPendingChanges(uint32_t mask) override;
};
