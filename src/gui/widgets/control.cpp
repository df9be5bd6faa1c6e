/*
 * Helpers with which controls enable or withdraw themselves, answer text queries, check their
 * pointer arguments and keep a single timer.
 */
#include "gui/widgets/control.h"

#include "gui/base/report.h"
#include "gui/toolkit/app.h"

void uiSetEnabled(UiWindow& window, bool enabled) {
  if (window.hasFlag(FLAG_ENABLED) == enabled) return;
  // The qualified calls bypass virtual dispatch. UiArrowButton::enable() calls this function, so a
  // virtual call would recurse without end.
  enabled ? window.UiWindow::enable() : window.UiWindow::disable();
  window.updateArea();
}

void uiUpdateOrWithdraw(UiWindow& window, const UiMessage& message, uint32_t hide_option,
                        uint32_t disable_option) {
  if (window.onUpdate(message)) return;
  // The shown() test keeps a window that is already hidden from asking for a new layout at each
  // update.
  if (window.hasOption(hide_option) && window.shown()) {
    window.hide();
    window.recalc();
  }
  if (window.hasOption(disable_option)) window.disable();
}

bool uiAnswerTextQuery(UiWindow& window, const UiMessage& query, const UiString& text) {
  if (text.empty() || !window.hasFlag(query.id() == ID_QUERY_HINT ? FLAG_HINT : FLAG_HELP)) {
    return false;
  }
  UiString answer = text;
  window.command(query.sender, ID_SETSTRINGVALUE, &answer);
  return true;
}

UiString& uiStringArgument(const UiObject& receiver, const UiMessage& message) {
  if (!message.data) {
    uifatal("%s::onCmd%sStringValue: NULL pointer.\n", receiver.getClassName(),
            message.id() == ID_SETSTRINGVALUE ? "Set" : "Get");
  }
  return message.as<UiString>();
}

UiFont* uiRequireFont(const UiObject& receiver, UiFont* font) {
  if (!font) uifatal("%s::setFont: NULL font specified.\n", receiver.getClassName());
  return font;
}

void UiWindowTimer::start(int milliseconds, UiMessageId id) {
  // Without this, the handle of a pending timer would be overwritten and stop() could no longer
  // remove it.
  stop();
  timer_ = window_.getApp()->addTimeout(milliseconds, &window_, id);
}

void UiWindowTimer::stop() { timer_ = window_.getApp()->removeTimeout(timer_); }
