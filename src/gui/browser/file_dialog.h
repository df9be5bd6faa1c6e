// The modal dialog that holds one file selector with OK and Cancel: the caller sets patterns, a
// default name or a starting file, runs it, and reads the chosen path. The selector keeps its
// working folder under FileDialog.FileSelector, and the dialog its window state under FileDialog.
#pragma once

#include <cstdint>

#include "framework/object/auto_ref.h"
#include "gui/application/application.h"
#include "gui/desktop/top_window.h"

class CvFileBrowser;
class CvFileSelector;

class CvFileDialog : public UiDialogBox {
  UI_CLASS(CvFileDialog);

 public:
  enum : UiMessageId { ID_SELECTOR = 69 };
  static constexpr int kMinimumWidth = 500;
  static constexpr int kMinimumHeight = 380;
  // What the application's ask-for-a-file gives the dialog: a file that exists, or one to write.
  static constexpr uint32_t kOpenOptions = 0x0004 | 0x0200 | 0x0400 | 0x0008;
  static constexpr uint32_t kSaveOptions =
      0x0004 | 0x0200 | 0x0400 | 0x0002 | 0x0010 | 0x0020 | 0x0040;
  static constexpr uint32_t kDialogOptions = 0x720000;

  // An empty title is "Выбор файла". Without a browser the selector makes its own.
  CvFileDialog(UiWindow* owner, uint32_t selector_options,
               Processor::AutoRef<CvFileBrowser> browser, const UiString& title,
               uint32_t options = kDialogOptions);
  ~CvFileDialog() override;

  CvFileSelector* selector() const { return selector_; }
  void setPatterns(const UiString& text);
  UiString getFileName() const;
  void setDefaultName(const UiString& name);
  void setFileName(const UiString& path);

  int getMinimumWidth() override { return kMinimumWidth; }
  // What the frame keeps the content at, from its creation on and while it is dragged.
  int getMinHeight() const override { return kMinimumHeight; }
  // Smaller sizes are raised to the minimum, framed or not.
  void position(int x, int y, int width, int height) override;
  // It opens at least as large as it may shrink.
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

  UiResult onCmdSelector(const UiMessage& message);

  // Runs the call on this thread under the display lock of the window's application; without a
  // display lock to take (no such application), it runs the call as it is.
  static intptr_t callLocked(UiWindow* window, const UiCorvaneApp::Call& call) {
    UiCorvaneApp* app = window ? UiCorvaneApp::of(window->getApp()) : nullptr;
    return app ? app->callLocked(call) : call();
  }

 protected:
  CvFileDialog() = default;

 private:
  CvFileSelector* selector_ = nullptr;
};
