/*
 * Finds backup points lazily, from the archive's end towards its start. LoadPointAt reads the
 * trailer before a given end, follows it to the header block and puts that block's records at the
 * front of `points_`. The oldest loaded point's `data_start` is then where the next search ends.
 * The constructor loads one header block or throws, so `points_.back()` exists for the other
 * methods.
 */
#include "imaging/archive/depository.h"

#include "imaging/archive/errors.h"
#include "imaging/archive/reader.h"

namespace Archive {

namespace {

bool MayHaveFollowers(const PitRecord& record) {
  return !record.is_legacy && record.version >= kVersionWithHeaderOffset;
}

}  // namespace

Depository::Depository(ri_file& archive) : archive_(archive), size_(SizeOfArchive(archive)) {
  LoadPointAt(size_);
}

bool Depository::CheckPassword(std::u16string_view password) const {
  return PasswordCheck(password) == points_.back().record().password_check;
}

Pit& Depository::GetPoint(uint32_t index) {
  // A failure while loading older points is kept as the cause, not thrown at once. An index above
  // the newest loads nothing; with points 5 and 3 loaded, 4 stops the loop but fails the exact
  // match below.
  const ErrorRef error = ReturningErrors([&] {
    while (points_.front().Index() > index) LoadPointAt(points_.front().record().data_start);
  });
  const auto point = std::ranges::lower_bound(points_, index, {}, &Pit::Index);
  if (point == points_.end() || point->Index() != index) {
    throw Common::Error(MakePathError(ErrorCode::kPointNotFound, {}, error));
  }
  return *point;
}

std::vector<PitRecord> Depository::LoadedRecords() const {
  std::vector<PitRecord> records;
  for (const Pit& point : points_) records.push_back(point.record());
  return records;
}

void Depository::LoadPointAt(uint64_t end) {
  Reader reader(archive_);
  const std::optional<Trailer> trailer = ReadTrailer(reader, end);
  if (!trailer && points_.empty()) throw Common::Error(MakePathError(ErrorCode::kNoPoints));
  if (!trailer) ThrowDamagedData();

  reader.Seek(trailer->header_offset);
  std::optional<PitRecord> record = ReadNextRecord(reader);
  if (!record) ThrowDamagedData();
  AddOldest(*record, end);

  // The other records are only copies. Where they are damaged, the trailers lead to the originals.
  std::ignore = ReturningErrors([&] {
    // The follower test comes first, so a record without followers ends the loop before another
    // read.
    while (MayHaveFollowers(*record) && (record = ReadNextRecord(reader))) {
      AddOldest(*record, points_.front().record().data_start);
    }
  });
}

// Every step goes to a lower index and a lower offset, so no archive can lead the walk in a circle.
void Depository::AddOldest(PitRecord record, uint64_t end) {
  const bool lies_before_end =
      record.data_start <= record.header_offset && record.header_offset < end;
  // Each earlier point needs at least a 12-byte trailer: index 3 requires `data_start` of 36 or
  // more. Excluding UINT32_MAX keeps the addition in Count() from wrapping to 0.
  const bool leaves_room_for_earlier_points =
      record.index <= record.data_start / sizeof(Trailer) && record.index < UINT32_MAX;
  const bool is_older = points_.empty() || record.index < points_.front().Index();
  if (!lies_before_end || !leaves_room_for_earlier_points || !is_older) ThrowDamagedData();
  points_.emplace_front(archive_, std::move(record));
}

}  // namespace Archive
