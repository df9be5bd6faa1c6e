// The binary form of an XML document. A varint holds 7 bits a byte, lowest first, with bit 7 set
// in every byte but the last.
//
//   file:     "BXML" | version 1 | 1 | element
//   element:  name | attribute count (one byte) | {name, text} ... | piece count (varint) |
//             text | {element, text} ...
//   name:     id (varint), and at the first use of the id: length (varint) | bytes
//   text:     length (varint) | bytes as Utf16ToUtf8 writes them
#pragma once

#include <memory>
#include <string_view>

#include "runtime/xml/tag.h"

inline constexpr std::string_view kBxmlMagic = "BXML";

// Starts behind the magic, and reads nothing beyond the document.
bool read_bxml_document(std::unique_ptr<CvXMLParser::tag>& root, i_file& file);
bool write_bxml_document(const CvXMLParser::tag& root, o_file& file);
