// Which panels a main window has and how they are made. The shell window asks its current layout
// for every container and panel, so each page of a program may arrange them its own way; a layout
// that gives no panel leaves the window without it.
#pragma once

#include <cstdint>

class CvShellWindow;
class UiComposite;
class UiMenubar;
class UiObject;
class UiStatusbar;
class UiToolbar;
class UiWindow;

class CvShellLayout {
 public:
  virtual ~CvShellLayout() = default;

  virtual void activate() = 0;
  virtual void deactivate() = 0;
  virtual void layoutHook() {}

  virtual UiComposite* createTopDock(UiComposite* owner) = 0;
  // The window itself when it lays its side panes out on its own.
  virtual UiComposite* createCentre(UiComposite* owner) = 0;
  virtual UiComposite* createStatusFrame(UiComposite* owner) = 0;
  virtual UiComposite* createLeftPane(UiComposite* centre) = 0;
  virtual UiComposite* createRightPane(UiComposite* centre) = 0;
  virtual UiMenubar* createMenubar(UiComposite* top_dock) = 0;
  virtual UiComposite* createToolbarPanel(UiComposite* top_dock) = 0;
  virtual UiToolbar* createToolbar(UiComposite* panel, UiObject* browser) = 0;
  virtual UiComposite* createExplorerBar(UiComposite* parent) = 0;
  virtual UiWindow* createCategoryView(UiComposite* parent) = 0;
  virtual UiStatusbar* createStatusBar(UiComposite* parent) = 0;
  virtual UiWindow* createPreview(UiComposite* parent, UiObject* browser) = 0;
  virtual uint32_t categoryViewOptions() = 0;
};

// The standard arrangement: the top strip with the menu bar and the explorer tool bars, a task
// pane on the left, a content column on the right and a status bar.
class CvShellLayoutBase : public CvShellLayout {
 public:
  static constexpr uint32_t kDefaultValue = 0xFE0000;
  // The logo button beside the menu bar sends this to the window, which takes it and does nothing.
  static constexpr uint32_t kLogoMessage = 67;

  CvShellLayoutBase(CvShellWindow* owner, uint32_t value) : owner_(owner), value_(value) {}

  CvShellWindow* getOwner() const { return owner_; }
  uint32_t getValue() const { return value_; }

  void activate() override {}
  void deactivate() override {}

  UiComposite* createTopDock(UiComposite* owner) override;
  UiComposite* createCentre(UiComposite* owner) override { return owner; }
  UiComposite* createStatusFrame(UiComposite* owner) override;
  UiComposite* createLeftPane(UiComposite* centre) override;
  UiComposite* createRightPane(UiComposite* centre) override;
  UiMenubar* createMenubar(UiComposite* top_dock) override;
  UiComposite* createToolbarPanel(UiComposite* top_dock) override;
  UiToolbar* createToolbar(UiComposite* panel, UiObject* browser) override;
  UiComposite* createExplorerBar(UiComposite* parent) override;
  // The window's tasks as tiles over the picture "background.png"; the window hears its double
  // clicks and its new current items.
  UiWindow* createCategoryView(UiComposite* parent) override;
  UiStatusbar* createStatusBar(UiComposite* parent) override;
  // A panel that describes the browser's current item and runs the verbs of its links.
  UiWindow* createPreview(UiComposite* parent, UiObject* browser) override;
  uint32_t categoryViewOptions() override { return 0x10000C00; }

 private:
  CvShellWindow* owner_;
  uint32_t value_;
};
