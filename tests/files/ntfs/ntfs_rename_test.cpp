// Renames and removals that a power cut ends at any write, and the names that such a cut leaves
// apart in a file's record and its folder's index.

#include <regex>

#include "files/ntfs/ntfs_cuts.h"

namespace support {
namespace {

using ntfs::FileLink;

const Bytes kContent = RandomContent(9000, 7);

// Names long enough that a rename to the second needs the folder's first index block.
const std::string kLongName(100, 'l');
const std::u16string kLongerName(200, u'm');

FileTree Folders() {
  return {{"dir/a", kContent}, {"dir/keep", {1}},    {"other/keep", {2}},
          {"top", kContent},   {"full/a", kContent}, {"full/" + kLongName, {3}}};
}

// Space that a deleted file left behind would be missing from the free space.
uint64_t FreeWithout(const Bytes& pristine, std::u16string_view path) {
  MemoryDisk disk(pristine);
  Mounted volume(disk);
  volume.root->DeleteFile(path);
  EXPECT_TRUE(Succeeded(stream_take_error(*volume.root)));
  return volume.Free();
}

// The bytes of the clusters that a cut left taken with nothing in them, as the checker counts them.
uint64_t LeakedBytes(const Bytes& image) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  const std::string report = RunCommand({"ntfsresize", "--info", "--force", "--no-progress-bar",
                                         "--verbose", scratch / "volume.img"})
                                 .out;
  const std::regex extra(R"(Cluster accounting failed at \d+ \(0x[0-9a-f]+\): extra cluster in )");
  const auto count = std::distance(std::sregex_iterator(report.begin(), report.end(), extra),
                                   std::sregex_iterator());
  const uint64_t cluster = (image[11] | image[12] << 8) * uint64_t{image[13]};
  return count * cluster;
}

// The bytes that the blocks of the folders' indexes take. A folder keeps the blocks that it grew,
// and grows the more where the blocks that changes gave up wait for the cache to settle.
uint64_t IndexBytes(FileSystemDriver& driver) {
  auto& volume = static_cast<ntfs::NTFSDriver&>(driver);
  uint64_t bytes = 0;
  const auto add = [&](const ntfs::RecordPtr& folder) {
    const auto blocks = ntfs::Attribute::Find(*folder, {ntfs::AttributeType::kIndexAllocation,
                                                        std::u16string(ntfs::kDirectoryIndexName)});
    if (blocks) bytes += blocks->GetAllocatedSize();
  };
  add(volume.records().OpenRecord(ntfs::kRootRecord));
  const auto root = volume.GetDirectory(ntfs::kRootRecord);
  for (const std::u16string_view name : {u"dir", u"other", u"full"}) {
    add(volume.records().OpenRecord(root->names().Find(name).value().file));
  }
  return bytes;
}

bool Exists(rio_dir& root, std::u16string_view path) {
  const std::unique_ptr<rio_dir> folder = root.OpenParentDir(path);
  const bool found = folder && folder->Find(path) != nullptr;
  root.ClearError();
  return found;
}

// An ASCII path as the other reader takes it.
std::string PathOf(std::u16string_view path) {
  std::string narrow;
  for (const char16_t unit : path) narrow += unit == u'\\' ? '/' : static_cast<char>(unit);
  return narrow;
}

struct Move {
  std::u16string from;
  std::u16string to;
  // A second name of a file that this driver makes beforehand, whose record is then too full for
  // the new name: it takes a new extension record, which lies behind it.
  std::u16string link;
};

class NtfsRenameCut : public testing::TestWithParam<Move> {};
INSTANTIATE_TEST_SUITE_P(Moves, NtfsRenameCut,
                         testing::Values(Move{u"dir\\a", u"dir\\b"}, Move{u"dir\\a", u"other\\a"},
                                         Move{u"top", u"renamed"},
                                         Move{u"full\\a", u"full\\" + kLongerName},
                                         Move{u"full\\made", u"full\\" + kLongerName,
                                              u"full\\" + std::u16string(200, u'n')}));

// Wherever the writes stop, the file keeps its old name or its new one, or both as links, and it
// can be renamed again and deleted, leaving behind no space but clusters that the cut left taken
// with nothing in them.
TEST_P(NtfsRenameCut, LeavesANameThatCanBeRenamedAndDeleted) {
  const auto& [from, to, link] = GetParam();
  NtfsVolume made(Folders(), {}, 8 * kMiB);
  if (!link.empty()) {
    PutFile(*made.root, from, kContent);
    made.root->CreateHardLink(link, from);
    // Records in use between the two, so that they are written apart.
    for (int number = 0; number < 8; ++number) {
      PutFile(*made.root, Wide("other\\" + std::to_string(number)), {});
    }
  }
  // The formatting tool leaves a cluster free ahead of the MFT: with it taken, a new index block
  // lies behind the record of its folder.
  PutFile(*made.root, u"low", Bytes(4 * kKiB, 4));
  made.Unmount();
  const Bytes pristine = ReadFile(made.image);
  // With the blocks of the folders' indexes, which may grow differently.
  uint64_t free = 0;
  {
    MemoryDisk disk(pristine);
    Mounted volume(disk);
    volume.root->MoveDirectory(from, to);
    volume.root->MoveDirectory(to, u"dir\\third");
    volume.root->DeleteFile(u"dir\\third");
    ASSERT_TRUE(Succeeded(stream_take_error(*volume.root)));
    free = volume.Free() + IndexBytes(*volume.driver);
  }

  const auto rename = [&](MemoryDisk& disk) { Mounted(disk).root->MoveDirectory(from, to); };
  SweepCuts(pristine, rename, [&](MemoryDisk& disk) {
    ASSERT_TRUE(IsSound(disk.bytes));
    // The other reader reads the file, through its attribute list, under one of the names.
    EXPECT_TRUE(OtherReaderReads(disk.bytes, PathOf(from)) == kContent ||
                OtherReaderReads(disk.bytes, PathOf(to)) == kContent);

    Mounted volume(disk);
    rio_dir& root = *volume.root;
    const bool old_stays = Exists(root, from);
    const bool new_stands = Exists(root, to);
    ASSERT_TRUE(old_stays || new_stands);
    EXPECT_TRUE(!old_stays || GetFile(root, from) == kContent);
    EXPECT_TRUE(!new_stands || GetFile(root, to) == kContent);
    if (old_stays && new_stands) {
      root.DeleteFile(from);
    } else if (old_stays) {
      root.MoveDirectory(from, to);
    }
    root.MoveDirectory(to, u"dir\\third");
    EXPECT_EQ(GetFile(root, u"dir\\third"), kContent);
    root.DeleteFile(u"dir\\third");
    ASSERT_TRUE(Succeeded(stream_take_error(root)));
    EXPECT_FALSE(Exists(root, from) || Exists(root, to));
    const uint64_t left = volume.Free() + IndexBytes(*volume.driver);
    EXPECT_TRUE(Succeeded(Dismount(root)));
    EXPECT_EQ(left + LeakedBytes(disk.bytes), free);
    EXPECT_TRUE(IsSound(disk.bytes));
  });
}

struct NewFile {
  std::u16string path;
  // Else the MFT lies ahead of the bitmap of the clusters, as the formatting tool puts it.
  bool mft_behind_folders = false;
};

class NtfsCreateCut : public testing::TestWithParam<NewFile> {};
INSTANTIATE_TEST_SUITE_P(Folders, NtfsCreateCut,
                         testing::Values(NewFile{u"dir\\new"}, NewFile{u"new"},
                                         NewFile{u"dir\\new", true}, NewFile{u"many\\new", true}));

// Wherever the writes of a new file and its contents stop, its name is not there or leads to a file
// that opens, nothing in use lies on space that a bitmap offers, and the name can be created,
// written and deleted again.
TEST_P(NtfsCreateCut, LeavesNoNameThatCannotBeDeleted) {
  const auto& [path, mft_behind_folders] = GetParam();
  FileTree tree = Folders();
  for (int number = 0; number < 300; ++number) tree["many/" + std::to_string(number)] = {1};
  NtfsVolume made(tree, {}, 8 * kMiB);
  if (mft_behind_folders) {
    // The MFT grows behind a large file, far behind the index blocks of the folders, as the MFT of
    // a large volume lies behind many of them: a new record's sectors then come last.
    PutFile(*made.root, u"large", Bytes(3 * kMiB, 1));
    for (int number = 0; number < 500; ++number) {
      made.root->CreateFile(Wide("other\\" + std::to_string(number)), false);
    }
    // Records to take that need no growth of the MFT.
    for (int number = 490; number < 500; ++number) {
      made.root->DeleteFile(Wide("other\\" + std::to_string(number)));
    }
  }
  made.Unmount();
  const Bytes pristine = ReadFile(made.image);
  const auto create = [&](MemoryDisk& disk) {
    const auto file = Mounted(disk).root->CreateFile(path, false);
    if (file) stream_write_exact(*file, kContent);
  };
  SweepCuts(pristine, create, [&](MemoryDisk& disk) {
    ASSERT_TRUE(IsSound(disk.bytes));

    Mounted volume(disk);
    rio_dir& root = *volume.root;
    if (Exists(root, path)) {
      std::ignore = ErrorOf([&] { GetFile(root, path); });
      ASSERT_TRUE(Succeeded(stream_take_error(root)));
    }
    ASSERT_TRUE(Succeeded(ErrorOf([&] { PutFile(root, path, kContent); })));
    EXPECT_EQ(GetFile(root, path), kContent);
    root.DeleteFile(path);
    ASSERT_TRUE(Succeeded(stream_take_error(root)));
    EXPECT_FALSE(Exists(root, path));
    EXPECT_TRUE(Succeeded(Dismount(root)));
  });
}

// A cut change of another build or system may have stored the new name in one place only.
enum class Apart { kInRecord, kInIndex };

// The place that a listing gives behind a name that the file's record does not hold, which names
// the name that the record gives.
std::u16string DoubtOf(std::u16string_view name) {
  return u"[запись папки " + std::u16string(name) + u"]";
}

struct Mend {
  Apart apart;
  bool deletes;
};

class NtfsNamesApart : public testing::TestWithParam<Mend> {};
INSTANTIATE_TEST_SUITE_P(Mends, NtfsNamesApart,
                         testing::Values(Mend{Apart::kInRecord, false},
                                         Mend{Apart::kInRecord, true}, Mend{Apart::kInIndex, false},
                                         Mend{Apart::kInIndex, true}));

// The folder lists the name that its index holds, behind it the place that names the record's;
// renaming or deleting the file by that name brings record and index together again, and a
// deleted file leaves no space behind.
TEST_P(NtfsNamesApart, ARenameOrADeleteMendsThem) {
  const auto [apart, deletes] = GetParam();
  NtfsVolume volume({{"a", kContent}, {"keep", {1}}}, {}, 8 * kMiB);
  volume.Unmount();
  const uint64_t free = FreeWithout(ReadFile(volume.image), u"a");
  volume.Mount();
  {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    const ntfs::DirectoryEntry entry = root->names().Find(u"a").value();
    const FileLink renamed{entry.link.fields, u"b"};
    if (apart == Apart::kInIndex) {
      root->names().Exchange({entry.link}, {{entry.file, renamed}});
    } else {
      const ntfs::RecordPtr file = volume.driver->records().OpenRecord(entry.file);
      file->Change([&] {
        ntfs::RemoveOneFileName(*file, entry.link);
        ntfs::AddFileName(*file, renamed);
      });
    }
  }
  volume.ExpectClean();
  volume.Mount();
  rio_dir& root = *volume.root;
  const std::u16string listed = apart == Apart::kInIndex ? u"b" : u"a";
  EXPECT_THAT(ListNames(root), testing::ElementsAre(listed, DoubtOf(listed), u"keep"));
  EXPECT_EQ(GetFile(root, listed), kContent);

  if (deletes) {
    root.DeleteFile(listed);
    ASSERT_TRUE(Succeeded(stream_take_error(root)));
    EXPECT_EQ(root.GetSpaceInfo().free, free);
    volume.ExpectHolds({{"keep", {1}}});
    return;
  }
  root.MoveDirectory(listed, u"c");
  ASSERT_TRUE(Succeeded(stream_take_error(root)));
  const auto names = ntfs::FileNamesOf(*volume.Record(u"c"));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.front().name, u"c");
  volume.ExpectHolds({{"c", kContent}, {"keep", {1}}});
  volume.Mount();
  volume.root->DeleteFile(u"c");
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);
  volume.ExpectHolds({{"keep", {1}}});
}

// A rename of "a" to "b" cut short after the file's record took the new name, where a new file
// of the old name then had its record written but not its entry: the index, which is sound, still
// gives "a" to the renamed file, as the other reader reads it, and the new file is not there.
TEST(NtfsNamesApart, ARenameCutBesideANewFileOfTheOldNameReadsAsTheIndexGivesIt) {
  const Bytes other = RandomContent(3000, 8);
  NtfsVolume volume({{"a", kContent}, {"new", other}, {"keep", {1}}}, {}, 8 * kMiB);
  {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    const ntfs::DirectoryEntry renamed = root->names().Find(u"a").value();
    const ntfs::DirectoryEntry made = root->names().Find(u"new").value();
    const ntfs::RecordPtr file = volume.driver->records().OpenRecord(renamed.file);
    file->Change([&] {
      ntfs::RemoveOneFileName(*file, renamed.link);
      ntfs::AddFileName(*file, {renamed.link.fields, u"b"});
    });
    const ntfs::RecordPtr newer = volume.driver->records().OpenRecord(made.file);
    newer->Change([&] {
      ntfs::RemoveOneFileName(*newer, made.link);
      ntfs::AddFileName(*newer, {made.link.fields, u"a"});
    });
    root->names().Exchange({made.link}, {});
  }
  volume.ExpectClean();
  EXPECT_EQ(volume.Cat("/a"), kContent);
  volume.Mount();
  rio_dir& root = *volume.root;
  EXPECT_THAT(ListNames(root), testing::ElementsAre(u"a", DoubtOf(u"a"), u"keep"));
  EXPECT_EQ(GetFile(root, u"a"), kContent);
  root.MoveDirectory(u"a", u"c");
  ASSERT_TRUE(Succeeded(stream_take_error(root)));
  EXPECT_EQ(GetFile(root, u"c"), kContent);
}

// A name "b" that file "a"'s record holds in the folder without the index, which no look-up finds:
// beside the name that the index gives, in place of it as a cut rename of another build may leave
// it, or as the file's only name, as a cut create or removal leaves it.
enum class Stray { kBesideAListedName, kInPlaceOfTheListedName, kOnlyName };
enum class NewName { kCreate, kRename, kLink };

class NtfsStrayName : public testing::TestWithParam<std::tuple<Stray, NewName>> {};
INSTANTIATE_TEST_SUITE_P(
    Names, NtfsStrayName,
    testing::Combine(testing::Values(Stray::kBesideAListedName, Stray::kInPlaceOfTheListedName,
                                     Stray::kOnlyName),
                     testing::Values(NewName::kCreate, NewName::kRename, NewName::kLink)));

// A new name "b" never goes to two files. Where "a" has a name that an index gives, the stray one
// goes and the new name is made. A file with no other name is found again under it, keeping what
// it holds: a create of the name then opens it, and a rename or link onto it is refused as taken.
TEST_P(NtfsStrayName, ANewNameOfItGoesToOneFile) {
  const auto [stray, made] = GetParam();
  const Bytes other = RandomContent(3000, 8);
  NtfsVolume volume({{"a", kContent}, {"keep", other}}, {}, 8 * kMiB);
  const uint32_t number = volume.Record(u"a")->number();
  {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    const ntfs::DirectoryEntry entry = root->names().Find(u"a").value();
    const ntfs::RecordPtr file = volume.driver->records().OpenRecord(entry.file);
    file->Change([&] {
      if (stray != Stray::kBesideAListedName) ntfs::RemoveOneFileName(*file, entry.link);
      ntfs::AddFileName(*file, {entry.link.fields, u"b"});
    });
    if (stray == Stray::kOnlyName) root->names().Exchange({entry.link}, {});
  }
  volume.ExpectClean();
  volume.Mount();
  rio_dir& root = *volume.root;
  const bool only = stray == Stray::kOnlyName;
  // Where "b" stands in place of "a", the record names the file otherwise.
  const std::vector<std::u16string> listed =
      only ? std::vector<std::u16string>{u"keep"}
      : stray == Stray::kInPlaceOfTheListedName
          ? std::vector<std::u16string>{u"a", DoubtOf(u"a"), u"keep"}
          : std::vector<std::u16string>{u"a", u"keep"};
  EXPECT_EQ(ListNames(root), listed);
  switch (made) {
    case NewName::kCreate:
      PutFile(root, u"b", other);
      break;
    case NewName::kRename:
      root.MoveDirectory(u"keep", u"b");
      break;
    case NewName::kLink:
      root.CreateHardLink(u"b", u"keep");
      break;
  }
  const ErrorRef error = stream_take_error(root);
  FileTree holds{{"b", other}, {"keep", other}};
  if (made == NewName::kRename) holds.erase("keep");
  if (only) {
    EXPECT_EQ(volume.Record(u"b")->number(), number);
    if (made == NewName::kCreate) {
      EXPECT_TRUE(Succeeded(error));
    } else {
      EXPECT_TRUE(FailedWith(error, FileError::kAlreadyExists));
      holds = {{"b", kContent}, {"keep", other}};
    }
  } else {
    ASSERT_TRUE(Succeeded(error));
    const auto names = ntfs::FileNamesOf(*volume.Record(u"a"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front().name, u"a");
    holds.emplace("a", kContent);
  }
  volume.ExpectHolds(holds);
}

// A file whose other name lies in a folder that is gone, or under a file that is no folder, is
// found by no name but the stray one: it gets that name back, and a rename onto it is refused.
enum class Nowhere { kFreedFolder, kFile };

class NtfsStrayNameBesideANameNowhere : public testing::TestWithParam<Nowhere> {};
INSTANTIATE_TEST_SUITE_P(Parents, NtfsStrayNameBesideANameNowhere,
                         testing::Values(Nowhere::kFreedFolder, Nowhere::kFile));

TEST_P(NtfsStrayNameBesideANameNowhere, KeepsTheFileUnderTheStrayName) {
  const Bytes other = RandomContent(3000, 8);
  NtfsVolume volume({{"a", kContent}, {"keep", other}, {"gone/x", {1}}}, {}, 8 * kMiB);
  ntfs::FileReference parent =
      volume.Record(GetParam() == Nowhere::kFile ? u"keep" : u"gone")->GetFileReference();
  if (GetParam() == Nowhere::kFreedFolder) {
    volume.root->DeleteFile(u"gone\\x");
    volume.root->RemoveDirectory(u"gone");
    ASSERT_TRUE(Succeeded(stream_take_error(*volume.root)));
  }
  {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    const ntfs::DirectoryEntry entry = root->names().Find(u"a").value();
    const ntfs::RecordPtr file = volume.driver->records().OpenRecord(entry.file);
    FileLink nowhere{entry.link.fields, u"a"};
    nowhere.fields.parent = parent;
    file->Change([&] {
      ntfs::RemoveOneFileName(*file, entry.link);
      ntfs::AddFileName(*file, nowhere);
      ntfs::AddFileName(*file, {entry.link.fields, u"b"});
    });
    root->names().Exchange({entry.link}, {});
  }
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Mount();
  volume.root->MoveDirectory(u"keep", u"b");
  EXPECT_TRUE(FailedWith(stream_take_error(*volume.root), FileError::kAlreadyExists));
  EXPECT_EQ(GetFile(*volume.root, u"b"), kContent);
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  EXPECT_EQ(volume.Cat("/b"), kContent);
  EXPECT_EQ(volume.Cat("/keep"), other);
}

// A second name in the record alone does not make a folder that holds files removable.
TEST(NtfsNamesApart, AFolderWithANameOnlyInItsRecordIsRemovedOnlyWhenEmpty) {
  NtfsVolume volume({{"d/inside", kContent}}, {}, 8 * kMiB);
  {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    const ntfs::DirectoryEntry entry = root->names().Find(u"d").value();
    const ntfs::RecordPtr folder = volume.driver->records().OpenRecord(entry.file);
    folder->Change([&] { ntfs::AddFileName(*folder, {entry.link.fields, u"e"}); });
  }
  volume.ExpectClean();
  volume.Mount();
  // The file layer looks for visible entries itself; the directory must not rely on it.
  EXPECT_TRUE(FailedWith(
      ErrorOf([&] { volume.driver->GetDirectory(ntfs::kRootRecord)->RemoveDirectory(u"d"); }),
      FileError::kDelete));
  volume.ExpectHolds({{"d/inside", kContent}});
  volume.Mount();
  volume.root->DeleteFile(u"d\\inside");
  volume.root->RemoveDirectory(u"d");
  EXPECT_TRUE(Succeeded(stream_take_error(*volume.root)));
  volume.ExpectHolds({});
}

}  // namespace
}  // namespace support
