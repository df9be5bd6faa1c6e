// Loading and saving XML documents, as UTF-8 text or in the binary form.
//
// The reader knows elements, attributes, the five predefined entities, character references, CDATA,
// comments and processing instructions; a document type is an error. Names are ASCII. White space
// after a start tag, before an end tag and at the ends of an attribute disappears, and every other
// run of it becomes one blank. The writer escapes whatever the reader would change.
#pragma once

#include <memory>

#include "runtime/base/flags.h"
#include "runtime/xml/tag.h"

// Deeper documents are neither loaded nor saved.
inline constexpr int kDeepestXmlNesting = 256;

// Both count from 1. A column counts bytes, with tab stops every eight.
struct XmlPosition {
  int line = 1;
  int column = 1;
};

// Reads either form. After a failure `root` holds what had been read, and `position` tells where a
// text stopped making sense.
bool load_xml_document(std::unique_ptr<CvXMLParser::tag>& root, i_file& file,
                       XmlPosition* position = nullptr);

enum class XmlSaveFlags : uint32_t {
  kNone = 0,
  kIndent = 0x01,  // An element a line. The pieces between children read back with a blank more.
  kByteOrderMark = 0x02,
  kNoDeclaration = 0x04,
  kBinary = 0x08,  // The other flags have no effect.
  kReadable = kIndent | kByteOrderMark,
};
STELVARIN_FLAGS(XmlSaveFlags);

// Writes and flushes; a null root writes nothing. On false the error is in the file. A tree that
// could not be loaded again (half a surrogate pair in a text, say) is refused before any write.
[[nodiscard]] bool save_xml_document(const CvXMLParser::tag* root, o_file& file,
                                     XmlSaveFlags flags);
