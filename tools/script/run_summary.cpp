#include "run_summary.h"

#include "framework/text/size_format.h"
#include "inputs.h"
#include "operations/backup/check_archive.h"
#include "operations/backup/product.h"
#include "operations/model/object_texts.h"
#include "texts/commit.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using DaProcessor::ImageArchive;
using Processor::format_message;

// No folder that holds archives comes near it; the walk stops there all the same.
constexpr uint32_t kMostEntriesLooked = 1 << 20;

// The bytes of the archive's files in its folder: the one of its name and its numbered volumes. The
// Keepvault names its archives itself: all of its files are counted.
uint64_t ArchiveFileBytes(const ImageArchive& archive) {
  DaProcessor::ImageStream* stream = archive.GetStream();
  i_dir* folder = stream ? stream->GetDirectory() : nullptr;
  if (!folder || (stream->GetName().isEmpty() && !stream->IsHidden())) return 0;
  const std::u16string_view name = stream->GetName().View();
  uint64_t bytes = 0;
  uint32_t looked = 0;
  for (auto entry = folder->CreateIterator(); entry && entry->ok() && looked < kMostEntriesLooked;
       entry->Next(), ++looked) {
    if (entry->GetKind() != EntryKind::kFile) continue;
    const std::u16string entry_name = entry->GetName();
    if (stream->IsHidden() || entry_name == name || DaProcessor::NamesVolumeOf(entry_name, name)) {
      bytes += entry->GetSize();
    }
  }
  std::ignore = stream_take_error(*folder);
  return bytes;
}

String SizeText(uint64_t bytes) { return DaProcessor::FormatSize(static_cast<double>(bytes)); }

// The size rounded to its unit, with the exact count beside it where the two differ: under a
// kilobyte the figure is already the count.
String ExactSizeText(uint64_t bytes) {
  if (DaProcessor::ChooseSizeUnit(static_cast<double>(bytes)) == DaProcessor::SizeUnit::kBytes) {
    return SizeText(bytes);
  }
  return format_message(texts::kSizeAndBytes, SizeText(bytes), bytes);
}

// The archive of a file location that the run has just worked on, opened afresh for its points.
// Null for the Keepvault, or where it does not open; that has been traced then.
AutoRef<ImageArchive> Reopened(const ImageArchive& operation) {
  if (operation.GetLocationPath().isEmpty()) return nullptr;
  const auto archive = Processor::MakeRef<ImageArchive>();
  archive->SetPassword(operation.GetPassword());
  if (!archive->SetFileLocation(operation.GetLocationPath()) ||
      archive->OpenForRead() != DaProcessor::OpenResult::kDone) {
    return nullptr;
  }
  return archive;
}

// The number by which list and plan-restore know the point: from 1, the oldest first.
std::optional<uint32_t> NumberOf(const std::vector<AutoRef<DaProcessor::ArchivePit>>& points,
                                 const Uuid& id) {
  for (uint32_t number = 1; const auto& point : points) {
    if (point->GetId() == id) return number;
    ++number;
  }
  return std::nullopt;
}

String StepsText(const std::vector<RunStep>& steps) {
  String text;
  for (const RunStep& step : steps) {
    // The last, which waits for the disks, restores nothing.
    if (step.stage.isEmpty() || step.stage == String(texts::kSynchronizing)) continue;
    if (!text.isEmpty()) text.append(String(u"; "));
    text.append(
        step.sectors == 0
            ? step.stage
            : DaProcessor::WithNote(
                  step.stage, format_message(texts::kStepData,
                                             SizeText(step.sectors * platform::kDiskSectorSize))));
  }
  return text;
}

}  // namespace

RunSummary::RunSummary(DaProcessor::ArchiveOperation& operation) : operation_(operation) {
  if (Query<DaProcessor::Backup>(&operation_)) bytes_before_ = ArchiveFileBytes(operation_);
  if (operation_.IsPitSelected()) point_ = operation_.GetSelectedPitId();
}

String RunSummary::Line(const std::vector<RunStep>& steps) const {
  if (Query<DaProcessor::Backup>(&operation_)) return BackupLine();
  if (Query<DaProcessor::CheckArchive>(&operation_)) return CheckLine();
  return RestoreLine(steps);
}

// A point that adds to an archive only adds bytes to it; a full one may have taken the place of an
// older archive of that name, and is all that the archive holds.
String RunSummary::BackupLine() const {
  const AutoRef<ImageArchive> archive = Reopened(operation_);
  const auto points = archive ? PointsOf(*archive) : decltype(PointsOf(*archive))();
  if (points.empty()) {
    // The Keepvault, which names its archives itself, may also have deleted its oldest one.
    const uint64_t bytes = ArchiveFileBytes(operation_);
    if (bytes < bytes_before_) {
      return format_message(texts::kBackupDoneIn, operation_.GetLocationText());
    }
    return format_message(texts::kBackupDoneInWriting, operation_.GetLocationText(),
                          ExactSizeText(bytes - bytes_before_));
  }
  const uint64_t bytes = ArchiveFileBytes(*archive);
  const uint64_t written =
      points.size() > 1 && bytes >= bytes_before_ ? bytes - bytes_before_ : bytes;
  return format_message(texts::kBackupDone, static_cast<uint32_t>(points.size()),
                        PointKindText(points.back()->GetType()), archive->GetLocationText(),
                        ExactSizeText(written));
}

// A sound archive whose points hold what their backups kept with damage, or zeros where they could
// not read, says so: the lines after it name them.
String RunSummary::CheckLine() const {
  const auto check = Query<DaProcessor::CheckArchive>(&operation_);
  const bool kept = check && !check->StoredZeros().empty();
  const AutoRef<ImageArchive> archive = Reopened(operation_);
  if (!archive) {
    return format_message(kept ? texts::kCheckDoneInKept : texts::kCheckDoneIn,
                          operation_.GetLocationText());
  }
  return format_message(kept ? texts::kCheckDoneKept : texts::kCheckDone,
                        archive->GetLocationText(),
                        static_cast<uint32_t>(PointsOf(*archive).size()));
}

String RunSummary::RestoreLine(const std::vector<RunStep>& steps) const {
  const AutoRef<ImageArchive> archive = Reopened(operation_);
  const auto points = archive ? PointsOf(*archive) : decltype(PointsOf(*archive))();
  const std::optional<uint32_t> number = points.empty() ? std::nullopt
                                         : point_
                                             ? NumberOf(points, *point_)
                                             : std::optional(static_cast<uint32_t>(points.size()));
  const String from = number
                          ? format_message(texts::kFromPoint, *number, operation_.GetLocationText())
                          : format_message(texts::kFromArchive, operation_.GetLocationText());
  const auto restore = Query<DaProcessor::Restore>(&operation_);
  if (const auto files = restore ? restore->GetFilesRestored() : std::nullopt) {
    const String& destination = restore->file_options().destination;
    return format_message(texts::kFilesRestored, from,
                          destination.isEmpty() ? String(texts::kOriginalFolders) : destination,
                          files->files, ExactSizeText(files->bytes));
  }
  return format_message(texts::kImageRestored, from, StepsText(steps));
}

}  // namespace launcher
