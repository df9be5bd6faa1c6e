/*
 * Reads, writes and resizes a value that lies in clusters, through the entries of its extents and
 * the cluster map that the record keeps for its key. Reads take bytes below the initialized size
 * from the clusters and zero the rest. Growth reserves clusters, adds their runs to the last
 * extent and on into new records, and moves the sizes in the first extent after that. The entries
 * and the map must tell the same: a change either appends to both or edits the entries and has the
 * record forget the map. Writes and resizes first require a value with no damage.
 */
#include "files/ntfs/nonres_attribute.h"

#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs_format/allocated_size.h"
#include "runtime/base/arithmetic.h"

namespace ntfs {

// With a limit of 1000, an offset of 900 and a buffer of 300 bytes, the first 100 are returned and
// the other 200 zeroed. An offset at or past the limit gives an empty span; testing for it first
// keeps the subtraction from wrapping.
ByteSpan ZeroFrom(uint64_t limit, uint64_t offset, ByteSpan buffer) {
  const size_t below = offset < limit ? std::min<uint64_t>(buffer.size(), limit - offset) : 0;
  std::ranges::fill(buffer.subspan(below), 0);
  return buffer.first(below);
}

// The entry becomes an empty extent under its old id while `resident` keeps the bytes, which then
// go through Write as growth from nothing. Write may store less than asked on a full volume, which
// is an error here, as the rest of the value would be lost.
void NonresAttribute::Convert(BaseFileRecord& record, AttributeKey key) {
  AttributeEntry& entry = record.Edit(*record.Find(key));
  const AttributeEntry resident = std::exchange(entry, AttributeEntry::MakeExtent(key, 0));
  entry.header().id = resident.header().id;
  record.ForgetMap(key);
  if (NonresAttribute(record, key).Write(0, resident.value()) != resident.value().size()) {
    throw Common::Error(FileError::kDiskFull);
  }
}

NonresAttribute::NonresAttribute(BaseFileRecord& record, AttributeKey key)
    : record_(record), key_(std::move(key)), by_runs_(record_.KeepsRestOfDamaged(key_)) {
  CheckSizes(header(), by_runs_);
  const ClusterMap& clusters = map();
  if (!by_runs_) CheckAllocation(header(), geometry(), clusters);
}

// The bound of INT64_MAX leaves the top bit free, so that rounding a size up to whole clusters
// cannot wrap.
void NonresAttribute::CheckSizes(const NonResidentHeader& sizes, bool by_runs) {
  RequireSound(sizes.data_size <= INT64_MAX);
  if (!by_runs) {
    RequireSound(sizes.initialized_size <= sizes.data_size &&
                 sizes.data_size <= sizes.allocated_size && sizes.allocated_size <= INT64_MAX);
  }
}

// Read by its runs, data of 10000 bytes on two clusters of 4096 ends at 8192.
uint64_t NonresAttribute::ReadableSize() const {
  return std::min(header().data_size.value(), Allocation(header(), RunBytes(), by_runs_));
}

uint64_t NonresAttribute::InitializedSize() const {
  return InitializedSize(header(), RunBytes(), by_runs_);
}

bool NonresAttribute::IsAllocatedSizeDamaged() const {
  return by_runs_ && ntfs::IsAllocatedSizeDamaged(header(), RunBytes(), geometry().cluster_size);
}

std::vector<FileExtent> NonresAttribute::ZeroedRanges(uint32_t record) const {
  std::vector<FileExtent> ranges;
  const uint64_t size = ReadableSize();
  // The early end of the loop relies on the lost runs coming in ascending order. With clusters of
  // 4096 and a readable size of 10000, three lost clusters from cluster 2 on give the range at
  // 8192 with 1808 bytes.
  for (const ClusterMap::Lost& lost : map().lost()) {
    if (lost.record != record) continue;
    const uint64_t start = geometry().BytesIn(lost.vcn);
    if (start >= size) break;
    ranges.push_back({.start = start,
                      .length = std::min(geometry().BytesIn(lost.vcn + lost.count), size) - start});
  }
  return ranges;
}

// The order of the sizes is checked again because the constructor lets it pass for a value that is
// read by its runs.
void NonresAttribute::RequireWhole() const {
  RequireSound(map().lost().empty() && header().initialized_size <= header().data_size &&
               header().data_size <= header().allocated_size &&
               header().allocated_size <= RunBytes());
}

void NonresAttribute::CheckAllocation(const NonResidentHeader& sizes,
                                      const VolumeGeometry& geometry, const ClusterMap& map) {
  // An append that was cut short may have stored its runs but not its sizes.
  RequireSound(sizes.allocated_size <= geometry.BytesIn(map.cluster_count()));
}

const VolumeGeometry& NonresAttribute::geometry() const { return record_.driver().geometry(); }

ClusterIo& NonresAttribute::io() const { return record_.driver().io(); }

uint64_t NonresAttribute::DataOwner() const {
  return key_.type == AttributeType::kData ? DataOwnerOf(record_) : 0;
}

// Record 1000 of a user's file gives 1001. The number is widened before the addition, or the
// highest one would wrap to 0, which stands for no owner.
uint64_t DataOwnerOf(const BaseFileRecord& record) {
  return record.number() >= kFirstUserRecord ? uint64_t{record.number()} + 1 : 0;
}

// With clusters of 4096 and sectors of 512, offset 5000 lies 904 bytes into cluster 1; where that
// is cluster 100 of the volume, the sector is 801. A hole has no sector and counts as damage.
uint64_t NonresAttribute::SectorOf(uint64_t offset) const {
  if (offset >= ReadableSize()) throw Common::Error(FileError::kEndOfFile);
  const ClusterRun run = map().RunFrom(offset / geometry().cluster_size);
  RequireSound(!run.sparse());
  return (geometry().BytesIn(run.lcn) + offset % geometry().cluster_size) / geometry().sector_size;
}

std::vector<FileExtent> NonresAttribute::GetDataRanges(uint64_t offset, uint64_t end,
                                                       uint64_t unit_clusters) const {
  std::vector<FileExtent> ranges;
  while (offset < end) {
    // The first cluster decides for its whole unit. In units of 16, five stored clusters followed
    // by a hole make all 16 count as data, and the search goes on at cluster 16. Ranges that touch
    // are joined.
    const uint64_t vcn = RoundDown(offset / geometry().cluster_size, unit_clusters);
    const ClusterRun run = map().RunFrom(vcn);
    const uint64_t stop =
        std::min(end, geometry().BytesIn(RoundUp(vcn + run.length, unit_clusters)));
    if (!run.sparse()) {
      const bool continues =
          !ranges.empty() && ranges.back().start + ranges.back().length == offset;
      if (!continues) ranges.push_back({.start = offset});
      ranges.back().length += stop - offset;
    }
    offset = stop;
  }
  return ranges;
}

void NonresAttribute::ReadUpTo(uint64_t limit, uint64_t offset, ByteSpan buffer) const {
  io().Read(map(), offset, ZeroFrom(limit, offset, buffer));
}

void NonresAttribute::Read(uint64_t offset, ByteSpan buffer) const {
  ReadUpTo(InitializedSize(), offset, buffer);
}

bool NonresAttribute::HandOverRead(
    uint64_t offset, uint64_t size,
    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) const {
  return io().HandOverRead(map(), offset, size, InitializedSize(), reads);
}

bool NonresAttribute::HandOverRead(BaseFileRecord& record, const AttributeEntry& first,
                                   uint64_t offset, uint64_t size,
                                   std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) {
  // Several extents need the record's own map, so they take the way through an object. Below, no
  // object is made, and the checks of the constructor are repeated by hand on the local map.
  if (record.CountEntries(first.key()) != 1)
    return NonresAttribute(record, first.key()).HandOverRead(offset, size, reads);
  const NonResidentHeader& sizes = first.extent();
  const bool by_runs = record.KeepsRestOfDamaged(first.key());
  CheckSizes(sizes, by_runs);
  const VolumeGeometry& geometry = record.driver().geometry();
  ClusterMap map;
  map.AppendExtent(first, geometry.cluster_count,
                   by_runs ? ClusterMap::PastVolume::kAsZeros : ClusterMap::PastVolume::kRefuse);
  if (!by_runs) CheckAllocation(sizes, geometry, map);
  record.RequireClearOfSystemFiles(first.key(), map);
  const uint64_t initialized =
      InitializedSize(sizes, geometry.BytesIn(map.cluster_count()), by_runs);
  return record.driver().io().HandOverRead(map, offset, size, initialized, reads);
}

void NonresAttribute::ReadWhole(uint64_t offset, ByteSpan buffer) const {
  // With 1000 initialized bytes and sectors of 512 the limit is 1024, so 24 more bytes come from
  // the medium instead of as zeros.
  ReadUpTo(RoundUp(InitializedSize(), geometry().sector_size), offset, buffer);
}

void NonresAttribute::ReadStructure(uint64_t offset, ByteSpan buffer) const {
  // Reading as one takes everything from the clusters, so it is tried only where no byte has to
  // read as zero. Read serves the other cases.
  if (offset + buffer.size() <= InitializedSize() && io().ReadAsOne(map(), offset, buffer)) {
    return;
  }
  Read(offset, buffer);
}

void NonresAttribute::WriteStructure(uint64_t offset, ConstByteSpan data) {
  RequireWhole();
  if (WriteAs(offset, data, true) != data.size()) throw Common::Error(FileError::kDiskFull);
}

size_t NonresAttribute::Write(uint64_t offset, ConstByteSpan data) {
  return WriteAs(offset, data, false);
}

size_t NonresAttribute::WriteAs(uint64_t offset, ConstByteSpan data, bool as_one) {
  RequireWhole();
  const uint64_t initialized = header().initialized_size;
  // Nothing grows here: sizes and runs stay as they are, and the record needs no edit.
  if (offset + data.size() <= initialized) {
    record_.driver().PrepareWrite();
    if (!as_one || !io().WriteAsOne(map(), offset, data)) {
      io().Write(map(), offset, data, ClusterIo::Behind::kData, DataOwner());
    }
    return data.size();
  }
  record_.Change([&] {
    // Reserve may get less than asked. With 8192 bytes allocated in the end, a write of 4000 at
    // 5000 is cut to 3192, and the caller learns of it by the returned size, since `data` itself
    // is shortened.
    Reserve(offset + data.size());
    if (header().allocated_size < offset) throw Common::Error(FileError::kDiskFull);
    data = data.first(std::min<uint64_t>(data.size(), header().allocated_size - offset));
    // Bytes below the initialized size read from the clusters, so a gap between its old end and
    // `offset` must be zeroed, or what the clusters held before would show.
    io().AppendZeros(map(), initialized, offset, DataOwner());
    if (!as_one || !io().WriteAsOne(map(), offset, data)) {
      io().Write(map(), offset, data, ClusterIo::Behind::kNothing, DataOwner());
    }

    // The sizes move last: where a step above throws, they do not yet cover bytes that were never
    // written.
    NonResidentHeader& sizes = EditHeader();
    sizes.initialized_size = offset + data.size();
    sizes.data_size = std::max<uint64_t>(sizes.data_size, sizes.initialized_size);
  });
  return data.size();
}

void NonresAttribute::SetSize(uint64_t size, Surplus surplus) {
  RequireWhole();
  Reserve(size);
  if (header().allocated_size < size) throw Common::Error(FileError::kDiskFull);
  if (surplus == Surplus::kFree) Truncate(DivideRoundingUp(size, geometry().cluster_size));

  NonResidentHeader& sizes = EditHeader();
  // A tail that reads as zeros must go on doing so.
  if (sizes.initialized_size == sizes.data_size || size < sizes.initialized_size) {
    // With 4000 of 10000 bytes initialized, growing to 20000 leaves the 4000, and shrinking to
    // 3000 takes it down to 3000.
    sizes.initialized_size = size;
  }
  sizes.data_size = size;
  // This comes last, as it replaces the entry that `sizes` refers to.
  if (size == 0 && sizes.common.HasCompressedSize()) MakePlain();
}

// Of an empty value.
void NonresAttribute::MakePlain() {
  AttributeEntry plain = AttributeEntry::MakeExtent(key_, 0);
  plain.header().id = header().common.id;
  // Only the encrypted flag is carried over, so the new entry is neither compressed nor sparse.
  plain.header().flags = header().common.flags & AttributeHeader::kEncrypted;
  record_.Edit(first()) = std::move(plain);
}

void NonresAttribute::Reserve(uint64_t size) {
  const uint64_t needed = DivideRoundingUp(size, geometry().cluster_size);
  if (geometry().BytesIn(needed) <= header().allocated_size) return;
  if (needed > map().cluster_count()) {
    const uint64_t vcn = map().cluster_count();
    // A value that grows goes on behind its last cluster where it can.
    std::optional<uint64_t> after;
    if (vcn != 0) {
      const ClusterRun last = map().RunFrom(vcn - 1);
      // The run was asked for from the last cluster on, so its `lcn` is that cluster and the next
      // one is wanted.
      if (!last.sparse()) after = uint64_t{last.lcn} + 1;
    }
    const ClusterRuns added = record_.TakeClusters(needed - vcn, vcn, after);
    if (!added.empty()) AddRuns(added);
  }
  // Also done where no cluster was taken: the map may hold more than the allocated size tells.
  // Callers compare that size with what they need, as a full volume raises no error here.
  EditHeader().allocated_size = geometry().BytesIn(map().cluster_count());
}

void NonresAttribute::MoveToOtherClusters(uint64_t size, bool behind) {
  RequireWhole();
  RequireSound(record_.EntriesOf(key_).size() == 1);
  const uint64_t cluster_size = geometry().cluster_size;
  const uint64_t held = DivideRoundingUp(header().data_size.value(), cluster_size);
  const uint64_t needed = DivideRoundingUp(size, cluster_size);
  const uint64_t count = map().cluster_count();
  ClusterRuns runs;
  if (behind) runs = map().Slice(held, count);
  // With 4 clusters of data, 4 behind them and 6 needed, 8 are aimed at, so 4 more are taken. The
  // 4 of the present value then follow at the end, which makes 12.
  if (const uint64_t usable = ClustersIn(runs); usable < needed) {
    // In doubling steps, as a value that grows.
    std::optional<uint64_t> after;
    if (const ClusterRun last = map().RunFrom(count - 1); !last.sparse()) {
      after = uint64_t{last.lcn} + 1;
    }
    const ClusterRuns added = record_.TakeClusters(std::bit_ceil(needed) - usable, usable, after);
    if (ClustersIn(added) < needed - usable) throw Common::Error(FileError::kDiskFull);
    for (const ClusterRun& run : added) AppendRun(runs, run);
  }
  if (behind) {
    for (const ClusterRun& run : map().Slice(0, held)) AppendRun(runs, run);
  } else {
    // Given up only after the new ones were taken, so that the two cannot overlap.
    record_.GiveUpClusters(map().Slice(0, count));
  }
  AttributeEntry& extent = record_.Edit(first());
  if (FillExtent(extent, runs) != runs.size()) throw Common::Error(FileError::kDiskFull);
  record_.ForgetMap(key_);
  EditHeader().allocated_size = geometry().BytesIn(ClustersIn(runs));
}

void NonresAttribute::AppendHole(uint64_t count) {
  RequireWhole();
  ClusterRuns hole;
  for (uint64_t left = count; left > 0;) {
    // The length of a run has 32 bits, so a larger hole is split into several runs. A run without
    // an `lcn` is sparse and takes nothing from the volume.
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX - 1));
    hole.push_back({.length = length});
    left -= length;
  }
  if (!hole.empty()) AddRuns(hole);
  EditHeader().allocated_size = geometry().BytesIn(map().cluster_count());
}

std::optional<uint64_t> NonresAttribute::AppendStored(ConstByteSpan data,
                                                      std::optional<uint64_t> after) {
  RequireWhole();
  const uint64_t count = data.size() / geometry().cluster_size;
  RequireSound(count * geometry().cluster_size == data.size());
  if (count == 0) return after;
  const uint64_t vcn = map().cluster_count();
  const ClusterRuns added = record_.TakeClusters(count, vcn, after);
  // All or nothing, unlike Reserve: data that is stored in part would be of no use to the caller.
  if (ClustersIn(added) < count) throw Common::Error(FileError::kDiskFull);
  AddRuns(added);
  EditHeader().allocated_size = geometry().BytesIn(map().cluster_count());
  io().Write(map(), geometry().BytesIn(vcn), data, ClusterIo::Behind::kNothing, DataOwner());
  // The caller can pass this as the next `after`, so that the value goes on in one piece.
  return uint64_t{added.back().lcn} + added.back().length;
}

void NonresAttribute::SetPackedSizes(uint64_t data_size, uint64_t stored_size) {
  RequireSound(data_size <= header().allocated_size);
  AttributeEntry& first = record_.Edit(this->first());
  first.extent().data_size = data_size;
  first.extent().initialized_size = data_size;
  first.SetStoredSize(stored_size);
}

void NonresAttribute::AddRuns(const ClusterRuns& added) {
  ClusterMap& clusters = record_.MapOf(key_);
  // The MFT is read through the runs that its own record names, which holds its sizes too: an
  // extension record that is stored already and took more runs would reach the medium apart from
  // those sizes, which other drivers check its runs against. New runs begin an extent in its own
  // record instead.
  if (record_.number() == kMftRecord && !record_.IsInBase(*record_.EntriesOf(key_).back())) {
    record_.Insert(AttributeEntry::MakeExtent(key_, clusters.cluster_count()));
  }
  AttributeEntry& last = record_.Edit(*record_.EntriesOf(key_).back());
  ClusterRuns runs = last.Runs(geometry().cluster_count);
  // An extent that begins at cluster 100 and holds 50 must meet a map of 150 clusters; otherwise
  // the new runs would land at the wrong place in the value.
  RequireSound(last.lowest_vcn() + ClustersIn(runs) == clusters.cluster_count());
  for (const ClusterRun& run : added) AppendRun(runs, run);

  std::span<const ClusterRun> rest = std::span(runs).subspan(FillExtent(last, runs));
  for (uint64_t vcn = last.extent().highest_vcn + 1; !rest.empty();) {
    // The attribute list is what names extents in other records, so its own cannot be moved to
    // one.
    if (key_.type == AttributeType::kAttributeList) throw Common::Error(FileError::kDiskFull);
    AttributeEntry extent = AttributeEntry::MakeExtent(key_, vcn);
    rest = rest.subspan(FillExtent(extent, rest));
    vcn = extent.extent().highest_vcn + 1;
    record_.MoveToNewRecord({std::move(extent)});
  }
  // The map grows last, as the check and the start of a new extent above need its old count.
  clusters.Append(added);
}

// Gives the extent as many of the runs as a record can hold, and returns their number.
size_t NonresAttribute::FillExtent(AttributeEntry& extent, std::span<const ClusterRun> runs) const {
  const size_t space = record_.MaxAttributeSpace();
  // The smaller of the two keeps the subtraction below from wrapping. A count of zero must throw,
  // as AddRuns would otherwise loop without getting on.
  const size_t head = std::min<size_t>(extent.extent().pairs_offset, space);
  const size_t count = RunsThatFit(runs, space - head);
  if (count == 0) throw Common::Error(FileError::kDiskFull);
  extent.SetRuns(runs.first(count));
  return count;
}

void NonresAttribute::Truncate(uint64_t clusters) {
  if (clusters >= map().cluster_count()) return;
  // The clusters are released from the map while it still knows them.
  record_.ReleaseClusters(map().Slice(clusters, map().cluster_count()));
  auto extents = record_.EntriesOf(key_);
  // Extents from 0, 100 and 200 cut to 150 clusters lose the third, and the second keeps 100 to
  // 149. The first one stays even at 0 clusters, since it holds the sizes. The list is fetched
  // anew after each erasure.
  while (extents.size() > 1 && extents.back()->lowest_vcn() >= clusters) {
    record_.Erase(*extents.back());
    extents = record_.EntriesOf(key_);
  }
  record_.Edit(*extents.back()).SetRuns(map().Slice(extents.back()->lowest_vcn(), clusters));
  record_.ForgetMap(key_);
  EditHeader().allocated_size = geometry().BytesIn(clusters);
}

}  // namespace ntfs
