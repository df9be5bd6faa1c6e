/*
 * Builds the icon list on top of the browser view: it sets up the header, the default and category
 * styles and the picture strips, and connects messages to handlers. Nodes made for the browser's
 * items are filled with text and icons from the model; sorting then compares what their cells
 * hold, or the items' check state or data. A table keeps records for view styles, with a default
 * for those without one. The style in use is a copy, so a change of colour has to reach both.
 */
#include "gui/browser/icon_list.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list_edit_field.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/scrollbar.h"
#include "pictures/browser.h"

// clang-format off
UI_DEFINE_CLASS(CvIconList, CvBrowserView,
    on<&CvIconList::onHeaderClicked>(SEL_COMMAND, CvIconList::ID_HEADER),
    on<&CvIconList::onHeaderResized>(SEL_CHANGED, CvIconList::ID_HEADER),
    on<&CvIconList::onColumnShown>(SEL_INSERTED, CvIconList::ID_HEADER),
    on<&CvIconList::onColumnShown>(SEL_DELETED, CvIconList::ID_HEADER),
    on<&CvIconList::onHeaderUpdate>(SEL_UPDATE, CvIconList::ID_HEADER),
    on<&CvIconList::onKeyPress>(SEL_KEYPRESS),
    on<&CvIconList::onKeyRelease>(SEL_KEYRELEASE),
    on<&CvIconList::onStyleUpdate>(SEL_UPDATE, CvIconList::ID_STYLE_FIRST,
                                   CvIconList::ID_STYLE_LAST),
    on<&CvIconList::onStyleCommand>(SEL_COMMAND, CvIconList::ID_STYLE_FIRST,
                                    CvIconList::ID_STYLE_LAST),
    on<&CvIconList::onSortUpdate>(SEL_UPDATE, CvIconList::ID_SORT_FIRST, CvIconList::ID_SORT_LAST),
    on<&CvIconList::onSortCommand>(SEL_COMMAND, CvIconList::ID_SORT_FIRST,
                                   CvIconList::ID_SORT_LAST),
    on<&CvIconList::onGroupUpdate>(SEL_UPDATE, CvIconList::ID_GROUP_FIRST,
                                   CvIconList::ID_GROUP_LAST),
    on<&CvIconList::onGroupCommand>(SEL_COMMAND, CvIconList::ID_GROUP_FIRST,
                                    CvIconList::ID_GROUP_LAST),
    on<&CvIconList::onSortPopup>(SEL_COMMAND, CvIconList::ID_SORT_POPUP),
    on<&CvIconList::onChooseColumns>(SEL_COMMAND, CvIconList::ID_CHOOSE_COLUMNS),
    on<&CvIconList::onRefresh>(SEL_COMMAND, CvIconList::ID_REFRESH),
    on<&CvIconList::onDisplayChanged>(SEL_DISPLAY_CHANGED),
    on<&CvIconList::onStockChanged>(SEL_STOCK_CHANGED),
    on<&CvIconList::onLeftPress>(SEL_LEFTBUTTONPRESS),
    on<&CvIconList::onRightRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&CvIconList::onFocusIn>(SEL_FOCUSIN),
    on<&CvIconList::onFocusOut>(SEL_FOCUSOUT),
    on<&CvIconList::onMotion>(SEL_MOTION),
    on<&CvIconList::onLeave>(SEL_LEAVE),
    on<&CvIconList::onFocusSelf>(SEL_FOCUS_SELF),
    on<&CvIconList::onNoticeSelected>(SEL_SELECTED, ID_PENDING_CHANGES),
    on<&CvIconList::onNoticeDeselected>(SEL_DESELECTED, ID_PENDING_CHANGES),
    on<&CvIconList::onNoticeDeleted>(SEL_DELETED, ID_PENDING_CHANGES),
    on<&CvIconList::onToggleGroup>(SEL_COMMAND, CvIconList::ID_TOGGLE_GROUP),
    on<&CvIconList::onClicked>(SEL_CLICKED),
    on<&CvIconList::onCollapsed>(SEL_COLLAPSED),
    on<&CvIconList::onExpanded>(SEL_EXPANDED),
    on<&CvIconList::onSelectAll>(SEL_COMMAND, CvIconList::ID_SELECT_ALL),
    on<&CvIconList::onAnswerOne>(SEL_UPDATE, CvIconList::ID_SELECT_ALL),
    on<&CvIconList::onDeselectAll>(SEL_COMMAND, CvIconList::ID_DESELECT_ALL),
    on<&CvIconList::onAnswerOne>(SEL_UPDATE, CvIconList::ID_DESELECT_ALL),
    on<&CvIconList::onEditorChanged>(SEL_CHANGED, CvIconList::ID_EDITOR),
    on<&CvIconList::onEditorMoved>(SEL_CONFIGURE, CvIconList::ID_EDITOR),
    on<&CvIconList::onApplyEdit>(SEL_COMMAND, CvIconList::ID_APPLY_EDIT),
    on<&CvIconList::onToggleGroupCheck>(SEL_COMMAND, CvBrowserView::ID_TOGGLE_GROUP_CHECK),
    on<&CvIconList::onItemPressed>(SEL_COMMAND, CvBrowserView::ID_ITEM_PRESSED),
    on<&CvIconList::onGroupPressed>(SEL_COMMAND, CvBrowserView::ID_GROUP_PRESSED),
    on<&CvIconList::onItemCheckChanged>(SEL_COMMAND, CvBrowserView::ID_ITEM_CHECKED,
                                        CvBrowserView::ID_ITEM_UNCHECKED),
    on<&CvIconList::onGroupCheckChanged>(SEL_COMMAND, CvBrowserView::ID_GROUP_CHECKED,
                                         CvBrowserView::ID_GROUP_UNCHECKED),
    on<&CvIconList::onHelpQuery>(SEL_UPDATE, CvBrowserView::ID_HELP_QUERY),
    on<&CvIconList::onTipQuery>(SEL_UPDATE, CvBrowserView::ID_TIP_QUERY));
// clang-format on

CvIconList::CvIconList(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, uint32_t options)
    : CvBrowserView(parent, std::move(browser), options) {
  setGroupColumn(CvColumnInfo::kCheckColumn);  // no grouping
  UiApp* app = getApp();
  if (app) {
    default_style_.font = app->getNormalFont();
    default_style_.secondFont = app->getStockFont(STOCK_BOLD_FONT);
  }
  // The two values differ only in bit 0x8000, which is left out when the options forbid sorting.
  uint32_t header_options = (options & ICONLIST_NO_SORTING) ? 0x20400 : 0x28400;
  header_ = new CvHeader(this, this, ID_HEADER, header_options);
  if (app) {
    setBackColor(app->getBackColor());
    auto& colors = default_style_.colors;
    colors[0] = getBackColor();
    colors[1] = app->getForeColor();
    colors[2] = colors[1];
    colors[3] = app->getSelbackColor();
    colors[4] = app->getBaseColor();
    colors[5] = app->getSelforeColor();
    colors[6] = app->getForeColor();
    colors[7] = app->getBaseColor();
    colors[8] = app->getSelbackColor();
    colors[9] = app->getStockColor(STOCK_GRAYED_TEXT_COLOR);
  }
  // Copied before entries 7 and 8 of the default change further down, as is the category record. A
  // style without a record of its own gets the changed entries when setViewStyle applies the
  // default.
  current_style_ = default_style_;
  CvIconListStyle category = default_style_;
  category.font = default_style_.secondFont;
  constexpr std::pair<int, UiColor> kCategoryColors[] = {
      {0, 0xffd67563}, {1, 0xffffffff}, {2, 0xfff5dfd6}, {3, 0xffd67563},
      {4, 0xffd67563}, {5, 0xffffffff}, {6, 0xffffffff}, {9, 0xffc8c8c8}};
  for (auto [index, color] : kCategoryColors) category.colors[index] = color;
  setStyleRecord(VIEW_STYLE_CATEGORY, category);
  default_style_.colors[7] = UiColor(0xff606060);
  default_style_.colors[8] = UiColor(0xffffffff);
  if (app) {
    check_strip_ = app->getImageFromData(pictures::browser::kCheckStrip);
    group_strip_ = app->getImageFromData(pictures::browser::kGroupStrip);
  }
  editor_ = new CvIconListEditFiled(this, this, ID_EDITOR);
}

CvIconList::CvIconList() = default;

CvIconList::~CvIconList() {
  popup_.reset();
  watermark_cache_ = nullptr;
  watermark_blend_.reset();
}

void CvIconList::create() {
  // Asked before the base class creates the window, since that changes the answer. A later call
  // finds the list created and neither adds the columns nor loads the settings again.
  const bool fresh = !isCreated();
  if (fresh) {
    for (UiFont* font : {default_style_.font, default_style_.secondFont}) {
      if (font) font->create();
    }
    for (UiImage* image : {check_strip_, group_strip_, watermark_, selection_image_}) {
      if (image) image->create();
    }
  }
  CvBrowserView::create();
  if (fresh) {
    addDefaultColumns();
    loadSettings();
  }
}

// Keeps the window and the style in step: the colour also goes into the style in use, so it comes
// back when the view style is switched away and back.
void CvIconList::setBackColor(const UiColorRef& color) {
  UiWindow::setBackColor(color);
  setStyleColor(CvIconListStyle::COLOR_BACK, color.value());
}

bool CvIconList::isFocusItem(const CvBrowserItem& item) {
  // While the editor has the focus the list itself has not, yet its current item still counts as
  // the focused one.
  if (!hasFocus() && !(editor_ && editor_->hasFocus())) return false;
  return current_ && cvSameItem(currentItem(), &item) && !(getOptions() & VIEW_BROWSE_ONLY);
}

// True when grouping is allowed and a column is set to group by. The check column as group column
// stands for no grouping, which is how the constructor leaves it.
bool CvIconList::isSingleGroup() {
  return (list_flags_ & LIST_GROUPING_ALLOWED) && groupColumn() != CvColumnInfo::kCheckColumn;
}

void CvIconList::setViewStyleByName(const UiString& name) {
  for (int style : offered_styles_) {
    if (viewStyleName(style) == name) {
      setViewStyle(style, true);
      return;
    }
  }
}

void CvIconList::reloadImages() {
  for (UiImage* image : {check_strip_, group_strip_}) {
    if (!image) continue;
    image->destroy();
    if (isCreated()) image->create();
  }
  dropWatermarkCache();
}

void CvIconList::setWatermark(UiImage* image) {
  if (image == watermark_) return;
  dropWatermarkCache();
  watermark_ = image;
  if (image && isCreated()) image->create();
  // The next layout places it.
  recalc();
  update();
}

void CvIconList::dropWatermarkCache() {
  watermark_cache_ = nullptr;
  watermark_blend_.reset();
}

void CvIconList::sortByColumnId(int32_t column) {
  const int index = header_ ? header_->columnIndex(column) : -1;
  if (index >= 0) sortByColumn(header_->column(index));
}

namespace {

constexpr uint32_t kNumericColumn = 0x4000;
constexpr uint32_t kDataColumn = 0x8000;

int sign(int value) { return (value > 0) - (value < 0); }

// The whole text as a number, white space apart.
std::optional<double> readNumber(const UiString& text) {
  std::string utf8 = text.toUtf8();
  const char* start = utf8.c_str();
  while (std::isspace(static_cast<unsigned char>(*start))) ++start;
  if (!*start) return std::nullopt;
  char* end = nullptr;
  // strtod stops at the first character it cannot use: "12 KB" leaves the KB over and is refused
  // below, while "12 " passes. The decimal sign follows the C locale.
  double value = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // `value != value` holds only for NaN, which strtod reads from "nan". It would compare equal to
  // every number and upset the sort.
  if (*end || value != value) return std::nullopt;
  return value;
}

}  // namespace

CvBrowserViewGroup* CvIconList::createGroup(uint32_t key, const CvBrowserItem& item) {
  std::unique_ptr<CvBrowserItem> group_item;
  // The item's group item goes along when the list groups by parent or the key names a group. It
  // is cloned, so the group owns a copy apart from the item's.
  if ((groupsByParent() || key != kNoGroup) && item.getGroupItem()) {
    group_item = cvClone(item.getGroupItem());
  }
  auto* group = new CvIconGroup(this, key, std::move(group_item));
  if (key != kNoGroup && isSingleGroup()) {
    group->setTitle(UiString::fromUtf8(std::to_string(key)));
  }
  return group;
}

void CvIconList::refreshItem(CvBrowserViewItem& node) {
  CvBrowserView::refreshItem(node);
  auto* icon_item = dynamic_cast<CvIconItem*>(&node);
  if (!icon_item || !node.item()) return;
  CvBrowser& model = browser();
  const CvBrowserItem& item = *node.item();
  icon_item->setCellText(CvIconItem::kLabelKey, model.getText(item));
  // The built-in details column shows what kind of thing the item is.
  if (header_ && header_->columnIndex(CvColumnInfo::kDetailsColumn) >= 0) {
    icon_item->setCellText(CvColumnInfo::kDetailsColumn, model.getTypeText(item));
  }
  for (int size = 0; size < 3; ++size) {
    if (UiIcon* icon = model.getIcon(item, size)) {
      icon_item->setCellIcon(CvIconItem::kLabelKey, 0, icon, size);
    }
  }
  // getItemImage serves as the number of image rows here. Row 0 goes into set 1 and row 1 into set
  // 2, since set 0 takes the item's own icons; with 0 rows no set is added.
  for (int row = 0; row < model.getItemImage(item); ++row) {
    for (int size = 0; size < 3; ++size) {
      icon_item->setCellIcon(CvIconItem::kLabelKey, row + 1, model.getItemValue(item, row, size),
                             size);
    }
  }
  if (header_ && header_->columnIndex(CvColumnInfo::kCheckColumn) >= 0) {
    // This key is the largest an int32_t can hold, so the check cell comes last in the ordered map
    // of cells.
    icon_item->addCell(CvIconItem::kCheckKey);
  }
}

// Answers -1, 0 or 1 and tries the kinds of comparison in a fixed order: check state, data value,
// number, text. A node without an item counts as equal to the other.
int CvIconList::compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int column) {
  if (!a.item() || !b.item()) return 0;
  if (column == CvColumnInfo::kCheckColumn) {
    return sign(getItemCheckState(*a.item()) - getItemCheckState(*b.item()));
  }
  uint32_t flags = 0;
  if (header_) {
    int index = header_->columnIndex(column);
    if (index >= 0) flags = header_->column(index).flags;
  }
  if (flags & kDataColumn) {
    intptr_t first = a.item()->getData();
    intptr_t second = b.item()->getData();
    // Compared, not subtracted: a difference of intptr_t values can overflow, and one of
    // 4294967296 cut down to a 32-bit int would become 0.
    return (first > second) - (first < second);
  }
  auto* first = dynamic_cast<const CvIconItem*>(&a);
  auto* second = dynamic_cast<const CvIconItem*>(&b);
  // The column id is also the key of the cell. A node that is not an icon item compares as one
  // without text.
  UiString text_a = first ? first->getCellText(column) : UiString();
  UiString text_b = second ? second->getCellText(column) : UiString();
  if (flags & kNumericColumn) {
    std::optional<double> number_a = readNumber(text_a);
    std::optional<double> number_b = readNumber(text_b);
    if (number_a && number_b) return (*number_a > *number_b) - (*number_a < *number_b);
    // A number goes before a text that is none, so "9" comes before "10" and both before "n/a"; as
    // texts, "10" would come before "9". Two cells without a number fall through to the text
    // comparison.
    if (number_a || number_b) return number_a ? -1 : 1;
  }
  return sign(UiString::compareCase(text_a, text_b));
}

int CvIconList::compareGroups(const CvBrowserViewGroup& a, const CvBrowserViewGroup& b) {
  if (!(list_flags_ & LIST_GROUPING_ALLOWED) || a.children().empty() || b.children().empty()) {
    return 0;
  }
  // The first child stands for the whole group, its value in the group column deciding. The test
  // above makes sure there is one.
  auto* first = dynamic_cast<const CvBrowserViewItem*>(a.children().front());
  auto* second = dynamic_cast<const CvBrowserViewItem*>(b.children().front());
  return first && second ? compareItems(*first, *second, groupColumn()) : 0;
}

CvBrowserViewItem* CvIconList::createItem(CvBrowserViewGroup* group,
                                          std::unique_ptr<CvBrowserItem> item) {
  return new CvIconItem(group, std::move(item));
}

UiString CvIconList::viewStyleName(int style) {
  switch (style) {
    case VIEW_STYLE_LIST:
      return u"LIST";
    case VIEW_STYLE_DETAILS:
      return u"DETAILS";
    case VIEW_STYLE_ICONS:
      return u"ICONS";
    case VIEW_STYLE_THUMBNAILS:
      return u"THUMBNAILS";
    case VIEW_STYLE_TILES:
      return u"TILES";
    case VIEW_STYLE_CATEGORY:
      return u"CATEGORY";
    default:
      return {};
  }
}

// Answers an index into the three sizes of an icon set, so it has to stay within 0 to 2. List,
// details and unknown styles share 0.
int CvIconList::iconSizeForStyle(int style) {
  switch (style) {
    case VIEW_STYLE_ICONS:
      return 1;
    case VIEW_STYLE_THUMBNAILS:
    case VIEW_STYLE_TILES:
    case VIEW_STYLE_CATEGORY:
      return 2;
    default:
      return 0;
  }
}

void CvIconList::setViewStyle(int style, bool notify) {
  if (style == view_style_) return;
  view_style_ = style;
  auto found = style_table_.find(style);
  applyStyleRecord(found != style_table_.end() ? found->second : default_style_);
  // The target hears of the change after the style number and its record are in place, so a
  // handler that asks for them or calls setStyleColor meets the new style.
  if (notify && getTarget()) {
    getTarget()->handle(this, uiSelector(SEL_CHANGED, getMessage()), uiToData(0));
  }
  dropWatermarkCache();
  invalidate(true);
  update();
}

void CvIconList::addViewStyle(int style) {
  bool first = offered_styles_.empty();
  // The first style offered becomes the current one, and does so before it is on the list: a
  // target told of the change here cannot find it by name yet.
  if (first) setViewStyle(style, true);
  offered_styles_.push_back(style);
}

// Takes out one entry. The view style in use stays, even when it is the one removed.
void CvIconList::removeViewStyle(int style) {
  auto found = std::find(offered_styles_.begin(), offered_styles_.end(), style);
  if (found != offered_styles_.end()) offered_styles_.erase(found);
}

void CvIconList::setStyleRecord(int style, const CvIconListStyle& record) {
  style_table_[style] = record;
  if (style == view_style_) applyStyleRecord(record);
}

const CvIconListStyle* CvIconList::styleRecord(int style) const {
  const auto found = style_table_.find(style);
  return found == style_table_.end() ? nullptr : &found->second;
}

void CvIconList::applyStyleRecord(const CvIconListStyle& record) {
  // Compared while current_style_ still holds the old fonts; without a change of font the columns
  // are not refitted.
  const bool new_font =
      record.font != current_style_.font || record.secondFont != current_style_.secondFont;
  current_style_ = record;
  if (new_font) refitColumns();
  if (isCreated()) {
    if (current_style_.font) current_style_.font->create();
    if (current_style_.secondFont) current_style_.secondFont->create();
  }
  // Goes to the window's own method, as the style already holds this colour and needs no writing
  // back.
  UiWindow::setBackColor(record.colors[0]);
}

UiString CvIconList::styleLabel(int style) const {
  auto found = style_table_.find(style);
  return (found != style_table_.end() ? found->second : default_style_).label;
}

int CvIconList::columnOffset(int32_t column) const {
  if (column < 0 || !header_) return 0;
  int index = header_->columnIndex(column);
  return index < 0 ? 0 : header_->getItemOffset(index);
}

int CvIconList::columnWidth(int32_t column) const {
  if (!header_) return 0;
  int index = header_->columnIndex(column);
  return index < 0 ? 0 : header_->shownItemSize(index);
}

// Writes the colour to the style in use and to the record it came from, or the next switch of view
// style would lose it. Without a record the default changes, and with it each other style that has
// none. `index` is not checked and must be a valid entry of the colours.
void CvIconList::setStyleColor(int index, UiColor color) {
  if (current_style_.colors[index].value() == color) return;
  current_style_.colors[index] = color;
  auto found = style_table_.find(view_style_);
  (found != style_table_.end() ? found->second : default_style_).colors[index] = color;
  update();
}

// Null takes the picture away. An image set before the list is created is left to create; no
// repaint is asked for here.
void CvIconList::setSelectionImage(UiImage* image) {
  selection_image_ = image;
  if (image && isCreated()) image->create();
}
