// The explorer-style tool bars of main windows, dialogs and the help window: a panel holds titled
// tool bars of buttons and split buttons, and owns the view mode that they all show, the icon size
// and whether the labels are shown. A right click anywhere on the panel offers the view modes and
// a way to hide or show each tool bar. Tool bars wider than the panel scroll sideways by arrows
// at its ends. The view mode is kept in the panel's settings.
#pragma once

#include "gui/bars/toolbar.h"
#include "gui/controls/split_button.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"

class UiArrowButton;
class UiIcon;
class UiMenuPane;

// The icon size in the low bits of a view mode, and whether the labels show.
inline constexpr uint32_t VIEW_SMALL_ICONS = 1;
inline constexpr uint32_t VIEW_MEDIUM_ICONS = 2;
inline constexpr uint32_t VIEW_LARGE_ICONS = 3;
inline constexpr uint32_t VIEW_ICON_SIZE_MASK = 0xF;
inline constexpr uint32_t VIEW_TEXT_LABELS = 0x10;

// A pending change that makes every button take the panel's view mode again.
inline constexpr uint32_t CHANGE_VIEW_MODE = 0x10000000;

// Of the panel: no context menu.
inline constexpr uint32_t EXPLORERPANEL_NO_MENU = 0x800000;
// Of a tool bar: no entry in the context menu; and buttons as wide as each needs.
inline constexpr uint32_t EXPLORERBAR_NO_MENU_ENTRY = 0x1000000;
inline constexpr uint32_t EXPLORERBAR_OWN_WIDTHS = 0x2000000;

// Label styles of explorer buttons, beside the label's own: ask the target in every update pass;
// the text beside the icon and always shown; the paddings kept as they are.
inline constexpr uint32_t EXPLORERBUTTON_ALWAYS_UPDATE = 0x20;
inline constexpr uint32_t EXPLORERBUTTON_TEXT_BESIDE = 0x40;
inline constexpr uint32_t EXPLORERBUTTON_KEEP_PADDING = 0x80;

class CvExplorerToolbarPanel : public UiHorizontalFrame {
  UI_CLASS(CvExplorerToolbarPanel);

 public:
  enum : UiMessageId {
    ID_SMALL_ICONS = ID_FIRST_OWN + 1,
    ID_MEDIUM_ICONS,
    ID_LARGE_ICONS,
    ID_TEXT_LABELS,
    ID_SCROLL_RIGHT,
    ID_SCROLL_LEFT,
  };
  static constexpr int kScrollStep = 20;

  CvExplorerToolbarPanel(UiComposite* parent, uint32_t options);
  CvExplorerToolbarPanel();
  ~CvExplorerToolbarPanel() override;

  uint32_t getViewMode() const { return view_mode_; }
  // Buttons take the mode at their next update.
  void setViewMode(uint32_t mode);
  // 0 or negative.
  int getOffset() const { return offset_; }
  // The sum of the shown tool bars' widths, as of the last layout.
  int getTotalWidth() const { return total_width_; }
  UiArrowButton* getLeftArrow() const { return left_; }
  UiArrowButton* getRightArrow() const { return right_; }
  UiMenuPane* getPopup() const { return popup_; }

  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  void saveSettings() override;
  bool loadSettings() override;

  // Fills the context menu; false when there is none.
  virtual bool buildMenu(UiMenuPane* pane);
  // Moves the tool bars without a new layout.
  virtual void setOffset(int offset);

  UiResult onUpdViewSize(const UiMessage& message);
  UiResult onCmdViewSize(const UiMessage& message);
  UiResult onUpdTextLabels(const UiMessage& message);
  UiResult onCmdTextLabels();
  UiResult onCmdScrollRight();
  UiResult onCmdScrollLeft();
  UiResult onRightBtnPress(const UiMessage& message);

 private:
  int innerWidth() const { return width_ - padding_.horizontal() - 2 * border_; }
  // The children after the two arrows.
  template <typename Action>
  void forEachToolbar(Action action);
  void showArrows();
  void deletePopup();

  UiArrowButton* right_ = nullptr;
  UiArrowButton* left_ = nullptr;
  int offset_ = 0;
  int step_ = kScrollStep;
  int total_width_ = 0;
  UiMenuPane* popup_ = nullptr;
  uint32_t view_mode_ = VIEW_LARGE_ICONS;
};

class CvExplorerToolbar : public UiToolbar {
  UI_CLASS(CvExplorerToolbar);

 public:
  // `owner` hears SEL_CREATE and SEL_DESTROY of the bar; it may be null.
  CvExplorerToolbar(UiComposite* parent, UiObject* owner, uint32_t options = 0,
                    const UiRectangle& bounds = {}, const UiPadding& padding = {},
                    int h_spacing = 0, int v_spacing = 0);
  CvExplorerToolbar(UiComposite* parent, UiComposite* floating_shell, UiObject* owner,
                    uint32_t options = 0, const UiRectangle& bounds = {},
                    const UiPadding& padding = {}, int h_spacing = 0, int v_spacing = 0);
  CvExplorerToolbar();
  ~CvExplorerToolbar() override;

  const UiString& getTitle() const { return title_; }
  void setTitle(const UiString& title) { title_ = title; }
  // The panel's.
  uint32_t getViewMode() const;

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

  UiResult onRightBtnPress(const UiMessage& message);
  UiResult onCmdGetStringValue(const UiMessage& message);
  UiResult onUpdToggleShown(const UiMessage& message);

 private:
  int buttonWidth(UiWindow& child, int widest) const;

  UiString title_;
  UiObject* owner_ = nullptr;
};

class CvExplorerButton : public UiButton {
  UI_CLASS(CvExplorerButton);

 public:
  CvExplorerButton(UiComposite* parent, const UiString& text, UiIcon* small_icon,
                   UiIcon* medium_icon, UiIcon* large_icon, UiObject* target, UiMessageId message,
                   uint32_t options, const UiRectangle& bounds = {}, const UiPadding& padding = {});
  CvExplorerButton();
  ~CvExplorerButton() override;

  const UiString& getFullText() const { return full_text_; }

  void processPendingChanges(uint32_t mask) override;
  void setLabelStyle(uint32_t style) override;
  int getMaxWidth() override;

  UiResult onRightBtnPress(const UiMessage& message);
  UiResult onCmdSetStringValue(const UiMessage& message);

 private:
  UiIcon* small_ = nullptr;
  UiIcon* medium_ = nullptr;
  UiIcon* large_ = nullptr;
  UiString full_text_;
};

class CvExplorerComboButton : public CvComboButton {
  UI_CLASS(CvExplorerComboButton);

 public:
  CvExplorerComboButton(UiComposite* parent, const UiString& text, UiIcon* small_icon,
                        UiIcon* medium_icon, UiIcon* large_icon, UiPopup* popup, UiObject* target,
                        UiMessageId message);
  CvExplorerComboButton();
  ~CvExplorerComboButton() override;

  const UiString& getFullText() const { return full_text_; }

  void processPendingChanges(uint32_t mask) override;
  int getMaxWidth() override { return kMaxWidth; }

  UiResult onRightBtnPress(const UiMessage& message);

 private:
  static constexpr int kMaxWidth = 100;

  UiIcon* small_ = nullptr;
  UiIcon* medium_ = nullptr;
  UiIcon* large_ = nullptr;
  UiString full_text_;
};
