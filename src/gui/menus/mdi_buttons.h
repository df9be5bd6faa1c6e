// The buttons in the caption of a frame. None takes the focus away from the frame's content.
#pragma once

#include "gui/menus/menu_button.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/button.h"

// What the four square buttons share.
class UiMDIButton : public UiButton {
  UI_CLASS(UiMDIButton);

 public:
  bool canFocus() const override { return false; }
  int getDefaultWidth() override { return insets().horizontal() + kGlyphSize; }
  int getDefaultHeight(int /*width*/) override { return insets().vertical() + kGlyphSize; }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 protected:
  static constexpr int kGlyphSize = 8;

  explicit UiMDIButton(UiMDIButtonKind kind) : kind_(kind) {}
  UiMDIButton(UiMDIButtonKind kind, UiComposite* parent, UiObject* target, UiMessageId message,
              uint32_t options, const UiRectangle& bounds);

 private:
  void drawGlyph(UiDC& dc, int x, int y) const;

  const UiMDIButtonKind kind_;
};

class UiMDIDeleteButton : public UiMDIButton {
  UI_CLASS(UiMDIDeleteButton);

 public:
  UiMDIDeleteButton(UiComposite* parent, UiObject* target, UiMessageId message,
                    uint32_t options = FRAME_RAISED, const UiRectangle& bounds = {})
      : UiMDIButton(MDIBUTTON_CLOSE, parent, target, message, options, bounds) {}

  // The theme's, if it has any. A frame gives all four buttons this size.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

 private:
  UiMDIDeleteButton() : UiMDIButton(MDIBUTTON_CLOSE) {}
};

class UiMDIMaximizeButton : public UiMDIButton {
  UI_CLASS(UiMDIMaximizeButton);

 public:
  UiMDIMaximizeButton(UiComposite* parent, UiObject* target, UiMessageId message,
                      uint32_t options = FRAME_RAISED, const UiRectangle& bounds = {})
      : UiMDIButton(MDIBUTTON_MAXIMIZE, parent, target, message, options, bounds) {}

 private:
  UiMDIMaximizeButton() : UiMDIButton(MDIBUTTON_MAXIMIZE) {}
};

class UiMDIMinimizeButton : public UiMDIButton {
  UI_CLASS(UiMDIMinimizeButton);

 public:
  UiMDIMinimizeButton(UiComposite* parent, UiObject* target, UiMessageId message,
                      uint32_t options = FRAME_RAISED, const UiRectangle& bounds = {})
      : UiMDIButton(MDIBUTTON_MINIMIZE, parent, target, message, options, bounds) {}

 private:
  UiMDIMinimizeButton() : UiMDIButton(MDIBUTTON_MINIMIZE) {}
};

class UiMDIRestoreButton : public UiMDIButton {
  UI_CLASS(UiMDIRestoreButton);

 public:
  UiMDIRestoreButton(UiComposite* parent, UiObject* target, UiMessageId message,
                     uint32_t options = FRAME_RAISED, const UiRectangle& bounds = {})
      : UiMDIButton(MDIBUTTON_RESTORE, parent, target, message, options, bounds) {}

 private:
  UiMDIRestoreButton() : UiMDIButton(MDIBUTTON_RESTORE) {}
};

// Opens the window menu. Without an icon it shows a picture of a window.
class UiMDIWindowButton : public UiMenuButton {
  UI_CLASS(UiMDIWindowButton);

 public:
  UiMDIWindowButton(UiComposite* parent, UiObject* target, UiMessageId message,
                    uint32_t options = 0, const UiRectangle& bounds = {});

  int getDefaultWidth() override { return pictureSize().x + insets().horizontal(); }
  int getDefaultHeight(int /*width*/) override { return pictureSize().y + insets().vertical(); }
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;
  void paint(UiDC& dc, const UiRectangle& rectangle) override;

 private:
  UiMDIWindowButton() = default;

  UiPoint pictureSize();
  void drawWindowPicture(UiDC& dc) const;
};
