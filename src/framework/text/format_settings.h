// The locale of the process, with the number formats and code pages that all its texts share.
#pragma once

#include <unicode/uversion.h>

#include <array>
#include <memory>

#include "runtime/base/code_page.h"

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace DaProcessor {

// Using a format reaches no interrupt point, so threads share them without a lock.
class FormatSettings {
 public:
  static constexpr int kMostFractionDigits = 3;

  // Replaces the settings; not while other threads run. Null keeps the present default.
  static void Create(const char* locale_name, const char* code_page_name);
  static FormatSettings& Instance();
  ~FormatSettings();

  // Null when the Unicode library could not make them.
  const icu::NumberFormat* GetNumberFormat() const { return number_format_.get(); }
  const icu::NumberFormat* GetDigitFormat(int digits) const {
    return digit_formats_.at(digits).get();
  }

  // The language's DOS code page and its Unix one.
  std::shared_ptr<CodePage> GetConverterA();
  std::shared_ptr<CodePage> GetConverterB();

 private:
  FormatSettings();

  std::unique_ptr<icu::NumberFormat> number_format_;
  std::array<std::unique_ptr<icu::NumberFormat>, kMostFractionDigits + 1> digit_formats_;
  std::shared_ptr<CodePage> converter_a_;
  std::shared_ptr<CodePage> converter_b_;
};

}  // namespace DaProcessor
