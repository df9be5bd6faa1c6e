// The application of the product's windows. Beside the toolkit's application it keeps named fonts
// and colours, every picture that its factories made, the settings file beside the program, the
// busy state, and the four ways in which threads meet:
//
//   isGuiThread()       the thread that constructed the application runs the event loop
//   callLocked(call)    any thread: runs the call under the display lock, and so may run a loop
//   executeAsync(...)   any thread: leaves a message for a target, delivered as SEL_CHORE
//   runOnWorker(call)   GUI thread: hands a long call to a pooled worker and keeps the loop going
//
// The GUI thread holds the display lock while it runs and gives it up only while it waits for
// input. Lock order: the display lock, then the application lock, which guards the two call
// lists and the listener set and is never held while a message is delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/batch/commit.h"
#include "framework/batch/messenger.h"
#include "framework/object/auto_ref.h"
#include "gui/application/status_record.h"
#include "gui/toolkit/app.h"
#include "runtime/base/error.h"
#include "runtime/scheduler/mutex.h"

class CvProgressBase;
class UiCorvaneApp;
class UiCorvaneAppProgress;

namespace Processor {
class Listener;
class Thread;
}  // namespace Processor

// What the help handler is asked to show.
struct HelpRequest {
  static constexpr uint32_t kPopup = 0x2;  // show `data` (markup, UTF-16) in a help popup

  UiString file;  // the help document; empty (and no data) takes the application's topic
  uint32_t flags = 0;
  UiWindow* window = nullptr;  // the one that asks; it owns a popup
  uint32_t context = 0;        // the topic; 0 is the root topic
  int16_t x = 0;               // where a popup opens, on the screen
  int16_t y = 0;
  const void* data = nullptr;  // an in-memory document, or a popup's text
  size_t size = 0;
};

// What the dialogs above this folder lend the application. Start-up sets them; without them an
// error caught by the event loop goes to standard error and the trace and the loop goes on, a
// popup request answers false, and there is no messenger, so nothing asks.
struct UiCorvaneHooks {
  // False when the user chose to end the program.
  std::function<bool(UiCorvaneApp&, const Common::Error&)> show_error;
  // True when the popup's loop ended with 0.
  std::function<bool(UiCorvaneApp&, const HelpRequest&)> show_help_popup;
  std::function<Processor::AutoRef<Processor::Messenger>(UiCorvaneApp&)> make_messenger;
};
// Process-wide; replaces what was set before.
void uiSetCorvaneHooks(UiCorvaneHooks hooks);
const UiCorvaneHooks& uiCorvaneHooks();

class UiCorvaneApp : public UiApp {
  UI_CLASS(UiCorvaneApp);

 public:
  // The named resources that this application adds to the toolkit's.
  enum : int {
    FONT_HELP_TITLE = 8,
    FONT_HELP_TITLE1,
    FONT_HELP_TITLE2,
    FONT_HELP_FIGURE,
    FONT_CATEGORY_TITLE,
    FONT_GROUP_TITLE,
  };
  enum : int {
    COLOR_BANNER_GRADIENT1 = 15,
    COLOR_BANNER_GRADIENT2,
    COLOR_BANNER_TITLE,
    COLOR_BANNER_TEXT,
  };
  // Message ids of the application itself.
  enum : UiMessageId {
    ID_BUSY_TIMEOUT = 4,
    ID_CALL = 8,  // a call of postChore
  };

  // The parameter of a queued call. The queue owns it from the moment it is queued, and deletes it
  // once a handler took the call or the call was cancelled.
  class choreParam {
   public:
    virtual ~choreParam() = default;
  };

  struct AsyncCall {
    UiObject* target = nullptr;
    UiMessageId id = 0;  // the low 16 bits become the SEL_CHORE id
    choreParam* param = nullptr;
    void* data = nullptr;  // the message's data when there is no param; not owned
  };

  // Results, ids and values travel as intptr_t.
  using Call = std::function<intptr_t()>;

  UiCorvaneApp(UiString name, UiString vendor, UiDesktopParts parts = {});
  ~UiCorvaneApp() override;

  static UiCorvaneApp* of(UiApp* app) { return dynamic_cast<UiCorvaneApp*>(app); }
  // The application that was made last and still lives, for code that has no window at hand;
  // null when there is none.
  static UiCorvaneApp* instance();

  void create() override;
  void destroy() override;
  int run() override;
  void stop(int code = 0) override;
  bool peekEvent() override;
  void runOneEvent() override;
  int runModalWhileShown(UiWindow* window) override;
  void windowDestroyed(UiWindow* window) override;

  std::optional<UiColor> getStandardColor(int index) override;
  std::optional<UiFontDesc> getDefaultFontDesc(int index) override;

  virtual bool isRunning() const { return running_; }
  virtual void setRunning(bool running) { running_ = running; }
  bool isStopped() const { return stopped_; }
  // The last step of create and the first of destroy, for the services of derived applications.
  virtual void attachServices() {}
  virtual void detachServices() {}
  // The busy dialog before run, and after it started: a progress display that is a window. Both
  // may answer null.
  virtual CvProgressBase* createSplash();
  virtual CvProgressBase* createProgressDialog();
  // Applies a record to every progress display, under the display lock. From any thread.
  virtual bool notify(const StatusRecord& record);
  virtual UiColor getBannerColor();

  // The product's start-up asks these two.
  bool isStartAllowed() const { return true; }
  void registerInstance(const UiString& /*name*/) {}

  // ---- Threads.

  bool isGuiThread() const;
  void lockDisplay();
  // With `wake`, the GUI thread looks at what the caller changed.
  void unlockDisplay(bool wake);
  void wakeUp();
  // Runs the call with the display lock held twice, so that the GUI thread stays out even while a
  // loop inside the call waits for input. Exceptions pass through. From work that another thread
  // has come to wait for (AwaitedWork), before or while it waits for the lock, the call is not run
  // and gives 0, which every question takes for no answer: the waiting thread may hold the lock.
  intptr_t callLocked(const Call& call);

  // With `replace`, the newer call supersedes every pending one of that target and id (all of the
  // target's with id 0). From any thread, and from inside a handler.
  void executeAsync(UiObject* target, UiMessageId id, choreParam* param = nullptr,
                    void* data = nullptr, bool replace = false);
  void queueAsync(const AsyncCall& call, bool replace);
  // Drops the target's calls of that id, or all of them with id 0, deleting their params; those
  // held back during a suspension too.
  void cancelAsync(const UiObject* target, UiMessageId id);
  // The call runs on the GUI thread in a later turn.
  void postChore(Call call);
  // GUI thread only. Runs events until the call has ended on a worker, then gives its result or
  // throws what it threw. Inside a callLocked call it would deadlock, and throws instead.
  intptr_t runOnWorker(Call call);
  // Whether the GUI thread waits in runOnWorker.
  bool isAwaitingWorker() const { return awaiting_workers_ > 0; }

  // ---- Busy state and status displays.

  // Both from any thread. beginBusy returns the new count; endBusy(0) ends one level, and
  // endBusy(level) with what beginBusy returned restores the count from before that begin.
  int beginBusy();
  int endBusy(int level = 0);
  int busyCount() const { return busy_count_; }
  CvProgressBase* getBusyDialog() const { return busy_dialog_; }
  uint32_t statusFlags() const { return status_flags_; }
  void setStatusFlags(uint32_t flags) { status_flags_ = flags; }
  void addStatusListener(CvProgressBase* display);
  void removeStatusListener(CvProgressBase* display);
  // The framework's progress interface over notify, for operations that report through it.
  Processor::AutoRef<Processor::Progress> getProgress() const;

  // ---- Help and questions.

  bool hasHelp() const;
  bool showHelp(const HelpRequest& request);
  void setHelpHandler(UiString topic, std::function<bool(const HelpRequest&)> handler);
  // Null without a messenger.
  Processor::AutoRef<Processor::Messenger> getMessenger();
  // kNone without a messenger.
  Processor::MessageFlags ask(const Processor::MessageRequest& request);

 protected:
  UiImage* getImage(const PictureSource& source, uint32_t options) override;
  UiIcon* getIcon(const PictureSource& source, uint32_t options, UiColor transparent) override;
  void releaseResourceImpl(UiId* /*resource*/) override {}
  std::unique_ptr<UiRegistry> createRegistry() override;
  bool handleChore() override;
  bool runWhileEventsImpl(UiWindow* window) override;
  void suspendEventsImpl() override;
  void resumeEventsImpl() override;
  // F1 and the help buttons: a control's help popup, or the help handler at the context of the
  // window or page that asked, or else of the nearest of its owners that has one.
  bool handleWindowRequestImpl(const UiWindowRequest& request) override;

  // The steps of the busy state, run with the display lock held.
  int addBusyLevel(int levels, CvProgressBase* dialog);
  struct Released {
    int previous;
    CvProgressBase* dialog;  // when the period ended; the caller's to keep or delete
  };
  Released releaseBusy(int level);
  void applyStatus(const StatusRecord& record);

 private:
  struct WorkerCall;
  struct ExecuteAsyncChore;

  // False where the caller's work is awaited, without the lock.
  bool lockDisplayUnlessAwaited();
  bool takeNextCall(AsyncCall& call);
  void clearCalls();
  void onChore(const UiMessage& message);
  struct Worker;
  std::unique_ptr<Worker> takeWorker();
  void stopWorkers();
  void onBusyTimeout();
  void armBusyTimer();
  void createBusyDialog();
  void deleteBusyDialog(CvProgressBase* dialog);
  // The busy dialog takes the keys when it comes up; the window that had them gets them back
  // when it goes.
  void noteKeyboardOwner();
  void giveKeyboardBack();
  static void applyStatusTo(CvProgressBase& display, const StatusRecord& record, uint32_t flags,
                            bool show);

  bool running_ = false;
  bool stopped_ = false;
  CvProgressBase* busy_dialog_ = nullptr;
  UiWindow* keyboard_owner_ = nullptr;  // had the keys before the busy dialog took them
  std::set<CvProgressBase*> status_listeners_;
  int busy_count_ = 0;
  uint32_t status_flags_ = 0;
  std::map<const void*, UiImage*> images_by_data_;
  std::map<std::u16string, UiImage*> images_by_name_;
  std::map<const void*, UiIcon*> icons_by_data_;
  std::map<std::u16string, UiIcon*> icons_by_name_;
  UiTimer busy_timer_;
  ThreadId gui_thread_;
  mutable Mutex lock_;  // the application lock
  std::vector<std::unique_ptr<Worker>> workers_in_use_;
  std::vector<std::unique_ptr<Worker>> idle_workers_;
  int awaiting_workers_ = 0;
  UiString help_topic_;
  std::function<bool(const HelpRequest&)> help_handler_;
  std::vector<AsyncCall> pending_calls_;  // the head first
  std::vector<AsyncCall> held_calls_;
  Processor::AutoRef<UiCorvaneAppProgress> progress_;
  Processor::AutoRef<Processor::Messenger> messenger_;
};

// Shows the wait cursor and holds one busy level for its lifetime.
class [[nodiscard]] WaitCursorGuard {
 public:
  explicit WaitCursorGuard(UiCorvaneApp& app);
  ~WaitCursorGuard();
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

 private:
  UiCorvaneApp& app_;
  int level_;
};
