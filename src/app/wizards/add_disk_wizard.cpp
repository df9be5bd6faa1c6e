/*
 * Leads the user from a target disk, through clearing it, into a loop of pages that create
 * partitions, and commits the result. nextPage chooses the path, leavePage does the work due
 * between the current page and the next and can refuse the move, and enterPage undoes or resets
 * state for the page it is given. Changes gather as pending operations until onFinish commits
 * them. The create, delete and keep flags carry decisions from one of these calls to another.
 */
#include "app/wizards/add_disk_wizard.h"

#include "engine/core/da_api.h"
#include "engine/plan/marks.h"
#include "engine/plan/survey.h"
#include "framework/text/format_message.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/page_subitems.h"
#include "operations/model/holder.h"
#include "texts/mover_wizards.h"

UI_DEFINE_CLASS(CvAddDiskWizard, CvMoverWizard);

namespace {

constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);
constexpr int kHelpWizard = 100800;
// The help topics of the shared pages, as this wizard has them.
constexpr std::pair<int, int> kOwnTopics[] = {{100834, 100841}, {100836, 100842}, {100840, 100843}};

UiIcon* Picture(UiApp* app, const char16_t* name) {
  return app->getIconByName(name, kPictureOptions, kTransparent);
}

uint32_t Get(DaId id) { return da_api_get(id).Number(); }

}  // namespace

// The owner must not be null: its application loads the pictures before the base class is built.
CvAddDiskWizard::CvAddDiskWizard(UiWindow* owner)
    : CvMoverWizard(owner, UiString(texts::kAddDiskTitle),
                    Picture(owner->getApp(), u"banner_add_hdd.png"),
                    Picture(owner->getApp(), u"image_operation_disk_add.png"),
                    Picture(owner->getApp(), u"banner_url.png"), texts::kReadyToAddDisk) {
  setName(u"AddDiskWizard");
  setHelpTopic(kHelpWizard);
  addWelcomePage(UiString(texts::kAddDiskWelcome));
}

CvAddDiskWizard::~CvAddDiskWizard() = default;

// Steps give this wizard's own order, while the loop's shared functions take page ids; steps not
// listed here are left to the base class.
int CvAddDiskWizard::pageIdOfIndex(int step) {
  switch (step) {
    case STEP_TARGET:
      return PAGE_TARGET;
    case STEP_TARGET_PARTITIONS:
      return PAGE_TARGET_PARTITIONS;
    case STEP_TARGET_DYNAMIC:
      return PAGE_TARGET_DYNAMIC;
    case STEP_NEW_PARTITION:
      return PAGE_NEW_PARTITION;
    case STEP_FREE_SPACE:
      return PAGE_FREE_SPACE;
    case STEP_FILE_SYSTEM:
      return PAGE_FILE_SYSTEM;
    case STEP_PARTITION_TYPE:
      return PAGE_PARTITION_TYPE;
    case STEP_SIZE:
      return PAGE_SIZE;
    case STEP_LABEL:
      return PAGE_LABEL;
    default:
      return CvMoverWizard::pageIdOfIndex(step);
  }
}

int CvAddDiskWizard::nextPage(int step) {
  switch (step) {
    case kWizardBeforeFirst:
      return STEP_WELCOME;
    case STEP_WELCOME:
      return STEP_TARGET;
    case STEP_TARGET: {
      const uint32_t disk = targetDisk();
      // Tested before emptiness, so a dynamic disk gets its own page even when it holds nothing.
      if (isDynamicDisk(disk)) return STEP_TARGET_DYNAMIC;
      return isDiskEmpty(disk) ? STEP_NEW_PARTITION : STEP_TARGET_PARTITIONS;
    }
    case STEP_TARGET_PARTITIONS:
    case STEP_TARGET_DYNAMIC:
      return STEP_NEW_PARTITION;
    case STEP_NEW_PARTITION:
      // The loop's exit: with creation declined the summary follows, but only if something is
      // pending; otherwise there is no valid next step.
      if (create_flag_) return STEP_FREE_SPACE;
      return anyPendingOperation() ? STEP_SUMMARY : STEP_INVALID;
    case STEP_FREE_SPACE:
    case STEP_FILE_SYSTEM:
    case STEP_PARTITION_TYPE:
      // Relies on the step values being consecutive, so a step inserted among these pages joins
      // the path by itself.
      return step + 1;
    case STEP_SIZE:
      // The label page is passed over when the length is 0; either way the loop returns to the
      // question about a new partition.
      return settings_.label_length != 0 ? STEP_LABEL : STEP_NEW_PARTITION;
    case STEP_LABEL:
      return STEP_NEW_PARTITION;
    default:
      return kWizardPastLast;
  }
}

void CvAddDiskWizard::updateHeader(CvWizardPageRecord& record) {
  for (const auto& [clone, own] : kOwnTopics) {
    // 100834 becomes 100841, for example. No replacement is itself a key of the table, so a topic
    // is changed once at most, and before the base class reads the record.
    if (record.helpContext == clone) record.helpContext = own;
  }
  CvMoverWizard::updateHeader(record);
}

// The first switch acts on the page being left, the second on `step`, the page to come. Returning
// 0 keeps the current page, so refusals are checked before the work that depends on them.
int CvAddDiskWizard::leavePage(int step) {
  // True only if this very call cleared the disk, so that a later refusal undoes no more than
  // that.
  bool cleared = false;
  if (!leaveLoopPage(pageIdOfIndex(getCurrent()))) return 0;
  switch (getCurrent()) {
    case STEP_WELCOME:
      if (!startWizard()) return 0;
      break;
    case STEP_TARGET:
      if (refuseReadOnlyTarget()) return 0;
      da_api_set(DaId::cur_disk, targetDisk());
      showDiskForPartitions(target_browser_->getCurrent());
      break;
    case STEP_TARGET_PARTITIONS:
    case STEP_TARGET_DYNAMIC: {
      const uint32_t disk = targetDisk();
      if (delete_choice_ != 0 && !isDiskEmpty(disk)) {
        if (!clearDisk(disk)) return 0;
        cleared = true;
      }
      // Refreshed even when the disk was already empty and clearDisk was skipped.
      if (delete_choice_ != 0) refreshBrowser(free_browser_.get());
      break;
    }
    default:
      break;
  }
  switch (step) {
    case STEP_TARGET:
      refreshBrowser(target_browser_.get());
      break;
    case STEP_NEW_PARTITION:
      if (!enterNewPartitionPage(step, freeSpaceDisk())) {
        // The deletion goes again with the page that stays: another disk may be chosen.
        if (cleared) undoToMark(kClearDiskMark);
        return 0;
      }
      break;
    case STEP_FILE_SYSTEM:
      scanFileSystems();
      break;
    case STEP_PARTITION_TYPE:
      // enterPage sets the flag when the user goes back from this page; it spares the chosen type
      // one preparation and is then spent.
      if (!(flags_ & kKeepTypeFlag)) preparePartitionType();
      flags_ &= ~kKeepTypeFlag;
      break;
    default:
      break;
  }
  return 1;
}

bool CvAddDiskWizard::enterPage(int step) {
  switch (getCurrent()) {
    case STEP_FREE_SPACE:
      // nextPage reaches the free space page only with the create flag set, so while space remains
      // the page returned to shows that answer again.
      if (settings_.creatable_space && create_flag_ == 0) create_flag_ = 1;
      flags_ |= kKeepCreateFlag;
      // The trial context of the region goes with the page.
      da_api_set(DaId::flush, 0);
      break;
    case STEP_PARTITION_TYPE:
      flags_ |= kKeepTypeFlag;
      break;
    case STEP_NEW_PARTITION:
      if (new_partition_visits_ == 0) flags_ |= kKeepCreateFlag;
      backFromNewPartitionPage();
      break;
    default:
      break;
  }
  switch (step) {
    case STEP_WELCOME:
      // The reset comes first, so that both browsers are refreshed from the state after it.
      da_api_reset();
      refreshBrowser(target_browser_.get());
      refreshBrowser(free_browser_.get());
      break;
    case STEP_TARGET_PARTITIONS:
    case STEP_TARGET_DYNAMIC:
      // Takes back the deletion made on leaving the page; otherwise the disk would still count as
      // empty when the user goes forward again.
      if (delete_choice_ != 0) undoToMark(kClearDiskMark);
      break;
    case STEP_FREE_SPACE:
      da_api_set(DaId::flush, 0);
      break;
    default:
      break;
  }
  return CvMoverWizard::enterPage(step);
}

UiResult CvAddDiskWizard::onPageUpdate(UiObject* sender, int step, void* data) {
  switch (step) {
    case STEP_TARGET:
      enableNext(targetChoosable() && targetDisk() != 0);
      break;
    case STEP_TARGET_PARTITIONS:
    case STEP_TARGET_DYNAMIC:
      // Only the value 1 opens the way on; 0, no choice yet, holds the user here.
      enableNext(delete_choice_ == 1);
      break;
    case STEP_NEW_PARTITION:
    case STEP_FREE_SPACE:
    case STEP_FILE_SYSTEM:
    case STEP_PARTITION_TYPE:
      updateLoopControls(pageIdOfIndex(step));
      break;
    default:
      break;
  }
  return CvMoverWizard::onPageUpdate(sender, step, data);
}

void CvAddDiskWizard::onPageReady(int step) {
  switch (step) {
    case STEP_TARGET: {
      const uint32_t disks = Get(DaId::disks);
      for (uint32_t number = 1; number <= disks; ++number) {
        // The flag's own call names no disk, so the number has to be set first. Numbers run from 1
        // to the count: two disks give passes for 1 and 2.
        da_api_set(DaId::disk_num, number);
        da_api_set(DaId::disk_flag, 0);
      }
      if (!freeSpaceDisk()) showDiskForPartitions(target_browser_->getCurrent());
      // Asked again because the call above may have supplied a disk; if there is still none, the
      // current and the sorting disk stay as they were.
      if (const uint32_t disk = freeSpaceDisk()) {
        da_api_set(DaId::cur_disk, disk);
        da_api_set(DaId::sort_disk, disk);
      }
      greyUnwritableTargets();
      enableNext(targetChoosable() && targetDisk() != 0);
      break;
    }
    case STEP_NEW_PARTITION:
      findCreatableSpace();
      updateLoopControls(PAGE_NEW_PARTITION);
      break;
    case STEP_FREE_SPACE:
      findCreatableSpace();
      updateLoopControls(PAGE_FREE_SPACE);
      break;
    case STEP_FILE_SYSTEM:
    case STEP_PARTITION_TYPE:
      updateLoopControls(pageIdOfIndex(step));
      break;
    default:
      break;
  }
  CvMoverWizard::onPageReady(step);
}

void CvAddDiskWizard::onFinish() {
  // Without the commit choice the pending operations are left alone, and neither a commit nor a
  // report follows.
  if (!commit_on_finish_) return;
  hide();
  // The wizard is hidden by now, so it does not stand in view while the operations run; their
  // result goes to the report whether good or bad.
  const uint32_t result = commitPending(0, targetDisk());
  reportCommit(result, UiString(texts::kAddDiskDone));
}
