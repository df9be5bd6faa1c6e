/*
 * Runs dos_dir and loader_dir through the same tests on a real scratch folder, and then each
 * through what it alone promises. Put and Get reach the files past the class under test, so its
 * results are checked against the host's own view. The private opens belong to dos_dir, the files
 * that are closed between uses to loader_dir. The last test puts a made-up medium under dos_file
 * to see how it splits a write that is not taken.
 */
#include "files/layer/dos_dir.h"
#include "files/layer/file_names.h"
#include "files/layer/loader_dir.h"
#include "support/errors.h"
#include "support/scratch.h"

namespace {

using support::FailedWith;

std::string ReadText(i_file& file, size_t count) {
  Bytes bytes(count);
  // Near the end of a file the text is shorter than asked for, and it is empty after a failed
  // read.
  bytes.resize(file.Read(bytes));
  return std::string(BytesAsText(bytes));
}

template <typename Dir>
class HostDir : public testing::Test {
 protected:
  void Put(const char* name, std::string_view text) {
    support::WriteFile(scratch_ / name, TextBytes(text));
  }
  std::string Get(const char* name) {
    return std::string(BytesAsText(support::ReadFile(scratch_ / name)));
  }

  // Declared before dir_, which is made from its path and is destroyed first.
  support::ScratchDir scratch_;
  Dir dir_{PathFromDos(scratch_.path().native())};
};

using Kinds = testing::Types<dos_dir, loader_dir>;
TYPED_TEST_SUITE(HostDir, Kinds);
using DosDir = HostDir<dos_dir>;
using LoaderDir = HostDir<loader_dir>;

TYPED_TEST(HostDir, FilesKeepTheirPlacesWhenUsedInTurns) {
  this->Put("from", "0123456789");
  this->Put("копия😀", "old contents, longer than the new");
  const auto from = this->dir_.OpenFile(u"from", false);
  const auto to = this->dir_.CreateFile(u"копия😀", false);
  ASSERT_TRUE(from && to);
  // Ten characters go over as 3, 3, 3 and 1, with both files in use by turns.
  for (int piece = 0; piece < 4; ++piece) to->Write(TextBytes(ReadText(*from, 3)));
  to->SetSize(8);
  to->Flush();
  // Cutting the file to 8 leaves the place at 10, so four back is 6, and only the characters 6 and
  // 7 are left to read.
  EXPECT_EQ(to->SeekCur(-4), 6);
  EXPECT_EQ(from->GetSize(), 10);
  EXPECT_EQ(ReadText(*to, 5), "67");
  EXPECT_TRUE(from->ok() && to->ok());
  EXPECT_EQ(this->Get("копия😀"), "01234567");
}

TYPED_TEST(HostDir, ReachesBeyondFourGibibytes) {
  const auto file = this->dir_.CreateFile(u"large", false);
  // An offset cut to 32 bits would come out as 1 GiB, and the size below would show it.
  EXPECT_EQ(file->SeekSet(5 * kGiB), 5 * kGiB);
  EXPECT_TRUE(stream_write_exact(*file, TextBytes("x")));
  EXPECT_EQ(std::filesystem::file_size(this->scratch_ / "large"), 5 * kGiB + 1);
}

TYPED_TEST(HostDir, TakesNamesFromItsOwnPath) {
  this->dir_.CreateDirectory(u"sub");
  this->Put("sub/a", "text");
  const auto sub = this->dir_.OpenDir(u"sub");
  EXPECT_EQ(sub->GetPath(), this->dir_.GetPath() + u"/sub");
  sub->MoveDirectory(u"a", u"..\\b");

  const std::u16string whole = this->dir_.GetPath() + u"/b";
  std::u16string_view name = whole;
  // Cuts name down to its last part and opens the folder before it. The name is a view into whole,
  // which has to outlive it.
  const auto parent = sub->OpenParentDir(name);
  EXPECT_EQ(name, u"b");
  EXPECT_EQ(parent->GetPath(), this->dir_.GetPath());
  EXPECT_EQ(ReadText(*parent->OpenFile(name, false), 9), "text");

  parent->DeleteFile(name);
  parent->RemoveDirectory(u"sub");
  EXPECT_TRUE(std::filesystem::is_empty(this->scratch_.path()));
}

TYPED_TEST(HostDir, ReportsRefusalsAndHarmsNothing) {
  constexpr bool kIsLoader = std::is_same_v<TypeParam, loader_dir>;
  this->Put("a", "first");
  this->Put("b", "second");
  // Linux would let a read-only file be deleted from a writable folder, so the refusal expected
  // below is the class's own.
  std::filesystem::permissions(this->scratch_ / "b", std::filesystem::perms::owner_read);
  auto& dir = this->dir_;
  using namespace std::literals;
  const std::vector<std::pair<std::function<void()>, FileError>> cases = {
      {[&] { dir.OpenFileWrite(u"missing", false); }, FileError::kOpen},
      {[&] { dir.OpenFile(u".", false); }, FileError::kOpen},
      {[&] { dir.CreateFile(u"no/folder", false); }, FileError::kCreate},
      {[&] { dir.CreateFile(u"a\0b"sv, false); }, FileError::kCreate},
      {[&] { dir.CreateFile(u"\xD800", false); }, FileError::kOutOfMemory},
      {[&] { dir.DeleteFile(u"missing"); }, kIsLoader ? FileError::kDelete : FileError::kNotFound},
      {[&] { dir.DeleteFile(u"b"); }, FileError::kDelete},
      {[&] { dir.MoveDirectory(u"a", u"b"); }, kIsLoader ? FileError::kDelete : FileError::kRename},
      {[&] { dir.CreateDirectory(u"a"); }, FileError::kAlreadyExists},
      {[&] { dir.RemoveDirectory(u"a"); }, FileError::kDelete},
      {[&] { dir.CreateIterator(); }, FileError::kNotSupported},
  };
  for (const auto& refusal : cases) {
    refusal.first();
    // Taking the error also clears it, so each refusal is judged by itself.
    EXPECT_TRUE(FailedWith(stream_take_error(dir), refusal.second)) << &refusal - cases.data();
  }
  EXPECT_EQ(this->Get("a") + this->Get("b"), "firstsecond");
  EXPECT_FALSE(std::filesystem::exists(this->scratch_ / "missing"));
}

TEST_F(DosDir, PrivateOpensKeepOthersOut) {
  Put("a", "text");
  {
    const auto reader = dir_.OpenFile(u"a", false);
    EXPECT_TRUE(dir_.OpenFile(u"a", false));
    EXPECT_FALSE(dir_.OpenFileWrite(u"./a", true));
    // The refusal has to come before the file is emptied, as the next check shows.
    EXPECT_FALSE(dir_.CreateFile(u"a", true));
    EXPECT_EQ(Get("a"), "text");
  }
  {
    const auto writer = dir_.OpenFileWrite(u"a", false);
    // A private writer shuts out even a reader that is willing to share.
    EXPECT_FALSE(dir_.OpenFile(u"a", true));
  }
  const auto shared = dir_.OpenFileReadWrite(u"a", true);
  EXPECT_TRUE(dir_.OpenFileWrite(u"a", true));
  // Sharing has to be mutual: a private reader is refused while a shared writer is open.
  EXPECT_FALSE(dir_.OpenFile(u"a", false));
}

TEST_F(LoaderDir, AFileThatVanishesWhileClosedFailsAlone) {
  Put("a", "first");
  Put("b", "second");
  const auto a = dir_.OpenFile(u"a", false);
  const auto b = dir_.OpenFile(u"b", false);
  dir_.DeleteFile(u"a");
  // Opening b closed a on the host, so this read has to open it again and finds it gone.
  EXPECT_EQ(ReadText(*a, 9), "");
  EXPECT_TRUE(FailedWith(a->last_error(), FileError::kOpen));
  EXPECT_EQ(ReadText(*b, 9), "second");
}

// Takes nothing of a write that is larger than it likes.
struct FussyMedium : platform::HostFile {
  std::optional<size_t> Write(ConstByteSpan data) override {
    offers.push_back(data.size());
    // Zero means that nothing was taken, which is not the failure that an empty optional would
    // tell.
    return data.size() <= largest_write ? data.size() : 0;
  }
  std::optional<size_t> Read(ByteSpan) override { return {}; }
  std::optional<uint64_t> Seek(int64_t, platform::SeekOrigin) override { return {}; }
  bool Truncate(uint64_t) override { return false; }
  bool Sync() override { return false; }
  bool Close() override { return true; }

  size_t largest_write = 0;
  std::vector<size_t> offers;
};

TEST(DosFile, OffersSmallerPiecesToAFullMediumAndReportsAFailedFlush) {
  auto* medium = new FussyMedium;
  dos_file file{std::unique_ptr<FussyMedium>(medium)};
  EXPECT_EQ(file.Write(Bytes(100)), 0);
  // Each refused piece is halved and rounded up, 25 to 13 and 13 to 7, until a single byte is
  // refused too.
  EXPECT_THAT(std::exchange(medium->offers, {}), testing::ElementsAre(100, 50, 25, 13, 7, 4, 2, 1));
  medium->largest_write = 99;
  EXPECT_EQ(file.Write(Bytes(100)), 100);
  // After 50, 25 and 13 are taken, 12 are left, so the next piece is 6 and not 7. The pieces taken
  // add up to 100.
  EXPECT_THAT(medium->offers, testing::ElementsAre(100, 50, 25, 13, 6, 3, 2, 1));

  // A medium that takes nothing shows only in the count returned; the failed flush is what sets an
  // error.
  EXPECT_TRUE(file.ok());
  file.Flush();
  EXPECT_TRUE(FailedWith(file.last_error(), FileError::kWrite));
}

}  // namespace
