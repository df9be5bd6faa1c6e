/*
 * Exercises copying, deleting and naming entries, mostly between small FAT volumes built by each
 * test and, where a rename has to fail, into a host folder. Copy looks an entry up by name and
 * hands its identifier and listed size to CopyEntry, and CopyTree builds a recursive copy out of
 * such calls. The FailedReplace tests share one old tree, which TearDown expects to find unharmed
 * after each failure. The later tests cover the channel between a writing and a reading thread,
 * the deletion of a tree, and the folder names made for volumes.
 */
#include "files/layer/entry_copy.h"

#include "files/layer/backup_channel.h"
#include "files/layer/delete_tree.h"
#include "files/layer/dos_dir.h"
#include "files/layer/entry_backup.h"
#include "files/layer/volume_folder_name.h"
#include "runtime/scheduler/thread.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using testing::ElementsAre;
using Name = std::u16string_view;

// As a copy of a tree calls it: small entries are read whole first, large ones on a second thread.
ErrorRef Copy(rio_dir& source, Name name, const RestoreTarget& target,
              std::optional<uint64_t> listed_size = {}) {
  const auto entry = source.Find(name);
  // A test can pass a size of its own here, so that the listing and the file disagree.
  return CopyEntry(&source, entry->GetIdentifier().get(), target, nullptr, {}, nullptr,
                   listed_size.value_or(entry->GetSize()));
}

// ASSERT_TRUE leaves only the call it stands in: after a failure deeper down, the callers go on
// with their next names.
void CopyTree(rio_dir& source, rio_dir& target, bool replace) {
  for (const std::u16string& name : ListNames(source)) {
    ASSERT_TRUE(Succeeded(Copy(source, name, {&target, name, replace})));
    const auto original = source.Find(name);
    const auto copy = target.Find(name);
    EXPECT_EQ(copy->GetAttributes(), original->GetAttributes());
    if (IsDirectory(original->GetKind())) {
      // CopyEntry has made just the folder itself by now, so its content is copied by this call,
      // into the folder opened from the target.
      CopyTree(*source.OpenDir(name), *target.OpenDir(name), replace);
    } else {
      EXPECT_EQ(copy->GetWriteTime(), original->GetWriteTime());
    }
  }
}

TEST(CopyEntry, CopiesATreeAndThenReplacesIt) {
  FileTree tree = SeededTree(1);
  tree["old.txt"] = {1};
  FatVolume source(VolumeType::kFat16, tree);
  SetTimesRequest request;
  request.times.write = 1'000'000'000'000;
  source.root->OpenFileWrite(u"old.txt", false)->QueryExtension(request);
  // Read-only goes on last, as the time above is set through a file opened for writing. The copy
  // carries the attribute too, so the second pass has to replace a read-only, hidden file.
  source.root->SetAttributes(u"old.txt", DosAttribute::kReadOnly | DosAttribute::kHidden);

  FatVolume target(VolumeType::kFat32);
  for (const bool replace : {false, true}) {
    CopyTree(*source.root, *target.root, replace);
    target.ExpectHolds(tree);
  }
}

TEST(CopyEntry, CopiesWithinOneDirectory) {
  const Bytes content = RandomContent(100'000, 1);
  FatVolume volume(VolumeType::kFat12, {{"a", content}});
  EXPECT_TRUE(Succeeded(Copy(*volume.root, u"a", {volume.root.get(), u"b"})));
  // Without replace a name counts as taken even by the source itself, and the check below shows
  // that the file keeps its content.
  EXPECT_TRUE(Copy(*volume.root, u"a", {volume.root.get(), u"a"}));
  volume.ExpectHolds({{"a", content}, {"b", content}});
}

struct FailedReplace : testing::Test {
  ErrorRef Replace(Name name = u"file") {
    return Copy(*source.root, u"file", {target.root.get(), name, true});
  }
  void TearDown() override { target.ExpectHolds(old_tree); }

  // Declared before target, whose initializer reads it: members are built in the order of their
  // declaration.
  const FileTree old_tree{{"file", RandomContent(5000, 1)}, {"folder/inner", {1}}};
  FatVolume source{VolumeType::kFat16, {{"file", RandomContent(6 * kMiB, 2)}}};
  FatVolume target{VolumeType::kFat12, old_tree};
};

TEST_F(FailedReplace, SourceCannotBeRead) {
  // Set once the fixture has filled the volume, so the failures meet only the copy. Sectors up to
  // 8000 can still be read.
  source.disk->fails = [](Fdisk::IoCode, uint64_t sector, uint64_t) { return sector > 8000; };
  EXPECT_TRUE(Replace());
}

// Read whole first as the listing suggests, the file fails before it outgrows what is read so.
TEST_F(FailedReplace, SourceListedAsSmallCannotBeRead) {
  source.disk->fails = [](Fdisk::IoCode, uint64_t sector, uint64_t) { return sector > 3000; };
  EXPECT_TRUE(Copy(*source.root, u"file", {target.root.get(), u"file", true}, 100));
}

TEST(CopyEntry, TakesAFileWholeWhereItsListingUnderstatesIt) {
  const FileTree tree{{"file", RandomContent(6 * kMiB, 3)}};
  FatVolume source(VolumeType::kFat16, tree);
  FatVolume target(VolumeType::kFat32);
  EXPECT_TRUE(Succeeded(Copy(*source.root, u"file", {target.root.get(), u"file"}, 100)));
  target.ExpectHolds(tree);
}

TEST_F(FailedReplace, TargetIsFull) {
  PutFile(*target.root, u"filler", Bytes(9 * kMiB));
  EXPECT_TRUE(FailedWith(Replace(), FileError::kDiskFull));
  // The filler has to go again, because TearDown compares the whole volume with old_tree.
  target.root->DeleteFile(u"filler");
}

TEST_F(FailedReplace, NameIsAFolderOrAPath) {
  for (const Name name : {u"folder", u"folder\\inner", u"C:file"}) EXPECT_TRUE(Replace(name));
}

// A host folder in which one rename fails. The first never succeeds: the name is taken.
struct StubbornFolder : host_dir {
  StubbornFolder(const Path& path, int failing, bool defers)
      : host_dir(path.u16string(), {FileError::kDelete, FileError::kAlreadyExists}),
        renames_to_failure(failing),
        accepts_pending(defers) {}

  void MoveDirectory(Name from, Name to) override {
    // With 2 given, the first call counts down to 1 and reaches the host, the second gets to 0 and
    // fails, and later ones go below zero and reach the host again.
    if (--renames_to_failure == 0) return SetError(FileError::kRename);
    host_dir::MoveDirectory(from, to);
  }
  void QueryExtension(FileRequest& request) override {
    // The cleared error tells the caller that the rename is accepted for later, though nothing has
    // been renamed yet.
    if (accepts_pending && request.Is<PendingRenameRequest>()) return ClearError();
    host_dir::QueryExtension(request);
  }
  std::unique_ptr<rio_dir> MakeDir(Name) const override { return nullptr; }
  std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile> file, const std::string&,
                                     platform::FileAccess) const override {
    return std::make_unique<dos_file>(std::move(file));
  }

  int renames_to_failure;
  bool accepts_pending;
};

TEST(CopyEntry, AFailedRenameKeepsTheOldFile) {
  // The first rename tries the wanted name and finds it taken, the second moves the old file
  // aside, and the third moves the new one in.
  constexpr int kMoveAside = 2;
  constexpr int kMoveIn = 3;
  FatVolume source(VolumeType::kFat12, {{"file", {2}}});
  for (const auto& [failing, defers] :
       {std::pair{kMoveAside, false}, {kMoveAside, true}, {kMoveIn, false}}) {
    const ScratchDir scratch;
    WriteTree(scratch.path(), {{"file", {1}}});
    StubbornFolder folder(scratch.path(), failing, defers);
    bool needs_reboot = false;
    const ErrorRef error = Copy(*source.root, u"file", {&folder, u"file", true, &needs_reboot});
    EXPECT_EQ(!error, defers);
    EXPECT_EQ(needs_reboot, defers);
    EXPECT_EQ(ReadFile(scratch / "file"), Bytes{1});
    // A deferred rename leaves two files, the old one and the new one that waits for its name. In
    // the other cases the new file is gone, and after a failed move in the old one is back under
    // its name.
    EXPECT_EQ(ReadTree(scratch.path()).size(), defers ? 2u : 1u);
  }
}

TEST(BackupChannel, StaysInStepWhenTheReaderLeavesAStreamEarly) {
  const Bytes content = RandomContent(1000, 1);
  BackupChannel channel;
  ErrorRef writer_error;
  Processor::ThreadDJ producer;
  producer.Start([&] {
    FileWriter writer(channel);
    // Nothing here limits the number of streams: the loop ends only when the channel refuses
    // another one.
    while (const auto stream = writer.CreateStream(BackupStreamKind::kData)) {
      for (const size_t offset : {0, 500}) {
        stream->WriteBuffer(GetFilledBuffer(*stream, ConstByteSpan(content).subspan(offset, 500)));
      }
    }
    writer_error = writer.last_error();
  });

  FileReader reader(channel);
  for (const size_t wanted : {0, 1, 500, 501, 1000, 1001, 0, 1000}) {
    BackupStreamKind kind{};
    Bytes got(wanted);
    got.resize(reader.NextStream(kind)->Read(got));
    EXPECT_EQ(kind, BackupStreamKind::kData);
    // Each stream is read from its own start, whatever was left of the one before: 501 wanted
    // gives the first 501 bytes, and 1001 gives the 1000 there are.
    EXPECT_EQ(got, Bytes(content.begin(), content.begin() + std::min(wanted, content.size())));
  }
  // Closing comes before joining, since it is what ends the producer's loop. The join in turn
  // comes before the look at writer_error, which the other thread sets.
  reader.Close();
  producer.Join();
  EXPECT_TRUE(FailedWith(writer_error, kChannelClosedError));
}

TEST(DeleteTree, GoesOnPastAnOpenFileAndReportsIt) {
  FatVolume volume(VolumeType::kFat12,
                   {{"top/a/b/1", {1}}, {"top/a/open", {2}}, {"top/c/3", {3}}, {"beside", {4}}});
  auto open = volume.root->OpenFile(u"top/a/open", false);
  // The open file costs only itself and the folders above it; its siblings still go, and the error
  // is told at the end.
  EXPECT_TRUE(FailedWith(DeleteTree(*volume.root->OpenDir(u"top")), FileError::kDelete));
  open.reset();
  volume.ExpectHolds({{"top/a/open", {2}}, {"beside", {4}}});

  EXPECT_TRUE(Succeeded(DeleteTree(*volume.root->OpenDir(u"top"))));
  EXPECT_THAT(ListNames(*volume.root), ElementsAre(u"beside"));
}

TEST(VolumeFolderName, PrefersTheLongNameThenTheLabel) {
  // The second argument wins over the third unless it is empty or merely repeats the drive's
  // letter. Slashes and colons are dropped, and the letter is added in brackets unless the name
  // has it already.
  EXPECT_EQ(MakeVolumeFolderName(u"C:", u"", u"DA/TA"), u"DATA(C)");
  EXPECT_EQ(MakeVolumeFolderName(u"C:", u"C"), u"Drive(C)");
  EXPECT_EQ(MakeVolumeFolderName(u"Disk 1", u""), u"Disk 1");
  EXPECT_EQ(MakeVolumeFolderName(u"C:", u"System (C:)", u"DATA"), u"System (C)");
  EXPECT_EQ(MakeVolumeFolderName(u"/", u""), u"Drive");
}

}  // namespace
}  // namespace support
