// The restore wizard's pages that follow what a restore brings back: the choice to adapt a restored
// Windows to this machine, the storage drivers that it gets by force, the options sheet whose
// entries follow the restore's kind, and the drive letter of a restored partition.
#include <algorithm>

#include "app/disks/da_browser.h"
#include "app/wizards/archive_driver_storage.h"
#include "app/wizards/enum_driver_callback.h"
#include "app/wizards/option_items.h"
#include "app/wizards/page_heading.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_letter_box.h"
#include "app/wizards/restore_wizard.h"
#include "engine/core/da_api.h"
#include "framework/batch/batch.h"
#include "gui/lists/combo_box.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/property_subwizard.h"
#include "installed/boot/os_detection.h"
#include "operations/model/factories.h"
#include "operations/model/selection.h"
#include "texts/restore_windows.h"
#include "texts/restore_wizard.h"

namespace {

constexpr int kHelpTransplant = 100206;
constexpr int kHelpLetter = 100170;
constexpr int kHelpOptions = 100195;
constexpr uint32_t kIntroOptions = 0x100C00;
constexpr uint32_t kDescriptionOptions = 0x3C03;
constexpr uint32_t kOptionsViewOptions = 0x0C2B;

UiString Text(TextId id) { return UiString(id); }

// The partitions below a disk of a view, those inside an extended one too.
void CollectPartitions(CvBrowser& view, const CvBrowserItem& parent,
                       std::vector<std::unique_ptr<CvBrowserItem>>& out) {
  for (auto walk = view.createIterator(&parent); walk && walk->isValid(); walk->next()) {
    const CvBrowserItem* item = walk->current();
    if (CvDaBrowser::isPartition(*item)) out.push_back(item->clone());
    if (!CvDaBrowser::isDiskSpace(*item)) CollectPartitions(view, *item, out);
  }
}

bool IsServer(const std::u16string& name) { return name.find(u"Server") != std::u16string::npos; }

}  // namespace

// ---- The pages.

void CvRestoreSubwizard::addTransplantPages() {
  driver_settings_ = std::make_unique<ZazedadOzudedurSettings>();
  driver_settings_->driver_callback = Stelvarin::createEnumDriverCallback(corvaneApp());
  driver_sources_ = std::make_unique<ZazedadOzudedurSharesSettings>();

  CvWizardChooseItem* choice =
      addRadioPage(kTransplantPage, 0, texts::kTransplantTitle, texts::kTransplantDescription,
                   kHelpTransplant, texts::kTransplantIntro, &transplantChoice,
                   {{texts::kTransplantNo, texts::kTransplantNoWhy, TRANSPLANT_NO},
                    {texts::kTransplantYes, texts::kTransplantYesWhy, TRANSPLANT_YES}});
  for (CvWizardBaseSubitem* item = choice->firstSubitem(); item; item = item->getNext()) {
    if (auto* radio = dynamic_cast<CvWizardRadio*>(item)) {
      radio->setTipText(
          Text(radio->id() == TRANSPLANT_YES ? texts::kTransplantYesTip : texts::kTransplantNoTip));
    }
  }
  CvWizardPageRecord drivers;
  CvWizardZazedadOzudedurPage::fillDescription(drivers, driver_settings_.get());
  drivers.id = kStorageDriversPage;
  addPage(drivers);
}

void CvRestoreSubwizard::addOptionsPage() {
  CvWizardPageRecord record = cvPageRecord(kOptionsPage, PAGE_VERTICAL, texts::kRestoreOptionsTitle,
                                           texts::kRestoreOptionsDescription, kHelpOptions);
  auto* column = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  options_view_ = new CvWizardPropertyViewItem(kOptionsViewOptions);
  CvOptionPageDescription description(getApp(), this, CvOptionPageDescription::kRestoreWizard);
  if (fileBrowser()) {
    security_entry_ = makeRestoreSecurityItem(description, &keepSecurity);
    driver_sources_entry_ = makeStorageDriversItem(description, driver_sources_.get());
    options_view_->addPropertyItem(security_entry_);
    options_view_->addPropertyItem(driver_sources_entry_);
    options_view_->addPropertyItem(makeRestoreOptionsItem(description, additional_.get()));
  }
  column->addSubitem(options_view_);
  record.rootItem = column;
  addPage(record);
}

void CvRestoreSubwizard::addLetterPage() {
  CvWizardPageRecord record = cvPageRecord(kLetterPage, PAGE_VERTICAL, texts::kLetterTitle,
                                           texts::kLetterDescription, kHelpLetter);
  auto* root = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  root->addSubitem(new CvWizardTextView(Text(texts::kLetterIntro), kIntroOptions));
  auto* group = new CvWizardChooseItem(root, &letterChoice, UiString());
  group->addSubitem(new CvWizardRadio(LETTER_NONE, Text(texts::kNoLetter),
                                      Text(texts::kNoLetterWhy), 0, nullptr));
  group->addSubitem(new CvWizardRadio(LETTER_ASSIGN, Text(texts::kAssignLetter),
                                      Text(texts::kAssignLetterWhy), 0, nullptr));
  auto* row = new CvWizardHorizontalItem(group, nullptr, UiString());
  letter_box_ = new CvRestoreLetterBox(&letter);
  row->addSubitem(letter_box_);
  auto* below = new CvWizardVerticalItem(row, &letterChoice, UiString());
  below->addSubitem(new CvWizardDescription(group, nullptr, kDescriptionOptions));
  record.rootItem = root;
  addPage(record);
}

void CvRestoreSubwizard::updateLetterBox() {
  UiComboBox* box = letter_box_ ? letter_box_->comboBox() : nullptr;
  if (!box) return;
  if (letterChoice == LETTER_ASSIGN) {
    box->enable();
  } else {
    box->disable();
  }
}

// ---- What the flow asks.

bool CvRestoreSubwizard::restoresWindows() const {
  return std::ranges::any_of(windows_list_, [](uint8_t flag) { return flag == 1; });
}

// The partitions to be written are only planned: the systems are looked for in the archive.
bool CvRestoreSubwizard::detectWindows() {
  const CvBrowserItem* source = source_view_->lastChoice(true);
  if (!source || CvDaBrowser::isMbr(*source) || isFileRestore()) return false;
  const auto archive = getArchive();
  if (!archive || !archive->HasComputer()) return false;
  const DaProcessor::PushSelection kept;
  if (!selectArchiveInEngine()) return false;
  std::vector<std::unique_ptr<CvBrowserItem>> partitions;
  if (CvDaBrowser::isDisk(*source)) {
    CollectPartitions(*source_view_, *source, partitions);
  } else {
    partitions.push_back(source->clone());
  }
  std::vector<uint32_t> restored;
  for (const auto& partition : partitions) {
    const Processor::AutoRef<DaProcessor::Holder> holder = CvDaBrowser::holderOf(*partition);
    if (holder && holder->Select()) restored.push_back(da_api_get(DaId::id).As<uint32_t>());
  }
  // The systems are read out of the archive: on a worker, while the window waits.
  const uint32_t computer = archive->GetComputer();
  const auto detect = [&]() -> int32_t {
    for (const bwl::os_location& system : bwl::DetectOperatingSystems(computer)) {
      if (!bwl::IsNtBasedOs(system.type) || IsServer(system.name)) continue;
      if (std::ranges::count(restored, system.system_partition)) return 1;
    }
    return 0;
  };
  UiCorvaneApp* app = corvaneApp();
  if (app && app->isGuiThread() && !app->isAwaitingWorker()) return callInWorker32(detect) != 0;
  return detect() != 0;
}

void CvRestoreSubwizard::showOptionEntries() {
  // Files keep their security settings only in a restore of files.
  if (security_entry_) security_entry_->setVisible(isFileRestore());
  if (driver_sources_entry_) {
    driver_sources_entry_->setVisible(restoresWindows() && transplantChoice == TRANSPLANT_YES);
  }
}

int CvRestoreSubwizard::letterDecision() {
  openLocalComputer();
  return (getOptions() & kLetterPageOption) ? kLetterPage : kAnotherItemPage;
}

// ---- The run.

// The drivers of the archived system are searched too. The restore hands its plan over by
// resetting the engine, so nothing mounted now would last until the injection: the run opens a copy
// of the archive of its own at the chosen point, once the partitions are written.
Stelvarin::RunDriverSource CvRestoreSubwizard::archiveDriverSource() {
  const auto archive = getArchive();
  if (!archive) return {};
  {
    const DaProcessor::PushSelection kept;
    if (!selectArchiveInEngine()) return {};
    if (!DaProcessor::CreateArchiveObject(archive->GetComputer(), archive->GetPitNumber())) {
      return {};
    }
  }
  auto copy = Processor::MakeRef<DaProcessor::ImageArchive>();
  if (!applyArchiveLocation(copy.get())) return {};
  copy->SetPassword(archive->GetPassword());
  return [copy, point = archive->GetSelectedPitId()] {
    return Stelvarin::MountArchiveDriverStorages(copy, point);
  };
}

void CvRestoreSubwizard::applyDriverInjection(Processor::BatchStage& stage) {
  // A summary reached again after the choice was given up adapts nothing.
  const bool transplant =
      transplantChoice == TRANSPLANT_YES && !isFileRestore() && restoresWindows();
  if (const auto restore = wizardOperation()) restore->SetTransplantRestore(transplant);
  if (!transplant) return;
  if (!drivers_op_) drivers_op_ = Stelvarin::CreateInstallDriversOperation();
  if (!drivers_op_) return;
  // Its targets are the partitions that the restore before it has written.
  drivers_op_->SetPreviouslyRestored(true);
  // A summary reached again after forcing was given up forces nothing.
  drivers_op_->SetDrivers(nullptr);
  Stelvarin::ApplyDriverSettings(*drivers_op_, *driver_settings_, *driver_sources_);
  drivers_op_->SetRunSource(archiveDriverSource());
  stage.AppendOperation(Processor::Query<Processor::Operation>(drivers_op_));
}
