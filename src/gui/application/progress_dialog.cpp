/*
 * Builds the busy dialog's widgets, which CvProgressBase then drives, and lets its height follow
 * their needs. The splash reuses the same content but takes its size from a picture, paints that
 * picture as its background and lays the content over the lower edge. Two factory functions choose
 * between the dialogs, falling back to the plain one when the picture cannot be loaded.
 */
#include "gui/application/progress_dialog.h"

#include "gui/controls/icon_animation.h"
#include "gui/desktop/mdi.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/progress_bar.h"
#include "runtime/resource/resource.h"

namespace {

constexpr char kSplashName[] = "splash.png";
constexpr uint32_t kCaptionOptions =
    ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_CENTER_Y;
constexpr uint32_t kBarOptions = FRAME_SUNKEN | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT;
constexpr uint32_t kPlainDialog = PROGRESS_OWNS_STRIPS | DECOR_BORDER | DECOR_CAPTION;
constexpr int kPlainWidth = 250;

}  // namespace

UI_DEFINE_CLASS(CvProgressDialog, UiDialogBox, on<&CvProgressDialog::onClose>(SEL_CLOSE));

// The owner must not be null, as its application is read for the second base. The same options go
// to both bases, so window and progress bits share one word. Icon and bar start hidden;
// setAnimation() and setProgress() or showProgress() bring them up.
CvProgressDialog::CvProgressDialog(UiWindow* owner, const UiString& title, uint32_t options,
                                   const UiRectangle& bounds)
    : UiDialogBox(owner, title, nullptr, nullptr, options, bounds, {}, 4, 4),
      CvProgressBase(owner->getApp(), options) {
  content_ = new UiVerticalFrame(this, LAYOUT_FILL, {}, UiPadding::all(10), 4, 4);
  auto* row = new UiHorizontalFrame(content_, LAYOUT_FILL | LAYOUT_CENTER_Y, {}, {}, 4, 4);
  busy_icon_ = new CvIconAnimation(row, LAYOUT_CENTER_Y);
  busy_icon_->hide();
  caption_ = new UiLabel(row, title, nullptr, kCaptionOptions, {}, UiPadding::all(2));
  bar_ = new UiProgressBar(content_, nullptr, 0, kBarOptions, {0, 0, 0, 20}, UiPadding::all(2));
  bar_->hide();
}

void CvProgressDialog::create() {
  // A strip set before creation is kept; otherwise the default is asked for. The splash has no
  // default, so its icon then stays hidden.
  if (!busy_icon_->getImage()) setAnimation(nullptr);
  UiDialogBox::create();
}

void CvProgressDialog::recalc() {
  const int needed = getDefaultHeight(width_);
  // While shown, the dialog only grows: at height 120 a need of 90 leaves it at 120, and a need of
  // 150 makes it 150. While hidden it takes the needed height in both directions.
  if (!shown() || needed > height_) resize(width_, needed);
  UiDialogBox::recalc();
}

UiResult CvProgressDialog::onClose() { return hasOption(PROGRESS_CLOSE_HANDLED) ? 1 : 0; }

// ---- The splash.

UI_DEFINE_CLASS(CvSplashDialog, CvProgressDialog);

CvSplashDialog::CvSplashDialog(UiWindow* owner, const UiString& title, UiImage* image,
                               uint32_t options)
    : CvProgressDialog(owner, title, options), image_(image) {
  setFlag(FLAG_BUFFERED | FLAG_WINDOWLESS_CHILDREN);
}

void CvSplashDialog::create() {
  if (!image_) {
    if (const auto data = load_resource(kSplashName)) {
      image_ = new UiPNGImage(getApp(), *data, IMAGE_ALPHA | IMAGE_OPAQUE);
      // A picture loaded here has no other owner, so the flag makes destroy() delete it.
      options_ |= SPLASH_OWNS_IMAGE;
    }
  }
  if (image_) image_->create();
  CvProgressDialog::create();
}

void CvSplashDialog::destroy() {
  if (image_ && ownsImage()) {
    image_->destroy();
    delete image_;
    // Clearing the pointer keeps a second destroy() from deleting the picture again, and lets a
    // later create() load it anew.
    image_ = nullptr;
  }
  CvProgressDialog::destroy();
}

// The caption, the animation and the bar lie along the picture's lower edge.
void CvSplashDialog::layout() {
  if (UiWindow* content = getFirst()) {
    // The content takes its default height at the bottom: in a window 300 high, content that needs
    // 60 lies at y 240.
    const int h = content->getDefaultHeight(width_);
    content->position(0, height_ - h, width_, h);
  }
  setFlag(FLAG_DIRTY, false);
}

int CvSplashDialog::getDefaultWidth() {
  return image_ ? image_->getWidth() : CvProgressDialog::getDefaultWidth();
}

int CvSplashDialog::getDefaultHeight(int width) {
  // recalc() sizes the dialog by this method, so with a picture the height stays the picture's
  // even when the bar appears.
  return image_ ? image_->getHeight() : CvProgressDialog::getDefaultHeight(width);
}

void CvSplashDialog::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  if (!image_ || !image_->isCreated()) return CvProgressDialog::drawBackground(dc, rectangle);
  dc.setBackground(back_color_);
  // The colour goes down first because the picture is blended over it and may be partly
  // transparent.
  dc.fillRectangle(rectangle, back_color_);
  dc.drawImageBlended(rectangle, image_, rectangle.x, rectangle.y, {});
}

std::unique_ptr<CvProgressDialog> cvMakeSplash(UiApp& app) {
  const auto data = load_resource(kSplashName);
  if (!data) return cvMakeProgressDialog(app);
  auto* image = new UiPNGImage(&app, *data, IMAGE_ALPHA | IMAGE_OPAQUE);
  // PROGRESS_OWNS_STRIPS is not among the options, so strips handed to this splash remain the
  // caller's to delete, unlike those of the plain dialog.
  return std::make_unique<CvSplashDialog>(app.getActiveWindow(), UiString(), image,
                                          SPLASH_OWNS_IMAGE);
}

std::unique_ptr<CvProgressDialog> cvMakeProgressDialog(UiApp& app) {
  // The height of 0 is only a start; recalc() replaces it with what the content needs.
  return std::make_unique<CvProgressDialog>(app.getActiveWindow(), UiString(), kPlainDialog,
                                            UiRectangle{0, 0, kPlainWidth, 0});
}
