// Which files an INF install section copies, and where each lies on the driver's disks:
//
//   [Install]              CopyFiles = FileList, @single.sys
//   [FileList]             target.sys, source.sys        (the source name, else the target's)
//   [SourceDisksFiles.x86] source.sys = 1, sub, 12345    (disk id, sub-folder, size)
//   [SourceDisksNames.x86] 1 = "Disk 1", tag.txt, , \x86 (description, tag file, -, path)
//
// Sub-folders and disk paths lie below the driver's folder: one that would leave it is refused.

#include <charconv>
#include <vector>

#include "framework/text/trace.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_processor.h"
#include "runtime/base/directory.h"
#include "runtime/base/error.h"

namespace ZazedadOzudedur {
namespace {

using Processor::String;

constexpr std::u16string_view kFilesSection = u"SourceDisksFiles";
constexpr std::u16string_view kDisksSection = u"SourceDisksNames";
constexpr uint32_t kBadList = kInfBadDependency;

std::u16string Lower(std::u16string_view text) {
  String folded(text);
  folded.foldCase();
  return std::u16string(folded.View());
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && Lower(a) == Lower(b);
}

bool SameText(const String& a, const String& b) { return EqualNoCase(a.View(), b.View()); }

// The decoration after "Base" and ".", "" for the bare name; none for another section.
std::optional<std::u16string> Decoration(std::u16string_view name, std::u16string_view base) {
  if (name.size() < base.size() || !EqualNoCase(name.substr(0, base.size()), base)) return {};
  const std::u16string_view rest = name.substr(base.size());
  if (rest.empty()) return std::u16string();
  if (rest.front() != u'.') return {};
  return std::u16string(rest.substr(1));
}

const std::u16string* Value(const SectionEntry& entry, size_t index) {
  return entry.GetValue(index);
}

bool Present(const std::u16string* value) { return value && !value->empty(); }

std::u16string TrimSourcePath(const std::u16string* text) {
  if (!text) return {};
  constexpr std::u16string_view kTrimmed = u"\\/\"";
  const size_t first = text->find_first_not_of(kTrimmed);
  if (first == std::u16string::npos) return {};
  const size_t last = text->find_last_not_of(kTrimmed);
  return text->substr(first, last - first + 1);
}

// A path below the driver's folder: no drive and no ".." component.
bool StaysInside(std::u16string_view path) {
  if (path.find(u':') != std::u16string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find_first_of(u"\\/", start);
    const std::u16string_view part =
        path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
    if (part == u"..") return false;
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return true;
}

bool IsPlainFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

bool SameRecord(const SourceFileRecord& a, const SourceFileRecord& b) {
  return SameText(a.file_name, b.file_name) && a.platform == b.platform &&
         SameText(a.sub_folder, b.sub_folder) && SameText(a.disk_path, b.disk_path);
}

void SetSize(SourceFileRecord& record, uint64_t size) {
  record.word0 = static_cast<uint32_t>(size);
  record.word1 = static_cast<uint32_t>(size >> 32);
}

void AddUnique(std::vector<SourceFileRecord>& list, const SourceFileRecord& record) {
  for (const SourceFileRecord& held : list) {
    if (SameRecord(held, record)) return;
  }
  list.push_back(record);
}

void Merge(std::vector<SourceFileRecord>& list, const std::vector<SourceFileRecord>& other) {
  for (const SourceFileRecord& record : other) AddUnique(list, record);
}

[[noreturn]] void Refuse(const String& pattern, const String& first, const String& second = {}) {
  Processor::trace_format(Processor::kTraceError, kTraceCategory, static_cast<int>(kBadList),
                          pattern, first, second);
  throw Common::Error(kBadList, String(pattern).findAndReplace(u"{0}", first));
}

class DriverSourcesImpl final : public DriverSources {
 public:
  DriverSourcesImpl(i_dir& folder, const Inf* layout, const Section& install)
      : folder_(folder), layout_(layout), install_(install) {}

  size_t GetCount() const override { return records_.size(); }
  const SourceFileRecord* GetSource(size_t index) const override {
    return index < records_.size() ? &records_[index] : nullptr;
  }
  void Merge(const DriverSources& other) override {
    for (size_t index = 0; index < other.GetCount(); ++index) {
      AddUnique(records_, *other.GetSource(index));
    }
    for (const std::u16string& name : other.GetRefusedNames()) AddRefused(name);
  }
  std::unique_ptr<DriverSources> Clone() const override {
    return std::make_unique<DriverSourcesImpl>(*this);
  }
  std::vector<std::u16string> GetRefusedNames() const override { return refused_; }

  void Build(std::u16string_view inf_file_name) {
    if (!inf_file_name.empty()) {
      SourceFileRecord own;
      own.file_name = String(inf_file_name);
      SetSize(own, FoundSize(inf_file_name).value_or(0));
      records_.push_back(own);
    }
    if (const std::u16string catalog = CatalogName(inf_file_name); !catalog.empty()) {
      if (const auto size = FoundSize(catalog)) {
        SourceFileRecord record;
        record.file_name = String(catalog);
        SetSize(record, *size);
        records_.push_back(record);
      }
    }
    CollectSources();
  }

 private:
  std::optional<uint64_t> FoundSize(std::u16string_view name) {
    folder_.ClearError();
    const auto entry = folder_.Find(name);
    if (entry && entry->ok()) return entry->GetSize();
    if (!folder_.failed_with(FileError::kNotSupported)) return {};
    // A folder that cannot be searched still opens its files.
    folder_.ClearError();
    const std::unique_ptr<i_file> file = folder_.OpenFile(name, true);
    auto* sized = dynamic_cast<sized_file*>(file.get());
    if (!sized || sized->failed()) return {};
    return sized->GetSize();
  }

  std::u16string CatalogName(std::u16string_view inf_file_name) const {
    const Inf& inf = install_.GetInf();
    if (const Section* version = inf.FindSection(u"version")) {
      if (const SectionEntry* line = version->FindEntry(u"CatalogFile")) {
        if (const std::u16string* value = Value(*line, 0); Present(value)) {
          return IsPlainFileName(*value) ? *value : std::u16string();
        }
      }
    }
    const size_t dot = inf_file_name.find(u'.');
    if (inf_file_name.empty() || dot == std::u16string_view::npos) return {};
    return std::u16string(inf_file_name.substr(0, dot + 1)) + u"cat";
  }

  void CollectSources() {
    std::vector<std::u16string> names;
    const Inf& inf = install_.GetInf();
    LocateSources(install_, names);
    if (const Section* co = inf.FindSection(install_.GetName() + u".CoInstallers")) {
      LocateSources(*co, names);
    }
    std::vector<SourceFileRecord> result;
    for (const std::u16string& name : names) {
      std::vector<SourceFileRecord> found = LocateSourceFile(inf, name);
      if (layout_) ::ZazedadOzudedur::Merge(found, LocateSourceFile(*layout_, name));
      if (found.empty()) {
        SourceFileRecord bare;
        bare.file_name = String(name);
        AddUnique(result, bare);
      } else {
        ::ZazedadOzudedur::Merge(result, found);
      }
    }
    ::ZazedadOzudedur::Merge(records_, result);
  }

  void AddName(std::vector<std::u16string>& names, const std::u16string& name) {
    if (IsPlainFileName(name)) {
      names.push_back(name);
    } else {
      Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                              u"LocateSourcesImpl: Refused file name '{0}'", String(name));
      AddRefused(name);
    }
  }

  void AddRefused(const std::u16string& name) {
    if (std::ranges::find(refused_, name) == refused_.end()) refused_.push_back(name);
  }

  void LocateSources(const Section& section, std::vector<std::u16string>& names) {
    const Inf& inf = section.GetInf();
    for (size_t line = 0; line < section.GetEntryCount(); ++line) {
      const SectionEntry& entry = *section.GetEntry(line);
      if (!EqualNoCase(entry.GetKey(), u"CopyFiles")) continue;
      for (size_t field = 0; field < entry.GetValueCount(); ++field) {
        const std::u16string& value = *Value(entry, field);
        if (!value.empty() && value.front() == u'@') {
          AddName(names, value.substr(1));
          continue;
        }
        const Section* list = inf.FindSection(value);
        if (!list) {
          if (install_.FindEntry(u"Include")) continue;
          Refuse(u"LocateSourcesImpl: Unable to find section '{0}'", String(value));
        }
        for (size_t index = 0; index < list->GetEntryCount(); ++index) {
          const SectionEntry& file = *list->GetEntry(index);
          // A line without "=" holds its names as values, one with it has the target as key.
          const std::u16string* source = Value(file, 1);
          const std::u16string* target = Value(file, 0);
          if (Present(source)) {
            AddName(names, *source);
          } else if (Present(target)) {
            AddName(names, *target);
          } else {
            Refuse(u"LocateSourcesImpl: Unable to identify section entry '{0}':{1}", String(value),
                   String(std::to_string(index)));
          }
        }
      }
    }
  }

  static bool ReadDiskDescription(const Inf& inf, std::u16string_view section_name,
                                  const std::u16string& disk_id, SourceFileRecord& record) {
    const Section* section = inf.FindSection(section_name);
    const SectionEntry* line = section ? section->FindEntry(disk_id) : nullptr;
    if (!line) return false;
    if (const std::u16string* description = Value(*line, 0)) {
      record.disk_description = String(inf.ExpandString(*description, nullptr).value_or(u""));
    }
    if (const std::u16string* tag = Value(*line, 1); Present(tag)) record.disk_tag_file = *tag;
    if (const std::u16string* path = Value(*line, 3); Present(path) && *path != u".") {
      const std::u16string trimmed = TrimSourcePath(path);
      if (!StaysInside(trimmed)) {
        Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                                u"LocateSourceFile: Refused disk path '{0}'", String(trimmed));
        return false;
      }
      record.disk_path = trimmed;
    }
    return true;
  }

  static std::vector<SourceFileRecord> LocateSourceFile(const Inf& inf,
                                                        const std::u16string& name) {
    std::vector<SourceFileRecord> records;
    for (size_t index = 0; index < inf.GetSectionCount(); ++index) {
      const Section& section = *inf.GetSection(index);
      const std::optional<std::u16string> decoration = Decoration(section.GetName(), kFilesSection);
      if (!decoration) continue;
      const SectionEntry* line = section.FindEntry(name);
      if (!line) continue;
      if (line->GetValueCount() == 0) {
        Refuse(u"LocateSourceFile: Invalid 'SourceDiskFiles', described '{0}'", String(name));
      }
      SourceFileRecord record;
      record.file_name = String(name);
      record.platform = String(*decoration);
      if (const std::u16string* sub = Value(*line, 1); sub && *sub != u".") {
        const std::u16string trimmed = TrimSourcePath(sub);
        if (!StaysInside(trimmed)) {
          Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                                  u"LocateSourceFile: Refused sub-folder '{0}'", String(trimmed));
          continue;
        }
        record.sub_folder = trimmed;
      }
      if (const std::u16string* size = Value(*line, 2); Present(size)) {
        const std::string digits = String(*size).ToUtf8();
        uint64_t number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size()) {
          Processor::trace_format(Processor::kTraceWarning, kTraceCategory,
                                  static_cast<int>(kBadList),
                                  u"LocateSourceFile: 'SourceDiskFiles' contain invalid file size, "
                                  u"entry describe '{0}'",
                                  String(name));
        } else {
          SetSize(record, number);
        }
      }
      const std::u16string disk_id = *Value(*line, 0);
      bool described = false;
      if (!decoration->empty()) {
        described = ReadDiskDescription(inf, std::u16string(kDisksSection) + u"." + *decoration,
                                        disk_id, record) ||
                    ReadDiskDescription(inf, kDisksSection, disk_id, record);
        if (described) records.push_back(record);
      } else {
        for (size_t other = 0; other < inf.GetSectionCount(); ++other) {
          const Section& disks = *inf.GetSection(other);
          const auto suffix = Decoration(disks.GetName(), kDisksSection);
          if (!suffix) continue;
          SourceFileRecord copy = record;
          copy.platform = String(*suffix);
          if (ReadDiskDescription(inf, disks.GetName(), disk_id, copy)) {
            records.push_back(copy);
            described = true;
          }
        }
      }
      if (!described) {
        Processor::trace_format(
            Processor::kTraceWarning, kTraceCategory, static_cast<int>(kBadList),
            u"LocateSourceFile: Unable locate disk description for {0}", String(name));
      }
    }
    return records;
  }

  i_dir& folder_;
  const Inf* layout_;
  const Section& install_;
  std::vector<SourceFileRecord> records_;
  std::vector<std::u16string> refused_;
};

}  // namespace

std::unique_ptr<DriverSources> CreateDriverSources(i_dir& source_folder, const Inf* layout,
                                                   const Section& install,
                                                   std::u16string_view inf_file_name) {
  auto sources = std::make_unique<DriverSourcesImpl>(source_folder, layout, install);
  sources->Build(inf_file_name);
  return sources;
}

std::unique_ptr<DriverSources> CreateDriverSources(i_dir& source_folder, const Inf* layout,
                                                   const Section& install, std::u16string* text) {
  try {
    return CreateDriverSources(source_folder, layout, install, std::u16string_view());
  } catch (const Common::Error& error) {
    if (text) *text = std::u16string(error.GetText().View());
    return nullptr;
  }
}

}  // namespace ZazedadOzudedur
