// A block of a folder that cannot be read, on ext2, FAT and NTFS alike, is counted as a part of a
// folder that was lost, never as one file: the backup of files, the image backup over the failing
// sectors, the list of that image and a restore of files out of it each name the place as a part of
// the folder and end by counting it as such, and every other file comes back. The entries that the
// block held are those that the file system's own checker finds without a folder on a copy whose
// block is zeroed, where it counts them; of them, the volume tells only of the folders, on ext2 by
// the count of links of the folder that held them, and the lines give that count where it does.
#include <iterator>
#include <regex>
#include <sstream>

#include "sample_machine.h"
#include "support/fat_layout.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;

// Where the lost block lies on the disk, what the driver calls it, which entries of d it held and
// the files lost with them, as paths of the tree.
struct LostBlock {
  uint64_t first_sector = 0;
  uint64_t sectors = 0;
  std::string place;  // Below D:\d.
  std::set<std::string> entries;
  std::set<std::string> lost;
  size_t folders = 0;  // Of the entries.
};

uint16_t Word(const Bytes& bytes, uint64_t at) { return bytes[at] | bytes[at + 1] << 8; }

std::string Utf16(const std::string& text) {
  std::string wide;
  for (const char c : text) wide.append({c, '\0'});
  return wide;
}

// The entries of d whose names the block's bytes hold, as `stored` gives them there, and what is
// lost with them.
void NameIn(const Bytes& block, const FileTree& tree,
            std::string (*stored)(const std::string& name), LostBlock& lost) {
  for (const auto& [path, content] : tree) {
    if (!path.starts_with("d/")) continue;
    const std::string entry = path.substr(2, path.find('/', 2) - 2);
    if (std::ranges::search(block, TextBytes(stored(entry))).empty()) continue;
    lost.lost.insert(path);
    if (lost.entries.insert(entry).second && path.size() > entry.size() + 2) ++lost.folders;
  }
}

// A block of the folder's three, of 1 KiB: the one that holds the most folders, or else the second.
LostBlock Ext2Block(const Path& volume, const PartitionEntry& entry, const FileTree& tree) {
  std::istringstream listed(OutputOf({"debugfs", "-R", "blocks d", volume}));
  const std::vector<uint64_t> blocks{std::istream_iterator<uint64_t>(listed), {}};
  EXPECT_EQ(blocks.size(), 3u);
  LostBlock chosen;
  for (size_t index = 0; index < blocks.size(); ++index) {
    LostBlock lost{.first_sector = entry.start + blocks[index] * 2,
                   .sectors = 2,
                   .place = "[блок " + std::to_string(index + 1) + " из 3]"};
    NameIn(
        ReadFileRange(volume, blocks[index] * 1024, 1024), tree,
        [](const std::string& name) { return name; }, lost);
    if (index == 1 ? lost.folders >= chosen.folders : lost.folders > chosen.folders) {
      chosen = std::move(lost);
    }
  }
  return chosen;
}

// Cluster 2 of 3 of the folder, of one sector.
LostBlock FatCluster(const Path& volume, const PartitionEntry& entry, const FileTree& tree) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "d");
  EXPECT_EQ(clusters.size(), 3u);
  const uint64_t cluster = clusters.size() < 2 ? 2 : clusters[1];
  const FatLayout layout = ReadFatLayout(volume);
  const uint64_t sector = layout.Cluster(cluster);
  LostBlock lost{.first_sector = entry.start + sector,
                 .sectors = layout.cluster_sectors,
                 .place = "[блок 2 из 3]"};
  NameIn(
      ReadFileRange(volume, sector * kSector, kSector), tree,
      [](const std::string& name) {
        // "F12.TXT" as its short entry holds it.
        const size_t dot = name.find('.');
        std::string base = name.substr(0, dot);
        for (char& c : base) c = static_cast<char>(std::toupper(c));
        return base + std::string(8 - base.size(), ' ') + "TXT";
      },
      lost);
  return lost;
}

// A leaf block of the folder's index, of 4 KiB, that is not the first: the index names it by its
// place among the index's blocks, counted from 1.
LostBlock NtfsIndexBlock(const Path& volume, const PartitionEntry& entry, const FileTree& tree) {
  const Bytes bytes = ReadFile(volume);
  constexpr uint64_t kBlock = 4096;
  for (uint64_t at = 0; at + kBlock <= bytes.size(); at += kBlock) {
    if (std::string(bytes.begin() + at, bytes.begin() + at + 4) != "INDX") continue;
    const uint64_t vcn = Word(bytes, at + 0x10);
    const bool leaf = (bytes[at + 0x24] & 1) == 0;
    // The last two bytes of each sector are in the block's update sequence array.
    Bytes block(bytes.begin() + at, bytes.begin() + at + kBlock);
    const uint16_t array = Word(block, 4);
    for (uint64_t sector = 1; sector < Word(block, 6) && sector * kSector <= kBlock; ++sector) {
      block[sector * kSector - 2] = block[array + 2 * sector];
      block[sector * kSector - 1] = block[array + 2 * sector + 1];
    }
    // Only its entries: what lies past them is left over from before the node was split.
    const uint64_t entries = 0x18 + Word(block, 0x18);
    const uint64_t end = std::min<uint64_t>(0x18 + Word(block, 0x1C), kBlock);
    if (entries >= end) continue;
    block = Bytes(block.begin() + entries, block.begin() + end);
    LostBlock lost{.first_sector = entry.start + at / kSector,
                   .sectors = kBlock / kSector,
                   .place = "[блок индекса " + std::to_string(vcn + 1) + "]"};
    NameIn(
        block, tree, [](const std::string& name) { return Utf16(name); }, lost);
    if (leaf && vcn != 0 && lost.entries.size() >= 5) return lost;
  }
  ADD_FAILURE() << "no leaf block of the folder's index";
  return {};
}

// How many entries the checker finds without a folder on a copy of the volume whose block is
// zeroed, and how many of them are folders; none where it does not count them.
struct CheckerCount {
  size_t entries;
  size_t folders;
};
std::optional<CheckerCount> ExtCheckerCount(const std::string& said) {
  const size_t folders = Occurrences(said, "Unconnected directory inode");
  return CheckerCount{Occurrences(said, "Unattached inode") + folders, folders};
}
std::optional<CheckerCount> FatCheckerCount(const std::string& said) {
  std::smatch found;
  if (!std::regex_search(said, found, std::regex(R"(Reclaimed (\d+) unused clusters)"))) {
    return CheckerCount{0, 0};
  }
  return CheckerCount{std::stoull(found[1]), 0};  // One cluster a file.
}
std::optional<CheckerCount> NtfsCheckerCount(const std::string& /*said*/) { return std::nullopt; }

struct LostBlockCase {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  FileTree (*tree)();
  LostBlock (*block)(const Path& volume, const PartitionEntry& entry, const FileTree& tree);
  Command checker;  // Run on a copy, with its repair flags where it stops without them.
  std::optional<CheckerCount> (*checker_count)(const std::string& said);
  Command format = {};
  // The sectors of the inode bitmap fail as well: the inodes that the lost block named are found
  // by the inode table, as the checker finds them, and the image holds the bitmap as zeros.
  bool inode_bitmap_fails = false;
};

FileTree LongNames(int count, size_t length) {
  FileTree tree{{"beside", RandomContent(5000, 1)}};
  for (int index = 0; index < count; ++index) {
    const std::string number = std::to_string(index);
    tree["d/" + std::string(length - number.size(), 'n') + number] =
        RandomContent(100 + index, 10 + index);
  }
  return tree;
}

FileTree Ext2Tree() { return LongNames(60, 36); }
// Some of the entries are folders, each with a file in it.
FileTree Ext2TreeWithFolders() {
  FileTree tree = LongNames(40, 36);
  for (int index = 0; index < 20; ++index) {
    const std::string number = std::to_string(index);
    tree["d/" + std::string(36 - number.size(), 'f') + number + "/x"] =
        RandomContent(50 + index, 200 + index);
  }
  return tree;
}
FileTree NtfsTree() { return LongNames(150, 40); }
FileTree FatTree() {
  FileTree tree{{"beside", RandomContent(5000, 1)}};
  for (int index = 0; index < 40; ++index) {
    tree["d/f" + std::to_string(index) + ".txt"] = RandomContent(100 + index, 10 + index);
  }
  return tree;
}

const LostBlockCase kCases[] = {
    {"Ext2",
     VolumeType::kExt2,
     {2048, 40960, 0x83},
     Ext2Tree,
     Ext2Block,
     {"e2fsck", "-fy"},
     ExtCheckerCount},
    {"Ext2WithFolders",
     VolumeType::kExt2,
     {2048, 40960, 0x83},
     Ext2TreeWithFolders,
     Ext2Block,
     {"e2fsck", "-fy"},
     ExtCheckerCount},
    {.name = "Ext2WithFoldersAndItsInodeBitmap",
     .volume = VolumeType::kExt2,
     .entry = {2048, 40960, 0x83},
     .tree = Ext2TreeWithFolders,
     .block = Ext2Block,
     .checker = {"e2fsck", "-fy"},
     .checker_count = ExtCheckerCount,
     .inode_bitmap_fails = true},
    {"Fat16",
     VolumeType::kFat16,
     {2048, 40960, 0x06},
     FatTree,
     FatCluster,
     {"fsck.fat", "-n"},
     FatCheckerCount,
     {"-s", "1"}},
    {"Ntfs",
     VolumeType::kNtfs,
     {2048, 40960, 0x07},
     NtfsTree,
     NtfsIndexBlock,
     {"ntfsfix", "-n"},
     NtfsCheckerCount},
};

constexpr PartitionEntry kTargetEntry = {2048, 40960, 0x06};

// Restores the archive's files onto the D: of a new FAT16 disk.
class RestoresOntoFat : public SampleMachine {
 protected:
  // The restore of what `include` takes, and the disk that it wrote.
  std::pair<CommandResult, Path> RestoreOntoNewDisk(const std::string& include) {
    const Path target = NewDisk(24 * kMiB, {{kTargetEntry, VolumeType::kFat16, {}}});
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() + "<files><include>" + include +
                      "</include></files><destination>D:\\</destination></restore>",
                  {"--disk", target});
    return {result, target};
  }

  // list of the archive names `line` beneath its point as the one entry that a backup of its
  // files could not read, and ends with 1.
  void ExpectListOfTheArchiveNames(const std::string& line) {
    const CommandResult listed = Launch({"list", kArchivePath});
    EXPECT_EQ(listed.status, 1) << listed.out << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("\n    " + line)) << listed.out;
    EXPECT_THAT(listed.err, testing::EndsWith("пропустит, так как их не удалось прочитать: 1 (см. "
                                              "выше): проверьте тома, с которых сделан архив.\n"))
        << listed.err;
  }
};

class LostFolderBlock : public RestoresOntoFat, public testing::WithParamInterface<LostBlockCase> {
 protected:
  LostFolderBlock() {
    const LostBlockCase& row = GetParam();
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, row.entry, volume);
    block_ = row.block(volume, row.entry, tree_);
    std::string failing = disk_.string() + " " + std::to_string(block_.first_sector) + " " +
                          std::to_string(block_.sectors) + "\n";
    WriteFileRange(volume, (block_.first_sector - row.entry.start) * kSector,
                   Bytes(block_.sectors * kSector));
    if (row.inode_bitmap_fails) {
      std::smatch bitmap;
      const std::string groups = OutputOf({"dumpe2fs", volume});
      EXPECT_TRUE(std::regex_search(groups, bitmap, std::regex(R"(Inode bitmap at (\d+))")));
      const uint64_t block = bitmap.empty() ? 0 : std::stoull(bitmap[1]);
      failing += disk_.string() + " " + std::to_string(row.entry.start + block * 2) + " 2\n";
      WriteFileRange(volume, block * 1024, Bytes(1024));
      inode_bitmap_ = block;
    }
    failing_ = NewFile(failing);
    Command checker = row.checker;
    checker.push_back(volume);
    const CommandResult checked = RunCommand(checker);
    checker_count_ = row.checker_count(checked.out + checked.err);
    // What e2fsck links into lost+found, and the chains that fsck.fat saves, the runs on files
    // keep under the root's folder of found files, once the user has passed over the block.
    if (row.volume == VolumeType::kExt2) {
      for (const auto& [path, content] : ExtractTree(volume, row.volume)) {
        if (path.starts_with("lost+found/")) found_.emplace(path.substr(11), content);
      }
      EXPECT_EQ(found_.size(), block_.lost.size());
    }
    // The chains of clusters of the lost entries' files, as fsck.fat -a saves them there.
    if (row.volume == VolumeType::kFat16) {
      const std::string folder = "[найденные файлы и папки]/";
      for (const auto& [path, content] : FoundByTheFatChecker(volume)) {
        found_.emplace(path.substr(folder.size()), content);
      }
      EXPECT_EQ(found_.size(), block_.lost.size());
    }
  }

  ScopedEnvironment Failing() const {
    return ScopedEnvironment({{"STELVARIN_FAILING_SECTORS", failing_.string()}});
  }

  // The tree without the lost files, and with those found again, below `folder` of the target.
  // NTFS finds them again in their folder by their records, which name it.
  FileTree Kept(const std::string& folder) const {
    FileTree kept;
    for (const auto& [name, content] : tree_) {
      if (!block_.lost.contains(name) || GetParam().volume == VolumeType::kNtfs) {
        kept.emplace(folder + name, content);
      }
    }
    for (const auto& [name, content] : found_) {
      kept.emplace(folder + "[найденные файлы и папки]/" + name, content);
    }
    return kept;
  }

  const FileTree tree_ = GetParam().tree();
  const Path disk_ =
      NewDisk(24 * kMiB, {{GetParam().entry, GetParam().volume, tree_, GetParam().format}});
  LostBlock block_;
  std::optional<uint64_t> inode_bitmap_;
  Path failing_;
  std::optional<CheckerCount> checker_count_;
  FileTree found_;
};

// What the end of a run says of one lost part, and the heading of the list that names it: with the
// folders that the volume tells of where it does.
std::string EndOfOnePart(size_t folders) {
  if (folders == 0) return "не прочитано частей папок: 1, и записи в них пропущены.\n";
  return "не прочитано частей папок: 1, и пропущено записей в них по данным тома: не меньше " +
         std::to_string(folders) + ".\n";
}
std::string HeadingOfOnePart(size_t folders) {
  if (folders == 0) {
    return "Не прочитано частей папок: 1; записи в них пропущены, а сколько их было, том не "
           "хранит.\n";
  }
  return "Не прочитано частей папок: 1; пропущено записей в них по данным тома: не меньше " +
         std::to_string(folders) + ".\n";
}

TEST_P(LostFolderBlock, IsCountedAsAPartOfTheFolder) {
  ASSERT_GE(block_.entries.size(), 5u);
  if (checker_count_) {
    EXPECT_EQ(checker_count_->entries, block_.entries.size());
    EXPECT_EQ(checker_count_->folders, block_.folders);
  }
  // Only ext2 tells of the folders, by the folder's count of links.
  const size_t told = GetParam().volume == VolumeType::kExt2 ? block_.folders : 0;
  if (std::string(GetParam().name).starts_with("Ext2WithFolders")) {
    EXPECT_GE(told, 2u);
  }
  const std::string place = "D:\\d\\" + block_.place;

  // The backup of files, and a restore of its archive.
  {
    CommandResult files;
    {
      const ScopedEnvironment failing = Failing();
      files = RunScript(
          "<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
          {"--disk-ro", disk_});
    }
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_EQ(Occurrences(files.err, "Не удалось прочитать часть папки: '" + place + "'."), 2u)
        << files.err;
    EXPECT_THAT(files.err, HasSubstr("Не прочитаны части папок:\n  Не удалось прочитать часть "
                                     "папки: '" +
                                     place + "'."));
    EXPECT_THAT(files.err, testing::EndsWith("\nВыполнено, но " + EndOfOnePart(told))) << files.err;
    EXPECT_THAT(files.err, testing::Not(HasSubstr("пропущено файлов и папок")));
    if (told != 0) {
      EXPECT_THAT(files.err, HasSubstr("Папок среди пропущенных записей этой папки, по числу "
                                       "ссылок на нее: " +
                                       std::to_string(told) + "."));
    }

    // The archive keeps the note of the part that its backup could not read: list names it under
    // the point, and the restore of the folder names it as the backup did and ends as one that
    // lacks it.
    ExpectListOfTheArchiveNames("Часть папки будет пропущена: '" + place + "'. ");
    const auto [restore, target] = RestoreOntoNewDisk("");
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_EQ(Occurrences(restore.err, "Не удалось восстановить часть папки: '" + place + "'."), 1u)
        << restore.err;
    EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но " + EndOfOnePart(told)))
        << restore.err;
    EXPECT_TRUE(PartitionHolds(target, kTargetEntry, VolumeType::kFat16, Kept("Drive(D)/")));

    // A restore of a file of another folder does not name it.
    const CommandResult one = RestoreOntoNewDisk("D:\\beside").first;
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_THAT(one.err, testing::Not(HasSubstr("часть папки"))) << one.err;
  }

  // The image over the failing sectors names the block that its zeros cost as a part of a folder,
  // and so does the list of the archive.
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  std::string imaged;
  {
    const ScopedEnvironment failing = Failing();
    const CommandResult image = BackUp(disk_);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr(HeadingOfOnePart(told) + "  '" + place +
                                     "' Сведения об этом хранятся в секторе"))
        << image.err;
    EXPECT_THAT(image.err, testing::Not(HasSubstr("Пропущено файлов и папок")));
    // A bitmap whose sectors fail is no damaged one: it is named as not read, and so are its
    // sectors among the zeros, and the volume is kept sector by sector for it.
    if (inode_bitmap_) {
      const std::string sector = std::to_string(*inode_bitmap_ * 2);
      EXPECT_THAT(image.err, HasSubstr("Код ошибки: Ошибка чтения: сектор " + sector +
                                       " раздела в битовой карте i-node группы 0 не прочитан"))
          << image.err;
      EXPECT_THAT(image.err, HasSubstr(" — сектор " + sector +
                                       " раздела в битовой карте i-node группы 0 не прочитан; в "
                                       "архиве эти записи заменены нулями\n"))
          << image.err;
      EXPECT_THAT(image.err, testing::Not(HasSubstr("Битовая карта i-node повреждена")));
    }
    imaged = image.err;
  }
  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_THAT(list.out, HasSubstr(HeadingOfOnePart(told))) << list.out << list.err;

  // The image passes its check, and the whole restore gives back the volume with zeros for the
  // block, in which the checker finds the entries that it finds where the block is zeroed.
  ASSERT_TRUE(Succeeded(Check()));
  {
    const Path whole = NewBlankDisk(24 * kMiB);
    ASSERT_TRUE(RestoredAsStored(Restore(whole), imaged));
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(whole, GetParam().entry, volume);
    EXPECT_TRUE(ReadFileRange(volume, (block_.first_sector - GetParam().entry.start) * kSector,
                              block_.sectors * kSector) == Bytes(block_.sectors * kSector));
    Command checker = GetParam().checker;
    checker.push_back(volume);
    const CommandResult checked = RunCommand(checker);
    const std::optional<CheckerCount> count = GetParam().checker_count(checked.out + checked.err);
    ASSERT_EQ(count.has_value(), checker_count_.has_value());
    if (count) {
      EXPECT_EQ(count->entries, checker_count_->entries);
      EXPECT_EQ(count->folders, checker_count_->folders);
    }
  }

  // Files out of the image.
  const Path target = NewDisk(24 * kMiB, {{kTargetEntry, VolumeType::kFat16, {}}});
  const CommandResult restore =
      RunScript("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>D:\\out</destination></restore>",
                {"--disk", target});
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("часть папки: 'D:\\out\\Drive(D)\\d\\" + block_.place + "'"))
      << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но " + EndOfOnePart(told)))
      << restore.err;
  EXPECT_TRUE(PartitionHolds(target, kTargetEntry, VolumeType::kFat16, Kept("out/Drive(D)/")));
}

INSTANTIATE_TEST_SUITE_P(, LostFolderBlock, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose record lies in an inode-table sector that cannot be read is left out whole by the
// backup of files. Its archive keeps the line that named it: list names it under the point, the
// restore whose selection covers it names it as not restored, and both end with 1; a restore of
// another file says nothing of it. An incremental point over the same damage lacks it as its base
// does, and says so too.
class LeftOutEntry : public RestoresOntoFat {};

TEST_F(LeftOutEntry, IsNamedByItsArchive) {
  constexpr PartitionEntry kExt = {2048, 40960, 0x83};
  const FileTree tree = {{"a.bin", RandomContent(20000, 1)},
                         {"dir/b.bin", RandomContent(9000, 2)},
                         {"dir/c.bin", RandomContent(3000, 3)}};
  const Path disk = NewDisk(24 * kMiB, {{kExt, VolumeType::kExt2, tree, {"-b", "1024"}}});
  uint64_t sector = 0;
  {
    const ScratchDir folder;
    ExtractPartition(disk, kExt, folder / "volume");
    const std::string place = OutputOf({"debugfs", "-R", "imap /dir", folder / "volume"});
    std::smatch block, offset;
    ASSERT_TRUE(std::regex_search(place, block, std::regex("located at block ([0-9]+)"))) << place;
    ASSERT_TRUE(std::regex_search(place, offset, std::regex("offset (0x[0-9a-f]+)"))) << place;
    sector = kExt.start + std::stoull(block[1].str()) * 2 +
             std::stoull(offset[1].str(), nullptr, 16) / kSector;
  }
  const Path failing = NewFile(disk.string() + " " + std::to_string(sector) + " 1\n");
  {
    const ScopedEnvironment unreadable({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    const CommandResult files =
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", disk});
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:\\dir'."))
        << files.err;
  }
  const std::string reason = "Запись i-node 13 хранится в секторе " +
                             std::to_string(sector - kExt.start) +
                             " раздела в таблице i-node, который не удалось прочитать.";

  ExpectListOfTheArchiveNames("Файл или папка будут пропущены: 'D:\\dir'. " + reason);

  const auto [restore, target] = RestoreOntoNewDisk("");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_EQ(
      Occurrences(restore.err, "\n  Не удалось восстановить файл или папку: 'D:\\dir'. " + reason),
      1u)
      << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 1.\n"))
      << restore.err;
  EXPECT_TRUE(PartitionHolds(target, kTargetEntry, VolumeType::kFat16,
                             {{"Drive(D)/a.bin", tree.at("a.bin")}}));

  const CommandResult one = RestoreOntoNewDisk("D:\\a.bin").first;
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_THAT(one.err, testing::Not(HasSubstr("dir"))) << one.err;

  {
    const ScopedEnvironment unreadable({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    const CommandResult increment = RunScript(
        "<backup>" + ArchiveElement() +
            "<files><include>D:\\</include></files><options incremental='true'/></backup>",
        {"--disk-ro", disk});
    EXPECT_EQ(increment.status, 1) << increment.err;
  }
  const CommandResult both = Launch({"list", kArchivePath});
  EXPECT_EQ(Occurrences(both.out, "Файл или папка будут пропущены: 'D:\\dir'."), 2u) << both.out;
  const CommandResult restore_later = RestoreOntoNewDisk("").first;
  EXPECT_EQ(restore_later.status, 1) << restore_later.err;
  EXPECT_THAT(restore_later.err, HasSubstr("Не удалось восстановить файл или папку: 'D:\\dir'."))
      << restore_later.err;
}

}  // namespace
}  // namespace support
