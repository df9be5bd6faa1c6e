#include "imaging/archive/verifier.h"

#include "imaging/archive/range_feed.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/slider.h"
#include "imaging/media/volume_problems.h"

namespace Archive {

namespace {

constexpr size_t kBufferSize = 1'024'000;

// No check value covers the kind bytes, so their order has to show the damage.
bool MayFollow(std::optional<StreamKind> previous, StreamKind kind) {
  const bool in_data =
      previous && (IsEntryStream(*previous) || previous == StreamKind::kIdentifier);
  switch (kind) {
    case StreamKind::kIdentifier:
    case StreamKind::kLegacyHeader:
      return !previous || in_data;
    case StreamKind::kPointRecord:
      return previous != StreamKind::kItemTree;
    case StreamKind::kItemTree:
      return previous == StreamKind::kPointRecord;
    case StreamKind::kEnd:
      return previous == StreamKind::kItemTree;
    case StreamKind::kKeptRecord:
      break;  // In a region of its own, as an entry's stream.
  }
  return IsEntryStream(kind) && in_data;
}

// What the streams of a point have shown so far.
struct PointState {
  uint64_t position = 0;  // Where the next stream begins.
  std::optional<StreamKind> previous;
  std::optional<uint64_t> header_offset;

  bool Ended() const {
    return previous == StreamKind::kEnd || previous == StreamKind::kLegacyHeader;
  }
  void Accept(StreamKind kind, uint64_t start) {
    if (!MayFollow(previous, kind)) ThrowDamagedData();
    if (kind == StreamKind::kPointRecord || kind == StreamKind::kLegacyHeader) {
      header_offset = header_offset.value_or(start);
    }
    previous = kind;
  }
};

// The compute pool checks the archive's streams in ranges ahead of this thread, which takes what
// they found in order, and checks each stream itself where no range began just where it stands,
// or a range could not settle a stream: so damage is met where a check in order would meet it,
// and reported as that check reports it.
class Verifier final : public Activity {
 public:
  Verifier(ri_file& archive, Progress* progress, bool ahead, std::vector<uint64_t> point_starts,
           DamageNamer name_damage = {})
      : archive_(archive),
        progress_(progress),
        ahead_(ahead),
        point_starts_(std::move(point_starts)),
        name_damage_(std::move(name_damage)) {
    std::ranges::sort(point_starts_);
  }

 private:
  void Execute() override {
    try {
      CheckAll();
    } catch (const Common::Error& fault) {
      const ErrorRef damage = fault;
      if (!name_damage_ || !damage.Is(FileError::kDamaged)) throw;
      if (damage_ && damage_->begin >= at_) {
        throw Common::Error(name_damage_(damage_->begin, damage_->length, damage));
      }
      throw Common::Error(name_damage_(at_, 0, damage));
    }
  }

  void CheckAll() {
    const uint64_t size = SizeOfArchive(archive_);
    Reader reader(archive_);
    try {
      CheckFrom(reader, size);
    } catch (const Common::Error&) {
      damage_ = reader.LastDamage();
      throw;
    }
  }

  void CheckFrom(Reader& reader, uint64_t size) {
    Slider slider(*this, progress_);
    slider.SetTotal(size);
    if (!ReadTrailer(reader, size)) ThrowDamagedData();

    // The ranges checked ahead would read every volume file: with one that cannot be read, the
    // points are read in order, and those that lie in part in it are passed over.
    backupmedia::VolumeProblems volumes(backupmedia::QueryOf(archive_));
    const bool gaps = !point_starts_.empty() && volumes.AnyUpTo(size - 1);
    RangeFeed feed(archive_, ahead_ && !gaps ? ReadCheckPlan(archive_, size, *this) : CheckPlan());
    uint64_t position = 0;
    while (position < size) {
      if (gaps) {
        const auto next = std::ranges::upper_bound(point_starts_, position);
        const uint64_t end = next == point_starts_.end() ? size : std::min(*next, size);
        if (volumes.In(position, end - position)) {
          position = end;
          continue;
        }
      }
      const PointState point = CheckStreamsOfPoint(reader, feed, slider, position);
      position = point.position;
      at_ = position;
      if (!RangeFits(position, sizeof(Trailer), size)) ThrowDamagedData();
      const auto trailer = ReadTrailer(reader, position + sizeof(Trailer));
      if (!trailer || trailer->header_offset != *point.header_offset) ThrowDamagedData();
      position += sizeof(Trailer);
    }
    slider.SetDone(size);
  }

  PointState CheckStreamsOfPoint(Reader& reader, RangeFeed& feed, Slider& slider,
                                 uint64_t position) {
    PointState point{.position = position};
    while (!point.Ended()) {
      ThrowIfCancelled();
      slider.SetDone(point.position);
      at_ = point.position;
      if (TakeChecked(feed, point)) continue;
      at_ = point.position;
      CheckStream(reader, slider, point);
    }
    return point;
  }

  // Takes what the ranges found from the point's position on; false where that is nothing.
  bool TakeChecked(RangeFeed& feed, PointState& point) {
    const uint64_t from = point.position;
    std::optional<RangeCheck> check = feed.TakeAt(from, false);
    while (check) {
      TakeStreams(*check, point);
      if (!check->settled || !check->tail || point.Ended()) break;
      const StreamKind kind = check->kinds.back();
      if (!MayFollow(point.previous, kind)) ThrowDamagedData();
      const RangeCheck::Tail tail = *check->tail;
      check = FollowStream(feed, tail, check->end);
      if (!check) break;
      point.Accept(kind, tail.start);
      point.position = check->head_end;
      if (point.Ended()) break;
    }
    return point.position != from || point.Ended();
  }

  // The streams that the range checked whole; the point then stands where the rest begins.
  static void TakeStreams(const RangeCheck& check, PointState& point) {
    const size_t whole = check.kinds.size() - (check.tail ? 1 : 0);
    for (size_t index = 0; index < whole && !point.Ended(); ++index) {
      point.Accept(check.kinds[index], check.first_header_start.value_or(0));
    }
    point.position = check.tail ? check.tail->start : check.end;
  }

  // The rest of a stream that a range left open, from the ranges cut inside it: the range in
  // which it ends, or nothing where they do not follow on or the stream's CRC-32 is wrong.
  std::optional<RangeCheck> FollowStream(RangeFeed& feed, RangeCheck::Tail tail, uint64_t at) {
    StreamPart part = tail.part;
    while (true) {
      ThrowIfCancelled();
      std::optional<RangeCheck> next = feed.TakeAt(at, true);
      if (!next) return std::nullopt;
      part.crc = Crc32Combine(part.crc, next->head.crc, next->head.length);
      part.length += next->head.length;
      if (next->head_stored_crc) {
        if (*next->head_stored_crc == part.crc) return next;
        break;
      }
      if (!next->settled) break;
      at = next->end;
    }
    feed.MissedInsideStream();
    return std::nullopt;
  }

  void CheckStream(Reader& reader, Slider& slider, PointState& point) {
    const uint64_t start = point.position;
    reader.Seek(start);
    const std::optional<StreamKind> kind = reader.OpenData();
    if (!kind || !MayFollow(point.previous, *kind)) ThrowDamagedData();
    do {
      ThrowIfCancelled();
      slider.SetDone(reader.GetPosition());
    } while (reader.Read(buffer_) == buffer_.size());
    point.Accept(*kind, start);
    point.position = reader.GetPosition();
  }

  ri_file& archive_;
  Progress* const progress_;
  const bool ahead_;
  std::vector<uint64_t> point_starts_;  // Ascending.
  const DamageNamer name_damage_;
  uint64_t at_ = 0;                             // Where the stream that is being checked begins.
  std::optional<Reader::DamagedBytes> damage_;  // As the reader found it, once it threw.
  Bytes buffer_ = Bytes(kBufferSize);
};

}  // namespace

std::unique_ptr<Activity> MakeVerifier(ri_file& archive, Progress* progress) {
  return std::make_unique<Verifier>(archive, progress, true, std::vector<uint64_t>());
}

std::unique_ptr<Activity> MakeVerifierOfPoints(ri_file& archive, Progress* progress,
                                               std::vector<uint64_t> point_starts,
                                               DamageNamer name_damage) {
  return std::make_unique<Verifier>(archive, progress, true, std::move(point_starts),
                                    std::move(name_damage));
}

std::unique_ptr<Activity> MakeVerifierInOrder(ri_file& archive, Progress* progress) {
  return std::make_unique<Verifier>(archive, progress, false, std::vector<uint64_t>());
}

}  // namespace Archive
