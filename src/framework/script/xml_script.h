// The writer that a script's Unparse receives. It has a current element, which it does not own.
//
//   CvXMLParser::tag root("backup");
//   if (!XMLScript(&backup_script).UnparseInto(root)) ...
//
//   bool BackupScript::Unparse(XMLScript& writer) {
//     const ScopedElement options(writer, "options");
//     options.Set("compression", level);
#pragma once

#include <memory>
#include <string>

#include "framework/script/script.h"

namespace Processor {

// Without a current element the operations that need one do nothing, and answer null or false.
class XMLScript : public BaseScript {
 public:
  using BaseScript::BaseScript;

  // Makes `element` current, for good, and has this script write itself into it.
  bool UnparseInto(CvXMLParser::tag& element);

  // Appends a child to the current element and makes it current.
  CvXMLParser::tag* BeginElement(std::string name);
  // Makes the element's parent current, and answers it.
  CvXMLParser::tag* EndElement(CvXMLParser::tag* element);
  // Ends the element and takes it out of its parent.
  std::unique_ptr<CvXMLParser::tag> DetachElement(CvXMLParser::tag* element);

  // A null element means the current one. The empty name stands for the element's text.
  void SetValue(CvXMLParser::tag* element, std::string_view name, const String& value);
  // Stores the rest of the file as the element's text.
  [[nodiscard]] bool SetBinary(CvXMLParser::tag* element, i_file& file);

  // Has `script` write itself into a new child, which stays even if the script answers false.
  bool WriteChild(std::string name, Script& script);

  CvXMLParser::tag* CurrentElement() const { return current_; }

 private:
  CvXMLParser::tag* current_ = nullptr;
};

// A new child that is the writer's current element for as long as this object lives.
class ScopedElement {
 public:
  ScopedElement(XMLScript& writer, std::string name)
      : writer_(writer), element_(writer.BeginElement(std::move(name))) {}
  ScopedElement(const ScopedElement&) = delete;
  ScopedElement& operator=(const ScopedElement&) = delete;
  ~ScopedElement() { writer_.EndElement(element_); }

  CvXMLParser::tag* get() const { return element_; }
  void Set(std::string_view name, const String& value) const {
    writer_.SetValue(element_, name, value);
  }
  void SetText(const String& text) const { Set({}, text); }

 private:
  XMLScript& writer_;
  CvXMLParser::tag* const element_;
};

}  // namespace Processor
