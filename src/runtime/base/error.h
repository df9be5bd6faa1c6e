// Every failure is a chain of immutable, shared records: what went wrong, and what caused it.
// A chain is thrown inside a Common::Error or returned as an ErrorRef, and may cross threads.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "runtime/base/string.h"

constexpr uint32_t make_error_code(uint32_t facility, uint32_t number) {
  return facility << 16 | number;
}
constexpr uint32_t error_facility(uint32_t code) { return code >> 16; }
constexpr uint32_t error_number(uint32_t code) { return code & 0xFFFF; }

inline constexpr uint32_t kOutOfMemoryCode = 0xFFF2;

// The place in the source that raised an error; the user sees it as the error's tag.
class ErrorLocation {
 public:
  constexpr explicit ErrorLocation(uint64_t id) : id_(id) {}

  // The high word stands for the file's name, the low word for the line and column.
  constexpr ErrorLocation(const std::source_location& place)
      : id_(uint64_t{HashFileName(place.file_name())} << 32 | place.line() << 8 |
            (place.column() & 0xFF)) {}

  constexpr uint64_t id() const { return id_; }

 private:
  // Only the part below src/ counts, so that tags do not depend on where the program was built.
  static constexpr uint32_t HashFileName(std::string_view path) {
    if (const size_t root = path.rfind("src/"); root != path.npos) path.remove_prefix(root);
    uint32_t hash = 2166136261u;
    for (const char c : path) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
  }

  uint64_t id_;
};

// The place for an ErrorOrigin: the caller's own, hashed while the program is built, since errors
// that callers expect are made by the thousand; or a location made at run time from a place that a
// caller passed on, which must be converted explicitly.
class ErrorSite {
 public:
  consteval ErrorSite(const std::source_location& place) : location_(place) {}
  constexpr ErrorSite(ErrorLocation location) : location_(location) {}

  constexpr ErrorLocation location() const { return location_; }

 private:
  ErrorLocation location_;
};

// An error code together with the place that names it. Each area keeps its codes in an enum of its
// own; passing one where an ErrorOrigin is expected records the caller's place.
struct ErrorOrigin {
  template <typename Code>
  requires std::is_enum_v<Code> || std::is_integral_v<Code>
  constexpr ErrorOrigin(Code code, ErrorSite site = std::source_location::current())
      : code(static_cast<uint32_t>(code)), location(site.location()) {}

  uint32_t code;
  ErrorLocation location;
};

// A named value that the error's message pattern can refer to, such as "Path". One whose name
// begins with kMarkPrefix only marks the error for the code that handles it, and is never shown.
struct ErrorParameter {
  static constexpr char kMarkPrefix = '_';
  std::string name;
  std::variant<int64_t, std::string, std::u16string> value;

  bool IsMark() const { return !name.empty() && name.front() == kMarkPrefix; }
};

struct ErrorRecord {
  uint32_t code = 0;
  uint64_t location = 0;
  Processor::String text;
  std::vector<ErrorParameter> parameters;
  std::shared_ptr<const ErrorRecord> cause;

  // These answer 0 or null unless there is a parameter of that name and type.
  int64_t GetNumber(std::string_view name) const;
  const char* GetTextA(std::string_view name) const;
  const char16_t* GetTextW(std::string_view name) const;
  // The parameters' names, joined by commas.
  std::string GetNames() const;
};

// A chain of error records, or none: `if (ErrorRef error = disk.Read(...)) return error;`
class [[nodiscard]] ErrorRef {
 public:
  constexpr ErrorRef() = default;
  explicit ErrorRef(std::shared_ptr<const ErrorRecord> record) : record_(std::move(record)) {}

  // True when there is an error.
  explicit operator bool() const { return record_ != nullptr; }
  const ErrorRecord* Record() const { return record_.get(); }

  uint32_t Code() const { return record_ ? record_->code : 0; }
  template <typename CodeType>
  bool Is(CodeType code) const {
    return Code() == static_cast<uint32_t>(code);
  }
  uint64_t Location() const { return record_ ? record_->location : 0; }
  Processor::String GetText() const { return record_ ? record_->text : Processor::String(); }
  ErrorRef Cause() const { return record_ ? ErrorRef(record_->cause) : ErrorRef(); }

  // Other holders of this error keep seeing its old cause. A null error becomes `cause`.
  void SetCause(const ErrorRef& cause) noexcept;
  ErrorRef CausedBy(const ErrorRef& cause) const noexcept;

 private:
  std::shared_ptr<const ErrorRecord> record_;
};

inline constinit const ErrorRef NoError;

// The creators give a null error for code 0 and the out-of-memory error when memory runs out.
ErrorRef make_error(ErrorOrigin origin) noexcept;
ErrorRef make_error_text(ErrorOrigin origin, const char* text) noexcept;
ErrorRef make_error_wtext(ErrorOrigin origin, const Processor::String& text,
                          std::vector<ErrorParameter> parameters = {}) noexcept;
ErrorRef out_of_memory_error() noexcept;

// Codes and texts of the whole chain on one line, for developers.
std::ostream& operator<<(std::ostream& stream, const ErrorRef& error);

namespace Common {

// The root of all exceptions. Subclasses add nothing; they exist to be caught by their class:
//
//   throw Fdisk::Error(Fdisk::ErrorCode::kNoDevice);
//   throw Common::Error(make_error(code).CausedBy(cause));
class Error : public ErrorRef {
 public:
  explicit Error(ErrorRef error) : ErrorRef(std::move(error)) {}
  explicit Error(ErrorOrigin origin) : ErrorRef(make_error(origin)) {}
  Error(ErrorOrigin origin, const char* text) : ErrorRef(make_error_text(origin, text)) {}
  Error(ErrorOrigin origin, const Processor::String& text,
        std::vector<ErrorParameter> parameters = {})
      : ErrorRef(make_error_wtext(origin, text, std::move(parameters))) {}
};

}  // namespace Common

namespace Processor {

class Error : public Common::Error {
 public:
  using Common::Error::Error;
};

}  // namespace Processor

// Turns a returned error into a thrown one.
template <typename Exception = Common::Error>
void ThrowIfError(const ErrorRef& error) {
  if (error) throw Exception(error);
}
