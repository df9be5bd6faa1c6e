/*
 * Builds the gallery window around one disk browser and reports what happens in it through `say_`.
 * The constructor sets up the browser and its processor before it runs the pages' fill functions,
 * which use the window while it is still being constructed. Page turns and browser changes come
 * back as messages under the two ids mapped below. Dialogs that pages register for screenshots
 * wait in `snapshots_` until takeSnapshots runs them.
 */
#include "gallery.h"

#include "app/disks/da_processor.h"
#include "gui/containers/tab_item.h"
#include "gui/desktop/mdi.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"

UI_DEFINE_CLASS(DiskGalleryWindow, UiMainWindow,
                on<&DiskGalleryWindow::onCmdPage>(SEL_COMMAND, DiskGalleryWindow::ID_PAGE),
                on<&DiskGalleryWindow::onBrowserChanged>(SEL_CHANGED,
                                                         DiskGalleryWindow::ID_BROWSER));

DiskGalleryWindow::DiskGalleryWindow(UiApp* app, std::function<void(const std::string&)> say)
    : UiMainWindow(app, u"Галерея дисков"),
      browser_(CvDaBrowser::create(app, this, ID_BROWSER)),
      pages_(galleryPages()),
      say_(std::move(say)) {
  processor_ = new CvDaProcessor(app, browser_.get());
  new CvDaProperties(processor_);
  // Ownership passes to the browser here; `processor_` stays as a plain pointer for
  // openProperties.
  browser_->setCommandHandler(std::unique_ptr<UiObject>(processor_));
  book_ = new UiTabBook(this, this, ID_PAGE, TABS_TOP | LAYOUT_FILL);
  for (const DiskGalleryPage& page : pages_) {
    // Each tab is followed by its frame, in the order of `pages_`, so the index given to turnTo is
    // also the index into pages().
    new UiTabItem(book_, page.title);
    auto* frame = new UiTabFrame(book_, FRAME_RAISED | FRAME_THICK);
    auto* content = new UiVerticalFrame(frame, LAYOUT_FILL, {}, UiPadding::all(6), 6, 6);
    page.fill(*this, content);
  }
}

DiskGalleryWindow::~DiskGalleryWindow() = default;

void DiskGalleryWindow::showOverScreen() {
  create();
  const UiWindow* root = getApp()->getRootWindow();
  // The frame around a content rectangle tells how far the content lies inside the frame.
  const UiRectangle probe{100, 100, 100, 100};
  // If the probe's frame is {96, 76, 108, 128}, the content goes to (4, 24) and is 8 narrower and
  // 28 lower than the screen, so the frame's edges meet the screen's. Without a frame the
  // differences are zero.
  const UiRectangle frame = getFrame() ? getFrame()->contentRectToFrame(probe) : probe;
  position(probe.x - frame.x, probe.y - frame.y, root->getWidth() - (frame.w - probe.w),
           root->getHeight() - (frame.h - probe.h));
  show(PLACEMENT_NONE);
}

void DiskGalleryWindow::openProperties() {
  say("properties");
  processor_->doCommand(CvDaProperties::kId, nullptr);
  say("properties closed");
}

void DiskGalleryWindow::turnTo(int page) { book_->setCurrent(page); }

void DiskGalleryWindow::onCmdPage(const UiMessage& message) {
  // The message counts pages from 0, the line from 1.
  say("page " + std::to_string(message.integer() + 1));
}

void DiskGalleryWindow::onBrowserChanged(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  // The browser sends this notice for other changes too; only a new current item is reported.
  if (!item || browser_->getLastChange().code != CvBrowser::CHANGE_CURRENT) return;
  say("current " + browser_->getText(*item).toUtf8());
}

namespace {

// The target of a button whose press runs a function.
class Action : public UiObject {
 public:
  explicit Action(std::function<void()> action) : action_(std::move(action)) {}
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_COMMAND) return 0;
    action_();
    return 1;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void DiskGalleryWindow::onClick(UiButton* button, std::function<void()> action) {
  // The button gets only a plain pointer, so the window owns the Action. Growing the vector moves
  // the unique_ptr but not the object that the button points to.
  actions_.push_back(std::make_unique<Action>(std::move(action)));
  button->setTarget(actions_.back().get());
}

void DiskGalleryWindow::takeSnapshots(const Snap& snap) {
  for (const Snapshot& snapshot : snapshots_) {
    // The name passed by the dialog's code is ignored (the pages pass an empty one) and the
    // registered name is used instead.
    snapshot.show([&](const std::string&) { snap(snapshot.name); });
  }
}
