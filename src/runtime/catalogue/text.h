// The texts that the user sees, by number. The numbers come from the headers that the build makes
// of resources/texts: `#include "texts/AREA.h"`, then `CatalogueText(texts::kSomething)`.
#pragma once

#include <cstdint>

struct TextId {
  uint32_t number;
  bool operator==(const TextId&) const = default;
};

// One of the few 8-bit entries: names of code pages, of the locale and the like.
struct AsciiTextId {
  uint32_t number;
};

// The texts end with a NUL and live as long as the process. A number without a text gives "".
const char16_t* CatalogueText(TextId id);
const char* CatalogueText(AsciiTextId id);

// The text that rich text asks for by a key such as "TEXT_MENU_EXIT"; null for an unknown key.
const char16_t* find_catalogue_text(const char* key);
