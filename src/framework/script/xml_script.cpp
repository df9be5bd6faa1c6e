#include "framework/script/xml_script.h"

using CvXMLParser::tag;

namespace Processor {

bool XMLScript::UnparseInto(tag& element) {
  current_ = &element;
  return Unparse(*this);
}

tag* XMLScript::BeginElement(std::string name) {
  if (current_) current_ = &current_->AppendChild(std::move(name));
  return current_;
}

tag* XMLScript::EndElement(tag* element) {
  if (element) current_ = element->parent();
  return current_;
}

std::unique_ptr<tag> XMLScript::DetachElement(tag* element) {
  tag* parent = EndElement(element);
  return parent ? parent->RemoveChild(element) : nullptr;
}

void XMLScript::SetValue(tag* element, std::string_view name, const String& value) {
  if (!element) element = current_;
  if (!element) return;
  if (name.empty()) {
    element->text() = value;
  } else {
    element->SetAttribute(std::string(name), value);
  }
}

bool XMLScript::SetBinary(tag* element, i_file& file) {
  if (!element) element = current_;
  return element && element->SetBinary(file);
}

bool XMLScript::WriteChild(std::string name, Script& script) {
  const ScopedElement child(*this, std::move(name));
  return child.get() && script.Unparse(*this);
}

}  // namespace Processor
