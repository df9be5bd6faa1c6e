// The file-name box of the file selector: an editable combo box in which the user types a name or
// a whole path. It keeps its text and the file browser's current item in step both ways. What the
// user types is resolved on a worker a moment after the last key, and the item it names becomes
// the current item; a name that resolves nowhere becomes an item that does not exist yet, which
// the selector's accept check judges. While the user types, the drop-down list offers the names
// that complete the last part of the path; otherwise it offers the browser's history.
//
// Two jobs run in the background, each on a task of its own (see thread_control.h): the
// resolution of the text and the preparation of a completion. Both work on their own copies of
// the folders and a counted reference to the browser, and hand their results to the GUI thread as
// queued messages, which a stopped task never sends.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "framework/object/auto_ref.h"
#include "gui/application/application.h"
#include "gui/browser/browser.h"
#include "gui/browser/thread_control.h"
#include "gui/lists/combo_box.h"
#include "gui/toolkit/schedule.h"
#include "runtime/base/directory.h"

class CvFileBrowser;
class CvFileBrowserItem;

// Of the field's options: a completion search follows the resolution of typed text.
inline constexpr uint32_t FILENAMEFIELD_COMPLETE = 0x80000000;

class CvFileNameField : public UiComboBox {
  UI_CLASS(CvFileNameField);

 public:
  enum : UiMessageId {
    ID_CLOSE_POPUP = 39,
    ID_START_COMPLETION = 68,
    ID_COMPLETION_STEP = 69,
    ID_RESOLVE = 65,           // a resolution without a completion afterwards
    ID_RESOLVE_COMPLETE = 66,  // a resolution followed by a completion search
    ID_APPLY = 67,             // the provisional apply (timer) or the synchronous one (data 0)
    ID_RESOLVED = 70,
  };
  enum ListMode : int { LIST_NOTHING = 0, LIST_COMPLETIONS = 1, LIST_HISTORY = 2 };
  static constexpr int kApplyDelay = 100;         // ms after the last change
  static constexpr int kProvisionalDelay = 1000;  // ms after the first change of a burst
  static constexpr size_t kMostCandidates = 16;   // a search that finds this many stops
  static constexpr size_t kMostShown = 14;        // a list longer than this is not shown
  static constexpr int kMostRows = 10;

  // The look-up of the typed text. It is made on the GUI thread, filled on the worker, and
  // applied on the GUI thread again; whoever holds it owns everything in it.
  class choreFindData : public UiCorvaneApp::choreParam {
   public:
    choreFindData();
    ~choreFindData() override;

    UiString text;
    UiString extension;     // "." and the current filter's default extension, or empty
    bool fromTimer = true;  // the result also becomes the browser's pending item
    bool complete = false;
    bool wholeText = false;  // the text ends with a separator, or named an item in full
    std::unique_ptr<CvFileBrowserItem> startFolder;  // with a directory of its own
    std::unique_ptr<CvBrowserItem> resolved;
    UiString name;                           // what follows the resolved folder
    std::unique_ptr<i_dir::iterator> entry;  // the resolved folder's entry for the name
  };

  // One completion: the folder's entries, examined one per turn of the event loop.
  class choreAutoData : public UiCorvaneApp::choreParam {
   public:
    choreAutoData();
    ~choreAutoData() override;

    UiString text;     // the whole typed text, in upper case
    UiString prefix;   // the part that named the folder, as typed
    UiString partial;  // the rest, in upper case
    std::unique_ptr<CvBrowserItem> scanFolder;
    std::unique_ptr<CvBrowser::iterator> iterator;
    std::set<UiString> candidates;
  };

  CvFileNameField(UiComposite* parent, CvFileBrowser* browser, uint32_t options,
                  const UiRectangle& bounds = {}, const UiPadding& padding = UiPadding::all(2));
  ~CvFileNameField() override;

  void create() override;
  void destroy() override;
  void processPendingChanges(uint32_t mask) override;

  CvFileBrowser* browser() const { return browser_; }
  int listMode() const { return list_mode_; }
  // Whether the text waits for its look-up: typed since, or only stood in for by the item that
  // a second of typing without a pause puts in.
  bool isPending() const { return pending_ || provisional_; }
  // Finishes the look-up of a pending text at once, on the GUI thread.
  void resolveNow();
  const CvBrowserItem* syncedItem() const { return synced_item_.get(); }
  // Whether a job's worker still runs, for tests that wait for one.
  bool isResolving() const { return resolve_task_.running(); }
  bool isCompleting() const { return completion_task_.running(); }

  UiResult onBrowserChanges(const UiMessage& message);
  UiResult onTextChanged(const UiMessage& message);
  UiResult onTextCommitted(const UiMessage& message);
  UiResult onFocusLost(const UiMessage& message);
  UiResult onStartCompletion();
  UiResult onCompletionStep(const UiMessage& message);
  UiResult onStartResolution(const UiMessage& message);
  UiResult onApply(const UiMessage& message);
  UiResult onPopupClosed(const UiMessage& message);
  UiResult onClosePopup();
  UiResult onResolved(const UiMessage& message);

 protected:
  CvFileNameField() = default;

 private:
  std::unique_ptr<choreFindData> makeFindRecord(bool from_timer);
  void startResolution(std::unique_ptr<choreFindData> record);
  void applyResult(choreFindData& record, bool provisional = false);
  void synchronise(const CvBrowserItem& item);
  void cancelCompletion();
  void showHistory();
  void showNames(const std::set<UiString>& names);
  void fillFromHistory(std::set<UiString>& set, const UiString& upper_prefix) const;
  void closePopup();
  void moveCaretToEnd();

  CvFileBrowser* browser_ = nullptr;
  UiTimer apply_timer_;
  UiTimer provisional_timer_;
  UiChore apply_chore_;
  int list_mode_ = LIST_NOTHING;
  std::unique_ptr<CvBrowserItem> synced_item_;
  UiString looked_up_text_;  // the text whose look-up found the synced item, or that names it
  CvThreadControl completion_task_;
  CvThreadControl resolve_task_;
  bool pending_ = false;
  bool provisional_ = false;  // the current item only stands in for the text
  bool selecting_ = false;    // the browser tells of the field's own selection
  // A look-up that waits is under way: the busy dialog that it shows takes the focus, and the
  // text that the field commits on losing it is the one looked up already.
  bool resolving_ = false;
  bool resolve_after_selection_ = false;
  // The browser asked its views to commit their edits (OK was pressed): the mask that all
  // windows above hand down on any change has that bit as well.
  bool commit_asked_ = false;
  bool attached_ = false;
};

// Whether a file-name field shown in the window or below it has a text that waits for its
// look-up.
bool cvAwaitsLookUp(const UiWindow& window);
