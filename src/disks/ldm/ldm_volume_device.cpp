/*
 * Presents a dynamic volume as a disk: the constructor turns the volume's extents into plexes and
 * subdisks of a device mapper, and reads, writes, plex copies and parity work are then passed to
 * that mapper. While it builds, it notes which mapper id each plex number got, and later calls
 * translate through that table in both directions. DeviceSync works from the group's records
 * instead. It derives the extents, builds short-lived devices over them, and uses these to fill
 * mirror plexes, parity or one column after a change.
 */
#include "disks/ldm/ldm_volume_device.h"

#include <set>
#include <tuple>

#include "disks/ldm/database_sectors.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/mapper/plextor.h"
#include "disks/model/profile.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kVolumeIoArea;
LDM_AREA_ERRORS

constexpr uint32_t kDynamicDisk = 3;
constexpr uint32_t kStalePlex = 1;

// `layout` is set for the parity types alone, and `chunked` decides whether the stripe size is
// handed to the mapper.
struct Shape {
  DM::PlexType type;
  std::optional<DM::LayoutType> layout;
  bool chunked;
};

// Describes one plex, not the whole volume: a mirror is concatenated and Raid01 striped, because
// the constructor makes a separate plex for each copy. The two parity types differ only in their
// layout.
std::optional<Shape> ShapeOf(LdmVolType type) {
  switch (type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
    case LdmVolType::Mirrored:
      return Shape{DM::PlexType::kConcatenated, std::nullopt, false};
    case LdmVolType::Striped:
    case LdmVolType::Raid01:
      return Shape{DM::PlexType::kStriped, std::nullopt, true};
    case LdmVolType::Raid5:
      return Shape{DM::PlexType::kRaid5, DM::LayoutType::kLeftSymmetric, true};
    case LdmVolType::StripeSetWithParity:
      return Shape{DM::PlexType::kRaid5, DM::LayoutType::kRightAsymmetric, true};
    default:
      return std::nullopt;
  }
}

}  // namespace

LdmSimpleDisk::LdmSimpleDisk(const LdmLocation::Extents& extents, LdmVolType type,
                             uint64_t volume_size, uint32_t stripe_size, const VolumeDisks& disks,
                             uint32_t columns, std::unique_ptr<StaleMarkWriter> marks)
    : SimpleDisk(kSectorSize, volume_size, ChsAddress{.sector = 63, .head = 15, .cylinder = 0}),
      extents_(extents),
      marks_(std::move(marks)) {
  const auto shape = ShapeOf(type);
  // Without a shape mapper_ stays null, and IoOp, CopyPlexes and RecalculateParity answer
  // kNoIoForType.
  if (!shape) return;
  NamedVars::VarContainer properties;
  properties.Set(keys::PlexTypeName, shape->type);
  if (shape->layout) properties.Set(keys::LayoutName, *shape->layout);
  if (shape->chunked) properties.Set(keys::ChunkSize, stripe_size);
  // Every extent's disk must be in `disks`, even one whose pieces will be unusable, or
  // construction throws. Several extents on one disk give a single member.
  DM::MemberDisks members;
  for (const auto& [index, extent] : extents) {
    const auto found = disks.find(extent.disk);
    if (found == disks.end()) throw Error(ErrorCode::kNoDisk);
    members.emplace(static_cast<uint32_t>(extent.disk), found->second);
  }
  mapper_ = DM::CreateDeviceMapper(properties, members);
  // Plex, column and offset order; of equal pieces only the first counts.
  std::vector<std::pair<std::tuple<uint32_t, uint32_t, uint64_t>, const LdmExtent*>> order;
  std::set<std::tuple<uint32_t, uint32_t, uint64_t>> seen;
  for (const auto& [index, extent] : extents) {
    const auto key = std::make_tuple(extent.plex, extent.column, extent.column_offset);
    if (seen.insert(key).second) order.emplace_back(key, &extent);
  }
  // AddSubDisk is told the column but not the offset within it, so a column's pieces must be added
  // in ascending offset. Sorting by plex first also keeps each plex in one run, which the loop
  // below relies on to create it once.
  std::ranges::stable_sort(order, {}, &decltype(order)::value_type::first);
  uint32_t plex = 0;
  std::optional<uint32_t> plex_number;
  for (const auto& [key, extent] : order) {
    // An empty plex_number differs from any number, so the first extent also opens a plex.
    if (plex_number != extent->plex) {
      plex = DM::CreatePlex(*mapper_, properties);
      plex_number = extent->plex;
      plex_ids_[extent->plex] = plex;
    }
    // An unusable piece is still added, so that the pieces and columns after it keep their places.
    const bool usable = extent->plex_flag != kStalePlex && extent->disk_state == kDynamicDisk;
    DM::AddSubDisk(*mapper_, plex, extent->column, extent->first_sector, extent->sector_count,
                   static_cast<uint32_t>(extent->disk), usable);
  }
  // Adds an unusable column behind the highest one found, as long as the longest column. With 4
  // columns and pieces in 0 to 2, `highest` is 2 and `end` is 4, so column 3 is added; with 5
  // columns `end` is still 4. The first extent's disk only fills the argument.
  if (shape->type == DM::PlexType::kRaid5 && !order.empty()) {
    uint32_t highest = 0;
    uint64_t length = 0;
    for (const auto& [key, extent] : order) {
      highest = std::max(highest, extent->column);
      length = std::max(length, extent->column_offset + extent->sector_count);
    }
    // One absent column keeps the others in place; with more the volume has failed anyway.
    const uint64_t end = std::min<uint64_t>(columns, uint64_t{highest} + 2);
    for (uint64_t column = uint64_t{highest} + 1; column < end; ++column) {
      DM::AddSubDisk(*mapper_, plex, static_cast<uint32_t>(column), 0, length,
                     static_cast<uint32_t>(order.front().second->disk), false);
    }
  }
  // KeepStalePlex and KeepStaleColumn use marks_ without a check, so the device registers itself
  // only when it was given a writer.
  if (marks_) mapper_->GetPlextor().GetIO().SetStaleMarkKeeper(this);
}

// Without a column, gathers the disks of the whole plex. A disk that holds several pieces appears
// once.
std::set<ObjectId> LdmSimpleDisk::DisksOf(uint32_t plex_number,
                                          std::optional<uint32_t> column) const {
  std::set<ObjectId> disks;
  for (const auto& [index, extent] : extents_) {
    if (extent.plex == plex_number && (!column || extent.column == *column)) {
      disks.insert(extent.disk);
    }
  }
  return disks;
}

// The id comes from the mapper, while the mark writer wants the plex number of the records, so the
// table is searched backwards.
ErrorRef LdmSimpleDisk::KeepStalePlex(uint32_t plex_id) {
  for (const auto& [number, id] : plex_ids_) {
    if (id == plex_id) return marks_->MarkPlex(number, DisksOf(number, std::nullopt));
  }
  return make_error(LdmError::kNoSuchPlex);
}

ErrorRef LdmSimpleDisk::KeepStaleColumn(uint32_t plex_id, uint32_t column) {
  for (const auto& [number, id] : plex_ids_) {
    if (id == plex_id) return marks_->MarkColumn(column, DisksOf(number, column));
  }
  return make_error(LdmError::kNoSuchPlex);
}

ErrorRef LdmSimpleDisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  Profile::CheckPoint check("disks/ldm/ldm_volume_device", 364, "IoOp");
  Profile::HistogramCheckPoint sectors("disks/ldm/ldm_volume_device", 365, "IoOp", count);
  if (!mapper_) {
    return make_error_text(LdmError::kNoIoForType,
                           "No support for I/O operation for such type of volume");
  }
  return mapper_->GetPlextor().GetIO().IoOp(code, first_sector, buffer, count);
}

// Source and targets are plex numbers of the records. All are translated before the copy starts,
// so an unknown one fails with nothing written.
ErrorRef LdmSimpleDisk::CopyPlexes(uint32_t source, const std::set<uint32_t>& targets,
                                   uint64_t size) {
  if (!mapper_) return make_error(LdmError::kNoIoForType);
  const auto from = plex_ids_.find(source);
  if (from == plex_ids_.end()) return make_error(LdmError::kNoSuchPlex);
  std::set<uint32_t> to;
  for (const uint32_t target : targets) {
    const auto found = plex_ids_.find(target);
    if (found == plex_ids_.end()) return make_error(LdmError::kNoSuchPlex);
    to.insert(found->second);
  }
  return mapper_->GetPlextor().GetIO().SynchronizePlexes(from->second, to, size);
}

ErrorRef LdmSimpleDisk::RecalculateParity(uint64_t size) {
  // A volume without extents has a mapper but no plex, and begin() below needs one.
  if (!mapper_ || plex_ids_.empty()) return make_error(LdmError::kNoIoForType);
  return mapper_->GetPlextor().GetIO().RecalculateParity(plex_ids_.begin()->second, size);
}

namespace {

struct VolumeShape {
  LdmLocation::Extents extents;
  LdmVolType type = LdmVolType::Unknown;
  uint64_t size = 0;
  uint32_t stripe = 0;
  uint64_t data_sectors = 0;  // of whole rows, for a parity volume
  uint64_t data_columns = 0;
  uint32_t columns = 0;
};

// The volume's pieces with every piece on a present disk usable: the pieces that a change made are
// what the work fills. `absent_column` is left out of a parity volume.
std::optional<VolumeShape> ShapeOfVolume(const LdmDiskGroup& group, const LdmRecord& volume,
                                         std::optional<uint32_t> absent_column = std::nullopt) {
  std::vector<LdmLayoutEntry> layout;
  if (GetVolumeLayout(group, volume, layout)) return std::nullopt;
  VolumeShape shape;
  shape.type = GetVolumeType(group, volume);
  shape.size = volume.Volume.VolSize;
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  if (plexes.empty()) return std::nullopt;
  // The first plex speaks for all: stripe size and column count are read from it alone.
  shape.stripe = static_cast<uint32_t>(plexes.front()->Plex.StripeSiz);
  uint64_t column = 0;
  for (const LdmLayoutEntry& piece : layout) {
    uint32_t state = static_cast<uint32_t>(piece.Type);
    // The pieces of the absent column stay in the list but count as on a missing disk, so the
    // constructor adds them as unusable and the column numbering holds.
    if (absent_column && piece.Column == *absent_column) {
      state = static_cast<uint32_t>(DiskType::DynamicMissing);
    }
    // The zero plex_flag leaves out the layout's Stale value; with it, a plex waiting to be filled
    // could be unusable as a target.
    shape.extents.emplace(static_cast<uint32_t>(shape.extents.size()),
                          LdmExtent{.disk = piece.Disk->id,
                                    .first_sector = piece.DiskStart,
                                    .sector_count = piece.Length,
                                    .column_offset = piece.VolumeOffset,
                                    .plex = piece.PlexNumber,
                                    .column = piece.Column,
                                    .plex_flag = 0,
                                    .disk_state = state});
    // Finds the length of column 0 as the furthest end of its pieces: pieces at 0 and 1000 with
    // lengths 1000 and 500 give 1500.
    if (piece.Column == 0) column = std::max(column, piece.VolumeOffset + piece.Length);
  }
  const uint32_t columns = plexes.front()->Plex.NumCol;
  shape.columns = columns;
  // One column's worth of each row is parity, so 4 columns of 1500 sectors hold 4500 of data. Only
  // the parity work reads these two fields; with a single column they stay 0.
  if (columns > 1) {
    shape.data_columns = columns - 1;
    shape.data_sectors = column * shape.data_columns;
  }
  return shape;
}

}  // namespace

ErrorRef DeviceSync::CopyPlexes(LdmDiskGroup& group, const LdmRecord& volume,
                                const LdmRecord& source, const std::vector<LdmRecord*>& targets) {
  const auto shape = ShapeOfVolume(group, volume);
  if (!shape) return make_error(LdmError::kBadSignature);
  LdmTrace("Synchronise mirror '%s'", std::string(volume.Name.view()).c_str());
  // Building the device throws when a disk is not in disks_; the catch hands that back as an
  // ordinary error.
  try {
    LdmSimpleDisk device(shape->extents, shape->type, shape->size, shape->stripe, disks_,
                         shape->columns);
    std::set<uint32_t> numbers;
    for (const LdmRecord* target : targets) numbers.insert(target->GetPlexNumber());
    return device.CopyPlexes(source.GetPlexNumber(), numbers, shape->size);
  } catch (const Common::Error& error) {
    return error;
  }
}

ErrorRef DeviceSync::RecalculateParity(LdmDiskGroup& group, const LdmRecord& volume) {
  const auto shape = ShapeOfVolume(group, volume);
  if (!shape) return make_error(LdmError::kBadSignature);
  LdmTrace("Recalculate parity of '%s'", std::string(volume.Name.view()).c_str());
  try {
    LdmSimpleDisk device(shape->extents, shape->type, shape->size, shape->stripe, disks_,
                         shape->columns);
    // The length is that of the whole rows, not VolSize, so parity is also computed for rows past
    // the volume's end.
    return device.RecalculateParity(shape->data_sectors);
  } catch (const Common::Error& error) {
    return error;
  }
}

ErrorRef DeviceSync::RebuildColumn(LdmDiskGroup& group, const LdmRecord& volume, uint32_t column) {
  // Both shapes cover the same disks and differ only in whether the column is usable.
  const auto whole = ShapeOfVolume(group, volume);
  const auto without = ShapeOfVolume(group, volume, column);
  if (!whole || !without) return make_error(LdmError::kBadSignature);
  LdmTrace("Rebuild column %u of '%s'", column, std::string(volume.Name.view()).c_str());
  try {
    // Reads rebuild the column from the others; writes of whole rows put it and the parity back.
    LdmSimpleDisk reader(without->extents, without->type, without->size, without->stripe, disks_,
                         without->columns);
    LdmSimpleDisk writer(whole->extents, whole->type, whole->size, whole->stripe, disks_,
                         whole->columns);
    // Sixteen rows at a time: a stripe of 128 with 3 data columns gives 384 sectors a row and a
    // step of 6144. The floor of 1 keeps a zero stripe from making a step of 0, with which the
    // loop would never advance.
    const uint64_t step = std::max<uint64_t>(uint64_t{whole->stripe} * whole->data_columns, 1) * 16;
    Bytes buffer(step * kSectorSize);
    for (uint64_t at = 0; at < whole->data_sectors; at += step) {
      // The last step may be shorter: 13824 sectors go as 6144, 6144 and 1536.
      const uint64_t count = std::min(step, whole->data_sectors - at);
      // Each range is read before it is written, and the first failure ends the work with the
      // earlier ranges already rebuilt.
      if (ErrorRef error = reader.IoOp(IoCode::kRead, at, buffer.data(), count)) return error;
      if (ErrorRef error = writer.IoOp(IoCode::kWrite, at, buffer.data(), count)) return error;
    }
    return NoError;
  } catch (const Common::Error& error) {
    return error;
  }
}

}  // namespace Fdisk::Ldm
