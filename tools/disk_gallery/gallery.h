// The window of disk-gallery: the disk views of the wizards over the disks of the command line, on
// the pages of a tab book. Every page shows the objects of one disk browser, so that what is picked
// on one page is current on the others. Nothing here commits: a change made on a page stays in the
// engine's plan and is dropped when the program ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/disks/da_browser.h"
#include "gui/containers/tab_bar.h"
#include "gui/desktop/top_window.h"

class DiskGalleryWindow;
class UiButton;
class CvDaProcessor;

// A page: its title, and what fills it. The name is that of its screenshot.
struct DiskGalleryPage {
  const char16_t* title;
  std::string name;
  std::function<void(DiskGalleryWindow&, UiComposite*)> fill;
};

// Each file of pages adds its own to the list that the window is made of.
std::vector<DiskGalleryPage> galleryPages();
// The pages of the partition wizards' controls.
std::vector<DiskGalleryPage> wizardPages();

class DiskGalleryWindow : public UiMainWindow {
  UI_CLASS(DiskGalleryWindow);

 public:
  enum : UiMessageId {
    ID_PAGE = ID_LAST_TOP,
    ID_BROWSER,  // the browser's notices of a new current item
  };

  // `say` hears a line for each thing the user did, for the tests that work it from outside.
  DiskGalleryWindow(UiApp* app, std::function<void(const std::string&)> say);
  ~DiskGalleryWindow() override;

  // Creates the window and shows it with its frame over the whole screen.
  void showOverScreen();

  CvDaBrowser& browser() const { return *browser_; }
  const Processor::AutoRef<CvDaBrowser>& browserRef() const { return browser_; }
  UiTabBook* book() const { return book_; }
  const std::vector<DiskGalleryPage>& pages() const { return pages_; }
  // Turns to a page as the user would.
  void turnTo(int page);
  void say(const std::string& line) const {
    if (say_) say_(line);
  }

  // Dialogs that a page opens beside the window, for the screenshots: each is shown, `snap` is
  // called with its name, and it is closed.
  using Snap = std::function<void(const std::string&)>;
  void addSnapshot(std::string name, std::function<void(const Snap&)> show) {
    snapshots_.push_back({std::move(name), std::move(show)});
  }
  void takeSnapshots(const Snap& snap);

  // The sheet of the browser's current object, as command 62 opens it.
  void openProperties();

  // Keeps what a page needs for as long as the window lives.
  void keep(std::shared_ptr<void> held) { held_.push_back(std::move(held)); }
  // Runs `action` when the button is pressed.
  void onClick(UiButton* button, std::function<void()> action);

  void onCmdPage(const UiMessage& message);
  void onBrowserChanged(const UiMessage& message);

 protected:
  DiskGalleryWindow() = default;

 private:
  struct Snapshot {
    std::string name;
    std::function<void(const Snap&)> show;
  };

  Processor::AutoRef<CvDaBrowser> browser_;
  CvDaProcessor* processor_ = nullptr;  // the browser's command handler owns it
  UiTabBook* book_ = nullptr;
  std::vector<DiskGalleryPage> pages_;
  std::function<void(const std::string&)> say_;
  std::vector<Snapshot> snapshots_;
  std::vector<std::shared_ptr<void>> held_;
  std::vector<std::unique_ptr<UiObject>> actions_;
};
