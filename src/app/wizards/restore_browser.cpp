#include "app/wizards/restore_browser.h"

#include <algorithm>

#include "disks/holders/partition_types.h"
#include "engine/core/da_api.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/plan/marks.h"
#include "imaging/volume/errors.h"
#include "operations/model/keepvault_label.h"
#include "operations/model/object_texts.h"
#include "operations/model/regions.h"
#include "runtime/base/resizer_error.h"

UI_DEFINE_CLASS(CvDaRestoreBrowser, CvDaBrowser);

using Processor::AutoRef;
using Processor::Query;

namespace {

AutoRef<DaProcessor::Partition> partitionOf(const CvBrowserItem& item) {
  const auto* da = dynamic_cast<const CvDaBrowserItem*>(&item);
  return da ? Query<DaProcessor::Partition>(da->object()) : nullptr;
}

bool isKeepvaultPartition(const CvBrowserItem& item) {
  const auto partition = partitionOf(item);
  return partition && partition->GetType() == disks::partition_type::kKeepvault;
}

// The first child of `disk` that is a Keepvault partition, as `browser` lists them; null for none.
std::unique_ptr<CvBrowserItem> keepvaultOf(CvBrowser& browser, const CvBrowserItem& disk) {
  for (auto child = browser.createIterator(&disk, CvBrowser::ITERATE_FIRST);
       child && child->isValid(); child->next()) {
    if (child->current() && isKeepvaultPartition(*child->current()))
      return child->current()->clone();
  }
  return nullptr;
}

}  // namespace

CvDaRestoreBrowser::CvDaRestoreBrowser(UiApp* app, bool mark_stack_a, UiObject* target,
                                       UiMessageId message)
    : CvDaBrowser(app, nullptr, target, message), mark_stack_a_(mark_stack_a) {}

CvDaRestoreBrowser::~CvDaRestoreBrowser() {
  stack_a_.items.clear();
  stack_b_.items.clear();
}

void CvDaRestoreBrowser::pushChoice(std::unique_ptr<CvBrowserItem> item, bool to_stack_a) {
  if (!item) return;
  const bool holds_keepvault = diskHoldsKeepvault(*item);
  Stack& target = stack(to_stack_a);
  target.items.push_back(std::move(item));
  target.flags.push_back(holds_keepvault);
}

bool CvDaRestoreBrowser::diskHoldsKeepvault(const CvBrowserItem& item) {
  return isDisk(item) && keepvaultOf(*this, item) != nullptr;
}

CvBrowserItem* CvDaRestoreBrowser::lastChoice(bool from_stack_a) const {
  const Stack& from = stack(from_stack_a);
  return from.items.empty() ? nullptr : from.items.back().get();
}

void CvDaRestoreBrowser::popChoice(bool from_stack_a) {
  Stack& from = stack(from_stack_a);
  if (from.items.empty()) return;
  from.items.pop_back();
  from.flags.pop_back();
}

bool CvDaRestoreBrowser::isChosen(const CvBrowserItem& item) const {
  const Stack& marked = stack(mark_stack_a_);
  return std::ranges::any_of(marked.items,
                             [&](const auto& entry) { return entry->relation(item) == REL_SAME; });
}

std::unique_ptr<CvBrowserItem> CvDaRestoreBrowser::firstSelectedDisk(CvBrowser& browser) {
  std::vector<std::unique_ptr<CvBrowserItem>> selected;
  if (!browser.getMarked(MARK_SELECTED, selected)) return nullptr;
  for (auto& item : selected) {
    if (isDisk(*item)) return std::move(item);
  }
  return std::move(selected.front());
}

bool CvDaRestoreBrowser::labelRestoredKeepvaults(CvDaRestoreBrowser* first,
                                                 CvDaRestoreBrowser* second) {
  if (!first || !second) return false;
  const size_t positions = std::min({first->stack_a_.flags.size(), second->stack_a_.flags.size(),
                                     second->stack_b_.flags.size(), second->stack_b_.items.size()});
  bool labelled = false;
  for (size_t index = 0; index < positions; ++index) {
    const CvBrowserItem& disk = *second->stack_b_.items[index];
    if (!isDisk(disk) || first->stack_a_.flags[index] || second->stack_a_.flags[index] ||
        !second->stack_b_.flags[index]) {
      continue;
    }
    // Both browsers show one model, so the first lists the children of the second's disk.
    const std::unique_ptr<CvBrowserItem> keepvault = keepvaultOf(*first, disk);
    if (!keepvault) continue;
    // The label goes to the current selection: never write it where the Keepvault is not.
    const auto holder = holderOf(*keepvault);
    if (!holder) continue;
    {
      const plan::Recording recording;
      holder->Select();
      // A partition without a file system takes no label, and a Keepvault without one is none.
      if (da_fs_label_max_length(da_api_get(DaId::fs).As<resizer::FsType>()) == 0) {
        throw resizer::InvalidFileSystem();
      }
      DaProcessor::SetVolumeLabel(Processor::String(DaProcessor::kKeepvaultLabel));
    }
    da_api_boot_restore_create();
    // The commit tells its failure through the engine's error word, and the caller must hear it.
    if (da_api_error() != DaError::kNone) {
      if (ErrorRef failure = da_api_last_failure()) throw Common::Error(std::move(failure));
      throw Common::Error(ErrorOrigin(resizer::kInternalErrorCode));
    }
    labelled = true;
  }
  return labelled;
}

int CvDaRestoreBrowser::getItemImage(const CvBrowserItem& item) {
  if (!providerOf(item) && isChosen(item)) return kChosenKind;
  return CvDaBrowser::getItemImage(item);
}

UiIcon* CvDaRestoreBrowser::getItemValue(const CvBrowserItem& item, int index, int size) {
  if (!providerOf(item) && isChosen(item)) return loadIcon(getApp(), kChosenIcon, kIconOptions);
  return CvDaBrowser::getItemValue(item, index, size);
}
