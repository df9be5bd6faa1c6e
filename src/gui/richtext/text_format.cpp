// The registry and the inline formats: flags, colours, fonts, pictures, the watermark, embedded
// controls and catalogue texts.
#include "gui/richtext/text_format.h"

#include <algorithm>
#include <map>
#include <memory>

#include "gui/richtext/text_elements.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/mark_buttons.h"
#include "runtime/scheduler/once.h"

namespace richtext {
// Supplies the formats for names that makeFormat does not match itself, such as the table and link
// tags in kTagNames.
std::unique_ptr<CvTextFormat> makeBlockFormat(std::u16string_view name);
}

namespace {

using Registry = std::map<UiString, std::unique_ptr<CvTextFormat>>;
// One map from tag name to format for the whole program. With constinit no code has to run at
// start-up to set up this object; the map itself is built through filledRegistry.
constinit Lazy<Registry> registry;

// ---- The inline formats.

class Simple : public CvTextFormat {
 public:
  // The two masks act on the style flags, while opened and closed are the codes that open and
  // close hand back to their caller.
  Simple(uint32_t set, uint32_t clear, int opened, int closed)
      : set_(set), clear_(clear), opened_(opened), closed_(closed) {}
  int open(CvTextFormatContext& context) const override {
    // The old bits go before the new ones come in, because alignment is a field and not a single
    // flag. With 3 for justify and 2 for center, 3 | 2 would still be 3, and "center" inside
    // "justify" would have no effect.
    context.style->flags = (context.style->flags & ~clear_) | set_;
    return opened_;
  }
  int close(CvTextFormatContext& context) const override {
    // Takes away only what open set. Bits removed through clear_ are not put back here.
    context.style->flags &= ~set_;
    return closed_;
  }
  bool isSimple() const override { return true; }

 private:
  uint32_t set_;
  uint32_t clear_;
  int opened_;
  int closed_;
};

// Works on the flags as Simple does, but clears no other bits at open and answers isSimple with
// false.
class SimpleOutline : public Simple {
 public:
  explicit SimpleOutline(uint32_t set) : Simple(set, 0, TEXT_NONE, TEXT_NONE) {}
  bool isSimple() const override { return false; }
};

class Indent : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    context.style->flags |= STYLE_INDENT;
    // The 4 applies only when the tag has no such attribute. A suffix also changes the block:
    // "12px" gives 12 and sets BLOCK_PIXELS on the current block.
    context.style->indent = richtext::integerAttribute(context, u"value", 4);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.style->flags &= ~STYLE_INDENT;
    context.style->indent = 0;
    return TEXT_NONE;
  }
};

class Tabpoint : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    context.style->tab_interval = richtext::integerAttribute(context, u"value", 8);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    // The same default that open uses when the tag gives no value.
    context.style->tab_interval = 8;
    return TEXT_NONE;
  }
};

// Leaves the style alone; the whole effect lies in the two codes returned.
class Tab : public CvTextFormat {
 public:
  int open(CvTextFormatContext&) const override { return TEXT_TAB; }
  int close(CvTextFormatContext&) const override { return TEXT_DROP_LINE_FEED; }
};

class Hotkey : public CvTextFormat {
 public:
  // The hot key is cleared: the markup registers none.
  int open(CvTextFormatContext& context) const override {
    context.style->flags |= STYLE_UNDERLINE;
    context.layout->setHotKey(0);
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.style->flags &= ~STYLE_UNDERLINE;
    return TEXT_NONE;
  }
};

class Font : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    // A tag without the attribute sets an empty face, which is also the state that close leaves.
    context.style->font_face = richtext::textAttribute(context, u"stock");
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.style->font_face = UiString();
    return TEXT_NONE;
  }
};

// The flag sits on the current block and not on the style, so it is no property of single
// characters.
class Html : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    context.layout->currentBlock()->flags |= BLOCK_KEEP_LINES;
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.layout->currentBlock()->flags &= ~BLOCK_KEEP_LINES;
    return TEXT_NONE;
  }
};

class TextColor : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    UiColorRef color = textNoColor();
    // "font-color" is tried only if "value" yields no colour. If both fail, textNoColor() is still
    // written to the style, so such a tag drops the colour that was set before it.
    if (!richtext::colorAttribute(context, u"value", color)) {
      richtext::colorAttribute(context, u"font-color", color);
    }
    context.style->text_color = context.style->hover_text_color = color;
    return TEXT_NONE;
  }
  int close(CvTextFormatContext& context) const override {
    context.style->text_color = context.style->hover_text_color = textNoColor();
    return TEXT_NONE;
  }
};

// The subclasses change the block and not the running style, and what they set stays on the block
// after the closing tag.
class ColorBase : public CvTextFormat {
 public:
  int close(CvTextFormatContext&) const override { return TEXT_NONE; }
};

class Background : public ColorBase {
 public:
  int open(CvTextFormatContext& context) const override {
    UiColorRef color = textNoColor();
    // The empty key accepts any colour attribute, and the first in the tag with a usable colour
    // wins. Without one the block stays as it was.
    if (richtext::colorAttribute(context, u"", color)) {
      TextBlock* block = context.layout->currentBlock();
      block->back_color = block->hover_back_color = color;
    }
    return TEXT_NONE;
  }
};

class Foreground : public ColorBase {
 public:
  int open(CvTextFormatContext& context) const override {
    UiColorRef color = textNoColor();
    if (richtext::colorAttribute(context, u"", color)) {
      TextBlock* block = context.layout->currentBlock();
      block->text_color = block->hover_text_color = color;
    }
    return TEXT_NONE;
  }
};

class BackColor : public ColorBase {
 public:
  int open(CvTextFormatContext& context) const override {
    UiColorRef color = textNoColor();
    // The order of this list decides, not the order in the tag: with both "bgcolor" and "value"
    // given, "value" wins. A key whose colour cannot be resolved is passed over for the next.
    for (const char16_t* key :
         {u"value", u"backcolor", u"bgcolor", u"bgcolor-gradient-1", u"stock"}) {
      if (richtext::colorAttribute(context, key, color)) {
        TextBlock* block = context.layout->currentBlock();
        block->back_color = block->hover_back_color = color;
        break;
      }
    }
    return TEXT_NONE;
  }
};

class BackImage : public ColorBase {
 public:
  int open(CvTextFormatContext& context) const override {
    TextBlock* block = context.layout->currentBlock();
    // A record left by an earlier tag is reused, so a second tag in the same block works on the
    // same one.
    if (!block->picture) block->picture = std::make_unique<TextBlockPicture>();
    richtext::pictureAttributes(context, *block->picture, true);
    return TEXT_NONE;
  }
};

class Image : public CvTextFormat {
 public:
  int open(CvTextFormatContext&) const override { return TEXT_NONE; }
  int close(CvTextFormatContext& context) const override {
    UiImage* image = context.layout->loadImage(richtext::imageName(context), false);
    if (!image) return TEXT_NONE;
    auto element =
        std::make_unique<CvTextImage>(context.layout, context.layout->currentBlock(), image);
    element->setEnabled(richtext::enabledState(context));
    // The element is handed over here and must not be used afterwards, which is why setEnabled
    // comes first.
    context.layout->insertElement(context, std::move(element));
    return TEXT_ELEMENT;
  }
};

class Icon : public CvTextFormat {
 public:
  int open(CvTextFormatContext&) const override { return TEXT_NONE; }
  int close(CvTextFormatContext& context) const override {
    // The cast gives null for a failed load as well as for an image that is no icon, so one test
    // covers both.
    auto* icon =
        dynamic_cast<UiIcon*>(context.layout->loadImage(richtext::imageName(context), true));
    if (!icon) return TEXT_NONE;
    // A missing or unsuitable overlay does not stop the icon: the pointer stays null and paint
    // skips it.
    UiIcon* overlay = nullptr;
    if (const UiString name = richtext::textAttribute(context, u"overlay"); !name.empty()) {
      overlay = dynamic_cast<UiIcon*>(context.layout->loadImage(name, true));
    }
    auto element =
        std::make_unique<CvTextIcon>(context.layout, context.layout->currentBlock(), icon, overlay);
    element->setEnabled(richtext::enabledState(context));
    context.layout->insertElement(context, std::move(element));
    return TEXT_ELEMENT;
  }
};

class WaterImage : public CvTextFormat {
 public:
  int open(CvTextFormatContext&) const override { return TEXT_NONE; }
  int close(CvTextFormatContext& context) const override {
    // Nothing goes into the text itself: the picture is given to the layout, and one that fails to
    // load changes nothing.
    if (UiImage* image = context.layout->loadImage(richtext::imageName(context), false)) {
      context.layout->setWaterImageFromMarkup(image);
    }
    return TEXT_NONE;
  }
};

class Tag : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    // The text found travels back in context.text, with TEXT_INSERT as the sign to read it. A
    // missing attribute and an unknown name both end in TEXT_UNKNOWN.
    const std::string name = richtext::narrowAttribute(context, u"map");
    const char16_t* text = name.empty() ? nullptr : context.layout->findNamedText(name);
    if (!text) return TEXT_UNKNOWN;
    context.text = UiString(text);
    return TEXT_INSERT;
  }
  int close(CvTextFormatContext&) const override { return TEXT_NONE; }
  bool isSimple() const override { return true; }
};

// Puts a check box or a button into the text. All the building happens in open; close only ends
// the link style that open began.
class Control : public CvTextFormat {
 public:
  int open(CvTextFormatContext& context) const override {
    std::string type = richtext::narrowAttribute(context, u"standard");
    if (type.empty()) type = richtext::narrowAttribute(context, u"class");
    if (type.empty()) return TEXT_NONE;
    // The widgets take a composite as their parent, so under any other owner the tag adds nothing.
    // The same goes for types other than the two built below.
    auto* parent = dynamic_cast<UiComposite*>(context.layout->owner());
    if (!parent || (type != "checkbox" && type != "button")) return TEXT_NONE;
    const UiString title = richtext::textAttribute(context, u"title");
    UiString verb = richtext::textAttribute(context, u"verb");
    std::string verb_name = verb.toUtf8();
    // Gives verbId a name to work with even when the tag has no verb.
    if (verb_name.empty()) verb_name = "dummy";
    const uint32_t id = context.layout->verbId(verb_name);
    UiObject* target = context.layout->verbTarget();
    // A plain pointer only until CvTextControl takes it over below and becomes the one to delete
    // it.
    UiWindow* widget = nullptr;
    if (type == "checkbox") {
      widget = new UiCheckButton(parent, title, target, static_cast<UiMessageId>(id),
                                 UiCheckButton::kUsualOptions, {}, UiPadding::all(2));
    } else {
      widget = new UiButton(parent, title, nullptr, target, static_cast<UiMessageId>(id),
                            FRAME_RAISED | FRAME_THICK | ICON_BEFORE_TEXT, {}, {4, 4, 2, 2});
    }
    // The control can then be measured without a block. The attributes read next only add
    // stretching to this flag.
    uint32_t stretch = ELEMENT_ALWAYS_MEASURED;
    if (richtext::textAttribute(context, u"valign") == UiString(u"height"))
      stretch |= ELEMENT_FULL_HEIGHT;
    // "halign" counts only when "align" is missing or empty.
    UiString align = richtext::textAttribute(context, u"align");
    if (align.empty()) align = richtext::textAttribute(context, u"halign");
    if (align == UiString(u"width")) stretch |= ELEMENT_FULL_WIDTH;
    // The view moves such children when it scrolls.
    widget->setUserData(reinterpret_cast<void*>(1));
    widget->markForRecreate();
    auto element =
        std::make_unique<CvTextControl>(context.layout, context.layout->currentBlock(), widget);
    element->setFlags(stretch);
    context.layout->insertElement(context, std::move(element));
    context.style->flags |= STYLE_LINK;
    context.style->link = verb;
    return TEXT_ELEMENT;
  }
  int close(CvTextFormatContext& context) const override {
    context.style->flags &= ~STYLE_LINK;
    return TEXT_NONE;
  }
};

// Makes the format for one name: the first match wins, and a name without a match goes to
// makeBlockFormat. A name added here can be found only if it also stands in kTagNames.
std::unique_ptr<CvTextFormat> makeFormat(std::u16string_view name) {
  const auto simple = [](uint32_t set, uint32_t clear, int opened, int closed) {
    return std::make_unique<Simple>(set, clear, opened, closed);
  };
  if (name == u"text") return simple(0, 0, 0, 0);
  if (name == u"cml:text") return simple(0, 0, TEXT_DROP_LINE_FEED, 0);
  // Left is the absence of alignment bits, so this clears the field and sets nothing.
  if (name == u"left") return simple(0, STYLE_ALIGN_MASK, TEXT_DROP_LINE_FEED, 0);
  if (name == u"center")
    return simple(STYLE_ALIGN_CENTER, STYLE_ALIGN_MASK, TEXT_DROP_LINE_FEED, 0);
  if (name == u"center_y")
    return simple(STYLE_VALIGN_MIDDLE, STYLE_VALIGN_MASK, TEXT_DROP_LINE_FEED, 0);
  if (name == u"width" || name == u"justify") {
    return simple(STYLE_ALIGN_JUSTIFY, STYLE_ALIGN_MASK, TEXT_DROP_LINE_FEED, 0);
  }
  // The mask of "right" is 1, not 3: inside "center" it justifies.
  if (name == u"right") return simple(STYLE_ALIGN_RIGHT, STYLE_ALIGN_RIGHT, TEXT_DROP_LINE_FEED, 0);
  // Each of these sets one flag and clears none at open, so bold inside italic keeps both.
  if (name == u"bold" || name == u"b") return std::make_unique<SimpleOutline>(STYLE_BOLD);
  if (name == u"italic" || name == u"i") return std::make_unique<SimpleOutline>(STYLE_ITALIC);
  if (name == u"shadow") return std::make_unique<SimpleOutline>(STYLE_SHADOW);
  if (name == u"underline" || name == u"u") return std::make_unique<SimpleOutline>(STYLE_UNDERLINE);
  if (name == u"indent") return std::make_unique<Indent>();
  if (name == u"background") return std::make_unique<Background>();
  if (name == u"foreground") return std::make_unique<Foreground>();
  if (name == u"backcolor") return std::make_unique<BackColor>();
  if (name == u"backimage" || name == u"bgimage") return std::make_unique<BackImage>();
  if (name == u"textcolor") return std::make_unique<TextColor>();
  if (name == u"nowrap" || name == u"nobr") return simple(STYLE_NOWRAP, 0, TEXT_NOWRAP, 0);
  if (name == u"hotkey") return std::make_unique<Hotkey>();
  if (name == u"tabpoint") return std::make_unique<Tabpoint>();
  if (name == u"tab") return std::make_unique<Tab>();
  if (name == u"font") return std::make_unique<Font>();
  if (name == u"image" || name == u"img") return std::make_unique<Image>();
  if (name == u"icon") return std::make_unique<Icon>();
  if (name == u"waterimage") return std::make_unique<WaterImage>();
  // The first name is a backslash followed by the letter n, two characters and not a line feed.
  // The break is reported by close, not by open.
  if (name == u"\\n" || name == u"endl" || name == u"br") return simple(0, 0, 0, TEXT_BREAK);
  if (name == u"tag") return std::make_unique<Tag>();
  if (name == u"control") return std::make_unique<Control>();
  if (name == u"html") return std::make_unique<Html>();
  return richtext::makeBlockFormat(name);
}

// The names that the registry answers to. Aliases such as "b" and "bold" each get a format object
// of their own.
constexpr const char16_t* kTagNames[] = {
    u"text",      u"cml:text",  u"left",    u"center",    u"center_y",   u"width",
    u"justify",   u"right",     u"bold",    u"b",         u"italic",     u"i",
    u"shadow",    u"underline", u"u",       u"indent",    u"background", u"foreground",
    u"backcolor", u"backimage", u"bgimage", u"textcolor", u"link",       u"a",
    u"nowrap",    u"nobr",      u"hotkey",  u"tabpoint",  u"tab",        u"row",
    u"tr",        u"column",    u"col",     u"td",        u"table",      u"div",
    u"font",      u"image",     u"img",     u"icon",      u"waterimage", u"separator",
    u"hr",        u"vpad",      u"anchor",  u"\\n",       u"endl",       u"br",
    u"p",         u"tag",       u"control", u"html",      u"style",
};
// Has to change along with the list: 8 rows of 6 names and one of 5 make 53.
static_assert(std::size(kTagNames) == 53);

// Each access to the map goes through here, so no lookup meets an unfilled one. A name listed
// twice would keep its first entry, as emplace does not overwrite.
Registry& filledRegistry() {
  return registry.Get([] {
    Registry formats;
    for (const char16_t* name : kTagNames) formats.emplace(UiString(name), makeFormat(name));
    return formats;
  });
}

}  // namespace

// Called for its effect alone: the map is then ready before the first lookup.
void CvTextFormat::fillRegistry() { filledRegistry(); }

// Returns null for an unknown name. The format stays owned by the registry, and one object serves
// all tags of its name, so whatever a tag has to remember belongs in the context, the style or the
// block.
const CvTextFormat* CvTextFormat::find(const UiString& name) {
  Registry& formats = filledRegistry();
  const auto found = formats.find(name);
  return found == formats.end() ? nullptr : found->second.get();
}

size_t CvTextFormat::registrySize() { return filledRegistry().size(); }

// ---- Attribute values.

namespace richtext {

// Null means that the attribute is absent, which differs from one that is present but empty.
const UiString* lookup(const CvTextFormatContext& context, std::u16string_view name) {
  return context.find(name);
}

// Missing and empty look the same in the result; lookup keeps them apart.
UiString textAttribute(const CvTextFormatContext& context, std::u16string_view name) {
  const UiString* value = lookup(context, name);
  return value ? *value : UiString();
}

std::string narrowAttribute(const CvTextFormatContext& context, std::u16string_view name) {
  return textAttribute(context, name).toUtf8();
}

// Reads blanks, one sign and then digits, and stops at the first other character. "-12px" gives
// -12, while "abc" and empty text give 0.
int integerValue(const UiString& text) {
  const std::u16string_view view = text.view();
  size_t at = 0;
  while (at < view.size() && (view[at] == u' ' || view[at] == u'\t')) ++at;
  bool negative = false;
  if (at < view.size() && (view[at] == u'-' || view[at] == u'+')) negative = view[at++] == u'-';
  int64_t value = 0;
  for (; at < view.size() && view[at] >= u'0' && view[at] <= u'9'; ++at) {
    // The cap of 2^40 keeps a long run of digits from overflowing: ten times that plus 9 still
    // fits easily into 64 bits.
    value = std::min<int64_t>(value * 10 + (view[at] - u'0'), int64_t{1} << 40);
  }
  if (negative) value = -value;
  return static_cast<int>(
      std::clamp<int64_t>(value, -CvTextLayout::kLargestSize, CvTextLayout::kLargestSize));
}

// Reads a size and, as a side effect, notes its unit on the current block: "12pt" returns 12 and
// switches the block to BLOCK_POINTS. A number without a suffix leaves the unit alone.
int sizeValue(CvTextFormatContext& context, const UiString& text) {
  TextBlock* block = context.layout->currentBlock();
  if (text.endsWith(u"pt")) block->flags = (block->flags & ~BLOCK_UNITS) | BLOCK_POINTS;
  if (text.endsWith(u"px")) block->flags = (block->flags & ~BLOCK_UNITS) | BLOCK_PIXELS;
  // Text that does not begin with a digit may name a stock value. A signed number such as "-4" is
  // looked up too and, if no such name exists, is read by integerValue.
  if (UiApp* app = context.layout->app();
      app && !text.empty() && !(text[0] >= u'0' && text[0] <= u'9')) {
    if (const auto key = app->findStockCustom(text.toUtf8());
        key && key->kind == UiResourceKind::kCustom) {
      // The stored value is taken as signed 32 bits, so 0xFFFFFFFE counts as -2, and is then
      // limited like a written number.
      return static_cast<int>(
          std::clamp<int64_t>(static_cast<int32_t>(app->getStockCustom(key->index)),
                              -CvTextLayout::kLargestSize, CvTextLayout::kLargestSize));
    }
  }
  return integerValue(text);
}

// The fallback is for a missing attribute only. One that is present without a number, such as
// "abc", gives 0 unless a stock value has that name.
int integerAttribute(CvTextFormatContext& context, std::u16string_view name, int otherwise) {
  const UiString* value = lookup(context, name);
  return value ? sizeValue(context, *value) : otherwise;
}

namespace {

// Adds four bits for each digit: "1F" is 1 << 4 | 15 = 31. A single character that is no hex digit
// fails the whole text. The callers pass six digits, so nothing is shifted out of the 32 bits.
std::optional<uint32_t> hexDigits(std::u16string_view digits) {
  uint32_t value = 0;
  for (const char16_t unit : digits) {
    int digit = -1;
    if (unit >= u'0' && unit <= u'9') digit = unit - u'0';
    if (unit >= u'a' && unit <= u'f') digit = unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') digit = unit - u'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

// Tries 0x with six digits, then # with six digits, then the name of a stock colour. Text in a hex
// form with a bad digit falls through to the name lookup.
UiColorRef colorValue(const CvTextFormatContext& context, const UiString& text) {
  const std::u16string_view view = text.view();
  // The top byte is filled so that black, "0x000000", becomes 0xFF000000 and is not mistaken for
  // the 0 that colorAttribute takes as no colour.
  if (view.size() == 8 && view.starts_with(u"0x")) {
    // Blue in the highest of the three bytes, as the toolkit keeps colours.
    if (const auto value = hexDigits(view.substr(2))) return UiColorRef(*value | 0xFF000000u);
  }
  // Red comes first here, the reverse of the form above: "#FF0000" and "0x0000FF" are both red.
  if (view.size() == 7 && view[0] == u'#') {
    if (const auto value = hexDigits(view.substr(1))) {
      return UiColorRef(uiRgb(*value >> 16 & 0xFF, *value >> 8 & 0xFF, *value & 0xFF));
    }
  }
  if (UiApp* app = context.layout->app(); app && !text.empty()) {
    if (const auto key = app->findStockColor(text.toUtf8());
        key && key->kind == UiResourceKind::kColor) {
      return app->getStockColor(key->index);
    }
  }
  return textNoColor();
}

// Goes through the attributes in the order of the tag and stops at the first that gives a colour.
// The result is written only on success, so a caller can preset it or go on to another key.
bool colorAttribute(const CvTextFormatContext& context, std::u16string_view key,
                    UiColorRef& result) {
  static constexpr std::u16string_view kColorNames[] = {u"value",
                                                        u"backcolor",
                                                        u"bgcolor",
                                                        u"bgcolor-gradient-1",
                                                        u"bgcolor-gradient-2",
                                                        u"bgcolor-hover",
                                                        u"font-color",
                                                        u"textcolor",
                                                        u"color",
                                                        u"font-color-hover"};
  // Names stand at odd positions, each with its value right behind. With a count of 4 the pairs
  // are 1, 2 and 3, 4; at i = 5 the test 6 <= 4 ends the loop. The second test keeps i + 1 inside
  // the array.
  for (int i = 1; i + 1 <= context.count && i + 1 < CvTextFormatContext::kTokens; i += 2) {
    const UiString& name = context.tokens[i];
    if (!key.empty() && name.view() != key) continue;
    UiColorRef color = textNoColor();
    // The value of "stock" is looked up as a name only, so the hex forms are not tried for it.
    if (name.view() == u"stock") {
      if (UiApp* app = context.layout->app()) {
        const auto found = app->findStockColor(context.tokens[i + 1].toUtf8());
        if (found && found->kind == UiResourceKind::kColor)
          color = app->getStockColor(found->index);
      }
    } else if (std::ranges::find(kColorNames, name.view()) != std::end(kColorNames)) {
      color = colorValue(context, context.tokens[i + 1]);
    }
    // A colour that could not be resolved does not end the search; a later attribute may still
    // supply one.
    if (color.value() != 0) {
      result = color;
      return true;
    }
  }
  return false;
}

// Enabled unless one of the three attributes says otherwise, and one is enough: disabled="1" wins
// over enabled="true".
bool enabledState(const CvTextFormatContext& context) {
  if (textAttribute(context, u"state") == UiString(u"disabled")) return false;
  if (const UiString* enabled = lookup(context, u"enabled")) {
    if (*enabled == UiString(u"false")) return false;
    // Empty text and "true" are let through by name, because integerValue would read both as 0 and
    // so as disabled.
    if (!enabled->empty() && *enabled != UiString(u"true") && integerValue(*enabled) == 0)
      return false;
  }
  if (const UiString* disabled = lookup(context, u"disabled")) {
    if (*disabled == UiString(u"true")) return false;
    if (!disabled->empty() && integerValue(*disabled) != 0) return false;
  }
  return true;
}

// Takes the first of the three that is not empty, so "file" wins over "href" and "src". The result
// is empty when none is given.
UiString imageName(const CvTextFormatContext& context) {
  for (const char16_t* key : {u"file", u"href", u"src"}) {
    if (UiString name = textAttribute(context, key); !name.empty()) return name;
  }
  return {};
}

}  // namespace richtext
