/*
 * Holds the fonts, colours and custom values that widgets share, in one table keyed by kind and
 * index. An entry knows whether it follows its default and which source set it. Loading fills only
 * entries whose source is still the default, while saving leaves out those from the command line
 * and drops the settings of entries that follow their default. Changes of fonts and colours are
 * noted in stock_changes_, newest first. Derived resources are computed from the current state of
 * their base, so a base has to be set before what depends on it.
 */
#include "gui/toolkit/stock.h"

#include <algorithm>

#include "gui/base/settings.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"

namespace {

using Kind = UiResourceKind;

// The position in this list becomes the font's index, so the order must match the STOCK_ font
// constants.
constexpr const char* kFontNames[] = {"normalfont", "boldfont", "italic", "menufont",
                                      "menuboldfont"};

struct StandardColor {
  int index;
  const char* name;
  std::optional<UiThemeColor> themed;
  // Used when the theme gives none. The highlight and shadow entries leave it out, as
  // getStandardColor() computes these two from the base colour.
  UiColor plain;
};
constexpr UiColor kGrey = uiRgb(192, 192, 192);
constexpr StandardColor kStandardColors[] = {
    {STOCK_BASE_COLOR, "basecolor", THEME_COLOR_BASE, kGrey},
    {STOCK_BORDER_COLOR, "bordercolor", THEME_COLOR_BORDER, kUiBlack},
    {STOCK_HILITE_COLOR, "hilitecolor", THEME_COLOR_HILITE},
    {STOCK_SHADOW_COLOR, "shadowcolor", THEME_COLOR_SHADOW},
    {STOCK_BACK_COLOR, "backcolor", THEME_COLOR_BACK, kUiWhite},
    {STOCK_FORE_COLOR, "forecolor", THEME_COLOR_FORE, kUiBlack},
    {STOCK_SELBACK_COLOR, "selbackcolor", THEME_COLOR_SELBACK, uiRgb(0, 0, 128)},
    {STOCK_SELFORE_COLOR, "selforecolor", THEME_COLOR_SELFORE, kUiWhite},
    {STOCK_TIPBACK_COLOR, "tipbackcolor", {}, uiRgb(255, 255, 192)},
    {STOCK_TIPFORE_COLOR, "tipforecolor", {}, kUiBlack},
    {STOCK_GRAYED_TEXT_COLOR, "grayedtex", {}, kGrey},
};

// Marks a description as following its default. setFont() then recomputes it, so the other fields
// passed in matter only where getDefaultFontDesc() has no answer.
UiFontDesc derived(UiFontDesc description) {
  description.hints |= FONTHINT_DERIVED;
  return description;
}

UiFontDesc bolder(UiFontDesc description) {
  // Adds the step from normal to bold: a normal font becomes bold, and a heavier one stops at
  // FONTWEIGHT_HEAVY.
  description.weight =
      std::min(description.weight + FONTWEIGHT_BOLD - FONTWEIGHT_NORMAL, FONTWEIGHT_HEAVY);
  return description;
}

}  // namespace

UiStockResources::UiStockResources(UiApp& app) : app_(app) {
  for (int index = 0; const char* name : kFontNames)
    registerResourceName(Kind::kFont, index++, name);
  for (const StandardColor& color : kStandardColors) {
    registerResourceName(Kind::kColor, color.index, color.name);
  }
}

UiStockResources::~UiStockResources() = default;

// An entry that is there keeps its cell and its font object: widgets point at them.
UiStockKey UiStockResources::registerResourceName(Kind kind, int index, std::string_view name) {
  Entry& entry = entries_[{kind, index}];
  // The font moves into the new value before the old one is overwritten. The other fields go back
  // to their initial values when a name is registered again.
  entry = {.name = UiString::fromUtf8(name), .font = std::move(entry.font)};
  return {kind, index};
}

std::optional<UiStockKey> UiStockResources::findName(Kind kind, std::string_view name,
                                                     bool create) {
  const UiString wanted = UiString::fromUtf8(name);
  // The aliases stand in the way of new fonts.
  int highest = kind == Kind::kFont ? STOCK_MENU_FONTS : 0;
  for (const auto& [key, entry] : entries_) {
    if (entry.name == wanted) return key;
    if (key.kind == kind) highest = std::max(highest, key.index);
  }
  if (!create) return std::nullopt;
  // A new name gets the index after the highest of its kind: with no custom entry yet, the first
  // becomes 1 and the next 2.
  return registerResourceName(kind, highest + 1, name);
}

std::optional<UiStockKey> UiStockResources::findStockFont(std::string_view name, bool create) {
  return findName(Kind::kFont, name, create);
}

std::optional<UiStockKey> UiStockResources::findStockColor(std::string_view name, bool create) {
  return findName(Kind::kColor, name, create);
}

std::optional<UiStockKey> UiStockResources::findStockCustom(std::string_view name, bool create) {
  return findName(Kind::kCustom, name, create);
}

UiStockResources::Entry* UiStockResources::findEntry(UiStockKey key) {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

bool UiStockResources::followsDefault(UiStockKey key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() || found->second.follows_default;
}

std::optional<UiFontDesc> UiStockResources::getDefaultFontDesc(int index) {
  constexpr int kNormalSize = 140;
  // Bold, italic and menu start from the current normal font, and menu bold from the current menu
  // font, so the chain of getStockFont() calls ends at the normal font. An index outside these
  // cases has no default.
  switch (index) {
    case STOCK_NORMAL_FONT:
      return derived({.face = u"helvetica",
                      .size = kNormalSize,
                      .weight = FONTWEIGHT_NORMAL,
                      .slant = FONTSLANT_REGULAR,
                      .hints = FONTHINT_VARIABLE_PITCH | FONTHINT_SANS_SERIF});
    case STOCK_BOLD_FONT:
      return derived(bolder(getNormalFont()->getFontDesc()));
    case STOCK_ITALIC_FONT: {
      UiFontDesc italic = derived(getNormalFont()->getFontDesc());
      italic.slant = FONTSLANT_ITALIC;
      return italic;
    }
    case STOCK_MENU_FONT:
      return derived(getNormalFont()->getFontDesc());
    case STOCK_MENU_BOLD_FONT:
      return derived(bolder(getStockFont(STOCK_MENU_FONT)->getFontDesc()));
  }
  return std::nullopt;
}

UiFont* UiStockResources::getStockFont(int index) {
  if (index == STOCK_NORMAL_FONTS) index = STOCK_NORMAL_FONT;
  if (index == STOCK_MENU_FONTS) index = STOCK_MENU_FONT;
  Entry* entry = findEntry({Kind::kFont, index});
  if (!entry) return nullptr;
  if (!entry->font) {
    // An added font has no description of its own yet, so it starts from the built-in normal one,
    // not from the normal font as it is now.
    const int model = index > STOCK_MENU_BOLD_FONT ? STOCK_NORMAL_FONT : index;
    entry->font = std::make_unique<UiFont>(&app_, *UiStockResources::getDefaultFontDesc(model));
  }
  return entry->font.get();
}

void UiStockResources::setFont(int index, UiFontDesc description, Source source) {
  Entry* entry = findEntry({Kind::kFont, index});
  if (!entry) return;
  entry->follows_default = description.hints & FONTHINT_DERIVED;
  entry->source = std::max(entry->source, source);
  if (entry->follows_default) description = getDefaultFontDesc(index).value_or(description);

  UiFont* font = getStockFont(index);
  const bool created = font->isCreated();
  // The object stays the same, so pointers that widgets hold remain valid. Its back end is made
  // anew only if it was there before.
  font->destroy();
  font->setFontDesc(description);
  if (created) font->create();
  stock_changes_.push_front({.kind = Kind::kFont, .index = index, .font = font});
}

void UiStockResources::setFonts(int index, const UiFontDesc& description, Source source) {
  // Passing on a derived description makes a follower recompute itself from the font set just
  // before. If the menu font no longer follows its default, STOCK_NORMAL_FONTS still reaches bold
  // and italic but leaves both menu fonts alone.
  const auto follow = [&](int follower, int alias) {
    if (isStockFontDefault(follower)) setFonts(alias, derived(description), source);
  };
  if (index == STOCK_NORMAL_FONTS) {
    setFont(STOCK_NORMAL_FONT, description, source);
    follow(STOCK_BOLD_FONT, STOCK_BOLD_FONT);
    follow(STOCK_ITALIC_FONT, STOCK_ITALIC_FONT);
    follow(STOCK_MENU_FONT, STOCK_MENU_FONTS);
  } else if (index == STOCK_MENU_FONTS) {
    setFont(STOCK_MENU_FONT, description, source);
    follow(STOCK_MENU_BOLD_FONT, STOCK_MENU_BOLD_FONT);
  } else {
    setFont(index, description, source);
  }
}

void UiStockResources::setStockFontDesc(int index, const UiFontDesc& description) {
  setFonts(index, description, Source::kProgram);
}

void UiStockResources::setStockFontFrom(int index, const UiFont& font) {
  // The copy keeps the description fixed when `font` is itself one of the fonts that change.
  setStockFontDesc(index, UiFontDesc(font.getFontDesc()));
}

void UiStockResources::setSessionFonts(const UiFontDesc& description) {
  // The command line as source keeps these fonts out of saveStockResources(), so the stored
  // settings stay as they were.
  setFonts(STOCK_NORMAL_FONTS, description, Source::kCommandLine);
}

void UiStockResources::forEachStockFont(void (UiFont::*action)()) {
  for (auto& [key, entry] : entries_) {
    // Fonts that nobody has asked for yet have no object and are skipped.
    if (entry.font) (*entry.font.*action)();
  }
}

std::optional<UiColor> UiStockResources::getStandardColor(int index) {
  const StandardColor* color = std::ranges::find(kStandardColors, index, &StandardColor::index);
  if (color == std::end(kStandardColors)) return std::nullopt;
  if (color->themed) {
    if (const auto themed = app_.getTheme()->getColor(*color->themed)) return themed;
  }
  // These two use the base colour as it is now, so the base has to be reset before them.
  if (index == STOCK_HILITE_COLOR) return uihilitecolor(getBaseColor());
  if (index == STOCK_SHADOW_COLOR) return uishadowcolor(getBaseColor());
  return color->plain;
}

UiColorRef UiStockResources::getStockColor(int index) const {
  const auto found = entries_.find({Kind::kColor, index});
  // The result shares the entry's value and so shows later changes too.
  return found == entries_.end() ? UiColorRef() : UiColorRef::sharing(found->second.value);
}

void UiStockResources::setColor(int index, UiColor color, Source source) {
  Entry* entry = findEntry({Kind::kColor, index});
  // Setting the same colour again records no change and leaves the source as it was.
  if (!entry || entry->value == color) return;
  // The change carries the old colour, since exchange() returns what it replaces.
  stock_changes_.push_front({Kind::kColor, index, std::exchange(entry->value, color)});
  entry->source = std::max(entry->source, source);
}

void UiStockResources::setStockColor(int index, UiColor color) {
  setColor(index, color, Source::kProgram);
}

uint32_t UiStockResources::getStockCustom(int index) const {
  const auto found = entries_.find({Kind::kCustom, index});
  return found == entries_.end() ? 0 : found->second.value;
}

bool UiStockResources::resetResource(UiStockKey key) {
  if (key.kind == Kind::kFont) {
    const std::optional<UiFontDesc> description = getDefaultFontDesc(key.index);
    if (description) setFont(key.index, derived(*description), Source::kDefault);
    return description.has_value();
  }
  const std::optional<uint32_t> value =
      key.kind == Kind::kColor ? getStandardColor(key.index) : getDefaultCustomResource(key.index);
  Entry* entry = findEntry(key);
  if (value && entry) {
    // Goes through setColor() so that the change is recorded; the assignment below it is what
    // stores a custom value.
    if (key.kind == Kind::kColor) setColor(key.index, *value, Source::kDefault);
    entry->value = *value;
    entry->follows_default = true;
  }
  return value.has_value();
}

// In the table's order, what is derived comes after what it is derived from.
void UiStockResources::resetDefaultResources() {
  for (const auto& [key, entry] : entries_) {
    if (entry.follows_default) resetResource(key);
  }
}

void UiStockResources::loadResource(UiStockKey key, Entry& entry, const UiSettings& settings) {
  entry.follows_default = !settings.existingEntry(kUiSettingsSection, entry.name);
  if (entry.follows_default) {
    resetResource(key);
  } else if (key.kind == Kind::kColor) {
    setColor(key.index, settings.readColorEntry(kUiSettingsSection, entry.name), Source::kDefault);
  } else if (key.kind == Kind::kCustom) {
    entry.value = settings.readUnsignedEntry(kUiSettingsSection, entry.name, entry.value);
  } else if (auto font =
                 uiParseFontDesc(settings.readStringEntry(kUiSettingsSection, entry.name))) {
    // With the hint left in, setFont() would drop the stored description and take the default.
    font->hints &= ~FONTHINT_DERIVED;
    setFont(key.index, *font, Source::kDefault);
  }
}

void UiStockResources::loadStockResources(const UiSettings& settings) {
  for (auto& [key, entry] : entries_) {
    // What the program or the command line has set wins over the stored settings.
    if (entry.source == Source::kDefault) loadResource(key, entry, settings);
  }
}

void UiStockResources::saveStockResources(UiSettings& settings) const {
  for (const auto& [key, entry] : entries_) {
    if (entry.source == Source::kCommandLine) continue;
    if (entry.follows_default) {
      if (!settings.existingEntry(kUiSettingsSection, entry.name)) continue;
      // With its entry gone, the next load finds none and lets the resource go on following its
      // default.
      settings.deleteEntry(kUiSettingsSection, entry.name);
    } else if (key.kind == Kind::kColor) {
      settings.writeColorEntry(kUiSettingsSection, entry.name, entry.value);
    } else if (key.kind == Kind::kCustom) {
      settings.writeUnsignedEntry(kUiSettingsSection, entry.name, entry.value);
    } else if (entry.font) {
      // Reached only when the font object exists; a font that was never asked for is not written.
      settings.writeStringEntry(kUiSettingsSection, entry.name,
                                uiUnparseFontDesc(entry.font->getFontDesc()));
    }
  }
}

void uirefreshstockcolor(const UiStockResources& stock, const UiResourceChange& change, int index,
                         UiColor& color) {
  // The alpha value marks a copy of a stock colour. A colour with another alpha is left alone; a
  // marked one gets the new value and the mark again, so that the next change finds it too.
  if (change.kind != Kind::kColor || change.index != index || grAlpha(color) != kUiStockAlpha)
    return;
  color = uiWithAlpha(stock.getStockColor(index), kUiStockAlpha);
}
