/*
 * Answers the navigation buttons of the help window and keeps two stacks of visited topics. A
 * button asks for its state with SEL_UPDATE and gets it through reply(); the SEL_COMMAND handlers
 * select a topic in the browser and leave the showing of the page to the text view. goBack and
 * goForward only prepare the stacks, and onBrowserChanged settles them when the browser's notice
 * arrives. Previous and Next do not use the stacks: they are worked out from the XML tree whenever
 * they are asked for.
 */
#include "gui/help/help_processor.h"

#include "framework/text/format_message.h"
#include "gui/application/explorer_toolbar.h"
#include "gui/help/help_text_view.h"
#include "gui/widgets/control.h"
#include "texts/help.h"

// Each button ID has an update and a command handler, and both must work from the same source, or
// a label would name another topic than the one the click selects. SEL_CHANGED under
// ID_PENDING_CHANGES is the browser's notice, which feeds the history.
UI_DEFINE_CLASS(CvHelpProcessor, CvProcessor,
                on<&CvHelpProcessor::onUpdBack>(SEL_UPDATE, CvHelpProcessor::ID_BACK),
                on<&CvHelpProcessor::onCmdBack>(SEL_COMMAND, CvHelpProcessor::ID_BACK),
                on<&CvHelpProcessor::onUpdForward>(SEL_UPDATE, CvHelpProcessor::ID_FORWARD),
                on<&CvHelpProcessor::onCmdForward>(SEL_COMMAND, CvHelpProcessor::ID_FORWARD),
                on<&CvHelpProcessor::onUpdHome>(SEL_UPDATE, CvHelpProcessor::ID_HOME),
                on<&CvHelpProcessor::onCmdHome>(SEL_COMMAND, CvHelpProcessor::ID_HOME),
                on<&CvHelpProcessor::onUpdPrevious>(SEL_UPDATE, CvHelpProcessor::ID_PREVIOUS),
                on<&CvHelpProcessor::onCmdPrevious>(SEL_COMMAND, CvHelpProcessor::ID_PREVIOUS),
                on<&CvHelpProcessor::onUpdNext>(SEL_UPDATE, CvHelpProcessor::ID_NEXT),
                on<&CvHelpProcessor::onCmdNext>(SEL_COMMAND, CvHelpProcessor::ID_NEXT),
                on<&CvHelpProcessor::onUpdPrint>(SEL_UPDATE, CvHelpProcessor::ID_PRINT),
                on<&CvHelpProcessor::onCmdPrint>(SEL_COMMAND, CvHelpProcessor::ID_PRINT),
                on<&CvHelpProcessor::onBrowserChanged>(SEL_CHANGED, ID_PENDING_CHANGES));

CvHelpProcessor::CvHelpProcessor(CvHelpBrowser& browser)
    : CvProcessor(browser.getApp(), nullptr, 0), browser_(&browser), browser_hold_(&browser) {
  send(browser_, SEL_CREATE, 0);
  // The first record stands for whatever is current at the start, with a null item if nothing is.
  // Back needs two records, so this one alone leaves it disabled.
  back_.push_back({cvClone(browser_->getCurrent()), 0, 0});
}

CvHelpProcessor::~CvHelpProcessor() {
  // The cloned items are released while the browser is still attached; SEL_DESTROY then pairs with
  // the constructor's SEL_CREATE.
  back_.clear();
  forward_.clear();
  if (browser_) send(browser_, SEL_DESTROY, 0);
}

// A browser without a text view gives a default point. That happens in practice: the help view
// makes this processor before it makes the page.
UiPoint CvHelpProcessor::viewPosition() const {
  CvHelpTextView* view = browser_ ? browser_->getTextView() : nullptr;
  return view ? view->getPosition() : UiPoint{};
}

// The text view uses the position for the next page it shows and then resets it to 0, 0, so this
// has to be called before the selection that brings the page.
void CvHelpProcessor::setPendingPosition(int x, int y) {
  if (CvHelpTextView* view = browser_ ? browser_->getTextView() : nullptr) {
    view->setPendingPosition(x, y);
  }
}

// A disabled button, or one without a topic, is sent an empty text, so no title of an earlier
// target stays on it.
void CvHelpProcessor::reply(UiObject* sender, bool enabled, TextId pattern,
                            const CvBrowserItem* topic) {
  if (!sender) return;
  CvProcessorOperation::enableSender(sender, enabled);
  UiString text;
  if (enabled && topic) {
    text = UiString(
        Processor::format_message(Processor::String(pattern), browser_->getText(*topic).unicode()));
  }
  // A button that is given a text lays itself out again, so only a new text is sent.
  if (const auto* button = dynamic_cast<const CvExplorerButton*>(sender)) {
    if (button->getFullText() == text) return;
  }
  // Reached by a button whose text differs, and by a sender of any other class, which gets its
  // text on each update.
  send(sender, SEL_COMMAND, ID_SETSTRINGVALUE, &text);
}

// ---- History.

// Each record keeps the scroll position of its own page: the page that is left takes the view's
// position then, and a page that a history move returns to opens where it was left.
UiResult CvHelpProcessor::onBrowserChanged(const UiMessage& message) {
  const auto flags = static_cast<uint32_t>(message.integer());
  // Notices that do not concern the current topic, or that come when nothing is current, leave the
  // history alone.
  if (!(flags & CvBrowser::UPDATE_CURRENT) || !browser_->getCurrent()) return 1;
  std::unique_ptr<CvBrowserItem> current = browser_->getCurrent()->clone();
  // This test has to come before the same-topic test below: after a Back or Forward the last
  // record of back_ matches too, and an early return there would leave the extra record on
  // forward_.
  if (!forward_.empty() && !back_.empty() &&
      cvSameItem(forward_.back().item.get(), current.get()) &&
      cvSameItem(back_.back().item.get(), current.get())) {
    // The move that goBack or goForward began: its marker and its target go, the target stays.
    const Record target = {nullptr, forward_.back().x, forward_.back().y};
    // The position was copied out above because this pop destroys the record that holds it.
    forward_.pop_back();
    back_.pop_back();
    back_.push_back({std::move(current), target.x, target.y});
    return 1;
  }
  // A refresh or a change of marks: the same topic stays, and so does the way forward.
  if (!back_.empty() && cvSameItem(back_.back().item.get(), current.get())) return 1;
  if (!back_.empty()) {
    // The position read here is stored with the topic being left, so it is right only while the
    // view still has that page.
    const UiPoint at = viewPosition();
    back_.back().x = at.x;
    back_.back().y = at.y;
  }
  // A new page starts at 0, 0; its real position is filled in when it is left.
  back_.push_back({std::move(current), 0, 0});
  forward_.clear();  // a new way was taken
  return 1;
}

void CvHelpProcessor::goBack() {
  // The last record is the page now shown, so a step back needs another one beneath it.
  if (back_.size() < 2) return;
  Record left = std::move(back_.back());
  back_.pop_back();
  const UiPoint at = viewPosition();
  // If C was scrolled to y = 240, its record goes to forward_ with 240, and a later Forward opens
  // C there again.
  left.x = at.x;
  left.y = at.y;
  forward_.push_back(std::move(left));
  const Record& target = back_.back();
  setPendingPosition(target.x, target.y);
  // The marker: the notice of the change finds it beside the target.
  forward_.push_back({cvClone(target.item.get()), target.x, target.y});
  if (target.item) browser_->selectItem(*target.item, 0, 0, true);
}

// The mirror of goBack, with the extra record on the other stack. From back_ = A B and forward_ =
// C, the call gives back_ = A B C and leaves C on forward_; the notice then pops both and appends
// C once, for back_ = A B C and forward_ empty.
void CvHelpProcessor::goForward() {
  if (forward_.empty()) return;
  if (!back_.empty()) {
    const UiPoint at = viewPosition();
    back_.back().x = at.x;
    back_.back().y = at.y;
  }
  const Record& target = forward_.back();
  setPendingPosition(target.x, target.y);
  // A separate clone is selected, so the call does not depend on a record that the notice will
  // drop.
  std::unique_ptr<CvBrowserItem> item = cvClone(target.item.get());
  back_.push_back({cvClone(item.get()), target.x, target.y});
  if (item) browser_->selectItem(*item, 0, 0, true);
}

// ---- Topic order.

std::unique_ptr<CvHelpItem> CvHelpProcessor::lastTopicChild(const CvBrowserItem& parent,
                                                            const CvBrowserItem* stop_at) {
  // Walks forward and keeps the latest match as a clone, which outlives the iterator. For topics
  // a, b, c, stopping at c gives b, and stopping at a gives null.
  std::unique_ptr<CvHelpItem> last;
  for (auto walk = browser_->createIterator(&parent, CvBrowser::ITERATE_FIRST);
       walk && walk->isValid(); walk->next()) {
    const auto* child = dynamic_cast<const CvHelpItem*>(walk->current());
    if (!child) continue;
    // Tested before isTopic(), so stop_at ends the walk even if it is no topic itself.
    if (stop_at && child->isSame(*stop_at)) break;
    if (child->isTopic()) last.reset(static_cast<CvHelpItem*>(child->clone().release()));
  }
  return last;
}

std::unique_ptr<CvHelpItem> CvHelpProcessor::previousTopic(const CvBrowserItem* item) {
  const auto* help = dynamic_cast<const CvHelpItem*>(item);
  // Nothing comes before the root, and an item without an element has no place in the tree to
  // search from.
  if (!help || !help->get() || cvSameItem(help, browser_->getRoot())) return nullptr;
  const CvXMLParser::tag* parent_element = help->get()->parent();
  if (!parent_element) return nullptr;
  std::unique_ptr<CvHelpItem> parent = browser_->itemForElement(*parent_element);
  std::unique_ptr<CvHelpItem> before = lastTopicChild(*parent, help);
  // With no earlier sibling topic the parent itself comes just before, since a parent precedes its
  // children in document order.
  if (!before) return parent;
  if (before->isContainer()) return lastTopicChild(*before, nullptr);
  return before;
}

std::unique_ptr<CvHelpItem> CvHelpProcessor::nextTopic(const CvBrowserItem* item,
                                                       bool skip_children) {
  // An explicit loop for the climb to the ancestors, which the recursion of the order would be.
  const auto* start = dynamic_cast<const CvHelpItem*>(item);
  if (!start || !start->get()) return nullptr;
  std::unique_ptr<CvHelpItem> at(static_cast<CvHelpItem*>(start->clone().release()));
  // Looks down first, then along, then up. If the root holds A and B, and A holds A1 and A2, the
  // topic after A is A1; after A2 the loop climbs to A and finds B; after B it climbs to the root
  // and ends with null.
  for (;;) {
    if (!skip_children && at->isTopic()) {
      for (auto walk = browser_->createIterator(at.get(), CvBrowser::ITERATE_FIRST);
           walk && walk->isValid(); walk->next()) {
        const auto* child = dynamic_cast<const CvHelpItem*>(walk->current());
        if (child && child->isTopic()) {
          return std::unique_ptr<CvHelpItem>(static_cast<CvHelpItem*>(child->clone().release()));
        }
      }
    }
    if (cvSameItem(at.get(), browser_->getRoot())) return nullptr;
    const CvXMLParser::tag* parent_element = at->get()->parent();
    if (!parent_element) return nullptr;
    std::unique_ptr<CvHelpItem> parent = browser_->itemForElement(*parent_element);
    bool seen = false;
    for (auto walk = browser_->createIterator(parent.get(), CvBrowser::ITERATE_FIRST);
         walk && walk->isValid(); walk->next()) {
      const auto* child = dynamic_cast<const CvHelpItem*>(walk->current());
      if (!child) continue;
      if (seen) {
        if (child->isTopic()) {
          return std::unique_ptr<CvHelpItem>(static_cast<CvHelpItem*>(child->clone().release()));
        }
        break;
      }
      // Set after the check of seen, so that the match itself is passed over and the child after
      // it is examined.
      seen = child->isSame(*at);
    }
    at = std::move(parent);
    // The children of the parent have been dealt with. Without this the next turn would descend
    // into them again and return the parent's first topic.
    skip_children = true;
  }
}

// ---- Buttons.

UiResult CvHelpProcessor::onUpdBack(const UiMessage& message) {
  // The label names the record below the last one, which is where goBack will land.
  const bool enabled = back_.size() >= 2;
  reply(message.sender, enabled, texts::kHelpBack,
        enabled ? back_[back_.size() - 2].item.get() : nullptr);
  return 1;
}

UiResult CvHelpProcessor::onCmdBack() {
  goBack();
  return 1;
}

UiResult CvHelpProcessor::onUpdForward(const UiMessage& message) {
  const bool enabled = !forward_.empty();
  reply(message.sender, enabled, texts::kHelpForward,
        enabled ? forward_.back().item.get() : nullptr);
  return 1;
}

UiResult CvHelpProcessor::onCmdForward() {
  goForward();
  return 1;
}

UiResult CvHelpProcessor::onUpdHome(const UiMessage& message) {
  // Without a root no reply is sent, and the button keeps the state it had.
  if (const CvBrowserItem* root = browser_->getRoot()) {
    reply(message.sender, true, texts::kHelpHome, root);
  }
  return 1;
}

UiResult CvHelpProcessor::onCmdHome() {
  if (const CvBrowserItem* root = browser_->getRoot()) browser_->selectItem(*root, 0, 0, true);
  return 1;
}

UiResult CvHelpProcessor::onUpdPrevious(const UiMessage& message) {
  // With nothing current the search gives null, which disables the button and clears its text.
  const std::unique_ptr<CvHelpItem> topic = previousTopic(browser_->getCurrent());
  reply(message.sender, topic != nullptr, texts::kHelpPrevious, topic.get());
  return 1;
}

UiResult CvHelpProcessor::onCmdPrevious() {
  // Searched again and not remembered from the update, because the current topic may have changed
  // since.
  if (const std::unique_ptr<CvHelpItem> topic = previousTopic(browser_->getCurrent())) {
    browser_->selectItem(*topic, 0, 0, true);
  }
  return 1;
}

UiResult CvHelpProcessor::onUpdNext(const UiMessage& message) {
  const std::unique_ptr<CvHelpItem> topic = nextTopic(browser_->getCurrent(), false);
  reply(message.sender, topic != nullptr, texts::kHelpNext, topic.get());
  return 1;
}

UiResult CvHelpProcessor::onCmdNext() {
  if (const std::unique_ptr<CvHelpItem> topic = nextTopic(browser_->getCurrent(), false)) {
    browser_->selectItem(*topic, 0, 0, true);
  }
  return 1;
}

UiResult CvHelpProcessor::onUpdPrint(const UiMessage& message) {
  if (message.sender) {
    CvProcessorOperation::enableSender(message.sender, true);
    UiString text(texts::kHelpPrint);
    // The label is fixed and names no topic, so this bypasses reply() and sends the text on every
    // update.
    send(message.sender, SEL_COMMAND, ID_SETSTRINGVALUE, &text);
  }
  return 1;
}

// Nothing is ever printed here: there is no printer to hand the page to.
UiResult CvHelpProcessor::onCmdPrint() { return 1; }
