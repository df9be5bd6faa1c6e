// Markup as an element tree: element names are tags, attributes are tag attributes, and the text
// pieces between the children are the text. Also the pictures that markup names.
#include <algorithm>
#include <unordered_set>

#include "files/layer/process_root.h"
#include "files/layer/resource_opener.h"
#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/image.h"
#include "runtime/xml/tag.h"

using CvXMLParser::tag;

namespace {

// Element trees built by hand are not bounded by the reader.
constexpr int kDeepestElement = 1024;

void fillContext(CvTextFormatContext& context, const tag& element) {
  context.tokens[0] = UiString::fromUtf8(element.name());
  int index = 0;
  int taken = 0;
  for (const auto& [name, value] : element.attributes()) {
    if (taken++ == 11) break;
    context.tokens[++index] = UiString::fromUtf8(name);
    context.tokens[++index] = UiString(value);
  }
  context.count = index + 1;
}

UiString chunk(const tag& element, size_t piece) { return UiString(element.text(piece)); }

}  // namespace

const CvTextFormat* CvTextLayout::formatForElement(const tag& element) {
  const UiString name = UiString::fromUtf8(element.name());
  const CvTextFormat* format = CvTextFormat::find(name);
  if (!format) insertText(-1, (u'<' + name + u'>').view());
  return format;
}

namespace {

struct Loader {
  CvTextLayout& layout;

  void appendText(const UiString& text) const { layout.insertText(-1, text.view()); }

  void load(const tag& element, const CvTextFormat& format, int depth) const {
    CvTextFormatContext context;
    context.layout = &layout;
    context.style = &layout.currentStyle();
    context.block = layout.currentBlock();
    context.position = layout.textLength();
    fillContext(context, element);
    layout.finishTag(format.open(context), context);
    UiString pending = chunk(element, 0);
    for (size_t k = 0; k < element.child_count(); ++k) {
      const tag& child = element.child(k);
      UiString next = chunk(element, k + 1);
      if (child.name() == "tooltip") {
        appendText(pending);
        layout.defineTooltipElement(child);
        pending = next;
        continue;
      }
      const CvTextFormat* child_format =
          depth < kDeepestElement ? CvTextFormat::find(UiString::fromUtf8(child.name())) : nullptr;
      if (!child_format) {
        appendText(pending);
        layout.formatForElement(child);
        pending = next;
        continue;
      }
      const bool simple = child_format->isSimple();
      if (!simple && pending.startsWith(u" ")) pending.remove(0, 1);
      appendText(pending);
      load(child, *child_format, depth + 1);
      pending = next;
      if (!simple && pending.endsWith(u" ")) pending.remove(pending.length() - 1, 1);
    }
    appendText(pending);
    CvTextFormatContext closing;
    closing.layout = &layout;
    closing.style = &layout.currentStyle();
    closing.block = layout.currentBlock();
    closing.position = layout.textLength();
    fillContext(closing, element);
    layout.finishTag(format.close(closing), closing);
  }
};

}  // namespace

bool CvTextLayout::loadElement(const tag& element) {
  clearContent();
  const CvTextFormat* format = formatForElement(element);
  if (format) Loader{*this}.load(element, *format, 0);
  finishContent();
  return format != nullptr;
}

void CvTextLayout::defineTooltipElement(const tag& element) {
  auto copy = std::make_shared<tag>("text");
  for (const auto& [name, value] : element.attributes()) copy->SetAttribute(name, value);
  for (const tag& child : element.children()) copy->AppendChild(tag::Clone(&child));
  for (size_t piece = 0; piece <= element.child_count(); ++piece)
    copy->text(piece) = element.text(piece);
  auto& entry = named_tooltips_[u'#' + UiString(element.GetAttribute("name"))];
  if (!entry) entry = std::make_unique<TextTooltip>();
  entry->text = UiString();
  entry->element = std::move(copy);
}

namespace {

void collectBlocks(const TextBlock& block, std::unordered_set<const TextBlock*>& out) {
  out.insert(&block);
  for (const auto& child : block.children) collectBlocks(*child, out);
}

}  // namespace

void CvTextLayout::releaseSubtreeIds(const TextBlock& block) {
  std::unordered_set<const TextBlock*> removed;
  collectBlocks(block, removed);
  std::erase_if(block_ids_, [&](const auto& entry) { return removed.contains(entry.second); });
  if (removed.contains(hovered_)) hovered_ = nullptr;
  if (removed.contains(last_pointed_)) last_pointed_ = nullptr;
}

// What a replacement of a block's content cuts away and puts back, and how what follows moves.
struct CvTextLayout::BlockReplacement {
  TextBlock* parent = nullptr;
  // The old block's place among its parent's children, and its text [start, end).
  size_t index = 0;
  int start = 0;
  int end = 0;
  // What lay after the old block: its text, and its styles and elements from its start.
  std::u16string tail;
  TextStyle tail_style;
  std::map<int, TextStyle> tail_styles;
  std::map<int, std::unique_ptr<CvTextPrimitive>> tail_elements;
  // The old blocks' numbers, which the new blocks take on, and how far the later ones move.
  int old_first = 0;
  int old_count = 0;
  int delta_ids = 0;
  std::unordered_set<const TextBlock*> new_blocks;
  // How far the text after the old block moves.
  int delta = 0;
};

bool CvTextLayout::replaceBlockContent(const UiString& id, const tag* element) {
  resetResults();
  blocks_by_id_.clear();
  TextBlock* block = namedBlock(id);
  if (!block || !block->parent) return false;
  TextBlock* parent = block->parent;
  const auto place = std::ranges::find_if(parent->children, [&](const auto& child) {
    return child.get() == block && !child->is(BLOCK_CONTINUATION);
  });
  if (place == parent->children.end()) return false;
  // The new content's format is looked up first, so that a failure changes nothing.
  const CvTextFormat* format =
      element ? CvTextFormat::find(UiString::fromUtf8(element->name())) : nullptr;
  if (element && !format) return false;
  BlockReplacement r;
  r.parent = parent;
  r.index = static_cast<size_t>(place - parent->children.begin());
  std::unique_ptr<TextBlock> removed = std::move(*place);
  parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(r.index));
  releaseSubtreeIds(*removed);
  r.start = removed->start;
  r.end = std::max(removed->end, r.start);

  if (!element) {
    // The text stays, and belongs to the parent now.
    for (auto& [position, primitive] : elements_) {
      if (position >= r.start && position < r.end) primitive->setBlock(parent);
    }
  } else {
    cutTextFrom(r);
    r.old_first = removed->id;
    std::unordered_set<const TextBlock*> old_blocks;
    collectBlocks(*removed, old_blocks);
    r.old_count = static_cast<int>(old_blocks.size());
    loadInPlace(r, *element, *format);
    pasteTextBack(r);
    shiftAfterReplacement(r);
  }
  removed.reset();
  blocks_by_id_.clear();
  current_ = &root_;
  depth_ = 0;
  runs_.clear();
  lines_.clear();
  estimated_lines_ = 0;
  expandSpans(root_);
  buildBlockRuns(root_);
  measureRuns(0, static_cast<int>(runs_.size()));
  state_ |= kChanged;
  return true;
}

// Cuts the text away from the old block's start: its elements go with the old text, and what lay
// after the block is kept for pasteTextBack.
void CvTextLayout::cutTextFrom(BlockReplacement& r) {
  for (auto it = elements_.lower_bound(r.start); it != elements_.end() && it->first < r.end;) {
    it->second->detach();
    it = elements_.erase(it);
  }
  r.tail = text_.substr(static_cast<size_t>(r.end));
  // The style in force at the end of the old block goes on after the new content.
  r.tail_style = styleFor(r.end);
  for (auto it = styles_.lower_bound(r.end); it != styles_.end(); ++it)
    r.tail_styles.emplace(it->first - r.end, it->second);
  styles_.erase(styles_.lower_bound(r.start), styles_.end());
  for (auto it = elements_.lower_bound(r.end); it != elements_.end();) {
    r.tail_elements.emplace(it->first - r.end, std::move(it->second));
    it = elements_.erase(it);
  }
  text_.resize(static_cast<size_t>(r.start));
}

// Loads the new content at the end of the cut text, its blocks numbered on from the old block's
// number, and puts its top blocks where the old block was.
void CvTextLayout::loadInPlace(BlockReplacement& r, const tag& element,
                               const CvTextFormat& format) {
  TextBlock* parent = r.parent;
  const int saved_counter = block_counter_;
  block_counter_ = r.old_first - 1;
  current_ = parent;
  depth_ = 0;
  for (const TextBlock* up = parent; up->parent; up = up->parent) ++depth_;
  refused_depth_ = 0;
  const size_t children_before = parent->children.size();
  Loader{*this}.load(element, format, 0);
  while (current_ && current_ != parent && current_->parent) popBlock(current_, textLength());
  const int new_count = block_counter_ - (r.old_first - 1);
  r.delta_ids = new_count - r.old_count;
  block_counter_ = saved_counter + r.delta_ids;
  // The top blocks that the loading appended go where the old block was.
  std::vector<std::unique_ptr<TextBlock>> added;
  for (size_t i = children_before; i < parent->children.size(); ++i)
    added.push_back(std::move(parent->children[i]));
  parent->children.resize(children_before);
  for (auto& top : added) collectBlocks(*top, r.new_blocks);
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(r.index),
                          std::make_move_iterator(added.begin()),
                          std::make_move_iterator(added.end()));
}

// Puts the text, styles and elements that lay after the old block back after the new content.
void CvTextLayout::pasteTextBack(BlockReplacement& r) {
  const int new_end = textLength();
  r.delta = new_end - r.end;
  text_ += r.tail;
  if (styles_.empty() || !(styleFor(new_end) == r.tail_style))
    styles_.insert_or_assign(new_end, r.tail_style);
  for (auto& [offset, style] : r.tail_styles)
    styles_.insert_or_assign(offset + new_end, std::move(style));
  for (auto& [offset, primitive] : r.tail_elements)
    elements_.emplace(offset + new_end, std::move(primitive));
}

// Blocks, anchors and links after the cut move by the change in length and in block count.
void CvTextLayout::shiftAfterReplacement(const BlockReplacement& r) {
  const int later_ids = r.old_first + r.old_count;
  std::vector<TextBlock*> stack{&root_};
  while (!stack.empty()) {
    TextBlock* at = stack.back();
    stack.pop_back();
    if (!r.new_blocks.contains(at)) {
      if (at->start >= r.end) at->start += r.delta;
      if (at->end >= r.end) at->end += r.delta;
      if (at->id >= later_ids) at->id += r.delta_ids;
    }
    for (const auto& child : at->children) stack.push_back(child.get());
  }
  for (auto* list : {&anchors_, &links_}) {
    for (TextAnchor& record : *list) {
      if (record.start >= r.end) record.start += r.delta;
      if (record.end >= r.end) record.end += r.delta;
      if (record.first_id >= later_ids) record.first_id += r.delta_ids;
      if (record.end_id >= later_ids) record.end_id += r.delta_ids;
    }
  }
  root_.end = textLength();
}

// ---- Pictures.

namespace {

// A name from markup is a resource name: relative, and without a way up.
bool isResourceName(std::u16string_view name) {
  if (name.empty() || name.front() == u'/' || name.front() == u'\\') return false;
  if (name.find(u':') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos)
    return false;
  size_t from = 0;
  while (from <= name.size()) {
    const size_t to = name.find_first_of(u"/\\", from);
    const std::u16string_view part =
        name.substr(from, to == std::u16string_view::npos ? name.npos : to - from);
    if (part == u"..") return false;
    if (to == std::u16string_view::npos) break;
    from = to + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> readWhole(i_file& file, size_t limit) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> buffer(64 * 1024);
  while (true) {
    const size_t read = file.Read(ByteSpan(buffer.data(), buffer.size()));
    if (read == 0) break;
    if (data.size() + read > limit) return std::nullopt;
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
  }
  return data;
}

}  // namespace

UiImage* CvTextLayout::loadImage(const UiString& name, bool as_icon) {
  if (name.empty() || !app_) return nullptr;
  const UiString key = as_icon ? name + u'i' : name;
  if (const auto cached = pictures_.find(key); cached != pictures_.end()) {
    if (cached->second && isCreated() && !cached->second->isCreated()) cached->second->create();
    return cached->second;
  }
  UiImage* image = nullptr;
  if (isResourceName(name.view())) {
    std::unique_ptr<i_file> file = open_resource_stream(name.toUtf8());
    if (!file) {
      if (rio_dir* root = process_root_dir()) file = root->OpenFile(name.view(), true);
    }
    if (file) {
      if (const auto data = readWhole(*file, kLargestPicture); data && uiReadPNG(*data)) {
        const uint32_t options = IMAGE_ALPHA | IMAGE_OPAQUE | (as_icon ? IMAGE_THREE_STATES : 0);
        auto picture = std::make_unique<UiPNGIcon>(app_, *data, UiColor{0xFF000000}, options);
        image = picture.get();
        if (isCreated()) image->create();
        resources_.push_back(std::move(picture));
      }
    }
  }
  pictures_.emplace(key, image);
  return image;
}
