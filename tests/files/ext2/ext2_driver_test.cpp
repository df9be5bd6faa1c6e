#include "files/ext2/ext2_driver.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <numeric>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "files/driver/mount_manager.h"
#include "files/ext2/ext2_super.h"
#include "files/layer/entry_backup.h"
#include "files/layer/entry_copy.h"
#include "files/layer/the_identifier.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/folder_walk.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/unit_text.h"
#include "support/backup_streams.h"
#include "support/deletion_sweep.h"
#include "support/fat_volume.h"
#include "support/sweep_stride.h"

namespace {

using namespace support;
using testing::Contains;
using testing::HasSubstr;

// The places that the root's listing names, "[...]", by name, each with what it says.
std::map<std::string, std::string> NotesOfTheRoot(rio_dir& root) {
  std::map<std::string, std::string> notes;
  for (const auto entry = root.CreateIterator(); entry->ok(); entry->Next()) {
    const std::string name = Utf16ToUtf8(entry->GetName());
    if (!name.starts_with("[")) continue;
    std::ignore = entry->GetKind();
    notes[name] = Utf16ToUtf8(entry->last_error().GetText().View());
    entry->ClearError();
  }
  return notes;
}

class ExtVolume {
 public:
  explicit ExtVolume(const Command& options = {"-b", "1024"}, uint64_t size = 24 * kMiB,
                     VolumeType type = VolumeType::kExt2) {
    MakeVolume(image, type, size, {}, options);
    Mount();
  }

  // `root` is null when the driver refuses the volume.
  void Mount(uint32_t sector_size = kDefaultSectorSize) {
    root.reset();
    disk.emplace(image, sector_size);
    if (const auto driver = CreateExt2Driver(*disk, 0, disk->sector_count()))
      root = driver->GetRoot();
  }

  // Runs debugfs requests behind the driver's back.
  std::string Debug(const std::string& requests) {
    root.reset();
    const std::string output = OutputOf({"debugfs", "-w", "-f", "-", image}, requests + '\n');
    Mount();
    return output;
  }

  // Dismounts, with the driver still alive, and lets e2fsck judge. It passes wrong totals.
  void ExpectClean() {
    EXPECT_TRUE(Succeeded(Dismount(*root)));
    const CommandResult check = RunCommand({"e2fsck", "-fn", image});
    EXPECT_TRUE(check.status == 0 && check.out.find("wrong") == check.out.npos)
        << check.out << check.err;
  }

  // The host shows the names as they are stored, in UTF-8.
  FileTree Tree() const { return ExtractTree(image, VolumeType::kExt2); }

  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  std::optional<FileDisk> disk;
  std::unique_ptr<rio_dir> root;
};

struct Layout {
  const char* name;
  Command options;
  uint32_t sector_size = kDefaultSectorSize;
};

class Ext2Layouts : public testing::TestWithParam<Layout> {};

TEST_P(Ext2Layouts, RandomChangesSatisfyTheTools) {
  ExtVolume volume(GetParam().options, 48 * kMiB);
  FileTree tree;
  volume.Mount(GetParam().sector_size);
  ChangeTreeAtRandom(*volume.root, tree, 1, 900, 400 * kKiB, false);
  volume.ExpectClean();
  volume.Mount();
  EXPECT_TRUE(SameTree(volume.Tree(), tree));
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
}

INSTANTIATE_TEST_SUITE_P(
    , Ext2Layouts,
    testing::Values(Layout{"SmallBlocks", {"-b", "1024"}},
                    Layout{"JournalAndLargeInodes", {"-b", "4096", "-j", "-I", "256"}},
                    Layout{"JournalAndSmallBlocks", {"-b", "1024", "-j"}},
                    Layout{"RevisionZero", {"-b", "2048", "-r", "0"}},
                    Layout{"NoTypesInFolders", {"-b", "1024", "-O", "^filetype,^dir_index"}},
                    Layout{"LargeSectors", {"-b", "4096", "-g", "2048"}, 4096},
                    Layout{"TwoCopiesOfTheSuperblock", {"-b", "1024", "-O", "sparse_super2"}}),
    [](const auto& info) { return info.param.name; });

TEST(Ext2, SparseFilesReachTheThirdLevelAndShowNoOldBytes) {
  ExtVolume volume;
  const Bytes data = RandomContent(3000, 1);
  auto file = volume.root->CreateFile(u"sparse", false);
  for (const uint64_t position : {uint64_t{0}, 300 * kKiB, 5 * kGiB}) {
    file->SeekSet(position);
    file->Write(data);
  }
  AllocationMapRequest map;
  map.length = file->GetSize();
  file->QueryExtension(map);
  EXPECT_THAT(map.extents, testing::ElementsAre(FileExtent{0, 3072}, FileExtent{300 * kKiB, 3072},
                                                FileExtent{5 * kGiB, 3000}));
  volume.ExpectClean();

  file->SetSize(100);
  file->SetSize(400 * kKiB);
  file.reset();
  Bytes expected(data.begin(), data.begin() + 100);
  expected.resize(400 * kKiB);
  volume.ExpectClean();
  EXPECT_TRUE(SameTree(volume.Tree(), {{"sparse", expected}}));
}

TEST(Ext2, ALargeFileMovesInLargeTransfers) {
  const Bytes data = RandomContent(16 * kMiB, 1);
  for (const size_t piece : {size_t{4096}, size_t{5000}, 16 * kMiB}) {
    SCOPED_TRACE(piece);
    ExtVolume volume({"-b", "4096"}, 32 * kMiB);
    auto file = volume.root->CreateFile(u"large", false);
    for (size_t at = 0; at < data.size(); at += piece) {
      file->Write(ConstByteSpan(data).subspan(at, std::min(piece, data.size() - at)));
    }
    file.reset();
    volume.ExpectClean();
    EXPECT_LT(volume.disk->writes + volume.disk->reads, 60u);

    volume.Mount();
    volume.disk->reads = 0;
    const auto reader = volume.root->OpenFile(u"large", true);
    Bytes found(data.size());
    for (size_t at = 0; at < found.size(); at += piece) {
      reader->Read(ByteSpan(found).subspan(at, std::min(piece, found.size() - at)));
    }
    EXPECT_TRUE(found == data);
    EXPECT_LT(volume.disk->reads, 200u);
  }
}

// Each size meets the last block of each level of the map and the one after it.
TEST(Ext2, GrowsAndCutsFilesAcrossEveryLevelOfTheBlockMap) {
  ExtVolume volume({"-b", "1024"}, 96 * kMiB);
  const uint64_t sizes[] = {0,
                            1,
                            12 * kKiB,
                            12 * kKiB + 1,
                            (12 + 256) * kKiB,
                            (12 + 256) * kKiB + 1,
                            (12 + 256 + 65536) * kKiB,
                            (12 + 256 + 65536) * kKiB + 1,
                            (12 + 256 + 65536 + 300) * kKiB + 7};
  const Bytes data = RandomContent(std::ranges::max(sizes), 5);
  for (const uint64_t from : sizes) {
    for (const uint64_t to : sizes) {
      PutFile(*volume.root, u"f", ConstByteSpan(data).first(from));
      if (const auto file = volume.root->OpenFileReadWrite(u"f", false); to > from) {
        file->SeekSet(from);
        file->Write(ConstByteSpan(data).subspan(from, to - from));
      } else {
        file->SetSize(to);
      }
      ASSERT_TRUE(std::ranges::equal(GetFile(*volume.root, u"f"), ConstByteSpan(data).first(to)))
          << from << " to " << to;
    }
    volume.ExpectClean();
  }
}

// With 1 KiB blocks the pointers reach 16 GiB and a little more: a file of that size keeps its
// holes, and one byte more is a file that the volume cannot hold, never damage.
TEST(Ext2, AFileTakesEverySizeThatItsPointersReachAndNoMore) {
  ExtVolume volume({"-b", "1024"}, 16 * kMiB, VolumeType::kExt3);
  VolumeLimitsRequest limits;
  volume.root->QueryExtension(limits);
  constexpr uint64_t kLargest = (12 + 256 + 256 * 256 + 256 * 256 * 256) * kKiB;
  EXPECT_EQ(limits.largest_file, kLargest);
  EXPECT_EQ(limits.file_system, u"ext3");
  EXPECT_EQ(limits.longest_name, 255u);
  EXPECT_TRUE(limits.name_in_bytes);
  PutFile(*volume.root, u"f", Bytes{1, 2, 3});
  auto file = volume.root->OpenFileReadWrite(u"f", false);
  file->SetSize(kLargest);
  EXPECT_TRUE(file->ok());
  file->SetSize(kLargest + 1);
  EXPECT_TRUE(FailedWith(file->last_error(), EntryError::kNotHeld));
  file.reset();
  volume.ExpectClean();
}

// A sparse file may end in holes up to the last block that its pointers reach. A size past that is
// the inode's damage: the file reads up to the end of its last block mapped, where e2fsck cuts it,
// its entry says so, the listing names the cut, and a change is refused.
TEST(Ext2, ASizePastWhatThePointersReachIsCutAtTheLastBlockMapped) {
  ExtVolume volume;
  constexpr uint64_t kLargest = (12 + 256 + 256 * 256 + 256 * 256 * 256) * kKiB;
  const Bytes data = RandomContent(13 * kKiB + 5, 4);
  for (const char16_t* name : {u"end", u"past"}) PutFile(*volume.root, name, data);
  // A hole in the sixth block, with the count of blocks that it leaves: 14 and a table of pointers.
  volume.Debug("sif end size " + std::to_string(kLargest) + "\nsif past size " +
               std::to_string(kLargest + 1) + "\nsif past block[5] 0\nsif past blocks 28");
  // Up to where the file's last block ends, with the hole that the map holds.
  Bytes cut = data;
  cut.resize(14 * kKiB);
  std::fill(cut.begin() + 5 * kKiB, cut.begin() + 6 * kKiB, 0);

  std::map<std::u16string, uint64_t> sizes;
  std::vector<std::u16string> notes;
  for (auto at = volume.root->CreateIterator(); at && at->ok(); at->Next()) {
    if (at->GetName().starts_with(u'[')) {
      notes.push_back(at->GetName());
    } else {
      sizes[at->GetName()] = at->GetSize();
    }
  }
  EXPECT_EQ(sizes[u"end"], kLargest);
  EXPECT_EQ(sizes[u"past"], cut.size());
  EXPECT_THAT(notes, testing::ElementsAre(u"[конец файла past]"));
  EXPECT_EQ(volume.root->OpenFile(u"end", true)->GetSize(), kLargest);
  EXPECT_EQ(GetFile(*volume.root, u"past"), cut);

  auto file = volume.root->OpenFileReadWrite(u"past", false);
  ASSERT_NE(file, nullptr);
  file->Write(Bytes(10, 1));
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDamaged));
  file->SetSize(1);
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDamaged));
}

// A file's size set below the blocks that its map names: where the map reaches past the size by
// more than the block that a size on a block's boundary may leave, e2fsck takes the size from the
// map, to the end of its last block, and keeps every block. The listing names such a file, the
// reading gives what e2fsck keeps, and a change is refused.
struct SizeBelowMap {
  const char* name;
  uint64_t blocks;       // of data written
  const char* requests;  // for debugfs, on the file "f"
  bool named;
};

class Ext2SizeBelowMap : public testing::TestWithParam<SizeBelowMap> {};

INSTANTIATE_TEST_SUITE_P(
    , Ext2SizeBelowMap,
    testing::Values(SizeBelowMap{"OneByteOfTwentyBlocks", 20, "sif f size 1", true},
                    SizeBelowMap{"OneBlockPastABoundary", 3, "sif f size 2048", false},
                    SizeBelowMap{"OneBlockPastAByteShortOfABoundary", 3, "sif f size 2047", true},
                    SizeBelowMap{"NoSizeOneBlock", 1, "sif f size 0", false},
                    SizeBelowMap{"NoSizeTwoBlocks", 2, "sif f size 0", true},
                    SizeBelowMap{"TableBlockPastABoundary", 13, "sif f size 12288", false},
                    SizeBelowMap{"TableBlockPastTheSize", 13, "sif f size 12287", true},
                    // Holes, with the count of blocks that they leave: 20 of data and a table
                    // of pointers are 42 sectors.
                    SizeBelowMap{"HolesBeforeTheLastBlock", 20,
                                 "sif f size 100\nsif f block[3] 0\nsif f block[11] 0\n"
                                 "sif f blocks 38",
                                 true},
                    SizeBelowMap{"SoundSparseFile", 20, "sif f block[3] 0\nsif f blocks 40",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Ext2SizeBelowMap, ReadsWhatTheCheckerKeepsAndNamesIt) {
  ExtVolume volume;
  PutFile(*volume.root, u"f", RandomContent(GetParam().blocks * kKiB, 7));
  volume.Debug(GetParam().requests);
  // What e2fsck -fy keeps, on a copy.
  const ScratchDir scratch;
  const Path copy = scratch / "copy.img";
  std::filesystem::copy_file(volume.image, copy);
  const CommandResult checked = RunCommand({"e2fsck", "-fn", copy});
  EXPECT_EQ(checked.out.find("i_size is") != std::string::npos, GetParam().named) << checked.out;
  RunCommand({"e2fsck", "-fy", copy});
  const Bytes kept = ExtractTree(copy, VolumeType::kExt2).at("f");

  std::vector<std::u16string> notes;
  uint64_t listed = 0;
  for (auto at = volume.root->CreateIterator(); at && at->ok(); at->Next()) {
    if (at->GetName().starts_with(u'[')) notes.push_back(at->GetName());
    if (at->GetName() == u"f") listed = at->GetSize();
  }
  EXPECT_EQ(listed, kept.size());
  EXPECT_EQ(GetFile(*volume.root, u"f"), kept);
  if (!GetParam().named) {
    EXPECT_THAT(notes, testing::IsEmpty());
    return;
  }
  EXPECT_THAT(notes, testing::ElementsAre(u"[размер файла f]"));
  auto file = volume.root->OpenFileReadWrite(u"f", false);
  ASSERT_NE(file, nullptr);
  file->Write(Bytes(10, 1));
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDamaged));
}

// A file whose count of blocks says that its map named more than it does: a pointer zeroed left
// its block's data as a hole, which e2fsck keeps, fixing the count. The listing names those bytes
// as kept with zeros; a sparse file whose count is its map's is named by nothing.
struct CountedHoles {
  const char* name;
  const char* requests;  // for debugfs, on the file "f" of 20 blocks
  const char* named;     // the bytes kept as zeros, or nothing
};

class Ext2HolesPastTheCount : public testing::TestWithParam<CountedHoles> {};

INSTANTIATE_TEST_SUITE_P(
    , Ext2HolesPastTheCount,
    testing::Values(CountedHoles{"ZeroedPointer", "sif f block[5] 0", "5120–6143"},
                    CountedHoles{"ZeroedTable", "sif f block[IND] 0", "12288–20479"},
                    CountedHoles{"CountMended", "sif f block[5] 0\nsif f blocks 40", nullptr},
                    CountedHoles{"Sparse", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Ext2HolesPastTheCount, NamesTheBytesThatTheCountSaysWereThere) {
  ExtVolume volume;
  const ScratchDir scratch;
  // A file with holes where nothing was written, as debugfs copies one.
  const Path sparse = scratch / "sparse";
  const Bytes data = RandomContent(20 * kKiB, 9);
  WriteFile(sparse, data);
  if (std::string(GetParam().name) == "Sparse") {
    WriteFileRange(sparse, 3 * kKiB, Bytes(4 * kKiB));
    RunCommand({"fallocate", "--dig-holes", sparse});
  }
  volume.Debug("write " + sparse.string() + " f\n" + GetParam().requests);
  const Path copy = scratch / "copy.img";
  std::filesystem::copy_file(volume.image, copy);
  const CommandResult checked = RunCommand({"e2fsck", "-fn", copy});
  EXPECT_EQ(checked.out.find("i_blocks is") != std::string::npos, GetParam().named != nullptr)
      << checked.out;
  RunCommand({"e2fsck", "-fy", copy});
  EXPECT_EQ(GetFile(*volume.root, u"f"), ExtractTree(copy, VolumeType::kExt2).at("f"));

  std::map<std::string, std::string> notes = NotesOfTheRoot(*volume.root);
  if (!GetParam().named) {
    EXPECT_THAT(notes, testing::IsEmpty());
    return;
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_THAT(notes["[нули в f]"], HasSubstr(std::string("в ней нет блоков для байтов ") +
                                             GetParam().named + ", и они сохранены нулями"))
      << notes.begin()->second;
}

// A record whose flags or fields e2fsck takes for garbage is left out of the listing, as e2fsck
// clears it, with a line; one that e2fsck keeps, mending a flag, is listed.
struct GarbageFlags {
  const char* name;
  const char* requests;  // for debugfs, on the entry "x"
  bool cleared;
};

class Ext2GarbageFlags : public testing::TestWithParam<GarbageFlags> {};

INSTANTIATE_TEST_SUITE_P(
    , Ext2GarbageFlags,
    testing::Values(GarbageFlags{"FileOfExtents", "write f x\nsif x flags 0x80000", true},
                    GarbageFlags{"FileOfInlineData", "write f x\nsif x flags 0x10000000", true},
                    GarbageFlags{"FifoOfExtents", "mknod x p\nsif x flags 0x80000", true},
                    GarbageFlags{"LinkOfExtents", "symlink x target\nsif x flags 0x80000", true},
                    GarbageFlags{"FolderOfExtents", "mkdir x\nsif x flags 0x80000", true},
                    GarbageFlags{"FolderOfInlineData", "mkdir x\nsif x flags 0x10000000", true},
                    GarbageFlags{"ImmutableDeviceWithPointers",
                                 "mknod x b 8 1\nsif x flags 0x10\nsif x block[5] 7", true},
                    GarbageFlags{"AppendOnlyFifoWithPointers",
                                 "mknod x p\nsif x flags 0x20\nsif x block[TIND] 7", true},
                    GarbageFlags{"ImmutableDevice", "mknod x c 4 5\nsif x flags 0x10", false},
                    GarbageFlags{"DeviceOfAnIndex", "mknod x c 4 5\nsif x flags 0x1000", false},
                    GarbageFlags{"FifoWithPointers", "mknod x p\nsif x block[5] 7", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Ext2GarbageFlags, ListsWhatTheCheckerKeeps) {
  ExtVolume volume;
  const ScratchDir scratch;
  WriteFile(scratch / "f", RandomContent(5000, 3));
  std::string requests = GetParam().requests;
  for (size_t at; (at = requests.find("write f ")) != std::string::npos;) {
    requests.replace(at, 8, "write " + (scratch / "f").string() + " ");
  }
  volume.Debug(requests);
  const Path copy = scratch / "copy.img";
  std::filesystem::copy_file(volume.image, copy);
  RunCommand({"e2fsck", "-fy", copy});
  const bool kept = OutputOf({"debugfs", "-R", "stat x", copy}).starts_with("Inode: ");
  EXPECT_EQ(kept, !GetParam().cleared);

  std::optional<std::string> why;
  bool met = false;
  for (const auto entry = volume.root->CreateIterator(); entry->ok(); entry->Next()) {
    if (entry->GetName() != u"x") continue;
    met = true;
    std::ignore = entry->GetKind();
    if (!entry->ok()) why = Utf16ToUtf8(entry->last_error().GetText().View());
    entry->ClearError();
  }
  EXPECT_TRUE(met);
  EXPECT_EQ(why.has_value(), !kept) << why.value_or("");
  if (why) {
    EXPECT_THAT(*why, HasSubstr("запись которого повреждена")) << *why;
  }
}

// A record of anything but a folder flagged as a folder's index is kept, as e2fsck keeps it taking
// the flag off, and named once.
TEST(Ext2, ARecordFlaggedAsAnIndexIsKeptAndNamed) {
  for (const char* made : {"mknod x p", "mknod x c 4 5", "symlink x target", "write /dev/null x"}) {
    SCOPED_TRACE(made);
    ExtVolume volume;
    volume.Debug(std::string(made) + "\nsif x flags 0x1000");
    const ScratchDir scratch;
    const Path copy = scratch / "copy.img";
    std::filesystem::copy_file(volume.image, copy);
    EXPECT_THAT(RunCommand({"e2fsck", "-fn", copy}).out,
                HasSubstr("has INDEX_FL flag set but is not a directory"));
    RunCommand({"e2fsck", "-fy", copy});
    EXPECT_TRUE(OutputOf({"debugfs", "-R", "stat x", copy}).starts_with("Inode: "));
    const std::map<std::string, std::string> notes = NotesOfTheRoot(*volume.root);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes.begin()->first, testing::StartsWith("[флаги x]"));
    EXPECT_THAT(notes.begin()->second, HasSubstr("помечена как индекс папки, хотя это не папка"));
  }
}

// A block of attributes that two files name: where its count of references says 2 both share it
// soundly, as e2fsck finds; where it says 1, e2fsck sets it to 2, and each file is named with the
// other.
TEST(Ext2, AFileGivenAnotherFilesAttributesIsNamedWithIt) {
  for (const uint32_t references : {2u, 1u}) {
    SCOPED_TRACE(references);
    ExtVolume volume;
    volume.Debug("write /dev/null f\nwrite /dev/null g\nea_set f user.tag some-value");
    const std::string stat = volume.Debug("stat f");
    const size_t at = stat.find("File ACL: ");
    ASSERT_NE(at, std::string::npos) << stat;
    const uint64_t block = std::stoull(stat.substr(at + 10));
    volume.Debug("sif g file_acl " + std::to_string(block) + "\nsif g blocks 2");
    volume.root.reset();
    WriteFileRange(volume.image, block * 1024 + 4, BytesOf(le32(references)));
    volume.Mount();
    const CommandResult checked = RunCommand({"e2fsck", "-fn", volume.image});
    EXPECT_EQ(checked.out.find("has reference count 1, should be 2") != std::string::npos,
              references == 1)
        << checked.out;
    std::map<std::string, std::string> notes = NotesOfTheRoot(*volume.root);
    if (references == 2) {
      EXPECT_THAT(notes, testing::IsEmpty());
      continue;
    }
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_THAT(
        notes["[общие атрибуты f]"],
        HasSubstr(" файла f называют и другие файлы: g (i-node 13), а счетчик ссылок в нем 1"));
    EXPECT_THAT(
        notes["[общие атрибуты g]"],
        HasSubstr(" файла g называют и другие файлы: f (i-node 12), а счетчик ссылок в нем 1"));
  }
}

TEST(Ext2, LinksAndNodesSurviveACopyToAnotherVolume) {
  ExtVolume source, target;
  rio_dir& root = *source.root;
  root.CreateSymlink(u"fast", std::u16string(100, u'x'));
  root.CreateSymlink(u"fast", std::u16string(59, u'f'));
  root.CreateSymlink(u"slow", std::u16string(60, u's'));
  root.MakeNode(u"disk", EntryKind::kBlockDevice, 0660, 259, 70000);
  root.MakeNode(u"pipe", EntryKind::kFifo, 0600, 0, 0);
  PutFile(root, u"empty", {});
  PutFile(root, u"dense", RandomContent(700'000, 1));
  root.OpenFileReadWrite(u"dense", false)->SetSize(700'001);
  PutFile(root, u"holes", RandomContent(5000, 2));
  root.OpenFileReadWrite(u"holes", false)->SetSize(9 * kMiB);
  root.SetOwner(u"holes", 70001, 70002);
  root.SetMode(u"holes", 04751);
  root.CreateHardLink(u"again", u"dense");
  source.ExpectClean();

  FatVolume fat;
  for (const std::u16string& name : ListNames(root)) {
    if (name == u"lost+found") continue;
    const auto id = root.Find(name)->GetIdentifier();
    EXPECT_TRUE(Succeeded(CopyEntry(&root, id.get(), {target.root.get(), name})));
    // FAT holds no links and no nodes: each is refused alone.
    const EntryKind kind = root.Find(name)->GetKind();
    const ErrorRef to_fat = CopyEntry(&root, id.get(), {fat.root.get(), name});
    if (kind == EntryKind::kFile) {
      EXPECT_TRUE(Succeeded(to_fat));
    } else {
      EXPECT_TRUE(FailedWith(to_fat, FileError::kCreate)) << testing::PrintToString(name);
    }
  }
  target.ExpectClean();
  fat.ExpectHolds(source.Tree());
  EXPECT_TRUE(SameTree(target.Tree(), source.Tree()));
  EXPECT_LT(target.root->Find(u"holes")->GetAllocatedSize(), 16 * kKiB);
  EXPECT_EQ(target.root->Find(u"slow")->GetSymlinkTarget(), std::u16string(60, u's'));
  EXPECT_THAT(target.Debug("stat fast"), HasSubstr("Fast link dest: \"" + std::string(59, 'f')));
  EXPECT_THAT(target.Debug("stat disk"), HasSubstr("259:70000"));
  EXPECT_THAT(target.Debug("stat holes"),
              testing::AllOf(HasSubstr("04751"), HasSubstr("70001"), HasSubstr("70002")));

  for (const char16_t* name : {u"fast", u"slow", u"disk", u"dense"}) root.DeleteFile(name);
  source.ExpectClean();
}

// Times are signed seconds; a larger inode carries them on past 2038 with two more bits and keeps
// their nanoseconds. What an inode cannot hold becomes the nearest time that it holds, and says so.
TEST(Ext2, TimesAreSignedAndLargeInodesKeepTheirNanosecondsAndYearsPast2038) {
  constexpr int64_t k1901 = -2'147'000'000;
  constexpr int64_t k2100 = 4'102'448'400;
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "256-byte inodes" : "128-byte inodes");
    ExtVolume volume(large ? Command{"-b", "1024", "-I", "256"} : Command{"-b", "1024"});
    PutFile(*volume.root, u"read", Bytes{1});
    volume.root->CreateDirectory(u"folder");
    volume.Debug("sif read mtime_extra 20\nsif read mtime @" + std::to_string(k1901) +
                 "\nsif read atime_extra 3950617284\nsif read atime @" + std::to_string(k2100));
    const auto read = volume.root->Find(u"read");
    EXPECT_EQ(read->GetWriteTime(), k1901 * 1000);
    // Without extra fields the seconds of 2100 wrap to 1963, as Linux reads them there.
    EXPECT_EQ(read->GetAccessTime(),
              large ? k2100 * 1000 + 987 : (k2100 - (int64_t{1} << 32)) * 1000);

    const FileTimes times{.write = k2100 * 1000 + 987,
                          .creation = -1,  // 1969-12-31 23:59:59.999
                          .access = -3'000'000'000'000,
                          .write_ns = 654'321,
                          .creation_ns = 5};
    PutFile(*volume.root, u"written", Bytes{1});
    SetTimesRequest request;
    request.times = times;
    volume.root->OpenFileWrite(u"written", false)->QueryExtension(request);
    EXPECT_EQ(request.moved, true);  // 1874 is before any inode's times.
    SetEntryTimesRequest folder;
    folder.name = u"folder";
    folder.times = times;
    volume.root->QueryExtension(folder);
    EXPECT_TRUE(volume.root->ok());
    EXPECT_EQ(folder.moved, true);
    volume.ExpectClean();

    for (const char* name : {"written", "folder"}) {
      const std::string stat = volume.Debug(std::string("stat ") + name);
      if (large) {
        EXPECT_THAT(stat, HasSubstr("mtime: 0xf4866510:eb79a2c5"));  // 987654321 ns, epoch 1
        EXPECT_THAT(stat, HasSubstr("ctime: 0xffffffff:ee2e1f14"));  // 999000005 ns
        EXPECT_THAT(stat, HasSubstr("atime: 0x80000000:00000000"));  // the first one held
      } else {
        EXPECT_THAT(stat, HasSubstr("mtime: 0x7fffffff --"));
        EXPECT_THAT(stat, HasSubstr("ctime: 0xffffffff --"));
        EXPECT_THAT(stat, HasSubstr("atime: 0x80000000 --"));
      }
    }
  }
}

TEST(Ext2, RestoresOverAnExistingFileWithoutItsOldBytes) {
  ExtVolume source, target;
  PutFile(*source.root, u"file", RandomContent(5000, 2));
  source.root->OpenFileReadWrite(u"file", false)->SetSize(300 * kKiB);
  PutFile(*target.root, u"file", RandomContent(400 * kKiB, 3));
  source.ExpectClean();
  const auto id = source.root->Find(u"file")->GetIdentifier();
  EXPECT_TRUE(
      Succeeded(CopyEntry(source.root.get(), id.get(), {target.root.get(), u"file", true})));
  target.ExpectClean();
  EXPECT_TRUE(SameTree(target.Tree(), source.Tree()));
}

// Whichever write fails, the old file or the new one is whole, and a success leaves the new one.
TEST(Ext2, AFailedRestoreOverAFileKeepsTheOldOne) {
  ExtVolume source;
  const Bytes fresh = RandomContent(300'000, 5);
  const Bytes old = RandomContent(200'000, 6);
  PutFile(*source.root, u"file", fresh);
  const auto id = source.root->Find(u"file")->GetIdentifier();
  for (const bool to_fat : {false, true}) {
    for (uint64_t failing = 1;; ++failing) {
      SCOPED_TRACE(testing::Message() << to_fat << " " << failing);
      ExtVolume ext;
      FatVolume fat(VolumeType::kFat12);
      rio_dir& target = to_fat ? *fat.root : *ext.root;
      TestDisk& disk = to_fat ? static_cast<TestDisk&>(*fat.disk) : *ext.disk;
      PutFile(target, u"file", old);
      ASSERT_TRUE(Succeeded(Dismount(target)));
      disk.writes = 0;
      disk.fails = [&](Fdisk::IoCode code, auto...) {
        return code == Fdisk::IoCode::kWrite && disk.writes == failing;
      };
      ErrorRef error = CopyEntry(source.root.get(), id.get(), {&target, u"file", true});
      if (!error) error = Dismount(target);
      const bool failed = disk.writes >= failing;
      EXPECT_EQ(bool(error), failed);
      disk.fails = nullptr;
      to_fat ? fat.Mount() : ext.Mount();
      rio_dir& again = to_fat ? *fat.root : *ext.root;
      const Bytes found = GetFile(again, u"file");
      EXPECT_TRUE(found == fresh || (error && found == old));
      if (!failed) break;
    }
  }
}

TEST(Ext2, AStoredNameThatLooksLikeAPathOpensItsOwnFolder) {
  ExtVolume volume;
  volume.Debug(
      "mkdir a.\nmkdir D:\nwrite /dev/null a./inner\nwrite /dev/null D:/inner\n"
      "write /dev/null outer");
  EXPECT_TRUE(SameTree(GetTree(*volume.root), {{"a./inner", {}}, {"D:/inner", {}}, {"outer", {}}}));
}

// Linux writes names in UTF-8, and a name may hold any byte but the slash and NUL, up to 255 of
// them; a name that is not UTF-8 comes from an older system, in the code page. A name is never
// cut: one that does not fit is refused, and the folder is as it was.
TEST(Ext2, HoldsEveryNameThatLinuxWrites) {
  const std::string longest = std::string(251, 'N') + ".txt";
  const FileTree stored = {{"Отчёт.txt", {1}},
                           {"\x8e\xe2\xe7\xa5\xe2", {2}},  // "Отчет" in code page 866.
                           {longest, {3}},
                           {"system-systemd\\x2dcryptsetup.slice", {4}},
                           {"a<b>|\"*?\t\n:c", {5}},
                           {"g.", {6}},
                           {"g", {7}},
                           {"Ωμέγα 東京 🙂", {8}}};
  ExtVolume volume;
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, stored, {"-b", "1024"});
  volume.Mount();
  FileTree expected = stored;
  expected["Отчет"] = expected.extract("\x8e\xe2\xe7\xa5\xe2").mapped();
  EXPECT_TRUE(SameTree(GetTree(*volume.root), expected));

  for (const auto& [name, content] : expected) {
    PutFile(*volume.root, Processor::String::FromUtf8("new " + name.substr(0, 251)).View(),
            content);
  }
  const std::u16string too_long(252, u'L');
  volume.root->CreateFile(u"new " + too_long, false, 0644);
  EXPECT_TRUE(volume.root->failed_with(FileError::kCreate));
  volume.root->CreateDirectory(u"new " + too_long, 0755);
  EXPECT_TRUE(volume.root->failed_with(FileError::kCreate));
  volume.ExpectClean();

  FileTree both = stored;
  for (const auto& [name, content] : expected) both["new " + name.substr(0, 251)] = content;
  EXPECT_TRUE(SameTree(volume.Tree(), both));
}

// A name that holds a slash or a NUL keeps its file whole under a dot for each such byte, as
// e2fsck renames it, with a number after it where another entry has that name, and never "." or
// "..". Each is named once, with the name that it held.
TEST(Ext2, ANameHoldingASlashOrANulIsKeptUnderOneThatCanBeWritten) {
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB,
                    {{"a.b", {1}}, {"aXb", {2}}, {"Y", {3}}, {"cZd", {4}}, {"eXf", {5}}},
                    {"-b", "1024"});
  // A second name of one file, both names holding a slash: each is renamed and named.
  OutputOf({"debugfs", "-w", "-R", "ln eXf gXh", volume.image});
  OutputOf({"debugfs", "-w", "-R", "sif eXf links_count 2", volume.image});
  const uint64_t block = std::stoull(OutputOf({"debugfs", "-R", "bmap <2> 0", volume.image}));
  const Bytes bytes = ReadFileRange(volume.image, block * 1024, 1024);
  // Each entry by its length and type, a regular file's, before its name.
  for (const auto& [name, at, byte] : {std::tuple{"aXb", 1, '/'},
                                       {"Y", 0, '/'},
                                       {"cZd", 1, '\0'},
                                       {"eXf", 1, '/'},
                                       {"gXh", 1, '/'}}) {
    Bytes pattern{uint8_t(std::strlen(name)), 1};
    pattern.insert(pattern.end(), name, name + std::strlen(name));
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(found, bytes.end()) << name;
    WriteFileRange(volume.image, block * 1024 + (found - bytes.begin()) + 2 + at,
                   Bytes{uint8_t(byte)});
  }
  volume.Mount();
  for (const auto& [name, content] :
       {std::pair{u"a.b", 1}, {u"a.b~1", 2}, {u".~1", 3}, {u"c.d", 4}, {u"e.f", 5}, {u"g.h", 5}}) {
    EXPECT_EQ(GetFile(*volume.root, name), Bytes{uint8_t(content)});
  }
  const auto said = [](const char* stored, const char* code, const char* kept) {
    return std::string("Имя ") + stored +
           " содержит знаки, которых файловая система ext2 в именах не допускает (" + code +
           "): файл сохранен целиком под именем " + kept + ".";
  };
  EXPECT_THAT(NotesOfTheRoot(*volume.root),
              testing::UnorderedElementsAre(
                  std::pair{std::string("[новое имя a.b~1]"), said("a/b", "U+002F", "a.b~1")},
                  std::pair{std::string("[новое имя .~1]"), said("/", "U+002F", ".~1")},
                  std::pair{std::string("[новое имя c.d]"), said("\"c^@d\"", "U+0000", "c.d")},
                  std::pair{std::string("[новое имя e.f]"), said("e/f", "U+002F", "e.f")},
                  std::pair{std::string("[новое имя g.h]"), said("g/h", "U+002F", "g.h")}));
}

// A name with control characters before the place from which its folder's block is damaged may
// hold bytes of that damage: its file is kept whole under it, and named as doubtful. The same name
// in a sound block is the volume's own, kept with no word, as e2fsck keeps it.
TEST(Ext2, AControlCharacterInANameBeforeTheDamageOfItsBlockIsNamed) {
  ExtVolume volume;
  volume.root.reset();
  const std::string doubtful = "a\x0c.txt";
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB,
                    {{doubtful, {1}}, {"z1.txt", {2}}, {"z2.txt", {3}}, {"ok/b\x01.txt", {4}}},
                    {"-b", "1024"});
  const uint64_t block = std::stoull(OutputOf({"debugfs", "-R", "bmap <2> 0", volume.image}));
  Bytes bytes = ReadFileRange(volume.image, block * 1024, 1024);
  // The record after the doubtful name's runs past the block, as random bytes leave it.
  size_t offset = 0;
  bool after = false;
  while (offset + 8 <= bytes.size() && !after) {
    const std::string name(reinterpret_cast<const char*>(&bytes[offset + 8]), bytes[offset + 6]);
    offset += bytes[offset + 4] | bytes[offset + 5] << 8;
    after = name == doubtful;
  }
  ASSERT_TRUE(after);
  ASSERT_LT(offset + 8, bytes.size()) << "the doubtful name's record is the block's last";
  bytes[offset + 4] = 0xFC;
  bytes[offset + 5] = 0x0F;
  WriteFileRange(volume.image, block * 1024, bytes);
  volume.Mount();
  EXPECT_EQ(GetFile(*volume.root, u"a\x0c.txt"), Bytes{1});
  const std::map<std::string, std::string> notes = NotesOfTheRoot(*volume.root);
  EXPECT_THAT(notes, testing::Contains(std::pair{
                         std::string("[имя a\x0c.txt]"),
                         std::string("Имя \"a^L.txt\" содержит управляющие знаки (U+000C) и стоит "
                                     "в блоке папки перед местом, с которого блок поврежден: оно "
                                     "могло быть повреждено вместе с блоком, а файл сохранен "
                                     "целиком под этим именем.")}));
  EXPECT_EQ(std::ranges::count_if(notes,
                                  [](const auto& note) { return note.first.starts_with("[имя "); }),
            1);
  const auto sound = volume.root->OpenDir(u"ok");
  ASSERT_TRUE(sound);
  EXPECT_THAT(NotesOfTheRoot(*sound), testing::IsEmpty());
  EXPECT_EQ(GetFile(*sound, u"b\x01.txt"), Bytes{4});
}

// A name in the code page that reads as another name of its folder is not hidden behind it.
TEST(Ext2, ANameInTheCodePageIsNotHiddenBehindItsTwinInUtf8) {
  ExtVolume volume;
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, {{"Я", {1}}, {"\x9F", {2}}},
                    {"-b", "1024"});
  volume.Mount();
  EXPECT_EQ(GetFile(*volume.root, u"Я"), Bytes{1});
  EXPECT_EQ(GetFile(*volume.root, u"\uF89F"), Bytes{2});
  EXPECT_EQ(ListNames(*volume.root).size(), 3u);  // With lost+found.
}

// A file opened at the entry that a listing stands on is the one that the entry's name stands for
// then, also where the folder changed after the listing came to it; a name gone is not found.
TEST(Ext2, AFileOpenedAtAListedEntryIsTheOneThatItsNameNowNames) {
  ExtVolume volume;
  for (const auto& [name, byte] : {std::pair{u"a", 1}, {u"b", 2}, {u"c", 3}}) {
    PutFile(*volume.root, name, Bytes{static_cast<uint8_t>(byte)});
  }
  const auto content_at = [&](i_dir::iterator& at) {
    const std::unique_ptr<i_file> file = volume.root->OpenFileAt(&at, true);
    if (!file) return std::optional<Bytes>();
    Bytes content(10);
    content.resize(file->Read(content));
    return std::optional(content);
  };
  const std::unique_ptr<i_dir::iterator> at = volume.root->CreateIterator();
  ASSERT_EQ(at->GetName(), u"a");
  EXPECT_EQ(content_at(*at), Bytes{1});
  at->Next();
  ASSERT_EQ(at->GetName(), u"b");
  volume.root->DeleteFile(u"b");
  PutFile(*volume.root, u"b", Bytes{9});
  EXPECT_EQ(content_at(*at), Bytes{9});
  at->Next();
  ASSERT_EQ(at->GetName(), u"c");
  EXPECT_EQ(content_at(*at), Bytes{3});
  volume.root->DeleteFile(u"c");
  EXPECT_EQ(content_at(*at), std::nullopt);
  EXPECT_TRUE(volume.root->failed_with(FileError::kNotFound)) << volume.root->last_error();
  at->Next();
  EXPECT_EQ(at->GetName(), u"lost+found");
  at->Next();
  EXPECT_TRUE(at->at_end());
  volume.ExpectClean();
}

// A folder whose listing failed at a block that could not be read lists whole once it can be:
// its name in the code page too, which its first block holds.
// A block of a folder that cannot be read stands in the listing, ahead of the names, as one entry
// that fails; the names of the other blocks are listed. The next listing reads the disk again.
TEST(Ext2, AFolderThatFailedToBeReadHalfwayListsWholeOnTheNextTry) {
  ExtVolume volume;
  FileTree tree{{"d/A\x9F", {2}}};
  for (int i = 0; i < 40; ++i) tree["d/" + std::string(40, 'a') + std::to_string(i)] = {1};
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
  const std::string blocks = volume.Debug("blocks d");
  std::istringstream numbers(blocks.substr(blocks.find_first_of("0123456789")));
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_TRUE(numbers >> first >> second) << blocks;
  const std::unique_ptr<i_dir> folder = volume.root->OpenDir(u"d");
  bool failing = true;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t sector, uint64_t count) {
    return failing && code == Fdisk::IoCode::kRead && sector < second * 2 + 2 &&
           second * 2 < sector + count;
  };
  const std::vector<std::u16string> partial = ListNames(*folder);
  ASSERT_GT(partial.size(), 1u);
  EXPECT_LT(partial.size(), 41u);
  EXPECT_EQ(partial.front(), u"[блок 2 из 3]");
  const std::unique_ptr<i_dir::iterator> place = folder->CreateIterator();
  EXPECT_EQ(place->GetKind(), EntryKind::kFile);
  EXPECT_TRUE(FailedWith(place->last_error(), FileError::kRead));
  EXPECT_THAT(Utf16ToUtf8(place->last_error().GetText().View()),
              HasSubstr("Блок 2 из 3 папки не удалось прочитать"));
  failing = false;
  const std::vector<std::u16string> names = ListNames(*folder);
  EXPECT_EQ(names.size(), 41u);
  EXPECT_EQ(names.front(), u"A\u042F");  // In the code page, before the others.
}

// One sector of a folder's block that fails loses the entries whose records lie in it alone, and
// one whose name it cuts, which is no whole record: the chain of lengths is taken up again behind
// it, and the entries of the block's other sector and of the other blocks are listed by their
// names, the sector's place ahead of them.
TEST(Ext2, AFailingSectorOfAFolderBlockLosesOnlyTheEntriesInIt) {
  FileTree tree;
  for (int i = 0; i < 40; ++i) tree["d/" + std::string(40, 'a') + std::to_string(i)] = {1};
  for (const uint64_t failed : {0, 1}) {
    SCOPED_TRACE(failed);
    ExtVolume volume;
    volume.root.reset();
    MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
    const std::string blocks = volume.Debug("blocks d");
    const uint64_t block = std::stoull(blocks.substr(blocks.find_first_of("0123456789")));
    // The names whose records lie wholly outside the failing sector, by the chain of lengths, and
    // those of the folder's other blocks.
    const Bytes bytes = ReadFileRange(volume.image, block * 1024, 1024);
    std::set<std::u16string> outside;
    for (const auto& [path, content] : tree) outside.insert(Utf8ToUtf16(path.substr(2)).text);
    for (size_t offset = 0; offset < bytes.size();) {
      const auto entry = LoadRecord<ext2_format::DirectoryEntry>(bytes, offset);
      const size_t end = offset + sizeof(entry) + entry.name_length;
      const std::string name(reinterpret_cast<const char*>(bytes.data()) + offset + sizeof(entry),
                             entry.name_length);
      if (end > failed * 512 && offset < failed * 512 + 512) {
        outside.erase(std::u16string(name.begin(), name.end()));
      }
      offset += entry.record_length;
    }
    ASSERT_LT(outside.size(), tree.size());
    const std::unique_ptr<i_dir> folder = volume.root->OpenDir(u"d");
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t sector, uint64_t count) {
      const uint64_t bad = block * 2 + failed;
      return code == Fdisk::IoCode::kRead && sector <= bad && bad < sector + count;
    };
    const std::vector<std::u16string> names = ListNames(*folder);
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(names.front().starts_with(u"[блок 1 из ")) << Utf16ToUtf8(names.front());
    EXPECT_TRUE(
        names.front().ends_with(u", сектор " + std::u16string(1, u'1' + failed) + u" из 2]"))
        << Utf16ToUtf8(names.front());
    EXPECT_EQ(std::set<std::u16string>(names.begin() + 1, names.end()), outside);
  }
}

// A record whose header begins 4 bytes before a sector that fails reaches into it: the chain is
// taken up behind that sector, where the search for it stood at the header for ever.
TEST(Ext2, ARecordWhoseHeaderReachesIntoAFailingSectorIsLostWithIt) {
  FileTree tree;
  // "." and ".." take 24 bytes, each of these names 44: the twelfth record begins at byte 508.
  for (int i = 10; i < 30; ++i) tree["d/" + std::string(34, 'n') + std::to_string(i)] = {1};
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 8 * kMiB, tree, {"-b", "1024"});
  const std::string blocks = volume.Debug("blocks d");
  const uint64_t block = std::stoull(blocks.substr(blocks.find_first_of("0123456789")));
  const Bytes bytes = ReadFileRange(volume.image, block * 1024, 1024);
  std::set<size_t> starts;
  for (size_t offset = 0; offset < bytes.size();) {
    starts.insert(offset);
    offset += LoadRecord<ext2_format::DirectoryEntry>(bytes, offset).record_length;
  }
  ASSERT_TRUE(starts.contains(508));
  const std::unique_ptr<i_dir> folder = volume.root->OpenDir(u"d");
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t sector, uint64_t count) {
    const uint64_t bad = block * 2 + 1;
    return code == Fdisk::IoCode::kRead && sector <= bad && bad < sector + count;
  };
  const std::vector<std::u16string> names = ListNames(*folder);
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(names.front().ends_with(u", сектор 2 из 2]")) << Utf16ToUtf8(names.front());
  // The eleven records of the block's first sector.
  EXPECT_EQ(names.size(), 12u);
}

// A block of a folder that cannot be read is a lost part of the folder, which holds at least the
// folders that the folder's count of links has and its other blocks do not name; once it reads, its
// folders are named and nothing is lost.
TEST(Ext2, ALostBlockOfAFolderHoldsTheFoldersThatItsLinksCount) {
  ExtVolume volume;
  FileTree tree;
  for (int i = 0; i < 6; ++i) tree["d/" + std::string(40, 'a') + std::to_string(i) + "/x"] = {2};
  for (int i = 0; i < 30; ++i) tree["d/" + std::string(40, 'f') + std::to_string(i)] = {1};
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
  const std::string blocks = volume.Debug("blocks d");
  std::istringstream numbers(blocks.substr(blocks.find_first_of("0123456789")));
  const std::vector<uint64_t> held{std::istream_iterator<uint64_t>(numbers), {}};
  ASSERT_GE(held.size(), 2u) << blocks;
  // The folders come first: the first block holds them, beside "." and "..".
  const std::unique_ptr<i_dir> folder = volume.root->OpenDir(u"d");
  bool failing = true;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t sector, uint64_t count) {
    return failing && code == Fdisk::IoCode::kRead && sector < held[0] * 2 + 2 &&
           held[0] * 2 < sector + count;
  };
  const std::unique_ptr<i_dir::iterator> place = folder->CreateIterator();
  ASSERT_EQ(Utf16ToUtf8(place->GetName()), "[блок 1 из " + std::to_string(held.size()) + "]");
  EXPECT_EQ(place->GetKind(), EntryKind::kFile);
  const ErrorRef error = place->last_error();
  ASSERT_TRUE(FolderPartLossOf(error)) << error;
  EXPECT_EQ(FolderPartLossOf(error)->entries, 6u);
  EXPECT_THAT(Utf16ToUtf8(error.GetText().View()),
              HasSubstr("Папок среди пропущенных записей этой папки, по числу ссылок на нее: 6."));
  failing = false;
  const std::vector<std::u16string> names = ListNames(*folder);
  EXPECT_EQ(names.size(), 36u);
  EXPECT_EQ(std::ranges::count_if(names, [](const auto& name) { return name.starts_with(u"["); }),
            0);
}

// A name that holds a control character is met by the walk by its path as messages show it, between
// quotes, here in the name of the place of its zeros, so that a line that names it neither breaks
// nor moves the terminal's cursor.
TEST(Ext2, AnEntryWhoseNameHoldsAControlCharacterIsMetAsMessagesShowIt) {
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, {{"a\nb\x1b[2J", {1}}},
                    {"-b", "1024"});
  volume.Debug("sif <12> block[0] 9999999");
  std::vector<std::string> met;
  WalkFolders(*volume.root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
    if (error) met.push_back(Utf16ToUtf8(path));
  });
  EXPECT_THAT(met, testing::ElementsAre("D:\\\"[нули в a^Jb^[[2J]\""));
}

// Where a damaged table gives many files one block, each file's note names its lowest others and
// says that there are more.
TEST(Ext2, AFileThatSharesABlockWithManyNamesItsLowestOthers) {
  ExtVolume volume;
  FileTree tree;
  for (int i = 10; i < 30; ++i) tree["f" + std::to_string(i)] = {1};
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
  const std::string bmap = volume.Debug("bmap f10 0");
  const std::string block = std::to_string(std::stoull(bmap.substr(bmap.find('\n') + 1)));
  std::string changes;
  for (int i = 11; i < 30; ++i)
    changes += "sif f" + std::to_string(i) + " block[0] " + block + '\n';
  volume.Debug(changes);
  std::string others;
  for (int i = 11; i < 27; ++i) {
    others +=
        (i > 11 ? ", f" : "f") + std::to_string(i) + " (i-node " + std::to_string(i + 2) + ")";
  }
  std::map<std::string, std::string> notes = NotesOfTheRoot(*volume.root);
  EXPECT_EQ(notes.size(), 20u);
  EXPECT_EQ(notes["[общие блоки f10]"], "Карта блоков файла f10 называет и блоки файлов " + others +
                                            " и другие: их байты принадлежат и им. Байты файла "
                                            "сохранены такими, как прочитаны.");
}

// A volume cut short, whose device ends before its last group, names the files that share a block
// all the same: the pass over the maps reads the inode tables that the device holds, where the
// first one past its end stopped the pass, which was made again, in vain, for each file listed.
TEST(Ext2, FilesThatShareABlockAreNamedOnAVolumeCutShort) {
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, {{"f1", {1}}, {"f2", {2}}},
                    {"-b", "1024"});
  const std::string bmap = volume.Debug("bmap f1 0");
  volume.Debug("sif f2 block[0] " + std::to_string(std::stoull(bmap.substr(bmap.find('\n') + 1))));
  volume.root.reset();
  // The third group of 8,192 blocks begins past the device's end.
  std::filesystem::resize_file(volume.image, 16 * kMiB);
  volume.Mount();
  ASSERT_TRUE(volume.root);
  const std::vector<std::u16string> names = ListNames(*volume.root);
  for (const std::u16string note : {u"[общие блоки f1]", u"[общие блоки f2]"})
    EXPECT_TRUE(std::ranges::find(names, note) != names.end()) << Utf16ToUtf8(note);
}

// An unreadable sector of an inode table fails only the inodes that lie in it: the others of its
// block are listed, opened and backed up as ever, and the block is not tried again for each of
// them. An inode of that block is not changed, as its block is never written put together.
TEST(Ext2, AnUnreadableSectorOfTheInodeTableFailsOnlyTheInodesInIt) {
  const auto wide = [](const std::string& name) {
    return std::u16string(name.begin(), name.end());
  };
  ExtVolume volume;
  FileTree tree;
  for (int number = 0; number < 40; ++number) {
    tree["f" + std::to_string(100 + number)] = RandomContent(100 + number, number);
  }
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "4096", "-I", "256"});
  volume.Mount();
  std::map<std::string, uint64_t> sectors;  // Of each file's inode.
  for (const auto& [name, content] : tree) {
    const uint64_t inode = volume.root->Find(wide(name))->GetFileId();
    const std::string where = volume.Debug("imap <" + std::to_string(inode) + ">");
    std::smatch place;
    ASSERT_TRUE(std::regex_search(where, place, std::regex("block (\\d+), offset 0x([0-9a-f]+)")));
    sectors[name] = (std::stoull(place[1]) * 4096 + std::stoull(place[2], nullptr, 16)) / 512;
  }
  const uint64_t before = FileChecksum(volume.image);

  for (const std::string victim : {"f100", "f109", "f125", "f139"}) {
    SCOPED_TRACE(victim);
    const uint64_t bad = sectors[victim];
    volume.Mount();
    int failed = 0;
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      const bool fails = code == Fdisk::IoCode::kRead && first <= bad && bad < first + count;
      failed += fails;
      return fails;
    };
    const auto lost = [&](const std::string& name) { return sectors[name] == bad; };

    // A listing gives every entry, and those behind a lost one too: only what the lost inodes
    // tell, as their sizes, fails.
    std::vector<std::string> listed;
    std::unique_ptr<i_dir::iterator> at = volume.root->CreateIterator();
    ASSERT_TRUE(at) << volume.root->last_error();
    for (; at->ok(); at->Next()) {
      const std::u16string shown = at->GetName();
      const std::string name(shown.begin(), shown.end());
      if (!tree.contains(name)) continue;
      const uint64_t size = at->GetSize();
      if (lost(name)) {
        EXPECT_TRUE(at->failed_with(FileError::kRead)) << name << " " << at->last_error();
        at->ClearError();
        // Asked again, as on a retry, the inode is read again.
        auto fails = std::exchange(volume.disk->fails, nullptr);
        EXPECT_EQ(at->GetSize(), tree[name].size()) << name;
        volume.disk->fails = std::move(fails);
        continue;
      }
      EXPECT_EQ(size, tree[name].size()) << name;
      listed.push_back(name);
    }
    EXPECT_TRUE(at->at_end()) << at->last_error();
    std::vector<std::string> kept;
    for (const auto& [name, content] : tree) {
      if (!lost(name)) kept.push_back(name);
    }
    EXPECT_EQ(listed, kept);

    for (const auto& [name, content] : tree) {
      const ErrorRef found = ErrorOf([&] {
        const auto at = volume.root->Find(wide(name));
        if (!at) ThrowIfFailed(*volume.root);
        EXPECT_EQ(at->GetSize(), content.size());
      });
      Bytes read;
      const ErrorRef opened = ErrorOf([&] { read = GetFile(*volume.root, wide(name)); });
      Store store;
      const the_identifier id(wide(name));
      const ErrorRef backed_up = BackupEntry(volume.root.get(), &id, {&store, nullptr, {}});
      for (const ErrorRef& error : {found, opened, backed_up}) {
        EXPECT_TRUE(lost(name) ? FailedWith(error, FileError::kRead) : Succeeded(error))
            << name << " " << error;
      }
      if (lost(name)) continue;
      EXPECT_TRUE(read == content) << name;
      const auto data = std::ranges::find(store.streams, BackupStreamKind::kData,
                                          &std::pair<BackupStreamKind, Bytes>::first);
      EXPECT_TRUE(data != store.streams.end() && data->second == content) << name;
    }
    // The block once, then the lost inodes' own sector: never once for each inode of the block.
    EXPECT_LE(failed, 12);

    // A change to an inode of the block is refused.
    const std::string neighbour = victim == "f100" ? "f101" : "f100";
    ASSERT_FALSE(lost(neighbour));
    volume.root->SetMode(wide(neighbour), 0600);
    EXPECT_TRUE(volume.root->failed_with(FileError::kRead)) << volume.root->last_error();
    volume.disk->fails = nullptr;
    volume.root.reset();
    EXPECT_EQ(FileChecksum(volume.image), before);
  }
}

// A folder whose name only quotes can show, as it holds quotes or a control character, stands in
// the drive's paths as messages show it, and such a path leads back to that very folder: where it
// is browsed, where it or a file in it is picked for a backup, and where a restore writes into it.
// Its twin without the quotes is another folder.
TEST(Ext2, AFolderWhoseNameHoldsQuotesIsReachedByThePathThatShowsIt) {
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB,
                    {{"\"x\"/f", {1}}, {"x/g", {2}}, {"tab\tdir/\"q\"/h", {3}}}, {"-b", "1024"});
  volume.Mount();
  struct Drive : MountManager::DriveHandler {
    explicit Drive(rio_dir& root) : root(root) {}
    std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
      return root.OpenDir(path == u"/" ? u"." : path.substr(1));
    }
    EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
    ErrorRef Dismount() override { return support::Dismount(root); }
    rio_dir& root;
  };
  MountManager manager;
  manager.SetHandler(u'C', std::make_shared<Drive>(*volume.root));
  rio_dir& root = manager.GetRoot();

  // Browsed from the drive's listing.
  const auto drive = root.OpenDir(u"C:");
  ASSERT_TRUE(drive);
  std::unique_ptr<rio_dir> quoted;
  std::unique_ptr<rio_dir> tab;
  for (auto at = drive->CreateIterator(); at && at->ok(); at->Next()) {
    if (at->GetName() == u"\"x\"") quoted = drive->OpenDirAt(at.get());
    if (at->GetName() == u"tab\tdir") tab = drive->OpenDirAt(at.get());
  }
  ASSERT_TRUE(quoted && tab);
  EXPECT_EQ(quoted->GetPath(), u"C:\\\"\"\"x\"\"\"\\");
  EXPECT_EQ(tab->GetPath(), u"C:\\\"tab^Idir\"\\");
  EXPECT_EQ(ListNames(*quoted), std::vector<std::u16string>{u"f"});
  const auto inner = tab->OpenDirAt(tab->Find(u"\"\"\"q\"\"\"").get());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->GetPath(), u"C:\\\"tab^Idir\"\\\"\"\"q\"\"\"\\");

  // Picked by those paths, each folder and file is found as a backup's selection finds it: by its
  // parent and its name there.
  const struct {
    std::u16string path;
    std::u16string name;
    Bytes content;  // Of the file; empty for a folder, of which `name` names the one file.
  } kPicked[] = {
      {u"C:\\\"\"\"x\"\"\"", u"\"x\"", {}},
      {JoinName(quoted->GetPath(), u"f"), u"f", {1}},
      {u"C:\\x\\g", u"g", {2}},
      {JoinName(inner->GetPath(), u"h"), u"h", {3}},
      {u"C:\\\"tab^Idir\"\\\"\"\"q\"\"\"", u"\"q\"", {}},
  };
  for (const auto& [path, name, content] : kPicked) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    std::u16string_view leaf = path;
    const auto parent = root.OpenParentDir(leaf);
    ASSERT_TRUE(parent);
    const auto found = parent->Find(leaf);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetName(), name);
    if (content.empty()) {
      const auto folder = root.OpenDir(path);
      ASSERT_TRUE(folder);
      EXPECT_EQ(folder->GetPath(), path + u'\\');
      EXPECT_EQ(ListNames(*folder).size(), 1u);
    } else {
      EXPECT_EQ(GetFile(root, path), content);
    }
  }

  // Ending with a separator, such a path is itself the folder that holds what follows, as typed
  // paths are completed.
  for (const std::u16string& path : {quoted->GetPath(), inner->GetPath()}) {
    std::u16string_view rest = path;
    const auto parent = root.OpenParentDir(rest);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->GetPath(), path);
    EXPECT_TRUE(rest.empty());
  }

  // Restored into by those paths.
  PutFile(root, JoinName(quoted->GetPath(), u"new"), Bytes{4});
  root.CreateDirectory(u"C:\\\"\"\"y\"\"\"");
  PutFile(root, u"C:\\\"\"\"y\"\"\"\\z", Bytes{5});
  ASSERT_TRUE(root.ok()) << root.last_error();
  EXPECT_TRUE(Succeeded(support::Dismount(root)));
  volume.ExpectClean();
  EXPECT_TRUE(SameTree(volume.Tree(), {{"\"x\"/f", {1}},
                                       {"\"x\"/new", {4}},
                                       {"x/g", {2}},
                                       {"tab\tdir/\"q\"/h", {3}},
                                       {"\"y\"/z", {5}}}));
}

TEST(Ext2, ChangesHashedDirectoriesAndReusesAbandonedInodes) {
  ExtVolume volume({"-b", "1024", "-I", "256"});
  FileTree tree;
  for (int i = 0; i < 200; ++i) tree["d/file number " + std::to_string(i)] = RandomContent(2000, i);
  volume.root.reset();
  AddFiles(volume.image, VolumeType::kExt2, tree);
  RunCommand({"e2fsck", "-fyD", volume.image});
  ASSERT_THAT(volume.Debug("rm \"d/file number 0\"\nstat d"), HasSubstr("Flags: 0x1000"));
  tree.erase("d/file number 0");
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));

  PutFile(*volume.root, u"d/new", tree["d/new"] = RandomContent(10, 1));
  volume.root->CreateDirectory(u"outer");
  volume.root->MoveDirectory(u"d", u"outer/d");
  volume.ExpectClean();
  EXPECT_TRUE(SameTree(GetTree(*volume.root->OpenDir(u"outer")), tree));
}

// A folder of thousands of names linked, unlinked and renamed in mixed order lists them in the
// order of their code units, finds each of them and none other, and satisfies e2fsck, before and
// after it is read again from the volume.
TEST(Ext2, AFolderOfManyNamesChangedInMixedOrderStaysSound) {
  ExtVolume volume({"-b", "1024", "-N", "8192"});
  volume.root->CreateDirectory(u"many");
  std::set<std::u16string> names;
  const auto name_for = [](uint32_t n) {
    const std::string digits = std::to_string(n);
    const std::u16string number(digits.begin(), digits.end());
    return (n % 2 ? u"\u0444\u0430\u0439\u043B " : u"file ") + number;
  };
  std::vector<uint32_t> numbers(3000);
  std::iota(numbers.begin(), numbers.end(), 0);
  std::ranges::shuffle(numbers, std::mt19937(1));
  for (const uint32_t n : numbers) {
    PutFile(*volume.root, u"many/" + name_for(n), {});
    names.insert(name_for(n));
  }
  for (const uint32_t n : numbers) {
    if (n % 3 == 0) {
      volume.root->DeleteFile(u"many/" + name_for(n));
      names.erase(name_for(n));
    } else if (n % 7 == 0) {
      volume.root->MoveDirectory(u"many/" + name_for(n), u"many/" + name_for(n + 5000));
      names.erase(name_for(n));
      names.insert(name_for(n + 5000));
    }
  }
  for (uint32_t n = 9000; n > 8000; --n) {
    PutFile(*volume.root, u"many/" + name_for(n), {});
    names.insert(name_for(n));
  }
  const std::vector<std::u16string> expected(names.begin(), names.end());
  const auto expect_names = [&] {
    const std::unique_ptr<i_dir> many = volume.root->OpenDir(u"many");
    ASSERT_TRUE(many);
    EXPECT_EQ(ListNames(*many), expected);
    for (uint32_t n = 0; n < 9000; n += 13) {
      const std::unique_ptr<i_dir::iterator> found = many->Find(name_for(n));
      EXPECT_EQ(found && found->ok(), names.contains(name_for(n))) << n;
    }
  };
  expect_names();
  volume.ExpectClean();
  volume.Mount();
  expect_names();
}

TEST(Ext2, EqualAttributeImagesShareABlock) {
  ExtVolume volume;
  for (const char16_t* name : {u"model", u"a", u"b"}) PutFile(*volume.root, name, {});
  volume.Debug("ea_set model user.colour blue");
  GetSecurityRequest image;
  volume.root->Find(u"model")->QueryExtension(image);

  const uint64_t free = volume.root->GetSpaceInfo().free;
  for (const char16_t* name : {u"a", u"b", u"b"}) {
    SetSecurityRequest request;
    request.name = name;
    request.data = image.data;
    volume.root->QueryExtension(request);
  }
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free - 1024);
  volume.root->DeleteFile(u"a");
  volume.ExpectClean();
  EXPECT_THAT(volume.Debug("ea_list b"), HasSubstr("blue"));
}

// The attributes of a backup become one block of them, hashed as the checker wants them, without
// those that it cannot hold; a malformed row is damage, and changes nothing.
TEST(Ext2, ExtendedAttributesOfABackupTakeOneBlockWithoutWhatItCannotHold) {
  ExtVolume volume;
  PutFile(*volume.root, u"file", {});
  const auto attribute = [](std::string_view name, size_t size) {
    Bytes row = {1, uint8_t(name.size()), 0, 0, uint8_t(size), uint8_t(size >> 8), 0, 0};
    row.insert(row.end(), name.begin(), name.end());
    row.resize(row.size() + size, 'v');
    return row;
  };
  std::vector<std::string> left_out;
  const auto set = [&](const std::vector<Bytes>& rows) {
    Bytes attributes;
    for (const Bytes& row : rows) attributes.insert(attributes.end(), row.begin(), row.end());
    SetExtendedAttributesRequest request;
    request.name = u"file";
    request.attributes = attributes;
    volume.root->QueryExtension(request);
    left_out = request.left_out;
    return volume.root->last_error();
  };
  // One that the block cannot hold beside the others is left out alone, and named.
  EXPECT_TRUE(Succeeded(set(
      {attribute("zeta", 10), attribute("big", 1000), attribute("alpha", 3), attribute("b", 0)})));
  EXPECT_EQ(left_out, std::vector<std::string>{"user.big"});
  EXPECT_TRUE(FailedWith(set({Bytes{1, 5, 0, 0, 0, 0, 0, 0, 'a'}}), FileError::kDamaged));
  volume.ExpectClean();
  const std::string listing = volume.Debug("ea_list file");
  for (const char* shown : {"user.b (0)", "user.alpha (3) = \"vvv\"", "user.zeta (10)"}) {
    EXPECT_THAT(listing, HasSubstr(shown));
  }
}

// A block of attributes on the medium that one more inode comes to share counts it there before the
// inode names it: a write-back that stops anywhere leaves the count too large at worst, never too
// small, which would let the block be freed under an inode that still names it.
TEST(Ext2, AStoppedWriteBackNeverCountsASharedAttributeBlockShort) {
  for (uint64_t failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    ExtVolume volume;
    for (const char16_t* name : {u"model", u"a", u"b"}) PutFile(*volume.root, name, {});
    volume.Debug("ea_set model user.colour blue");
    GetSecurityRequest image;
    volume.root->Find(u"model")->QueryExtension(image);
    const auto share = [&](const char16_t* name) {
      SetSecurityRequest request;
      request.name = name;
      request.data = image.data;
      volume.root->QueryExtension(request);
    };
    share(u"a");
    ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
    volume.disk->writes = 0;
    volume.disk->fails = [&](Fdisk::IoCode code, auto...) {
      return code == Fdisk::IoCode::kWrite && volume.disk->writes >= failing;
    };
    share(u"b");
    const bool failed = !Succeeded(Dismount(*volume.root));
    volume.root.reset();
    const std::string report = RunCommand({"e2fsck", "-fn", volume.image}).out;
    const std::regex count(R"(reference count (\d+), should be (\d+))");
    for (auto found = std::sregex_iterator(report.begin(), report.end(), count);
         found != std::sregex_iterator(); ++found) {
      EXPECT_GT(std::stoul((*found)[1]), std::stoul((*found)[2])) << report;
    }
    if (!failed) break;
  }
}

TEST(Ext2, AFullVolumeLosesNothing) {
  ExtVolume volume({"-b", "1024"}, 2 * kMiB);
  rio_dir& root = *volume.root;
  const std::u16string long_name(250, u'n');
  root.CreateDirectory(u"full");
  for (const char16_t last : {u'1', u'2', u'3'}) PutFile(root, u"full/" + long_name + last, {});
  PutFile(root, u"kept", TextBytes("data"));

  const Bytes data = RandomContent(3 * kMiB, 1);
  const size_t written = root.CreateFile(u"large", false)->Write(data);
  EXPECT_TRUE(std::ranges::equal(GetFile(root, u"large"), ConstByteSpan(data).first(written)));
  EXPECT_EQ(root.GetSpaceInfo().free, 0u);

  root.MoveDirectory(u"kept", u"full/" + long_name);
  EXPECT_TRUE(FailedWith(root.last_error(), FileError::kRename));
  root.CreateDirectory(u"another");
  EXPECT_TRUE(FailedWith(root.last_error(), FileError::kDiskFull));
  root.MoveDirectory(u"kept", u"large");
  EXPECT_TRUE(FailedWith(root.last_error(), FileError::kAlreadyExists));
  EXPECT_FALSE(root.CreateFile(std::u16string(256, u'n'), false));  // One byte too long.
  EXPECT_TRUE(FailedWith(root.last_error(), FileError::kCreate));
  EXPECT_EQ(BytesAsText(GetFile(root, u"kept")), "data");
  volume.ExpectClean();
}

// The blocks that a cut gives up wait for a write-out that stores it, which a change that finds no
// other free block makes before it takes them.
TEST(Ext2, AFullVolumeTakesTheBlocksThatACutGaveUp) {
  ExtVolume volume({"-b", "1024"}, 2 * kMiB);
  rio_dir& root = *volume.root;
  const Bytes data = RandomContent(3 * kMiB, 1);
  const size_t written = root.CreateFile(u"large", false)->Write(data);
  ASSERT_EQ(root.GetSpaceInfo().free, 0u);
  root.OpenFileReadWrite(u"large", false)->SetSize(0);
  EXPECT_GT(root.GetSpaceInfo().free, written);
  root.CreateDirectory(u"folder");
  EXPECT_TRUE(Succeeded(root.last_error()));
  const Bytes fresh = RandomContent(written - 16 * kKiB, 2);
  PutFile(root, u"folder/fresh", fresh);
  EXPECT_TRUE(GetFile(root, u"folder/fresh") == fresh);
  volume.ExpectClean();
}

// A volume that takes many new files between two write-outs of its own, as a restore of a large
// tree does, stores the earlier ones in use as it goes, and keeps a bounded record of those that
// wait. A copy of the medium taken before the dismount names deleted inodes only for files whose
// records in use the cache has not written yet, which e2fsck -p clears unasked, and holds the rest
// whole: most of the files, where it held none of them.
TEST(Ext2, ManyNewFilesAreStoredInUseBeforeTheDismount) {
  constexpr size_t kFiles = parter_ext2::ext2Super::kMostAwaitingNames + 50;
  ExtVolume volume({"-b", "1024", "-N", std::to_string(kFiles + 100)}, 32 * kMiB);
  volume.root->CreateDirectory(u"d");
  FileTree files;
  for (size_t number = 0; number < kFiles; ++number) {
    const std::string name = "d/f" + std::to_string(number);
    files[name] = RandomContent(number % 300, number);
    PutFile(*volume.root, std::u16string(name.begin(), name.end()), files[name]);
  }
  const Path copy = volume.scratch / "before-dismount.img";
  std::filesystem::copy_file(volume.image, copy);
  volume.ExpectClean();
  EXPECT_EQ(ExtractTree(volume.image, VolumeType::kExt2), files);

  const CommandResult found = RunCommand({"e2fsck", "-fn", copy});
  EXPECT_EQ(RunCommand({"e2fsck", "-fp", copy}).status & 4, 0) << found.out.substr(0, 2000);
  const FileTree kept = ExtractTree(copy, VolumeType::kExt2);
  EXPECT_GT(kept.size(), kFiles / 2);
  for (const auto& [name, content] : kept) {
    EXPECT_TRUE(files.contains(name) && files.at(name) == content) << name;
  }
}

TEST(Ext2, AFailedWriteIsNeverASuccess) {
  for (uint64_t failing = 1;; ++failing) {
    ExtVolume volume;
    volume.disk->fails = [&](Fdisk::IoCode code, auto...) {
      return code == Fdisk::IoCode::kWrite && volume.disk->writes == failing;
    };
    ErrorRef error = ErrorOf([&] { PutFile(*volume.root, u"file", RandomContent(300'000, 1)); });
    if (!error) error = Dismount(*volume.root);
    EXPECT_EQ(bool(error), volume.disk->writes >= failing) << failing;
    volume.disk->fails = nullptr;
    if (!error) break;
  }
}

// Under the sanitizers, which make each run several times slower, every third write takes its turn.
constexpr uint64_t kDeletionStride = support::SweepStride(3);

// The inodes that e2fsck's "Inode bitmap differences" line gives as in use in the bitmap and used
// by nothing: "-13", "-(13--15)".
std::set<uint64_t> InodesHeldByTheBitmap(const std::string& report) {
  std::set<uint64_t> held;
  const size_t line = report.find("Inode bitmap differences:");
  if (line == report.npos) return held;
  const std::string differences = report.substr(line, report.find('\n', line) - line);
  static const std::regex kHeld(R"(-\(?(\d+)(?:--(\d+))?)");
  for (auto match = std::sregex_iterator(differences.begin(), differences.end(), kHeld);
       match != std::sregex_iterator(); ++match) {
    const uint64_t first = std::stoull((*match)[1]);
    const uint64_t last = (*match)[2].matched ? std::stoull((*match)[2]) : first;
    for (uint64_t inode = first; inode <= last; ++inode) held.insert(inode);
  }
  return held;
}

// What e2fsck finds that a stopped write-back must not leave: blocks or inodes in use that the
// bitmaps give as free, entries on inodes that the bitmap gives as free, blocks claimed twice.
// Space taken but used by nothing (and the totals that count it) may stay behind, and so may an
// entry on an inode marked deleted that the bitmap still holds: nothing can take that inode before
// e2fsck clears the entry.
std::string ReferencesToFreeSpace(const Path& image) {
  const std::string output = RunCommand({"e2fsck", "-fn", image}).out;
  const std::set<uint64_t> held = InodesHeldByTheBitmap(output);
  static const std::regex kDeletedEntry(R"(has deleted/unused inode (\d+))");
  std::istringstream report(output);
  std::string found;
  for (std::string line; std::getline(report, line);) {
    const bool bitmap = line.find("bitmap differences") != line.npos;
    std::smatch entry;
    const bool on_free_inode =
        std::regex_search(line, entry, kDeletedEntry) && !held.contains(std::stoull(entry[1]));
    if ((bitmap && line.find('+') != line.npos) || on_free_inode ||
        line.find("ultiply-claimed") != line.npos || line.find("shared with") != line.npos) {
      found += line + '\n';
    }
  }
  return found;
}

// Whichever write fails, and from there on, while deleting a folder with its files and a file with
// indirect blocks and dismounting: nothing left in use names a block or inode that the bitmaps give
// as free, and every file that stays reads whole.
TEST(Ext2, AFailedFlushOfDeletionsLeavesNothingOnFreeBlocks) {
  for (const VolumeType type : {VolumeType::kExt2, VolumeType::kExt3}) {
    SCOPED_TRACE(static_cast<int>(type));
    const ScratchDir scratch;
    const Path image = scratch / "volume.img";
    MakeVolume(image, type, 8 * kMiB, DeletionSweepTree(), {"-b", "1024"});
    SweepFailedDeletions(
        image, type,
        [](FileDisk& disk) {
          const auto driver = CreateExt2Driver(disk, 0, disk.sector_count());
          return MountedRoot{driver, driver ? driver->GetRoot() : nullptr};
        },
        ReferencesToFreeSpace, kDeletionStride);
  }
}

TEST(Ext2, LeavesAloneWhatItDoesNotUnderstand) {
  const struct {
    const char* change;
    std::optional<FileError> on_create;  // None: the volume is not mounted.
  } cases[] = {
      {"feature extent"},
      // Without a journal there is nothing to replay: read as it stands.
      {"feature needs_recovery", FileError::kReadOnly},
      {"ssv state 0", FileError::kReadOnly},
      // A primary superblock or descriptors that are damaged where their copies are sound: read
      // through those, and never written.
      {"ssv inodes_per_group 0", FileError::kReadOnly},
      {"ssv inodes_count 14", FileError::kReadOnly},
      {"ssv first_ino 3000000", FileError::kReadOnly},
      {"ssv first_data_block 0", FileError::kReadOnly},
      {"set_bg 0 inode_bitmap 5000000", FileError::kReadOnly},
      // Over the room kept behind the descriptors, as e2fsck too takes such descriptors for
      // damaged.
      {"set_bg 0 block_bitmap 3", FileError::kReadOnly},
      {"freeb 1", FileError::kDamaged},
      {"feature uninit_bg", FileError::kReadOnly},
      {"zap_block -f / -o 4 -l 2 0", FileError::kDamaged},
      {"sif <2> size 1000", FileError::kDamaged},
  };
  for (const auto& [change, on_create] : cases) {
    SCOPED_TRACE(change);
    ExtVolume volume;
    volume.Debug(change);
    const uint64_t checksum = FileChecksum(volume.image);
    EXPECT_EQ(volume.root != nullptr, on_create.has_value());
    if (!volume.root) continue;
    if (on_create) {
      EXPECT_FALSE(volume.root->CreateFile(u"new", false));
      EXPECT_TRUE(FailedWith(volume.root->last_error(), *on_create));
      // Every change is refused alike: the volume says why, and no entry is to blame.
      if (*on_create == FileError::kReadOnly) {
        EXPECT_TRUE(FailedWith(volume.root->last_error().Cause(), VolumeError::kRefusesChanges));
      }
    }
    volume.root.reset();
    EXPECT_EQ(FileChecksum(volume.image), checksum);
  }
}

// A volume whose journal cannot be read says so at every folder, as it may lack the changes that
// the journal holds; one flagged so whose journal holds nothing to replay reads as it stands, names
// that once at its root, and changes nothing; one that was not cleanly unmounted reads as it is and
// refuses changes until it is checked.
TEST(Ext2, AnUncleanVolumeSaysWhyItReadsNothingOrChangesNothing) {
  ExtVolume pending({"-b", "1024"}, 24 * kMiB, VolumeType::kExt3);
  const Bytes content = RandomContent(3000, 2);
  PutFile(*pending.root, u"kept", content);
  pending.root.reset();
  const ScratchDir scratch;
  const Path block = scratch / "journalled";
  WriteFile(block, Bytes(kKiB, 0x4A));
  pending.Debug("jo\njw -b 3000 " + block.string() + "\njc");
  pending.Debug("zap_block -f <8> -o 0 -l 4 -p 0x55 0");
  EXPECT_TRUE(pending.root->Find(u"kept") == nullptr);
  EXPECT_THAT(Processor::String(pending.root->last_error().GetText()).ToUtf8(),
              HasSubstr("Журнал тома ext3 не воспроизведен"));

  const struct {
    const char* name;
    VolumeType type;
    const char* change;
  } nothing_to_replay[] = {
      {"empty journal", VolumeType::kExt3, "feature needs_recovery"},
      // Begun and never committed: the checker replays none of it.
      {"uncommitted transaction", VolumeType::kExt3, "jo\njw -b 3000 "},
      {"no journal", VolumeType::kExt2, "feature needs_recovery"},
  };
  for (const auto& [name, type, change] : nothing_to_replay) {
    SCOPED_TRACE(name);
    ExtVolume flagged({"-b", "1024"}, 24 * kMiB, type);
    PutFile(*flagged.root, u"kept", content);
    flagged.root.reset();
    std::string requests = change;
    if (requests.ends_with(' ')) requests += block.string() + "\nfeature needs_recovery";
    flagged.Debug(requests);
    ASSERT_TRUE(flagged.root);
    const uint64_t checksum = FileChecksum(flagged.image);
    EXPECT_EQ(GetFile(*flagged.root, u"kept"), content);
    EXPECT_THAT(ListNames(*flagged.root), Contains(std::u16string(u"[журнал тома]")));
    EXPECT_TRUE(RefusesChangesSaying(*flagged.root, "помечен как требующий восстановления"));
    flagged.root.reset();
    EXPECT_EQ(FileChecksum(flagged.image), checksum);
  }

  ExtVolume unclean;
  PutFile(*unclean.root, u"kept", content);
  unclean.root.reset();
  unclean.Debug("ssv state 0");
  EXPECT_EQ(GetFile(*unclean.root, u"kept"), content);
  EXPECT_TRUE(RefusesChangesSaying(*unclean.root, "не был правильно отключен"));
}

TEST(Ext2, RandomDamageGivesErrorsButNoCrash) {
  ExtVolume made({"-b", "1024", "-N", "64"}, 1 * kMiB);
  made.root.reset();
  AddFiles(made.image, VolumeType::kExt2, SeededTree(8, 20, 30000));
  const Bytes image = ReadFile(made.image);
  std::mt19937 random(9);
  int damage_found = 0;
  for (int round = 0; round < 120; ++round) {
    // Mostly the superblock, the descriptors, the bitmaps and the inodes; at times also folders.
    MemoryDisk disk(image);
    for (int i = 0; i < 30; ++i) {
      disk.bytes[kKiB + random() % (i % 4 ? 24 * kKiB : 3 * kKiB)] = random();
    }
    const auto driver = CreateExt2Driver(disk, 0, disk.sector_count());
    if (!driver) continue;
    const auto root = driver->GetRoot();
    FileTree tree;
    damage_found += ErrorOf([&] { tree = GetTree(*root); }).Is(FileError::kDamaged);
    damage_found += ErrorOf([&] {
                      ChangeTreeAtRandom(*root, tree, round, 20, 5000, false);
                    }).Is(FileError::kDamaged);
  }
  EXPECT_GT(damage_found, 0);
}

// Each change meets damage of its own before it has touched anything, and so stores nothing.
TEST(Ext2, AChangeThatMeetsDamageStoresNothing) {
  const std::function<void(rio_dir&, const std::u16string&)> changes[] = {
      [](rio_dir& root, auto&) { root.CreateFile(u"new", false); },
      [](rio_dir& root, auto&) { root.CreateDirectory(u"new"); },
      [](rio_dir& root, auto&) { root.CreateSymlink(u"new", std::u16string(300, u's')); },
      [](rio_dir& root, auto& path) { root.DeleteFile(path); },
      [](rio_dir& root, auto& path) { root.MoveDirectory(path, u"new"); },
      [](rio_dir& root, auto& path) { root.CreateHardLink(u"new", path); },
      [](rio_dir& root, auto& path) {
        if (const auto file = root.OpenFileReadWrite(path, false)) file->SetSize(10);
      },
  };
  const FileTree seeded = SeededTree(8, 20, 30000);
  for (const char* revision : {"1", "0"}) {
    SCOPED_TRACE(revision);
    ExtVolume made({"-b", "1024", "-N", "64", "-r", revision}, 1 * kMiB);
    made.root.reset();
    AddFiles(made.image, VolumeType::kExt2, seeded);
    const Bytes image = ReadFile(made.image);
    std::mt19937 random(9);
    int damage_found = 0;
    for (int round = 0; round < 700; ++round) {
      MemoryDisk disk(image);
      for (int i = 0; i < 10; ++i) {
        disk.bytes[kKiB + random() % (i % 4 ? 24 * kKiB : 3 * kKiB)] = random();
      }
      const Bytes damaged = disk.bytes;
      ErrorRef error;
      {
        const auto driver = CreateExt2Driver(disk, 0, disk.sector_count());
        if (!driver) continue;
        const auto root = driver->GetRoot();
        const std::string path = std::next(seeded.begin(), round % seeded.size())->first;
        changes[round % std::size(changes)](*root, {path.begin(), path.end()});
        error = root->last_error();
      }
      if (!error.Is(FileError::kDamaged)) continue;
      ++damage_found;
      EXPECT_TRUE(disk.bytes == damaged) << round;
    }
    EXPECT_GT(damage_found, 10);
  }
}

}  // namespace

namespace {

// The first number behind `label` in debugfs's output.
std::string NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == text.npos) return "missing " + label;
  return text.substr(at + label.size(),
                     text.find_first_not_of("0123456789", at + label.size()) - (at + label.size()));
}

// A volume flagged as waiting for its journal, whose log holds committed transactions, reads as
// e2fsck's replay leaves it: each block from its newest committed copy, a revoked one from its own
// place, none from a transaction whose sequence or sum breaks the log, nor after it. The note at
// the root counts the transactions; the volume is changed in nothing.
TEST(Ext2, AVolumeWaitingForItsJournalReadsAsItsReplayLeavesIt) {
  const ScratchDir scratch;
  const Bytes old_bytes = RandomContent(3 * kKiB, 5);
  Bytes magic = RandomContent(kKiB, 8);
  StoreRecord<be32>(magic, 0, 0xC03B3998);  // the log's own, which it keeps escaped
  const std::map<std::string, Bytes> copies = {
      {"x", RandomContent(kKiB, 6)}, {"y", RandomContent(kKiB, 7)}, {"m", magic}};
  for (const auto& [name, bytes] : copies) WriteFile(scratch / name, bytes);
  const struct {
    const char* name;
    std::string log;    // "@" stands for the file's second block, "%" for the scratch folder
    const char* after;  // what breaks the log once it is written
    const char* read;   // the copy that the block reads as; "" for its own bytes
    int transactions;
  } cases[] = {
      {"one transaction", "jo\njw -b @ %/x\njc", "", "x", 1},
      {"the newer copy", "jo\njw -b @ %/x\njc\njo\njw -b @ %/y\njc", "", "y", 2},
      {"revoked later", "jo\njw -b @ %/x\njc\njo\njw -r @\njc", "", "", 2},
      {"written after its revocation", "jo\njw -b @ %/x\njc\njo\njw -r @\njc\njo\njw -b @ %/y\njc",
       "", "y", 3},
      {"escaped", "jo\njw -b @ %/m\njc", "", "m", 1},
      {"sequence broken", "jo\njw -b @ %/x\njc\njo\njw -b @ %/y\njc",
       "zap_block -f <8> -o 8 -l 4 -p 0x55 4", "x", 1},
      {"summed", "jo -c\njw -b @ %/x\njc\njo\njw -b @ %/y\njc", "", "y", 2},
      {"sum wrong", "jo -c\njw -b @ %/x\njc\njo\njw -b @ %/y\njc",
       "zap_block -f <8> -o 100 -l 1 -p 0x55 5", "x", 1},
  };
  for (const auto& [name, log, after, read, transactions] : cases) {
    SCOPED_TRACE(name);
    ExtVolume volume({"-b", "1024"}, 8 * kMiB, VolumeType::kExt3);
    PutFile(*volume.root, u"kept", old_bytes);
    const std::string block = NumberAfter(volume.Debug("bmap kept 1"), "bmap kept 1\n");
    std::string requests = std::regex_replace(log, std::regex("@"), block);
    requests = std::regex_replace(requests, std::regex("%"), scratch.path().string());
    volume.Debug(requests);
    if (*after != 0) volume.Debug(after);
    ASSERT_TRUE(volume.root);
    const uint64_t checksum = FileChecksum(volume.image);

    Bytes expected = old_bytes;
    if (*read != 0) std::ranges::copy(copies.at(read), expected.begin() + kKiB);
    EXPECT_EQ(GetFile(*volume.root, u"kept"), expected);
    EXPECT_THAT(NotesOfTheRoot(*volume.root)["[журнал тома]"],
                HasSubstr("(транзакций: " + std::to_string(transactions) + ")"));
    EXPECT_TRUE(RefusesChangesSaying(*volume.root, "помечен как требующий восстановления"));
    volume.root.reset();
    EXPECT_EQ(FileChecksum(volume.image), checksum);

    // The checker's replay, on a copy, is the judge.
    const Path replayed = scratch / "replayed";
    std::filesystem::copy_file(volume.image, replayed,
                               std::filesystem::copy_options::overwrite_existing);
    RunCommand({"e2fsck", "-fy", replayed});
    EXPECT_TRUE(CommandSucceeds({"e2fsck", "-fn", replayed}));
    EXPECT_EQ(ExtractTree(replayed, VolumeType::kExt3).at("kept"), expected);
  }
}

// As e2fsck clears such a root and links what it held into lost+found, its files and folders are
// found by their inodes; the volume is the checker's to mend, and is changed in nothing.
TEST(Ext2, AVolumeWhoseRootIsNoFolderGivesItsFilesByTheirInodesAndIsChangedInNothing) {
  for (const char* damage : {"sif <2> mode 0100644", "clri <2>"}) {
    SCOPED_TRACE(damage);
    ExtVolume made;
    made.root->CreateDirectory(u"d");
    PutFile(*made.root, u"d/a.bin", RandomContent(3000, 1));
    PutFile(*made.root, u"top.bin", RandomContent(5000, 2));
    const std::string d = NumberAfter(made.Debug("stat d"), "Inode: ");
    const std::string top = NumberAfter(made.Debug("stat top.bin"), "Inode: ");
    made.Debug(damage);
    made.root.reset();
    MemoryDisk disk(ReadFile(made.image));
    const Bytes stored = disk.bytes;
    {
      const auto driver = CreateExt2Driver(disk, 0, disk.sector_count());
      ASSERT_TRUE(driver);
      const auto root = driver->GetRoot();
      const std::u16string found = u"[найденные файлы и папки]/#";
      EXPECT_EQ(GetFile(*root, found + std::u16string(top.begin(), top.end())),
                RandomContent(5000, 2));
      const std::u16string kept = found + std::u16string(d.begin(), d.end());
      EXPECT_EQ(GetFile(*root, kept + u"/a.bin"), RandomContent(3000, 1));
      EXPECT_TRUE(RefusesChangesSaying(*root, "e2fsck -fy создает ее заново"));
      EXPECT_FALSE(root->CreateFile(kept + u"/new", false));
      root->CreateDirectory(kept + u"/new");
      EXPECT_TRUE(root->last_error().Is(FileError::kReadOnly)) << root->last_error();
    }
    EXPECT_TRUE(disk.bytes == stored);
  }
}

// Every file that a walk keeps, passing over the places that fail, each once by its path.
void KeptFiles(i_dir& directory, const std::string& prefix, FileTree& tree) {
  const auto at = directory.CreateIterator();
  ASSERT_TRUE(at) << directory.last_error();
  for (; !at->at_end(); at->Next()) {
    const std::string path = prefix + Utf16ToUtf8(at->GetName());
    const EntryKind kind = at->GetKind();
    if (!at->ok()) {
      at->ClearError();
      continue;
    }
    if (IsDirectory(kind)) {
      const auto child = directory.OpenDirAt(at.get());
      if (child) KeptFiles(*child, path + "/", tree);
    } else if (kind == EntryKind::kFile) {
      const auto file = directory.OpenFileAt(at.get(), true);
      EXPECT_TRUE(tree.emplace(path, file ? stream_read_rest(*file) : Bytes{}).second) << path;
    }
  }
}

// Where the root's block and a found folder's inner folder's block both fail, a folder that lay in
// that inner one is found at the top with its files, as e2fsck links it into lost+found, and the
// inner folder is kept once, inside the folder that names it.
TEST(Ext2, AFolderInsideALostFolderOfAFoundOneIsFoundAgain) {
  const FileTree tree{{"one", RandomContent(700, 1)},
                      {"a/top", RandomContent(400, 2)},
                      {"a/b/note", RandomContent(900, 3)},
                      {"a/b/c/leaf", RandomContent(250, 4)}};
  ExtVolume volume;
  volume.root.reset();
  MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
  std::vector<uint64_t> failing;
  for (const char* folder : {"/", "/a/b"}) {
    const std::string blocks = volume.Debug(std::string("blocks ") + folder);
    failing.push_back(std::stoull(blocks.substr(blocks.find_first_of("0123456789"))) * 2);
  }
  std::map<std::string, std::string> numbers;
  for (const char* path : {"one", "a", "a/b", "a/b/c", "a/b/note"}) {
    numbers[path] = NumberAfter(volume.Debug(std::string("stat ") + path), "Inode: ");
  }
  volume.Mount();
  volume.root.reset();
  const auto driver = CreateExt2Driver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  volume.root = driver->GetRoot();
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && std::ranges::any_of(failing, [&](uint64_t sector) {
             return first < sector + 2 && sector < first + count;
           });
  };
  FileTree kept;
  KeptFiles(*volume.root, "", kept);
  const std::string found = "[найденные файлы и папки]/#";
  const FileTree expected{{found + numbers["one"], tree.at("one")},
                          {found + numbers["a"] + "/top", tree.at("a/top")},
                          {found + numbers["a/b/note"], tree.at("a/b/note")},
                          {found + numbers["a/b/c"] + "/leaf", tree.at("a/b/c/leaf")}};
  EXPECT_TRUE(SameTree(kept, expected));
  EXPECT_THAT(
      ListNames(*volume.root->OpenDir(u"[найденные файлы и папки]")),
      testing::Not(testing::Contains(
          std::u16string(u"#") + std::u16string(numbers["a/b"].begin(), numbers["a/b"].end()))));
}

// The root's listing decides the search for inodes that nothing reaches before a walk that lists
// it whole asks about its folders: a folder block, or a folder's inode, that fails then starts it.
// Where the place is read on a Retry after all, its files are kept once, in their folder, and the
// folder of found inodes leaves them out (work done ahead of the walk, which would open that folder
// as the stale search gave it, stops there); where it stays unread, they are kept there, by their
// inodes, as e2fsck links them into lost+found.
TEST(Ext2, AFolderPlaceThatFailsAtTheRootsEndIsFoundOnceWhetherItHealsOrNot) {
  FileTree tree{{"top", RandomContent(700, 1)}};
  for (int i = 0; i < 35; ++i) tree["d/" + std::string(40, 'f') + std::to_string(i)] = {1};
  for (int i = 0; i < 3; ++i) tree["d/sub/x" + std::to_string(i)] = RandomContent(900 + i, i);
  for (const bool heals : {true, false}) {
    for (const char* place : {"block", "inode"}) {
      SCOPED_TRACE(std::string(place) + (heals ? " heals" : " stays unread"));
      ExtVolume volume;
      volume.root.reset();
      MakeExtVolumeFrom(volume.image, VolumeType::kExt2, 24 * kMiB, tree, {"-b", "1024"});
      uint64_t sector = 0;
      uint64_t sectors = 1;  // A block is lost whole where both of its sectors fail.
      std::set<std::string> lost;
      if (std::string(place) == "block") {
        sectors = 2;
        const std::string blocks = volume.Debug("blocks d");
        const uint64_t first = std::stoull(blocks.substr(blocks.find_first_of("0123456789")));
        sector = first * 2;
        // The entries of d that the block holds, by their records' length, type and name.
        const Bytes bytes = ReadFileRange(volume.image, first * 1024, 1024);
        for (const auto& [path, content] : tree) {
          if (!path.starts_with("d/")) continue;
          const std::string name = path.substr(2, path.find('/', 2) - 2);
          const std::string record =
              std::string{static_cast<char>(name.size()), name == "sub" ? '\2' : '\1'} + name;
          if (!std::ranges::search(bytes, TextBytes(record)).empty()) lost.insert(path);
        }
        ASSERT_TRUE(lost.contains("d/sub/x0"));
        ASSERT_LT(lost.size(), 33u);
      }
      std::map<std::string, std::string> numbers;  // Of the files and of sub, by path.
      std::map<std::string, uint64_t> records;     // The sector of each one's record.
      for (const auto& [path, content] : tree) {
        for (const std::string& named : {path, std::string("d/sub")}) {
          numbers[named] = NumberAfter(volume.Debug("stat " + named), "Inode: ");
          const std::string where = volume.Debug("imap " + named);
          std::smatch at;
          ASSERT_TRUE(
              std::regex_search(where, at, std::regex("block (\\d+), offset 0x([0-9a-f]+)")));
          records[named] = (std::stoull(at[1]) * 1024 + std::stoull(at[2], nullptr, 16)) / 512;
        }
      }
      if (std::string(place) == "inode") {
        sector = records["d/sub"];
        for (const auto& [path, record] : records) {
          if (record == sector) lost.insert(path);
        }
      }
      volume.Mount();
      volume.root.reset();
      const auto driver = CreateExt2Driver(*volume.disk, 0, volume.disk->sector_count());
      ASSERT_TRUE(driver);
      volume.root = driver->GetRoot();
      bool failing = true;
      volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
        return failing && code == Fdisk::IoCode::kRead && first < sector + sectors &&
               sector < first + count;
      };
      const std::vector<std::u16string> names = ListNames(*volume.root);
      EXPECT_THAT(names, testing::Contains(u"[найденные файлы и папки]"));
      failing = !heals;
      if (heals && std::string(place) == "block") {
        // Work done ahead of the walk opens the folder of found inodes while the search holds.
        driver->cache().SetQuiet(true);
        const auto early = volume.root->OpenDir(u"[найденные файлы и папки]");
        const auto early_entries = early ? early->CreateIterator() : nullptr;
        driver->cache().SetQuiet(false);
        ASSERT_TRUE(early_entries);
        // The block reads now, which leaves the search stale: work done ahead opens no folder of
        // found inodes from it, and the one that it opened before is withdrawn in the walk's turn.
        const auto d = volume.root->OpenDir(u"d");
        ASSERT_TRUE(d);
        ListNames(*d);
        driver->cache().SetQuiet(true);
        const auto ahead = volume.root->OpenDir(u"[найденные файлы и папки]");
        EXPECT_TRUE(!ahead || !ahead->CreateIterator());
        driver->cache().SetQuiet(false);
        early_entries->Next();
        EXPECT_TRUE(IsPlaceRead(early_entries->last_error())) << early_entries->last_error();
      }
      FileTree kept;
      KeptFiles(*volume.root, "", kept);
      if (heals) {
        EXPECT_TRUE(SameTree(kept, tree));
        EXPECT_EQ(kept.size(), tree.size());
        // The folder of found inodes that the first listing offered is a place read again now,
        // which a walk that listed it then passes over without a word.
        EXPECT_THAT(ListNames(*volume.root),
                    testing::Not(testing::Contains(u"[найденные файлы и папки]")));
        const std::unique_ptr<i_dir> found = volume.root->OpenDir(u"[найденные файлы и папки]");
        ASSERT_TRUE(found);
        EXPECT_FALSE(found->CreateIterator());
        EXPECT_TRUE(IsPlaceRead(found->last_error())) << found->last_error();
        continue;
      }
      // What the place named is found at the top: sub with its files where the block held its
      // entry, or sub's files where sub's own record is what fails, beside the files whose
      // records lie in that sector, which are lost.
      FileTree expected;
      const std::string found = "[найденные файлы и папки]/#";
      for (const auto& [path, content] : tree) {
        const bool in_sub = path.starts_with("d/sub/");
        if (std::string(place) == "block") {
          if (!lost.contains(path)) {
            expected.emplace(path, content);
          } else if (in_sub) {
            expected.emplace(found + numbers["d/sub"] + path.substr(5), content);
          } else {
            expected.emplace(found + numbers[path], content);
          }
        } else if (!lost.contains(path)) {
          expected.emplace(in_sub ? found + numbers[path] : path, content);
        }
      }
      EXPECT_TRUE(SameTree(kept, expected));
      EXPECT_EQ(kept.size(), expected.size());
    }
  }
}

// What a folder passes on to what is made in it, as debugfs reads the flags back: a folder that
// nobody may change or that only grows still takes new entries, and they are writable.
TEST(Ext2, NewEntriesTakeOnlyTheFlagsThatFoldersPassOn) {
  constexpr uint32_t kFolderFlags = 0x10 | 0x20 | 0x40 | 0x80 | 0x8 | 0x4000 | 0x10000 | 0x20000;
  ExtVolume volume({"-b", "1024", "-j"}, 24 * kMiB, VolumeType::kExt3);
  volume.root->CreateDirectory(u"d");
  volume.Debug("sif d flags " + std::to_string(kFolderFlags));
  const auto folder = volume.root->OpenDir(u"d");
  ASSERT_TRUE(folder);
  const Bytes data = RandomContent(5000, 1);
  {
    const auto file = folder->CreateFile(u"file", false);
    ASSERT_TRUE(file);
    file->Write(data);
    EXPECT_TRUE(file->ok());
  }
  folder->CreateDirectory(u"sub");
  folder->CreateSymlink(u"link", u"file");
  EXPECT_TRUE(folder->ok());
  volume.ExpectClean();
  const struct {
    const char* path;
    uint32_t flags;
  } cases[] = {{"d/file", 0x40 | 0x80 | 0x8 | 0x4000},
               {"d/sub", 0x40 | 0x80 | 0x8 | 0x4000 | 0x10000 | 0x20000},
               {"d/link", 0x40 | 0x80}};
  for (const auto& [path, flags] : cases) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Flags: 0x%x\n", flags);
    EXPECT_THAT(volume.Debug(std::string("stat ") + path), HasSubstr(expected)) << path;
  }
  volume.root.reset();
  EXPECT_EQ(ExtractTree(volume.image, VolumeType::kExt3).at("d/file"), data);
}

// What a restore gives is what chattr could set on each kind: no folder flag on a file, nothing but
// no-dump and no-atime on a link, which e2fsck would count as damaged if immutable, and none of
// those that say how an inode is stored.
TEST(Ext2, SetsTheFlagsThatEachKindMayHave) {
  constexpr uint32_t kAsked = 0x10 | 0x20 | 0x40 | 0x80 | 0x10000 | 0x20000;
  ExtVolume volume({"-b", "1024", "-j"}, 24 * kMiB, VolumeType::kExt3);
  volume.root->CreateDirectory(u"d");
  volume.root->CreateFile(u"file", false).reset();
  volume.root->CreateSymlink(u"link", u"file");
  for (const std::u16string_view name : {u"d", u"file", u"link"}) {
    InodeFlagsRequest request;
    request.name = name;
    request.set = true;
    request.flags = kAsked | 0x80000;  // Extents, which no restore may give.
    volume.root->QueryExtension(request);
    EXPECT_TRUE(volume.root->ok());
  }
  InodeFlagsRequest read;
  read.name = u"file";
  volume.root->QueryExtension(read);
  EXPECT_EQ(read.flags, 0x10u | 0x20 | 0x40 | 0x80);
  volume.ExpectClean();
  EXPECT_THAT(volume.Debug("stat d"), HasSubstr("Flags: 0x300f0\n"));
  EXPECT_THAT(volume.Debug("stat file"), HasSubstr("Flags: 0xf0\n"));
  EXPECT_THAT(volume.Debug("stat link"), HasSubstr("Flags: 0xc0\n"));
}

// A bitmap that offers what a file, a folder, the journal or a copy of the superblock holds would
// let new data overwrite it: no change is made. e2fsck finds each of these damaged too.
TEST(Ext2, RefusesBitmapsThatOfferWhatIsInUse) {
  ExtVolume made({"-b", "1024", "-j"}, 24 * kMiB, VolumeType::kExt3);
  made.root.reset();
  AddFiles(made.image, VolumeType::kExt2,
           {{"d/small", RandomContent(1000, 1)}, {"d/large", RandomContent(300 * kKiB, 2)}});
  made.Debug("ea_set d/small user.colour " + std::string(300, 'b'));
  made.root.reset();
  const std::string large = made.Debug("stat d/large");
  const std::string small = made.Debug("stat d/small");
  const std::string folder = made.Debug("stat d");
  const std::string journal = made.Debug("stat <8>");
  const std::string reached = made.Debug("bmap d/large 290");
  made.root.reset();
  const Bytes image = ReadFile(made.image);
  ASSERT_EQ(RunCommand({"e2fsck", "-fn", made.image}).status, 0);

  const std::string cases[] = {
      "freeb " + NumberAfter(small, "(0):"),
      "freeb " + NumberAfter(large, "(IND):"),
      "freeb " + NumberAfter(large, "(DIND):"),
      "freeb " + NumberAfter(reached, "290\n"),
      "freeb " + NumberAfter(folder, "(0):"),
      "freeb " + NumberAfter(small, "File ACL: "),
      "freeb " + NumberAfter(journal, "(IND):"),
      "freeb 8193",  // the copy of the superblock in group 1
      "freei d/small",
      "freei <8>",
      // A file that claims a block of the inode table.
      "sif d/small block[1] " + NumberAfter(made.Debug("imap <20>"), "located at block "),
      "sif d/small block[1] " + NumberAfter(large, "(0-11):"),
  };
  for (const std::string& change : cases) {
    SCOPED_TRACE(change);
    ExtVolume volume;
    WriteFile(volume.image, image);
    volume.Debug(change);
    ASSERT_NE(RunCommand({"e2fsck", "-fn", volume.image}).status, 0);
    const uint64_t checksum = FileChecksum(volume.image);
    ASSERT_TRUE(volume.root);
    EXPECT_FALSE(volume.root->CreateFile(u"new", false));
    EXPECT_TRUE(FailedWith(volume.root->last_error(), FileError::kDamaged));
    volume.root->DeleteFile(u"d/large");
    EXPECT_TRUE(FailedWith(volume.root->last_error(), FileError::kDamaged));
    volume.root.reset();
    EXPECT_EQ(FileChecksum(volume.image), checksum);
  }
}

// New files, one of them in a new folder.
void PutNewFiles(rio_dir& root) {
  PutFile(root, u"a", RandomContent(3000, 1));
  root.CreateDirectory(u"d");
  PutFile(root, u"d/b", RandomContent(5000, 2));
}

void ExpectNewFiles(rio_dir& root) {
  EXPECT_TRUE(GetFile(root, u"a") == RandomContent(3000, 1));
  EXPECT_TRUE(GetFile(root, u"d/b") == RandomContent(5000, 2));
}

// Where PutNewFiles puts data of the file in the folder on a new volume of 4 MiB.
uint64_t NewDataSector() {
  ExtVolume dry({"-b", "1024"}, 4 * kMiB);
  PutNewFiles(*dry.root);
  EXPECT_TRUE(Succeeded(Dismount(*dry.root)));
  return std::stoull(NumberAfter(dry.Debug("bmap d/b 1"), " 1\n")) * (kKiB / kDefaultSectorSize);
}

// A write of a new file's data that fails, once or in each of several write-outs, holds back the
// entries of the write-out, and with them the names of the new files and folder; the power then
// fails after any later write, or does not. The dismount reports the failure. A cut leaves what
// e2fsck -p mends unasked (at worst entries that name deleted inodes), never a file or folder in
// use that nothing names. Without one, the failed write went through at a later write-out, which
// keeps both files, or every write-out met it, the last one that ends the driver too, and nothing
// of them is left.
TEST(Ext2, AFailedDataWriteThenACutLeavesNothingInUseWithoutAName) {
  const uint64_t data_sector = NewDataSector();
  for (uint64_t failures = 1;; ++failures) {
    ASSERT_LT(failures, 20u);
    for (uint64_t cut = 0;; ++cut) {
      SCOPED_TRACE(std::to_string(failures) + " failures, cut " + std::to_string(cut));
      ExtVolume volume({"-b", "1024"}, 4 * kMiB);
      uint64_t failed = 0;
      bool cut_made = false;
      uint64_t after_failures = 0;
      volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
        if (code != Fdisk::IoCode::kWrite) return false;
        if (failed < failures) {
          const bool fails = first <= data_sector && data_sector < first + count;
          failed += fails;
          return fails;
        }
        cut_made = cut_made || after_failures++ == cut;
        return cut_made;
      };
      PutNewFiles(*volume.root);
      EXPECT_FALSE(Succeeded(Dismount(*volume.root)));
      volume.root.reset();
      ASSERT_NE(failed, 0u);
      volume.disk->fails = nullptr;
      const CommandResult check = RunCommand({"e2fsck", "-fn", volume.image});
      EXPECT_EQ(RunCommand({"e2fsck", "-fp", volume.image}).status & 4, 0) << check.out;
      if (cut_made) continue;
      EXPECT_EQ(check.status, 0) << check.out;
      volume.Mount();
      // Only lost+found: every write-out met the failure.
      if (failed == failures && ListNames(*volume.root).size() == 1) return;
      ExpectNewFiles(*volume.root);
      break;
    }
  }
}

// A file on the medium is replaced by a shorter one and new files follow, whose data fails to be
// written in one write-out after another. Where a write-out stored the shorter inode and every
// later one met the failure, the one that ends the driver is held back, so the blocks that the
// file gave up stay taken in the bitmaps with nothing that names them: e2fsck -n finds only
// those, and e2fsck -p frees them unasked. The file holds its old bytes or its new ones, and each
// new file is whole or missing.
TEST(Ext2, AHeldBackWriteOutLosesAtWorstTheBlocksThatAReplacementGaveUp) {
  const Bytes old = RandomContent(30000, 5), replaced = RandomContent(2000, 6);
  const auto with_old_file = [&] {
    auto volume = std::make_unique<ExtVolume>(Command{"-b", "1024"}, 4 * kMiB);
    PutFile(*volume->root, u"old", old);
    EXPECT_TRUE(Succeeded(Dismount(*volume->root)));
    return volume;
  };
  const auto change = [&](ExtVolume& volume) {
    PutFile(*volume.root, u"old", replaced);
    PutNewFiles(*volume.root);
  };
  uint64_t data_sector = 0;
  {
    const auto dry = with_old_file();
    change(*dry);
    ASSERT_TRUE(Succeeded(Dismount(*dry->root)));
    data_sector =
        std::stoull(NumberAfter(dry->Debug("bmap d/b 1"), " 1\n")) * (kKiB / kDefaultSectorSize);
  }
  bool blocks_lost = false;
  for (uint64_t failures = 1; failures <= 8; ++failures) {
    SCOPED_TRACE(std::to_string(failures) + " failures");
    const auto failing_volume = with_old_file();
    ExtVolume& volume = *failing_volume;
    uint64_t failed = 0;
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      if (code != Fdisk::IoCode::kWrite || failed == failures) return false;
      const bool fails = first <= data_sector && data_sector < first + count;
      failed += fails;
      return fails;
    };
    change(volume);
    EXPECT_FALSE(Succeeded(Dismount(*volume.root)));
    volume.root.reset();
    volume.disk->fails = nullptr;
    const CommandResult found = RunCommand({"e2fsck", "-fn", volume.image});
    if (found.status != 0) {
      blocks_lost = true;
      EXPECT_THAT(found.out, testing::ContainsRegex("Block bitmap differences: +-\\("));
      EXPECT_EQ(ReferencesToFreeSpace(volume.image), "");
      EXPECT_EQ(found.out.find("wrong"), found.out.npos) << found.out;
    }
    EXPECT_EQ(RunCommand({"e2fsck", "-fp", volume.image}).status & ~1, 0) << found.out;
    const CommandResult check = RunCommand({"e2fsck", "-fn", volume.image});
    EXPECT_EQ(check.status, 0) << check.out;
    volume.Mount();
    const Bytes file = GetFile(*volume.root, u"old");
    EXPECT_TRUE(file == old || file == replaced) << file.size();
    if (volume.root->Find(u"a")) {
      EXPECT_TRUE(GetFile(*volume.root, u"a") == RandomContent(3000, 1));
    }
    if (volume.root->Find(u"d/b")) {
      EXPECT_TRUE(GetFile(*volume.root, u"d/b") == RandomContent(5000, 2));
    }
  }
  // Else the case is no longer made here.
  EXPECT_TRUE(blocks_lost);
}

// A file whose block pointers already reach into an indirect block on the medium grows, or is cut
// short inside it first so that the block gives pointers up and takes others on, and the writes
// stop at any one of them. The file then reads as it was, as cut short, or with all that was
// appended, never with a size over blocks that no pointer names, which read as zeros, nor with
// bytes of the append inside its old contents. Blocks named beyond a size make e2fsck -p take it
// up to their end, whose last bytes are zeros.
// A volume with blocks of 1 KiB that holds `content` on the medium as `name`, and whose writes fail
// from the `failing`-th on, as after a power cut. Of the `failing`-th, the first `torn` sectors
// reach the medium all the same, as where the power fails in the middle of it; its length goes to
// `failing_sectors`.
std::unique_ptr<ExtVolume> VolumeCutAt(uint64_t failing, uint64_t size, std::u16string_view name,
                                       const Bytes& content, uint64_t torn = 0,
                                       uint64_t* failing_sectors = nullptr) {
  auto volume = std::make_unique<ExtVolume>(Command{"-b", "1024"}, size);
  PutFile(*volume->root, name, content);
  EXPECT_TRUE(Succeeded(Dismount(*volume->root)));
  volume->disk->writes = 0;
  volume->disk->torn_sectors = torn;
  volume->disk->fails = [&disk = *volume->disk, failing, failing_sectors](
                            Fdisk::IoCode code, uint64_t, uint64_t count) {
    if (code != Fdisk::IoCode::kWrite || disk.writes < failing) return false;
    if (disk.writes == failing && failing_sectors != nullptr) *failing_sectors = count;
    if (disk.writes > failing) disk.torn_sectors = 0;
    return true;
  };
  return volume;
}

// Ends the driver of a volume that VolumeCutAt made, with a dismount unless `error` ended the
// change, and lets e2fsck -p mend what the cut left: whether the writes reached the cut. A
// write-out that ends leaves nothing to mend.
bool EndCut(ExtVolume& volume, uint64_t failing, ErrorRef& error) {
  if (!error) error = Dismount(*volume.root);
  volume.root.reset();
  const bool cut = volume.disk->writes >= failing;
  volume.disk->fails = nullptr;
  const CommandResult found_first = RunCommand({"e2fsck", "-fn", volume.image});
  EXPECT_TRUE(cut || found_first.status == 0) << found_first.out;
  EXPECT_EQ(RunCommand({"e2fsck", "-fp", volume.image}).status & 4, 0) << found_first.out;
  return cut;
}

// What a file that e2fsck -p has mended after a cut holds, with blocks of 1 KiB: `content`, or
// that taken up to the end of its last block by zeros.
bool ReadsAs(const Bytes& found, const Bytes& content) {
  return (found.size() == content.size() || found.size() == RoundUp(content.size(), kKiB)) &&
         std::equal(content.begin(), content.end(), found.begin()) &&
         std::all_of(found.begin() + content.size(), found.end(),
                     [](uint8_t byte) { return byte == 0; });
}

struct Growth {
  const char* name;
  size_t old_size;
  size_t cut_to;  // the old size where it is not cut short
  size_t appended;
};

class Ext2Growth : public testing::TestWithParam<Growth> {};
constexpr Growth kGrowths[] = {
    {"Appended", 21000, 21000, 19000},
    {"CutShortThenAppended", 30000, 15000, 5000},
};
INSTANTIATE_TEST_SUITE_P(, Ext2Growth, testing::ValuesIn(kGrowths),
                         [](const auto& test) { return test.param.name; });

TEST_P(Ext2Growth, NeverCoversBlocksThatItsPointersMiss) {
  const Growth& growth = GetParam();
  const Bytes old = RandomContent(growth.old_size, 3);
  const Bytes cut(old.begin(), old.begin() + growth.cut_to);
  const Bytes appended = RandomContent(growth.appended, 4);
  Bytes grown = cut;
  grown.insert(grown.end(), appended.begin(), appended.end());
  for (uint64_t failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    const auto cut_volume = VolumeCutAt(failing, 4 * kMiB, u"file", old);
    ExtVolume& volume = *cut_volume;
    ErrorRef error = ErrorOf([&] {
      const auto file = volume.root->OpenFileReadWrite(u"file", false);
      ThrowIfFailed(*volume.root);
      if (cut.size() != old.size()) file->SetSize(cut.size());
      file->SeekEnd(0);
      file->Write(appended);
      ThrowIfFailed(*file);
    });
    if (!error) error = Dismount(*volume.root);
    volume.root.reset();
    volume.disk->fails = nullptr;
    EXPECT_EQ(RunCommand({"e2fsck", "-fp", volume.image}).status & 4, 0);
    volume.Mount();
    const Bytes found = GetFile(*volume.root, u"file");
    EXPECT_TRUE(ReadsAs(found, old) || ReadsAs(found, cut) || ReadsAs(found, grown))
        << found.size();
    if (!error) break;
  }
}

// A file on the medium grows in large pieces on a volume whose last free blocks another file gave
// up in the same write-out, so that the blocks that a piece maps run out halfway and a write-out
// frees them before the piece is written; the writes stop at any one of them. The file then reads
// as it was or with all that was appended, with zeros behind its end in its last block, on the
// medium too, and never with the other file's bytes in blocks that it mapped and had not written.
TEST(Ext2, AFileThatGrowsIntoGivenUpBlocksNeverShowsTheirOldBytes) {
  constexpr uint64_t kVolumeSize = 2 * kMiB;
  constexpr size_t kPiece = 96 * kKiB;
  // Its first piece goes on behind the blocks that its first table of pointers names.
  const Bytes old = RandomContent(260 * kKiB, 3), given_up = RandomContent(60 * kKiB, 4);
  const Bytes appended = RandomContent(kPiece + 40 * kKiB + 300, 5);
  Bytes grown = old;
  grown.insert(grown.end(), appended.begin(), appended.end());
  const auto full_volume = [&](uint64_t failing) {
    auto volume = VolumeCutAt(failing, kVolumeSize, u"b", old);
    volume->disk->fails = nullptr;
    PutFile(*volume->root, u"c", given_up);
    // Room for a piece, but not for the tables and the grid that it takes as well.
    const uint64_t free = volume->root->GetSpaceInfo().free;
    const Bytes filler(free - kPiece);
    PutFile(*volume->root, u"filler", filler);
    EXPECT_TRUE(Succeeded(Dismount(*volume->root)));
    // As much as that piece asks for before the write, with its tables.
    const uint64_t left = volume->root->GetSpaceInfo().free, wanted = kPiece + 3 * kKiB;
    EXPECT_LT(left, wanted);
    volume->root->OpenFileReadWrite(u"filler", false)->SetSize(filler.size() - (wanted - left));
    EXPECT_TRUE(Succeeded(Dismount(*volume->root)));
    volume->disk->writes = 0;
    volume->disk->fails = [&disk = *volume->disk, failing](Fdisk::IoCode code, auto...) {
      return code == Fdisk::IoCode::kWrite && disk.writes >= failing;
    };
    return volume;
  };
  for (uint64_t failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    const auto cut_volume = full_volume(failing);
    ExtVolume& volume = *cut_volume;
    ErrorRef error = ErrorOf([&] {
      {
        const auto shortened = volume.root->OpenFileReadWrite(u"c", false);
        ThrowIfFailed(*volume.root);
        shortened->SetSize(0);
        ThrowIfFailed(*shortened);
      }
      const auto file = volume.root->OpenFileReadWrite(u"b", false);
      ThrowIfFailed(*volume.root);
      file->SeekEnd(0);
      for (size_t at = 0; at < appended.size(); at += kPiece) {
        stream_write_exact(
            *file, ConstByteSpan(appended).subspan(at, std::min(kPiece, appended.size() - at)));
        ThrowIfFailed(*file);
      }
    });
    const bool cut = EndCut(volume, failing, error);
    volume.Mount();
    const Bytes found = GetFile(*volume.root, u"b");
    // What a write-out stored of the append before the cut stays, up to the end of a block that
    // the stored pointers name.
    const size_t kept = std::min(found.size(), grown.size());
    EXPECT_TRUE(found.size() >= old.size() &&
                ReadsAs(found, Bytes(grown.begin(), grown.begin() + kept)))
        << found.size();
    const Bytes shortened = GetFile(*volume.root, u"c");
    EXPECT_TRUE(shortened.empty() || shortened == given_up) << shortened.size();
    if (cut) continue;
    EXPECT_TRUE(Succeeded(error));
    EXPECT_TRUE(found == grown) << found.size();
    const std::string last = std::to_string(grown.size() / kKiB);
    const uint64_t block = std::stoull(OutputOf({"debugfs", "-R", "bmap b " + last, volume.image}));
    const Bytes bytes = ReadFileRange(volume.image, block * kKiB, kKiB);
    EXPECT_TRUE(std::all_of(bytes.begin() + grown.size() % kKiB, bytes.end(),
                            [](uint8_t byte) { return byte == 0; }));
    break;
  }
}

// A file is cut short to nothing or replaced, as a restore of files replaces one, and new data
// follows in the same write-out; the writes stop at any one of them, or the power fails in the
// middle of one, so that only its first sectors reach the medium. Each file then holds what it
// held before or what it was given, never the other's bytes in blocks that the cut gave up, and
// e2fsck -p leaves the volume clean. On a volume that the old file fills, the new one still fits.
struct Reuse {
  const char* name;
  bool full;      // The old file fills the volume and the new one takes its place.
  bool cut_only;  // The old file is only cut short, where it is not replaced.
  bool torn;      // The write that the power stops is torn at each of its sectors in turn.
};

class Ext2Reuse : public testing::TestWithParam<Reuse> {};
constexpr Reuse kReuses[] = {
    {"CutShortThenAnotherWritten", false, true, false},
    {"ReplacedThenAnotherWritten", false, false, false},
    {"ReplacedOnAFullVolume", true, false, false},
    {"CutShortThenAnotherWrittenTorn", false, true, true},
    {"ReplacedThenAnotherWrittenTorn", false, false, true},
    {"ReplacedOnAFullVolumeTorn", true, false, true},
};
INSTANTIATE_TEST_SUITE_P(, Ext2Reuse, testing::ValuesIn(kReuses),
                         [](const auto& test) { return test.param.name; });

TEST_P(Ext2Reuse, NeverGivesAFileTheBytesOfAnother) {
  const Reuse& reuse = GetParam();
  constexpr uint64_t kVolumeSize = 2 * kMiB;
  constexpr uint64_t kTornEverywhere = 32;
  uint64_t old_size = 30000;
  if (reuse.full)
    old_size = ExtVolume({"-b", "1024"}, kVolumeSize).root->GetSpaceInfo().free - 16 * kKiB;
  const Bytes old = RandomContent(old_size, 7);
  const Bytes replaced = RandomContent(reuse.full ? old_size : 10000, 8);
  const Bytes other = RandomContent(reuse.full ? 0 : 15 * kKiB, 9);
  // Whether the writes went on past the cut.
  const auto cut_at = [&](uint64_t failing, uint64_t torn, uint64_t& failing_sectors) {
    SCOPED_TRACE(std::to_string(failing) + " failing, " + std::to_string(torn) + " torn");
    const auto cut_volume = VolumeCutAt(failing, kVolumeSize, u"a", old, torn, &failing_sectors);
    ExtVolume& volume = *cut_volume;
    ErrorRef error = ErrorOf([&] {
      if (reuse.cut_only) {
        const auto file = volume.root->OpenFileReadWrite(u"a", false);
        ThrowIfFailed(*volume.root);
        file->SetSize(0);
        ThrowIfFailed(*file);
      } else {
        PutFile(*volume.root, u"a", replaced);
      }
      if (!other.empty()) PutFile(*volume.root, u"b", other);
    });
    const bool cut = EndCut(volume, failing, error);
    const CommandResult check = RunCommand({"e2fsck", "-fn", volume.image});
    EXPECT_EQ(check.status, 0) << check.out;
    volume.Mount();
    const Bytes found = GetFile(*volume.root, u"a");
    const Bytes given = reuse.cut_only ? Bytes{} : replaced;
    if (!cut) {
      EXPECT_TRUE(Succeeded(error));
      EXPECT_TRUE(found == given) << found.size();
      EXPECT_TRUE(other.empty() || GetFile(*volume.root, u"b") == other);
      return false;
    }
    EXPECT_TRUE(ReadsAs(found, old) || found.empty() || ReadsAs(found, given)) << found.size();
    if (volume.root->Find(u"b")) {
      const Bytes second = GetFile(*volume.root, u"b");
      EXPECT_TRUE(second.empty() || ReadsAs(second, other)) << second.size();
    }
    volume.root->ClearError();
    return true;
  };
  for (uint64_t failing = 1;; ++failing) {
    uint64_t sectors = 0;
    if (!cut_at(failing, 0, sectors)) break;
    if (!reuse.torn) continue;
    // Structures are torn at every sector; a file's data, which may run to thousands, at a few.
    std::set<uint64_t> tears;
    for (uint64_t torn = 1; torn < sectors; ++torn) {
      if (sectors <= kTornEverywhere || torn % (sectors / 4) == 0 || torn == sectors - 1)
        tears.insert(torn);
    }
    for (const uint64_t torn : tears) cut_at(failing, torn, sectors);
  }
}

}  // namespace

// A file written in large pieces lies where the device's transfers of 32 KiB fall on their grid, in
// runs that only the grid ends, its tables of pointers aside: every large write reaches the device
// on the grid. A small file before it takes the next free block, which the large one passes over.
struct GridLayout {
  const char* name;
  uint32_t block_size;
  uint64_t volume_start;  // in sectors
};

class Ext2Grid : public testing::TestWithParam<GridLayout> {};
INSTANTIATE_TEST_SUITE_P(, Ext2Grid,
                         testing::Values(GridLayout{"SmallBlocks", 1024, 0},
                                         GridLayout{"SmallBlocksOffTheGrid", 1024, 24},
                                         GridLayout{"MiddleBlocksOffTheGrid", 2048, 36},
                                         GridLayout{"LargeBlocksOffTheGrid", 4096, 8}),
                         [](const auto& test) { return test.param.name; });

TEST_P(Ext2Grid, LaysALargeFileOnTheGridOfItsTransfers) {
  const auto [name, block_size, volume_start] = GetParam();
  const uint64_t grid = 32 * kKiB, step = grid / block_size;
  const ScratchDir scratch;
  const Path volume = scratch / "volume.img", image = scratch / "disk.img";
  MakeVolume(volume, VolumeType::kExt2, 24 * kMiB, {}, {"-b", std::to_string(block_size)});
  Bytes disk_bytes(volume_start * kDefaultSectorSize);
  const Bytes volume_bytes = ReadFile(volume);
  disk_bytes.insert(disk_bytes.end(), volume_bytes.begin(), volume_bytes.end());
  WriteFile(image, disk_bytes);
  const std::string on_disk =
      image.string() + "?offset=" + std::to_string(volume_start * kDefaultSectorSize);

  // Past the first table of pointers and into the second level with either block size.
  const Bytes large = RandomContent(6 * kMiB, 2);
  std::vector<uint64_t> large_writes;  // the first byte of each on the device
  {
    FileDisk disk(image);
    const auto driver = CreateExt2Driver(disk, volume_start, disk.sector_count() - volume_start);
    const std::unique_ptr<rio_dir> root = driver->GetRoot();
    PutFile(*root, u"small", Bytes(700));
    disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      if (code == Fdisk::IoCode::kWrite && count * kDefaultSectorSize >= grid) {
        large_writes.push_back(first * kDefaultSectorSize);
      }
      return false;
    };
    const auto file = root->CreateFile(u"large", false);
    for (size_t at = 0; at < large.size(); at += 192 * kKiB) {
      file->Write(ConstByteSpan(large).subspan(at, 192 * kKiB));
    }
    ASSERT_TRUE(Succeeded(Dismount(*root)));
  }
  const CommandResult check = RunCommand({"e2fsck", "-fn", on_disk});
  EXPECT_EQ(check.status, 0) << check.out;

  // The data blocks in the order of the file, from extents such as "(12-267):1300-1555".
  const auto blocks_of = [&](const char* path) {
    const std::string listed = OutputOf({"debugfs", "-R", std::string("stat ") + path, on_disk});
    static const std::regex extent(R"(\((\d+)(?:-(\d+))?\):(\d+))");
    std::vector<uint64_t> blocks;
    for (std::sregex_iterator found(listed.begin(), listed.end(), extent), end; found != end;
         ++found) {
      const uint64_t first = std::stoull((*found)[1]), first_block = std::stoull((*found)[3]);
      const uint64_t last = (*found)[2].matched ? std::stoull((*found)[2]) : first;
      EXPECT_EQ(first, blocks.size());
      for (uint64_t logical = first; logical <= last; ++logical) {
        blocks.push_back(first_block + logical - first);
      }
    }
    return blocks;
  };
  const std::vector<uint64_t> small = blocks_of("/small"), blocks = blocks_of("/large");
  ASSERT_EQ(blocks.size(), large.size() / block_size);
  const auto device_offset = [&](uint64_t block) {
    return volume_start * kDefaultSectorSize + block * block_size;
  };
  for (uint64_t logical = 0; logical < blocks.size(); ++logical) {
    SCOPED_TRACE(logical);
    ASSERT_EQ(device_offset(blocks[logical]) % grid, logical * block_size % grid);
    if (logical % step != 0) {
      ASSERT_EQ(blocks[logical], blocks[logical - 1] + 1);
    }
  }
  EXPECT_GT(large_writes.size(), 0u);
  for (const uint64_t offset : large_writes) EXPECT_EQ(offset % grid, 0u) << offset;
  ASSERT_EQ(small.size(), 1u);
  ASSERT_NE(device_offset(small[0] + 1) % grid, 0u);
  EXPECT_GT(blocks[0], small[0] + 1);

  FileDisk disk(image);
  const auto driver = CreateExt2Driver(disk, volume_start, disk.sector_count() - volume_start);
  EXPECT_TRUE(GetFile(*driver->GetRoot(), u"large") == large);
}

// A write-out cut short freed the inode of "gone" and left its name, and another folder's block is
// damaged: the first change takes back the inode's blocks and still drops the name, which would
// otherwise read the bytes of the next new file; the damaged folder keeps its names.
TEST(Ext2, AStaleNameGoesWithItsBlocksBesideADamagedFolder) {
  ExtVolume volume;
  PutFile(*volume.root, u"gone", Bytes(3000, 7));
  const std::string bmap = volume.Debug("mkdir d\nmkdir d/e\nsif gone links_count 0\nbmap d 0");
  const uint64_t block = std::stoull(NumberAfter(bmap, "bmap d 0\n"));
  // The folder's first entry claims more room than its block holds.
  WriteFileRange(volume.image, block * kKiB + 4, Bytes{0xFF, 0xFF});
  volume.Mount();
  const Bytes fresh = RandomContent(3000, 5);
  PutFile(*volume.root, u"fresh", fresh);
  volume.Mount();
  EXPECT_EQ(GetFile(*volume.root, u"fresh"), fresh);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { GetFile(*volume.root, u"gone"); }), FileError::kNotFound));
}

// A damaged folder names one inode twice though it counts one link: once one name is deleted, the
// other names an inode stored as deleted, whose blocks the volume gives to the next new file. That
// file keeps its bytes: the old name reads, but every change through it is refused.
TEST(Ext2, ANameOfADeletedInodeRefusesChanges) {
  ExtVolume volume;
  PutFile(*volume.root, u"a", Bytes(3000, 7));
  volume.Debug("ln a b");
  volume.root->DeleteFile(u"b");
  ASSERT_TRUE(Succeeded(volume.root->last_error()));
  auto file = volume.root->OpenFileReadWrite(u"a", false);
  ASSERT_NE(file, nullptr);
  const Bytes fresh = RandomContent(5000, 3);
  PutFile(*volume.root, u"fresh", fresh);
  file->Write(Bytes(2000, 1));
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDamaged));
  file->SetSize(1);
  EXPECT_TRUE(FailedWith(stream_take_error(*file), FileError::kDamaged));
  file.reset();
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { PutFile(*volume.root, u"a", Bytes(10, 2)); }), FileError::kDamaged));
  EXPECT_EQ(GetFile(*volume.root, u"a"), Bytes());
  volume.Mount();
  EXPECT_EQ(GetFile(*volume.root, u"fresh"), fresh);
}
