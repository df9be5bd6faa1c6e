// The formats that open blocks (rows, cells, tables, divisions, paragraphs, rules, pads), links,
// anchors, and the style classes that blocks and links take.
#include <memory>

#include "gui/richtext/text_elements.h"
#include "gui/richtext/text_format.h"
#include "gui/toolkit/app.h"

namespace richtext {

namespace {

// Exactly these words count; for other values the callers go by integerValue, so transparent="0"
// means the same as transparent="false".
bool isTrue(const UiString& value) { return value == UiString(u"true"); }
bool isFalse(const UiString& value) { return value == UiString(u"false"); }

// Attributes are name and value pairs from token 1 on, and count leaves token 0 out. A count of 4
// visits tokens 1 and 2, then 3 and 4; a count of 3 drops the name at token 3, which has no value.
// The second bound keeps i + 1 inside the token array, whatever the count says.
template <typename Visit>
void forEachPair(const CvTextFormatContext& context, Visit&& visit) {
  for (int i = 1; i + 1 <= context.count && i + 1 < CvTextFormatContext::kTokens; i += 2) {
    visit(context.tokens[i].view(), context.tokens[i + 1]);
  }
}

// A value such as #help refers to a tooltip that the layout knows by name, and an unknown name
// leaves the style's tooltip as it was. Anything else is added as a tooltip of its own, and so is
// a value in the last token, even if it starts with a hash. Empty has to be ruled out before
// value[0] is read.
void pointTooltip(CvTextFormatContext& context, const UiString& value, bool last_token) {
  if (value.empty() || last_token || value[0] != u'#') {
    context.style->tooltip = context.layout->addTooltip(value);
  } else if (const TextTooltip* named = context.layout->namedTooltip(value)) {
    context.style->tooltip = named;
  }
}

}  // namespace

// Reads the box attributes into word and returns a mask of those that were present. The mask lets
// a style class tell "not given" from "given as the default", and applyRecord tests the same bits.
// Picture attributes just mark the mask here; pictureAttributes reads their values.
uint32_t boxAttributes(const CvTextFormatContext& context, uint32_t& word) {
  uint32_t mask = 0;
  forEachPair(context, [&](std::u16string_view name, const UiString& value) {
    if (name == u"transparent") {
      // The opaque bit is set here but not cleared, so transparent="true" leaves an opaque word as
      // it was; the mask notes the attribute in both cases.
      if (isFalse(value) || (!isTrue(value) && integerValue(value) == 0)) word |= STYLE_OPAQUE;
      mask |= 0x20000;
    } else if (name == u"opaque") {
      if (isTrue(value) || (!isFalse(value) && integerValue(value) != 0)) word |= STYLE_OPAQUE;
      mask |= 0x20000;
    } else if (name == u"bgimage" || name == u"backimage" || name == u"bgicon") {
      mask |= 0x40;
    } else if (name == u"bgimage-hover") {
      mask |= 0x80;
    } else if (name == u"bgimage-align") {
      mask |= 0x100;
    } else if (name == u"bgimage-valign") {
      mask |= 0x200;
    } else if (name == u"bgimage-style") {
      mask |= 0x400;
    } else if (name == u"align" || name == u"halign") {
      // The old alignment goes first, so left, or a word not listed below, ends with no alignment
      // bit set.
      word &= ~STYLE_ALIGN_MASK;
      if (value == UiString(u"right")) word |= STYLE_ALIGN_RIGHT;
      if (value == UiString(u"center")) word |= STYLE_ALIGN_CENTER;
      if (value == UiString(u"width") || value == UiString(u"justify")) word |= STYLE_ALIGN_JUSTIFY;
      mask |= 0x1;
    } else if (name == u"valign") {
      word &= ~STYLE_VALIGN_MASK;
      if (value == UiString(u"bottom")) word |= STYLE_VALIGN_BOTTOM;
      if (value == UiString(u"center")) word |= STYLE_VALIGN_MIDDLE;
      mask |= 0x2;
    } else if (name == u"center_y") {
      word = (word & ~STYLE_VALIGN_MASK) | STYLE_VALIGN_MIDDLE;
      mask |= 0x2;
    }
  });
  return mask;
}

// Colours are gathered first and stored at the end, into the block, the style or both, whichever
// is not null. A plain colour also sets its hover twin, so a hover colour has to follow it in the
// tag to hold: bgcolor="red" bgcolor-hover="blue" gives red and blue, the other order red twice.
void colorAttributes(const CvTextFormatContext& context, TextBlock* block, TextStyle* style) {
  bool vertical = false;
  UiColorRef text = textNoColor(), hover_text = textNoColor(), back = textNoColor(),
             hover_back = textNoColor(), gradient = textNoColor();
  forEachPair(context, [&](std::u16string_view name, const UiString& value) {
    if (name == u"gradient") {
      vertical = value == UiString(u"vertical");
    } else if (name == u"stock") {
      if (UiApp* app = context.layout->app()) {
        const auto key = app->findStockColor(value.toUtf8());
        if (key && key->kind == UiResourceKind::kColor)
          text = hover_text = app->getStockColor(key->index);
      }
    } else if (name == u"font-color" || name == u"color" || name == u"textcolor") {
      text = hover_text = colorValue(context, value);
    } else if (name == u"font-color-hover") {
      hover_text = colorValue(context, value);
    } else if (name == u"backcolor" || name == u"bgcolor" || name == u"bgcolor-gradient-1") {
      back = hover_back = colorValue(context, value);
    } else if (name == u"bgcolor-gradient-2") {
      gradient = colorValue(context, value);
    } else if (name == u"bgcolor-hover") {
      hover_back = colorValue(context, value);
    }
  });
  // A colour whose value is 0 changes nothing, which keeps what a style class or an outer tag had
  // set.
  const auto set = [](UiColorRef& field, const UiColorRef& color) {
    if (color.value() != 0) field = color;
  };
  if (block) {
    if (vertical) block->flags |= BLOCK_VERTICAL_GRADIENT;
    set(block->back_color, back);
    set(block->hover_back_color, back);
    set(block->gradient_color, gradient);
    set(block->hover_gradient_color, gradient);
    set(block->hover_back_color, hover_back);
    set(block->text_color, text);
    set(block->hover_text_color, text);
    set(block->hover_text_color, hover_text);
  }
  if (style) {
    set(style->back_color, back);
    set(style->hover_back_color, back);
    set(style->gradient_color, gradient);
    set(style->hover_gradient_color, gradient);
    set(style->hover_back_color, hover_back);
    set(style->text_color, text);
    set(style->hover_text_color, text);
    set(style->hover_text_color, hover_text);
  }
}

// Loads the images that the attributes name and collects where they go. Placement bits add up, so
// bgimage-align="left" with bgimage-valign="top" gives PICTURE_LEFT and PICTURE_TOP together.
void pictureAttributes(CvTextFormatContext& context, TextBlockPicture& picture, bool replace) {
  // In these two tags plain align and valign place the picture; in others, such as a cell, they
  // align the content and must not touch it.
  const bool own_tag =
      context.name() == UiString(u"backimage") || context.name() == UiString(u"bgimage");
  UiImage* image = nullptr;
  UiImage* hover = nullptr;
  uint32_t placement = 0;
  forEachPair(context, [&](std::u16string_view name, const UiString& value) {
    if ((name == u"href" || name == u"src" || name == u"file" || name == u"backimage" ||
         name == u"bgimage" || name == u"bgicon") &&
        !value.empty()) {
      image = context.layout->loadImage(value, name == u"bgicon");
    } else if (name == u"bgimage-align" || name == u"bgimage-style" ||
               (own_tag && (name == u"align" || name == u"halign"))) {
      if (value == UiString(u"stretch")) placement |= PICTURE_STRETCH;
      if (value == UiString(u"left")) placement |= PICTURE_LEFT;
      if (value == UiString(u"center")) placement |= PICTURE_CENTER;
      if (value == UiString(u"tile")) placement |= PICTURE_TILE;
      if (value == UiString(u"border")) placement |= PICTURE_FRAME;
    } else if (name == u"bgimage-valign" || (own_tag && name == u"valign")) {
      if (value == UiString(u"top")) placement |= PICTURE_TOP;
      if (value == UiString(u"bottom")) placement |= PICTURE_BOTTOM;
      if (value == UiString(u"center_y") || value == UiString(u"center"))
        placement |= PICTURE_MIDDLE;
    } else if (name == u"bgimage-hover" && !value.empty()) {
      hover = context.layout->loadImage(value, false);
    }
  });
  // Placement without an image is dropped here, so the caller's picture stays as it was.
  if (!image && !hover) return;
  if (replace) picture = TextBlockPicture{image, hover, placement, {}};
}

namespace {

void applyRecord(CvTextFormatContext& /*context*/, const CvTextLayout::StyleClass& record,
                 TextStyle& style) {
  // Either font bit first clears the same four flag bits, so that the class replaces them instead
  // of adding to them. With font-decoration="none" the bit 0x4000 is set but the record has no
  // underline, and none is added.
  if (record.mask & (0x8000 | 0x4000)) style.flags &= ~0xF00u;
  if (record.mask & 0x8000) style.flags |= STYLE_BOLD;
  if (record.mask & 0x4000) style.flags |= record.style.flags & STYLE_UNDERLINE;
  // This sets the hover colour as well, so the 0x2000 step must come after it.
  if (record.mask & 0x1000) style.text_color = style.hover_text_color = record.style.text_color;
  if (record.mask & 0x2000) style.hover_text_color = record.style.hover_text_color;
  if (record.mask & 0x4) {
    style.back_color = record.style.back_color;
    style.hover_back_color = record.style.hover_back_color;
  }
  if (record.mask & 0x20) {
    style.gradient_color = record.style.gradient_color;
    style.hover_gradient_color = record.style.hover_gradient_color;
  }
}

// The block form writes to two places: text colours go to the block and to the current style, font
// and alignment flags to the style, and background, gradient and picture to the block alone.
void applyRecord(CvTextFormatContext& context, const CvTextLayout::StyleClass& record,
                 TextBlock& block) {
  TextStyle& style = *context.style;
  if (record.mask & (0x8000 | 0x4000)) style.flags &= ~0xF00u;
  if (record.mask & 0x8000) style.flags |= STYLE_BOLD;
  if (record.mask & 0x4000) style.flags |= record.style.flags & STYLE_UNDERLINE;
  if (record.mask & 0x1000) {
    block.text_color = block.hover_text_color = record.style.text_color;
    style.text_color = style.hover_text_color = record.style.text_color;
  }
  if (record.mask & 0x2000) {
    block.hover_text_color = record.style.hover_text_color;
    style.hover_text_color = record.style.hover_text_color;
  }
  if (record.mask & 0x4) {
    block.back_color = record.style.back_color;
    block.hover_back_color = record.style.hover_back_color;
  }
  if (record.mask & 0x20) {
    block.gradient_color = record.style.gradient_color;
    block.hover_gradient_color = record.style.hover_gradient_color;
  }
  if (record.mask & (0x40 | 0x80 | 0x100 | 0x200 | 0x400)) {
    // A picture that a base class set up is kept, so a derived class that names just a hover image
    // leaves the plain one in place.
    if (!block.picture) block.picture = std::make_unique<TextBlockPicture>();
    if (record.mask & 0x40) block.picture->image = record.picture.image;
    if (record.mask & 0x80) block.picture->hover = record.picture.hover;
    if (record.mask & (0x100 | 0x200 | 0x400)) block.picture->placement = record.picture.placement;
  }
  if (record.mask & 0x1)
    style.flags = (style.flags & ~STYLE_ALIGN_MASK) | (record.style.flags & STYLE_ALIGN_MASK);
  if (record.mask & 0x2) {
    style.flags = (style.flags & ~STYLE_VALIGN_MASK) | (record.style.flags & STYLE_VALIGN_MASK);
  }
  if (record.mask & 0x20000 && record.style.flags & STYLE_OPAQUE) block.flags |= BLOCK_OPAQUE;
  // The box takes the alignment from the style as it now stands, so what the style held before
  // this record reaches the block too.
  block.box |= style.flags & (STYLE_ALIGN_MASK | STYLE_VALIGN_MASK);
}

// A base class is applied first; a chain of them ends where it would come back.
template <typename Target>
void applyChain(CvTextFormatContext& context, Target& target, const UiString& key, int depth) {
  // Applies the base under its bare name, then under this tag, then the record itself, so the
  // closest definition wins. For td.big with the base cell the order is .cell, td.cell, td.big. A
  // missing record ends its branch, and so does a depth above 8, which stops a class that has
  // itself as base after nine levels.
  const CvTextLayout::StyleClass* record = context.layout->findStyleClass(key);
  if (!record || depth > 8) return;
  if (!record->base.empty()) {
    const UiString tag = key.beforeChar(u'.');
    applyChain(context, target, u'.' + record->base, depth + 1);
    applyChain(context, target, tag + u'.' + record->base, depth + 1);
  }
  applyRecord(context, *record, target);
}

}  // namespace

// Keys are the tag, a dot and the class: td.big, or .big for a class of no tag, or "td." for cells
// without a class.
void applyClass(CvTextFormatContext& context, TextStyle& style, const UiString& tag,
                const UiString& name) {
  applyChain(context, style, tag + u'.' + name, 0);
}

void applyClass(CvTextFormatContext& context, TextBlock& block, const UiString& tag,
                const UiString& name) {
  applyChain(context, block, tag + u'.' + name, 0);
}

// Pushes a block inside the current one, registers its id and applies its style class. The tag's
// other attributes are left to the caller, which reads them afterwards so that they override the
// class. On null, context.block and the style are unchanged.
TextBlock* blockOpen(CvTextFormatContext& context, uint32_t kind) {
  TextBlock* block =
      context.layout->pushBlock(context.layout->currentBlock(), context.position, kind);
  if (!block) return nullptr;  // too deep: the content stays where it is
  context.block = block;
  UiString class_name;
  for (int i = 0; i < context.count && i + 1 < CvTextFormatContext::kTokens; ++i) {
    const std::u16string_view token = context.tokens[i].view();
    if (token == u"class" || token == u"style") class_name = context.tokens[i + 1];
    if (token == u"id" && !context.tokens[i + 1].empty()) {
      context.layout->registerBlockId(context.tokens[i + 1], block);
    }
  }
  // First the class for any tag, then the one for this tag, which wins where both mark the same
  // field. The second call runs without a class too, since a style can be defined for the bare
  // tag.
  if (!class_name.empty()) applyClass(context, *block, UiString(), class_name);
  applyClass(context, *block, context.name(), class_name);
  return block;
}

TextBlock* tableBlockOpen(CvTextFormatContext& context, uint32_t kind) {
  TextBlock* block = blockOpen(context, kind);
  if (!block) return nullptr;
  const bool table = (kind & BLOCK_TABLE) != 0;
  // The style class may have put the alignment of the style into the box, and a table starts
  // without it.
  if (table) block->box = 0;
  const bool table_tag = context.name() == UiString(u"table");
  for (int i = 1; i + 1 <= context.count && i + 1 < CvTextFormatContext::kTokens; i += 2) {
    const std::u16string_view name = context.tokens[i].view();
    const UiString& value = context.tokens[i + 1];
    if (name == u"column_width") {
      block->width = sizeValue(context, value);
    } else if (name == u"width") {
      // A percentage is marked by a flag, and other widths of a table tag by their sign: a size of
      // 40 is stored as -40, while 40% stays positive.
      block->width = sizeValue(context, value);
      if (value.endsWith(u"%")) {
        block->flags |= BLOCK_WIDTH_PERCENT;
      } else if (table_tag) {
        block->width = -block->width;  // counted in characters
      }
      // A spanning cell has no width of its own. Testing here and zeroing at colspan gives the
      // same result in either order.
      if (block->is(BLOCK_COLUMN_SPAN)) block->width = 0;
    } else if (name == u"height") {
      block->height = sizeValue(context, value);
      if (value.endsWith(u"%")) block->flags |= BLOCK_HEIGHT_PERCENT;
      if (block->is(BLOCK_ROW_SPAN)) block->height = 0;
    } else if (table && (name == u"column_pad" || name == u"cellspacing")) {
      block->spacing = std::clamp(sizeValue(context, value), 0, 255);
    } else if (table && name == u"cellpadding") {
      block->padding = std::clamp(sizeValue(context, value), 0, 255);
    } else if (name == u"colspan") {
      block->column_span = std::clamp(integerValue(value), 0, 255);
      block->width = 0;
      block->flags |= BLOCK_WIDTH_PERCENT | BLOCK_COLUMN_SPAN;
    } else if (name == u"rowspan") {
      block->row_span = std::clamp(integerValue(value), 0, 255);
      block->height = 0;
      block->flags |= BLOCK_HEIGHT_PERCENT | BLOCK_ROW_SPAN;
    } else if (name == u"constant_x" || name == u"constant_y") {
      if (isTrue(value) || integerValue(value) != 0) {
        block->flags |= name == u"constant_x" ? BLOCK_CONSTANT_X : BLOCK_CONSTANT_Y;
      }
    } else if (name == u"transparent") {
      if (isFalse(value) || (!isTrue(value) && integerValue(value) == 0)) {
        block->flags |= BLOCK_OPAQUE;
      } else {
        // Unlike boxAttributes, this also clears the flag, so a tag can undo the opaque background
        // of its class.
        block->flags &= ~BLOCK_OPAQUE;
      }
    } else if (name == u"opaque") {
      if (isTrue(value) || (!isFalse(value) && integerValue(value) != 0)) {
        block->flags |= BLOCK_OPAQUE;
      } else {
        block->flags &= ~BLOCK_OPAQUE;
      }
    } else if (name == u"tooltip") {
      pointTooltip(context, value, i + 1 == CvTextFormatContext::kTokens - 1);
    } else if (name == u"state") {
      if (value == UiString(u"disabled")) block->flags |= BLOCK_DISABLED;
    } else if (name == u"enabled") {
      if (isFalse(value) || (!value.empty() && !isTrue(value) && integerValue(value) == 0)) {
        block->flags |= BLOCK_DISABLED;
      }
    } else if (name == u"disabled") {
      if (isTrue(value) || (!value.empty() && integerValue(value) != 0))
        block->flags |= BLOCK_DISABLED;
    } else if (name == u"visible") {
      if (isFalse(value) || (!value.empty() && !isTrue(value) && integerValue(value) == 0)) {
        block->flags |= BLOCK_HIDDEN;
      }
    } else if (name == u"hiddden") {
      if (isTrue(value) || integerValue(value) != 0) block->flags |= BLOCK_HIDDEN;
    }
  }
  if (context.style->tooltip) context.style->flags |= STYLE_TOOLTIP;
  // The same attributes are read twice, once for the block's box and once for the text style. The
  // masks are of use to a style class alone and are dropped.
  boxAttributes(context, block->box);
  boxAttributes(context, context.style->flags);
  colorAttributes(context, block, context.style);
  // A picture of the tag replaces the one from the class whole, placement included; without one in
  // the tag, the class's picture stays.
  TextBlockPicture picture;
  pictureAttributes(context, picture, true);
  if (picture.image || picture.hover) block->picture = std::make_unique<TextBlockPicture>(picture);
  return block;
}

namespace {

// Handles the style tag and is the base of the formats for links, table parts and paragraphs.
// saveStyle and restoreStyle keep a single set of values in the style itself, so a save has to be
// matched by a restore before the next one.
class StyleFormat : public CvTextFormat {
 public:
  static void saveStyle(CvTextFormatContext& context) {
    TextStyle& s = *context.style;
    s.saved_flags = s.flags;
    s.saved_text_color = s.text_color;
    s.saved_hover_text_color = s.hover_text_color;
    s.saved_back_color = s.back_color;
    s.saved_hover_back_color = s.hover_back_color;
    s.saved_tooltip = s.tooltip;
    s.saved_link = s.link;
  }
  static void restoreStyle(CvTextFormatContext& context) {
    TextStyle& s = *context.style;
    s.flags = s.saved_flags;
    s.text_color = s.saved_text_color;
    s.hover_text_color = s.saved_hover_text_color;
    s.back_color = s.saved_back_color;
    s.hover_back_color = s.saved_hover_back_color;
    s.tooltip = s.saved_tooltip;
    s.link = s.saved_link;
  }

  // Defines a style class; no block opens.
  int open(CvTextFormatContext& context) const override {
    context.layout->currentBlock()->flags |= BLOCK_STYLE_DEFINITION;
    CvTextLayout::StyleClass record;
    UiString class_name;
    UiString tag;
    forEachPair(context, [&](std::u16string_view name, const UiString& value) {
      const std::u16string key(name);
      UiColorRef color = textNoColor();
      // colorAttribute looks in a whole context, so it gets a copy that holds this one pair: name
      // at token 1, value at token 2, count 2. The tag's other attributes then have no say in the
      // colour.
      const auto read = [&] {
        CvTextFormatContext pair = context;
        pair.tokens[1] = UiString(key);
        pair.tokens[2] = value;
        pair.count = 2;
        UiColorRef found = textNoColor();
        colorAttribute(pair, key, found);
        return found;
      };
      if (name == u"backcolor" || name == u"bgcolor" || name == u"bgcolor-gradient-1" ||
          name == u"background") {
        color = name == u"background" ? colorValue(context, value) : read();
        record.style.back_color = record.style.hover_back_color = color;
        record.mask |= 0x4;
      } else if (name == u"bgcolor-hover") {
        record.style.hover_back_color = read();
        record.mask |= 0x10;
      } else if (name == u"bgcolor-gradient-2") {
        record.style.gradient_color = record.style.hover_gradient_color = read();
        record.mask |= 0x20;
      } else if (name == u"class") {
        class_name = value;
      } else if (name == u"name") {
        tag = value;
      } else if (name == u"font-weight") {
        if (value == UiString(u"bold") || value == UiString(u"b")) {
          record.style.flags |= STYLE_BOLD;
          record.mask |= 0x8000;
        }
      } else if (name == u"font-decoration") {
        if (value == UiString(u"underline")) {
          record.style.flags |= STYLE_UNDERLINE;
          record.mask |= 0x4000;
        } else if (value == UiString(u"none")) {
          record.mask |= 0x4000;
        }
      } else if (name == u"font-color") {
        record.style.text_color = read();
        record.mask |= 0x1000;
      } else if (name == u"font-color-hover") {
        record.style.hover_text_color = read();
        record.mask |= 0x2000;
      } else if (name == u"baseclass") {
        record.base = value;
      }
    });
    record.mask |= boxAttributes(context, record.style.flags);
    pictureAttributes(context, record.picture, true);
    // With name="td" class="big" the key is td.big. Without a name it is .big, which blocks and
    // links try first, and with a name alone it is "td.".
    context.layout->defineStyleClass(tag + u'.' + class_name, std::move(record));
    return TEXT_NONE;
  }
  int close(CvTextFormatContext&) const override { return TEXT_NONE; }
};

// Gives text the look and the target of a link. open saves the style before it changes anything,
// and close puts it back, so the link's colours and flags end with the tag.
class Link : public StyleFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    saveStyle(context);
    TextStyle& style = *context.style;
    // A link is underlined unless the tag says no; of several attributes that bear on it, the last
    // one counts.
    bool underline = true;
    bool flat = false;
    UiString class_name;
    for (int i = 1; i + 1 <= context.count && i + 1 < CvTextFormatContext::kTokens; i += 2) {
      const std::u16string_view name = context.tokens[i].view();
      const UiString& value = context.tokens[i + 1];
      if ((name == u"format" || name == u"style") && value == UiString(u"flat")) {
        style.flags |= STYLE_LINK | STYLE_FLAT_LINK;
        // A flat link keeps the text colour around it: the link colour below is for the others.
        flat = underline = true;
      } else if (name == u"underline") {
        underline = isTrue(value) || (!isFalse(value) && integerValue(value) != 0);
      } else if (name == u"font-decoration-hover") {
        if (value == UiString(u"underline")) underline = true;
        if (value == UiString(u"none")) underline = false;
      } else if (name == u"url" || name == u"verb" || name == u"href") {
        style.link = value;
      } else if (name == u"tooltip") {
        pointTooltip(context, value, i + 1 == CvTextFormatContext::kTokens - 1);
      } else if (name == u"class") {
        class_name = value;
      }
    }
    if (underline) style.flags |= STYLE_UNDERLINE;
    if (!flat) {
      style.flags |= STYLE_LINK;
      // The link colour comes first, so that a class can change it, and the tag's own colours,
      // read last, can change both.
      style.text_color = style.hover_text_color = context.layout->getLinkColor();
    }
    applyClass(context, style, UiString(), class_name);
    applyClass(context, style, context.name(), class_name);
    colorAttributes(context, nullptr, &style);
    context.layout->openLink(context.position, 1);
    style.flags |= STYLE_IN_LINK;
    if (style.tooltip) style.flags |= STYLE_TOOLTIP;
    // The link's text flows in its parent's lines, in a box of its own that can take the focus.
    context.layout->pushBlock(context.layout->currentBlock(), context.position, BLOCK_INLINE);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    // The push in open may have failed because blocks were nested too deep. The current block is
    // then the one around the link and must stay open.
    if (context.layout->currentBlock()->is(BLOCK_INLINE)) {
      context.layout->popBlock(context.layout->currentBlock(), context.position);
    }
    restoreStyle(context);
    context.layout->closeLink(context.position);
    return TEXT_NONE;
  }
};

class Anchor : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    TextAnchor& anchor = context.layout->openAnchor(context.position, 0);
    anchor.name = textAttribute(context, u"id");
    if (anchor.name.empty()) anchor.name = textAttribute(context, u"name");
    context.style->flags |= STYLE_IN_LINK;
    return TEXT_ANCHOR;
  }
  int close(CvTextFormatContext& context) const override {
    context.layout->closeAnchor(context.position);
    context.style->flags &= ~STYLE_IN_LINK;
    return TEXT_ANCHOR_END;
  }
};

// One class serves the row, cell, table and division tags, told apart by the block kind and by the
// two codes that open and close return.
class TableBlock : public StyleFormat {
 public:
  TableBlock(uint32_t kind, int opened, int closed)
      : kind_(kind), opened_(opened), closed_(closed) {}
  int open(CvTextFormatContext& context) const override {
    tableBlockOpen(context, kind_);
    return opened_;
  }
  int close(CvTextFormatContext& context) const override {
    context.layout->popBlock(context.layout->currentBlock(), context.position);
    return closed_;
  }

 private:
  uint32_t kind_;
  int opened_;
  int closed_;
};

class Paragraph : public StyleFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    TextBlock* block = blockOpen(context, BLOCK_PARAGRAPH | BLOCK_PARAGRAPH_BOX);
    // Stop here when nothing was pushed, or the attributes would restyle the surrounding text
    // through context.style.
    if (!block) return TEXT_NONE;
    boxAttributes(context, context.style->flags);
    colorAttributes(context, block, context.style);
    TextBlockPicture picture;
    pictureAttributes(context, picture, true);
    if (picture.image || picture.hover)
      block->picture = std::make_unique<TextBlockPicture>(picture);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    CvTextLayout& layout = *context.layout;
    // Asked before the pop, which makes the surrounding block the current one. The pad goes in
    // after it, so that it lies below the paragraph and not inside.
    const bool was_paragraph = layout.currentBlock()->is(BLOCK_PARAGRAPH_BOX);
    layout.popBlock(layout.currentBlock(), context.position);
    if (was_paragraph) {
      layout.insertElement(context,
                           std::make_unique<CvTextVerticalPad>(&layout, layout.currentBlock(), 2));
    }
    return TEXT_DROP_LINE_FEED;
  }
};

// Puts one line element into a block of its own, which close pops. If the block could not be
// pushed, the line goes into the surrounding one.
class Separator : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    TextBlock* block = blockOpen(context, 0);
    CvTextLine::Look look = CvTextLine::kSolid;
    int height = 1;
    int width = 0;
    uint32_t options = 0;
    for (int i = 1; i + 1 <= context.count && i + 1 < CvTextFormatContext::kTokens; i += 2) {
      const std::u16string_view name = context.tokens[i].view();
      const UiString& value = context.tokens[i + 1];
      if (name == u"type" || name == u"style") {
        look = value == UiString(u"gradient")        ? CvTextLine::kGradient
               : value == UiString(u"cyclegradient") ? CvTextLine::kCycleGradient
               : value == UiString(u"sunken")        ? CvTextLine::kSunken
                                                     : CvTextLine::kSolid;
      } else if (name == u"height") {
        height = std::max(sizeValue(context, value), 1);
      } else if (name == u"width") {
        width = sizeValue(context, value);
        if (value.endsWith(u"%")) options |= CvTextLine::kWidthPercent;
      }
    }
    UiColorRef color = textNoColor();
    UiColorRef second = textNoColor();
    // A sunken line has a fixed height of 2, whatever the tag asks, and its two colours come from
    // the application instead of the tag. Without an application they stay unset.
    if (look == CvTextLine::kSunken) {
      height = 2;
      if (UiApp* app = context.layout->app()) {
        color = app->getHiliteColor();
        second = app->getShadowColor();
      }
    } else {
      colorAttribute(context, u"", color);
    }
    CvTextLayout& layout = *context.layout;
    layout.insertElement(
        context, std::make_unique<CvTextLine>(&layout, block ? block : layout.currentBlock(), look,
                                              options, height, width, color, second));
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.layout->popBlock(context.layout->currentBlock(), context.position);
    return TEXT_NONE;
  }
};

// The pad is inserted at close, before the pop, so it lies in the block that open pushed.
// Paragraph does it the other way round and pads its parent.
class VPad : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    blockOpen(context, 0);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    CvTextLayout& layout = *context.layout;
    const int height = integerAttribute(context, u"height", 1);
    layout.insertElement(
        context, std::make_unique<CvTextVerticalPad>(&layout, layout.currentBlock(), height));
    layout.popBlock(layout.currentBlock(), context.position);
    return TEXT_NONE;
  }
};

}  // namespace

// Names must match exactly, and several can share a format: tr is a row, td and col are cells. The
// format objects keep nothing about a tag between open and close; that lives in the context and
// the layout. Null tells the caller that the name is not one of these.
std::unique_ptr<CvTextFormat> makeBlockFormat(std::u16string_view name) {
  if (name == u"link" || name == u"a") return std::make_unique<Link>();
  if (name == u"row" || name == u"tr")
    return std::make_unique<TableBlock>(BLOCK_ROW, TEXT_ROW, TEXT_ROW_END);
  if (name == u"column" || name == u"col" || name == u"td") {
    return std::make_unique<TableBlock>(BLOCK_CELL, TEXT_CELL, TEXT_CELL_END);
  }
  if (name == u"table")
    return std::make_unique<TableBlock>(BLOCK_TABLE, TEXT_TABLE, TEXT_TABLE_END);
  if (name == u"div") return std::make_unique<TableBlock>(BLOCK_DIV, TEXT_NONE, TEXT_NONE);
  if (name == u"separator" || name == u"hr") return std::make_unique<Separator>();
  if (name == u"vpad") return std::make_unique<VPad>();
  if (name == u"anchor") return std::make_unique<Anchor>();
  if (name == u"p") return std::make_unique<Paragraph>();
  if (name == u"style") return std::make_unique<StyleFormat>();
  return nullptr;
}

}  // namespace richtext
