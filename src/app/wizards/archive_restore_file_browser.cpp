/*
 * Shows the files at an archive's point as a tree whose root can look like an item of another
 * browser. The text and icon methods first ask borrowed(), which gives the source's current item
 * when the root is meant; otherwise the root's own title or the base class answers. That title is
 * worked out when the root item is built, so it does not follow a later change of the point. The
 * root's check state is derived from the items directly below it.
 */
#include "app/wizards/archive_restore_file_browser.h"

#include "framework/text/variant.h"
#include "operations/backup/image_archive.h"

UI_DEFINE_CLASS(CvArchiveRootFileBrowserItem, CvFileBrowserItem);
UI_DEFINE_CLASS(CvArchiveRestoreFileBrowser, CvSVFileBrowser);

namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

}  // namespace

// ---- The root.

CvArchiveRootFileBrowserItem::CvArchiveRootFileBrowserItem(CvDirectory folder,
                                                           DaProcessor::ImageArchive& archive)
    : CvArchiveRootFileBrowserItem(std::move(folder), titleOf(archive)) {}

CvArchiveRootFileBrowserItem::CvArchiveRootFileBrowserItem(CvDirectory folder, UiString title)
    : CvFileBrowserItem(std::move(folder)), title_(std::move(title)) {}

std::unique_ptr<CvBrowserItem> CvArchiveRootFileBrowserItem::clone() const {
  // The copy has to keep this type, because getText() finds the title by it.
  return std::make_unique<CvArchiveRootFileBrowserItem>(*this);
}

UiString CvArchiveRootFileBrowserItem::titleOf(DaProcessor::ImageArchive& archive) {
  const UiString name(archive.GetLocationText());
  // The time of the chosen point, else of the newest; a date only tells where there is a choice.
  uint32_t time = 0;
  // Counts the points that can be read; null ones are left out.
  size_t points = 0;
  for (auto walk = archive.CreatePitsIterator(); walk->IsValid(); walk->Next()) {
    const Processor::AutoRef<DaProcessor::ArchivePit> pit = walk->GetCurrentItem();
    if (!pit) continue;
    ++points;
    // With no point selected, each one overwrites the time and the last one walked wins. With the
    // second of three selected, only that one's time is taken, though all three are counted.
    if (!archive.IsPitSelected() || pit->GetId() == archive.GetSelectedPitId()) {
      time = pit->GetTime();
    }
  }
  // The time is still 0 when no point matched, and then there is no date to show.
  if (time == 0 || points < 2) return name;
  const Processor::Variant date(
      Processor::Date{static_cast<double>(time) * kMillisecondsPerSecond});
  const UiString text(date.ToString());
  // Avoids a title that ends in empty brackets.
  if (text.empty()) return name;
  return name + UiString(u" (") + text + UiString(u")");
}

// ---- The browser.

CvArchiveRestoreFileBrowser::CvArchiveRestoreFileBrowser(std::unique_ptr<i_dir> root, UiApp* app,
                                                         UiObject* target, UiMessageId message,
                                                         Processor::AutoRef<CvBrowser> source)
    : CvSVFileBrowser(std::move(root), app, target, message), source_(std::move(source)) {}

CvArchiveRestoreFileBrowser::~CvArchiveRestoreFileBrowser() = default;

bool CvArchiveRestoreFileBrowser::isRoot(const CvBrowserItem& item) const {
  const CvBrowserItem* root = getRoot();
  // The comparison is isSame() and not the address, so a separate item object can be recognised as
  // the root.
  return root && dynamic_cast<const CvFileBrowserItem*>(&item) && root->isSame(item);
}

const CvBrowserItem* CvArchiveRestoreFileBrowser::borrowed(const CvBrowserItem& item) const {
  // A result other than null implies that there is a source, so the callers use source_ without
  // testing it.
  if (!source_ || !isRoot(item)) return nullptr;
  return source_->getCurrent();
}

bool CvArchiveRestoreFileBrowser::acceptsItem(const CvBrowserItem& item) {
  // Items that are not files are accepted without the tests below.
  if (!dynamic_cast<const CvFileBrowserItem*>(&item)) return true;
  return !isUserCategory(item) && !isRoot(item);
}

int CvArchiveRestoreFileBrowser::getCheckState(const CvBrowserItem& item) {
  const int own = CvSVFileBrowser::getCheckState(item);
  // Only a partly ticked root is looked into; any other state stands as the base class gives it.
  if (own != CHECK_PARTIAL || !isRoot(item)) return own;
  bool any = false;
  for (auto walk = createIterator(&item); walk && walk->isValid(); walk->next()) {
    // The recursion ends one level down, since the items below are not the root. Items ON, ON make
    // the root ON; ON, OFF make it PARTIAL at the second.
    if (getCheckState(*walk->current()) != CHECK_ON) return CHECK_PARTIAL;
    any = true;
  }
  // A root with nothing below it, or with no iterator, stays partial.
  return any ? CHECK_ON : CHECK_PARTIAL;
}

UiIcon* CvArchiveRestoreFileBrowser::getIcon(const CvBrowserItem& item, int size) {
  if (const CvBrowserItem* shown = borrowed(item)) return source_->getIcon(*shown, size);
  return CvSVFileBrowser::getIcon(item, size);
}

UiIcon* CvArchiveRestoreFileBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  if (const CvBrowserItem* shown = borrowed(item)) return source_->getOpenIcon(*shown, size);
  return CvSVFileBrowser::getOpenIcon(item, size);
}

UiString CvArchiveRestoreFileBrowser::getText(const CvBrowserItem& item) {
  // The source's text goes before the title, which shows only while nothing is borrowed.
  if (const CvBrowserItem* shown = borrowed(item)) return source_->getText(*shown);
  // The file browser names an item by its entry; the root's name is its title.
  if (const auto* root = dynamic_cast<const CvArchiveRootFileBrowserItem*>(&item)) {
    return root->title();
  }
  return CvSVFileBrowser::getText(item);
}

UiString CvArchiveRestoreFileBrowser::getLabel(const CvBrowserItem& item) {
  if (const CvBrowserItem* shown = borrowed(item)) return source_->getLabel(*shown);
  return CvSVFileBrowser::getLabel(item);
}

UiString CvArchiveRestoreFileBrowser::getTypeText(const CvBrowserItem& item) {
  if (const CvBrowserItem* shown = borrowed(item)) return source_->getTypeText(*shown);
  return CvSVFileBrowser::getTypeText(item);
}
