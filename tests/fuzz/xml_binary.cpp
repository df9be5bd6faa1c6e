// The binary form of XML is loaded, saved and loaded again. The input is what follows the magic.
#include "runtime/xml/binary_form.h"
#include "xml.h"

FUZZ_TARGET(xml_binary) {
  Bytes document(kBxmlMagic.begin(), kBxmlMagic.end());
  document.insert(document.end(), input.begin(), input.end());
  fuzz::LoadXml(document);
}
