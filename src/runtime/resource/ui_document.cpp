#include "runtime/resource/ui_document.h"

#include "runtime/resource/resource.h"
#include "runtime/scheduler/once.h"
#include "runtime/xml/document.h"

using CvXMLParser::tag;
using Processor::String;

namespace {

std::unique_ptr<tag> LoadDocument() {
  std::unique_ptr<tag> root;
  if (const auto file = OpenResource("stelvar.xml")) load_xml_document(root, *file);
  return root;
}

}  // namespace

const tag* get_ui_document() {
  static constinit Lazy<std::unique_ptr<tag>> document;
  return document.Get(LoadDocument).get();
}

const String* find_ui_string(std::string_view name) {
  const tag* root = get_ui_document();
  const tag* element = root ? root->FindChild("string", "name", String(name)) : nullptr;
  return element ? &element->text() : nullptr;
}

const String* find_ui_attribute(std::string_view name) {
  const tag* root = get_ui_document();
  return root ? root->FindAttribute(name) : nullptr;
}

String GetStorageDirName() {
  const String* name = find_ui_string("storage_dir_name");
  return name ? *name : String();
}
