/*
 * Carries an XML element through a tree of scripts. BaseScript offers it to its sub-scripts until
 * one takes it or fails, while a PairProcessor has XmlElementWalk break it into pairs and send the
 * children back through Process. A failure ends the walk, and both of them trace it on its way up.
 */
#include "framework/script/script.h"

#include <algorithm>

#include "framework/text/trace.h"

using CvXMLParser::tag;

namespace Processor {
namespace {

constexpr std::string_view kPassword = "password";

template <typename... Arguments>
ScriptResult Fail(const char* pattern, const Arguments&... arguments) {
  trace_format(kTraceDebug, kTraceScript, 0, pattern, arguments...);
  return ScriptResult::kFailed;
}

}  // namespace

ScriptResult PairProcessor::Process(const tag& element) { return XmlElementWalk(*this, element); }

BaseScript::BaseScript(std::initializer_list<Script*> scripts) {
  for (Script* script : scripts) {
    // Null is what the default constructor passes, and a script listed twice would be offered the
    // same element twice.
    if (!script || std::ranges::count(scripts_, script) != 0) continue;
    scripts_.push_back(script);
    script->parent_ = this;
  }
}

ScriptResult BaseScript::Process(const tag& element) {
  for (Script* script : scripts_) {
    const ScriptResult result = script->Process(element);
    if (result == ScriptResult::kFailed) return FailedToParse(element);
    if (result == ScriptResult::kTaken) return result;
  }
  return ScriptResult::kPassed;
}

bool BaseScript::Unparse(XMLScript& writer) {
  // Stops at the first sub-script that fails; the later ones then write nothing.
  return std::ranges::all_of(scripts_, [&](Script* script) { return script->Unparse(writer); });
}

ScriptResult XmlElementWalk(PairProcessor& script, const tag& element) {
  for (const auto& [name, value] : element.attributes()) {
    if (script.ProcessPair(element, name, value) == ScriptResult::kFailed) {
      return Fail(R"(Failed to parse attribute: {0}:{1} "{2}")", element.name(), name,
                  TraceableValue(element, name, value));
    }
  }
  // There is one piece of text more than there are children: with two children the order is text
  // 0, child 0, text 1, child 1, text 2, and the return comes before a third child is asked for.
  for (size_t index = 0;; ++index) {
    const String& piece = element.text(index);
    if (script.ProcessPair(element, {}, piece) == ScriptResult::kFailed) {
      return Fail(R"(Failed to parse text: {0} "{1}")", element.name(),
                  TraceableValue(element, {}, piece));
    }
    if (index == element.child_count()) return ScriptResult::kPassed;
    if (script.Process(element.child(index)) == ScriptResult::kFailed) {
      return FailedToParse(element);
    }
  }
}

ScriptResult process_children(Script& script, const tag& element) {
  for (const tag& child : element.children()) {
    if (script.Process(child) == ScriptResult::kFailed) return ScriptResult::kFailed;
  }
  return ScriptResult::kPassed;
}

ScriptResult FailedToParse(const tag& element) {
  return Fail("Failed to parse tag: {0}", element.name());
}

String TraceableValue(const tag& element, std::string_view name, const String& value) {
  // An element named password hides its attributes as well as its text.
  return element.name() == kPassword || name == kPassword ? String(u"***") : value;
}

}  // namespace Processor
