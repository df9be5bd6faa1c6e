/*
 * Keeps a table of disks and partitions in step with its ticks and lets the wizard go on only with
 * a choice. A change of tick reaches updateTotal, which sends a disk's tick down to its partitions
 * or has followPartitions carry a partition's tick up to its disk. Ticks that the page sets itself
 * run with propagating_ on, so their notices go no further than the base class's total. A tick to
 * be taken back is not undone inside its notice: untickLater keeps a copy and queues a chore, and
 * onChoreUntick does the rest.
 */
#include "app/wizards/backup_select_page.h"

#include "gui/application/application.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/model/regions.h"
#include "texts/backup_wizard.h"

UI_DEFINE_CLASS(CvBackupSourceList, CvDaPartitionList,
                on<&CvBackupSourceList::onItemCheckChanged>(SEL_COMMAND,
                                                            CvBrowserView::ID_ITEM_CHECKED,
                                                            CvBrowserView::ID_ITEM_UNCHECKED));
UI_DEFINE_CLASS(CvBackupSelectPage, CvWizardDaSelectPage,
                on<&CvBackupSelectPage::onChoreUntick>(SEL_CHORE, CvBackupSelectPage::ID_UNTICK));

namespace {

constexpr uint32_t kListOptions = 0x80000C00;
constexpr uint32_t kGroupChecks = CvIconList::ICONLIST_GROUP_CHECKS;
constexpr uint32_t kConsistentChecks = CvIconList::ICONLIST_CONSISTENT_CHECKS;
// A disk without a partition to tick still shows, as an empty group that says why.
constexpr uint32_t kPageEmptyDisks = 0x10;
constexpr uint32_t kReasonOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X;

}  // namespace

CvBackupSourceList::CvBackupSourceList(UiComposite* parent, Processor::AutoRef<CvDaBrowser> browser,
                                       uint32_t options)
    : CvDaPartitionList(parent, std::move(browser), options) {
  CvHeader* columns = header();
  if (!columns) return;
  for (const int32_t id : {int32_t(COLUMN_FREE), int32_t(COLUMN_USED)}) {
    const int index = columns->columnIndex(id);
    if (index < 0) continue;
    CvColumnInfo& record = columns->column(index);
    // The base part is complete by now, so this call reaches the override below. If the base class
    // refuses the record, the hidden flag it already had decides the branch.
    describeColumn(record);
    if (record.flags & CvColumnInfo::kHidden) {
      columns->hideColumn(index, false);
    } else {
      columns->showColumn(index, false);
    }
  }
}

UiResult CvBackupSourceList::onItemCheckChanged(const UiMessage& message) {
  // The list's own rule does this only where a group's tick also ticks its rows.
  if (!(getOptions() & ICONLIST_CONSISTENT_CHECKS)) {
    // A node whose parent is no group, such as a group itself, has no box above it to update.
    auto* node = static_cast<CvTerminal*>(message.data);
    if (auto* group = node ? dynamic_cast<CvIconGroup*>(node->getParent()) : nullptr) {
      updateGroupCheck(*group);
    }
  }
  return CvDaPartitionList::onItemCheckChanged(message);
}

bool CvBackupSourceList::describeColumn(CvColumnInfo& record) {
  // The base class goes first, so that the two flags set below have the last word on these
  // columns.
  if (!CvDaPartitionList::describeColumn(record)) return false;
  if (record.id == COLUMN_FREE) record.flags |= CvColumnInfo::kHidden;
  if (record.id == COLUMN_USED) record.flags &= ~CvColumnInfo::kHidden;
  return true;
}

void CvBackupSelectPage::describe(CvWizardPageRecord& record, CvDaBrowser* browser,
                                  const UiString& description, uint32_t flags) {
  describeDaSelectPage(record, browser, description, flags, 0);
  record.pageClass = &CvBackupSelectPage::metaClass;
}

CvDaPartitionList* CvBackupSelectPage::createList(UiComposite* parent) {
  uint32_t options = kListOptions;
  // DASELECT_GROUP_CHECKS counts only together with DASELECT_LIST_OPTION: alone it leaves the
  // options at 0x80000C00, and no tick on a group ticks its rows.
  if (flags() & DASELECT_LIST_OPTION) {
    options |= kGroupChecks;
    if (flags() & DASELECT_GROUP_CHECKS) options |= kConsistentChecks;
  }
  if (flags() & kPageEmptyDisks) options |= CvDaListView::DALIST_EMPTY_GROUPS;
  auto* list = new CvBackupSourceList(parent, Processor::AutoRef<CvDaBrowser>(browser()), options);
  // Space and a click tick rows; the choice is what is ticked.
  browser()->setMarkMode(1);
  // Added to the options that the browser already has, which must stay as they are.
  browser()->setOptions(browser()->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED);
  return list;
}

bool CvBackupSelectPage::setup(const CvWizardPageSetup& setup) {
  // When the base class fails, reason_ stays null, and updateNextButton relies on that.
  if (!CvWizardDaSelectPage::setup(setup)) return false;
  reason_ = new CvTextView(mainFrame(), nullptr, 0, kReasonOptions);
  reason_->setMargins(0, 0, 0, 0);
  reason_->setText(UiString(texts::kTickPartitionsToGoOn));
  reason_->hide();
  return true;
}

void CvBackupSelectPage::updateNextButton() {
  CvWizardDaSelectPage::updateNextButton();
  // The button can be updated before setup has made the line; there is nothing to show then.
  if (!reason_) return;
  const bool off = chosenItems().empty();
  // Equal means that the line already stands as it should. With nothing ticked and the line
  // hidden, true meets false and it is shown; the next call finds true twice and spares the
  // layout.
  if (off == reason_->shown()) return;
  if (off) {
    reason_->show();
  } else {
    reason_->hide();
  }
  // The line takes up or gives back room, so the frame is laid out again.
  mainFrame()->recalc();
}

void CvBackupSelectPage::onEntered() {
  CvWizardDaSelectPage::onEntered();
  updateNextButton();
}

void CvBackupSelectPage::setChecked(const CvBrowserItem& item, bool on) {
  // The former value is put back, not false: updateTotal calls this in a loop that holds the flag
  // itself, and clearing it would end that guard after the first partition.
  const bool was = propagating_;
  propagating_ = true;
  browser()->checkItem(item, 0, true, on ? CvBrowser::CHECK_ON : CvBrowser::CHECK_OFF);
  propagating_ = was;
}

void CvBackupSelectPage::followPartitions(const CvBrowserItem& partition) {
  const auto* wrapped = dynamic_cast<const CvDaBrowserItem*>(&partition);
  const CvBrowserItem* disk = wrapped ? wrapped->getParentItem() : nullptr;
  if (!disk) return;
  // One unticked partition is enough to turn this off. With A, B and the Keepvault on a disk,
  // ticking A and B ticks the disk whatever the Keepvault's state; unticking B then unticks the
  // disk and leaves A ticked.
  bool all = true;
  for (auto child = browser()->createIterator(disk); child && child->isValid(); child->next()) {
    const CvBrowserItem& item = *child->current();
    if (!CvDaBrowser::isPartition(item) || CvDaBrowser::isKeepvault(item)) continue;
    if (!browser()->isMarked(CvBrowser::MARK_CHECKED, item)) all = false;
  }
  const bool ticked = browser()->isMarked(CvBrowser::MARK_CHECKED, *disk);
  // The disk is touched only when its tick differs, and through setChecked, so the change does not
  // run back down to the partitions.
  if (all != ticked) setChecked(*disk, all);
}

void CvBackupSelectPage::updateTotal(const CvBrowserItem* item) {
  // The other branch is a temporary, so the reference holds a copy of the change, which the ticks
  // set below cannot alter.
  const CvBrowser::Change& change = browser() ? browser()->getLastChange() : CvBrowser::Change{};
  const bool checks =
      change.set == CvBrowser::MARK_CHECKED &&
      (change.code == CvBrowser::CHANGE_ADDED || change.code == CvBrowser::CHANGE_REMOVED);
  if (item && checks && !propagating_) {
    const bool ticked = change.code == CvBrowser::CHANGE_ADDED;
    // The item belongs to the notice, and the ticks set below raise changes of their own, so the
    // work goes on with a copy.
    const std::unique_ptr<CvBrowserItem> subject = item->clone();
    if (CvDaBrowser::isDisk(*subject)) {
      const bool was = propagating_;
      propagating_ = true;
      for (auto child = browser()->createIterator(subject.get()); child && child->isValid();
           child->next()) {
        const CvBrowserItem& partition = *child->current();
        // The Keepvault is ticked along with its disk. The question about it comes only from a
        // tick on its own row, as the flag keeps this branch from running again.
        if (CvDaBrowser::isPartition(partition)) setChecked(partition, ticked);
      }
      propagating_ = was;
    } else if (CvDaBrowser::isPartition(*subject)) {
      followPartitions(*subject);
      if (ticked && CvDaBrowser::isKeepvault(*subject)) untickLater(*subject, true);
    } else if (ticked) {
      // Neither a disk nor a partition can be imaged from here, so such a tick is taken back
      // without a question.
      untickLater(*subject, false);
    }
  }
  // Comes last, so that the total is made from the ticks as they stand after they have spread.
  CvWizardDaSelectPage::updateTotal(item);
}

void CvBackupSelectPage::untickLater(const CvBrowserItem& item, bool ask) {
  // Without a dialog or an application of this type no chore can be queued, and the tick stays.
  auto* app = dynamic_cast<UiCorvaneApp*>(getDialog() ? getDialog()->getApp() : nullptr);
  if (!app) return;
  untick_ = item.clone();
  ask_first_ = ask;
  app->executeAsync(this, ID_UNTICK, nullptr, nullptr, true);
}

UiResult CvBackupSelectPage::onChoreUntick() {
  // Taking the item out first leaves the slot free for a tick that comes while the question is
  // open.
  const std::unique_ptr<CvBrowserItem> item = std::move(untick_);
  if (!item || !browser()) return 1;
  if (ask_first_) {
    const intptr_t answer = MessageBoxRequest::show(
        getDialog(), MessageBoxRequest::kQuestion, UiString(texts::kKeepvaultSourceQuestion), {},
        MessageBoxRequest::kYes | MessageBoxRequest::kNo | MessageBoxRequest::defaultIndex(1));
    // The answer may carry the "don't show" bit, which is masked off before the comparison. Yes
    // keeps the tick; any other answer goes on to remove it.
    if ((answer & ~MessageBoxRequest::kDontShowTicked) == MessageBoxRequest::kYes) return 1;
  }
  setChecked(*item, false);
  // setChecked holds back updateTotal's own spreading, so the disk's tick and the total are
  // brought up to date by hand.
  if (CvDaBrowser::isPartition(*item)) followPartitions(*item);
  CvWizardDaSelectPage::updateTotal(nullptr);
  return 1;
}

bool CvBackupSelectPage::onNext() {
  if (!CvWizardDaSelectPage::onNext()) return false;
  bool damaged = false;
  // The loop only notes damage, so several damaged partitions still raise a single question. An
  // item that gives no partition is passed over.
  for (const auto& item : chosenItems()) {
    const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*item));
    if (partition && partition->IsDamaged()) damaged = true;
  }
  if (!damaged) return true;
  const intptr_t answer = MessageBoxRequest::show(getDialog(), MessageBoxRequest::kWarning,
                                                  UiString(texts::kSectorBySectorQuestion), {},
                                                  MessageBoxRequest::kYes | MessageBoxRequest::kNo);
  // Any answer but Yes keeps the wizard on this page.
  return (answer & ~MessageBoxRequest::kDontShowTicked) == MessageBoxRequest::kYes;
}
