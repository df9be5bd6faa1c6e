// Hostile XML documents, in either form.
#pragma once

#include "fuzz.h"

namespace fuzz {

// Loads the document; what loads must save in both forms, and each saved form must load again and
// save the same bytes.
void LoadXml(Input input);

}  // namespace fuzz
