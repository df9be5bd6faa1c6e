// The program's main window: a description-built shell window with the product's title, whose
// bars come from "stelvar.xml", with four category pages and a back and forward history of them,
// and a handler for each of the product's verbs.
//
// The wizards are started through one table (setWizardFactory): a verb whose wizard has not been
// registered does nothing and answers 0, as "explore" always does.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "gui/shell/xml_shell_window.h"
#include "runtime/scheduler/thread.h"

class UiDialogBox;
class CvSVShellWindow;

// The product's verbs: each runs its work with the disk model's refresh held off and tells the
// application's displays when it is done.
class CvSVVerbHandler : public CvVerbHandler {
 public:
  explicit CvSVVerbHandler(CvSVShellWindow* shell) : shell_(shell) {}

  int32_t doExecute(void* argument) override { return execute(argument); }
  void doUpdate(Processor::VerbControl& control, void* /*argument*/) override { update(control); }

  virtual int32_t execute(void* argument);
  // The base rule: enabled when the current item names a page of the window that is not taken.
  virtual void update(Processor::VerbControl& control);
  virtual int32_t perform(void* argument) = 0;

  CvSVShellWindow* shell() const { return shell_; }

 private:
  CvSVShellWindow* shell_;
};

class CvSVWizardVerbhandler : public CvSVVerbHandler {
 public:
  CvSVWizardVerbhandler(CvSVShellWindow* shell, std::string verb, int32_t kind = 0)
      : CvSVVerbHandler(shell), kind_(kind), verb_(std::move(verb)) {}

  void update(Processor::VerbControl& control) override;
  int32_t perform(void* argument) override;

  const std::string& verb() const { return verb_; }
  int32_t kind() const { return kind_; }

 private:
  int32_t kind_;
  std::string verb_;
};

class CvSVSystemRestoreWizardVerbhandler : public CvSVWizardVerbhandler {
 public:
  explicit CvSVSystemRestoreWizardVerbhandler(CvSVShellWindow* shell)
      : CvSVWizardVerbhandler(shell, "system_restore", 0) {}
};

class CvSVPageSwitchHandler : public CvSVVerbHandler {
 public:
  static constexpr int32_t kBack = 5;
  static constexpr int32_t kForward = 6;

  CvSVPageSwitchHandler(CvSVShellWindow* shell, int32_t page)
      : CvSVVerbHandler(shell), page_(page) {}

  void update(Processor::VerbControl& control) override;
  int32_t perform(void* argument) override;

 private:
  int32_t page_;
};

class CvSVHelpHandler : public CvSVVerbHandler {
 public:
  CvSVHelpHandler(CvSVShellWindow* shell, uint32_t context)
      : CvSVVerbHandler(shell), context_(context) {}

  // The verb keeps its state.
  void update(Processor::VerbControl& /*control*/) override {}
  int32_t perform(void* argument) override;

  uint32_t context() const { return context_; }

 private:
  uint32_t context_;
};

class CvSVSettingsVerbHandler : public CvSVVerbHandler {
 public:
  CvSVSettingsVerbHandler(CvSVShellWindow* shell, bool flag)
      : CvSVVerbHandler(shell), flag_(flag) {}

  void update(Processor::VerbControl& /*control*/) override {}
  int32_t perform(void* argument) override;

 private:
  bool flag_;
};

class CvSVShellWindow : public CvXMLShellWindow {
  UI_CLASS(CvSVShellWindow);

 public:
  static constexpr uint32_t kOptions = 0xE0FE0000;
  static constexpr int kWidth = 700;
  static constexpr int kHeight = 570;
  static constexpr char kFirstPage[] = "main";
  // The pages in the order of the page-switch handlers' indexes.
  static constexpr const char* kPages[] = {"main", "category_backup_tools",
                                           "category_backup_archives", "category_disk_tools"};
  // Of the commands: the application shows its pending-operations dialog. The background start
  // tells the window that the local computer is open; nothing answers it.
  enum : UiMessageId { ID_COMPUTER_OPENED = 20082, ID_SHOW_PENDING = 20084 };

  // A call of the window carried to a thread of its own.
  using BackgroundMember = void (CvSVShellWindow::*)(bool);
  struct BackgroundCall {
    CvSVShellWindow* object = nullptr;
    BackgroundMember member = nullptr;
    bool flag = false;
  };
  // Starts the member on the thread. False when the thread refused, and then nothing is left.
  static bool startBackgroundCall(Processor::Thread& thread, CvSVShellWindow* object,
                                  BackgroundMember member, bool flag);
  // The thread's body: calls the member and frees the record. A null object is the framework's
  // null reference; that error, as any other, is traced and ends the call, never the program.
  static int runBackgroundCall(std::unique_ptr<BackgroundCall> call);

  // Makes the wizard of a verb, not yet created, owned by the window; null when it cannot be made.
  using WizardFactory = std::function<std::unique_ptr<UiDialogBox>(CvSVShellWindow&)>;
  // The one place where the product's wizards are made known to the main window, by verb.
  // "settings" names the settings dialog. An empty factory removes the verb's.
  static void setWizardFactory(const std::string& verb, WizardFactory factory);
  static const WizardFactory* findWizardFactory(std::string_view verb);

  explicit CvSVShellWindow(UiApp* app);
  ~CvSVShellWindow() override;

  // The product's name with the restore tool's.
  static UiString productTitle();
  // What the About box names.
  static UiString aboutName();

  void create() override;
  void destroy() override;
  int getMinimumWidth() override { return 320; }
  int getMinHeight() const override { return 200; }
  void buildContents() override;
  void onAbout() override;

  // Creates and shows the window maximised, opens the local computer in the background and runs
  // the window until it closes.
  virtual int run();

  // Opens the local computer on a thread of the window's own, with the computer's check and its
  // box, so that the first wizard finds it open. A start that is still running is left to run.
  void startBackgroundOpen();
  // Runs events until the background open has ended; at once when none runs. Every verb waits for
  // it, for the disk model serves one caller at a time.
  void awaitBackgroundOpen();
  bool isBackgroundOpenDone() const { return background_done_.load(); }
  // The background member: opens the local computer and tells the window.
  virtual void openInBackground(bool flag);

  // Switches to the page; `remember` puts the current one on the back history, `clear_forward`
  // empties the forward history.
  void showPage(const std::string& name, bool remember, bool clear_forward);
  void pageBack();
  void pageForward();
  const std::string& currentPage() const { return layoutName(); }
  const std::deque<std::string>& backPages() const { return back_pages_; }
  const std::deque<std::string>& forwardPages() const { return forward_pages_; }

  // The verb of the current item of the window's view; this window lists no items.
  virtual std::string currentItemVerb() const { return {}; }
  // The name of the current item; empty without one.
  virtual std::string currentItemName() const { return {}; }
  // Whether the page of this name is in use by something that has taken it over.
  virtual bool isPageTaken(std::string_view /*name*/) const { return false; }
  bool hasPage(std::string_view name) const;

  UiResult onCmdShowPending(const UiMessage& message);
  UiResult onComputerOpened();

 private:
  CvSVShellWindow() = default;
  void registerVerbs();

  std::unique_ptr<Processor::Thread> background_;
  // Cleared while the background open runs.
  std::atomic<bool> background_done_ = true;
  bool awaiting_background_ = false;
  std::deque<std::string> back_pages_;
  std::deque<std::string> forward_pages_;
  std::set<std::string, std::less<>> pages_;
};
