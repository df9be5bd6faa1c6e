// The application's named fonts and colours. Widgets keep references to them, so the theme, the
// settings, the command line or the program can change one for all. Each change is recorded, and
// announced with SEL_STOCK_CHANGED in the next turn of the event loop.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/base/color.h"
#include "gui/base/font_desc.h"

class UiApp;
class UiFont;
class UiSettings;

// The section of the settings that belongs to the toolkit.
inline constexpr char16_t kUiSettingsSection[] = u"SETTINGS";

enum class UiResourceKind { kFont, kColor, kCustom, kTheme };

// The program may register further indexes.
enum : int {
  STOCK_NORMAL_FONT,
  STOCK_BOLD_FONT,
  STOCK_ITALIC_FONT,
  STOCK_MENU_FONT,
  STOCK_MENU_BOLD_FONT,
  // The normal or the menu font, together with those that are derived from it.
  STOCK_NORMAL_FONTS = 6,
  STOCK_MENU_FONTS,
};
enum : int {
  STOCK_BASE_COLOR,
  STOCK_BORDER_COLOR,
  STOCK_HILITE_COLOR,
  STOCK_SHADOW_COLOR,
  STOCK_BACK_COLOR = 5,
  STOCK_FORE_COLOR,
  STOCK_SELBACK_COLOR,
  STOCK_SELFORE_COLOR,
  STOCK_TIPBACK_COLOR,
  STOCK_TIPFORE_COLOR,
  STOCK_GRAYED_TEXT_COLOR,
};

struct UiStockKey {
  UiResourceKind kind;
  int index;

  friend auto operator<=>(const UiStockKey&, const UiStockKey&) = default;
};

struct UiResourceChange {
  UiResourceKind kind;
  int index = 0;
  UiColor old_color = 0;
  UiFont* font = nullptr;
};
// The newest first.
using UiResourceChanges = std::deque<UiResourceChange>;

// A base of UiApp. Setting an index that is not registered does nothing.
class UiStockResources {
 public:
  // The name is also the key in the settings. The entry starts out following its default.
  UiStockKey registerResourceName(UiResourceKind kind, int index, std::string_view name);
  // Finds the name among all kinds; with `create`, registers it when it is new.
  std::optional<UiStockKey> findStockFont(std::string_view name, bool create = false);
  std::optional<UiStockKey> findStockColor(std::string_view name, bool create = false);
  std::optional<UiStockKey> findStockCustom(std::string_view name, bool create = false);

  // A stock font changes in place, so the pointer stays good. Null for an unknown index.
  UiFont* getStockFont(int index);
  UiFont* getNormalFont() { return getStockFont(STOCK_NORMAL_FONT); }
  void setStockFontDesc(int index, const UiFontDesc& description);
  void setStockFontFrom(int index, const UiFont& font);

  // The reference follows later changes. Black for an unknown index.
  UiColorRef getStockColor(int index) const;
  UiColorRef getBaseColor() const { return getStockColor(STOCK_BASE_COLOR); }
  UiColorRef getBorderColor() const { return getStockColor(STOCK_BORDER_COLOR); }
  UiColorRef getHiliteColor() const { return getStockColor(STOCK_HILITE_COLOR); }
  UiColorRef getShadowColor() const { return getStockColor(STOCK_SHADOW_COLOR); }
  UiColorRef getBackColor() const { return getStockColor(STOCK_BACK_COLOR); }
  UiColorRef getForeColor() const { return getStockColor(STOCK_FORE_COLOR); }
  UiColorRef getSelbackColor() const { return getStockColor(STOCK_SELBACK_COLOR); }
  UiColorRef getSelforeColor() const { return getStockColor(STOCK_SELFORE_COLOR); }
  UiColorRef getTipbackColor() const { return getStockColor(STOCK_TIPBACK_COLOR); }
  UiColorRef getTipforeColor() const { return getStockColor(STOCK_TIPFORE_COLOR); }
  // A colour that followed its default goes back to it at the next change of the video mode.
  void setStockColor(int index, UiColor color);

  uint32_t getStockCustom(int index) const;

  bool isStockFontDefault(int index) const {
    return followsDefault({UiResourceKind::kFont, index});
  }
  bool isStockColorDefault(int index) const {
    return followsDefault({UiResourceKind::kColor, index});
  }
  bool isStockCustomDefault(int index) const {
    return followsDefault({UiResourceKind::kCustom, index});
  }
  // False when there is no default.
  bool resetStockFont(int index) { return resetResource({UiResourceKind::kFont, index}); }
  bool resetStockColor(int index) { return resetResource({UiResourceKind::kColor, index}); }
  bool resetStockCustom(int index) { return resetResource({UiResourceKind::kCustom, index}); }

  // The defaults. A program that registers more indexes overrides these.
  virtual std::optional<UiColor> getStandardColor(int index);
  virtual std::optional<UiFontDesc> getDefaultFontDesc(int index);
  virtual std::optional<uint32_t> getDefaultCustomResource(int /*index*/) { return {}; }

 protected:
  explicit UiStockResources(UiApp& app);
  virtual ~UiStockResources();

  // Like setStockFontDesc, but the settings neither override these fonts nor learn of them.
  void setSessionFonts(const UiFontDesc& description);
  void resetDefaultResources();
  // Leaves alone what the program has set already.
  void loadStockResources(const UiSettings& settings);
  void saveStockResources(UiSettings& settings) const;
  void forEachStockFont(void (UiFont::*action)());

  UiResourceChanges stock_changes_;

 private:
  enum class Source { kDefault, kProgram, kCommandLine };

  struct Entry {
    UiString name;
    std::unique_ptr<UiFont> font;
    uint32_t value = 0;  // the colour or the number
    bool follows_default = true;
    Source source = Source::kDefault;  // the strongest that has set it
  };

  Entry* findEntry(UiStockKey key);
  std::optional<UiStockKey> findName(UiResourceKind kind, std::string_view name, bool create);
  bool followsDefault(UiStockKey key) const;
  bool resetResource(UiStockKey key);
  void loadResource(UiStockKey key, Entry& entry, const UiSettings& settings);
  void setFonts(int index, const UiFontDesc& description, Source source);
  void setFont(int index, UiFontDesc description, Source source);
  void setColor(int index, UiColor color, Source source);

  UiApp& app_;
  std::map<UiStockKey, Entry> entries_;
};

// A plain colour with this alpha stands for a stock colour; uirefreshstockcolor keeps it in step.
inline constexpr unsigned kUiStockAlpha = 0xFE;
void uirefreshstockcolor(const UiStockResources& stock, const UiResourceChange& change, int index,
                         UiColor& color);
