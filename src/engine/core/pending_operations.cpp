#include "engine/core/pending_operations.h"

#include <random>

#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "engine/core/engine.h"
#include "platform/clock.h"
#include "runtime/base/aligned_buffer.h"

namespace engine {
namespace {

constexpr uint64_t kMsPerSecond = 1000;
constexpr uint64_t kBootTrackSectors = 63;
constexpr uint64_t kRawFormatSectors = 137;
// However well a partition overlaps its old place, this share of its data is taken to move.
constexpr uint64_t kLeastMovedShare = 10;

// For disks that cannot be read at will, such as those of an archive.
constexpr uint32_t kAssumedSpeed = 20 * kMiB;
constexpr size_t kProbeBytes = 256 * kKiB;
// The disk's speed window says when the reads have taken long enough to tell. These end them on a
// disk so fast that the window would ask for more than is worth reading, and under a clock that
// has not moved at all over the first reads: the rate is then that of the reads made.
constexpr uint64_t kMostProbes = 64;
constexpr uint64_t kProbesForAStandingClock = 16;

uint32_t ClampSpeed(uint64_t speed) {
  return static_cast<uint32_t>(
      std::clamp<uint64_t>(speed, disks::SpeedMeter::kMeasuring, UINT32_MAX));
}

// Reads blocks at random places until the disk's speed window is long enough.
uint32_t MeasureSpeed(stddisk& disk) {
  if (!disk.Tables()) return kAssumedSpeed;
  const uint64_t count = std::min<uint64_t>(kProbeBytes / disk.sector_size(), disk.sector_count());
  AlignedBuffer buffer(count * disk.sector_size());
  std::minstd_rand generator;
  std::uniform_int_distribution<uint64_t> position(0, disk.sector_count() - count);

  disk.SetSpeed(disks::SpeedMeter::kMeasuring);
  disk.StartSpeedWindow();
  const auto start = platform::Uptime();
  uint64_t probes = 0;
  bool measured = false;
  while (!measured && probes < kMostProbes) {
    if (disk.SpeedProbe(position(generator), buffer.data(), count)) {
      disk.UpdateSpeed(true);
      return kAssumedSpeed;
    }
    ++probes;
    measured = disk.UpdateSpeed(false);
    if (!measured && probes == kProbesForAStandingClock && platform::Uptime() == start) break;
  }
  // Closing the window counts it once more, which leaves the rate as it was.
  if (disk.UpdateSpeed(true) || measured) return ClampSpeed(disk.GetSpeed());
  const auto elapsed = std::chrono::ceil<std::chrono::milliseconds>(platform::Uptime() - start);
  return ClampSpeed(probes * buffer.size() * kMsPerSecond /
                    static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 1)));
}

// One region's share in the estimate, in sectors.
struct Side {
  explicit Side(const std::optional<Region>& region) {
    if (!region) return;
    const resizer::PartitionParameters information = region->Information();
    disk = disks::FindDiskByHandle(region->disk);
    begin = region->begin;
    size = region->size;
    fs_size = information.fs_sectors;
    free = uint64_t{information.block_size} * information.free_blocks;
    used = fs_size - std::min(free, fs_size);
    unreadable = information.type == resizer::FsType::kNone || information.read_error;
    if (disk) tables = 2 * std::ranges::count_if(disk->Holders(), &holder::Parent);
  }

  uint64_t Milliseconds(uint64_t sectors) const {
    if (sectors == 0 || !disk) return 0;
    return sectors * disk->sector_size() * kMsPerSecond / DiskSpeed(*disk);
  }

  // Of `data` sectors, those that must move to `target`; none when the two do not overlap.
  std::optional<uint64_t> MovedWithin(const Side& target) const {
    const uint64_t first = std::max(begin, target.begin);
    const uint64_t end = std::min(begin + fs_size, target.begin + target.fs_size);
    if (disk != target.disk || first >= end) return std::nullopt;
    return fs_size - (end - first);
  }

  stddisk* disk = nullptr;
  uint64_t begin = 0;
  uint64_t size = 0;
  uint64_t fs_size = 0;
  uint64_t free = 0;
  uint64_t used = 0;
  uint64_t tables = 0;
  bool unreadable = false;
};

// Sectors read or written on each side, and sectors that go into an archive.
struct Work {
  uint64_t before = 0;
  uint64_t partner = 0;
  uint64_t after = 0;
  uint64_t archived = 0;
};

class Estimate {
 public:
  explicit Estimate(const PendingOperation& operation)
      : operation_(operation),
        before_(operation.before),
        after_(operation.after),
        partner_(operation.partner),
        raw_(after_.unreadable && operation.parameter == 0),
        read_(raw_ ? before_.size : before_.used),
        written_(raw_ ? after_.size : after_.used),
        formatted_(after_.tables + (raw_ ? kRawFormatSectors : after_.used)) {}

  uint64_t Milliseconds() const {
    const Work work = WorkByKind();
    const uint32_t backup_speed = State().backup.speed;
    const uint64_t archiving =
        backup_speed == 0 ? 0 : work.archived * kDefaultSectorSize * kMsPerSecond / backup_speed;
    return before_.Milliseconds(work.before) + partner_.Milliseconds(work.partner) +
           after_.Milliseconds(work.after) + archiving;
  }

 private:
  Work WorkByKind() const {
    const uint64_t amount = operation_.sectors != 0 ? operation_.sectors : read_;
    switch (operation_.kind) {
      case DaId::active:
        return {.after = 2};
      case DaId::context:
        return MoveWork();
      case DaId::copy:
        return {.before = read_, .partner = partner_.used, .after = 2 * after_.tables + written_};
      case DaId::create:
        return {.after = after_.tables + formatted_};
      case DaId::delete_:
      case DaId::hidden:
      case DaId::lba_flag:
      case DaId::type:
      case DaId::index:
        return {.before = 2 * before_.tables};
      case DaId::clear_disk:
        return {.after = operation_.parameter * (operation_.sectors + 1) + 1};
      case DaId::copy_disk:
        return {.before = amount};
      case DaId::copy_mbr:
        return {.before = kBootTrackSectors, .after = 1 + kBootTrackSectors};
      case DaId::label:
        return {.after = 1};
      case DaId::wipe:
        return {.before = before_.size * operation_.parameter};
      case DaId::clone:
        return {.before = read_, .after = written_};
      case DaId::format:
        return {.before = 2 * before_.tables, .after = after_.tables + formatted_};
      case DaId::undelete:
        return {.after = 2 * (after_.tables + 1)};
      case DaId::backup_disk:
      case DaId::backup_part:
        return {.before = amount, .archived = amount};
      default:
        return {};
    }
  }

  Work MoveWork() const {
    const auto bounded = [](uint64_t moved, uint64_t data) {
      return std::clamp(moved, data / kLeastMovedShare, data);
    };
    const std::optional<uint64_t> own = raw_ ? std::nullopt : before_.MovedWithin(after_);
    const std::optional<uint64_t> merged = partner_.MovedWithin(after_);
    const uint64_t written = bounded(own.value_or(written_) + merged.value_or(0), written_);
    return {.before = 2 * before_.tables + bounded(own.value_or(read_), read_),
            .partner = 2 * partner_.tables + bounded(merged.value_or(partner_.used), partner_.used),
            .after = 2 * after_.tables + std::max(written, formatted_)};
  }

  const PendingOperation& operation_;
  Side before_;
  Side after_;
  Side partner_;
  bool raw_;  // Every sector is copied.
  uint64_t read_;
  uint64_t written_;
  uint64_t formatted_;
};

}  // namespace

uint32_t DiskSpeed(stddisk& disk) {
  if (disk.GetSpeed() <= disks::SpeedMeter::kUnmeasured) disk.SetSpeed(MeasureSpeed(disk));
  return disk.GetSpeed();
}

uint32_t EstimateDuration(const PendingOperation& operation) {
  return std::clamp<uint64_t>(Estimate(operation).Milliseconds(), 1, UINT32_MAX);
}

void AddOperation(PendingOperation operation) {
  if (operation.duration == 0) operation.duration = EstimateDuration(operation);
  operation.deferred_writes = disks::GetDeferredLocks().write_requests;
  State().operations.push_back(std::move(operation));
}

}  // namespace engine
