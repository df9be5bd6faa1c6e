#include "gui/containers/tab_bar.h"

#include "gui/base/stream.h"

namespace {

// The current tab stands out by kLift and overlaps its neighbours; the others are inset.
constexpr int kLift = 2;
constexpr int kOverlap = 3;
constexpr int kRowSlack = kLift + kOverlap;

UiWindow* firstShown(UiWindow* window, UiWindow* (UiWindow::*step)() const) {
  while (window && !window->shown()) window = (window->*step)();
  return window;
}

}  // namespace

UI_DEFINE_CLASS(UiTabBar, UiPacker, on<&UiTabBar::onFocusNext>(SEL_FOCUS_NEXT),
                on<&UiTabBar::onFocusPrev>(SEL_FOCUS_PREV),
                on<&UiTabBar::onFocusArrow>(SEL_FOCUS_UP),
                on<&UiTabBar::onFocusArrow>(SEL_FOCUS_DOWN),
                on<&UiTabBar::onFocusArrow>(SEL_FOCUS_LEFT),
                on<&UiTabBar::onFocusArrow>(SEL_FOCUS_RIGHT),
                on<&UiTabBar::onCmdOpenItem>(SEL_COMMAND, ID_OPEN_ITEM),
                on<&UiTabBar::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiTabBar::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiTabBar::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
                on<&UiTabBar::onUpdOpen>(SEL_UPDATE, ID_OPEN_FIRST, ID_OPEN_LAST),
                on<&UiTabBar::onCmdOpen>(SEL_COMMAND, ID_OPEN_FIRST, ID_OPEN_LAST));

UiTabBar::UiTabBar(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                   const UiRectangle& bounds, const UiPadding& padding)
    : UiPacker(parent, options, bounds, padding, 0, 0) {
  setFlag(FLAG_ENABLED);
  target_ = target;
  message_ = message;
}

void UiTabBar::setCurrent(int index, bool notify_target) {
  if (index < 0 || index == current_) return;
  current_ = index;
  recalc();
  if (notify_target) notify(SEL_COMMAND, uiToData(index));
}

void UiTabBar::setTabStyle(uint32_t style) {
  if (!replaceOptions(TABS_STYLE_MASK, style)) return;
  recalc();
  updateArea();
}

std::vector<UiTabBar::Tab> UiTabBar::shownTabs() const {
  std::vector<Tab> tabs;
  const int whole_tabs = numChildren() / childrenPerTab();
  for (int index = 0; index < whole_tabs; ++index) {
    UiWindow* window = childAtIndex(index * childrenPerTab());
    if (window->shown()) tabs.push_back({index, window});
  }
  return tabs;
}

UiPoint UiTabBar::sizeInRow(UiWindow& tab) const {
  const int width = tab.wantedWidth();
  return axis().turn(UiPoint{width, tab.wantedHeight(width)});
}

UiPoint UiTabBar::tabsSize() const {
  const std::vector<Tab> tabs = shownTabs();
  UiPoint largest;
  int sum = 0;
  for (const Tab& tab : tabs) {
    const UiPoint size = sizeInRow(*tab.window);
    largest = {std::max(largest.x, size.x), std::max(largest.y, size.y)};
    sum += size.x;
  }
  if (hasOption(axis().vertical ? PACK_UNIFORM_HEIGHT : PACK_UNIFORM_WIDTH)) {
    sum = largest.x * tabs.size();
  }
  return axis().turn(UiPoint{sum + kRowSlack, largest.y});
}

int UiTabBar::getDefaultWidth() { return tabsSize().x + insets().horizontal(); }

int UiTabBar::getDefaultHeight(int) { return tabsSize().y + insets().vertical(); }

UiRectangle UiTabBar::placeTabs() {
  const std::vector<Tab> tabs = shownTabs();
  // A hidden tab passes its turn to the nearest one before it.
  const int wanted = std::exchange(current_, -1);
  int longest = 0;
  for (const Tab& tab : tabs) {
    if (current_ < 0 || tab.index <= wanted) current_ = tab.index;
    longest = std::max(longest, sizeInRow(*tab.window).x);
  }

  UiRectangle rest = axis().turn(contentArea());
  const int thickness = axis().turn(tabsSize()).y;
  const int y = tabsAreLast() ? rest.bottom() - thickness - kLift : rest.y;
  const bool uniform = hasOption(axis().vertical ? PACK_UNIFORM_HEIGHT : PACK_UNIFORM_WIDTH);
  for (int x = rest.x; const Tab& tab : tabs) {
    const bool own_length = !uniform || tab.window->hasOption(axis().fixedSizeHint());
    const int length = own_length ? sizeInRow(*tab.window).x : longest;
    tab.window->place(axis().turn(
        tab.index == current_
            ? UiRectangle{x, y, length + kOverlap, thickness + kLift}
            : UiRectangle{x + kLift, tabsAreLast() ? y : y + kLift, length, thickness}));
    tab.window->updateArea();
    x += length;
  }

  if (!tabsAreLast()) rest.y += thickness;
  rest.h -= thickness;
  return axis().turn(rest);
}

void UiTabBar::raiseCurrentTab() {
  if (current_ >= 0) childAtIndex(current_ * childrenPerTab())->raise();
}

void UiTabBar::layout() {
  placeTabs();
  raiseCurrentTab();
  setFlag(FLAG_DIRTY, false);
}

bool UiTabBar::openAndFocus(UiWindow* child, const UiMessage& message) {
  if (!child) return false;
  setCurrent(indexOfTab(child), true);
  send(child, SEL_FOCUS_SELF, 0, message.data);
  return true;
}

bool UiTabBar::onFocusNext(const UiMessage& message) {
  UiWindow* start = getFocus() ? getFocus()->getNext() : getFirst();
  return openAndFocus(firstShown(start, &UiWindow::getNext), message);
}

bool UiTabBar::onFocusPrev(const UiMessage& message) {
  UiWindow* start = getFocus() ? getFocus()->getPrev() : getLast();
  return openAndFocus(firstShown(start, &UiWindow::getPrev), message);
}

std::optional<UiMessageType> UiTabBar::stepOfArrow(UiMessageType arrow) const {
  if (arrow == (axis().vertical ? SEL_FOCUS_UP : SEL_FOCUS_LEFT)) return SEL_FOCUS_PREV;
  if (arrow == (axis().vertical ? SEL_FOCUS_DOWN : SEL_FOCUS_RIGHT)) return SEL_FOCUS_NEXT;
  return std::nullopt;
}

UiResult UiTabBar::onFocusArrow(const UiMessage& message) {
  const std::optional<UiMessageType> step = stepOfArrow(message.type());
  return step ? send(this, *step, 0, message.data) : 0;
}

void UiTabBar::onCmdOpenItem(const UiMessage& message) {
  const auto* tab = dynamic_cast<UiWindow*>(message.sender);
  if (indexOfChild(tab) >= 0) setCurrent(indexOfTab(tab), true);
}

void UiTabBar::onUpdOpen(const UiMessage& message) {
  const bool open = static_cast<int>(message.id() - ID_OPEN_FIRST) == current_;
  command(message.sender, open ? ID_CHECK : ID_UNCHECK, message.data);
}

void UiTabBar::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(current_);
}

void UiTabBar::load(UiStream& stream) {
  UiPacker::load(stream);
  stream.load(current_);
}

UI_DEFINE_CLASS(UiTabBook, UiTabBar, on<&UiTabBook::onFocusNext>(SEL_FOCUS_NEXT),
                on<&UiTabBook::onFocusPrev>(SEL_FOCUS_PREV),
                on<&UiTabBook::onFocusArrow>(SEL_FOCUS_UP),
                on<&UiTabBook::onFocusArrow>(SEL_FOCUS_DOWN),
                on<&UiTabBook::onFocusArrow>(SEL_FOCUS_LEFT),
                on<&UiTabBook::onFocusArrow>(SEL_FOCUS_RIGHT));

int UiTabBook::getDefaultWidth() {
  int pages = 0;
  for (const Tab& tab : shownTabs())
    pages = std::max(pages, tab.window->getNext()->getDefaultWidth());
  const int tabs = tabsSize().x;
  return (axis().vertical ? tabs + pages : std::max(tabs, pages)) + insets().horizontal();
}

int UiTabBook::getDefaultHeight(int width) {
  const int page_width = axis().vertical ? 0 : width - insets().horizontal();
  int pages = 0;
  for (const Tab& tab : shownTabs()) {
    pages = std::max(pages, tab.window->getNext()->getDefaultHeight(page_width));
  }
  const int tabs = tabsSize().y;
  return (axis().vertical ? std::max(tabs, pages) : tabs + pages) + insets().vertical();
}

void UiTabBook::layout() {
  const UiRectangle pages = placeTabs();
  for (UiWindow* tab = getFirst(); tab; tab = tab->getNext()->getNext()) {
    UiWindow* page = tab->getNext();
    if (!page) {
      tab->resize(0, 0);
      break;
    }
    if (tab->shown()) page->place(pages);
    if (indexOfTab(tab) == getCurrent()) {
      page->show();
      page->raise();
    } else {
      page->hide();
    }
  }
  raiseCurrentTab();
  setFlag(FLAG_DIRTY, false);
}

bool UiTabBook::onFocusNext(const UiMessage& message) {
  UiWindow* start = getFocus() ? getFocus()->getNext() : getFirst();
  if (start && isPage(start)) start = start->getNext();
  return openAndFocus(firstShown(start, &UiWindow::getNext), message);
}

bool UiTabBook::onFocusPrev(const UiMessage& message) {
  UiWindow* start = getFocus() ? getFocus()->getPrev() : getLast();
  while (start && (isPage(start) || !start->shown())) start = start->getPrev();
  return openAndFocus(start, message);
}

// Across the tabs, an arrow moves between a tab and its page.
UiResult UiTabBook::onFocusArrow(const UiMessage& message) {
  if (const auto step = stepOfArrow(message.type())) return send(this, *step, 0, message.data);
  UiWindow* focus = getFocus();
  if (!focus) return 0;
  const bool forwards = message.type() == SEL_FOCUS_DOWN || message.type() == SEL_FOCUS_RIGHT;
  const bool towards_pages = forwards != tabsAreLast();
  if (towards_pages == isPage(focus)) return 0;
  UiWindow* destination = towards_pages ? focus->getNext() : focus->getPrev();
  return destination && offerFocus(*destination, message);
}
