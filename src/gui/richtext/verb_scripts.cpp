// Scripts of the layout's own verbs, which show and hide named blocks:
//
//   { hide(intro, details); show(summary); handle(done); }
#include <algorithm>

#include "gui/richtext/text_layout.h"

namespace {

// The result is a view into the caller's text, which must outlive it; text made only of blanks
// comes back empty.
std::u16string_view trimmed(std::u16string_view text) {
  const auto blank = [](char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Reads the body between the first '{' and the first '}' into statements and runs them only after
// the whole body has been read. Without both braces in that order nothing runs and the result is
// empty.
UiString CvTextLayout::runVerbScript(const UiString& script) {
  const std::u16string_view text = script.view();
  const size_t open = text.find(u'{');
  const size_t close = text.find(u'}');
  if (open == text.npos || close == text.npos || close < open) return {};
  std::u16string_view rest = text.substr(open + 1, close - open - 1);
  std::vector<VerbStatement> statements;
  while (!rest.empty()) {
    rest = trimmed(rest);
    size_t paren = rest.npos;
    size_t matching = rest.npos;
    size_t semicolon = rest.npos;
    int depth = 0;
    // One pass looks for the first outer '(', its matching ')' and the first ';' outside
    // parentheses, so a ';' within an argument does not end the statement.
    for (size_t i = 0; i < rest.size(); ++i) {
      const char16_t unit = rest[i];
      if (unit == u'(') {
        if (depth == 0 && paren == rest.npos) paren = i;
        ++depth;
      } else if (unit == u')') {
        if (depth == 1 && matching == rest.npos && paren != rest.npos) matching = i;
        --depth;
      } else if (unit == u';' && depth == 0 && semicolon == rest.npos) {
        semicolon = i;
      }
      if (paren != rest.npos && matching != rest.npos && semicolon != rest.npos) break;
    }
    // A statement that lacks one of the three, such as a last one without its ';', ends the parse,
    // as do trailing blanks; the statements gathered before it still run.
    if (paren == rest.npos || matching == rest.npos || semicolon == rest.npos) break;
    VerbStatement statement;
    statement.verb = UiString(trimmed(rest.substr(0, paren)));
    // The length takes in the closing ')', because the loop below needs it to end the last
    // argument. In "hide(intro, details);" paren is 4 and matching is 19, so 15 units give "intro,
    // details)", cut first at the comma and then at the ')'. An empty list yields one empty
    // argument.
    std::u16string_view arguments = trimmed(rest.substr(paren + 1, matching - paren));
    while (!arguments.empty()) {
      int level = 0;
      size_t cut = arguments.npos;
      for (size_t i = 0; i < arguments.size(); ++i) {
        const char16_t unit = arguments[i];
        if (unit == u'(') ++level;
        if (unit == u')') {
          if (level == 0) {
            cut = i;
            break;
          }
          --level;
        }
        if (unit == u',' && level == 0) {
          cut = i;
          break;
        }
      }
      if (cut == arguments.npos) break;
      statement.arguments.emplace_back(trimmed(arguments.substr(0, cut)));
      arguments = arguments.substr(cut + 1);
    }
    statements.push_back(std::move(statement));
    rest = rest.substr(semicolon + 1);
  }
  return executeVerbs(statements);
}

// Statements take effect in order, so "hide(a); show(a);" leaves the block shown. Unknown verbs
// are passed over, and the last handle with an argument decides the result.
UiString CvTextLayout::executeVerbs(const std::vector<VerbStatement>& statements) {
  UiString result;
  const auto change = [&](TextBlock* block, bool hide) {
    if (!block) return;
    block->flags = hide ? block->flags | BLOCK_HIDDEN : block->flags & ~BLOCK_HIDDEN;
    // The range excludes end_run and is clamped to the existing runs at both ends, so a negative
    // first_run starts at 0.
    const int first = std::max(block->first_run, 0);
    for (int r = first; r < block->end_run && r < std::ssize(runs_); ++r) {
      if (!(runs_[r].flags & RUN_ELEMENT)) continue;
      // An element is found by the start of its run. It is told after the block's flag has been
      // set, even if the block already was in that state.
      const auto found = elements_.find(runs_[r].start);
      if (found == elements_.end()) continue;
      if (hide) {
        found->second->onBlockHidden();
      } else {
        found->second->onBlockShown();
      }
    }
  };
  for (const VerbStatement& statement : statements) {
    const std::u16string_view verb = statement.verb.view();
    if (verb == u"hide" || verb == u"show") {
      for (const UiString& id : statement.arguments) change(namedBlock(id), verb == u"hide");
    } else if (verb == u"hideFamily" || verb == u"showFamily") {
      for (const UiString& part : statement.arguments) {
        for (auto& [id, block] : block_ids_) {
          // The part may stand anywhere in the id: "tip" matches both "tip1" and "oldtip".
          if (id.find(part) != UiString::kNotFound) change(block, verb == u"hideFamily");
        }
      }
    } else if (verb == u"handle" && !statement.arguments.empty()) {
      result = statement.arguments.front();
    }
  }
  return result;
}
