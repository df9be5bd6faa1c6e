// XML text is loaded, saved and loaded again.
#include "xml.h"

FUZZ_TARGET(xml_text) { fuzz::LoadXml(input); }
