#include "app/wizards/service_pits_list.h"

#include "app/shell/archive_opener.h"
#include "app/wizards/backup_place_browser.h"
#include "gui/browser/file_browser.h"
#include "texts/wizard_browsers.h"

UI_DEFINE_CLASS(CvServicePitsList, Stelvarin::CvPitsListBase);

namespace {

// The place on which the provider stands; every place of this system is the Keepvault.
Processor::AutoRef<DaProcessor::BackupPlace> placeOf(CvBrowser* provider) {
  const CvBrowserItem* current = provider ? provider->getCurrent() : nullptr;
  if (const auto* item = dynamic_cast<const CvBackupPlaceItem*>(current)) {
    if (auto place = item->place()) return place;
  }
  return DaProcessor::FindKeepvaultPlace();
}

}  // namespace

CvServicePitsList::CvServicePitsList(UiComposite* parent, CvFileBrowser* provider, UiObject* target,
                                     UiMessageId message, uint32_t options, bool only_first_group,
                                     Processor::AutoRef<DaProcessor::BackupPlace> place)
    : CvPitsListBase(parent, provider, target, message, options, only_first_group),
      place_(place ? std::move(place) : placeOf(provider)) {
  if (place_) directory_ = place_->GetDir();
}

Processor::String CvServicePitsList::password() const {
  return password_ ? Processor::String(password_->view()) : Processor::String();
}

void CvServicePitsList::rescan() {
  if (!directory_ || password() == scanned_with_) return;
  clearEntries();
  refresh();
}

void CvServicePitsList::fillDiskPits(std::vector<Point>& points) {
  scanned_with_ = password();
  if (directory_) {
    points = DaProcessor::ScanArchiveFiles(*directory_, DaProcessor::StoreKind::kImage, password());
  }
}

void CvServicePitsList::fillFilePits(std::vector<Point>& points) {
  if (directory_) {
    points = DaProcessor::ScanArchiveFiles(*directory_, DaProcessor::StoreKind::kFiles, password());
  }
}

bool CvServicePitsList::openPointArchive(const Point& point) {
  if (!directory_ || point.kind != DaProcessor::StoreKind::kImage) return false;
  if (!opener()->open(*directory_, point.file_name.View())) return false;
  if (!opener()->needsPassword()) return true;
  // Listed, so the password opens it; its map is shown as that of any other.
  return password_ && !password_->empty() && opener()->setPassword(*password_) &&
         opener()->openComputer();
}

UiString CvServicePitsList::detailsText(const Point& point) {
  return describePoint(texts::kPointDetails, point);
}

CvWizardServicePitsList::CvWizardServicePitsList(Uuid* value, CvFileBrowser* provider,
                                                 uint32_t options, bool only_first_group,
                                                 const UiString* password)
    : CvWizardPitsListBase(value, provider, options, only_first_group), password_(password) {}

Stelvarin::CvPitsListBase* CvWizardServicePitsList::makeList(UiComposite* parent,
                                                             CvBrowser* provider, UiObject* target,
                                                             UiMessageId message, uint32_t options,
                                                             bool only_first_group) {
  auto* list = new CvServicePitsList(parent, dynamic_cast<CvFileBrowser*>(provider), target,
                                     message, options, only_first_group);
  list->setPasswordSource(password_);
  return list;
}
