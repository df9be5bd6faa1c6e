#include "installed/boot/boot_ini.h"

#include <list>

#include "installed/boot/boot_files.h"
#include "installed/boot/ini_text.h"
#include "installed/boot/os_type.h"
#include "installed/boot/windows_version.h"
#include "runtime/utilities/number_text.h"

namespace bwl {
namespace {

constexpr std::string_view kLoaderSection = "boot loader";
constexpr std::string_view kSystemsSection = "operating systems";
constexpr std::string_view kDefaultKey = "default";
constexpr std::string_view kTimeoutKey = "timeout";
constexpr std::string_view kSavedKeyPrefix = "corvane";
constexpr uint32_t kFirstBiosDisk = 0x80;

struct Line : IniLine {
  // Decided once, not by comparing paths: an entry may move to the path that another has just left.
  bool is_default = false;

  // `part` is a view into the text.
  void Replace(std::string_view part, std::string_view replacement) {
    text.replace(part.data() - text.data(), part.size(), replacement);
  }
};

// The text between the parentheses of "name(...)" in an ARC path.
std::optional<std::string_view> FindToken(std::string_view path, std::string_view name) {
  const size_t start = path.find(name);
  if (start == path.npos) return std::nullopt;
  const std::string_view rest = path.substr(start + name.size());
  const size_t close = rest.find(')');
  if (!rest.starts_with('(') || close == rest.npos) return std::nullopt;
  return rest.substr(1, close - 1);
}

std::optional<std::string_view> FindField(std::string_view path, BootRole role, BootField field) {
  if (role != BootRole::kSystem || field == BootField::kStartSector) return std::nullopt;
  if (field == BootField::kBiosDisk) return FindToken(path, "rdisk");
  return FindToken(path, field == BootField::kSignature ? "signature" : "partition");
}

class bootini_parser_impl final : public nt_boot_parser {
 public:
  explicit bootini_parser_impl(std::unique_ptr<rio_dir> root) : root_(std::move(root)) {
    const std::string text = ReadFileToString(root_.get(), kBootIni);
    // Saving part of the file would lose the rest.
    readable_ = root_ && text.size() == FileSize(root_.get(), kBootIni);
    if (!readable_) return;
    for (IniLine& line : ReadLines(text)) lines_.push_back({std::move(line)});
    MarkDefault();
  }

  std::vector<std::unique_ptr<nt_boot_entry>> Entries() override;

  uint32_t LoaderGeneration() override {
    return NtLoaderKindOfDigit(NtLoaderVersionDigit(root_.get()));
  }

  bool SetDefault(const nt_boot_entry& entry) override {
    const bool stored = SetValue(kDefaultKey, entry.GetPath());
    MarkDefault();
    return stored;
  }

  bool SetTimeout(uint32_t seconds) override {
    return SetValue(kTimeoutKey, std::to_string(seconds));
  }
  bool IsReadable() const override { return readable_; }
  ErrorRef Close() override { return error_; }

  // Gives an entry's line a new path; the default follows it.
  bool Rewrite(Line& line, const std::string& path) {
    const std::string_view value = line.Value();
    const std::string_view description = ExtractDelimited(value, '"');
    const size_t switches = description.size() == value.size()
                                ? line.text.size()
                                : description.data() + description.size() + 1 - line.text.data();
    line.text = path + "=\"" + std::string(description) + '"' + line.text.substr(switches);
    if (line.is_default) ChangeValue(kDefaultKey, path);
    return Save();
  }

 private:
  static std::string_view KeyOf(Setting setting) {
    return setting == Setting::kDefault ? kDefaultKey : kTimeoutKey;
  }
  static std::string SavedKeyOf(Setting setting) {
    return std::string(kSavedKeyPrefix).append(KeyOf(setting));
  }

  std::vector<std::list<Line>::iterator> LinesWithKey(std::string_view key) {
    auto found = SectionLines(lines_, kLoaderSection);
    std::erase_if(found, [&](auto line) { return !EqualNoCase(line->Key(), key); });
    return found;
  }

  void MarkDefault() {
    const auto defaults = LinesWithKey(kDefaultKey);
    for (const auto line : SectionLines(lines_, kSystemsSection)) {
      line->is_default = !defaults.empty() && EqualNoCase(line->Key(), defaults[0]->Value());
    }
  }

  bool ChangeValue(std::string_view key, std::string_view value) {
    bool changed = false;
    for (const auto line : LinesWithKey(key)) {
      if (!ContainsText(line->text, "=") || line->Value().empty()) continue;
      line->Replace(line->Value(), value);
      changed = true;
    }
    return changed;
  }

  bool SetValue(std::string_view key, std::string_view value) {
    return ChangeValue(key, value) && Save();
  }

  bool SaveSetting(Setting setting) override {
    const auto older = LinesWithKey(SavedKeyOf(setting));
    for (const auto line : older) lines_.erase(line);
    const auto current = LinesWithKey(KeyOf(setting));
    const bool can_copy = !current.empty() && !current[0]->end.empty();
    if (can_copy) {
      const auto copy = lines_.insert(std::next(current[0]), *current[0]);
      copy->Replace(copy->Key(), SavedKeyOf(setting));
    }
    return (can_copy || !older.empty()) && Save() && can_copy;
  }

  bool RestoreSetting(Setting setting) override {
    const auto saved = LinesWithKey(SavedKeyOf(setting));
    if (saved.empty()) return false;
    for (const auto line : LinesWithKey(KeyOf(setting))) lines_.erase(line);
    for (const auto line : saved) line->Replace(line->Key(), KeyOf(setting));
    MarkDefault();
    return Save();
  }

  // The file is usually read-only.
  bool Save() {
    const auto entry = FindEntry(root_.get(), kBootIni);
    const uint32_t attributes = entry ? entry->GetAttributes() : kNoEntryValue;
    if (attributes != kNoEntryValue) root_->SetAttributes(kBootIni, 0);
    const ErrorRef error = Overwrite();
    if (attributes != kNoEntryValue) root_->SetAttributes(kBootIni, attributes);
    if (!error_) error_ = error;
    return !error;
  }

  // Room is taken first, so that a full volume leaves the old text whole.
  ErrorRef Overwrite() {
    std::string text;
    for (const Line& line : lines_) text += line.text + line.end;
    const std::unique_ptr<rio_file> file = root_->OpenFileReadWrite(kBootIni, false);
    if (!file) return root_->last_error();
    if (text.size() > file->GetSize()) file->SetSize(text.size());
    stream_write_exact(*file, TextBytes(text));
    file->SetSize(text.size());
    return file->last_error();
  }

  std::unique_ptr<rio_dir> root_;
  bool readable_;
  std::list<Line> lines_;
  ErrorRef error_;
};

class bootini_entry_impl final : public nt_boot_entry {
 public:
  bootini_entry_impl(bootini_parser_impl& parser, Line& line) : parser_(parser), line_(line) {}

  std::optional<uint64_t> Get(BootRole role, BootField field) const override {
    const std::string path = GetPath();
    const std::optional<std::string_view> token = FindField(path, role, field);
    const auto number =
        token ? ParseUInt64(*token, field == BootField::kSignature ? 16 : 10) : std::nullopt;
    const uint64_t value =
        number.value_or(0) + (field == BootField::kBiosDisk ? kFirstBiosDisk : 0);
    // Cut to 32 bits, a larger number would name something else.
    if (!number || value > UINT32_MAX) return std::nullopt;
    return value;
  }

  bool Set(BootRole role, BootField field, uint64_t value) override {
    std::string path = GetPath();
    const std::optional<std::string_view> token = FindField(path, role, field);
    if (!token) return false;
    if (field == BootField::kBiosDisk) value -= kFirstBiosDisk;
    path.replace(
        token->data() - path.data(), token->size(),
        field == BootField::kSignature ? LowerCase(FormatHex32(value)) : std::to_string(value));
    return parser_.Rewrite(line_, path);
  }

  std::u16string GetDescription() const override {
    return ToWide(ExtractDelimited(line_.Value(), '"'));
  }

  std::string GetPath() const override { return LowerCase(line_.Key()); }

  std::u16string GetSystemRoot() const override {
    const std::u16string path = ToWide(GetPath());
    if (!IsNtSystemEntry()) return path;
    const size_t separator = path.find(u'\\');
    return separator == path.npos ? std::u16string() : path.substr(separator + 1);
  }

  std::u16string GetBootSectorFile() const override {
    if (!IsDosEntry()) return {};
    const std::u16string path = ToWide(GetPath());
    return path.ends_with(u'\\') ? path + u"bootsect.dos" : path;
  }

  bool IsNtSystemEntry() const override {
    const std::string path = GetPath();
    return FindToken(path, "multi") && FindToken(path, "disk") && FindToken(path, "rdisk") &&
           FindToken(path, "partition");
  }

  bool IsDosEntry() const override { return line_.Key().find(":\\") == 1; }

 private:
  bootini_parser_impl& parser_;
  Line& line_;
};

std::vector<std::unique_ptr<nt_boot_entry>> bootini_parser_impl::Entries() {
  std::vector<std::unique_ptr<nt_boot_entry>> entries;
  for (const auto line : SectionLines(lines_, kSystemsSection)) {
    entries.push_back(std::make_unique<bootini_entry_impl>(*this, *line));
  }
  return entries;
}

}  // namespace

std::unique_ptr<nt_boot_parser> OpenBootIni(i_dir* root) {
  if (!root || !root->OpenFile(kBootIni, true)) return nullptr;
  return std::make_unique<bootini_parser_impl>(root->AsReadWrite());
}

}  // namespace bwl
