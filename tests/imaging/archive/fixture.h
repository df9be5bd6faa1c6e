// Volumes under drive letters, and an archive in memory with the calls that tests make on it.
#pragma once

#include <gmock/gmock.h>

#include <deque>
#include <functional>
#include <thread>

#include "files/driver/mount_manager.h"
#include "imaging/archive/archive.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/selection.h"
#include "imaging/media/multi_file_reader.h"
#include "runtime/base/memory_file.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/faulty_dir.h"
#include "support/memory_directory.h"
#include "support/test_disk.h"
#include "support/text_content.h"
#include "support/volumes.h"

namespace Archive {

using namespace support;
using Paths = std::vector<std::u16string>;

class Volume final : public MountManager::DriveHandler {
 public:
  Volume(VolumeType type, const FileTree& tree, uint64_t size);

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override;
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  ErrorRef Dismount() override { return support::Dismount(*root_); }

  // Forgets all that the driver holds, without storing it.
  void Remount();
  // The image is clean and holds exactly these files, as the file system's own tools see it.
  void ExpectHolds(const FileTree& tree) const;
  // The first sector that begins with these bytes.
  uint64_t SectorOf(ConstByteSpan start) const;
  void FailReadsOf(uint64_t sector, int times = INT_MAX);

  const VolumeType type;
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  std::optional<FileDisk> disk;
  // Fails the operations of the folders opened after it is set.
  Faults faults;

 private:
  std::unique_ptr<rio_dir> root_;
};

// Gives its answers in turn, and then always the last.
struct Callback final : BackupCallback, RestoreCallback {
  explicit Callback(std::deque<Decision> decisions = {Decision::kAbort}) : answers(decisions) {}

  void SetText(std::u16string_view) override {}
  void SetPercent(int value) override;
  Decision OnError(std::u16string_view path, const ErrorRef& error) override;
  Decision OnError(std::u16string_view folder, std::u16string_view name,
                   const ErrorRef& error) override {
    asked_at.push_back(std::u16string(folder).append(name));
    return OnError(name, error);
  }
  bool OnRenameFailed(i_dir&, std::u16string_view, std::u16string_view) override { return false; }
  std::unique_ptr<i_dir> OpenVolume(std::string_view, Version, ErrorRef&) override { return {}; }

  std::deque<Decision> answers;
  Paths asked;
  Paths asked_at;  // By a restore, each with its folder: the path that the user reads.
  ErrorRef last_error;
  int percent = -1;
  // The activity is cancelled once it has got so far; a negative value cancels it before it runs.
  std::optional<int> cancel_at;
  Activity* activity = nullptr;
  // Runs at each question, before it is answered.
  std::function<void(Callback& callback)> on_question;
};

class ArchiveTest : public testing::Test {
 protected:
  Volume& Mount(char16_t letter, VolumeType type, const FileTree& tree = {},
                uint64_t size = 24 * kMiB);
  std::unique_ptr<rio_dir> Open(std::u16string_view path) { return root().OpenDir(path); }
  rio_dir& root() { return drives_.GetRoot(); }
  std::unique_ptr<i_dir> Select(i_dir& from, const Paths& included, const Paths& excluded = {});

  static ErrorRef Run(std::unique_ptr<Activity> activity, const ErrorRef& error,
                      Callback* callback);
  // Starts the archive or adds a point to it.
  ErrorRef Backup(const Paths& paths, Callback* callback = nullptr,
                  PointKind kind = PointKind::kIncremental, PointSettings settings = {});
  // `paths` are those within the point; none restores all of it.
  ErrorRef Restore(uint32_t index, std::u16string_view target, Callback* callback = nullptr,
                   RestoreFlags flags = RestoreFlags::kNone, const Paths& paths = {});
  ErrorRef Verify();

  Bytes ArchiveBytes();
  void SetArchive(ConstByteSpan bytes) { archive_ = NewMemoryFile(bytes); }
  // Through the second implementation.
  std::string Listing();
  // The paths of a point's items, one a line, in the order in which its tree holds them.
  std::string TreeOrder(uint32_t index);
  FileTree Extract(uint32_t index);
  void WriteForeignArchive(const std::string& form, const FileTree& files,
                           const Command& first_name = {});

  MountManager drives_;
  std::unique_ptr<rio_file> archive_ = NewMemoryFile();
};

// An archive in memory whose reads a test changes.
class ArchiveInMemory : public ri_file {
 public:
  explicit ArchiveInMemory(ConstByteSpan bytes) : file_(NewMemoryFile(bytes)) {}

  uint64_t Rewind() override { return file_->Rewind(); }
  uint64_t GetSize() override { return file_->GetSize(); }
  uint64_t SeekSet(uint64_t position) override { return file_->SeekSet(position); }
  uint64_t SeekCur(int64_t offset) override { return file_->SeekCur(offset); }
  uint64_t SeekEnd(int64_t offset) override { return file_->SeekEnd(offset); }

 protected:
  const std::unique_ptr<rio_file> file_;
};

// Fails every read that would take the byte at `bad`, as a medium does with a bad sector.
class UnreadableByte final : public ArchiveInMemory {
 public:
  UnreadableByte(ConstByteSpan bytes, uint64_t bad) : ArchiveInMemory(bytes), bad_(bad) {}

  size_t Read(ByteSpan buffer) override {
    if (failed()) return 0;
    const uint64_t at = file_->SeekCur(0);
    if (at <= bad_ && bad_ - at < buffer.size()) {
      SetError(FileError::kRead);
      return 0;
    }
    return file_->Read(buffer);
  }

 private:
  const uint64_t bad_;
};

// Of a set of volumes from which one was taken away once it was open, as from a set on several
// media: puts it back when it is asked for, if it is to, and cancels otherwise.
struct VolumeAsking final : backupmedia::MultiFileArchiveCallBack {
  ErrorRef RequestVolume(uint32_t volume, const ErrorRef& reason) override;

  Medium* medium = nullptr;
  ri_file* reader = nullptr;
  uint64_t at = 0;  // Where the read that asked begins.
  std::optional<std::pair<const std::u16string, Bytes>> put_back;
  std::optional<std::pair<const std::u16string, Bytes>> kept;  // Taken away, never put back.
  std::vector<uint32_t> asked;
  const std::thread::id thread = std::this_thread::get_id();
  int elsewhere = 0;  // Questions asked from another thread.
};

// The set of volumes "a.svb" in `root` on `medium`, opened and then without its volume `name`,
// which is put back when it is asked for where `put_back`; `asking` is the set's callback. Null,
// with `error` set, where the set does not open.
std::unique_ptr<backupmedia::MultiFileArchiveReader> OpenWithoutVolume(
    Medium& medium, rio_dir& root, const std::u16string& name, bool put_back, VolumeAsking*& asking,
    ErrorRef& error);

// Writes the archive as a set of volumes of `share` bytes each. Throws.
void WriteVolumes(rio_dir& folder, ConstByteSpan archive, uint64_t share);

}  // namespace Archive
