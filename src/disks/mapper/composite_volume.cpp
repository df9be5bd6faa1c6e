/*
 * Turns the extents of a dynamic-disk volume into a descriptor, and the descriptor into a device
 * mapper that is presented as a disk. BuildCompositeDescriptor sorts the extents by plex, column
 * and column offset and groups them into plexes. Build then finds the disk behind each entry,
 * writes its ordinal back into the descriptor and adds the sub-disks in that same order, on which
 * their place within a column depends. A request to the finished DMStdDisk passes through the
 * mapper to the RawMember adapters, which the mapper owns and which call the real disks.
 */
#include "disks/mapper/composite_volume.h"

#include <algorithm>
#include <tuple>

#include "disks/holders/lookups.h"
#include "runtime/base/arithmetic.h"

namespace Fdisk {
namespace {

// The states of a disk in the dynamic-disk database.
constexpr uint32_t kDiskAbsent = 5;
constexpr uint32_t kDiskHealthy = 3;
constexpr uint32_t kDiskOnline = 4;
constexpr uint32_t kDiskRegenerating = 6;
constexpr uint32_t kUnhealthyPlex = 1;

using ExtentKey = std::tuple<uint32_t, uint32_t, uint64_t>;  // Plex, column, column offset.

// Mirrored volumes fall to the default, since a mirror comes from having several plexes and not
// from a plex type; Raid01 likewise is several striped plexes. The layout counts only for the two
// RAID-5 cases, and elsewhere is a filler.
std::pair<DM::PlexType, DM::LayoutType> PlexKind(LdmVolType type) {
  switch (type) {
    case LdmVolType::Striped:
    case LdmVolType::Raid01:
      return {DM::PlexType::kStriped, DM::LayoutType::kLeftAsymmetric};
    case LdmVolType::Raid5:
      return {DM::PlexType::kRaid5, DM::LayoutType::kLeftSymmetric};
    case LdmVolType::StripeSetWithParity:
      return {DM::PlexType::kRaid5, DM::LayoutType::kRightAsymmetric};
    default:
      return {DM::PlexType::kConcatenated, DM::LayoutType::kLeftAsymmetric};
  }
}

// The plex flag outranks the disk's state: an extent with flag 1 is unhealthy even on an online
// disk. With state 6 a Striped extent passes and a Raid5 extent does not.
bool IsHealthy(const LdmExtent& extent, LdmVolType type) {
  if (extent.plex_flag == kUnhealthyPlex) return false;
  if (extent.disk_state == kDiskHealthy || extent.disk_state == kDiskOnline) return true;
  // A disk that is being brought back serves volumes that keep no second copy.
  return extent.disk_state == kDiskRegenerating && type != LdmVolType::Unknown &&
         type != LdmVolType::Mirrored && type != LdmVolType::Raid5 &&
         type != LdmVolType::StripeSetWithParity && type != LdmVolType::Raid01;
}

// Reverses the first three fields, of 4, 2 and 2 bytes, and leaves the last eight bytes alone: a
// GUID stored as 78 56 34 12 at its start comes out as 12 34 56 78.
disks::VolumeGuid ShownGuid(const Guid& guid) {
  disks::VolumeGuid shown;
  const ConstByteSpan bytes = BytesOf(guid);
  std::ranges::copy(bytes, shown.begin());
  std::reverse(shown.begin(), shown.begin() + 4);
  std::reverse(shown.begin() + 4, shown.begin() + 6);
  std::reverse(shown.begin() + 6, shown.begin() + 8);
  return shown;
}

// Each member as the device mapper sees it: one attempt, no questions.
class RawMember final : public SimpleDisk {
 public:
  explicit RawMember(disks::smart_op_disk& disk)
      : SimpleDisk(disk.sector_size(), disk.sector_count(), disk.geometry()), disk_(&disk) {}
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    return disk_->RawIo(code, first_sector, buffer, count);
  }

 private:
  // Not owned: the disk must outlive the device mapper that keeps this adapter.
  disks::smart_op_disk* disk_;
};

}  // namespace

CompositeDescriptor BuildCompositeDescriptor(const LdmLocation& location,
                                             const CompositeDiskResolver& identify) {
  // One extent a key; of equal keys the last in map order.
  std::map<ExtentKey, LdmExtent> ordered;
  for (const auto& [id, extent] : location.GetExtents()) {
    const ExtentKey key{extent.plex, extent.column, extent.column_offset};
    if (key != ExtentKey{}) ordered.insert_or_assign(key, extent);
  }

  CompositeDescriptor descriptor;
  descriptor.volume_size = location.GetVolumeSize();
  descriptor.volume_guid = ShownGuid(location.GetVolumeGuid());
  const auto [type, layout] = PlexKind(location.GetVolumeType());
  std::optional<uint32_t> plex_number;
  for (const auto& [key, extent] : ordered) {
    // An empty optional differs from any number, so the first extent opens a plex block even when
    // its plex number is 0.
    if (plex_number != extent.plex) {
      plex_number = extent.plex;
      descriptor.plexes.push_back(
          {.type = type, .layout = layout, .columns = 1, .chunk_size = location.GetStripeSize()});
    }
    CompositePlex& plex = descriptor.plexes.back();
    // Counts changes of column, starting from 1. This works only because the map keeps the extents
    // of a column together: columns 0, 0, 1, 2 give 3.
    if (!plex.entries.empty() && plex.entries.back().column != extent.column) ++plex.columns;
    CompositeEntry entry{.column = extent.column,
                         .start = extent.first_sector,
                         .size = extent.sector_count,
                         .healthy = IsHealthy(extent, location.GetVolumeType())};
    // The entry of an absent disk keeps its defaults, kAbsentCompositeDisk and lock target 0, by
    // which Build knows to skip the search. It is unhealthy too, as IsHealthy does not accept this
    // state.
    if (extent.disk_state != kDiskAbsent) {
      const std::optional<CompositeDiskIdentity> disk = identify(extent.disk);
      // A disk that the first-generation model does not know is sought in vain later.
      entry.disk = disk ? disk->ordinal : 0;
      entry.lock_target = disk ? disk->lock_target : 0;
    }
    plex.entries.push_back(entry);
  }
  return descriptor;
}

CompositeDescriptor BuildCompositeDescriptor(const LdmLocation& location) {
  return BuildCompositeDescriptor(
      location, [](ObjectId id) -> std::optional<CompositeDiskIdentity> {
        const disks::stddisk* disk = disks::FindDiskByHandle(static_cast<uint32_t>(id));
        if (!disk) return std::nullopt;
        return CompositeDiskIdentity{.ordinal = disk->GetOrdinal(),
                                     .lock_target = disk->GetLockTarget()};
      });
}

disks::stddisk* FindStdDiskByLockTarget(uint64_t target) {
  if (target == 0) return nullptr;
  for (const disks::da_computer* computer = disks::NextComputer(nullptr); computer;
       computer = disks::NextComputer(computer)) {
    if (disks::stddisk* disk = disks::FindDiskByLockTarget(*computer, target)) return disk;
  }
  return nullptr;
}

namespace CompositeVolumeFactory {

DMStdDisk::DMStdDisk(std::unique_ptr<DM::DeviceMapper> mapper, uint64_t size, uint32_t sector_size)
    : stddisk(nullptr), mapper_(std::move(mapper)) {
  sector_size_ = sector_size;
  // The size is in sectors and must be at least 1; a volume of 2048 sectors ends at sector 2047.
  last_sector_ = size - 1;
  SetGeometry(63, 254);  // As every disk of the machine shows.
}

DMStdDisk::~DMStdDisk() { mapper_.reset(); }

ErrorRef DMStdDisk::RawIo(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  // Only reads and writes are held to the volume's range; other codes go to the mapper with their
  // arguments unchecked.
  if ((code == IoCode::kRead || code == IoCode::kWrite) &&
      !RangeFits(first_sector, count, sector_count())) {
    return make_error(DeviceError::kOutsideDevice);
  }
  return mapper_->GetPlextor().GetIO().IoOp(code, first_sector, buffer, count);
}

// Works in two passes, because every member must be known before the mapper is created, and the
// mapper must exist before plexes can be added to it.
std::unique_ptr<DM::DeviceMapper> Build(CompositeDescriptor& descriptor) {
  DM::MemberDisks disks;
  std::vector<std::unique_ptr<SimpleDisk>> members;
  for (CompositePlex& plex : descriptor.plexes) {
    for (CompositeEntry& entry : plex.entries) {
      if (entry.disk == kAbsentCompositeDisk) continue;
      disks::stddisk* disk = entry.lock_target != 0 ? FindStdDiskByLockTarget(entry.lock_target)
                                                    : disks::FindDiskByHandle(entry.disk);
      if (!disk) continue;
      entry.disk = disk->GetOrdinal();
      // Several extents may lie on one disk. They share a single adapter under the disk's ordinal,
      // the key that their sub-disks name later.
      if (!disks.contains(entry.disk)) {
        members.push_back(std::make_unique<RawMember>(*disk));
        disks[entry.disk] = members.back().get();
      }
    }
  }

  // The mapper takes its own copy of the map, so a member added to the local one after this would
  // not reach it.
  auto mapper = DM::CreateDeviceMapper({}, disks);
  // Handing over ownership does not move the adapters themselves, so the plain pointers already in
  // the mapper's map stay valid.
  for (auto& member : members) mapper->KeepDevice(std::move(member));
  for (const CompositePlex& plex : descriptor.plexes) {
    NamedVars::VarContainer properties;
    properties.Set(keys::PlexTypeName, plex.type);
    properties.Set(keys::ChunkSize, static_cast<uint32_t>(plex.chunk_size));
    properties.Set(keys::LayoutName, plex.layout);
    const uint32_t plex_id = DM::CreatePlex(*mapper, properties);
    // Sub-disks of a column follow each other in the order of adding, so the entries must stay
    // sorted: with sizes 100 and 50 in one column, the second serves column sectors 100 to 149.
    for (const CompositeEntry& entry : plex.entries) {
      DM::AddSubDisk(*mapper, plex_id, entry.column, entry.start, entry.size, entry.disk,
                     entry.healthy);
    }
  }
  return mapper;
}

std::unique_ptr<DMStdDisk> CreateDMStdDisk(std::unique_ptr<DM::DeviceMapper> mapper, uint64_t size,
                                           uint32_t sector_size) {
  return std::make_unique<DMStdDisk>(std::move(mapper), size, sector_size);
}

}  // namespace CompositeVolumeFactory
}  // namespace Fdisk
