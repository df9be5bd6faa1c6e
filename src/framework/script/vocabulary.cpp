#include "framework/script/vocabulary.h"

#include <algorithm>

#include "framework/text/trace.h"
#include "texts/scripts.h"

namespace Processor {
namespace {

using CvXMLParser::tag;

// Beside the value refusals of the same category.
constexpr int kTraceNameRefused = 2;
// A text out of place is shown only so far: it may be a whole file in Base64.
constexpr size_t kShownTextLength = 40;

std::vector<std::string_view> Split(std::string_view list, char separator) {
  std::vector<std::string_view> words;
  while (!list.empty()) {
    const size_t end = std::min(list.find(separator), list.size());
    if (end != 0) words.push_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return words;
}

// One word of a rule's children: the names that stand for one thing, and whether it repeats.
struct ChildSlot {
  std::vector<std::string_view> names;
  bool repeats = false;
};

std::vector<ChildSlot> SlotsOf(const ElementRule& rule) {
  std::vector<ChildSlot> slots;
  for (std::string_view word : Split(rule.children, ' ')) {
    ChildSlot slot;
    slot.repeats = word.ends_with('*');
    if (slot.repeats) word.remove_suffix(1);
    slot.names = Split(word, '|');
    slots.push_back(std::move(slot));
  }
  return slots;
}

const ElementRule* RuleOf(const Vocabulary& rules, std::string_view name) {
  const auto rule = std::ranges::find(rules.begin() + 1, rules.end(), name, &ElementRule::name);
  return rule == rules.end() ? nullptr : &*rule;
}

String NameList(const std::vector<std::string_view>& names, bool elements) {
  String list;
  for (const std::string_view name : names) {
    if (!list.isEmpty()) list.append(u", ");
    list.append(String(elements ? "<" + std::string(name) + ">" : std::string(name)));
  }
  return list;
}

bool IsBlank(const String& text) {
  return std::ranges::all_of(text.View(), [](char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
  });
}

String ShownText(const String& text) {
  String shown(text);
  shown.trim();
  if (shown.View().size() <= kShownTextLength) return shown;
  return String(shown.View().substr(0, kShownTextLength)).append(u"…");
}

template <typename... Arguments>
ScriptResult Refuse(TextId text, const Arguments&... arguments) {
  trace_format(kTraceError, kTraceScript, kTraceNameRefused, text, arguments...);
  return ScriptResult::kFailed;
}

ScriptResult CheckElement(const tag& element, const ElementRule& rule, const Vocabulary& rules);

ScriptResult CheckAttributes(const tag& element, const ElementRule& rule) {
  const std::vector<std::string_view> allowed = Split(rule.attributes, ' ');
  for (const auto& [name, value] : element.attributes()) {
    if (std::ranges::find(allowed, name) != allowed.end()) continue;
    const String element_name(element.name());
    if (allowed.empty()) return Refuse(texts::kScriptNoAttributes, element_name, String(name));
    return Refuse(texts::kScriptNoSuchAttribute, element_name, String(name),
                  NameList(allowed, false));
  }
  return ScriptResult::kPassed;
}

ScriptResult CheckText(const tag& element, const ElementRule& rule) {
  if (rule.text == TextRule::kRead) return ScriptResult::kPassed;
  for (size_t piece = 0; piece <= element.child_count(); ++piece) {
    if (IsBlank(element.text(piece))) continue;
    return Refuse(texts::kScriptNoText, String(element.name()), ShownText(element.text(piece)));
  }
  return ScriptResult::kPassed;
}

ScriptResult CheckChildren(const tag& element, const ElementRule& rule, const Vocabulary& rules) {
  const std::vector<ChildSlot> slots = SlotsOf(rule);
  // The name that took each slot first.
  std::vector<std::string_view> taken(slots.size());
  const String element_name(element.name());
  for (const tag& child : element.children()) {
    const std::string_view name = child.name();
    const auto slot = std::ranges::find_if(
        slots, [&](const ChildSlot& each) { return std::ranges::count(each.names, name) != 0; });
    if (slot == slots.end()) {
      if (slots.empty()) return Refuse(texts::kScriptNoElements, element_name, String(name));
      std::vector<std::string_view> allowed;
      for (const ChildSlot& each : slots)
        allowed.insert(allowed.end(), each.names.begin(), each.names.end());
      return Refuse(texts::kScriptNoSuchElement, element_name, String(name),
                    NameList(allowed, true));
    }
    std::string_view& first = taken[slot - slots.begin()];
    if (!first.empty() && !slot->repeats) {
      if (first == name) return Refuse(texts::kScriptElementTwice, element_name, String(name));
      return Refuse(texts::kScriptElementsExclusive, element_name, String(first), String(name));
    }
    if (first.empty()) first = name;
    const ElementRule* child_rule = RuleOf(rules, name);
    if (!child_rule) return Refuse(texts::kScriptNoElements, element_name, String(name));
    if (CheckElement(child, *child_rule, rules) == ScriptResult::kFailed) {
      return ScriptResult::kFailed;
    }
  }
  return ScriptResult::kPassed;
}

ScriptResult CheckElement(const tag& element, const ElementRule& rule, const Vocabulary& rules) {
  if (CheckAttributes(element, rule) == ScriptResult::kFailed) return ScriptResult::kFailed;
  if (CheckText(element, rule) == ScriptResult::kFailed) return ScriptResult::kFailed;
  return CheckChildren(element, rule, rules);
}

}  // namespace

Vocabulary JoinRules(std::initializer_list<std::span<const ElementRule>> parts) {
  Vocabulary rules;
  for (const std::span<const ElementRule> part : parts)
    rules.insert(rules.end(), part.begin(), part.end());
  return rules;
}

ScriptResult CheckVocabulary(const tag& root, const Vocabulary& rules) {
  if (rules.empty()) return ScriptResult::kPassed;
  return CheckElement(root, rules.front(), rules);
}

}  // namespace Processor
