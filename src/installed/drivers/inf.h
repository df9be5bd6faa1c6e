// The read-only model of a setup information file (an INF, or a driver disk's txtsetup.oem): an
// ordered list of sections, each an ordered list of lines, each a key and a list of values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ri_file;

namespace ZazedadOzudedur {

class Inf;
class Section;

// Answers tokens such as "%12%" that the INF's own "Strings" section does not define.
class ExternalVariables {
 public:
  virtual ~ExternalVariables() = default;
  // `token` keeps its percent signs; an unknown token is answered with itself.
  virtual std::u16string Resolve(std::u16string_view token) = 0;
};

class SectionEntry {
 public:
  virtual ~SectionEntry() = default;
  // Empty for a line without "=".
  virtual const std::u16string& GetKey() const = 0;
  virtual size_t GetValueCount() const = 0;
  // Null unless `index` is below the count. A value may be empty.
  virtual const std::u16string* GetValue(size_t index) const = 0;
};

class Section {
 public:
  virtual ~Section() = default;
  virtual const std::u16string& GetName() const = 0;
  virtual size_t GetEntryCount() const = 0;
  virtual const SectionEntry* GetEntry(size_t index) const = 0;
  // Keys compare without regard to case; "%name%" finds the key "name".
  virtual const SectionEntry* FindEntry(std::u16string_view key) const = 0;
  virtual const Inf& GetInf() const = 0;
};

class Inf {
 public:
  virtual ~Inf() = default;
  // `name` may hold optional groups in brackets, such as "Install[.NT[x86]]": the longest
  // variant that exists wins. With `prefix`, a section whose name begins with a candidate matches.
  virtual const Section* FindSection(std::u16string_view name, bool prefix = false) const = 0;
  // Replaces "%name%" tokens from "Strings", then asks `variables`; "%%" is one "%". Values found
  // are not expanded again. Empty text gives none.
  virtual std::optional<std::u16string> ExpandString(std::u16string_view text,
                                                     ExternalVariables* variables) const = 0;
  // The first value of "ClassGuid" and of "LayoutFile" in "Version"; none when missing or empty.
  virtual std::optional<std::u16string> GetClassGuid() const = 0;
  virtual std::optional<std::u16string> GetLayoutFile() const = 0;
  virtual size_t GetSectionCount() const = 0;
  virtual const Section* GetSection(size_t index) const = 0;
  // The sum of the file's little-endian words, when the parse was asked for it; else 0.
  virtual uint32_t GetChecksum() const = 0;
};

struct InfParseStatus {
  enum Code : uint32_t { kSuccess = 0, kUnreadable = 1, kSyntax = 3 };
  uint32_t line = 0;    // lines read so far
  uint32_t column = 0;  // leading blanks of a bad section header
  uint32_t code = kSuccess;
};

enum InfParseFlags : uint32_t {
  kInfOemDialect = 1,  // txtsetup.oem: "#" starts a comment line, "\" continues nothing
  kInfChecksum = 2,
};

// The file is read from its start. Null for an unreadable file, a bad section header or a line
// with an empty key before "=".
std::unique_ptr<Inf> ParseInf(ri_file& file, InfParseStatus* status, uint32_t flags);

}  // namespace ZazedadOzudedur
