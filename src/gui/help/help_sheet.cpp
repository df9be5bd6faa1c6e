/*
 * Turns elements of the help document into rich-text markup by the rules of an XML sheet. The
 * constructor indexes the rules by name, effectiveRule narrows a rule down through its nested
 * switches, and expand fills in the tokens of the rule's texts. appendMarkup ties these together:
 * it walks an element and its children recursively and looks up a rule for each child. The index
 * points into the document that the sheet owns, so neither may be replaced without the other.
 */
#include "gui/help/help_sheet.h"

namespace {

using Element = CvXMLParser::tag;

// A sheet is the product's own data, but a case nested in itself should not run the stack out.
constexpr int kDeepestCase = 64;

const Processor::String* attribute(const Element& element, std::string_view name) {
  return element.FindAttribute(name);
}

// A missing attribute equals nothing, not even an empty value.
bool attributeIs(const Element& element, std::string_view name, std::u16string_view value) {
  const Processor::String* found = attribute(element, name);
  return found && found->View() == value;
}

// Further switches of the same rule are not looked at.
const Element* firstSwitch(const Element& rule) { return rule.FindChild("switch"); }

// The case of the switch that matches the element, or null.
const Element* matchingCase(const Element& choice, const Element& element) {
  // A switch with no "by", or with an unknown one, matches nothing, and the rule that holds it
  // stays in force.
  const Processor::String* by_text = attribute(choice, "by");
  const std::u16string_view by = by_text ? by_text->View() : std::u16string_view();
  const Element* subject = &element;
  bool by_attribute = by == u"attribute";
  if (by == u"owner-attribute") {
    subject = element.parent();
    // The outermost element has no owner whose attribute could be read.
    if (!subject) return nullptr;
    by_attribute = true;
  }
  if (by_attribute) {
    const Processor::String* name = attribute(choice, "name");
    if (!name || name->isEmpty()) return nullptr;
    const Processor::String* value = subject->FindAttribute(name->ToUtf8());
    if (!value || value->isEmpty()) return nullptr;
    // The first option in sheet order wins; its tag name is not checked, only its value.
    for (const Element& option : choice.children()) {
      const Processor::String* wanted = attribute(option, "value");
      if (wanted && *wanted == *value) return &option;
      if (value->View() == u"$empty" && (!wanted || wanted->isEmpty())) return &option;
    }
    return nullptr;
  }
  if (by == u"owner") {
    const Element* owner = element.parent();
    if (!owner) return nullptr;
    // Here the options are compared with the tag name of the parent, not with an attribute.
    const Processor::String owner_name = Processor::String::FromUtf8(owner->name());
    for (const Element& option : choice.children()) {
      const Processor::String* wanted = attribute(option, "value");
      if (wanted && *wanted == owner_name) return &option;
    }
  }
  return nullptr;
}

}  // namespace

HelpSheet::HelpSheet(std::unique_ptr<Element> document) : document_(std::move(document)) {
  if (!document_) return;
  for (const Element& rule : document_->children()) {
    if (rule.name() != "tag") continue;
    const Processor::String* name = attribute(rule, "name");
    // try_emplace keeps the entry already there, so a later rule of the same name has no effect.
    // The stored pointers stay valid as long as document_ does.
    if (name) rules_.try_emplace(name->ToUtf8(), &rule);
  }
}

const Element* HelpSheet::baseRule(std::string_view name) const {
  const auto found = rules_.find(name);
  return found == rules_.end() ? nullptr : found->second;
}

const Element* HelpSheet::effectiveRule(const Element& element) const {
  const Element* rule = baseRule(element.name());
  // Each turn goes one case deeper, and a level without a match keeps the rule reached so far. If
  // the rule's switch picks a case whose own switch finds nothing, that case is the result. After
  // 64 steps the case reached last is used.
  for (int depth = 0; rule && depth < kDeepestCase; ++depth) {
    const Element* choice = firstSwitch(*rule);
    const Element* refined = choice ? matchingCase(*choice, element) : nullptr;
    if (!refined) break;
    rule = refined;
  }
  return rule;
}

// Copies the text and replaces each token between two dollar signs. With an id of "x1", "5$$ for
// $attribute:id$" becomes "5$ for x1".
UiString HelpSheet::expand(const Processor::String& text, const Element& element) {
  UiString out;
  const std::u16string_view view = text.View();
  size_t at = 0;
  while (at < view.size()) {
    const char16_t unit = view[at++];
    if (unit != u'$') {
      out += unit;
      continue;
    }
    std::u16string kind;
    std::u16string argument;
    bool in_argument = false;
    bool closed = false;
    while (at < view.size()) {
      const char16_t inner = view[at++];
      if (inner == u'$') {
        closed = true;
        break;
      }
      if (inner == u':') {
        in_argument = true;  // a further colon is dropped
      } else if (in_argument) {
        argument += inner;
      } else {
        kind += inner;
      }
    }
    // A dollar sign that is never closed ends the output: it and everything after it are left out,
    // so "a$b" gives "a".
    if (!closed) break;
    if (kind.empty()) {
      out += u'$';
    } else if (kind == u"attribute") {
      const Processor::String* value =
          element.FindAttribute(Processor::String(std::u16string_view(argument)).ToUtf8());
      out += value ? UiString(*value) : UiString(argument);
    } else if (kind == u"text") {
      out += UiString(element.text(0));
    } else {
      // An unknown token is replaced by its own name, without the dollar signs.
      out += UiString(kind);
    }
  }
  return out;
}

bool HelpSheet::isTopicRule(const Element* rule) {
  return rule && attributeIs(*rule, "context", u"1");
}

bool HelpSheet::isBlockRule(const Element* rule) {
  return rule && attributeIs(*rule, "block", u"1");
}

UiString HelpSheet::pageMarkup(const Element& element, const Element* rule) const {
  UiString out;
  appendMarkup(out, element, rule);
  return out;
}

void HelpSheet::appendMarkup(UiString& out, const Element& element, const Element* rule) const {
  const Processor::String* id = attribute(element, "id");
  const bool anchored = id && !id->isEmpty();
  if (anchored) out += u"<anchor id=\"" + UiString(*id) + u"\">";
  if (rule) {
    if (const Processor::String* before = attribute(*rule, "before")) {
      out += expand(*before, element);
    }
  }
  // text(0) stands before the first child and text(index + 1) after the child at index. A piece is
  // held back until the next child is known, since a block child trims it.
  std::u16string text(element.text(0).View());
  for (size_t index = 0; index < element.child_count(); ++index) {
    const Element& child = element.child(index);
    const Element* child_rule = effectiveRule(child);
    const bool block = isBlockRule(child_rule);
    // One space on either side of a block is dropped. With p as a block, "a <p>b</p> c" gives "a",
    // the markup of p, then "c"; of two spaces one would remain.
    if (block && text.ends_with(u' ')) text.pop_back();
    out += UiString(text);
    // A child that has no rule or is a topic is skipped with all it contains, but the text around
    // it stays.
    if (child_rule && !isTopicRule(child_rule)) appendMarkup(out, child, child_rule);
    text = element.text(index + 1).View();
    if (block && text.starts_with(u' ')) text.erase(0, 1);
  }
  out += UiString(text);
  if (anchored) out += u"</anchor>";
  if (rule) {
    if (const Processor::String* after = attribute(*rule, "after")) {
      out += expand(*after, element);
    }
  }
}
