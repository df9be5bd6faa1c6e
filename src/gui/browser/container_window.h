// The one toolkit window that hosts a tree of nodes: a scroll area whose root container spans
// the window and holds the top-level nodes.
#pragma once

#include "gui/browser/view_tree.h"
#include "gui/containers/scroll_area.h"

class CvContainerWindow : public UiScrollArea {
  UI_CLASS(CvContainerWindow);

 public:
  CvContainerWindow(UiComposite* parent, uint32_t options);
  ~CvContainerWindow() override;

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override { return root_.getDefaultWidth(); }
  int getDefaultHeight(int /*width*/) override { return root_.getDefaultHeight(); }
  void drawBackground(UiDC& dc, const UiRectangle& rect) override;

  // The deepest node under a point of the window; null over empty space.
  virtual CvTerminal* nodeAtPoint(int x, int y);
  virtual UiPoint contentToWindow(UiPoint point) const { return point + getPosition(); }
  virtual UiPoint windowToContent(UiPoint point) const { return point - getPosition(); }
  // When true, nodes ask fillBackground to paint under them, with window coordinates.
  virtual bool paintsBackground() const { return false; }
  virtual void fillBackground(UiDC& dc, const UiRectangle& rect);

  void add(CvTerminal* child) { root_.add(child); }
  void remove(CvTerminal* child) { root_.remove(child); }
  CvContainer& root() { return root_; }

 protected:
  CvContainerWindow();

 private:
  CvContainer root_;
};
