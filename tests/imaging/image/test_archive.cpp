/*
 * Runs backups, restores and checks for tests against an archive whose files live in memory. A
 * backup opens a builder on the medium, takes one partition through it and closes it; later calls
 * open the same files afresh, so the medium is the only state that carries an archive from one
 * call to the next. Decoding instead hands the files to a Python script in a separate process.
 */
#include "test_archive.h"

#include "imaging/resizer/operations.h"

namespace resizer {
namespace {

// With a size limit the files can be test1.vaz, test2.vaz and so on, yet this plain name still
// opens the set.
constexpr std::u16string_view kName = u"test.vaz";

}  // namespace

// The result points at the disk, which must outlive it. The outcome of reading the file system is
// dropped, so raw sectors without one can be described too.
PartitionParameters PartitionOn(Fdisk::SimpleDisk& disk) {
  PartitionParameters partition = {.device = &disk,
                                   .sector_size = disk.sector_size(),
                                   .partition_sectors = static_cast<uint32_t>(disk.sector_count()),
                                   .candidate_types = kAllFsTypes};
  std::ignore = ReadFileSystemStructures(partition);
  return partition;
}

Bytes RunDecoder(Command arguments, ConstByteSpan input) {
  arguments.insert(arguments.begin(), {"python3", IMAGE_DECODER});
  const std::string output = OutputOf(arguments, BytesAsText(input));
  return {output.begin(), output.end()};
}

std::unique_ptr<BackupImageBuilder> TestArchive::OpenBuilder() {
  const auto root = OpenDirectory(medium);
  const backupmedia::VolumeOptions options = {.size_limit = volume_size};
  std::unique_ptr<BackupImageBuilder> builder;
  ErrorRef error;
  // An empty medium starts a new archive; otherwise the backup is appended, so clearing the files
  // starts over.
  if (medium.files.empty()) {
    auto file = backupmedia::CreateMultiFileArchiveWriter(*root, kName, nullptr, options, error);
    ThrowIfError(file ? CreateBuilder(std::move(file), builder) : error);
  } else {
    auto file =
        backupmedia::OpenMultiFileArchiveAppender(*root, kName, nullptr, nullptr, options, error);
    ThrowIfError(file ? CreateAppender(std::move(file), builder) : error);
  }
  builder->SetParameters(parameters);
  return builder;
}

std::unique_ptr<BackupImageReader> TestArchive::OpenReader() {
  ErrorRef error;
  auto file =
      backupmedia::MultiFileArchiveReader::Open(*OpenDirectory(medium), kName, nullptr, error);
  std::unique_ptr<BackupImageReader> reader;
  ThrowIfError(file ? CreateReader(std::move(file), reader) : error);
  return reader;
}

ErrorRef TestArchive::Backup(const PartitionParameters& partition,
                             const FsDescription& description) {
  // Opening the builder inside the lambda turns its exceptions into the returned error as well.
  return ErrorOf([&] {
    const auto builder = OpenBuilder();
    builder->SelectBase(partition, description);
    ThrowIfError(builder->PrepareBases());
    ThrowIfError(builder->BackupPartition(partition, description, {}));
    ThrowIfError(builder->Close());
  });
}

ErrorRef TestArchive::Backup(const Bytes& sectors) {
  MemoryDisk disk(sectors);
  return Backup(PartitionOn(disk), {.sector_by_sector = true});
}

Bytes TestArchive::Restore(uint32_t item) {
  const auto reader = OpenReader();
  PartitionParameters target;
  FsDescription description;
  ThrowIfError(reader->GetPartitionInfo(item, target, description));
  // The disk can be sized only after the partition info is read. The nonzero fill exposes sectors
  // that the restore leaves unwritten, which zeros could hide.
  MemoryDisk disk(Bytes(size_t{target.partition_sectors} * kDefaultSectorSize, 0xA5));
  target.device = &disk;
  ThrowIfError(reader->PlacePartition(item, target, {.DoNotFixGeometry = true}));
  // A member of a local is not moved implicitly, so without the move the whole disk would be
  // copied.
  return std::move(disk.bytes);
}

ErrorRef TestArchive::Check() {
  return ErrorOf([&] { ThrowIfError(OpenReader()->CheckArchive(nullptr, {})); });
}

Bytes TestArchive::Decode(const std::string& command, uint32_t item) {
  const ScratchDir folder;
  // The script cannot see the memory medium, so every volume is first written to a real folder.
  for (const auto& [name, bytes] : medium.files) WriteFile(folder / name, bytes);
  return RunDecoder({command, folder.path(), std::to_string(item)});
}

uint64_t TestArchive::Size() const {
  uint64_t size = 0;
  for (const auto& [name, bytes] : medium.files) size += bytes.size();
  return size;
}

}  // namespace resizer
