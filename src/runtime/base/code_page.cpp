/*
 * Converts strings between UTF-16 and a code page through an ICU converter that a CodePage opens
 * by name and owns. Both directions share one template, which sizes its own output. The default
 * name is one string for the whole process, read when an object is made, so changing it leaves
 * existing objects alone.
 */
#include "runtime/base/code_page.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>

namespace {

std::string& DefaultName() {
  static std::string name = "windows-437";
  return name;
}

// `convert` is ucnv_toUChars or ucnv_fromUChars. Most code pages keep the length, so try that
// first.
template <typename Output, typename Input, typename Function>
std::optional<Output> Convert(UConverter* converter, Input input, Function convert) {
  // ICU counts lengths in int32_t. Empty input is no failure: it gives an empty string, not
  // nullopt.
  if (!converter || input.size() > INT32_MAX) return std::nullopt;
  Output output(input.size(), 0);
  UErrorCode status;
  do {
    status = U_ZERO_ERROR;
    // On overflow the call still returns the full length needed, so the next pass fits: one unit
    // that takes three bytes gets room for 1, then 3. A shorter result is trimmed here.
    output.resize(
        convert(converter, output.data(), output.size(), input.data(), input.size(), &status));
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  if (U_FAILURE(status)) return std::nullopt;
  return output;
}

}  // namespace

void InitUnicode(int active_code_page) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getUS(), status);
  SetDefaultCodePageName("windows-" + std::to_string(active_code_page));
}

const std::string& DefaultCodePageName() { return DefaultName(); }

void SetDefaultCodePageName(std::string name) { DefaultName() = std::move(name); }

CodePage::CodePage(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  if (!name.empty()) converter_.reset(ucnv_open(name.c_str(), &status));
}

void CodePage::Closer::operator()(UConverter* converter) const { ucnv_close(converter); }

size_t CodePage::MaxBytesPerUnit() const {
  return converter_ ? ucnv_getMaxCharSize(converter_.get()) : 0;
}

bool CodePage::SetErrorMode(ErrorMode mode) {
  UConverterFromUCallback callback = nullptr;
  switch (mode) {
    case ErrorMode::kSubstitute:
      callback = UCNV_FROM_U_CALLBACK_SUBSTITUTE;
      break;
    case ErrorMode::kSkip:
      callback = UCNV_FROM_U_CALLBACK_SKIP;
      break;
    case ErrorMode::kStop:
      callback = UCNV_FROM_U_CALLBACK_STOP;
      break;
  }
  // A value outside the enum leaves `callback` null. The mode governs FromUnicode alone; under
  // kStop one unmappable character makes the whole result nullopt.
  if (!converter_ || !callback) return false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter_.get(), callback, nullptr, nullptr, nullptr, &status);
  return U_SUCCESS(status);
}

std::optional<std::u16string> CodePage::ToUnicode(std::string_view bytes) {
  return Convert<std::u16string>(converter_.get(), bytes, ucnv_toUChars);
}

std::optional<std::string> CodePage::FromUnicode(std::u16string_view text) {
  return Convert<std::string>(converter_.get(), text, ucnv_fromUChars);
}
