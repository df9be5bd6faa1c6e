// The volume files of an archive are opened as one file and read to the end.
#include "imaging/media/multi_file_reader.h"
#include "medium.h"

FUZZ_TARGET(volume_files) {
  support::Medium medium = fuzz::VolumesOf(input);
  const auto folder = support::OpenDirectory(medium);
  ErrorRef error;
  const auto file =
      backupmedia::MultiFileArchiveReader::Open(*folder, fuzz::kArchiveName, nullptr, error);
  if (!file) return;
  std::ignore = file->VolumeSizes();
  std::ignore = file->LostLaterState();
  Bytes piece(4096);
  for (uint64_t offset = 0; offset < file->GetSize() && offset < 64 * kMiB;
       offset += piece.size()) {
    file->SeekSet(offset);
    if (file->Read(piece) == 0) break;
  }
  file->SeekEnd(-16);
  std::ignore = file->Read(piece);
}
