// The Keepvault wizards: CvManageHiddenSubwizard creates the Keepvault, enlarges, shrinks or
// deletes it, sets its password, deletes the maker's service partition, and activates the recovery
// loader Dawnlift. CvManageHiddenWizard ("manage_hidden") adds its welcome page;
// CvActivateF11Wizard
// ("activate_F11") only activates Dawnlift, creating the Keepvault first when there is none.
//
//   1      welcome (the subclasses)
//   5      change or delete the Keepvault, or delete the service partition   (not with kNoChoice)
//   7      create the Keepvault, or delete the service partition              (not with kNoChoice)
//   9      enlarge, shrink, or change the password
//   11     the disk of a new Keepvault (only with two disks or more)
//   13/15  the partitions that give room: create / enlarge
//   17/21  the partitions that take room: shrink / delete
//   19     the size
//   23/25/27  password: of a new Keepvault / typed to open it / set or change
//   29     activate Dawnlift or not
//   10000  the summary
//
// Leaving the pages plans a size operation; the summary runs its planning and adds the activation
// after the mark kActivationMark, so that going back takes exactly that away. Nothing reaches a
// disk before the run, which first resets the engine and then runs the batch.
//
// Hosted inside another wizard (the backup's page 1003, with kHosted), it only makes the Keepvault,
// and has no summary: leaving its last page plans what the summary would, and the host puts its
// commands into the host's batch ahead of its own work, which then runs on the Keepvault that
// these commands make.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/disks/da_callback.h"
#include "app/wizards/skip_noting_callback.h"
#include "app/wizards/subwizard_dialog.h"
#include "gui/wizard/password_page.h"
#include "operations/partition/size_operation.h"

class CvWizardKPVSlider;
class CvWizardSizeSpinner;
class CvWizardSizeBound;
class CvWizardRadio;

// The disk application's callback, which the wizard holds attached while the size operation plans
// or runs.
class CvManageWizardCallback : public CvSkipNotingCallback {
 public:
  using CvSkipNotingCallback::CvSkipNotingCallback;
};

class CvManageHiddenSubwizard : public CvDaSubwizardDialog {
  UI_CLASS(CvManageHiddenSubwizard);

 public:
  // Option bits.
  static constexpr uint32_t kNoWelcome = 0x20;
  static constexpr uint32_t kNoSummary = 0x100;
  static constexpr uint32_t kActivationMode = 0x1000;
  static constexpr uint32_t kNoChoice = 0x2000;
  // As another wizard's page: embedded, with no summary.
  static constexpr uint32_t kHosted = SUBWIZARD_EMBEDDABLE | kNoSummary;

  enum Page : int {
    kWelcomePage = 1,
    kAfterWelcome = 4,
    kChangeOrDeletePage = 5,
    kCreatePage = 7,
    kResizePage = 9,
    kDiskPage = 11,
    kCreatePartitionsPage = 13,
    kEnlargePartitionsPage = 15,
    kShrinkPartitionsPage = 17,
    kSizePage = 19,
    kDeletePartitionsPage = 21,
    kNewPasswordPage = 23,
    kTypedPasswordPage = 25,
    kChangePasswordPage = 27,
    kActivationPage = 29,
  };
  enum OperationChoice : int32_t { kChangeKeepvault = 0, kDeleteKeepvault = 1, kDeleteService = 2 };
  enum Action : int32_t {
    kEnlarge = 0,
    kShrink = 1,
    kCreate = 2,
    kDeleteServicePartition = 3,
    kChangePassword = 4,
  };
  enum ActivationTarget : int32_t {
    kNewKeepvault = 0,
    kExistingKeepvault = 1,
    kServicePartition = 2
  };
  // What the disk browser tells the wizard.
  static constexpr UiMessageId ID_DISKS = CvDaSubwizardDialog::ID_DISK_BROWSER;
  // The batch's mark before the activation.
  static constexpr uint32_t kActivationMark = 0x4B505641;  // "AVPK"
  // Help topics.
  static constexpr int kHelpWizard = 100600;

  CvManageHiddenSubwizard(UiWindow* owner, uint32_t options,
                          Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvManageHiddenSubwizard() override;

  // ---- The flow.
  int nextPage(int index) override;
  int leavePage(int index) override;
  bool enterPage(int index) override;
  void onPageReady(int index) override;
  UiResult onPageCommand(UiObject* sender, int index, void* data) override;
  using CvDaSubwizardDialog::execute;
  bool execute() override;
  bool runBatch() override { return true; }
  int32_t completeRun() override;
  Processor::AutoRef<Processor::Operation> processorOperation() override;
  Processor::AutoRef<DaProcessor::Callback> commitGuard() override;
  UiString captionText(int result) override;

  // ---- Its own.
  virtual void createBrowsers();
  virtual void forgetActivation();
  virtual bool prepareOperations();
  virtual bool checkPassword(const UiString& typed);
  virtual bool checkAnswer(const UiString& typed);
  virtual UiString secretQuestion();

  UiResult onDiskChanged(const UiMessage& message);

  // What the pages edit, for the pages and the tests.
  int32_t operationChoice() const { return operation_choice_; }
  int32_t action() const { return action_; }
  int32_t activationChoice() const { return activation_choice_; }
  int32_t activationTarget() const { return activation_target_; }
  int64_t size() const { return size_; }
  CvPasswordRecord& newPassword() { return new_password_; }
  CvPasswordRecord& currentPassword() { return current_password_; }
  Processor::AutoRef<CvDaBrowser> partitionBrowser() const { return partition_browser_; }
  Processor::AutoRef<DaProcessor::SizeOperation> sizeOperation() const { return size_operation_; }
  CvWizardKPVSlider* sizeSlider() const { return size_slider_; }
  CvWizardSizeSpinner* sizeSpinner() const { return size_spinner_; }
  CvWizardSizeBound* maximumText() const { return maximum_text_; }

  // ---- As a page of another wizard.
  // Whether its pages left anything to run.
  bool hasWork();
  // What the summary would plan, once: the size operation's plan and the activation. False, after
  // a message, when it cannot be planned.
  bool startFirstStep();
  // The commands of its pages, which the host puts into its batch.
  Processor::AutoRef<Processor::BatchStage> commandList();
  // The host went back past its page: nothing planned stays.
  void onLeftByHost();

 protected:
  // The dialog's title, pictures, name and help.
  void setLooks(const UiString& title, std::u16string_view header, std::u16string_view side,
                std::u16string_view name, int help);
  // The welcome page with `greeting` above the closing line.
  void addWelcomePage(const UiString& greeting);

 private:
  void buildPages();
  void addChoicePage(int id, const UiString& title, const UiString& description, int help,
                     int32_t* variable, const UiString& question,
                     std::initializer_list<CvWizardRadio*> radios, CvWizardRadio** keep = nullptr);
  void addSelectPage(int id, const UiString& title, const UiString& description, int help,
                     const UiString& heading, bool own_page);
  void addPasswordPage(int id, const UiString& title, const UiString& description, int help,
                       CvPasswordRecord* record, uint32_t flags);
  void addSizePage();

  // The routing after the welcome page; kWizardRefuse stays on it.
  int afterWelcome();
  // The disk checks of a new Keepvault: nothing when a disk will do, else the text that refuses.
  std::optional<TextId> findCreationDisk();
  // Shows the refusal of findCreationDisk and answers where the wizard goes; nothing to go on.
  std::optional<int> refuseCreation();
  // Whether the Keepvault stores a password that the empty one does not match.
  bool keepvaultHasPassword();
  bool leaveForward(int target);
  bool checkActivation();
  // The disk of a new Keepvault: the one chosen in the list, or the first.
  Processor::AutoRef<DaProcessor::Holder> creationDisk();
  // Why no Keepvault can be made on that disk, as far as it can be told.
  UiString creationRefusal();
  void selectDiskInPartitions();
  void selectKeepvaultInPartitions();
  bool preparePlan();
  void setUpSizePage();
  void setSizeTexts(int64_t low, int64_t high);
  int64_t madeSize(int64_t bytes) const;
  void updateSizePage();
  // `outcome`, when given, receives the command's result once the batch has run it.
  void addCommand(const Processor::AutoRef<Processor::Operation>& operation,
                  const UiString& description,
                  std::shared_ptr<std::optional<Processor::BatchResult>> outcome = nullptr);
  void addActivation(bool activate, bool oem, bool change_password);
  void dropPlan();
  // The closing message of a run that failed, or was carried out over sectors passed over, whose
  // plain failure text is `failed`.
  UiString failureText(const UiString& failed) const;
  // On a worker while the window stays live, with the callback attached.
  bool onWorker(const std::function<bool()>& call);
  Processor::AutoRef<Processor::BatchStatement> commands();

  Processor::AutoRef<CvDaBrowser> partition_browser_;
  Processor::AutoRef<DaProcessor::SizeOperation> size_operation_;
  Processor::AutoRef<CvManageWizardCallback> callback_;
  Processor::AutoRef<Processor::BatchStage> stage_;
  CvWizardSizeSpinner* size_spinner_ = nullptr;
  CvWizardKPVSlider* size_slider_ = nullptr;
  CvWizardSizeBound* minimum_text_ = nullptr;
  CvWizardSizeBound* maximum_text_ = nullptr;
  CvWizardRadio* factory_choice_radio_ = nullptr;
  int64_t size_ = 0;
  bool computer_opened_ = false;
  // A hosted wizard has planned what its summary would.
  bool planned_ = false;
  int32_t operation_choice_ = 0;
  int32_t action_ = 0;
  int32_t activation_choice_ = 0;
  int32_t activation_target_ = 0;
  CvPasswordRecord new_password_;
  CvPasswordRecord current_password_;
  // The result of the activation in the last run; none where the batch did not reach it, as it
  // does not when the size operation fails.
  std::shared_ptr<std::optional<Processor::BatchResult>> activation_outcome_;
  // The last run was carried out, but over sectors that the user let be passed over.
  bool done_over_skips_ = false;
  // What a run that made the Keepvault and then failed left of its password.
  enum class LeftPassword { kNone, kStored, kMissing, kUnknown };
  LeftPassword left_password_ = LeftPassword::kNone;
  // What the Keepvault's password file holds now, against the password that the run was to store.
  LeftPassword storedPasswordState();
};

class CvManageHiddenWizard : public CvManageHiddenSubwizard {
  UI_CLASS(CvManageHiddenWizard);

 public:
  // What the main window makes it with.
  static constexpr uint32_t kShellOptions = 0x200;

  CvManageHiddenWizard(UiWindow* owner, uint32_t options = kShellOptions);
  ~CvManageHiddenWizard() override;
};

class CvActivateF11Wizard : public CvManageHiddenWizard {
  UI_CLASS(CvActivateF11Wizard);

 public:
  static constexpr uint32_t kBaseOptions = kActivationMode | kNoSummary | kNoWelcome;
  static constexpr int kHelpActivation = 100700;

  explicit CvActivateF11Wizard(UiWindow* owner, uint32_t options = 0);
  ~CvActivateF11Wizard() override;
};

// Runs the removal of "/delete_hidden" over the application's root window.
bool RunKeepvaultRemoval(UiApp& app);
