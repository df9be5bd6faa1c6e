// Which volume files of an archive hold each of its points, with their sizes, for list: a user who
// copies or deletes an archive must know which files go together.
//
// Each point begins a file of its own, and the last file of each point ends in the record of the
// volumes' shares that the archive had then. A file that was the last of its point keeps that
// record behind its share once a later point has been added, so a file longer than its share ends
// a point. A file that is missing, foreign or cut tells nothing of where its point ends: it is no
// end where the files that tell are as many as the points, and each file is a point of its own
// where the files are; otherwise the files are told for the whole archive.
#pragma once

#include <optional>
#include <vector>

#include "framework/text/format_message.h"
#include "operations/backup/image_stream.h"

namespace launcher {

struct ArchiveFiles {
  // One line for each point, from the oldest; empty where the files cannot be told by point.
  std::vector<Processor::String> by_point;
  // The files of the whole archive, where they cannot be told by point.
  Processor::String whole;
};

// Nothing where the archive is no set of volume files on a directory (the Keepvault).
std::optional<ArchiveFiles> FilesOfPoints(DaProcessor::ImageStream& stream, size_t points);

}  // namespace launcher
