#include "gui/widgets/tooltip.h"

#include <algorithm>
#include <vector>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"

namespace {

constexpr UiPadding kMargins{.left = 5, .right = 5, .top = 3, .bottom = 3};
// From the pointer to the point a third along the top edge.
constexpr UiPoint kPointerClearance{16, 20};

std::vector<UiString> linesOf(const UiString& text) {
  std::vector<UiString> lines;
  int start = 0;
  for (int end; (end = text.find(u'\n', start)) != UiString::kNotFound; start = end + 1) {
    lines.push_back(text.mid(start, end - start));
  }
  lines.push_back(text.mid(start));
  return lines;
}

}  // namespace

UI_DEFINE_CLASS(UiTooltip, UiShell, on<&UiTooltip::onUpdate>(SEL_UPDATE),
                on<&UiTooltip::onShowDelay>(SEL_TIMEOUT, ID_SHOW_DELAY),
                on<&UiTooltip::onHideDelay>(SEL_TIMEOUT, ID_HIDE_DELAY),
                on<&UiTooltip::onCmdSetStringValue>(SEL_COMMAND, ID_SETSTRINGVALUE),
                on<&UiTooltip::onCmdGetStringValue>(SEL_COMMAND, ID_GETSTRINGVALUE));

UiTooltip::UiTooltip(UiApp* app, uint32_t options, const UiRectangle& bounds)
    : UiShell(app, options, bounds),
      text_(u"Tooltip"),
      font_(app->getNormalFont()),
      text_color_(app->getTipforeColor()) {
  back_color_ = app->getTipbackColor();
}

void UiTooltip::setText(const UiString& text) {
  if (text != text_) tip_active_ = false;
  changeLayout(text_, text);
}

void UiTooltip::setFont(UiFont* font) {
  changeLayout(font_, uiRequireFont(*this, font));
  if (hasFlag(FLAG_CREATED)) font_->create();
}

void UiTooltip::onCmdSetStringValue(const UiMessage& message) {
  setText(uiStringArgument(*this, message));
}

void UiTooltip::onCmdGetStringValue(const UiMessage& message) {
  uiStringArgument(*this, message) = getText();
}

void UiTooltip::create() {
  UiShell::create();
  font_->create();
}

void UiTooltip::detach() {
  UiShell::detach();
  font_->detach();
}

void UiTooltip::show() {
  UiComposite::show();
  raise();
}

int UiTooltip::getDefaultWidth() {
  int widest = 0;
  for (const UiString& line : linesOf(text_)) widest = std::max(widest, font_->getTextWidth(line));
  return widest + kMargins.horizontal();
}

int UiTooltip::getDefaultHeight(int /*width*/) {
  return linesOf(text_).size() * font_->getFontHeight() + kMargins.vertical();
}

void UiTooltip::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  dc.setForeground(text_color_);
  dc.drawOutline(area());
  dc.setTextFont(font_);
  int baseline = kMargins.top + font_->getFontAscent();
  for (const UiString& line : linesOf(text_)) {
    dc.drawText(kMargins.left, baseline, line);
    baseline += font_->getFontHeight();
  }
}

// The screen may narrow it, and a subclass's text may then wrap.
void UiTooltip::placeAt(UiPoint point) {
  const int width = getDefaultWidth();
  UiRectangle box{point.x - width / 3, point.y, width, getDefaultHeight(width)};
  box = keepOnScreen(box.moved(kPointerClearance));
  box.h = getDefaultHeight(box.w);
  place(keepOnScreen(box));
}

void UiTooltip::placeAtPointer() {
  if (const auto pointer = getTopmostAncestor()->getCursorPosition()) placeAt(pointer->point);
}

UiResult UiTooltip::onUpdate(const UiMessage& message) {
  UiWindow* source = getApp()->getCursorWindow();
  if (source && source->getParent() == this) return 1;
  UiShell::onUpdate(message);

  if (!send(source, SEL_UPDATE, ID_QUERY_HINT, message.data)) {
    timer_.stop();
    tip_active_ = false;
    hide();
  } else if (!tip_active_) {
    tip_active_ = true;
    shown() ? placeAtPointer() : timer_.start(getApp()->getTooltipPause(), ID_SHOW_DELAY);
  }
  return 1;
}

int UiTooltip::displayTime() const {
  constexpr int kCharactersPerTime = 64;  // on top of a quarter that every tip gets
  const int64_t time = getApp()->getTooltipTime();
  if (!hasOption(TOOLTIP_TIME_BY_LENGTH)) return time;
  return time / 4 + time * text_.length() / kCharactersPerTime;
}

void UiTooltip::onShowDelay() {
  timer_.fired();
  if (text_.empty()) return;
  placeAtPointer();
  show();
  if (!hasOption(TOOLTIP_NO_TIMEOUT)) timer_.start(displayTime(), ID_HIDE_DELAY);
}

void UiTooltip::onHideDelay() {
  timer_.fired();
  hide();
}

void UiTooltip::save(UiStream& stream) const {
  UiShell::save(stream);
  stream.save(text_, font_, text_color_);
}

void UiTooltip::load(UiStream& stream) {
  UiShell::load(stream);
  stream.load(text_, font_, text_color_);
}
