#include "imaging/archive/range_feed.h"

#include <algorithm>
#include <array>

#include "imaging/archive/errors.h"
#include "imaging/archive/header.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/stream_window.h"
#include "imaging/media/media_request.h"

namespace Archive {

namespace {

// Large enough that handing a range to another core costs little against inflating it, small
// enough that the ranges in flight hold a few tens of MiB.
constexpr uint64_t kRangeSize = 512 * kKiB;
// Two ranges a core and two more keep every core busy while the oldest is taken; a host of many
// cores gets no more than this, 32 MiB.
constexpr size_t kMostInFlight = 64;
// The starts that a plan keeps are at least this far apart: a range needs one every few hundred
// KiB, and a tree of millions of items then leaves one for each 16 KiB of the archive at most.
constexpr uint64_t kStartSpacing = 16 * kKiB;
constexpr size_t kFewestThinned = size_t{1} << 20;
// More records than this in a header block are damage.
constexpr size_t kMostPoints = size_t{1} << 16;
// Ranges cut inside streams that did not follow on, before no more are cut there.
constexpr uint32_t kMostMissesInsideStreams = 4;
// How often the scan of a tree looks whether it was cancelled.
constexpr uint32_t kItemsBetweenLooks = 4096;

// Where a long stream may be cut: behind the empty stored block that ends each of its pieces but
// the last, which begins on a byte, and in front of a full stored block, of which a piece that does
// not shrink is made (a stored block after another begins with a byte of zeros).
constexpr std::array<uint8_t, 4> kPieceEnd = {0x00, 0x00, 0xFF, 0xFF};
constexpr std::array<uint8_t, 5> kFullStoredBlock = {0x00, 0xFF, 0xFF, 0x00, 0x00};

void Thin(std::vector<uint64_t>& starts) {
  std::ranges::sort(starts);
  size_t kept = 0;
  for (const uint64_t start : starts) {
    if (kept == 0 || start >= starts[kept - 1] + kStartSpacing) starts[kept++] = start;
  }
  starts.resize(kept);
}

// Gathers where the data regions of a tree's items begin and end.
class TreeScan {
 public:
  TreeScan(Reader& reader, Version version, const Activity& activity, std::vector<uint64_t>& starts)
      : window_(reader), version_(version), activity_(activity), starts_(starts) {}

  void ReadSlot(uint32_t depth) {
    uint32_t count = 0;
    window_.Take([&](ByteReader& reader) { count = reader.Read<le32>(); });
    for (; count > 0; --count) {
      if (depth > kDeepestNesting) ThrowDamagedData();
      ReadSlot(depth + 1);
      ItemFields item;
      window_.Take([&](ByteReader& reader) { ReadItemFields(item, reader, version_); });
      Add(item.data_start);
      if (item.data_length != 0) Add(item.data_start + item.data_length);
    }
  }

 private:
  void Add(uint64_t start) {
    starts_.push_back(start);
    if (++items_ % kItemsBetweenLooks == 0) activity_.ThrowIfCancelled();
    if (starts_.size() >= thinned_at_) {
      Thin(starts_);
      thinned_at_ = std::max(kFewestThinned, 2 * starts_.size());
    }
  }

  StreamWindow window_;
  const Version version_;
  const Activity& activity_;
  std::vector<uint64_t>& starts_;
  uint32_t items_ = 0;
  size_t thinned_at_ = kFewestThinned;
};

CheckPlan ReadPlan(ri_file& archive, uint64_t size, const Activity& activity) {
  Reader reader(archive);
  const std::optional<Trailer> trailer = ReadTrailer(reader, size);
  if (!trailer || trailer->header_offset >= size) return {};
  // The user is asked for a volume of the block only where the check comes to it.
  backupmedia::PreloadRequest preload;
  preload.start = trailer->header_offset;
  preload.length = size - trailer->header_offset;
  archive.QueryExtension(preload);
  if (const ErrorRef error = stream_take_error(archive);
      error && !error.Is(FileError::kNotSupported)) {
    return {};
  }
  reader.Seek(trailer->header_offset);
  std::vector<PitRecord> records;
  while (std::optional<PitRecord> record = ReadNextRecord(reader)) {
    if (record->is_legacy || records.size() == kMostPoints) return {};
    records.push_back(std::move(*record));
  }
  if (records.empty() || records.front().header_offset != trailer->header_offset) return {};
  // The records end where the item tree begins.
  std::vector<uint64_t> starts;
  TreeScan(reader, records.front().version, activity, starts).ReadSlot(0);

  std::ranges::sort(records, {}, &PitRecord::data_start);
  CheckPlan plan;
  for (size_t index = 0; index < records.size(); ++index) {
    const PitRecord& record = records[index];
    const uint64_t next = index + 1 < records.size() ? records[index + 1].data_start : size;
    if (next < sizeof(Trailer)) return {};
    const uint64_t end = next - sizeof(Trailer);
    if (record.data_start > record.header_offset || record.header_offset >= end) return {};
    plan.points.push_back({.data_start = record.data_start, .end = end});
  }
  std::erase_if(starts, [&](uint64_t start) {
    const auto after =
        std::ranges::upper_bound(plan.points, start, {}, &CheckPlan::Point::data_start);
    return after == plan.points.begin() || start > std::prev(after)->end;
  });
  Thin(starts);
  for (size_t index = 0; index < records.size(); ++index) {
    starts.insert(starts.end(), {records[index].data_start, records[index].header_offset,
                                 plan.points[index].end});
  }
  std::ranges::sort(starts);
  starts.erase(std::ranges::unique(starts).begin(), starts.end());
  plan.starts = std::move(starts);
  return plan;
}

// The last place in `bytes` past their start where a long stream may be cut; 0 for none.
size_t LastCut(ConstByteSpan bytes) {
  const auto holds = [&](size_t at, std::span<const uint8_t> pattern) {
    return bytes.size() - at >= pattern.size() &&
           std::ranges::equal(bytes.subspan(at, pattern.size()), pattern);
  };
  for (size_t at = bytes.size(); at-- > 1;) {
    if (holds(at, kFullStoredBlock)) return at;
    if (at + kPieceEnd.size() < bytes.size() && holds(at, kPieceEnd)) return at + kPieceEnd.size();
  }
  return 0;
}

}  // namespace

CheckPlan ReadCheckPlan(ri_file& archive, uint64_t size, const Activity& activity) {
  try {
    return ReadPlan(archive, size, activity);
  } catch (...) {
    activity.ThrowIfCancelled();
    return {};
  }
}

RangeFeed::RangeFeed(ri_file& archive, CheckPlan plan)
    : file_(archive),
      plan_(std::move(plan)),
      ended_(plan_.points.empty()),
      checks_(std::min<size_t>(2 * platform::ComputeThreadCount() + 2, kMostInFlight)) {
  if (!ended_) cut_ = plan_.points.front().data_start;
}

std::optional<RangeCheck> RangeFeed::TakeAt(uint64_t start, bool inside_stream) {
  while (!cuts_.empty() && cuts_.front().start < start) {
    cuts_.pop_front();
    try {
      checks_.Take();
    } catch (const std::bad_alloc&) {
      // Of a range that is no longer needed.
    }
  }
  // The ordering thread has read up to here itself, and asked for the volume where one was wanted.
  if (waiting_ && start >= cut_) waiting_ = false;
  if (cuts_.empty()) SkipTo(start);
  Fill();
  if (cuts_.empty() || cuts_.front().start != start ||
      cuts_.front().inside_stream != inside_stream) {
    return std::nullopt;
  }
  cuts_.pop_front();
  RangeCheck check = checks_.Take();
  Fill();
  return check;
}

void RangeFeed::MissedInsideStream() { ++misses_inside_streams_; }

void RangeFeed::Fill() {
  try {
    while (!ended_ && !waiting_ && !checks_.full()) CutNext();
  } catch (const Common::Error&) {
    // The ordering thread reads on alone, and meets the error where it lies.
    ended_ = true;
  }
}

void RangeFeed::CutNext() {
  const std::vector<CheckPlan::Point>& points = plan_.points;
  while (point_ < points.size() && cut_ >= points[point_].end) {
    if (++point_ < points.size() && cut_ < points[point_].data_start) {
      cut_ = points[point_].data_start;
      inside_stream_ = false;
      carried_.clear();
    }
  }
  if (point_ == points.size()) {
    ended_ = true;
    return;
  }
  const uint64_t limit = std::min(cut_ + kRangeSize, points[point_].end);
  const auto after = std::ranges::upper_bound(plan_.starts, limit);
  if (after != plan_.starts.begin() && *std::prev(after) > cut_) {
    const uint64_t next = *std::prev(after);
    std::optional<Buffer> bytes = ReadFromCut(next - cut_);
    if (!bytes) return;
    if (bytes->size() != next - cut_) {
      ended_ = true;
      return;
    }
    Submit(std::move(*bytes));
    cut_ = next;
    inside_stream_ = false;
    return;
  }

  // A long stream, which is cut where a block begins.
  if (misses_inside_streams_ < kMostMissesInsideStreams) {
    std::optional<Buffer> bytes = ReadFromCut(limit - cut_);
    if (!bytes) return;
    if (bytes->size() != limit - cut_) {
      ended_ = true;
      return;
    }
    if (const size_t end = LastCut(*bytes); end > 0) {
      carried_.assign(bytes->begin() + static_cast<ptrdiff_t>(end), bytes->end());
      bytes->resize(end);
      Submit(std::move(*bytes));
      cut_ += end;
      inside_stream_ = true;
      return;
    }
  }
  // Nothing to cut at: the ordering thread checks up to the next start itself.
  carried_.clear();
  inside_stream_ = false;
  cut_ = after == plan_.starts.end() ? UINT64_MAX : *after;
}

void RangeFeed::Submit(Buffer bytes) {
  cuts_.push_back({cut_, inside_stream_});
  checks_.Submit([bytes = std::move(bytes), start = cut_, inside = inside_stream_] {
    return CheckRange(bytes, start, inside);
  });
}

void RangeFeed::SkipTo(uint64_t position) {
  if (ended_ || cut_ >= position) return;
  carried_.clear();
  inside_stream_ = false;
  const auto next = std::ranges::lower_bound(plan_.starts, position);
  cut_ = next == plan_.starts.end() ? UINT64_MAX : *next;
}

std::optional<Buffer> RangeFeed::ReadFromCut(uint64_t length) {
  Buffer bytes = std::exchange(carried_, {});
  if (bytes.size() > length) {
    AppendBytes(carried_, ConstByteSpan(bytes).subspan(length));
    bytes.resize(length);
    return bytes;
  }
  size_t held = bytes.size();
  bytes.resize(length);
  while (held < length) {
    const std::optional<size_t> count =
        file_.ReadAtHand(cut_ + held, ByteSpan(bytes).subspan(held));
    if (!count) {
      // Read again from the cut once the ordering thread has opened the volume.
      waiting_ = true;
      return std::nullopt;
    }
    if (*count == 0) break;
    held += *count;
  }
  bytes.resize(held);
  return bytes;
}

}  // namespace Archive
