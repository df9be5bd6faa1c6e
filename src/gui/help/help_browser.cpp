#include "gui/help/help_browser.h"

#include <vector>

#include "gui/browser/browser_walk.h"
#include "gui/toolkit/app.h"
#include "pictures/help.h"
#include "runtime/resource/resource.h"
#include "runtime/xml/document.h"
#include "texts/help.h"

namespace {

using Element = CvXMLParser::tag;

constexpr uint32_t kIconOptions = 0x210;  // three states, with alpha
constexpr UiColor kIconTransparent = 0xff000000;

// The walk over the child elements of one element, each as a new item, and then what is mounted
// there, as for every browser.
class CvHelpIterator : public CvBrowserIterator {
 public:
  CvHelpIterator(const CvHelpItem& parent, const CvBrowserProviders* providers)
      : CvBrowserIterator(parent, providers), content_(parent.content()), parent_(*parent.get()) {}

  bool first() override {
    position_ = 0;
    cached.reset();
    if (!ownValid()) startMounts();
    return true;
  }
  void next() override {
    if (ownValid()) ++position_;
    CvBrowserIterator::next();
  }

 protected:
  bool ownValid() override { return position_ < parent_.child_count(); }
  void fetchCurrent() override {
    if (ownValid()) {
      cached = std::make_unique<CvHelpItem>(parent_.child(position_), content_);
    } else {
      CvBrowserIterator::fetchCurrent();
    }
  }

 private:
  HelpContent content_;
  const Element& parent_;
  size_t position_ = 0;
};

}  // namespace

UI_DEFINE_CLASS(CvHelpBrowserItem, CvBrowserItem);
UI_DEFINE_CLASS(CvHelpItem, CvHelpBrowserItem);
UI_DEFINE_CLASS(CvHelpBrowser, CvBrowser);

std::unique_ptr<Element> loadHelpResource(std::string_view name) {
  std::unique_ptr<i_file> stream = OpenResource(name);
  if (!stream) return nullptr;
  std::unique_ptr<Element> root;
  if (!load_xml_document(root, *stream)) return nullptr;
  return root;
}

// ---- Items.

CvHelpItem::CvHelpItem(const Element& element, HelpContent content)
    : element_(&element), content_(std::move(content)) {
  rule_ = content_.sheet ? content_.sheet->effectiveRule(element) : nullptr;
}

bool CvHelpItem::isTopic() const {
  if (!(flags_ & (kIsTopic | kNoTopic))) {
    flags_ |= HelpSheet::isTopicRule(rule_) ? kIsTopic : kNoTopic;
  }
  return flags_ & kIsTopic;
}

UiString CvHelpItem::getId() const {
  const Processor::String* id = element_ ? element_->FindAttribute("id") : nullptr;
  return id ? UiString(*id) : UiString();
}

CvRelation CvHelpItem::relation(const CvBrowserItem& other) const {
  const auto* help = dynamic_cast<const CvHelpItem*>(&other);
  if (!help || !element_ || !help->element_) return REL_UNRELATED;
  if (help->element_ == element_) return REL_SAME;
  for (const Element* above = help->element_->parent(); above; above = above->parent()) {
    if (above == element_) return REL_CONTAINS;
  }
  return REL_UNRELATED;
}

std::unique_ptr<CvBrowserItem> CvHelpItem::clone() const {
  return std::unique_ptr<CvBrowserItem>(new CvHelpItem(*this));
}

bool CvHelpItem::isContainer() const {
  if (!(flags_ & (kHasSubtopics | kNoSubtopics))) {
    bool has = false;
    if (isTopic() && content_.sheet) {
      for (const Element& child : element_->children()) {
        if (child.name() == element_->name() ||
            HelpSheet::isTopicRule(content_.sheet->baseRule(child.name()))) {
          has = true;
          break;
        }
      }
    }
    flags_ |= has ? kHasSubtopics : kNoSubtopics;
  }
  return flags_ & kHasSubtopics;
}

// ---- The browser.

CvHelpBrowser::CvHelpBrowser(UiApp* app, std::shared_ptr<const Element> document) : CvBrowser(app) {
  std::unique_ptr<Element> sheet = loadHelpResource(kSheet);
  content_.sheet = std::make_shared<const HelpSheet>(std::move(sheet));
  content_.document = document ? std::move(document) : loadHelpResource(kDefaultDocument);
  if (content_.document) {
    const CvHelpItem root(*content_.document, content_);
    setRoot(root);
    setCurrentItem(&root, false);
  }
}

CvHelpBrowser::~CvHelpBrowser() = default;

UiIcon* CvHelpBrowser::getIcon(const CvBrowserItem& item, int size) {
  if (!dynamic_cast<const CvHelpBrowserItem*>(&item)) return CvBrowser::getIcon(item, size);
  if (!getApp()) return nullptr;
  return getApp()->getIconFromData(
      item.isContainer() ? pictures::help::kClosedBook : pictures::help::kPage, kIconOptions,
      kIconTransparent);
}

UiIcon* CvHelpBrowser::getOpenIcon(const CvBrowserItem& item, int size) {
  if (!dynamic_cast<const CvHelpBrowserItem*>(&item)) return CvBrowser::getOpenIcon(item, size);
  if (!getApp()) return nullptr;
  return getApp()->getIconFromData(
      item.isContainer() ? pictures::help::kOpenBook : pictures::help::kPage, kIconOptions,
      kIconTransparent);
}

UiString CvHelpBrowser::getText(const CvBrowserItem& item) {
  const auto* help = dynamic_cast<const CvHelpBrowserItem*>(&item);
  if (!help) return CvBrowser::getText(item);
  const Element* rule = help->get2();
  const Element* element = help->get();
  if (!rule || !element) return UiString(texts::kHelpUntitled);
  std::string title_name = rule->GetNarrowAttribute("title");
  if (title_name.empty()) title_name = "title";
  UiString title;
  if (const Element* title_element = element->FindChild(title_name)) {
    for (size_t piece = 0; piece <= title_element->child_count(); ++piece) {
      title += UiString(title_element->text(piece));
    }
  }
  return title.empty() ? UiString(texts::kHelpUntitled) : title;
}

std::unique_ptr<CvBrowser::iterator> CvHelpBrowser::createOwnIterator(
    const CvBrowserItem& parent, const CvBrowserProviders* providers, uint32_t) {
  const auto* help = dynamic_cast<const CvHelpItem*>(&parent);
  if (!help || !help->get()) return nullptr;
  return std::make_unique<CvHelpIterator>(*help, providers);
}

std::unique_ptr<CvHelpItem> CvHelpBrowser::itemForElement(const Element& element) {
  return std::make_unique<CvHelpItem>(element, content_);
}

namespace {

// The first topic of an id, in the order of the contents.
struct TopicSearch {
  bool visit(const CvBrowserItem& item, const UiString* id) {
    const auto* topic = dynamic_cast<const CvHelpItem*>(&item);
    if (!topic || topic->getId() != *id) return true;
    found.reset(static_cast<CvHelpItem*>(topic->clone().release()));
    return false;
  }
  std::unique_ptr<CvHelpItem> found;
};

}  // namespace

std::unique_ptr<CvHelpItem> CvHelpBrowser::findById(const UiString& id) {
  if (!content_.document) return nullptr;
  TopicSearch search;
  browserWalk(search, &TopicSearch::visit, &id, *this, getRoot(), true);
  return std::move(search.found);
}

std::unique_ptr<CvHelpItem> CvHelpBrowser::findByContext(uint32_t context) {
  if (!content_.document) return nullptr;
  if (context == 0) return itemForElement(*content_.document);
  return findById(UiString(kContextPrefix) + UiString::fromUtf8(std::to_string(context)));
}

UiString CvHelpBrowser::pageOf(const CvHelpBrowserItem& item) const {
  const Element* element = item.get();
  return element ? sheet().pageMarkup(*element, item.get2()) : UiString();
}
