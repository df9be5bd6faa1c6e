#include "operations/backup/check_archive.h"

#include "framework/text/error_format.h"

#include <algorithm>

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/image_texts.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/sector_owners.h"
#include "operations/backup/summary_literal.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

enum class SummaryKind : int32_t { kNone = 0, kFiles = 1, kImage = 2 };

// Adds the check of an open image to the engine's plan.
bool PlanEngineCheck(const ImageArchive& archive) {
  const Recording recording;
  da_api_set(DaId::computer, archive.GetComputer());
  da_api_set(DaId::archive_check);
  const bool planned = da_api_error() == DaError::kNone;
  if (!planned) TraceFailure(ArchiveTrace::kInternal, texts::kCheckFailed);
  return planned;
}

// Only a password that opens none of the protected archives is known to be wrong.
bool OpensNoArchive(const std::vector<KeepvaultArchive>& archives) {
  const auto opened = [](const KeepvaultArchive& archive) {
    return archive.has_password && !archive.password_refused;
  };
  return std::ranges::any_of(archives, &KeepvaultArchive::password_refused) &&
         std::ranges::none_of(archives, opened);
}

}  // namespace

Processor::InterfaceRef CheckArchive::QueryInterface(Processor::InterfaceId id) {
  if (id == Processor::BatchDummyInterface::Id && IsHidden()) return nullptr;
  return Iface::QueryInterface(id);
}

String CheckArchive::GetTitle() { return texts::kCheckTitle; }

String CheckArchive::GetSummary() {
  // Without a point, the Keepvault is no one archive that could be opened.
  const bool opens = !IsHidden() || IsPitSelected();
  if (opens && GetState() == OpenResult::kClosed) OpenForRead();

  SummaryKind kind = GetFileReader() ? SummaryKind::kFiles : SummaryKind::kNone;
  auto [added_points, date, description] = SummarizeFilePoints();
  if (const BackupImageReader* image = GetStream() ? GetStream()->GetImageReader() : nullptr) {
    kind = SummaryKind::kImage;
    // The date, the count and the description are all of the newest point, as for an archive of
    // files, and the count is of the same points: the image's comment is the newest point's.
    description = DecodeImageDescription(image->GetComment());
    uint32_t points = 0;
    uint32_t newest = 0;
    for (uint32_t item = 0; item < image->GetItemCount(); ++item) {
      if (image->GetItemKind(item) != resizer::ItemKind::kPoint) continue;
      ++points;
      newest = item;
    }
    added_points = points == 1 ? 0 : points;
    if (const uint32_t created = points ? image->GetPointTime(newest) : 0) {
      date = PitTimeText(created);
    }
  }
  // The summary is markup; the archive's name and the description its user gave it are shown as
  // they are.
  return Processor::format_message(texts::kCheckSummary, SummaryLiteral(GetLocationText()),
                                   String(), SummaryLiteral(description), IsFileLocation(),
                                   added_points, kind, date);
}

String CheckArchive::LockedArchivesText(bool password_given, bool markup) const {
  if (locked_archives_.empty()) return {};
  String names;
  for (const String& name : locked_archives_) {
    if (!names.isEmpty()) names.append(String(u", "));
    names.append(name);
  }
  // The names are the Keepvault's files: shown as they stand, never read as markup.
  return Processor::format_message(password_given ? texts::kLockedArchivesWithOtherPassword
                                                  : texts::kLockedArchivesWithoutPassword,
                                   markup ? Processor::MarkupLiteral(names) : names);
}

bool CheckArchive::ApplyBatch(Commit& /*commit*/) {
  locked_archives_.clear();
  stored_zeros_.clear();
  damage_ = {};
  if (IsHidden()) return PlanKeepvaultChecks();
  if (!OpenAskingForMedia()) return false;
  if (const ErrorRef lost = LostLaterPoints(*GetStream())) {
    // The points that are read are checked all the same; the first one lost is named, in the
    // window's closing box too.
    const uint32_t first_lost = ShownPointNumber(*GetStream(), -1) + 1;
    TraceFailure(lost.Code(), texts::kLaterPointsLostInArchive, GetLocationText(), first_lost,
                 ErrorReason(lost));
    AddDamageText(Processor::format_message(texts::kLaterPointsLostInArchive, GetLocationText(),
                                            first_lost, ErrorReason(lost)));
    found_fault_ = true;
  } else if (!IsKind129Or130() && !IsRemovableDisk() && !IsKind135()) {
    // A volume cut short may lose only what the newest point no longer reads, which the check
    // then never comes to, though an older point, a restore or an append needs it. Removable
    // media are read volume by volume as they come, and are not asked for twice.
    missing_volumes_ = {};
    if (const ErrorRef unreadable = UnreadableVolume(*GetStream())) {
      ReportDamage(GetLocationText(), unreadable);
      const String points = PointsWithoutVolumesText(*GetStream());
      if (!points.isEmpty()) {
        TraceFailure(unreadable.Code(), "{0}", points);
        AddDamageText(points);
      }
      missing_volumes_ = points.isEmpty() ? Processor::ErrorDisplayText(unreadable) : points;
      // The volume is named, and so are the points that need it, and the run fails for it. The
      // rest is checked all the same: an image's check passes over what lies in such a file and
      // asks for none.
      if (IsFileArchive()) return true;
    }
  }
  return IsFileArchive() || PlanEngineCheck(*this);
}

bool CheckArchive::CompleteRun(Commit& commit) {
  TraceSummary(ArchiveTrace::kCheckSummary, GetSummary());
  if (commit.IsCancelled()) return false;
  da_api_commit();
  const bool images_are_sound = da_api_error() == DaError::kNone;
  // The engine's step says that an archive is damaged, not which: one of its own has a name.
  if (const ErrorRef failure = images_are_sound ? ErrorRef() : da_api_last_failure();
      !IsHidden() && IsDamage(failure)) {
    ReportDamage(GetLocationText(), failure);
  }
  if (images_are_sound && !IsHidden()) NameStoredZerosOfPoints();
  return CheckKeepvaultFiles() && images_are_sound && !da_api_get(DaId::cancel_flag) &&
         !commit.IsCancelled() && !found_fault_;
}

// The archive is sound, and holds zeros where its backups could not read, and volumes that they
// kept with damage as they read them, sector by sector or by their used blocks: they are named,
// point by point, as each backup named them.
void CheckArchive::NameStoredZerosOfPoints() {
  BackupImageReader* image = GetStream() ? GetStream()->GetImageReader() : nullptr;
  for (uint32_t item = 0, shown = 0; image && item < image->GetItemCount(); ++item) {
    if (image->GetItemKind(item) != resizer::ItemKind::kPoint) continue;
    ++shown;
    for (String text : {KeptDamageText(*image, item, shown), KeptByBlocksText(*image, item, shown),
                        StoredZerosText(*image, item, shown)}) {
      if (!text.isEmpty()) stored_zeros_.push_back(std::move(text));
    }
  }
}

BatchResult CheckArchive::RunFileOperation() {
  TraceSummary(ArchiveTrace::kCheckSummary, GetSummary());
  const BatchResult result = VerifyFiles(*this);
  if (result == BatchResult::kSucceeded && !found_fault_ && !IsHidden()) NameKeptZerosOfPoints();
  return result == BatchResult::kSucceeded && found_fault_ ? BatchResult::kFailed : result;
}

// The same of an archive of files, which keeps with each point what its backup filled with zeros
// and what it kept of damaged volumes in their ways. A record that does not read, where every
// stream does, is a damaged part of the archive, named by its point.
void CheckArchive::NameKeptZerosOfPoints() {
  FileBackupReader* const files = GetFileReader();
  const uint32_t count = files ? files->GetPitCount() : 0;
  for (uint32_t number = 1; number <= count; ++number) {
    ::Archive::KeptRecord kept;
    if (const ErrorRef error = files->KeptOfPit(number, kept)) {
      if (!IsDamage(error)) continue;
      const String part = Processor::format_message(texts::kKeptRecordDamaged, number);
      ReportDamage(GetLocationText(), make_error_wtext(FileError::kDamaged, part));
      continue;
    }
    LeftOut found;
    NameKeptZeros(kept, found);
    if (String text = StoredZerosText(found, number); !text.isEmpty()) {
      stored_zeros_.push_back(std::move(text));
    }
    const std::vector<String> places = KeptPlaceLines(kept);
    if (places.empty() && kept.Unnamed() == 0) continue;
    String text = Processor::format_message(texts::kPointKeptPlaces, number);
    for (const String& line : places) text.append(String(u"\n  ")).append(line);
    if (kept.Unnamed() != 0) {
      text.append(String(u"\n  "))
          .append(Processor::format_message(texts::kUnnamedKeptFiles,
                                            static_cast<int64_t>(kept.Unnamed()), number));
    }
    stored_zeros_.push_back(std::move(text));
  }
}

BatchResult CheckArchive::VerifyFiles(ImageArchive& archive) {
  return RunOnFiles(texts::kCheckFailed, [&](ArchProgress& progress) {
    const ErrorRef error = archive.GetFileReader()->Verify(progress);
    // The reader tells what is damaged, not in which archive. Damage is named once, with the
    // archive, and fails the check through the fault found.
    if (!IsDamage(error)) return error;
    ReportDamage(archive.GetLocationText(), error);
    return ErrorRef();
  });
}

// False when it is cancelled.
bool CheckArchive::CheckKeepvaultFiles() {
  if (file_checks_.empty()) return true;
  TraceNote(ArchiveTrace::kFileChecksBegun, texts::kKeepvaultFileCheckBegun);
  for (const AutoRef<ImageArchive>& archive : file_checks_) {
    const BatchResult result = VerifyFiles(*archive);
    if (result == BatchResult::kCancelled) return false;
    if (result != BatchResult::kSucceeded) found_fault_ = true;
  }
  TraceNote(ArchiveTrace::kFileChecksEnded, texts::kKeepvaultFileCheckEnded);
  return true;
}

void CheckArchive::OnFinish() {
  image_checks_.clear();
  file_checks_.clear();
  found_fault_ = false;
  Close();
}

bool CheckArchive::PlanKeepvaultChecks() {
  const AutoRef<BackupPlace> place = GetPlace();
  rio_dir* directory = place ? place->GetDir() : nullptr;
  if (!directory) {
    TraceFailure(ArchiveTrace::kKeepvaultUnreachable, texts::kKeepvaultUnreachable);
    return false;
  }

  std::vector<KeepvaultArchive> archives;
  for (const StoreKind kind : {StoreKind::kFiles, StoreKind::kImage}) {
    if (const ErrorRef error = SurveyKeepvault(*directory, kind, GetPassword(), archives)) {
      trace_error_with_context(error, texts::kCheckFailed);
      return false;
    }
  }
  if (newest_only_) {
    const KeepvaultArchive* newest = NewestKeepvaultArchive(archives, *newest_only_);
    if (!newest) {
      TraceFailure(ArchiveTrace::kPointNotFound, texts::kPointNotFound);
      return false;
    }
    KeepvaultArchive written = *newest;
    archives.assign(1, std::move(written));
  }
  for (const KeepvaultArchive& archive : archives) PlanKeepvaultCheck(*directory, archive);
  if (!GetPassword().isEmpty() && OpensNoArchive(archives)) {
    TraceFailure(ArchiveTrace::kWrongPassword, texts::kWrongPassword);
    found_fault_ = true;
  }
  return true;
}

void CheckArchive::PlanKeepvaultCheck(rio_dir& directory, const KeepvaultArchive& archive) {
  const String name = archive.name.Text();
  if (archive.damage) ReportDamage(name, archive.damage);
  if (archive.password_refused) {
    locked_archives_.push_back(name);
    if (every_archive_required_) {
      TraceFailure(ArchiveTrace::kWrongPassword, texts::kProtectedArchiveSkipped, name);
      found_fault_ = true;
    } else {
      Trace(Processor::kTraceWarning, ToNumber(ArchiveTrace::kWrongPassword),
            texts::kProtectedArchiveSkipped, name);
    }
  }
  if (archive.points.empty()) return;

  const auto opened = MakeRef<ImageArchive>();
  if (archive.has_password) opened->SetPassword(GetPassword());
  if (!opened->SetFileLocation(name, &directory) || opened->OpenForRead() != OpenResult::kDone) {
    found_fault_ = true;
  } else if (opened->GetKind() == ArchiveKind::kFiles) {
    file_checks_.push_back(opened);
  } else {
    image_checks_.push_back(opened);
    if (!PlanEngineCheck(*opened)) found_fault_ = true;
  }
}

void CheckArchive::ReportDamage(const String& archive, const ErrorRef& reason) {
  TraceFailure(reason.Code(), texts::kArchiveDamaged, archive, ErrorReason(reason));
  AddDamageText(Processor::format_message(texts::kArchiveDamaged, archive, ErrorReason(reason)));
  found_fault_ = true;
}

void CheckArchive::AddDamageText(const String& text) {
  if (!damage_.isEmpty()) damage_.append(String(u"\n"));
  damage_.append(text);
}

bool CheckArchive::OpenAskingForMedia() {
  for (bool first = true;; first = false) {
    const OpenResult result = OpenForRead();
    if (result == OpenResult::kDone) return true;
    if (result != OpenResult::kStreamFailed || !(IsRemovableDisk() || IsKind129Or130())) {
      return false;
    }
    // Whatever the drive held, the first thing to ask for is the last volume.
    if (first && IsRemovableDisk()) SetLastError(make_error(FileError::kNotFound));
    if (OnReadVolume(kLastVolume, GetLastError())) return false;
    if (IsRemovableDisk() && FindVolumeOnMedia()) return true;
  }
}

// The disc in the drive may hold a later volume, under its numbered name.
bool CheckArchive::FindVolumeOnMedia() {
  ImageStream& stream = *GetStream();
  const String name = stream.GetName();
  for (auto entry = stream.GetDirectory()->CreateIterator(); entry && entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kFile || !NamesVolumeOf(entry->GetName(), name.View())) {
      continue;
    }
    stream.SetName(entry->GetName());
    if (OpenForRead() == OpenResult::kDone) return true;
  }
  stream.SetName(name);
  return false;
}

}  // namespace DaProcessor
