// The command line, the settings, and opening and changing the display.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/base/report.h"
#include "gui/base/settings.h"
#include "gui/graphics/graphics.h"
#include "gui/graphics/screen.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/theme.h"
#include "platform/process.h"

namespace {

constexpr uint32_t kDefaultMaxColors = 125;
constexpr int kDeepestPlainMode = 8;
constexpr UiDisplayMode kFallbackModes[] = {{640, 480, 8}, {640, 480, 4}};

struct Preference {
  const char16_t* key;
  int fallback;
};
// In the order of UiPreference.
constexpr Preference kPreferences[] = {
    {u"typingspeed", 800}, {u"clickspeed", 400}, {u"scrollspeed", 80}, {u"scrolldelay", 600},
    {u"blinkspeed", 500},  {u"animspeed", 1},    {u"menupause", 400},  {u"tippause", 800},
    {u"tiptime", 3000},    {u"dragdelta", 6},    {u"wheellines", 1},
};
static_assert(std::size(kPreferences) == static_cast<size_t>(UiPreference::kCount));

constexpr char kFontSyntax[] = R"(Error: invalid argument for -fn
  Syntax: -fn face [size] [weight] [slant] [encoding] [setwidth] [flags].
  Where:
     face   - font face name ("Helvetica" for example)
     weight:
         0 - Don't care,
       100 - thin
       200 - extra light
       300 - light
       400 - normal
       500 - regular
       600 - medium
       700 - demibold
       800 - bold
       900 - havy
     slant:
       0 - Don't care,
       1 - regular,
       2 - italic,
       3 - oblique,
       4 - reverse italic,
       5 - reverse oblique.
     encoding:
       0    - Default
       1-16 - ISO-8859-1 .. ISO-8859-16
       17   - KIO8
       18   - KIO8-R
       19   - KIO8-U
       20   - KIO8-Unified
       21   - Unicode
     setwidth:
        0 - Don't care about set width
       10 - Ultra condensed printing
       20 - Extra condensed
       30 - Condensed
       40 - Semi-condensed
       50 - Normal printing
       60 - Semi expanded
       70 - Expanded
       90 - Ultra expanded
     flags:
        0 - Don't care
)";

[[noreturn]] void refuse(const std::string& message) {
  uiwarn("%s", message.c_str());
  platform::EndProgram(EXIT_FAILURE);
}

// Reads the values of the toolkit's options. Whatever is wrong with one ends the program.
class OptionReader {
 public:
  OptionReader(std::span<char*> arguments, std::string class_name)
      : rest_(arguments), class_name_(std::move(class_name)) {}

  bool done() const { return rest_.empty(); }
  char* take() { return std::exchange(rest_, rest_.subspan(1)).front(); }

  int traceLevel() {
    if (done()) refuse("Error: missing argument for -tracelevel.\n");
    int level = 0;
    if (std::sscanf(take(), "%d", &level) != 1) refuse("Error: expected trace level number.\n");
    return level;
  }

  UiFontDesc font() {
    constexpr int kDefaultPoints = 14;
    constexpr int kSmallestTenths = 80;  // anything less is meant in points
    std::string words;
    while (!done() && rest_.front()[0] != '-') words += std::string(take()) + ' ';
    std::optional<UiFontDesc> font = uiParseFontDesc(UiString::fromUtf8(words));
    if (!font) refuse(kFontSyntax);
    if (font->size == 0) font->size = kDefaultPoints;
    if (font->size < kSmallestTenths) font->size *= UiFontDesc::kUnitsPerPoint;
    if (font->weight == 0) font->weight = FONTWEIGHT_NORMAL;
    if (font->slant == 0) font->slant = FONTSLANT_REGULAR;
    return *font;
  }

  UiDisplayMode videoMode() {
    UiDisplayMode mode;
    if (std::sscanf(valueOf("-video"), "%dx%dx%d@%d", &mode.width, &mode.height, &mode.depth,
                    &mode.refresh) < 3) {
      expected("video mode such as 640x480x8 or 640x480x8@60");
    }
    return mode;
  }

  uint32_t maxColors() {
    uint32_t count = 0;
    if (std::sscanf(valueOf("-maxcolors"), "%u", &count) != 1 || count <= 2) {
      expected("number of colors > 2");
    }
    return count;
  }

  // 0 leaves the choice to the screen's depth, 1 is the built-in theme, the rest the plain one.
  std::optional<bool> wantsTheme() {
    uint32_t choice = 0;
    if (std::sscanf(valueOf("-theme"), "%u", &choice) != 1) expected("number of theme");
    if (choice == 0) return std::nullopt;
    return choice == 1;
  }

 private:
  const char* valueOf(const std::string& option) {
    if (done()) refuse(class_name_ + ":init: missing argument for " + option + ".\n");
    return take();
  }
  [[noreturn]] void expected(const std::string& what) {
    refuse(class_name_ + "::init: expected " + what + ".\n");
  }

  std::span<char*> rest_;
  const std::string class_name_;
};

bool startGraphics(const UiDisplayMode& mode) {
  return grInit(mode.width, mode.height, mode.depth, mode.refresh);
}

}  // namespace

struct UiApp::Options {
  bool read_registry = true;
  std::optional<uint32_t> max_colors;
};

void UiApp::init(int& argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  const Options options = takeOptions(argc, argv);
  openDisplay();
  readSettings(options);
}

UiApp::Options UiApp::takeOptions(int& argc, char** argv) {
  Options options;
  if (argc < 1) return options;
  OptionReader reader({argv + 1, argv + argc}, getClassName());
  int kept = 1;
  while (!reader.done()) {
    char* argument = reader.take();
    const std::string_view name = argument;
    if (name == "-defaults") {
      options.read_registry = false;
    } else if (name == "-tracelevel") {
      traceLevel = reader.traceLevel();
    } else if (name == "-fn") {
      setSessionFonts(reader.font());
    } else if (name == "-video") {
      mode_ = reader.videoMode();
    } else if (name == "-maxcolors") {
      options.max_colors = reader.maxColors();
    } else if (name == "-theme") {
      wants_theme_ = reader.wantsTheme();
    } else {
      argv[kept++] = argument;
    }
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;
  return options;
}

void UiApp::resetPreferences() {
  std::ranges::transform(kPreferences, preferences_.begin(), &Preference::fallback);
}

void UiApp::readSettings(const Options& options) {
  registry_ = createRegistry();
  if (options.read_registry) registry_->read();
  for (size_t i = 0; i < preferences_.size(); ++i) {
    preferences_[i] =
        registry_->readIntEntry(kUiSettingsSection, kPreferences[i].key, preferences_[i]);
  }
  loadStockResources(*registry_);
  root_->getVisual()->setMaxColors(options.max_colors.value_or(
      registry_->readUnsignedEntry(kUiSettingsSection, u"maxcolors", kDefaultMaxColors)));
}

void UiApp::setPreference(UiPreference which, int value) {
  const int index = static_cast<int>(which);
  preferences_[index] = value;
  if (registry_) registry_->writeIntEntry(kUiSettingsSection, kPreferences[index].key, value);
}

void UiApp::openDisplay() {
  if (display_open_) return;
  bool started = startGraphics(mode_);
  for (const UiDisplayMode& fallback : kFallbackModes) {
    if (started) break;
    mode_ = {fallback.width, fallback.height, fallback.depth, mode_.refresh};
    started = startGraphics(mode_);
  }
  if (!started) {
    uifatal("%s: unable to set video mode %dx%dx%d\n", getClassName(), mode_.width, mode_.height,
            mode_.depth);
  }
  grSetEventCallback([this](const GrInputEvent& event) { dispatchEvent(event); });
  if (!uiBranding.mini_icon.empty())
    mini_icon_ = getIconFromData(uiBranding.mini_icon, IMAGE_ALPHA);
  displayModeChanged();
  display_open_ = true;
}

void UiApp::closeDisplay() {
  if (std::exchange(display_open_, false)) grShutdown();
}

// Even a refused mode has been tried: the pointer has lost its cursor, and the old mode may have
// given way to the last resort.
bool UiApp::setVideoMode(const UiDisplayMode& mode) {
  if (!display_open_) return false;
  UiDisplayMode tried = mode;
  const bool accepted = grSetVideoMode(tried.width, tried.height, tried.depth, tried.refresh);
  const GrRect& screen = grScreenRect();
  const UiDisplayMode now{screen.width(), screen.height(), grScreenDepth(),
                          accepted ? mode.refresh : mode_.refresh};
  if (std::exchange(mode_, now) != now || accepted) {
    displayModeChanged();
  } else {
    beginWaitCursor();
    endWaitCursor();
  }
  return accepted;
}

bool UiApp::isModeSupported(const UiDisplayMode& mode) const {
  return grRefreshSupported(mode.width, mode.height, mode.refresh);
}

bool UiApp::hasCapability(UiDisplayCapability capability) const {
  return capability == DISPLAY_MODE_SWITCH || (capability == DISPLAY_MONITOR_DATA && grReadEdid());
}

void UiApp::displayModeChanged() {
  if (display_open_) {
    default_visual_->destroy();
    default_visual_->create();
  }
  for (UiCursor* cursor : cursors_) {
    if (!cursor->isCreated()) continue;
    cursor->destroy();
    cursor->create();
  }
  if (display_open_) beginWaitCursor();
  createTheme();
  if (display_open_) theme_->create();
  send(root_.get(), SEL_DISPLAY_CHANGED, 0, &mode_);
  resetDefaultResources();
  root_->resize(mode_.width, mode_.height);
  if (display_open_) endWaitCursor();
}

void UiApp::createTheme() {
  if (theme_) theme_->destroy();
  theme_.reset();
  themed_ = parts_.make_theme && wants_theme_.value_or(mode_.depth > kDeepestPlainMode);
  theme_ = themed_ ? parts_.make_theme(this) : std::make_unique<UiTheme>();
  stock_changes_.push_front({UiResourceKind::kTheme});
}

void UiApp::forEachCursorAndVisual(void (UiId::*action)()) {
  for (UiId* visual : {default_visual_, &mono_visual_}) (visual->*action)();
  for (UiId* cursor : cursors_) (cursor->*action)();
}

void UiApp::create() {
  if (!display_open_) return;
  forEachCursorAndVisual(&UiId::create);
  forEachStockFont(&UiFont::create);
  theme_->create();
  root_->create();
  if (mini_icon_) mini_icon_->create();
}

void UiApp::detach() {
  if (root_) root_->detach();
  forEachStockFont(&UiFont::detach);
  forEachCursorAndVisual(&UiId::detach);
}

void UiApp::destroy() {
  if (root_) root_->destroy();
  if (mini_icon_) releaseResource(std::exchange(mini_icon_, nullptr));
  theme_->destroy();
  forEachStockFont(&UiFont::destroy);
  forEachCursorAndVisual(&UiId::destroy);
  if (!registry_) return;
  saveStockResources(*registry_);
  registry_->write();
  registry_->clear();
}
