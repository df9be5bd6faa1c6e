// The root of the window tree, which stands for the whole screen. Shells are its children.
#pragma once

#include "gui/toolkit/composite.h"

class UiScreenWindow : public UiComposite {
  UI_CLASS(UiScreenWindow);

 public:
  UiScreenWindow(UiApp* app, UiVisual* visual) : UiComposite(app, visual) {}

  // It borrows the graphics layer's root node, and its size is always that node's.
  void create() override;
  void destroy() override;
  void resize(int width, int height) override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void recalc() override;

 protected:
  UiScreenWindow() = default;

  // Called before the children are created, and after each change of the video mode.
  virtual void screenResized() {}
};
