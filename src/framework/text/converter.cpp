#include "framework/text/converter.h"

#include "framework/text/format_settings.h"
#include "framework/text/protected_text.h"
#include "runtime/base/unit_text.h"

namespace Processor {
namespace {

class ConverterICU final : public Converter {
 public:
  explicit ConverterICU(std::shared_ptr<CodePage> page) : page_(std::move(page)) {}

  size_t MaxBytes(size_t units) const override { return units * page_->MaxBytesPerUnit(); }
  std::optional<String> ToUnicode(std::string_view bytes) override {
    return page_->ToUnicode(bytes);
  }
  std::optional<std::string> FromUnicode(const String& text) override {
    return page_->FromUnicode(text.View());
  }
  bool SetErrorMode(CodePage::ErrorMode mode) override { return page_->SetErrorMode(mode); }

 private:
  std::shared_ptr<CodePage> page_;
};

class ConverterUTF8 final : public Converter {
 public:
  size_t MaxBytes(size_t units) const override { return 4 * units; }

  std::optional<String> ToUnicode(std::string_view bytes) override {
    String text;
    while (!bytes.empty()) text.append(TakeCharacter(bytes));
    return text;
  }

  std::optional<std::string> FromUnicode(const String& text) override {
    std::string bytes;
    for (const char16_t unit : text.View()) append_utf8(bytes, unit);
    return bytes;
  }

 private:
  // Continuation bytes are not checked. A byte that begins no whole sequence stands for itself.
  static UChar32 TakeCharacter(std::string_view& bytes) {
    const auto lead = static_cast<uint8_t>(bytes.front());
    bytes.remove_prefix(1);
    const size_t following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    if (lead < 0xC0 || lead > 0xF4 || bytes.size() < following) return lead;
    UChar32 character = lead & (0x3F >> following);
    for (const char byte : bytes.substr(0, following)) character = character << 6 | (byte & 0x3F);
    bytes.remove_prefix(following);
    return character <= 0x10FFFF ? character : U'\uFFFD';
  }
};

class ConverterFast final : public Converter {
 public:
  size_t MaxBytes(size_t units) const override { return units; }
  std::optional<String> ToUnicode(std::string_view bytes) override { return String(bytes); }
  std::optional<std::string> FromUnicode(const String& text) override {
    return narrow_string(text.View());
  }
};

}  // namespace

std::unique_ptr<Converter> Converter::Create(ConverterKind kind) {
  using DaProcessor::FormatSettings;
  switch (kind) {
    case ConverterKind::kDefault:
      return Create(DefaultCodePageName());
    case ConverterKind::kUtf8:
      return std::make_unique<ConverterUTF8>();
    case ConverterKind::kOem:
      return std::make_unique<ConverterICU>(FormatSettings::Instance().GetConverterA());
    case ConverterKind::kUnix:
      return std::make_unique<ConverterICU>(FormatSettings::Instance().GetConverterB());
    case ConverterKind::kProtected:
      return std::make_unique<ConverterEncode>(TextProtectionKey());
    case ConverterKind::kLatin1:
      return std::make_unique<ConverterFast>();
  }
  return nullptr;
}

std::unique_ptr<Converter> Converter::Create(const std::string& code_page_name) {
  return std::make_unique<ConverterICU>(std::make_shared<CodePage>(code_page_name));
}

}  // namespace Processor
