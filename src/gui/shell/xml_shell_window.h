// A main window whose menus, tool bars and task pane come from the description of the user
// interface:
//
//   <cml:menu name="main_menu">                        a menu bar; nested menus are its titles
//     <cml:menu name="view" title="&Вид">
//       <cml:item verb="toggle_statusbar" title="&Строка состояния\t\tHelp" flags="autohide"/>
//       <separator/>
//       <cml:item standard="toolbar"/>                  the shell's own entry
//   <cml:toolbar name="main_toolbar">                  a set of tool bars
//     <cml:toolbar name="tools" title="Сервис"> <cml:item .../> </cml:toolbar>
//   <cml:taskbar name="main_taskbar">                  the groups of the task pane
//     <cml:taskbar name="tools" title="Сервис"> <cml:item .../> </cml:taskbar>
//
// An item names a verb, which its widget sends to the window's verb processor. Its "title" has
// three parts split by tabs: the label with "&" before its mnemonic, the accelerator text and the
// status-line help. Its icons are `<cml:icon type="small|medium|large" href="file.png"/>`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gui/shell/shell_window.h"
#include "runtime/xml/tag.h"

class UiIcon;
class UiMenuPane;

using CvXMLTag = CvXMLParser::tag;
// Owns the whole tree of one reading of the description.
using CvXMLDocument = std::unique_ptr<CvXMLTag>;

struct CvXMLKeyword {
  std::string_view name;
  uint32_t value;
};

// The item flags of the description.
inline constexpr CvXMLKeyword kShellItemKeywords[] = {
    {"default", ShellItemDesc::kDefault},
    {"autohide", ShellItemDesc::kAutohide},
    {"text_always", ShellItemDesc::kTextAlways},
    {"no_browser", ShellItemDesc::kNoBrowser},
};

// Children without the attribute are passed over; null when none matches.
const CvXMLTag* findTag(const CvXMLTag* parent, std::string_view tag, std::string_view attribute,
                        const UiString& value);
const CvXMLTag* firstTag(const CvXMLTag* parent, std::string_view tag);
UiString attrString(const CvXMLTag* element, std::string_view name, const UiString& otherwise = {});
// The low byte of each unit.
std::string attrText(const CvXMLTag* element, std::string_view name,
                     std::string_view otherwise = {});
uint32_t attrFlags(const CvXMLTag* element, std::string_view name,
                   std::span<const CvXMLKeyword> keywords, uint32_t otherwise = 0);
// A list split at commas, blanks removed; unknown words add nothing.
uint32_t parseKeywords(std::string_view text, std::span<const CvXMLKeyword> keywords);
uint32_t lookupKeyword(std::string_view word, std::span<const CvXMLKeyword> keywords);
// The text up to the next separator, moving `position` past it; empty at the end.
std::string_view nextToken(std::string_view text, size_t& position, char separator);
UiString tagText(const CvXMLTag* element);
ShellItemDesc readItem(const CvXMLTag* item);

// Builds one menu tree into a menu bar or a pane.
class CvXMLCreator {
 public:
  CvXMLCreator(UiApp* app, CvVerbProcessor* verbs) : app_(app), verbs_(verbs) {}
  virtual ~CvXMLCreator() = default;

  virtual UiIcon* loadIcon(const std::string& name, uint32_t options, UiColor transparent);

 protected:
  UiApp* app_;
  CvVerbProcessor* verbs_;
};

class CvXMLMenuCreator : public CvXMLCreator {
 public:
  // `parent` is a menu bar, whose menus become its titles, or a pane, whose menus become cascades.
  static bool create(UiWindow* parent, UiWindow* owner, CvVerbProcessor* verbs,
                     const CvXMLTag* menu);

 private:
  CvXMLMenuCreator(UiWindow* owner, CvVerbProcessor* verbs);

  bool walk(UiWindow* parent, const CvXMLTag* element, bool top);
  static UiMenuPane* paneOf(UiWindow* widget);
  UiMenuPane* newPane();
  UiWindow* addTitle(UiWindow* menubar, const CvXMLTag* element);
  UiWindow* addCascade(UiWindow* parent, const CvXMLTag* element);
  void addCommand(UiWindow* parent, const CvXMLTag* element);
  void addSeparator(UiWindow* parent);
  UiWindow* standard(UiWindow* parent, std::string_view value);
  UiIcon* loadIconOf(const CvXMLTag* element, int size);

  UiWindow* owner_;
};

class CvXMLShellWindow : public CvShellWindow {
  UI_CLASS(CvXMLShellWindow);

 public:
  CvXMLShellWindow(UiApp* app, const UiString& title, uint32_t options,
                   const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
                   int v_spacing = 0);

  // Null when it does not parse, which is said on the standard error stream. Without a stream, a
  // copy of the program's own description.
  CvXMLDocument openDescription(i_file* stream);
  void closeDescription(CvXMLDocument& document) { document.reset(); }
  bool buildMenubar(const CvXMLDocument& document, std::string_view name);
  // Replaces the default menu.
  bool buildDefaultMenu(const CvXMLDocument& document, std::string_view name);
  bool buildToolbars(const CvXMLDocument& document, std::string_view name);
  bool buildTaskbar(const CvXMLDocument& document, std::string_view name);
  virtual CvXMLDocument templateDocument() { return nullptr; }

 protected:
  CvXMLShellWindow() = default;
};
