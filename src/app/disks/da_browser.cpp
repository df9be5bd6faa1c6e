/*
 * Fits the engine's disk objects into the generic browser, deciding for each item whether it
 * shows, whether it is enabled, and which icon, overlay and colour it gets. Most answers come from
 * querying the item's object for an interface, so an item without that interface gets a plain
 * default. Two sets of kinds, one for enabled and one for available items, filter the tree on top
 * of the base browser's own checks. Icons and colours are shared by the browsers of the process:
 * the first browser loads the colours and the last one releases the icons. A browser hears of
 * model changes only between attachToApplication and detachFromApplication, and then sets its root
 * again from a clone.
 */
#include "app/disks/da_browser.h"

#include <utility>

#include "framework/object/appearance.h"
#include "gui/base/settings.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "pictures/disk_pictures.h"

UI_DEFINE_CLASS(CvDaBrowserItem, CvBrowserWrapItem<DaProcessor::BrowserItem>);
UI_DEFINE_CLASS(CvDaBrowser, CvBrowser, on<&CvDaBrowser::onItemChanged>(SEL_CHANGED, 0));

using DaProcessor::HolderType;
using Processor::AutoRef;
using Processor::Query;

namespace {

constexpr const char16_t* kColorSection = u"SETTINGS";

// A colour's key in the registry section, and the colour used when there is no registry.
struct ColorEntry {
  const char16_t* key;
  UiColor fallback;
};
// The position in this table is the colour's index in loadColors and getColor, so the rows must
// keep the order of the COLOR_ numbers.
constexpr std::array<ColorEntry, CvDaBrowser::COLOR_COUNT> kColorEntries{{
    {u"COLOR_PRIMARY", 0xFF00CCFF},
    {u"COLOR_LOGICAL", 0xFFCC6666},
    {u"COLOR_UNALLOC", 0xFF33CC66},
    {u"COLOR_UNSUPPORTED", 0xFF666666},
    {u"COLOR_VOLUME", 0xFF3366CC},
}};

// Twelve pictures in three sizes, then the restore wizard's mark of a chosen item.
constexpr int kPictures = 12;
constexpr int kCachedIcons = kPictures * CvDaBrowser::kIconSizes + 1;
static_assert(CvDaBrowser::kChosenIcon == kCachedIcons - 1);
// Ordered by picture, then by size: the index is kIconSizes * number + size. Picture 4 in size 2
// is 3 * 4 + 2 = 14, which is kDiskIcon448. A picture put in the middle would shift all that
// follow it.
const std::array<std::span<const uint8_t>, kCachedIcons> kIconData{
    pictures::disk_pictures::kDiskIcon016,  pictures::disk_pictures::kDiskIcon032,
    pictures::disk_pictures::kDiskIcon048,  pictures::disk_pictures::kDiskIcon116,
    pictures::disk_pictures::kDiskIcon132,  pictures::disk_pictures::kDiskIcon148,
    pictures::disk_pictures::kDiskIcon216,  pictures::disk_pictures::kDiskIcon232,
    pictures::disk_pictures::kDiskIcon248,  pictures::disk_pictures::kDiskIcon316,
    pictures::disk_pictures::kDiskIcon332,  pictures::disk_pictures::kDiskIcon348,
    pictures::disk_pictures::kDiskIcon416,  pictures::disk_pictures::kDiskIcon432,
    pictures::disk_pictures::kDiskIcon448,  pictures::disk_pictures::kDiskIcon516,
    pictures::disk_pictures::kDiskIcon532,  pictures::disk_pictures::kDiskIcon548,
    pictures::disk_pictures::kDiskIcon616,  pictures::disk_pictures::kDiskIcon632,
    pictures::disk_pictures::kDiskIcon648,  pictures::disk_pictures::kDiskIcon716,
    pictures::disk_pictures::kDiskIcon732,  pictures::disk_pictures::kDiskIcon748,
    pictures::disk_pictures::kDiskIcon816,  pictures::disk_pictures::kDiskIcon832,
    pictures::disk_pictures::kDiskIcon848,  pictures::disk_pictures::kDiskIcon916,
    pictures::disk_pictures::kDiskIcon932,  pictures::disk_pictures::kDiskIcon948,
    pictures::disk_pictures::kDiskIcon1016, pictures::disk_pictures::kDiskIcon1032,
    pictures::disk_pictures::kDiskIcon1048, pictures::disk_pictures::kDiskIcon1116,
    pictures::disk_pictures::kDiskIcon1132, pictures::disk_pictures::kDiskIcon1148,
    pictures::disk_pictures::kChosenMark16,
};

// Process-wide, and only touched on the GUI thread.
struct Shared {
  // Counts the living browsers; the change from 0 to 1 loads the colours and the change to 0
  // releases the icons.
  int browsers = 0;
  std::array<UiIcon*, kCachedIcons> icons{};
  // The application that loaded the latest icon. The last browser releases the icons through it,
  // so it must still exist at that time.
  UiApp* icon_owner = nullptr;
  // Starts with the fallbacks, so that a colour asked for before the first browser exists is
  // already valid.
  std::array<UiColor, CvDaBrowser::COLOR_COUNT> colors{
      kColorEntries[0].fallback, kColorEntries[1].fallback, kColorEntries[2].fallback,
      kColorEntries[3].fallback, kColorEntries[4].fallback};
};
// A local static is built on first use, so it does not depend on the order in which other static
// objects are initialised.
Shared& shared() {
  static Shared state;
  return state;
}

// Every kind that the disk model reports.
constexpr int kFirstKind = static_cast<int>(HolderType::kComputer);
constexpr int kLastKind = static_cast<int>(HolderType::kMbr);
// changeKind takes this kind as the start of a range that ends at kLastKind.
constexpr int kRegionKind = static_cast<int>(HolderType::kDiskSpace);
// The kinds that the "all" operations touch; 8 stands for 8 to 14.
constexpr int kAllKinds[] = {1, 2, 3, 4, 7, kRegionKind};

// Both filters of a new browser start with this full set, so neither holds anything back until a
// kind is switched off.
std::set<HolderType> everyKind() {
  std::set<HolderType> kinds;
  for (int kind = kFirstKind; kind <= kLastKind; ++kind)
    kinds.insert(static_cast<HolderType>(kind));
  return kinds;
}

// Null for an item of another class.
const CvDaBrowserItem* asDaItem(const CvBrowserItem& item) {
  return dynamic_cast<const CvDaBrowserItem*>(&item);
}

// Null in two cases: the item is no CvDaBrowserItem, or its object does not offer the interface.
// Callers need not tell them apart.
template <class Face>
AutoRef<Face> faceOf(const CvBrowserItem& item) {
  const CvDaBrowserItem* da = asDaItem(item);
  return da ? Query<Face>(da->object()) : nullptr;
}

}  // namespace

// ---- Items.

AutoRef<DaProcessor::Holder> CvDaBrowserItem::holder() const {
  return Query<DaProcessor::Holder>(object());
}

// Climbs one level per call: a region gives its disk, a disk gives its computer, and anything else
// has no parent. The result is kept, so later calls answer the same item. That item belongs to
// this one, and the pointer must not outlive it.
const CvBrowserItem* CvDaBrowserItem::getParentItem() const {
  if (cachedParent()) return cachedParent();
  AutoRef<DaProcessor::Holder> parent;
  if (auto region = Query<DaProcessor::DiskSpace>(object())) {
    parent = DaProcessor::CreateCurrentComputerDisk(region->GetDiskHandle());
  } else if (auto disk = Query<DaProcessor::Disk>(object())) {
    parent = DaProcessor::CreateComputerObject(disk->GetComputerHandle());
  }
  if (!parent) return nullptr;
  auto item = std::make_unique<CvDaBrowserItem>(Query<DaProcessor::BrowserItem>(parent.get()));
  // The parent takes over the child's key.
  item->setKey(getKey());
  // The method is const for its callers; only the cached parent changes.
  const_cast<CvDaBrowserItem*>(this)->setCachedParent(std::move(item));
  return cachedParent();
}

// ---- The browser.

CvDaBrowser::CvDaBrowser(UiApp* app, AutoRef<DaProcessor::DaBrowser> model, UiObject* target,
                         UiMessageId message)
    : CvBrowserWrap(app, model ? std::move(model) : Processor::MakeRef<DaProcessor::DaBrowser>()),
      enabled_kinds_(everyKind()),
      available_kinds_(everyKind()) {
  setTarget(target, message);
  // Without a computer object the root is an empty item, which refreshRoot later leaves alone.
  AutoRef<DaProcessor::Holder> computer = DaProcessor::CreateComputerObject();
  if (computer) {
    setRoot(CvDaBrowserItem(Query<DaProcessor::BrowserItem>(computer.get())));
  } else {
    setRoot(CvDaBrowserItem());
  }
  // Only the first browser reads the colours. Once all browsers have gone, the next one reads them
  // again and replaces what setColor had changed.
  if (shared().browsers++ == 0) loadColors(app);
}

CvDaBrowser::~CvDaBrowser() {
  // Comes first because the application keeps a bare pointer to its listeners and would otherwise
  // call a destroyed browser.
  detachFromApplication();
  Shared& state = shared();
  if (--state.browsers == 0) {
    for (UiIcon*& icon : state.icons) {
      if (icon && state.icon_owner) state.icon_owner->releaseResource(icon);
      // Cleared so that a browser made later loads the icon afresh instead of using a released
      // one.
      icon = nullptr;
    }
    state.icon_owner = nullptr;
  }
}

// The null model makes the constructor create a new one.
AutoRef<CvDaBrowser> CvDaBrowser::create(UiApp* app, UiObject* target, UiMessageId message) {
  return Processor::MakeRef<CvDaBrowser>(app, nullptr, target, message);
}

int CvDaBrowser::liveCount() { return shared().browsers; }

AutoRef<DaProcessor::Holder> CvDaBrowser::holderOf(const CvBrowserItem& item) {
  return faceOf<DaProcessor::Holder>(item);
}

// An archive's stand-in disk whose volumes were written on their disks whole, from sector 0,
// holds that disk as its image does: it is of a disk's kind, and is chosen as a disk.
bool CvDaBrowser::kindIn(const CvBrowserItem& item, const std::set<HolderType>& set) {
  const AutoRef<DaProcessor::Holder> object = holderOf(item);
  // An item without a holder is in no set. isEnabled therefore refuses it, while isItemUnavailable
  // asks for a holder first and lets it show.
  if (!object) return false;
  const auto disk = Query<DaProcessor::Disk>(object.get());
  // All three conditions must hold; any other disk is judged by its own type below.
  if (disk && disk->IsEasyVolumeDisk() && disk->IsArchived() && disk->HoldsOnlyWholeDiskVolumes()) {
    return set.contains(HolderType::kDisk);
  }
  return object->IsTypeInSet(set);
}

bool CvDaBrowser::isEnabled(const CvBrowserItem& item) {
  if (!CvBrowser::isEnabled(item)) return false;
  return kindIn(item, enabled_kinds_);
}

bool CvDaBrowser::isItemUnavailable(const CvBrowserItem& item) {
  if (!CvBrowser::isVisible(item)) return true;
  // This setting governs the disk's own item. The sector 0 item of such a disk is hidden further
  // down whatever the setting says.
  if (!whole_volume_disks_shown_) {
    const auto disk = faceOf<DaProcessor::Disk>(item);
    if (disk && disk->IsFilledByOneVolume()) return true;
  }
  // The sector 0 of a disk that one volume fills is that volume's boot sector, no table's.
  if (const auto mbr = faceOf<DaProcessor::MBR>(item)) {
    // The region knows its disk only by handle, so the disk object is created here to ask it.
    const auto owner = Query<DaProcessor::Disk>(
        DaProcessor::CreateCurrentComputerDisk(mbr->GetDiskHandle()).get());
    if (owner && owner->IsFilledByOneVolume()) return true;
  }
  return holderOf(item) && !kindIn(item, available_kinds_);
}

bool CvDaBrowser::isVisible(const CvBrowserItem& item) { return !isItemUnavailable(item); }

// Items of a provider are drawn by the base browser. For the rest, the object's icon number and
// the size give the place in kIconData: number 4 in size 1 is icon 13.
UiIcon* CvDaBrowser::getIcon(const CvBrowserItem& item, int size) {
  if (providerOf(item)) return CvBrowser::getIcon(item, size);
  if (size < 0 || size >= kIconSizes) return nullptr;
  int number = DaProcessor::kIconNone;
  if (auto icons = faceOf<Processor::IconInterface>(item)) {
    number = icons->GetIcon(DaProcessor::kIconModeUsual);
  }
  // No object gives the error sign or a number past the table as its icon: they draw as a plain
  // partition.
  if (number < 0 || number >= DaProcessor::kIconError) number = DaProcessor::kIconLogical;
  return loadIcon(getApp(), kIconSizes * number + size, kIconOptions);
}

int CvDaBrowser::getItemImage(const CvBrowserItem& item) {
  if (providerOf(item)) return CvBrowser::getItemImage(item);
  const auto icons = faceOf<Processor::IconInterface>(item);
  return icons ? icons->GetOverlayIcon() : kNoIconOverlays;
}

// The error sign, for an item whose object reports the error icon in state mode; null means there
// is none to draw. getIcon never answers this sign for the engine's items, so an item in error
// keeps its usual picture there. The index matters only to providers.
UiIcon* CvDaBrowser::getItemValue(const CvBrowserItem& item, int index, int size) {
  if (providerOf(item)) return CvBrowser::getItemValue(item, index, size);
  if (size < 0 || size >= kIconSizes) return nullptr;
  const auto icons = faceOf<Processor::IconInterface>(item);
  if (!icons || icons->GetIcon(DaProcessor::kIconModeState) != DaProcessor::kIconError) {
    return nullptr;
  }
  return loadIcon(getApp(), kIconSizes * DaProcessor::kIconError + size, kIconOptions);
}

UiColor CvDaBrowser::itemColor(const CvBrowserItem& item) {
  // Stays in force for an item that offers no colour. An index out of range ends up at the same
  // colour in getColor.
  int index = COLOR_UNSUPPORTED;
  if (auto colors = faceOf<Processor::ColorInterface>(item)) index = colors->GetColor();
  return getColor(index);
}

// ---- Kinds.

void CvDaBrowser::changeKind(std::set<HolderType>& set, int kind, bool on) {
  // Kind 8 switches 8 to 14 together; kind 3 switches only itself.
  const int last = kind == kRegionKind ? kLastKind : kind;
  for (int each = kind; each <= last; ++each) {
    if (on) {
      set.insert(static_cast<HolderType>(each));
    } else {
      set.erase(static_cast<HolderType>(each));
    }
  }
}

// True puts the kind into the enabled set and so enables its items; false disables them. With
// refresh false the caller asks for the update itself, which lets several changes share one.
void CvDaBrowser::setDisabledKind(int kind, bool on, bool refresh) {
  changeKind(enabled_kinds_, kind, on);
  if (refresh) requestUpdate(UPDATE_ENABLE);
}

// True makes the kind available, so its items may show; false hides them.
void CvDaBrowser::setUnavailableKind(int kind, bool on, bool refresh) {
  changeKind(available_kinds_, kind, on);
  if (refresh) requestUpdate(UPDATE_ENABLE);
}

// Kinds outside kAllKinds, such as 5 and 6, keep their state. The single changes pass false for
// refresh, so that at most one update is requested at the end.
void CvDaBrowser::setAllDisabledKinds(bool on, bool refresh) {
  clearSet(MARK_DISABLED, false);
  for (int kind : kAllKinds) setDisabledKind(kind, on, false);
  if (refresh) requestUpdate(UPDATE_ENABLE);
}

// Works as setAllDisabledKinds does, on the set that decides what shows.
void CvDaBrowser::setAllUnavailableKinds(bool on, bool refresh) {
  clearSet(MARK_HIDDEN, false);
  for (int kind : kAllKinds) setUnavailableKind(kind, on, false);
  if (refresh) requestUpdate(UPDATE_ENABLE);
}

// ---- The application.

void CvDaBrowser::attachToApplication() {
  CvDaApp* app = CvDaApp::of(getApp());
  // attached_ keeps a second call from registering the browser twice, and keeps the two
  // setRefreshAllowed calls in pairs. Under an application of another class nothing is attached.
  if (!app || attached_) return;
  app->addChangeListener(this);
  app->setRefreshAllowed(true);
  attached_ = true;
}

// Undoes attachToApplication in reverse order. Calling it when not attached does nothing, so the
// destructor can call it in any case.
void CvDaBrowser::detachFromApplication() {
  CvDaApp* app = CvDaApp::of(getApp());
  if (!app || !attached_) return;
  app->setRefreshAllowed(false);
  app->removeChangeListener(this);
  attached_ = false;
}

// The reported change is not looked at: the root is set again and everything is updated.
void CvDaBrowser::disksChanged(int32_t /*what*/) {
  refreshRoot();
  requestUpdate(UPDATE_ALL);
}

void CvDaBrowser::refreshRoot() {
  const CvBrowserItem* root = getRoot();
  const auto* item = root ? asDaItem(*root) : nullptr;
  if (!item || !item->object()) return;
  // The new item is complete before setRoot replaces the old one, whose object the clone is made
  // from.
  setRoot(CvDaBrowserItem(Query<DaProcessor::BrowserItem>(item->object()->Clone().get())));
}

// Null when the engine has no current holder. Otherwise the caller owns the new item.
std::unique_ptr<CvBrowserItem> CvDaBrowser::currentSelectionItem() {
  const AutoRef<DaProcessor::Holder> holder = DaProcessor::CreateCurrentHolder();
  if (!holder) return nullptr;
  return std::make_unique<CvDaBrowserItem>(Query<DaProcessor::BrowserItem>(holder.get()));
}

void CvDaBrowser::showCurrentSelection(bool open) {
  const std::unique_ptr<CvBrowserItem> item = currentSelectionItem();
  if (!item) return;
  // The item is made current before its folder is opened, and only a container is opened.
  activateItem(*item, 0, 0, true);
  if (open && item->isContainer()) setFolderItem(item.get(), true);
}

// The sender must pass a CvBrowserItem as the data, because the cast is not checked; null is
// ignored. The message counts as handled in every case.
UiResult CvDaBrowser::onItemChanged(const UiMessage& message) {
  const auto* item = static_cast<const CvBrowserItem*>(message.data);
  if (!item) return 1;
  // An item that is already current is not set again, and its selection mark stays as it is.
  if (!getCurrent() || !getCurrent()->isSame(*item)) {
    setCurrentItem(item, true);
    // Only the modes with BROWSE_ADD or BROWSE_EXTENDED keep marks of their own, so the new item
    // is marked selected there too.
    if (getOptions() & (BROWSE_ADD | BROWSE_EXTENDED)) mark(MARK_SELECTED, *item, true, true);
  }
  return 1;
}

// ---- Icons and colours.

UiIcon* CvDaBrowser::loadIcon(UiApp* app, int index, uint32_t options) {
  Shared& state = shared();
  if (index < 0 || index >= static_cast<int>(state.icons.size())) return nullptr;
  if (!state.icons[index] && app) {
    state.icons[index] = app->getIconFromData(kIconData[index], options, kUiBlack);
    state.icon_owner = app;
  }
  return state.icons[index];
}

// Without an application or a registry, each colour returns to its fallback.
void CvDaBrowser::loadColors(UiApp* app) {
  const UiRegistry* registry = app ? app->getRegistry() : nullptr;
  for (int index = 0; index < COLOR_COUNT; ++index) {
    const ColorEntry& entry = kColorEntries[index];
    shared().colors[index] =
        registry ? registry->readColorEntry(kColorSection, entry.key, entry.fallback)
                 : entry.fallback;
  }
}

UiColor CvDaBrowser::getColor(int index) {
  // Objects supply this number, so any value outside the table, such as -1 or COLOR_COUNT, draws
  // as unsupported instead of reading past the array.
  if (index < 0 || index >= COLOR_COUNT) index = COLOR_UNSUPPORTED;
  return shared().colors[index];
}

void CvDaBrowser::setColor(int index, UiColor color) {
  // An index out of range is ignored here, not mapped as in getColor, so a wrong number cannot
  // change the unsupported colour. An unchanged colour causes no repaint.
  if (index < 0 || index >= COLOR_COUNT || shared().colors[index] == color) return;
  shared().colors[index] = color;
  // The colours are shared, so updating this browser alone would not be enough.
  refreshAll(UPDATE_COLORS);
}

// ---- Item tests.

bool CvDaBrowser::isComputer(const CvBrowserItem& item) {
  // This test and those after it ask for an interface, not for the holder's type. They answer
  // false for items that are not the engine's.
  return faceOf<DaProcessor::Computer>(item) != nullptr;
}
bool CvDaBrowser::isDisk(const CvBrowserItem& item) {
  return faceOf<DaProcessor::Disk>(item) != nullptr;
}
bool CvDaBrowser::isDiskSpace(const CvBrowserItem& item) {
  return faceOf<DaProcessor::DiskSpace>(item) != nullptr;
}
bool CvDaBrowser::isPartition(const CvBrowserItem& item) {
  return faceOf<DaProcessor::Partition>(item) != nullptr;
}
bool CvDaBrowser::isFreeSpace(const CvBrowserItem& item) {
  return faceOf<DaProcessor::FreeSpace>(item) != nullptr;
}
bool CvDaBrowser::isMbr(const CvBrowserItem& item) {
  return faceOf<DaProcessor::MBR>(item) != nullptr;
}
bool CvDaBrowser::isComputerKind1(const CvBrowserItem& item) {
  const auto holder = holderOf(item);
  return holder && holder->IsKind1();
}
bool CvDaBrowser::isComputerKind2(const CvBrowserItem& item) {
  const auto holder = holderOf(item);
  return holder && holder->IsKind2();
}
bool CvDaBrowser::isComputerKind3(const CvBrowserItem& item) {
  const auto holder = holderOf(item);
  return holder && holder->IsKind3();
}
bool CvDaBrowser::isReadWrite(const CvBrowserItem& item) {
  const auto region = faceOf<DaProcessor::DiskSpace>(item);
  return region && region->IsReadWrite();
}
bool CvDaBrowser::isUnsupportedRegion(const CvBrowserItem& item) {
  const auto region = faceOf<DaProcessor::DiskSpace>(item);
  // A table is left out even when it carries an unsupported type; type 0 means supported.
  return region && !faceOf<DaProcessor::Table>(item) && region->GetUnsupportedType() != 0;
}

// Answers 4 for easy volumes, 3 for GPT, 2 for dynamic, 1 for otherwise unsupported and 0 for the
// rest. The order of the tests decides when several apply: a disk that is both GPT and dynamic
// answers 3.
int CvDaBrowser::diskType(const CvBrowserItem& item) {
  constexpr uint8_t kDynamicType = 0x42;
  constexpr uint8_t kGptType = 0xEE;
  if (const auto disk = faceOf<DaProcessor::Disk>(item)) {
    if (disk->IsEasyVolumeDisk()) return 4;
    if (disk->IsGpt()) return 3;
    if (disk->IsDynamic()) return 2;
    return disk->IsNotSupported() ? 1 : 0;
  }
  if (const auto region = faceOf<DaProcessor::DiskSpace>(item)) {
    // Asked before the type, so an easy volume answers 4 whatever type its region reports.
    if (isEasyVolume(item)) return 4;
    switch (region->GetUnsupportedType()) {
      case 0:
        return 0;
      case kGptType:
        return 3;
      case kDynamicType:
        return 2;
      default:
        return 1;
    }
  }
  // Neither a disk nor a region. The answer equals that of a plain disk, so it does not prove that
  // the item is one.
  return 0;
}

// This test and the next two accept regions as well as disks: a region of type 0xEE also makes
// isGptDisk true, unless it is an easy volume.
bool CvDaBrowser::isDynamicDisk(const CvBrowserItem& item) { return diskType(item) == 2; }
bool CvDaBrowser::isGptDisk(const CvBrowserItem& item) { return diskType(item) == 3; }
bool CvDaBrowser::isEasyVolumeDisk(const CvBrowserItem& item) { return diskType(item) == 4; }

// Like the tests below, false for whatever is no partition, so callers need not ask isPartition
// first.
bool CvDaBrowser::isKeepvault(const CvBrowserItem& item) {
  const auto partition = faceOf<DaProcessor::Partition>(item);
  return partition && partition->IsKeepvault();
}
bool CvDaBrowser::isPrimary(const CvBrowserItem& item) {
  const auto partition = faceOf<DaProcessor::Partition>(item);
  return partition && partition->IsPrimary();
}
bool CvDaBrowser::isEasyVolume(const CvBrowserItem& item) {
  const auto partition = faceOf<DaProcessor::Partition>(item);
  return partition && partition->IsEasyVolume();
}
bool CvDaBrowser::isActive(const CvBrowserItem& item) {
  const auto partition = faceOf<DaProcessor::Partition>(item);
  return partition && partition->IsActive();
}
bool CvDaBrowser::isHidden(const CvBrowserItem& item) {
  const auto partition = faceOf<DaProcessor::Partition>(item);
  return partition && partition->IsHidden();
}
