// A row or column of tabs of which one is current, and the book that shows that tab's page. The
// target gets SEL_COMMAND with the index when the user chooses a tab.
#pragma once

#include "gui/toolkit/axis.h"
#include "gui/widgets/packer.h"

inline constexpr uint32_t TABS_TOP = 0;
inline constexpr uint32_t TABS_BOTTOM = 0x20000;
inline constexpr uint32_t TABS_SIDEWAYS = 0x40000;
inline constexpr uint32_t TABS_LEFT = TABS_SIDEWAYS;
inline constexpr uint32_t TABS_RIGHT = TABS_SIDEWAYS | TABS_BOTTOM;
inline constexpr uint32_t TABS_STYLE_MASK = 0x60000;

// Its children are the tabs.
class UiTabBar : public UiPacker {
  UI_CLASS(UiTabBar);

 public:
  enum : UiMessageId {
    ID_OPEN_ITEM = ID_FIRST_OWN,  // from a tab
    ID_OPEN_FIRST,                // and one id for each further tab
    ID_OPEN_LAST = ID_OPEN_FIRST + 100,
  };

  explicit UiTabBar(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                    uint32_t options = TABS_TOP, const UiRectangle& bounds = {},
                    const UiPadding& padding = UiPadding::all(4));

  // -1 when no tab is shown.
  int getCurrent() const { return current_; }
  virtual void setCurrent(int index, bool notify_target = false);
  // The index of the tab that a child is, or belongs to.
  int indexOfTab(const UiWindow* child) const { return indexOfChild(child) / childrenPerTab(); }

  uint32_t getTabStyle() const { return options_ & TABS_STYLE_MASK; }
  void setTabStyle(uint32_t style);

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 protected:
  struct Tab {
    int index;
    UiWindow* window;
  };

  UiTabBar() = default;

  virtual int childrenPerTab() const { return 1; }
  UiAxis axis() const { return {hasOption(TABS_SIDEWAYS)}; }
  bool tabsAreLast() const { return hasOption(TABS_BOTTOM); }
  std::vector<Tab> shownTabs() const;
  // The room that the tabs need.
  UiPoint tabsSize() const;
  // Places the tabs, and returns the rest of the inside.
  UiRectangle placeTabs();
  void raiseCurrentTab();
  // Makes the tab of `child` current and gives `child` the focus; false for null.
  bool openAndFocus(UiWindow* child, const UiMessage& message);
  // An arrow key along the tabs acts as next or previous; none for one across them.
  std::optional<UiMessageType> stepOfArrow(UiMessageType arrow) const;

 private:
  // Of one tab, as if the tabs formed a row.
  UiPoint sizeInRow(UiWindow& tab) const;

  bool onFocusNext(const UiMessage& message);
  bool onFocusPrev(const UiMessage& message);
  UiResult onFocusArrow(const UiMessage& message);
  void onCmdOpenItem(const UiMessage& message);
  void onCmdOpen(const UiMessage& message) { setCurrent(message.id() - ID_OPEN_FIRST, true); }
  void onUpdOpen(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setCurrent(message.integer()); }
  void onCmdSetIntValue(const UiMessage& message) { setCurrent(message.as<int32_t>()); }
  void onCmdGetIntValue(const UiMessage& message) { message.as<int32_t>() = current_; }

  int current_ = 0;
};

// Its children come in pairs: a tab, then its page.
class UiTabBook : public UiTabBar {
  UI_CLASS(UiTabBook);

 public:
  using UiTabBar::UiTabBar;

  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void layout() override;

 protected:
  UiTabBook() = default;
  int childrenPerTab() const override { return 2; }

 private:
  bool isPage(const UiWindow* child) const { return indexOfChild(child) % 2 == 1; }

  bool onFocusNext(const UiMessage& message);
  bool onFocusPrev(const UiMessage& message);
  UiResult onFocusArrow(const UiMessage& message);
};
