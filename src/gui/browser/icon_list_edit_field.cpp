#include "gui/browser/icon_list_edit_field.h"

UI_DEFINE_CLASS(CvIconListEditFiled, UiText);

CvIconListEditFiled::CvIconListEditFiled(UiComposite* parent, UiObject* target, UiMessageId message)
    : UiText(parent, target, message, kOptions) {
  // Return ends the edit in the list rather than reaching a default button.
  setFlag(FLAG_CONSUMES_RETURN);
  hide();
}

void CvIconListEditFiled::position(int x, int y, int width, int height) {
  const bool moved = x != getX() || y != getY() || width != getWidth() || height != getHeight();
  UiText::position(x, y, width, height);
  if (moved) notify(SEL_CONFIGURE);
}
