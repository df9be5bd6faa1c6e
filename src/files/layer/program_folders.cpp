#include "files/layer/program_folders.h"

#include <cstdlib>

#include "files/layer/file_names.h"
#include "files/layer/host_dir.h"
#include "files/layer/process_root.h"
#include "framework/text/file_identifier.h"
#include "framework/text/trace.h"
#include "texts/scripts.h"

namespace Processor {
namespace {

constexpr std::u16string_view kDataFolder = u"data";
constexpr std::u16string_view kTempFolder = u"/tmp";
constexpr int kTraceNoOutputFolder = 102;

// Opens the folder, which is made first if it is missing.
std::unique_ptr<rio_dir> EnsureFolder(rio_dir& parent, const String& name) {
  // A host directory opens whether it exists or not, so only the making can tell.
  return MakeDirectory(parent, name) ? parent.OpenDir(name.View()) : nullptr;
}

}  // namespace

std::unique_ptr<rio_dir> OpenProgramFolder() {
  const std::u16string program = ProgramPathUtf16();
  std::u16string_view path = program;
  return process_root_dir()->OpenParentDir(path);
}

std::unique_ptr<rio_dir> OpenDataFolder(const String& name) {
  const auto program_folder = OpenProgramFolder();
  auto data = program_folder ? EnsureFolder(*program_folder, kDataFolder) : nullptr;
  if (!data) {
    trace_format(kTraceError, kTraceFramework, kTraceNoOutputFolder, texts::kCannotOpenOutputFolder,
                 ProgramPathUtf16());
    return nullptr;
  }
  return name.isEmpty() ? std::move(data) : EnsureFolder(*data, name);
}

std::unique_ptr<rio_dir> OpenTempFolder() {
  // The host's TMPDIR holds, as in every program, when it names a folder by its full path.
  const char* chosen = std::getenv("TMPDIR");
  if (chosen && chosen[0] == '/') return process_root_dir()->OpenDir(PathFromDos(chosen));
  return process_root_dir()->OpenDir(kTempFolder);
}

std::unique_ptr<rio_file> CreateTempFile(String& path) {
  const auto folder = OpenTempFolder();
  if (!folder) return nullptr;
  for (unsigned number = 0;; ++number) {
    const String name("tmp" + std::to_string(number) + ".tmp");
    CreateNewFileRequest request;
    request.name = name.View();
    folder->QueryExtension(request);
    if (folder->failed_with(FileError::kAlreadyExists)) continue;
    if (request.file) path = String(folder->GetPath() + folder->GetSeparator()) + name;
    return std::move(request.file);
  }
}

}  // namespace Processor
