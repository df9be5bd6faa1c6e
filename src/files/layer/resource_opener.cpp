#include "files/layer/resource_opener.h"

#include "files/layer/file_names.h"
#include "files/layer/process_root.h"
#include "files/layer/zip_member.h"
#include "runtime/base/memory_file.h"
#include "runtime/scheduler/once.h"

namespace {

std::u16string DataFileOf(std::u16string_view program) {
  const size_t last = program.find_last_of(u"./\\");
  if (last != program.npos && program[last] == u'.') program = program.substr(0, last);
  return std::u16string(program) + u".dat";
}

}  // namespace

std::unique_ptr<i_file> ResourceFinder::Open(std::string_view name) {
  const ConstByteSpan bytes = TextBytes(name);
  const std::u16string wide_name(bytes.begin(), bytes.end());

  const MutexGuard guard(mutex_);
  std::unique_ptr<i_file> file;
  if (uses_loose_files_.value_or(true)) file = OpenLoose(wide_name);
  if (!uses_loose_files_) uses_loose_files_ = file != nullptr;
  return file ? std::move(file) : OpenFromResourceArchive(wide_name);
}

std::unique_ptr<i_file> ResourceFinder::OpenLoose(std::u16string_view name) {
  if (auto file = root_.OpenFile(name, /*shared=*/false)) return file;
  std::u16string_view program = program_path_;
  const auto program_folder = root_.OpenParentDir(program);
  return program_folder ? program_folder->OpenFile(name, /*shared=*/false) : nullptr;
}

std::unique_ptr<i_file> ResourceFinder::OpenFromResourceArchive(std::u16string_view name) {
  zip_file* archive = ResourceArchive();
  return archive != nullptr ? archive->OpenFile(name, /*shared=*/false) : nullptr;
}

zip_file* ResourceFinder::ResourceArchive() {
  if (!archive_) {
    archive_copy_ = LoadArchiveIntoMemory(DataFileOf(program_path_));
    if (!archive_copy_) archive_copy_ = LoadArchiveIntoMemory(program_path_);
    if (!archive_copy_) return nullptr;
    archive_.emplace(*archive_copy_);
  }
  return &*archive_;
}

std::unique_ptr<rio_file> ResourceFinder::LoadArchiveIntoMemory(std::u16string_view path) {
  const auto file = root_.OpenFile(path, /*shared=*/false);
  if (!file) return nullptr;
  const zip_file archive(*file);
  const uint64_t size = file->GetSize() - archive.GetBaseOffset();
  if (file->failed() || size > kMemoryFileLimit) return nullptr;
  // A file that is no archive still counts as the place of the resources, and holds none.
  if (archive.failed()) return NewMemoryFile();

  Bytes contents(size);
  if (!zip::ReadAt(*file, archive.GetBaseOffset(), contents)) return nullptr;
  return NewMemoryFile(contents);
}

std::unique_ptr<i_file> open_resource_stream(std::string_view name) {
  static constinit Lazy<ResourceFinder> finder;
  const auto make = [] { return ResourceFinder(*process_root_dir(), ProgramPathUtf16()); };
  return finder.Get(make).Open(name);
}
