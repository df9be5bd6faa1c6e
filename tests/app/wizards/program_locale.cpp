// The wizards' tests see numbers and sizes as the program shows them: its start-up takes the
// locale that the catalogue names, where a size reads "7,813 Мб", not "7.813 Мб".
#include <gtest/gtest.h>

#include "framework/text/format_settings.h"
#include "runtime/catalogue/text.h"
#include "texts/locale.h"

namespace {

class ProgramLocale : public testing::Environment {
 public:
  void SetUp() override {
    DaProcessor::FormatSettings::Create(CatalogueText(texts::kLocaleName), nullptr);
  }
};

[[maybe_unused]] testing::Environment* const kProgramLocale =
    testing::AddGlobalTestEnvironment(new ProgramLocale);

}  // namespace
