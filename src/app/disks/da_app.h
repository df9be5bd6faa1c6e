// The application of the disk windows. It opens the engine's disk model on a worker while the
// window stays live, commits queued disk operations under the pending-operations dialog, refreshes
// the model when the engine reports changed disks and tells the disk views, and answers the
// engine's hooks: progress, errors, and the questions about disk errors, disks in use and volumes
// that cannot be locked.
//
//   CvDaApp app(u"Stelvarin", u"Corvane");
//   app.create();                              // opens the model; run() answers -1 if unusable
//   ...plan operations in the engine...
//   uint32_t code = app.commitWithProgress();  // 0, kCancelledError, or the error that stopped it
//
// The engine runs on one thread at a time. openModel, refreshModel and afterCommit hand it to a
// worker through runOnWorker while the GUI thread goes on dispatching events, and the questions of
// a commit are asked on the thread that asks them, under the display lock. Nothing here waits for
// the engine while it holds the display lock.
//
// Every operation of the commit reaches a disk only in afterCommit. Opening, refreshing, a question
// and a cancel write nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/disks/opening_answers.h"
#include "engine/core/da_api.h"
#include "framework/object/auto_ref.h"
#include "gui/application/application.h"
#include "gui/desktop/mdi.h"
#include "operations/commit/commit.h"

class CvDaApp;
class CvDaAppCommit;
class CvDaPendingDialog;
class CvProgressBase;

// What the answer of a box about a failed sector (Retry, Skip, Skip all, or Cancel and any other
// way out) asks of the disk layer's hook.
disks::HookAnswer HookAnswerOfSectorBox(intptr_t answer);

// A view of the disk model; the application tells it when the engine's model changed.
class CvDaChangeListener {
 public:
  virtual ~CvDaChangeListener() = default;
  // -1: everything may have changed.
  virtual void disksChanged(int32_t what) = 0;
};

// While a question is open, the busy window steps aside and the pending dialog's own question
// closes.
class [[nodiscard]] CvDaQuestionFrame {
 public:
  explicit CvDaQuestionFrame(CvDaApp& app);
  ~CvDaQuestionFrame();
  CvDaQuestionFrame(const CvDaQuestionFrame&) = delete;
  CvDaQuestionFrame& operator=(const CvDaQuestionFrame&) = delete;

 private:
  CvDaApp& app_;
  CvProgressBase* shown_ = nullptr;
};

class CvDaApp : public UiCorvaneApp {
  UI_CLASS(CvDaApp);

 public:
  // What a commit answers after the user or the engine cancelled it.
  static constexpr uint32_t kCancelledError = 0x70022;
  // Messages of the application.
  enum : UiMessageId {
    ID_SHOW_PENDING = 2,    // SEL_COMMAND: showPendingDialog
    ID_HIDE_PENDING = 3,    // SEL_COMMAND: hidePendingDialog
    ID_LOCK_LINK = 9,       // SEL_COMMAND: the link of the lock dialog; stopped here, does nothing
    ID_REFRESH_MODEL = 10,  // SEL_CHORE: refreshModel
  };
  // The pending dialog's frame: a caption with a close box, and a border.
  static constexpr uint32_t kPendingDialogOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER;
  // Flags of openComputerWithStatus.
  static constexpr uint32_t kComputerStatus = 0x4;  // a status record and the wait cursor
  static constexpr uint32_t kComputerStatusAlt = 0x2;

  CvDaApp(UiString name, UiString vendor, UiDesktopParts parts = {});
  ~CvDaApp() override;

  static CvDaApp* of(UiApp* app) { return dynamic_cast<CvDaApp*>(app); }

  // create opens the model; destroy closes it. run answers -1 at once when the opened computer
  // cannot be used.
  void create() override;
  void destroy() override;
  int run() override;
  // The commit is attached to the hooks while this application is active.
  void attachServices() override;
  void detachServices() override;
  // While the pending dialog is shown, a record's line and percent go to it alone.
  bool notify(const StatusRecord& record) override;

  // ---- The operations that derived applications may change.

  virtual bool isCancelled();
  virtual UiString errorText(const ErrorRef& error);
  // Handed to da_api_open; kNoLocalComputer opens silently: no status, no wait, no check. A volume
  // that fills its disk without a table is shown as the one volume of the disk of easy volumes,
  // which no GPT or dynamic volume joins.
  static constexpr DaOpen kShownVolumes =
      DaOpen::kEasyVolumes | DaOpen::kShowEasyVolumes | DaOpen::kWholeDiskVolumesOnly;
  virtual DaOpen openFlags() { return kShownVolumes; }
  // Locking a partition: a status line, with a percent when total > 1.
  virtual void progress(uint32_t object_id, uint32_t step, uint32_t total);
  virtual disks::HookAnswer askDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                         uint32_t holder_id);
  virtual disks::HookAnswer askLock(uint32_t holder_id, uint32_t volume_flags,
                                    const std::u16string& name);
  // On the GUI thread: rescans on a worker and tells the listeners when the model changed.
  virtual void refreshModel();
  virtual disks::HookAnswer askDiskLock(uint32_t disk, const std::string& owner);
  // The name recorded as the owner of the disks that this program locks.
  virtual UiString productTitle();
  // Checking a partition: a status line with the animation.
  virtual void checkProgress(uint32_t object_id, bool flag, uint32_t step, uint32_t total);
  virtual void onDaNotify(DaId command);
  virtual void setLastError(const DaProcessor::ErrorReport& report);
  // The current operation of a running commit, on the pending dialog.
  virtual void percent(uint32_t done, uint32_t total);
  virtual bool userOperationCheck(uint32_t handle, uint32_t id);
  virtual void userOperationRelease(uint32_t handle);
  virtual void userOperationValue(DaUserStep& step);
  virtual bool fileSystemAllowed(uint32_t /*file_system*/) { return true; }
  // `remote` empty: the local computer. Answers the engine's computer handle, or an empty value.
  virtual DaValue openComputer(const std::u16string& remote, uint32_t flags);
  // An empty handle: the local computer.
  virtual bool closeComputer(const DaValue& handle);
  // Not shown yet; the caller owns it.
  virtual CvDaPendingDialog* createPendingDialog();
  // Whether a dialog exists afterwards.
  virtual bool showPendingDialog();
  virtual void hidePendingDialog();
  // The commit's own run; true when it answered 0.
  virtual bool runCommit(bool backup_mode);
  virtual void finishCommit();
  virtual void openModel();
  // On a worker after a successful run: carries the planned operations out on the disks. Answers
  // false, with the last error stored, when the engine stopped or was cancelled.
  virtual bool afterCommit();
  virtual DaRescanResult engineRefresh();
  // The reboot choice to offer, and the answer for a reboot.
  virtual uint32_t commitQueryA();
  virtual uint32_t commitQueryB();
  virtual bool commitStep(bool backup_mode);
  virtual void endCommit();

  // ---- Plain operations.

  // Null when there is none.
  Processor::AutoRef<DaProcessor::Commit> commit() const;
  // The answers about failed sectors that hold while the computer opens, or while a wizard keeps
  // a scope of them open.
  CvOpeningAnswers& sectorAnswers() { return opening_answers_; }
  DaValue openComputerWithStatus(const std::u16string& remote, uint32_t flags);
  bool openLocalComputer(uint32_t flags);
  void setRefreshAllowed(bool allowed);
  // Listeners are not owned; one removes itself before it goes.
  void addChangeListener(CvDaChangeListener* listener);
  void removeChangeListener(CvDaChangeListener* listener);
  // On a worker when called on the GUI thread.
  void setDaValue(DaId id, DaValue value);
  // Runs the application's commit with the pending dialog. Answers 0, kCancelledError, or the
  // code of the error that stopped it, whose text errorText gives.
  uint32_t commitWithProgress();

  uint32_t lastErrorCode() const { return last_error_code_; }
  const UiString& lastErrorText() const { return last_error_text_; }
  bool openFailed() const { return open_failed_; }
  // Whether the last computer that could not be opened was explained to the user, in the box of
  // the computer check; a caller that would say the same says nothing more.
  bool openFailureTold() const { return open_failure_told_; }
  CvDaPendingDialog* pendingDialog() const { return pending_dialog_; }

 protected:
  // After an engine command that carried the commit out: false, with the last error stored, when
  // the engine stopped or was cancelled. A stop that passed the error hook keeps its code.
  bool noteEngineStop();

 private:
  UiResult onLockLink(const UiMessage& message);
  UiResult onShowPending(const UiMessage& message);
  UiResult onHidePending(const UiMessage& message);
  UiResult onRefreshModel(const UiMessage& message);
  // A box with what is wrong with the tables of the local disks, unless it said that already.
  void tellTableFaults();
  // The box of askDiskError, and its answer.
  disks::HookAnswer askDiskErrorBox(uint32_t disk, Fdisk::IoCode code, uint32_t sector);
  // One report of a series on the pending dialog, or else as a status line.
  void seriesStep(const UiString& line, uint32_t step, uint32_t total, bool animated = false);
  // The status line of a series of progress reports.
  void progressRecord(const UiString& line, uint32_t step, uint32_t total, bool animated);

  CvDaPendingDialog* pending_dialog_ = nullptr;
  uint32_t last_error_code_ = 0;
  UiString last_error_text_;
  bool open_failed_ = false;
  bool open_failure_told_ = false;
  bool busy_series_ = false;  // a progress series began a busy period
  Processor::AutoRef<CvDaAppCommit> commit_;
  std::vector<CvDaChangeListener*> change_listeners_;
  std::vector<Processor::String> told_table_faults_;
  CvOpeningAnswers opening_answers_;
};
