// A script reads an object's settings from an XML element and writes them back into one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/xml/tag.h"

namespace Processor {

class XMLScript;

enum class ScriptResult : int32_t {
  kTaken = 0,   // Handled; no other script needs to see it.
  kPassed = 1,  // Not recognised, or left for others to see as well.
  kFailed = 2,  // Stops the reading. What was set before stays set.
};

// The category of the traces about elements that could not be read.
inline constexpr int kTraceScript = 100;

class Script {
 public:
  Script() = default;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  virtual ~Script() = default;

  virtual ScriptResult Process(const CvXMLParser::tag& element) = 0;
  // Writes the settings into the writer's current element.
  virtual bool Unparse(XMLScript& /*writer*/) { return true; }

  // The composed script that this one was given to, or null.
  Script* GetParent() const { return parent_; }

 private:
  friend class BaseScript;

  Script* parent_ = nullptr;
};

// Takes an element as a flat list of names and values.
class PairProcessor : public Script {
 public:
  // Walks the element; see XmlElementWalk.
  ScriptResult Process(const CvXMLParser::tag& element) override;
  // `name` is that of an attribute, or empty for a piece of the element's text.
  virtual ScriptResult ProcessPair(const CvXMLParser::tag& element, std::string_view name,
                                   const String& value) = 0;
};

// Offers the whole element to each of its sub-scripts in turn. It does not own them.
class BaseScript : public Script {
 public:
  explicit BaseScript(Script* script = nullptr) : BaseScript({script}) {}
  explicit BaseScript(std::initializer_list<Script*> scripts);

  // The first answer other than kPassed decides.
  ScriptResult Process(const CvXMLParser::tag& element) override;
  bool Unparse(XMLScript& writer) override;

 private:
  std::vector<Script*> scripts_;
};

// Offers the attributes as pairs, then the pieces of text (the empty ones too) and the children in
// document order; a child goes to the script's Process. kPassed unless one of them fails.
ScriptResult XmlElementWalk(PairProcessor& script, const CvXMLParser::tag& element);

// Has the script process each child. kPassed unless one of them fails.
ScriptResult process_children(Script& script, const CvXMLParser::tag& element);

// Traces that the element could not be read, and answers kFailed.
ScriptResult FailedToParse(const CvXMLParser::tag& element);

// The value as a trace may show it: a password is masked.
String TraceableValue(const CvXMLParser::tag& element, std::string_view name, const String& value);

}  // namespace Processor
