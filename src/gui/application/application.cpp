// The application's life, its named resources, picture caches, help and questions.
#include "gui/application/application.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>

#include "framework/text/trace.h"
#include "gui/application/application_parts.h"
#include "gui/application/keyboard_indicator.h"
#include "gui/application/registry.h"
#include "gui/graphics/keyboard.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/shell.h"
#include "runtime/catalogue/text.h"
#include "runtime/resource/resource.h"

namespace {

UiCorvaneHooks installed_hooks;
std::atomic<UiCorvaneApp*> current_app{nullptr};

struct NamedResource {
  UiResourceKind kind;
  int index;
  const char* name;
};

// A new font or colour needs a row here for its name and one in kDerivedFonts or kStandardColors
// for its default; without the second, the default is left to the toolkit.
constexpr NamedResource kNamedResources[] = {
    {UiResourceKind::kFont, UiCorvaneApp::FONT_HELP_TITLE, "helptitlefont"},
    {UiResourceKind::kFont, UiCorvaneApp::FONT_HELP_TITLE1, "helptitle1font"},
    {UiResourceKind::kFont, UiCorvaneApp::FONT_HELP_TITLE2, "helptitle2font"},
    {UiResourceKind::kFont, UiCorvaneApp::FONT_HELP_FIGURE, "helpfigurefont"},
    {UiResourceKind::kFont, UiCorvaneApp::FONT_CATEGORY_TITLE, "categorytitle"},
    {UiResourceKind::kFont, UiCorvaneApp::FONT_GROUP_TITLE, "grouptitle"},
    {UiResourceKind::kColor, UiCorvaneApp::COLOR_BANNER_GRADIENT1, "bannergradient1"},
    {UiResourceKind::kColor, UiCorvaneApp::COLOR_BANNER_GRADIENT2, "bannergradient2"},
    {UiResourceKind::kColor, UiCorvaneApp::COLOR_BANNER_TITLE, "bannertitle"},
    {UiResourceKind::kColor, UiCorvaneApp::COLOR_BANNER_TEXT, "bannertext"},
};

// How each named font is made from a stock one: size * numerator / denominator, the weight raised
// by 300 (at most to heavy) where `heavier`, and the hint bits or-ed in.
struct DerivedFont {
  int index;
  int from;
  int numerator;
  int denominator;
  bool heavier;
  uint32_t hints;
};

constexpr uint32_t kHelpFontHints = 0x2800;
constexpr DerivedFont kDerivedFonts[] = {
    {UiCorvaneApp::FONT_HELP_TITLE, STOCK_NORMAL_FONT, 2, 1, true, kHelpFontHints},
    {UiCorvaneApp::FONT_HELP_TITLE1, STOCK_NORMAL_FONT, 3, 2, true, kHelpFontHints},
    {UiCorvaneApp::FONT_HELP_TITLE2, STOCK_BOLD_FONT, 5, 4, false, kHelpFontHints},
    {UiCorvaneApp::FONT_HELP_FIGURE, STOCK_NORMAL_FONT, 5, 4, false, kHelpFontHints | 0x1},
    {UiCorvaneApp::FONT_CATEGORY_TITLE, STOCK_NORMAL_FONT, 3, 2, true, kHelpFontHints},
    {UiCorvaneApp::FONT_GROUP_TITLE, STOCK_BOLD_FONT, 5, 4, false, kHelpFontHints},
};
constexpr uint32_t kWeightStep = 300;

struct StandardColor {
  int index;
  UiColor value;
};
constexpr StandardColor kStandardColors[] = {
    {UiCorvaneApp::COLOR_BANNER_GRADIENT1, 0xFFCC6633},
    {UiCorvaneApp::COLOR_BANNER_GRADIENT2, 0xFFA05028},
    {UiCorvaneApp::COLOR_BANNER_TITLE, 0xFFFFFAFA},
    {UiCorvaneApp::COLOR_BANNER_TEXT, 0xFFFFF0F0},
};

// Used when a caller passes 0, so 0 cannot ask for a picture with no options set.
constexpr uint32_t kDefaultImageOptions = 0x18;
constexpr uint32_t kDefaultIconOptions = 0x210;

}  // namespace

void uiSetCorvaneHooks(UiCorvaneHooks hooks) { installed_hooks = std::move(hooks); }

const UiCorvaneHooks& uiCorvaneHooks() { return installed_hooks; }

UI_DEFINE_CLASS(UiCorvaneApp, UiApp, on<&UiCorvaneApp::onChore>(SEL_CHORE, ID_CALL),
                on<&UiCorvaneApp::onBusyTimeout>(SEL_TIMEOUT, ID_BUSY_TIMEOUT));

UiCorvaneApp::UiCorvaneApp(UiString name, UiString vendor, UiDesktopParts parts)
    : UiApp(std::move(name), std::move(vendor), std::move(parts)), gui_thread_(CurrentThreadId()) {
  progress_ = Processor::MakeRef<UiCorvaneAppProgress>(this);
  for (const NamedResource& resource : kNamedResources) {
    registerResourceName(resource.kind, resource.index, resource.name);
  }
  current_app = this;
}

UiCorvaneApp* UiCorvaneApp::instance() { return current_app; }

UiCorvaneApp::~UiCorvaneApp() {
  // Cleared only while it still points here: if B was made after A, destroying A leaves B current.
  // The local copy is needed because a failed exchange writes the pointer it found into it.
  UiCorvaneApp* self = this;
  current_app.compare_exchange_strong(self, nullptr);
  // Windows hand their pictures back as they go, which must find the caches still here.
  deleteRootWindow();
  // It was built with a pointer to this application and may still be referenced elsewhere, so it
  // is detached before this reference goes.
  progress_->detach();
  progress_.reset();
  messenger_.reset();
  if (busy_dialog_) deleteBusyDialog(std::exchange(busy_dialog_, nullptr));
  busy_timer_ = removeTimeout(busy_timer_);
  // The base class is named because this class's own releaseResourceImpl does nothing, which is
  // what keeps cached pictures alive until here; an unqualified call would release none of them.
  for (const auto& [key, image] : images_by_data_) UiApp::releaseResourceImpl(image);
  for (const auto& [key, image] : images_by_name_) UiApp::releaseResourceImpl(image);
  for (const auto& [key, icon] : icons_by_data_) UiApp::releaseResourceImpl(icon);
  for (const auto& [key, icon] : icons_by_name_) UiApp::releaseResourceImpl(icon);
  clearCalls();
  stopWorkers();
}

void UiCorvaneApp::create() {
  UiApp::create();
  if (grGetKeyboard() && grGetKeyboard()->layoutCount() >= 2) {
    auto* indicator = new CvKeyboardIndicator(getRootWindow(), CvKeyboardIndicator::kOptions);
    indicator->raise();
    indicator->create();
    const int width = indicator->getDefaultWidth();
    const int height = indicator->getDefaultHeight(width);
    UiComposite* root = getRootWindow();
    // The bottom right corner: in a root of 1920 by 1080, an indicator of 60 by 20 goes to 1860,
    // 1060.
    indicator->place({root->getWidth() - width, root->getHeight() - height, width, height});
    indicator->show();
  }
  attachServices();
}

void UiCorvaneApp::destroy() {
  detachServices();
  if (busy_dialog_) {
    busy_timer_ = removeTimeout(busy_timer_);
    deleteBusyDialog(std::exchange(busy_dialog_, nullptr));
  }
  UiApp::destroy();
}

int UiCorvaneApp::run() {
  running_ = true;
  return UiApp::run();
}

void UiCorvaneApp::stop(int code) {
  // Set before the toolkit is told, so runOneEvent drops errors raised from here on instead of
  // showing them.
  stopped_ = true;
  UiApp::stop(code);
}

void UiCorvaneApp::runOneEvent() {
  // The try covers a single event, so an error ends that event's handling and not the loop. Only
  // Common::Error is caught; any other exception leaves this method.
  try {
    UiApp::runOneEvent();
  } catch (const Common::Error& error) {
    if (stopped_) return;
    if (const auto& show = installed_hooks.show_error) {
      if (!show(*this, error)) stop(0);
      return;
    }
    // Nobody can show it, so it is noted and the program goes on, as if the user chose Skip.
    std::ostringstream text;
    text << static_cast<const ErrorRef&>(error);
    std::fprintf(stderr, "%s\n", text.str().c_str());
    Processor::trace_error(Processor::kTraceError, error);
  }
}

std::optional<UiColor> UiCorvaneApp::getStandardColor(int index) {
  const StandardColor* color = std::ranges::find(kStandardColors, index, &StandardColor::index);
  if (color != std::end(kStandardColors)) return color->value;
  return UiApp::getStandardColor(index);
}

std::optional<UiFontDesc> UiCorvaneApp::getDefaultFontDesc(int index) {
  const DerivedFont* font = std::ranges::find(kDerivedFonts, index, &DerivedFont::index);
  if (font == std::end(kDerivedFonts)) return UiApp::getDefaultFontDesc(index);
  UiFontDesc description = getStockFont(font->from)->getFontDesc();
  // Multiplied first, because the fraction alone would be cut to a whole number: a size of 100 at
  // 5 / 4 gives 125, where 5 / 4 in integers is 1.
  description.size = description.size * font->numerator / font->denominator;
  if (font->heavier)
    description.weight = std::min(description.weight + kWeightStep, FONTWEIGHT_HEAVY);
  description.hints |= font->hints;
  return description;
}

UiColor UiCorvaneApp::getBannerColor() { return getStockColor(COLOR_BANNER_GRADIENT1); }

std::unique_ptr<UiRegistry> UiCorvaneApp::createRegistry() {
  return std::make_unique<CvRegistry>(getAppName(), getVendorName());
}

// ---- Pictures. Each stays in its cache until the application goes.

UiImage* UiCorvaneApp::getImage(const PictureSource& source, uint32_t options) {
  if (options == 0) options = kDefaultImageOptions;
  // Data wins over a name. The name path loads and builds the image here, the data path leaves
  // that to the toolkit, and both keep the result. The options are not part of either key, so the
  // first call for a picture settles them for later ones.
  if (source.data.empty()) {
    if (source.name.empty()) return nullptr;
    const std::u16string key(source.name.view());
    if (const auto found = images_by_name_.find(key); found != images_by_name_.end())
      return found->second;
    const std::optional<Bytes> bytes = load_resource(source.name.toUtf8());
    // A missing resource is not remembered, so the next call tries to load it again.
    if (!bytes) return nullptr;
    auto* image = new UiPNGImage(this, *bytes, options);
    images_by_name_.emplace(key, image);
    return image;
  }
  // The key is the address of the bytes, not their content: equal bytes at two addresses make two
  // images, and one address must stand for the same picture as long as the application lives.
  if (const auto found = images_by_data_.find(source.data.data()); found != images_by_data_.end())
    return found->second;
  UiImage* image = UiApp::getImage(source, options);
  if (image) images_by_data_.emplace(source.data.data(), image);
  return image;
}

// Works like getImage, with caches of its own. The transparent colour, like the options, counts
// only on the call that makes the icon.
UiIcon* UiCorvaneApp::getIcon(const PictureSource& source, uint32_t options, UiColor transparent) {
  if (options == 0) options = kDefaultIconOptions;
  if (source.data.empty()) {
    if (source.name.empty()) return nullptr;
    const std::u16string key(source.name.view());
    if (const auto found = icons_by_name_.find(key); found != icons_by_name_.end())
      return found->second;
    const std::optional<Bytes> bytes = load_resource(source.name.toUtf8());
    if (!bytes) return nullptr;
    auto* icon = new UiPNGIcon(this, *bytes, transparent, options);
    icons_by_name_.emplace(key, icon);
    return icon;
  }
  if (const auto found = icons_by_data_.find(source.data.data()); found != icons_by_data_.end())
    return found->second;
  UiIcon* icon = UiApp::getIcon(source, options, transparent);
  if (icon) icons_by_data_.emplace(source.data.data(), icon);
  return icon;
}

// ---- Help and questions.

bool UiCorvaneApp::hasHelp() const { return !help_topic_.empty() && help_handler_; }

bool UiCorvaneApp::showHelp(const HelpRequest& request) {
  // A popup goes to the hook alone and needs no help handler.
  if (request.flags & HelpRequest::kPopup) {
    const auto& popup = installed_hooks.show_help_popup;
    return popup && popup(*this, request);
  }
  if (!help_handler_) return false;
  if (request.file.empty() && !request.data) {
    // Copied because the request is const; context and window go along, so a context number alone
    // opens within the application's topic.
    HelpRequest with_topic = request;
    with_topic.file = help_topic_;
    return help_handler_(with_topic);
  }
  return help_handler_(request);
}

bool UiCorvaneApp::handleWindowRequestImpl(const UiWindowRequest& request) {
  // A topic outside 1 to INT32_MAX is no text number, and one whose text is missing or empty has
  // nothing to show; both go on to the window's help below.
  if (request.kind == UiWindowRequest::kContextHelp && request.context_topic > 0 &&
      request.context_topic <= INT32_MAX) {
    // A control's topic is the number of its help text, shown in a popup where it stands.
    const char16_t* text = CatalogueText(TextId{static_cast<uint32_t>(request.context_topic)});
    if (text && *text) {
      const std::u16string_view view(text);
      // The size counts bytes, not characters: a text of 10 UTF-16 units gives 20.
      return showHelp({.flags = HelpRequest::kPopup,
                       .window = request.window,
                       .x = static_cast<int16_t>(request.position.x),
                       .y = static_cast<int16_t>(request.position.y),
                       .data = text,
                       .size = view.size() * sizeof(char16_t)});
    }
  }
  // The help of the window: its own context, or the first that one of its owners gives.
  UiHelpTopic topic = request.kind == UiWindowRequest::kShellHelp ? request.shell_topic : 0;
  UiWindow* shell = request.window ? request.window->getShell() : nullptr;
  // For shell help the request carries the topic itself, so the window is not asked.
  if (request.kind != UiWindowRequest::kShellHelp && shell) {
    topic = command(shell, ID_HELP_TOPIC);
  }
  // Climbs from owner to owner until one gives a topic other than 0. If a dialog gives 0 and the
  // main window that owns it gives 12, help opens at 12; if nobody gives one, 0 remains and opens
  // the root topic.
  for (UiWindow* owner = shell; topic == 0 && owner;) {
    owner = owner->getOwner() ? owner->getOwner()->getShell() : nullptr;
    if (owner) topic = command(owner, ID_HELP_TOPIC);
  }
  // Checked before the cast, which would otherwise cut a larger number down to some other context:
  // 4294967297 would become 1.
  if (topic == UiShell::kNoHelp || topic < 0 || topic > UINT32_MAX) return false;
  return showHelp({.window = request.window, .context = static_cast<uint32_t>(topic)});
}

void UiCorvaneApp::setHelpHandler(UiString topic, std::function<bool(const HelpRequest&)> handler) {
  help_topic_ = std::move(topic);
  help_handler_ = std::move(handler);
}

Processor::AutoRef<Processor::Messenger> UiCorvaneApp::getMessenger() {
  // Made at the first request and then kept, so hooks installed later do not change it. Without a
  // hook, or when the hook gives null, nothing is kept and the next call tries again.
  if (!messenger_) {
    if (const auto& make = installed_hooks.make_messenger) messenger_ = make(*this);
  }
  return messenger_;
}

Processor::MessageFlags UiCorvaneApp::ask(const Processor::MessageRequest& request) {
  const Processor::AutoRef<Processor::Messenger> messenger = getMessenger();
  return messenger ? messenger->Ask(request) : Processor::MessageFlags::kNone;
}
