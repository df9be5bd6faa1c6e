#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "files/driver/driver_objects.h"
#include "files/driver/driver_styles.h"
#include "runtime/base/memory_file.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/thread.h"
#include "support/errors.h"
#include "support/test_disk.h"

namespace support {
namespace {

using enum BackupStreamKind;
using testing::ElementsAre;
using Streams = std::vector<std::pair<BackupStreamKind, Bytes>>;
using Driver = FileSystemDriver;
using Name = std::u16string_view;

// What the driver below produces, and what it is told.
struct Script {
  Streams pieces;
  // Files, folders and consumers all append here, so the words stand in the order of the calls, as
  // in "file 1:4 4:0 end close".
  std::string log;
};

// Hands out one scripted piece per call. Between calls kind_ names the kind of the piece that
// comes next, and kNone once there is none, so it is set anew after each pop.
struct Producer : Driver::BackupObject {
  explicit Producer(const Streams& all) : pieces(all.begin(), all.end()) {
    alignment_ = 512;
    kind_ = pieces.empty() ? kNone : pieces.front().first;
  }
  size_t Produce(ByteSpan buffer) override {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % alignment_, 0u);
    // A copy, since the pop destroys the element before its bytes are written out.
    const Bytes piece = pieces.front().second;
    pieces.pop_front();
    kind_ = pieces.empty() ? kNone : pieces.front().first;
    // The count is that of the piece and may be 0 in the middle of a backup; the end is told by
    // kind_ alone.
    return std::ranges::copy(piece, buffer.begin()).out - buffer.begin();
  }
  std::deque<Streams::value_type> pieces;
};

struct Consumer : Driver::RestoreObject {
  explicit Consumer(std::string& into) : log(into) {}
  void Consume(BackupStreamKind kind, ConstByteSpan piece) override {
    // Thrown before anything is logged, so a refused piece leaves no trace and no "end" in the
    // log.
    if (kind == kEncryptedData) throw Common::Error(FileError::kNotSupported);
    log += " " + std::to_string(static_cast<int>(kind)) + ":" + std::to_string(piece.size());
  }
  void Finish() override { log += " end"; }
  std::string& log;
};

struct File : Driver::FileObject {
  explicit File(std::string& into) : log(into) {}
  uint64_t GetSize() override { return 0; }
  uint64_t GetSectorOf(uint64_t) override { return 0; }
  void Read(ByteSpan, uint64_t, size_t&) override {}
  void Write(ConstByteSpan, uint64_t, size_t&) override {}
  void SetSize(uint64_t) override {}
  bool SetTimes(const FileTimes&) override { return false; }
  void Flush() override { log += " close"; }
  std::unique_ptr<Driver::RestoreObject> CreateRestoreObject(const RestoreOptions&) override {
    return std::make_unique<Consumer>(log);
  }
  std::string& log;
};

struct Directory : Driver::DirectoryObject {
  Directory(Driver::DirectoryId id, Script& given) : DirectoryObject(id), script(given) {}
  std::unique_ptr<Driver::IteratorObject> CreateIterator() override { throw FileNotFound(); }
  std::unique_ptr<Driver::IteratorObject> FindName(Name) override { throw FileNotFound(); }
  std::unique_ptr<Driver::IteratorObject> FindIdentifier(const the_identifier&) override {
    throw FileNotFound();
  }
  // Any name leads to a folder, numbered by depth: "a" and "ab" under the root get the same id, so
  // only their paths tell them apart.
  Driver::DirectoryId GetDirId(Name) override { return id() + 1; }
  std::shared_ptr<Driver::FileObject> OpenFileByName(Name) override { throw FileNotFound(); }
  std::shared_ptr<Driver::FileObject> OpenFileByIterator(Driver::IteratorObject&) override {
    throw FileNotFound();
  }
  std::shared_ptr<Driver::FileObject> OpenFileById(const the_identifier&) override {
    throw FileNotFound();
  }
  std::shared_ptr<Driver::FileObject> CreateFile(Name) override {
    // The append yields the log itself, which the new file keeps by reference for its later
    // "close".
    return std::make_shared<File>(script.log += "file");
  }
  void DeleteFile(Name) override {}
  void RemoveDirectory(Name) override {}
  // The folder is reported as existing already, yet the test that restores one expects success.
  void CreateDirectory(Name) override { throw Common::Error(FileError::kAlreadyExists); }
  void Rename(Name, DirectoryObject&, Name) override {}
  std::unique_ptr<Driver::BackupObject> CreateBackupObject(Driver::IteratorObject*,
                                                           const BackupOptions&) override {
    return std::make_unique<Producer>(script.pieces);
  }
  std::unique_ptr<Driver::RestoreObject> CreateRestoreObject(const RestoreOptions&) override {
    return std::make_unique<Consumer>(script.log += "folder" + std::to_string(id()));
  }
  Script& script;
};

// Keeps no folders: each id is answered with a new Directory, and all of them share the one
// script.
struct ScriptedDriver : FileSystemDriverPosix {
  ScriptedDriver(MemoryDisk& disk, Script& given)
      : FileSystemDriverPosix(disk, 0, 1), script(given) {}
  SpaceInfo GetSpaceInfo() override { return {}; }
  std::u16string GetLabel() override { return {}; }
  int CompareIds(const the_identifier&, const the_identifier&) override { return 0; }
  bool CanBackup() const override { return true; }
  bool CanRestore() const override { return true; }
  std::shared_ptr<DirectoryObject> OpenDirectory(DirectoryId id) override {
    return std::make_shared<Directory>(id, script);
  }
  Script& script;
};

struct Writer : file_backup_writer {
  struct Stream : file_backup_stream {
    explicit Stream(Bytes& into) : bytes(into) {}
    void WriteBuffer(std::shared_ptr<raw_data> buffer) override {
      std::ranges::copy(buffer->valid(), std::back_inserter(bytes));
      // Set after the bytes are stored: four bytes pass, and the write that brings the total to
      // five reports a full disk.
      if (bytes.size() > 4) SetError(FileError::kDiskFull);
    }
    Bytes& bytes;
  };
  std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) override {
    // The stream writes into an element of the vector, which a later emplace_back may move, so
    // each stream must be done before the next is created.
    return std::make_unique<Stream>(streams.emplace_back(kind, Bytes()).second);
  }
  Streams streams;
};

struct Reader : file_backup_reader {
  std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) override {
    // A null stream ends the sequence, and kind is then left as it was.
    if (next == streams.size()) return nullptr;
    kind = streams[next].first;
    return NewMemoryFile(streams[next++].second);
  }
  Streams streams;
  size_t next = 0;
};

struct Callback : backup_callback {
  void Progress(uint64_t done) override { totals.push_back(done); }
  // Counts reports, not bytes. The totals are not cleared between backups, so those of an earlier
  // one in the same test count too.
  bool IsCancelled() override { return totals.size() >= cancel_after; }
  std::vector<uint64_t> totals;
  size_t cancel_after = 100;
};

class EntryStreams : public testing::Test {
 protected:
  ErrorRef Backup(const Streams& pieces) {
    // Set before the request, because a Producer copies the pieces when it is created.
    script.pieces = pieces;
    BackupRequest request;
    request.context = {&writer, &callback};
    root->QueryExtension(request);
    return root->last_error();
  }

  ErrorRef Restore(Reader& reader, Name name = u"entry") {
    // Leaves only the words of this restore in the log, also when a test restores twice.
    script.log.clear();
    RestoreRequest request;
    request.context = {&reader, &callback};
    request.name = name;
    root->QueryExtension(request);
    return root->last_error();
  }

  // The disk and the script come before the driver, which refers to both, and the root comes last,
  // so that destruction runs from the root back to the disk.
  MemoryDisk disk{Bytes(512)};
  Script script;
  Writer writer;
  Callback callback;
  const std::shared_ptr<FileSystemDriver> driver = MountDriver<ScriptedDriver>(disk, script);
  const std::unique_ptr<rio_dir> root = driver->GetRoot();
};

// Neighbouring pieces of one kind are joined, the empty one included. The totals run on across
// streams, 1, then 1 + 2, then 4, and the empty piece adds no report.
TEST_F(EntryStreams, PiecesOfOneKindMakeOneStream) {
  EXPECT_TRUE(Succeeded(Backup({{kAttributes, {1}}, {kData, {2, 3}}, {kData, {}}, {kData, {4}}})));
  EXPECT_EQ(writer.streams, (Streams{{kAttributes, {1}}, {kData, {2, 3, 4}}}));
  EXPECT_THAT(callback.totals, ElementsAre(1, 3, 4));
}

TEST_F(EntryStreams, ABackupEndsAtTheWritersErrorOrWhenCancelled) {
  EXPECT_TRUE(FailedWith(Backup({{kData, Bytes(5)}}), FileError::kDiskFull));
  callback.cancel_after = 1;
  EXPECT_TRUE(FailedWith(Backup({{kData, {1}}, {kData, {2}}}), FileError::kCancelled));
}

TEST_F(EntryStreams, TheFirstPieceDecidesWhatIsRestored) {
  // Attributes beginning with 0x10 give a folder; those with 0x20, or data without attributes,
  // give a file. An empty sequence or attributes of two bytes fail before anything is created.
  // Data of 256 KiB and one byte arrives as 262144 and 1. A refused piece turns into kRestore, and
  // the file made for it is still closed.
  const struct {
    Streams streams;
    std::string log;
    // Stays zero where the restore is to succeed.
    FileError error{};
  } cases[] = {
      {{{kAttributes, {0x10, 0, 0, 0}}}, "folder1 1:4 end"},
      {{{kAttributes, {0x20, 0, 0, 0}}, {kData, {}}}, "file 1:4 4:0 end close"},
      {{{kData, Bytes(256 * kKiB + 1)}}, "file 4:262144 4:1 end close"},
      {{}, "", FileError::kDamaged},
      {{{kAttributes, {0x10, 0}}}, "", FileError::kDamaged},
      {{{kEncryptedData, {1}}}, "file close", FileError::kRestore},
  };
  for (const auto& [streams, log, error] : cases) {
    Reader reader;
    reader.streams = streams;
    EXPECT_TRUE(FailedWith(Restore(reader), error)) << log;
    EXPECT_EQ(script.log, log);
  }
}

TEST_F(EntryStreams, ABrokenSequenceOrAPathIsNotRestored) {
  Reader reader;
  reader.streams = {{kData, {1}}};
  // The path is refused before a stream is taken: the next restore with the same reader still
  // finds the first one.
  EXPECT_TRUE(FailedWith(Restore(reader, u"../entry"), FileError::kNotFound));
  reader.SetError(FileError::kRead);
  EXPECT_TRUE(FailedWith(Restore(reader), FileError::kRead));
  // The piece read before the error was consumed, but without "end" the restore was not finished;
  // the file is closed all the same.
  EXPECT_EQ(script.log, "file 4:1 close");
}

TEST_F(EntryStreams, PosixDirectoriesCompareByWholeComponents) {
  std::u16string_view path = u"a/b\\c";
  // The call also moves path on to what follows the parent. Only the slash separates here, so the
  // rest, with its backslash, is a single name.
  const auto a = root->OpenParentDir(path);
  EXPECT_EQ(a->GetPath(), u"/a/");
  EXPECT_EQ(path, u"b\\c");
  EXPECT_EQ(a->Compare(root->OpenDir(u"a/.").get()), DirRelation::kSame);
  EXPECT_EQ(a->Compare(root->OpenDir(u"a/b").get()), DirRelation::kInside);
  EXPECT_EQ(a->Compare(root->OpenDir(u"ab").get()), DirRelation::kUnrelated);
  EXPECT_EQ(a->Compare(root->OpenDir(u"A").get()), DirRelation::kUnrelated);
}

// A worker that lists the volume holds the driver while it asks the window's thread about a sector
// that fails; that thread compares the folders of its tree meanwhile, and must not wait for it.
TEST_F(EntryStreams, FoldersCompareWhileAnotherThreadHoldsTheDriver) {
  // Both folders are opened before the worker starts, so that only the comparisons meet the held
  // mutex.
  const auto a = root->OpenDir(u"a");
  const auto inner = root->OpenDir(u"a/b");
  Processor::EventDJ held{EventMode::kManualReset};
  Processor::EventDJ compared{EventMode::kManualReset};
  const ThreadHandle worker = ThreadCreate([&] {
    MutexGuard guard(driver->mutex());
    held.Set();
    // If a comparison waited for the mutex, the test's own thread would be stuck and could not
    // report it, so the worker ends the process after the time-out.
    if (!compared.Wait(30000)) {
      std::fprintf(stderr, "Comparing folders waits for the driver that a worker holds.\n");
      std::abort();
    }
  });
  // Without this wait the comparison could run before the worker has the mutex, and would prove
  // nothing.
  ASSERT_TRUE(held.Wait(30000));
  EXPECT_EQ(a->Compare(inner.get()), DirRelation::kInside);
  const the_identifier first, second;
  EXPECT_EQ(root->CompareIds(first, second), 0);
  EXPECT_TRUE(root->ok());
  // Lets the worker leave its wait and release the mutex; joining it first would last until the
  // time-out aborts.
  compared.Set();
  ThreadJoin(worker);
  ThreadRelease(worker);
}

}  // namespace
}  // namespace support
