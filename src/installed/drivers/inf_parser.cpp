// An INF is read whole, then cut into lines:
//
//   [Section]            a header; the name is the text between the brackets, 1 to 255 units
//   key = v1, "v2", ,v4  a line: key before the first "=", values split at every ","
//   ; comment            ";" ends a line's content, inside quotes too
//   part\                "\" at the end joins the next content line (not in txtsetup.oem)
//
// Text is UTF-16 LE after a BOM FF FE, else one byte a unit. Quotes protect nothing: trimming
// removes one quote at each end, so `""` is a single quote.

#include <unicode/uchar.h>

#include <algorithm>
#include <deque>

#include "installed/drivers/inf.h"
#include "installed/drivers/inf_text.h"
#include "runtime/base/file.h"

namespace ZazedadOzudedur {
namespace {

constexpr size_t kMaxSectionName = 255;
constexpr size_t kReadPiece = 64 * 1024;

bool IsBlank(char16_t unit) {
  if ((unit >= 9 && unit <= 13) || (unit >= 28 && unit <= 31) || unit == 0x85) return true;
  const int8_t type = u_charType(unit);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string TrimField(std::u16string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == u'"') text.remove_prefix(1);
  // A lone quote left after the first is the text itself.
  if (text.size() >= 2 && text.back() == u'"') text.remove_suffix(1);
  return std::u16string(text);
}

class SectionEntryImpl final : public SectionEntry {
 public:
  SectionEntryImpl(std::u16string key, std::vector<std::u16string> values)
      : key_(std::move(key)), values_(std::move(values)) {}

  const std::u16string& GetKey() const override { return key_; }
  size_t GetValueCount() const override { return values_.size(); }
  const std::u16string* GetValue(size_t index) const override {
    return index < values_.size() ? &values_[index] : nullptr;
  }

 private:
  std::u16string key_;
  std::vector<std::u16string> values_;
};

class SectionImpl final : public Section {
 public:
  SectionImpl(std::u16string name, const Inf& inf) : name_(std::move(name)), inf_(inf) {}

  const std::u16string& GetName() const override { return name_; }
  size_t GetEntryCount() const override { return entries_.size(); }
  const SectionEntry* GetEntry(size_t index) const override {
    return index < entries_.size() ? &entries_[index] : nullptr;
  }
  const SectionEntry* FindEntry(std::u16string_view key) const override {
    if (key.size() > 2 && key.front() == u'%' && key.back() == u'%')
      key = key.substr(1, key.size() - 2);
    if (key.empty()) return nullptr;
    for (const SectionEntryImpl& entry : entries_)
      if (EqualsNoCase(entry.GetKey(), key)) return &entry;
    return nullptr;
  }
  const Inf& GetInf() const override { return inf_; }

  std::vector<SectionEntryImpl>& entries() { return entries_; }

 private:
  std::u16string name_;
  std::vector<SectionEntryImpl> entries_;
  const Inf& inf_;
};

// The name pattern of FindSection: text, and optional groups in brackets that may nest.
struct Pattern {
  struct Item {
    std::u16string text;
    std::vector<Item> group;  // empty text and a group: an optional group
    bool is_group = false;
  };
  std::vector<Item> items;
};

// Reads up to the "]" that closes this level; a stray "]" at the top ends the pattern.
std::vector<Pattern::Item> ParseGroup(std::u16string_view& text, int depth, bool& ended) {
  std::vector<Pattern::Item> items;
  std::u16string plain;
  const auto flush = [&] {
    if (!plain.empty()) items.push_back({.text = std::move(plain)});
    plain.clear();
  };
  while (!text.empty() && !ended) {
    const char16_t unit = text.front();
    text.remove_prefix(1);
    if (unit == u'[') {
      flush();
      Pattern::Item group{.is_group = true};
      group.group = ParseGroup(text, depth + 1, ended);
      items.push_back(std::move(group));
    } else if (unit == u']') {
      if (depth == 0) ended = true;
      break;
    } else {
      plain.push_back(unit);
    }
  }
  flush();
  return items;
}

std::vector<std::u16string> Expand(const std::vector<Pattern::Item>& items, bool drop_empty_base) {
  std::vector<std::u16string> candidates{u""};
  bool own_text = false;
  for (const Pattern::Item& item : items) {
    if (!item.is_group) {
      own_text = true;
      for (std::u16string& candidate : candidates) candidate += item.text;
      continue;
    }
    const std::vector<std::u16string> expansions = Expand(item.group, true);
    const size_t made = candidates.size();
    for (const std::u16string& expansion : expansions)
      for (size_t i = 0; i < made; ++i) candidates.push_back(candidates[i] + expansion);
  }
  // A group without text of its own adds only what its inner groups make.
  if (drop_empty_base && !own_text) candidates.erase(candidates.begin());
  return candidates;
}

class InfParser final : public Inf {
 public:
  const Section* FindSection(std::u16string_view name, bool prefix) const override {
    if (name.empty()) return nullptr;
    bool ended = false;
    const std::vector<std::u16string> candidates = Expand(ParseGroup(name, 0, ended), false);
    for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
      for (const SectionImpl& section : sections_) {
        const std::u16string_view own = section.GetName();
        if (prefix ? StartsWithNoCase(own, *candidate) : EqualsNoCase(own, *candidate))
          return &section;
      }
    }
    return nullptr;
  }

  std::optional<std::u16string> ExpandString(std::u16string_view text,
                                             ExternalVariables* variables) const override;

  std::optional<std::u16string> GetClassGuid() const override { return VersionValue(u"ClassGuid"); }
  std::optional<std::u16string> GetLayoutFile() const override {
    return VersionValue(u"LayoutFile");
  }
  size_t GetSectionCount() const override { return sections_.size(); }
  const Section* GetSection(size_t index) const override {
    return index < sections_.size() ? &sections_[index] : nullptr;
  }
  uint32_t GetChecksum() const override { return checksum_; }

  std::deque<SectionImpl>& sections() { return sections_; }
  void set_checksum(uint32_t checksum) { checksum_ = checksum; }

 private:
  std::optional<std::u16string> VersionValue(std::u16string_view key) const {
    const Section* version = FindSection(u"Version", false);
    const SectionEntry* entry = version ? version->FindEntry(key) : nullptr;
    const std::u16string* value = entry ? entry->GetValue(0) : nullptr;
    if (!value || value->empty()) return std::nullopt;
    return *value;
  }

  // Sections keep their addresses as the parse appends, and are served by index at once: the
  // engine walks every section of an INF for each name it looks up.
  std::deque<SectionImpl> sections_;
  uint32_t checksum_ = 0;
};

std::optional<std::u16string> InfParser::ExpandString(std::u16string_view text,
                                                      ExternalVariables* variables) const {
  if (text.empty()) return std::nullopt;
  const size_t first = text.find(u'%');
  if (first == std::u16string_view::npos || text.find(u'%', first + 1) == std::u16string_view::npos)
    return std::u16string(text);
  // Directory ids are answered by `variables` even when the INF has no strings of its own.
  const Section* strings = FindSection(u"Strings", false);
  std::u16string result;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(u'%', at);
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      result.append(text.substr(at));
      break;
    }
    result.append(text.substr(at, open - at));
    const std::u16string_view token = text.substr(open, close - open + 1);
    at = close + 1;
    if (token.size() == 2) {
      result.push_back(u'%');
      continue;
    }
    const SectionEntry* entry = strings ? strings->FindEntry(token) : nullptr;
    if (entry) {
      const std::u16string* value = entry->GetValue(0);
      if (value) result.append(*value);
    } else if (variables) {
      result.append(variables->Resolve(token));
    } else {
      result.append(token);
    }
  }
  return result;
}

// Sums the file's little-endian words; a read error gives 0.
uint32_t Checksum(ri_file& file) {
  file.SeekSet(0);
  uint32_t sum = 0;
  std::vector<uint8_t> piece(kReadPiece);
  for (;;) {
    const size_t got = file.Read(piece);
    if (file.failed()) {
      file.ClearError();
      return 0;
    }
    for (size_t i = 0; i < got; i += 4) {
      uint32_t word = 0;
      for (size_t b = 0; b < 4 && i + b < got; ++b) word |= uint32_t{piece[i + b]} << (8 * b);
      sum += word;
    }
    // A short piece can only be the last one, so words never straddle two pieces.
    if (got < piece.size()) return sum;
  }
}

std::optional<std::u16string> ReadText(ri_file& file) {
  file.SeekSet(0);
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> piece(kReadPiece);
  for (;;) {
    const size_t got = file.Read(piece);
    if (file.failed()) return std::nullopt;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(got));
    if (got < piece.size()) break;
  }
  if (bytes.size() < 2) return std::nullopt;
  std::u16string text;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    text.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  } else {
    text.reserve(bytes.size());
    for (const uint8_t byte : bytes) text.push_back(byte);
  }
  return text;
}

// False for a line with "=" and an empty key, which fails the whole parse.
bool AddEntry(SectionImpl& section, std::u16string_view line) {
  const size_t equals = line.find(u'=');
  std::u16string key;
  std::u16string_view rest = line;
  if (equals != std::u16string_view::npos) {
    key = TrimField(line.substr(0, equals));
    if (key.empty()) return false;
    rest = line.substr(equals + 1);
  }
  std::vector<std::u16string> values;
  for (;;) {
    const size_t comma = rest.find(u',');
    values.push_back(TrimField(rest.substr(0, comma)));
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  section.entries().emplace_back(std::move(key), std::move(values));
  return true;
}

}  // namespace

std::unique_ptr<Inf> ParseInf(ri_file& file, InfParseStatus* status, uint32_t flags) {
  InfParseStatus local;
  InfParseStatus& state = status ? *status : local;
  state = {};
  auto inf = std::make_unique<InfParser>();
  if (flags & kInfChecksum) inf->set_checksum(Checksum(file));
  const std::optional<std::u16string> text = ReadText(file);
  file.ClearError();
  if (!text) {
    state.code = InfParseStatus::kUnreadable;
    return nullptr;
  }
  const bool oem = flags & kInfOemDialect;

  std::vector<std::u16string> lines;  // complete lines of the section being read
  std::u16string pending;
  bool continued = false;
  std::optional<std::u16string> name;
  const auto finish_line = [&] {
    lines.push_back(std::move(pending));
    pending.clear();
    continued = false;
  };
  const auto finish_section = [&]() -> bool {
    SectionImpl& section = inf->sections().emplace_back(std::move(*name), *inf);
    for (const std::u16string& line : lines)
      if (!AddEntry(section, line)) return false;
    lines.clear();
    return true;
  };

  std::u16string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
    if (end != std::u16string_view::npos && !line.empty() && line.back() == u'\r')
      line.remove_suffix(1);
    ++state.line;

    const size_t blanks = std::find_if_not(line.begin(), line.end(), IsBlank) - line.begin();
    line.remove_prefix(blanks);
    if (oem && !line.empty() && line.front() == u'#') line = {};
    line = TrimBlanks(line.substr(0, line.find(u';')));
    if (line.empty()) {
      if (continued) finish_line();
      continue;
    }
    if (line.front() == u'[') {
      if (line.back() != u']' || continued || line.size() < 3 ||
          line.size() - 2 > kMaxSectionName) {
        state.code = InfParseStatus::kSyntax;
        state.column = static_cast<uint32_t>(blanks);
        return nullptr;
      }
      if (name && !finish_section()) return nullptr;
      name = std::u16string(line.substr(1, line.size() - 2));
      continue;
    }
    if (!oem && line.back() == u'\\') {
      pending.append(line.substr(0, line.size() - 1));
      continued = true;
      continue;
    }
    pending.append(line);
    finish_line();
  }
  // A continuation still open at the end is dropped; lines without any header have no section.
  if (name && !finish_section()) return nullptr;
  return inf;
}

}  // namespace ZazedadOzudedur
