/*
 * Edits one colour through several panes that all work on the same state. The colour is kept as
 * floats in two forms, rgba_ and hsva_, and as packed bytes in the well, which is what getRGBA()
 * answers. A handler changes one form, derives the other, writes the well and then tells the
 * target; programmatic changes through setRGBA() do not call tell(). The panes are not set by the
 * handlers: their widgets fetch the current values through the SEL_UPDATE handlers. Custom colours
 * and the open pane are kept in the registry, and a small dialog wraps the selector and passes its
 * messages on.
 */
#include "gui/colors/color_selector.h"

#include <algorithm>
#include <cmath>

#include "gui/base/color_names.h"
#include "gui/base/settings.h"
#include "gui/colors/color_well.h"
#include "gui/colors/color_wheel.h"
#include "gui/colors/picker.h"
#include "gui/containers/tab_item.h"
#include "gui/lists/list.h"
#include "gui/lists/text_field.h"
#include "gui/lists/widget_support.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/slider.h"
#include "pictures/colors.h"
#include "texts/color_selector.h"

using Self = UiColorSelector;

// The ranges need consecutive ids in component order, since the handlers subtract the first id to
// get an index. The update ranges run from the first slider to the last text, so the slider ids
// must come before the text ids.
UI_DEFINE_CLASS(
    UiColorSelector, UiPacker,
    on<&Self::onRgbSlider>(SEL_CHANGED, Self::ID_RGB_RED_SLIDER, Self::ID_RGB_BLUE_SLIDER),
    on<&Self::onRgbSlider>(SEL_COMMAND, Self::ID_RGB_RED_SLIDER, Self::ID_RGB_BLUE_SLIDER),
    on<&Self::onRgbText>(SEL_COMMAND, Self::ID_RGB_RED_TEXT, Self::ID_RGB_BLUE_TEXT),
    on<&Self::onHsvSlider>(SEL_CHANGED, Self::ID_HSV_HUE_SLIDER, Self::ID_HSV_VALUE_SLIDER),
    on<&Self::onHsvSlider>(SEL_COMMAND, Self::ID_HSV_HUE_SLIDER, Self::ID_HSV_VALUE_SLIDER),
    on<&Self::onHsvText>(SEL_COMMAND, Self::ID_HSV_HUE_TEXT, Self::ID_HSV_VALUE_TEXT),
    on<&Self::onCmySlider>(SEL_CHANGED, Self::ID_CMY_CYAN_SLIDER, Self::ID_CMY_YELLOW_SLIDER),
    on<&Self::onCmySlider>(SEL_COMMAND, Self::ID_CMY_CYAN_SLIDER, Self::ID_CMY_YELLOW_SLIDER),
    on<&Self::onCmyText>(SEL_COMMAND, Self::ID_CMY_CYAN_TEXT, Self::ID_CMY_YELLOW_TEXT),
    on<&Self::onWheel>(SEL_CHANGED, Self::ID_DIAL_WHEEL),
    on<&Self::onWheel>(SEL_COMMAND, Self::ID_DIAL_WHEEL),
    on<&Self::onBar>(SEL_CHANGED, Self::ID_COLOR_BAR),
    on<&Self::onBar>(SEL_COMMAND, Self::ID_COLOR_BAR),
    on<&Self::onAlphaSlider>(SEL_CHANGED, Self::ID_ALPHA_SLIDER),
    on<&Self::onAlphaSlider>(SEL_COMMAND, Self::ID_ALPHA_SLIDER),
    on<&Self::onAlphaText>(SEL_COMMAND, Self::ID_ALPHA_TEXT),
    on<&Self::onList>(SEL_COMMAND, Self::ID_COLOR_LIST),
    on<&Self::onWellChanged>(SEL_CHANGED, Self::ID_WELL_CHANGED),
    on<&Self::onWellCommand>(SEL_COMMAND, Self::ID_WELL_CHANGED),
    on<&Self::onCustomChanged>(SEL_CHANGED, Self::ID_CUSTOM_FIRST, Self::ID_CUSTOM_LAST),
    on<&Self::onCustomCommand>(SEL_COMMAND, Self::ID_CUSTOM_FIRST, Self::ID_CUSTOM_LAST),
    on<&Self::onPane>(SEL_COMMAND, Self::ID_ACTIVEPANE),
    on<&Self::onPick>(SEL_COMMAND, Self::ID_COLORPICK),
    on<&Self::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
    on<&Self::onColor>(SEL_CHANGED, Self::ID_COLOR),
    on<&Self::onColor>(SEL_COMMAND, Self::ID_COLOR),
    on<&Self::onUpdRgb>(SEL_UPDATE, Self::ID_RGB_RED_SLIDER, Self::ID_RGB_BLUE_TEXT),
    on<&Self::onUpdHsv>(SEL_UPDATE, Self::ID_HSV_HUE_SLIDER, Self::ID_HSV_VALUE_TEXT),
    on<&Self::onUpdCmy>(SEL_UPDATE, Self::ID_CMY_CYAN_SLIDER, Self::ID_CMY_YELLOW_TEXT),
    on<&Self::onUpdWheel>(SEL_UPDATE, Self::ID_DIAL_WHEEL),
    on<&Self::onUpdBar>(SEL_UPDATE, Self::ID_COLOR_BAR),
    on<&Self::onUpdAlpha>(SEL_UPDATE, Self::ID_ALPHA_SLIDER, Self::ID_ALPHA_LABEL));

namespace {

// 1/255 rounded up to a float. The rounding matters: a byte scaled by this and multiplied by 255
// again truncates to the same byte, not to the one below.
constexpr float kByteUnit = 0.003921569f;
constexpr const char16_t* kSection = u"SETTINGS";
constexpr UiColor kCustomColors[UiColorSelector::kCustomWells] = {
    0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFF00FFFF, 0xFFFFFF00,
    0xFFFF00FF, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080, 0xFF800080, 0xFF808000, 0xFF808000,
    0xFFFF00FF, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080, 0xFF800080, 0xFF808000, 0xFF808000,
};

// Index 0 gives "wella" and index 23 "wellx". The letter is all that ties a saved colour to its
// well, so reordering the wells would hand their colours round.
UiString wellKey(int index) {
  return UiString(u"well") + UiString(std::u16string(1, u'a' + index));
}

UiString oneDecimal(double value) { return UiString().format(u"%.*f", 1, value); }

// A typed number is taken as it comes, out of range too, but never as one that no float holds or
// whose products below no integer holds.
float typedNumber(double number) {
  // At the limit a typed saturation becomes 1e6 * 0.01 = 10000, and its slider value 10000 * 1000
  // = 1e7, which an int32_t still holds.
  constexpr double kLargest = 1e6;
  // NaN is sorted out first because std::clamp would let it through, and converting it to an
  // integer is undefined.
  return std::isnan(number) ? 0 : static_cast<float>(std::clamp(number, -kLargest, kLargest));
}

float typedNumber(const void* text) { return typedNumber(uiTextFromData(text).toDouble()); }

constexpr uint32_t kSliderOptions =
    SLIDER_HORIZONTAL | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y;
constexpr uint32_t kFieldOptions = FRAME_SUNKEN | FRAME_THICK | JUSTIFY_RIGHT;
constexpr uint32_t kPageOptions = FRAME_RAISED | FRAME_THICK | LAYOUT_FILL;

}  // namespace

UiColorSelector::UiColorSelector(UiComposite* parent, UiObject* target, UiMessageId message,
                                 uint32_t options, const UiRectangle& bounds)
    : UiPacker(parent, options, bounds, UiPadding::all(4), 4, 4) {
  target_ = target;
  message_ = message;
  namespace text = texts::color_selector;
  UiApp* app = getApp();

  // Both buttons start without a target. Whoever hosts the selector connects them through
  // acceptButton() and cancelButton(), as UiColorDialog does.
  auto* buttons = new UiHorizontalFrame(
      this, PACK_UNIFORM_WIDTH | LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM, {}, UiPadding::all(4), 4, 4);
  cancel_ = new UiButton(buttons, text::kButtonCancel, nullptr, nullptr, 0,
                         FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, {}, {20, 20, 2, 2});
  accept_ =
      new UiButton(buttons, text::kButtonOk, nullptr, nullptr, 0,
                   FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT | BUTTON_DEFAULT, {}, {20, 20, 2, 2});
  new UiHorizontalSeparator(this, SEPARATOR_GROOVE | LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM, {},
                            {1, 1, 0, 0});

  using namespace pictures::colors;
  // The order is that of the uses below: icons_[0] goes to the picker, 1 to 5 to the tabs from
  // left to right. The destructor releases them.
  const UiPngData pictures[] = {kEyedropper, kWheelTab, kRgbTab, kHsvTab, kCmyTab, kNamesTab};
  for (size_t i = 0; i < icons_.size(); ++i) {
    icons_[i] = app->getIconFromData(pictures[i], IMAGE_ALPHA, kUiBlack);
  }

  auto* customs = new UiHorizontalFrame(this, LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM);
  // The wells show the built-in colours until create() reads the saved ones.
  for (int i = 0; i < kCustomWells; ++i) {
    custom_[i] = new UiColorWell(customs, kCustomColors[i], this, ID_CUSTOM_FIRST + i,
                                 COLORWELL_SOURCEONLY | LAYOUT_CENTER_X | LAYOUT_CENTER_Y);
  }

  auto* main = new UiHorizontalFrame(this, LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  auto* left = new UiVerticalFrame(main, LAYOUT_FILL_Y, {}, {0, 0, 10, 0}, 0, 2);
  new UiPicker(left, text::kPickColor, icons_[0], this, ID_COLORPICK,
               FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_X,
               {0, 0, 56, 32});
  well_ = new UiColorWell(left, kUiWhite, this, ID_WELL_CHANGED,
                          COLORWELL_SOURCEONLY | LAYOUT_FIX_WIDTH | LAYOUT_FILL_Y, {0, 0, 64, 0});
  // Each tab item is followed at once by its page. The sequence also gives meaning to the saved
  // pane number, so a page put in between would make old settings open a different one.
  panes_ = new UiTabBook(main, this, ID_ACTIVEPANE, TABS_TOP | LAYOUT_FILL, {}, UiPadding::all(4));
  const auto tab = [&](const UiString& tip, UiIcon* icon) {
    new UiTabItem(panes_, tip, icon, TABITEM_TOP | ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK,
                  {}, {6, 6, 0, 0});
  };

  tab(text::kHueSaturationValue, icons_[1]);
  auto* dial = new UiHorizontalFrame(panes_, kPageOptions, {}, UiPadding::all(10), 5, 8);
  wheel_ = new UiColorWheel(dial, this, ID_DIAL_WHEEL,
                            FRAME_NORMAL | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y,
                            {0, 0, 104, 104}, UiPadding::all(1));
  bar_ = new UiColorBar(
      dial, this, ID_COLOR_BAR,
      FRAME_NORMAL | COLORBAR_VERTICAL | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y,
      {0, 0, 30, 104}, UiPadding::all(1));

  // Builds a tab with a three-column grid. Every row makes its caption, text field and slider in
  // that order, one for each column, so a widget more or less would shift all later cells.
  const auto page = [&](const UiString& tip, UiIcon* icon, const UiString(&labels)[3],
                        UiMessageId first_slider, UiMessageId first_text, const int(&highs)[3]) {
    tab(tip, icon);
    auto* grid =
        new UiMatrix(panes_, 3, MATRIX_BY_COLUMNS | kPageOptions, {}, UiPadding::all(10), 5, 8);
    const auto row = [&](const UiString& label, UiMessageId slider_id, UiMessageId text_id,
                         int high, UiObject* label_target, UiMessageId label_id) {
      auto* caption =
          new UiLabel(grid, label, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y, {}, UiPadding::all(2));
      caption->setTarget(label_target);
      caption->setMessage(label_id);
      new UiTextField(grid, 5, this, text_id, kFieldOptions | LAYOUT_CENTER_Y, {}, {2, 2, 0, 0});
      auto* slider =
          new UiSlider(grid, this, slider_id, kSliderOptions | LAYOUT_FILL_COLUMN, {0, 0, 0, 15});
      slider->setRange(0, high);
    };
    for (int i = 0; i < 3; ++i) {
      row(labels[i], first_slider + i, first_text + i, highs[i], nullptr, 0);
    }
    // This row is on all three slider pages with the same ids. The alpha handlers therefore talk
    // to message.sender and not to one remembered widget. Its caption alone gets a target, so that
    // onUpdAlpha() can hide it with the rest.
    row(text::kAlpha, ID_ALPHA_SLIDER, ID_ALPHA_TEXT, 255, this, ID_ALPHA_LABEL);
  };
  page(text::kRedGreenBlue, icons_[2], {text::kRed, text::kGreen, text::kBlue}, ID_RGB_RED_SLIDER,
       ID_RGB_RED_TEXT, {255, 255, 255});
  // Hue runs in whole degrees, saturation and value in thousandths: a saturation of 0.25 stands at
  // 250.
  page(text::kHueSaturationValue, icons_[3], {text::kHue, text::kSaturation, text::kValue},
       ID_HSV_HUE_SLIDER, ID_HSV_HUE_TEXT, {360, 1000, 1000});
  page(text::kCyanMagentaYellow, icons_[4], {text::kCyan, text::kMagenta, text::kYellow},
       ID_CMY_CYAN_SLIDER, ID_CMY_CYAN_TEXT, {255, 255, 255});

  tab(text::kByName, icons_[5]);
  auto* names = new UiHorizontalFrame(panes_, kPageOptions, {}, UiPadding::all(4), 4, 4);
  auto* sunken =
      new UiHorizontalFrame(names, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL, {}, {}, 4, 4);
  // Filled in table order, which lets onList() use the item's index directly as an index into the
  // table.
  list_ = new UiList(sunken, 6, this, ID_COLOR_LIST, LIST_BROWSE_SELECT | LAYOUT_FILL);
  for (const UiNamedColor& named : colorNameTable()) list_->appendItem(named.name);

  // Replaces the white that the well was made with by the colour in rgba_, so that the two agree
  // from the start.
  showInWell();
  accept_->setFocus();
}

UiColorSelector::~UiColorSelector() {
  for (UiIcon* icon : icons_) getApp()->releaseResource(icon);
}

void UiColorSelector::create() {
  UiPacker::create();
  UiRegistry* registry = getApp()->getRegistry();
  // Without a registry the built-in colours and the first choice of pane stay.
  if (!registry) return;
  for (int i = 0; i < kCustomWells; ++i) {
    custom_[i]->setRGBA(registry->readColorEntry(kSection, wellKey(i), kCustomColors[i]));
  }
  panes_->setCurrent(registry->readIntEntry(kSection, u"activecolorpane", 0));
}

// ---- The colour.

UiColor UiColorSelector::getRGBA() const { return well_->getRGBA(); }

bool UiColorSelector::isOpaqueOnly() const { return well_->isOpaqueOnly(); }

UiColor UiColorSelector::opaqueIfAsked(UiColor color) const {
  return isOpaqueOnly() ? uiWithAlpha(color, kGrOpaque) : color;
}

// Sets both float forms and leaves the well alone. Callers write the well themselves, except
// onWellChanged(), where the colour comes from the well.
void UiColorSelector::takeColor(UiColor color) {
  rgba_ = {grRed(color) * kByteUnit, grGreen(color) * kByteUnit, grBlue(color) * kByteUnit,
           grAlpha(color) * kByteUnit};
  fromRgb();
}

void UiColorSelector::setRGBA(UiColor color) {
  // An equal packed colour changes nothing, which also protects the floats: they may hold
  // fractions, a grey's hue or typed values that the bytes cannot give back.
  if (color == well_->getRGBA()) return;
  takeColor(color);
  well_->setRGBA(color);
}

void UiColorSelector::setOpaqueOnly(bool opaque) {
  well_->setOpaqueOnly(opaque);
  if (opaque) setRGBA(uiWithAlpha(well_->getRGBA(), kGrOpaque));
}

// A grey keeps the hue that it had.
void UiColorSelector::fromRgb() {
  const UiHsv hsv = uirgbtohsv({rgba_[0], rgba_[1], rgba_[2]});
  // At saturation 0 the conversion has no meaningful hue to offer. Taking it would make the wheel
  // and the hue slider jump whenever an RGB slider passes through a grey.
  if (hsv.saturation > 0) hsva_[0] = hsv.hue;
  hsva_[1] = hsv.saturation;
  hsva_[2] = hsv.value;
  hsva_[3] = rgba_[3];
}

// Alpha is not copied back, because the alpha handlers write it to both forms at once.
void UiColorSelector::fromHsv() {
  const UiRgb rgb = uihsvtorgb({hsva_[0], hsva_[1], hsva_[2]});
  rgba_[0] = rgb.red;
  rgba_[1] = rgb.green;
  rgba_[2] = rgb.blue;
}

void UiColorSelector::showInWell() {
  // Through a signed integer, since a component below 0 is kept as typed.
  const auto byte = [](float value) {
    // Values out of range wrap in the well while the floats keep them: a typed 300 gives 300 &
    // 0xFF = 44, and -10 gives 246.
    return static_cast<unsigned>(static_cast<int32_t>(255 * value)) & 0xFF;
  };
  well_->setRGBA(uiRgb(byte(rgba_[0]), byte(rgba_[1]), byte(rgba_[2]), byte(rgba_[3])));
}

// ---- What the children report.

UiResult UiColorSelector::onRgbSlider(const UiMessage& message) {
  rgba_[message.id() - ID_RGB_RED_SLIDER] = message.integer() * kByteUnit;
  fromRgb();
  showInWell();
  // Passing the slider's own message type on lets the target tell SEL_CHANGED from SEL_COMMAND;
  // typed text reports SEL_COMMAND only.
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onRgbText(const UiMessage& message) {
  rgba_[message.id() - ID_RGB_RED_TEXT] = typedNumber(message.data) * kByteUnit;
  fromRgb();
  showInWell();
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onHsvSlider(const UiMessage& message) {
  const int i = message.id() - ID_HSV_HUE_SLIDER;
  // Undoes the slider's scale: hue 210 stays 210, saturation 250 becomes 0.25.
  hsva_[i] = message.integer() * (i == 0 ? 1.0f : 0.001f);
  fromHsv();
  showInWell();
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onHsvText(const UiMessage& message) {
  const int i = message.id() - ID_HSV_HUE_TEXT;
  // Text fields take percent where the sliders take thousandths, so a typed 25 is 0.25 too. Hue is
  // in degrees in both.
  hsva_[i] = typedNumber(message.data) * (i == 0 ? 1.0f : 0.01f);
  fromHsv();
  showInWell();
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onCmySlider(const UiMessage& message) {
  // CMY has no state of its own; each component is the complement of the RGB one at the same
  // index. Cyan 55 stores red as 1 - 55/255, which is 200/255.
  rgba_[message.id() - ID_CMY_CYAN_SLIDER] = 1 - message.integer() * kByteUnit;
  fromRgb();
  showInWell();
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onCmyText(const UiMessage& message) {
  rgba_[message.id() - ID_CMY_CYAN_TEXT] = 1 - typedNumber(message.data) * kByteUnit;
  fromRgb();
  showInWell();
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onWheel(const UiMessage& message) {
  // The wheel supplies hue and saturation only; the value in hsva_[2] stays as the bar or a slider
  // left it.
  hsva_[0] = wheel_->getHue();
  hsva_[1] = wheel_->getSat();
  fromHsv();
  showInWell();
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onBar(const UiMessage& message) {
  hsva_[0] = bar_->getHue();
  hsva_[1] = bar_->getSat();
  hsva_[2] = bar_->getVal();
  fromHsv();
  showInWell();
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onAlphaSlider(const UiMessage& message) {
  int32_t value = 0;
  command(message.sender, ID_GETINTVALUE, &value);
  // Alpha is the same number in both forms, and the colour components do not depend on it, so
  // neither conversion has to run.
  rgba_[3] = hsva_[3] = value * kByteUnit;
  showInWell();
  tell(message.type());
  return 1;
}

UiResult UiColorSelector::onAlphaText(const UiMessage& message) {
  double value = 0;
  command(message.sender, ID_GETREALVALUE, &value);
  rgba_[3] = hsva_[3] = typedNumber(value) / 255;
  showInWell();
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onList(const UiMessage& message) {
  const auto table = colorNameTable();
  // As a size_t a negative index becomes huge, so the one comparison below turns away both ends.
  // Such a message changes nothing and tells nobody.
  const auto index = static_cast<size_t>(message.integer());
  if (index >= table.size()) return 1;
  // Goes past setRGBA() and its test for equality, so choosing a name always resets the floats to
  // the table's exact bytes.
  takeColor(opaqueIfAsked(table[index].color));
  showInWell();
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onWellChanged(const UiMessage& message) {
  // Only the floats follow here, and the target hears nothing until the well's SEL_COMMAND reaches
  // onWellCommand().
  takeColor(opaqueIfAsked(static_cast<UiColor>(message.integer())));
  return 1;
}

UiResult UiColorSelector::onWellCommand() {
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onCustomChanged(const UiMessage& message) {
  // Editing a custom well saves it at once but leaves the current colour alone; that is taken over
  // in onCustomCommand().
  if (UiRegistry* registry = getApp()->getRegistry()) {
    registry->writeColorEntry(kSection, wellKey(message.id() - ID_CUSTOM_FIRST),
                              static_cast<UiColor>(message.integer()));
  }
  return 1;
}

UiResult UiColorSelector::onCustomCommand(const UiMessage& message) {
  setRGBA(opaqueIfAsked(static_cast<UiColor>(message.integer())));
  // Told even when setRGBA() found the same colour and returned early, so a repeated choice still
  // reaches the target.
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onPane(const UiMessage& message) {
  if (UiRegistry* registry = getApp()->getRegistry()) {
    // create() reads this entry back, under the same name.
    registry->writeIntEntry(kSection, u"activecolorpane", static_cast<int32_t>(message.integer()));
  }
  return 1;
}

UiResult UiColorSelector::onPick(const UiMessage& message) {
  // The pixel is read from the root window, so the point has to be in that window's coordinates.
  const UiPoint point = message.as<UiPoint>();
  UiPaintDevice dc = UiPaintDevice::forWindow(*getApp()->getRootWindow());
  setRGBA(dc.readPixel(point.x, point.y));
  tell(SEL_COMMAND);
  return 1;
}

UiResult UiColorSelector::onColor(const UiMessage& message) {
  // The target receives the well's packed bytes, not the floats. The well must therefore be up to
  // date before this message is sent.
  if (target_) notify(message.type(), uiToData(well_->getRGBA()));
  return 1;
}

// ---- What the children show.

namespace {

// Text fields get one decimal, sliders a truncated integer: a component of 0.5 shows as 127.5 in
// the field and 127 on the slider.
void showNumber(UiObject& self, UiObject* asker, bool text, double text_value, int32_t value) {
  if (text) {
    UiString shown = oneDecimal(text_value);
    self.command(asker, ID_SETSTRINGVALUE, &shown);
  } else {
    self.command(asker, ID_SETINTVALUE, &value);
  }
}

}  // namespace

UiResult UiColorSelector::onUpdRgb(const UiMessage& message) {
  const int id = static_cast<int>(message.id());
  const bool text = id >= static_cast<int>(ID_RGB_RED_TEXT);
  const int i = id - (text ? ID_RGB_RED_TEXT : ID_RGB_RED_SLIDER);
  showNumber(*this, message.sender, text, 255 * rgba_[i], static_cast<int32_t>(255 * rgba_[i]));
  return 1;
}

UiResult UiColorSelector::onUpdHsv(const UiMessage& message) {
  const int id = static_cast<int>(message.id());
  const bool text = id >= static_cast<int>(ID_HSV_HUE_TEXT);
  const int i = id - (text ? ID_HSV_HUE_TEXT : ID_HSV_HUE_SLIDER);
  // These scales mirror those of onHsvText() and onHsvSlider() and must change with them, or a
  // value would drift each time it is shown and read back.
  const double text_scale = i == 0 ? 1 : 100;
  const double slider_scale = i == 0 ? 1 : 1000;
  showNumber(*this, message.sender, text, hsva_[i] * text_scale,
             static_cast<int32_t>(hsva_[i] * slider_scale));
  return 1;
}

UiResult UiColorSelector::onUpdCmy(const UiMessage& message) {
  const int id = static_cast<int>(message.id());
  const bool text = id >= static_cast<int>(ID_CMY_CYAN_TEXT);
  const int i = id - (text ? ID_CMY_CYAN_TEXT : ID_CMY_CYAN_SLIDER);
  // The inverse of the CMY handlers: red at 1 shows cyan 0.
  showNumber(*this, message.sender, text, 255 - 255 * rgba_[i],
             static_cast<int32_t>(255 - 255 * rgba_[i]));
  return 1;
}

UiResult UiColorSelector::onUpdWheel() {
  wheel_->setHue(hsva_[0]);
  wheel_->setSat(hsva_[1]);
  return 1;
}

UiResult UiColorSelector::onUpdBar() {
  bar_->setHue(hsva_[0]);
  bar_->setSat(hsva_[1]);
  bar_->setVal(hsva_[2]);
  return 1;
}

UiResult UiColorSelector::onUpdAlpha(const UiMessage& message) {
  // Runs for the alpha slider, field and caption of each page. Since the last step shows them
  // again on every other update, turning the opaque mode off brings the rows back without further
  // work.
  if (isOpaqueOnly()) {
    command(message.sender, ID_HIDE);
    return 1;
  }
  if (message.id() == ID_ALPHA_SLIDER) {
    int32_t value = static_cast<int32_t>(255 * rgba_[3]);
    command(message.sender, ID_SETINTVALUE, &value);
  } else if (message.id() == ID_ALPHA_TEXT) {
    UiString shown = oneDecimal(255 * rgba_[3]);
    command(message.sender, ID_SETSTRINGVALUE, &shown);
  }
  command(message.sender, ID_SHOW);
  return 1;
}

// ---- The dialog.

UI_DEFINE_CLASS(UiColorDialog, UiDialogBox,
                on<&UiColorDialog::onSelector>(SEL_CHANGED, UiColorDialog::ID_COLORSELECTOR),
                on<&UiColorDialog::onSelector>(SEL_COMMAND, UiColorDialog::ID_COLORSELECTOR));

UiColorDialog::UiColorDialog(UiWindow* owner, const UiString& title, uint32_t options,
                             const UiRectangle& bounds)
    : UiDialogBox(owner, title, nullptr, nullptr,
                  options | DECOR_CAPTION | DECOR_CLOSE | DECOR_RESIZE, bounds, {}, 4, 4),
      selector_(new UiColorSelector(this, this, ID_COLORSELECTOR, LAYOUT_FILL)) {
  // The buttons go straight to the dialog with its own accept and cancel ids; the selector takes
  // no part in closing.
  selector_->acceptButton()->setTarget(this);
  selector_->acceptButton()->setMessage(ID_ACCEPT);
  selector_->cancelButton()->setTarget(this);
  selector_->cancelButton()->setMessage(ID_CANCEL);
}

UiResult UiColorDialog::onSelector(const UiMessage& message) {
  // Type and data pass through unchanged, so the dialog's target gets the same packed colour that
  // the selector sent.
  if (target_) notify(message.type(), message.data);
  return 1;
}
