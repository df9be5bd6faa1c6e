// plan-restore: has the planner plan one restore, and prints it as a script.
#include <iostream>

#include "commands.h"
#include "console.h"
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

namespace launcher {
namespace {

uint32_t PickDisk(const std::vector<uint32_t>& handles, const Place& place) {
  if (place.disk > handles.size()) throw Failure(texts::kNoSuchDisk, place.disk);
  return handles[place.disk - 1];
}

plan::Extent PickPartition(uint32_t disk, const Place& place) {
  const std::vector<plan::Extent> partitions = plan::PartitionsOf(disk);
  if (*place.partition > partitions.size()) {
    throw Failure(texts::kNoSuchPartition, place.disk, *place.partition);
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

// What each partition of the source needs at least, and why, numbered as --from numbers them.
String PartitionNeeds(uint32_t source, uint32_t target) {
  plan::DiskLayout layout(source, target, plan::DiskLayout::Purpose::kRestore);
  std::ignore = layout.sizeRegions(plan::DiskLayout::Sizes::kProportional);
  String needs;
  uint32_t number = 0;
  for (const plan::LayoutRegion& region : layout.regions()) {
    if (!region.IsPartition()) continue;
    ++number;
    if (region.minimum == 0) continue;  // Its limits were not read.
    TextId why = texts::kPartitionNeedsUsed;
    if (region.fixed && region.fs == resizer::FsType::kLinuxSwap) {
      why = texts::kPartitionKeepsSwapSize;
    } else if (region.fixed && region.fs == resizer::FsType::kNone) {
      why = texts::kPartitionKeepsSectorSize;
    }
    if (!needs.isEmpty()) needs.append(u"; ");
    // A fixed one takes what the engine will round its size to.
    const uint32_t least = region.fixed ? std::max(region.size, region.minimum) : region.minimum;
    needs.append(Processor::format_message(why, number, SizeText(least)));
  }
  if (!needs.isEmpty()) needs.append(u".");
  return needs;
}

void PlanDisk(uint32_t source, uint32_t target, const plan::ArchiveLocation& location) {
  using enum plan::LayoutResult::Code;
  Require(plan::CheckTargetDisk(source, target, location, Decline), texts::kInUse);
  const plan::LayoutResult result = plan::PlanDiskRestore(source, target, location);
  if (result) return;
  if (result.code == kNotLocked) throw Failure(texts::kInUse);
  if (result.code == kNothingToCopy) throw Failure(texts::kCannotResizeDisk);
  if (result.holds_sector_copy) {
    throw Failure(texts::kSectorCopyDoesNotFit);
  }
  if (result.code == kDoesNotFit || result.error == DaError::kDoesNotFit) {
    if (const String needs = PartitionNeeds(source, target); !needs.isEmpty()) {
      throw Failure(texts::kDiskNeedsMore, SizeText(plan::DiskFacts::Of(target).sectors), needs);
    }
  }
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

void PlanPartition(const plan::Extent& source, uint32_t target_disk, const PlanRequest& request,
                   const plan::ArchiveLocation& location) {
  auto restore = plan::PartitionRestore::Begin(source.name.id, plan::Resize::kProportional);
  if (!restore) throw Failure(texts::kInUse);
  // A member of an md array is copied sector by sector, so no size but its own can be asked of it;
  // over a larger partition it keeps that size.
  const TextId refusal = request.size != 0 && IsArrayMember(source) ? texts::kMemberKeepsItsSize
                                                                    : texts::kDoesNotFitPlace;
  const std::optional<plan::Extent> target =
      request.to.partition ? PickPartition(target_disk, request.to)
                           : restore->FirstFreeSpace(target_disk, request.size);
  if (!target) throw Failure(refusal, source.size);
  Require(restore->PlanOnto(*target, location, Decline, request.size), refusal, source.size);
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
  // The plan reads only the tables; the restore that it makes reads every volume.
  RequireEveryVolume(*restore);
  const auto location = plan::ArchiveLocation::InDirectory(*restore->GetStream()->GetDirectory());
  const uint32_t source =
      PickDisk(DisksOfPoint(*restore, *PickPoint(*restore, request.point)), request.from);
  const uint32_t target = PickDisk(plan::LocalDisks(), request.to);
  if (!plan::DiskFacts::Of(target).writable) throw Failure(texts::kTargetReadOnly);

  try {
    if (request.from.partition) {
      PlanPartition(PickPartition(source, request.from), target, request, location);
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
