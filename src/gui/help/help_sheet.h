// The transformation sheet of the help: how each element of the help document becomes rich-text
// markup, and which elements are topics. The sheet is an XML document whose root holds "tag"
// rules:
//
//   <tag name="section" context="1" title="title" block="1" before="..." after="...">
//     <switch by="attribute|owner-attribute|owner" name="role">
//       <case value="para" block="1" before="..." after="..."> [a switch of its own] </case>
//     </switch>
//   </tag>
//
// The first "tag" of an element's name is its rule. A case that matches replaces the rule
// completely, and is refined by its own switch in turn. "before" and "after" are markup in which
// "$attribute:NAME$" is the element's attribute (or NAME when it has none), "$text$" its first
// piece of text, and "$$" a dollar sign.
//
// A help page is the markup of one topic: its content and that of every element inside it that has
// a rule and is no topic of its own, each between its rule's texts. Nothing is escaped: the
// document's text and ids go into the markup as they stand.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gui/base/string.h"
#include "runtime/xml/tag.h"

class HelpSheet {
 public:
  using Element = CvXMLParser::tag;

  // An empty sheet has no rules: no element is a topic, and pages hold text only.
  HelpSheet() = default;
  explicit HelpSheet(std::unique_ptr<Element> document);

  bool empty() const { return rules_.empty(); }
  // The first "tag" of that name, its switches not looked at; null when there is none.
  const Element* baseRule(std::string_view name) const;
  // The rule that applies to the element; null when it has none.
  const Element* effectiveRule(const Element& element) const;

  // The rule texts with their tokens replaced for the element.
  static UiString expand(const Processor::String& text, const Element& element);
  // Whether a rule makes its element a topic, or a block.
  static bool isTopicRule(const Element* rule);
  static bool isBlockRule(const Element* rule);

  // The markup of an element under a rule, without the root tag of a text.
  UiString pageMarkup(const Element& element, const Element* rule) const;

 private:
  void appendMarkup(UiString& out, const Element& element, const Element* rule) const;

  std::unique_ptr<Element> document_;
  std::map<std::string, const Element*, std::less<>> rules_;
};
