#include "operations/backup/keepvault_store.h"

#include <algorithm>
#include <map>
#include <ranges>
#include <set>

#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_appender.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/file_imager.h"
#include "operations/backup/image_texts.h"
#include "texts/backup.h"

namespace DaProcessor {
namespace {

constexpr StoreKind kStoreKinds[] = {StoreKind::kImage, StoreKind::kFiles};

// The volume files of one archive.
struct VolumeSet {
  // Higher numbers do not fit into a short name.
  static constexpr uint32_t kLastNameableVolume = 99999;

  KeepvaultName Name(uint32_t number) const { return {kind, index, number}; }
  KeepvaultName First() const { return Name(*numbers.begin()); }
  bool HasStart() const { return First().number <= 1; }
  bool IsComplete() const {
    return HasStart() && std::max(*numbers.rbegin(), 1u) == numbers.size() &&
           (numbers.size() == 1 || *std::next(numbers.begin()) == 2);
  }

  // The names by which to try to open it: the last volume that is sure to belong, then the first.
  std::vector<KeepvaultName> OpeningNames() const {
    if (!HasStart()) return {};
    if (numbers.size() == 1 || *std::next(numbers.begin()) != 2) return {First()};
    const uint32_t last = IsComplete() ? *numbers.rbegin() : 2;
    if (last > kLastNameableVolume) return {First()};
    return {Name(last), First()};
  }

  StoreKind kind;
  uint32_t index;
  std::set<uint32_t> numbers = {};  // Never empty.
};

// The archives of a kind, the oldest first.
ErrorRef LoadVolumeSets(rio_dir& directory, StoreKind kind, std::vector<VolumeSet>& sets) {
  std::map<uint32_t, std::set<uint32_t>> found;
  const auto entry = directory.CreateIterator();
  if (!entry) return make_error(FileError::kRead).CausedBy(stream_take_error(directory));
  for (; entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kFile) continue;
    const std::optional<KeepvaultName> name = KeepvaultName::Parse(entry->GetName());
    if (name && name->kind == kind) found[name->index].insert(name->number);
  }
  if (!entry->at_end()) return entry->last_error();

  std::vector<uint32_t> indices;
  for (auto& [index, numbers] : found) {
    indices.push_back(index);
    sets.push_back({kind, index, std::move(numbers)});
  }
  const uint32_t newest = NewestKeepvaultIndex(indices);
  std::ranges::rotate(sets, std::ranges::upper_bound(sets, newest, {}, &VolumeSet::index));
  return {};
}

bool Unlock(PasswordProtected& reader, const String& password, KeepvaultArchive& archive) {
  archive.has_password = !ApplyImagePassword(reader, {});
  archive.password_refused = archive.has_password && !ApplyImagePassword(reader, password);
  return !archive.password_refused;
}

ErrorRef ListFilePoints(std::unique_ptr<ri_file> input, const String& password,
                        KeepvaultArchive& archive) {
  ErrorRef error;
  const auto reader = FileBackupReader::Create(input, error);
  if (!reader || !Unlock(*reader, password, archive)) return error;

  for (const AutoRef<ArchivePit>& pit : reader->GetPits(error)) {
    archive.points.push_back({
        .kind = StoreKind::kFiles,
        .file_name = archive.name.Text(),
        .index = static_cast<uint32_t>(pit->GetNumber()),
        .time = pit->GetTime(),
        .id = pit->GetId(),
        .type = pit->GetType(),
        .description = pit->GetDescription(),
    });
  }
  return error;
}

ErrorRef ListImagePoints(std::unique_ptr<ri_file> input, const String& password,
                         KeepvaultArchive& archive) {
  std::unique_ptr<BackupImageReader> reader;
  if (ErrorRef error = CreateReader(std::move(input), reader)) return error;
  if (!Unlock(*reader, password, archive)) return {};

  for (uint32_t item = 0; item < reader->GetItemCount(); ++item) {
    if (reader->GetItemKind(item) != resizer::ItemKind::kPoint) continue;
    archive.points.push_back({
        .kind = StoreKind::kImage,
        .file_name = archive.name.Text(),
        .index = item,
        .time = reader->GetPointTime(item),
        .id = PitIdOf(reader->GetPointId(item).value_or(resizer::PointId{})),
        .type = PitTypeOf(reader->GetPointKind(item)),
        .description = DecodeImageDescription(reader->GetPointComment(item)),
    });
  }
  return reader->GetListError();
}

ErrorRef ListPoints(rio_dir& directory, const VolumeSet& set, const String& password,
                    KeepvaultArchive& archive) {
  ErrorRef error = make_error(FileError::kNotFound);
  for (const KeepvaultName& name : set.OpeningNames()) {
    auto input = backupmedia::MultiFileArchiveReader::Open(directory, name.Text(), nullptr, error);
    if (!input) continue;
    archive.name = name;
    const auto list = set.kind == StoreKind::kFiles ? ListFilePoints : ListImagePoints;
    return list(std::move(input), password, archive);
  }
  return error;
}

KeepvaultArchive Survey(rio_dir& directory, const VolumeSet& set, const String& password) {
  KeepvaultArchive archive = {.name = set.First()};
  archive.damage = ListPoints(directory, set, password, archive);
  // The volumes before a gap can read as a whole archive, but the later points are lost.
  if (!archive.damage && !set.IsComplete()) archive.damage = make_error(FileError::kNotFound);
  return archive;
}

ErrorRef DeleteArchive(rio_dir& directory, const VolumeSet& set) {
  for (const uint32_t number : set.numbers) {
    directory.DeleteFile(set.Name(number).Text());
    const ErrorRef error = stream_take_error(directory);
    if (error && !error.Is(FileError::kNotFound)) return error;
  }
  return {};
}

// The archive with the earliest point, other than `spared`.
std::optional<VolumeSet> FindOldestArchive(rio_dir& directory, const KeepvaultName& spared) {
  std::optional<VolumeSet> oldest;
  uint32_t earliest = 0;
  for (const StoreKind kind : kStoreKinds) {
    std::vector<VolumeSet> sets;
    if (LoadVolumeSets(directory, kind, sets)) return std::nullopt;
    for (const VolumeSet& set : sets) {
      if (set.kind == spared.kind && set.index == spared.index) continue;
      for (const KeepvaultPoint& point : Survey(directory, set, {}).points) {
        if (oldest && point.time >= earliest) continue;
        oldest = set;
        earliest = point.time;
      }
    }
  }
  return oldest;
}

// Answers a full Keepvault by deleting the oldest archive.
class WriteCallback final : public backupmedia::MultiFileArchiveCallBack {
 public:
  WriteCallback(rio_dir& directory, const KeepvaultName& written)
      : directory_(directory.OpenDir(u".")), written_(written) {}

  ErrorRef RequestVolume(uint32_t /*volume*/, const ErrorRef& reason) override {
    return LacksRoom(reason) && FreeRoom() ? ErrorRef() : reason;
  }

 private:
  // A root directory can be full too. A refusal with a cause is about a name that is taken, which
  // deleting every other archive would not change.
  static bool LacksRoom(const ErrorRef& reason) {
    return reason.Is(FileError::kDiskFull) || (reason.Is(FileError::kCreate) && !reason.Cause());
  }

  bool FreeRoom() {
    if (!directory_) return false;
    const std::optional<VolumeSet> oldest = FindOldestArchive(*directory_, written_);
    if (!oldest) return false;
    if (const ErrorRef error = DeleteArchive(*directory_, *oldest)) {
      Processor::trace_error(Processor::kTraceError, error);
      return false;
    }
    TraceNote(ArchiveTrace::kInternal, texts::kOldestArchiveDeleted, oldest->First().Text());
    return true;
  }

  std::unique_ptr<rio_dir> directory_;
  KeepvaultName written_;
};

// `refusal` tells why the archive cannot be continued.
std::unique_ptr<o_file> OpenForAppending(rio_dir& directory, const VolumeSet& set,
                                         ErrorRef& refusal) {
  // A volume is missing, and a point added after the gap could not be reached.
  if (!set.IsComplete()) {
    refusal = make_error(FileError::kNotFound);
    return nullptr;
  }
  for (const KeepvaultName& name : set.OpeningNames()) {
    ErrorRef error;
    // The store knows its volumes by their short names alone, and takes over what a cut append
    // left under them.
    auto output = backupmedia::OpenMultiFileArchiveAppender(
        directory, name.Text(), nullptr, std::make_unique<WriteCallback>(directory, name),
        {.stage_appends = false}, error);
    if (output) return output;
    // The name of the last volume is tried first and tells the most.
    if (!refusal) refusal = error ? error : make_error(FileError::kOpen);
  }
  return nullptr;
}

}  // namespace

ErrorRef SurveyKeepvault(rio_dir& directory, StoreKind kind, const String& password,
                         std::vector<KeepvaultArchive>& archives) {
  std::vector<VolumeSet> sets;
  if (ErrorRef error = LoadVolumeSets(directory, kind, sets)) return error;
  for (const VolumeSet& set : sets) archives.push_back(Survey(directory, set, password));
  return {};
}

const KeepvaultArchive* NewestKeepvaultArchive(const std::vector<KeepvaultArchive>& archives,
                                               StoreKind kind) {
  // A survey lists the archives of a kind the oldest first.
  const auto newest = std::ranges::find(archives | std::views::reverse, kind,
                                        [](const KeepvaultArchive& one) { return one.name.kind; });
  return newest == (archives | std::views::reverse).end() ? nullptr : &*newest;
}

std::vector<KeepvaultPoint> ScanArchiveFiles(rio_dir& directory, StoreKind kind,
                                             const String& password) {
  std::vector<KeepvaultArchive> archives;
  if (const ErrorRef error = SurveyKeepvault(directory, kind, password, archives)) {
    trace_error_with_context(error, texts::kKeepvaultUnreachable);
  }
  std::vector<KeepvaultPoint> points;
  for (const KeepvaultArchive& archive : archives) {
    points.insert(points.end(), archive.points.begin(), archive.points.end());
  }
  return points;
}

std::vector<KeepvaultPoint> ScanAllArchiveFiles(rio_dir& directory, const String& password) {
  std::vector<KeepvaultPoint> points;
  for (const StoreKind kind : kStoreKinds) {
    std::ranges::move(ScanArchiveFiles(directory, kind, password), std::back_inserter(points));
  }
  return points;
}

std::unique_ptr<o_file> OpenKeepvaultOutput(rio_dir& directory, StoreKind kind, bool& append,
                                            ErrorRef& error) {
  std::vector<VolumeSet> sets;
  if ((error = LoadVolumeSets(directory, kind, sets))) return nullptr;
  if (append && !sets.empty()) {
    ErrorRef refusal;
    if (auto output = OpenForAppending(directory, sets.back(), refusal)) return output;
    // The older points stay in that archive for whatever can still be read of them; the log says
    // that the new ones do not join them, and why.
    const std::u16string base = sets.back().First().Text();
    const bool damaged = refusal.Is(FileError::kDamaged) || refusal.Is(FileError::kNotFound);
    TraceFailure(ArchiveTrace::kFileNotOpened,
                 damaged ? texts::kArchiveDamaged : texts::kCannotOpenForReading, base,
                 ErrorReason(refusal));
    TraceNote(ArchiveTrace::kBaseMissing, texts::kBaseArchiveMissing, base);
  }
  append = false;

  const KeepvaultName name = {kind, sets.empty() ? 0 : sets.back().index + 1};
  if (name.index >= KeepvaultName::kIndexCount ||
      std::ranges::count(sets, name.index, &VolumeSet::index) != 0) {
    error = make_error(FileError::kCreate);
    return nullptr;
  }
  return backupmedia::CreateMultiFileArchiveWriter(
      directory, name.Text(), std::make_unique<WriteCallback>(directory, name), {}, error);
}

}  // namespace DaProcessor
