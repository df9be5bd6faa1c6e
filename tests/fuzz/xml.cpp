/*
 * Checks that XML survives a round trip: a document that loads is saved in each form, loaded from
 * those bytes and saved again, and the two saves are compared. Refused input is ignored, but a
 * failure after the first save aborts the run.
 */
#include "xml.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"

namespace fuzz {
namespace {

using Tag = std::unique_ptr<CvXMLParser::tag>;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "XML fault: %s\n", what);
  std::abort();
}

// Empty when the tree is refused.
std::optional<Bytes> Save(const CvXMLParser::tag& root, XmlSaveFlags flags) {
  const auto file = NewMemoryFile();
  if (!save_xml_document(&root, *file, flags)) return std::nullopt;
  Bytes bytes(file->GetSize());
  // Saving moved the file's position, so reading has to start over from the beginning.
  file->SeekSet(0);
  if (file->Read(bytes) != bytes.size()) Fault("the saved document cannot be read back");
  return bytes;
}

Tag Load(ConstByteSpan bytes) {
  const auto file = NewMemoryFile(bytes);
  Tag root;
  if (!load_xml_document(root, *file)) return nullptr;
  return root;
}

}  // namespace

void LoadXml(Input input) {
  const Tag root = Load(input);
  if (!root) return;
  for (const XmlSaveFlags flags : {XmlSaveFlags::kNone, XmlSaveFlags::kBinary}) {
    const std::optional<Bytes> saved = Save(*root, flags);
    // A form may refuse the tree; the other is still tried.
    if (!saved) continue;
    const Tag again = Load(*saved);
    if (!again) Fault("a saved document does not load");
    // Bytes are compared, not trees. A second save that is refused gives an empty optional, which
    // also differs and counts as a fault.
    if (Save(*again, flags) != saved) Fault("a saved document changes when it is saved again");
  }
}

}  // namespace fuzz
