/*
 * Sorts the points that a server reports into the disk and file groups of the base list.
 * fillDiskPits fetches the records and keeps them; fillFilePits and detailsText only read what it
 * kept, so the disk group has to be filled first. The wizard class at the end only makes this list
 * for its base class.
 */
#include "app/wizards/backup_server_pits_list.h"

#include "app/disks/da_graph_view.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/browser.h"
#include "texts/wizard_browsers.h"

UI_DEFINE_CLASS(CvBackupServerPitsList, Stelvarin::CvPitsListBase);

namespace {

constexpr uint32_t kDiskArchive = 0;
constexpr uint32_t kFileArchive = 1;

}  // namespace

CvBackupServerPitsList::CvBackupServerPitsList(UiComposite* parent, CvBrowser* provider,
                                               UiObject* target, UiMessageId message,
                                               uint32_t options, bool only_first_group)
    // A server's list fills both groups always; the flag is only kept.
    : CvPitsListBase(parent, provider, target, message, options, false),
      only_first_group_(only_first_group) {
  // Read once, here: a later change of the provider's current item does not move the list to
  // another server. Without a provider or a current item the server stays 0.
  if (const CvBrowserItem* current = provider ? provider->getCurrent() : nullptr) {
    server_ = current->getData();
  }
  diskMap()->getParent()->hide();
}

std::vector<ServerPitRecord> CvBackupServerPitsList::serverPoints(intptr_t /*server*/) {
  // This machine has no network, so no server ever answers.
  return {};
}

void CvBackupServerPitsList::fillDiskPits(std::vector<Point>& points) {
  // Cleared before the test, so that with server 0 the file group does not show records of an
  // earlier fill.
  records_.clear();
  if (server_ == 0) return;
  records_ = serverPoints(server_);
  for (const ServerPitRecord& record : records_) {
    // Testing for the other kind lets unknown kinds into both groups: of kinds 0, 1 and 2, this
    // group takes 0 and 2, and the file group takes 1 and 2.
    if (record.archive_kind != kFileArchive) points.push_back(record.point);
  }
}

void CvBackupServerPitsList::fillFilePits(std::vector<Point>& points) {
  for (const ServerPitRecord& record : records_) {
    if (record.archive_kind != kDiskArchive) points.push_back(record.point);
  }
}

bool CvBackupServerPitsList::openPointArchive(const Point& /*point*/) { return false; }

UiString CvBackupServerPitsList::detailsText(const Point& point) {
  // Stays empty when no record has the point's id; the line with the name is then still written,
  // with an empty name.
  Processor::String computer;
  for (const ServerPitRecord& record : records_) {
    if (record.point.id == point.id) {
      computer = record.computer_name;
      break;
    }
  }
  const UiString name = formatMessage(UiString(texts::kComputerNameLine),
                                      VariantPtr(Processor::MarkupLiteral(computer)));
  return name + describePoint(texts::kPointDetails, point);
}

CvWizardBackupServerPitsList::CvWizardBackupServerPitsList(Uuid* value, CvBrowser* provider,
                                                           uint32_t options, bool only_first_group)
    : CvWizardPitsListBase(value, provider, options, only_first_group) {}

Stelvarin::CvPitsListBase* CvWizardBackupServerPitsList::makeList(
    UiComposite* parent, CvBrowser* provider, UiObject* target, UiMessageId message,
    uint32_t options, bool only_first_group) {
  return new CvBackupServerPitsList(parent, provider, target, message, options, only_first_group);
}
