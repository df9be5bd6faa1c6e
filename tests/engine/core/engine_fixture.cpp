/*
 * Drives the engine through its property interface on behalf of the tests and judges the outcome
 * from the disk images. A test attaches its disks, calls Open, stages changes with Plan and
 * carries them out with Commit, which compares the commands the hook heard with the operations
 * that were pending. The hooks set in the constructor fill the records of commands and failures,
 * so they must not outlive the object. The checks on tables and contents read the image files
 * themselves, so an engine that misreports its own work does not pass them.
 */
#include "engine_fixture.h"

#include "disks/mount/volume_mount_manager.h"
#include "engine/core/boot_restore.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_appender.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"

namespace {

// The rows touch one another: 2048 + 65536 = 67584, and 67584 + 102400 = 169984. Row 2 is the
// extended partition and row 3 the logical one inside it; both end at sector 335872. Rows count
// from 0 and include the extended partition, so they are not partition numbers.
const std::vector<PartitionEntry> kSampleTable = {{2048, 65536, 0x06, true},
                                                  {67584, 102400, 0x83},
                                                  {169984, 165888, 0x05},
                                                  {172032, 163840, 0x0B}};

}  // namespace

EngineTest::EngineTest() {
  da_api_init();
  da_api_set_command_hook([this](DaId command) { commands_.push_back(command); });
  da_api_set_error_hook([this](uint32_t, uint32_t, DaId command, const ErrorRef&, bool) {
    failures_.push_back(command);
  });
}

// Closes the engine while the disks of machine_ still exist, since members go only after this
// body. Every hook is then emptied, also those a test may have set itself: they are global, and
// one that captured this fixture would otherwise be called after its end.
EngineTest::~EngineTest() {
  da_api_close();
  da_api_set_command_hook({});
  da_api_set_error_hook({});
  da_api_set_step_hook({});
  da_api_set_user_run_hook({});
  da_api_set_user_release_hook({});
  da_api_set_boot_repair({});
}

EngineTest::Device& EngineTest::AddSampleDisk() {
  const support::Path image = machine_.scratch() / "sample.img";
  support::MakeDisk(image, 200 * kMiB, 0x5A3B1E00,
                    {{kSampleTable[0], VolumeType::kFat16, tree_},
                     {kSampleTable[1], VolumeType::kExt3, tree_},
                     {kSampleTable[2]},
                     {kSampleTable[3], VolumeType::kFat32, tree_}});
  // The offset is in bytes, so the 2047 sectors fill sectors 1 to 2047: all the room between the
  // MBR and the first partition at 2048.
  support::WriteFileRange(image, kSector, loader_);
  return machine_.Attach(image);
}

EngineTest::Device& EngineTest::AddArchiveDisk() {
  return machine_.AddDisk(300 * kMiB, {{{2048, 600000, 0x0C}, VolumeType::kFat32}});
}

void EngineTest::Open() {
  da_api_open();
  ASSERT_EQ(da_api_error(), DaError::kNone);
}

std::vector<PartitionEntry> EngineTest::Table(size_t drive) const {
  return support::ReadPartitionTable(machine_.Image(drive));
}

std::u16string EngineTest::PathOn(size_t drive, std::u16string_view name) const {
  const char16_t letter = machine_.Partition(drive, 1).AssignedLetter();
  // The parentheses matter: a letter added straight to the literal would be pointer arithmetic,
  // not a string.
  return letter + (u":\\" + std::u16string(name));
}

void EngineTest::Set(const Steps& steps) {
  for (const auto& [id, value] : steps) da_api_set(id, value);
}

void EngineTest::Plan(const Steps& steps) {
  Set({{DaId::tmp, 0}, {DaId::op_mark, "MARK"}});
  Set(steps);
  // Put aside before tmp changes and set again after it, so that da_api_error() after Plan still
  // tells how the steps went.
  const DaError error = da_api_error();
  Set({{DaId::tmp, 1}, {DaId::error, error}});
}

std::vector<DaId> EngineTest::PendingOperations() {
  std::vector<DaId> kinds;
  // Gives op_mode its former value back on return, so listing the operations leaves the caller's
  // mode alone.
  const DaScope scope{DaId::op_mode};
  da_api_set(DaId::op_mode, 1);
  for (da_api_set(DaId::op_next, 0); da_api_get(DaId::op_next); da_api_set(DaId::op_next, 1)) {
    kinds.push_back(da_api_get(DaId::op_code).As<DaId>());
  }
  return kinds;
}

DaError EngineTest::Commit() {
  // Listed before the run, while they are still pending. With two deletions planned the hook must
  // hear delete_, delete_, commit.
  std::vector<DaId> expected = PendingOperations();
  expected.push_back(DaId::commit);
  commands_.clear();
  da_api_boot_restore_create();
  // Read before cancel_flag, because reading a property can set the error too.
  const DaError error = da_api_error();
  if (error == DaError::kNone && !da_api_get(DaId::cancel_flag)) {
    EXPECT_EQ(commands_, expected);
  }
  return error;
}

DaError EngineTest::BackUp(std::u16string_view path, bool append) {
  rio_dir& root = *disks::mount_manager_root();
  ErrorRef error;
  std::unique_ptr<BackupImageBuilder> builder;
  if (append) {
    auto file = backupmedia::OpenMultiFileArchiveAppender(root, path, nullptr, nullptr, {}, error);
    if (file) error = CreateAppender(std::move(file), builder);
  } else {
    auto file = backupmedia::CreateMultiFileArchiveWriter(root, path, nullptr, {}, error);
    if (file) error = CreateBuilder(std::move(file), builder);
  }
  // Does not end the function: after a failed opening the builder is empty and the two sets below
  // still run.
  EXPECT_FALSE(error) << error;
  // The prelock gets a bare pointer while the builder is still owned here; the next line gives it
  // away, after which get() would answer null.
  da_api_set(DaId::backup_prelock, builder.get());
  da_api_set(DaId::backup_commit, std::move(builder));
  return da_api_error();
}

uint32_t EngineTest::OpenArchive(std::u16string_view path) {
  ErrorRef error;
  auto file =
      backupmedia::MultiFileArchiveReader::Open(*disks::mount_manager_root(), path, nullptr, error);
  std::unique_ptr<BackupImageReader> reader;
  if (file) error = CreateReader(std::move(file), reader);
  EXPECT_FALSE(error) << error;
  da_api_set(DaId::open_archive, std::move(reader));
  Set({{DaId::cur_disk, 0}, {DaId::disk_next, 0}});
  return da_api_get(DaId::cur_disk);
}

// Walks the disk's holders from the start and passes over those that are no partitions, such as
// free stretches. The walk ends with no holder selected and cur_disk changed, so a caller must
// select its partition anew.
std::vector<uint32_t> EngineTest::PartitionsOf(uint32_t disk) {
  std::vector<uint32_t> ids;
  Set({{DaId::cur_disk, disk}, {DaId::holder, 0}});
  for (da_api_set(DaId::next_disk); da_api_get(DaId::holder); da_api_set(DaId::next_disk)) {
    if (da_api_get(DaId::is_partition)) ids.push_back(da_api_get(DaId::id));
  }
  return ids;
}

testing::AssertionResult EngineTest::Holds(size_t drive, size_t row, VolumeType type) const {
  return support::PartitionHolds(machine_.Image(drive), Table(drive).at(row), type, tree_);
}

testing::AssertionResult EngineTest::IsSampleDisk(size_t drive) const {
  if (Table(drive) != kSampleTable) {
    return testing::AssertionFailure() << testing::PrintToString(Table(drive));
  }
  if (support::ReadFileRange(machine_.Image(drive), kSector, loader_.size()) != loader_) {
    return testing::AssertionFailure() << "the loader differs";
  }
  // Row 2 is left out: the extended partition has no file system of its own.
  if (auto result = Holds(drive, 0, VolumeType::kFat16); !result) return result;
  if (auto result = Holds(drive, 1, VolumeType::kExt3); !result) return result;
  return Holds(drive, 3, VolumeType::kFat32);
}
