// A hostile file archive: its points are listed, browsed, verified and restored.
#include "imaging/archive/archive.h"
#include "imaging/media/multi_file_reader.h"
#include "medium.h"

FUZZ_TARGET(file_archive) {
  support::Medium volumes = fuzz::VolumesOf(input);
  const auto folder = support::OpenDirectory(volumes);
  // Shared by all the calls below but never examined: whether to go on is decided by the pointers
  // they return.
  ErrorRef error;
  const auto file =
      backupmedia::MultiFileArchiveReader::Open(*folder, fuzz::kArchiveName, nullptr, error);
  if (!file) return;
  const auto archive = Archive::OpenEssence(*file, error);
  if (!archive) return;
  // The count comes from the input, so it is capped to keep one input from running too long.
  const uint32_t count = std::min(archive->GetPointCount(error), 16u);
  for (uint32_t i = 0; i < count; ++i) {
    Archive::Pit* point = archive->GetPoint(i, error);
    // A point that cannot be had does not keep the later ones from being tried.
    if (!point) continue;
    std::ignore = point->Uuid();
    if (const auto tree = point->OpenDir(error)) fuzz::ReadTree(*tree);
    // A new medium for each point, so that no restore meets the files of the one before.
    support::Medium medium;
    const auto target = support::OpenDirectory(medium);
    if (const auto restorer = archive->CreateRestorer(i, *target, Archive::RestoreFlags::kNone,
                                                      nullptr, nullptr, error)) {
      std::ignore = restorer->Run();
    }
  }
  if (const auto verifier = archive->CreateVerifier(nullptr)) std::ignore = verifier->Run();
}
