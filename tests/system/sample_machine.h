// Image files for stelvarin-script to work on. The disk for archives is always attached first, so
// its one partition is C: (unless it is a Linux one and another disk has FAT or NTFS), and the disk
// that a step is about is disk 2.
#pragma once

#include <optional>
#include <ostream>

#include "support/sample_disk.h"

namespace support {

// An archive's path, and its element in scripts.
inline const std::string kArchivePath = "C:\\a.svb";
std::string ArchiveElement(const std::string& more = {});

testing::AssertionResult Succeeded(const CommandResult& result);
// A run after one that was cut short writing onto a FAT volume keeps what that run left there as
// the volume's checker keeps it, as files of the root that it names, and ends 1 for them alone.
testing::AssertionResult SucceededBesideSavedLeftovers(const CommandResult& result);
// With status 1 and a reason that contains `reason`.
testing::AssertionResult FailedWith(const CommandResult& result, const std::string& reason);
// A restore of an image as it was stored, whose backup said `imaged`: with status 0 where the image
// kept its volumes whole. Where it named chains of clusters that no entry of a FAT volume reaches,
// with status 1 and one line that names as many as carried back as the table held them; where it
// named other damage of a file system that it kept as read by the used blocks, or kept a damaged
// volume sector by sector, with status 1 and a line for each volume that names the damage that the
// volume carries, and the closing line for them; where it wrote zeros for sectors that it could
// not read, with status 1 and those zeros named as it named them (zeros that cost the volume
// nothing, as free records, end 0, which their tests say).
testing::AssertionResult RestoredAsStored(const CommandResult& result, const std::string& imaged);
// A whole restore of an image whose backup, which said `imaged`, wrote zeros in place of sectors
// that it could not read: status 1, the zeros named as that backup named them, and the closing
// line for them.
testing::AssertionResult RestoredWithItsZeros(const CommandResult& result,
                                              const std::string& imaged);
// A whole restore of an image that kept a volume with damage of its file system: status 1, one line
// for each such volume naming its damage (`damage`, where given, in the first), and the closing
// line for them.
testing::AssertionResult RestoredWithItsDamage(const CommandResult& result,
                                               const std::string& damage = {});
// A restore of an image's volume at another size, which writes it anew, where the backup kept the
// volume by its used blocks with the damage that it read: status 1, the line that names that
// damage (`damage`, where given) as held by the files alone, and the closing line.
testing::AssertionResult RestoredAnewWithItsDamage(const CommandResult& result,
                                                   const std::string& damage = {});

// The words in which an image backup that said `imaged` named the damage of D:'s file system that
// made it save the volume sector by sector, with its code: "Папка повреждена: папка '\f' (i-node
// 12) (0x7000E)". Empty where it named none.
std::string SectorBySectorDamage(const std::string& imaged);
// The line of an archive's check that names such damage among the volumes kept sector by sector.
std::string CheckedSectorBySectorDamage(const std::string& damage);
// The same line in the list of the archive, which indents it below its point.
std::string ListedSectorBySectorDamage(const std::string& damage);
// What a whole restore names of such damage: its words but their first letter, which it lowers.
std::string RestoredSectorBySectorDamage(const std::string& damage);

// What fsck.fat finds on the FAT volume `image` beyond what a power cut in the middle of a flush
// may leave there without losing a byte, one finding a line; empty if nothing.
std::string FatFaultsBeyondACut(const Path& image);

// The first extent of a non-resident attribute of `type` in the record that names `name`, found
// in the NTFS volume's records: its offset in the volume. The fields that the tests patch lie in
// the record's first sector, clear of the word that its update sequence checks.
uint64_t FindNonResident(const Bytes& volume, const std::string& name, uint32_t type);

// How many times `part` is found in `text`, overlapping or not.
size_t Occurrences(const std::string& text, const std::string& part);

// The lines of the list of what a run left out ("Пропущены:"), or of another of its lists under
// `heading`, each without its indent; empty if it has none.
std::vector<std::string> LeftOutList(const std::string& err,
                                     const std::string& heading = "Пропущены:\n");

// A restore of files onto D: that left out `names`, the paths below the archive's Drive(D): the
// list at the end of its lines `err` names each, and the count says how many.
void ExpectRestoreLeftOut(const std::string& err, const std::vector<std::string>& names);

// Sets environment variables for as long as it lives; the programs that the test starts inherit
// them.
class ScopedEnvironment {
 public:
  using Variables = std::vector<std::pair<std::string, std::string>>;
  explicit ScopedEnvironment(const Variables& variables);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// How LaunchWatched lets the watched file fail.
enum class WriteFault {
  kWrite,  // the write `at` in eighths of the run's writes, or the last one at 8, fails, and so
           // does every later write to its bytes
  kOnce,   // that write fails once: the run ends as the one without a fault did
  kSync,   // every write is made, and the syncs fail
  kLimit,  // the host refuses every write past `at` eighths of the file
};

// For a file of `size` bytes, which a run without the fault wrote `writes` times.
ScopedEnvironment::Variables WriteFaultVariables(WriteFault fault, uint64_t at, uint64_t writes,
                                                 uint64_t size);

// The volume that an archive is written onto, in one file or in volumes.
struct ArchivePlace {
  VolumeType volume;
  bool split;
};

std::ostream& operator<<(std::ostream& stream, const ArchivePlace& place);

// FAT32, NTFS and ext3, each with the archive whole and then split.
inline constexpr ArchivePlace kEveryArchivePlace[] = {
    {VolumeType::kFat32, false}, {VolumeType::kNtfs, false}, {VolumeType::kExt3, false},
    {VolumeType::kFat32, true},  {VolumeType::kNtfs, true},  {VolumeType::kExt3, true}};

struct WatchedRun {
  CommandResult result;
  uint64_t writes;  // to the watched file
};

class SampleMachine : public testing::Test {
 protected:
  SampleMachine() { UseArchiveDisk(VolumeType::kFat32, 64 * kMiB); }

  // In place of the present one.
  void UseArchiveDisk(VolumeType volume, uint64_t size, const FileTree& files = {});

  Path NewDisk(uint64_t size, const std::vector<PartitionContent>& partitions);
  Path NewBlankDisk(uint64_t size);
  Path NewFile(std::string_view content);

  // With the archives' disk and `arguments`.
  CommandResult Launch(const Command& arguments);
  CommandResult RunScript(const std::string& script, const Command& disks = {});
  // Launches with the library that counts the writes to `file`, cuts or fails them as `variables`
  // say (see preload/cut_writes.cpp).
  WatchedRun LaunchWatched(const Command& arguments, const Path& file,
                           const ScopedEnvironment::Variables& variables);
  // On a terminal that `script` gives the program: its standard output holds what the terminal
  // showed, standard error and all. The writes to `file` are watched as in LaunchWatched.
  CommandResult LaunchOnTerminal(const Command& arguments, const Path& file,
                                 const ScopedEnvironment::Variables& variables);

  // `more` goes beside the archive element, `in_archive` into it.
  CommandResult BackUp(const Path& disk, const std::string& more = {},
                       const std::string& in_archive = {});
  // What the last BackUp said, to which a restore as stored is held.
  const std::string& LastImageSaid() const { return last_image_said_; }
  // Into a new archive on a FAT32 disk of its own: the image of `disk`, or, where `of_files`, the
  // files of its drive D:.
  CommandResult BackUpAnew(const Path& disk, bool of_files);
  CommandResult Check(const std::string& in_archive = {});
  // `list` of the archive names beneath its volumes each file that `list` of `disk` names beneath
  // its own as one that would be kept as read, by the same path and with the same damage, and
  // fails alike; it succeeds where the disk's names none.
  void ExpectListOfTheImageNamesWhatTheDisksDoes(const Path& disk);
  // Expects that the target stays as it is.
  CommandResult PlanRestore(const Path& target, const Command& options);
  // Plans, and runs the plan.
  CommandResult Restore(const Path& target, const Command& options = {"--from", "1", "--to", "2"});
  // The archive's image restored onto a new blank disk of `size`, as the last BackUp stored it,
  // whose volume at `entry` is then taken out into `volume`.
  void RestoreVolume(uint64_t size, const PartitionEntry& entry, const Path& volume);
  // Every file of the archive into `destination` on `target`.
  CommandResult RestoreFiles(const Path& target, const std::string& destination = "D:\\");

  FileTree ArchiveFiles();

  ScratchDir scratch_;
  int files_ = 0;
  VolumeType archive_volume_ = VolumeType::kFat32;
  Path archives_;
  std::string last_image_said_;
};

// A damaged ext2 volume's machine: the volume alone on a disk of its own, and a FAT16 volume on
// another for the files restored out of its backups, at the same place.
class DamagedExt2Machine : public SampleMachine {
 protected:
  static constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  static constexpr PartitionEntry kTarget = {2048, 40960, 0x06};

  // The disk of the ext2 volume of `tree`, which the test then damages.
  Path NewSource(const FileTree& tree) {
    return NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, tree}});
  }
  // The disk of an empty FAT16 volume.
  Path NewTarget() { return NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}}); }
};

}  // namespace support
