// The bases of the product's wizards. CvSubwizardDialog adds to the wizard frame what every product
// wizard shares: the browser of archive files with its history, the browser of backup places, the
// summary page 10000, the batch that carries the wizard's work, the run of that batch on a worker
// while the window stays live, and the closing message. CvDaSubwizardDialog binds a wizard to the
// disk model: it owns a disk browser, opens the local computer before the wizard is shown, takes
// the application's commit and tells whether a restart is needed.
//
//   leaving a page for 10000   execute (false keeps the wizard where it is)
//   Next on the last page      finish: hide, runBatch, completeRun, captionText in a message box
//
// The batch is made once, over the commit, and given the application's messenger. Each wizard
// appends its stage to it when it applies its settings.
#pragma once

#include <cstdint>

#include "app/disks/da_browser.h"
#include "app/wizards/run_messenger.h"
#include "framework/batch/batch.h"
#include "gui/browser/file_browser.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/backup/image_archive.h"
#include "operations/commit/callback.h"
#include "operations/commit/operation.h"

class CvBackupPlaceBrowser;
class CvDaApp;
class UiCorvaneApp;

// Option bits of the product wizards; bits not named here are the concrete wizards'.
inline constexpr uint32_t SUBWIZARD_EMBEDDABLE = 0x1;   // may run inside another wizard
inline constexpr uint32_t SUBWIZARD_PLACES_ROOT = 0x2;  // the Keepvault entry also when empty
inline constexpr uint32_t SUBWIZARD_NOT_STANDALONE = 0x20;
inline constexpr uint32_t SUBWIZARD_NO_DETAILS = 0x100;

// The pages that every archive wizard knows.
inline constexpr int kSummaryPage = 10000;

// How a run ended, for the closing message.
enum CvRunResult : int { RUN_DONE = 1, RUN_CANCELLED = 2, RUN_FAILED = 3 };

// Attaches a callback to the callback controller while it is held.
class CvCallbackAttachment {
 public:
  CvCallbackAttachment() = default;
  explicit CvCallbackAttachment(Processor::AutoRef<DaProcessor::Callback> callback) {
    set(std::move(callback));
  }
  CvCallbackAttachment(const CvCallbackAttachment&) = delete;
  CvCallbackAttachment& operator=(const CvCallbackAttachment&) = delete;
  ~CvCallbackAttachment() { clear(); }

  void set(Processor::AutoRef<DaProcessor::Callback> callback);
  void clear();

 private:
  Processor::AutoRef<DaProcessor::Callback> callback_;
};

class CvSubwizardDialog : public CvWizardDialog {
  UI_CLASS(CvSubwizardDialog);

 public:
  // The window options of a product wizard, without and with the application's own frames.
  static constexpr uint32_t kDialogOptions = 0xE0720000;
  static constexpr uint32_t kUndecoratedOptions = 0xF2720000;
  // What the file browser of archives is made with.
  static constexpr uint32_t kFileBrowserOptions = 0x4E6C;
  static constexpr uint32_t kFileBrowserKinds = 0x1F7;
  // The summary page's options, in task mode and otherwise.
  static constexpr uint32_t kSummaryTaskOptions = PAGE_VERTICAL | PAGE_WELCOME | PAGE_FINISH;
  static constexpr uint32_t kSummaryOptions = PAGE_VERTICAL | PAGE_WELCOME | PAGE_PROCEED;

  // With no batch the wizard makes its own on first use.
  CvSubwizardDialog(UiWindow* owner, uint32_t options,
                    Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvSubwizardDialog() override;

  UiCorvaneApp* corvaneApp();
  // Null when the application is not a disk application.
  CvDaApp* daApp();

  uint32_t getOptions() const { return options_; }
  Processor::AutoRef<CvFileBrowser> fileBrowser() const { return file_browser_; }
  Processor::AutoRef<CvBackupPlaceBrowser> placeBrowser() const;
  const UiString& summaryText() const { return summary_text_; }
  // Made on first use over commit, with the application's messenger.
  Processor::AutoRef<Processor::Batch> batchStatement();

  // ---- The wizard frame's hooks.

  void onFinish() override;
  // For 10000, execute; every other page may be entered.
  int leavePage(int index) override;
  // The summary page enables Next.
  void onPageReady(int index) override;

  // ---- Its own.

  virtual void finish();
  // `title` heads the page; in task mode Next reads "Завершить".
  virtual void addSummaryPage(const UiString& title, bool task_mode);
  // On a worker: true when the work may go on.
  virtual bool runBatch();
  // On a worker: 0 done, 2 cancelled, anything else failed.
  virtual int32_t completeRun();
  // On the GUI thread, when the user has confirmed Cancel in the run's progress dialog: empty lets
  // the run be cancelled; a text says why it goes on instead, as it has nothing left to stop.
  virtual UiString cancelRefusal() { return {}; }
  // Builds the summary; false keeps the wizard on its page.
  virtual bool execute() { return false; }
  // The dialog's own run stays callable beside the summary's. It takes no default placement here,
  // so that execute() with no argument is always the summary's; a wizard that overrides that one
  // brings this in with a using-declaration.
  int execute(UiPlacement placement) override { return CvWizardDialog::execute(placement); }
  virtual bool isMediaTargetSelected();
  virtual bool isPlaceSelected();
  virtual bool isExtraTargetSelected() { return false; }
  virtual bool isMedia132Selected();
  virtual bool isTargetQuery3Selected() { return false; }
  // Whether the archive is one whose mode needs no choosing. An archive in a file is not.
  virtual bool isArchiveUsable(DaProcessor::ImageArchive& archive);
  virtual bool isOtherTargetSelected() { return !isMediaTargetSelected(); }
  virtual bool isTargetSelected() { return isPlaceSelected() || isExtraTargetSelected(); }
  // Before the wizard is shown: makes the place browser and attaches it to the file browser.
  virtual bool prepare();
  virtual void setSummaryText(const UiString& text);
  virtual bool showsDetails() { return !(options_ & SUBWIZARD_NO_DETAILS); }
  virtual bool isStandaloneRun();
  virtual bool hasOwnProgress() { return false; }
  virtual Processor::AutoRef<DaProcessor::Operation> operation() { return nullptr; }
  virtual Processor::AutoRef<Processor::Operation> processorOperation() { return nullptr; }
  virtual Processor::AutoRef<DaProcessor::Commit> commit() { return nullptr; }
  virtual bool needsReboot() { return false; }
  // The closing message for a CvRunResult; empty shows none.
  virtual UiString captionText(int /*result*/) { return {}; }
  // The icon of that message: information for a run that succeeded, else an error.
  virtual uint32_t captionIcon(int result);

  // The result of the last finish; 0 before it.
  int lastRunResult() const { return last_run_result_; }
  // Whether a question of the run was answered with Cancel since the last call.
  bool runAnsweredCancel() { return run_messenger_ && run_messenger_->takeCancelled(); }
  // The wizard whose run goes on now, so that a signal that stops it can name what it stopped;
  // null while none runs.
  static CvSubwizardDialog* running();

 protected:
  // The place browser is made and attached once.
  void attachPlaces();
  // The media kind of the current file item, 137 without one.
  int32_t currentMediaKind();

 private:
  void createFileHistory();

  Processor::AutoRef<CvFileBrowser> file_browser_;
  Processor::AutoRef<CvBackupPlaceBrowser> place_browser_;
  uint32_t options_;
  UiString summary_text_;
  Processor::AutoRef<Processor::Batch> batch_;
  Processor::AutoRef<CvRunMessenger> run_messenger_;
  int last_run_result_ = 0;
};

class CvDaSubwizardDialog : public CvSubwizardDialog {
  UI_CLASS(CvDaSubwizardDialog);

 public:
  // What the disk browser tells the wizard.
  static constexpr UiMessageId ID_DISK_BROWSER = 20077;

  CvDaSubwizardDialog(UiWindow* owner, uint32_t options,
                      Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvDaSubwizardDialog() override;

  void finish() override;
  // Opens the local computer first; false without one.
  bool prepare() override;
  Processor::AutoRef<DaProcessor::Commit> commit() override;
  bool needsReboot() override;

  virtual Processor::AutoRef<CvDaBrowser> diskBrowser() const { return disk_browser_; }
  // The wizard's callback, attached to the controller while finish runs, and preferred as the
  // commit when it is one; none in the archive wizards.
  virtual Processor::AutoRef<DaProcessor::Callback> commitGuard() { return nullptr; }

  // Opens the local computer and makes it the root of the disk browser.
  bool loadComputer();
  // loadComputer, then, the first time, the place browser: 1 when the computer is open. An
  // operation that opens the computer before its run calls it, under the display lock.
  virtual int loadComputerAndPlaces();

 private:
  Processor::AutoRef<CvDaBrowser> disk_browser_;
};
