#include "imaging/archive/copier.h"
#include "imaging/archive/fixture.h"
#include "runtime/base/file_request.h"

namespace Archive {
namespace {

using enum Decision;
using testing::ElementsAre;

enum class Source { kArchive, kCopy };

// Drive C is restored into D:\Drive(C), out of an archive or straight from the volume.
class RestoreTest : public ArchiveTest, public testing::WithParamInterface<Source> {
 protected:
  void Prepare(const FileTree& source, const FileTree& target, uint64_t target_size = 24 * kMiB) {
    source_ = &Mount(u'C', VolumeType::kFat16, source);
    target_ = &Mount(u'D', VolumeType::kFat12, Under("Drive(C)", target), target_size);
  }

  ErrorRef RestoreAll(Callback* callback = nullptr, RestoreFlags flags = RestoreFlags::kNone) {
    if (GetParam() == Source::kArchive) {
      if (archive_->GetSize() == 0) ThrowIfError(Backup({u"C:"}));
      return Restore(0, u"D:\\", callback, flags);
    }
    const auto selection = Select(root(), {u"C:"});
    const auto target = Open(u"D:\\");
    return Run(MakeCopier(*selection, *target, flags, callback), NoError, callback);
  }

  // Makes the second half of the file unreadable for the restore.
  void Damage(const Bytes& content) {
    const ConstByteSpan middle = ConstByteSpan(content).subspan(content.size() / 2, 16);
    if (GetParam() == Source::kCopy) return source_->FailReadsOf(source_->SectorOf(middle));
    ThrowIfError(Backup({u"C:"}));
    Bytes bytes = ArchiveBytes();
    *std::ranges::search(bytes, middle).begin() ^= 1;
    SetArchive(bytes);
  }

  void SetTime(std::u16string_view path, uint64_t minutes) {
    SetTimesRequest request;
    request.times.write = 1'200'000'000'000 + minutes * 60'000;
    root().OpenFileWrite(path, false)->QueryExtension(request);
  }

  void ExpectRestored(const FileTree& tree) { target_->ExpectHolds(Under("Drive(C)", tree)); }

  Volume* source_;
  Volume* target_;
};

TEST_P(RestoreTest, FlagsDecideWhichFilesAreReplaced) {
  const auto files = [](std::string_view older, std::string_view equal, std::string_view newer) {
    return FileTree{{"d/older", Text(older)}, {"d/equal", Text(equal)}, {"d/newer", Text(newer)}};
  };
  FileTree source = files("new", "new", "new");
  source["d/" + std::string(250, 'n')] = Text("a long name");
  const char* equal = GetParam() == Source::kCopy ? "new" : "old";
  for (auto [flags, expected] : {std::pair{RestoreFlags::kNone, files("new", "new", "new")},
                                 {RestoreFlags::kReplaceOlder, files("new", equal, "old")},
                                 {RestoreFlags::kKeepExisting, files("old", "old", "old")}}) {
    Prepare(source, files("old", "old", "old"));
    for (uint64_t time = 0; const std::u16string name : {u"older", u"equal", u"newer"}) {
      SetTime(u"C:\\d\\" + name, 1);
      SetTime(u"D:\\Drive(C)\\d\\" + name, time++);
    }
    root().SetAttributes(u"D:\\Drive(C)\\d\\older", DosAttribute::kReadOnly);
    ASSERT_TRUE(Succeeded(RestoreAll(nullptr, flags)));
    expected.insert(source.begin(), source.end());
    ExpectRestored(expected);
  }
}

TEST_P(RestoreTest, FailureAndCancelLeaveTheOldFiles) {
  const FileTree old_files = {{"a", Text("a")}, {"b", Text("b")}};
  const FileTree files = {
      {"a", RandomContent(64 * kKiB, 1)}, {"b", RandomContent(512 * kKiB, 2)}, {"c", Text("c")}};
  Prepare(files, old_files);
  // A copy learns its total at a moment that the test cannot choose.
  for (const int percent : {-1, GetParam() == Source::kArchive ? 50 : -1}) {
    Callback callback;
    callback.cancel_at = percent;
    EXPECT_TRUE(FailedWith(RestoreAll(&callback), FileError::kCancelled));
    ExpectRestored(old_files);
  }

  archive_ = NewMemoryFile();
  Damage(files.at("b"));
  EXPECT_TRUE(RestoreAll());
  ExpectRestored(old_files);

  Callback callback({kRetry, kSkip});
  EXPECT_TRUE(Succeeded(RestoreAll(&callback)));
  EXPECT_THAT(callback.asked, ElementsAre(u"b", u"b"));
  ExpectRestored({{"a", files.at("a")}, {"b", Text("b")}, {"c", Text("c")}});
}

TEST_P(RestoreTest, AFullDiskMakesItReplaceAsItGoes) {
  FileTree old_files, files;
  for (const char name : {'a', 'b', 'c', 'd'}) {
    old_files[{name}] = RandomContent(350 * kKiB, name);
    files[{name}] = CompressibleContent(350 * kKiB, name);
  }
  Prepare(files, old_files, 2 * kMiB);
  ASSERT_TRUE(Succeeded(RestoreAll()));
  ExpectRestored(files);
}

TEST_P(RestoreTest, AWriteThatFailsLateIsReported) {
  Prepare({{"a", Text("new")}}, {{"a", Text("old")}});
  target_->disk->fails = [](Fdisk::IoCode code, auto...) { return code == Fdisk::IoCode::kFlush; };
  EXPECT_TRUE(RestoreAll());
  EXPECT_EQ(ExtractTree(target_->image, target_->type).at("Drive(C)/a"), Text("old"));
}

TEST_P(RestoreTest, NamesThatTheTargetCannotTellApartAreReported) {
  const FileTree files = {{"Name", Text("x")}, {"name", Text("x")}, {"folder/file", Text("x")}};
  for (const FileTree& old_files : {FileTree{}, FileTree{{"folder", Text("a file")}}}) {
    Prepare({}, old_files);
    Mount(u'C', VolumeType::kExt2, files);
    Callback skip({kSkip});
    ASSERT_TRUE(Succeeded(RestoreAll(&skip)));
    EXPECT_EQ(skip.asked.size(), 1 + old_files.size());
    EXPECT_TRUE(FailedWith(skip.last_error, FileError::kAlreadyExists));
    EXPECT_EQ(ExtractTree(target_->image, target_->type).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(, RestoreTest, testing::Values(Source::kArchive, Source::kCopy));

// A name that would lead elsewhere as it stands is that one entry's refusal, which is no damage:
// one of dots and blanks alone is one that Windows paths cannot reach, and says so. A colon, which
// no drive letter's folder takes, becomes an underscore, also where the name reads as a drive,
// which it then no longer names; so does a separator, which the folder refuses in a name: the
// entry comes back in the folder, under a name that leads nowhere else.
TEST_F(ArchiveTest, AStoredNameNeverActsAsAPath) {
  const FileTree files = {{"1", Text("bad")}, {"2", Text("good")}};
  const FileTree outside = {{"x", Text("outside")}};
  for (const char* name : {"", ".", ".."}) {
    SCOPED_TRACE(name);
    const Volume& target = Mount(u'D', VolumeType::kFat16, outside);
    root().CreateDirectory(u"D:\\to");
    WriteForeignArchive("1.2", files, {name});
    Callback skip({kSkip});
    ASSERT_TRUE(Succeeded(Restore(0, u"D:\\to", &skip)));
    EXPECT_TRUE(FailedWith(skip.last_error, FileError::kCreate));
    target.ExpectHolds({{"to/Drive(C)/2", Text("good")}, *outside.begin()});
  }

  const struct {
    const char* stored;
    const char* restored;
  } repaired[] = {{"12:30", "12_30"},
                  {"D:x", "D_x"},
                  {"a:b.txt", "a_b.txt"},
                  {"D:", "D_"},
                  {"..\\..\\x", ".._.._x"},
                  {"../../x", ".._.._x"},
                  {"\\x", "_x"},
                  {"D:\\x", "D__x"},
                  // Windows paths drop the dots and blanks at a name's end, and so would take this
                  // one for "..": each of them stands in.
                  {".. ", "___"}};
  for (const auto& [stored, restored] : repaired) {
    SCOPED_TRACE(stored);
    const Volume& target = Mount(u'D', VolumeType::kFat16, outside);
    root().CreateDirectory(u"D:\\to");
    WriteForeignArchive("1.2", files, {stored});
    Callback abort;
    ASSERT_TRUE(Succeeded(Restore(0, u"D:\\to", &abort)));
    EXPECT_TRUE(abort.asked.empty());
    target.ExpectHolds({{std::string("to/Drive(C)/") + restored, Text("bad")},
                        {"to/Drive(C)/2", Text("good")},
                        *outside.begin()});
  }
}

}  // namespace
}  // namespace Archive
