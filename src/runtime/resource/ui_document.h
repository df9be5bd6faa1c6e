// The description of the user interface, "stelvar.xml". It is read on first use and then fixed.
// Its `string` elements are the program's named settings.
#pragma once

#include <string_view>

#include "runtime/xml/tag.h"

// Null when the resource is missing. Of a damaged one, the part before the damage.
const CvXMLParser::tag* get_ui_document();

// The text of the first <string name="NAME">, and an attribute of the root. Null when absent.
const Processor::String* find_ui_string(std::string_view name);
const Processor::String* find_ui_attribute(std::string_view name);

// The folder name for the program's own data; empty when the description has none.
Processor::String GetStorageDirName();
