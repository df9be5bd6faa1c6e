/*
 * Maps stream offsets to volume files and asks the set, through one query function, which of them
 * have a problem. The constructor fetches the volume ends that the lookups search; if that query
 * fails they stay empty and the stream counts as not split. Problems are cached by volume number,
 * while names are asked for anew.
 */
#include "imaging/media/volume_problems.h"

#include <algorithm>

#include "imaging/media/media_request.h"
#include "imaging/media/volume_format.h"

namespace backupmedia {

VolumeProblems::VolumeProblems(Query query) : query_(std::move(query)) {
  VolumeSpansRequest spans;
  if (query_(spans)) ends_ = std::move(spans.ends);
}

uint32_t VolumeProblems::VolumeOf(uint64_t offset) const {
  // With ends {100, 250}, offset 99 lies in volume 1 and offset 100 in volume 2. Offset 250 gives
  // 3, one past the set, so callers have to clamp or check the result.
  return static_cast<uint32_t>(std::ranges::upper_bound(ends_, offset) - ends_.begin() + 1);
}

const ErrorRef& VolumeProblems::Of(uint32_t volume) {
  auto [known, added] = known_.try_emplace(volume);
  if (added) {
    VolumeProblemRequest request;
    request.volume = volume;
    query_(request);
    known->second = request.problem;
  }
  return known->second;
}

ErrorRef VolumeProblems::In(uint64_t offset, uint64_t size) {
  if (!split() || size == 0) return {};
  // Bounded by the count of volumes, whatever the extent says.
  const uint64_t end = offset + std::min(size, UINT64_MAX - offset);
  // `end` is exclusive: 10 bytes from offset 90 end at 100, and looking up 99 keeps volume 2 out
  // of it.
  const uint32_t last = std::min(VolumeOf(end - 1), static_cast<uint32_t>(ends_.size()));
  for (uint32_t volume = VolumeOf(offset); volume <= last; ++volume) {
    if (const ErrorRef& problem = Of(volume)) return problem;
  }
  return {};
}

bool VolumeProblems::AnyUpTo(uint64_t offset) {
  if (!split()) return false;
  const uint32_t last = std::min(VolumeOf(offset), static_cast<uint32_t>(ends_.size()));
  for (uint32_t volume = 1; volume <= last; ++volume) {
    if (Of(volume)) return true;
  }
  return false;
}

VolumeProblems::Place VolumeProblems::PlaceOf(uint64_t offset) {
  const uint32_t volume = VolumeOf(offset);
  if (ends_.empty() || volume > ends_.size()) return {};
  VolumeProblemRequest request;
  request.volume = volume;
  query_(request);
  if (request.name.empty()) return {};
  // With ends {100, 250}, offset 120 is 20 bytes into the share of volume 2, so its place in the
  // file is 12 + 20 = 32.
  const uint64_t start = volume == 1 ? 0 : ends_[volume - 2];
  return {std::move(request.name), sizeof(VolumeHeader) + offset - start};
}

// The returned function holds a reference, so `file` must outlive it.
VolumeProblems::Query QueryOf(ri_file& file) {
  return [&file](FileRequest& request) {
    file.QueryExtension(request);
    return !stream_take_error(file);
  };
}

}  // namespace backupmedia
