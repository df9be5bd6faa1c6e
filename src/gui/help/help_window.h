// The help window and the help handler that opens it. One window shows one help document at a
// time: a request for the same file only changes the topic, one for another file or for a document
// in memory replaces the window. The document is read once per window; a window that could not read
// it, or that has no topic for the context, says so in a message box and is deleted, so the next
// request reads the file again.
//
//   cvInstallHelp(app);                             // the application's help handler
//   app.showHelp({.window = this, .context = 100009});
#pragma once

#include <cstdint>
#include <memory>

#include "gui/application/application.h"
#include "gui/desktop/top_window.h"
#include "runtime/xml/tag.h"

class CvHelpView;

class CvXMLHelp : public UiTopWindow {
  UI_CLASS(CvXMLHelp);

 public:
  static constexpr int kWidthForHeight = 600;
  static constexpr int kMinimumHeight = 450;

  CvXMLHelp() = default;
  // With data and size, the document is those bytes; otherwise the file of that name.
  CvXMLHelp(UiWindow* owner, const UiString& file_name, const void* data = nullptr,
            size_t size = 0);
  ~CvXMLHelp() override;

  // Reads the document on the first call, then selects the topic of the context. On false a box
  // has told the user why.
  bool open(uint32_t context);

  CvHelpView* view() const { return view_; }
  const UiString& fileName() const { return file_name_; }

  int getWidthForHeight(int height) override;
  // Once made, the window is never lower than this, or than the screen's room for it where that
  // is less.
  int getMinHeight() const override;
  // Once its frame is made: a window that the screen cannot hold whole gives up as much of its
  // size as keeps its frame on the screen and clear of the keyboard indicator.
  void fitBesideIndicator();
  // Activating a window that the help owns leaves the help where it stands.
  bool acceptsInputWhenModal() const override { return true; }
  int getDefaultWidth() override;
  int getDefaultHeight(int width) override;

  UiResult onCmdLink() { return 0; }

  // The window that the handler shows, or null.
  static CvXMLHelp* current();

 private:
  bool loadDocument();

  CvHelpView* view_ = nullptr;
  std::shared_ptr<const CvXMLParser::tag> document_;
  bool tried_ = false;
  int room_height_ = 0;  // 0 until the window has been fitted to its screen
  UiString file_name_;
  std::unique_ptr<i_file> source_;
};

// The help handler: opens the help window at the request's context; false when it could not.
bool cvShowHelp(UiCorvaneApp& app, const HelpRequest& request);
// Makes cvShowHelp the application's handler, for "help.xml".
void cvInstallHelp(UiCorvaneApp& app);
