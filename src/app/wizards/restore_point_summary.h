// What a restore's summary says of the point in time that it brings back: its date, its kind, the
// size of the partitions that it holds and its description, so that the user confirms the point
// chosen and not another of the archive.
#pragma once

#include <optional>

#include "gui/base/string.h"
#include "operations/backup/image_archive.h"

struct RestorePoint {
  uint32_t time = 0;  // Seconds since 1970.
  DaProcessor::PitType type = DaProcessor::PitType::kFull;
  Processor::String description;
  // Of the partitions that the point holds; none for an archive of files.
  std::optional<uint64_t> bytes;
};

// The point `chosen` of the archive, or its newest when none is chosen, as the restore takes it.
// None when the archive lists no such point.
std::optional<RestorePoint> findRestorePoint(DaProcessor::ImageArchive& archive,
                                             const Uuid& chosen);

// The lines of the summary; the description is the user's text and is shown as it stands.
UiString restorePointSummary(const RestorePoint& point);
