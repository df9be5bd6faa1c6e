// The busy dialog: a caption with a busy animation, and a progress bar that shows once there is a
// value. Before the main loop runs it is a splash screen, the picture "splash.png" with the same
// widgets along its lower edge. The user cannot close either; they go when the busy state ends.
#pragma once

#include <memory>

#include "gui/application/progress_base.h"
#include "gui/desktop/top_window.h"

class UiImage;
class UiVerticalFrame;

// The splash dialog deletes its picture.
inline constexpr uint32_t SPLASH_OWNS_IMAGE = 0x1000000;
// The close request counts as handled.
inline constexpr uint32_t PROGRESS_CLOSE_HANDLED = 0x100000;

class CvProgressDialog : public UiDialogBox, public CvProgressBase {
  UI_CLASS(CvProgressDialog);

 public:
  CvProgressDialog(UiWindow* owner, const UiString& title, uint32_t options,
                   const UiRectangle& bounds = {});

  UiVerticalFrame* getContent() const { return content_; }

  void create() override;
  // Grows to hold what is shown, and never shrinks while it is shown.
  void recalc() override;

  void setTitle(const UiString& text) override { UiTopWindow::setTitle(text); }
  void recalcHost() override { recalc(); }
  void createHost() override { create(); }
  void showHost() override { show(PLACEMENT_OWNER); }
  void hideHost() override { hide(); }
  bool isHostShown() const override { return shown(); }
  bool isHostEnabled() const override { return hasFlag(FLAG_ENABLED); }
  void setHostIcon(UiIcon* icon) override { UiTopWindow::setIcon(icon); }

  UiResult onClose();

 protected:
  CvProgressDialog() : CvProgressBase(nullptr, 0) {}

 private:
  UiVerticalFrame* content_ = nullptr;
};

class CvSplashDialog : public CvProgressDialog {
  UI_CLASS(CvSplashDialog);

 public:
  // Without a picture it reads "splash.png" when it is created.
  CvSplashDialog(UiWindow* owner, const UiString& title, UiImage* image, uint32_t options);

  UiImage* getImage() const { return image_; }

  void create() override;
  void destroy() override;
  void layout() override;
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;
  void drawBackground(UiDC& dc, const UiRectangle& rectangle) override;

  // The splash animates only a strip that a status record hands over.
  std::unique_ptr<UiImage> createDefaultAnimation() override { return nullptr; }

 private:
  CvSplashDialog() = default;
  bool ownsImage() const { return hasOption(SPLASH_OWNS_IMAGE); }

  UiImage* image_ = nullptr;
};

// What the application shows while it is busy: the splash, or the plain dialog without a picture.
// The owner is the active window. The caller owns the dialog.
std::unique_ptr<CvProgressDialog> cvMakeSplash(UiApp& app);
std::unique_ptr<CvProgressDialog> cvMakeProgressDialog(UiApp& app);
