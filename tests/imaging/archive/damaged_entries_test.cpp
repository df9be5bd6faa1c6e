// A file backup of a volume whose folders or block maps are damaged in one place: every entry that
// can be read is stored, and comes back byte for byte, and each damaged place is named once.
#include <random>
#include <regex>
#include <sstream>

#include "imaging/archive/capacity_count.h"
#include "imaging/archive/damaged_trees.h"
#include "imaging/archive/fixture.h"
#include "runtime/base/unit_text.h"
#include "support/command.h"
#include "support/fat_garbage.h"
#include "support/fat_layout.h"

namespace Archive {
namespace {

using enum Decision;
using testing::HasSubstr;

// What an ext2 image tells of itself, as the tools read it.
struct Ext2Layout {
  explicit Ext2Layout(const Path& image) {
    const Bytes super = ReadFileRange(image, 1024, 1024);
    inodes = LoadRecord<le32>(super, 0);
    blocks = LoadRecord<le32>(super, 4);
    block_size = 1024u << LoadRecord<le32>(super, 24);
    // The first group's descriptor follows the superblock's block.
    const Bytes descriptor = ReadFileRange(image, (1024 / block_size + 1) * block_size, 32);
    inode_table = LoadRecord<le32>(descriptor, 8);
  }

  uint32_t inodes;
  uint32_t blocks;
  uint32_t block_size;
  uint32_t inode_table;
};

// The blocks of a file's data, in order, without its tables of pointers.
std::vector<uint64_t> BlocksOf(const Path& image, const std::string& path) {
  const std::string listing = OutputOf({"debugfs", "-R", "stat " + path, image});
  const std::regex run(R"(\((\d+)(?:-(\d+))?\):(\d+))");
  std::vector<uint64_t> blocks;
  for (std::sregex_iterator at(listing.begin(), listing.end(), run), end; at != end; ++at) {
    const uint64_t first = std::stoull((*at)[1]);
    const uint64_t last = (*at)[2].matched ? std::stoull((*at)[2]) : first;
    for (uint64_t logical = first; logical <= last; ++logical) {
      blocks.push_back(std::stoull((*at)[3]) + logical - first);
    }
  }
  return blocks;
}

void Debug(const Path& image, const std::string& request) {
  const CommandResult result = RunCommand({"debugfs", "-w", "-R", request, image});
  ASSERT_EQ(result.status, 0) << result.err;
}

// The files of `tree` that the block's records in use name, of those whose record and name reach
// the block's bytes from `from` on: what lies behind a record's name may be left from earlier.
std::set<std::string> NamesIn(const Path& image, uint64_t block, uint32_t block_size,
                              const std::string& folder, const FileTree& tree, size_t from = 0) {
  const Bytes bytes = ReadFileRange(image, block * block_size, block_size);
  std::set<std::string> names;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t inode = LoadRecord<le32>(bytes, at);
    const size_t length = LoadRecord<le16>(bytes, at + 4);
    if (length < 8 || at + length > bytes.size()) break;
    const std::string path =
        folder + "/" + std::string(reinterpret_cast<const char*>(&bytes[at + 8]), bytes[at + 6]);
    const bool reaches = at + 8 + bytes[at + 6] > from;
    if (inode != 0 && reaches && tree.contains(path)) names.insert(path);
    at += length;
  }
  return names;
}

std::u16string Wide(std::string_view text) { return Utf8ToUtf16(text).text; }

// A folder of `count` files of long names, so that it takes several blocks, and a file beside it.
FileTree FolderOf(int count, size_t name_length) {
  FileTree tree{{"beside", RandomContent(3000, 1)}};
  for (int index = 0; index < count; ++index) {
    const std::string number = std::to_string(index);
    tree["d/" + std::string(name_length - number.size(), 'n') + number] =
        RandomContent(100 + index, index);
  }
  return tree;
}

// The note that counts the chains of clusters found again on a FAT volume.
constexpr std::u16string_view kFoundChainsNote =
    u"C:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]";

class DamagedVolume : public ArchiveTest {
 protected:
  // Backs the volume up, each question answered with Skip, and gives what was named.
  struct Named {
    Paths paths;
    std::vector<std::string> reasons;
  };
  Named BackUpSkipping() {
    Callback skip({kSkip});
    Named named;
    skip.on_question = [&](Callback& asked) {
      named.reasons.push_back(Utf16ToUtf8(asked.last_error.GetText().View()));
    };
    EXPECT_TRUE(Succeeded(Backup({u"C:"}, &skip, PointKind::kFull)));
    named.paths = skip.asked;
    EXPECT_TRUE(Succeeded(Verify()));
    return named;
  }

  // What the count of a full backup finds: the data of the files that it can read.
  uint64_t Count() {
    const auto source = Select(root(), {u"C:"});
    return CountFullCapacity(*source, [] { return false; });
  }

  static FileTree Without(FileTree tree, const std::set<std::string>& lost) {
    for (const std::string& path : lost) tree.erase(path);
    return tree;
  }

  // The tree without what is lost and with what is found again.
  static FileTree With(FileTree tree, const FileTree& found) {
    tree.insert(found.begin(), found.end());
    return tree;
  }

  // The files of `tree` at `lost` as the root's folder of found inodes holds them, by their inodes.
  static FileTree FoundByInode(const Path& image, const std::set<std::string>& lost,
                               const FileTree& tree) {
    FileTree found;
    for (const std::string& path : lost) {
      const std::string stat = OutputOf({"debugfs", "-R", "stat " + path, image});
      EXPECT_TRUE(stat.starts_with("Inode: ")) << stat;
      found.emplace("[найденные файлы и папки]/#" + std::to_string(std::stoul(stat.substr(7))),
                    tree.at(path));
    }
    return found;
  }

  // Where a run finds inodes that nothing reaches: the note at the root, named after the damage.
  static constexpr std::u16string_view kFoundNote = u"C:\\[потерянные папки]";
  static std::string FoundCount(const FileTree& found) {
    return "потерянные папки тома: " + std::to_string(found.size()) + ";";
  }
};

// One block of a folder's three, or of a hashed folder's leaves, zeroed or filled with garbage, or
// one sector of it unreadable: that block's or that sector's entries alone are lost from the
// folder, an entry whose name the sector cuts among them, and the place is named once. The files
// that a block of no sound records named are kept under the root's folder of found inodes, as the
// checker links them into lost+found, and a note of them is named at the root; those of a block
// that could not be read are not, as a Retry may still read it.
TEST_F(DamagedVolume, AFolderLosesOnlyTheEntriesOfItsDamagedBlock) {
  enum class Harm { kZeros, kGarbage, kUnreadable };
  const struct {
    const char* name;
    int files;
    size_t name_length;
    bool hashed;
    size_t block;  // Of the folder's blocks.
    Harm harm;
  } cases[] = {
      {"zeroed block of three", 60, 40, false, 1, Harm::kZeros},
      {"garbage block of three", 60, 40, false, 1, Harm::kGarbage},
      {"unreadable sector among 24 blocks", 500, 40, false, 12, Harm::kUnreadable},
      {"zeroed leaf of a hashed folder", 300, 40, true, 5, Harm::kZeros},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const FileTree tree = FolderOf(test.files, test.name_length);
    Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
    if (test.hashed) {
      ASSERT_LE(RunCommand({"e2fsck", "-fyD", volume.image}).status, 1);
      ASSERT_THAT(OutputOf({"debugfs", "-R", "htree d", volume.image}), HasSubstr("Root node"));
    }
    const Ext2Layout layout(volume.image);
    const std::vector<uint64_t> blocks = BlocksOf(volume.image, "d");
    ASSERT_GT(blocks.size(), test.block);
    const uint64_t block = blocks[test.block];
    // Of a block that cannot be read, the second sector alone fails: the entries whose records
    // reach into it are lost, one that it cuts among them, and those before it kept.
    const bool unread = test.harm == Harm::kUnreadable;
    const std::set<std::string> lost =
        NamesIn(volume.image, block, layout.block_size, "d", tree, unread ? kDefaultSectorSize : 0);
    ASSERT_FALSE(lost.empty());
    const FileTree found = FoundByInode(volume.image, lost, tree);
    const uint64_t sound_count = Count();
    Bytes bytes(layout.block_size);
    if (test.harm == Harm::kGarbage) {
      std::mt19937 random(7);
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    }
    const uint64_t failing = block * layout.block_size / kDefaultSectorSize + 1;
    if (test.harm == Harm::kUnreadable) {
      volume.FailReadsOf(failing);
    } else {
      WriteFileRange(volume.image, block * layout.block_size, bytes);
      volume.Remount();
    }

    const FileTree checker_found = FoundByTheExt2Checker(
        volume.image, VolumeType::kExt2, unread ? std::vector{failing} : std::vector<uint64_t>{});
    ASSERT_FALSE(checker_found.empty());
    if (!unread) {
      EXPECT_EQ(found, checker_found);
    }
    // A block that cannot be read, once the user has passed over it, costs its entries alike:
    // their files are found by their inodes.
    const FileTree kept = With(Without(tree, lost), found);
    EXPECT_EQ(Count(), sound_count);
    const Named named = BackUpSkipping();
    const std::string place = "[блок " + std::to_string(test.block + 1) + " из " +
                              std::to_string(blocks.size()) + (unread ? ", сектор 2 из 2]" : "]");
    EXPECT_THAT(named.paths, testing::ElementsAre(u"C:\\d\\" + Wide(place), kFoundNote))
        << testing::PrintToString(named.reasons);
    ASSERT_EQ(named.reasons.size(), 2u);
    EXPECT_THAT(named.reasons[1], HasSubstr(FoundCount(found)));
    EXPECT_THAT(named.reasons[0],
                HasSubstr(test.harm == Harm::kUnreadable ? "не удалось прочитать" : "поврежден"));
    EXPECT_TRUE(SameTree(Extract(0), kept));
    archive_ = NewMemoryFile();
  }
}

// A sector of a FAT folder's cluster that cannot be read, of its first with the dot entries among
// them too, or a sector of the fixed root: the entries of the other sectors, before it and after
// it, are kept, and the sector is named once by its place among the folder's blocks and the
// block's sectors; the files of its own entries are found again as the checker's chains.
TEST_F(DamagedVolume, AFatFolderLosesOnlyTheEntriesOfItsUnreadableSector) {
  const struct {
    const char* name;
    std::string folder;  // "" for the root.
    size_t block;        // Of the folder's, from 0.
  } cases[] = {
      {"second cluster", "D", 1},
      {"first cluster", "D", 0},
      {"sector of the root", "", 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string prefix = test.folder.empty() ? "" : test.folder + "/";
    FileTree tree{{"BESIDE", RandomContent(3000, 1)}};
    for (int index = 0; index < 200; ++index) {
      tree[prefix + "F" + std::to_string(1000 + index) + ".BIN"] = RandomContent(50 + index, index);
    }
    Volume& volume = Mount(u'C', VolumeType::kFat16, tree, 24 * kMiB);
    const support::FatLayout layout = support::ReadFatLayout(volume.image);
    const uint32_t sector_size = layout.sector_size;
    const uint32_t cluster_sectors = layout.cluster_sectors;
    const uint64_t root_sectors = layout.RootSectors();
    const uint64_t root = layout.Root();
    const uint64_t data = layout.Cluster(2);
    // The folder's blocks that hold its files' entries, by their first sector, each with the names
    // that it holds.
    std::map<uint64_t, std::set<std::string>> blocks;
    std::map<uint64_t, std::set<std::string>> by_sector;
    const Bytes image = ReadFileRange(volume.image, 0, 24 * kMiB);
    std::map<std::string, std::string> by_short_name;
    for (const auto& [path, content] : tree) {
      if (!path.starts_with(prefix) || path.find('/', prefix.size()) != path.npos) continue;
      by_short_name[path == "BESIDE" ? "BESIDE     " : path.substr(prefix.size(), 5) + "   BIN"] =
          path;
    }
    // Entries lie at multiples of their size.
    for (uint64_t at = root * sector_size; at + 32 <= image.size(); at += 32) {
      const auto found =
          by_short_name.find(std::string(reinterpret_cast<const char*>(&image[at]), 11));
      if (found == by_short_name.end()) continue;
      const uint64_t sector = at / sector_size;
      blocks[test.folder.empty() ? sector : sector - (sector - data) % cluster_sectors].insert(
          found->second);
      by_sector[sector].insert(found->second);
      by_short_name.erase(found);
    }
    ASSERT_TRUE(by_short_name.empty());
    ASSERT_GE(blocks.size(), 3u);
    const uint64_t count = test.folder.empty() ? root_sectors : blocks.size();
    const auto damaged = std::next(blocks.begin(), static_cast<ptrdiff_t>(test.block));
    const uint64_t failed = damaged->first + (test.folder.empty() ? 0 : 1);
    const std::set<std::string>& lost = by_sector[failed];
    ASSERT_FALSE(lost.empty());
    volume.FailReadsOf(failed);

    const Named named = BackUpSkipping();
    const std::string sector = test.folder.empty() || cluster_sectors == 1
                                   ? ""
                                   : ", сектор 2 из " + std::to_string(cluster_sectors);
    const std::string place =
        "[блок " + std::to_string(test.block + 1) + " из " + std::to_string(count) + sector + "]";
    const std::u16string folder = u"C:\\" + Wide(test.folder);
    // The chains of the lost entries' files are kept among those found, as fsck.fat -a saves them
    // where zeros stand in place of the sector.
    Bytes zeroed = image;
    std::fill_n(zeroed.begin() + static_cast<ptrdiff_t>(failed * sector_size), sector_size, 0);
    const ScratchDir scratch;
    WriteFile(scratch / "zeroed", zeroed);
    const FileTree found = FoundByTheFatChecker(scratch / "zeroed");
    EXPECT_EQ(found.size(), lost.size());
    EXPECT_THAT(named.paths,
                testing::ElementsAre(folder + (test.folder.empty() ? u"" : u"\\") + Wide(place),
                                     kFoundChainsNote))
        << testing::PrintToString(named.reasons);
    EXPECT_THAT(named.reasons, testing::ElementsAre(HasSubstr("не удалось прочитать"),
                                                    HasSubstr("цепочки кластеров")));
    EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, lost), found)));
    // A name that the lost block may hold is not stored a second time.
    const auto opened = Open(folder);
    ASSERT_TRUE(opened);
    opened->CreateDirectory(u"NEW");
    EXPECT_TRUE(opened->failed_with(FileError::kRead));
    opened->ClearError();
    EXPECT_EQ(opened->CreateFile(Wide(lost.begin()->substr(prefix.size())), false), nullptr);
    archive_ = NewMemoryFile();
  }
}

// A FAT folder cluster filled with garbage, each of whose entries has a control character in its
// name, as the garbage of a cluster mostly has, or leads to a folder past the volume: the files of
// that cluster alone are lost, and each garbage entry is named once as damage, never stored as a
// file or a folder.
TEST_F(DamagedVolume, AFatFolderClusterOfGarbageLosesOnlyItsEntries) {
  FileTree tree{{"BESIDE", RandomContent(3000, 1)}};
  for (int index = 0; index < 200; ++index) {
    tree["D/F" + std::to_string(1000 + index) + ".BIN"] = RandomContent(50 + index, index);
  }
  Volume& volume = Mount(u'C', VolumeType::kFat16, tree, 24 * kMiB);
  Bytes image = ReadFile(volume.image);
  const support::FatLayout layout = support::ParseFatLayout(image);
  const uint32_t cluster_size = layout.sector_size * layout.cluster_sectors;
  const uint32_t first = FatFirstClusterOf(image, FatEntryOf(image, "D          "));
  const uint32_t second = LoadRecord<le16>(image, layout.Table() * layout.sector_size + 2 * first);
  const size_t garbage = layout.Cluster(second) * layout.sector_size;
  std::set<std::string> lost;
  for (size_t entry = garbage; entry < garbage + cluster_size; entry += 32) {
    const std::string name(reinterpret_cast<const char*>(&image[entry]), 5);
    if (tree.contains("D/" + name + ".BIN")) lost.insert("D/" + name + ".BIN");
  }
  ASSERT_FALSE(lost.empty());
  const Bytes noise = RandomContent(cluster_size, 7);
  std::ranges::copy(noise, image.begin() + static_cast<ptrdiff_t>(garbage));
  for (size_t entry = garbage; entry < garbage + cluster_size; entry += 32) {
    image[entry] = 'Q';
    image[entry + 1] = 0x01;
    image[entry + 11] = entry / 32 % 2 == 0 ? 0x20 : 0x10;  // A file, or a folder.
  }
  // And one of a sound name, for a folder past the volume's clusters.
  std::ranges::copy(Text("BADDIR     "), image.begin() + static_cast<ptrdiff_t>(garbage));
  MakeFatFolderEntry(image, garbage, 0xFFF0);
  WriteFile(volume.image, image);
  volume.Remount();

  // The chains of the lost files are found again, as the checker saves them, and named last.
  FileTree kept = Without(tree, lost);
  kept.merge(FoundByTheFatChecker(volume.image));
  ASSERT_EQ(kept.size(), tree.size());

  const Named named = BackUpSkipping();
  ASSERT_EQ(named.paths.size(), cluster_size / 32 + 1);
  ASSERT_EQ(named.reasons.size(), named.paths.size());
  EXPECT_EQ(named.paths.back(), kFoundChainsNote);
  EXPECT_THAT(named.reasons.back(), HasSubstr(": " + std::to_string(lost.size()) + ";"));
  EXPECT_THAT(named.reasons.front(), HasSubstr("блоке 2 из "));
  EXPECT_THAT(named.reasons.front(), HasSubstr("с байта 0 повреждена: она ведет к кластеру 65520"));
  for (const std::string& reason : std::span(named.reasons).subspan(1, named.reasons.size() - 2)) {
    EXPECT_THAT(reason, HasSubstr("блоке 2 из "));
    EXPECT_THAT(reason, HasSubstr("которых FAT в имена не пишет"));
  }
  EXPECT_TRUE(SameTree(Extract(0), kept));
}

// A record halfway through a folder block whose length is no length: the entries before it in the
// block are kept, and the rest of the block is named by where it begins; the files that the rest
// named are found again at the root.
TEST_F(DamagedVolume, ARecordThatIsNoneLosesTheRestOfItsBlockAlone) {
  const FileTree tree = FolderOf(60, 40);
  Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
  const Ext2Layout layout(volume.image);
  const std::vector<uint64_t> blocks = BlocksOf(volume.image, "d");
  ASSERT_EQ(blocks.size(), 3u);
  const uint64_t start = blocks[1] * layout.block_size;
  const Bytes block = ReadFileRange(volume.image, start, layout.block_size);
  // The sixth record, and the names from it on.
  size_t bad = 0;
  for (int record = 0; record < 5; ++record) bad += LoadRecord<le16>(block, bad + 4);
  std::set<std::string> lost;
  for (size_t at = bad; at < block.size(); at += LoadRecord<le16>(block, at + 4)) {
    const std::string name(reinterpret_cast<const char*>(&block[at + 8]), block[at + 6]);
    lost.insert("d/" + name);
  }
  ASSERT_GT(lost.size(), 3u);
  const le16 no_length = 6;
  WriteFileRange(volume.image, start + bad + 4, BytesOf(no_length));
  volume.Remount();

  const FileTree found = FoundByTheExt2Checker(volume.image, VolumeType::kExt2);
  ASSERT_EQ(found.size(), lost.size());
  const Named named = BackUpSkipping();
  EXPECT_THAT(named.paths,
              testing::ElementsAre(u"C:\\d\\[блок 2 из 3, байт " + Wide(std::to_string(bad)) + u"]",
                                   kFoundNote));
  EXPECT_THAT(named.reasons, testing::ElementsAre(HasSubstr("с байта " + std::to_string(bad)),
                                                  HasSubstr(FoundCount(found))));
  EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, lost), found)));
}

// An entry that names an inode past the volume's count, or one that no file has taken, loses
// itself alone. Deeper than the root too, the file's own inode, which nothing names any more, is
// found again at the root, as the checker links it into lost+found.
TEST_F(DamagedVolume, AnEntryWithAnInodeThatHoldsNoFileLosesItselfAlone) {
  const FileTree tree = FolderOf(12, 12);
  const struct {
    const char* name;
    uint32_t (*inode)(const Ext2Layout& layout);
    const char* reason;
  } cases[] = {
      {"past the count", [](const Ext2Layout& layout) { return layout.inodes + 1000; },
       "а на томе их"},
      {"never taken", [](const Ext2Layout& layout) { return layout.inodes - 1; },
       "называет пустой i-node"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
    const Ext2Layout layout(volume.image);
    const std::string bad = "d/nnnnnnnnnnn3";
    const uint64_t folder = BlocksOf(volume.image, "d").front() * layout.block_size;
    const Bytes block = ReadFileRange(volume.image, folder, layout.block_size);
    const auto name = std::ranges::search(block, TextBytes(bad.substr(2)));
    ASSERT_FALSE(name.empty());
    const le32 number = test.inode(layout);
    WriteFileRange(volume.image, folder + (name.begin() - block.begin()) - 8, BytesOf(number));
    volume.Remount();

    // The file's own inode is in use still, named by nothing.
    const FileTree found = FoundByTheExt2Checker(volume.image, VolumeType::kExt2);
    ASSERT_EQ(found.size(), 1u);
    const Named named = BackUpSkipping();
    EXPECT_THAT(named.paths,
                testing::ElementsAre(u"C:\\" + Wide(bad).replace(1, 1, u"\\"), kFoundNote));
    EXPECT_THAT(named.reasons,
                testing::ElementsAre(HasSubstr(test.reason), HasSubstr(FoundCount(found))));
    EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, {bad}), found)));
    archive_ = NewMemoryFile();
  }
}

// Reads of the sector fail until the test says that it is mended.
void FailUntilMended(Volume& volume, uint64_t sector, const std::atomic<bool>& mended) {
  volume.disk->fails = [sector, &mended](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && sector - first < count && !mended;
  };
}

// The root's own entry that names a free inode starts the search for the inodes that nothing
// reaches, and a block of d that fails until the user answers its question with a Retry is read
// then, whichever comes first: the block's files are kept once, in d, and only x's own inode is
// found again.
TEST_F(DamagedVolume, AFolderBlockReadOnARetryKeepsItsFilesOnceBesideTheFoundInodes) {
  FileTree tree = FolderOf(60, 40);
  tree["x"] = RandomContent(5000, 5);
  Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
  const Ext2Layout layout(volume.image);
  const FileTree found = FoundByInode(volume.image, {"x"}, tree);
  Debug(volume.image, "unlink x");
  Debug(volume.image, "ln <" + std::to_string(layout.inodes - 1) + "> x");
  const uint64_t sector = BlocksOf(volume.image, "d")[1] * layout.block_size / kDefaultSectorSize;
  volume.Remount();
  std::atomic<bool> mended = false;
  FailUntilMended(volume, sector, mended);
  Callback answers({kSkip});
  answers.on_question = [&](Callback& asked) {
    const bool block = asked.asked.back() == u"C:\\d\\[блок 2 из 3, сектор 1 из 2]";
    if (block) mended = true;
    asked.answers = {block ? kRetry : kSkip, kSkip};
  };
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &answers, PointKind::kFull)));
  EXPECT_THAT(answers.asked,
              testing::ElementsAre(u"C:\\d\\[блок 2 из 3, сектор 1 из 2]", u"C:\\x", kFoundNote));
  EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, {"x"}), found)));
}

// A sector of the inode table that holds a folder's record fails until the user answers its
// question: with a Retry it is read then, and the folder's files are kept once, in it; passed over,
// the records that the sector held are lost with it, and the files of the folder whose records lie
// elsewhere are found again by their inodes, as the checker links them into lost+found.
TEST_F(DamagedVolume, AFolderInodeThatFailsIsReadOnARetryOrItsFilesAreFoundByTheirInodes) {
  FileTree tree = FolderOf(12, 12);
  for (int i = 0; i < 6; ++i) tree["d/sub/x" + std::to_string(i)] = RandomContent(900 + i, i);
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "skip");
    Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
    // The sector of each record, of sub's among them.
    const auto sector_of = [&](const std::string& path) {
      const std::string place = OutputOf({"debugfs", "-R", "imap " + path, volume.image});
      std::smatch at;
      EXPECT_TRUE(std::regex_search(place, at, std::regex(R"(block (\d+), offset 0x([0-9a-f]+))")));
      return (std::stoull(at[1]) * 1024 + std::stoull(at[2], nullptr, 16)) / kDefaultSectorSize;
    };
    const uint64_t sector = sector_of("d/sub");
    std::set<std::string> unread;
    std::set<std::string> of_sub;
    for (const auto& [path, content] : tree) {
      if (sector_of(path) == sector) {
        unread.insert(path);
      } else if (path.starts_with("d/sub/")) {
        of_sub.insert(path);
      }
    }
    ASSERT_FALSE(of_sub.empty());
    const FileTree found = FoundByInode(volume.image, of_sub, tree);
    volume.Remount();
    std::atomic<bool> mended = false;
    FailUntilMended(volume, sector, mended);
    Callback answers({kSkip});
    answers.on_question = [&](Callback& asked) {
      if (retry) mended = true;
      asked.answers = {retry ? kRetry : kSkip, kSkip};
    };
    EXPECT_TRUE(Succeeded(Backup({u"C:"}, &answers, PointKind::kFull)));
    EXPECT_FALSE(answers.asked.empty());
    if (retry) {
      EXPECT_TRUE(SameTree(Extract(0), tree));
      EXPECT_EQ(Extract(0).size(), tree.size());
    } else {
      std::set<std::string> lost = unread;
      lost.insert(of_sub.begin(), of_sub.end());
      EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, lost), found)));
      EXPECT_EQ(Extract(0).size(), tree.size() - unread.size());
    }
    archive_ = NewMemoryFile();
  }
}

// A folder whose size does not fit its blocks keeps the entries of the whole blocks that the size
// gives within the volume; the size is named once, and only a block that it hides loses its names.
TEST_F(DamagedVolume, AFolderWhoseSizeDoesNotFitItsBlocksKeepsTheEntriesOfThoseItGives) {
  const FileTree tree = FolderOf(60, 40);
  const struct {
    const char* name;
    uint64_t size;
    size_t listed;  // Of its three blocks.
  } cases[] = {
      {"no whole number of blocks", 3 * 1024 + 6, 3},
      {"more blocks than the volume", 0x7FFFFC00, 3},
      {"short of the blocks that the map holds", 2 * 1024, 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
    const Ext2Layout layout(volume.image);
    ASSERT_EQ(layout.block_size, 1024u);
    const std::vector<uint64_t> blocks = BlocksOf(volume.image, "d");
    ASSERT_EQ(blocks.size(), 3u);
    std::set<std::string> lost;
    for (size_t index = test.listed; index < blocks.size(); ++index) {
      lost.merge(NamesIn(volume.image, blocks[index], layout.block_size, "d", tree));
    }
    Debug(volume.image, "sif d size " + std::to_string(test.size));
    volume.Remount();

    // The checker takes the size from the blocks and keeps a hidden block's files in the folder:
    // they are kept, by their inodes, at the root.
    const FileTree found = FoundByInode(volume.image, lost, tree);
    const Named named = BackUpSkipping();
    const auto size_said =
        HasSubstr("(" + std::to_string(test.size) + " байт) не сходится с ее блоками по 1024 байт");
    if (found.empty()) {
      EXPECT_THAT(named.paths, testing::ElementsAre(u"C:\\d\\[размер папки]"));
      EXPECT_THAT(named.reasons, testing::ElementsAre(size_said));
    } else {
      EXPECT_THAT(named.paths, testing::ElementsAre(u"C:\\d\\[размер папки]", kFoundNote));
      EXPECT_THAT(named.reasons, testing::ElementsAre(size_said, HasSubstr(FoundCount(found))));
    }
    EXPECT_TRUE(SameTree(Extract(0), With(Without(tree, lost), found)));
    archive_ = NewMemoryFile();
  }
}

// A file whose block map points into the volume's own structures, or past its end, is kept with
// zeros in place of those blocks, as the checker clears such pointers, and named with those bytes:
// never stored with the volume's structures as its data.
TEST_F(DamagedVolume, AFileWhoseBlockMapPointsIntoTheVolumesStructuresKeepsZerosThere) {
  const FileTree tree{{"a", RandomContent(5000, 1)},
                      {"b", RandomContent(40 * kKiB, 2)},
                      {"c", RandomContent(300, 3)}};
  const struct {
    const char* name;
    std::string field;
    std::function<uint32_t(const Ext2Layout&)> block;
    // The blocks of the file that the pointer stands for: the first, and the count.
    uint64_t first;
    uint64_t count;
  } cases[] = {
      {"superblock", "block[0]", [](const Ext2Layout& layout) { return 1024 / layout.block_size; },
       0, 1},
      {"inode table", "block[1]", [](const Ext2Layout& layout) { return layout.inode_table + 1; },
       1, 1},
      {"past the end", "block[2]", [](const Ext2Layout& layout) { return layout.blocks + 5; }, 2,
       1},
      {"table of pointers in the bitmaps", "block[IND]",
       [](const Ext2Layout& layout) { return layout.inode_table - 1; }, 12, 256},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Volume& volume = Mount(u'C', VolumeType::kExt2, tree, 24 * kMiB);
    const Ext2Layout layout(volume.image);
    ASSERT_EQ(layout.block_size, 1024u);
    Debug(volume.image, "sif b " + test.field + " " + std::to_string(test.block(layout)));
    volume.Remount();

    const Named named = BackUpSkipping();
    EXPECT_THAT(named.paths, testing::ElementsAre(u"C:\\[нули в b]"));
    const uint64_t first = test.first * 1024;
    const uint64_t last = std::min<uint64_t>((test.first + test.count) * 1024, 40 * kKiB) - 1;
    EXPECT_THAT(named.reasons,
                testing::ElementsAre(HasSubstr(": байты " + std::to_string(first) + "–" +
                                               std::to_string(last) + " сохранены нулями")));
    FileTree kept = tree;
    std::fill(kept["b"].begin() + first, kept["b"].begin() + last + 1, 0);
    EXPECT_TRUE(SameTree(Extract(0), kept));
    archive_ = NewMemoryFile();
  }
}

// The table of a FAT16 or FAT32 image: where the first copy lies, and the width of a link.
struct FatLinks {
  explicit FatLinks(ByteSpan image)
      : image(image),
        fat32(LoadRecord<le16>(image, 22) == 0),
        table(uint64_t{LoadRecord<le16>(image, 14)} * LoadRecord<le16>(image, 11)) {}

  uint32_t Next(uint32_t cluster) const {
    if (fat32) return LoadRecord<le32>(image, table + 4 * cluster) & 0x0FFFFFFF;
    return LoadRecord<le16>(image, table + 2 * cluster);
  }
  // Every copy of the table is sound; the driver reads the first.
  void Link(uint32_t cluster, uint32_t next) const {
    if (fat32) {
      StoreRecord<le32>(image, table + 4 * cluster, next);
    } else {
      StoreRecord<le16>(image, table + 2 * cluster, static_cast<uint16_t>(next));
    }
  }
  uint32_t Last(uint32_t cluster) const {
    while (Next(cluster) >= 2 && Next(cluster) < (fat32 ? 0x0FFFFFF7u : 0xFFF7u)) {
      cluster = Next(cluster);
    }
    return cluster;
  }

  ByteSpan image;
  bool fat32;
  uint64_t table;
};

// A FAT file whose chain runs into the clusters of a folder (the one that holds it, the root of
// FAT32, one beside it or beside a folder above it), by its first cluster or by a link of the
// table, at the folder's first cluster or a later one, is damaged: it is named with that reason,
// never stored with the folder's entries as its data, and the folder comes back whole, whichever of
// the two the walk meets first. One that begins there has nothing of its own and is left out; one
// whose last link leads there keeps its clusters before the folder's, which hold all its bytes
// here. A sound volume is stored whole.
TEST_F(DamagedVolume, AFatFileWhoseChainRunsIntoAFolderKeepsOnlyItsOwnClusters) {
  FileTree tree{{"A", RandomContent(300, 1)},
                {"D/X", RandomContent(200, 2)},
                {"D/Y", RandomContent(3000, 3)},
                {"E/Z", RandomContent(100, 4)},
                {"E/F/W", RandomContent(700, 5)}};
  // Enough entries of long names for several clusters.
  for (int index = 0; index < 40; ++index) {
    tree["M/a file of a much longer name " + std::to_string(index)] =
        RandomContent(10 + index, index);
  }
  enum class Harm { kNone, kFirstCluster, kLastLink };
  const struct {
    VolumeType type;
    Harm harm;
    const char* entry;  // The short name of the damaged file.
    const char* onto;   // The short name of the folder that it runs into; "" for the root.
    uint32_t at;        // The folder's cluster where it does, by its place in the chain.
    const char* lost;
    const char* reason;
  } cases[] = {
      {VolumeType::kFat32, Harm::kNone, "", "", 0, "", ""},
      {VolumeType::kFat16, Harm::kNone, "", "", 0, "", ""},
      {VolumeType::kFat32, Harm::kFirstCluster, "A          ", "", 0, "A", "корневой папки"},
      {VolumeType::kFat32, Harm::kFirstCluster, "X          ", "D          ", 0, "D/X",
       "в которой он лежит"},
      {VolumeType::kFat16, Harm::kFirstCluster, "X          ", "D          ", 0, "D/X",
       "в которой он лежит"},
      // Beside it, met after the file or before it.
      {VolumeType::kFat32, Harm::kFirstCluster, "A          ", "E          ", 0, "A", "папки 'E'"},
      {VolumeType::kFat16, Harm::kLastLink, "A          ", "D          ", 0, "A", "папки 'D'"},
      {VolumeType::kFat16, Harm::kLastLink, "Z          ", "D          ", 0, "E/Z", "папки 'D'"},
      {VolumeType::kFat32, Harm::kLastLink, "W          ", "D          ", 0, "E/F/W", "папки 'D'"},
      {VolumeType::kFat16, Harm::kLastLink, "Y          ", "M          ", 2, "D/Y", "папки 'M'"},
      {VolumeType::kFat32, Harm::kLastLink, "Y          ", "M          ", 1, "D/Y", "папки 'M'"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.entry) + " onto '" + test.onto + "' at " +
                 std::to_string(test.at) + (test.type == VolumeType::kFat32 ? " FAT32" : " FAT16"));
    Volume& volume = Mount(u'C', test.type, tree, 40 * kMiB);
    if (test.harm != Harm::kNone) {
      Bytes image = ReadFile(volume.image);
      const FatLinks links(image);
      uint32_t cluster = *test.onto == 0 ? uint32_t{LoadRecord<le32>(image, 44)}
                                         : FatFirstClusterOf(image, FatEntryOf(image, test.onto));
      for (uint32_t step = 0; step < test.at; ++step) cluster = links.Next(cluster);
      ASSERT_LT(cluster, links.fat32 ? 0x0FFFFFF7u : 0xFFF7u) << "the folder is too short";
      const size_t entry = FatEntryOf(image, test.entry);
      if (test.harm == Harm::kFirstCluster) {
        StoreRecord<le16>(image, entry + 20, static_cast<uint16_t>(cluster >> 16));
        StoreRecord<le16>(image, entry + 26, static_cast<uint16_t>(cluster));
      } else {
        links.Link(links.Last(FatFirstClusterOf(image, entry)), cluster);
      }
      WriteFile(volume.image, image);
      volume.Remount();
    }

    const Named named = BackUpSkipping();
    if (test.harm == Harm::kNone) {
      EXPECT_THAT(named.paths, testing::IsEmpty());
      EXPECT_TRUE(SameTree(Extract(0), tree));
    } else if (test.harm == Harm::kFirstCluster) {
      std::u16string path = u"C:\\" + Wide(test.lost);
      std::ranges::replace(path, u'/', u'\\');
      // The file's own chain, that nothing reaches now, is found again as the checker's first
      // saved chain; the checker, which may take the folder for the damaged one, saves its
      // files too.
      const std::string found = "[найденные файлы и папки]/FSCK0000.REC";
      FileTree kept = Without(tree, {test.lost});
      kept[found] = FoundByTheFatChecker(volume.image)[found];
      const Bytes& lost_bytes = tree.at(test.lost);
      EXPECT_TRUE(kept[found].size() >= lost_bytes.size() &&
                  std::equal(lost_bytes.begin(), lost_bytes.end(), kept[found].begin()));
      EXPECT_THAT(named.paths, testing::ElementsAre(path, kFoundChainsNote));
      EXPECT_THAT(named.reasons,
                  testing::ElementsAre(HasSubstr(test.reason), HasSubstr("цепочки кластеров")));
      EXPECT_TRUE(SameTree(Extract(0), kept));
    } else {
      const std::string lost = test.lost;
      const size_t name_at = lost.rfind('/') + 1;
      std::u16string path = u"C:\\" + Wide(lost.substr(0, name_at)) + u"[конец файла " +
                            Wide(lost.substr(name_at)) + u"]";
      std::ranges::replace(path, u'/', u'\\');
      EXPECT_THAT(named.paths, testing::ElementsAre(path));
      const std::string size = std::to_string(tree.at(lost).size());
      EXPECT_THAT(named.reasons,
                  testing::ElementsAre(testing::AllOf(
                      HasSubstr(test.reason), HasSubstr(size + " из " + size + ", а папка цела"))));
      EXPECT_TRUE(SameTree(Extract(0), tree));
    }
    archive_ = NewMemoryFile();
  }
}

// A restore of files that replaces a FAT file whose chain runs into the folder beside it frees
// the old file's own clusters alone: the new file takes its name, and the folder keeps its tree.
TEST_F(DamagedVolume, ARestoreOverAFatFileThatRunsIntoAFolderKeepsTheFolderWhole) {
  const Bytes restored = RandomContent(3000, 1);
  Mount(u'C', VolumeType::kFat16, {{"a", restored}});
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  FileTree tree{{"Drive(C)/a", RandomContent(5000, 2)}};
  for (int index = 0; index < 40; ++index) {
    tree["Drive(C)/M/a file of a much longer name " + std::to_string(index)] =
        RandomContent(10 + index, index);
  }
  for (const auto& [type, at] : {std::pair{VolumeType::kFat16, 0u}, {VolumeType::kFat32, 1u}}) {
    SCOPED_TRACE(type == VolumeType::kFat32 ? "FAT32" : "FAT16");
    Volume& target = Mount(u'D', type, tree, 40 * kMiB);
    RunFatFileIntoFolder(target.image, 0, "DRIVE(C)/A", "DRIVE(C)/M", at);
    target.Remount();
    EXPECT_TRUE(Succeeded(Restore(0, u"D:\\")));
    EXPECT_TRUE(VolumeIsClean(target.image, type));
    FileTree expected = tree;
    expected["Drive(C)/a"] = restored;
    EXPECT_TRUE(SameTree(ExtractTree(target.image, type), expected));
  }
}

// The index blocks of an NTFS image, each with its fix-ups undone, by where it lies.
struct IndexBlock {
  uint64_t offset;
  Bytes bytes;
  bool leaf() const { return (bytes[0x18 + 12] & 1) == 0; }
};

std::vector<IndexBlock> IndexBlocksOf(const Path& image, size_t block_size = 4096) {
  const Bytes bytes = ReadFile(image);
  std::vector<IndexBlock> blocks;
  for (uint64_t at = 0; at + block_size <= bytes.size(); at += kDefaultSectorSize) {
    if (std::memcmp(&bytes[at], "INDX", 4) != 0) continue;
    IndexBlock block{at, Bytes(bytes.begin() + at, bytes.begin() + at + block_size)};
    const uint16_t fixups = LoadRecord<le16>(block.bytes, 4);
    for (size_t sector = 1; sector * kDefaultSectorSize <= block_size; ++sector) {
      std::copy_n(&block.bytes[fixups + 2 * sector], 2,
                  &block.bytes[sector * kDefaultSectorSize - 2]);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Among the entries in use: what lies behind them may be left from before a split.
bool HoldsName(const IndexBlock& block, std::string_view name) {
  Bytes units;
  for (const char c : name) units.insert(units.end(), {static_cast<uint8_t>(c), 0});
  constexpr size_t kNodeHeader = 0x18;
  const size_t end = kNodeHeader + LoadRecord<le32>(block.bytes, kNodeHeader + 4);
  const ConstByteSpan used = ConstByteSpan(block.bytes).first(std::min(end, block.bytes.size()));
  return !std::ranges::search(used, units).empty();
}

// A leaf of the index of the folder "d" of an NTFS image, and the files whose entries it holds.
std::pair<IndexBlock, std::set<std::string>> NtfsLeafOf(const Path& image, const FileTree& tree) {
  for (const IndexBlock& block : IndexBlocksOf(image)) {
    std::set<std::string> held;
    for (const auto& [path, content] : tree) {
      if (path.starts_with("d/") && HoldsName(block, path.substr(2))) held.insert(path);
    }
    if (!held.empty() && block.leaf()) return {block, held};
  }
  throw std::runtime_error("no leaf of the folder's index");
}

// A leaf block of a large NTFS folder's index whose magic is wrong, or that cannot be read: the
// block is named once, and the files of its entries are found again by their records, which name
// the folder, and kept under it behind one note that counts them.
TEST_F(DamagedVolume, AnNtfsFolderLosesOnlyTheEntriesOfItsDamagedIndexBlock) {
  const FileTree tree = FolderOf(300, 40);
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable);
    Volume& volume = Mount(u'C', VolumeType::kNtfs, tree, 24 * kMiB);
    const auto [leaf, lost] = NtfsLeafOf(volume.image, tree);
    const std::optional<IndexBlock> damaged = leaf;
    ASSERT_LT(lost.size(), 100u);
    const uint64_t sound_count = Count();
    if (unreadable) {
      volume.FailReadsOf(damaged->offset / kDefaultSectorSize + 3);
    } else {
      WriteFileRange(volume.image, damaged->offset, TextBytes("XXXX"));
      volume.Remount();
    }

    EXPECT_EQ(Count(), sound_count);
    const Named named = BackUpSkipping();
    ASSERT_EQ(named.paths.size(), 2u) << testing::PrintToString(named.reasons);
    EXPECT_TRUE(named.paths[0].starts_with(u"C:\\d\\[блок индекса "));
    EXPECT_THAT(named.reasons[0], HasSubstr(unreadable ? "не удалось прочитать" : "поврежден"));
    EXPECT_EQ(named.paths[1], u"C:\\d\\[найденные по записям MFT]");
    EXPECT_THAT(named.reasons[1], HasSubstr(": " + std::to_string(lost.size()) + " ("));
    EXPECT_TRUE(SameTree(Extract(0), tree));
    archive_ = NewMemoryFile();
  }
}

// The entries of an index block, unprotected, by their offsets in it: the end entry last.
std::vector<size_t> EntriesOf(const IndexBlock& block) {
  constexpr size_t kNodeHeader = 0x18;
  std::vector<size_t> entries;
  for (size_t at = kNodeHeader + LoadRecord<le32>(block.bytes, kNodeHeader);;) {
    entries.push_back(at);
    if ((LoadRecord<le32>(block.bytes, at + 12) & 2) != 0) return entries;
    at += LoadRecord<le16>(block.bytes, at + 8);
  }
}

// The file of "d" that the entry names.
std::string NameAt(const IndexBlock& block, size_t entry) {
  constexpr size_t kName = 0x10 + 0x42;
  std::string name;
  for (size_t unit = 0; unit < block.bytes[0x10 + 0x40 + entry]; ++unit) {
    name += static_cast<char>(block.bytes[entry + kName + 2 * unit]);
  }
  return "d/" + name;
}

// Stores the unprotected block in place of the one it was read from.
void StoreBlock(const Path& image, IndexBlock block) {
  const uint16_t fixups = LoadRecord<le16>(block.bytes, 4);
  const uint16_t count = LoadRecord<le16>(block.bytes, 6);
  const uint16_t number = LoadRecord<le16>(block.bytes, fixups);
  for (size_t sector = 1; sector < count; ++sector) {
    StoreRecord<le16>(block.bytes, fixups + 2 * sector,
                      LoadRecord<le16>(block.bytes, sector * kDefaultSectorSize - 2));
    StoreRecord<le16>(block.bytes, sector * kDefaultSectorSize - 2, number);
  }
  WriteFileRange(image, block.offset, block.bytes);
}

// In a readable block of a large NTFS folder's index, an entry whose key does not fit it, one of
// no length, a link from an inner block to itself, or an entry of a record past the MFT's end: the
// entry whose file's record names it in the folder keeps its file; the rest of a leaf or the leaf
// below the link is passed over, and its files are found again by their records behind one note;
// the entry of a record that is not there gives way to its file's own record, which names the file
// in the folder. Each is named once by its block and byte, the entry of a record that is not there
// at a place of its own name.
TEST_F(DamagedVolume, AnNtfsFolderLosesOnlyItsDamagedIndexEntries) {
  const FileTree tree = FolderOf(300, 40);
  enum class Harm { kKeyTooLong, kNoLength, kLinkToItself, kRecordPastMft };
  const struct {
    const char* name;
    Harm harm;
    const char* reason;
  } cases[] = {
      {"key longer than its entry", Harm::kKeyTooLong, "взят по его записи MFT"},
      {"entry of no length", Harm::kNoLength, "до конца блока"},
      {"link of an inner block to itself", Harm::kLinkToItself, "по кругу"},
      {"record past the MFT's end", Harm::kRecordPastMft, "а не к записи этого файла"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Volume& volume = Mount(u'C', VolumeType::kNtfs, tree, 24 * kMiB);
    const std::vector<IndexBlock> blocks = IndexBlocksOf(volume.image);
    const bool inner = test.harm == Harm::kLinkToItself;
    const auto of_d = [&](const IndexBlock& block) {
      return block.leaf() != inner && std::ranges::any_of(tree, [&](const auto& file) {
               return file.first.starts_with("d/") && HoldsName(block, file.first.substr(2));
             });
    };
    const auto found = std::ranges::find_if(blocks, of_d);
    ASSERT_NE(found, blocks.end());
    IndexBlock block = *found;
    const std::vector<size_t> entries = EntriesOf(block);
    ASSERT_GT(entries.size(), 3u);
    std::set<std::string> lost;
    switch (test.harm) {
      case Harm::kKeyTooLong:
        // Its file's record still names it here: nothing is lost.
        StoreRecord<le16>(block.bytes, entries[1] + 10, 0x800);
        break;
      case Harm::kNoLength:
        for (size_t at = 1; at + 1 < entries.size(); ++at) lost.insert(NameAt(block, entries[at]));
        StoreRecord<le16>(block.bytes, entries[1] + 8, 0);
        break;
      case Harm::kLinkToItself: {
        const size_t link = entries[1] + LoadRecord<le16>(block.bytes, entries[1] + 8) - 8;
        const uint64_t child = LoadRecord<le64>(block.bytes, link);
        const auto below = std::ranges::find_if(blocks, [&](const IndexBlock& other) {
          return LoadRecord<le64>(other.bytes, 0x10) == child;
        });
        ASSERT_NE(below, blocks.end());
        ASSERT_TRUE(below->leaf());
        for (const size_t entry : EntriesOf(*below)) {
          if (entry != EntriesOf(*below).back()) lost.insert(NameAt(*below, entry));
        }
        StoreRecord<le64>(block.bytes, link, LoadRecord<le64>(block.bytes, 0x10));
        break;
      }
      case Harm::kRecordPastMft:
        lost.insert(NameAt(block, entries[1]));
        StoreRecord<le32>(block.bytes, entries[1], 0x7FFFFF);
        break;
    }
    ASSERT_EQ(lost.empty(), test.harm == Harm::kKeyTooLong);
    StoreBlock(volume.image, block);
    volume.Remount();

    const Named named = BackUpSkipping();
    // A lost part of the index has the files of its entries found again by their records; the
    // entry of a record past the MFT's end is passed over alone, and its file is taken by its own
    // record.
    const bool found_again = !lost.empty() && test.harm != Harm::kRecordPastMft;
    ASSERT_EQ(named.paths.size(), found_again ? 2u : 1u) << testing::PrintToString(named.reasons);
    if (test.harm == Harm::kRecordPastMft) {
      EXPECT_EQ(named.paths[0], u"C:\\d\\[запись папки " + Wide(lost.begin()->substr(2)) + u"]");
    } else {
      EXPECT_TRUE(named.paths[0].starts_with(u"C:\\d\\[блок индекса "));
      EXPECT_NE(named.paths[0].find(u", байт "), std::u16string::npos);
    }
    EXPECT_THAT(named.reasons[0], HasSubstr(test.reason));
    if (found_again) {
      EXPECT_EQ(named.paths[1], u"C:\\d\\[найденные по записям MFT]");
      EXPECT_THAT(named.reasons[1], HasSubstr(": " + std::to_string(lost.size()) + " ("));
    }
    EXPECT_TRUE(SameTree(Extract(0), tree));
    archive_ = NewMemoryFile();
  }
}

// The run list of the file's unnamed data in an NTFS image.
size_t NtfsRunsOf(ConstByteSpan image, std::u16string_view name) {
  const ConstByteSpan wanted(reinterpret_cast<const uint8_t*>(name.data()),
                             name.size() * sizeof(char16_t));
  for (auto found = std::ranges::search(image, wanted); !found.empty();
       found = std::ranges::search(image.subspan(found.end() - image.begin()), wanted)) {
    const size_t record = (found.begin() - image.begin()) / kKiB * kKiB;
    if (std::memcmp(&image[record], "FILE", 4) != 0) continue;
    for (size_t at = record + LoadRecord<le16>(image, record + 0x14);
         LoadRecord<le32>(image, at) != 0xFFFFFFFF; at += LoadRecord<le32>(image, at + 4)) {
      if (LoadRecord<le32>(image, at) == 0x80 && image[at + 8] == 1 && image[at + 9] == 0) {
        return at + LoadRecord<le16>(image, at + 0x20);
      }
    }
  }
  throw std::runtime_error("no data entry");
}

// A file whose run of data is moved onto the clusters of the mirror of the MFT's records or of the
// boot sector is damaged: it is named with that reason and left out, and never stored with those
// structures as its bytes. One moved onto the MFT's own records is kept as read, as the volume's
// checker reads it, and named with the MFT as the other owner of those clusters.
TEST_F(DamagedVolume, AnNtfsFileWhoseRunsPointIntoTheVolumesStructuresIsNamed) {
  const FileTree tree{{"moved", RandomContent(5000, 1)},
                      {"b", RandomContent(40 * kKiB, 2)},
                      {"c", RandomContent(300, 3)}};
  const struct {
    const char* reason;
    std::function<uint64_t(ConstByteSpan boot)> cluster;
    std::u16string_view named = u"C:\\moved";
    bool kept = false;
  } cases[] = {
      // The boot file takes the first 8 KiB, and the two clusters of "moved" stop short of the MFT.
      {"служебного файла $Boot", [](ConstByteSpan) { return uint64_t{1}; }},
      {"служебного файла $MFT (запись MFT 0)",
       [](ConstByteSpan boot) { return LoadRecord<le64>(boot, 0x30); },
       u"C:\\[общие кластеры moved]", true},
      {"служебного файла $MFTMirr",
       [](ConstByteSpan boot) { return LoadRecord<le64>(boot, 0x38); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.reason);
    Volume& volume = Mount(u'C', VolumeType::kNtfs, tree, 24 * kMiB);
    Bytes image = ReadFile(volume.image);
    const uint64_t cluster = test.cluster(image);
    const size_t runs = NtfsRunsOf(image, u"moved");
    const size_t length_size = image[runs] & 0xF;
    const size_t offset_size = image[runs] >> 4;
    ASSERT_LT(cluster, uint64_t{1} << (8 * offset_size - 1));
    for (size_t byte = 0; byte < offset_size; ++byte) {
      image[runs + 1 + length_size + byte] = static_cast<uint8_t>(cluster >> (8 * byte));
    }
    WriteFile(volume.image, image);
    volume.Remount();

    const Named named = BackUpSkipping();
    EXPECT_THAT(named.paths, testing::ElementsAre(test.named));
    EXPECT_THAT(named.reasons, testing::ElementsAre(HasSubstr(test.reason)));
    if (test.kept) {
      FileTree kept = tree;
      const uint64_t cluster_size = uint64_t{image[0x0D]} * LoadRecord<le16>(image, 0x0B);
      const auto at = image.begin() + static_cast<ptrdiff_t>(cluster * cluster_size);
      kept["moved"] = Bytes(at, at + static_cast<ptrdiff_t>(tree.at("moved").size()));
      EXPECT_TRUE(SameTree(Extract(0), kept));
    } else {
      EXPECT_TRUE(SameTree(Extract(0), Without(tree, {"moved"})));
    }
    archive_ = NewMemoryFile();
  }
}

// The same block, mended before the user answers Retry: it is read again, its entries come back
// with the others, and it is asked about no more.
TEST_F(DamagedVolume, AnNtfsIndexBlockThatReadsOnARetryLosesNothing) {
  const FileTree tree = FolderOf(300, 40);
  Volume& volume = Mount(u'C', VolumeType::kNtfs, tree, 24 * kMiB);
  const IndexBlock leaf = NtfsLeafOf(volume.image, tree).first;
  volume.FailReadsOf(leaf.offset / kDefaultSectorSize + 3);
  Callback retry({kRetry, kAbort});
  std::vector<std::string> reasons;
  retry.on_question = [&](Callback& asked) {
    reasons.push_back(Utf16ToUtf8(asked.last_error.GetText().View()));
    volume.disk->fails = nullptr;
  };
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &retry, PointKind::kFull)));
  EXPECT_THAT(reasons, testing::ElementsAre(HasSubstr("не удалось прочитать")));
  EXPECT_TRUE(SameTree(Extract(0), tree));
}

}  // namespace
}  // namespace Archive
