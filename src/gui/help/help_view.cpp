/*
 * Builds the help window: a toolbar on top, and below it a splitter with the contents tree on the
 * left and the page on the right. Tree, page and navigation processor share one browser, so a
 * selection made in any of them reaches the others through it. The order of construction matters,
 * because the buttons need the processor, while the processor and the tree need the browser.
 */
#include "gui/help/help_view.h"

#include "gui/application/explorer_toolbar.h"
#include "gui/bars/toolbar_tab.h"
#include "gui/containers/splitter.h"
#include "gui/containers/tab_bar.h"
#include "gui/containers/tab_item.h"
#include "gui/controls/explorer_packer.h"
#include "gui/help/help_context_tree.h"
#include "gui/help/help_text_view.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/line_frames.h"
#include "pictures/help.h"
#include "texts/help.h"

namespace {

constexpr uint32_t kIconOptions = 0x210;  // three states, with alpha
constexpr UiColor kIconTransparent = 0xff000000;
constexpr uint32_t kNavigationButton = 0x2202000;
constexpr uint32_t kWebLinkButton = 0x10000024;

}  // namespace

// Only the web link is handled by the view itself; the navigation buttons send to the processor,
// and the hide button to the tab book.
UI_DEFINE_CLASS(CvHelpView, UiPacker,
                on<&CvHelpView::onCmdWebLink>(SEL_COMMAND, CvHelpView::ID_WEB_LINK));

CvHelpView::CvHelpView(UiComposite* parent, std::shared_ptr<const CvXMLParser::tag> document,
                       uint32_t options, const UiRectangle& bounds)
    : UiPacker(parent, options, bounds) {
  browser_ = Processor::MakeRef<CvHelpBrowser>(getApp(), std::move(document));
  browser_->setOptions(CvBrowser::BROWSE_ADD);
  // Has to exist before buildToolbar(), which hands its plain address to the buttons; made later,
  // they would get a null target.
  processor_ = std::make_unique<CvHelpProcessor>(*browser_);
  buildToolbar();

  auto* below = new UiHorizontalFrame(this, 0x1C00, {}, UiPadding::all(4), 4, 4);
  auto* splitter = new UiSplitter(below, 0xC00);
  book_ = new UiTabBook(splitter, nullptr, 0, 0xC00);
  book_->setName(u"HELPVIEW_LEFT");
  // Completes the button that buildToolbar() made without a target, now that the tab book exists.
  // Until then it has nothing to show or hide.
  hide_button_->setTarget(book_);
  new UiTabItem(
      book_, UiString(texts::kHelpContents),
      getApp()->getIconFromData(pictures::help::kClosedBook, kIconOptions, kIconTransparent),
      0x106000, {}, UiPadding::all(2));
  auto* tab_page = new UiHorizontalFrame(book_, 0x2C00, {}, UiPadding::all(4), 4, 4);
  auto* tree_frame = new UiHorizontalFrame(tab_page, 0x3C00, {}, {}, 0, 0);
  contents_ = new CvHelpContextTree(tree_frame, browser_, 0x6000C00);

  auto* page_frame = new UiHorizontalFrame(splitter, 0x1C00, {}, {}, 0, 0);
  page_ = new CvHelpTextView(page_frame, browser_, 0xC80);
  // From here on the processor can read and set the scroll position through the browser.
  browser_->setTextView(page_);
  setName(u"HELPVIEW");
}

// The processor goes first: it detaches from the browser, which the view still holds.
CvHelpView::~CvHelpView() {
  processor_.reset();
  // Cleared only if this page is still the registered one, so that another text view set in the
  // meantime keeps its place.
  if (browser_->getTextView() == page_) browser_->setTextView(nullptr);
}

void CvHelpView::buildToolbar() {
  UiApp* app = getApp();
  auto* packer = new CvExplorerPacker(this, 0x400);
  new UiToolbarTab(packer, packer, 62, 0x2002);
  auto* panel = new CvExplorerToolbarPanel(packer, 0x8400);
  panel->setName(u"HELPTOOLBARFRAME");

  auto* links = new CvExplorerToolbar(panel, browser_.get(), 0x1001004);
  UiIcon* link_small = app->getIconByName(u"corvane_link_16.png", kIconOptions, kIconTransparent);
  UiIcon* link_large = app->getIconByName(u"corvane_link.png", kIconOptions, kIconTransparent);
  // The target is this view, so the click arrives at onCmdWebLink through the message map above.
  new CvExplorerButton(links, UiString(texts::kHelpVisitWebSite), link_small, link_large,
                       link_large, this, ID_WEB_LINK, kWebLinkButton, {}, {10, 10, 6, 6});

  auto* navigation = new CvExplorerToolbar(panel, browser_.get(), 0x100C000);
  navigation->setTitle(UiString(texts::kHelpNavigation));
  navigation->setName(u"HELPTOOLBAR");
  // Makes one button of the navigation bar, with the same icon in all three icon places. The
  // buttons are created in the order of the calls below.
  const auto add = [&](TextId text, UiPngData picture, UiObject* target, UiMessageId id) {
    UiIcon* icon = app->getIconFromData(picture, kIconOptions, kIconTransparent);
    return new CvExplorerButton(navigation, UiString(text), icon, icon, icon, target, id,
                                kNavigationButton, {}, UiPadding::all(6));
  };
  // The tab book is made below, after the tool bar; the button finds it through the view.
  hide_button_ = add(texts::kHelpHideContents, pictures::help::kHide, nullptr, ID_TOGGLESHOWN);
  // The flag is added to the style the button already has, so its other style bits are kept.
  hide_button_->setLabelStyle(hide_button_->getLabelStyle() | EXPLORERBUTTON_ALWAYS_UPDATE);
  CvHelpProcessor* processor = processor_.get();
  add(texts::kHelpHome, pictures::help::kHome, processor, CvHelpProcessor::ID_HOME);
  add(texts::kHelpBack, pictures::help::kBack, processor, CvHelpProcessor::ID_BACK);
  add(texts::kHelpForward, pictures::help::kForward, processor, CvHelpProcessor::ID_FORWARD);
  add(texts::kHelpPrevious, pictures::help::kPrevious, processor, CvHelpProcessor::ID_PREVIOUS);
  add(texts::kHelpNext, pictures::help::kNext, processor, CvHelpProcessor::ID_NEXT);
}

// Opens the topic for a context number. An unknown number answers false and leaves the current
// topic as it is.
bool CvHelpView::showContext(uint32_t context) {
  const std::unique_ptr<CvHelpItem> topic = browser_->findByContext(context);
  if (!topic) return false;
  // Goes through the browser like any other selection, so the topic enters the history and Back
  // leads to the page shown before. True means that the topic was found and selected; the text
  // view brings up the page when it handles the change.
  browser_->selectItem(*topic, 0, 0, true);
  return true;
}
