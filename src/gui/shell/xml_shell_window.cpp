#include "gui/shell/xml_shell_window.h"

#include <cstdio>
#include <functional>

#include "gui/application/collapsible_group.h"
#include "gui/menus/menu_cascade.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "runtime/resource/ui_document.h"
#include "runtime/xml/document.h"

namespace {

constexpr const char* kSizeNames[] = {"small", "medium", "large", "extra"};
constexpr uint32_t kIconOptions = 0x208;
constexpr UiColor kIconTransparent = 0xff000000;

constexpr uint32_t kTitleOptions = MENU_OWNS_PANE;
constexpr uint32_t kCascadeOptions = MENU_OWNS_PANE | MENU_SINGLE_LINE;
constexpr uint32_t kCommandOptions = MENU_SINGLE_LINE;

constexpr CvXMLKeyword kTaskGroupKeywords[] = {{"autohide", 2}};

Processor::String textOf(const UiString& text) { return Processor::String(text.view()); }

// What the menu creator calls a menu's title: the attribute, else the first title child.
UiString menuTitle(const CvXMLTag* element) {
  if (const auto* title = element->FindAttribute("title")) return UiString(*title);
  return tagText(firstTag(element, "title"));
}

// The walk over tool bars and task pane groups: the builder's tag groups the items of one
// container, and a top element only groups containers.
struct ContainerBuilder {
  std::string_view tag;
  std::function<UiWindow*(const CvXMLTag& element)> container;
  std::function<UiWindow*(UiWindow* container, std::string_view value)> standard;
  std::function<void(UiWindow* container, const ShellItemDesc& item)> item;
  bool separators;
  // Whether a nested element with "standard" still gets its own container.
  bool nested_standard;

  bool walk(UiWindow* parent, const CvXMLTag* element, bool top) const {
    if (!element || element->name() != tag) return false;
    UiWindow* container = top ? parent : nullptr;
    if (!top) {
      const auto* kind = element->FindAttribute("standard");
      if (!parent) {
        container =
            kind ? standard(nullptr, attrText(element, "standard")) : this->container(*element);
      } else if (kind && nested_standard) {
        container = standard(parent, attrText(element, "standard"));
      }
    }
    bool last_was_separator = true;
    for (const CvXMLTag& child : element->children()) {
      if (child.name() == tag) {
        if (walk(container, &child, false)) last_was_separator = false;
      } else if (child.name() == "cml:item") {
        if (!container) continue;
        if (child.FindAttribute("standard")) {
          standard(container, attrText(&child, "standard"));
        } else {
          item(container, readItem(&child));
        }
        last_was_separator = false;
      } else if (child.name() == "separator") {
        if (!container || last_was_separator) continue;
        if (separators) item(container, ShellItemDesc());
        last_was_separator = true;
      }
    }
    return true;
  }
};

}  // namespace

// ---- Attributes.

const CvXMLTag* findTag(const CvXMLTag* parent, std::string_view tag, std::string_view attribute,
                        const UiString& value) {
  return parent ? parent->FindChild(tag, attribute, textOf(value)) : nullptr;
}

const CvXMLTag* firstTag(const CvXMLTag* parent, std::string_view tag) {
  return parent ? parent->FindChild(tag) : nullptr;
}

UiString attrString(const CvXMLTag* element, std::string_view name, const UiString& otherwise) {
  const auto* value = element ? element->FindAttribute(name) : nullptr;
  return value ? UiString(*value) : otherwise;
}

std::string attrText(const CvXMLTag* element, std::string_view name, std::string_view otherwise) {
  return element ? element->GetNarrowAttribute(name, otherwise) : std::string(otherwise);
}

uint32_t attrFlags(const CvXMLTag* element, std::string_view name,
                   std::span<const CvXMLKeyword> keywords, uint32_t otherwise) {
  if (!element || !element->FindAttribute(name)) return otherwise;
  return parseKeywords(attrText(element, name), keywords);
}

uint32_t parseKeywords(std::string_view text, std::span<const CvXMLKeyword> keywords) {
  uint32_t flags = 0;
  size_t position = 0;
  while (position < text.size()) {
    const std::string_view piece = nextToken(text, position, ',');
    std::string word;
    for (const char c : piece) {
      if (c != ' ' && c != '\t') word += c;
    }
    flags |= lookupKeyword(word, keywords);
  }
  return flags;
}

uint32_t lookupKeyword(std::string_view word, std::span<const CvXMLKeyword> keywords) {
  for (const CvXMLKeyword& keyword : keywords) {
    if (keyword.name == word) return keyword.value;
  }
  return 0;
}

std::string_view nextToken(std::string_view text, size_t& position, char separator) {
  if (position >= text.size()) {
    position = text.size();
    return {};
  }
  const size_t end = text.find(separator, position);
  const std::string_view token =
      text.substr(position, end == text.npos ? text.npos : end - position);
  position = end == text.npos ? text.size() : end + 1;
  return token;
}

UiString tagText(const CvXMLTag* element) {
  if (!element) return {};
  Processor::String text;
  for (size_t piece = 0; piece <= element->child_count(); ++piece) text += element->text(piece);
  return UiString(text);
}

ShellItemDesc readItem(const CvXMLTag* item) {
  ShellItemDesc desc;
  desc.verb = attrText(item, "verb");
  if (const auto* title = item->FindAttribute("title")) {
    desc.title = UiString(*title);
  } else {
    desc.title = tagText(findTag(item, "title", "type", u"small"));
  }
  desc.desc = attrString(item, "desc");
  desc.help = attrString(item, "help");
  const auto href = [&](const char16_t* size) {
    return attrText(findTag(item, "cml:icon", "type", size), "href");
  };
  desc.icons[ShellItemDesc::kSmall] = href(u"small");
  desc.icons[ShellItemDesc::kMedium] = item->FindChild("cml:icon", "type", u"medium")
                                           ? href(u"medium")
                                           : desc.icons[ShellItemDesc::kSmall];
  desc.icons[ShellItemDesc::kLarge] = item->FindChild("cml:icon", "type", u"large")
                                          ? href(u"large")
                                          : desc.icons[ShellItemDesc::kMedium];
  desc.flags = attrFlags(item, "flags", kShellItemKeywords, 0);
  return desc;
}

// ---- Menus.

UiIcon* CvXMLCreator::loadIcon(const std::string& name, uint32_t options, UiColor transparent) {
  return app_->getIconByName(UiString::fromUtf8(name), options, transparent);
}

CvXMLMenuCreator::CvXMLMenuCreator(UiWindow* owner, CvVerbProcessor* verbs)
    : CvXMLCreator(owner->getApp(), verbs), owner_(owner) {}

bool CvXMLMenuCreator::create(UiWindow* parent, UiWindow* owner, CvVerbProcessor* verbs,
                              const CvXMLTag* menu) {
  if (!parent || !owner || !verbs) return false;
  CvXMLMenuCreator creator(owner, verbs);
  return creator.walk(parent, menu, dynamic_cast<UiMenubar*>(parent) != nullptr);
}

bool CvXMLMenuCreator::walk(UiWindow* parent, const CvXMLTag* element, bool top) {
  if (!element || element->name() != "cml:menu") return false;
  bool last_was_separator = true;
  for (const CvXMLTag& child : element->children()) {
    if (child.name() == "cml:menu") {
      UiWindow* widget = nullptr;
      if (child.FindAttribute("standard")) {
        widget = standard(parent, attrText(&child, "standard"));
      } else {
        widget = top ? addTitle(parent, &child) : addCascade(parent, &child);
      }
      if (widget && walk(widget, &child, false)) last_was_separator = false;
    } else if (child.name() == "cml:item") {
      if (child.FindAttribute("standard")) {
        standard(parent, attrText(&child, "standard"));
      } else {
        addCommand(parent, &child);
      }
      last_was_separator = false;
    } else if (child.name() == "separator") {
      if (!last_was_separator) addSeparator(parent);
      last_was_separator = true;
    }
  }
  return true;
}

UiMenuPane* CvXMLMenuCreator::paneOf(UiWindow* widget) {
  if (auto* opener = dynamic_cast<UiMenuOpener*>(widget)) {
    return dynamic_cast<UiMenuPane*>(opener->getMenu());
  }
  return dynamic_cast<UiMenuPane*>(widget);
}

UiMenuPane* CvXMLMenuCreator::newPane() { return new UiMenuPane(owner_, 0); }

UiWindow* CvXMLMenuCreator::addTitle(UiWindow* menubar, const CvXMLTag* element) {
  auto* bar = dynamic_cast<UiComposite*>(menubar);
  if (!bar) return nullptr;
  UiMenuPane* pane = newPane();
  new UiMenuTitle(bar, menuTitle(element), nullptr, pane, kTitleOptions);
  return pane;
}

UiWindow* CvXMLMenuCreator::addCascade(UiWindow* parent, const CvXMLTag* element) {
  UiMenuPane* parent_pane = paneOf(parent);
  if (!parent_pane) return nullptr;
  UiMenuPane* pane = newPane();
  new UiMenuCascade(parent_pane, menuTitle(element), loadIconOf(element, 0), pane, kCascadeOptions);
  return pane;
}

void CvXMLMenuCreator::addCommand(UiWindow* parent, const CvXMLTag* element) {
  UiMenuPane* pane = paneOf(parent);
  if (!pane) return;
  const Processor::VerbId id = verbs_->GetVerbId(attrText(element, "verb"));
  const uint32_t flags = attrFlags(element, "flags", kShellItemKeywords, 0);
  uint32_t options = kCommandOptions;
  if (flags & ShellItemDesc::kDefault) options |= MENU_DEFAULT;
  if (flags & ShellItemDesc::kAutohide) options |= MENU_HIDE_DISABLED;
  auto* command = new UiMenuCommand(pane, menuTitle(element), loadIconOf(element, 0),
                                    verbs_->getCore(), id, options);
  const UiString help = attrString(element, "help");
  command->setHelpText(help);
  command->setTipText(attrString(element, "tip", help));
  UiObject* target = nullptr;
  UiMessageId message = 0;
  // An unbound verb changes only when the window says so, so the command waits to be told.
  if (!(flags & ShellItemDesc::kNoBrowser) && !verbs_->findBinding(id, target, message)) {
    command->enableChangeUpdates();
  }
}

void CvXMLMenuCreator::addSeparator(UiWindow* parent) {
  UiMenuPane* pane = paneOf(parent);
  if (pane && pane->getFirst()) new UiMenuSeparator(pane, 0);
}

UiWindow* CvXMLMenuCreator::standard(UiWindow* parent, std::string_view value) {
  auto* window = dynamic_cast<CvShellWindow*>(owner_);
  if (!window) return nullptr;
  if (value == "toolbar") {
    window->addStandardMenuEntry(parent, CvShellWindow::ENTRY_TOOLBARS);
    return parent;
  }
  if (value == "iconview") {
    window->addStandardMenuEntry(parent, CvShellWindow::ENTRY_ICON_VIEW);
    return parent;
  }
  return nullptr;
}

UiIcon* CvXMLMenuCreator::loadIconOf(const CvXMLTag* element, int size) {
  const std::string name =
      attrText(findTag(element, "cml:icon", "type", UiString::fromUtf8(kSizeNames[size])), "href");
  return name.empty() ? nullptr : loadIcon(name, kIconOptions, kIconTransparent);
}

// ---- The window.

UI_DEFINE_CLASS(CvXMLShellWindow, CvShellWindow);

CvXMLShellWindow::CvXMLShellWindow(UiApp* app, const UiString& title, uint32_t options,
                                   const UiRectangle& bounds, const UiPadding& padding,
                                   int h_spacing, int v_spacing)
    : CvShellWindow(app, title, nullptr, nullptr, options, bounds, padding, h_spacing, v_spacing) {}

CvXMLDocument CvXMLShellWindow::openDescription(i_file* stream) {
  if (!stream) return CvXMLTag::Clone(get_ui_document());
  CvXMLDocument document;
  XmlPosition position;
  if (!load_xml_document(document, *stream, &position)) {
    std::fprintf(stderr, "Filed to read resource from line %d column%d", position.line,
                 position.column);
    std::fflush(stderr);
    return nullptr;
  }
  return document;
}

bool CvXMLShellWindow::buildMenubar(const CvXMLDocument& document, std::string_view name) {
  const CvXMLTag* menu = findTag(document.get(), "cml:menu", "name", UiString::fromUtf8(name));
  if (!menu) return false;
  UiMenubar* menubar = getMenubar();
  return menubar && CvXMLMenuCreator::create(menubar, this, getVerbProcessor(), menu);
}

bool CvXMLShellWindow::buildDefaultMenu(const CvXMLDocument& document, std::string_view name) {
  const CvXMLTag* menu = findTag(document.get(), "cml:menu", "name", UiString::fromUtf8(name));
  if (!menu) return false;
  return CvXMLMenuCreator::create(newDefaultMenu(), this, getVerbProcessor(), menu);
}

bool CvXMLShellWindow::buildToolbars(const CvXMLDocument& document, std::string_view name) {
  const CvXMLTag* bars = findTag(document.get(), "cml:toolbar", "name", UiString::fromUtf8(name));
  if (!bars) return false;
  const ContainerBuilder builder{
      .tag = "cml:toolbar",
      .container = [&](const CvXMLTag& element) -> UiWindow* {
        return addToolbar(attrString(&element, "title"), attrString(&element, "name"));
      },
      .standard = [](UiWindow*, std::string_view) -> UiWindow* { return nullptr; },
      .item =
          [&](UiWindow* container, const ShellItemDesc& item) {
            addToolbarItem(static_cast<UiToolbar*>(container), item);
          },
      .separators = true,
      .nested_standard = false,
  };
  return builder.walk(nullptr, bars, true);
}

bool CvXMLShellWindow::buildTaskbar(const CvXMLDocument& document, std::string_view name) {
  const CvXMLTag* pane = findTag(document.get(), "cml:taskbar", "name", UiString::fromUtf8(name));
  if (!pane) return false;
  const ContainerBuilder builder{
      .tag = "cml:taskbar",
      .container = [&](const CvXMLTag& element) -> UiWindow* {
        return addTaskGroup(attrString(&element, "title"), attrString(&element, "name"),
                            attrFlags(&element, "flags", kTaskGroupKeywords, 0));
      },
      .standard = [&](UiWindow*, std::string_view value) -> UiWindow* {
        return value == "details" ? addPreviewGroup() : nullptr;
      },
      .item =
          [&](UiWindow* container, const ShellItemDesc& item) {
            addTaskItem(static_cast<CvGroupBox*>(container), item);
          },
      .separators = false,
      .nested_standard = true,
  };
  return builder.walk(nullptr, pane, true);
}
