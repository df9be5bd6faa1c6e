// The gallery's main window: every standard widget in its states, with Russian labels, on the pages
// of a tab book under a menu bar and a tool bar, above a status bar. It stands in a frame on the
// desktop, which covers the screen.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/application/progress_dialog.h"
#include "gui/containers/tab_bar.h"
#include "gui/desktop/top_window.h"
#include "gui/toolkit/image.h"

class CvFileBrowser;
class CvIconList;
class CvSimpleList;
class UiButton;
class UiStatusbar;

class GalleryWindow : public UiMainWindow {
  UI_CLASS(GalleryWindow);

 public:
  enum : UiMessageId {
    ID_PAGE = ID_LAST_TOP,
    ID_TOOL,
    ID_ABOUT,
    ID_QUESTION,
    ID_SAVE_AS,
    ID_HELP_CONTENTS,
    ID_DIALOG,  // ID_DIALOG + the index of one of dialogNames()
    ID_LAST_DIALOG = ID_DIALOG + 63,
    ID_FILES,       // the changes of the browser of the page of files
    ID_STYLE_ROWS,  // those of the list of view styles
  };

  // `page_shown` hears the index of each page that the user turns to.
  GalleryWindow(UiApp* app, std::function<void(int)> page_shown);

  // Creates the window and shows it with its frame over the whole screen.
  void showOverScreen();

  ~GalleryWindow() override;

  UiTabBook* book() const { return book_; }
  // Turns to a page as the user would, and shows what belongs to it beside the window.
  void turnTo(int page);
  // The titles of the pages, in order.
  const std::vector<UiString>& pageTitles() const { return titles_; }

  void onCmdPage(const UiMessage& message);
  void onCmdTool(const UiMessage& message);
  // Shows the dialog "О программе"; `about_shown` hears how it was closed (1 accepted, 0 not).
  void onCmdAbout();
  std::function<void(int)> about_shown_;
  // Asks "Продолжить?"; `question_answered` hears the box's result.
  void onCmdQuestion();
  std::function<void(intptr_t)> question_answered_;
  // Runs the file dialog for a file to be written; `file_chosen` hears the path it accepted.
  void onCmdSaveAs();
  std::function<void(const UiString&)> file_chosen_;
  // Hears the label of each item that becomes current on the page of files.
  std::function<void(const std::string&)> file_current_;
  void onFilesChanged(const UiMessage& message);
  void onStyleRowChanged(const UiMessage& message);
  // Opens the help at its root topic, as the menu's "Содержание" does. F1 goes through the
  // application's help dispatch, to the same handler.
  void onCmdHelp();
  // Opens the help at a topic; false when it could not, and then a box has said why.
  bool openHelp(uint32_t context);
  // Makes the help window the application's help handler, with the page taking the keys and
  // help_shown hearing its topics.
  void installHelp();
  // Hears the id of each topic that the help's page shows.
  std::function<void(const std::string&)> help_shown_;

  // The boxes and dialogs of the page of dialogs, by the names of their screenshots.
  static const std::vector<std::string>& dialogNames();
  // Opens one, as its button does. With `snap`, `snap` is called with its name once it is up,
  // and it is closed then.
  void openDialog(int index, const std::function<void(const std::string&)>& snap = {});
  void onCmdDialog(const UiMessage& message);

 protected:
  GalleryWindow() = default;

 private:
  UiComposite* addPage(const UiString& title);
  void fillButtons(UiComposite* page);
  void fillFields(UiComposite* page);
  void fillLists(UiComposite* page);
  void fillRanges(UiComposite* page);
  void fillFrames(UiComposite* page);
  void fillTrees(UiComposite* page);
  void fillColors(UiComposite* page);
  void fillTexts(UiComposite* page);
  void fillMarkup(UiComposite* page);
  void fillWindows(UiComposite* page);
  void fillControls(UiComposite* page);
  void fillDialogs(UiComposite* page);
  void fillFileChoice(UiComposite* page);
  void fillFiles(UiComposite* page);
  UiIcon* icon(std::span<const uint8_t> png);
  // The busy dialog of the page of the program's own controls, up while that page is.
  void showBusyDialog(bool shown);

  UiTabBook* book_ = nullptr;
  UiStatusbar* status_ = nullptr;
  UiButton* default_button_ = nullptr;
  std::vector<UiString> titles_;
  std::function<void(int)> page_shown_;
  int controls_page_ = -1;
  std::unique_ptr<CvProgressDialog> busy_dialog_;
  UiWindow* busy_spot_ = nullptr;  // where the busy dialog covers nothing
  std::vector<std::unique_ptr<UiIcon>> icons_;
  Processor::AutoRef<CvFileBrowser> files_;
  CvIconList* file_list_ = nullptr;
  CvSimpleList* styles_ = nullptr;
};
