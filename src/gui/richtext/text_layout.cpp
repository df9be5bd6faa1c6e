/*
 * Builds and keeps the content of a marked-up text: one flat string, with styles, elements,
 * anchors and links recorded by position in it, and a tree of blocks that cover ranges of it.
 * clearContent starts an empty text with an open root block; pushBlock and popBlock then grow the
 * tree while the insert methods add text at a position. finishContent must come last, as it closes
 * what is still open, adds cells for spans and cuts the text into runs. The current style, block,
 * link and anchor are shared state that the building methods read and change. The rest looks up
 * blocks, links, tooltips and fonts, and drops cached results when something changes.
 */
#include "gui/richtext/text_layout.h"

#include <algorithm>

#include "gui/richtext/text_format.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window.h"
#include "runtime/catalogue/text.h"

namespace {

// The link colour of a new layout.
constexpr UiColor kLinkColor = uiRgb(0, 0, 192);

}  // namespace

// ---- Records.

TextStyle::TextStyle()
    : text_color(textNoColor()),
      saved_text_color(textNoColor()),
      hover_text_color(textNoColor()),
      saved_hover_text_color(textNoColor()),
      back_color(textNoColor()),
      saved_back_color(textNoColor()),
      hover_back_color(textNoColor()),
      saved_hover_back_color(textNoColor()),
      gradient_color(textNoColor()),
      saved_gradient_color(textNoColor()),
      hover_gradient_color(textNoColor()),
      saved_hover_gradient_color(textNoColor()) {}

// setStyleAt and pushBlock use this to leave out a style that repeats the one before or around it.
// A field missing from the comparison would make a change of that field alone get lost.
bool TextStyle::operator==(const TextStyle& other) const {
  const auto same = [](const UiColorRef& a, const UiColorRef& b) { return a.value() == b.value(); };
  return flags == other.flags && saved_flags == other.saved_flags &&
         same(text_color, other.text_color) && same(saved_text_color, other.saved_text_color) &&
         same(hover_text_color, other.hover_text_color) &&
         same(saved_hover_text_color, other.saved_hover_text_color) &&
         same(back_color, other.back_color) && same(saved_back_color, other.saved_back_color) &&
         same(hover_back_color, other.hover_back_color) &&
         same(saved_hover_back_color, other.saved_hover_back_color) &&
         same(gradient_color, other.gradient_color) &&
         same(saved_gradient_color, other.saved_gradient_color) &&
         same(hover_gradient_color, other.hover_gradient_color) &&
         same(saved_hover_gradient_color, other.saved_hover_gradient_color) &&
         indent == other.indent && tab_interval == other.tab_interval && tooltip == other.tooltip &&
         saved_tooltip == other.saved_tooltip && link == other.link &&
         saved_link == other.saved_link && font_face == other.font_face;
}

TextBlock::TextBlock()
    : back_color(textNoColor()),
      hover_back_color(textNoColor()),
      gradient_color(textNoColor()),
      hover_gradient_color(textNoColor()),
      text_color(textNoColor()),
      hover_text_color(textNoColor()) {}

// A block holds a style of its own only if it differs from the inherited one, so the nearest
// ancestor that has one decides. The root is given one in pushBlock, which ends the search for
// every block below it.
const TextStyle* TextBlock::effectiveStyle() const {
  for (const TextBlock* block = this; block; block = block->parent) {
    if (block->style) return block->style.get();
  }
  return nullptr;
}

// Every token is compared, values as well as names, and the first match wins. With the tokens a,
// b, c, asking for b gives c. The second bound keeps the returned slot inside the array.
const UiString* CvTextFormatContext::find(std::u16string_view name) const {
  for (int i = 0; i < count && i + 1 < kTokens; ++i) {
    if (tokens[i].view() == name) return &tokens[i + 1];
  }
  return nullptr;
}

// ---- Construction.

namespace {

// Gives the base class its application, since it is constructed before app_ is set.
UiApp* appOf(UiWindow* owner) { return owner ? owner->getApp() : nullptr; }

}  // namespace

CvTextLayout::CvTextLayout(UiWindow* owner, uint32_t options)
    : CvVerbProcessor(appOf(owner)),
      owner_(owner),
      app_(owner ? owner->getApp() : nullptr),
      text_color_(kUiBlack),
      link_color_(kLinkColor),
      back_color_(kUiWhite),
      options_(options) {
  CvTextFormat::fillRegistry();
  // Without an application the colours stay black on white and no stock font is fetched, so later
  // code has to cope with null fonts.
  if (app_) {
    normal_font_ = app_->getNormalFont();
    bold_font_ = app_->getStockFont(STOCK_BOLD_FONT);
    italic_font_ = app_->getStockFont(STOCK_ITALIC_FONT);
    text_color_ = app_->getForeColor();
    back_color_ = app_->getBackColor();
  }
  // Comes last because the root block and the first style are made from back_color_ and options_
  // as they stand now.
  clearContent();
}

CvTextLayout::~CvTextLayout() {
  // Elements point back to the layout, so they are detached and deleted while its members still
  // exist.
  deleteElements();
  for (auto& resource : resources_) resource->destroy();
}

void CvTextLayout::create() {
  // Set before anything is created; from here on the image setters, fontFor and insertElementAt
  // create what they are given at once.
  state_ |= kCreated;
  for (auto& resource : resources_) {
    if (!resource->isCreated()) resource->create();
  }
  if (background_image_ && !background_image_->isCreated()) background_image_->create();
  if (water_image_ && !water_image_->isCreated()) water_image_->create();
  for (auto& [position, element] : elements_) element->create();
}

void CvTextLayout::detach() {
  for (auto& [position, element] : elements_) element->detach();
  deleteElements();
  state_ &= ~kCreated;
}

void CvTextLayout::deleteElements() {
  for (auto& [position, element] : elements_) element->detach();
  elements_.clear();
}

// ---- Colours and pictures.

void CvTextLayout::setTextColor(const UiColorRef& color) {
  // A colour with the value 0 counts as none given and leaves the present one in force.
  if (color.value() != 0) text_color_ = color;
}

void CvTextLayout::setLinkColor(const UiColorRef& color) {
  if (color.value() != 0) link_color_ = color;
}

void CvTextLayout::setBackColor(const UiColorRef& color) {
  if (color.value() == 0) return;
  back_color_ = color;
  // Only the root is updated. Blocks already in the tree keep the colours they copied from their
  // parent in pushBlock.
  root_.back_color = color;
  root_.hover_back_color = color;
}

void CvTextLayout::setFont(UiFont* font) {
  if (!font) return;
  normal_font_ = font;
  // Zero means not measured, so the next unitWidth and unitHeight measure the new font.
  unit_width_ = unit_height_ = 0;
  state_ |= kChanged;
}

void CvTextLayout::setMargins(int left, int right, int top, int bottom) {
  margin_left_ = left;
  margin_right_ = right;
  margin_top_ = top;
  margin_bottom_ = bottom;
}

void CvTextLayout::setViewport(const UiRectangle& viewport) {
  viewport_ = viewport;
  // The water image goes before the background image, and the one chosen sits in the lower right
  // corner. With a viewport of 0, 0, 200, 100 and an image of 50 by 20 the rectangle is 150, 80,
  // 50, 20.
  if (UiImage* image = water_image_ ? water_image_ : background_image_) {
    water_rect_ = {viewport.w - viewport.x - image->getWidth(),
                   viewport.h - viewport.y - image->getHeight(), image->getWidth(),
                   image->getHeight()};
  } else {
    water_rect_ = {0, 0, viewport.w, viewport.h};
  }
}

void CvTextLayout::setBackgroundImage(UiImage* image) {
  if (image == background_image_) return;
  background_image_ = image;
  // Done before setViewport, which reads the size of the image.
  if (image && isCreated() && !image->isCreated()) image->create();
  setViewport(viewport_);
}

void CvTextLayout::setWaterImage(UiImage* image) {
  if (image == water_image_) return;
  water_image_ = image;
  if (image && isCreated() && !image->isCreated()) image->create();
  setViewport(viewport_);
}

void CvTextLayout::setWaterImageFromMarkup(UiImage* image) { setWaterImage(image); }

bool CvTextLayout::getWaterImageRect(UiRectangle& rectangle) const {
  // Either image is enough, as both share water_rect_. On false the caller's rectangle is left
  // unchanged.
  if (!water_image_ && !background_image_) return false;
  rectangle = water_rect_;
  return true;
}

// ---- Results.

void CvTextLayout::invalidateLayout() {
  // Unlike resetResults, this keeps the content size and the hovered items.
  width_cache_.clear();
  first_pass_width_ = -1;
  asked_width_ = -1;
  first_pass_height_ = 0;
}

void CvTextLayout::resetResults() {
  content_width_ = content_height_ = min_width_ = 0;
  first_pass_height_ = 0;
  first_pass_width_ = -1;
  asked_width_ = -1;
  // These point into the content, so they must not outlive the results they were found in.
  hovered_ = last_pointed_ = nullptr;
  width_cache_.clear();
}

int CvTextLayout::getContentHeight() const {
  // finishContent empties lines_, so the height is an estimate until lines exist again: 12
  // estimated lines in a font 16 high give 192.
  if (lines_.empty()) return estimated_lines_ * (normal_font_ ? normal_font_->getFontHeight() : 1);
  return content_height_;
}

int CvTextLayout::unitWidth(const TextBlock* block) {
  if (block && (block->flags & BLOCK_UNITS) == BLOCK_PIXELS) return 1;
  // Where no unit was given, a block that keeps its lines counts in pixels and other blocks count
  // in characters.
  if (block && (block->flags & BLOCK_UNITS) == 0 && block->is(BLOCK_KEEP_LINES)) return 1;
  // Measured once and kept. Without a font nothing is stored, so a font set later is still
  // measured; until then the unit is 1.
  if (unit_width_ == 0 && normal_font_)
    unit_width_ = std::max(normal_font_->getTextWidth(u"x", 1), 1);
  return std::max(unit_width_, 1);
}

int CvTextLayout::unitHeight(const TextBlock* block) {
  if (block && (block->flags & BLOCK_UNITS) == BLOCK_PIXELS) return 1;
  if (block && (block->flags & BLOCK_UNITS) == 0 && block->is(BLOCK_KEEP_LINES)) return 1;
  // A vertical unit is a third of the font height: 16 gives 5, and a height of 2 gives 0, which is
  // raised to 1.
  if (unit_height_ == 0 && normal_font_)
    unit_height_ = std::max(normal_font_->getFontHeight() / 3, 1);
  return std::max(unit_height_, 1);
}

UiFont* CvTextLayout::fontFor(const TextStyle& style) {
  if (!style.font_face.empty() && app_) {
    const auto key = app_->findStockFont(style.font_face.toUtf8());
    // The name may belong to a stock resource of another kind; then the choice falls through to
    // the fonts below.
    if (key && key->kind == UiResourceKind::kFont) {
      if (UiFont* font = app_->getStockFont(key->index)) {
        if (isCreated() && !font->isCreated()) font->create();
        // A font found by name is returned as it is, whatever the bold and italic flags say.
        return font;
      }
    }
  }
  UiFont* font = style.flags & STYLE_BOLD && bold_font_ ? bold_font_ : normal_font_;
  // Italic is tested last and wins, so text that is both bold and italic gets the italic font.
  if (style.flags & STYLE_ITALIC && italic_font_) font = italic_font_;
  return font;
}

// ---- Lookups.

const TextAnchor* CvTextLayout::findLink(int block_id) const {
  // Entry 0 is the one clearContent puts in and is not a link from openLink. If two links share a
  // first id because no block was opened between them, the earlier one is found.
  for (size_t i = 1; i < links_.size(); ++i) {
    if (links_[i].first_id == block_id) return &links_[i];
  }
  return nullptr;
}

const TextAnchor* CvTextLayout::findAnchor(const UiString& name) const {
  for (const TextAnchor& anchor : anchors_) {
    // An empty name matches nothing, though anchors without a name exist. Of two anchors with the
    // same name the first is taken.
    if (!name.empty() && anchor.name == name) return &anchor;
  }
  return nullptr;
}

TextBlock* CvTextLayout::findBlock(int id) {
  // Ids are numbered from 1 in document order; the index is made again after each change of the
  // tree, so that links look their blocks up at once.
  if (blocks_by_id_.empty()) {
    // A stack of its own replaces recursion. Children are pushed in reverse so that they are
    // popped in document order.
    std::vector<TextBlock*> stack{&root_};
    while (!stack.empty()) {
      TextBlock* block = stack.back();
      stack.pop_back();
      // A continuation carries the id of the cell it extends; leaving it out makes the id lead to
      // the real cell.
      if (block->id > 0 && !block->is(BLOCK_CONTINUATION)) {
        if (static_cast<size_t>(block->id) >= blocks_by_id_.size())
          blocks_by_id_.resize(block->id + 1);
        if (!blocks_by_id_[block->id]) blocks_by_id_[block->id] = block;
      }
      for (auto it = block->children.rbegin(); it != block->children.rend(); ++it) {
        stack.push_back(it->get());
      }
    }
    // An empty index means not built, so one null entry keeps it from being rebuilt at each call.
    if (blocks_by_id_.empty()) blocks_by_id_.push_back(nullptr);
  }
  return id > 0 && static_cast<size_t>(id) < blocks_by_id_.size() ? blocks_by_id_[id] : nullptr;
}

TextBlock* CvTextLayout::namedBlock(const UiString& name) const {
  const auto found = block_ids_.find(name);
  return found == block_ids_.end() ? nullptr : found->second;
}

bool CvTextLayout::executeVerb(const UiString& name) {
  const std::string verb = name.toUtf8();
  return !verb.empty() && Execute(verb, {}) != 0;
}

const char16_t* CvTextLayout::findNamedText(const std::string& name) {
  return find_catalogue_text(name.c_str());
}

// ---- Selection.

void CvTextLayout::selectAll() {
  // The end of the root is set by finishContent, so the selection covers the whole text only after
  // that.
  selection_start_ = selection_anchor_ = root_.start;
  selection_end_ = root_.end;
  if (owner_) owner_->update();
}

void CvTextLayout::clearSelection() {
  selection_start_ = selection_end_ = selection_anchor_ = 0;
  if (owner_) owner_->update();
}

// ---- Tooltips and style classes.

void CvTextLayout::defineTooltip(const UiString& name, const UiString& text) {
  // The key is stored with a leading #, and namedTooltip adds none: a tooltip defined as a is
  // found under #a.
  auto& entry = named_tooltips_[u'#' + name];
  // Styles keep pointers to the entry, so a new definition changes it in place.
  if (!entry) entry = std::make_unique<TextTooltip>();
  entry->text = text;
  entry->element.reset();
}

const TextTooltip* CvTextLayout::namedTooltip(const UiString& key) const {
  const auto found = named_tooltips_.find(key);
  return found == named_tooltips_.end() ? nullptr : found->second.get();
}

const TextTooltip* CvTextLayout::addTooltip(const UiString& text) {
  // Held by pointer, so the address handed out survives growth of the list and stays good until
  // clearContent.
  tooltips_.push_back(std::make_unique<TextTooltip>(TextTooltip{text, nullptr}));
  return tooltips_.back().get();
}

void CvTextLayout::defineStyleClass(const UiString& key, StyleClass style_class) {
  style_classes_.insert_or_assign(key, std::move(style_class));
}

const CvTextLayout::StyleClass* CvTextLayout::findStyleClass(const UiString& key) const {
  const auto found = style_classes_.find(key);
  return found == style_classes_.end() ? nullptr : &found->second;
}

// ---- Text building.

void CvTextLayout::setStyleAt(int position, const TextStyle& style) {
  // A negative position means the end of the text. An entry holds from its position up to the next
  // one.
  if (position < 0) position = textLength();
  auto at = styles_.lower_bound(position);
  if (at != styles_.end() && at->first == position) {
    at->second = style;
  } else if (at == styles_.begin() || !(std::prev(at)->second == style)) {
    // Reached only if the style differs from the entry before, or there is none before. With style
    // A at 0, setting A at 5 adds nothing, while setting B at 5 adds an entry.
    styles_.emplace_hint(at, position, style);
  }
}

// Entries exactly at the position move too, so a style or element that began there stays with its
// text. Block ranges, runs and the selection are not adjusted.
void CvTextLayout::shiftPositions(int position, int delta) {
  if (delta == 0) return;
  const auto shift_keys = [&](auto& map) {
    // Moved entries wait in a second map. With keys 5 and 6 and a delta of 1, putting 5 back
    // directly as 6 would collide with the entry not yet moved.
    std::remove_reference_t<decltype(map)> moved;
    for (auto it = map.lower_bound(position); it != map.end();) {
      // The iterator is advanced first, because extract invalidates the one it is given.
      auto node = map.extract(it++);
      node.key() += delta;
      moved.insert(std::move(node));
    }
    map.merge(moved);
  };
  shift_keys(styles_);
  shift_keys(elements_);
  for (auto* list : {&anchors_, &links_}) {
    for (TextAnchor& record : *list) {
      if (record.start >= position) record.start += delta;
      // An anchor that is still open has a negative end and so is left open.
      if (record.end >= position) record.end += delta;
    }
  }
}

int CvTextLayout::insertText(int position, std::u16string_view text) {
  // A position out of range means the end of the text. The returned value is where the text
  // begins, not where it stops.
  if (position < 0 || position > textLength()) position = textLength();
  if (text.empty()) return position;
  // Text added at the very end shifts nothing, so a style set there beforehand, as pushBlock does,
  // applies to the new text instead of moving behind it.
  if (position < textLength()) shiftPositions(position, static_cast<int>(text.size()));
  text_.insert(static_cast<size_t>(position), text);
  return position;
}

int CvTextLayout::insertHardBreak(int position) {
  if (position < 0 || position > textLength()) position = textLength();
  // A soft break just before is turned into a hard one, so the two together do not make an empty
  // line. The length is unchanged and nothing shifts.
  if (position > 0 && text_[position - 1] == kTextSoftBreak) {
    text_[position - 1] = kTextHardBreak;
    return position;
  }
  insertText(position, u"\n");
  return position;
}

int CvTextLayout::insertSoftBreak(int position) {
  if (position < 0 || position > textLength()) position = textLength();
  // A soft break is not added straight after another break, so repeated calls leave just one. At
  // position 0 there is nothing before it and one is put in.
  if (position > 0 &&
      (text_[position - 1] == kTextHardBreak || text_[position - 1] == kTextSoftBreak)) {
    return position;
  }
  insertText(position, std::u16string_view(&kTextSoftBreak, 1));
  return position;
}

int CvTextLayout::insertElementAt(int position, std::unique_ptr<CvTextPrimitive> element) {
  if (position < 0 || position > textLength()) position = textLength();
  element->setLayout(this);
  element->setBlock(current_);
  // Puts the element on a line of its own. For the text ab and position 2 a break goes to 2, the
  // element to 3 and another break to 4, and 4 is returned.
  if (position >= current_->start && position > 0 && text_[position - 1] != kTextHardBreak &&
      text_[position - 1] != kTextSoftBreak) {
    insertText(position, std::u16string_view(&kTextSoftBreak, 1));
    ++position;
  }
  // The mark goes in before the map entry: the insertion shifts elements from this position on,
  // which frees the key for the new one.
  insertText(position, std::u16string_view(&kTextElement, 1));
  // Taken before the move, after which element is empty.
  CvTextPrimitive& inserted = *element;
  elements_.insert_or_assign(position, std::move(element));
  if (isCreated()) inserted.create();
  insertText(position + 1, std::u16string_view(&kTextSoftBreak, 1));
  return position + 1;
}

void CvTextLayout::insertElement(CvTextFormatContext& context,
                                 std::unique_ptr<CvTextPrimitive> element) {
  context.position = insertElementAt(context.position, std::move(element));
}

// ---- The block tree.

TextBlock* CvTextLayout::pushBlock(TextBlock* parent, int position, uint32_t kind) {
  blocks_by_id_.clear();
  if (position < 0 || position > textLength()) position = textLength();
  TextBlock* block = &root_;
  if (parent) {
    // Limits the nesting. The refused start is counted so that its end tag, in popBlock, does not
    // close a block that was really opened.
    if (depth_ >= kDeepestBlock) {
      ++refused_depth_;
      return nullptr;
    }
    parent->children.push_back(std::make_unique<TextBlock>());
    block = parent->children.back().get();
    ++depth_;
  }
  block->start = block->end = position;
  block->parent = parent;
  block->first_run = block->end_run = -1;
  block->id = ++block_counter_;
  block->rect = {};
  block->height = block->content_height = 0;
  block->column_span = block->row_span = 0;
  block->box = 0;
  block->picture.reset();
  block->flags = kind;
  // Keeps the style in force at the start, for popBlock to restore. It must be copied before the
  // table colours and the indent below change style_.
  if (!parent) {
    block->style = std::make_unique<TextStyle>(style_);
  } else if (const TextStyle* inherited = parent->effectiveStyle();
             !inherited || !(*inherited == style_)) {
    block->style = std::make_unique<TextStyle>(style_);
  }
  if (kind & BLOCK_TABLE) {
    // Text in a table starts without the colours set outside it; those return when the table is
    // closed.
    style_.text_color = style_.hover_text_color = textNoColor();
    style_.back_color = style_.hover_back_color = back_color_;
  }
  if (parent) {
    block->back_color = parent->back_color;
    block->hover_back_color = parent->hover_back_color;
    block->text_color = parent->text_color;
    block->hover_text_color = parent->hover_text_color;
    if (parent->gradient_color.value() != 0) block->flags |= BLOCK_GRADIENT;
    block->flags |= parent->flags & (BLOCK_KEEP_LINES | BLOCK_DISABLED | BLOCK_OPAQUE);
    // Rows, cells and divisions take over the measures of their parent, so what is set on a table
    // reaches its cells. Other kinds start from fixed values.
    if (kind & (BLOCK_ROW | BLOCK_CELL | BLOCK_DIV)) {
      if (parent->width > 0) {
        block->width = parent->width;
        block->flags |= parent->flags & BLOCK_WIDTH_PERCENT;
      }
      block->flags |= parent->flags & BLOCK_UNITS;
      block->box = parent->box;
      block->padding = parent->padding;
      block->spacing = parent->spacing;
    } else {
      block->spacing = 1;
      block->padding = 0;
      block->width = 0;
    }
  } else {
    block->back_color = block->hover_back_color = back_color_;
    block->text_color = block->hover_text_color = textNoColor();
  }
  // Indent and tab interval do not pass into a block; the outer values come back with the saved
  // style.
  style_.indent = 0;
  style_.tab_interval = 8;
  setStyleAt(position, style_);
  current_ = block;
  return block;
}

TextBlock* CvTextLayout::popBlock(TextBlock* block, int position) {
  if (!block) return nullptr;
  if (position < 0 || position > textLength()) position = textLength();
  if (refused_depth_ > 0) {
    // The end of a block that was never opened.
    --refused_depth_;
    return block;
  }
  if (!block->parent) return block;  // the root stays open
  // A position before the start gives an empty block, not a negative range.
  block->end = std::max(position, block->start);
  // A block without a style of its own started with the inherited one, so the search upwards
  // yields the right style in both cases. Only style_ is set; no entry is added to styles_.
  if (const TextStyle* saved = block->effectiveStyle()) style_ = *saved;
  --depth_;
  current_ = block->parent;
  return block->parent;
}

void CvTextLayout::registerBlockId(const UiString& id, TextBlock* block) {
  // With a repeated id the last block wins.
  if (block) block_ids_.insert_or_assign(id, block);
}

TextAnchor& CvTextLayout::openLink(int position, int kind) {
  // The entry made by clearContent counts as current, so the first real link is appended after it.
  // Growth of the list may move entries, so use the reference before opening another link.
  if (current_link_ >= 0 || links_.empty()) links_.emplace_back();
  current_link_ = static_cast<int>(links_.size()) - 1;
  TextAnchor& link = links_.back();
  link = TextAnchor{};
  link.start = position;
  link.kind = kind;
  // The id the next pushBlock will give. If the counter is at 4 and the link holds two blocks,
  // first_id is 5 and closeLink sets end_id to 7, one past the last.
  link.first_id = block_counter_ + 1;
  return link;
}

TextAnchor& CvTextLayout::openAnchor(int position, int kind) {
  if (current_anchor_ >= 0 || anchors_.empty()) anchors_.emplace_back();
  current_anchor_ = static_cast<int>(anchors_.size()) - 1;
  TextAnchor& anchor = anchors_.back();
  anchor = TextAnchor{};
  anchor.start = position;
  anchor.kind = kind;
  return anchor;
}

void CvTextLayout::closeLink(int position) {
  if (current_link_ < 0) return;
  TextAnchor& link = links_[current_link_];
  link.end = std::max(position, link.start);
  link.end_id = block_counter_ + 1;
}

void CvTextLayout::closeAnchor(int position) {
  if (current_anchor_ < 0) return;
  TextAnchor& anchor = anchors_[current_anchor_];
  // The first close stands. closeLink differs: a second call sets the end again.
  if (anchor.end < 0) anchor.end = std::max(position, anchor.start);
}

void CvTextLayout::clearContent() {
  blocks_by_id_.clear();
  text_.clear();
  styles_.clear();
  runs_.clear();
  lines_.clear();
  deleteElements();
  style_classes_.clear();
  block_ids_.clear();
  links_.clear();
  anchors_.clear();
  named_tooltips_.clear();
  tooltips_.clear();
  width_cache_.clear();
  content_width_ = content_height_ = min_width_ = 0;
  first_pass_height_ = 0;
  first_pass_width_ = -1;
  asked_width_ = -1;
  line_count_ = estimated_lines_ = 0;
  // pushBlock resets only part of the root, so its children, spacing, padding, widths and
  // gradients are cleared here.
  root_.children.clear();
  root_.spacing = 1;
  root_.padding = 0;
  root_.width = root_.height = 0;
  root_.min_width = root_.max_width = 0;
  root_.gradient_color = root_.hover_gradient_color = textNoColor();
  // The water image goes with the content, while the background image stays.
  water_image_ = nullptr;
  style_ = TextStyle();
  if (options_ & TEXT_LAYOUT_JUSTIFIED) style_.flags = STYLE_ALIGN_JUSTIFY;
  block_counter_ = 0;
  depth_ = refused_depth_ = 0;
  viewport_ = {};
  hovered_ = last_pointed_ = nullptr;
  selection_start_ = selection_end_ = selection_anchor_ = 0;
  current_link_ = current_anchor_ = -1;
  // Needs the empty text, the fresh style and the zero counter from above: the root then starts at
  // 0 and gets id 1.
  pushBlock(nullptr, 0, 0);
  anchors_.emplace_back();
  anchors_.back().start = 0;
  current_anchor_ = 0;
  links_.emplace_back();
  links_.back().start = 0;
  links_.back().kind = 1;
  current_link_ = 0;
  state_ |= kChanged;
}

void CvTextLayout::finishContent() {
  blocks_by_id_.clear();
  const int end = textLength();
  while (current_ && current_->parent) popBlock(current_, end);
  // popBlock has used up refused starts before closing real blocks; whatever is left must not
  // affect the next content.
  refused_depth_ = 0;
  root_.end = end;
  for (TextAnchor& anchor : anchors_) {
    if (anchor.end < 0) anchor.end = std::max(end, anchor.start);
  }
  // Spans are expanded before runs are built, because buildBlockRuns also gives the added cells
  // their run range.
  expandSpans(root_);
  estimated_lines_ = 0;
  runs_.clear();
  lines_.clear();
  buildBlockRuns(root_);
  state_ |= kChanged;
}

namespace {

std::unique_ptr<TextBlock> continuationOf(TextBlock& spanning, TextBlock* row) {
  auto cell = std::make_unique<TextBlock>();
  cell->flags =
      spanning.flags | BLOCK_CONTINUATION | BLOCK_WIDTH_PERCENT | BLOCK_HEIGHT_PERCENT | BLOCK_CELL;
  cell->id = spanning.id;
  cell->start = spanning.start;
  // Ends where it starts, so the text of the spanning cell is not covered twice.
  cell->end = spanning.start;
  cell->width = spanning.width;
  cell->height = spanning.height;
  cell->padding = spanning.padding;
  cell->spacing = spanning.spacing;
  cell->parent = row;
  cell->spanning = &spanning;
  // A span of 1 keeps expandSpans from expanding the added cell again.
  cell->column_span = cell->row_span = 1;
  return cell;
}

int countCells(const TextBlock& table) {
  int cells = 0;
  for (const auto& row : table.children) cells += static_cast<int>(row->children.size());
  return cells;
}

}  // namespace

void CvTextLayout::expandSpans(TextBlock& block) {
  if (block.is(BLOCK_TABLE)) {
    // The count runs on through both passes below, so huge span values cannot push the table past
    // kMostCells.
    int cells = countCells(block);
    std::vector<TextBlock*> rows;
    for (const auto& child : block.children) {
      if (child->is(BLOCK_ROW)) rows.push_back(child.get());
    }
    // Each span is expanded once, and marked so by a span of 1.
    for (size_t r = 0; r < rows.size(); ++r) {
      auto& row_cells = rows[r]->children;
      for (size_t k = 0; k < row_cells.size(); ++k) {
        TextBlock& cell = *row_cells[k];
        if (!cell.is(BLOCK_CELL) || cell.column_span < 2) continue;
        const int more = cell.column_span - 1;
        TextBlock& spanning = cell.spanning ? *cell.spanning : cell;
        cell.column_span = 1;
        // A column span of 3 puts two continuations right after the cell. Rows hold pointers, so
        // the references to cells stay valid while the row grows.
        for (int i = 0; i < more && cells < kMostCells; ++i, ++cells) {
          row_cells.insert(row_cells.begin() + static_cast<std::ptrdiff_t>(k + 1),
                           continuationOf(spanning, rows[r]));
        }
      }
      for (size_t k = 0; k < row_cells.size(); ++k) {
        TextBlock& cell = *row_cells[k];
        if (!cell.is(BLOCK_CELL) || cell.is(BLOCK_CONTINUATION) || cell.row_span < 2) continue;
        // Cut to the rows that exist: a row span of 5 in the second of three rows reaches only 1
        // row further.
        const size_t reach = std::min<size_t>(cell.row_span - 1, rows.size() - r - 1);
        cell.row_span = 1;
        // Counts the continuations the first pass put beside the cell, so a block of 2 by 2 also
        // gets two cells in the row below.
        int span_width = 1;
        while (k + span_width < row_cells.size() && row_cells[k + span_width]->spanning == &cell) {
          ++span_width;
        }
        for (size_t next = 1; next <= reach && cells < kMostCells; ++next) {
          auto& below = rows[r + next]->children;
          // A row shorter than this column gets the cells at its end. In longer rows the later
          // cells move to the right.
          const size_t at = std::min(k, below.size());
          for (int i = 0; i < span_width && cells < kMostCells; ++i, ++cells) {
            below.insert(below.begin() + static_cast<std::ptrdiff_t>(at + i),
                         continuationOf(cell, rows[r + next]));
          }
        }
      }
    }
  }
  for (const auto& child : block.children) {
    // Finds tables nested inside cells; continuations have no children.
    if (!child->is(BLOCK_CONTINUATION)) expandSpans(*child);
  }
}

void CvTextLayout::buildBlockRuns(TextBlock& block) {
  block.first_run = static_cast<int>(runs_.size());
  int position = block.start;
  for (const auto& child : block.children) {
    if (child->is(BLOCK_CONTINUATION)) continue;
    // Text of the block itself lies between its children. A block from 0 to 20 with a child from 5
    // to 12 gives runs for 0 to 5, the child's own, then 12 to 20.
    if (position < child->start) makeRuns(position, child->start);
    buildBlockRuns(*child);
    position = std::max(position, child->end);
  }
  if (position < block.end) makeRuns(position, block.end);
  block.end_run = static_cast<int>(runs_.size());
  for (const auto& child : block.children) {
    if (child->is(BLOCK_CONTINUATION) && child->spanning) {
      // An empty range placed behind the runs of the spanning cell, which stands earlier in this
      // row or in a row above and so has its runs by now.
      child->first_run = child->end_run = child->spanning->end_run;
    }
  }
}
