#include "imaging/volume/errors.h"
#include "operations/commit/commit.h"
#include "texts/imaging_errors.h"

namespace DaProcessor {

bool HasCatalogueText(const ErrorRef& error) { return resizer::CatalogueTextOf(error) != nullptr; }

String ErrorText(const ErrorRef& error) {
  if (!error) return {};
  if (const char16_t* text = resizer::CatalogueTextOf(error)) return text;
  const String own = error.GetText();
  return own.isEmpty() ? String(texts::kErrorUnknown) : own;
}

}  // namespace DaProcessor
