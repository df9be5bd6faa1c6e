// The names that a script may hold. A misspelt attribute or element, read as nothing, would have a
// run do something else than was asked (a full backup for a mistyped incremental one), so a script
// is held to its vocabulary before it is read, and refused with the first name that it does not
// take:
//
//   constexpr ElementRule kRules[] = {
//       {"backup", "", "archive source* options|target"},   // the root comes first
//       {"options", "compression split", "filtering"},
//       {"file", "username password", "", TextRule::kRead},
//   };
//
// Names are separated by blanks. A child marked with "*" may stand more than once; children joined
// by "|" stand for one thing, so at most one of them may be given. Every other child may stand
// once.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "framework/script/script.h"

namespace Processor {

enum class TextRule {
  kNone,  // Only blanks may stand between its children.
  kRead,
};

struct ElementRule {
  std::string_view name;
  std::string_view attributes;
  std::string_view children;
  TextRule text = TextRule::kNone;
};

// The rule of an element that holds a text, such as a path or a word, and the attributes named.
constexpr ElementRule TextElement(std::string_view name, std::string_view attributes = {}) {
  return {name, attributes, {}, TextRule::kRead};
}

// One rule per element name. The rules of one script are often put together from those of its
// parts, so they are held as a list.
using Vocabulary = std::vector<ElementRule>;

Vocabulary JoinRules(std::initializer_list<std::span<const ElementRule>> parts);

// kPassed when `root` and everything in it keep to `rules`, whose first rule is that of the root
// (its name is not compared). Otherwise traces for the user, at the error level, one line that
// names the first name out of place and the names allowed there, and answers kFailed.
ScriptResult CheckVocabulary(const CvXMLParser::tag& root, const Vocabulary& rules);

}  // namespace Processor
