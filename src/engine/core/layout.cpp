// Finds the place of a planned partition. New places begin and end with a cylinder; the MBR, or the
// table of a logical partition, takes the first track. An extent that is asked for as it is stays,
// and so does the begin of a partition that is asked to keep it; one moved sector by sector keeps
// its size, so either its begin or its end is on a cylinder. A volume rewritten over its own
// sectors begins on the grid of its clusters or blocks, up to one of them past the cylinder.
//
// The sectors behind a free region's last cylinder, up to the next partition or the disk's end,
// belong to no free region. A primary partition that is asked to end exactly where they end takes
// them: so the room that a partition of its own size leaves of a cylinder, or the disk's tail,
// can be given back.
#include <bit>

#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/table_holder.h"
#include "engine/core/disk_changes.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/planner.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/scope_exit.h"

namespace engine {
namespace {

using resizer::FsType;
using resizer::PartitionParameters;

// A file system that leaves this much of a volume unused does not fit it.
constexpr uint32_t kLargestSlack = 255 * 63;

void RequireSuccess(const ErrorRef& error, DaError refusal) {
  if (!error) return;
  State().failure = error;
  throw Refusal{refusal};
}

// A file system can be laid out anew only when all of it has been read.
void RequireSound(const Region& region) {
  if (region.fs.planned || !region.fs.analysis) return;
  const ErrorRef error = CheckFileSystem(*region.fs.analysis, region.id, CheckReport::kSilent);
  const bool cancelled = error.Is(resizer::ErrorCode::kCanceled);
  RequireSuccess(error, cancelled ? DaError::kNone : DaError::kFileSystemError);
}

// The extended partition is one run of sectors: no primary goes into it, and no logical beyond a
// primary that lies beside it.
FreeRegion Describe(const holder& space) {
  FreeRegion region{space.Begin(), space.Size(), disks::IsCreatablePrimary(space),
                    disks::IsCreatableLogical(space)};
  const std::vector<holder*>& items = space.OwnerDisk()->Holders();
  uint64_t chain_begin = UINT64_MAX;
  uint64_t chain_end = 0;
  for (const holder* item : items) {
    if (!item->Parent() || (item->IsPartition() && item->IsPrimary())) continue;
    chain_begin = std::min<uint64_t>(chain_begin, item->Begin());
    chain_end = std::max(chain_end, item->End());
  }
  if (chain_end == 0) return region;

  region.takes_primary &= !space.Overlaps(chain_begin, chain_end - chain_begin);
  const uint64_t begin = std::min<uint64_t>(chain_begin, space.Begin());
  const uint64_t end = std::max(chain_end, space.End());
  region.takes_logical &= std::ranges::none_of(items, [&](const holder* item) {
    return item->IsPartition() && item->IsPrimary() && item->Overlaps(begin, end - begin);
  });
  return region;
}

class LayoutComputation {
 public:
  explicit LayoutComputation(OpContext& context)
      : context_(context),
        wishes_(context.wishes),
        layout_(context.layout),
        replaced_(context.Replaced()),
        disk_(Required(disks::FindDiskByHandle(wishes_.disk), DaError::kUnsuitableDisk)),
        track_(disk_.geometry().sector),
        cylinder_(track_ * (disk_.geometry().head + 1)) {}

  void Run() {
    const bool on_volume = replaced_ && replaced_->easy_volume;
    const bool moves_volume = context_.InPlace() && context_.source->easy_volume && !on_volume;
    Require(on_volume || (AllowsChanges(disk_) && !moves_volume), DaError::kDiskUnchangeable);
    if (!context_.Formats() && !IsRaw()) RequireSound(*context_.source);
    if (context_.partner) PrepareMerge();
    if (on_volume) return FillVolume();

    ModelCheckpoint checkpoint;
    const ScopeExit restore([&] { checkpoint.Restore(); });
    Vacate(context_, checkpoint);
    if (context_.undelete) return Undelete();
    if (WantsReplacedExtent()) {
      KeepReplacedExtent();
    } else if (KeepsOwnSize()) {
      PlaceWithOwnSize();
    } else {
      ComputeLimits();
      PlaceOnCylinders();
    }
    Finish(PlanFileSystem(DaError::kBadParameters));
  }

 private:
  bool IsRaw() const { return !context_.Formats() && context_.format.FS == FsType::kNone; }
  uint64_t CylinderBelow(uint64_t sector) const { return sector / cylinder_ * cylinder_; }
  uint64_t CylinderAbove(uint64_t sector) const { return CylinderBelow(sector + cylinder_ - 1); }
  uint32_t TableGapAt(uint64_t begin) const { return begin == 0 || !wishes_.primary ? track_ : 0; }

  uint64_t FirstCylinder() const {
    const bool follows_mbr = layout_.free->begin <= track_ && wishes_.primary;
    return follows_mbr ? 0 : CylinderAbove(layout_.free->begin);
  }

  ErrorRef Calculate(uint32_t size, bool minimize, PartitionParameters& result) const {
    result = {.sector_size = disk_.sector_size(), .partition_sectors = size};
    resizer::FormatParameters format = context_.format;
    format.MinimizeSize = minimize;
    format.InPlace = KeepsSourceBegin();
    if (context_.Formats()) return resizer::CalculateNewParameters(result, format);
    if (!context_.partner) {
      return resizer::CalculateCopyParameters(result, context_.source->Information(), format);
    }
    return resizer::CalculateMergeParameters(result, AsConverted(*context_.source),
                                             AsConverted(*context_.partner), format);
  }

  PartitionParameters AsConverted(const Region& region) const {
    const bool converted = layout_.converted && layout_.converted->id == region.id;
    return (converted ? *layout_.converted : region).Information();
  }

  void PrepareMerge() {
    Require(!context_.Formats() && !IsRaw(), DaError::kBadParameters);
    RequireSound(*context_.partner);
    const PartitionParameters first = context_.source->Information();
    const PartitionParameters second = context_.partner->Information();
    if (context_.format.FS != FsType::kNtfs || first.block_size == second.block_size) return;

    const bool first_is_larger = first.block_size > second.block_size;
    // What is only copied must not be changed.
    Require(first_is_larger ? context_.InPlace() : !context_.partner_stays,
            DaError::kBadParameters);
    Region converted = first_is_larger ? *context_.source : *context_.partner;
    PartitionParameters result{.sector_size = first.sector_size,
                               .partition_sectors = converted.size};
    RequireSuccess(resizer::CalculateCopyParameters(
                       result, converted.Information(),
                       ConversionParameters(std::min(first.block_size, second.block_size))),
                   DaError::kBadParameters);
    converted.fs.planned = result;
    layout_.converted = std::move(converted);
  }

  const holder* FreeSpaceAt(uint64_t begin, uint64_t size) const {
    const auto found = std::ranges::find_if(disk_.Holders(), [&](const holder* item) {
      return item->IsFree() && item->Overlaps(begin, size);
    });
    return found == disk_.Holders().end() ? nullptr : *found;
  }

  const holder* LargestFreeSpace() const {
    const holder* largest = nullptr;
    for (const holder* item : disk_.Holders()) {
      if (item->IsFree() && (!largest || item->Size() > largest->Size())) largest = item;
    }
    return largest;
  }

  // Callers work begins out by adding sizes up, so one may fall a little short of the free space.
  const holder* ChooseFreeSpace() const {
    const holder* own = replaced_ ? FreeSpaceAt(replaced_->begin, replaced_->size) : nullptr;
    if (wishes_.begin == 0) return replaced_ ? own : LargestFreeSpace();
    const uint64_t reach = std::max(wishes_.size, cylinder_);
    if (own && own->Overlaps(wishes_.begin, reach)) return own;
    const holder* other = FreeSpaceAt(wishes_.begin, context_.target ? 0 : reach);
    return other ? other : own;
  }

  void ChooseRegion(const holder* space) {
    layout_.free = Describe(Required(space, DaError::kNoFreeRegion));
    Require(wishes_.primary ? layout_.free->takes_primary : layout_.free->takes_logical,
            DaError::kNoTableSlot);
  }

  void ComputeLimits() {
    ChooseRegion(ChooseFreeSpace());
    // One that keeps a begin before the first cylinder of its room ends on a cylinder: its sizes
    // are counted from that begin.
    const bool before_first = KeepsOwnBegin() && ReplacedExtent().full_begin() < FirstCylinder();
    const uint64_t first = before_first ? ReplacedExtent().full_begin() : FirstCylinder();
    const uint32_t gap = before_first ? ReplacedExtent().table_gap : TableGapAt(first);
    Require(first + gap < layout_.free->end(), DaError::kDoesNotFit);
    const uint32_t room = layout_.free->end() - first;
    const auto on_cylinders = [&](uint64_t sectors) {
      return CylinderAbove(first + sectors) - first;
    };

    PartitionParameters smallest;
    PartitionParameters largest;
    RequireSuccess(Calculate(room - gap, true, smallest), DaError::kDoesNotFit);
    RequireSuccess(Calculate(room - gap, false, largest), DaError::kDoesNotFit);
    const uint64_t minimum = on_cylinders(smallest.fs_sectors + gap);
    uint64_t maximum = std::max(minimum, on_cylinders(largest.fs_sectors + gap));
    const bool has_slack = maximum - gap - largest.fs_sectors > largest.block_size;
    if (largest.type == FsType::kFat16 && !context_.big_end && has_slack && maximum > minimum) {
      maximum -= cylinder_;
    }
    Require(maximum <= room, DaError::kDoesNotFit);
    layout_.limits = {static_cast<uint32_t>(minimum), static_cast<uint32_t>(maximum)};
  }

  void PlaceOnCylinders() {
    const uint64_t wanted =
        wishes_.size != 0 ? CylinderAbove(wishes_.size) : layout_.free->size + track_;
    const uint64_t size = std::clamp<uint64_t>(CylinderBelow(wanted), layout_.limits->minimum,
                                               layout_.limits->maximum);
    if (KeepsOwnBegin()) return PlaceAtOwnBegin(size);
    const uint32_t begin =
        std::clamp(CylinderBelow(wishes_.begin), FirstCylinder(), layout_.free->end() - size);
    const uint32_t gap = TableGapAt(begin);
    layout_.placement = {begin + gap, static_cast<uint32_t>(size - gap), gap};
    if (uint64_t{begin} + size == layout_.free->end()) TakeGapTail(AskedEnd());
    FollowSourceGrid();
  }

  uint64_t AskedEnd() const { return uint64_t{wishes_.begin} + wishes_.size; }

  // Where the sectors that no partition or table claims end, from the free region's end on.
  uint64_t GapEnd() const {
    const uint64_t from = layout_.free->end();
    uint64_t end = disk_.TableSectorLimit();
    const auto stop_at = [&](uint64_t begin, uint64_t size) {
      if (begin + size > from) end = std::min(end, std::max(begin, from));
    };
    for (const holder* item : disk_.Holders()) {
      if (!item->IsFree()) stop_at(item->Begin(), item->Size());
    }
    // An entry may claim sectors that no holder stands for, as a chain that could not be read.
    if (const disks::table_holder* root = disk_.GetRootTableHolder()) {
      for (const disks::TableEntry& entry : root->Entries()) {
        if (entry.stored.IsUsed()) stop_at(entry.stored.first_sector, entry.stored.sector_count);
      }
    }
    return end;
  }

  // Whether `end` is where the sectors behind the free region's last cylinder end.
  bool EndsGapTail(uint64_t end) const {
    const uint64_t last = layout_.free->end();
    return wishes_.primary && end > last && end - last < cylinder_ && end == GapEnd();
  }

  // The placement, which ends with the free region, goes on to `end` where that ends its gap.
  void TakeGapTail(uint64_t end) {
    if (!EndsGapTail(end)) return;
    Placement& placement = *layout_.placement;
    placement.size = static_cast<uint32_t>(end - placement.begin);
    layout_.limits->maximum = std::max(layout_.limits->maximum, placement.full_size());
  }

  // A partition moved sector by sector at its own size keeps that size to the sector: its file
  // system does not change, so an end rounded up to a cylinder would only add sectors that nothing
  // uses. Only its begin goes to a cylinder, and its end lies where its sectors take it.
  bool KeepsOwnSize() const {
    if (!IsRaw() || context_.kind != DaId::context || !replaced_ || replaced_->easy_volume ||
        context_.partner || wishes_.primary != replaced_->primary) {
      return false;
    }
    // Asked for with or without the track of a table in front, which its new place may differ in.
    const Placement own = ReplacedExtent();
    return wishes_.size == own.size || wishes_.size == own.full_size() ||
           wishes_.size == uint64_t{own.size} + track_;
  }

  void PlaceWithOwnSize() {
    ChooseRegion(ChooseFreeSpace());
    const uint32_t size = ReplacedExtent().size;
    const uint64_t first = FirstCylinder();
    const uint64_t end = layout_.free->end();
    // The MBR, or the table of a logical partition, takes a track in front of its sectors.
    const auto fits_at = [&](uint64_t begin) { return begin + TableGapAt(begin) + size <= end; };
    uint64_t begin = std::max<uint64_t>(CylinderBelow(wishes_.begin), first);
    if (!fits_at(begin)) begin = CylinderBelow(end - std::min<uint64_t>(end, size));
    if (!fits_at(begin) && begin >= cylinder_) begin -= cylinder_;
    if (EndsAsAsked(size)) {
      begin = wishes_.begin;
    } else {
      Require(begin >= first && fits_at(begin), DaError::kDoesNotFit);
    }
    const uint32_t gap = TableGapAt(begin);
    layout_.limits = {size + gap, size + gap};
    layout_.placement = {static_cast<uint32_t>(begin + gap), size, gap};
  }

  // A begin off the cylinders is kept where the partition then ends on one, or where its gap ends,
  // so that it leaves no part of a cylinder behind it.
  bool EndsAsAsked(uint32_t size) const {
    const uint64_t begin = wishes_.begin;
    if (begin < std::max<uint64_t>(layout_.free->begin, track_)) return false;
    const uint64_t end = begin + TableGapAt(begin) + size;
    return (end % cylinder_ == 0 && end <= layout_.free->end()) || EndsGapTail(end);
  }

  // An NTFS or ext volume that is rewritten over its own sectors keeps the grid of its clusters or
  // blocks there, so the copy begins up to one of them later than a cylinder does: the plan begins
  // where the copy will, as the commit would follow it.
  void FollowSourceGrid() {
    if (!context_.InPlace() || context_.Formats() || IsRaw() || context_.partner ||
        !context_.source || layout_.converted) {
      return;
    }
    const Region& source = *context_.source;
    if (source.disk != wishes_.disk || source.fs.InArchive() || source.easy_volume) return;
    const PartitionParameters volume = source.Information();
    const bool keeps_grid = (volume.type == FsType::kNtfs && !context_.format.DisableFitting) ||
                            resizer::IsExt(volume.type);
    const uint32_t grain = volume.block_size;
    if (!keeps_grid || grain <= 1 || !std::has_single_bit(grain)) return;
    if (context_.format.BlockSize != 0 && context_.format.BlockSize != grain) return;
    Placement& placement = *layout_.placement;
    const bool overlaps = placement.begin < uint64_t{source.begin} + volume.fs_sectors &&
                          source.begin < uint64_t{placement.begin} + placement.size;
    const uint32_t shift = (source.begin - placement.begin) & (grain - 1);
    if (!overlaps || shift == 0 || shift >= placement.size) return;
    // A logical entry's table stays where it was; a primary one owns only its own sectors.
    const uint32_t gap = wishes_.primary ? 0 : placement.table_gap + shift;
    const uint32_t begin = placement.begin + shift;
    placement = {begin, placement.begin + placement.size - begin, gap};
  }

  // A partition that is asked to begin where it begins keeps that sector, on a cylinder or not:
  // moving it would move every block of its file system. FAT is the exception: its tables lie in
  // front and grow into the room that a begin moved back to the cylinder gives them.
  bool KeepsOwnBegin() const {
    if (!replaced_ || replaced_->easy_volume || wishes_.primary != replaced_->primary) return false;
    if (context_.Formats() || !context_.source ||
        resizer::IsFat(context_.source->Information().type)) {
      return false;
    }
    // The model's free space begins on a track, which a begin off the tracks lies just before.
    const Placement own = ReplacedExtent();
    return (wishes_.begin == own.begin || wishes_.begin == own.full_begin()) &&
           uint64_t{own.full_begin()} + track_ > layout_.free->begin &&
           own.full_begin() < layout_.free->end();
  }

  // Whether the file system is rewritten over its own partition from its own first sector on.
  bool KeepsSourceBegin() const {
    if (!context_.InPlace() || context_.Formats() || context_.partner || !context_.source ||
        replaced_ != &*context_.source) {
      return false;
    }
    return layout_.placement ? layout_.placement->begin == replaced_->begin : KeepsOwnBegin();
  }

  // Only the end goes to a cylinder, within the free region and the limits.
  void PlaceAtOwnBegin(uint64_t size) {
    const Placement own = ReplacedExtent();
    const uint64_t begin = own.full_begin();
    const uint64_t least = begin + layout_.limits->minimum;
    uint64_t end = CylinderBelow(begin + size);
    if (end < least) end = CylinderAbove(least);
    end = std::min(end, layout_.free->end());
    Require(end >= least && end > begin + own.table_gap, DaError::kDoesNotFit);
    layout_.placement = {own.begin, static_cast<uint32_t>(end - own.begin), own.table_gap};
    if (end == layout_.free->end()) TakeGapTail(AskedEnd());
  }

  Placement ReplacedExtent() const {
    const uint32_t lead = replaced_->begin - replaced_->table_sector;
    const bool has_gap = !replaced_->easy_volume && (!replaced_->primary || lead == track_);
    return {replaced_->begin, replaced_->size, has_gap ? lead : 0, true};
  }

  bool WantsReplacedExtent() const {
    if (!replaced_ || context_.partner || wishes_.primary != replaced_->primary) return false;
    if (context_.source && context_.source->size != replaced_->size) return false;
    const Placement own = ReplacedExtent();
    return (wishes_.begin == own.begin || wishes_.begin == own.full_begin()) &&
           (wishes_.size == own.size || wishes_.size == own.full_size());
  }

  // The limits say what else is possible; where nothing is, it still stays as it is.
  void KeepReplacedExtent() {
    const Placement own = ReplacedExtent();
    try {
      ComputeLimits();
    } catch (const Refusal&) {
      layout_.limits = {own.full_size(), own.full_size()};
      if (!layout_.free) layout_.free = {own.full_begin(), own.full_size()};
    }
    layout_.placement = own;
  }

  // A volume without an entry can neither move nor grow.
  void FillVolume() {
    Require(!context_.partner && !context_.undelete, DaError::kDiskUnchangeable);
    layout_.placement = ReplacedExtent();
    layout_.free = {replaced_->begin, replaced_->size};
    layout_.limits = {replaced_->size, replaced_->size};
    const virt_fs fs = PlanFileSystem(DaError::kDoesNotFit);
    const uint32_t filled = fs.planned ? fs.planned->fs_sectors : context_.source->size;
    Require(context_.big_end || replaced_->size < uint64_t{filled} + kLargestSlack,
            DaError::kDoesNotFit);
    Finish(fs);
  }

  // A deleted partition lies where it lies, on a cylinder or not.
  void Undelete() {
    const uint32_t begin = wishes_.begin;
    Require(context_.kind == DaId::create && !context_.target && begin != 0,
            DaError::kNoFreeRegion);
    uint64_t end = std::min<uint64_t>(disk_.sector_count(), UINT32_MAX);
    const uint32_t gap = wishes_.primary ? 0 : std::min(track_, begin);
    for (const holder* item : disk_.Holders()) {
      if (!item->IsFree() && item->End() > begin - gap)
        end = std::min<uint64_t>(end, item->Begin());
    }
    Require(begin < end && wishes_.size <= end - begin + gap, DaError::kNoFreeRegion);
    ChooseRegion(FreeSpaceAt(begin, end - begin));
    if (wishes_.size != 0) end = std::min<uint64_t>(end, uint64_t{begin} + wishes_.size);

    virt_fs fs;
    fs.analysis = std::make_shared<FsAnalysis>(TargetAt(disk_, begin, end - begin));
    // No cancel stops a superblock read; damage is read_error, looked at next.
    std::ignore = Analyse(*fs.analysis, FsAnalysis::Depth::kSuperblock);
    PartitionParameters& found = fs.analysis->information;
    if (found.read_error) found.type = FsType::kNone;
    if (found.type != FsType::kNone) end = std::min(end, CylinderAbove(begin + found.fs_sectors));

    layout_.placement = {begin, static_cast<uint32_t>(end - begin), gap};
    layout_.limits = {layout_.placement->full_size(), layout_.placement->full_size()};
    Finish(fs);
  }

  virt_fs PlanFileSystem(DaError refusal) const {
    virt_fs fs = context_.Formats() ? virt_fs{} : context_.source->fs;
    if (context_.WritesContents()) {
      PartitionParameters result;
      RequireSuccess(Calculate(layout_.placement->size, false, result), refusal);
      if (!IsRaw()) fs.planned = result;
      CheckMoveOverItself(refusal);
    }
    if (context_.format.SetVolumeLabel) {
      const bool can_relabel = !IsRaw() || !context_.WritesContents();
      Require(can_relabel && da_fs_label_max_length(fs.Information(0, 0).type) != 0,
              DaError::kNoLabel);
      fs.planned_label = context_.format.VolumeLabel;
    }
    fs.big_end = context_.big_end;
    fs.large_clusters = context_.format.Enable64KClusters;
    fs.no_fit = context_.format.DisableFitting;
    fs.merge_dir = context_.format.MergeDirName.value_or(u"");
    return fs;
  }

  // Whether an NTFS volume can move its start up onto its own data is known only once all of it
  // has been read, and an ext2/ext3 volume with meta groups is not moved over its own sectors at
  // all, which a plan, knowing no devices, cannot tell: it is read here, where it lies on the disk
  // as the plan has it, so that a move that its copy would refuse is refused before the user
  // confirms it.
  void CheckMoveOverItself(DaError refusal) const {
    if (!context_.InPlace() || context_.Formats() || context_.partner || !context_.source) return;
    const virt_fs& fs = context_.source->fs;
    if (fs.planned || !fs.analysis || fs.InArchive() || fs.moving_files || fs.unusable) return;
    const PartitionParameters& on_disk = fs.analysis->information;
    const uint32_t begin = layout_.placement->begin;
    const uint64_t old_end = uint64_t{on_disk.start_sector} + on_disk.partition_sectors;
    const bool overlaps =
        begin < old_end && on_disk.start_sector < uint64_t{begin} + layout_.placement->size;
    const bool ext = on_disk.type == FsType::kExt2 || on_disk.type == FsType::kExt3;
    const bool moves_over_meta_groups =
        ext && overlaps && begin != on_disk.start_sector &&
        (on_disk.options & resizer::fs_option::kMetaBlockGroups) != 0;
    const bool ntfs_moves_up =
        on_disk.type == FsType::kNtfs && begin > on_disk.start_sector && begin < old_end;
    if (on_disk.device != &disk_ || !(ntfs_moves_up || moves_over_meta_groups)) return;
    PartitionParameters target = TargetAt(disk_, begin, layout_.placement->size);
    RequireSuccess(resizer::CheckCopy(target, on_disk, context_.format), refusal);
  }

  uint8_t ChooseType(const Region& result) const {
    if (wishes_.type) return *wishes_.type;
    const PartitionParameters fs = result.Information();
    const Region* source = context_.source ? &*context_.source : nullptr;
    if (source && source->type_present) {
      const bool suits = fs.type == source->Information().type ||
                         fs.type == da_fs_type_from_partition_type(source->type);
      // The FAT types also tell the size and the way of addressing.
      const bool rebuilt = context_.WritesContents() && !IsRaw();
      if (!rebuilt || (suits && !disks::IsFatType(source->type))) return source->type;
    }
    const bool beyond_chs = result.end() - 1 > disk_.GetMsdosLimit() && disk_.GetLbaFlag() != 0;
    const bool lba = beyond_chs || (source && disks::IsLbaPartitionType(source->type));
    return da_partition_type_for_fs(fs.type, lba, result.size, fs.options);
  }

  char ChooseLetter(uint8_t type) const {
    const da_computer& computer = *disk_.GetComputer();
    if (wishes_.letter) {
      return disks::IsDriveLetter(*wishes_.letter) ? FreeLetter(computer, *wishes_.letter) : 0;
    }
    const Region* heir = context_.target || !context_.source ? replaced_ : &*context_.source;
    if (heir && (heir->easy_volume || context_.kind == DaId::context) && heir == replaced_) {
      return heir->assigned_letter;
    }
    if (!BearsLetter(type)) return disks::kNoLetter;
    return FreeLetter(computer, heir ? heir->assigned_letter : 0);
  }

  void Finish(virt_fs fs) {
    const Placement& placement = *layout_.placement;
    Region result = context_.source.value_or(Region{});
    result.fs = std::move(fs);
    result.id = context_.ResultId();
    result.disk = disk_.GetOrdinal();
    result.begin = placement.begin;
    result.size = placement.size;
    result.primary = wishes_.primary;
    result.table_sector = result.primary ? 0 : placement.full_begin();
    result.numbers[0] = result.primary ? wishes_.index.value_or(0) + 1 : disks::kFirstLogicalNumber;
    result.type = ChooseType(result);
    // A disk always gets an active partition when its table is written, but never a swap area,
    // which has no boot sector to start.
    const bool can_boot = result.Information().type != FsType::kLinuxSwap &&
                          result.type != disks::partition_type::kLinuxSwap;
    const bool first =
        !context_.InPlace() && can_boot && std::ranges::none_of(disk_.Holders(), &holder::Active);
    result.active = result.primary && (wishes_.active || first);
    result.hiding = wishes_.hiding;
    result.type_present = true;
    result.assigned_letter = ChooseLetter(result.type);
    result.letters.fill(result.assigned_letter);
    layout_.result = std::move(result);
  }

  OpContext& context_;
  const Wishes& wishes_;
  Layout& layout_;
  const Region* replaced_;
  stddisk& disk_;
  uint32_t track_;
  uint32_t cylinder_;
};

}  // namespace

void ComputeLayout(OpContext& context) {
  context.layout = {};
  context.error = DaError::kNone;
  try {
    LayoutComputation(context).Run();
  } catch (const Refusal& refusal) {
    context.error = refusal.error;
  }
}

}  // namespace engine
