// Damaged ext2 and ext3 volumes on every road: list, the file backup and the restore of its
// archive, the image backup with its check and a whole restore, and files restored out of the
// image. Each road keeps what e2fsck -fy keeps on a copy of the volume, names each place that it
// lost or read through a copy, and ends with status 1; an image keeps the volume as it was read,
// the lost record too, and never writes a copy over it.
#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "imaging/ext2/ext2_volumes.h"
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
constexpr int kFolderEntries = 40;
constexpr std::string_view kFoundFolder = "[найденные файлы и папки]";
constexpr std::string_view kFoundNote = "[потерянные папки]";

// A folder of two blocks of 1 KiB, beside a file in the root and one whose map goes through a
// table of tables.
FileTree Tree() {
  FileTree tree{{"top.bin", RandomContent(20000, 1)}, {"zbig.bin", RandomContent(300000, 2)}};
  for (int index = 0; index < kFolderEntries; ++index) {
    const std::string number = std::to_string(100 + index);
    tree["d/entry_with_a_long_name_" + number] = RandomContent(200 + index, 10 + index);
  }
  return tree;
}

struct Hole {
  const char* path;
  size_t first;
  size_t last;  // Inclusive.
};

struct Case {
  const char* name;
  VolumeType type = VolumeType::kExt2;
  uint64_t size = 20 * kMiB;
  Command options = {};
  // Damages the volume and gives the places that the file roads name, each as its path below the
  // volume's root and its line: "d\\[блок 1 из 2]'.\nБлок 1 из 2 ...".
  std::vector<std::string> (*damage)(const Path& volume);
  // The files that the checker drops.
  size_t lost;
  // What list says of the volume, where a backup of its image names a lost record.
  const char* listed = "";
  // What the image says of blocks that two maps claim, which it keeps sector by sector: a volume is
  // read whole for it, as list does not read one.
  const char* shared = "";
  // The places are parts of a folder, asked about as such, not files.
  bool folder_parts = false;
  // Bytes that a file is kept with as zeros, where its map names no block that its data may lie
  // in: the checker clears those pointers, or drops the file.
  std::vector<Hole> holes = {};
  // A block of 1 KiB whose sectors fail at every read of the source; the checker repairs a copy
  // with zeros there, as the runs read it.
  uint64_t (*failing)(const Path& volume) = nullptr;
  // What the image's reading of the volume says of damage for which it keeps the volume sector by
  // sector, after "Код ошибки: ".
  const char* imaged = "";
  // Why list and the image keep the volume sector by sector whatever its damage, after "будет
  // сохранён посекторно: ".
  const char* sector_by_sector = "";
  // The entries whose records lie in the failing block, which the image names as kept with zeros
  // for them, by their paths below the volume's root, or the place of a folder's block that the
  // failing sector is.
  std::vector<const char*> zeroed = {};
  // Whether the runs keep what the checker links into lost+found, under the root's folder of found
  // inodes: those that a folder whose inode is lost held.
  bool found = false;
  // What the image says of a file that it keeps whole by its blocks, whatever its size says, after
  // "сохранён по занятым блокам таким, как прочитан: ".
  const char* kept_by_blocks = "";
  // A path that the checker keeps and the restore onto FAT gives another name, and that name.
  std::optional<std::pair<std::string, std::string>> restored_as = std::nullopt;
  // Of the failing block, the one sector that fails, where the other reads; -1 where both fail.
  int failing_sector = -1;
  // An entry whose name the failing sector cuts, which the checker keeps at this path under what
  // was read of its name: its record is not whole, so the runs lose the entry and keep its file
  // among the found, by its inode.
  const char* cut_by_the_sector = nullptr;
};

// The number of the inode that `path` names, as debugfs gives it.
std::string InodeOf(const Path& volume, const std::string& path) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat " + path, volume});
  const size_t at = stat.find("Inode: ");
  EXPECT_NE(at, std::string::npos) << stat;
  return std::to_string(std::stoull(stat.substr(at + 7)));
}

// Runs the debugfs `requests` on the ext2 volume of the partition, and gives the number of the
// inode that `path` then names; e2fsck -fn says `found` of it, where "{inode}" stands for that
// number.
std::string ChangeInode(const Path& disk, const PartitionEntry& entry,
                        const std::vector<std::string>& requests, const std::string& path,
                        std::string found) {
  std::string inode;
  EditPartition(disk, entry, [&](const Path& volume) {
    for (const std::string& request : requests) OutputOf({"debugfs", "-w", "-R", request, volume});
    inode = InodeOf(volume, path);
    found.replace(found.find("{inode}"), 7, inode);
    const CommandResult checked = RunCommand({"e2fsck", "-fn", volume});
    EXPECT_THAT(checked.out, HasSubstr(found)) << checked.out;
  });
  return inode;
}

uint64_t FolderBlock(const Path& volume, int index) {
  return std::stoull(OutputOf({"debugfs", "-R", "bmap d " + std::to_string(index), volume}));
}

std::vector<std::string> ZeroSuperblock(const Path& volume) {
  WriteFileRange(volume, 1024, Bytes(1024));
  return {
      "[основной суперблок]'.\nОсновной суперблок тома поврежден: том прочитан по его копии в "
      "блоке " +
      std::to_string(volume.string().ends_with("4k") ? 32768 : 8193) + "."};
}

// A first data block that the block size does not give: e2fsck reads no such superblock, and the
// runs read the volume through the copy in group 1, as they do a zeroed one.
std::vector<std::string> FirstDataBlockZeroed(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "ssv first_data_block 0", volume});
  const CommandResult checked = RunCommand({"e2fsck", "-fn", volume});
  EXPECT_THAT(checked.out + checked.err, HasSubstr("first_data_block = 0, should have been 1"));
  return {
      "[основной суперблок]'.\nОсновной суперблок тома поврежден: том прочитан по его копии в "
      "блоке 8193."};
}

// The MMP feature, and one unknown to e2fsck, set by one byte of the primary alone: e2fsck reads
// the volume through its copy, as the runs do.
std::vector<std::string> IncompatibleFeatureByte(const Path& volume) {
  constexpr uint64_t kFeaturesSecondByte = 1024 + 97;
  Bytes byte = ReadFileRange(volume, kFeaturesSecondByte, 1);
  byte[0] ^= 0x41;
  WriteFileRange(volume, kFeaturesSecondByte, byte);
  return {
      "[основной суперблок]'.\nОсновной суперблок тома поврежден: том прочитан по его копии в "
      "блоке 8193."};
}

// A volume of one group holds no copy of its superblock: an inode count that is not the groups' is
// read as theirs, as e2fsck mends it.
std::vector<std::string> DoubleInodeCount(const Path& volume) {
  const std::string stats = OutputOf({"debugfs", "-R", "stats", volume});
  const size_t at = stats.find("Inode count:");
  EXPECT_NE(at, std::string::npos) << stats;
  const uint64_t count = std::stoull(stats.substr(at + 12));
  OutputOf({"debugfs", "-w", "-R", "ssv inodes_count " + std::to_string(2 * count), volume});
  return {
      "[основной суперблок]'.\nЧисло inode в основном суперблоке тома (" +
      std::to_string(2 * count) +
      ") не сходится с его группами, а копии суперблока нет: том прочитан с числом по группам, " +
      std::to_string(count) + "."};
}

// What the roads say of the primary descriptors, read through the copy in group 1, which follows
// its superblock's copy at block 8193 of a volume of 1 KiB blocks, or 32768 of one of 4 KiB.
std::vector<std::string> DescriptorsReadThroughTheCopy(bool large_blocks = false) {
  return {
      "[основная таблица дескрипторов групп]'.\nОсновная таблица дескрипторов групп тома "
      "повреждена: том прочитан по ее копии с блока " +
      std::string(large_blocks ? "32769" : "8194") + "."};
}

std::vector<std::string> ZeroDescriptors(const Path& volume) {
  const bool large_blocks = volume.string().ends_with("4k");
  const uint64_t block = large_blocks ? 4096 : 1024;
  WriteFileRange(volume, large_blocks ? block : 2 * block, Bytes(block));
  return DescriptorsReadThroughTheCopy(large_blocks);
}

// The primary superblock, or the primary descriptors, in sectors that fail at every read.
uint64_t SuperblockBlock(const Path&) { return 1; }
uint64_t DescriptorsBlock(const Path&) { return 2; }
std::vector<std::string> SuperblockFails(const Path&) {
  return {
      "[основной суперблок]'.\nОсновной суперблок тома не удалось прочитать: том прочитан по "
      "его копии в блоке 8193."};
}
std::vector<std::string> DescriptorsFail(const Path&) {
  return {
      "[основная таблица дескрипторов групп]'.\nОсновную таблицу дескрипторов групп тома не "
      "удалось прочитать: том прочитан по ее копии с блока 8194."};
}

// The first descriptor names its group's block bitmap as that group's inode table too: e2fsck
// takes the descriptors for damaged and reads the volume through their copy, as a table read over
// a bitmap holds no inode.
std::vector<std::string> TableOverTheBitmap(const Path& volume) {
  WriteFileRange(volume, 2 * 1024 + 8, ReadFileRange(volume, 2 * 1024, 4));
  return DescriptorsReadThroughTheCopy();
}

// The sixth entry of the folder's first block gives its name the length `length`, while the
// records' lengths still lead from one to the next.
std::vector<std::string> SetNameLength(const Path& volume, uint8_t length) {
  const uint64_t block = FolderBlock(volume, 0);
  Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
  size_t offset = 0;
  for (int entry = 0; entry < 7; ++entry) offset += bytes[offset + 4] | bytes[offset + 5] << 8;
  bytes[offset + 6] = length;
  WriteFileRange(volume, block * 1024, bytes);
  const std::string at = std::to_string(offset);
  return {"d\\[блок 1 из 2, байт " + at + "]'.\nЗапись папки в блоке 1 из 2 с байта " + at +
          " повреждена: ее имя не удалось прочитать."};
}

// A name longer than its record.
std::vector<std::string> WrongNameLength(const Path& volume) { return SetNameLength(volume, 200); }

// An empty name: e2fsck clears the entry and links its file into lost+found, as a name that runs
// past its record leaves it.
std::vector<std::string> EmptyName(const Path& volume) { return SetNameLength(volume, 0); }

// The length of the sixth record of the folder's first block runs past the block, while its name
// lies whole inside it: e2fsck keeps that entry and drops those behind it.
std::vector<std::string> RecordRunsPastItsBlock(const Path& volume) {
  const uint64_t block = FolderBlock(volume, 0);
  Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
  size_t offset = 0;
  for (int entry = 0; entry < 5; ++entry) offset += bytes[offset + 4] | bytes[offset + 5] << 8;
  bytes[offset + 4] = 0xFC;
  bytes[offset + 5] = 0x0F;
  WriteFileRange(volume, block * 1024, bytes);
  // Behind its header and name, "entry_with_a_long_name_103", to 4 bytes.
  const std::string at = std::to_string(offset + 36);
  return {"d\\[блок 1 из 2, байт " + at + "]'.\nБлок 1 из 2 папки поврежден с байта " + at +
          ": записи от этого места до конца блока пропущены."};
}

std::vector<std::string> FolderSizeZero(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif d size 0", volume});
  return {
      "d\\[размер папки]'.\nРазмер папки в ее i-node равен 0, а блоков у нее 2 по 1024 байт: "
      "прочитаны записи всех этих блоков."};
}

// A size of ten blocks over the folder's two: the blocks past them are holes, and both are read.
std::vector<std::string> FolderSizePastItsBlocks(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif d size 10240", volume});
  return {
      "d\\[размер папки]'.\nРазмер папки в ее i-node (10240 байт) не сходится с ее блоками по "
      "1024 байт: прочитаны записи только тех блоков, что лежат в пределах этого размера и тома."};
}

// A size of 268 blocks over the folder's two, and six direct pointers and the table of pointers
// past the volume, too few for e2fsck to clear the inode: one place names the map's blocks,
// however many, and none of them is read.
std::vector<std::string> FolderMapOfGarbage(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif d size 274432", volume});
  for (const std::string slot : {"2", "3", "4", "5", "6", "7", "IND"}) {
    OutputOf({"debugfs", "-w", "-R", "sif d block[" + slot + "] 4000000000", volume});
  }
  return {
      "d\\[карта блоков папки]'.\nКарта блоков папки называет для ее блоков 3–8, 13–268 "
      "(всего 262 из 268) места, где ее записей быть не может"};
}

// A file of 20 blocks whose inode says that it is a folder: its blocks hold no entries, and the
// first few are named each, the others as one place.
std::vector<std::string> FileCalledAFolder(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin mode 040644", volume});
  OutputOf({"debugfs", "-w", "-R", "sif top.bin size 20480", volume});
  std::vector<std::string> named;
  for (int block = 1; block <= 4; ++block) {
    const std::string place = std::to_string(block) + " из 20";
    named.push_back("top.bin\\[блок " + place + "]'.\nБлок " + place +
                    " папки поврежден: записи в нем пропущены.");
  }
  named.push_back(
      "top.bin\\[другие поврежденные блоки папки]'.\nПовреждены и другие блоки папки: 5–20 (всего "
      "16 из 20).");
  return named;
}

// The file's block of extended attributes lies past the volume: e2fsck clears the pointer and
// keeps the file, and the runs keep its data whole and name the inode.
std::vector<std::string> AttributeBlockPastTheVolume(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin file_acl 4000000000", volume});
  return {"[атрибуты top.bin]'.\nЗапись i-node " + InodeOf(volume, "top.bin") +
          " файла top.bin повреждена: она называет блоком его расширенных атрибутов 4000000000"};
}

// The same of a folder and of the root: their entries are all kept.
std::vector<std::string> FolderAttributeBlockPastTheVolume(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif d file_acl 4000000000", volume});
  return {
      "[атрибуты d]'.\nЗапись i-node 12 папки d повреждена: она называет блоком ее "
      "расширенных атрибутов 4000000000"};
}

std::vector<std::string> RootAttributeBlockPastTheVolume(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif <2> file_acl 4000000000", volume});
  return {
      "[атрибуты корневой папки]'.\nЗапись i-node 2 корневой папки повреждена: она называет "
      "блоком ее расширенных атрибутов 4000000000"};
}

// A free block of random bytes, or of the magic of attributes and random bytes behind it, named
// as the block of attributes of `path`: e2fsck clears the pointer, and keeps the file or the
// folder's entries.
std::string GarbageAttributeBlock(const Path& volume, const std::string& path, bool magic) {
  // "Free blocks found: 15000 ", far behind the files.
  const std::string found = OutputOf({"debugfs", "-R", "ffb 1 15000", volume});
  const size_t at = found.find(": ");
  EXPECT_NE(at, std::string::npos) << found;
  const uint64_t block = std::stoull(found.substr(at + 2));
  Bytes bytes = RandomContent(1024, 91);
  if (magic) std::ranges::copy(BytesOf(le32(0xEA020000)), bytes.begin());
  WriteFileRange(volume, block * 1024, bytes);
  OutputOf({"debugfs", "-w", "-R", "sif " + path + " file_acl " + std::to_string(block), volume});
  return std::to_string(block);
}

std::vector<std::string> AttributeBlockOfGarbage(const Path& volume) {
  const std::string block = GarbageAttributeBlock(volume, "top.bin", false);
  return {"[атрибуты top.bin]'.\nЗапись i-node " + InodeOf(volume, "top.bin") +
          " файла top.bin называет блоком его расширенных атрибутов " + block +
          ", но атрибутов в этом блоке нет: он поврежден. Атрибуты не взяты, данные файла "
          "сохранены целиком."};
}

std::vector<std::string> FolderAttributeBlockOfGarbage(const Path& volume) {
  const std::string block = GarbageAttributeBlock(volume, "d", true);
  return {"[атрибуты d]'.\nЗапись i-node 12 папки d называет блоком ее расширенных атрибутов " +
          block +
          ", но атрибутов в этом блоке нет: он поврежден. Атрибуты не взяты, записи папки "
          "сохранены."};
}

// A file of 20 blocks whose mode says that it is a symbolic link: e2fsck clears it, as a link's
// target lies in one block.
std::vector<std::string> FileCalledALink(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin mode 0120777", volume});
  return {"top.bin'.\nЗапись папки называет i-node " + InodeOf(volume, "top.bin") +
          " символической ссылки, запись которого повреждена: по ее размеру цель ссылки не "
          "умещается в блоке, или ее блок лежит за концом тома или среди его служебных блоков."};
}

// Two files of the folder whose maps name one block.
std::vector<std::string> SharedBlock(const Path& volume) {
  const std::string block = std::to_string(
      std::stoull(OutputOf({"debugfs", "-R", "bmap d/entry_with_a_long_name_101 0", volume})));
  OutputOf({"debugfs", "-w", "-R", "sif d/entry_with_a_long_name_102 block[0] " + block, volume});
  std::vector<std::string> named;
  for (const auto& [file, other] : {std::pair{"101", "102"}, std::pair{"102", "101"}}) {
    const std::string name = "entry_with_a_long_name_" + std::string(file);
    named.push_back("d\\[общие блоки " + name + "]'.\nКарта блоков файла " + name +
                    " называет и блоки файла entry_with_a_long_name_" + other + " (i-node ");
  }
  return named;
}

// A file moved into a folder of its own, e, whose map names a block of a file of d: each is named
// in its own folder, with the other by its path, whichever folder a walk meets first.
void MoveIntoFolderE(const Path& volume, const std::string& file, const std::string& block) {
  for (const std::string& command :
       std::vector<std::string>{"mkdir e", "ln d/" + file + " e/x.bin", "unlink d/" + file,
                                "sif e/x.bin block[0] " + block}) {
    OutputOf({"debugfs", "-w", "-R", command, volume});
  }
}

std::vector<std::string> BlockSharedAcrossFolders(const Path& volume) {
  MoveIntoFolderE(volume, "entry_with_a_long_name_139",
                  std::to_string(std::stoull(
                      OutputOf({"debugfs", "-R", "bmap d/entry_with_a_long_name_101 0", volume}))));
  return {
      "d\\[общие блоки entry_with_a_long_name_101]'.\nКарта блоков файла "
      "entry_with_a_long_name_101 называет и блоки файла e\\x.bin (i-node 52)",
      "e\\[общие блоки x.bin]'.\nКарта блоков файла x.bin называет и блоки файла "
      "d\\entry_with_a_long_name_101 (i-node 14)"};
}

// A file's first pointer names the second block of folder d: the file reads d's entries as its
// bytes, and d reads them as its own.
std::vector<std::string> FileBlockOfAFolder(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin block[0] " + std::to_string(FolderBlock(volume, 1)),
            volume});
  return {"[общие блоки top.bin]'.\nКарта блоков файла top.bin называет и блоки папки d (i-node "};
}

// The first pointer of a file's table of pointers names that table itself.
std::vector<std::string> TablePointsAtItself(const Path& volume) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat top.bin", volume});
  const size_t at = stat.find("(IND):");
  EXPECT_NE(at, std::string::npos) << stat;
  const uint32_t table = std::stoul(stat.substr(at + 6));
  WriteFileRange(volume, uint64_t{table} * 1024, BytesOf(le32(table)));
  return {"[блок карты top.bin]'.\nКарта блоков файла top.bin называет блок " +
          std::to_string(table) + " своих же указателей как блок данных"};
}

// A pointer of a file's own map names the file's first block again: the file reads that block's
// bytes at both places, and the checker's clone keeps them so.
std::vector<std::string> FileNamesItsBlockTwice(const Path& volume) {
  const std::string first =
      std::to_string(std::stoull(OutputOf({"debugfs", "-R", "bmap top.bin 0", volume})));
  OutputOf({"debugfs", "-w", "-R", "sif top.bin block[5] " + first, volume});
  return {"[общие блоки top.bin]'.\nКарта блоков файла top.bin называет блок " + first +
          " дважды, в двух местах файла"};
}

// A pointer of a file's map names a block that the bitmap gives as free, which holds other bytes,
// as a deleted file leaves them: the checker marks it used and keeps the bytes.
std::vector<std::string> FileOnAFreeBlock(const Path& volume) {
  const std::string found = OutputOf({"debugfs", "-R", "ffb 1 12000", volume});
  const uint64_t block = std::stoull(found.substr(found.find(':') + 1));
  WriteFileRange(volume, block * kKiB, RandomContent(kKiB, 77));
  OutputOf({"debugfs", "-w", "-R", "sif top.bin block[5] " + std::to_string(block), volume});
  return {
      "[свободные блоки top.bin]'.\nКарта блоков файла top.bin называет блоки, которые "
      "битовая карта блоков считает свободными, с блока " +
      std::to_string(block) + ":"};
}

// The first pointer of a file's table of tables names that table itself, which is then read as a
// table of its pointers, and so as a block of its data.
std::vector<std::string> TableOfTablesPointsAtItself(const Path& volume) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat zbig.bin", volume});
  const size_t at = stat.find("(DIND):");
  EXPECT_NE(at, std::string::npos) << stat;
  const uint32_t table = std::stoul(stat.substr(at + 7));
  WriteFileRange(volume, uint64_t{table} * 1024, BytesOf(le32(table)));
  return {"[блок карты zbig.bin]'.\nКарта блоков файла zbig.bin называет блок " +
          std::to_string(table) + " своих же указателей как блок данных"};
}

// A pointer of top.bin's map, set by debugfs; each damage names the bytes that it costs.
std::vector<std::string> BadPointer(const Path& volume, const std::string& pointer,
                                    const std::string& block, const std::string& bytes) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin " + pointer + " " + block, volume});
  return {
      "[нули в top.bin]'.\nКарта блоков файла top.bin называет блоки, в которых данных файла "
      "быть не может (за концом тома, среди его служебных блоков или в испорченной таблице "
      "указателей): байты " +
      bytes + " сохранены нулями"};
}

// A pointer of top.bin's map zeroed: its block's data is a hole, which e2fsck keeps, fixing the
// count of blocks that still says 42 sectors; the runs name the bytes as kept with zeros.
std::vector<std::string> ZeroedPointer(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin block[5] 0", volume});
  return {
      "[нули в top.bin]'.\nЗапись i-node файла top.bin считает за ним больше блоков (42 по 512 "
      "байт), чем называет карта его блоков: в ней нет блоков для байтов 5120–6143, и они "
      "сохранены нулями, а данные, что в них были, потеряны."};
}

std::vector<std::string> PointerPastTheVolume(const Path& volume) {
  return BadPointer(volume, "block[3]", "9999999", "3072–4095");
}

std::vector<std::string> PointerIntoTheInodeTable(const Path& volume) {
  const std::string place = OutputOf({"debugfs", "-R", "imap <2>", volume});
  const size_t at = place.find("located at block ");
  EXPECT_NE(at, std::string::npos) << place;
  return BadPointer(volume, "block[3]", std::to_string(std::stoull(place.substr(at + 17))),
                    "3072–4095");
}

std::vector<std::string> TablePastTheVolume(const Path& volume) {
  return BadPointer(volume, "block[IND]", "9999999", "12288–19999");
}

// The block of a file's table of pointers of the kind that debugfs names it by.
uint64_t TableOf(const Path& volume, const std::string& file, const std::string& kind) {
  const std::string stat = OutputOf({"debugfs", "-R", "stat " + file, volume});
  const size_t at = stat.find("(" + kind + "):");
  EXPECT_NE(at, std::string::npos) << stat;
  return std::stoull(stat.substr(at + kind.size() + 3));
}

// Random bytes over one of the file's tables, found by its name in debugfs's list of its blocks.
std::vector<std::string> GarbageTable(const Path& volume, const std::string& file,
                                      const std::string& kind, const std::string& bytes) {
  WriteFileRange(volume, TableOf(volume, file, kind) * 1024, RandomContent(1024, 77));
  return {"[нули в " + file + "]'.\nКарта блоков файла " + file +
          " называет блоки, в которых данных файла быть не может (за концом тома, среди его "
          "служебных блоков или в испорченной таблице указателей): байты " +
          bytes + " сохранены нулями"};
}

std::vector<std::string> GarbageTableOfPointers(const Path& volume) {
  return GarbageTable(volume, "top.bin", "IND", "12288–19999");
}

// The name of d's entry `name` with its byte at `at` made one that ext2 never writes: e2fsck
// puts a dot there, and the file is kept whole under that name, its stored name shown.
std::vector<std::string> ForbiddenByteInAName(const Path& volume, const std::string& name,
                                              size_t at, char byte, const std::string& shown,
                                              const std::string& code) {
  for (int index = 0; index < 2; ++index) {
    const uint64_t block = FolderBlock(volume, index);
    const Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
    const auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    if (found == bytes.end()) continue;
    WriteFileRange(volume, block * 1024 + (found - bytes.begin()) + at, Bytes{uint8_t(byte)});
    std::string kept = name;
    kept[at] = '.';
    return {"d\\[новое имя " + kept + "]'.\nИмя " + shown +
            " содержит знаки, которых файловая система ext2 в именах не допускает (" + code +
            "): файл сохранен целиком под именем " + kept + "."};
  }
  ADD_FAILURE() << "no entry " << name;
  return {};
}
std::vector<std::string> SlashInAName(const Path& volume) {
  return ForbiddenByteInAName(volume, "entry_with_a_long_name_105", 5, '/',
                              "entry/with_a_long_name_105", "U+002F");
}
std::vector<std::string> NulInAName(const Path& volume) {
  return ForbiddenByteInAName(volume, "entry_with_a_long_name_131", 5, '\0',
                              "\"entry^@with_a_long_name_131\"", "U+0000");
}

// Every byte of a name made NUL: e2fsck makes each a dot, and the runs keep the file under that
// name, which a restore onto FAT gives an underscore for each dot.
constexpr std::string_view kNamedByNuls = "entry_with_a_long_name_131";
std::vector<std::string> NulsForAName(const Path& volume) {
  for (int index = 0; index < 2; ++index) {
    const uint64_t block = FolderBlock(volume, index);
    const Bytes bytes = ReadFileRange(volume, block * 1024, 1024);
    const auto found =
        std::search(bytes.begin(), bytes.end(), kNamedByNuls.begin(), kNamedByNuls.end());
    if (found == bytes.end()) continue;
    WriteFileRange(volume, block * 1024 + (found - bytes.begin()), Bytes(kNamedByNuls.size()));
    const std::string dots(kNamedByNuls.size(), '.');
    std::string shown = "\"";
    for (size_t at = 0; at < kNamedByNuls.size(); ++at) shown += "^@";
    return {"d\\[новое имя " + dots + "]'.\nИмя " + shown +
            "\" содержит знаки, которых файловая система ext2 в именах не допускает (U+0000): файл "
            "сохранен целиком под именем " +
            dots + "."};
  }
  ADD_FAILURE() << "no entry " << kNamedByNuls;
  return {};
}

std::vector<std::string> GarbageTableOfTables(const Path& volume) {
  return GarbageTable(volume, "zbig.bin", "DIND", "274432–299999");
}

uint64_t TopTable(const Path& volume) { return TableOf(volume, "top.bin", "IND"); }
uint64_t BigTableOfTables(const Path& volume) { return TableOf(volume, "zbig.bin", "DIND"); }

std::vector<std::string> UnreadTable(const std::string& file, const std::string& bytes) {
  return {"[нули в " + file + "]'.\nТаблицу указателей карты блоков файла " + file +
          " не удалось прочитать: байты " + bytes + ", которые она называет, сохранены нулями"};
}

std::vector<std::string> TopTableFails(const Path&) {
  return UnreadTable("top.bin", "12288–19999");
}

uint64_t BigTable(const Path& volume) { return TableOf(volume, "zbig.bin", "IND"); }

// The second sector of zbig.bin's table holds the pointers of its blocks 140-267 alone.
std::vector<std::string> BigTableSectorFails(const Path&) {
  return UnreadTable("zbig.bin", "143360–274431");
}

std::vector<std::string> BigTableOfTablesFails(const Path&) {
  return UnreadTable("zbig.bin", "274432–299999");
}

// A size past what the pointers reach, 12 + 256 + 256² + 256³ blocks of 1 KiB or
// 12 + 1024 + 1024² + 1024³ of 4 KiB, which e2fsck cuts to the end of the last block mapped.
std::vector<std::string> SizePastTheMap(const Path& volume, const std::string& file,
                                        uint64_t pointers, const std::string& kept) {
  const uint64_t past =
      (12 + pointers + pointers * pointers + pointers * pointers * pointers) * (pointers * 4) + 1;
  OutputOf({"debugfs", "-w", "-R", "sif " + file + " size " + std::to_string(past), volume});
  const std::string inode = InodeOf(volume, file);
  // The size is garbage, and is not quoted: the inode is named as damaged.
  return {"[конец файла " + file + "]'.\nЗапись i-node " + inode + " файла " + file +
          " повреждена: размер файла в ней больше, чем может назвать карта его блоков. Сохранены "
          "байты до конца последнего блока в ней: " +
          kept + "."};
}

std::vector<std::string> TopSizePastTheMap(const Path& volume) {
  return SizePastTheMap(volume, "top.bin", 256, "20480");
}

// A size set below the blocks that the map of `file` names: e2fsck takes the size from the map, to
// the end of its last block, and keeps every block; the runs keep them too, and name the file.
std::vector<std::string> SizeBelowTheMap(const Path& volume, const std::string& file,
                                         const std::string& size, const std::string& kept) {
  OutputOf({"debugfs", "-w", "-R", "sif " + file + " size " + size, volume});
  return {"[размер файла " + file + "]'.\nРазмер файла " + file + " в его i-node " +
          InodeOf(volume, file) + " (" + size +
          " байт) меньше, чем занимают блоки его карты: сохранены байты до конца последнего "
          "блока в ней: " +
          kept + "."};
}

// One byte over top.bin's 20 blocks.
std::vector<std::string> TopSizeBelowTheMap(const Path& volume) {
  return SizeBelowTheMap(volume, "top.bin", "1", "20480");
}

// zbig.bin's map of 4 KiB blocks, where the size ends in its table of pointers and its last block
// lies far past it.
std::vector<std::string> TableSizeBelowTheMap(const Path& volume) {
  return SizeBelowTheMap(volume, "zbig.bin", "60000", "303104");
}

// The table of top.bin's pointers lies past the volume: the blocks that it would map are not the
// file's, and its size is cut behind the direct ones, as e2fsck cuts it.
std::vector<std::string> SizePastTheMapAndABadTable(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin block[IND] 9999999", volume});
  return SizePastTheMap(volume, "top.bin", 256, "12288");
}

// The map of zbig.bin has a hole in its sixth block, which stays one; its count of blocks, 74 of
// 4 KiB, says so.
std::vector<std::string> SparseSizePastTheMap(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif zbig.bin block[5] 0", volume});
  OutputOf({"debugfs", "-w", "-R", "sif zbig.bin blocks 592", volume});
  return SizePastTheMap(volume, "zbig.bin", 1024, std::to_string(74 * 4096));
}

// Where the inode table holds the record of `inode` (a name or <number>): its block, and its
// byte in that block.
std::pair<uint64_t, uint64_t> InodeRecordPlace(const Path& volume, const std::string& inode) {
  const std::string place = OutputOf({"debugfs", "-R", "imap " + inode, volume});
  const size_t at = place.find("located at block ");
  const size_t offset = place.find("offset 0x");
  EXPECT_NE(at, std::string::npos) << place;
  EXPECT_NE(offset, std::string::npos) << place;
  return {std::stoull(place.substr(at + 17)), std::stoull(place.substr(offset + 9), nullptr, 16)};
}

// The block of the inode table that holds the records of lost+found and of d, and with 128-byte
// inodes those of d's first four files: d's other files are in use and named by nothing that can
// be read, and e2fsck links them into lost+found, as the runs keep them under the root's folder of
// found inodes.
uint64_t FolderInodeBlock(const Path& volume) { return InodeRecordPlace(volume, "d").first; }

std::vector<std::string> FolderInodeFails(const Path& volume) {
  std::vector<std::string> named;
  for (const auto& [name, inode] : {std::pair{"d", "12"}, std::pair{"lost+found", "11"}}) {
    const auto [block, offset] = InodeRecordPlace(volume, name);
    named.push_back(std::string(name) + "'.\nЗапись i-node " + inode + " хранится в секторе " +
                    std::to_string(block * 2 + offset / 512) +
                    " раздела в таблице i-node, который не удалось прочитать.");
  }
  return named;
}

// A block of folder d as zeros, or random bytes, which lose its entries: e2fsck links the files
// that they named into lost+found.
std::vector<std::string> LostFolderBlock(const Path& volume, bool garbage) {
  Bytes bytes = garbage ? RandomContent(1024, 86) : Bytes(1024);
  // A first record whose length is no multiple of 4 is none, whatever the rest holds.
  if (garbage) bytes[4] = 3, bytes[5] = 0;
  WriteFileRange(volume, FolderBlock(volume, 0) * 1024, bytes);
  return {"d\\[блок 1 из 2]'.\nБлок 1 из 2 папки поврежден: записи в нем пропущены."};
}

std::vector<std::string> ZeroedFolderBlock(const Path& volume) {
  return LostFolderBlock(volume, false);
}

std::vector<std::string> GarbageFolderBlock(const Path& volume) {
  return LostFolderBlock(volume, true);
}

uint64_t FirstFolderBlock(const Path& volume) { return FolderBlock(volume, 0); }

uint64_t SecondFolderBlock(const Path& volume) { return FolderBlock(volume, 1); }

// The second sector of d's first block: the chain of lengths leads into it and cannot be taken up
// again behind it, so the entries of that sector and behind it are lost, those before it kept.
std::vector<std::string> FolderSectorFails(const Path&) {
  return {
      "d\\[блок 1 из 2, сектор 2 из 2]'.\nСектор 2 из 2 в блоке 1 из 2 папки не удалось "
      "прочитать: записи в нем и за ним до конца блока пропущены, записи перед ним прочитаны."};
}

// The second sector of d's last block lies within the last entry's record: nothing is lost.
std::vector<std::string> FolderSectorOfNoEntryFails(const Path&) {
  return {
      "d\\[блок 2 из 2, сектор 2 из 2]'.\nСектор 2 из 2 в блоке 2 из 2 папки не удалось "
      "прочитать, но записей в нем нет: по длинам записей он лежит внутри одной из них, и все "
      "записи блока прочитаны."};
}

std::vector<std::string> FolderBlockFails(const Path&) {
  return {"d\\[блок 1 из 2]'.\nБлок 1 из 2 папки не удалось прочитать: записи в нем пропущены."};
}

// Three files of d moved into a folder d\sub whose record is then zeroed: e2fsck clears the entry
// that names it and links the three into lost+found.
std::vector<std::string> DeepFolderInodeZeroed(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "mkdir d/sub", volume});
  for (const char* number : {"120", "121", "122"}) {
    const std::string name = "entry_with_a_long_name_" + std::string(number);
    OutputOf({"debugfs", "-w", "-R", "ln d/" + name + " d/sub/" + name, volume});
    OutputOf({"debugfs", "-w", "-R", "unlink d/" + name, volume});
  }
  const std::string inode = OutputOf({"debugfs", "-R", "stat d/sub", volume});
  EXPECT_TRUE(inode.starts_with("Inode: ")) << inode;
  const auto [block, offset] = InodeRecordPlace(volume, "d/sub");
  WriteFileRange(volume, block * 1024 + offset, Bytes(128));
  return {"d\\sub'.\nЗапись папки называет пустой i-node " +
          std::to_string(std::stoul(inode.substr(7))) + ": у него нет ни типа, ни ссылок."};
}

// A file's mode names the type bits 0xF000, which no ext2 type has: e2fsck clears its inode.
std::vector<std::string> FileOfNoType(const Path& volume) {
  const std::string path = "d/entry_with_a_long_name_130";
  const std::string inode = OutputOf({"debugfs", "-R", "stat " + path, volume});
  EXPECT_TRUE(inode.starts_with("Inode: ")) << inode;
  OutputOf({"debugfs", "-w", "-R", "sif " + path + " mode 0170644", volume});
  return {"d\\entry_with_a_long_name_130'.\nЗапись папки называет i-node " +
          std::to_string(std::stoul(inode.substr(7))) +
          " с типом, которого нет в этой файловой системе (поле mode: 0170644)."};
}

// Entries removed behind the volume's back, their inodes left in use: of a file, which the counts
// of inodes in use tell, and of a folder, which its parent's count of links tells too. e2fsck
// links both into lost+found.
std::vector<std::string> FileEntryUnlinked(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "unlink d/entry_with_a_long_name_130", volume});
  return {};
}

std::vector<std::string> FolderEntryUnlinked(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "mkdir d/sub", volume});
  for (const char* number : {"120", "121"}) {
    const std::string name = "entry_with_a_long_name_" + std::string(number);
    OutputOf({"debugfs", "-w", "-R", "ln d/" + name + " d/sub/" + name, volume});
    OutputOf({"debugfs", "-w", "-R", "unlink d/" + name, volume});
  }
  OutputOf({"debugfs", "-w", "-R", "unlink d/sub", volume});
  return {};
}

// A root whose record is no folder's, as a damaged mode or a zeroed record leaves it: e2fsck clears
// it, makes a new root and links every file and folder that the old one held into lost+found.
std::vector<std::string> RootNotAFolder(const Path& volume, const std::string& mode) {
  const auto [block, offset] = InodeRecordPlace(volume, "<2>");
  if (mode == "0") {
    WriteFileRange(volume, block * 1024 + offset, Bytes(128));
  } else {
    OutputOf({"debugfs", "-w", "-R", "sif <2> mode 0" + mode, volume});
  }
  return {
      "[i-node корневой папки]'.\nЗапись i-node 2 корневой папки тома описывает не папку (ее "
      "режим 0" +
      (mode == "0" ? "" : mode) + "): записи корневой папки не прочитаны."};
}

std::vector<std::string> RootIsAFile(const Path& volume) {
  return RootNotAFolder(volume, "100644");
}

std::vector<std::string> RootZeroed(const Path& volume) { return RootNotAFolder(volume, "0"); }

// What every road says of a root whose flags say its entries lie where an ext2 volume keeps none.
constexpr const char* kRootOfForeignLayout =
    "[i-node корневой папки]'.\nЗапись i-node 2 корневой папки тома повреждена: ее флаги говорят, "
    "что записи папки хранятся в экстентах или в самом i-node, а на этом томе так их не хранят. "
    "Записи корневой папки не прочитаны.";

// A root flagged for extents, which e2fsck clears as it clears a folder so flagged.
std::vector<std::string> RootRecordWithExtents(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif <2> flags 0x80000", volume});
  return {kRootOfForeignLayout};
}

// The root's record replaced by random bytes whose mode still says a folder: its size, its map,
// its count of links and its block of attributes are all garbage, and its flags say extents, for
// which e2fsck clears it first. The root is named lost for its flags, and every road keeps the
// files that the found inodes give, as e2fsck links them into lost+found.
std::vector<std::string> RootOfRandomBytes(const Path& volume) {
  const auto [block, offset] = InodeRecordPlace(volume, "<2>");
  Bytes record(128);
  constexpr std::string_view kHex =
      "a8455b7d30cc6a15bcf54ce9486a187b8263381b3a369af9c03bd7d35f0ee1418c179b6681fa48ddfa0c509e199d"
      "3313e9318b5e45aa0d1a83648017955a02f9988eb35a516328065985ceea9a08a70e0d2c1bdb1e6ac83272cdfb78"
      "b28baa57fe93529c78662d9d117bb8b5b6a26e575386394161943ff1211f52f52b698a47";
  for (size_t index = 0; index < record.size(); ++index) {
    record[index] =
        static_cast<uint8_t>(std::stoi(std::string(kHex.substr(index * 2, 2)), nullptr, 16));
  }
  WriteFileRange(volume, block * 1024 + offset, record);
  return {kRootOfForeignLayout};
}

// Replaces top.bin's record by random bytes whose mode is `mode` with one link, and whose flags
// hold `flags` besides: the number of its inode.
std::string TopRecordOfRandomBytes(const Path& volume, uint16_t mode, uint32_t flags) {
  const std::string inode = InodeOf(volume, "top.bin");
  const auto [block, offset] = InodeRecordPlace(volume, "top.bin");
  Bytes record = RandomContent(128, 77);
  std::ranges::copy(BytesOf(le16(mode)), record.begin());
  std::ranges::copy(BytesOf(le16(1)), record.begin() + 26);  // links
  for (size_t at = 0; at < 4; ++at) record[32 + at] |= static_cast<uint8_t>(flags >> (8 * at));
  WriteFileRange(volume, block * 1024 + offset, record);
  return inode;
}

// A file's record of random bytes that still says it is a file with a link: e2fsck clears it, as
// most of its pointers name blocks past the volume, and the runs name it once, as left out.
std::vector<std::string> FileRecordOfRandomBytes(const Path& volume) {
  return {"top.bin'.\nЗапись папки называет i-node " + TopRecordOfRandomBytes(volume, 0100644, 0) +
          " файла, запись которого испорчена целиком: 15 из 15 указателей его карты блоков "
          "называют блоки за концом тома."};
}

// The same record as a FIFO's whose flags say that its pointers hold a tree of extents, which a
// volume without them cannot have: e2fsck clears it, and the runs name it once.
std::vector<std::string> FifoRecordOfRandomBytes(const Path& volume) {
  return {"top.bin'.\nЗапись папки называет i-node " +
          TopRecordOfRandomBytes(volume, 010644, 0x80000) +
          ", запись которого повреждена: ее флаги говорят, что данные файла хранятся в экстентах "
          "или в самом i-node, а на этом томе так их не хранят."};
}

// top.bin's own record, sound but for a flag that says its data lie in the record itself, which
// a volume without that feature cannot have: e2fsck clears it, the runs name it once.
std::vector<std::string> FileRecordWithInlineData(const Path& volume) {
  const std::string inode = InodeOf(volume, "top.bin");
  const auto [block, offset] = InodeRecordPlace(volume, "top.bin");
  constexpr uint64_t kFlagsAt = 32;
  Bytes flags = ReadFileRange(volume, block * 1024 + offset + kFlagsAt, 4);
  flags[3] |= 0x10;
  WriteFileRange(volume, block * 1024 + offset + kFlagsAt, flags);
  return {"top.bin'.\nЗапись папки называет i-node " + inode +
          ", запись которого повреждена: ее флаги говорят, что данные файла хранятся в экстентах "
          "или в самом i-node, а на этом томе так их не хранят."};
}

// A folder whose flags say that its entries lie in extents, which a volume without that feature
// cannot have: e2fsck clears it and links what it held into lost+found, as the runs keep them
// among the found inodes; the folder is named once.
std::vector<std::string> FolderFlaggedForExtents(const Path& volume, const std::string& path) {
  const std::string inode = InodeOf(volume, path);
  OutputOf({"debugfs", "-w", "-R", "sif " + path + " flags 0x80000", volume});
  std::string shown = path;
  std::ranges::replace(shown, '/', '\\');
  return {shown + "'.\nЗапись папки называет i-node " + inode +
          " папки, запись которого повреждена: ее флаги говорят, что записи папки хранятся в "
          "экстентах или в самом i-node, а на этом томе так их не хранят."};
}

std::vector<std::string> FolderRecordWithExtents(const Path& volume) {
  return FolderFlaggedForExtents(volume, "d");
}

// Three files of d moved into a folder of its own, which is flagged so.
std::vector<std::string> DeepFolderRecordWithExtents(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "mkdir d/sub", volume});
  for (const char* number : {"120", "121", "122"}) {
    const std::string name = "entry_with_a_long_name_" + std::string(number);
    OutputOf({"debugfs", "-w", "-R", "ln d/" + name + " d/sub/" + name, volume});
    OutputOf({"debugfs", "-w", "-R", "unlink d/" + name, volume});
  }
  return FolderFlaggedForExtents(volume, "d/sub");
}

// A link whose target of 59 bytes lies in its record, where its size says 61, more than the
// record holds: e2fsck clears it as invalid, the runs name it once.
std::vector<std::string> FastLinkLongerThanItsRecord(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "symlink l59 " + std::string(59, 't'), volume});
  OutputOf({"debugfs", "-w", "-R", "sif l59 size 61", volume});
  return {"l59'.\nЗапись папки называет i-node " + InodeOf(volume, "l59") +
          " символической ссылки, запись которого повреждена: ее цель хранится в самом i-node, но "
          "по ее размеру она длиннее 60 байт, которые там умещаются."};
}

// The same link whose size, 30 or 0, is not where its target ends: e2fsck clears it as invalid too.
std::vector<std::string> FastLinkOfWrongSize(const Path& volume, const std::string& size) {
  OutputOf({"debugfs", "-w", "-R", "symlink l59 " + std::string(59, 't'), volume});
  OutputOf({"debugfs", "-w", "-R", "sif l59 size " + size, volume});
  return {"l59'.\nЗапись папки называет i-node " + InodeOf(volume, "l59") +
          " символической ссылки, запись которого повреждена: ее цель хранится в самом i-node, но "
          "ее размер (" +
          size + " байт) не сходится с концом цели в нем (59 байт)."};
}

std::vector<std::string> FastLinkShorterThanItsTarget(const Path& volume) {
  return FastLinkOfWrongSize(volume, "30");
}

std::vector<std::string> FastLinkOfSizeZero(const Path& volume) {
  return FastLinkOfWrongSize(volume, "0");
}

// top.bin flagged as a folder's index, which it is not: e2fsck takes the flag off and keeps it, the
// runs keep it whole and name it.
std::vector<std::string> FileFlaggedAsAnIndex(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin flags 0x1000", volume});
  return {"[флаги top.bin]'.\nЗапись i-node " + InodeOf(volume, "top.bin") +
          " файла top.bin помечена как индекс папки, хотя это не папка: проверка тома снимет этот "
          "флаг. Файл сохранен целиком."};
}

// d indexed by its names' hashes, as e2fsck -D builds the index over its three blocks, whose root
// in the folder's first block is then damaged at byte `at` of that block: e2fsck clears the index
// and keeps every entry, and so do the runs, which read the folder by its blocks and name the
// index once, with `reason`.
std::vector<std::string> DamageFolderIndex(const Path& volume, size_t at, uint8_t byte,
                                           const std::string& reason) {
  RunCommand({"e2fsck", "-fyD", volume});
  EXPECT_THAT(OutputOf({"debugfs", "-R", "htree d", volume}), HasSubstr("Root node dump"));
  WriteFileRange(volume, FolderBlock(volume, 0) * 1024 + at, Bytes{byte});
  const CommandResult checked = RunCommand({"e2fsck", "-fn", volume});
  EXPECT_THAT(checked.out + checked.err, HasSubstr("HTREE directory inode 12"));
  return {"d\\[индекс папки]'.\nИндекс имен папки поврежден: " + reason +
          ". Папка прочитана целиком по ее блокам, проверка тома построит индекс заново."};
}
std::vector<std::string> IndexOfUnknownHash(const Path& volume) {
  return DamageFolderIndex(volume, 28, 7, "версия хеша 7 неизвестна");
}
std::vector<std::string> IndexTooDeep(const Path& volume) {
  return DamageFolderIndex(volume, 30, 3, "уровней индекса 3, а их может быть не больше 1");
}
std::vector<std::string> IndexCountPastItsLimit(const Path& volume) {
  return DamageFolderIndex(volume, 34, 125,
                           "в блоке 1 папки записей индекса 125, а их может быть от 1 до 124");
}
// The second entry of the root gives its leaf, the folder's third block, hashes from far above
// those of the names in it, which a lookup by the index would then never find: e2fsck names the
// leaf's least hash as below its range. The index is built with a seed of our own, so that each
// leaf holds the same names at every run.
std::vector<std::string> IndexLeafOfOtherHashes(const Path& volume) {
  RunCommand({"debugfs", "-w", "-R", "ssv hash_seed 01234567-89ab-cdef-fedc-ba9876543210", volume});
  return DamageFolderIndex(
      volume, 43, 0xF0,
      "хеш имени 'entry_with_a_long_name_134' в блоке 3 папки лежит вне тех, что индекс отводит "
      "этому блоку: поиск по имени его не найдет");
}
// The second entry of the root names block 50 of the folder's three.
std::vector<std::string> IndexBlockPastTheFolder(const Path& volume) {
  return DamageFolderIndex(volume, 44, 50,
                           "блок 1 папки называет в индексе ее блок 51, а блоков у нее 3");
}

// top.bin's record made an immutable character device's, its map's pointers left past the two
// that hold device numbers: e2fsck clears it as an illegal device, the runs name it once.
std::vector<std::string> ImmutableDeviceWithBlocks(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif top.bin mode 020644", volume});
  OutputOf({"debugfs", "-w", "-R", "sif top.bin flags 0x10", volume});
  return {"top.bin'.\nЗапись папки называет i-node " + InodeOf(volume, "top.bin") +
          " устройства, канала или сокета, запись которого повреждена: она помечена неизменяемой, "
          "но называет блоки, которых у такого файла быть не может."};
}

const Case kCases[] = {
    {.name = "SuperblockZeroed",
     .damage = ZeroSuperblock,
     .lost = 0,
     .listed = "основной суперблок тома поврежден, том прочитан по его копии в блоке 8193"},
    {.name = "Ext3SuperblockZeroed4k",
     .type = VolumeType::kExt3,
     .size = 136 * kMiB,
     .options = {"-b", "4096"},
     .damage = ZeroSuperblock,
     .lost = 0,
     .listed = "основной суперблок тома поврежден, том прочитан по его копии в блоке 32768"},
    {.name = "FirstDataBlockZeroed",
     .damage = FirstDataBlockZeroed,
     .lost = 0,
     .listed = "основной суперблок тома поврежден, том прочитан по его копии в блоке 8193"},
    {.name = "IncompatibleFeatureByte",
     .damage = IncompatibleFeatureByte,
     .lost = 0,
     .listed = "основной суперблок тома поврежден, том прочитан по его копии в блоке 8193"},
    {.name = "Ext3InodeCountOfOneGroup4k",
     .type = VolumeType::kExt3,
     .size = 64 * kMiB,
     .options = {"-b", "4096"},
     .damage = DoubleInodeCount,
     .lost = 0,
     .listed = "число inode в основном суперблоке тома (32768) не сходится с его группами, а копии "
               "суперблока нет: файлы тома прочитаны с числом по группам, 16384"},
    {.name = "DescriptorsZeroed",
     .damage = ZeroDescriptors,
     .lost = 0,
     .listed = "основная таблица дескрипторов групп тома повреждена, ее копия с блока 8194 цела"},
    {.name = "Ext3DescriptorsZeroed4k",
     .type = VolumeType::kExt3,
     .size = 136 * kMiB,
     .options = {"-b", "4096"},
     .damage = ZeroDescriptors,
     .lost = 0,
     .listed = "основная таблица дескрипторов групп тома повреждена, ее копия с блока 32769 цела"},
    {.name = "SuperblockCannotBeRead",
     .damage = SuperblockFails,
     .lost = 0,
     .listed =
         "основной суперблок тома не удалось прочитать, том прочитан по его копии в блоке 8193",
     .failing = SuperblockBlock},
    {.name = "DescriptorsCannotBeRead",
     .damage = DescriptorsFail,
     .lost = 0,
     .listed = "основная таблица дескрипторов групп тома не прочитана, ее копия с блока 8194 цела",
     .failing = DescriptorsBlock,
     .zeroed = {"[основная таблица дескрипторов групп]"}},
    {.name = "TableOverTheBitmap",
     .damage = TableOverTheBitmap,
     .lost = 0,
     .listed = "основная таблица дескрипторов групп тома повреждена, ее копия с блока 8194 цела"},
    {.name = "WrongNameLength",
     .damage = WrongNameLength,
     .lost = 1,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "EmptyName",
     .damage = EmptyName,
     .lost = 1,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "RecordRunsPastItsBlock",
     .damage = RecordRunsPastItsBlock,
     .lost = 23,
     .folder_parts = true,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "ZeroedFolderBlock",
     .damage = ZeroedFolderBlock,
     .lost = 27,
     .folder_parts = true,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "GarbageFolderBlock",
     .damage = GarbageFolderBlock,
     .lost = 27,
     .folder_parts = true,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "FolderBlockCannotBeRead",
     .damage = FolderBlockFails,
     .lost = 27,
     .folder_parts = true,
     .failing = FirstFolderBlock,
     .imaged = "Ошибка чтения: сектор ",
     .found = true},
    {.name = "FolderSectorCannotBeRead",
     .damage = FolderSectorFails,
     .lost = 13,
     .folder_parts = true,
     .failing = FirstFolderBlock,
     .zeroed = {"d\\[блок 1 из 2, сектор 2 из 2]"},
     .found = true,
     .failing_sector = 1,
     .cut_by_the_sector = "d/entry_with_a.............."},
    {.name = "FolderSectorOfNoEntryCannotBeRead",
     .damage = FolderSectorOfNoEntryFails,
     .lost = 0,
     .failing = SecondFolderBlock,
     .zeroed = {"d\\[блок 2 из 2, сектор 2 из 2]"},
     .failing_sector = 1},
    {.name = "FileEntryUnlinked", .damage = FileEntryUnlinked, .lost = 1, .found = true},
    {.name = "FolderEntryUnlinked", .damage = FolderEntryUnlinked, .lost = 2, .found = true},
    {.name = "DeepFolderInodeZeroed",
     .damage = DeepFolderInodeZeroed,
     .lost = 3,
     .imaged = "Поврежден i-node: файл '\\d\\sub' (i-node 55) (0x70012)",
     .found = true},
    {.name = "FileOfNoType",
     .damage = FileOfNoType,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\d\\entry_with_a_long_name_130' (i-node "},
    {.name = "RootIsAFile",
     .damage = RootIsAFile,
     .lost = kFolderEntries + 2,
     .folder_parts = true,
     .imaged = "Поврежден i-node: папка '\\' (i-node 2) (0x70012)",
     .found = true},
    {.name = "RootZeroed",
     .damage = RootZeroed,
     .lost = kFolderEntries + 2,
     .folder_parts = true,
     .imaged = "Поврежден i-node: папка '\\' (i-node 2) (0x70012)",
     .found = true},
    {.name = "RootRecordWithExtents",
     .damage = RootRecordWithExtents,
     .lost = kFolderEntries + 2,
     .folder_parts = true,
     .imaged = "Поврежден i-node: папка '\\' (i-node 2) (0x70012)",
     .found = true},
    {.name = "RootOfRandomBytes",
     .damage = RootOfRandomBytes,
     .lost = kFolderEntries + 2,
     .folder_parts = true,
     .imaged = "Поврежден i-node: папка '\\' (i-node 2) (0x70012)",
     .found = true},
    {.name = "AttributeBlockPastTheVolume",
     .damage = AttributeBlockPastTheVolume,
     .lost = 0,
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "FileRecordOfRandomBytes",
     .damage = FileRecordOfRandomBytes,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\top.bin' (i-node 53) (0x70012)"},
    {.name = "AttributeBlockOfGarbage",
     .damage = AttributeBlockOfGarbage,
     .lost = 0,
     // Its count of blocks, which leaves the block out, is only set right by the checker.
     .imaged = "Список атрибутов поврежден: файл '\\top.bin' (i-node 53); битовая карта блоков "
               "повреждена (0x7001B)"},
    {.name = "FolderAttributeBlockOfGarbage",
     .damage = FolderAttributeBlockOfGarbage,
     .lost = 0,
     .imaged = "Список атрибутов поврежден: папка '\\d' (i-node 12); битовая карта блоков "
               "повреждена (0x7001B)"},
    {.name = "FileRecordWithInlineData",
     .damage = FileRecordWithInlineData,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\top.bin' (i-node 53) (0x70012)"},
    {.name = "FolderRecordWithExtents",
     .damage = FolderRecordWithExtents,
     .lost = kFolderEntries,
     .imaged = "Поврежден i-node: папка '\\d' (i-node 12) (0x70012)",
     .found = true},
    {.name = "DeepFolderRecordWithExtents",
     .damage = DeepFolderRecordWithExtents,
     .lost = 3,
     .imaged = "Поврежден i-node: папка '\\d\\sub' (i-node 55) (0x70012)",
     .found = true},
    {.name = "FastLinkLongerThanItsRecord",
     .damage = FastLinkLongerThanItsRecord,
     .lost = 0,  // the link that the checker drops is made by the damage
     .imaged = "Поврежден i-node: файл '\\l59' (i-node 55) (0x70012)"},
    {.name = "FastLinkShorterThanItsTarget",
     .damage = FastLinkShorterThanItsTarget,
     .lost = 0,
     .imaged = "Поврежден i-node: файл '\\l59' (i-node 55) (0x70012)"},
    {.name = "FastLinkOfSizeZero",
     .damage = FastLinkOfSizeZero,
     .lost = 0,
     .imaged = "Поврежден i-node: файл '\\l59' (i-node 55) (0x70012)"},
    {.name = "FileFlaggedAsAnIndex",
     .damage = FileFlaggedAsAnIndex,
     .lost = 0,
     .kept_by_blocks = "файл '\\top.bin' (i-node 53): i-node помечен как индекс папки, хотя это не "
                       "папка, а данные целы и сохранены как есть.\n"},
    {.name = "IndexOfUnknownHash",
     .type = VolumeType::kExt3,
     .damage = IndexOfUnknownHash,
     .lost = 0,
     .kept_by_blocks =
         "папка '\\d' (i-node 12): индекс имен папки поврежден (версия хеша 7 неизвестна), а ее "
         "записи целы и сохранены как есть.\n"},
    {.name = "IndexTooDeep",
     .type = VolumeType::kExt3,
     .damage = IndexTooDeep,
     .lost = 0,
     .kept_by_blocks = "папка '\\d' (i-node 12): индекс имен папки поврежден (уровней индекса 3, а "
                       "их может быть не больше 1), а ее "
                       "записи целы и сохранены как есть.\n"},
    {.name = "IndexCountPastItsLimit",
     .type = VolumeType::kExt3,
     .damage = IndexCountPastItsLimit,
     .lost = 0,
     .kept_by_blocks = "папка '\\d' (i-node 12): индекс имен папки поврежден (в блоке 1 папки "
                       "записей индекса 125, а их может быть от 1 до 124), а ее "
                       "записи целы и сохранены как есть.\n"},
    {.name = "IndexLeafOfOtherHashes",
     .type = VolumeType::kExt3,
     .size = 20 * kMiB,
     .damage = IndexLeafOfOtherHashes,
     .lost = 0,
     .kept_by_blocks = "папка '\\d' (i-node 12): индекс имен папки поврежден (хеш имени "
                       "'entry_with_a_long_name_134' в "
                       "блоке 3 папки лежит вне тех, что индекс отводит этому блоку: поиск по "
                       "имени его не найдет), а ее записи целы и сохранены как есть.\n"},
    {.name = "IndexBlockPastTheFolder",
     .type = VolumeType::kExt3,
     .damage = IndexBlockPastTheFolder,
     .lost = 0,
     .kept_by_blocks = "папка '\\d' (i-node 12): индекс имен папки поврежден (блок 1 папки "
                       "называет в индексе ее блок 51, а блоков у нее 3), а ее "
                       "записи целы и сохранены как есть.\n"},
    {.name = "ImmutableDeviceWithBlocks",
     .damage = ImmutableDeviceWithBlocks,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\top.bin' (i-node 53) (0x70012)"},
    {.name = "FifoRecordOfRandomBytes",
     .damage = FifoRecordOfRandomBytes,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\top.bin' (i-node 53) (0x70012)"},
    {.name = "FolderAttributeBlockPastTheVolume",
     .damage = FolderAttributeBlockPastTheVolume,
     .lost = 0,
     .imaged = "Неверный список блоков: папка '\\d' (i-node 12) (0x70014)"},
    {.name = "RootAttributeBlockPastTheVolume",
     .damage = RootAttributeBlockPastTheVolume,
     .lost = 0,
     .imaged = "Неверный список блоков: папка '\\' (i-node 2) (0x70014)"},
    {.name = "FolderSizeZero", .damage = FolderSizeZero, .lost = 0},
    {.name = "FolderSizePastItsBlocks", .damage = FolderSizePastItsBlocks, .lost = 0},
    {.name = "FolderMapOfGarbage",
     .damage = FolderMapOfGarbage,
     .lost = 0,
     .folder_parts = true,
     .imaged = "Неверный список блоков: папка '\\d' (i-node 12) (0x70014)"},
    {.name = "FileCalledALink",
     .damage = FileCalledALink,
     .lost = 1,
     .imaged = "Поврежден i-node: файл '\\top.bin' (i-node 53) (0x70012)"},
    {.name = "FileCalledAFolder",
     .damage = FileCalledAFolder,
     .lost = 1,
     .folder_parts = true,
     .imaged = "Папка повреждена: папка '\\top.bin' (i-node 53) (0x7000E)"},
    {.name = "SharedBlock",
     .damage = SharedBlock,
     .lost = 0,
     .shared = "называют карты блоков двух файлов: d\\entry_with_a_long_name_101 (i-node 14) и "
               "d\\entry_with_a_long_name_102 (i-node 15), и его байты принадлежат обоим"},
    {.name = "Ext3SharedBlock",
     .type = VolumeType::kExt3,
     .damage = SharedBlock,
     .lost = 0,
     .shared = "называют карты блоков двух файлов: d\\entry_with_a_long_name_101 (i-node 14) и "
               "d\\entry_with_a_long_name_102 (i-node 15), и его байты принадлежат обоим"},
    {.name = "Ext3WrongNameLength",
     .type = VolumeType::kExt3,
     .damage = WrongNameLength,
     .lost = 1,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .found = true},
    {.name = "BlockSharedAcrossFolders",
     .damage = BlockSharedAcrossFolders,
     .lost = 0,
     .shared =
         "называют карты блоков двух файлов: d\\entry_with_a_long_name_101 (i-node 14) и e\\x.bin "
         "(i-node 52), и его байты принадлежат обоим"},
    {.name = "FileBlockOfAFolder",
     .damage = FileBlockOfAFolder,
     .lost = 0,
     .shared =
         "называют карты блоков двух файлов: d (i-node 12) и top.bin (i-node 53), и его байты "
         "принадлежат обоим"},
    {.name = "TablePointsAtItself",
     .damage = TablePointsAtItself,
     .lost = 0,
     .shared = "Карта блоков файла top.bin (i-node 53) называет блок "},
    {.name = "FileNamesItsBlockTwice",
     .damage = FileNamesItsBlockTwice,
     .lost = 0,
     .shared = "Карта блоков файла top.bin (i-node 53) называет блок "},
    {.name = "FileOnAFreeBlock",
     .damage = FileOnAFreeBlock,
     .lost = 0,
     .imaged = "Битовая карта блоков повреждена"},
    {.name = "TableOfTablesPointsAtItself",
     .damage = TableOfTablesPointsAtItself,
     .lost = 0,
     .imaged = "Неверный список блоков: файл '\\zbig.bin' (i-node 54); карта блоков файла zbig.bin "
               "(i-node 54) называет блок "},
    {.name = "ZeroedPointer",
     .damage = ZeroedPointer,
     .lost = 0,
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "PointerPastTheVolume",
     .damage = PointerPastTheVolume,
     .lost = 0,
     .holes = {{"top.bin", 3072, 4095}},
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "PointerIntoTheInodeTable",
     .damage = PointerIntoTheInodeTable,
     .lost = 0,
     .holes = {{"top.bin", 3072, 4095}},
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "TablePastTheVolume",
     .damage = TablePastTheVolume,
     .lost = 0,
     .holes = {{"top.bin", 12288, 19999}},
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    // The checker drops a file with so many bad pointers; its other bytes are kept.
    {.name = "GarbageTableOfPointers",
     .damage = GarbageTableOfPointers,
     .lost = 1,
     .holes = {{"top.bin", 12288, 19999}},
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "TopSizePastTheMap",
     .damage = TopSizePastTheMap,
     .lost = 0,
     .imaged = "Неверный размер файла: файл '\\top.bin' (i-node 53) (0x7000F)"},
    {.name = "SizeBelowTheMap",
     .damage = TopSizeBelowTheMap,
     .lost = 0,
     .kept_by_blocks = "файл '\\top.bin' (i-node 53): размер файла в его i-node (1 байт) меньше, "
                       "чем занимают блоки его карты (20 по 1024 байт), и файл сохранен целиком по "
                       "этим блокам.\n"},
    {.name = "Ext3SizeBelowTheMap4k",
     .type = VolumeType::kExt3,
     .options = {"-b", "4096"},
     .damage = TableSizeBelowTheMap,
     .lost = 0,
     .kept_by_blocks = "файл '\\zbig.bin' (i-node 54): размер файла в его i-node (60000 байт) "
                       "меньше, чем занимают блоки его карты (74 по 4096 байт), и файл сохранен "
                       "целиком по этим блокам.\n"},
    {.name = "SizePastTheMapAndABadTable",
     .damage = SizePastTheMapAndABadTable,
     .lost = 0,
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "Ext3SparseSizePastTheMap4k",
     .type = VolumeType::kExt3,
     .options = {"-b", "4096"},
     .damage = SparseSizePastTheMap,
     .lost = 0,
     .imaged = "Неверный размер файла: файл '\\zbig.bin' (i-node 54) (0x7000F)"},
    // The image holds the table as zeros, which are read as a table that could not be read, not
    // as holes.
    {.name = "TableCannotBeRead",
     .damage = TopTableFails,
     .lost = 0,
     .holes = {{"top.bin", 12288, 19999}},
     .failing = TopTable,
     .imaged = "Неверный список блоков: файл '\\top.bin' (i-node 53) (0x70014)"},
    {.name = "TableSectorCannotBeRead",
     .type = VolumeType::kExt2,
     .size = 20 * kMiB,
     .damage = BigTableSectorFails,
     .lost = 0,
     .holes = {{"zbig.bin", 143360, 274431}},
     .failing = BigTable,
     .imaged = "Неверный список блоков: файл '\\zbig.bin' (i-node 54) (0x70014)",
     .failing_sector = 1},
    {.name = "Ext3TableOfTablesCannotBeRead",
     .type = VolumeType::kExt3,
     .damage = BigTableOfTablesFails,
     .lost = 0,
     .holes = {{"zbig.bin", 274432, 299999}},
     .failing = BigTableOfTables,
     .imaged = "Неверный список блоков: файл '\\zbig.bin' (i-node 54) (0x70014)"},
    {.name = "FolderInodeCannotBeRead",
     .damage = FolderInodeFails,
     .lost = kFolderEntries,
     .failing = FolderInodeBlock,
     .imaged = "Ошибка чтения: сектор ",
     .zeroed = {"d", "lost+found"},
     .found = true},
    {.name = "FolderInodeCannotBeReadWithLargeInodes",
     .options = {"-I", "256"},
     .damage = FolderInodeFails,
     .lost = kFolderEntries,
     .failing = FolderInodeBlock,
     .sector_by_sector = "индексные дескрипторы по 256 байт",
     .zeroed = {"d", "lost+found"},
     .found = true},
    {.name = "NameWithASlash",
     .damage = SlashInAName,
     .lost = 0,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)"},
    {.name = "NameWithANul",
     .damage = NulInAName,
     .lost = 0,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)"},
    {.name = "NameOfNulsAlone",
     .damage = NulsForAName,
     .lost = 0,
     .imaged = "Папка повреждена: папка '\\d' (i-node 12) (0x7000E)",
     .restored_as = std::pair{"d/" + std::string(kNamedByNuls.size(), '.'),
                              "d/" + std::string(kNamedByNuls.size(), '_')}},
    {.name = "Ext3GarbageTableOfTables",
     .type = VolumeType::kExt3,
     .damage = GarbageTableOfTables,
     .lost = 1,
     .holes = {{"zbig.bin", 274432, 299999}},
     .imaged = "Неверный список блоков: файл '\\zbig.bin' (i-node 54) (0x70014)"},
};

class DamagedExt2 : public SampleMachine, public testing::WithParamInterface<Case> {
 protected:
  DamagedExt2() {
    const Case& damage = GetParam();
    const PartitionEntry source = Source();
    source_ = NewDisk(source.start * 512 + damage.size + kMiB,
                      {{source, damage.type, tree_, damage.options}});
    const ScratchDir folder;
    // The name tells the damage which copy the block size puts the superblock's in.
    const Path volume =
        folder /
        (std::ranges::find(damage.options, "4096") == damage.options.end() ? "volume" : "volume4k");
    ExtractPartition(source_, source, volume);
    named_ = damage.damage(volume);
    ReplacePartition(source_, source, volume);
    damaged_ = ReadFileRange(source_, source.start * 512, source.size * 512);
    if (damage.failing) {
      const uint64_t block = damage.failing(volume);
      failing_block_ = block;
      const uint64_t first = block * 2 + std::max(damage.failing_sector, 0);
      failing_ = NewFile(source_.string() + " " + std::to_string(source.start + first) + " " +
                         std::to_string(FailingSectors()) + "\n");
      failing_sectors_.emplace(
          ScopedEnvironment::Variables{{"STELVARIN_FAILING_SECTORS", failing_.string()}});
      WriteFileRange(volume, first * 512, Bytes(FailingSectors() * 512));
    }

    // What the checker keeps, repairing a copy.
    FileTree found;
    std::set<std::string> folders;
    kept_ = KeptByChecker(volume, &found, &folders);
    EXPECT_EQ(kept_.size(), tree_.size() - damage.lost);
    // What the program keeps: that, and the files with holes, zeros there and their bytes else,
    // and what the checker links into lost+found under the root's folder of found inodes.
    kept_by_us_ = kept_;
    if (damage.cut_by_the_sector) {
      const auto cut = kept_by_us_.extract(damage.cut_by_the_sector);
      EXPECT_FALSE(cut.empty()) << damage.cut_by_the_sector;
      if (!cut.empty()) found.emplace("#" + InodeOf(volume, cut.key()), cut.mapped());
    }
    if (damage.found) {
      EXPECT_FALSE(found.empty());
      for (const auto& [path, content] : found) {
        kept_by_us_.emplace(std::string(kFoundFolder) + "/" + path, content);
      }
      // Counted with the folders that hold them, and those that hold none.
      for (const auto& [path, content] : found) {
        for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
          folders.insert(path.substr(0, at));
        }
      }
      found_note_ = std::string(kFoundNote) + "'.\nНайдены файлы и папки, которые содержали " +
                    "потерянные папки тома: " + std::to_string(found.size() + folders.size()) + ";";
    }
    if (damage.restored_as) {
      const auto kept = kept_by_us_.extract(damage.restored_as->first);
      EXPECT_FALSE(kept.empty()) << damage.restored_as->first;
      if (!kept.empty()) kept_by_us_.emplace(damage.restored_as->second, kept.mapped());
    }
    for (const Hole& hole : damage.holes) {
      Bytes& content = kept_by_us_.try_emplace(hole.path, tree_.at(hole.path)).first->second;
      EXPECT_LE(hole.last, content.size() - 1);
      std::fill(content.begin() + hole.first, content.begin() + hole.last + 1, 0);
    }
  }

  // What e2fsck -fy keeps of the volume, which it repairs, what it links into lost+found, and the
  // folders that it links there.
  static FileTree KeptByChecker(const Path& volume, FileTree* found = nullptr,
                                std::set<std::string>* found_folders = nullptr) {
    RunCommand({"e2fsck", "-fy", volume});
    if (found_folders) {
      // "/12/040755/0/0/#12//": its number, mode, owner, group, name and size.
      std::istringstream listed(OutputOf({"debugfs", "-R", "ls -p /lost+found", volume}));
      const std::regex folder(R"(^/\d+/0?40\d+/\d+/\d+/([^/]+)/)");
      std::smatch match;
      for (std::string line; std::getline(listed, line);) {
        if (std::regex_search(line, match, folder) && match[1] != "." && match[1] != "..") {
          found_folders->insert(match[1]);
        }
      }
    }
    FileTree kept;
    for (const auto& [path, content] : ExtractTree(volume, GetParam().type)) {
      if (!path.starts_with("lost+found/")) {
        kept.emplace(path, content);
      } else if (found) {
        found->emplace(path.substr(11), content);
      }
    }
    return kept;
  }

  PartitionEntry Source() const { return {2048, GetParam().size / 512, 0x83}; }

  // Each finding of e2fsck on the restored volume it made on the source too; the counts that its
  // summary gives may differ.
  static void ExpectNoWorse(const std::string& restored, const std::string& source) {
    std::istringstream lines(restored);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" files (") != std::string::npos) continue;
      EXPECT_NE(source.find(line), std::string::npos) << line << "\n" << restored << source;
    }
  }

  // What e2fsck -fn says of a volume, and its status.
  static std::string CheckerFindings(const Bytes& volume) {
    const ScratchDir folder;
    WriteFile(folder / "volume", volume);
    CommandResult checked = RunCommand({"e2fsck", "-fn", folder / "volume"});
    std::string said = std::to_string(checked.status) + '\n' + checked.out + checked.err;
    for (size_t at; (at = said.find(folder.path().string())) != std::string::npos;) {
      said.erase(at, folder.path().string().size());
    }
    return said;
  }

  // How the runs on files name what the volume kept at a place, by the place's name: a lost
  // record read through its copy, a file kept as read, with zeros, cut, or whole where what the
  // volume says of it is damaged, each with its heading and the run's last line. None for a place
  // whose entries are lost.
  struct KeptLines {
    std::string backed_up;
    std::string restored;
    std::string heading;
    bool file;
    // The run's last line, where no file is named.
    std::string done = {};
  };
  static std::optional<KeptLines> KeptLinesOf(const std::string& line) {
    const auto has = [&](const char* name) { return line.find(name) != std::string::npos; };
    // A volume of one group has no copy of its superblock: its count is mended by the groups.
    if (has("[основн") && has("копии суперблока нет")) {
      return KeptLines{
          "Том прочитан исправленным в памяти: ", "Том прочитан исправленным в памяти: ",
          "Записи томов, по которым тома прочитаны исправленными в памяти (сами тома "
          "не изменены): ",
          false,
          "Выполнено, но тома прочитаны исправленными в памяти по своим записям, "
          "сами тома не изменены (см. выше): проверьте эти тома.\n"};
    }
    if (has("[основн")) {
      return KeptLines{
          "Том прочитан по копии потерянной записи: ", "Том прочитан по копии потерянной записи: ",
          "Потерянные записи томов прочитаны по их копиям: ", false,
          "Выполнено, но потерянные записи томов прочитаны по их копиям (см. выше): проверьте эти "
          "тома.\n"};
    }
    if (has("[общие блоки ") || has("[блок карты ") || has("[свободные блоки ")) {
      return KeptLines{"Файл скопирован с байтами, которые могут быть чужими: ",
                       "Файл восстановлен с байтами, которые могут быть чужими: ",
                       "Сохранены такими, как прочитаны (их байты могут быть чужими): ", true};
    }
    if (has("[конец файла ")) {
      return KeptLines{"Файл или папка скопированы до места повреждения: ",
                       "Файл или папка восстановлены до места повреждения: ",
                       "Сохранены до места повреждения: ", true};
    }
    if (has("[размер папки]") || has("[атрибуты ") || has("[размер файла ") || has("[флаги ") ||
        has("[новое имя ") || has("[индекс папки]") || has("записей в нем нет")) {
      return KeptLines{"Файл или папка скопированы целиком, хотя сведения о них повреждены: ",
                       "Файл или папка восстановлены целиком, хотя сведения о них повреждены: ",
                       "Сохранены целиком, хотя сведения о них повреждены: ", true};
    }
    if (has("[нули в ")) {
      return KeptLines{"Файл скопирован с нулями вместо данных, которые не удалось прочитать: ",
                       "Файл восстановлен с нулями вместо данных, которые не удалось прочитать: ",
                       "Сохранены с нулями вместо данных, которые не удалось прочитать: ", true};
    }
    return std::nullopt;
  }

  // Each place named once as the run meets it and once in its list, below `there`, the run ending
  // with 1.
  void ExpectNamed(const CommandResult& result, bool backup, const std::string& there) {
    EXPECT_EQ(result.status, 1) << result.err;
    for (const std::string& line : named_) {
      std::string before = backup ? "Не удалось скопировать файл или папку: "
                                  : "Не удалось восстановить файл или папку: ";
      if (const std::optional<KeptLines> kept = KeptLinesOf(line)) {
        before = backup ? kept->backed_up : kept->restored;
      } else if (GetParam().folder_parts) {
        before =
            backup ? "Не удалось прочитать часть папки: " : "Не удалось восстановить часть папки: ";
      }
      before += there;
      // A lost record whose sectors fail is met by the backup as the disk's read error, and named
      // once, in the run's list.
      const bool met_as_a_read_error = backup && GetParam().failing && *GetParam().listed != '\0';
      std::string said = line;
      if (met_as_a_read_error) said.replace(said.find("'.\n"), 3, "'. ");
      EXPECT_THAT(result.err, HasSubstr(before + said)) << result.err;
      EXPECT_EQ(Occurrences(result.err, before + line.substr(0, line.find('\n'))),
                met_as_a_read_error ? 1u : 2u)
          << result.err;
    }
  }

  // Where every place is kept by the volume in one way: under its heading, counted, none skipped,
  // and the run's last line says so.
  void ExpectCountedAsKept(const CommandResult& result) {
    if (named_.empty()) return;
    const std::optional<KeptLines> kept = KeptLinesOf(named_.front());
    if (!kept || !std::ranges::all_of(named_, [&](const std::string& line) {
          const std::optional<KeptLines> same = KeptLinesOf(line);
          return same && same->heading == kept->heading;
        })) {
      return;
    }
    const std::string count = std::to_string(named_.size());
    EXPECT_THAT(result.err, HasSubstr("\n" + kept->heading + count + ".\n")) << result.err;
    // A sector that fails is passed over, as its own line says; no entry is.
    const std::string skipped = GetParam().failing ? "пропущено файлов" : "пропущен";
    EXPECT_THAT(result.err, testing::Not(HasSubstr(skipped))) << result.err;
    EXPECT_THAT(result.err,
                testing::EndsWith(kept->file ? "Выполнено, но файлов и папок, сохраненных с "
                                               "повреждениями: " +
                                                   count + " (см. выше): проверьте эти тома.\n"
                                             : kept->done));
  }

  static uint64_t FailingSectors() { return GetParam().failing_sector < 0 ? 2 : 1; }
  // What the runs read of the source where its sectors fail.
  Bytes AsRead() const {
    Bytes read = damaged_;
    if (GetParam().failing) {
      std::fill_n(
          read.begin() + failing_block_ * 1024 + std::max(GetParam().failing_sector, 0) * 512,
          FailingSectors() * 512, 0);
    }
    return read;
  }

  const FileTree tree_ = Tree();
  Path source_;
  Path failing_;
  uint64_t failing_block_ = 0;
  std::optional<ScopedEnvironment> failing_sectors_;
  std::vector<std::string> named_;
  // Where the checker links inodes into lost+found: the start of the note that the runs on files
  // give of them, from its place to their count.
  std::string found_note_;
  Bytes damaged_;
  FileTree kept_;
  FileTree kept_by_us_;
};

// Of blocks that two maps claim, what e2fsck -fn names: each file by its name, with the inode of
// each other file that it shares them with, or "itself" where it shares them with none, as a file
// whose map gives its own table as data does.
std::set<std::string> ClaimsTheCheckerNames(const Bytes& volume) {
  const ScratchDir folder;
  WriteFile(folder / "volume", volume);
  const CommandResult checked = RunCommand({"e2fsck", "-fn", folder / "volume"});
  const std::string said = checked.out + checked.err;
  std::set<std::string> claims;
  const std::regex file(
      R"(File /(?:\S+/)?(\S+) \(inode #\d+[^\n]*\n\s+has \d+ multiply-claimed block\(s\), )"
      R"(shared with (\d+) file\(s\):\n((?:\t[^\n]*\n)*))");
  const std::regex other(R"(\(inode #(\d+))");
  for (auto at = std::sregex_iterator(said.begin(), said.end(), file); at != std::sregex_iterator();
       ++at) {
    const std::string name = (*at)[1];
    if ((*at)[2] == "0") claims.insert(name + " itself");
    const std::string others = (*at)[3];
    for (auto inode = std::sregex_iterator(others.begin(), others.end(), other);
         inode != std::sregex_iterator(); ++inode) {
      claims.insert(name + " " + std::string((*inode)[1]));
    }
  }
  return claims;
}

// The same of what list names beneath the volume.
std::set<std::string> ClaimsListed(const std::string& listed) {
  std::set<std::string> claims;
  const std::regex shared(R"(\[общие блоки ([^\]]+)\]'\. [^\n]*\(i-node (\d+)\))");
  // A file whose map names its own table as data, or one block at two places.
  const std::regex own(R"(\[блок карты ([^\]]+)\]'\. |\[общие блоки ([^\]]+)\]'\. [^\n(]* дважды)");
  for (auto at = std::sregex_iterator(listed.begin(), listed.end(), shared);
       at != std::sregex_iterator(); ++at) {
    claims.insert(std::string((*at)[1]) + " " + std::string((*at)[2]));
  }
  for (auto at = std::sregex_iterator(listed.begin(), listed.end(), own);
       at != std::sregex_iterator(); ++at) {
    claims.insert(std::string((*at)[(*at)[1].matched ? 1 : 2]) + " itself");
  }
  return claims;
}

TEST_P(DamagedExt2, ListNamesTheCopyItReadsThrough) {
  const CommandResult list = Launch({"--disk-ro", source_, "list"});
  const std::string listed = GetParam().listed;
  if (*GetParam().sector_by_sector != '\0') {
    EXPECT_THAT(list.out,
                HasSubstr(std::string("будет сохранён посекторно: ") + GetParam().sector_by_sector))
        << list.out;
  } else {
    EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;
  }
  if (!found_note_.empty()) {
    std::string note = found_note_;
    note.replace(note.find("'.\n"), 3, "'. ");
    EXPECT_THAT(list.out, HasSubstr("\n    Будут взяты потерянные файлы и папки, найденные по "
                                    "служебным записям тома: 'D:\\" +
                                    note))
        << list.out;
  }
  if (listed.empty()) {
    EXPECT_THAT(list.out, testing::Not(HasSubstr("копии потерянн"))) << list.out;
  } else {
    EXPECT_THAT(
        list.out,
        HasSubstr("D:  Ext" + std::string(GetParam().type == VolumeType::kExt3 ? "3 (" : "2 (") +
                  listed + "),"))
        << list.out;
    // and beneath the volume, as the backup of files names it, and the listing fails.
    const bool without = named_.front().find("копии суперблока нет") != std::string::npos;
    EXPECT_THAT(
        list.out,
        HasSubstr(std::string("\n    Том будет прочитан ") +
                  (without ? "исправленным в памяти" : "по копии потерянной записи") + ": 'D:\\["))
        << list.out;
    EXPECT_EQ(list.status, 1) << list.err;
  }
  // A folder kept whole whatever its size says, a file kept up to the end of its map, or with
  // zeros for the blocks that its map names past the volume or for a table of pointers that cannot
  // be read, is named beneath the volume, as the backup of files names it.
  for (const auto& [mark, will, count] :
       {std::tuple{"[размер папки]", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[атрибуты ", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[размер файла ", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[флаги ", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[новое имя ", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[индекс папки]", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"записей в нем нет", "Файл или папка будут взяты целиком", "возьмет целиком"},
        std::tuple{"[конец файла ", "Файл или папка будут взяты до места повреждения",
                   "возьмет до места повреждения"},
        std::tuple{"[нули в ",
                   "Файл будет взят с нулями вместо данных, которые не удалось прочитать",
                   "возьмет с нулями вместо данных, которые не удалось прочитать"}}) {
    if (named_.empty() || named_.front().find(mark) == std::string::npos) continue;
    EXPECT_EQ(list.status, 1) << list.err;
    for (std::string line : named_) {
      line.replace(line.find("'.\n"), 3, "'. ");
      EXPECT_THAT(list.out, HasSubstr("\n    " + std::string(will) + ": 'D:\\" + line)) << list.out;
    }
    EXPECT_THAT(list.err, testing::EndsWith("которые копия файлов " + std::string(count) + ": " +
                                            std::to_string(named_.size()) +
                                            " (см. выше): проверьте эти тома.\n"))
        << list.err;
    return;
  }
  // An entry, or a part of a folder, that the backup of files leaves out is named beneath the
  // volume as left out, with what the backup says of it.
  if (!named_.empty() && !KeptLinesOf(named_.front())) {
    EXPECT_EQ(list.status, 1) << list.err;
    const std::string will =
        GetParam().folder_parts ? "Часть папки будет пропущена" : "Файл или папка будут пропущены";
    for (std::string line : named_) {
      line.replace(line.find("'.\n"), 3, "'. ");
      EXPECT_THAT(list.out, HasSubstr("\n    " + will + ": 'D:\\" + line)) << list.out;
    }
    EXPECT_THAT(list.err, testing::EndsWith("которые копия файлов пропустит, так как их не удалось "
                                            "прочитать: " +
                                            std::to_string(named_.size()) +
                                            " (см. выше): проверьте эти тома.\n"))
        << list.err;
    return;
  }
  // Files whose maps claim one block, or give their own table as data, are named beneath the
  // volume with the other owner, as the backup of files names them and as e2fsck finds them.
  std::set<std::string> claims = ClaimsTheCheckerNames(damaged_);
  // A folder block that a file's map names is named with the file, whose bytes it gives; the
  // folder's entries are its own, and no line names the folder.
  std::erase_if(claims, [&](const std::string& claim) {
    const auto below = tree_.lower_bound(claim.substr(0, claim.find(' ')) + "/");
    return below != tree_.end() && below->first.starts_with(claim.substr(0, claim.find(' ')) + "/");
  });
  // A file whose map names blocks that the bitmap gives as free is named as kept as read, where
  // the checker names only the bitmap's differences.
  if (claims.empty() && std::ranges::any_of(named_, [](const std::string& line) {
        return line.starts_with("[свободные блоки ");
      })) {
    EXPECT_EQ(list.status, 1) << list.err;
    for (std::string line : named_) {
      line.replace(line.find("'.\n"), 3, "'. ");
      EXPECT_THAT(list.out, HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\" + line))
          << list.out;
    }
    return;
  }
  if (claims.empty()) {
    // The found inodes are named alone, where nothing else is.
    if (listed.empty() && found_note_.empty()) {
      ASSERT_TRUE(Succeeded(list));
    }
    if (!found_note_.empty()) {
      EXPECT_EQ(list.status, 1) << list.err;
    }
    EXPECT_THAT(list.out, testing::Not(HasSubstr("такими, как прочитаны"))) << list.out;
    return;
  }
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_EQ(ClaimsListed(list.out), claims) << list.out;
  for (std::string line : named_) {
    line.replace(line.find("'.\n"), 3, "'. ");
    EXPECT_THAT(list.out, HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\" + line))
        << list.out;
  }
  EXPECT_THAT(list.err, HasSubstr("такими, как прочитаны (их байты могут быть чужими): " +
                                  std::to_string(named_.size()) + " (см. выше)"))
      << list.err;
}

TEST_P(DamagedExt2, TheFileBackupKeepsWhatTheCheckerKeeps) {
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source_});
  ExpectNamed(backup, /*backup=*/true, "'D:\\");
  // What the volume kept is in the archive: named and counted apart, none skipped.
  ExpectCountedAsKept(backup);
  if (!found_note_.empty()) {
    EXPECT_THAT(backup.err, HasSubstr("Скопированы потерянные файлы и папки, найденные по "
                                      "служебным записям тома: 'D:\\" +
                                      found_note_))
        << backup.err;
  }

  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  // Each place that the backup kept is named as the backup named it; what it left out is not in
  // the archive.
  bool any_kept = false;
  for (const std::string& line : named_) {
    const std::optional<KeptLines> kept = KeptLinesOf(line);
    if (!kept) continue;
    any_kept = true;
    EXPECT_THAT(restore.err, HasSubstr(kept->restored + "'D:\\" + line.substr(0, line.find('\n'))))
        << restore.err;
  }
  if (!found_note_.empty()) {
    any_kept = true;
    std::string note = found_note_;
    note.replace(note.find("'.\n"), 3, "'. ");
    EXPECT_THAT(restore.err, HasSubstr("Восстановлены потерянные файлы и папки, найденные по "
                                       "служебным записям тома: 'D:\\" +
                                       note))
        << restore.err;
  }
  // A part of a folder that the backup could not read is named as the backup named it: the
  // archive lacks it.
  if (GetParam().folder_parts) {
    for (std::string line : named_) {
      line.replace(line.find("'.\n"), 3, "'. ");
      EXPECT_THAT(restore.err, HasSubstr("Не удалось восстановить часть папки: 'D:\\" + line))
          << restore.err;
      any_kept = true;
    }
  }
  // So is an entry that the backup left out whole.
  if (!GetParam().folder_parts) {
    for (std::string line : named_) {
      if (KeptLinesOf(line)) continue;
      line.replace(line.find("'.\n"), 3, "'. ");
      EXPECT_THAT(restore.err, HasSubstr("Не удалось восстановить файл или папку: 'D:\\" + line))
          << restore.err;
      any_kept = true;
    }
  }
  EXPECT_EQ(restore.status, any_kept ? 1 : 0) << restore.err;
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", kept_by_us_)));
}

TEST_P(DamagedExt2, ItsImageKeepsItAsReadAndGivesBackWhatTheCheckerKeeps) {
  const CommandResult image = BackUp(source_);
  EXPECT_LE(image.status, 1) << image.err;
  // A volume read through a copy is kept by its used blocks, read through the copy's descriptors,
  // and the lost record and the copy are named.
  if (*GetParam().listed != '\0') {
    EXPECT_EQ(image.status, 1);
    EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
    EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: " +
                                     std::string(GetParam().listed) + ".\n"));
    EXPECT_THAT(image.err, testing::EndsWith(GetParam().failing
                                                 ? "\nВыполнено, но пропущено секторов, которые "
                                                   "не удалось прочитать: " +
                                                       std::to_string(FailingSectors()) + ".\n"
                                                 : "сохранены такими, как прочитаны: проверьте эти "
                                                   "тома.\n"));
  }
  // A folder whose size is wrong is read whole by its blocks, as e2fsck takes its size from them:
  // the volume is kept by its used blocks, and the folder is named as kept whole.
  if (!named_.empty() && named_.front().find("[размер папки]") != std::string::npos) {
    const std::string size_said =
        std::string(GetParam().name) == "FolderSizeZero"
            ? "размер папки в ее i-node равен 0, а блоков у нее 2 по 1024 байт"
            : "размер папки в ее i-node (10240 байт) не сходится с ее блоками (2 по 1024 байт)";
    EXPECT_EQ(image.status, 1);
    EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
    EXPECT_THAT(image.err, testing::Not(HasSubstr("(0x70012)")));
    EXPECT_THAT(image.err,
                HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: папка "
                          "'\\d' (i-node 12): " +
                          size_said + ", и папка сохранена целиком по этим блокам.\n"));
    EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                             "тома.\n"));
  }
  // A file whose size falls short of its map is kept whole by its blocks, and named.
  if (*GetParam().kept_by_blocks != '\0') {
    EXPECT_EQ(image.status, 1);
    EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
    EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: " +
                                     std::string(GetParam().kept_by_blocks)));
    EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                             "тома.\n"));
  }
  // Blocks that two maps claim are named with their files, and the volume is kept as it reads.
  const bool shared = *GetParam().shared != '\0';
  if (shared) {
    EXPECT_EQ(image.status, 1);
    EXPECT_THAT(image.err, HasSubstr(std::string(GetParam().shared)));
    EXPECT_THAT(image.err, HasSubstr(" (0x70028)"));
    EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                             "тома.\n"));
  }
  // Other damage that the image's reading of the volume finds is named with its file or folder,
  // and the volume kept sector by sector as it reads, a block that fails as zeros.
  const bool sector_by_sector = *GetParam().imaged != '\0' || *GetParam().sector_by_sector != '\0';
  if (sector_by_sector) {
    EXPECT_EQ(image.status, 1);
    if (*GetParam().imaged != '\0') {
      EXPECT_THAT(image.err, HasSubstr("Код ошибки: " + std::string(GetParam().imaged)));
      EXPECT_THAT(image.err, HasSubstr(")\nРаздел будет сохранён посекторно"));
    } else {
      EXPECT_THAT(image.err, HasSubstr(std::string("Раздел D: будет сохранён посекторно: ") +
                                       GetParam().sector_by_sector));
    }
    EXPECT_THAT(image.err, testing::EndsWith(GetParam().failing
                                                 ? "\nВыполнено, но пропущено секторов, которые "
                                                   "не удалось прочитать: " +
                                                       std::to_string(FailingSectors()) + ".\n"
                                                 : "сохранены такими, как прочитаны: проверьте эти "
                                                   "тома.\n"));
  }
  // A block of the inode table that fails is kept as zeros, each entry whose record it held
  // named.
  // A sector of a folder that held no entry is named as the runs on files name it: the folder is
  // whole, and nothing is counted as skipped for it.
  const std::vector<const char*>& zeroed = GetParam().zeroed;
  for (const char* path : zeroed) {
    const auto whole = std::ranges::find_if(named_, [&](const std::string& line) {
      const std::optional<KeptLines> kept = KeptLinesOf(line);
      return line.starts_with(std::string(path) + "'.\n") && kept &&
             kept->heading.starts_with("Сохранены целиком");
    });
    if (whole != named_.end()) {
      EXPECT_THAT(image.err,
                  HasSubstr("\nСохранены целиком, хотя сведения о них повреждены: 1.\n  "
                            "'D:\\" +
                            std::string(path) + "' " + whole->substr(whole->find("'.\n") + 3)))
          << image.err;
      EXPECT_THAT(image.err, testing::Not(HasSubstr("Пропущено файлов и папок"))) << image.err;
      continue;
    }
    EXPECT_THAT(image.err, HasSubstr("  'D:\\" + std::string(path) +
                                     "' Сведения об этом хранятся в секторе, который не удалось "
                                     "прочитать: в архиве они заменены нулями.\n"))
        << image.err;
  }
  // Each damage is told by the image in one of these ways; entries that the volume lost without a
  // trace but in its counts, by the found inodes that the files restored out of it name.
  EXPECT_TRUE(*GetParam().listed != '\0' || shared || sector_by_sector || !zeroed.empty() ||
              *GetParam().kept_by_blocks != '\0' ||
              (!named_.empty() && named_.front().find("[размер папки]") != std::string::npos) ||
              (named_.empty() && GetParam().found));
  // The source is the same still, and the image holds it so.
  EXPECT_EQ(ReadFileRange(source_, Source().start * 512, Source().size * 512), damaged_);
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  // The check finds the archive sound, and names the volume that the image kept sector by sector
  // for damage of its file system, by that damage's kind as the image keeps it; sectors that could
  // not be read are named by the zeros that stand for them.
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  // Its first line says "no damage" only where no line after it names what the backup kept with
  // damage or zeros; else that the archive itself is sound and holds them.
  const bool kept_named = check.err.find("\nПри создании копии ") != std::string::npos;
  EXPECT_EQ(
      check.err.find("Архив C:\\a.svb проверен: копий 1, повреждений нет.\n") != std::string::npos,
      !kept_named)
      << check.err;
  EXPECT_EQ(check.err.find("Архив C:\\a.svb проверен: копий 1; сам архив не поврежден, но хранит "
                           "то, что при создании копий сохранено с повреждениями, как сказано "
                           "ниже.\n") != std::string::npos,
            kept_named)
      << check.err;
  const bool damage_named =
      image.err.find("Ошибка проверки на разделе: \"D:\"") != std::string::npos &&
      image.err.find("Код ошибки: Ошибка чтения") == std::string::npos;
  // In the words of the image's backup, with the place where it met the damage.
  const std::string damage = SectorBySectorDamage(image.err);
  EXPECT_EQ(damage_named, check.err.find(CheckedSectorBySectorDamage(damage)) != std::string::npos)
      << check.err;
  const CommandResult listed = Launch({"list", kArchivePath});
  EXPECT_EQ(damage_named, listed.out.find(ListedSectorBySectorDamage(damage)) != std::string::npos)
      << listed.out;
  const Path whole = NewBlankDisk(Source().start * 512 + GetParam().size + kMiB);
  const CommandResult restored_whole = Restore(whole);
  ASSERT_TRUE(RestoredAsStored(restored_whole, image.err));
  // One kept sector by sector for damage of its file system comes back named by that damage.
  if (damage_named) {
    EXPECT_TRUE(RestoredWithItsDamage(restored_whole, RestoredSectorBySectorDamage(damage)));
  }
  const Bytes restored = ReadFileRange(whole, Source().start * 512, Source().size * 512);
  // Sector by sector it comes back as it was; by its used blocks, its lost record as it was read,
  // and e2fsck finds on it what it finds on the source.
  if (shared || sector_by_sector) {
    const Bytes read = AsRead();
    EXPECT_TRUE(restored == read);
  }
  if (*GetParam().listed != '\0') {
    // A lost record that failed to be read is kept as the zeros that the run read there.
    const Bytes read = AsRead();
    ExpectNoWorse(CheckerFindings(restored), CheckerFindings(read));
    // A volume read through a copy comes back as it was read: no copy is written over from it.
    if (std::string_view(GetParam().listed).find("копи") != std::string_view::npos &&
        std::string_view(GetParam().listed).find("копии суперблока нет") ==
            std::string_view::npos) {
      EXPECT_TRUE(restored == read);
    }
  }
  {
    const ScratchDir folder;
    WriteFile(folder / "volume", restored);
    EXPECT_EQ(KeptByChecker(folder / "volume"), kept_);
  }

  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  ExpectNamed(restore, /*backup=*/false, "'D:\\Drive(D)\\");
  ExpectCountedAsKept(restore);
  if (!found_note_.empty()) {
    EXPECT_THAT(restore.err, HasSubstr("Восстановлены потерянные файлы и папки, найденные по "
                                       "служебным записям тома: 'D:\\Drive(D)\\" +
                                       found_note_))
        << restore.err;
  }
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", kept_by_us_)));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedExt2, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three files of two folders whose maps name one block: each is named once, in its own folder,
// with both others, whichever folder the backup lists first and however often it lists one.
TEST_F(SampleMachine, AFileThatSharesABlockIsNamedOnceWithEveryOtherOwnerInAnyOrder) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  EditPartition(disk, kSource, [](const Path& volume) {
    const std::string block = std::to_string(
        std::stoull(OutputOf({"debugfs", "-R", "bmap d/entry_with_a_long_name_101 0", volume})));
    OutputOf({"debugfs", "-w", "-R", "sif d/entry_with_a_long_name_102 block[0] " + block, volume});
    MoveIntoFolderE(volume, "entry_with_a_long_name_139", block);
  });
  const std::string first = "entry_with_a_long_name_101";
  const std::string second = "entry_with_a_long_name_102";
  const std::string named[] = {
      "d\\[общие блоки " + first + "]'.\nКарта блоков файла " + first +
          " называет и блоки файлов " + second +
          " (i-node 15), e\\x.bin (i-node 52): их байты "
          "принадлежат и им.",
      "d\\[общие блоки " + second + "]'.\nКарта блоков файла " + second +
          " называет и блоки файлов " + first +
          " (i-node 14), e\\x.bin (i-node 52): их байты "
          "принадлежат и им.",
      "e\\[общие блоки x.bin]'.\nКарта блоков файла x.bin называет и блоки файлов d\\" + first +
          " (i-node 14), d\\" + second + " (i-node 15): их байты принадлежат и им."};
  for (const std::string includes : {"<include>D:\\e</include><include>D:\\d</include>",
                                     "<include>D:\\d</include><include>D:\\e</include>",
                                     "<include>D:\\e</include><include>D:\\</include>"}) {
    SCOPED_TRACE(includes);
    const CommandResult backup =
        RunScript("<backup>" + ArchiveElement() + "<files>" + includes + "</files></backup>",
                  {"--disk-ro", disk});
    EXPECT_EQ(backup.status, 1) << backup.err;
    // As the run meets it, and in the list at its end.
    for (const std::string& line : named) {
      const std::string place =
          "Файл скопирован с байтами, которые могут быть чужими: 'D:\\" + line;
      EXPECT_THAT(backup.err, HasSubstr(place)) << backup.err;
      EXPECT_EQ(Occurrences(backup.err, place.substr(0, place.find('\n'))), 2u) << backup.err;
    }
    EXPECT_EQ(Occurrences(backup.err, "[общие блоки "), 6u) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr("Сохранены такими, как прочитаны (их байты могут быть "
                                      "чужими): 3."));
  }

  // list names each once beneath the volume.
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  for (std::string line : named) {
    line.replace(line.find("'.\n"), 3, "'. ");
    const std::string place = "\n    Файл будет взят таким, как прочитан: 'D:\\" + line;
    EXPECT_EQ(Occurrences(list.out, place), 1u) << list.out;
  }
  EXPECT_EQ(Occurrences(list.out, "[общие блоки "), 3u) << list.out;

  // The image names each with both others too, and so do files restored out of it.
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  const std::string one = "d\\" + first + " (i-node 14)";
  const std::string two = "d\\" + second + " (i-node 15)";
  const std::string moved = "e\\x.bin (i-node 52)";
  EXPECT_THAT(image.err, HasSubstr("Одни и те же блоки называют карты блоков нескольких файлов, и "
                                   "их байты принадлежат каждому из них: " +
                                   one + " делит блоки с " + two + ", " + moved + "; " + two +
                                   " делит блоки с " + one + ", " + moved + "; " + moved +
                                   " делит блоки с " + one + ", " + two))
      << image.err;
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  for (const std::string& line : named) {
    const std::string place =
        "Файл восстановлен с байтами, которые могут быть чужими: 'D:\\Drive(D)\\" + line;
    EXPECT_THAT(restore.err, HasSubstr(place)) << restore.err;
    EXPECT_EQ(Occurrences(restore.err, place.substr(0, place.find('\n'))), 2u) << restore.err;
  }
}

// A primary superblock or table of group descriptors that cannot be read is read through its copy
// as well: list, the file backup, the image and a restore of files out of it name it, and every
// file comes back.
struct UnreadRecordCase {
  const char* name;
  uint64_t block;  // of 1 KiB, whose two sectors fail
  const char* place;
  const char* listed;  // beside the file system
  const char* said;    // of the place, after "'. "
};

class UnreadExt2Record : public SampleMachine,
                         public testing::WithParamInterface<UnreadRecordCase> {};

TEST_P(UnreadExt2Record, IsReadThroughItsCopy) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const UnreadRecordCase& row = GetParam();
  const FileTree tree = Tree();
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, tree}});
  const uint64_t first = kSource.start + row.block * 2;
  const Path failing = NewFile(disk.string() + " " + std::to_string(first) + " 2\n");
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const std::string place = std::string(row.place) + "'";
  const std::string named = place + ". " + row.said;

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, HasSubstr("D:  Ext2 (" + std::string(row.listed) + "),"))
      << list.out << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n    Том будет прочитан по копии потерянной записи: 'D:\\" +
                                  named + "\n"))
      << list.out;
  EXPECT_EQ(list.status, 1) << list.err;

  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  // One question stands for the two sectors of the block, which fail side by side, and for the
  // place, which is named at the end with how the volume was read.
  // As the runs write a sector's number, in groups of three digits.
  const auto grouped = [](uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u00A0");
    return digits;
  };
  const std::string sectors[] = {grouped(first), grouped(first + 1)};
  const std::string asked = "Ошибка при чтении секторов " + sectors[0] + "–" + sectors[1] +
                            " на диске 2\nСектор не прочитан: том будет прочитан без него.\n";
  EXPECT_EQ(Occurrences(files.err, asked), 1u) << files.err;
  EXPECT_EQ(Occurrences(files.err, "Не удалось считать данные с диска."), 1u) << files.err;
  EXPECT_THAT(files.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\" + named +
                                   " (0x4000D)\n"))
      << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("пропущено файлов"))) << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("Выполнение остановлено"))) << files.err;
  {
    const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
    // The archive keeps how its volume was read, and the restore says it as the backup did.
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\" +
                                        named + " (0x4000D)\n"));
    EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", tree)));
  }

  // The image keeps the used blocks, and zeros where the sectors failed, so the copy is read out
  // of it for that.
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
  // The zeros that its Skip gave are no record that was read: it is named as list names it.
  EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: " +
                                   std::string(row.listed) + ".\n"))
      << image.err;
  // The sector that the reading of the volume's records could not pass over is read around, and
  // the run goes on.
  EXPECT_THAT(image.err, HasSubstr("\nСектор не прочитан: том будет прочитан без него."
                                   "\n"));
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Выполнение остановлено"))) << image.err;
  // The list of zeros names the sectors as the record's own, side by side as one range, as the
  // question named them.
  EXPECT_THAT(image.err,
              HasSubstr("\n  том 'D:': " + sectors[0] + "–" + sectors[1] + " на диске 2 — 'D:\\" +
                        place + ": не данные файлов; том прочитан по копии этих сведений\n"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("не выяснено")));
  // The whole restore gives back zeros for the record, and e2fsck keeps every file of it.
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  {
    const ScratchDir scratch;
    const Path volume = scratch / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(24 * kMiB, kSource, volume));
    EXPECT_TRUE(ReadFileRange(volume, row.block * 1024, 1024) == Bytes(1024));
    RunCommand({"e2fsck", "-fy", volume});
    FileTree kept = ExtractTree(volume, VolumeType::kExt2);
    std::erase_if(kept, [](const auto& file) { return file.first.starts_with("lost+found/"); });
    EXPECT_EQ(kept, tree);
  }
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  // The image holds zeros of the Skip there, which are no record that was read.
  EXPECT_THAT(restore.err,
              HasSubstr("Том прочитан по копии потерянной записи: 'D:\\Drive(D)\\" + place + "."));
  EXPECT_THAT(restore.err, HasSubstr(row.said));
  // That one line tells it: the read failure below the record is not told again.
  for (const auto* stray : {"Ошибка чтения файла. (0x40001)", "Файл поврежден. (0x4000D)"}) {
    EXPECT_THAT(restore.err, testing::Not(HasSubstr(stray))) << restore.err;
  }
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", tree)));
}

INSTANTIATE_TEST_SUITE_P(
    , UnreadExt2Record,
    testing::Values(
        UnreadRecordCase{
            "Superblock", 1, "[основной суперблок]",
            "основной суперблок тома не удалось прочитать, том прочитан по его копии "
            "в блоке 8193",
            "Основной суперблок тома не удалось прочитать: том прочитан по его копии в "
            "блоке 8193."},
        UnreadRecordCase{"Descriptors", 2, "[основная таблица дескрипторов групп]",
                         "основная таблица дескрипторов групп тома не прочитана, ее копия с блока "
                         "8194 цела",
                         "Основную таблицу дескрипторов групп тома не удалось прочитать: том "
                         "прочитан по ее копии с блока 8194."}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage of several kinds that sends the image sector by sector is named whole: the block that two
// files claim, an entry of a folder that names a free inode, found after it, and the lost
// superblock that the volume was read through. The run ends with 1, and the image gives the volume
// back as it was read, so that e2fsck finds on it what it finds on the source.
TEST_F(SampleMachine, EveryDamageThatSendsAnExt2ImageSectorBySectorIsNamed) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  std::string said;
  EditPartition(disk, kSource, [&](const Path& volume) {
    SharedBlock(volume);
    OutputOf({"debugfs", "-w", "-R", "ln <300> d/ghost", volume});
    ZeroSuperblock(volume);
    const CommandResult checked = RunCommand({"e2fsck", "-fn", volume});
    said = checked.out + checked.err;
  });
  EXPECT_THAT(said, HasSubstr("multiply-claimed")) << said;
  EXPECT_THAT(said, HasSubstr("'ghost'")) << said;
  const Bytes source = ReadFileRange(disk, kSource.start * 512, kSource.size * 512);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  const std::regex check(
      "Код ошибки: Блок [0-9]+ называют карты блоков двух файлов: d\\\\entry_with_a_long_name_101 "
      "\\(i-node 14\\) и d\\\\entry_with_a_long_name_102 \\(i-node 15\\), и его байты "
      "принадлежат обоим; папка повреждена: папка '\\\\d' \\(i-node [0-9]+\\); основной суперблок "
      "тома поврежден, том прочитан по его копии в блоке 8193 \\(0x70028\\)\n"
      "Раздел будет сохранён посекторно");
  EXPECT_TRUE(std::regex_search(image.err, check)) << image.err;
  EXPECT_THAT(image.err, testing::EndsWith("\nВыполнено, но тома с повреждениями, названными выше, "
                                           "сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  ASSERT_TRUE(Succeeded(Check()));
  const Path whole = NewBlankDisk(24 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  EXPECT_TRUE(ReadFileRange(whole, kSource.start * 512, kSource.size * 512) == source);
  // Its size cannot change: a restore that asks for another says so, larger or smaller.
  const Path other = NewBlankDisk(64 * kMiB);
  for (const uint64_t size : {2 * kSource.size, kSource.size / 2}) {
    const CommandResult plan =
        PlanRestore(other, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)});
    EXPECT_TRUE(FailedWith(plan, "Раздел 1:1 архива не помещается в ")) << plan.err;
    EXPECT_THAT(plan.err, HasSubstr(": ему нужно 20 Мб, он сохранён посекторно и его размер не "
                                    "меняется."))
        << plan.err;
  }

  // Files out of the image name the lost superblock and both owners of the block.
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  for (const std::string place :
       {"[основной суперблок]'", "d\\[общие блоки entry_with_a_long_name_101]'",
        "d\\[общие блоки entry_with_a_long_name_102]'"}) {
    EXPECT_THAT(restore.err, HasSubstr("'D:\\Drive(D)\\" + place)) << restore.err;
  }
}

// A folder of 22 blocks whose table of pointers is zeros lost its blocks 13-22: every road names
// them as lost, where they said that the folder was kept whole and only its size was wrong, and
// keeps the entries that they held through the found inodes, as e2fsck does. So it does where the
// last direct pointer is 0 too: that hole before the lost blocks is lost with them.
class Ext2FolderOfAZeroedTable : public SampleMachine, public testing::WithParamInterface<bool> {};

TEST_P(Ext2FolderOfAZeroedTable, NamesTheBlocksItLost) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  FileTree tree;
  for (int index = 0; index < 600; ++index) {
    tree["many/entry_with_a_long_name_" + std::to_string(1000 + index)] = Bytes{0x78};
  }
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, tree}});
  ASSERT_NO_FATAL_FAILURE(EditPartition(disk, kSource, [&](const Path& volume) {
    const std::string stat = OutputOf({"debugfs", "-R", "stat many", volume});
    const size_t at = stat.find("(IND):");
    ASSERT_NE(at, std::string::npos) << stat;
    WriteFileRange(volume, std::stoull(stat.substr(at + 6)) * 1024, Bytes(1024));
    if (GetParam()) OutputOf({"debugfs", "-w", "-R", "sif many block[11] 0", volume});
    ASSERT_THAT(OutputOf({"debugfs", "-R", "stat many", volume}), HasSubstr("Size: 22528"));
  }));
  // The hole of block 12 lies before blocks that the map lost: it lost its entries too.
  const std::string place =
      "'D:\\many\\[карта блоков папки]'. Карта блоков папки не называет блока на томе для ее "
      "блоков " +
      std::string(GetParam() ? "12–22 (всего 11 из 22)" : "13–22 (всего 10 из 22)");
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Часть папки будет пропущена: " + place)) << list.out;
  const CommandResult backup = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("Скопированы потерянные файлы и папки, найденные по "
                                    "служебным записям тома: 'D:\\[потерянные папки]'."))
      << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("\nВыполнено, но не прочитано частей папок: ")) << backup.err;
}

INSTANTIATE_TEST_SUITE_P(LastDirectPointer, Ext2FolderOfAZeroedTable, testing::Bool(),
                         [](const auto& info) { return info.param ? "Zeroed" : "Sound"; });

// A folder of 550 blocks whose second table below its double indirect one is zeros lost the 26
// blocks that table named, as a table of zeros at the top of its map does: its blocks were not
// holes, and the folder is not whole.
TEST_F(SampleMachine, AnExt2FolderWhoseSecondLevelTableIsZerosNamesTheBlocksItLost) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  FileTree tree;
  for (int index = 0; index < 2200; ++index) {
    tree["many/" + std::string(236, 'n') + std::to_string(1000 + index)] = Bytes{0x78};
  }
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, tree}});
  ASSERT_NO_FATAL_FAILURE(EditPartition(disk, kSource, [](const Path& volume) {
    const std::string stat = OutputOf({"debugfs", "-R", "stat many", volume});
    ASSERT_THAT(stat, HasSubstr("Size: 563200")) << stat;
    // The tables below the double indirect one: the second names blocks 525-550.
    size_t at = stat.find("(DIND):");
    ASSERT_NE(at, std::string::npos) << stat;
    for (int table = 0; table < 2; ++table) {
      at = stat.find("(IND):", at + 1);
      ASSERT_NE(at, std::string::npos) << stat;
    }
    WriteFileRange(volume, std::stoull(stat.substr(at + 6)) * 1024, Bytes(1024));
  }));
  const std::string place =
      "'D:\\many\\[карта блоков папки]'. Карта блоков папки не называет блока на томе для ее "
      "блоков 525–550 (всего 26 из 550)";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Часть папки будет пропущена: " + place)) << list.out;
  const CommandResult backup = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("Не удалось прочитать часть папки: 'D:\\many\\[карта блоков "
                                    "папки]'.\nКарта блоков папки не называет блока на томе для ее "
                                    "блоков 525–550 (всего 26 из 550)"))
      << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("\nВыполнено, но не прочитано частей папок: ")) << backup.err;
}

// A file named by a path whose folder lost the block that held its entry is not found, and the
// refusal says which part of the folder was lost and where the entries found again were kept.
TEST_F(SampleMachine, AnIncludeThroughALostExt2FolderBlockNamesThePartAndTheFoundFiles) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  EditPartition(disk, kSource, [](const Path& volume) {
    const uint64_t block = std::stoull(OutputOf({"debugfs", "-R", "bmap d 0", volume}));
    WriteFileRange(volume, block * 1024, Bytes(1024));
  });
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() +
                    "<files><include>D:\\d\\entry_with_a_long_name_101</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err,
              HasSubstr("Файл или папка 'D:\\d\\entry_with_a_long_name_101' не обнаружены. "
                        "Запись о них могла быть в части их папки, которую не удалось прочитать: "
                        "'D:\\d\\[блок 1 из "))
      << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("сохраняются в папке '[найденные файлы и папки]' в корне тома: "
                                    "этот путь может оказаться среди них."))
      << backup.err;
  // A name that the folder never held, in a sound folder, is refused as before.
  const CommandResult sound = RunScript(
      "<backup>" + ArchiveElement() + "<files><include>D:\\none</include></files></backup>",
      {"--disk-ro", disk});
  EXPECT_THAT(sound.err, HasSubstr("Файл или папка 'D:\\none' не обнаружены.\n")) << sound.err;
}

// A link whose block lies past the volume has no target: e2fsck clears it, and list and the file
// backup name it by its inode, the backup keeping every other file.
TEST_F(SampleMachine, AnExt2LinkWhoseBlockLiesPastTheVolumeIsNamedByItsInode) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  const std::string inode = ChangeInode(
      disk, kSource, {"symlink d/link /" + std::string(100, 't'), "sif d/link block[0] 4000000000"},
      "d/link", "Symlink /d/link (inode #{inode}) is invalid");
  const std::string reason =
      "Запись папки называет i-node " + inode + " символической ссылки, запись которого повреждена";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Файл или папка будут пропущены: 'D:\\d\\link'. " + reason))
      << list.out;
  const CommandResult backup = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err,
              HasSubstr("Не удалось скопировать файл или папку: 'D:\\d\\link'.\n" + reason))
      << backup.err;
  EXPECT_THAT(backup.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 1.\n"))
      << backup.err;
}

// A file's record says that it is a socket, yet keeps the size and blocks of its data, as its
// entry, which says that it is a file: the checker keeps the socket without them, and so does the
// backup of files, naming it, where it ended 0 without a word.
TEST_F(SampleMachine, AnExt2SocketWithTheDataOfAFileIsNamed) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  const std::string inode = ChangeInode(disk, kSource, {"sif zbig.bin mode 0140644"}, "zbig.bin",
                                        "inode {inode} has non-zero size");
  const std::string named = "'D:\\[тип файла zbig.bin]'. I-node " + inode +
                            " файла zbig.bin называет его устройством, каналом или сокетом, но "
                            "хранит размер 300000 байт";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Файл или папка будут взяты целиком: " + named)) << list.out;
  const CommandResult backup = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr(named)) << backup.err;
}

// The root's map names the block of a folder below it: the image names both owners as folders,
// the root by its path, where it called each "a file".
TEST_F(SampleMachine, TheImageNamesFoldersThatClaimOneBlockAsFolders) {
  constexpr PartitionEntry kSource = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt2, Tree()}});
  EditPartition(disk, kSource, [](const Path& volume) {
    OutputOf({"debugfs", "-w", "-R", "sif <2> block[0] " + std::to_string(FolderBlock(volume, 0)),
              volume});
  });
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::ContainsRegex("называют карты блоков двух файлов: папка '\\\\' "
                                                "\\(i-node 2\\) и папка"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("файл, i-node"))) << image.err;
}

// An ext3 volume whose journal holds committed transactions not yet replayed, pulled out without
// unmounting, is read on every road as e2fsck's replay leaves it, and named so; the source is never
// written. Its image keeps it by its used blocks, journal and all, and the files come back out of
// that image as the replay leaves them.
TEST_F(DamagedExt2Machine, AnExt3JournalNotYetReplayedIsReadAsItsReplayLeavesIt) {
  const FileTree tree = {{"a.txt", RandomContent(100, 7)}};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt3, tree}});
  const Bytes journalled = RandomContent(5000, 3);
  FileTree replayed;
  EditPartition(disk, kSource, [&](const Path& volume) {
    LeaveFileInJournal(volume, journalled);
    // The checker's replay, on a copy, is the judge.
    const ScratchDir folder;
    const Path copy = folder / "replayed";
    std::filesystem::copy_file(volume, copy);
    RunCommand({"e2fsck", "-fy", copy});
    EXPECT_TRUE(CommandSucceeds({"e2fsck", "-fn", copy}));
    replayed = ExtractTree(copy, VolumeType::kExt3);
    std::erase_if(replayed, [](const auto& file) { return file.first.starts_with("lost+found/"); });
  });
  FileTree expected = tree;
  expected.emplace("journalled", journalled);
  ASSERT_EQ(replayed, expected);
  const uint64_t source = FileChecksum(disk);

  const std::string note =
      "Том помечен как требующий восстановления по журналу: том прочитан таким, каким его "
      "оставляет воспроизведение журнала (транзакций: 3)";
  // The journal is replayed in memory, not lost: no road calls it a record read without.
  const std::string named = "Том прочитан исправленным в памяти: 'D:\\[журнал тома]'. " + note;
  const std::string heading =
      "Записи томов, по которым тома прочитаны исправленными в памяти (сами тома не изменены): "
      "1.\n";
  const std::string done =
      "Выполнено, но тома прочитаны исправленными в памяти по своим записям, сами тома не изменены "
      "(см. выше): проверьте эти тома.\n";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out,
              HasSubstr("Том будет прочитан исправленным в памяти: 'D:\\[журнал тома]'. " + note))
      << list.out;
  EXPECT_THAT(list.err, HasSubstr("На томах есть записи, по которым копия файлов прочитает эти "
                                  "тома исправленными в памяти: 1 (см. выше)"))
      << list.err;

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(heading + "  " + named)) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith(done)) << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("без потерянной записи"))) << files.err;
  Path target = NewTarget();
  EXPECT_EQ(RestoreFiles(target).status, 1);
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", replayed)));

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: том помечен как "
                        "требующий восстановления по журналу: образ хранит журнал как есть, а "
                        "файлы тома прочитаны такими, какими их оставляет воспроизведение журнала "
                        "(транзакций: 3).\n"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  // The image holds the journal: replayed on the restored volume, it gives the file that it holds.
  {
    const ScratchDir scratch;
    const Path volume = scratch / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(24 * kMiB, kSource, volume));
    RunCommand({"e2fsck", "-fy", volume});
    FileTree kept = ExtractTree(volume, VolumeType::kExt3);
    std::erase_if(kept, [](const auto& file) { return file.first.starts_with("lost+found/"); });
    EXPECT_EQ(kept, expected);
  }
  target = NewTarget();
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(heading)) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(note)) << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith(done)) << restore.err;
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", replayed)));
  EXPECT_EQ(FileChecksum(disk), source);
}

// An ext3 volume flagged as needing its journal replayed, pulled out without unmounting, whose
// journal holds nothing to replay is what e2fsck finds it: every road reads it as it stands and
// names that, and the files come back out of its image too.
TEST_F(DamagedExt2Machine, AnExt3FlaggedForRecoveryWithAnEmptyJournalReadsAsItStands) {
  const FileTree tree = {{"a.txt", RandomContent(100, 7)}, {"d/b.bin", RandomContent(5000, 8)}};
  const Path disk = NewDisk(24 * kMiB, {{kSource, VolumeType::kExt3, tree}});
  EditExtPartition(disk, kSource, "feature needs_recovery\n");
  const std::string note =
      "Том помечен как требующий восстановления по журналу, но в журнале нет транзакций для "
      "воспроизведения";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("'D:\\[журнал тома]'. " + note)) << list.out;

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("сохранён по занятым блокам таким, как прочитан: том помечен "
                                   "как требующий восстановления по журналу"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("незавершенные транзакции"))) << image.err;
  const Path target = NewTarget();
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(note)) << restore.err;
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, Under("Drive(D)", tree)));
}

// Read through the copy at block 24577, its primary superblock and first copy lost, an ext2 volume
// is imaged with every copy as it was read and comes back so, byte for byte: no copy is written
// over from the one read, and the restore names that one, as the image did. (e2fsck does not look
// as far as that copy by itself.)
TEST_F(DamagedExt2Machine, AVolumeReadThroughItsSecondCopyIsRestoredAsItWasRead) {
  const FileTree tree = {{"a.txt", RandomContent(100, 7)}, {"d/b.bin", RandomContent(5000, 8)}};
  // Four groups: the third copy of the superblock lies in the last.
  constexpr PartitionEntry kFourGroups = {2048, 32 * kMiB / 512, 0x83};
  const Path disk = NewDisk(40 * kMiB, {{kFourGroups, VolumeType::kExt2, tree}});
  Bytes damaged;
  EditPartition(disk, kFourGroups, [&](const Path& volume) {
    WriteFileRange(volume, 1024, Bytes(1024));
    WriteFileRange(volume, 8193 * 1024, Bytes(1024));
    damaged = ReadFile(volume);
  });
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("основной суперблок тома поврежден, том прочитан по его копии в "
                                   "блоке 24577.\n"))
      << image.err;
  const ScratchDir scratch;
  const Path restored = scratch / "volume";
  ASSERT_NO_FATAL_FAILURE(RestoreVolume(40 * kMiB, kFourGroups, restored));
  EXPECT_TRUE(ReadFile(restored) == damaged);
}

// A sound volume whose copies are as current as its primary records (mke2fs -d writes them all
// after the files) comes back from its image byte for byte: the copies of the superblock that the
// restore writes anew tell neither a clean state nor a journal waiting, as mke2fs writes them,
// whatever the primary tells.
TEST_F(DamagedExt2Machine, ASoundVolumeComesBackFromItsImageByteForByte) {
  const FileTree tree = {{"a.txt", RandomContent(100, 7)}, {"d/b.bin", RandomContent(5000, 8)}};
  constexpr PartitionEntry kFourGroups = {2048, 32 * kMiB / 512, 0x83};
  for (const VolumeType type : {VolumeType::kExt2, VolumeType::kExt3}) {
    SCOPED_TRACE(type == VolumeType::kExt2 ? "ext2" : "ext3");
    const Path disk = NewDisk(40 * kMiB, {{kFourGroups, type, {}}});
    Bytes source;
    EditPartition(disk, kFourGroups, [&](const Path& volume) {
      MakeExtVolumeFrom(volume, type, 32 * kMiB, tree);
      source = ReadFile(volume);
    });
    const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
    ASSERT_EQ(image.status, 0) << image.err;
    const ScratchDir scratch;
    const Path restored = scratch / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(40 * kMiB, kFourGroups, restored));
    const Bytes back = ReadFile(restored);
    ASSERT_EQ(back.size(), source.size());
    const auto differs = std::ranges::mismatch(back, source).in1;
    EXPECT_EQ(differs, back.end()) << "first difference at byte " << (differs - back.begin());
  }
}

// A volume of one group whose superblock gives a first data block that its block size does not:
// e2fsck reads no such volume and mends nothing, so list, the file backup and the image name the
// superblock's damage, the image keeps the volume sector by sector as it is, and each ends 1.
struct FirstDataBlockCase {
  const char* name;
  Command options;
  uint64_t size;
  uint32_t block_bytes;
  uint32_t stored;
};

class Ext2FirstDataBlock : public SampleMachine,
                           public testing::WithParamInterface<FirstDataBlockCase> {};

TEST_P(Ext2FirstDataBlock, IsNamedAsDamageAndTheVolumeKeptAsItIs) {
  const FirstDataBlockCase& damage = GetParam();
  const PartitionEntry source = {2048, damage.size / 512, 0x83};
  const Path disk = NewDisk(source.start * 512 + damage.size + kMiB,
                            {{source, VolumeType::kExt2, Tree(), damage.options}});
  const uint32_t due = damage.block_bytes == 1024 ? 1 : 0;
  EditPartition(disk, source, [&](const Path& volume) {
    EXPECT_THAT(OutputOf({"dumpe2fs", "-h", volume}),
                testing::ContainsRegex("Block count: +" +
                                       std::to_string(damage.size / damage.block_bytes)));
    OutputOf(
        {"debugfs", "-w", "-R", "ssv first_data_block " + std::to_string(damage.stored), volume});
    const CommandResult checked = RunCommand({"e2fsck", "-fn", volume});
    EXPECT_NE(checked.status, 0);
    EXPECT_THAT(checked.out + checked.err,
                HasSubstr("first_data_block = " + std::to_string(damage.stored) +
                          ", should have been " + std::to_string(due)));
  });
  const Bytes stored = ReadFileRange(disk, source.start * 512, damage.size);
  const std::string reason = "ервый блок данных в суперблоке тома (" +
                             std::to_string(damage.stored) + ") не тот, что у тома с блоками по " +
                             std::to_string(damage.block_bytes) + " байт (" + std::to_string(due) +
                             "): проверка тома такой том не читает";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("будет сохранён посекторно: п" + reason)) << list.out;
  EXPECT_THAT(list.out, HasSubstr("Файл или папка будут пропущены: 'D:'. П" + reason)) << list.out;
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err,
              HasSubstr("Не удалось скопировать файл или папку: 'D:'.\nП" + reason + " (0x4000D)"))
      << files.err;
  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: П" + reason +
                                   " (0x70005)\nРаздел D: будет "
                                   "сохранён посекторно"))
      << image.err;
  const Path whole = NewBlankDisk(source.start * 512 + damage.size + kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), image.err));
  EXPECT_TRUE(ReadFileRange(whole, source.start * 512, damage.size) == stored);
}

INSTANTIATE_TEST_SUITE_P(
    OneGroup, Ext2FirstDataBlock,
    testing::Values(FirstDataBlockCase{"SmallBlocksFromZero", {}, 8 * kMiB, 1024, 0},
                    FirstDataBlockCase{"SmallBlocksFromTwo", {}, 8 * kMiB, 1024, 2},
                    FirstDataBlockCase{"LargeBlocksFromOne", {"-b", "4096"}, 64 * kMiB, 4096, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
