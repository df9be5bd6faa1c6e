#include "app/disks/select_page.h"

#include "app/disks/da_color_control.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "gui/application/command_processor.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/model/regions.h"
#include "pictures/sheet_pictures.h"
#include "texts/browser.h"
#include "texts/disk_sheets.h"
#include "texts/icon_list.h"

namespace {

constexpr uint32_t kDescriptionOptions = TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X;
constexpr uint32_t kLinedFrame = 0x00003C00;  // fills, with a line frame
constexpr uint32_t kPanelOptions = 0x00800004;
constexpr uint32_t kButtonOptions = 0x02000000;
// Across the page; each row as wide as it needs, so that no well is cut off.
constexpr uint32_t kLegendOptions = LAYOUT_FILL_X;
constexpr uint32_t kTotalOptions = ICON_BEFORE_TEXT;
constexpr uint32_t kTableAlways = CvDaPartitionList::DALIST_RECURSIVE | LAYOUT_FILL;
constexpr uint32_t kStripOptions = 0x210;
constexpr UiMessageId kPropertiesCommand = 62;
constexpr UiPadding kButtonPadding = UiPadding::all(6);
const char* const kTableName = "selectpagelist";

// Primary, logical, unallocated, dynamic volume, unsupported.
constexpr int kLegendKinds[] = {CvDaBrowser::COLOR_PRIMARY, CvDaBrowser::COLOR_LOGICAL,
                                CvDaBrowser::COLOR_UNALLOC, CvDaBrowser::COLOR_VOLUME,
                                CvDaBrowser::COLOR_UNSUPPORTED};

}  // namespace

UI_DEFINE_CLASS(CvWizardDaSelectPage, CvWizardPage,
                on<&CvWizardDaSelectPage::onBrowserChanged>(SEL_CHANGED, 0));

void describeDaSelectPage(CvWizardPageRecord& record, CvDaBrowser* browser,
                          const UiString& description, uint32_t flags, int extra) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &CvWizardDaSelectPage::metaClass;
  record.extra = extra;
  record.userData = Processor::MakeRef<CvWizardDaSelectPage::UserData>(browser, flags, description);
}

CvWizardDaSelectPage::~CvWizardDaSelectPage() = default;

void CvWizardDaSelectPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) {
    browser_ = Processor::AutoRef<CvDaBrowser>(user->browser);
    flags_ = user->flags;
    description_ = user->description;
  }
}

bool CvWizardDaSelectPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !browser_) return false;
  main_frame_ = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  browser_->attachToApplication();
  auto* description = new CvTextView(main_frame_, nullptr, 0, kDescriptionOptions);
  description->setMargins(0, 0, 0, 0);
  description->setText(description_);
  if (flags_ & DASELECT_GRAPH) {
    auto* frame = new UiHorizontalFrame(main_frame_, kLinedFrame);
    new CvDaGraphView(frame, browser_, LAYOUT_FILL_X);
  } else {
    buildTable(main_frame_);
  }
  if (flags_ & DASELECT_TOTAL) {
    auto* row = new UiHorizontalFrame(main_frame_, 0);
    auto* caption = new UiLabel(row, UiString(texts::kSelectedSize), nullptr, kTotalOptions, {},
                                UiPadding::all(2));
    caption->setFont(setup.frame->getApp()->getStockFont(STOCK_BOLD_FONT));
    total_label_ = new UiLabel(row, UiString(), nullptr, kTotalOptions, {}, UiPadding::all(2));
  }
  if (flags_ & DASELECT_GRAPH) {
    auto* legend = new UiHorizontalFrame(main_frame_, kLegendOptions, {}, {}, 4, 4);
    for (const int kind : kLegendKinds) new CvDaColorControl(legend, browser_, kind, LAYOUT_FILL_X);
  }
  return true;
}

void CvWizardDaSelectPage::buildTable(UiComposite* parent) {
  auto* frame = new UiVerticalFrame(parent, LAYOUT_FILL);
  auto* panel = new CvExplorerToolbarPanel(frame, kPanelOptions);
  panel->setOffset(1);
  auto* holder = new UiHorizontalFrame(frame, kLinedFrame);
  table_ = createList(holder);
  table_->clearViewStyles();
  table_->addViewStyle(VIEW_STYLE_DETAILS);
  table_->setViewStyle(VIEW_STYLE_DETAILS, false);
  table_->setName(UiString::fromUtf8(kTableName));
  registerHelp(HELP_TABLE, table_, UiString());

  UiApp* app = parent->getApp();
  const auto icon = [app](UiPngData picture) {
    UiIcon* made = app->getIconFromData(picture, kStripOptions, kUiBlack);
    if (made) made->create();
    return made;
  };
  auto* bar = new CvExplorerToolbar(panel, browser_.get());
  UiIcon* arrange_icon = icon(pictures::sheet_pictures::kToolArrange);
  auto* arrange = new CvExplorerButton(bar, UiString(texts::kArrangeBy), arrange_icon, arrange_icon,
                                       arrange_icon, table_, CvIconList::ID_SORT_POPUP,
                                       kButtonOptions, {}, kButtonPadding);
  registerHelp(HELP_ARRANGE, arrange, UiString(texts::kHelpArrangeBy));
  UiIcon* columns_icon = icon(pictures::sheet_pictures::kToolColumns);
  auto* columns = new CvExplorerButton(
      bar, UiString(texts::kChooseColumnsCommand), columns_icon, columns_icon, columns_icon, table_,
      CvIconList::ID_CHOOSE_COLUMNS, kButtonOptions, {}, kButtonPadding);
  registerHelp(HELP_COLUMNS, columns, UiString(texts::kHelpChooseColumns));
  auto* processor = dynamic_cast<CvProcessor*>(browser_->getCommandHandler());
  if (processor && processor->hasOperation(kPropertiesCommand)) {
    UiIcon* properties_icon = icon(pictures::sheet_pictures::kToolProperties);
    auto* properties = new CvExplorerButton(
        bar, UiString(texts::kPropertiesCommand), properties_icon, properties_icon, properties_icon,
        processor, kPropertiesCommand, kButtonOptions, {}, kButtonPadding);
    registerHelp(HELP_PROPERTIES, properties, UiString(texts::kHelpProperties));
  }
}

CvDaPartitionList* CvWizardDaSelectPage::createList(UiComposite* parent) {
  uint32_t options = kTableAlways;
  if (flags_ & DASELECT_MBR) options |= CvDaPartitionList::DALIST_MBR_ROWS;
  if (flags_ & DASELECT_LIST_OPTION) {
    options |= CvIconList::ICONLIST_GROUP_CHECKS;
    if (flags_ & DASELECT_GROUP_CHECKS) options |= CvIconList::ICONLIST_CONSISTENT_CHECKS;
  }
  return new CvDaPartitionList(parent, browser_, options);
}

void CvWizardDaSelectPage::release() {
  if (browser_) browser_->detachFromApplication();
  browser_ = nullptr;
}

void CvWizardDaSelectPage::onEntered() {
  if (!browser_) return;
  saved_target_ = browser_->getTarget();
  saved_message_ = browser_->getMessage();
  browser_->setTarget(this, 0);
  updateTotal(nullptr);
}

void CvWizardDaSelectPage::onLeaving() {
  if (browser_) browser_->setTarget(saved_target_, saved_message_);
}

UiResult CvWizardDaSelectPage::onBrowserChanged(const UiMessage& message) {
  if (message.data) updateTotal(static_cast<const CvBrowserItem*>(message.data));
  if (!saved_target_) return 0;
  return send(saved_target_, SEL_CHANGED, saved_message_, message.data);
}

std::vector<std::unique_ptr<CvBrowserItem>> CvWizardDaSelectPage::chosenItems() const {
  if (!browser_) return {};
  const bool by_checks = browser_->getOptions() & CvBrowser::BROWSE_CHOOSE_CHECKED;
  return browser_->markSet(by_checks ? CvBrowser::MARK_CHECKED : CvBrowser::MARK_SELECTED)
      .members();
}

void CvWizardDaSelectPage::updateNextButton() {
  CvWizardDialog* dialog = getDialog();
  CvWizardButton* next = dialog ? dialog->nextButton() : nullptr;
  if (!next) return;
  if (chosenItems().empty()) {
    next->disable();
  } else {
    next->enable();
  }
}

void CvWizardDaSelectPage::updateTotal(const CvBrowserItem*) {
  if (!(flags_ & DASELECT_TOTAL) || !total_label_) return;
  double total = 0;
  for (const auto& item : chosenItems()) {
    if (const auto partition = Query<DaProcessor::Partition>(CvDaBrowser::holderOf(*item))) {
      total += partition->GetSizeBytes() - partition->GetFreeBytes();
    }
  }
  total_label_->setText(UiString(DaProcessor::FormatSize(total)));
  updateNextButton();
}
