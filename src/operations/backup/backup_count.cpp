// How many backups the archive that a backup appends to holds, for the rotation of full ones.
#include "operations/backup/product.h"

namespace Stelvarin {
namespace {

// Whether a file of that name stands in the folder, asked without a trace.
bool FileIsThere(i_dir& directory, std::u16string_view name) {
  const std::unique_ptr<i_dir::iterator> entry = directory.Find(name);
  if (!entry || !entry->ok()) {
    std::ignore = stream_take_error(directory);
    return false;
  }
  return !IsDirectory(entry->GetKind());
}

}  // namespace

std::optional<uint32_t> Backup::CountBackups() {
  DaProcessor::ImageStream* stream = GetStream();
  i_dir* directory = stream && stream->IsFileLocation() ? stream->GetDirectory() : nullptr;
  if (!directory) return std::nullopt;
  if (!FileIsThere(*directory, stream->GetName().View())) return 0;

  // Read apart from this operation, whose own stream is opened for writing later.
  const auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
  archive->SetPassword(GetPassword());
  if (!archive->SetFileLocation(stream->GetName(), directory) ||
      archive->OpenForRead() != DaProcessor::OpenResult::kDone) {
    return std::nullopt;
  }
  uint32_t points = 0;
  for (const auto walk = archive->CreatePitsIterator(); walk->IsValid(); walk->Next()) ++points;
  archive->Close();
  if (points == 0) return 0;
  return points + 1;
}

}  // namespace Stelvarin
