/*
 * Puts freshly made disk images under drive letters and runs backups, restores and checks between
 * them and an archive held in memory. A test mounts a volume first, since backups and restores
 * reach files through the root of the mounted drives; `archive_` then carries the bytes from one
 * call to the next. For a second opinion, the archive is copied to a scratch file and handed to a
 * Python tool. The last functions split an archive into volumes and take one away from an open
 * set.
 */
#include "imaging/archive/fixture.h"

#include "files/factory/driver_factory.h"
#include "imaging/media/multi_file_writer.h"

namespace Archive {

// The packaged one: whatever comes first on the path may take a second to start.
constexpr char kPython[] = "/usr/bin/python3";

Volume::Volume(VolumeType volume_type, const FileTree& tree, uint64_t size) : type(volume_type) {
  MakeVolume(image, type, size, tree);
  disk.emplace(image);
  Remount();
}

std::unique_ptr<rio_dir> Volume::OpenPath(std::u16string_view driver_path) {
  std::unique_ptr<rio_dir> folder = root_->OpenDir(driver_path);
  if (!faults || !folder) return folder;
  return std::make_unique<FaultyDir>(std::move(folder), faults);
}

void Volume::Remount() {
  // A plain assignment would mount the new driver while the old root still existed, with both on
  // one disk.
  root_.reset();
  root_ = create_fs_driver(*disk, 0, disk->sector_count())->GetRoot();
}

void Volume::ExpectHolds(const FileTree& tree) const {
  EXPECT_TRUE(VolumeIsClean(image, type));
  EXPECT_TRUE(SameTree(ExtractTree(image, type), tree));
}

uint64_t Volume::SectorOf(ConstByteSpan start) const {
  const Bytes content = ReadFile(image);
  for (uint64_t at = 0; at < content.size(); at += kDefaultSectorSize) {
    if (std::memcmp(&content[at], start.data(), start.size()) == 0) return at / kDefaultSectorSize;
  }
  throw std::runtime_error("no such sector");
}

void Volume::FailReadsOf(uint64_t sector, int times) {
  // The driver forgets what it has read, so the next read of the sector must reach the disk. Reads
  // made by mounting come before the fault is set and do not use up `times`.
  Remount();
  disk->fails = [=](Fdisk::IoCode code, uint64_t first, uint64_t count) mutable {
    // The subtraction is unsigned: for sector 10, a read of 4 from 8 gives 2 < 4 and fails, while
    // one from 12 wraps to a huge number and passes. `times` is tested last, so only reads that
    // cover the sector count.
    return code == Fdisk::IoCode::kRead && sector - first < count && times-- > 0;
  };
}

void Callback::SetPercent(int value) {
  percent = value;
  if (activity && cancel_at && percent >= *cancel_at) activity->Cancel();
}

Decision Callback::OnError(std::u16string_view path, const ErrorRef& error) {
  asked.emplace_back(path);
  last_error = error;
  // The hook runs before the answer is taken, so it can still change `answers`, which must not be
  // empty.
  if (on_question) on_question(*this);
  const Decision answer = answers.front();
  if (answers.size() > 1) answers.pop_front();
  return answer;
}

Volume& ArchiveTest::Mount(char16_t letter, VolumeType type, const FileTree& tree, uint64_t size) {
  const auto volume = std::make_shared<Volume>(type, tree, size);
  // The drives share ownership, so the returned reference lasts only as long as they keep this
  // handler.
  drives_.SetHandler(letter, volume);
  return *volume;
}

std::unique_ptr<i_dir> ArchiveTest::Select(i_dir& from, const Paths& included,
                                           const Paths& excluded) {
  ErrorRef error;
  auto selection = MakeSelectionFromPaths(from, included, excluded, error);
  return Required(std::move(selection), from, FileError::kNotFound);
}

// `error` is a reference because callers fill it while creating the activity in the same call; it
// is read only here, after that.
ErrorRef ArchiveTest::Run(std::unique_ptr<Activity> activity, const ErrorRef& error,
                          Callback* callback) {
  if (!activity) return error;
  if (callback) callback->activity = activity.get();
  if (callback && callback->cancel_at && *callback->cancel_at < 0) activity->Cancel();
  const ErrorRef result = activity->Run();
  // The activity dies with this call, so a later SetPercent must not find it.
  if (callback) callback->activity = nullptr;
  return result;
}

ErrorRef ArchiveTest::Backup(const Paths& paths, Callback* callback, PointKind kind,
                             PointSettings settings) {
  ErrorRef error;
  // An empty archive is started anew, and `kind` then plays no part.
  const std::unique_ptr<Creator> creator = archive_->GetSize() == 0
                                               ? CreateCreator(*archive_, settings)
                                               : OpenArchiver(*archive_, settings, kind, error);
  if (!creator) return error;
  creator->SetName(u"Копия");
  const auto selection = Select(root(), paths);
  return Run(creator->CreateBackup(*selection, {}, callback, error), error, callback);
}

ErrorRef ArchiveTest::Restore(uint32_t index, std::u16string_view target, Callback* callback,
                              RestoreFlags flags, const Paths& paths) {
  ErrorRef error;
  const auto essence = OpenEssence(*archive_, error);
  if (!essence) return error;
  const auto selection =
      paths.empty() ? nullptr : Select(*essence->GetPoint(index, error)->OpenDir(error), paths);
  // The root of the drives stands in for an empty target, so items return to their own drive
  // letters.
  const auto folder = Open(target.empty() ? u"." : target);
  return Run(essence->CreateRestorer(index, *folder, flags, selection.get(), callback, error),
             error, callback);
}

ErrorRef ArchiveTest::Verify() {
  ErrorRef error;
  const auto essence = OpenEssence(*archive_, error);
  return essence ? essence->CreateVerifier(nullptr)->Run() : error;
}

Bytes ArchiveTest::ArchiveBytes() {
  // Earlier calls leave the position anywhere, and only the rest from there is read.
  archive_->Rewind();
  return stream_read_rest(*archive_);
}

std::string ArchiveTest::Listing() {
  const ScratchDir scratch;
  WriteFile(scratch / "archive", ArchiveBytes());
  return OutputOf({kPython, ARCHIVE_TOOL, "list", scratch / "archive"});
}

std::string ArchiveTest::TreeOrder(uint32_t index) {
  const ScratchDir scratch;
  WriteFile(scratch / "archive", ArchiveBytes());
  return OutputOf({kPython, ARCHIVE_TOOL, "order", scratch / "archive", std::to_string(index)});
}

FileTree ArchiveTest::Extract(uint32_t index) {
  const ScratchDir scratch;
  // A folder of its own keeps the archive file out of the tree that is read back.
  const ScratchDir files;
  WriteFile(scratch / "archive", ArchiveBytes());
  OutputOf(
      {kPython, ARCHIVE_TOOL, "extract", scratch / "archive", std::to_string(index), files.path()});
  return ReadTree(files.path());
}

void ArchiveTest::WriteForeignArchive(const std::string& form, const FileTree& files,
                                      const Command& first_name) {
  const ScratchDir scratch;
  WriteTree(scratch.path(), files);
  Command command = {kPython, ARCHIVE_TOOL, "write", form, scratch.path()};
  command.insert(command.end(), first_name.begin(), first_name.end());
  SetArchive(TextBytes(OutputOf(command)));
}

ErrorRef VolumeAsking::RequestVolume(uint32_t volume, const ErrorRef& reason) {
  asked.push_back(volume);
  at = reader->SeekCur(0);
  elsewhere += std::this_thread::get_id() != thread;
  EXPECT_TRUE(reason.Is(FileError::kNotFound)) << reason;
  if (!put_back) return make_error(FileError::kCancelled);
  medium->files.insert(std::move(*put_back));
  // A moved-from optional still holds a value; without the reset, a second request would succeed
  // again instead of being cancelled.
  put_back.reset();
  return NoError;
}

std::unique_ptr<backupmedia::MultiFileArchiveReader> OpenWithoutVolume(
    Medium& medium, rio_dir& root, const std::u16string& name, bool put_back, VolumeAsking*& asking,
    ErrorRef& error) {
  auto owned = std::make_unique<VolumeAsking>();
  asking = owned.get();
  asking->medium = &medium;
  auto reader = backupmedia::MultiFileArchiveReader::Open(root, u"a.svb", std::move(owned), error);
  if (!reader) return nullptr;
  // RequestVolume uses this pointer, so the set must open without asking for a volume.
  asking->reader = reader.get();
  // Taken only now, as opening needs the whole set; `name` must be in it.
  auto taken = medium.files.extract(name);
  (put_back ? asking->put_back : asking->kept).emplace(taken.key(), std::move(taken.mapped()));
  // Volumes still open would go on serving reads, and the missing one would not be asked for.
  reader->CloseVolumes();
  return reader;
}

void WriteVolumes(rio_dir& folder, ConstByteSpan archive, uint64_t share) {
  using namespace backupmedia;
  ErrorRef error;
  // The limit counts the volume's header too, so it is added to leave `share` bytes for the
  // archive.
  const auto writer = CreateMultiFileArchiveWriter(
      folder, u"a.svb", std::make_unique<DummyMultiFileArchiveCallBack>(),
      {.size_limit = share + sizeof(VolumeHeader)}, error);
  ThrowIfError(error);
  if (stream_write_exact(*writer, archive)) writer->Flush();
  // Reports a failed write, after which Flush is skipped, as well as a failed Flush.
  ThrowIfError(writer->last_error());
}

}  // namespace Archive
