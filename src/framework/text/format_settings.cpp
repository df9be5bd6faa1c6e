/*
 * Builds the number formats and code pages of the process behind one instance. Create() sets the
 * defaults first, because the constructor makes its number formats from the default locale; the
 * code pages are opened on first use. Instance() creates the settings from the present defaults if
 * there are none, so its first call falls under the same thread rule as Create().
 */
#include "framework/text/format_settings.h"

#include <unicode/numfmt.h>

#include "platform/machine.h"
#include "texts/locale.h"

namespace DaProcessor {
namespace {

constinit std::unique_ptr<FormatSettings> instance;

std::unique_ptr<icu::NumberFormat> MakeNumberFormat() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
  return U_SUCCESS(status) ? std::move(format) : nullptr;
}

std::shared_ptr<CodePage> Opened(std::shared_ptr<CodePage>& page, AsciiTextId name) {
  // A page that failed to open is tried again at the next call.
  if (!page || !page->IsOpen()) page = std::make_shared<CodePage>(CatalogueText(name));
  return page;
}

}  // namespace

FormatSettings::FormatSettings() : number_format_(MakeNumberFormat()) {
  for (int digits = 0; auto& format : digit_formats_) {
    format = MakeNumberFormat();
    // The index is the number of digits: digit_formats_[2] writes at most two decimals.
    if (format) format->setMaximumFractionDigits(digits);
    ++digits;
  }
}

FormatSettings::~FormatSettings() = default;

void FormatSettings::Create(const char* locale_name, const char* code_page_name) {
  UErrorCode status = U_ZERO_ERROR;
  if (locale_name) icu::Locale::setDefault(icu::Locale(locale_name), status);
  // Under any other DOS its own active code page stays the default.
  if (code_page_name && platform::ThisMachine().dos_version == platform::kRescueDosVersion) {
    SetDefaultCodePageName(code_page_name);
  }
  // The old settings end here, and references from Instance() with them.
  instance.reset(new FormatSettings);
}

FormatSettings& FormatSettings::Instance() {
  if (!instance) Create(nullptr, nullptr);
  return *instance;
}

std::shared_ptr<CodePage> FormatSettings::GetConverterA() {
  return Opened(converter_a_, texts::kOemCodePage);
}

std::shared_ptr<CodePage> FormatSettings::GetConverterB() {
  return Opened(converter_b_, texts::kUnixCodePage);
}

}  // namespace DaProcessor
