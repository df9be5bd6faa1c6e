// A file section and where its files go:
//
//   [DestinationDirs]
//   Files.Copy = 12, sub        directory id, then a sub-folder that must exist
//   DefaultDestDir = 12         for sections without an entry, and for "@name"
//   [Files.Copy]
//   target.sys, source.sys,, flags     0x10: not over an existing file; 0x400: only over one
//
// A copy is written under a temporary name and takes the target's name only when complete, so a
// failure keeps the old file whole.

#include "installed/drivers/copy_files.h"

#include <mspack.h>

#include <cstdlib>
#include <cstring>

#include "framework/holders/file_copy.h"
#include "installed/drivers/dirids.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/folders.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_processor.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/win_sources.h"
#include "runtime/base/directory.h"
#include "runtime/base/file.h"
#include "runtime/utilities/number_text.h"

namespace ZazedadOzudedur {
namespace {

constexpr uint32_t kNoOverwrite = 0x10;
constexpr uint32_t kOnlyOverwrite = 0x400;
constexpr std::u16string_view kNewSuffix = u".~new";

// A relative path below its folder: no drive, no "." or "..". A leading separator means the
// folder itself, as INFs write source-disk paths.
bool IsContainedPath(std::u16string_view path) {
  if (path.find(u':') != std::u16string_view::npos) return false;
  while (!path.empty()) {
    const size_t separator = path.find_first_of(u"\\/");
    const std::u16string_view part = path.substr(0, separator);
    if (part == u"." || part == u"..") return false;
    path.remove_prefix(separator == std::u16string_view::npos ? path.size() : separator + 1);
  }
  return true;
}

std::u16string WithoutLeadingSeparators(std::u16string_view path) {
  while (!path.empty() && (path.front() == u'\\' || path.front() == u'/')) path.remove_prefix(1);
  std::u16string text(path);
  for (char16_t& unit : text)
    if (unit == u'/') unit = u'\\';
  return text;
}

void DeleteQuietly(rio_dir& folder, std::u16string_view name) {
  folder.DeleteFile(name);
  folder.ClearError();
}

ErrorRef CopyIntoFile(rio_dir& target, std::u16string_view target_name, i_file& source) {
  const std::u16string temporary = std::u16string(target_name) + std::u16string(kNewSuffix);
  ErrorRef error;
  {
    std::unique_ptr<rio_file> out = target.CreateFile(temporary, false);
    if (!out) {
      error = target.last_error() ? target.last_error() : make_error(FileError::kCreate);
      target.ClearError();
      return error;
    }
    // What failed names itself, in the stream that it failed.
    (void)Processor::CopyStreamData(*out, source);
    error = source.failed() ? source.last_error() : out->last_error();
  }
  if (error) {
    DeleteQuietly(target, temporary);
    return error;
  }
  return ReplaceFile(target, temporary, target_name);
}

ErrorRef CopyFileBetweenDirs(i_dir* source, std::u16string_view name, rio_dir& target,
                             std::u16string_view target_name) {
  if (!source) return make_error(FileError::kOpen);
  if (!FileExists(*source, name)) return make_error(FileError::kNotFound);
  std::unique_ptr<i_file> file = source->OpenFile(name, true);
  if (!file) {
    ErrorRef error = source->last_error() ? source->last_error() : make_error(FileError::kOpen);
    source->ClearError();
    return error;
  }
  return CopyIntoFile(target, target_name, *file);
}

// The cabinet library reads and writes through the file layer.
struct CabinetSystem {
  mspack_system system;  // first, so that the library's pointer leads back here
  i_dir* searched;
  rio_dir* target;
  // The library does not hear of a file that it closes and that could not be stored.
  bool output_failed = false;
};

struct CabinetFile {
  CabinetSystem* owner = nullptr;
  bool reading = true;
  std::unique_ptr<i_file> input;
  std::unique_ptr<rio_file> output;
};

mspack_file* CabinetOpen(mspack_system* self, const char* name, int mode) {
  auto& cabinets = *reinterpret_cast<CabinetSystem*>(self);
  const std::u16string wide = Widen(name);
  auto file = std::make_unique<CabinetFile>();
  file->owner = &cabinets;
  if (mode == MSPACK_SYS_OPEN_READ) {
    file->input = cabinets.searched->OpenFile(wide, true);
    cabinets.searched->ClearError();
    if (!dynamic_cast<ri_file*>(file->input.get())) return nullptr;
  } else if (mode == MSPACK_SYS_OPEN_WRITE) {
    file->reading = false;
    file->output = cabinets.target->CreateFile(wide, false);
    cabinets.target->ClearError();
    if (!file->output) return nullptr;
  } else {
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file.release());
}

void CabinetClose(mspack_file* handle) {
  std::unique_ptr<CabinetFile> file(reinterpret_cast<CabinetFile*>(handle));
  if (!file || !file->output) return;
  file->output->Flush();
  if (file->output->failed()) file->owner->output_failed = true;
}

int CabinetRead(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<CabinetFile*>(handle);
  if (!file || !file->reading || bytes < 1) return 0;
  const size_t got = file->input->Read(ByteSpan(static_cast<uint8_t*>(buffer), bytes));
  if (file->input->failed()) return -1;
  return static_cast<int>(got);
}

int CabinetWrite(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<CabinetFile*>(handle);
  if (!file || file->reading || bytes < 1) return 0;
  const size_t written =
      file->output->Write(ConstByteSpan(static_cast<const uint8_t*>(buffer), bytes));
  if (file->output->failed()) return -1;
  return static_cast<int>(written);
}

int CabinetSeek(mspack_file* handle, off_t offset, int mode) {
  auto* file = reinterpret_cast<CabinetFile*>(handle);
  auto* input = file && file->reading ? dynamic_cast<ri_file*>(file->input.get()) : nullptr;
  if (!input) return -1;
  const auto signed_offset = static_cast<int64_t>(offset);
  if (mode == MSPACK_SYS_SEEK_START) {
    if (signed_offset < 0) return -1;
    input->SeekSet(static_cast<uint64_t>(signed_offset));
  } else if (mode == MSPACK_SYS_SEEK_CUR) {
    input->SeekCur(signed_offset);
  } else if (mode == MSPACK_SYS_SEEK_END) {
    input->SeekEnd(signed_offset);
  } else {
    return -1;
  }
  if (input->failed()) {
    input->ClearError();
    return -1;
  }
  return 0;
}

off_t CabinetTell(mspack_file* handle) {
  auto* file = reinterpret_cast<CabinetFile*>(handle);
  auto* input = file && file->reading ? dynamic_cast<ri_file*>(file->input.get()) : nullptr;
  return input ? static_cast<off_t>(input->SeekCur(0)) : 0;
}

void CabinetMessage(mspack_file*, const char*, ...) {}
void* CabinetAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void CabinetFree(void* pointer) { std::free(pointer); }
void CabinetCopy(void* source, void* target, size_t bytes) { std::memcpy(target, source, bytes); }

bool EndsWithCab(std::u16string_view name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), u".cab");
}

bool SameNoCase(const char* a, std::string_view b) {
  const size_t length = std::strlen(a);
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

class FileCopyOpImpl final : public FileCopyOp {
 public:
  FileCopyOpImpl(WinSources& sources, uint32_t platform)
      : windows_(sources),
        platform_(platform == 1   ? u"x86"
                  : platform == 2 ? u"ia64"
                  : platform == 3 ? u"amd64"
                                  : u"") {}

  void SetSources(const DriverSources* sources) override { sources_ = sources; }
  void SetLocationCallback(LocationCallback* callback) override { callback_ = callback; }

  ErrorRef CopyFiles(const Inf& inf, i_dir& source_folder, std::u16string_view value) override {
    if (value.empty()) {
      ErrorRef error =
          make_error_text(kInfBadArguments, "Empty file section name was specified for copying.");
      Processor::trace_error(1, error);
      return error;
    }
    ErrorRef inner = value.front() == u'@' ? CopySingleFile(inf, source_folder, value.substr(1))
                                           : CopySection(inf, source_folder, value);
    if (!inner) return make_error(kInfSuccess);
    return make_error(kInfCopyFailed).CausedBy(inner);
  }

 private:
  ErrorRef CopySection(const Inf& inf, i_dir& source_folder, std::u16string_view name) {
    const Section* section = inf.FindSection(name);
    if (!section) return make_error(FileError::kOpen);
    ErrorRef error;
    std::unique_ptr<rio_dir> target = FindTargetDir(inf, name, error);
    if (!target) return error;
    for (size_t i = 0; i < section->GetEntryCount(); ++i) {
      const SectionEntry& line = *section->GetEntry(i);
      const std::u16string target_name = line.GetValue(0) ? *line.GetValue(0) : u"";
      const std::u16string* source_value = line.GetValue(1);
      const std::u16string source_name =
          source_value && !source_value->empty() ? *source_value : target_name;
      uint32_t flags = 0;
      if (line.GetValueCount() > 3) {
        const std::optional<uint64_t> parsed = ParseUInt64(*line.GetValue(3));
        if (!parsed) return make_error(FileError::kDamaged);
        flags = static_cast<uint32_t>(*parsed);
      }
      if (!IsPlainFileName(target_name) || !IsPlainFileName(source_name)) {
        Trace(4, u"CopyFiles({0}): The name '{1}' leaves its folder", Processor::String(name),
              Processor::String(source_name + u"," + target_name));
        return make_error(FileError::kOpen);
      }
      const bool exists = FileExists(*target, target_name);
      if (((flags & kNoOverwrite) && exists) || ((flags & kOnlyOverwrite) && !exists)) {
        Trace(1, u"File '{0}:{1}' skipped.", Processor::String(name),
              Processor::String(source_name));
        continue;
      }
      if (ErrorRef failed = LocateAndCopy(source_folder, source_name, *target, target_name))
        return failed;
    }
    return {};
  }

  ErrorRef CopySingleFile(const Inf& inf, i_dir& source_folder, std::u16string_view name) {
    ErrorRef error;
    std::unique_ptr<rio_dir> target = FindTargetDir(inf, {}, error);
    if (!target) return error;
    if (!IsPlainFileName(name)) return make_error(FileError::kOpen);
    return LocateAndCopy(source_folder, name, *target, name);
  }

  std::unique_ptr<rio_dir> FindTargetDir(const Inf& inf, std::u16string_view section_name,
                                         ErrorRef& error) {
    const Processor::String shown(section_name);
    const Section* destinations = inf.FindSection(u"DestinationDirs");
    if (!destinations) {
      Processor::trace_format(1, kTraceCategory, kInfBadDependency,
                              u"CopyFiles({0}): Unable to find destination section", shown);
      error = make_error(FileError::kOpen);
      return nullptr;
    }
    const SectionEntry* entry =
        section_name.empty() ? nullptr : destinations->FindEntry(section_name);
    if (!entry) entry = destinations->FindEntry(u"DefaultDestDir");
    if (!entry || entry->GetValueCount() == 0) {
      Processor::trace_format(1, kTraceCategory, kInfBadDependency,
                              u"CopyFiles({0}): Unable to find destination for this file", shown);
      error = make_error(FileError::kDamaged);
      return nullptr;
    }
    const std::u16string dirid = *entry->GetValue(0);
    const std::u16string sub_folder =
        entry->GetValue(1) ? inf.ExpandString(*entry->GetValue(1), nullptr).value_or(u"") : u"";
    std::unique_ptr<rio_dir> folder;
    if (rio_dir* base = DirIdFolder(windows_, dirid)) {
      if (sub_folder.empty()) {
        folder = OpenExistingDir(*base, u"");
      } else if (IsContainedPath(sub_folder) && sub_folder.front() != u'\\' &&
                 sub_folder.front() != u'/') {
        folder = OpenExistingDir(*base, WithoutLeadingSeparators(sub_folder));
      }
    }
    if (!folder) {
      Processor::trace_format(4, kTraceCategory, 0x1D0196,
                              u"CopyFiles({0}): Failed to open target dir '{1}/{2}'", shown,
                              Processor::String(dirid), Processor::String(sub_folder));
      error = make_error(FileError::kOpen);
    }
    return folder;
  }

  // The most specific folder first: the last matching record's sub-folder, its disk, ... the root.
  std::vector<std::unique_ptr<i_dir>> BuildSourceDirs(i_dir& root, std::u16string_view name) {
    std::vector<std::unique_ptr<i_dir>> folders;
    folders.push_back(OpenExistingDir(root, u""));
    for (size_t i = 0; sources_ && i < sources_->GetCount(); ++i) {
      const SourceFileRecord& record = *sources_->GetSource(i);
      if (!EqualsNoCase(record.file_name.View(), name)) continue;
      if (!record.platform.isEmpty() && !EqualsNoCase(record.platform.View(), platform_)) continue;
      std::unique_ptr<i_dir> disk;
      if (!record.disk_path.isEmpty() && IsContainedPath(record.disk_path.View())) {
        disk = OpenExistingDir(root, WithoutLeadingSeparators(record.disk_path.View()));
        if (disk) folders.insert(folders.begin(), OpenExistingDir(*disk, u""));
      }
      if (!record.sub_folder.isEmpty() && IsContainedPath(record.sub_folder.View())) {
        i_dir& from = disk ? *disk : root;
        if (auto below = OpenExistingDir(from, WithoutLeadingSeparators(record.sub_folder.View())))
          folders.insert(folders.begin(), std::move(below));
      }
    }
    std::erase(folders, nullptr);
    return folders;
  }

  ErrorRef LocateAndCopy(i_dir& source_folder, std::u16string_view name, rio_dir& target,
                         std::u16string_view target_name) {
    const Processor::String shown(name);
    for (std::unique_ptr<i_dir>& folder : BuildSourceDirs(source_folder, name)) {
      if (!FileExists(*folder, name)) continue;
      if (!CopyFileBetweenDirs(folder.get(), name, target, target_name)) {
        Trace(1, u"File '{0}' has been copied from additional directory.", shown);
        return {};
      }
      break;
    }
    rio_dir* inf_dir = windows_.GetInfDir();
    if (inf_dir && inf_dir->Compare(&source_folder) == DirRelation::kSame &&
        ExtractFromCabinets(name, target, target_name)) {
      Trace(1, u"File '{0}' has been extracted from system supplied cabs.", shown);
      return {};
    }
    ErrorRef pending = make_error(FileError::kNotFound);
    while (callback_ && pending.Is(FileError::kNotFound)) {
      std::shared_ptr<i_dir> folder = callback_->OnMissingFile(name);
      if (!folder) return make_error(FileError::kNotFound);
      pending = CopyFileBetweenDirs(folder.get(), name, target, target_name);
      if (!pending) {
        Trace(1, u"File '{0}' copied from user specified directory.", shown);
        return {};
      }
    }
    return pending;
  }

  bool ExtractFromCabinets(std::u16string_view name, rio_dir& target,
                           std::u16string_view target_name) {
    rio_dir* cache = windows_.GetDriverCacheDir();
    if (!cache) return false;
    const std::string wanted = Narrow(name);
    const std::u16string temporary = std::u16string(target_name) + std::u16string(kNewSuffix);
    const std::string temporary_name = Narrow(temporary);
    CabinetTime best;
    bool extracted = false;
    for (std::unique_ptr<i_dir>& folder : BuildSourceDirs(*cache, name)) {
      CabinetSystem cabinets{
          {CabinetOpen, CabinetClose, CabinetRead, CabinetWrite, CabinetSeek, CabinetTell,
           CabinetMessage, CabinetAlloc, CabinetFree, CabinetCopy, nullptr},
          folder.get(),
          &target};
      mscab_decompressor* decompressor = mspack_create_cab_decompressor(&cabinets.system);
      if (!decompressor) continue;
      const auto entries = folder->CreateIterator();
      for (; entries && entries->ok(); entries->Next()) {
        const std::u16string entry_name = entries->GetName();
        if (entries->GetKind() == EntryKind::kDirectory || !EndsWithCab(entry_name)) continue;
        const std::string cabinet_name = Narrow(entry_name);
        mscabd_cabinet* cabinet = decompressor->open(decompressor, cabinet_name.c_str());
        if (!cabinet) continue;
        for (mscabd_file* member = cabinet->files; member; member = member->next) {
          if (!SameNoCase(member->filename, wanted)) continue;
          const CabinetTime time{member->date_y, member->date_m, member->date_d,
                                 member->time_h, member->time_m, member->time_s};
          if (CompareFileTimes(time, best) > 0) {
            best = time;
            cabinets.output_failed = false;
            const bool written = decompressor->extract(decompressor, member,
                                                       temporary_name.c_str()) == MSPACK_ERR_OK &&
                                 !cabinets.output_failed;
            extracted = written && !ReplaceFile(target, temporary, target_name);
            if (!written) DeleteQuietly(target, temporary);
          }
          break;
        }
        decompressor->close(decompressor, cabinet);
      }
      folder->ClearError();
      mspack_destroy_cab_decompressor(decompressor);
    }
    return extracted;
  }

  WinSources& windows_;
  const DriverSources* sources_ = nullptr;
  LocationCallback* callback_ = nullptr;
  std::u16string platform_;
};

}  // namespace

int CompareFileTimes(const CabinetTime& a, const CabinetTime& b) {
  const auto as_tuple = [](const CabinetTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
  };
  if (as_tuple(a) < as_tuple(b)) return -1;
  return as_tuple(a) == as_tuple(b) ? 0 : 1;
}

std::unique_ptr<FileCopyOp> CreateFileCopyOp(WinSources& sources, uint32_t platform) {
  return std::make_unique<FileCopyOpImpl>(sources, platform);
}

}  // namespace ZazedadOzudedur
