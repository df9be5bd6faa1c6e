// list: the disks of the machine or the points of an archive, numbered as plan-restore takes them.
#include <iostream>

#include "commands.h"
#include "console.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "framework/text/size_format.h"
#include "inputs.h"
#include "operations/backup/image_stream.h"
#include "operations/model/object_texts.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using DaProcessor::PitType;
using DaProcessor::WithNote;
using Processor::format_message;

String SizeText(uint64_t sectors) {
  return DaProcessor::FormatSize(static_cast<double>(sectors) * platform::kDiskSectorSize);
}

String PartitionLine(uint32_t disk_number, uint32_t number, const plan::Extent& partition) {
  da_api_set(DaId::holder, partition.name);
  const char letter = DaProcessor::GetDriveLetter();
  const String fs =
      DaProcessor::FileSystemText(partition.type, da_api_get(DaId::fs).As<resizer::FsType>());
  return format_message(
      texts::kPartitionLine, String(std::to_string(disk_number) + ':' + std::to_string(number)),
      String(letter ? std::string{letter, ':'} : "--"), WithNote(fs, DaProcessor::GetVolumeLabel()),
      SizeText(partition.size), partition.begin, partition.size);
}

void PrintDisks(const std::vector<uint32_t>& handles, bool in_archive) {
  const std::string_view indent = in_archive ? "  " : "";
  for (uint32_t disk_number = 0; const uint32_t disk : handles) {
    const plan::DiskFacts facts = plan::DiskFacts::Of(disk);
    const String line =
        format_message(texts::kDiskLine, ++disk_number, SizeText(facts.sectors), facts.sectors);
    const String note = in_archive || facts.writable ? String() : String(texts::kReadOnlyNote);
    std::cout << indent << WithNote(line, note) << '\n';
    for (uint32_t number = 0; const plan::Extent& partition : plan::PartitionsOf(disk)) {
      std::cout << indent << PartitionLine(disk_number, ++number, partition) << '\n';
    }
  }
}

TextId KindText(PitType type) {
  switch (type) {
    case PitType::kIncremental:
      return texts::kIncrementalPoint;
    case PitType::kDifferential:
      return texts::kDifferentialPoint;
    case PitType::kEdited:
      return texts::kEditedPoint;
    default:
      return texts::kFullPoint;
  }
}

void PrintPoints(const ArchiveArgument& argument) {
  const auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
  OpenArchive(*archive, argument);
  const auto points = PointsOf(*archive);
  for (uint32_t number = 0; const auto& point : points) {
    const String line =
        format_message(texts::kPointLine, ++number, String(uuid_text(point->GetId())),
                       KindText(point->GetType()), DaProcessor::PitTimeText(point->GetTime()));
    std::cout << WithNote(line, point->GetDescription()) << '\n';
    PrintDisks(DisksOfPoint(*archive, *point), /*in_archive=*/true);
  }
  RequireEveryVolume(*archive);
  // A volume missing below later points leaves the archive as it was before them: what is shown
  // is then not its whole history.
  if (const ErrorRef lost = DaProcessor::LostLaterPoints(*archive->GetStream())) {
    throw Failure(texts::kLaterPointsUnread, archive->GetLocationText(),
                  static_cast<uint32_t>(points.size() + 1), Processor::ErrorDisplayText(lost));
  }
}

}  // namespace

void Perform(const ListRequest& request) {
  if (request.archive) return PrintPoints(*request.archive);
  PrintDisks(plan::LocalDisks(), /*in_archive=*/false);
}

}  // namespace launcher
