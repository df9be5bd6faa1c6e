#include "point_files.h"

#include <algorithm>

#include "framework/text/size_format.h"
#include "imaging/media/multi_file_reader.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using Processor::format_message;
using Processor::String;

struct VolumeFacts {
  String text;  // Its name, with its size or why it cannot be read.
  bool ends_point = false;
};

VolumeFacts FactsOf(backupmedia::MultiFileArchiveReader& volumes, i_dir& directory, uint32_t volume,
                    uint64_t share) {
  const std::u16string name = volumes.VolumeName(volume);
  if (const ErrorRef problem = volumes.VolumeProblem(volume)) {
    const TextId note =
        problem.Is(FileError::kNotFound) ? texts::kVolumeFileMissing : texts::kVolumeFileUnread;
    return {format_message(note, String(name))};
  }
  const std::unique_ptr<i_dir::iterator> entry = directory.Find(name);
  if (!entry || entry->failed()) return {format_message(texts::kVolumeFileUnread, String(name))};
  const uint64_t size = entry->GetSize();
  const String text = format_message(texts::kVolumeFileLine, String(name),
                                     DaProcessor::FormatSize(static_cast<double>(size)));
  return {text, size > sizeof(backupmedia::VolumeHeader) + share};
}

void Append(String& list, const String& item) {
  if (!list.isEmpty()) list.append(u", ");
  list.append(item);
}

}  // namespace

std::optional<ArchiveFiles> FilesOfPoints(DaProcessor::ImageStream& stream, size_t points) {
  i_dir* directory = stream.GetDirectory();
  if (!directory || stream.IsHidden()) return std::nullopt;
  ErrorRef error;
  const auto volumes = backupmedia::MultiFileArchiveReader::Open(
      *directory, stream.GetName().View(), nullptr, error);
  if (!volumes) return std::nullopt;
  // As the archive's own reader reads the set.
  if (stream.GetImageReader()) volumes->TakeLaterState();
  const std::vector<uint64_t> shares = volumes->VolumeSizes();

  std::vector<VolumeFacts> facts;
  facts.reserve(shares.size());
  for (uint32_t volume = 1; volume <= shares.size(); ++volume) {
    facts.push_back(FactsOf(*volumes, *directory, volume, shares[volume - 1]));
  }
  // The last file ends the newest point, whatever it holds behind its share.
  if (!facts.empty()) facts.back().ends_point = true;

  ArchiveFiles files;
  // As many files as points: each point in a file of its own, whatever the others say.
  if (facts.size() == points) {
    for (const VolumeFacts& volume : facts) {
      files.by_point.push_back(format_message(texts::kPointFilesLine, volume.text));
    }
    return files;
  }
  // Where the known ends are as many as the points, a file that cannot tell is not an end.
  if (std::ranges::count(facts, true, &VolumeFacts::ends_point) == static_cast<ptrdiff_t>(points)) {
    String line;
    for (const VolumeFacts& volume : facts) {
      Append(line, volume.text);
      if (!volume.ends_point) continue;
      files.by_point.push_back(format_message(texts::kPointFilesLine, line));
      line = String();
    }
    return files;
  }
  for (const VolumeFacts& volume : facts) Append(files.whole, volume.text);
  files.whole = format_message(texts::kArchiveFilesLine, files.whole);
  return files;
}

}  // namespace launcher
