// plan-restore: has the planner plan one restore, and prints it as a script.
#include <iostream>

#include "commands.h"
#include "console.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"
#include "engine/plan/disk_layout.h"
#include "engine/plan/partition_restore.h"
#include "engine/plan/survey.h"
#include "framework/script/xml_script.h"
#include "framework/text/error_format.h"
#include "framework/text/size_format.h"
#include "imaging/volume/partition_parameters.h"
#include "inputs.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/product.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "texts/backup.h"
#include "texts/launcher.h"
#include "texts/restore_plan.h"

namespace launcher {
namespace {

// Where --from or --to looks for its disk and partition: the disks of a point of the archive, or
// those attached. A refusal names which, and how many there are.
struct Side {
  String archive;      // Empty for the disks attached.
  uint32_t point = 0;  // As list numbers the points.
};

uint32_t PickDisk(const std::vector<uint32_t>& handles, const Place& place, const Side& side) {
  if (place.disk > handles.size()) {
    const auto count = static_cast<uint32_t>(handles.size());
    if (side.archive.isEmpty()) throw Failure(texts::kNoSuchAttachedDisk, place.disk, count);
    throw Failure(texts::kNoSuchDiskInPoint, side.point, side.archive, place.disk, count);
  }
  return handles[place.disk - 1];
}

plan::Extent PickPartition(uint32_t disk, const Place& place, const Side& side = {}) {
  const std::vector<plan::Extent> partitions = plan::PartitionsOf(disk);
  if (*place.partition > partitions.size()) {
    const auto count = static_cast<uint32_t>(partitions.size());
    if (side.archive.isEmpty()) {
      throw Failure(texts::kNoSuchAttachedPartition, place.disk, *place.partition, count);
    }
    throw Failure(texts::kNoSuchPartitionInPoint, place.disk, side.point, side.archive,
                  *place.partition, count);
  }
  return partitions[*place.partition - 1];
}

AutoRef<DaProcessor::ArchivePit> PickPoint(DaProcessor::ImageArchive& archive,
                                           std::optional<uint32_t> wanted) {
  const auto points = PointsOf(archive);
  if (!wanted) {
    if (const ErrorRef lost = DaProcessor::LostLaterPoints(*archive.GetStream())) {
      throw Failure(texts::kLatestPointsLost, archive.GetLocationText(),
                    Processor::ErrorDisplayText(lost));
    }
  }
  const uint32_t number = wanted.value_or(points.size());
  if (number == 0 || number > points.size() || !archive.SelectPit(points[number - 1]->GetId())) {
    throw Failure(texts::kNoSuchPoint, number);
  }
  // The restore that the plan makes reads the volumes of this point, and no others.
  if (const ErrorRef problem =
          DaProcessor::PointVolumeProblem(*archive.GetStream(), points[number - 1]->GetNumber())) {
    throw Failure(texts::kPointsCannotBeRestored, archive.GetLocationText(), uint32_t{1},
                  Processor::format_message("{0,number,simple}", number),
                  Processor::ErrorDisplayText(problem));
  }
  return points[number - 1];
}

bool Decline(const String& question) {
  PrintMessage(question);
  throw Failure(texts::kCannotAsk);
}

template <typename... Arguments>
void Require(const plan::Verdict& verdict, TextId otherwise, const Arguments&... arguments) {
  if (verdict) return;
  throw verdict.message.isEmpty() ? Failure(otherwise, arguments...) : Failure(verdict.message);
}

String SizeText(uint64_t sectors) {
  return DaProcessor::FormatSize(static_cast<double>(sectors) * 512);
}

// What a partition of the source needs at least on the target, and why.
struct Need {
  uint32_t number = 0;  // As --from numbers the partitions of its disk.
  uint64_t sectors = 0;
  resizer::FsType fs = resizer::FsType::kNone;
  bool fixed = false;
  bool beyond = false;  // Its limits could not be read on the target: it needs more than `sectors`.
  uint64_t used = 0;    // What its file system holds, where that is known.
  uint64_t own = 0;     // The size that a sector copy or a swap area keeps, before whole cylinders.
};

// What the file system of the partition holds, metadata and all; 0 where that is not known.
uint64_t UsedSectors(uint32_t partition_id) {
  const plan::KeptSelection kept;
  da_api_set(DaId::id, partition_id);
  if (!da_api_get(DaId::is_free_known).As<bool>()) return 0;
  const uint64_t size = da_api_get(DaId::fs_size).Number();
  return size - std::min<uint64_t>(size, da_api_get(DaId::free).Number());
}

// The file system that the archive holds for the partition; none for a sector copy.
resizer::FsType ArchivedFileSystem(uint32_t partition_id) {
  const plan::KeptSelection kept;
  da_api_set(DaId::id, partition_id);
  if (da_api_get(DaId::fs_error).Number() != 0) return resizer::FsType::kNone;
  return da_api_get(DaId::fs).As<resizer::FsType>();
}

// Where the engine could not read its limits on the target, even with all of the disk free: a
// sector copy or a swap area keeps its size, on whole cylinders as the engine puts it, and any
// other needs more than the whole disk.
Need NeedWithoutLimits(const plan::Extent& partition, const plan::DiskFacts& disk) {
  Need need{.fs = ArchivedFileSystem(partition.name.id)};
  need.fixed = need.fs == resizer::FsType::kNone || need.fs == resizer::FsType::kLinuxSwap;
  const uint64_t cylinder = std::max<uint32_t>(disk.CylinderSize(), 1);
  need.sectors =
      need.fixed ? (uint64_t{partition.size} + cylinder - 1) / cylinder * cylinder : disk.sectors;
  need.beyond = !need.fixed;
  return need;
}

// Every partition of the source, in the order in which --from numbers them.
std::vector<Need> PartitionNeeds(uint32_t source, uint32_t target) {
  plan::DiskLayout layout(source, target, plan::DiskLayout::Purpose::kRestore);
  std::ignore = layout.sizeRegions(plan::DiskLayout::Sizes::kProportional);
  const plan::DiskFacts disk = plan::DiskFacts::Of(target);
  std::vector<Need> needs;
  uint32_t number = 0;
  for (const plan::Extent& partition : plan::PartitionsOf(source)) {
    ++number;
    const auto region =
        std::ranges::find(layout.regions(), partition.name.id, &plan::LayoutRegion::partition);
    Need need;
    if (region == layout.regions().end() || region->minimum == 0) {
      need = NeedWithoutLimits(partition, disk);
    } else {
      // A fixed one takes what the engine will round its size to.
      need = {.sectors = region->fixed ? std::max(region->size, region->minimum) : region->minimum,
              .fs = region->fs,
              .fixed = region->fixed};
    }
    need.number = number;
    need.used = UsedSectors(partition.name.id);
    need.own = partition.size;
    needs.push_back(need);
  }
  return needs;
}

// The reason beside the size: its data, or the size that a swap area or a sector copy keeps.
TextId WhyOf(const Need& need, TextId used, TextId swap, TextId sectors) {
  if (need.fixed && need.fs == resizer::FsType::kLinuxSwap) return swap;
  if (need.fixed && need.fs == resizer::FsType::kNone) return sectors;
  return used;
}

// Whether its file system cannot be made as small as its data on whole cylinders: a FAT32 volume
// keeps its least count of clusters however little it holds, so its data are not what it needs.
bool BoundByFileSystem(const Need& need, uint32_t cylinder) {
  const bool kept_by_kind =
      need.fs == resizer::FsType::kNone || need.fs == resizer::FsType::kLinuxSwap;
  if (kept_by_kind || need.used == 0 || cylinder == 0) return false;
  return (need.used + cylinder - 1) / cylinder * cylinder < need.sectors;
}

// A whole disk keeps the file system of each partition, but a partition restored alone may take a
// FAT32 volume as FAT16, which can be much smaller: that is told beside it, so that no --size
// contradicts the line.
String NeedText(const Need& need, uint32_t cylinder) {
  const bool fat32 = need.fs == resizer::FsType::kFat32;
  if (need.beyond) {
    return Processor::format_message(
        fat32 ? texts::kFat32NeedsMoreThanDisk : texts::kPartitionNeedsMoreThanDisk, need.number,
        SizeText(need.sectors));
  }
  if (BoundByFileSystem(need, cylinder)) {
    return Processor::format_message(
        fat32 ? texts::kPartitionNeedsFat32 : texts::kPartitionNeedsFileSystem, need.number,
        SizeText(need.sectors), SizeText(need.used));
  }
  const TextId why = WhyOf(need, texts::kPartitionNeedsUsed, texts::kPartitionKeepsSwapSize,
                           texts::kPartitionKeepsSectorSize);
  return Processor::format_message(
      why, need.number, SizeText(why == texts::kPartitionNeedsUsed ? need.sectors : need.own));
}

// Every partition, as they share the disk, each with what it needs and why; then what the disk
// needs in all.
String DiskNeeds(uint32_t source, uint32_t target) {
  const uint32_t cylinder = plan::DiskFacts::Of(target).CylinderSize();
  const std::vector<Need> needs = PartitionNeeds(source, target);
  String text;
  uint64_t total = 0;
  bool beyond = false;
  for (const Need& need : needs) {
    total += need.sectors;
    beyond = beyond || need.beyond;
    if (!text.isEmpty()) text.append(u"; ");
    text.append(NeedText(need, cylinder));
  }
  if (needs.size() > 1) {
    text.append(u"; ").append(Processor::format_message(
        beyond ? texts::kDiskNeedsMoreThanTotal : texts::kDiskNeedsTotal, SizeText(total)));
  }
  if (!text.isEmpty()) text.append(u".");
  return text;
}

void PlanDisk(uint32_t source, uint32_t target, const plan::ArchiveLocation& location) {
  using enum plan::LayoutResult::Code;
  Require(plan::CheckTargetDisk(source, target, location, Decline), texts::kInUse);
  const plan::LayoutResult result = plan::PlanDiskRestore(source, target, location);
  if (result) return;
  if (result.code == kNotLocked) throw Failure(texts::kInUse);
  if (result.code == kNothingToCopy) throw Failure(texts::kCannotResizeDisk);
  if (result.holds_sector_copy || result.code == kDoesNotFit ||
      result.error == DaError::kDoesNotFit || result.error == DaError::kNoFreeRegion) {
    if (const String needs = DiskNeeds(source, target); !needs.isEmpty()) {
      throw Failure(texts::kDiskNeedsMore, SizeText(plan::DiskFacts::Of(target).sectors), needs);
    }
  }
  if (result.holds_sector_copy) throw Failure(texts::kSectorCopyDoesNotFit);
  if (result.code == kDoesNotFit || result.error == DaError::kDoesNotFit ||
      result.error == DaError::kNoTableSlot) {
    throw Failure(texts::kDoesNotFitDisk);
  }
  throw Failure(texts::kDiskRefused, result.error);
}

bool IsArrayMember(const plan::Extent& partition) {
  const plan::KeptSelection kept;
  da_api_set(DaId::holder, partition.name);
  return (da_api_get(DaId::fs_warnings).Number() & resizer::fs_state::kArrayMember) != 0;
}

// What the partition itself needs: the size that a sector copy keeps, or else the sectors that its
// file system uses. 0 where its file system does not count its free blocks, as a swap area, which
// a restore of it alone fits to its place.
Need NeedOf(const plan::Extent& source, bool sector_copy) {
  const plan::KeptSelection kept;
  da_api_set(DaId::id, source.name.id);
  Need need;
  need.fs = sector_copy ? resizer::FsType::kNone : da_api_get(DaId::fs).As<resizer::FsType>();
  need.fixed = need.fs == resizer::FsType::kNone;
  if (need.fixed) {
    need.sectors = source.size;
  } else if (need.fs != resizer::FsType::kLinuxSwap && da_api_get(DaId::is_free_known).As<bool>()) {
    const uint64_t size = da_api_get(DaId::fs_size).Number();
    need.sectors = size - std::min<uint64_t>(size, da_api_get(DaId::free).Number());
  }
  return need;
}

// Why a room of `room` sectors does not take the partition: what it needs, and why. A partition put
// into free space takes whole cylinders. Empty where none of that tells.
String NeedReason(const Need& need, uint64_t room, uint32_t cylinder, bool into_free_space) {
  if (need.sectors > room) {
    return Processor::format_message(
        WhyOf(need, texts::kItNeedsUsed, texts::kItKeepsSwapSize, texts::kItKeepsSectorSize),
        SizeText(need.sectors));
  }
  if (into_free_space && room < cylinder) {
    return Processor::format_message(texts::kItNeedsWholeCylinder, SizeText(cylinder));
  }
  // Its data alone would fit, but not with what its file system keeps beside them.
  if (need.sectors != 0) {
    return Processor::format_message(texts::kItNeedsMoreThanData, SizeText(need.sectors));
  }
  return {};
}

// The place that a refusal of the partition is told against: the partition that --to names, or
// else the largest free space of the disk.
std::optional<plan::Extent> PlaceToTell(uint32_t target_disk, const PlanRequest& request) {
  if (request.to.partition) return PickPartition(target_disk, request.to);
  std::optional<plan::Extent> largest;
  for (const plan::Extent& extent : plan::ExtentsOf(target_disk)) {
    if (extent.IsFree() && (!largest || extent.size > largest->size)) largest = extent;
  }
  return largest;
}

// Why the partition fits nowhere that --to names: what it needs there, and why, against the room
// there is. Empty where the room is not what stops it.
String PlaceRefusal(const plan::PartitionRestore& restore, const plan::Extent& source,
                    uint32_t target_disk, const PlanRequest& request) {
  const std::optional<plan::Extent> place = PlaceToTell(target_disk, request);
  if (!place) return Processor::format_message(texts::kNoFreeRoomOnDisk, request.to.disk);
  const plan::PlaceFit fit = restore.FitOf(*place);
  if (fit == plan::PlaceFit::kNoTableSlot) {
    return Processor::format_message(texts::kNoTableSlotOnDisk, request.to.disk);
  }
  if (fit != plan::PlaceFit::kTooSmall && fit != plan::PlaceFit::kNoResize &&
      fit != plan::PlaceFit::kSectorCopy) {
    return {};
  }
  const String why =
      NeedReason(NeedOf(source, fit == plan::PlaceFit::kSectorCopy), place->size,
                 plan::DiskFacts::Of(target_disk).CylinderSize(), !request.to.partition);
  if (why.isEmpty()) return {};
  const String where =
      request.to.partition
          ? Processor::format_message(texts::kIntoPartitionOfDisk, *request.to.partition,
                                      request.to.disk, SizeText(place->size))
          : Processor::format_message(texts::kOntoDiskWithFreeRoom, request.to.disk,
                                      SizeText(place->size));
  return Processor::format_message(texts::kPartitionDoesNotFitThere, request.from.disk,
                                   *request.from.partition, where, why);
}

// Why the partition does not take the size that --size asked for, rounded up to whole cylinders as
// the engine rounds it: no free space of that size, or what the partition needs, and why. Empty
// where that size is not what stops it.
String SizeRefusal(const plan::PartitionRestore& restore, const plan::Extent& source,
                   uint32_t target_disk, const PlanRequest& request) {
  const uint32_t cylinder = plan::DiskFacts::Of(target_disk).CylinderSize();
  if (cylinder == 0) return {};
  const uint64_t rounded = (uint64_t{request.size} + cylinder - 1) / cylinder * cylinder;
  const String size = Processor::format_message(texts::kIntoAskedSize, rounded, SizeText(rounded));
  const std::optional<plan::Extent> place = PlaceToTell(target_disk, request);
  const plan::PlaceFit fit = place ? restore.FitOf(*place) : plan::PlaceFit::kNoRoom;
  if (fit == plan::PlaceFit::kNoTableSlot) {
    return Processor::format_message(texts::kNoTableSlotOnDisk, request.to.disk);
  }
  if (!request.to.partition && (!place || place->size < rounded)) {
    return Processor::format_message(texts::kNoFreeRoomOfSize, request.from.disk,
                                     *request.from.partition, request.to.disk, size,
                                     SizeText(place ? place->size : 0));
  }
  // The partition that --to names loses the part of it that lies off whole cylinders.
  const std::optional<uint32_t> largest =
      request.to.partition && place ? restore.LargestSizeAt(*place) : std::nullopt;
  const uint64_t room_size = largest ? *largest / cylinder * cylinder : 0;
  if (largest && rounded > room_size) {
    return Processor::format_message(texts::kSizeBeyondPartition, rounded, SizeText(rounded),
                                     *request.to.partition, request.to.disk, room_size,
                                     SizeText(room_size));
  }
  // A partition copied sector by sector keeps its size, larger than the size asked or smaller: that
  // it cannot change is the reason, not the room that its file system would need.
  const Need need = NeedOf(source, restore.keeps_own_size() || fit == plan::PlaceFit::kSectorCopy);
  if (need.fixed && need.sectors == rounded) return {};
  const String why =
      need.fixed ? Processor::format_message(texts::kItKeepsSectorSize, SizeText(need.sectors))
                 : NeedReason(need, rounded, cylinder, false);
  if (why.isEmpty()) return {};
  return Processor::format_message(texts::kPartitionDoesNotFitThere, request.from.disk,
                                   *request.from.partition, size, why);
}

void PlanPartition(const plan::Extent& source, uint32_t target_disk, const PlanRequest& request,
                   const plan::ArchiveLocation& location) {
  auto restore = plan::PartitionRestore::Begin(source.name.id, plan::Resize::kProportional);
  if (!restore) throw Failure(texts::kInUse);
  // A member of an md array is copied sector by sector, so no size but its own can be asked of it;
  // over a larger partition it keeps that size.
  const bool member = request.size != 0 && IsArrayMember(source);
  const auto refuse = [&] {
    if (member) return Failure(texts::kMemberKeepsItsSize, source.size);
    // A size that was asked for is told by the engine's own refusal where it gives one.
    const String why = request.size == 0 ? PlaceRefusal(*restore, source, target_disk, request)
                                         : SizeRefusal(*restore, source, target_disk, request);
    if (!why.isEmpty()) return Failure(why);
    return Failure(texts::kDoesNotFitPlace, source.size);
  };
  const std::optional<plan::Extent> target =
      request.to.partition ? PickPartition(target_disk, request.to)
                           : restore->FirstFreeSpace(target_disk, request.size);
  if (!target) throw refuse();
  const plan::Verdict verdict = restore->PlanOnto(*target, location, Decline, request.size);
  if (verdict) return;
  // The engine refuses a size without saying why; the room of the place says it.
  if (request.size != 0 && !member && verdict.message == String(texts::kCannotChangeSize)) {
    const String why = SizeRefusal(*restore, source, target_disk, request);
    if (!why.isEmpty()) throw Failure(why);
  }
  if (!verdict.message.isEmpty()) throw Failure(verdict.message);
  throw refuse();
}

bool IsWholeDiskVolume(uint32_t disk) {
  const disks::stddisk* found = disks::FindDiskByHandle(disk);
  return found && found->GetUnsupported() == disks::partition_type::kWholeDiskVolume;
}

void PrintScript(Stelvarin::Restore& restore) {
  Stelvarin::RestoreScript script(restore);
  CvXMLParser::tag root("restore");
  const std::unique_ptr<rio_file> file = NewMemoryFile();
  if (!restore.SaveState() || !Processor::XMLScript(&script).UnparseInto(root) ||
      !save_xml_document(&root, *file, XmlSaveFlags::kIndent)) {
    throw Failure(texts::kCannotWriteScript);
  }
  file->Rewind();
  std::cout << BytesAsText(stream_read_rest(*file));
}

}  // namespace

void Perform(const PlanRequest& request) {
  const auto restore = Processor::MakeRef<Stelvarin::Restore>(CreateUnattendedMessenger());
  OpenArchive(*restore, request.archive);
  const auto location = plan::ArchiveLocation::InDirectory(*restore->GetStream()->GetDirectory());
  const AutoRef<DaProcessor::ArchivePit> point = PickPoint(*restore, request.point);
  const Side from{restore->GetLocationText(),
                  request.point.value_or(static_cast<uint32_t>(PointsOf(*restore).size()))};
  const uint32_t source = PickDisk(DisksOfPoint(*restore, *point), request.from, from);
  const uint32_t target = PickDisk(plan::LocalDisks(), request.to, {});
  if (!plan::DiskFacts::Of(target).writable) throw Failure(texts::kTargetReadOnly);
  if (const std::optional<String> line = plan::UnreadTableOfLocal(target)) {
    throw Failure(texts::kTargetTableUnread, *line);
  }
  // Its sectors are the volume's: a partition put there would lie over that volume's files.
  if (request.from.partition && IsWholeDiskVolume(target)) {
    throw Failure(texts::kTargetIsWholeDiskVolume, request.to.disk);
  }

  try {
    if (request.from.partition) {
      PlanPartition(PickPartition(source, request.from, from), target, request, location);
    } else {
      PlanDisk(source, target, location);
    }
  } catch (const Failure&) {
    // To the planner a disk or a partition whose data cannot be read holds nothing to restore.
    if (const ErrorRef damage = DaProcessor::ImageDamage(*restore->GetStream())) {
      throw Failure(texts::kArchiveDamaged, restore->GetLocationText(),
                    DaProcessor::ErrorReason(damage));
    }
    throw;
  }
  PrintScript(*restore);
}

}  // namespace launcher
