#include "app/disks/property_items.h"

#include "app/disks/da_app.h"
#include "app/disks/da_browser.h"
#include "app/disks/disk_preview.h"
#include "app/disks/engine_turn.h"
#include "app/disks/property_pages.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "pictures/sheet_pictures.h"
#include "texts/disk_sheets.h"

namespace {

using DaProcessor::Disk;
using DaProcessor::DiskSpace;
using DaProcessor::Holder;

// What makes an icon of three stacked states.
constexpr uint32_t kPageIconOptions = 0x210;
constexpr uint32_t kGeneralFrame = LAYOUT_FILL;
constexpr uint32_t kNoteOptions = JUSTIFY_LEFT;

struct PageEntry {
  TextId title;
  CvDaPropertyItem::PageIcon icon;
};

constexpr PageEntry kGeneral{texts::kPageGeneral, CvDaPropertyItem::ICON_GENERAL};

constexpr PageEntry kDiskPages[] = {
    kGeneral,
    {texts::kPageDiskSpecial, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageGeometry, CvDaPropertyItem::ICON_DETAILS},
};

constexpr PageEntry kPartitionPages[] = {
    kGeneral,
    {texts::kPagePosition, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageSignature, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageFileSystem, CvDaPropertyItem::ICON_FILE_SYSTEM},
    {texts::kPageSpecial, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageClusters, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageBlocks, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageFileRecords, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageInodes, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageStatistics, CvDaPropertyItem::ICON_DETAILS},
    {texts::kPageErrors, CvDaPropertyItem::ICON_ERRORS},
    {texts::kPageStructureErrors, CvDaPropertyItem::ICON_ERRORS},
};

template <size_t kCount>
const PageEntry* EntryOf(const PageEntry (&pages)[kCount], int32_t page) {
  return page >= 0 && size_t(page) < kCount ? &pages[page] : nullptr;
}

UiString TitleOf(const PageEntry* entry) { return entry ? UiString(entry->title) : UiString(); }

}  // namespace

CvDaPropertyItem::CvDaPropertyItem(CvDaBrowser* owner, int32_t page)
    : CvPropertyItem(owner, UiString(), nullptr), page_(page) {}

UiIcon* CvDaPropertyItem::pageIcon(UiApp* app, PageIcon icon) {
  static const UiPngData kPictures[] = {
      pictures::sheet_pictures::kPageGeneral, pictures::sheet_pictures::kPageDetails,
      pictures::sheet_pictures::kPageFileSystem, pictures::sheet_pictures::kPageErrors};
  return app->getIconFromData(kPictures[icon], kPageIconOptions, kUiBlack);
}

UiString CvDaPropertyItem::getTitle() { return page_ == 0 ? UiString(kGeneral.title) : UiString(); }

UiIcon* CvDaPropertyItem::getIcon() {
  return page_ == 0 && browser() ? pageIcon(browser()->getApp(), ICON_GENERAL) : nullptr;
}

void CvDaPropertyItem::buildPage(UiComposite* parent) {
  if (page_ == 0 && !waitsForEngine(parent)) buildGeneralPage(parent);
}

void CvDaPropertyItem::buildGeneralPage(UiComposite* parent) {
  auto* frame = new UiVerticalFrame(parent, kGeneralFrame, {}, UiPadding::all(4), 4, 4);
  auto* preview = new CvDaPreview(frame, browser());
  preview->setItem(browser()->getCurrent());
}

Processor::AutoRef<Holder> CvDaPropertyItem::currentObject() const {
  const auto* item =
      browser() ? dynamic_cast<const CvDaBrowserItem*>(browser()->getCurrent()) : nullptr;
  const Processor::AutoRef<Holder> holder = item ? item->holder() : nullptr;
  // An object keeps what it read first; a copy reads what the engine knows now.
  if (const auto model = Query<DaProcessor::BrowserItem>(holder)) {
    return Query<Holder>(model->Clone());
  }
  return holder;
}

bool CvDaPropertyItem::waitsForEngine(UiComposite* parent) {
  if (!daEngineElsewhere(parent->getApp())) return false;
  CvDaPageContent content;
  content.notes.push_back(UiString(texts::kCalculating));
  fill(parent, content);
  return true;
}

void CvDaPropertyItem::fill(UiComposite* parent, const CvDaPageContent& content) {
  for (const CvDaPageContent::Row& row : content.rows) addProperty(row.label, row.value);
  for (const UiString& note : content.notes) {
    new UiLabel(parent, note, nullptr, kNoteOptions, {}, UiPadding::all(2));
  }
}

UiString CvDaDiskProperty::getTitle() { return TitleOf(EntryOf(kDiskPages, pageNumber())); }

UiIcon* CvDaDiskProperty::getIcon() {
  const PageEntry* entry = EntryOf(kDiskPages, pageNumber());
  return entry && browser() ? pageIcon(browser()->getApp(), entry->icon) : nullptr;
}

void CvDaDiskProperty::buildPage(UiComposite* parent) {
  if (waitsForEngine(parent)) return;
  const Processor::AutoRef<Holder> object = currentObject();
  const auto disk = Query<Disk>(object);
  if (!disk) return;
  object->Select();
  if (pageNumber() == 0) return buildGeneralPage(parent);
  fill(parent, daDiskPageContent(*disk, pageNumber()));
}

UiString CvDaParitionProperty::getTitle() {
  return TitleOf(EntryOf(kPartitionPages, pageNumber()));
}

UiIcon* CvDaParitionProperty::getIcon() {
  const PageEntry* entry = EntryOf(kPartitionPages, pageNumber());
  return entry && browser() ? pageIcon(browser()->getApp(), entry->icon) : nullptr;
}

void CvDaParitionProperty::buildPage(UiComposite* parent) {
  if (waitsForEngine(parent)) return;
  const Processor::AutoRef<Holder> object = currentObject();
  const auto region = Query<DiskSpace>(object);
  if (!region) return;
  object->Select();
  if (pageNumber() == 0) return buildGeneralPage(parent);
  fill(parent, daPartitionPageContent(*region, pageNumber(), CvDaApp::of(browser()->getApp())));
}
