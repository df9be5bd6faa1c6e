// The writer and the reader that a stream puts on top of an archive of files. Their passwords are
// UTF-8, as those of images are.
#pragma once

#include <functional>

#include "imaging/archive/archive.h"
#include "imaging/archive/kept_record.h"
#include "imaging/image/password.h"
#include "operations/backup/arch_progress.h"
#include "operations/backup/archive_pit.h"

namespace DaProcessor {

enum class Compression : int32_t { kNone = 0, kNormal = 1, kHigh = 2, kMaximum = 3 };

// Points count from 1, the oldest.
inline constexpr uint32_t kLastPit = 0;

// An entry of a point, as a listing shows it.
struct PitEntry {
  // From the drive on, the names joined by '\', each as messages show it (shown_name.h).
  std::u16string path;
  bool is_folder = false;
  uint64_t size = 0;  // What it took on the source: a point keeps no other size of it.
  // kNew, kChanged or kDeleted, as the point has it against the one that it is based on.
  ::Archive::ItemState state = ::Archive::ItemState::kNew;
};

class FileBackupReader final : public PasswordProtected {
 public:
  // Takes the input only if it succeeds. kNoPoints means that the input is no archive of files.
  static std::unique_ptr<FileBackupReader> Create(std::unique_ptr<ri_file>& input, ErrorRef& error);

  bool SetPassword(ConstByteSpan password) override;

  // 0 while the archive is locked.
  uint32_t GetPitCount();
  // A copy of the point's values, which also answers Processor's TextInterface and BrowserItem.
  // Null, with `error` set, when the point cannot be read.
  AutoRef<ArchivePit> GetPit(uint32_t number, ErrorRef& error);
  // Those that can be read, the oldest first; `error` tells of the others.
  std::vector<AutoRef<ArchivePit>> GetPits(ErrorRef& error);
  std::unique_ptr<Processor::Browser::Iterator> CreatePitsIterator();
  // The reader must outlive the directory.
  std::unique_ptr<i_dir> GetPitRoot(uint32_t number, ErrorRef& error);
  // Hands `visit` the entries that the point holds itself, depth first in their stored order: all
  // of a full point; of any other those that it stores anew and those that it marks deleted. A
  // file stored in chunks is one entry. The error says why the point's entries, or those after the
  // ones handed, cannot be read.
  ErrorRef ListPit(uint32_t number, const std::function<void(const PitEntry&)>& visit);

  // Why the point cannot be restored whole: a volume file that it needs is missing, foreign or
  // cut, named. Asks for none.
  ErrorRef PointVolumeProblem(uint32_t number);
  // What the point's backup kept with zeros, of its own entries and of those kept unchanged.
  ErrorRef KeptOfPit(uint32_t number, ::Archive::KeptRecord& kept);

  // A null selection restores the whole point.
  ErrorRef RunRestore(uint32_t number, rio_dir& destination, ::Archive::RestoreFlags flags,
                      i_dir* selection, ArchProgress& progress);
  ErrorRef Verify(ArchProgress& progress);

 private:
  friend class FileBackupBuilder;

  FileBackupReader() = default;
  uint32_t IndexOf(uint32_t number) { return (number == kLastPit ? GetPitCount() : number) - 1; }

  std::unique_ptr<ri_file> input_;
  std::unique_ptr<::Archive::Essence> essence_;
};

// Adds to `left_out` the files that `kept` holds with zeros, as the backup named them.
void NameKeptZeros(const ::Archive::KeptRecord& kept, LeftOut& left_out);
// The same of the places that a damaged volume kept in its way, of those that `take` takes, each
// with the line of the backup that named it, in a restore's words.
void NameKeptPlaces(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                    const std::function<bool(const ::Archive::KeptRecord::Place&)>& take);
// The same of the parts of folders that the backup could not read, of those that `take` takes.
void NameLostParts(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                   const std::function<bool(const ::Archive::KeptRecord::LostPart&)>& take);
// The same of the files and folders that the backup left out whole, of those whose paths `take`
// takes.
void NameLeftOutEntries(const ::Archive::KeptRecord& kept, LeftOut& left_out,
                        const std::function<bool(std::u16string_view path)>& take);
// Each place of `kept` as the backup named it, a line each, in the order met.
std::vector<String> KeptPlaceLines(const ::Archive::KeptRecord& kept);

struct FileBackupSettings {
  Compression compression = Compression::kNormal;
  String comment = {};
  ::BackupOptions options = {};
};

// Good for one run, which ends by finishing the archive. If it is destroyed after a run that has
// failed, nothing stays of that run.
class FileBackupBuilder final : public PasswordProtected {
 public:
  // kFull starts an archive. For the other kinds the output is a rio_file that holds one. Takes the
  // output only if it succeeds.
  static std::unique_ptr<FileBackupBuilder> Create(std::unique_ptr<o_file>& output,
                                                   ::Archive::PointKind kind, ErrorRef& error);

  bool SetPassword(ConstByteSpan password) override;
  o_file& GetOutputFile() { return *output_; }

  ErrorRef RunBackup(i_dir& source, const FileBackupSettings& settings, ArchProgress& progress);
  // Fills a new archive with the points of another that have these numbers.
  ErrorRef CloneFrom(FileBackupReader& source, const std::vector<uint32_t>& numbers,
                     Compression compression, ArchProgress& progress);

 private:
  FileBackupBuilder() = default;

  std::unique_ptr<o_file> output_;
  std::u16string password_;
  std::unique_ptr<::Archive::Archiver> archiver_;  // Null for a new archive.
};

}  // namespace DaProcessor
