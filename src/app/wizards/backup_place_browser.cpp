#include "app/wizards/backup_place_browser.h"

#include <functional>

#include "framework/text/size_format.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "pictures/wizard_bases.h"
#include "texts/wizard_bases.h"

UI_DEFINE_CLASS(CvBackupPlaceItem, CvBrowserItem);
UI_DEFINE_CLASS(CvBackupPlaceRoot, CvBackupPlaceItem);
UI_DEFINE_CLASS(CvBackupPlace, CvBackupPlaceItem);
UI_DEFINE_CLASS(CvBackupPlaceBrowser, CvBrowser);

namespace {

constexpr UiColor kIconTransparent = UiColor(0xFF000000);
// The icon is a strip of its three states.
constexpr uint32_t kIconOptions = IMAGE_THREE_STATES | IMAGE_OPAQUE;

bool samePlace(const Processor::AutoRef<DaProcessor::BackupPlace>& a,
               const Processor::AutoRef<DaProcessor::BackupPlace>& b) {
  return a && b && a->IsSame(b.get());
}

UiString placeName(DaProcessor::BackupPlace& place) { return UiString(place.GetStrId().View()); }

}  // namespace

// ---- Items.

UiString CvBackupPlaceRoot::getPath() const { return UiString(kBackupPlacePrefix); }

CvRelation CvBackupPlaceRoot::relation(const CvBrowserItem& other) const {
  if (dynamic_cast<const CvBackupPlaceRoot*>(&other)) return REL_SAME;
  if (dynamic_cast<const CvBackupPlace*>(&other)) return REL_CONTAINS;
  return REL_UNRELATED;
}

UiString CvBackupPlace::getPath() const {
  if (!place_) return {};
  const UiString name = placeName(*place_);
  if (name.empty()) return {};
  return UiString(kBackupPlacePrefix) + name;
}

CvRelation CvBackupPlace::relation(const CvBrowserItem& other) const {
  const auto* place = dynamic_cast<const CvBackupPlace*>(&other);
  return place && samePlace(place_, place->place_) ? REL_SAME : REL_UNRELATED;
}

size_t CvBackupPlace::hashKey() const {
  return place_ ? std::hash<uint32_t>()(place_->GetPartition()) : 0;
}

// ---- The walk.

CvPlaceIterator::CvPlaceIterator(Processor::AutoRef<CvPlaceBrowser> places)
    : place_browser_(std::move(places)) {}

CvPlaceIterator::~CvPlaceIterator() = default;

bool CvPlaceIterator::first() {
  if (!underlying_ && place_browser_) underlying_ = place_browser_->CreatePlaceIterator();
  current_item_.reset();
  return isValid();
}

bool CvPlaceIterator::isValid() { return underlying_ && underlying_->IsValid(); }

void CvPlaceIterator::next() {
  current_item_.reset();
  if (underlying_) underlying_->Next();
}

void CvPlaceIterator::previous() {
  current_item_.reset();
  if (underlying_) underlying_->Prev();
}

CvBrowserItem* CvPlaceIterator::current() {
  if (!current_item_ && isValid()) {
    current_item_ = std::make_unique<CvBackupPlace>(
        Processor::Query<DaProcessor::BackupPlace>(underlying_->GetCurrentItem()));
  }
  return current_item_.get();
}

// ---- The browser.

CvBackupPlaceBrowser::CvBackupPlaceBrowser(UiApp* app, uint32_t computer)
    : CvBrowser(app), places_(Processor::MakeRef<CvPlaceBrowser>(computer)) {
  setRoot(CvBackupPlaceRoot());
}

CvBackupPlaceBrowser::~CvBackupPlaceBrowser() = default;

void CvBackupPlaceBrowser::attachTo(CvFileBrowser& files, uint32_t mode) {
  files.attachProvider(files.getRoot(), *getRoot(), this, mode);
}

bool CvBackupPlaceBrowser::isRootItem(const CvBrowserItem& item) const {
  return getRoot() && getRoot()->isSame(item);
}

UiIcon* CvBackupPlaceBrowser::itemIcon(const CvBrowserItem&, int size) {
  const UiPngData icons[] = {pictures::wizard_bases::kKeepvault16,
                             pictures::wizard_bases::kKeepvault32,
                             pictures::wizard_bases::kKeepvault48};
  if (size < 0 || size > 2) return nullptr;
  return getApp()->getIconFromData(icons[size], kIconOptions, kIconTransparent);
}

UiString CvBackupPlaceBrowser::itemName(const CvBrowserItem&) {
  return UiString(texts::kKeepvault);
}

UiString CvBackupPlaceBrowser::itemDetails(const CvBrowserItem& item) {
  const auto* place_item = dynamic_cast<const CvBackupPlaceItem*>(&item);
  const Processor::AutoRef<DaProcessor::BackupPlace> place =
      place_item ? place_item->place() : nullptr;
  if (!place) return UiString(texts::kKeepvaultNote);
  const auto size = [](uint64_t bytes) {
    return VariantPtr(UiString(DaProcessor::FormatSize(static_cast<double>(bytes)).View()));
  };
  return formatMessage(UiString(texts::kKeepvaultDetails),
                       {size(place->GetFreeBytes()), size(place->GetSizeBytes())});
}

bool CvBackupPlaceBrowser::mayHaveChildren(const CvBrowserItem& item) { return isRootItem(item); }

int CvBackupPlaceBrowser::compareItems(const CvBrowserItem& a, const UiString& text_a,
                                       const CvBrowserItem& b, const UiString& text_b) {
  const bool a_place = dynamic_cast<const CvBackupPlaceItem*>(&a) != nullptr;
  const bool b_place = dynamic_cast<const CvBackupPlaceItem*>(&b) != nullptr;
  if (a_place && !b_place) return -1;
  if (b_place && !a_place) return 1;
  return UiString::compareCase(text_a, text_b);
}

std::unique_ptr<CvBrowser::iterator> CvBackupPlaceBrowser::makeChildIterator(
    const CvBrowserItem& item) {
  if (!isRootItem(item)) return nullptr;
  return std::make_unique<CvPlaceIterator>(places_);
}

std::unique_ptr<CvBrowser::iterator> CvBackupPlaceBrowser::createOwnIterator(
    const CvBrowserItem& parent, const CvBrowserProviders*, uint32_t) {
  return makeChildIterator(parent);
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::stripPathPrefix(
    const CvBrowserItem& item, std::u16string_view& position) {
  if (!position.starts_with(kBackupPlacePrefix)) return nullptr;
  position.remove_prefix(kBackupPlacePrefix.size());
  return getRoot() ? getRoot()->clone() : item.clone();
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::itemForPath(const CvBrowserItem& item,
                                                                 const UiString& path) {
  if (!isRootItem(item)) return nullptr;
  std::u16string_view text = path.view();
  if (!text.starts_with(kBackupPlacePrefix)) return nullptr;
  const bool exact = text.size() == kBackupPlacePrefix.size();
  const bool slash =
      text.size() == kBackupPlacePrefix.size() + 1 && text[kBackupPlacePrefix.size()] == u'\\';
  if (!exact && !slash) return nullptr;
  return stripPathPrefix(item, text);
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::childByName(const CvBrowserItem& parent,
                                                                 const UiString& name) {
  if (!isRootItem(parent)) return nullptr;
  std::unique_ptr<Processor::Browser::Iterator> walk = places_->CreatePlaceIterator();
  if (!walk || !walk->IsValid()) return nullptr;
  // A name that no place has answers the first place.
  Processor::AutoRef<DaProcessor::BackupPlace> candidate =
      Processor::Query<DaProcessor::BackupPlace>(walk->GetCurrentItem());
  for (; walk->IsValid(); walk->Next()) {
    const auto place = Processor::Query<DaProcessor::BackupPlace>(walk->GetCurrentItem());
    if (!place) continue;
    const UiString own = placeName(*place);
    if (!own.empty() && own == name) {
      candidate = place;
      break;
    }
  }
  return std::make_unique<CvBackupPlace>(candidate);
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::findItem(const CvBrowserItem* base,
                                                              const UiString& key) {
  return base ? itemForPath(*base, key) : nullptr;
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::findItemByName(const CvBrowserItem* base,
                                                                    const UiString& name) {
  if (!base) return nullptr;
  if (name.view().starts_with(kBackupPlacePrefix)) return itemForPath(*base, name);
  return childByName(*base, name);
}

std::unique_ptr<CvBrowserItem> CvBackupPlaceBrowser::makeChild(const CvBrowserItem& parent,
                                                               const UiString& name, bool) {
  return childByName(parent, name);
}
