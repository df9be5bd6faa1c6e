/*
 * Tests the reader of zip archives against archives that the `zip` command packs, and the finder
 * that serves resources out of an archive behind the program, a separate data file or loose files.
 * Archives are made in a scratch folder and come back as strings, which the tests damage, lengthen
 * or cut before opening them from memory. The resource tests write real files instead, because the
 * finder looks in folders. One last test compares the built catalogue with what `unzip` reads.
 */
#include "files/layer/dos_dir.h"
#include "files/layer/file_names.h"
#include "files/layer/resource_opener.h"
#include "files/layer/zip_file.h"
#include "runtime/base/memory_file.h"
#include "runtime/resource/resource.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"

namespace {

using support::FailedWith;
using Members = std::map<std::string, std::string>;

// Packs well, but not so well that it fits the reader's input buffer.
std::string Digits(size_t count) {
  // The seed is the length, so equal lengths give equal text and a failure can be repeated.
  std::mt19937 random(count);
  std::string text;
  while (text.size() < count) text += static_cast<char>('0' + random() % 10);
  return text;
}

// `zip` writes to a pipe, so with the sizes behind the data, unless `to_file` is set.
std::string Zip(const Members& members, const std::string& options = "-9", bool to_file = true) {
  const support::ScratchDir scratch;
  std::filesystem::create_directories(scratch / "in/icons");
  for (const auto& [name, text] : members)
    support::WriteFile(scratch / "in" / name, TextBytes(text));
  // sh takes the folder after the script as $0. -D leaves out entries for folders, so icons/,
  // which is made for every archive, does not show up among the members.
  const std::string pack = "cd \"$0\" && zip -qrD " + options;
  const std::string script = pack + (to_file ? " ../a.zip . && cat ../a.zip" : " - . | cat");
  return support::OutputOf({"sh", "-c", script, scratch / "in"});
}

// Empty when the file fails.
std::optional<std::string> ReadAll(i_file* file, size_t piece = 4096) {
  if (file == nullptr) return std::nullopt;
  std::string text;
  Bytes buffer(piece);
  while (const size_t done = file->Read(buffer)) text += BytesAsText(std::span(buffer).first(done));
  // A read of 0 bytes means the end or a failure; only ok() tells them apart.
  return file->ok() ? std::optional(text) : std::nullopt;
}

struct OpenZip {
  explicit OpenZip(std::string_view bytes) : file(NewMemoryFile(TextBytes(bytes))), zip(*file) {}
  // Declared before `zip`, which reads from it: built first and destroyed last.
  std::unique_ptr<rio_file> file;
  zip_file zip;
};

TEST(Zip, ReadsWhatZipWrites) {
  const Members members = {{"icons/a.png", Digits(150'000)}, {"empty", ""}, {"short", "x"}};
  const std::string program(100'000, 'P');
  std::string commented = Zip(members);
  // An archive without a comment ends in a two-byte comment length of 0. Setting it to 65535, the
  // most it can hold, puts the end record as far from the end of the file as the format allows.
  commented.replace(commented.size() - 2, 2, "\xFF\xFF" + std::string(0xFFFF, 'c'));

  for (const auto& [archive, base] :
       std::vector<std::pair<std::string, size_t>>{{Zip(members, "-0"), 0},
                                                   {Zip(members, "-9", /*to_file=*/false), 0},
                                                   {commented, 0},
                                                   {program + Zip(members), program.size()}}) {
    OpenZip open(archive);
    EXPECT_EQ(open.zip.GetBaseOffset(), base);
    Members found;
    auto entry = open.zip.CreateIterator();
    ASSERT_TRUE(entry);
    for (; entry->ok(); entry->Next()) {
      const auto text = ReadAll(open.zip.OpenFileAt(entry.get(), false).get());
      found[*PathToDos(entry->GetName())] = text.value_or("unreadable");
      EXPECT_EQ(entry->GetSize(), text.value_or("").size());
    }
    EXPECT_TRUE(entry->at_end());
    EXPECT_TRUE(found == members);
  }
}

TEST(Zip, FindsNamesLooselyAndReadsMembersInTurns) {
  const std::string text = Digits(100'000);
  OpenZip open(Zip({{"icons/a.png", text}, {"other", "x"}}));
  EXPECT_FALSE(open.zip.OpenFile(u"icons", false));
  EXPECT_TRUE(FailedWith(open.zip.last_error(), FileError::kEndOfFile));

  const auto id = open.zip.Find(u"ICONS\\A.PNG")->GetIdentifier();
  const auto first = open.zip.OpenFileById(id.get(), false);
  const auto second = open.zip.OpenDir(u".")->OpenFileById(id.get(), false);
  Bytes start(10);
  first->Read(start);
  // Reading all of `second` byte by byte between two reads of `first` must not move `first`, which
  // goes on from byte 10.
  EXPECT_EQ(ReadAll(second.get(), 1), text);
  EXPECT_EQ(ReadAll(first.get()), text.substr(10));
}

TEST(Zip, AReaderOfTheExactSizeLearnsOfAWrongChecksum) {
  std::string archive = Zip({{"a", "the right text"}}, "-0");
  // Members stored with -0 lie in the archive as plain text, and both words have five letters, so
  // only the checksum stops matching.
  archive.replace(archive.find("right"), 5, "wrong");
  OpenZip open(archive);
  const auto member = open.zip.OpenFile(u"a", false);
  // A buffer of exactly this size leaves no read past the end to report the error, so the read
  // that takes the last byte has to.
  Bytes text(member->GetSize());
  EXPECT_FALSE(stream_read_exact(*member, text));
  EXPECT_TRUE(FailedWith(member->last_error(), FileError::kDamaged));
}

TEST(Zip, NoDamageGivesWrongDataOrSpoilsTheArchiveFile) {
  const std::string text = Digits(300);
  const std::string archive = Zip({{"a", text}});
  for (size_t at = 0; at < archive.size(); ++at) {
    std::string damaged = archive;
    damaged[at] ^= 0x51;
    OpenZip open(damaged);
    // A refusal counts as right here; only other text than the packed one fails.
    EXPECT_EQ(ReadAll(open.zip.OpenFile(u"a", false).get()).value_or(text), text) << at;
    EXPECT_TRUE(open.file->ok()) << at;
    EXPECT_TRUE(FailedWith(OpenZip(archive.substr(0, at)).zip.last_error(), FileError::kDamaged));
  }
}

TEST(Zip, RefusesOtherMethods) {
  OpenZip open(Zip({{"a", Digits(1000)}}, "-Z bzip2"));
  EXPECT_TRUE(FailedWith(open.zip.OpenFile(u"a", false)->last_error(), FileError::kNotSupported));
}

class Resources : public testing::Test {
 protected:
  Resources() {
    std::filesystem::create_directory(scratch_ / "bin.d");
    Put("program", "code" + Zip({{"a", "appended a"}, {"b", "appended b"}}));
  }

  void Put(const char* name, std::string_view text) {
    support::WriteFile(scratch_ / "bin.d" / name, TextBytes(text));
  }
  std::optional<std::string> Read(const char* name) { return ReadAll(finder_.Open(name).get()); }

  support::ScratchDir scratch_;
  dos_dir current_folder_{PathFromDos(scratch_.path().native())};
  // Built before the constructor's body writes the program, so the finder has to put off its
  // search until the first Open.
  ResourceFinder finder_{current_folder_, current_folder_.GetPath() + u"/bin.d/program"};
};

TEST_F(Resources, AreKeptInMemoryAndStopLookingForLooseFiles) {
  EXPECT_EQ(Read("a"), "appended a");
  // Once `a` came from the archive, neither deleting the program nor a loose `b` may change the
  // answers.
  std::filesystem::remove(scratch_ / "bin.d/program");
  Put("b", "loose b");
  EXPECT_EQ(Read("b"), "appended b");
  EXPECT_EQ(Read("missing"), std::nullopt);
}

TEST_F(Resources, LooseFilesWinWhenTheFirstResourceIsOne) {
  Put("a", "beside the program");
  EXPECT_EQ(Read("a"), "beside the program");
  EXPECT_EQ(Read("b"), "appended b");
  // Seen from bin.d this is the scratch folder, the finder's current folder, which comes before
  // the program's.
  Put("../a", "in the current folder");
  EXPECT_EQ(Read("a"), "in the current folder");
}

TEST_F(Resources, ADataFileReplacesTheAppendedArchive) {
  Put("program.dat", Zip({{"a", "separate a"}}));
  EXPECT_EQ(Read("a"), "separate a");
  EXPECT_EQ(Read("b"), std::nullopt);
}

TEST(BuiltResources, HoldTheCatalogueAsUnzipReadsIt) {
  const std::string archive = *PathToDos(ProgramPathUtf16()) + ".dat";
  EXPECT_TRUE(support::CommandSucceeds({"unzip", "-tq", archive}));

  const ResourceOpener previous = std::exchange(resource_opener_hook, &open_resource_stream);
  const Bytes catalogue = load_resource("stelvar.msg").value_or(Bytes{});
  // The hook is shared by the whole process, so the earlier one is put back.
  resource_opener_hook = previous;
  EXPECT_EQ(BytesAsText(catalogue), support::OutputOf({"unzip", "-p", archive, "stelvar.msg"}));
}

}  // namespace
