// The base of the two disk wizards: the clone wizard and the add-disk wizard. Every choice becomes
// a pending engine operation at once, so that the disk views show the disks as they will be; going
// back undoes them down to the mark of the page left, and the finish step commits them all.
//
// The flow is told in steps, which pageIdOfIndex maps to pages; several steps may show one page.
// The base owns steps 0 to 3:
//
//   0  welcome (page 0, each subclass adds it)   2  cannot transfer (page 11)
//   1  summary (page 10)                         3  invalid action (page 12)
//
// and the pages that both wizards share: the target disk (7), the target that holds partitions (8)
// or is dynamic (9), and the loop of new-partition pages: new partition (1), free space (2), file
// system (3), partition type (4), size and location (5) and label (6). Each pass of the loop queues
// one partition and comes back to page 1, which shows the disk as it will look.
//
// Nothing reaches a disk before the finish step; Cancel leaves every disk as it was.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/disks/da_browser.h"
#include "app/wizards/mover_callback.h"
#include "engine/core/da_value.h"
#include "gui/wizard/wizard_dialog.h"
#include "runtime/catalogue/text.h"

class CvDaApp;
class CvWizardBaseItem;
class CvWizardBaseSubitem;
class CvWizardTextView;

// The marks that divide the engine's history; plan::kCloneMark and plan::kCloneAttemptMark take the
// clone plan itself.
inline constexpr uint32_t kGeometryMark = 255;
inline constexpr uint32_t kClearDiskMark = 256;
inline constexpr uint32_t kNewPartitionsMark = 257;
inline constexpr uint32_t kBootRecordMark = 261;
inline constexpr uint32_t kPartitionChangeMark = 262;

class CvMoverWizard : public CvWizardDialog {
  UI_CLASS(CvMoverWizard);

 public:
  enum : UiMessageId {
    ID_SOURCE_CHANGED = 20076,
    ID_TARGET_CHANGED = 20077,
  };
  enum Step : int {
    STEP_WELCOME = 0,
    STEP_SUMMARY = 1,
    STEP_CANNOT_TRANSFER = 2,
    STEP_INVALID = 3,
  };
  enum Page : int {
    PAGE_WELCOME_ID = 0,
    PAGE_NEW_PARTITION = 1,
    PAGE_FREE_SPACE = 2,
    PAGE_FILE_SYSTEM = 3,
    PAGE_PARTITION_TYPE = 4,
    PAGE_SIZE = 5,
    PAGE_LABEL = 6,
    PAGE_TARGET = 7,
    PAGE_TARGET_PARTITIONS = 8,
    PAGE_TARGET_DYNAMIC = 9,
    PAGE_SUMMARY = 10,
    PAGE_CANNOT_TRANSFER = 11,
    PAGE_INVALID = 12,
    // The clone wizard's source disk.
    PAGE_SOURCE = 21,
  };
  static constexpr int kNoPage = INT_MAX;
  // The file systems that a new partition may get, in the order of the page's radios.
  static constexpr int kFsTypes = 11;
  // What a commit answers when the user cancelled it.
  static constexpr uint32_t kCancelled = 0x70022;

  // `schedule_heading` stands above the list of operations on the summary.
  CvMoverWizard(UiWindow* owner, const UiString& title, UiIcon* header_image,
                UiIcon* operation_image, UiIcon* banner_image, TextId schedule_heading);
  ~CvMoverWizard() override;

  static int fsTypeIndex(uint32_t fs);
  static uint32_t fsTypeAt(int index);

  void destroy() override;
  int pageIdOfIndex(int step) override;
  bool enterPage(int step) override;
  void onPageReady(int step) override;
  void onShowPage(int step) override;

  virtual UiString summaryText();
  // What the page that ends the wizard without a transfer says.
  virtual UiString cannotTransferText();
  Processor::AutoRef<CvMoverCallback> moverCallback() const { return callback_; }

  // ---- What the pages hold; tests read them.
  CvDaBrowser* sourceBrowser() const { return source_browser_.get(); }
  int32_t& createFlag() { return create_flag_; }
  int32_t& deleteChoice() { return delete_choice_; }
  int32_t& primary() { return settings_.primary; }
  UiString& label() { return settings_.label; }
  bool creatableSpace() const { return settings_.creatable_space; }

  UiResult onCmdCancel(const UiMessage& message);
  UiResult onSourceChanged(const UiMessage& message);
  UiResult onTargetChanged(const UiMessage& message);

 protected:
  CvMoverWizard() = default;

  // ---- Engine routines.
  static void setUndoMark(uint32_t mark);
  void undoToMark(uint32_t mark);
  static bool isDiskEmpty(uint32_t disk);
  static bool isDynamicDisk(uint32_t disk);
  // Queues the deletion of every partition of the disk under kClearDiskMark; false when the disk
  // cannot be locked.
  static bool clearDisk(uint32_t disk);
  uint32_t targetDisk() const;
  // Whether the target list's current row may be taken: a greyed one may not.
  bool targetChoosable() const;
  // A disk that can only be read takes nothing: its row in the target list is greyed, and the line
  // below the disks says why, before anything is chosen.
  void greyUnwritableTargets();
  // A target disk that can only be read takes nothing: the box says so, and the page stays.
  bool refuseReadOnlyTarget();
  uint32_t freeSpaceDisk() const;
  static uint32_t diskOf(const CvDaBrowser* browser);
  // Leaving the welcome page: opens the computer, attaches the callback, preselects the disks.
  bool startWizard();
  bool confirmLinuxChange();
  // Whether anything is pending in the engine.
  static bool anyPendingOperation();
  // Commits through the application; answers its result code.
  uint32_t commitPending(uint32_t source_disk, uint32_t target_disk);
  // The closing message of a commit with `done` as its success text; restarts when asked to.
  void reportCommit(uint32_t result, const UiString& done);

  // ---- The partition loop.
  bool prepareDiskForPartitions(uint32_t disk);
  void findCreatableSpace();
  // Queues one partition of the loop's settings, or with `from_engine` false a change of the
  // partition chosen; false, with the context dropped and a message shown, when the engine refuses.
  bool commitNewPartition(bool from_engine);
  bool checkFreeSpace();
  // The steps of the loop, called by the subclasses at their step numbers.
  bool enterNewPartitionPage(int step, uint32_t disk);
  void scanFileSystems();
  bool leaveFileSystemPage();
  void preparePartitionType();
  bool leavePartitionTypePage();
  // Leaving the size page, where a file system without a label queues the partition; false when
  // the engine refused it, and the page stays.
  bool leaveSizePage();
  void backFromNewPartitionPage();
  // Shows the loop's controls as the engine has them now.
  void updateLoopControls(int page);
  void showGreyedFileSystems();
  void enableNext(bool on);
  // The free-space pages show this disk alone.
  void showDiskForPartitions(const CvBrowserItem* disk);
  // A fresh root, keeping the current object.
  static void refreshBrowser(CvDaBrowser* browser);

  static void showControl(CvWizardBaseSubitem* subitem, bool on);
  // A page record with the titles of the catalogue; none where they are empty.
  static CvWizardPageRecord pageRecord(int id, std::optional<TextId> title,
                                       std::optional<TextId> description, uint32_t flags, int help);
  // A line of the attention icon and a text, hidden until the flow shows it.
  CvWizardBaseItem* attentionLine(CvWizardBaseItem* previous, const UiString& text,
                                  CvWizardBaseSubitem** icon, CvWizardBaseSubitem** view);

  // The items of a size and location page, whose minimum shows with these options.
  static CvWizardBaseItem* sizeItems(uint32_t minimum_options);
  // Leaving a page of the loop forwards; false when it stays. Any other page goes on.
  bool leaveLoopPage(int page);

  // Subclasses fill the welcome page with these.
  void addWelcomePage(const UiString& welcome);

  Processor::AutoRef<CvDaBrowser> source_browser_;
  Processor::AutoRef<CvDaBrowser> target_browser_;
  Processor::AutoRef<CvDaBrowser> free_browser_;
  int32_t create_flag_ = 1;
  int32_t delete_choice_ = 0;
  // Bit 0: the partition-type page was left backwards; bit 1: the next free-space scan keeps the
  // create box.
  uint32_t flags_ = 0;
  static constexpr uint32_t kKeepTypeFlag = 0x1;
  static constexpr uint32_t kKeepCreateFlag = 0x2;

  struct NewPartition {
    int32_t file_system = 10;
    int32_t primary = 0;
    // The engine's holder of the free region that the loop's partition goes to.
    std::optional<DaHolder> free_region;
    uint32_t begin = 0;
    uint32_t size = 0;
    bool creatable_space = false;
    std::array<bool, kFsTypes> possible{};
    bool primary_locked = false;
    uint32_t label_length = 0;
    UiString label;
  } settings_;
  int new_partition_visits_ = 0;
  bool computer_opened_ = false;
  bool commit_on_finish_ = true;
  Processor::AutoRef<CvMoverCallback> callback_;
  UiIcon* attention_icon_ = nullptr;

  // The controls of the shown page that the flow changes.
  CvWizardBaseSubitem* create_check_ = nullptr;
  CvWizardBaseSubitem* warning_icon_ = nullptr;
  CvWizardBaseSubitem* warning_text_ = nullptr;
  std::array<CvWizardBaseSubitem*, kFsTypes> fs_radios_{};
  // The line below the file systems that says why the greyed ones are.
  CvWizardBaseSubitem* fs_greyed_icon_ = nullptr;
  CvWizardBaseSubitem* fs_greyed_text_ = nullptr;
  // The line below the target disks that says why the greyed ones are.
  CvWizardBaseSubitem* unwritable_icon_ = nullptr;
  CvWizardBaseSubitem* unwritable_text_ = nullptr;
  CvWizardBaseSubitem* primary_radio_ = nullptr;
  CvWizardBaseSubitem* logical_radio_ = nullptr;
  CvWizardTextView* summary_view_ = nullptr;
  CvWizardTextView* cannot_transfer_view_ = nullptr;

 private:
  void addSharedPages(TextId schedule_heading);
  void addPartitionPages();
};
