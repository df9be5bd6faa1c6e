// Opens what the command line names. Failures are thrown.
#pragma once

#include "command_line.h"
#include "operations/backup/image_archive.h"

namespace launcher {

// Also from a pipe. A file or folder that is missing is named.
std::string ReadHostFile(const std::string& path);

// Refuses a script that is not in UTF-8, naming where the first character that is not lies.
void RequireUtf8(const std::string& path, std::string_view text);

void OpenArchive(DaProcessor::ImageArchive& archive, const ArchiveArgument& argument);

// The points come from the last volume alone, their data from every one: fails naming an earlier
// volume that is missing, foreign or shorter than the archive records.
void RequireEveryVolume(DaProcessor::ImageArchive& archive);

// From the oldest.
std::vector<Processor::AutoRef<DaProcessor::ArchivePit>> PointsOf(
    DaProcessor::ImageArchive& archive);
// "полная", "инкрементная" and the others.
TextId PointKindText(DaProcessor::PitType type);

// Selects the point, and answers the disks that it holds.
std::vector<uint32_t> DisksOfPoint(DaProcessor::ImageArchive& archive,
                                   DaProcessor::ArchivePit& point);

}  // namespace launcher
