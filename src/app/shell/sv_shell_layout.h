// The pages of the main window. Every page has at its foot the status bar, with the progress of the
// application's busy periods, and a caption naming the local computer; a category page shows one
// `cml:text` block of the description in a rich-text view, whose links run their verbs.
#pragma once

#include <cstdint>

#include "gui/base/string.h"
#include "gui/shell/shell_layout.h"
#include "gui/widgets/line_frames.h"

class CvProgressStatusBar;
class CvTextView;
class UiApp;

class CvSVShellLayout : public CvShellLayoutBase {
 public:
  static constexpr uint32_t kPageOptions = 0xFE0000;

  CvSVShellLayout(CvShellWindow* owner, uint32_t word, uint32_t options);
  ~CvSVShellLayout() override;

  // The progress bar leaves the application's listeners.
  void deactivate() override;
  // The status bar holds the progress of the busy periods and ends with the local computer's
  // caption.
  UiStatusbar* createStatusBar(UiComposite* parent) override;

  CvProgressStatusBar* progressBar() const { return progress_bar_; }
  uint32_t word() const { return word_; }

 private:
  void dropProgressBar();

  uint32_t word_;
  CvProgressStatusBar* progress_bar_ = nullptr;
  UiApp* listened_ = nullptr;
};

// A page whose body is the "local_tasks" block.
class CvSVShellLayoutCategory : public CvSVShellLayout {
 public:
  static constexpr uint32_t kBodyOptions = 0xC00;
  // The command of the view's links: the shell runs the link's verb.
  static constexpr uint32_t kLinkMessage = 20080;

  using CvSVShellLayout::CvSVShellLayout;

  void deactivate() override;
  UiWindow* createCategoryView(UiComposite* parent) override;
  // The page describes no item beside its text.
  UiWindow* createPreview(UiComposite* /*parent*/, UiObject* /*browser*/) override {
    return nullptr;
  }
  uint32_t categoryViewOptions() override { return kBodyOptions; }

  // Fills the view with its block; a block that the description lacks leaves it empty.
  virtual void loadText() { loadBlock(u"local_tasks"); }
  CvTextView* textView() const { return text_view_; }

 protected:
  void loadBlock(const UiString& id);

 private:
  UiComposite* body_ = nullptr;
  CvTextView* text_view_ = nullptr;
};

// A page whose body is the block of its own name.
class CvSVShellLayoutCategoryPage : public CvSVShellLayoutCategory {
 public:
  CvSVShellLayoutCategoryPage(CvShellWindow* owner, uint32_t word, uint32_t options,
                              UiString text_id)
      : CvSVShellLayoutCategory(owner, word, options), text_id_(std::move(text_id)) {}

  void loadText() override { loadBlock(text_id_); }
  const UiString& textId() const { return text_id_; }

 private:
  UiString text_id_;
};

// A page of the places where archives are kept, laid out as the start page; the main window
// registers no such page of its own.
class CvSVShellLayoutBackupPlaces : public CvSVShellLayoutCategory {
 public:
  using CvSVShellLayoutCategory::CvSVShellLayoutCategory;
};

// A header strip that the description may make by its class name; a right-button press on it opens
// its companion's context menu.
class CvScriptsFrameHeader : public UiHorizontalFrame {
  UI_CLASS(CvScriptsFrameHeader);

 public:
  CvScriptsFrameHeader() = default;
  using UiHorizontalFrame::UiHorizontalFrame;

  void setCompanion(UiObject* companion) { companion_ = companion; }
  UiObject* companion() const { return companion_; }

  UiResult onRightButtonPress(const UiMessage& message);

 private:
  UiObject* companion_ = nullptr;
};
