// The panel in which the user chooses one colour with its alpha: an eye-dropper and a large well,
// a tab book of a hue wheel, red-green-blue, hue-saturation-value and cyan-magenta-yellow sliders
// and a list of named colours, 24 custom wells that the settings keep, and OK and Cancel.
//
// The target gets SEL_CHANGED while something is dragged and SEL_COMMAND for every completed
// change, with the colour itself as the data. The selector sends nothing for OK and Cancel: their
// targets are the owner's.
#pragma once

#include <array>

#include "gui/desktop/top_window.h"
#include "gui/widgets/packer.h"

class UiButton;
class UiColorBar;
class UiColorWell;
class UiColorWheel;
class UiIcon;
class UiList;
class UiSlider;
class UiTabBook;
class UiTextField;

class UiColorSelector : public UiPacker {
  UI_CLASS(UiColorSelector);

 public:
  enum : UiMessageId {
    ID_CUSTOM_FIRST = ID_FIRST_OWN,
    ID_CUSTOM_LAST = ID_CUSTOM_FIRST + 24,
    ID_RGB_RED_SLIDER,
    ID_RGB_GREEN_SLIDER,
    ID_RGB_BLUE_SLIDER,
    ID_RGB_RED_TEXT,
    ID_RGB_GREEN_TEXT,
    ID_RGB_BLUE_TEXT,
    ID_HSV_HUE_SLIDER,
    ID_HSV_SATURATION_SLIDER,
    ID_HSV_VALUE_SLIDER,
    ID_HSV_HUE_TEXT,
    ID_HSV_SATURATION_TEXT,
    ID_HSV_VALUE_TEXT,
    ID_CMY_CYAN_SLIDER,
    ID_CMY_MAGENTA_SLIDER,
    ID_CMY_YELLOW_SLIDER,
    ID_CMY_CYAN_TEXT,
    ID_CMY_MAGENTA_TEXT,
    ID_CMY_YELLOW_TEXT,
    ID_DIAL_WHEEL,
    ID_COLOR_BAR,
    ID_COLOR_LIST,
    ID_WELL_CHANGED,
    ID_COLOR,
    ID_ACTIVEPANE,
    ID_ALPHA_SLIDER,
    ID_ALPHA_TEXT,
    ID_ALPHA_LABEL,
    ID_COLORPICK,
    ID_LAST,
  };
  static constexpr int kCustomWells = 24;

  explicit UiColorSelector(UiComposite* parent, UiObject* target = nullptr, UiMessageId message = 0,
                           uint32_t options = 0, const UiRectangle& bounds = {});
  ~UiColorSelector() override;

  UiColor getRGBA() const;
  void setRGBA(UiColor color);
  bool isOpaqueOnly() const;
  void setOpaqueOnly(bool opaque);
  UiButton* acceptButton() const { return accept_; }
  UiButton* cancelButton() const { return cancel_; }
  UiTabBook* getPanes() const { return panes_; }
  UiColorWell* getCustomWell(int index) const { return custom_[index]; }
  UiList* getList() const { return list_; }
  const std::array<float, 4>& rgba() const { return rgba_; }
  const std::array<float, 4>& hsva() const { return hsva_; }

  void create() override;

  UiResult onRgbSlider(const UiMessage& message);
  UiResult onRgbText(const UiMessage& message);
  UiResult onHsvSlider(const UiMessage& message);
  UiResult onHsvText(const UiMessage& message);
  UiResult onCmySlider(const UiMessage& message);
  UiResult onCmyText(const UiMessage& message);
  UiResult onWheel(const UiMessage& message);
  UiResult onBar(const UiMessage& message);
  UiResult onAlphaSlider(const UiMessage& message);
  UiResult onAlphaText(const UiMessage& message);
  UiResult onList(const UiMessage& message);
  UiResult onWellChanged(const UiMessage& message);
  UiResult onWellCommand();
  UiResult onCustomChanged(const UiMessage& message);
  UiResult onCustomCommand(const UiMessage& message);
  UiResult onPane(const UiMessage& message);
  UiResult onPick(const UiMessage& message);
  void onCmdSetValue(const UiMessage& message) { setRGBA(static_cast<UiColor>(message.integer())); }
  UiResult onColor(const UiMessage& message);
  UiResult onUpdRgb(const UiMessage& message);
  UiResult onUpdHsv(const UiMessage& message);
  UiResult onUpdCmy(const UiMessage& message);
  UiResult onUpdWheel();
  UiResult onUpdBar();
  UiResult onUpdAlpha(const UiMessage& message);

 protected:
  UiColorSelector() = default;

 private:
  void fromRgb();
  void fromHsv();
  void showInWell();
  void tell(UiMessageType type) { handle(this, uiSelector(type, ID_COLOR)); }
  UiColor opaqueIfAsked(UiColor color) const;
  void takeColor(UiColor color);

  UiTabBook* panes_ = nullptr;
  UiColorWell* well_ = nullptr;
  UiList* list_ = nullptr;
  UiColorBar* bar_ = nullptr;
  UiColorWheel* wheel_ = nullptr;
  std::array<UiColorWell*, kCustomWells> custom_{};
  std::array<UiIcon*, 6> icons_{};
  UiButton* accept_ = nullptr;
  UiButton* cancel_ = nullptr;
  std::array<float, 4> rgba_{0, 0, 0, 1};
  std::array<float, 4> hsva_{360, 0, 0, 1};
};

// A dialog box that holds one colour selector, whose OK and Cancel end it. The dialog's target
// hears the selector's SEL_CHANGED and SEL_COMMAND with the colour.
class UiColorDialog : public UiDialogBox {
  UI_CLASS(UiColorDialog);

 public:
  enum : UiMessageId { ID_COLORSELECTOR = UiDialogBox::ID_LAST, ID_LAST };

  UiColorDialog(UiWindow* owner, const UiString& title, uint32_t options = 0,
                const UiRectangle& bounds = {});

  UiColorSelector* getSelector() const { return selector_; }
  UiColor getRGBA() const { return selector_->getRGBA(); }
  void setRGBA(UiColor color) { selector_->setRGBA(color); }
  bool isOpaqueOnly() const { return selector_->isOpaqueOnly(); }
  void setOpaqueOnly(bool opaque) { selector_->setOpaqueOnly(opaque); }

  UiResult onSelector(const UiMessage& message);

 protected:
  UiColorDialog() = default;

 private:
  UiColorSelector* selector_ = nullptr;
};
