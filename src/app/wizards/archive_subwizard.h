// The base of the create-image, restore and check wizards, and the template over their operation.
// The wizard fills one archive operation, whose archive part says where the archive lies, how the
// location is logged on to and what the archive's password is. The base sets the location from the
// item that the user picks in the file browser, opens an existing archive, checks archive and
// Keepvault passwords and handles the network logon page.
//
//   1001  the archive is chosen; entering it forgets the password and closes the archive
//   2001  leaving it gives the archive the password typed
//   3000  decides on the logon page 3001 (3002 follows it)
//   10000 the summary: the settings are applied to the operation, and the batch describes it
//
// An archive's state moves from closed, through "waits for its password", to open. Applying the
// settings appends the wizard's stage to the batch; going back and forth over the summary applies
// them again, each time from the same mark, so the batch runs the work once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/wizards/subwizard_dialog.h"
#include "framework/object/framework_error.h"
#include "gui/wizard/password_page.h"
#include "operations/backup/image_archive.h"
#include "operations/backup/keepvault_store.h"
#include "runtime/utilities/uuid.h"

class CvBackupPlaceItem;

// Option bits of the archive wizards, beside those of subwizard_dialog.h.
inline constexpr uint32_t SUBWIZARD_ALWAYS_ASK_LOGON = 0x40;
inline constexpr uint32_t SUBWIZARD_NO_LOGON_PAGE = 0x400;

// The pages of the archive base.
inline constexpr int kArchivePage = 1001;
inline constexpr int kArchivePasswordPage = 2001;
inline constexpr int kBeforeLogonPage = 3000;
inline constexpr int kLogonPage = 3001;
inline constexpr int kAfterLogonPage = 3002;

// The logon that page 3001 edits.
struct CvNetLogon {
  uint32_t given = 0;
  UiString userName;
  UiString password;
};

class CvArchiveSubwizardBase : public CvDaSubwizardDialog {
  UI_CLASS(CvArchiveSubwizardBase);

 public:
  // The mark of the batch from which the settings are applied.
  static constexpr uint32_t kSettingsMark = 0x5E77;
  // What openArchive answers besides the archive's own states and errors.
  static constexpr int32_t kOpenNoArchive = 2;
  // The kind of the status record shown while an archive opens.
  static constexpr uint32_t kOpeningStatus = 0x8081;

  CvArchiveSubwizardBase(UiWindow* owner, uint32_t options,
                         Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvArchiveSubwizardBase() override;

  // ---- The operation, as the template gives it.

  // The archive part; makes the operation when needed.
  virtual Processor::AutoRef<DaProcessor::ImageArchive> getArchive() = 0;
  // The operation made so far, or null; never makes one.
  virtual DaProcessor::Operation* currentOperation() = 0;
  // Makes the operation when needed.
  virtual Processor::AutoRef<DaProcessor::Operation> getOperation() = 0;
  Processor::AutoRef<DaProcessor::ImageArchive> archive() { return getArchive(); }

  // ---- The frame's hooks.

  int leavePage(int index) override;
  bool enterPage(int index) override;
  int nextPage(int index) override;
  using CvDaSubwizardDialog::execute;
  bool execute() override;
  // A wizard without a summary page applies its settings here.
  void finish() override;
  Processor::AutoRef<DaProcessor::Operation> operation() override { return getOperation(); }
  Processor::AutoRef<Processor::Operation> processorOperation() override;

  // ---- Its own.

  // Opens the archive when needed, and makes its computer and point the engine's selection.
  virtual bool selectArchiveInEngine();
  virtual bool hasLogon() { return logon_.given != 0; }
  // The restore wizard's browser of the archive's disks; none here.
  virtual Processor::AutoRef<CvDaBrowser> archiveBrowser() { return nullptr; }
  virtual Processor::AutoRef<CvBrowser> pointsBrowser() { return nullptr; }
  // With a place chosen, the Keepvault's checks; otherwise the archive's.
  virtual bool checkPassword(const UiString& text);
  // What a password page checks the text typed on it with: checkPassword, unless the page asks
  // for another password than the one that checkPassword knows.
  virtual bool checkPagePassword(int /*page*/, const UiString& text) { return checkPassword(text); }
  virtual bool checkSecretAnswer(const UiString& text);
  virtual UiString secretQuestion();
  // 0 when the archive is open; 1 while it waits for its password, kOpenNoArchive, or the code of
  // the error that kept it closed.
  virtual int32_t openArchive();
  // Forgets the password and closes the archive's computer.
  virtual void resetLocation();
  // Copies the pages' values into the operation; true here.
  virtual bool applySettings() { return true; }
  // Sets the location of `target` (the wizard's archive when null) from the file browser's
  // current item.
  virtual bool applyArchiveLocation(DaProcessor::ImageArchive* target);

  // Whether the wizard must ask for a password: with a place chosen, whether the Keepvault has
  // one; otherwise whether the archive, opened when needed, is protected.
  bool checkArchivePassword();
  // The place of the file browser's current item, or none.
  Processor::AutoRef<DaProcessor::BackupPlace> selectedPlace();

  // ---- The archives of the Keepvault chosen.

  // Those of both kinds, `secret` tried on the ones with a password of their own; false, with
  // none, when its directory cannot be listed.
  bool surveyPlace(const UiString& secret, std::vector<DaProcessor::KeepvaultArchive>& archives);
  // Without a password: surveyed once each time the archive page is left, and kept until then.
  const std::vector<DaProcessor::KeepvaultArchive>& placeSurvey();
  bool placeHoldsProtectedArchives();
  // No password must list an archive that has none; a password must open one that has it.
  bool placeOpensWith(const UiString& secret);

  CvPasswordRecord& password() { return password_; }
  CvNetLogon& logon() { return logon_; }
  Uuid& pointInTime() { return point_in_time_; }
  bool alwaysAskLogon() const { return always_ask_logon_; }
  Processor::AutoRef<Processor::Interface>& extraBrowser() { return extra_browser_; }

  // ---- Calls that the wizards run elsewhere than on the GUI thread's own stack.

  // On a worker, while the GUI thread goes on with its events. Errors come back.
  bool callInWorker(const std::function<bool()>& call);
  int32_t callInWorker32(const std::function<int32_t()>& call);
  // On this thread, with the display lock held.
  bool callWithDisplayLock(const std::function<bool()>& call);

 protected:
  // applySettings from the batch's mark: the first call sets it, each later one cuts the batch
  // back to it first.
  bool applySettingsAgain();

 private:
  CvPasswordRecord password_;
  Uuid point_in_time_ = {};
  bool always_ask_logon_;
  CvNetLogon logon_;
  Processor::AutoRef<Processor::Interface> extra_browser_;
  bool settings_marked_ = false;
  std::optional<std::vector<DaProcessor::KeepvaultArchive>> place_archives_;
};

// A member call bound to an object that may be gone: a null object raises the null-reference
// error in the thread that makes the call.
template <class Object, class Result, class... Args>
std::function<Result()> cvBindCall(Object* object, Result (Object::*member)(Args...),
                                   Args... arguments) {
  return [=]() -> Result {
    if (!object) Processor::ThrowNullReference();
    return (object->*member)(arguments...);
  };
}

// The archive wizards over their operation: T is DaProcessor::Backup, ::Restore or
// ::CheckArchive. The operation is made on first use and kept for the wizard's life.
template <class T>
class CvArchiveSubwizard : public CvArchiveSubwizardBase {
 public:
  static const UiMetaClass metaClass;
  const UiMetaClass& getMetaClass() const override { return metaClass; }

  using CvArchiveSubwizardBase::CvArchiveSubwizardBase;

  // The wizard's operation; made on first use.
  Processor::AutoRef<T> wizardOperation() {
    if (!operation_) operation_ = createOperation();
    return operation_;
  }
  // Takes over a ready operation; null drops the kept one. True here.
  virtual bool resetOperation(Processor::AutoRef<T> operation) {
    operation_ = std::move(operation);
    return true;
  }

  Processor::AutoRef<DaProcessor::ImageArchive> getArchive() override {
    return Processor::Query<DaProcessor::ImageArchive>(wizardOperation());
  }
  DaProcessor::Operation* currentOperation() override { return operation_.get(); }
  Processor::AutoRef<DaProcessor::Operation> getOperation() override {
    return Processor::Query<DaProcessor::Operation>(wizardOperation());
  }

 protected:
  virtual Processor::AutoRef<T> createOperation() = 0;

 private:
  Processor::AutoRef<T> operation_;
};

// One name for every instance, as the wizards' class records have it.
template <class T>
const UiMetaClass CvArchiveSubwizard<T>::metaClass("CvArchiveSubwizard<BACKUP_CLASS>",
                                                   &CvArchiveSubwizardBase::metaClass, nullptr, {});
