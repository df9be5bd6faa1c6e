// FAT volumes damaged as the file system's own checker finds them, and one whose table has a sector
// that neither copy reads: the file backup, and files restored out of the image, keep every file
// that the damage does not touch, name each one that it does, and end with status 1.
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/scratch.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;
constexpr PartitionEntry kFat = {2048, 40960, 0x06};

std::string BackUpFilesOf(const std::string& path) {
  return "<backup>" + ArchiveElement() + "<files><include>" + path + "</include></files></backup>";
}

uint32_t Word(const Bytes& bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

// The bytes of a file of `size` as its chain of clusters reads them, up to that size or to the
// chain's end, wherever the chain runs.
Bytes ChainBytes(const Path& volume, const std::string& path, size_t size) {
  const FatLayout layout = ReadFatLayout(volume);
  Bytes bytes;
  for (const uint32_t cluster : ClustersOf(volume, path)) {
    if (bytes.size() >= size) break;
    const Bytes part =
        ReadFileRange(volume, layout.Cluster(cluster) * kSector, layout.cluster_sectors * kSector);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  bytes.resize(std::min(bytes.size(), size));
  return bytes;
}

// Where the runs on files keep the chains of clusters that the checker saves as FSCK0000.REC and
// on.
const std::string kFoundFolder = "[найденные файлы и папки]/";

// Those chains among the files of a volume that the checker repaired, as the runs keep them.
FileTree FoundChainsOf(const FileTree& repaired) {
  FileTree found;
  for (const auto& [name, content] : repaired) {
    if (name.starts_with("FSCK") && name.ends_with(".REC"))
      found.emplace(kFoundFolder + name, content);
  }
  return found;
}

// The same of the volume at `entry` of `disk`, repaired on a copy: those in its root alone, which
// a repaired tree may not let a tool walk whole.
FileTree FoundChainsOnDisk(const Path& disk, const PartitionEntry& entry = kFat) {
  const ScratchDir folder;
  ExtractPartition(disk, entry, folder / "volume");
  RunCommand({"fsck.fat", "-a", folder / "volume"});
  std::filesystem::create_directory(folder / "found");
  RunCommand({"mcopy", "-n", "-i", folder / "volume", "::/FSCK*.REC", folder / "found"});
  FileTree found;
  for (const auto& file : std::filesystem::directory_iterator(folder / "found")) {
    found.emplace(kFoundFolder + file.path().filename().string(), ReadFile(file.path()));
  }
  return found;
}

// The same, of a copy of `disk` whose sectors `zeroed` read as zeros: what the runs keep among the
// found once they have passed over those sectors.
FileTree FoundChainsWithZeros(const Path& disk, std::initializer_list<uint64_t> zeroed,
                              const PartitionEntry& entry = kFat) {
  const ScratchDir folder;
  const Path copy = folder / "disk";
  std::filesystem::copy_file(disk, copy);
  for (const uint64_t sector : zeroed) WriteFileRange(copy, sector * kSector, Bytes(kSector));
  return FoundChainsOnDisk(copy, entry);
}

struct KeptLines;

class DamagedFat : public SampleMachine {
 protected:
  // As the machine's, remembering what the image said, to which its restore as stored is held.
  CommandResult BackUpAnew(const Path& disk, bool of_files) {
    CommandResult result = SampleMachine::BackUpAnew(disk, of_files);
    if (!of_files) imaged_ = result.err;
    return result;
  }
  // The last image restored onto `target` as it was stored.
  testing::AssertionResult RestoresAsStored(const Path& target) {
    return RestoredAsStored(Restore(target), imaged_);
  }
  // The image of `entry`, just made, restored onto a blank disk with its partition grown: the
  // volume written anew there is clean and holds `kept`, the `chains` that no entry reaches kept
  // among them under the folder of found files, and the restore names them.
  void ExpectGrownRestoreKeeps(const PartitionEntry& entry, VolumeType volume, const FileTree& kept,
                               uint64_t chains, const Path& folder);
  // List names the place `named` ('D:\...'. with its dot) beneath the volume after `listed`, with
  // `reason`; the backup of files names it by `lines`, and the files restored out of it are
  // `kept`, naming it too. Each ends with 1.
  void ExpectFileRoadsName(const Path& disk, const std::string& listed, const KeptLines& lines,
                           const std::string& named, const std::string& reason,
                           const FileTree& kept);
  // As ExpectFileRoadsName of a file kept whole, and the image too: it names the file with
  // `imaged`, its check passes, its list names what the disk's does, and a restore of files out of
  // it names the file with `reason` and holds `kept`.
  void ExpectEveryRoadKeepsItWhole(const Path& disk, const std::string& named,
                                   const std::string& reason, const FileTree& kept,
                                   const std::string& imaged);
  // Restores every file of the archive onto a new FAT16 disk, which must then hold `expected`
  // below Drive(D); the restore ends with 1 where it names what the backup kept of the damage.
  // Gives the restore's result, for what else it must say.
  CommandResult ExpectArchiveHolds(const FileTree& expected, int status = 0) {
    const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, status) << restored.err;
    if (restored.status != status) return restored;
    const FileTree below = Under("Drive(D)", expected);
    EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
    return restored;
  }
  // The list of failing sectors for the sector of the table at `sector` of `disk`, in both copies.
  Path FailingInBothCopies(const Path& disk, uint64_t sector, uint64_t table_sectors) {
    return NewFile(disk.string() + " " + std::to_string(sector) + " 1\n" + disk.string() + " " +
                   std::to_string(sector + table_sectors) + " 1\n");
  }
  // Restores the archive's image onto a blank disk of `size`, which must then hold the volume at
  // `entry` as `disk` does, byte for byte.
  void ExpectImageGivesBack(const Path& disk, uint64_t size, const PartitionEntry& entry) {
    const Path target = NewBlankDisk(size);
    ASSERT_TRUE(RestoresAsStored(target));
    EXPECT_EQ(ReadFileRange(target, entry.start * kSector, entry.size * kSector),
              ReadFileRange(disk, entry.start * kSector, entry.size * kSector));
  }

  // With the sector of the table at `bad_sector` of `disk` failing in both copies, list names
  // beforehand each file, folder and part of a folder that the backup of files then leaves out,
  // with the backup's reason, and ends with 1.
  void ExpectListNamesWhatTheBackupLeavesOut(const Path& disk, uint64_t bad_sector,
                                             uint64_t table_sectors);

  // A disk whose FAT16 volume, of a sector a cluster, holds a folder D of 40 files in three
  // clusters; the volume is extracted into `folder`, its layout and D's clusters read.
  struct FolderOf40Disk {
    Path disk;
    Path volume;
    FatLayout layout;
    std::vector<uint32_t> clusters;
  };
  FolderOf40Disk NewFolderOf40Disk(const ScratchDir& folder);
  // A disk whose FAT16 volume, of a sector a cluster, holds SomeFiles, extracted into `folder`.
  struct SomeFilesDisk {
    FileTree tree;
    Path disk;
    Path volume;
  };
  // A disk of `size` whose volume of `type` at `entry`, of a sector a cluster, holds SomeFiles(),
  // that volume taken out into `folder`.
  SomeFilesDisk NewSomeFilesDisk(const ScratchDir& folder, const PartitionEntry& entry = kFat,
                                 VolumeType type = VolumeType::kFat16, uint64_t size = 24 * kMiB);

  // With the sector of the table that `failing` lists lost in both copies, backs up the files of
  // `disk`, which must name the part of D that the sector cost and keep `kept`, and then its image;
  // both end with 1.
  struct BothBackups {
    CommandResult files;
    CommandResult image;
  };
  BothBackups BackUpWithAPartOfDLost(const Path& disk, const Path& failing, const FileTree& kept,
                                     const std::string& reason) {
    BothBackups made;
    const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    made.files = BackUpAnew(disk, /*of_files=*/true);
    EXPECT_EQ(made.files.status, 1) << made.files.err;
    EXPECT_THAT(
        made.files.err,
        HasSubstr("\nНе удалось прочитать часть папки: 'D:\\D\\[список кластеров]'.\n" + reason))
        << made.files.err;
    // The archive knows of the part that it lacks, and its restore names it as the backup did.
    const CommandResult restore = ExpectArchiveHolds(kept, 1);
    EXPECT_THAT(restore.err, HasSubstr("\n  Не удалось восстановить часть папки: "
                                       "'D:\\D\\[список кластеров]'. " +
                                       reason))
        << restore.err;
    made.image = BackUpAnew(disk, /*of_files=*/false);
    EXPECT_EQ(made.image.status, 1) << made.image.err;
    return made;
  }
  // Of D alone a part was lost: the backup of files names nothing else and ends saying so, the
  // image names the part's zeros, its check passes, and the files out of the image are `kept`
  // with the part named alike.
  void ExpectOnlyThePartOfDNamed(const CommandResult& files, const CommandResult& image,
                                 const FileTree& kept, const std::string& reason) {
    EXPECT_THAT(files.err, testing::Not(HasSubstr("Не удалось скопировать"))) << files.err;
    EXPECT_THAT(files.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                             "записи в них пропущены.\n"));
    EXPECT_THAT(image.err,
                HasSubstr("\n  'D:\\D\\[список кластеров]' Сведения об этом хранятся в секторе, "
                          "который не удалось прочитать: в архиве они заменены нулями.\n"))
        << image.err;
    const CommandResult check = Check();
    if (!Succeeded(check)) {
      ADD_FAILURE() << check.err;
      return;
    }
    ExpectImageRestoreNamesThePartLost(kept, "D\\", reason);
  }
  // With the sector `lost` of the table of D's volume failing in both copies, list names
  // beforehand what the backup of files leaves out; every road then keeps the files of the volume
  // but those of D whose entries the `erased` clusters hold, `kept_in_d` of D's left, and names the
  // part of D alone. The sector is then zeroed in both copies of the extracted volume, for the
  // checker. Gives the files kept.
  FileTree ExpectOnlyThePartOfDLost(const FolderOf40Disk& made, uint64_t lost,
                                    std::initializer_list<uint32_t> erased, size_t kept_in_d);
  // Out of the archive of the image, whose table holds zeros where the sector was lost, the files
  // restored onto a new FAT16 disk are `kept` and the part of the folder `folder` that the sector
  // cost ("" for the root, else the folder's name and a backslash) is named with `reason`.
  CommandResult ExpectImageRestoreNamesThePartLost(const FileTree& kept, const std::string& folder,
                                                   const std::string& reason) {
    const CommandResult restore = ExpectArchiveHolds(kept, 1);
    EXPECT_THAT(restore.err, HasSubstr("Не удалось восстановить часть папки: 'D:\\Drive(D)\\" +
                                       folder + "[список кластеров]'.\n" + reason))
        << restore.err;
    return restore;
  }

 private:
  std::string imaged_;
};

// What each road says of a chain that enters the sector of the table at `sector` of the volume,
// lost in both copies.
std::string LostTableReason(uint64_t sector) {
  return "Таблицу FAT в секторе тома " + std::to_string(sector) +
         " не удалось прочитать ни в одной из ее копий";
}

// What each road adds for a file cut before a lost sector of the table: the bytes it keeps.
std::string KeptBeforeLostSector(const std::string& name, uint64_t kept, uint64_t size) {
  return "Сохранены байты файла " + name + ", которые есть в его кластерах до этого места, " +
         std::to_string(kept) + " из " + std::to_string(size) + ".";
}

// Writes `value` into the entry of `cluster` in every copy of the volume's table.
void SetFatEntry(const Path& volume, VolumeType type, uint32_t cluster, uint32_t value) {
  const FatLayout layout = ReadFatLayout(volume);
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    const uint64_t table = layout.Table(copy) * kSector;
    if (type == VolumeType::kFat32) {
      Bytes entry(4);
      for (int index = 0; index < 4; ++index) entry[index] = value >> (8 * index) & 0xFF;
      WriteFileRange(volume, table + cluster * 4, entry);
    } else if (type == VolumeType::kFat16) {
      WriteFileRange(volume, table + cluster * 2,
                     Bytes{uint8_t(value & 0xFF), uint8_t(value >> 8)});
    } else {
      const uint64_t at = table + cluster * 3 / 2;
      Bytes pair = ReadFileRange(volume, at, 2);
      uint32_t word = Word(pair, 0);
      word = cluster % 2 == 0 ? (word & 0xF000) | value : (word & 0x000F) | value << 4;
      pair = {uint8_t(word & 0xFF), uint8_t(word >> 8)};
      WriteFileRange(volume, at, pair);
    }
  }
}

// What a table of the type holds for the last cluster of a chain.
uint32_t EndMarkOf(VolumeType type) {
  return type == VolumeType::kFat32 ? 0x0FFFFFFF : type == VolumeType::kFat16 ? 0xFFFF : 0xFFF;
}

// A folder of 40 files in three clusters of 512 bytes, and a file beside it.
FileTree FolderOf40() {
  FileTree tree{{"BESIDE.BIN", RandomContent(3000, 1)}};
  for (int index = 0; index < 40; ++index) {
    tree["D/F" + std::to_string(index) + ".TXT"] = RandomContent(100 + index, 10 + index);
  }
  return tree;
}

// The last cluster of D leads back to its first.
void LoopTheFolder(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
  ASSERT_EQ(clusters.size(), 3u);
  SetFatEntry(volume, type, clusters.back(), clusters.front());
}

// The first `count` clusters that the FAT16 or FAT32 table of `volume` marks free, fewer where it
// has fewer.
std::vector<uint32_t> FreeClusters(const Path& volume, VolumeType type, size_t count) {
  const FatLayout layout = ReadFatLayout(volume);
  const uint32_t entry_bytes = type == VolumeType::kFat32 ? 4 : 2;
  const Bytes table =
      ReadFileRange(volume, layout.Table() * kSector, layout.table_sectors * kSector);
  std::vector<uint32_t> free;
  for (uint32_t cluster = 2; cluster < layout.DataClusters() + 2 && free.size() < count;
       ++cluster) {
    uint32_t link = Word(table, size_t{cluster} * entry_bytes);
    if (entry_bytes == 4) link |= Word(table, size_t{cluster} * 4 + 2) << 16;
    if (link == 0) free.push_back(cluster);
  }
  return free;
}

// Links `clusters`, each of a sector, on from `last`, the last of a chain, and writes `contents`
// into them, zeros past its end; the chain ends with the last of them.
void LinkOn(const Path& volume, VolumeType type, uint32_t last,
            const std::vector<uint32_t>& clusters, const Bytes& contents = {}) {
  const FatLayout layout = ReadFatLayout(volume);
  for (size_t index = 0; index < clusters.size(); ++index) {
    Bytes sector(kSector);
    if (index * kSector < contents.size()) {
      std::copy_n(contents.begin() + static_cast<ptrdiff_t>(index * kSector),
                  std::min<size_t>(kSector, contents.size() - index * kSector), sector.begin());
    }
    WriteFileRange(volume, layout.Cluster(clusters[index]) * kSector, sector);
    SetFatEntry(volume, type, last, clusters[index]);
    last = clusters[index];
  }
  SetFatEntry(volume, type, last, EndMarkOf(type));
}

// The last cluster of D leads on through 34,000 free clusters of zeros, 17 MiB past what a
// folder may hold, and more than is ever read of one.
void RunTheFolderOnThroughZeros(const Path& volume, VolumeType type) {
  constexpr uint32_t kRunOn = 34000;
  const std::vector<uint32_t> free = FreeClusters(volume, type, kRunOn);
  ASSERT_EQ(free.size(), kRunOn);
  LinkOn(volume, type, ClustersOf(volume, "D").back(), free);
}

// Files in the root and in a folder.
FileTree SomeFiles() {
  return {{"A.BIN", RandomContent(5000, 1)},
          {"B.BIN", RandomContent(700, 2)},
          {"DOCS/C.BIN", RandomContent(20000, 3)}};
}

void ZeroTheBootSector(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 0, Bytes(kSector));
}
// The boot sector and the FSInfo sector behind it, whose copies stand at sectors 6 and 7.
void ZeroTheBootSectorAndFsInfo(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 0, Bytes(2 * kSector));
}
// Bytes at random over the boot sector, which bear no signature of a boot record.
void RandomBytesOverTheBootSector(const Path& volume, VolumeType /*type*/) {
  Bytes sector = RandomContent(kSector, 37);
  sector[kSector - 1] = 0;
  WriteFileRange(volume, 0, sector);
}
// The boot sector names clusters of no sectors, or of three, which no cluster has; its copy is
// sound.
void ZeroTheClusterSize(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 13, Bytes{0});
}
void MakeTheClusterSizeThree(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 13, Bytes{3});
}

// The boot sector names another cluster size, or a root cluster that opens no root folder: a
// cluster of A.BIN's data, or a free one. The volume described so does not hold together, while
// its copy, which keeps the right fields, does.
void MakeTheClustersLarger(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 13, Bytes{64});
}
void SetRootCluster(const Path& volume, uint32_t cluster) {
  WriteFileRange(volume, 44,
                 Bytes{static_cast<uint8_t>(cluster), static_cast<uint8_t>(cluster >> 8),
                       static_cast<uint8_t>(cluster >> 16), static_cast<uint8_t>(cluster >> 24)});
}
void PutTheRootInAFile(const Path& volume, VolumeType /*type*/) {
  SetRootCluster(volume, ClustersOf(volume, "A.BIN").at(3));
}
void PutTheRootOnAFreeCluster(const Path& volume, VolumeType /*type*/) {
  SetRootCluster(volume, static_cast<uint32_t>(ReadFatLayout(volume).DataClusters()));
}
// Or a count of reserved sectors one too many, which puts every copy of the table one sector
// behind where it stands.
void MoveTheTablesOn(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, 14, Bytes{static_cast<uint8_t>(ReadFileRange(volume, 14, 1)[0] + 1)});
}

// The 32-bit count of sectors, damaged, says 65 more than the partition holds.
void CountPastThePartition(const Path& volume, VolumeType /*type*/) {
  const uint32_t count = static_cast<uint32_t>(std::filesystem::file_size(volume) / kSector) + 65;
  WriteFileRange(volume, 32,
                 Bytes{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                       static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)});
}

// The boot sector gives the table, of some 1000 sectors, a size that puts its later copy elsewhere:
// under half of what the clusters need, one sector more, or half as much again. Its copy keeps the
// right one.
void SetTableSize(const Path& volume, uint32_t (*size)(uint32_t)) {
  const uint32_t count = size(Word(ReadFileRange(volume, 0, kSector), 36));
  WriteFileRange(volume, 36, Bytes{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
}
void HalveTheTableSize(const Path& volume, VolumeType /*type*/) {
  SetTableSize(volume, [](uint32_t size) { return size * 49 / 100; });
}
void AddASectorToTheTableSize(const Path& volume, VolumeType /*type*/) {
  SetTableSize(volume, [](uint32_t size) { return size + 1; });
}
void AddHalfToTheTableSize(const Path& volume, VolumeType /*type*/) {
  SetTableSize(volume, [](uint32_t size) { return size * 3 / 2; });
}

// A.BIN's chain ends after its first cluster of ten.
void CutTheChain(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "A.BIN");
  ASSERT_EQ(clusters.size(), 10u);
  SetFatEntry(volume, type, clusters.front(), EndMarkOf(type));
}

// Erases from `kept` the files of D whose entries the cluster of `volume` holds in its first
// sector.
void EraseFilesOfCluster(FileTree& kept, const Path& volume, const FatLayout& layout,
                         uint32_t cluster) {
  const Bytes entries = ReadFileRange(volume, layout.Cluster(cluster) * kSector, kSector);
  for (size_t at = 0; at < kSector && entries[at] != 0; at += 32) {
    const auto part = [&](size_t from, size_t size) {
      std::string text(entries.begin() + at + from, entries.begin() + at + from + size);
      return text.substr(0, text.find(' '));
    };
    if (entries[at] != 0xE5) kept.erase("D/" + part(0, 8) + "." + part(8, 3));
  }
}

// A.BIN's entry counts `kSize` of its 5000 bytes, where its chain holds all ten clusters.
template <uint32_t kSize>
void ShortenTheSize(const Path& volume, VolumeType /*type*/) {
  const Bytes bytes = ReadFileRange(volume, 0, std::filesystem::file_size(volume));
  const std::string short_name = "A       BIN";
  for (uint64_t at = 0; at + 32 <= bytes.size(); at += 32) {
    if (bytes[at + 11] != 0x0F && std::equal(short_name.begin(), short_name.end(), &bytes[at])) {
      WriteFileRange(
          volume, at + 28,
          Bytes{uint8_t(kSize), uint8_t(kSize >> 8), uint8_t(kSize >> 16), uint8_t(kSize >> 24)});
      return;
    }
  }
  ADD_FAILURE() << "no entry A.BIN";
}

// A.BIN's fifth cluster of ten leads back to its second.
void LoopTheFile(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "A.BIN");
  ASSERT_EQ(clusters.size(), 10u);
  SetFatEntry(volume, type, clusters[4], clusters[1]);
}

// A.BIN's last cluster of ten leads back to its first: the chain holds all of its bytes.
void LoopTheFileAfterItsEnd(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "A.BIN");
  ASSERT_EQ(clusters.size(), 10u);
  SetFatEntry(volume, type, clusters[9], clusters[0]);
}

uint32_t BadMark(VolumeType type) {
  return type == VolumeType::kFat32 ? 0x0FFFFFF7 : type == VolumeType::kFat16 ? 0xFFF7 : 0xFF7;
}

// Writes `entry` for cluster `at` of the chain of `path`, which holds `count` clusters, in every
// copy of the table.
void SetLinkOf(const Path& volume, VolumeType type, const std::string& path, size_t count,
               size_t at, uint32_t entry) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, path);
  ASSERT_EQ(clusters.size(), count);
  SetFatEntry(volume, type, clusters[at], entry);
}

// The link of A.BIN's sixth cluster of ten is damaged: the cluster that it holds is one that the
// table marks free or bad, or it names none, being reserved or past the volume's last.
void ChainIntoFree(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "A.BIN", 10, 5, 0);
}
void ChainIntoBad(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "A.BIN", 10, 5, BadMark(type));
}
void ChainPastTheEnd(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "A.BIN", 10, 5, ReadFatLayout(volume).DataClusters() + 12);
}
void ChainIntoReserved(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "A.BIN", 10, 5, BadMark(type) - 3);
}

void SetFirstCluster(const Path& volume, const std::string& name, uint32_t cluster);

// The entry of A.BIN, in the root, names as its first cluster one past the volume's last, the
// reserved 1, or none; or the table marks the first of its chain free or bad.
void FirstClusterPastTheEnd(const Path& volume, VolumeType /*type*/) {
  SetFirstCluster(volume, "A.BIN", ReadFatLayout(volume).DataClusters() + 12);
}
void FirstClusterReserved(const Path& volume, VolumeType /*type*/) {
  SetFirstCluster(volume, "A.BIN", 1);
}
void FirstClusterNone(const Path& volume, VolumeType /*type*/) {
  SetFirstCluster(volume, "A.BIN", 0);
}
void FirstClusterFree(const Path& volume, VolumeType type) {
  SetFatEntry(volume, type, ClustersOf(volume, "A.BIN").front(), 0);
}
void FirstClusterBad(const Path& volume, VolumeType type) {
  SetFatEntry(volume, type, ClustersOf(volume, "A.BIN").front(), BadMark(type));
}

// The link of D's second cluster of three leads to a cluster that the table marks free or bad, or
// names one past the volume's last.
void FolderChainIntoFree(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "D", 3, 2, 0);
}
void FolderChainPastTheEnd(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
  ASSERT_EQ(clusters.size(), 3u);
  SetFatEntry(volume, type, clusters[1], ReadFatLayout(volume).DataClusters() + 12);
}
void FolderChainIntoBad(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "D", 3, 2, BadMark(type));
}

// The chain of DOCS, of one cluster, runs on into A.BIN's, whose entry names the first of them: the
// cluster is A.BIN's, and DOCS ends before it.
void FolderChainIntoAFile(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> folder = ClustersOf(volume, "DOCS");
  ASSERT_EQ(folder.size(), 1u);
  SetFatEntry(volume, type, folder.back(), ClustersOf(volume, "A.BIN").front());
}

// The same, but into A.BIN's third cluster: A.BIN's chain is whole from its own first cluster and
// holds just its 5000 bytes, so DOCS is the one that a bad link led into it, and ends before it.
void FolderChainIntoAFilesMiddle(const Path& volume, VolumeType type) {
  const std::vector<uint32_t> folder = ClustersOf(volume, "DOCS");
  ASSERT_EQ(folder.size(), 1u);
  SetFatEntry(volume, type, folder.back(), ClustersOf(volume, "A.BIN").at(2));
}

// Forty files in the root, which on FAT32 takes three clusters of 512 bytes; the link of its second
// leads to a free cluster.
FileTree RootOf40() {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["F" + std::to_string(index) + ".TXT"] = RandomContent(100 + index, 10 + index);
  }
  return tree;
}
void RootChainIntoFree(const Path& volume, VolumeType type) {
  SetLinkOf(volume, type, "", 3, 2, 0);
}
// The FAT32 root's first cluster, which the boot sector names, is marked free or bad in the table.
void RootStartFree(const Path& volume, VolumeType type) {
  SetFatEntry(volume, type, ReadFatLayout(volume).root_cluster, 0);
}
void RootStartBad(const Path& volume, VolumeType type) {
  SetFatEntry(volume, type, ReadFatLayout(volume).root_cluster, BadMark(type));
}

// A file of DOCS whose long name takes three slots before its short entry, ARATHE~1.TXT.
FileTree ALongNamedFile() {
  FileTree tree = SomeFiles();
  tree["DOCS/a rather long file name.txt"] = RandomContent(3000, 4);
  return tree;
}
// Where the short entry of that file lies in the volume.
uint64_t LongNamedEntry(const Path& volume) {
  const Bytes bytes = ReadFileRange(volume, 0, std::filesystem::file_size(volume));
  const std::string short_name = "ARATHE~1TXT";
  for (uint64_t at = 0; at + 32 <= bytes.size(); at += 32) {
    if (bytes[at + 11] != 0x0F && std::equal(short_name.begin(), short_name.end(), &bytes[at])) {
      return at;
    }
  }
  ADD_FAILURE() << "no entry ARATHE~1.TXT";
  return 0;
}
// Its long name's slots no longer match the short name, or the slot with the name's end is lost.
void BreakTheLongNameChecksum(const Path& volume, VolumeType /*type*/) {
  const uint64_t entry = LongNamedEntry(volume);
  for (uint64_t slot = 1; slot <= 3; ++slot) {
    const uint64_t checksum = entry - 32 * slot + 13;
    WriteFileRange(volume, checksum, Bytes{uint8_t(ReadFileRange(volume, checksum, 1)[0] + 1)});
  }
}
// Both: and its entry counts 1000 of its 3000 bytes, where its chain holds all six clusters.
void BreakTheLongNameAndShortenIt(const Path& volume, VolumeType type) {
  BreakTheLongNameChecksum(volume, type);
  WriteFileRange(volume, LongNamedEntry(volume) + 28, Bytes{0xE8, 0x03, 0, 0});
}
// Or its entry counts 9000 bytes, which its six clusters cannot hold.
void BreakTheLongNameAndLengthenIt(const Path& volume, VolumeType type) {
  BreakTheLongNameChecksum(volume, type);
  WriteFileRange(volume, LongNamedEntry(volume) + 28, Bytes{0x28, 0x23, 0, 0});
}
void LoseTheLongNamesLastSlot(const Path& volume, VolumeType /*type*/) {
  WriteFileRange(volume, LongNamedEntry(volume) - 32 * 3, Bytes{0xE5});
}
const std::string kLongNameNamed =
    "DOCS\\[длинное имя ARATHE~1.TXT]'.\nДлинное имя файла 'a rather long file name.txt' "
    "повреждено: файл сохранен под коротким именем ARATHE~1.TXT.";
const std::string kLongNameHeadNamed =
    "DOCS\\[длинное имя ARATHE~1.TXT]'.\nДлинное имя файла 'a rather long file name.tx' "
    "повреждено: файл сохранен под коротким именем ARATHE~1.TXT.";
const std::string kLongNameImaged =
    "Раздел D: сохранён по занятым блокам таким, как прочитан: "
    "файл '\\DOCS\\ARATHE~1.TXT': длинное имя файла повреждено, "
    "и файл сохранен под своим коротким именем.\n";
const std::string kLongNameChecksumSaid = "Wrong checksum for long file name";
const std::string kLongNameHeadSaid = "found outside a LFN sequence";

// B.BIN's entry holds A.BIN's name too, after A.BIN's own: the second of the name is kept under a
// name of its own, as the checker renames it.
void NameBLikeA(const Path& volume, VolumeType /*type*/) {
  const Bytes bytes = ReadFileRange(volume, 0, std::filesystem::file_size(volume));
  const std::string name = "B       BIN";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  WriteFileRange(volume, at - bytes.begin(), Bytes{'A'});
}
const std::string kSecondNameNamed =
    "[второе имя A~1.BIN]'.\nВ папке есть еще одна запись с именем A.BIN, которая стоит раньше: "
    "файл сохранен под именем A~1.BIN.";

// B.BIN's short name holds at its second byte one that FAT never writes: the checker renames the
// file and keeps it whole, and the runs keep it under its name with '_' there.
template <uint8_t kByte>
void PutIntoBsName(const Path& volume, VolumeType /*type*/) {
  const Bytes bytes = ReadFileRange(volume, 0, std::filesystem::file_size(volume));
  const std::string name = "B       BIN";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  WriteFileRange(volume, at - bytes.begin() + 1, Bytes{kByte});
}
std::string ForbiddenNameNamed(const std::string& stored, const std::string& code) {
  return "[новое имя B_.BIN]'.\nИмя " + stored +
         " содержит знаки, которых файловая система FAT в именах не допускает (" + code +
         "): файл сохранен целиком под именем B_.BIN.";
}
// What fsck.fat is given to repair: the volume as it stands, or with its boot sector put back from
// the copy, which fsck.fat does not read by itself.
void AsItStands(const Path& /*volume*/) {}
void BootSectorFromItsCopy(const Path& volume) {
  WriteFileRange(volume, 0, ReadFileRange(volume, 6 * kSector, kSector));
}
// fsck.fat ends a chain before a cluster marked bad as it ends one before a free cluster, but
// version 4.2 stops on such a chain ("Internal error: next_cluster on bad cluster"): so the mark
// is made free for it, which it cuts there by that same rule.
void BadClustersAsFree(const Path& volume) {
  const FatLayout layout = ReadFatLayout(volume);
  const auto clusters = static_cast<uint32_t>(layout.DataClusters());
  const VolumeType type = layout.root_entries == 0 ? VolumeType::kFat32
                          : clusters < 4085        ? VolumeType::kFat12
                                                   : VolumeType::kFat16;
  const Bytes table = ReadFileRange(volume, layout.Table() * kSector, (clusters + 2) * 4);
  for (uint32_t cluster = 2; cluster < clusters + 2; ++cluster) {
    uint32_t value = 0;
    if (type == VolumeType::kFat32) {
      value = (Word(table, cluster * 4) | Word(table, cluster * 4 + 2) << 16) & 0x0FFFFFFF;
    } else if (type == VolumeType::kFat16) {
      value = Word(table, cluster * 2);
    } else {
      const uint32_t pair = Word(table, cluster * 3 / 2);
      value = cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }
    if (value == BadMark(type)) SetFatEntry(volume, type, cluster, 0);
  }
}

// How the runs on files name what the volume kept at the damaged place: the line of its question
// in a backup and in a restore, the heading over it, and the run's last line.
struct KeptLines {
  std::string backed_up;
  std::string restored;
  std::string heading;
  std::string last;
};
const KeptLines kCut = {
    "Файл или папка скопированы до места повреждения: ",
    "Файл или папка восстановлены до места повреждения: ",
    "\nСохранены до места повреждения: 1.\n  Файл или папка скопированы до места "
    "повреждения: ",
    "\nВыполнено, но файлов и папок, сохраненных с повреждениями: 1 (см. выше): "
    "проверьте эти тома.\n"};
const KeptLines kThroughCopy = {
    "Том прочитан по копии потерянной записи: ", "Том прочитан по копии потерянной записи: ",
    "\nПотерянные записи томов прочитаны по их копиям: 1.\n  Том прочитан по копии потерянной "
    "записи: ",
    "\nВыполнено, но потерянные записи томов прочитаны по их копиям (см. выше): проверьте эти "
    "тома.\n"};

const KeptLines kWhole = {
    "Файл или папка скопированы целиком, хотя сведения о них повреждены: ",
    "Файл или папка восстановлены целиком, хотя сведения о них повреждены: ",
    "\nСохранены целиком, хотя сведения о них повреждены: 1.\n  Файл или папка скопированы "
    "целиком, хотя сведения о них повреждены: ",
    "\nВыполнено, но файлов и папок, сохраненных с повреждениями: 1 (см. выше): "
    "проверьте эти тома.\n"};

struct DamagedVolume {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  FileTree (*tree)();
  void (*damage)(const Path& volume, VolumeType type);
  void (*before_checker)(const Path& volume);
  std::string checker_says;  // What `fsck.fat -n` finds on the damaged volume.
  std::string list_says;     // Of the volume, beside its file system.
  std::string named;         // The entry named, below D:, and what is said of it.
  const KeptLines* kept;     // How the runs on files name it.
  // What the image backup says of the damage that it keeps as read; nothing where it names none.
  std::string imaged = {};
  // The name under which the runs keep a file that the checker renames FSCK0000.000.
  const char* renamed_to = nullptr;
  // The checker leaves a root that no reader can list as it stands, and so keeps none of the
  // files, where the runs keep every one.
  bool checker_keeps_none = false;
};

constexpr PartitionEntry kFat12 = {2048, 4096, 0x01};
constexpr PartitionEntry kFat32 = {2048, 133120, 0x0C};

// What list says last of a volume that a backup saves sector by sector for its lost records.
const std::string kBySectorsCounted =
    "На дисках есть тома, которые резервная копия сохранит посекторно, так как их записи "
    "повреждены или не читаются: 1 (см. выше): проверьте эти тома.\n";

const std::string kLoopNamed = "D\\[список кластеров]'.\nСписок кластеров папки замкнут: кластер ";
const std::string kLoopSaid = "Circular cluster chain. Truncating to 3 clusters.";
// What the image of each says: it keeps the volume by its used clusters, cut where the checker cuts
// it, and names the folder or file with what it keeps.
const std::string kImaged = "Раздел D: сохранён по занятым блокам таким, как прочитан: ";
std::string ForbiddenNameImaged(const std::string& stored) {
  return kImaged + "файл '\\" + stored +
         "': в имени файла есть знаки, которых FAT в именах не допускает, и файл сохранен как "
         "есть.\n";
}
const std::string kFolderLoopImaged =
    kImaged + "папка '\\D': список кластеров папки замкнут, кластер ";
// What list and the backup of files, and what the image, say of A.BIN, of 5000 bytes, kept cut
// after `kept` of them.
std::string CutNamed(int kept) {
  return "[конец файла A.BIN]'.\nФайл A.BIN длиннее своего списка кластеров: сохранены байты, "
         "которые в нем есть, " +
         std::to_string(kept) + " из 5000.";
}
std::string CutImaged(int kept) {
  return kImaged +
         "файл '\\A.BIN': файл длиннее своего списка кластеров, и сохранены байты, которые в нем "
         "есть, " +
         std::to_string(kept) + " из 5000.\n";
}
// What the image says of the chains that no entry reaches, whose clusters it keeps: after the rest
// of what it keeps as read.
std::string FoundChainsImaged(size_t chains) {
  return "цепочки кластеров, которые таблица FAT считает занятыми, но которых не называет ни один "
         "файл или папка тома: " +
         std::to_string(chains) +
         "; образ хранит их кластеры такими, как прочитаны, а копия тома другого размера "
         "сохранит их в папке '[найденные файлы и папки]' в корне тома, каждую как файл "
         "FSCKnnnn.REC, как их называет проверка диска.\n";
}
// The image names as many of those chains as the backup of files, which said `files`, found.
void ExpectImageNamesTheFoundChainsOfFiles(const std::string& files, const std::string& image) {
  static const std::regex counted(
      "Найдены цепочки кластеров, которые таблица FAT считает занятыми, но которых не называет ни "
      "один файл или папка тома: ([0-9]+);");
  std::smatch match;
  if (std::regex_search(files, match, counted)) {
    EXPECT_THAT(image, HasSubstr(FoundChainsImaged(std::stoul(match[1].str())))) << image;
  } else {
    EXPECT_THAT(image, testing::Not(HasSubstr("образ хранит их кластеры такими"))) << image;
  }
}
const std::string kFileCutNamed = CutNamed(512);
const std::string kFileCutImaged = CutImaged(512);
const std::string kFileLoopImaged =
    kImaged + "файл '\\A.BIN': список кластеров файла замкнут, кластер ";

// A chain cut where it leads into a free or bad cluster keeps its first five clusters, 2560 bytes,
// and is named with that cluster; one whose link names no cluster ends at that cluster, and keeps
// six.
const std::string kIntoNamed =
    "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN ведет в кластер ";
const std::string kIntoImaged = kImaged + "файл '\\A.BIN': список кластеров файла ведет в кластер ";
const std::string kSixKept = CutNamed(3072);
const std::string kSixImaged = CutImaged(3072);
const std::string kFolderIntoFreeNamed =
    "D\\[список кластеров]'.\nСписок кластеров папки ведет в кластер ";
const std::string kFolderIntoFreeImaged =
    kImaged + "папка '\\D': список кластеров папки ведет в кластер ";
// A file whose entry leads to no cluster of its own keeps none of its bytes, as the checker
// empties it.
const std::string kStartNamed = "[конец файла A.BIN]'.\nПервый кластер файла A.BIN, ";
const std::string kNoneKept = CutNamed(0);
const std::string kNoneImaged = CutImaged(0);
const std::string kStartImaged = kImaged + "файл '\\A.BIN': первый кластер файла, ";
const std::string kStartPastSaid = "Start cluster beyond limit (";
const std::string kIntoFreeSaid = "Contains a free cluster (";
const std::string kIntoBadSaid = "Internal error: next_cluster on bad cluster";
// The root whose first cluster is marked free or bad keeps the entries of that cluster.
const std::string kRootStartNamed = "[список кластеров]'.\nПервый кластер папки, 2, ";
const std::string kRootStartKept = ". Папка прочитана по этому кластеру, записи в нем сохранены.";
const std::string kRootStartImaged = kImaged + "папка '\\': первый кластер папки, 2, ";
const std::string kRootStartImagedKept =
    ", и папка сохранена по этому кластеру со всеми записями в нем.\n";
const std::string kPastTheEndSaid = " out of range (";
const std::string kIntoFileNamed =
    "DOCS\\[список кластеров]'.\nСписок кластеров папки ведет в первый кластер файла A.BIN, ";
const std::string kIntoFileImaged =
    kImaged + "папка '\\DOCS': список кластеров папки ведет в первый кластер файла '\\A.BIN', ";
const std::string kIntoFilesMiddleNamed =
    "DOCS\\[список кластеров]'.\nСписок кластеров папки ведет в середину списка кластеров файла "
    "A.BIN, в кластер ";
const std::string kIntoFilesMiddleImaged =
    kImaged +
    "папка '\\DOCS': список кластеров папки ведет в середину списка кластеров файла "
    "'\\A.BIN', в кластер ";

// What list, the runs on files and the image say of a FAT32 read through the copy of its boot
// sector.
const std::string kBootCopyListed =
    "FAT32 (LBA) (загрузочный сектор не читается или поврежден, том прочитан по его копии),";
const std::string kBootCopyNamed =
    "[загрузочный сектор]'.\nЗагрузочный сектор тома не читается или пуст: том прочитан по его "
    "копии в секторе 6";
// The same of one whose boot sector was read and describes no volume.
const std::string kBootCopyDamagedNamed =
    "[загрузочный сектор]'.\nЗагрузочный сектор тома поврежден: том прочитан по его копии в "
    "секторе 6";
// The same of one whose boot sector gave its table of 1024 sectors a wrong size.
std::string TableSizeNamed(const std::string& given) {
  return "[загрузочный сектор]'.\nЗагрузочный сектор тома поврежден: размер таблицы FAT в нем, " +
         given +
         " секторов, не тот, по которому стоят ее копии; том прочитан по его копии в секторе 6, "
         "где размер таблицы 1024 секторов";
}
const std::string kBootCopyImaged =
    "Раздел D: сохранён по занятым блокам таким, как прочитан: загрузочный сектор тома не "
    "читается, пуст или поврежден, том прочитан по его копии в секторе 6.\n";
// The same of one whose boot sector counts 65 sectors more than the partition holds.
const std::string kCountPastNamed =
    "[загрузочный сектор]'.\nЗагрузочный сектор тома поврежден: число секторов тома в нем, "
    "133185, больше, чем вмещает его раздел; том прочитан по его копии в секторе 6, где оно "
    "133119";
const std::string kCountPastImaged =
    "Раздел D: сохранён по занятым блокам таким, как прочитан: загрузочный сектор тома не "
    "читается, пуст или поврежден, том прочитан по его копии в секторе 6; число секторов тома в "
    "загрузочном секторе, 133185, больше, чем в его разделе, 133120: том прочитан по копии "
    "загрузочного сектора, где оно 133119.\n";

// A FAT32 whose boot sector `damage` spoils, its copy sound: the checker, given the copy, keeps
// every file, and every road reads the volume by the copy and names it.
DamagedVolume MendedByCopy(
    const char* name, void (*damage)(const Path&, VolumeType),
    const std::string& named = kBootCopyDamagedNamed, const std::string& imaged = kBootCopyImaged,
    const char* checker_says = "There are differences between boot sector and its backup.") {
  return {name,         VolumeType::kFat32, kFat32, SomeFiles,     damage, BootSectorFromItsCopy,
          checker_says, kBootCopyListed,    named,  &kThroughCopy, imaged};
}

// A.BIN, of 5000 bytes in ten clusters of 512, whose entry counts `kSize` bytes: the checker
// frees the clusters past those that the size needs, and every road keeps the file at its size and
// names the clusters that its chain holds and those that the size needs.
template <uint32_t kSize>
DamagedVolume PastSize(const char* name, VolumeType volume, PartitionEntry entry,
                       const char* listed) {
  const std::string size = std::to_string(kSize);
  const std::string counted = "кластеров в нем 10, а размеру " + size + " байт нужно " +
                              std::to_string((kSize + kSector - 1) / kSector);
  return {name,
          volume,
          entry,
          SomeFiles,
          ShortenTheSize<kSize>,
          AsItStands,
          "File size is " + size + " bytes, cluster chain length is > ",
          listed,
          "[кластеры за концом файла A.BIN]'.\nСписок кластеров файла A.BIN длиннее, чем нужно его "
          "размеру: " +
              counted +
              ". Файл сохранен по размеру, а кластеры за его концом не сохранены, как их "
              "освобождает проверка диска.",
          &kWhole,
          kImaged +
              "файл '\\A.BIN': список кластеров файла длиннее, чем нужно его размеру: " + counted +
              "; файл сохранен по размеру, а кластеры за его концом копия тома другого размера "
              "не сохранит, как их освобождает проверка диска.\n"};
}

// A folder's chain that runs on far past its entries, which the checker passes over: every road
// reads it up to its entries' end, keeps them all, and names the chain as too long there.
const std::string kPastEntriesNamed =
    "D\\[список кластеров]'.\nСписок кластеров папки слишком длинный для ее записей (кластеров: "
    "34003). Папка прочитана до кластера ";
const std::string kPastEntriesImaged =
    kImaged +
    "папка '\\D': список кластеров папки слишком длинный для ее записей (кластеров: 34003), и "
    "папка прочитана до кластера ";

const DamagedVolume kDamagedVolumes[] = {
    {"Fat16FolderChainPastItsEntries", VolumeType::kFat16, kFat, FolderOf40,
     RunTheFolderOnThroughZeros, AsItStands, "files", "FAT16,", kPastEntriesNamed, &kCut,
     kPastEntriesImaged},
    {"Fat32FolderChainPastItsEntries", VolumeType::kFat32, kFat32, FolderOf40,
     RunTheFolderOnThroughZeros, AsItStands, "Free cluster summary wrong", "FAT32 (LBA),",
     kPastEntriesNamed, &kCut, kPastEntriesImaged},
    {"Fat12LoopedFolder", VolumeType::kFat12, kFat12, FolderOf40, LoopTheFolder, AsItStands,
     kLoopSaid, "FAT12,", kLoopNamed, &kCut, kFolderLoopImaged},
    {"Fat16LoopedFolder", VolumeType::kFat16, kFat, FolderOf40, LoopTheFolder, AsItStands,
     kLoopSaid, "FAT16,", kLoopNamed, &kCut, kFolderLoopImaged},
    {"Fat32LoopedFolder", VolumeType::kFat32, kFat32, FolderOf40, LoopTheFolder, AsItStands,
     kLoopSaid, "FAT32 (LBA),", kLoopNamed, &kCut, kFolderLoopImaged},
    {"Fat12FileLongerThanItsChain", VolumeType::kFat12, kFat12, SomeFiles, CutTheChain, AsItStands,
     "File size is 5000 bytes, cluster chain length is 512 bytes.", "FAT12,", kFileCutNamed, &kCut,
     kFileCutImaged},
    {"Fat16FileLongerThanItsChain", VolumeType::kFat16, kFat, SomeFiles, CutTheChain, AsItStands,
     "File size is 5000 bytes, cluster chain length is 512 bytes.", "FAT16,", kFileCutNamed, &kCut,
     kFileCutImaged},
    {"Fat32FileLongerThanItsChain", VolumeType::kFat32, kFat32, SomeFiles, CutTheChain, AsItStands,
     "File size is 5000 bytes, cluster chain length is 512 bytes.", "FAT32 (LBA),", kFileCutNamed,
     &kCut, kFileCutImaged},
    {"Fat12FileChainLoops", VolumeType::kFat12, kFat12, SomeFiles, LoopTheFile, AsItStands,
     "Circular cluster chain. Truncating to 5 clusters.", "FAT12,",
     "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN замкнут: кластер ", &kCut,
     kFileLoopImaged},
    {"Fat16FileChainLoops", VolumeType::kFat16, kFat, SomeFiles, LoopTheFile, AsItStands,
     "Circular cluster chain. Truncating to 5 clusters.", "FAT16,",
     "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN замкнут: кластер ", &kCut,
     kFileLoopImaged},
    {"Fat32FileChainLoops", VolumeType::kFat32, kFat32, SomeFiles, LoopTheFile, AsItStands,
     "Circular cluster chain. Truncating to 5 clusters.", "FAT32 (LBA),",
     "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN замкнут: кластер ", &kCut,
     kFileLoopImaged},
    {"Fat16FileChainLoopsAfterItsEnd", VolumeType::kFat16, kFat, SomeFiles, LoopTheFileAfterItsEnd,
     AsItStands, "Circular cluster chain.", "FAT16,",
     "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN замкнут: кластер ", &kCut,
     kFileLoopImaged},
    {"Fat32FileChainLoopsAfterItsEnd", VolumeType::kFat32, kFat32, SomeFiles,
     LoopTheFileAfterItsEnd, AsItStands, "Circular cluster chain.", "FAT32 (LBA),",
     "[конец файла A.BIN]'.\nСписок кластеров файла A.BIN замкнут: кластер ", &kCut,
     kFileLoopImaged},
    PastSize<0>("Fat12FileChainPastItsSizeEmpty", VolumeType::kFat12, kFat12, "FAT12,"),
    PastSize<1>("Fat12FileChainPastItsSizeOfOneByte", VolumeType::kFat12, kFat12, "FAT12,"),
    PastSize<4500>("Fat12FileChainPastItsSizeOneClusterShort", VolumeType::kFat12, kFat12,
                   "FAT12,"),
    PastSize<1500>("Fat12FileChainPastItsSizeManyClustersShort", VolumeType::kFat12, kFat12,
                   "FAT12,"),
    PastSize<0>("Fat16FileChainPastItsSizeEmpty", VolumeType::kFat16, kFat, "FAT16,"),
    PastSize<1>("Fat16FileChainPastItsSizeOfOneByte", VolumeType::kFat16, kFat, "FAT16,"),
    PastSize<4500>("Fat16FileChainPastItsSizeOneClusterShort", VolumeType::kFat16, kFat, "FAT16,"),
    PastSize<1500>("Fat16FileChainPastItsSizeManyClustersShort", VolumeType::kFat16, kFat,
                   "FAT16,"),
    PastSize<0>("Fat32FileChainPastItsSizeEmpty", VolumeType::kFat32, kFat32, "FAT32 (LBA),"),
    PastSize<1>("Fat32FileChainPastItsSizeOfOneByte", VolumeType::kFat32, kFat32, "FAT32 (LBA),"),
    PastSize<4500>("Fat32FileChainPastItsSizeOneClusterShort", VolumeType::kFat32, kFat32,
                   "FAT32 (LBA),"),
    PastSize<1500>("Fat32FileChainPastItsSizeManyClustersShort", VolumeType::kFat32, kFat32,
                   "FAT32 (LBA),"),
    {"Fat32ZeroedBootSector", VolumeType::kFat32, kFat32, SomeFiles, ZeroTheBootSector,
     BootSectorFromItsCopy, "Logical sector size is zero.", kBootCopyListed, kBootCopyNamed,
     &kThroughCopy, kBootCopyImaged},
    {"Fat32BootSectorAndFsInfoZeroed", VolumeType::kFat32, kFat32, SomeFiles,
     ZeroTheBootSectorAndFsInfo, BootSectorFromItsCopy, "Logical sector size is zero.",
     kBootCopyListed, kBootCopyNamed, &kThroughCopy, kBootCopyImaged},
    {"Fat32BootSectorOfRandomBytes", VolumeType::kFat32, kFat32, SomeFiles,
     RandomBytesOverTheBootSector, BootSectorFromItsCopy,
     "is not a multiple of the physical sector size.", kBootCopyListed, kBootCopyDamagedNamed,
     &kThroughCopy, kBootCopyImaged},
    {"Fat32BootSectorWithoutAClusterSize", VolumeType::kFat32, kFat32, SomeFiles,
     ZeroTheClusterSize, BootSectorFromItsCopy, "Cluster size is zero.", kBootCopyListed,
     kBootCopyDamagedNamed, &kThroughCopy, kBootCopyImaged},
    {"Fat32BootSectorWithAClusterSizeOfThree", VolumeType::kFat32, kFat32, SomeFiles,
     MakeTheClusterSizeThree, BootSectorFromItsCopy,
     "There are differences between boot sector and its backup.", kBootCopyListed,
     kBootCopyDamagedNamed, &kThroughCopy, kBootCopyImaged},
    {"Fat32TableSizeUnderHalf", VolumeType::kFat32, kFat32, SomeFiles, HalveTheTableSize,
     BootSectorFromItsCopy, "clusters but only space for", kBootCopyListed, TableSizeNamed("501"),
     &kThroughCopy, kBootCopyImaged},
    MendedByCopy("Fat32TableSizeOneSectorMore", AddASectorToTheTableSize, TableSizeNamed("1025")),
    MendedByCopy("Fat32TableSizeHalfAsMuchAgain", AddHalfToTheTableSize, TableSizeNamed("1536")),
    MendedByCopy("Fat32ClusterSizeWrong", MakeTheClustersLarger),
    MendedByCopy("Fat32RootClusterInAFile", PutTheRootInAFile),
    MendedByCopy("Fat32RootClusterFree", PutTheRootOnAFreeCluster),
    MendedByCopy("Fat32ReservedCountWrong", MoveTheTablesOn),
    MendedByCopy("Fat32SectorCountPastThePartition", CountPastThePartition, kCountPastNamed,
                 kCountPastImaged, "Failed to read sector "),
    {"Fat12FolderChainIntoFree", VolumeType::kFat12, kFat12, FolderOf40, FolderChainIntoFree,
     AsItStands, kIntoFreeSaid, "FAT12,", kFolderIntoFreeNamed, &kCut, kFolderIntoFreeImaged},
    {"Fat16FolderChainIntoFree", VolumeType::kFat16, kFat, FolderOf40, FolderChainIntoFree,
     AsItStands, kIntoFreeSaid, "FAT16,", kFolderIntoFreeNamed, &kCut, kFolderIntoFreeImaged},
    {"Fat32FolderChainIntoFree", VolumeType::kFat32, kFat32, FolderOf40, FolderChainIntoFree,
     AsItStands, kIntoFreeSaid, "FAT32 (LBA),", kFolderIntoFreeNamed, &kCut, kFolderIntoFreeImaged},
    {"Fat12FolderChainIntoBad", VolumeType::kFat12, kFat12, FolderOf40, FolderChainIntoBad,
     BadClustersAsFree, kIntoBadSaid, "FAT12,", kFolderIntoFreeNamed, &kCut, kFolderIntoFreeImaged},
    {"Fat16FolderChainIntoBad", VolumeType::kFat16, kFat, FolderOf40, FolderChainIntoBad,
     BadClustersAsFree, kIntoBadSaid, "FAT16,", kFolderIntoFreeNamed, &kCut, kFolderIntoFreeImaged},
    {"Fat32FolderChainIntoBad", VolumeType::kFat32, kFat32, FolderOf40, FolderChainIntoBad,
     BadClustersAsFree, kIntoBadSaid, "FAT32 (LBA),", kFolderIntoFreeNamed, &kCut,
     kFolderIntoFreeImaged},
    {"Fat32RootChainIntoFree", VolumeType::kFat32, kFat32, RootOf40, RootChainIntoFree, AsItStands,
     kIntoFreeSaid, "FAT32 (LBA),", "[список кластеров]'.\nСписок кластеров папки ведет в кластер ",
     &kCut, kImaged + "папка '\\': список кластеров папки ведет в кластер "},
    {"Fat32RootStartFree", VolumeType::kFat32, kFat32, SomeFiles, RootStartFree, AsItStands,
     kIntoFreeSaid, "FAT32 (LBA),", kRootStartNamed + "свободен в таблице FAT" + kRootStartKept,
     &kCut, kRootStartImaged + "свободен в таблице FAT" + kRootStartImagedKept, nullptr, true},
    {"Fat32RootStartBad", VolumeType::kFat32, kFat32, SomeFiles, RootStartBad, BadClustersAsFree,
     kIntoBadSaid, "FAT32 (LBA),",
     kRootStartNamed + "отмечен в таблице FAT как поврежденный" + kRootStartKept, &kCut,
     kRootStartImaged + "отмечен в таблице FAT как поврежденный" + kRootStartImagedKept, nullptr,
     true},
    {"Fat12FolderChainPastTheEnd", VolumeType::kFat12, kFat12, FolderOf40, FolderChainPastTheEnd,
     AsItStands, kPastTheEndSaid, "FAT12,",
     "D\\[список кластеров]'.\nСписок кластеров папки обрывается на кластере ", &kCut,
     kImaged + "папка '\\D': список кластеров папки обрывается на кластере "},
    {"Fat16FolderChainPastTheEnd", VolumeType::kFat16, kFat, FolderOf40, FolderChainPastTheEnd,
     AsItStands, kPastTheEndSaid, "FAT16,",
     "D\\[список кластеров]'.\nСписок кластеров папки обрывается на кластере ", &kCut,
     kImaged + "папка '\\D': список кластеров папки обрывается на кластере "},
    {"Fat32FolderChainPastTheEnd", VolumeType::kFat32, kFat32, FolderOf40, FolderChainPastTheEnd,
     AsItStands, kPastTheEndSaid, "FAT32 (LBA),",
     "D\\[список кластеров]'.\nСписок кластеров папки обрывается на кластере ", &kCut,
     kImaged + "папка '\\D': список кластеров папки обрывается на кластере "},
    {"Fat12FolderChainIntoAFile", VolumeType::kFat12, kFat12, SomeFiles, FolderChainIntoAFile,
     AsItStands, "share clusters.", "FAT12,", kIntoFileNamed, &kCut, kIntoFileImaged},
    {"Fat16FolderChainIntoAFile", VolumeType::kFat16, kFat, SomeFiles, FolderChainIntoAFile,
     AsItStands, "share clusters.", "FAT16,", kIntoFileNamed, &kCut, kIntoFileImaged},
    {"Fat32FolderChainIntoAFile", VolumeType::kFat32, kFat32, SomeFiles, FolderChainIntoAFile,
     AsItStands, "share clusters.", "FAT32 (LBA),", kIntoFileNamed, &kCut, kIntoFileImaged},
    {"Fat12FolderChainIntoAFilesMiddle", VolumeType::kFat12, kFat12, SomeFiles,
     FolderChainIntoAFilesMiddle, AsItStands, "share clusters.", "FAT12,", kIntoFilesMiddleNamed,
     &kCut, kIntoFilesMiddleImaged},
    {"Fat16FolderChainIntoAFilesMiddle", VolumeType::kFat16, kFat, SomeFiles,
     FolderChainIntoAFilesMiddle, AsItStands, "share clusters.", "FAT16,", kIntoFilesMiddleNamed,
     &kCut, kIntoFilesMiddleImaged},
    {"Fat32FolderChainIntoAFilesMiddle", VolumeType::kFat32, kFat32, SomeFiles,
     FolderChainIntoAFilesMiddle, AsItStands, "share clusters.", "FAT32 (LBA),",
     kIntoFilesMiddleNamed, &kCut, kIntoFilesMiddleImaged},
    {"Fat12FileChainIntoFree", VolumeType::kFat12, kFat12, SomeFiles, ChainIntoFree, AsItStands,
     kIntoFreeSaid, "FAT12,", kIntoNamed, &kCut, kIntoImaged},
    {"Fat16FileChainIntoFree", VolumeType::kFat16, kFat, SomeFiles, ChainIntoFree, AsItStands,
     kIntoFreeSaid, "FAT16,", kIntoNamed, &kCut, kIntoImaged},
    {"Fat32FileChainIntoFree", VolumeType::kFat32, kFat32, SomeFiles, ChainIntoFree, AsItStands,
     kIntoFreeSaid, "FAT32 (LBA),", kIntoNamed, &kCut, kIntoImaged},
    {"Fat12FileChainIntoBad", VolumeType::kFat12, kFat12, SomeFiles, ChainIntoBad,
     BadClustersAsFree, kIntoBadSaid, "FAT12,", kIntoNamed, &kCut, kIntoImaged},
    {"Fat16FileChainIntoBad", VolumeType::kFat16, kFat, SomeFiles, ChainIntoBad, BadClustersAsFree,
     kIntoBadSaid, "FAT16,", kIntoNamed, &kCut, kIntoImaged},
    {"Fat32FileChainIntoBad", VolumeType::kFat32, kFat32, SomeFiles, ChainIntoBad,
     BadClustersAsFree, kIntoBadSaid, "FAT32 (LBA),", kIntoNamed, &kCut, kIntoImaged},
    {"Fat12FileChainPastTheEnd", VolumeType::kFat12, kFat12, SomeFiles, ChainPastTheEnd, AsItStands,
     kPastTheEndSaid, "FAT12,", kSixKept, &kCut, kSixImaged},
    {"Fat16FileChainPastTheEnd", VolumeType::kFat16, kFat, SomeFiles, ChainPastTheEnd, AsItStands,
     kPastTheEndSaid, "FAT16,", kSixKept, &kCut, kSixImaged},
    {"Fat32FileChainPastTheEnd", VolumeType::kFat32, kFat32, SomeFiles, ChainPastTheEnd, AsItStands,
     kPastTheEndSaid, "FAT32 (LBA),", kSixKept, &kCut, kSixImaged},
    {"Fat12FileChainIntoReserved", VolumeType::kFat12, kFat12, SomeFiles, ChainIntoReserved,
     AsItStands, kPastTheEndSaid, "FAT12,", kSixKept, &kCut, kSixImaged},
    {"Fat16FileChainIntoReserved", VolumeType::kFat16, kFat, SomeFiles, ChainIntoReserved,
     AsItStands, kPastTheEndSaid, "FAT16,", kSixKept, &kCut, kSixImaged},
    {"Fat32FileChainIntoReserved", VolumeType::kFat32, kFat32, SomeFiles, ChainIntoReserved,
     AsItStands, kPastTheEndSaid, "FAT32 (LBA),", kSixKept, &kCut, kSixImaged},
    {"Fat12LongNameChecksumBroken", VolumeType::kFat12, kFat12, ALongNamedFile,
     BreakTheLongNameChecksum, AsItStands, kLongNameChecksumSaid, "FAT12,", kLongNameNamed, &kWhole,
     kLongNameImaged},
    {"Fat16LongNameChecksumBroken", VolumeType::kFat16, kFat, ALongNamedFile,
     BreakTheLongNameChecksum, AsItStands, kLongNameChecksumSaid, "FAT16,", kLongNameNamed, &kWhole,
     kLongNameImaged},
    // One file, two faults: one note that tells both, counted once.
    {"Fat16LongNameChecksumBrokenAndChainPastItsSize", VolumeType::kFat16, kFat, ALongNamedFile,
     BreakTheLongNameAndShortenIt, AsItStands, kLongNameChecksumSaid, "FAT16,",
     kLongNameNamed +
         " Список кластеров файла ARATHE~1.TXT длиннее, чем нужно его размеру: кластеров в нем "
         "6, а размеру 1000 байт нужно 2. Файл сохранен по размеру, а кластеры за его концом не "
         "сохранены, как их освобождает проверка диска.",
     &kWhole,
     kLongNameImaged.substr(0, kLongNameImaged.size() - 2) +
         "; список кластеров файла длиннее, чем нужно его размеру: кластеров в нем 6, а размеру "
         "1000 байт нужно 2; файл сохранен по размеру, а кластеры за его концом копия тома "
         "другого размера не сохранит, как их освобождает проверка диска.\n"},
    {"Fat16LongNameChecksumBrokenAndFileCut", VolumeType::kFat16, kFat, ALongNamedFile,
     BreakTheLongNameAndLengthenIt, AsItStands, kLongNameChecksumSaid, "FAT16,",
     "DOCS\\[конец файла ARATHE~1.TXT]'.\nФайл ARATHE~1.TXT длиннее своего списка кластеров: "
     "сохранены байты, которые в нем есть, 3072 из 9000. Длинное имя файла 'a rather long file "
     "name.txt' повреждено: файл сохранен под коротким именем ARATHE~1.TXT.",
     &kCut,
     kLongNameImaged.substr(0, kLongNameImaged.size() - 2) +
         "; файл длиннее своего списка кластеров, и сохранены байты, которые в нем есть, 3072 из "
         "9000.\n"},
    {"Fat32LongNameLostItsLastSlot", VolumeType::kFat32, kFat32, ALongNamedFile,
     LoseTheLongNamesLastSlot, AsItStands, kLongNameHeadSaid, "FAT32 (LBA),", kLongNameHeadNamed,
     &kWhole, kLongNameImaged},
    {"Fat16NameHeldTwice", VolumeType::kFat16, kFat, SomeFiles, NameBLikeA, AsItStands,
     "Duplicate directory entry.", "FAT16,", kSecondNameNamed, &kWhole,
     kImaged + "файл '\\A.BIN': в папке есть еще одна запись с этим именем, которая стоит "
               "раньше, и файл сохранен как есть.\n",
     "A~1.BIN"},
    {"Fat12ShortNameWithALessThanSign", VolumeType::kFat12, kFat12, SomeFiles, PutIntoBsName<'<'>,
     AsItStands, "Bad short file name", "FAT12,", ForbiddenNameNamed("B<.BIN", "U+003C"), &kWhole,
     ForbiddenNameImaged("B<.BIN"), "B_.BIN"},
    {"Fat16ShortNameWithAControlCharacter", VolumeType::kFat16, kFat, SomeFiles,
     PutIntoBsName<0x01>, AsItStands, "Bad short file name", "FAT16,",
     ForbiddenNameNamed("\"B^A.BIN\"", "U+0001"), &kWhole, ForbiddenNameImaged("\"B^A.BIN\""),
     "B_.BIN"},
    {"Fat32ShortNameWithABar", VolumeType::kFat32, kFat32, SomeFiles, PutIntoBsName<'|'>,
     AsItStands, "Bad short file name", "FAT32 (LBA),", ForbiddenNameNamed("B|.BIN", "U+007C"),
     &kWhole, ForbiddenNameImaged("B|.BIN"), "B_.BIN"},
    {"Fat16FirstClusterPastTheEnd", VolumeType::kFat16, kFat, SomeFiles, FirstClusterPastTheEnd,
     AsItStands, kStartPastSaid, "FAT16,", kStartNamed + "40611, не является кластером тома", &kCut,
     kStartImaged + "40611, не является кластером тома"},
    {"Fat12FirstClusterPastTheEnd", VolumeType::kFat12, kFat12, SomeFiles, FirstClusterPastTheEnd,
     AsItStands, kStartPastSaid, "FAT12,", kStartNamed + "4050, не является кластером тома", &kCut,
     kStartImaged + "4050, не является кластером тома"},
    {"Fat32FirstClusterPastTheEnd", VolumeType::kFat32, kFat32, SomeFiles, FirstClusterPastTheEnd,
     AsItStands, kStartPastSaid, "FAT32 (LBA),", kStartNamed + "131051, не является кластером тома",
     &kCut, kStartImaged + "131051, не является кластером тома"},
    {"Fat16FirstClusterReserved", VolumeType::kFat16, kFat, SomeFiles, FirstClusterReserved,
     AsItStands, "Bad start cluster 1.", "FAT16,", kStartNamed + "1, не является кластером тома",
     &kCut, kStartImaged + "1, не является кластером тома"},
    {"Fat16FirstClusterNone", VolumeType::kFat16, kFat, SomeFiles, FirstClusterNone, AsItStands,
     "File size is 5000 bytes, cluster chain length is 0 bytes.", "FAT16,", kNoneKept, &kCut,
     kNoneImaged},
    {"Fat16FirstClusterFree", VolumeType::kFat16, kFat, SomeFiles, FirstClusterFree, AsItStands,
     kIntoFreeSaid, "FAT16,", kStartNamed + "2, свободен в таблице FAT", &kCut,
     kStartImaged + "2, свободен в таблице FAT"},
    {"Fat12FirstClusterFree", VolumeType::kFat12, kFat12, SomeFiles, FirstClusterFree, AsItStands,
     kIntoFreeSaid, "FAT12,", kStartNamed + "2, свободен в таблице FAT", &kCut,
     kStartImaged + "2, свободен в таблице FAT"},
    {"Fat16FirstClusterBad", VolumeType::kFat16, kFat, SomeFiles, FirstClusterBad,
     BadClustersAsFree, kIntoBadSaid, "FAT16,",
     kStartNamed + "2, отмечен в таблице FAT как поврежденный", &kCut,
     kStartImaged + "2, отмечен в таблице FAT как поврежденный"},
    {"Fat32FirstClusterFree", VolumeType::kFat32, kFat32, SomeFiles, FirstClusterFree, AsItStands,
     kIntoFreeSaid, "FAT32 (LBA),", kStartNamed + "3, свободен в таблице FAT", &kCut,
     kStartImaged + "3, свободен в таблице FAT"},
    {"Fat32FirstClusterBad", VolumeType::kFat32, kFat32, SomeFiles, FirstClusterBad,
     BadClustersAsFree, kIntoBadSaid, "FAT32 (LBA),",
     kStartNamed + "3, отмечен в таблице FAT как поврежденный", &kCut,
     kStartImaged + "3, отмечен в таблице FAT как поврежденный"},
};

// What list says of a volume whose chains it found so.
const std::string kFoundCounted =
    "На томах есть потерянные файлы и папки, которые копия файлов найдет по служебным записям тома "
    "и возьмет; таких томов: 1 (см. выше): проверьте эти тома.\n";

// What `fsck.fat -n` says of a volume, its path left out.
std::string CheckerFindings(const Path& volume) {
  const CommandResult checked = RunCommand({"fsck.fat", "-n", volume});
  std::string said = checked.out + checked.err;
  for (size_t at = said.find(volume.string()); at != std::string::npos;
       at = said.find(volume.string(), at)) {
    said.replace(at, volume.string().size(), "volume");
  }
  return said;
}

class DamagedVolumes : public DamagedFat, public testing::WithParamInterface<DamagedVolume> {
 protected:
  // The files of the volume's partition of `disk`, once the checker has repaired a copy of it.
  FileTree WhatTheCheckerKeeps(const Path& disk) {
    const ScratchDir folder;
    ExtractPartition(disk, GetParam().entry, folder / "volume");
    GetParam().before_checker(folder / "volume");
    RunCommand({"fsck.fat", "-a", folder / "volume"});
    if (GetParam().checker_keeps_none) {
      EXPECT_FALSE(CommandSucceeds({"mdir", "-i", folder / "volume", "::/"}));
      return {};
    }
    return ExtractTree(folder / "volume", GetParam().volume);
  }

  void ExpectRestoredHolds(const Path& target, const FileTree& expected) {
    const DamagedVolume& row = GetParam();
    const FileTree below = Under("Drive(D)", expected);
    EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));
  }
};

TEST_P(DamagedVolumes, KeepWhatTheCheckerKeepsAndNameTheDamage) {
  const DamagedVolume& row = GetParam();
  const FileTree tree = row.tree();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  std::string source_findings;
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    row.damage(folder / "volume", row.volume);
    ReplacePartition(disk, row.entry, folder / "volume");
    source_findings = CheckerFindings(folder / "volume");
    EXPECT_THAT(source_findings, HasSubstr(row.checker_says));
  }
  // The checker saves chains of clusters that no entry reaches as files of its own, which every
  // road on files keeps under the same names in the folder of found files.
  const FileTree recovered = WhatTheCheckerKeeps(disk);
  FileTree kept;
  bool found = false;
  for (const auto& [name, content] : recovered) {
    if (!name.starts_with("FSCK")) {
      kept.emplace(name, content);
    } else if (row.renamed_to && name == "FSCK0000.000") {
      kept.emplace(row.renamed_to, content);
    } else if (name.ends_with(".REC")) {
      kept.emplace(kFoundFolder + name, content);
      found = true;
    }
  }
  if (row.checker_keeps_none) kept = tree;
  ASSERT_FALSE(kept.empty());
  const std::string named = "'D:\\" + row.named;

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;
  EXPECT_THAT(list.out, HasSubstr("D:  " + row.list_says)) << list.out;
  // What a backup of files keeps up to the damage, or the lost record that it reads the volume
  // through the copy of, is named beneath the volume as it will name it.
  if (row.kept == &kCut || row.kept == &kThroughCopy || row.kept == &kWhole) {
    const bool cut = row.kept == &kCut;
    const bool whole = row.kept == &kWhole;
    EXPECT_EQ(list.status, 1) << list.err;
    std::string line = named;
    line.replace(line.find("'.\n"), 3, "'. ");
    EXPECT_THAT(list.out, HasSubstr(std::string(cut ? "\n    Файл или папка будут взяты до места "
                                                      "повреждения: "
                                                : whole ? "\n    Файл или папка будут взяты "
                                                          "целиком: "
                                                        : "\n    Том будет прочитан по копии "
                                                          "потерянной записи: ") +
                                    line))
        << list.out;
    EXPECT_EQ(list.err,
              (found ? kFoundCounted : "") +
                  std::string(
                      cut     ? "На томах есть файлы и папки с повреждениями, которые копия файлов "
                                "возьмет до места повреждения: 1 (см. выше): проверьте эти тома.\n"
                      : whole ? "На томах есть файлы и папки с поврежденными сведениями о них, "
                                "которые копия файлов возьмет целиком: 1 (см. выше): проверьте эти "
                                "тома.\n"
                              : "На томах есть потерянные записи, по копиям которых копия файлов "
                                "прочитает эти тома: 1 (см. выше): проверьте эти тома.\n"));
  } else {
    ASSERT_TRUE(Succeeded(list));
  }

  // The place is named as what the volume kept there, never as an entry left out.
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(row.kept->backed_up + named));
  EXPECT_THAT(files.err, HasSubstr(row.kept->heading + named.substr(0, named.find('\n'))));
  EXPECT_THAT(files.err, testing::Not(HasSubstr("пропущен"))) << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("Не удалось"))) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith(row.kept->last));
  {
    const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
    // The archive keeps the place, and the restore names it as the backup did.
    const CommandResult restored = RestoreFiles(target);
    ASSERT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr(row.kept->restored + named.substr(0, named.find('\n'))));
    ExpectRestoredHolds(target, kept);
  }

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  if (row.imaged.empty()) {
    ASSERT_TRUE(Succeeded(image));
  } else {
    EXPECT_EQ(image.status, 1) << image.err;
    // The chains that no entry reaches come last in the line.
    std::string imaged = row.imaged;
    if (found && imaged.ends_with(".\n")) imaged.resize(imaged.size() - 2);
    EXPECT_THAT(image.err, HasSubstr(imaged));
    ExpectImageNamesTheFoundChainsOfFiles(files.err, image.err);
    EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                             "тома.\n"));
    EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
    // A loop is named by the same clusters as the backup of files names it.
    const std::regex loop("замкнут: кластер ([0-9]+) ведет обратно к (ее|его) кластеру ([0-9]+)");
    std::smatch match;
    if (std::regex_search(files.err, match, loop)) {
      EXPECT_THAT(image.err, HasSubstr(match[1].str() + " ведет обратно к " + match[2].str() +
                                       " кластеру " + match[3].str() + ", и "))
          << image.err;
    }
    // So is a cluster marked free or bad that a chain leads into, with what is kept before it.
    const std::regex into(
        "ведет в кластер ([0-9]+), ([^,.:]+)[.:] [^\\n]*до этого места(, [0-9]+ из [0-9]+| "
        "\\(кластеров: [0-9]+\\))");
    const bool leads_into = row.named.find("ведет в кластер") != std::string::npos;
    EXPECT_EQ(std::regex_search(files.err, match, into), leads_into) << files.err;
    if (leads_into) {
      EXPECT_THAT(image.err,
                  HasSubstr("ведет в кластер " + match[1].str() + ", " + match[2].str() + ", и "))
          << image.err;
      EXPECT_THAT(image.err, HasSubstr("до этого места" + match[3].str())) << image.err;
    }
  }
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  {
    // The image gives back the volume as it was, damage and all.
    const Path target = NewBlankDisk(disk_size);
    ASSERT_TRUE(RestoresAsStored(target));
    EXPECT_EQ(WhatTheCheckerKeeps(target), recovered);
    const ScratchDir folder;
    ExtractPartition(target, row.entry, folder / "volume");
    // The checker finds on it just what it found on the source.
    EXPECT_EQ(CheckerFindings(folder / "volume"), source_findings);
  }
  {
    const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
    const CommandResult restore = RestoreFiles(target);
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_THAT(restore.err, HasSubstr(row.kept->restored + "'D:\\Drive(D)\\" + row.named));
    EXPECT_THAT(restore.err, testing::EndsWith(row.kept->last));
    ExpectRestoredHolds(target, kept);
  }
  if (row.kept == &kCut) {
    // Written anew at another size, each file cut where the checker cuts it, its entry saying the
    // bytes that it holds: the volume is clean and holds what the checker keeps.
    const ScratchDir folder;
    const auto chains = static_cast<uint64_t>(std::ranges::count_if(
        kept, [](const auto& file) { return file.first.starts_with(kFoundFolder); }));
    ExpectGrownRestoreKeeps(row.entry, row.volume, kept, chains, folder.path());
  }
}

INSTANTIATE_TEST_SUITE_P(, DamagedVolumes, testing::ValuesIn(kDamagedVolumes),
                         [](const auto& info) { return std::string(info.param.name); });

// The boot sector of a FAT16 volume, which keeps no copy of it, fails to be read: list names the
// volume and the sector as left out and ends with 1, as the backup of files does, and each reads
// the sector a few times, not again for every path that it opens.
TEST_F(DamagedFat, AnUnreadableBootSectorIsNamedAndReadAFewTimes) {
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, SomeFiles(), {"-s", "1"}}});
  const Path reads = scratch_ / "boot-reads.log";
  const ScopedEnvironment failing(
      {{"STELVARIN_FAILING_SECTORS",
        NewFile(disk.string() + " " + std::to_string(kFat.start) + " 1\n").string()},
       {"STELVARIN_FAILED_READS", reads.string()}});
  const auto reads_of_the_sector = [&] {
    if (!std::filesystem::exists(reads)) return size_t{0};
    const Bytes log = ReadFile(reads);
    std::filesystem::remove(reads);
    return static_cast<size_t>(std::ranges::count(log, '\n'));
  };
  const std::string reason =
      "Первый сектор тома, 0, где стоит его загрузочный сектор, не удалось прочитать, а копии, по "
      "которой том можно прочитать, нет: файлы тома прочитать нельзя.";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.out << list.err;
  EXPECT_THAT(list.out, HasSubstr("будет сохранён посекторно: сектор записей тома не удалось "
                                  "прочитать\n    Файл или папка будут пропущены: 'D:'. " +
                                  reason))
      << list.out;
  const size_t listed = reads_of_the_sector();
  EXPECT_GE(listed, 1u);
  EXPECT_LE(listed, 10u);

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Ошибка при чтении сектора 2\u00A0048 на диске ")) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:'.\n" + reason))
      << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("не распознана"))) << files.err;
  const size_t backed_up = reads_of_the_sector();
  EXPECT_GE(backed_up, 1u);
  EXPECT_LE(backed_up, 12u);
}

// B.BIN's chain runs into A.BIN's after its third cluster: fsck.fat cuts B there, and the runs keep
// both as they read, naming each with the other. The image keeps the volume by its used blocks and
// names B and where it meets A's.
TEST_F(DamagedFat, CrossedChainsNameBothFiles) {
  const FileTree tree = {{"A.BIN", RandomContent(5000, 1)}, {"B.BIN", RandomContent(3000, 2)}};
  const uint64_t disk_size = 24 * kMiB;
  const Path disk = NewDisk(disk_size, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  FileTree read;
  FileTree kept;
  uint32_t a_fifth = 0;
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat, volume);
    const std::vector<uint32_t> a = ClustersOf(volume, "A.BIN");
    const std::vector<uint32_t> b = ClustersOf(volume, "B.BIN");
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 6u);
    SetFatEntry(volume, VolumeType::kFat16, b[2], a[4]);
    a_fifth = a[4];
    ReplacePartition(disk, kFat, volume);
    const CommandResult checked = RunCommand({"fsck.fat", "-n", volume});
    EXPECT_THAT(checked.out + checked.err, HasSubstr("share clusters"));
    RunCommand({"fsck.fat", "-a", volume});
    kept = ExtractTree(volume, VolumeType::kFat16);
    // B as its chain reads: its own three clusters, then A's from the fifth on.
    const Bytes& a_bytes = tree.at("A.BIN");
    Bytes b_bytes(tree.at("B.BIN").begin(), tree.at("B.BIN").begin() + 3 * kSector);
    b_bytes.insert(b_bytes.end(), a_bytes.begin() + 4 * kSector, a_bytes.begin() + 7 * kSector);
    b_bytes.resize(3000);
    read = {{"A.BIN", a_bytes}, {"B.BIN", b_bytes}};
    // B's own chain past its third cluster is lost, and kept as the checker saves it.
    read.merge(FoundChainsOf(kept));
    ASSERT_EQ(read.size(), 3u);
  }
  // What the checker keeps of each is what the run keeps, or the start of it.
  ASSERT_EQ(kept.at("A.BIN"), read.at("A.BIN"));
  ASSERT_EQ(Bytes(read.at("B.BIN").begin(), read.at("B.BIN").begin() + kept.at("B.BIN").size()),
            kept.at("B.BIN"));

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  for (const auto& [file, other] : {std::pair("A.BIN", "B.BIN"), std::pair("B.BIN", "A.BIN")}) {
    EXPECT_THAT(files.err,
                HasSubstr("Файл скопирован с байтами, которые могут быть чужими: 'D:\\[общие "
                          "кластеры " +
                          std::string(file) + "]'.\nСписок кластеров файла " + file +
                          " сходится со списком файла " + other));
  }
  // Both are in the archive: named as kept as read, never counted as left out.
  EXPECT_THAT(files.err, HasSubstr("Сохранены такими, как прочитаны (их байты могут быть чужими): "
                                   "2.\n  Файл скопирован с байтами, которые могут быть чужими: "
                                   "'D:\\[общие кластеры "));
  EXPECT_THAT(files.err, testing::Not(HasSubstr("пропущен")));
  EXPECT_THAT(files.err, testing::EndsWith("\nВыполнено, но файлов и папок, сохраненных с "
                                           "повреждениями: 2 (см. выше): проверьте эти тома.\n"));
  ExpectArchiveHolds(read, 1);

  // list names both beneath the volume, as the backup of files does, and fails.
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;
  EXPECT_EQ(list.status, 1) << list.err;
  for (const auto& [file, other] : {std::pair("A.BIN", "B.BIN"), std::pair("B.BIN", "A.BIN")}) {
    EXPECT_THAT(list.out, HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\[общие "
                                    "кластеры " +
                                    std::string(file) + "]'. Список кластеров файла " + file +
                                    " сходится со списком файла " + other))
        << list.out;
  }
  EXPECT_THAT(list.err, HasSubstr("(их байты могут быть чужими): 2 (см. выше)")) << list.err;
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
  EXPECT_THAT(
      image.err,
      HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: список кластеров "
                "файла '\\B.BIN' с кластера " +
                std::to_string(a_fifth) + " идет по кластерам файла '\\A.BIN'; с этих мест"));
  EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  ASSERT_TRUE(Succeeded(Check()));
  ASSERT_NO_FATAL_FAILURE(ExpectImageGivesBack(disk, disk_size, kFat));
  // Out of the image, both files come back as they read, each named with the other.
  const Path out_of_image = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(out_of_image);
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Файл восстановлен с байтами, которые могут быть чужими: "
                                     "'D:\\Drive(D)\\[общие кластеры B.BIN]'."));
  const FileTree below = Under("Drive(D)", read);
  EXPECT_TRUE(PartitionHolds(out_of_image, kFat, VolumeType::kFat16, below));
}

// The same in two folders: each file is named once, in its own folder, with the other by its path,
// whichever folder the backup lists first, in the file backup, list and out of the image alike.
TEST_F(DamagedFat, CrossedChainsInTwoFoldersNameBothFiles) {
  const FileTree tree = {{"X/A.BIN", RandomContent(5000, 1)}, {"Y/B.BIN", RandomContent(3000, 2)}};
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat, volume);
    const std::vector<uint32_t> a = ClustersOf(volume, "X/A.BIN");
    const std::vector<uint32_t> b = ClustersOf(volume, "Y/B.BIN");
    SetFatEntry(volume, VolumeType::kFat16, b[2], a[4]);
    ReplacePartition(disk, kFat, volume);
  }
  const std::string named[] = {
      "X\\[общие кластеры A.BIN]'.\nСписок кластеров файла A.BIN сходится со списком файла "
      "Y\\B.BIN:",
      "Y\\[общие кластеры B.BIN]'.\nСписок кластеров файла B.BIN сходится со списком файла "
      "X\\A.BIN:"};
  // As the run meets each, and in the list at its end.
  const auto expect_named = [&](const CommandResult& result, const std::string& before) {
    EXPECT_EQ(result.status, 1) << result.err;
    for (const std::string& line : named) {
      EXPECT_THAT(result.err, HasSubstr(before + line)) << result.err;
      EXPECT_EQ(Occurrences(result.err, before + line.substr(0, line.find('\n'))), 2u)
          << result.err;
    }
    EXPECT_EQ(Occurrences(result.err, "[общие кластеры "), 4u) << result.err;
  };
  const std::string copied = "Файл скопирован с байтами, которые могут быть чужими: 'D:\\";
  expect_named(BackUpAnew(disk, /*of_files=*/true), copied);
  for (const std::string includes : {"<include>D:\\Y</include><include>D:\\X</include>",
                                     "<include>D:\\X</include><include>D:\\Y</include>",
                                     "<include>D:\\Y</include><include>D:\\</include>"}) {
    SCOPED_TRACE(includes);
    expect_named(
        RunScript("<backup>" + ArchiveElement() + "<files>" + includes + "</files></backup>",
                  {"--disk-ro", disk}),
        copied);
  }
  {
    // With the archive on the volume itself, which changes under the walk: the files that the
    // run writes share nothing, and the crossing files are named as before.
    SCOPED_TRACE("archive on D:");
    const Path writable = NewFile("");
    std::filesystem::copy_file(disk, writable, std::filesystem::copy_options::overwrite_existing);
    expect_named(RunScript("<backup><archive><file>D:\\a.svb</file></archive><files><include>"
                           "D:\\Y</include><include>D:\\X</include></files></backup>",
                           {"--disk", writable}),
                 copied);
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  for (std::string line : named) {
    line.replace(line.find("'.\n"), 3, "'. ");
    EXPECT_THAT(list.out, HasSubstr("    Файл будет взят таким, как прочитан: 'D:\\" + line))
        << list.out;
  }
  EXPECT_EQ(Occurrences(list.out, "[общие кластеры "), 2u) << list.out;
  ASSERT_EQ(BackUpAnew(disk, /*of_files=*/false).status, 1);
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  expect_named(RestoreFiles(target),
               "Файл восстановлен с байтами, которые могут быть чужими: 'D:\\Drive(D)\\");
}

// Twenty files whose chains each run into A.BIN's, one cluster further on each: A.BIN shares
// clusters with all twenty and is named with the first 16 that the walk meets and "и другие", in
// the file backup, list, the image's line of crossings and out of the image; each of the twenty
// shares with A.BIN and its neighbours alone, and is named with exactly those.
TEST_F(DamagedFat, AFileCrossedByManyNamesSixteenAndOthers) {
  constexpr int kCrossing = 20;
  const auto name_of = [](int index) { return "F" + std::to_string(100 + index) + ".BIN"; };
  // Written in this order, so that a walk of the root meets them so.
  std::vector<std::pair<std::string, Bytes>> written = {{"A.BIN", RandomContent(15000, 1)}};
  for (int index = 0; index < kCrossing; ++index) {
    written.emplace_back(name_of(index), RandomContent(1500, 2 + index));
  }
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}, {"-s", "1"}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat, volume);
    for (const auto& [name, content] : written) {
      const Path file = folder / name;
      WriteFile(file, content);
      RunCommand({"mcopy", "-i", volume, file, "::/" + name});
    }
    const std::vector<uint32_t> a = ClustersOf(volume, "A.BIN");
    for (int index = 0; index < kCrossing; ++index) {
      SetFatEntry(volume, VolumeType::kFat16, ClustersOf(volume, name_of(index)).front(),
                  a.at(5 + index));
    }
    ReplacePartition(disk, kFat, volume);
    const CommandResult checked = RunCommand({"fsck.fat", "-n", volume});
    EXPECT_EQ(Occurrences(checked.out + checked.err, "share clusters"), size_t{kCrossing})
        << checked.out;
  }
  // Each by the others it names, as the line after its place gives them.
  std::string a_others;
  for (int index = 0; index < 16; ++index) a_others += (index ? ", " : "") + name_of(index);
  std::vector<std::pair<std::string, std::string>> named = {
      {"A.BIN", "списками файлов " + a_others + " и другие:"}};
  for (int index = 0; index < kCrossing; ++index) {
    std::string others = "A.BIN";
    if (index > 0) others += ", " + name_of(index - 1);
    if (index + 1 < kCrossing) others += ", " + name_of(index + 1);
    named.emplace_back(name_of(index), "списками файлов " + others + ":");
  }
  // Each line `times` times: as the run meets it, and again in its closing list.
  const auto expect_named = [&](const std::string& said, const std::string& before,
                                const std::string& between, size_t times) {
    for (const auto& [file, others] : named) {
      EXPECT_THAT(said, HasSubstr(before + "[общие кластеры " + file + "]'." + between +
                                  "Список кластеров файла " + file + " сходится со " + others))
          << file;
    }
    EXPECT_EQ(Occurrences(said, "[общие кластеры "), times * named.size()) << said;
    EXPECT_EQ(Occurrences(said, " и другие"), times) << said;
  };
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  expect_named(files.err, "Файл скопирован с байтами, которые могут быть чужими: 'D:\\", "\n", 2);
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  expect_named(list.out, "    Файл будет взят таким, как прочитан: 'D:\\", " ", 1);

  // The image names 16 of the twenty crossings and "и другие".
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_EQ(Occurrences(image.err, "идет по кластерам файла '\\A.BIN'"), 16u) << image.err;
  EXPECT_THAT(image.err, HasSubstr("'\\A.BIN'; и другие; с этих мест байты принадлежат обоим"));
  const Path out = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(out);
  EXPECT_EQ(restore.status, 1) << restore.err;
  expect_named(restore.err,
               "Файл восстановлен с байтами, которые могут быть чужими: 'D:\\Drive(D)\\", "\n", 2);
}

// A link of the table that sends one file's chain into another's: after the `from_index`-th cluster
// of `from`, the `into_index`-th of `into`. kFromEntry: the entry of `from`, in the root of FAT12
// or FAT16, begins there.
constexpr size_t kFromEntry = SIZE_MAX;
struct CrossingLink {
  const char* from;
  size_t from_index;
  const char* into;
  size_t into_index;
};

struct CrossedVolume {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  FileTree tree;
  std::vector<CrossingLink> links;
};

// Files of random content, each of the size that goes with its path and seeded by its place
// in the list, from 1.
FileTree SeededFiles(std::initializer_list<std::pair<const char*, size_t>> files) {
  FileTree tree;
  uint64_t seed = 0;
  for (const auto& [path, size] : files) tree.emplace(path, RandomContent(size, ++seed));
  return tree;
}

const CrossedVolume kCrossedVolumes[] = {
    // Two files run into A.BIN, one into C.BIN.
    {"Fat16ThreeCrossings",
     VolumeType::kFat16,
     kFat,
     SeededFiles(
         {{"A.BIN", 5000}, {"B.BIN", 5000}, {"C.BIN", 5000}, {"D.BIN", 5000}, {"E.BIN", 5000}}),
     {{"B.BIN", 2, "A.BIN", 3}, {"D.BIN", 1, "C.BIN", 3}, {"E.BIN", 2, "A.BIN", 5}}},
    // In three folders, one of them into the part of a crossing file that is its own.
    {"Fat32InFolders",
     VolumeType::kFat32,
     kFat32,
     SeededFiles({{"X/A.BIN", 6000}, {"Y/B.BIN", 4000}, {"Y/C.BIN", 4000}, {"Z/D.BIN", 3000}}),
     {{"Y/B.BIN", 3, "X/A.BIN", 6}, {"Y/C.BIN", 1, "Y/B.BIN", 1}, {"Z/D.BIN", 0, "X/A.BIN", 2}}},
    {"Fat12TwoFiles",
     VolumeType::kFat12,
     kFat12,
     SeededFiles({{"A.BIN", 5000}, {"B.BIN", 3000}}),
     {{"B.BIN", 2, "A.BIN", 4}}},
    // One begins in another's chain, and a third runs into that one further on.
    {"Fat16FirstClusterInAnother",
     VolumeType::kFat16,
     kFat,
     SeededFiles({{"A.BIN", 5000}, {"B.BIN", 5000}, {"C.BIN", 3000}}),
     {{"B.BIN", kFromEntry, "A.BIN", 2}, {"C.BIN", 1, "A.BIN", 6}}},
};

// Gives the entry of `name`, in the fixed root of a FAT12 or FAT16 volume or the first cluster of
// a FAT32 root, `cluster` as its first.
void SetFirstCluster(const Path& volume, const std::string& name, uint32_t cluster) {
  const FatLayout layout = ReadFatLayout(volume);
  const bool fat32 = layout.root_cluster != 0;
  const uint64_t root = (fat32 ? layout.Cluster(layout.root_cluster) : layout.Root()) * kSector;
  const Bytes entries = ReadFileRange(
      volume, root, fat32 ? layout.cluster_sectors * kSector : layout.root_entries * 32);
  const size_t dot = std::min(name.find('.'), name.size());
  std::string stored = name.substr(0, dot) + std::string(8 - dot, ' ') +
                       (dot < name.size() ? name.substr(dot + 1) : "");
  stored.resize(11, ' ');
  for (size_t at = 0; at < entries.size(); at += 32) {
    if (std::equal(stored.begin(), stored.end(), entries.begin() + at)) {
      WriteFileRange(volume, root + at + 26, Bytes{uint8_t(cluster & 0xFF), uint8_t(cluster >> 8)});
      if (fat32) {
        WriteFileRange(volume, root + at + 20,
                       Bytes{uint8_t(cluster >> 16 & 0xFF), uint8_t(cluster >> 24)});
      }
      return;
    }
  }
  ADD_FAILURE() << name << " is not in the root";
}

class CrossedVolumes : public DamagedFat, public testing::WithParamInterface<CrossedVolume> {};

// Each file that shares clusters named `times` times, with every file that holds some of them
// too: one of its own folder by name, another by its path. Its place is followed by `between`,
// then by its damage.
void ExpectPartnersNamed(const std::string& said, const std::string& before, char between,
                         size_t times, const std::map<std::string, std::set<std::string>>& partners,
                         const std::set<std::string>& involved) {
  std::set<std::string> named;
  const auto folder_of = [](const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  };
  const auto shown = [](std::string path) {
    std::ranges::replace(path, '/', '\\');
    return path;
  };
  for (const auto& [path, others] : partners) {
    SCOPED_TRACE(path);
    named.insert(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string folder = folder_of(path);
    const std::string place =
        before + (folder.empty() ? "" : shown(folder) + "\\") + "[общие кластеры " + name + "]'.";
    EXPECT_EQ(Occurrences(said, place), times) << said;
    const std::string line = place + between + "Список кластеров файла " + name + " сходится со ";
    const size_t at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t from = at + line.size();
    std::string list = said.substr(from, said.find(':', from) - from);
    const std::string one = "списком файла ";
    const std::string several = "списками файлов ";
    std::set<std::string> listed;
    if (list.starts_with(one)) {
      listed.insert(list.substr(one.size()));
    } else {
      ASSERT_TRUE(list.starts_with(several)) << list;
      list = list.substr(several.size());
      for (size_t next = 0; next <= list.size();) {
        const size_t comma = std::min(list.find(", ", next), list.size());
        listed.insert(list.substr(next, comma - next));
        next = comma + 2;
      }
    }
    std::set<std::string> expected;
    for (const std::string& other : others) {
      expected.insert(folder_of(other) == folder ? other.substr(other.rfind('/') + 1)
                                                 : shown(other));
    }
    EXPECT_EQ(listed, expected);
  }
  EXPECT_EQ(named, involved);
  EXPECT_EQ(Occurrences(said, "[общие кластеры "), times * partners.size()) << said;
}

// The pairs of files that share clusters, by their paths from the root ("/X/A.BIN"), first the
// one met first, as fsck.fat -n names them.
std::set<std::pair<std::string, std::string>> PairsTheCheckerNames(const Path& volume) {
  const CommandResult checked = RunCommand({"fsck.fat", "-n", volume});
  const std::string said = checked.out + checked.err;
  std::set<std::pair<std::string, std::string>> pairs;
  const std::regex pair(R"((/\S+)\s+and\n(/\S+)\n\s+share clusters)");
  for (auto at = std::sregex_iterator(said.begin(), said.end(), pair); at != std::sregex_iterator();
       ++at) {
    pairs.emplace((*at)[1], (*at)[2]);
  }
  return pairs;
}

// Every file whose chain runs into another's is named by the image, each with the other and the
// cluster where they meet: the same pairs as fsck.fat -n names, whichever of the two is listed
// first. The file backup, list and files out of the image name each file once with every file
// that holds some of its clusters too; all end with 1, and the image gives the volume back as it
// was.
TEST_P(CrossedVolumes, NameEveryPairAsTheCheckerDoes) {
  const CrossedVolume& row = GetParam();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, row.tree, {"-s", "1"}}});
  std::set<std::pair<std::string, std::string>> checker_pairs;
  std::set<uint32_t> met_clusters;
  std::set<std::string> involved;
  std::map<std::string, std::set<std::string>> partners;
  // Each file as its chain reads it, which every road keeps.
  FileTree read;
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, row.entry, volume);
    std::map<std::string, std::vector<uint32_t>> clusters;
    for (const auto& [path, content] : row.tree) clusters[path] = ClustersOf(volume, path);
    for (const CrossingLink& link : row.links) {
      const uint32_t into = clusters.at(link.into).at(link.into_index);
      if (link.from_index == kFromEntry) {
        SetFirstCluster(volume, link.from, into);
      } else {
        SetFatEntry(volume, row.volume, clusters.at(link.from).at(link.from_index), into);
      }
      met_clusters.insert(into);
      involved.insert(link.from);
      involved.insert(link.into);
    }
    ReplacePartition(disk, row.entry, volume);
    checker_pairs = PairsTheCheckerNames(volume);
    // Each file holds the clusters of its chain that its bytes take; it shares them with every
    // file that holds one of them too.
    std::map<std::string, std::set<uint32_t>> held;
    for (const auto& [path, content] : row.tree) {
      const std::vector<uint32_t> chain = ClustersOf(volume, path);
      held[path].insert(
          chain.begin(),
          chain.begin() + std::min(chain.size(), (content.size() + kSector - 1) / kSector));
    }
    for (const auto& [path, clusters] : held) {
      for (const auto& [other, its] : held) {
        if (other != path && std::ranges::any_of(clusters, [&](uint32_t cluster) {
              return its.contains(cluster);
            })) {
          partners[path].insert(other);
        }
      }
    }
    for (const auto& [path, content] : row.tree) {
      read[path] = ChainBytes(volume, path, content.size());
    }
    // What fsck.fat keeps of each file, repairing a copy, is what the runs keep or the start of it.
    RunCommand({"fsck.fat", "-a", volume});
    const FileTree repaired = ExtractTree(volume, row.volume);
    for (const auto& [path, content] : repaired) {
      if (!read.contains(path)) continue;
      EXPECT_LE(content.size(), read.at(path).size()) << path;
      EXPECT_TRUE(std::equal(content.begin(),
                             content.begin() + std::min(content.size(), read.at(path).size()),
                             read.at(path).begin()))
          << path;
    }
    // The chains that no file reaches any more, as the checker saves them.
    read.merge(FoundChainsOf(repaired));
  }
  ASSERT_EQ(checker_pairs.size(), row.links.size());
  // A file whose chain, run into another's, ends before its size is named as cut there too.
  const auto expect_cut_named = [&](const std::string& said, char between) {
    for (const auto& [path, content] : row.tree) {
      if (read.at(path).size() == content.size()) continue;
      const std::string name = path.substr(path.rfind('/') + 1);
      EXPECT_THAT(said, HasSubstr("[конец файла " + name + "]'." + between + "Файл " + name +
                                  " длиннее своего списка кластеров: сохранены байты, которые в "
                                  "нем есть, " +
                                  std::to_string(read.at(path).size()) + " из " +
                                  std::to_string(content.size()) + "."))
          << said;
    }
  };

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  ExpectPartnersNamed(files.err, "Файл скопирован с байтами, которые могут быть чужими: 'D:\\",
                      '\n', 2, partners, involved);
  expect_cut_named(files.err, '\n');
  ExpectArchiveHolds(read, 1);
  // list names the files of every pair that the checker names, each once, and fails.
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  ExpectPartnersNamed(list.out, "    Файл будет взят таким, как прочитан: 'D:\\", ' ', 1, partners,
                      involved);
  expect_cut_named(list.out, ' ');
  std::set<std::string> paired;
  for (const auto& [first, second] : checker_pairs) {
    for (const std::string& path : {first, second}) paired.insert(path.substr(1));
  }
  EXPECT_EQ(involved, paired);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  const std::string start = "Раздел D: сохранён по занятым блокам таким, как прочитан: ";
  const std::string end =
      "; с этих мест байты принадлежат обоим файлам, и файлы сохранены такими, как прочитаны";
  ExpectImageNamesTheFoundChainsOfFiles(files.err, image.err);
  const size_t from = image.err.find(start);
  const size_t to = image.err.find(end);
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << image.err;
  const std::string named = image.err.substr(from + start.size(), to - from - start.size());
  std::set<std::pair<std::string, std::string>> image_pairs;
  std::set<uint32_t> image_clusters;
  size_t crossings = 0;
  const std::regex crossing(
      R"(список кластеров файла '([^']+)' с кластера (\d+) идет по кластерам файла '([^']+)'(; |$))");
  const auto as_checker = [](std::string path) {
    std::ranges::replace(path, '\\', '/');
    return path;
  };
  for (auto at = std::sregex_iterator(named.begin(), named.end(), crossing);
       at != std::sregex_iterator(); ++at, ++crossings) {
    image_pairs.emplace(as_checker((*at)[3]), as_checker((*at)[1]));
    image_clusters.insert(std::stoul((*at)[2]));
  }
  EXPECT_EQ(crossings, row.links.size()) << named;
  EXPECT_EQ(image_pairs, checker_pairs);
  EXPECT_EQ(image_clusters, met_clusters);
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  ASSERT_TRUE(Succeeded(Check()));
  ASSERT_NO_FATAL_FAILURE(ExpectImageGivesBack(disk, disk_size, row.entry));
  // Files restored out of the image name each with its partners as the backup of files does.
  const Path out = NewDisk(disk_size, {{row.entry, row.volume, {}}});
  const CommandResult restore = RestoreFiles(out);
  EXPECT_EQ(restore.status, 1) << restore.err;
  ExpectPartnersNamed(restore.err,
                      "Файл восстановлен с байтами, которые могут быть чужими: 'D:\\Drive(D)\\",
                      '\n', 2, partners, involved);
  expect_cut_named(restore.err, '\n');
  const FileTree below = Under("Drive(D)", read);
  EXPECT_TRUE(PartitionHolds(out, row.entry, row.volume, below));
}

INSTANTIATE_TEST_SUITE_P(, CrossedVolumes, testing::ValuesIn(kCrossedVolumes),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's chain that runs into a folder's, where the folder is listed after the file or before
// it, as fsck.fat -n finds both. fsck.fat keeps the file and loses the folder's entries; every run
// here keeps the folder whole and the file cut before the folder's first cluster, and names it so,
// one line the same in `list`, the file backup, and the restore of files out of the image. The
// image, which cannot copy such a volume by its files, keeps it sector by sector, names the cluster
// with both, the one met first and the one that met it, and ends with 1.
TEST_F(DamagedFat, AFileWhoseChainRunsIntoAFoldersIsKeptCutBeforeItAndTheFolderWhole) {
  const struct {
    const char* file;
    const char* said;  // {0} the cluster
    // fsck.fat truncates the second of the two that it meets: the folder to nothing, whose entries
    // the file then holds as its data, or the file to the clusters before the folder's.
    bool checker_keeps_folder;
  } kCases[] = {
      {"A.BIN", "Кластер {0} есть и в списке кластеров файла '\\A.BIN': папка '\\M' (0x70028)",
       false},
      {"Z.BIN", "Кластер {0} есть и в списке кластеров папки '\\M': файл '\\Z.BIN' (0x70028)",
       true},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.file);
    const std::string file = test.file;
    FileTree tree{{file, RandomContent(5000, 1)}};
    for (int index = 0; index < 40; ++index) {
      tree["M/F" + std::to_string(index) + ".TXT"] = RandomContent(100 + index, 10 + index);
    }
    const uint64_t disk_size = 24 * kMiB;
    const Path disk = NewDisk(disk_size, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
    std::string said = test.said;
    // The three clusters before the folder's are the file's own.
    FileTree kept = tree;
    kept[file].resize(3 * kSector);
    {
      const ScratchDir folder;
      const Path volume = folder / "volume";
      ExtractPartition(disk, kFat, volume);
      const uint32_t into = ClustersOf(volume, "M").front();
      SetFatEntry(volume, VolumeType::kFat16, ClustersOf(volume, file)[2], into);
      said.replace(said.find("{0}"), 3, std::to_string(into));
      ReplacePartition(disk, kFat, volume);
      // The file's own chain past its third cluster is lost, and kept as the checker saves it,
      // first of all. Where the checker cuts the folder, it saves the files that the folder lost
      // as chains too, which the runs keep in the folder.
      const FileTree found = FoundChainsOnDisk(disk);
      ASSERT_EQ(found.size(), test.checker_keeps_folder ? 1u : 41u);
      kept.insert(*found.begin());
      const CommandResult checked = RunCommand({"fsck.fat", "-n", volume});
      EXPECT_THAT(checked.out + checked.err, HasSubstr("share clusters.\n  Truncating second to "));
      // What the checker keeps of the file begins with the bytes that the runs keep, where it
      // keeps any; of the folder, no entry that they lose.
      RunCommand({"fsck.fat", "-a", volume});
      const Path copy = folder / "file";
      RunCommand({"mcopy", "-n", "-i", volume, "::/" + file, copy});
      const Bytes checkers = ReadFileRange(copy, 0, std::filesystem::file_size(copy));
      if (!checkers.empty()) {
        ASSERT_GE(checkers.size(), kept[file].size());
        EXPECT_EQ(Bytes(checkers.begin(), checkers.begin() + kept[file].size()), kept[file]);
      }
      if (test.checker_keeps_folder) {
        const FileTree checker_keeps = ExtractTree(volume, VolumeType::kFat16);
        for (const auto& [name, content] : checker_keeps) {
          if (name.starts_with("M/")) {
            EXPECT_EQ(kept.at(name), content) << name;
          }
        }
      }
    }
    const std::string damage = "[конец файла " + file + "]'.\nСписок кластеров файла " + file +
                               " ведет в кластеры папки 'M' того же тома: сохранены байты файла "
                               "до них, 1536 из 5000, а папка цела.";

    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_EQ(list.status, 1) << list.err;
    std::string line = damage;
    line.replace(line.find("'.\n"), 3, "'. ");
    EXPECT_THAT(list.out,
                HasSubstr("\n    Файл или папка будут взяты до места повреждения: 'D:\\" + line))
        << list.out;
    EXPECT_THAT(list.out, testing::Not(HasSubstr("будут пропущены"))) << list.out;

    const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, HasSubstr(kCut.backed_up + "'D:\\" + damage));
    EXPECT_THAT(files.err, testing::Not(HasSubstr("Не удалось"))) << files.err;
    EXPECT_THAT(files.err, testing::EndsWith(kCut.last));
    ExpectArchiveHolds(kept, 1);

    const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr("Код ошибки: " + said + "\nРаздел будет сохранён посекторно"));
    EXPECT_THAT(image.err, testing::EndsWith("сохранены такими, как прочитаны: проверьте эти "
                                             "тома.\n"));
    ASSERT_TRUE(Succeeded(Check()));
    ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
    ASSERT_NO_FATAL_FAILURE(ExpectImageGivesBack(disk, disk_size, kFat));
    const Path out_of_image = NewDisk(disk_size, {{kFat, VolumeType::kFat16, {}}});
    const CommandResult restore = RestoreFiles(out_of_image);
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_THAT(restore.err, HasSubstr(kCut.restored + "'D:\\Drive(D)\\" + damage));
    EXPECT_THAT(restore.err, testing::Not(HasSubstr("Не удалось"))) << restore.err;
    EXPECT_THAT(restore.err, testing::EndsWith(kCut.last));
    const FileTree below = Under("Drive(D)", kept);
    EXPECT_TRUE(PartitionHolds(out_of_image, kFat, VolumeType::kFat16, below));
  }
}

// A damaged boot sector is read by the copy of its own volume alone: one whose copy names another
// serial number, as a volume made over an old FAT32 leaves it, is no FAT volume to read. Nor is a
// first sector that bears a boot record's signature, or one of random bytes whose copy describes
// no volume in the partition: one larger than it, or whose tables begin as no writer writes them.
void CopyOfAnotherSerial(const Path& volume) {
  ZeroTheClusterSize(volume, VolumeType::kFat32);
  constexpr uint64_t kCopySerial = 6 * kSector + 67;
  Bytes serial = ReadFileRange(volume, kCopySerial, 4);
  serial[0] ^= 0xFF;
  WriteFileRange(volume, kCopySerial, serial);
}
void SignedRandomBytes(const Path& volume) {
  Bytes sector = RandomContent(kSector, 37);
  sector[kSector - 2] = 0x55;
  sector[kSector - 1] = 0xAA;
  WriteFileRange(volume, 0, sector);
}
void RandomBytesOverTablesNotWritten(const Path& volume) {
  const FatLayout layout = ReadFatLayout(volume);
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    WriteFileRange(volume, layout.Table(copy) * kSector, Bytes(kSector));
  }
  RandomBytesOverTheBootSector(volume, VolumeType::kFat32);
}
void RandomBytesOverACopyLargerThanThePartition(const Path& volume) {
  RandomBytesOverTheBootSector(volume, VolumeType::kFat32);
  constexpr uint64_t kCopySectorCount = 6 * kSector + 32;
  const uint32_t count = kFat32.size + 4096;
  WriteFileRange(volume, kCopySectorCount,
                 Bytes{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                       static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)});
}
// XFS made over an old FAT32: its superblock opens the partition, with no boot signature, and the
// sectors behind its first headers still hold the old volume's copy and tables.
void AnXfsSuperblockOverTheOldVolume(const Path& volume) {
  Bytes sectors(4 * kSector);
  constexpr std::string_view kMagic = "XFSB";
  std::copy(kMagic.begin(), kMagic.end(), sectors.begin());
  sectors[6] = 0x10;   // A block of 4096 bytes, big-endian.
  sectors[15] = 0x40;  // 64 blocks.
  WriteFileRange(volume, 0, sectors);
}

struct ForeignBootSector {
  const char* name;
  void (*damage)(const Path& volume);
};
class ForeignBootSectors : public DamagedFat,
                           public testing::WithParamInterface<ForeignBootSector> {};

TEST_P(ForeignBootSectors, AreNotReadByTheCopy) {
  const uint64_t disk_size = (kFat32.start + kFat32.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{kFat32, VolumeType::kFat32, SomeFiles(), {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat32, folder / "volume");
    GetParam().damage(folder / "volume");
    ReplacePartition(disk, kFat32, folder / "volume");
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, HasSubstr("D:  Файл. сист.: Нет")) << list.out;
  EXPECT_THAT(list.out, testing::Not(HasSubstr("по его копии"))) << list.out;
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:'.")) << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("по его копии"))) << files.err;
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_THAT(image.err, testing::Not(HasSubstr("по его копии"))) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Internal error"))) << image.err;
}

const ForeignBootSector kForeignBootSectors[] = {
    {"DamagedWithTheCopyOfAnotherVolume", CopyOfAnotherSerial},
    {"SignedRandomBytes", SignedRandomBytes},
    {"RandomBytesOverTablesNotWritten", RandomBytesOverTablesNotWritten},
    {"RandomBytesOverACopyLargerThanThePartition", RandomBytesOverACopyLargerThanThePartition},
    {"AnXfsSuperblockOverTheOldVolume", AnXfsSuperblockOverTheOldVolume},
};
INSTANTIATE_TEST_SUITE_P(, ForeignBootSectors, testing::ValuesIn(kForeignBootSectors),
                         [](const auto& info) { return std::string(info.param.name); });

// A FAT16 boot sector that counts three tables describes no volume that fsck.fat would read: the
// root is not looked for where a third table would end, and no road calls the volume empty.
TEST_F(DamagedFat, ABootSectorCountingThreeTablesDescribesNoVolume) {
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, SomeFiles(), {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    WriteFileRange(folder / "volume", 16, Bytes{3});
    ReplacePartition(disk, kFat, folder / "volume");
    EXPECT_THAT(CheckerFindings(folder / "volume"), HasSubstr("FATs"));
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, HasSubstr("D:  Файл. сист.: Нет")) << list.out;
  EXPECT_THAT(list.out, HasSubstr("файловая система не распознана")) << list.out;
  // The backup of files gives list's reason for the volume it cannot open.
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_NE(files.status, 0) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:'.\nОшибка открытия "
                                   "файла. Файловая система тома не распознана. (0x40007)\n"))
      << files.err;
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  ASSERT_TRUE(Succeeded(image)) << image.err;
  ExpectImageGivesBack(disk, 24 * kMiB, kFat);
}

// A FAT16 boot sector that counts 16 root entries where mkfs made 512 moves the data region into
// the root: the sectors of the root's first 16 entries read as the whole root, the rest as clusters
// that no entry names, whose folder the root has no room for. Its image names that and keeps the
// volume as its sectors stand, which its check takes and its whole restore gives back, never a
// record of the volume that neither takes.
TEST_F(DamagedFat, ABootSectorCountingTooFewRootEntriesIsImagedAsItsSectorsStand) {
  FileTree tree;
  for (int index = 0; index < 30; ++index) {
    tree.emplace("F" + std::to_string(index) + ".BIN", RandomContent(700 + 50 * index, index));
  }
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    WriteFileRange(folder / "volume", 17, Bytes{16, 0});
    ReplacePartition(disk, kFat, folder / "volume");
  }
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Ошибка проверки на разделе: \"D:\". Код ошибки: Корневой "
                                   "папке тома нужно записей: 19, а место, которое ей отводит "
                                   "загрузочный сектор, вмещает только 16 (0x7000E)\nРаздел "
                                   "будет сохранён посекторно"))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("сохранён по занятым блокам"))) << image.err;
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  ExpectImageGivesBack(disk, 24 * kMiB, kFat);
}

// A boot sector one of whose counts is one too many, or whose table size is cut to under half, puts
// the tables off the places that it gives them, as fsck.fat then finds neither copy sound. A
// reserved count moves every copy and the root with them: the root read there is another's sectors,
// so the volume is none that the boot sector describes: named as not recognised on the file roads,
// where they backed up an empty root with 0 (FAT32 is read by the copy of its boot sector on every
// road, as DamagedVolumes shows). A table size moves the later copy, which a restore of an image
// kept by its clusters wrote over sectors of the root; FAT32's copy of the boot sector mends it
// unless the copy was cut alike. Either way the image names the volume as damaged and keeps it as
// its sectors stand.
struct MisplacedTables {
  enum class Read { kNotRecognised, kDamaged };
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  uint32_t field;  // Its offset in the boot sector, of a count of 16 bits.
  Read read;
  bool halved = false;       // The count cut to just under half, where it is one more.
  bool in_the_copy = false;  // FAT32's copy of the boot sector at sector 6 changed alike.
  uint8_t high_byte = 0;     // Where not 0, the count's high byte set to it, and the count left.
  const char* reserved = nullptr;  // Where given, the count that the volume is made with.
};
class MisplacedTablesOf : public DamagedFat, public testing::WithParamInterface<MisplacedTables> {};

TEST_P(MisplacedTablesOf, LeaveNoArchiveThatLosesTheVolume) {
  using Read = MisplacedTables::Read;
  const MisplacedTables& row = GetParam();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  std::vector<std::string> made_with{"-s", "1"};
  if (row.reserved != nullptr) made_with.insert(made_with.end(), {"-R", row.reserved});
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, SomeFiles(), made_with}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    const Bytes boot = ReadFileRange(folder / "volume", 0, kSector);
    const uint32_t count = row.high_byte != 0 ? (Word(boot, row.field) & 0xFF) | row.high_byte << 8
                           : row.halved       ? Word(boot, row.field) * 49 / 100
                                              : Word(boot, row.field) + 1;
    for (const uint32_t sector : row.in_the_copy ? std::vector{0u, 6u} : std::vector{0u}) {
      WriteFileRange(folder / "volume", sector * kSector + row.field,
                     Bytes{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    }
    ReplacePartition(disk, row.entry, folder / "volume");
    EXPECT_NE(RunCommand({"fsck.fat", "-n", folder / "volume"}).status, 0);
  }
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  ASSERT_THAT(image.err, HasSubstr("Создана копия 1")) << image.err;
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("\nРаздел будет сохранён посекторно")) << image.err;
  if (row.read != Read::kDamaged) {
    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_THAT(list.out, HasSubstr("будет сохранён посекторно: файловая система повреждена"))
        << list.out;
    EXPECT_THAT(files.err, HasSubstr("Файловая система тома не распознана")) << files.err;
  }
  ExpectImageGivesBack(disk, disk_size, row.entry);
}

INSTANTIATE_TEST_SUITE_P(
    , MisplacedTablesOf,
    testing::Values(MisplacedTables{"Fat12Reserved", VolumeType::kFat12, kFat12, 14,
                                    MisplacedTables::Read::kNotRecognised},
                    MisplacedTables{"Fat16Reserved", VolumeType::kFat16, kFat, 14,
                                    MisplacedTables::Read::kNotRecognised},
                    // The tables would start 8 MiB into the 20 MiB volume.
                    MisplacedTables{"Fat16ReservedFarTooLarge", VolumeType::kFat16, kFat, 14,
                                    MisplacedTables::Read::kNotRecognised, /*halved=*/false,
                                    /*in_the_copy=*/false, /*high_byte=*/0x41},
                    // As writers align them, a few sectors behind the least place.
                    MisplacedTables{"Fat16ReservedFarTooLargeOfAligned", VolumeType::kFat16, kFat,
                                    14, MisplacedTables::Read::kNotRecognised, /*halved=*/false,
                                    /*in_the_copy=*/false, /*high_byte=*/0x41, /*reserved=*/"4"},
                    MisplacedTables{"Fat16TableSize", VolumeType::kFat16, kFat, 22,
                                    MisplacedTables::Read::kDamaged},
                    MisplacedTables{"Fat32TableSizeInBothBootSectors", VolumeType::kFat32, kFat32,
                                    36, MisplacedTables::Read::kDamaged, /*halved=*/false,
                                    /*in_the_copy=*/true},
                    MisplacedTables{"Fat32TableSizeUnderHalfInBothBootSectors", VolumeType::kFat32,
                                    kFat32, 36, MisplacedTables::Read::kDamaged, /*halved=*/true,
                                    /*in_the_copy=*/true}),
    [](const auto& info) { return std::string(info.param.name); });

// A boot sector with one byte that the checker passes over or reads its copy for: a first byte that
// is no jump, a 32-bit sector count beside FAT16's 16-bit one, or on FAT32, whose copy in sector 6
// is sound, a later version or a first byte that is no jump. The checker keeps every file, and so
// do the runs on files, which name the byte and end with 1.
constexpr const char* kDamagedByCopy =
    "Загрузочный сектор тома поврежден: том прочитан по его копии в секторе 6";
struct OddBootByte {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  uint32_t offset;
  uint8_t value;
  const char* named;
  const char* named_by_image;
};
class OddBootBytes : public DamagedFat, public testing::WithParamInterface<OddBootByte> {};

TEST_P(OddBootBytes, KeepEveryFileAndNameTheByte) {
  const OddBootByte& row = GetParam();
  const FileTree tree = SomeFiles();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    WriteFileRange(folder / "volume", row.offset, Bytes{row.value});
    ReplacePartition(disk, row.entry, folder / "volume");
  }
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    RunCommand({"fsck.fat", "-a", folder / "volume"});
    EXPECT_EQ(ExtractTree(folder / "volume", row.volume), tree);
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr(row.named)) << list.out;
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(row.named)) << files.err;
  // A byte passed over is mended in memory, the boot sector itself neither lost nor left out.
  EXPECT_THAT(files.err, HasSubstr(row.named == kDamagedByCopy
                                       ? "Потерянные записи томов прочитаны по их копиям: 1.\n"
                                       : "Записи томов, по которым тома прочитаны исправленными в "
                                         "памяти (сами тома не изменены): 1.\n"))
      << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("без копий"))) << files.err;
  const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
  const CommandResult restored = RestoreFiles(target);
  EXPECT_EQ(restored.status, 1) << restored.err;
  const FileTree below = Under("Drive(D)", tree);
  EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));

  // The image reads it so too: by its used clusters, the byte named, status 1; its whole restore
  // gives the volume back as it stood, and its files come out of it.
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(std::string("сохранён по занятым блокам таким, как прочитан: ") +
                                   row.named_by_image))
      << image.err;
  ExpectImageGivesBack(disk, disk_size, row.entry);
  const Path out_of_image = NewDisk(disk_size, {{row.entry, row.volume, {}}});
  EXPECT_EQ(RestoreFiles(out_of_image).status, 1);
  EXPECT_TRUE(PartitionHolds(out_of_image, row.entry, row.volume, below));
}

constexpr const char* kImageByCopy =
    "загрузочный сектор тома не читается, пуст или поврежден, том прочитан по его копии в секторе "
    "6";
INSTANTIATE_TEST_SUITE_P(
    , OddBootBytes,
    testing::Values(
        OddBootByte{"Fat16Jump", VolumeType::kFat16, kFat, 0, 0xAA,
                    "Загрузочный сектор тома поврежден: его первый байт не команда перехода",
                    "загрузочный сектор тома поврежден: его первый байт не команда перехода, и "
                    "том прочитан по остальным полям"},
        OddBootByte{"Fat12Jump", VolumeType::kFat12, kFat12, 0, 0xAA,
                    "Загрузочный сектор тома поврежден: его первый байт не команда перехода",
                    "загрузочный сектор тома поврежден: его первый байт не команда перехода"},
        OddBootByte{"Fat16LargeCountBesideTheSmall", VolumeType::kFat16, kFat, 32, 0x41,
                    "задано и 16-битное число секторов тома, 40950, и 32-битное, 65",
                    "загрузочный сектор тома поврежден: в нем задано и 16-битное число секторов "
                    "тома, 40950, и 32-битное, 65, и том прочитан по 16-битному числу"},
        OddBootByte{"Fat32Version", VolumeType::kFat32, kFat32, 43, 0x45, kDamagedByCopy,
                    kImageByCopy},
        OddBootByte{"Fat32Jump", VolumeType::kFat32, kFat32, 0, 0xAA, kDamagedByCopy,
                    kImageByCopy}),
    [](const auto& info) { return std::string(info.param.name); });

// A boot sector that lost only its signature, its last two bytes, still describes its volume, which
// fsck.fat reads as sound: every road reads it so, keeps every file and ends with 0, and the image
// keeps it by its used clusters and gives it back as it was.
struct UnsignedBootSector {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  const char* listed;  // Beside the volume's letter.
};
class UnsignedBootSectors : public DamagedFat,
                            public testing::WithParamInterface<UnsignedBootSector> {};

TEST_P(UnsignedBootSectors, AreReadAsTheCheckerReadsThem) {
  const UnsignedBootSector& row = GetParam();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const FileTree tree = SomeFiles();
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    WriteFileRange(folder / "volume", kSector - 2, Bytes(2));
    ReplacePartition(disk, row.entry, folder / "volume");
    EXPECT_TRUE(CommandSucceeds({"fsck.fat", "-n", folder / "volume"}));
    EXPECT_EQ(ExtractTree(folder / "volume", row.volume), tree);
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  ASSERT_TRUE(Succeeded(list));
  EXPECT_THAT(list.out, HasSubstr(std::string("D:  ") + row.listed)) << list.out;
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;

  ASSERT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
  const FileTree below = Under("Drive(D)", tree);
  {
    const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
    ASSERT_TRUE(Succeeded(RestoreFiles(target)));
    EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));
  }
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  ASSERT_TRUE(Succeeded(image));
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  ExpectImageGivesBack(disk, disk_size, row.entry);
  const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
  ASSERT_TRUE(Succeeded(RestoreFiles(target)));
  EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));
}

const UnsignedBootSector kUnsignedBootSectors[] = {
    {"Fat12", VolumeType::kFat12, kFat12, "FAT12,"},
    {"Fat16", VolumeType::kFat16, kFat, "FAT16,"},
    {"Fat32", VolumeType::kFat32, kFat32, "FAT32 (LBA),"},
};
INSTANTIATE_TEST_SUITE_P(, UnsignedBootSectors, testing::ValuesIn(kUnsignedBootSectors),
                         [](const auto& info) { return std::string(info.param.name); });

// The first copy of the table written over, from its first sector on, while its mirror is sound:
// fsck.fat reads the volume by the second copy and keeps every file, and so does every road on
// files, naming the copy that it read, status 1. The image reads it so too, keeps it by its used
// clusters, names the copies that differ, and its restore puts the mirror in the other's place, as
// the checker repairs it.
struct OverwrittenTable {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  uint64_t sectors;  // Of the first copy, written over with zeros; 0 for all of them.
};
class OverwrittenTables : public DamagedFat,
                          public testing::WithParamInterface<OverwrittenTable> {};

TEST_P(OverwrittenTables, AreReadByTheirMirrorAsTheCheckerReadsThem) {
  const OverwrittenTable& row = GetParam();
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const FileTree tree = SomeFiles();
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  uint64_t first = 0;
  uint64_t mirror = 0;
  {
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    const FatLayout layout = ReadFatLayout(folder / "volume");
    first = layout.Table(0);
    mirror = layout.Table(1);
    const uint64_t sectors = row.sectors != 0 ? row.sectors : layout.table_sectors;
    WriteFileRange(folder / "volume", first * kSector, Bytes(sectors * kSector));
    ReplacePartition(disk, row.entry, folder / "volume");
    EXPECT_THAT(CheckerFindings(folder / "volume"), HasSubstr("FATs differ - using second FAT."));
    RunCommand({"fsck.fat", "-a", folder / "volume"});
    EXPECT_EQ(ExtractTree(folder / "volume", row.volume), tree);
  }
  const std::string named = "[таблица FAT]'. Начало копии таблицы FAT в секторе тома " +
                            std::to_string(first) +
                            " записано не так, как его пишут: том прочитан по ее копии в секторе "
                            "тома " +
                            std::to_string(mirror) + ";";
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out,
              HasSubstr("\n    Том будет прочитан по копии потерянной записи: 'D:\\" + named))
      << list.out;

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  std::string line = named;
  line.replace(line.find("'. "), 3, "'.\n");
  EXPECT_THAT(files.err, HasSubstr(kThroughCopy.backed_up + "'D:\\" + line)) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith(kThroughCopy.last)) << files.err;
  const FileTree below = Under("Drive(D)", tree);
  {
    const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
    EXPECT_EQ(RestoreFiles(target).status, 1);
    EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));
  }
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("копии таблицы FAT различаются, впервые в записи кластера "))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  {
    const Path whole = NewBlankDisk(disk_size);
    ASSERT_TRUE(Succeeded(Restore(whole)));
    const ScratchDir folder;
    ExtractPartition(whole, row.entry, folder / "volume");
    EXPECT_TRUE(CommandSucceeds({"fsck.fat", "-n", folder / "volume"}));
    EXPECT_EQ(ExtractTree(folder / "volume", row.volume), tree);
  }
  const Path target = NewDisk(disk_size, {{row.entry, row.volume, {}}});
  const CommandResult restored = RestoreFiles(target);
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.err, HasSubstr(kThroughCopy.restored + "'D:\\Drive(D)\\" + line))
      << restored.err;
  EXPECT_TRUE(PartitionHolds(target, row.entry, row.volume, below));
}

const OverwrittenTable kOverwrittenTables[] = {
    {"Fat12Whole", VolumeType::kFat12, kFat12, 0},
    {"Fat16FirstSector", VolumeType::kFat16, kFat, 1},
    {"Fat32FirstSector", VolumeType::kFat32, kFat32, 1},
};
INSTANTIATE_TEST_SUITE_P(, OverwrittenTables, testing::ValuesIn(kOverwrittenTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A field of a folder that a reader needs not is repaired by fsck.fat, and read past on every
// road: '.' naming a cluster other than the folder's own, which the entry that leads to the folder
// gives, or a size in the folder's entry, where a folder has none. Nothing of it is lost, and the
// image keeps the volume by its used clusters.
struct HarmlessFolderField {
  const char* name;
  void (*damage)(const Path& volume);
  const char* checker_says;
};

class HarmlessFolderFields : public DamagedFat,
                             public testing::WithParamInterface<HarmlessFolderField> {};

TEST_P(HarmlessFolderFields, AreReadPastOnEveryRoad) {
  const FileTree tree = SomeFiles();
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    GetParam().damage(folder / "volume");
    ReplacePartition(disk, kFat, folder / "volume");
    EXPECT_THAT(CheckerFindings(folder / "volume"), HasSubstr(GetParam().checker_says));
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  ASSERT_TRUE(Succeeded(list));
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;
  ASSERT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
  ExpectArchiveHolds(tree);
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  ASSERT_TRUE(Succeeded(image));
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  ExpectArchiveHolds(tree);
  ExpectImageGivesBack(disk, 24 * kMiB, kFat);
  // The files out of the image come back whole too.
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(RestoreFiles(target)));
  const FileTree below = Under("Drive(D)", tree);
  EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
}

// Where the root's entry of DOCS lies in the volume.
uint64_t DocsEntry(const Path& volume) {
  const FatLayout layout = ReadFatLayout(volume);
  const Bytes root = ReadFileRange(volume, layout.Root() * kSector, layout.root_entries * 32);
  const std::string name = "DOCS       ";
  for (uint64_t at = 0; at + 32 <= root.size(); at += 32) {
    if (std::equal(name.begin(), name.end(), &root[at])) return layout.Root() * kSector + at;
  }
  ADD_FAILURE() << "no entry DOCS";
  return 0;
}

INSTANTIATE_TEST_SUITE_P(
    , HarmlessFolderFields,
    testing::Values(
        HarmlessFolderField{
            "DotNamesAnotherCluster",
            [](const Path& volume) {
              const uint32_t docs = ClustersOf(volume, "DOCS").front();
              const uint64_t dot = ReadFatLayout(volume).Cluster(docs) * kSector;
              WriteFileRange(volume, dot + 26, Bytes{uint8_t(docs + 5), uint8_t((docs + 5) >> 8)});
            },
            "Invalid '.' entry in the first slot"},
        HarmlessFolderField{"FolderEntryWithASize",
                            [](const Path& volume) {
                              WriteFileRange(volume, DocsEntry(volume) + 28, Bytes{0x39, 0x30});
                            },
                            "Directory has non-zero size. Fixing it."}),
    [](const auto& info) { return std::string(info.param.name); });

DamagedFat::SomeFilesDisk DamagedFat::NewSomeFilesDisk(const ScratchDir& folder,
                                                       const PartitionEntry& entry, VolumeType type,
                                                       uint64_t size) {
  SomeFilesDisk made{.tree = SomeFiles()};
  made.disk = NewDisk(size, {{entry, type, made.tree, {"-s", "1"}}});
  made.volume = folder / "volume";
  ExtractPartition(made.disk, entry, made.volume);
  return made;
}

void DamagedFat::ExpectFileRoadsName(const Path& disk, const std::string& listed,
                                     const KeptLines& lines, const std::string& named,
                                     const std::string& reason, const FileTree& kept) {
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n    " + listed + named + " " + reason + "\n")) << list.out;
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(lines.backed_up + named + "\n" + reason)) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith(lines.last));
  ExpectArchiveHolds(kept, 1);
}

void DamagedFat::ExpectEveryRoadKeepsItWhole(const Path& disk, const std::string& named,
                                             const std::string& reason, const FileTree& kept,
                                             const std::string& imaged) {
  ExpectFileRoadsName(disk, "Файл или папка будут взяты целиком: ", kWhole, named, reason, kept);
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(kImaged + imaged + "\n")) << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  // Out of the image the file stands under the folder of its volume.
  const std::string restored_as = "'D:\\Drive(D)\\" + named.substr(std::string("'D:\\").size());
  const CommandResult restored = ExpectArchiveHolds(kept, 1);
  EXPECT_THAT(restored.err, HasSubstr(kWhole.restored + restored_as + "\n" + reason))
      << restored.err;
}

// The long name of DOCS's file holds a slash, its checksum right: fsck.fat does not look at the
// characters, and every road keeps the file whole under its sound short name and names it, where
// the archive held the long name and every restore refused it.
TEST_F(DamagedFat, ALongNameHoldingASlashKeepsItsFileUnderItsShortName) {
  const FileTree tree = ALongNamedFile();
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat, volume);
    // The long name's first slot stands just before its short entry: its second character, a
    // blank, at byte 3.
    WriteFileRange(volume, LongNamedEntry(volume) - 32 + 3, Bytes{'/'});
    ReplacePartition(disk, kFat, volume);
    EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kFat16));
  }
  FileTree kept = tree;
  kept["DOCS/ARATHE~1.TXT"] = kept.extract("DOCS/a rather long file name.txt").mapped();
  const std::string named = "'D:\\DOCS\\[новое имя ARATHE~1.TXT]'.";
  const std::string reason =
      "Имя a/rather long file name.txt содержит знаки, которых файловая система FAT в именах не "
      "допускает (U+002F): файл сохранен целиком под именем ARATHE~1.TXT.";
  ExpectEveryRoadKeepsItWhole(
      disk, named, reason, kept,
      "файл '\\DOCS\\ARATHE~1.TXT': в имени файла есть знаки, которых FAT в "
      "именах не допускает, и файл сохранен как есть.");
}

// The entry of DOCS's long-named file of 3000 bytes, six clusters, is flagged as a folder, and
// DOCS's own entry counts the 512 bytes of its one cluster. fsck.fat takes the file for a folder,
// its bytes for entries; every road keeps it whole as the file that its first cluster and its
// chain show, names it, and keeps DOCS, which opens with its dot entries, a folder.
TEST_F(DamagedFat, AFileFlaggedAsAFolderIsKeptAsAFile) {
  const FileTree tree = ALongNamedFile();
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  uint64_t first_cluster = 0;
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat, volume);
    const uint64_t entry = LongNamedEntry(volume);
    const Bytes cluster = ReadFileRange(volume, entry + 26, 2);
    first_cluster = cluster[0] | cluster[1] << 8;
    WriteFileRange(volume, entry + 11, Bytes{0x30});
    const Bytes bytes = ReadFileRange(volume, 0, std::filesystem::file_size(volume));
    const std::string docs = "DOCS       \x10";
    const auto at = std::search(bytes.begin(), bytes.end(), docs.begin(), docs.end());
    ASSERT_NE(at, bytes.end());
    WriteFileRange(volume, at - bytes.begin() + 28, Bytes{0x00, 0x02});
    ReplacePartition(disk, kFat, volume);
    const CommandResult checker = RunCommand({"fsck.fat", "-n", volume});
    EXPECT_THAT(checker.out, HasSubstr("Directory has non-zero size")) << checker.out;
  }
  const std::string named = "'D:\\DOCS\\[флаги a rather long file name.txt]'.";
  const std::string reason =
      "Запись a rather long file name.txt помечена как папка, хотя это файл: в ее первом "
      "кластере " +
      std::to_string(first_cluster) +
      " нет записей папки, а ее цепочка кластеров вмещает ровно ее размер, 3000 байт. Файл "
      "сохранен целиком.";
  ExpectEveryRoadKeepsItWhole(disk, named, reason, tree,
                              "файл '\\DOCS\\ARATHE~1.TXT': запись помечена как папка, хотя это "
                              "файл, и файл сохранен как есть.");
}

// D's entry counts the bytes of its three clusters and its dot entries are lost: its first cluster
// still lists entries as a folder's block does, so it stays a folder, whose entries are all kept
// under their names, where taking it for a file left all 40 to be found as chains.
TEST_F(DamagedFat, AFolderThatLostItsDotsStaysAFolderWhateverItsSize) {
  const ScratchDir folder;
  const FolderOf40Disk made = NewFolderOf40Disk(folder);
  ASSERT_EQ(made.clusters.size(), 3u);
  const Bytes bytes = ReadFileRange(made.volume, 0, std::filesystem::file_size(made.volume));
  const std::string d = "D          \x10";
  const auto at = std::search(bytes.begin(), bytes.end(), d.begin(), d.end());
  ASSERT_NE(at, bytes.end());
  WriteFileRange(made.volume, at - bytes.begin() + 28, Bytes{0x00, 0x06, 0x00, 0x00});
  WriteFileRange(made.volume, made.layout.Cluster(made.clusters[0]) * kSector, Bytes(64));
  ReplacePartition(made.disk, kFat, made.volume);

  const CommandResult files = BackUpAnew(made.disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("помечена как папка"))) << files.err;
  const CommandResult image = BackUpAnew(made.disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("помечена как папка"))) << image.err;
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restored = RestoreFiles(target);
  EXPECT_EQ(restored.status, 1) << restored.err;
  const ScratchDir out;
  ExtractPartition(target, kFat, out / "volume");
  // Each of D's 40 entries stands under its name, whole: those of its first cluster too.
  const FileTree tree = FolderOf40();
  const std::string listed = RunCommand({"mdir", "-b", "-i", out / "volume", "::/Drive(D)/D"}).out;
  int kept = 0;
  for (int index = 0; index < 40; ++index) {
    const std::string name = "F" + std::to_string(index) + ".TXT";
    if (listed.find("/D/" + name + "\n") == std::string::npos) continue;
    ++kept;
    const CommandResult typed =
        RunCommand({"mtype", "-i", out / "volume", "::/Drive(D)/D/" + name});
    EXPECT_EQ(typed.out, std::string(tree.at("D/" + name).begin(), tree.at("D/" + name).end()))
        << name;
  }
  EXPECT_EQ(kept, 40) << listed;
}

// D lost its '.' and '..' entries alone, the first 64 bytes of its first cluster zeroed, and
// stands in three clusters or in one. fsck.fat writes the two anew and keeps every file by name;
// so does every road, naming the two entries lost once, where the entries of D's first cluster
// were lost with it (or all of D, of one cluster) and its files kept only as chains.
struct LostDots {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  int files;  // In D: 40 take three clusters, 10 one.
};

class FolderThatLostItsDots : public DamagedFat, public testing::WithParamInterface<LostDots> {};

INSTANTIATE_TEST_SUITE_P(, FolderThatLostItsDots,
                         testing::Values(LostDots{"Fat12", VolumeType::kFat12, kFat12, 40},
                                         LostDots{"Fat16", VolumeType::kFat16, kFat, 40},
                                         LostDots{"Fat32", VolumeType::kFat32, kFat32, 40},
                                         LostDots{"Fat16OneCluster", VolumeType::kFat16, kFat, 10}),
                         [](const auto& info) { return info.param.name; });

TEST_P(FolderThatLostItsDots, KeepsEveryEntryOfItsFirstCluster) {
  const LostDots& row = GetParam();
  FileTree tree = FolderOf40();
  for (int index = row.files; index < 40; ++index)
    tree.erase("D/F" + std::to_string(index) + ".TXT");
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, row.entry, volume);
  const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
  ASSERT_EQ(clusters.size(), row.files == 40 ? 3u : 1u);
  WriteFileRange(volume, ReadFatLayout(volume).Cluster(clusters[0]) * kSector, Bytes(64));
  ReplacePartition(disk, row.entry, volume);
  {
    const Path repaired = folder / "repaired";
    std::filesystem::copy_file(volume, repaired);
    const CommandResult checker = RunCommand({"fsck.fat", "-a", repaired});
    EXPECT_THAT(checker.out, HasSubstr("'.'")) << checker.out;
    EXPECT_EQ(ExtractTree(repaired, row.volume), tree);
  }
  const std::string cluster = std::to_string(clusters[0]);
  ExpectEveryRoadKeepsItWhole(
      disk, "'D:\\D\\[записи '.' и '..']'.",
      "Первый кластер папки, " + cluster +
          ", не начинается с записей '.' и '..', которыми начинается папка, но остальные записи в "
          "нем — записи папки: папка сохранена со всеми ее записями.",
      tree,
      "папка '\\D': первый кластер папки, " + cluster +
          ", не начинается с записей '.' и '..', которыми начинается папка, но остальные записи в "
          "нем — записи папки: образ хранит его таким, как прочитан, и все записи папки "
          "сохранены.");
  ASSERT_NO_FATAL_FAILURE(ExpectImageGivesBack(disk, disk_size, row.entry));
  // Onto a larger partition the tree is copied, D opened by dots of its own: the volume is clean.
  ExpectGrownRestoreKeeps(row.entry, row.volume, tree, 0, folder.path());
}

// Names that FAT takes, however unusual, are no damage: every road keeps them as they are and
// says nothing.
TEST_F(DamagedFat, UnusualNamesThatFatTakesAreKeptWithoutAWord) {
  const FileTree tree = {
      {"~$report.doc", RandomContent(300, 1)}, {"a b  c.txt", RandomContent(200, 2)},
      {"x.y.z", RandomContent(100, 3)},        {"Отчёт за год.txt", RandomContent(400, 4)},
      {"NAME~1.TXT", RandomContent(50, 5)},    {"D/.hidden", RandomContent(60, 6)},
      {"D/+,;=[].txt", RandomContent(70, 7)}};
  for (const auto& [type, entry] :
       {std::pair{VolumeType::kFat12, kFat12}, std::pair{VolumeType::kFat16, kFat},
        std::pair{VolumeType::kFat32, kFat32}}) {
    const Path disk = NewDisk((entry.start + entry.size) * kSector + kMiB, {{entry, type, tree}});
    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_TRUE(Succeeded(list)) << list.out;
    EXPECT_THAT(list.out, testing::Not(HasSubstr("    Файл или папка"))) << list.out;
    EXPECT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
    const Path target = NewDisk((entry.start + entry.size) * kSector + kMiB, {{entry, type, {}}});
    EXPECT_TRUE(Succeeded(RestoreFiles(target)));
    const FileTree below = Under("Drive(D)", tree);
    EXPECT_TRUE(PartitionHolds(target, entry, type, below));
    EXPECT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/false)));
  }
}

// DOCS's first cluster, which its entry names, is marked free in the table: every road on files
// keeps its file and names the folder with the cluster, where they kept it without a word. fsck.fat
// keeps C.BIN's bytes only as a chain of no name, so the runs keep more.
TEST_F(DamagedFat, AFolderWhoseFirstClusterIsMarkedFreeKeepsItsEntriesAndIsNamed) {
  const ScratchDir folder;
  const auto [tree, disk, volume] = NewSomeFilesDisk(folder);
  const uint32_t first = ClustersOf(volume, "DOCS").front();
  SetFatEntry(volume, VolumeType::kFat16, first, 0);
  ReplacePartition(disk, kFat, volume);
  const std::string named = "'D:\\DOCS\\[список кластеров]'.";
  const std::string reason =
      "Первый кластер папки, " + std::to_string(first) +
      ", свободен в таблице FAT. Папка прочитана по этому кластеру, записи в нем сохранены.";

  ExpectFileRoadsName(disk, "Файл или папка будут взяты до места повреждения: ", kCut, named,
                      reason, tree);

  // The image, whose scan takes a folder's entry that names a free cluster for damage, goes sector
  // by sector naming the folder; the files out of it are kept and named as above.
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: Папка повреждена: папка '\\DOCS' (0x7000E)\n"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  const CommandResult restored = ExpectArchiveHolds(tree, 1);
  EXPECT_THAT(restored.err,
              HasSubstr(kCut.restored + "'D:\\Drive(D)\\DOCS\\[список кластеров]'.\n" + reason))
      << restored.err;

  // The checker leaves DOCS no entry of its own: C.BIN's bytes come back in a file it names. Its
  // first pass leaves DOCS leading to the root, which its second deletes.
  RunCommand({"fsck.fat", "-a", volume});
  RunCommand({"fsck.fat", "-a", volume});
  const FileTree checked = ExtractTree(volume, VolumeType::kFat16);
  EXPECT_FALSE(checked.contains("DOCS/C.BIN"));
  EXPECT_TRUE(std::ranges::any_of(checked, [&](const auto& file) {
    return file.first.starts_with("FSCK") && file.second.size() >= tree.at("DOCS/C.BIN").size() &&
           std::equal(tree.at("DOCS/C.BIN").begin(), tree.at("DOCS/C.BIN").end(),
                      file.second.begin());
  }));
}

// The names that `fsck.fat -n -l` checks on `volume`, as paths below its root.
std::set<std::string> FilesTheCheckerChecks(const Path& volume) {
  const CommandResult checked = RunCommand({"fsck.fat", "-n", "-l", volume});
  std::set<std::string> names;
  const std::regex line("\nChecking file /([^\n]+)");
  for (auto at = std::sregex_iterator(checked.out.begin(), checked.out.end(), line);
       at != std::sregex_iterator(); ++at) {
    names.insert((*at)[1]);
  }
  return names;
}

// The third entry after D's dot entries begins with the end mark, and D's 37 entries behind it
// stand as written. fsck.fat checks those too, and so every road keeps them and names them once;
// the file whose name the mark took is lost as the checker loses it. Each
// road names nothing where the mark stands in a folder of zeros behind it: that is every sound
// volume, as every other test shows.
TEST_F(DamagedFat, EntriesBehindAnEndMarkAreKeptAsTheCheckerKeepsThem) {
  const ScratchDir folder;
  const auto [disk, volume, layout, clusters] = NewFolderOf40Disk(folder);
  const uint64_t entry = layout.Cluster(clusters[0]) * kSector + 4 * 32;
  const Bytes stored = ReadFileRange(volume, entry, 11);
  const std::string base(stored.begin(), stored.begin() + 8);
  const std::string lost =
      "D/" + base.substr(0, base.find(' ')) + "." + std::string(stored.begin() + 8, stored.end());
  WriteFileRange(volume, entry, Bytes{0});
  ReplacePartition(disk, kFat, volume);
  FileTree kept = FolderOf40();
  ASSERT_EQ(kept.erase(lost), 1u) << lost;
  std::set<std::string> checked;
  for (const auto& [name, content] : kept) checked.insert(name);
  checked.insert("D");
  EXPECT_EQ(FilesTheCheckerChecks(volume), checked);
  // The lost file's chain is kept as the checker saves it.
  const FileTree found = FoundChainsOnDisk(disk);
  ASSERT_EQ(found.size(), 1u);
  kept.merge(FileTree(found));
  const std::string named = "'D:\\D\\[записи за концом папки]'.";
  const std::string reason =
      "В папке за отметкой конца списка ее записей стоят еще записи, файлов и папок: 37. Они "
      "сохранены, как и записи до нее.";

  ExpectFileRoadsName(disk, "Файл или папка будут взяты целиком: ", kWhole, named, reason, kept);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(kImaged +
                                   "папка '\\D': за отметкой конца списка записей папки стоят "
                                   "еще записи, файлов и папок: 37, и они сохранены, как и записи "
                                   "до нее; " +
                                   FoundChainsImaged(found.size())))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  ExpectImageGivesBack(disk, 24 * kMiB, kFat);
  const CommandResult restored = ExpectArchiveHolds(kept, 1);
  EXPECT_THAT(restored.err, HasSubstr(kWhole.restored +
                                      "'D:\\Drive(D)\\D\\[записи за концом папки]'.\n" + reason))
      << restored.err;
}

// A cluster of D's three, its first or its second, is zeros, and its third holds entries: the
// zeros are no end of the folder but its entries lost. Every road on files keeps the entries of D's
// other clusters and names the cluster of zeros alone as a part of D lost, ending with 1. The image
// keeps D as read, by its used clusters, naming a first cluster without the dots, and gives the
// volume back as it was.
struct ZeroedFolderCluster {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  size_t zeroed;  // Of D's clusters.
};

class ZeroedFolderClusters : public DamagedFat,
                             public testing::WithParamInterface<ZeroedFolderCluster> {};

INSTANTIATE_TEST_SUITE_P(
    , ZeroedFolderClusters,
    testing::Values(ZeroedFolderCluster{"Fat12First", VolumeType::kFat12, kFat12, 0},
                    ZeroedFolderCluster{"Fat16First", VolumeType::kFat16, kFat, 0},
                    ZeroedFolderCluster{"Fat32First", VolumeType::kFat32, kFat32, 0},
                    ZeroedFolderCluster{"Fat12Second", VolumeType::kFat12, kFat12, 1},
                    ZeroedFolderCluster{"Fat16Second", VolumeType::kFat16, kFat, 1},
                    ZeroedFolderCluster{"Fat32Second", VolumeType::kFat32, kFat32, 1}),
    [](const auto& info) { return info.param.name; });

// A restore that writes the volume anew at another size names the folder of found files that it
// made and the chains that it holds there, once, and ends 1, as a restore of files does.
void ExpectFoundChainsWritten(const CommandResult& restored, uint64_t chains) {
  EXPECT_EQ(restored.status, 1) << restored.err;
  const std::string line =
      "Восстановлены потерянные файлы и папки, найденные по служебным записям тома: "
      "'D:\\[найденные файлы и папки]'. Это цепочки кластеров, которые таблица FAT считала "
      "занятыми, но которых не называл ни один файл или папка тома: том записан заново в другом "
      "размере и хранит их в этой папке файлами FSCKnnnn.REC; таких цепочек: " +
      std::to_string(chains) + ".\n";
  EXPECT_THAT(restored.err, HasSubstr(line)) << restored.err;
  EXPECT_EQ(restored.err.find(line), restored.err.rfind(line)) << restored.err;
  EXPECT_THAT(restored.err,
              testing::EndsWith("\nВыполнено, но на томах по служебным записям найдены потерянные "
                                "файлы и папки (см. выше): проверьте эти тома.\n"));
}

void DamagedFat::ExpectGrownRestoreKeeps(const PartitionEntry& entry, VolumeType volume,
                                         const FileTree& kept, uint64_t chains,
                                         const Path& folder) {
  constexpr uint64_t kCylinder = 16065;
  const uint64_t size = (entry.size / kCylinder + 2) * kCylinder;
  const Path larger = NewBlankDisk((size + 2 * kCylinder) * kSector);
  const CommandResult restored =
      Restore(larger, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)});
  if (chains != 0) {
    ExpectFoundChainsWritten(restored, chains);
  } else {
    EXPECT_THAT(restored.err, testing::Not(HasSubstr("найденные файлы и папки"))) << restored.err;
  }
  const Path grown = folder / "grown";
  ExtractPartition(larger, DataPartitions(larger).at(0), grown);
  EXPECT_TRUE(VolumeIsClean(grown, volume));
  EXPECT_EQ(ExtractTree(grown, volume), kept);
}

TEST_P(ZeroedFolderClusters, LoseTheirOwnEntriesAloneAndAreNamed) {
  const ZeroedFolderCluster& row = GetParam();
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, FolderOf40(), {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, row.entry, volume);
  const FatLayout layout = ReadFatLayout(volume);
  const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
  ASSERT_EQ(clusters.size(), 3u);
  const uint32_t zeroed = clusters[row.zeroed];
  FileTree kept = FolderOf40();
  EraseFilesOfCluster(kept, volume, layout, zeroed);
  ASSERT_EQ(kept.size(), 41u - (row.zeroed == 0 ? 14 : 16));
  WriteFileRange(volume, layout.Cluster(zeroed) * kSector, Bytes(kSector));
  ReplacePartition(disk, row.entry, volume);
  // The chains of the files whose entries the cluster held are kept as the checker saves them.
  const FileTree found = FoundChainsOnDisk(disk, row.entry);
  ASSERT_EQ(found.size(), row.zeroed == 0 ? 14u : 16u);
  kept.merge(FileTree(found));
  const std::string named = "'D:\\D\\[блок " + std::to_string(row.zeroed + 1) + " из 3]'.";
  const std::string reason = "Кластер " + std::to_string(zeroed) + " папки (блок " +
                             std::to_string(row.zeroed + 1) +
                             " из 3) содержит одни нули, а за ним стоят еще записи папки: записи, "
                             "что стояли в этом кластере, потеряны, записи остальных блоков "
                             "сохранены.";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n    Часть папки будет пропущена: " + named + " " + reason))
      << list.out;
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось прочитать часть папки: " + named + "\n" + reason))
      << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("Не удалось скопировать"))) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                           "записи в них пропущены.\n"));
  ExpectArchiveHolds(kept, 1);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  if (row.zeroed == 0) {
    EXPECT_THAT(image.err,
                HasSubstr(kImaged + "папка '\\D': первый кластер папки, " + std::to_string(zeroed) +
                          ", не начинается с записей '.' и '..', которыми начинается "
                          "папка: образ хранит его таким, как прочитан, а записи "
                          "остальных 2 ее блоков сохранены"))
        << image.err;
  }
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  ASSERT_NO_FATAL_FAILURE(ExpectImageGivesBack(disk, disk_size, row.entry));
  if (row.zeroed == 0) {
    // Onto a larger partition the tree is copied, D opened by dots of its own: the volume is
    // clean, with every file whose entry was read, and the chains that no entry reaches under the
    // folder of found files, as the file roads keep them.
    ExpectGrownRestoreKeeps(row.entry, row.volume, kept, 14, folder.path());
  }
  const CommandResult restored = ExpectArchiveHolds(kept, 1);
  EXPECT_THAT(restored.err,
              HasSubstr("Не удалось восстановить часть папки: 'D:\\Drive(D)\\D\\[блок " +
                        std::to_string(row.zeroed + 1) + " из 3]'.\n" + reason))
      << restored.err;
}

// A root whose first sector its 16 entries fill, one of them marked deleted while its chain stays
// taken: a copy onto a larger partition adds the folder of found files, whose entries take the root
// into a second sector, and holds the chain there as the checker saves it.
struct FullRootSector {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
};

class FoundChainsBeyondTheRootsSector : public DamagedFat,
                                        public testing::WithParamInterface<FullRootSector> {};

INSTANTIATE_TEST_SUITE_P(, FoundChainsBeyondTheRootsSector,
                         testing::Values(FullRootSector{"Fat16", VolumeType::kFat16, kFat},
                                         FullRootSector{"Fat32", VolumeType::kFat32, kFat32}),
                         [](const auto& info) { return info.param.name; });

TEST_P(FoundChainsBeyondTheRootsSector, AreKeptByAResize) {
  const FullRootSector& row = GetParam();
  const ScratchDir folder;
  FileTree tree;
  for (int index = 10; index < 26; ++index) {
    tree["F" + std::to_string(index) + ".BIN"] = RandomContent(700 + 37 * index, index);
  }
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, row.entry, volume);
  const Bytes bytes = ReadFile(volume);
  const std::string_view name = "F10     BIN";
  const auto entry = std::ranges::search(bytes, name);
  ASSERT_FALSE(entry.empty());
  WriteFileRange(volume, entry.begin() - bytes.begin(), Bytes{0xE5});
  ReplacePartition(disk, row.entry, volume);
  FileTree kept = tree;
  kept.erase("F10.BIN");
  const FileTree found = FoundChainsOnDisk(disk, row.entry);
  ASSERT_EQ(found.size(), 1u);
  kept.merge(FileTree(found));

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(kImaged + FoundChainsImaged(1)));
  ExpectGrownRestoreKeeps(row.entry, row.volume, kept, 1, folder.path());
}

// The last cluster that a file of `tree` holds on `volume`.
uint32_t LastClusterOf(const Path& volume, const FileTree& tree) {
  uint32_t last = 0;
  for (const auto& [path, content] : tree) last = std::max(last, ClustersOf(volume, path).back());
  return last;
}

// A free cluster behind the files whose entry is set, as a stray write leaves it: to an end mark,
// to another free cluster, or into the middle of a file's chain. The checker saves it as a chain
// that no entry reaches; every road on files keeps it so, and the image, which keeps its cluster,
// names it as they do and ends with 1, as does its restore at the volume's own size.
enum class StrayLink { kEndMark, kFree, kIntoAFile };
struct StrayCluster {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  StrayLink link;
};

class StrayClusters : public DamagedFat, public testing::WithParamInterface<StrayCluster> {};

INSTANTIATE_TEST_SUITE_P(
    , StrayClusters,
    testing::Values(StrayCluster{"Fat12EndMark", VolumeType::kFat12, kFat12, StrayLink::kEndMark},
                    StrayCluster{"Fat16Free", VolumeType::kFat16, kFat, StrayLink::kFree},
                    StrayCluster{"Fat16IntoAFile", VolumeType::kFat16, kFat, StrayLink::kIntoAFile},
                    StrayCluster{"Fat32IntoAFile", VolumeType::kFat32, kFat32,
                                 StrayLink::kIntoAFile}),
    [](const auto& info) { return info.param.name; });

TEST_P(StrayClusters, AreNamedByTheImageAsByTheFileRoads) {
  const StrayCluster& row = GetParam();
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const auto [tree, disk, volume] = NewSomeFilesDisk(folder, row.entry, row.volume, disk_size);
  const std::vector<uint32_t> a = ClustersOf(volume, "A.BIN");
  const uint32_t last = LastClusterOf(volume, tree);
  const uint32_t stray = last + 20;
  SetFatEntry(volume, row.volume, stray,
              row.link == StrayLink::kEndMark ? EndMarkOf(row.volume)
              : row.link == StrayLink::kFree  ? stray + 7
                                              : a.at(3));
  ReplacePartition(disk, row.entry, volume);
  ASSERT_EQ(FoundChainsOnDisk(disk, row.entry).size(), 1u);

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("ни один файл или папка тома: 1;")) << files.err;
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(kImaged + FoundChainsImaged(1))) << image.err;
  ExpectImageNamesTheFoundChainsOfFiles(files.err, image.err);
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  // Restored at its own size, the volume holds the chain as its table did, which the restore names:
  // the checker saves the same file from it.
  const Path whole = NewBlankDisk(disk_size);
  ASSERT_TRUE(RestoresAsStored(whole));
  EXPECT_EQ(FoundChainsOnDisk(whole, row.entry), FoundChainsOnDisk(disk, row.entry));
}

// Clusters behind the files that link only among themselves in a ring, which no entry reaches, on a
// volume that is only read: every road keeps each ring as the checker saves it on a copy, broken at
// its lowest cluster, under the folder of found files, names the chains found and ends with 1; the
// found file ends where the ring was broken, with no note of a cut or a loop. So does a chain that
// leads into a ring, all of which it holds. The restore at the volume's own size carries the rings
// as the table held them, and one at another size writes them as the checker's files.
struct LostRing {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  // From a cluster to the next, counted from 20 behind the files' last.
  std::vector<std::pair<uint32_t, uint32_t>> links;
  size_t saved;  // Files that the checker makes of them.
};

void PrintTo(const LostRing& row, std::ostream* out) { *out << row.name; }

class LostRings : public DamagedFat, public testing::WithParamInterface<LostRing> {};

const std::vector<std::pair<uint32_t, uint32_t>> kScrambledRing = {
    {3, 1}, {1, 4}, {4, 0}, {0, 2}, {2, 3}};

INSTANTIATE_TEST_SUITE_P(
    , LostRings,
    testing::Values(LostRing{"Fat12Ring", VolumeType::kFat12, kFat12, kScrambledRing, 1},
                    LostRing{"Fat16Ring", VolumeType::kFat16, kFat, kScrambledRing, 1},
                    LostRing{"Fat32Ring", VolumeType::kFat32, kFat32, kScrambledRing, 1},
                    LostRing{"Fat16ClusterLinkedToItself", VolumeType::kFat16, kFat, {{7, 7}}, 1},
                    LostRing{"Fat32TwoRings",
                             VolumeType::kFat32,
                             kFat32,
                             {{0, 1}, {1, 2}, {2, 0}, {10, 11}, {11, 10}},
                             2},
                    LostRing{"Fat16ChainIntoARing",
                             VolumeType::kFat16,
                             kFat,
                             {{20, 21}, {21, 2}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}},
                             1}),
    [](const auto& info) { return info.param.name; });

TEST_P(LostRings, AreKeptByEveryRoadAsTheCheckerSavesThem) {
  const LostRing& row = GetParam();
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const auto [tree, disk, volume] = NewSomeFilesDisk(folder, row.entry, row.volume, disk_size);
  const FatLayout layout = ReadFatLayout(volume);
  const uint32_t base = LastClusterOf(volume, tree) + 20;
  for (const auto& [from, to] : row.links) {
    WriteFileRange(volume, layout.Cluster(base + from) * kSector,
                   RandomContent(layout.cluster_sectors * kSector, base + from));
    SetFatEntry(volume, row.volume, base + from, base + to);
  }
  ReplacePartition(disk, row.entry, volume);
  const FileTree found = FoundChainsOnDisk(disk, row.entry);
  ASSERT_EQ(found.size(), row.saved);
  FileTree kept = tree;
  kept.merge(FileTree(found));
  const std::string counted = "ни один файл или папка тома: " + std::to_string(row.saved) + ";";
  const auto expect_no_cut = [](const std::string& said) {
    EXPECT_THAT(said, testing::Not(HasSubstr("[конец файла"))) << said;
    EXPECT_THAT(said, testing::Not(HasSubstr("до места повреждения"))) << said;
  };

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr(counted)) << list.out;
  EXPECT_EQ(list.err, kFoundCounted);
  expect_no_cut(list.out);

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(counted)) << files.err;
  expect_no_cut(files.err);
  expect_no_cut(ExpectArchiveHolds(kept, 1).err);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(kImaged + FoundChainsImaged(row.saved))) << image.err;
  ExpectImageNamesTheFoundChainsOfFiles(files.err, image.err);
  ASSERT_TRUE(Succeeded(Check()));
  expect_no_cut(ExpectArchiveHolds(kept, 1).err);
  const Path whole = NewBlankDisk(disk_size);
  ASSERT_TRUE(RestoresAsStored(whole));
  EXPECT_EQ(FoundChainsOnDisk(whole, row.entry), found);
  ExpectGrownRestoreKeeps(row.entry, row.volume, kept, row.saved, folder.path());
}

// More chains that no entry reaches than a copy of another size keeps, as many as the file roads
// offer: the restore at another size keeps the first of them and names how many it left, whose
// clusters it leaves free, and the volume that it writes is clean.
TEST_F(DamagedFat, FoundChainsBeyondWhatAResizeKeepsAreNamedByIt) {
  const ScratchDir folder;
  const uint64_t disk_size = (kFat.start + kFat.size) * kSector + kMiB;
  const Path disk = NewDisk(
      disk_size, {{kFat, VolumeType::kFat16, {{"A.TXT", RandomContent(900, 1)}}, {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, kFat, volume);
  const FatLayout layout = ReadFatLayout(volume);
  constexpr uint32_t kChains = 10'003;
  constexpr uint32_t kFirst = 100;  // Clusters of one sector each, as FAT16 numbers them.
  const Bytes ends(kChains * 2, 0xFF);
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    WriteFileRange(volume, layout.Table(copy) * kSector + kFirst * 2, ends);
  }
  ReplacePartition(disk, kFat, volume);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  constexpr uint64_t kCylinder = 16065;
  const uint64_t size = (kFat.size / kCylinder + 2) * kCylinder;
  const Path larger = NewBlankDisk((size + 2 * kCylinder) * kSector);
  const CommandResult restored =
      Restore(larger, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)});
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.err,
              HasSubstr("'D:\\[найденные файлы и папки]'. Это цепочки кластеров, которые таблица "
                        "FAT считала занятыми, но которых не называл ни один файл или папка тома: "
                        "том записан заново в другом размере и хранит в этой папке файлами "
                        "FSCKnnnn.REC первые 10000, а еще 3 пропущены, и их кластеры на нем "
                        "свободны.\n"))
      << restored.err;
  const Path grown = folder / "grown";
  ExtractPartition(larger, DataPartitions(larger).at(0), grown);
  EXPECT_TRUE(VolumeIsClean(grown, VolumeType::kFat16));
}

// A sector of a folder fails to read: D's second cluster, or the root's first sector, which holds
// every entry of the root. Once the run has passed it over (the script skips every sector of a
// source that fails), its entries are lost to it as zeros there would lose them: every road keeps
// the entries of the folder's other sectors and, under the root's folder of found files, the chains
// of the entries lost, byte for byte as fsck.fat -a saves them on a copy with zeros there. The
// sector is read a bounded number of times on each road, as often as where nothing was found.
struct FailingFolderSector {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  bool root;  // The root's first sector, else D's second cluster.
};

class FailingFolderSectors : public DamagedFat,
                             public testing::WithParamInterface<FailingFolderSector> {};

INSTANTIATE_TEST_SUITE_P(
    , FailingFolderSectors,
    testing::Values(FailingFolderSector{"Fat12Folder", VolumeType::kFat12, kFat12, false},
                    FailingFolderSector{"Fat16Folder", VolumeType::kFat16, kFat, false},
                    FailingFolderSector{"Fat32Folder", VolumeType::kFat32, kFat32, false},
                    FailingFolderSector{"Fat16Root", VolumeType::kFat16, kFat, true},
                    FailingFolderSector{"Fat32Root", VolumeType::kFat32, kFat32, true}),
    [](const auto& info) { return info.param.name; });

TEST_P(FailingFolderSectors, LoseTheirOwnEntriesAndTheirChainsAreFound) {
  const FailingFolderSector& row = GetParam();
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, FolderOf40(), {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, row.entry, volume);
  const FatLayout layout = ReadFatLayout(volume);
  FileTree kept = FolderOf40();
  uint64_t failing_sector = 0;  // Of the volume.
  if (row.root) {
    failing_sector = layout.root_cluster != 0 ? layout.Cluster(layout.root_cluster) : layout.Root();
    kept.clear();
  } else {
    const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
    ASSERT_EQ(clusters.size(), 3u);
    failing_sector = layout.Cluster(clusters[1]);
    EraseFilesOfCluster(kept, volume, layout, clusters[1]);
    ASSERT_EQ(kept.size(), 41u - 16);
  }
  // What the checker keeps where zeros stand in the sector.
  WriteFileRange(volume, failing_sector * kSector, Bytes(kSector));
  const Path zeroed = NewDisk(disk_size, {});
  std::filesystem::copy_file(disk, zeroed, std::filesystem::copy_options::overwrite_existing);
  ReplacePartition(zeroed, row.entry, volume);
  const FileTree found = FoundChainsOnDisk(zeroed, row.entry);
  ASSERT_EQ(found.size(), row.root ? 42u : 16u);
  kept.merge(FileTree(found));
  const uint64_t bad = row.entry.start + failing_sector;
  const Path failing = NewFile(disk.string() + " " + std::to_string(bad) + " 1\n");
  const std::string reads = (folder / "reads.log").string();
  const ScopedEnvironment failing_sectors(
      {{"STELVARIN_FAILING_SECTORS", failing.string()}, {"STELVARIN_FAILED_READS", reads}});
  // The failed reads of the sector that the disk logged since the last look.
  const auto reads_of_bad = [&] {
    size_t read = 0;
    if (!std::filesystem::exists(reads)) return read;
    const Bytes log = ReadFile(reads);
    std::istringstream lines(std::string(log.begin(), log.end()));
    std::string path;
    uint64_t first = 0;
    uint64_t count = 0;
    while (lines >> path >> first >> count) read += first <= bad && bad < first + count ? 1 : 0;
    std::filesystem::remove(reads);
    return read;
  };
  const std::string found_line =
      "Найдены цепочки кластеров, которые таблица FAT считает "
      "занятыми, но которых не называет ни один файл или папка тома: " +
      std::to_string(found.size()) + ";";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n    Будут взяты потерянные файлы и папки, найденные по "
                                  "служебным записям тома: 'D:\\[найденные файлы и папки]"))
      << list.out;
  EXPECT_LE(reads_of_bad(), 10u);
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(found_line)) << files.err;
  EXPECT_LE(reads_of_bad(), 6u);
  ExpectArchiveHolds(kept, 1);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_LE(reads_of_bad(), 16u);
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  const CommandResult restored = ExpectArchiveHolds(kept, 1);
  EXPECT_THAT(restored.err, HasSubstr(found_line)) << restored.err;
}

// The fixed root's last sector fails, and every entry of the root stands in its first sector:
// fsck.fat finds the volume clean with zeros there. Every road keeps every file, names that block
// of the root as one it could not read, whose entries behind the end mark are not known, and ends
// with 1; the image keeps the volume by its used clusters, the sector as zeros, and gives it back
// so.
struct FailingRootEnd {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
};
class FailingRootEnds : public DamagedFat, public testing::WithParamInterface<FailingRootEnd> {};

TEST_P(FailingRootEnds, CostNoFileAndAreNamed) {
  const FailingRootEnd& row = GetParam();
  const FileTree tree = SomeFiles();
  const ScratchDir folder;
  const uint64_t disk_size = (row.entry.start + row.entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{row.entry, row.volume, tree, {"-s", "1"}}});
  const Path volume = folder / "volume";
  ExtractPartition(disk, row.entry, volume);
  const FatLayout layout = ReadFatLayout(volume);
  const uint64_t last = layout.Root() + layout.RootSectors() - 1;
  WriteFileRange(volume, last * kSector, Bytes(kSector));
  EXPECT_TRUE(VolumeIsClean(volume, row.volume));
  const uint64_t bad = row.entry.start + last;
  const Path failing = NewFile(disk.string() + " " + std::to_string(bad) + " 1\n");
  const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const std::string block = "[блок " + std::to_string(layout.RootSectors()) + " из " +
                            std::to_string(layout.RootSectors()) + "]'.";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\n    Часть папки будет пропущена: 'D:\\" + block)) << list.out;
  EXPECT_THAT(list.out, testing::Not(HasSubstr("посекторно"))) << list.out;

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось прочитать часть папки: 'D:\\" + block)) << files.err;
  ExpectArchiveHolds(tree, 1);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, HasSubstr("\n  'D:\\" + block.substr(0, block.size() - 1) +
                                   " Сведения об этом хранятся в секторе, который не удалось "
                                   "прочитать: в архиве они заменены нулями.\n"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  {
    const ScratchDir restored;
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(disk_size, row.entry, restored / "volume"));
    EXPECT_TRUE(ReadFileRange(restored / "volume", last * kSector, kSector) == Bytes(kSector));
    EXPECT_TRUE(VolumeIsClean(restored / "volume", row.volume));
    EXPECT_EQ(ExtractTree(restored / "volume", row.volume), tree);
  }
  const CommandResult out_of_image = ExpectArchiveHolds(tree, 1);
  EXPECT_THAT(out_of_image.err,
              HasSubstr("Не удалось восстановить часть папки: 'D:\\Drive(D)\\" + block))
      << out_of_image.err;
}

// A sector of the table that fails in both copies and that no chain enters costs no file: the
// backup of files ends with the disk's fault and says that nothing chosen was lost, as the list
// that its question promised.
TEST_F(DamagedFat, ATableSectorThatNoChainEntersCostsNoFileAndIsSaidSo) {
  const FileTree tree = SomeFiles();
  const Path disk = NewDisk((kFat12.start + kFat12.size) * kSector + kMiB,
                            {{kFat12, VolumeType::kFat12, tree, {"-s", "1"}}});
  const FatLayout layout = ReadFatLayout(disk, kFat12.start);
  std::string sectors;
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    sectors += disk.string() + " " + std::to_string(layout.Table(copy) + 1) + " 1\n";
  }
  const ScopedEnvironment failing({{"STELVARIN_FAILING_SECTORS", NewFile(sectors).string()}});
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, testing::MatchesRegex("(.|\n)*\nВыполнено, но не удалось прочитать "
                                               "секторов: [12]; из выбранного из-за них ничего не "
                                               "потеряно.\n"))
      << files.err;
  ExpectArchiveHolds(tree);
}

INSTANTIATE_TEST_SUITE_P(, FailingRootEnds,
                         testing::Values(FailingRootEnd{"Fat12", VolumeType::kFat12, kFat12},
                                         FailingRootEnd{"Fat16", VolumeType::kFat16, kFat}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second copy of the table marks A.BIN's third cluster free. fsck.fat reads the first copy,
// in which every file is whole, names the difference and repairs the second by the first; the
// image names it and gives the volume back so, and every road on files keeps what the first copy
// gives, saying nothing.
TEST_F(DamagedFat, MirroredCopiesOfTheTableThatDifferAreNamedByTheImage) {
  const ScratchDir folder;
  const auto [tree, disk, volume] = NewSomeFilesDisk(folder);
  const FatLayout layout = ReadFatLayout(volume);
  const uint32_t cluster = ClustersOf(volume, "A.BIN")[2];
  const Bytes sound = ReadFileRange(volume, 0, kFat.size * kSector);
  WriteFileRange(volume, layout.Table(1) * kSector + cluster * 2, Bytes{0, 0});
  ReplacePartition(disk, kFat, volume);
  EXPECT_THAT(CheckerFindings(volume), HasSubstr("FATs differ but appear to be intact.\n  Using "
                                                 "first FAT."));

  EXPECT_TRUE(Succeeded(Launch({"--disk-ro", disk, "list"})));
  ASSERT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
  ExpectArchiveHolds(tree);

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr(kImaged +
                        "копии таблицы FAT различаются, впервые в записи "
                        "кластера " +
                        std::to_string(cluster) +
                        ": том прочитан по копии, которая начинается в секторе тома " +
                        std::to_string(layout.Table()) +
                        ", и при восстановлении она встанет и на место копии в секторе тома " +
                        std::to_string(layout.Table(1)) + ".\n"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  // The volume comes back as the checker repairs it: the second copy as the first.
  const Path target = NewBlankDisk(24 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(target)));
  EXPECT_TRUE(ReadFileRange(target, kFat.start * kSector, kFat.size * kSector) == sound);
  ExpectArchiveHolds(tree);
}

// A FAT32 boot sector that cannot be read is read by its copy too, and the image of the volume then
// keeps its files: none is lost but the sector, which the run names. So it is whatever the
// partition's type says, as one of a Linux partition, whose kinds of file system would ask about
// the sector and give up.
struct UnreadableBootSector {
  const char* name;
  uint8_t type;
  const char* listed;  // Beside the volume's letter.
};
class UnreadableBootSectors : public DamagedFat,
                              public testing::WithParamInterface<UnreadableBootSector> {};

TEST_P(UnreadableBootSectors, AreReadByTheCopy) {
  const FileTree tree = SomeFiles();
  const PartitionEntry entry = {kFat32.start, kFat32.size, GetParam().type};
  const uint64_t disk_size = (entry.start + entry.size) * kSector + kMiB;
  const Path disk = NewDisk(disk_size, {{entry, VolumeType::kFat32, tree, {"-s", "1"}}});
  const Path failing = NewFile(disk.string() + " " + std::to_string(entry.start) + " 1\n");
  const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const std::string& named = kBootCopyNamed;
  // A command and how often its reads met the sector: each kind, driver and step that reads the
  // volume's start finds it failed earlier in the run, unread, where each read it anew.
  const Path reads = scratch_ / "boot-reads.log";
  const auto counted = [&](const std::function<CommandResult()>& command) {
    std::filesystem::remove(reads);
    const ScopedEnvironment logged({{"STELVARIN_FAILED_READS", reads.string()}});
    const CommandResult result = command();
    const auto met = std::filesystem::exists(reads) ? std::ranges::count(ReadFile(reads), '\n') : 0;
    return std::pair{result, met};
  };

  const auto [list, list_reads] = counted([&] { return Launch({"--disk-ro", disk, "list"}); });
  EXPECT_LE(list_reads, 2);
  EXPECT_THAT(
      list.out,
      HasSubstr(std::string("D:  ") + GetParam().listed +
                " (загрузочный сектор не читается или поврежден, том прочитан по его копии),"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("\n    Том будет прочитан по копии потерянной записи: 'D:\\" +
                                  std::string(named).replace(named.find('\n'), 1, " ")))
      << list.out;
  EXPECT_EQ(list.status, 1) << list.err;

  const auto [files, files_reads] = counted([&] { return BackUpAnew(disk, /*of_files=*/true); });
  EXPECT_LE(files_reads, 2);
  EXPECT_EQ(files.status, 1) << files.err;
  // It asks about the sector as the image does, and that question stands for the place, which is
  // named at the end with how the volume was read.
  EXPECT_TRUE(
      files.err.starts_with("Не удалось считать данные с диска.\nОшибка при чтении сектора "
                            "2\u00A0048 на диске 2\nСектор не прочитан: том будет "
                            "прочитан без него.\n"))
      << files.err;
  EXPECT_EQ(Occurrences(files.err, "Ошибка при чтении сектора"), 1u) << files.err;
  EXPECT_THAT(files.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\" +
                                   std::string(named).replace(named.find('\n'), 1, " ") + "; "))
      << files.err;
  EXPECT_THAT(files.err, testing::Not(HasSubstr("пропущено файлов"))) << files.err;
  ExpectArchiveHolds(tree, 1);

  const auto [image, image_reads] = counted([&] { return BackUpAnew(disk, /*of_files=*/false); });
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно")));
  // The sector is met by the first look at the volume's start, whole and alone, and again by each
  // step of the run that reads the volume, once.
  EXPECT_LE(image_reads, 5);
  // The list of zeros names the sector as the boot sector's own.
  EXPECT_THAT(image.err, HasSubstr("\n  том 'D:': 2\u00A0048 на диске 2 — 'D:\\[загрузочный "
                                   "сектор]': не данные файлов; том прочитан по копии этих "
                                   "сведений\n"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("не выяснено")));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  // The whole restore gives back zeros for the sector, which fsck.fat reads past once the copy is
  // put back, keeping every file.
  ASSERT_TRUE(Succeeded(Check()));
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(disk_size, entry, volume));
    EXPECT_TRUE(ReadFileRange(volume, 0, kSector) == Bytes(kSector));
    BootSectorFromItsCopy(volume);
    RunCommand({"fsck.fat", "-a", volume});
    EXPECT_EQ(ExtractTree(volume, VolumeType::kFat32), tree);
  }
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err,
              HasSubstr("Том прочитан по копии потерянной записи: 'D:\\Drive(D)\\" + named));
  const FileTree below = Under("Drive(D)", tree);
  EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
}

const UnreadableBootSector kUnreadableBootSectors[] = {
    {"InAFat32Partition", 0x0C, "FAT32 (LBA)"},
    {"InALinuxPartition", 0x83, "Файл. сист.: FAT32 Раздел: 0x83 (Linux native)"},
};
INSTANTIATE_TEST_SUITE_P(, UnreadableBootSectors, testing::ValuesIn(kUnreadableBootSectors),
                         [](const auto& info) { return std::string(info.param.name); });

struct TableSectorCase {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
};

// A FAT12, FAT16 or FAT32 volume of 112 items whose files lie one after another; the sector of its
// table that holds the entry of R100.BIN's first cluster fails in both copies.
class LostTableSector : public DamagedFat, public testing::WithParamInterface<TableSectorCase> {
 protected:
  static FileTree Tree() {
    FileTree tree;
    for (int index = 0; index < 4; ++index) {
      tree["DOCS/D" + std::to_string(index) + ".BIN"] = RandomContent(2000, 100 + index);
    }
    for (int index = 0; index < 111; ++index) {
      char name[16];
      std::snprintf(name, sizeof(name), "R%03d.BIN", index);
      tree[name] = RandomContent(1500 + 37 * index, index);
    }
    return tree;
  }

  LostTableSector() {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, entry_, volume);
    // The sectors of the table that hold the entry of a cluster: FAT12 gives each one and a half
    // bytes, so that some lie across two sectors.
    const auto sectors_of = [&](uint32_t cluster) {
      const uint64_t first = type_ == VolumeType::kFat12   ? uint64_t{cluster} * 3 / 2
                             : type_ == VolumeType::kFat16 ? uint64_t{cluster} * 2
                                                           : uint64_t{cluster} * 4;
      const uint64_t last = first + (type_ == VolumeType::kFat32 ? 3 : 1);
      return std::pair{first / kSector, last / kSector};
    };
    const uint64_t lost = sectors_of(ClustersOf(volume, "R100.BIN").front()).first;
    const auto through = [&](uint32_t cluster) {
      const auto [first, last] = sectors_of(cluster);
      return first == lost || last == lost;
    };
    const FatLayout layout = ReadFatLayout(volume);
    bad_sector_ = entry_.start + layout.Table() + lost;
    lost_in_table_ = lost;
    table_sectors_ = layout.table_sectors;
    failing_ = FailingInBothCopies(disk_, bad_sector_, table_sectors_);
    EXPECT_FALSE(std::ranges::any_of(ClustersOf(volume, "DOCS"), through));
    // A file keeps its clusters up to the first whose link the sector holds, that one too, as the
    // link before it (or its entry) names it; the rest of its chain is not known.
    const uint64_t cluster_bytes = uint64_t{layout.cluster_sectors} * kSector;
    for (const auto& [name, content] : tree_) {
      const std::vector<uint32_t> clusters = ClustersOf(volume, name);
      const auto at = std::ranges::find_if(clusters, through);
      if (at != clusters.begin() && at != clusters.end()) entered_later_.insert(name);
      const uint64_t held =
          at == clusters.end()
              ? content.size()
              : std::min<uint64_t>(content.size(), (at - clusters.begin() + 1) * cluster_bytes);
      if (held == content.size()) {
        kept_.emplace(name, content);
      } else {
        cut_.emplace(name, Bytes(content.begin(), content.begin() + static_cast<ptrdiff_t>(held)));
      }
    }
    // What fsck.fat keeps, repairing a copy whose sector reads as zeros in both copies of the
    // table: each file that it gives back is no longer than ours, and begins as ours does.
    for (const uint64_t sector : {bad_sector_, bad_sector_ + table_sectors_}) {
      WriteFileRange(volume, (sector - entry_.start) * kSector, Bytes(kSector));
    }
    RunCommand({"fsck.fat", "-a", volume});
    const FileTree repaired = ExtractTree(volume, type_);
    // The rest of the chains that the sector linked, which the runs keep as the checker saves them.
    found_ = FoundChainsOf(repaired);
    for (const auto& [name, content] : repaired) {
      if (!tree_.contains(name)) continue;
      const Bytes& ours = cut_.contains(name) ? cut_.at(name) : kept_.at(name);
      EXPECT_TRUE(content.size() <= ours.size() &&
                  std::equal(content.begin(), content.end(), ours.begin()))
          << name;
      if (content == tree_.at(name)) checker_kept_.emplace(name, content);
    }
  }

  // Every file that a road gives back: those whole, those cut before the sector, and the rest of
  // the chains that the sector linked.
  FileTree GivenBack() const {
    FileTree given = kept_;
    given.insert(cut_.begin(), cut_.end());
    given.insert(found_.begin(), found_.end());
    return given;
  }

  // What each road says of a file cut before the sector, after its place.
  std::string CutReason(const std::string& name) const {
    return LostReason() + ": список кластеров, который проходит через этот сектор, прерван. " +
           KeptBeforeLostSector(name, cut_.at(name).size(), tree_.at(name).size());
  }

  // The reads of the active copy's bad sector that failed, as the disk logged them.
  size_t ReadsOfBadSector() const {
    size_t reads = 0;
    if (!std::filesystem::exists(reads_)) return 0;
    const Bytes log = ReadFile(reads_);
    std::istringstream lines(std::string(log.begin(), log.end()));
    std::string path;
    uint64_t first = 0;
    uint64_t count = 0;
    while (lines >> path >> first >> count) {
      if (first <= bad_sector_ && bad_sector_ < first + count) ++reads;
    }
    return reads;
  }

  // What the runs say of a file whose chain enters the sector.
  std::string LostReason() const { return LostTableReason(bad_sector_ - entry_.start); }

  ScopedEnvironment Failing() const {
    return ScopedEnvironment(
        {{"STELVARIN_FAILING_SECTORS", failing_.string()}, {"STELVARIN_FAILED_READS", reads_}});
  }

  const VolumeType type_ = GetParam().volume;
  const PartitionEntry entry_ = GetParam().entry;
  const uint64_t disk_size_ = (entry_.start + entry_.size) * kSector + kMiB;
  const FileTree tree_ = Tree();
  const Path disk_ = NewDisk(disk_size_, {{entry_, type_, tree_, {"-s", "1"}}});
  uint64_t bad_sector_ = 0;
  // Its place in the table.
  uint64_t lost_in_table_ = 0;
  uint64_t table_sectors_ = 0;
  Path failing_;
  const std::string reads_ = (scratch_ / "reads.log").string();
  // The files that every road keeps whole, and those that it keeps cut, with the bytes kept.
  FileTree kept_;
  FileTree cut_;
  // The files that fsck.fat keeps whole, and the chains that it saves.
  FileTree checker_kept_;
  FileTree found_;
  // The files whose chains begin before the sector and enter it further on.
  std::set<std::string> entered_later_;
};

TEST_P(LostTableSector, CostsOnlyTheChainsThroughIt) {
  ASSERT_GE(cut_.size(), 3u);
  ASSERT_GE(kept_.size(), 80u);
  CommandResult backup;
  {
    const ScopedEnvironment failing = Failing();
    backup = RunScript(BackUpFilesOf("D:\\"), {"--disk-ro", disk_});
  }
  EXPECT_EQ(backup.status, 1) << backup.err;
  // Each file that the sector cuts is kept up to there, and named so once.
  for (const auto& [name, content] : cut_) {
    EXPECT_THAT(backup.err, HasSubstr("\nФайл или папка скопированы до места повреждения: "
                                      "'D:\\[конец файла " +
                                      name + "]'.\n" + CutReason(name) + " (0x4000D)\n"))
        << backup.err;
  }
  // At its question, and again in the run's list of what it kept so.
  EXPECT_EQ(Occurrences(backup.err, "скопированы до места повреждения"), 2 * cut_.size());
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("Не удалось скопировать"))) << backup.err;
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("(0x1003EB)"))) << backup.err;
  EXPECT_THAT(backup.err, testing::EndsWith(
                              "\nВыполнено, но файлов и папок, сохраненных с повреждениями: " +
                              std::to_string(cut_.size()) + " (см. выше): проверьте эти тома.\n"));
  // The run reads around the sector, and says nothing of a stop.
  EXPECT_THAT(backup.err, HasSubstr("\nСектор не прочитан: том будет прочитан без него."
                                    "\n"));
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("Выполнение остановлено"))) << backup.err;
  // Once for the whole window of the table and once alone, whatever the count of files.
  EXPECT_LE(ReadsOfBadSector(), 2u);
  EXPECT_GE(ReadsOfBadSector(), 1u);
  // The archive holds the files cut as they were kept, and its restore names each as the restore
  // out of the image does.
  const CommandResult restored = ExpectArchiveHolds(GivenBack(), 1);
  for (const auto& [name, content] : cut_) {
    EXPECT_THAT(restored.err, HasSubstr("\n  Файл или папка восстановлены до места повреждения: "
                                        "'D:\\[конец файла " +
                                        name + "]'. " + CutReason(name) + " (0x4000D)\n"))
        << restored.err;
  }
  EXPECT_THAT(restored.err,
              HasSubstr("\nСохранены до места повреждения: " + std::to_string(cut_.size()) + ".\n"))
      << restored.err;
}

// The image holds zeros in place of the sector in both copies, which it reads as unread: files
// restored out of it are the same, and named the same, as those of a backup of its files.
TEST_P(LostTableSector, OutOfItsImageCostsOnlyTheChainsThroughIt) {
  {
    const ScopedEnvironment failing = Failing();
    const CommandResult image = BackUpAnew(disk_, /*of_files=*/false);
    ASSERT_EQ(image.status, 1) << image.err;
  }
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  for (const auto& [name, content] : cut_) {
    EXPECT_THAT(restore.err, HasSubstr("Файл или папка восстановлены до места повреждения: "
                                       "'D:\\Drive(D)\\[конец файла " +
                                       name + "]'.\n" + CutReason(name) + " (0x4000D)\n"))
        << restore.err;
  }
  EXPECT_THAT(restore.err, testing::Not(HasSubstr("Не удалось восстановить"))) << restore.err;
  EXPECT_THAT(restore.err,
              HasSubstr("\nСохранены до места повреждения: " + std::to_string(cut_.size()) + ".\n"))
      << restore.err;
  const FileTree below = Under("Drive(D)", GivenBack());
  EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
}

// Nothing of the folder is lost: the run ends with the disk's fault all the same, and says that it
// cost nothing of what was chosen, promising no list that names nothing.
TEST_P(LostTableSector, AFolderOutsideItIsBackedUpWhole) {
  CommandResult backup;
  {
    const ScopedEnvironment failing = Failing();
    backup = RunScript(BackUpFilesOf("D:\\DOCS"), {"--disk-ro", disk_});
  }
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, testing::EndsWith("\nВыполнено, но не удалось прочитать секторов: 1; из "
                                            "выбранного из-за них ничего не потеряно.\n"))
      << backup.err;
  // The table's window that holds the sector is read whole once, and the sector alone once: every
  // later look at the volume, the drivers' and the run's, finds it failed, unread.
  EXPECT_LE(ReadsOfBadSector(), 2u);
  FileTree docs;
  for (const auto& [name, content] : tree_) {
    if (name.starts_with("DOCS/")) docs.emplace(name, content);
  }
  ExpectArchiveHolds(docs);
}

// A sector of a FAT12 table that fails in both copies where no chain enters the clusters that it
// describes costs nothing: the Skip promises no list, and the run's end names the sector and says
// that nothing was lost, with status 1 for the disk's fault.
TEST_F(DamagedFat, ATableSectorThatNoChainEntersIsNamedAsCostingNothing) {
  FileTree tree;
  for (int index = 0; index < 50; ++index) {
    tree["F" + std::to_string(index) + ".BIN"] = RandomContent(3000 + 300 * index, 700 + index);
  }
  const Path disk = NewDisk(24 * kMiB, {{kFat12, VolumeType::kFat12, tree}});
  FatLayout layout;
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat12, folder / "volume");
    layout = ReadFatLayout(folder / "volume");
  }
  // The table's second sector holds the links of clusters 341 to 682, past the few files' chains.
  const uint64_t sector = kFat12.start + layout.Table() + 1;
  CommandResult backup;
  {
    const ScopedEnvironment failing(
        {{"STELVARIN_FAILING_SECTORS",
          FailingInBothCopies(disk, sector, layout.table_sectors).string()}});
    backup = BackUpAnew(disk, /*of_files=*/true);
  }
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("\nСектор пропущен: если из-за него что-то записано в архив "
                                    "нулями или не скопировано, это названо ниже.\n"));
  EXPECT_THAT(backup.err,
              testing::EndsWith("\nВыполнено, но не удалось прочитать секторов: 1 (2\u00A0050 на "
                                "диске 2); из выбранного из-за них ничего не потеряно.\n"))
      << backup.err;
  ExpectArchiveHolds(tree);
}

// Its image keeps the volume sector by sector, as list says it will, with zeros for the sector in
// both copies, and names each file whose chain goes through it as kept up to there; the check
// passes, and the whole restore gives back the volume from which fsck.fat keeps what it keeps of
// the disk.
TEST_P(LostTableSector, ItsImageGivesBackWhatTheCheckerKeeps) {
  CommandResult list;
  CommandResult image;
  {
    const ScopedEnvironment failing = Failing();
    list = Launch({"--disk-ro", disk_, "list"});
    // As many times whatever the count of files: 10 for the volume's records and its walk.
    EXPECT_LE(ReadsOfBadSector(), 16u);
    image = BackUpAnew(disk_, /*of_files=*/false);
  }
  EXPECT_THAT(list.out, HasSubstr("начало 2048, секторов " + std::to_string(entry_.size) +
                                  " — будет сохранён посекторно: сектор записей тома не удалось "
                                  "прочитать\n"))
      << list.out;
  // Beneath the volume, each file that the sector cuts for a backup of its files, as that backup
  // names it, and none other.
  EXPECT_EQ(list.status, 1) << list.err;
  for (const auto& [name, content] : cut_) {
    EXPECT_THAT(list.out, HasSubstr("\n    Файл или папка будут взяты до места повреждения: "
                                    "'D:\\[конец файла " +
                                    name + "]'. " + CutReason(name) + "\n"))
        << list.out;
  }
  EXPECT_EQ(Occurrences(list.out, "будут взяты до места повреждения"), cut_.size()) << list.out;
  EXPECT_EQ(Occurrences(list.out, "будут пропущены"), 0u) << list.out;
  // Where the checker saves the rest of chains that the sector linked, list counts them too.
  const std::string found =
      found_.empty() ? ""
                     : "На томах есть потерянные файлы и папки, которые копия файлов найдет по "
                       "служебным записям тома и возьмет; таких томов: 1 (см. выше): проверьте "
                       "эти тома.\n";
  EXPECT_EQ(list.err, kBySectorsCounted + found +
                          "На томах есть файлы и папки с повреждениями, которые копия файлов "
                          "возьмет до места повреждения: " +
                          std::to_string(cut_.size()) + " (см. выше): проверьте эти тома.\n");
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Раздел будет сохранён посекторно")) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("\nСохранены до места повреждения: " + std::to_string(cut_.size()) + ".\n"))
      << image.err;
  // The check of the volume names the sector and the chains that it cut, as the reading of the
  // volume met them, never a read error alone.
  const std::string checked = "Ошибка проверки на разделе: \"D:\". Код ошибки: " + LostReason() +
                              ": прерваны списки кластеров, которые проходят через этот сектор: ";
  const size_t check = image.err.find(checked);
  ASSERT_NE(check, std::string::npos) << image.err;
  const std::string check_line = image.err.substr(check, image.err.find('\n', check) - check);
  EXPECT_THAT(check_line, testing::EndsWith("(0x7000B)"));
  size_t told = 0;
  for (const auto& [name, content] : cut_) {
    told += check_line.find("файл '\\" + name + "'") != std::string::npos;
  }
  EXPECT_EQ(told, std::min<size_t>(cut_.size(), 16)) << check_line;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Ошибка чтения (0x70003)"))) << image.err;
  // The sector that the reading of the volume's records could not pass over is read around, and
  // the run goes on.
  EXPECT_THAT(image.err, HasSubstr("\nСектор не прочитан: том будет прочитан без него."
                                   "\n"));
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Выполнение остановлено"))) << image.err;
  // The zeros of the sector are the volume's own; each file that it cut is named as kept up to
  // there, as the files out of the image keep it.
  EXPECT_THAT(image.err, HasSubstr("\n  метаданные тома 'D:' (не данные файлов): ")) << image.err;
  for (const auto& [name, content] : cut_) {
    EXPECT_THAT(image.err,
                HasSubstr("\n  'D:\\[конец файла " + name + "]' " + CutReason(name) + "\n"));
  }
  // A chain that enters the sector mid-file is cut there, as one that begins there is: such a
  // file is never named as kept with zeros for the bytes that the table's zeros would name.
  ASSERT_FALSE(entered_later_.empty());
  EXPECT_THAT(image.err, testing::Not(HasSubstr("карта размещения данных"))) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Сведения об этом хранятся"))) << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  {
    // The list of the image names what the list of the disk names.
    const ScopedEnvironment failing = Failing();
    ExpectListOfTheImageNamesWhatTheDisksDoes(disk_);
  }
  const Path whole = NewBlankDisk(disk_size_);
  ASSERT_TRUE(RestoresAsStored(whole));
  Bytes expected = ReadFileRange(disk_, entry_.start * kSector, entry_.size * kSector);
  for (const uint64_t sector : {bad_sector_, bad_sector_ + table_sectors_}) {
    std::fill_n(expected.begin() + (sector - entry_.start) * kSector, kSector, 0);
  }
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(whole, entry_, volume);
  EXPECT_TRUE(ReadFile(volume) == expected);
  RunCommand({"fsck.fat", "-a", volume});
  const FileTree repaired = ExtractTree(volume, type_);
  for (const auto& [name, content] : checker_kept_) {
    EXPECT_TRUE(repaired.contains(name) && repaired.at(name) == content) << name;
  }
}

// Beside the sector, DOCS's one cluster leads back to itself: the image, which keeps the folder as
// the volume has it, names the files that the sector cost and never names the loop as lying in
// that sector.
TEST_P(LostTableSector, ItsImageNamesALoopedFolderBesideItForNothingThatTheSectorCost) {
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, entry_, volume);
    const std::vector<uint32_t> docs = ClustersOf(volume, "DOCS");
    ASSERT_EQ(docs.size(), 1u);
    SetFatEntry(volume, type_, docs.front(), docs.front());
    WriteFileRange(disk_, entry_.start * kSector, ReadFile(volume));
  }
  CommandResult image;
  {
    const ScopedEnvironment failing = Failing();
    image = BackUpAnew(disk_, /*of_files=*/false);
  }
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("\nСохранены до места повреждения: " + std::to_string(cut_.size()) + ".\n"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("'D:\\DOCS"))) << image.err;
}

// What the backup of files says it left out, each as list names it beforehand: "Не удалось
// скопировать файл или папку: 'path'.\nreason" as "Файл или папка будут пропущены: 'path'.
// reason", and a part of a folder alike.
std::vector<std::string> LeftOutAsListNamesIt(const std::string& backed_up) {
  std::vector<std::string> lines;
  const std::regex left_out(
      "\n(Не удалось скопировать файл или папку|Не удалось прочитать часть папки): "
      "('[^\n]*'\\.)\n([^\n]*)\n");
  for (auto at = std::sregex_iterator(backed_up.begin(), backed_up.end(), left_out);
       at != std::sregex_iterator(); ++at) {
    const bool part = (*at)[1].str().starts_with("Не удалось прочитать часть");
    std::string reason = (*at)[3];
    // The list gives the error's text, without its code.
    reason = std::regex_replace(reason, std::regex(" \\(0x[0-9A-F]+\\)$"), "");
    lines.push_back(std::string(part ? "Часть папки будет пропущена: "
                                     : "Файл или папка будут "
                                       "пропущены: ") +
                    (*at)[2].str() + " " + reason);
  }
  return lines;
}

DamagedFat::FolderOf40Disk DamagedFat::NewFolderOf40Disk(const ScratchDir& folder) {
  FolderOf40Disk made;
  made.disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, FolderOf40(), {"-s", "1"}}});
  made.volume = folder / "volume";
  ExtractPartition(made.disk, kFat, made.volume);
  made.layout = ReadFatLayout(made.volume);
  made.clusters = ClustersOf(made.volume, "D");
  return made;
}

FileTree DamagedFat::ExpectOnlyThePartOfDLost(const FolderOf40Disk& made, uint64_t lost,
                                              std::initializer_list<uint32_t> erased,
                                              size_t kept_in_d) {
  const uint64_t table_sectors = made.layout.table_sectors;
  ExpectListNamesWhatTheBackupLeavesOut(made.disk, kFat.start + lost, table_sectors);
  FileTree kept = FolderOf40();
  for (const uint32_t cluster : erased) {
    EraseFilesOfCluster(kept, made.volume, made.layout, cluster);
  }
  EXPECT_EQ(std::ranges::count_if(kept, [](const auto& entry) { return entry.first[0] == 'D'; }),
            kept_in_d);
  // The rest of D's chain, and the chains of the files that its entries there named, are kept
  // among the found, as the checker saves them.
  kept.merge(FatChainsFoundBesides(
      FoundChainsWithZeros(made.disk, {kFat.start + lost, kFat.start + lost + table_sectors}),
      kept));
  // Each road names the part of D that the sector cost, with the sector, and nothing else.
  const std::string reason = LostTableReason(lost);
  const auto [files, image] = BackUpWithAPartOfDLost(
      made.disk, FailingInBothCopies(made.disk, kFat.start + lost, table_sectors), kept, reason);
  // Out of the image, whose table holds zeros there, the same entries come back, named alike.
  ExpectOnlyThePartOfDNamed(files, image, kept, reason);
  for (const uint64_t sector : {lost, lost + table_sectors}) {
    WriteFileRange(made.volume, sector * kSector, Bytes(kSector));
  }
  return kept;
}

void DamagedFat::ExpectListNamesWhatTheBackupLeavesOut(const Path& disk, uint64_t bad_sector,
                                                       uint64_t table_sectors) {
  const Path failing = FailingInBothCopies(disk, bad_sector, table_sectors);
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const CommandResult backup = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(backup.status, 1) << backup.err;
  const std::vector<std::string> left_out = LeftOutAsListNamesIt(backup.err);
  ASSERT_FALSE(left_out.empty()) << backup.err;
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  for (const std::string& line : left_out) {
    EXPECT_THAT(list.out, HasSubstr("\n    " + line + "\n")) << list.out << backup.err;
  }
  EXPECT_EQ(Occurrences(list.out, " пропущен"), left_out.size()) << list.out << backup.err;
  EXPECT_THAT(list.err, testing::EndsWith("которые копия файлов пропустит, так как их не удалось "
                                          "прочитать: " +
                                          std::to_string(left_out.size()) +
                                          " (см. выше): проверьте эти тома.\n"));
}

// The sector of the table that holds the entries of D's three clusters, and of BESIDE.BIN's, fails.
TEST_F(DamagedFat, AFolderWhoseChainEntersALostTableSectorIsNamedByListAsTheBackupNamesIt) {
  const ScratchDir folder;
  const auto [disk, volume, layout, clusters] = NewFolderOf40Disk(folder);
  ASSERT_EQ(clusters.size(), 3u);
  ExpectListNamesWhatTheBackupLeavesOut(
      disk, kFat.start + layout.Table() + clusters[1] * 2 / kSector, layout.table_sectors);
}

// Moves D's second cluster of three far behind the others, whose links lie in another sector of
// the table, and gives the sector of the table, in the volume, that holds the moved one's link.
uint64_t MoveTheSecondClusterFar(const Path& disk, const Path& volume, const FatLayout& layout,
                                 const std::vector<uint32_t>& clusters) {
  const uint32_t far = clusters[1] + 2000;
  EXPECT_EQ(Word(ReadFileRange(volume, layout.Table() * kSector + far * 2, 2), 0), 0u);
  WriteFileRange(volume, layout.Cluster(far) * kSector,
                 ReadFileRange(volume, layout.Cluster(clusters[1]) * kSector, kSector));
  SetFatEntry(volume, VolumeType::kFat16, clusters[0], far);
  SetFatEntry(volume, VolumeType::kFat16, far, clusters[2]);
  SetFatEntry(volume, VolumeType::kFat16, clusters[1], 0);
  EXPECT_TRUE(CommandSucceeds({"fsck.fat", "-n", volume}));
  ReplacePartition(disk, kFat, volume);
  return layout.Table() + far * 2 / kSector;
}

// The entry of C.BIN, in the folder DOCS, names as its first a cluster that the table marks free:
// files restored onto the volume never take it, so that no two entries come to share it, and the
// checker finds nothing but C.BIN's own damage. The root holds DOCS alone, so that nothing that
// the restore lists leads to C.BIN before it takes clusters.
TEST_F(DamagedFat, AFreeFirstClusterIsNeverHandedToANewFile) {
  const FileTree tree = {{"DOCS/C.BIN", RandomContent(20000, 3)},
                         {"DOCS/D.BIN", RandomContent(2000, 4)}};
  const Path disk = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree, {"-s", "1"}}});
  ASSERT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
  uint32_t first = 0;
  {
    const ScratchDir folder;
    ExtractPartition(disk, kFat, folder / "volume");
    first = ClustersOf(folder / "volume", "DOCS/C.BIN").front();
    SetFatEntry(folder / "volume", VolumeType::kFat16, first, 0);
    ReplacePartition(disk, kFat, folder / "volume");
  }
  const CommandResult restored = RestoreFiles(disk, "D:\\NEW");
  EXPECT_TRUE(Succeeded(restored)) << restored.err;
  const ScratchDir folder;
  ExtractPartition(disk, kFat, folder / "volume");
  for (const std::string path :
       {"NEW/Drive(D)/DOCS/C.BIN", "NEW/Drive(D)/DOCS", "NEW/Drive(D)", "NEW"}) {
    for (const uint32_t cluster : ClustersOf(folder / "volume", path)) {
      EXPECT_NE(cluster, first) << path;
    }
  }
  const std::string findings = CheckerFindings(folder / "volume");
  EXPECT_THAT(findings, testing::Not(HasSubstr("share clusters"))) << findings;
}

// A.BIN's chain runs through the second and third sectors of the table, which fail in both
// copies: the walk stops at the second, and cannot tell whether any chain goes on into the
// clusters that the third describes, so the image backup says only what it saw.
TEST_F(DamagedFat, ASecondLostTableSectorBehindACutChainIsNotCalledUnreached) {
  const Path disk = NewDisk(
      24 * kMiB,
      {{kFat, VolumeType::kFat16, {{"A.BIN", RandomContent(600 * kSector, 1)}}, {"-s", "1"}}});
  const ScratchDir folder;
  ExtractPartition(disk, kFat, folder / "volume");
  const FatLayout layout = ReadFatLayout(folder / "volume");
  const std::vector<uint32_t> clusters = ClustersOf(folder / "volume", "A.BIN");
  ASSERT_EQ(clusters.size(), 600u);
  ASSERT_LT(clusters.front(), 256u);
  ASSERT_GE(clusters.back(), 512u);
  const uint64_t second = layout.Table() + 1;
  const Path failing =
      NewFile(disk.string() + " " + std::to_string(kFat.start + second) + " 2\n" + disk.string() +
              " " + std::to_string(kFat.start + second + layout.table_sectors) + " 2\n");
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  // Named one after the other, the second after a semicolon.
  const std::string lost = "аблицу FAT в секторе тома ";
  EXPECT_THAT(image.err, HasSubstr(": Т" + lost + std::to_string(second) +
                                   " не удалось прочитать ни в одной из ее копий: прерваны списки "
                                   "кластеров, которые проходят через этот сектор: файл '\\A.BIN'"))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr("; т" + lost + std::to_string(second + 1) +
                                   " не удалось прочитать ни в одной из ее копий; до мест, где "
                                   "списки кластеров прерваны в других таких секторах, ни одна "
                                   "папка и ни один файл не ведут в кластеры, которые в нем "
                                   "описаны"))
      << image.err;
}

// D's second cluster of three is moved far behind the others, whose entries lie in another sector
// of the table, and that sector fails in both copies. Every road keeps the entries of D's clusters
// up to the one whose link the sector holds, at least what fsck.fat keeps once the sector is lost,
// and names the rest of the folder as a part of it lost, as list names it beforehand.
TEST_F(DamagedFat, AFolderWhoseChainEntersALostTableSectorMidWayKeepsTheEntriesBeforeIt) {
  const ScratchDir folder;
  const auto [disk, volume, layout, clusters] = NewFolderOf40Disk(folder);
  ASSERT_EQ(clusters.size(), 3u);
  const uint64_t lost = MoveTheSecondClusterFar(disk, volume, layout, clusters);
  // The entries of D's first cluster and of the one whose link the sector holds are kept; those of
  // its last cluster, which only that link leads to, are not.
  const FileTree kept =
      ExpectOnlyThePartOfDLost({disk, volume, layout, clusters}, lost, {clusters[2]}, 30);
  // The checker, with the sector lost in both copies, keeps no more of them.
  RunCommand({"fsck.fat", "-a", volume});
  size_t checker_kept = 0;
  for (const auto& [name, content] : ExtractTree(volume, VolumeType::kFat16)) {
    if (name.starts_with("FSCK")) continue;
    EXPECT_TRUE(kept.contains(name) && kept.at(name) == content) << name;
    checker_kept += name.starts_with("D/");
  }
  EXPECT_GE(checker_kept, 14u);
}

// D's first cluster of three is moved far behind the others, whose entries lie in another sector
// of the table, and that sector fails in both copies. D's entry names its first cluster, which is
// D's whatever its link says: every road keeps the entries of that cluster, more than fsck.fat
// keeps once the sector is lost, and names the rest of the folder as a part of it lost, as list
// names it beforehand.
TEST_F(DamagedFat, AFolderWhoseFirstLinkLiesInALostTableSectorKeepsTheEntriesOfItsFirstCluster) {
  const ScratchDir folder;
  const auto [disk, volume, layout, clusters] = NewFolderOf40Disk(folder);
  ASSERT_EQ(clusters.size(), 3u);
  const uint32_t far = clusters[0] + 2000;
  ASSERT_EQ(Word(ReadFileRange(volume, layout.Table() * kSector + far * 2, 2), 0), 0u);
  Bytes first = ReadFileRange(volume, layout.Cluster(clusters[0]) * kSector, kSector);
  // The dot entry names the folder's own cluster.
  first[26] = uint8_t(far & 0xFF);
  first[27] = uint8_t(far >> 8);
  WriteFileRange(volume, layout.Cluster(far) * kSector, first);
  SetFirstCluster(volume, "D", far);
  SetFatEntry(volume, VolumeType::kFat16, far, clusters[1]);
  SetFatEntry(volume, VolumeType::kFat16, clusters[0], 0);
  ASSERT_TRUE(CommandSucceeds({"fsck.fat", "-n", volume}));
  ReplacePartition(disk, kFat, volume);
  const uint64_t lost = layout.Table() + far * 2 / kSector;
  ASSERT_NE(lost, layout.Table() + clusters[2] * 2 / kSector);
  // Sixteen entries a cluster, of which the first holds the two dot entries.
  ExpectOnlyThePartOfDLost({disk, volume, layout, clusters}, lost, {clusters[1], clusters[2]}, 14);
  // The checker, with the sector lost in both copies, keeps D's first cluster too, and none after
  // it.
  const CommandResult checker = RunCommand({"fsck.fat", "-n", volume});
  EXPECT_THAT(checker.out, HasSubstr("/D\n  Contains a free cluster (" + std::to_string(far) +
                                     "). Assuming EOF.\n"))
      << checker.out;
}

// Beside D's moved cluster, BESIDE.BIN's second cluster is moved into the next one, whose link lies
// in the same sector of the table: the sector that fails then cuts a folder mid-way and a file.
// Every road keeps the same entries and names the same two: the file, left out, and the part of D.
TEST_F(DamagedFat, ALostTableSectorThatCutsAFolderAndAFileNamesBothOnEveryRoad) {
  const ScratchDir folder;
  const auto [disk, volume, layout, clusters] = NewFolderOf40Disk(folder);
  ASSERT_EQ(clusters.size(), 3u);
  const uint64_t table_sectors = layout.table_sectors;
  const uint64_t lost = MoveTheSecondClusterFar(disk, volume, layout, clusters);
  const std::vector<uint32_t> beside = ClustersOf(volume, "BESIDE.BIN");
  ASSERT_EQ(beside.size(), 6u);
  const uint32_t next = clusters[1] + 2001;
  ASSERT_EQ(layout.Table() + next * 2 / kSector, lost);
  WriteFileRange(volume, layout.Cluster(next) * kSector,
                 ReadFileRange(volume, layout.Cluster(beside[1]) * kSector, kSector));
  SetFatEntry(volume, VolumeType::kFat16, beside[0], next);
  SetFatEntry(volume, VolumeType::kFat16, next, beside[2]);
  SetFatEntry(volume, VolumeType::kFat16, beside[1], 0);
  ASSERT_TRUE(CommandSucceeds({"fsck.fat", "-n", volume}));
  ReplacePartition(disk, kFat, volume);
  ExpectListNamesWhatTheBackupLeavesOut(disk, kFat.start + lost, table_sectors);

  // D's entries but those of its last cluster, as where the sector cuts D alone; BESIDE.BIN up to
  // the cluster whose link the sector holds, which its first cluster's link names.
  FileTree kept = FolderOf40();
  kept.at("BESIDE.BIN").resize(2 * kSector);
  EraseFilesOfCluster(kept, volume, layout, clusters[2]);
  ASSERT_EQ(kept.size(), 31u);
  kept.merge(FatChainsFoundBesides(
      FoundChainsWithZeros(disk, {kFat.start + lost, kFat.start + lost + table_sectors}), kept));
  const std::string reason = LostTableReason(lost);
  const std::string cut_reason = reason +
                                 ": список кластеров, который проходит через этот сектор, "
                                 "прерван. " +
                                 KeptBeforeLostSector("BESIDE.BIN", 2 * kSector, 3000);
  const auto [files, image] = BackUpWithAPartOfDLost(
      disk, FailingInBothCopies(disk, kFat.start + lost, table_sectors), kept, reason);
  EXPECT_THAT(files.err, HasSubstr("\nФайл или папка скопированы до места повреждения: "
                                   "'D:\\[конец файла BESIDE.BIN]'.\n" +
                                   cut_reason + " (0x4000D)\n"))
      << files.err;
  EXPECT_EQ(Occurrences(files.err, "\nНе удалось"), 1u) << files.err;
  // The check names both chains with the sector, and the image both entries.
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: " + reason +
                                   ": прерваны списки кластеров, которые проходят через этот "
                                   "сектор: файл '\\BESIDE.BIN', папка '\\D' (0x7000B)"))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr("\n  'D:\\D\\[список кластеров]' Сведения об этом хранятся в "
                                   "секторе, который не удалось прочитать: в архиве они заменены "
                                   "нулями.\n"))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr("\n  'D:\\[конец файла BESIDE.BIN]' " + cut_reason + "\n"))
      << image.err;
  EXPECT_EQ(Occurrences(image.err, "Сведения об этом хранятся"), 1u) << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  const CommandResult restore = ExpectImageRestoreNamesThePartLost(kept, "D\\", reason);
  EXPECT_THAT(restore.err, HasSubstr("Файл или папка восстановлены до места повреждения: "
                                     "'D:\\Drive(D)\\[конец файла BESIDE.BIN]'.\n" +
                                     cut_reason))
      << restore.err;
  EXPECT_EQ(Occurrences(restore.err, "'.\n" + reason), 2u) << restore.err;
}

// On FAT12, D's second cluster of three is moved to cluster 682, whose entry of a byte and a half
// lies across sectors 1 and 2 of the table, and sector 2 fails in both copies: the link is lost
// though its first byte reads, and every road keeps and names what it does where the sector holds
// the whole link.
TEST_F(DamagedFat, AFat12LinkAcrossTwoTableSectorsIsLostWithTheSecondOfThem) {
  const Path disk = NewDisk((kFat12.start + kFat12.size) * kSector + kMiB,
                            {{kFat12, VolumeType::kFat12, FolderOf40(), {"-s", "1"}}});
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, kFat12, volume);
  const FatLayout layout = ReadFatLayout(volume);
  const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
  ASSERT_EQ(clusters.size(), 3u);
  const uint64_t table = layout.Table();
  const uint64_t table_sectors = layout.table_sectors;
  constexpr uint32_t kFar = 682;
  ASSERT_EQ(kFar * 3 / 2 % kSector, kSector - 1);
  ASSERT_EQ(Word(ReadFileRange(volume, table * kSector + kFar * 3 / 2, 2), 0) & 0xFFF, 0u);
  WriteFileRange(volume, layout.Cluster(kFar) * kSector,
                 ReadFileRange(volume, layout.Cluster(clusters[1]) * kSector, kSector));
  SetFatEntry(volume, VolumeType::kFat12, clusters[0], kFar);
  SetFatEntry(volume, VolumeType::kFat12, kFar, clusters[2]);
  SetFatEntry(volume, VolumeType::kFat12, clusters[1], 0);
  ASSERT_TRUE(CommandSucceeds({"fsck.fat", "-n", volume}));
  ReplacePartition(disk, kFat12, volume);
  const uint64_t lost = table + 2;
  ExpectListNamesWhatTheBackupLeavesOut(disk, kFat12.start + lost, table_sectors);

  FileTree kept = FolderOf40();
  EraseFilesOfCluster(kept, volume, layout, clusters[2]);
  ASSERT_EQ(kept.size(), 31u);
  // The checker reads what the first sector still holds of the link as a link elsewhere: with the
  // whole link free, as the runs take a link lost, it saves D's last cluster and its files' chains.
  {
    const Path copy = folder / "zeroed";
    std::filesystem::copy_file(volume, copy);
    for (const uint64_t sector : {lost, lost + table_sectors}) {
      WriteFileRange(copy, sector * kSector, Bytes(kSector));
    }
    SetFatEntry(copy, VolumeType::kFat12, kFar, 0);
    kept.merge(FatChainsFoundBesides(FoundByTheFatChecker(copy), kept));
  }
  const std::string reason = LostTableReason(lost);
  const CommandResult image =
      BackUpWithAPartOfDLost(disk, FailingInBothCopies(disk, kFat12.start + lost, table_sectors),
                             kept, reason)
          .image;
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: " + reason +
                                   ": прерваны списки кластеров, которые проходят через этот "
                                   "сектор: папка '\\D' (0x7000B)"))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr("\n  'D:\\D\\[список кластеров]' Сведения об этом хранятся в "
                                   "секторе, который не удалось прочитать"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  ExpectImageRestoreNamesThePartLost(kept, "D\\", reason);
}

// A FAT32 root of 60 files, of a sector a cluster, whose chain leaves its first cluster for one
// behind the files' bytes; the sector of the table that holds that cluster's link fails in both
// copies, and with it the end of R020.BIN's long chain and the whole of the small files' after it.
// The backup of the whole volume's files names each file whose chain enters the sector and the part
// of the root that the sector cut off, as list names them, never 'D:' as one entry; it keeps at
// least what fsck.fat keeps. The image and the files restored out of it name the same.
TEST_F(DamagedFat, ARootWhoseChainEntersALostTableSectorNamesEachFileItCost) {
  FileTree tree;
  for (int index = 0; index < 60; ++index) {
    char name[16];
    std::snprintf(name, sizeof(name), "R%03d.BIN", index);
    tree[name] = RandomContent(index < 20 ? 1500 + 37 * index : index == 20 ? 30000 : 300, index);
  }
  const Path disk = NewDisk((kFat32.start + kFat32.size) * kSector + kMiB,
                            {{kFat32, VolumeType::kFat32, tree, {"-s", "1"}}});
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, kFat32, volume);
  const FatLayout layout = ReadFatLayout(volume);
  const uint64_t table = layout.Table();
  const uint64_t table_sectors = layout.table_sectors;
  const auto link_of = [&](uint32_t cluster) {
    const Bytes entry = ReadFileRange(volume, table * kSector + cluster * 4, 4);
    return (Word(entry, 0) | Word(entry, 2) << 16) & 0x0FFFFFFF;
  };
  const uint32_t first = layout.root_cluster;
  const uint32_t second = link_of(first);
  const uint64_t lost = table + second * 4 / kSector;
  ASSERT_NE(lost, table + first * 4 / kSector);
  // R020.BIN, whose entry lies in the root's second cluster, runs up to near it.
  const std::vector<uint32_t> long_file = ClustersOf(volume, "R020.BIN");
  ASSERT_NE(table + long_file.front() * 4 / kSector, lost);
  ASSERT_EQ(table + long_file.back() * 4 / kSector, lost);
  ExpectListNamesWhatTheBackupLeavesOut(disk, kFat32.start + lost, table_sectors);

  // What fsck.fat keeps with the sector lost in both copies.
  const Path copy = folder / "copy";
  std::filesystem::copy_file(volume, copy);
  for (const uint64_t sector : {lost, lost + table_sectors}) {
    WriteFileRange(copy, sector * kSector, Bytes(kSector));
  }
  RunCommand({"fsck.fat", "-a", copy});
  FileTree checker_kept;
  for (const auto& [name, content] : ExtractTree(copy, VolumeType::kFat32)) {
    if (tree.contains(name) && tree.at(name) == content) checker_kept.emplace(name, content);
  }
  ASSERT_GE(checker_kept.size(), 10u);

  const Path failing =
      NewFile(disk.string() + " " + std::to_string(kFat32.start + lost) + " 1\n" + disk.string() +
              " " + std::to_string(kFat32.start + lost + table_sectors) + " 1\n");
  CommandResult backup;
  {
    const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    backup = BackUpAnew(disk, /*of_files=*/true);
  }
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, testing::Not(HasSubstr("'D:'"))) << backup.err;
  const std::string reason = LostTableReason(lost);
  EXPECT_THAT(backup.err, HasSubstr("\nНе удалось прочитать часть папки: 'D:\\[список "
                                    "кластеров]'.\n" +
                                    reason))
      << backup.err;
  // R020.BIN is kept up to the first of its clusters whose link the sector holds.
  const auto entering = std::ranges::find_if(
      long_file, [&](uint32_t cluster) { return table + cluster * 4 / kSector == lost; });
  const size_t long_kept = static_cast<size_t>(entering - long_file.begin() + 1) * kSector;
  ASSERT_LT(long_kept, 30000u);
  EXPECT_THAT(backup.err, HasSubstr("\nФайл или папка скопированы до места повреждения: "
                                    "'D:\\[конец файла R020.BIN]'.\n" +
                                    reason +
                                    ": список кластеров, который проходит через этот сектор, "
                                    "прерван. " +
                                    KeptBeforeLostSector("R020.BIN", long_kept, 30000)))
      << backup.err;
  // The entries of the root's first two clusters: each of their files is kept or named.
  FileTree kept;
  for (const uint32_t cluster : {first, second}) {
    const Bytes entries = ReadFileRange(volume, layout.Cluster(cluster) * kSector, kSector);
    for (size_t at = 0; at < kSector && entries[at] != 0; at += 32) {
      if (entries[at] == 0xE5 || (entries[at + 11] & 0x08) != 0) continue;
      std::string name(entries.begin() + at, entries.begin() + at + 8);
      name = name.substr(0, name.find(' ')) + ".BIN";
      if (backup.err.find("'D:\\" + name + "'") == std::string::npos) {
        kept.emplace(name, tree.at(name));
      }
    }
  }
  EXPECT_GE(kept.size(), 20u);
  for (const auto& [name, content] : checker_kept) EXPECT_TRUE(kept.contains(name)) << name;
  kept.at("R020.BIN").resize(long_kept);
  // The restore of the archive names the part of the root that its backup could not read.
  const CommandResult restored = ExpectArchiveHolds(kept, 1);
  EXPECT_THAT(restored.err, HasSubstr("\n  Не удалось восстановить часть папки: 'D:\\[список "
                                      "кластеров]'. " +
                                      LostTableReason(lost)))
      << restored.err;
  // The image and the files out of it name the same.
  const auto named = [](const std::string& said, const std::string& before) {
    std::set<std::string> names;
    const std::regex line(before + R"(([^'\\\n]+)')");
    for (auto at = std::sregex_iterator(said.begin(), said.end(), line);
         at != std::sregex_iterator(); ++at) {
      names.insert((*at)[1]);
    }
    return names;
  };
  EXPECT_TRUE(named(backup.err, "Не удалось скопировать файл или папку: 'D:\\\\").empty());
  const std::set<std::string> left_out =
      named(backup.err, "Файл или папка скопированы до места повреждения: 'D:\\\\");
  EXPECT_TRUE(left_out.contains("[конец файла R020.BIN]"));
  CommandResult image;
  {
    const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    image = BackUpAnew(disk, /*of_files=*/false);
  }
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("\n  'D:\\[список кластеров]' Сведения об этом хранятся в секторе"))
      << image.err;
  std::set<std::string> image_names = named(image.err, "\n  'D:\\\\");
  EXPECT_EQ(image_names.erase("[список кластеров]"), 1u);
  EXPECT_EQ(image_names, left_out) << image.err;
  const CommandResult restore = ExpectImageRestoreNamesThePartLost(kept, "", reason);
  EXPECT_EQ(named(restore.err,
                  "Файл или папка восстановлены до места повреждения: 'D:\\\\Drive\\(D\\)\\\\"),
            left_out)
      << restore.err;
}

// Where the other copy fails at the next sector instead, no copy reads whole, but each sector reads
// in one of them: the reading of the volume takes the lost one from the other copy and asks
// nothing, names both places, and keeps the volume sector by sector, both copies as they read.
TEST_P(LostTableSector, EachSectorIsReadFromTheCopyThatReadsIt) {
  const Path failing =
      NewFile(disk_.string() + " " + std::to_string(bad_sector_) + " 1\n" + disk_.string() + " " +
              std::to_string(bad_sector_ + table_sectors_ + 1) + " 1\n");
  CommandResult image;
  CommandResult list;
  {
    const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    list = Launch({"--disk-ro", disk_, "list"});
    image = BackUpAnew(disk_, /*of_files=*/false);
  }
  EXPECT_EQ(image.status, 1) << image.err;
  const uint64_t lost = bad_sector_ - entry_.start;
  // list names the sector and its copy as the image does, and counts the volume.
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out,
              HasSubstr(" — будет сохранён посекторно: таблица FAT не читается целиком ни "
                        "в одной из ее копий: сектор тома " +
                        std::to_string(lost) +
                        " не удалось прочитать, и он прочитан по копии в секторе тома " +
                        std::to_string(lost + table_sectors_) + "\n"))
      << list.out;
  // A backup of its files reads the lost sector through the other copy, which list names too.
  EXPECT_THAT(list.out, HasSubstr("Том будет прочитан по копии потерянной записи: 'D:\\[таблица "
                                  "FAT]'. Сектор тома " +
                                  std::to_string(lost)))
      << list.out;
  EXPECT_EQ(list.err, kBySectorsCounted +
                          "На томах есть потерянные записи, по копиям которых копия файлов "
                          "прочитает эти тома: 1 (см. выше): проверьте эти тома.\n");
  // Only the active copy's sector is read from the other: the active copy reads the next one.
  EXPECT_THAT(image.err,
              HasSubstr("Код ошибки: Таблица FAT не читается целиком ни в одной из ее копий: "
                        "сектор тома " +
                        std::to_string(lost) +
                        " не удалось прочитать, и он прочитан по копии в "
                        "секторе тома " +
                        std::to_string(lost + table_sectors_) +
                        " (0x7000B)\nРаздел будет сохранён посекторно"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("повреждена"))) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("том будет прочитан без него"))) << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  const Path whole = NewBlankDisk(disk_size_);
  ASSERT_TRUE(RestoresAsStored(whole));
  Bytes expected = ReadFileRange(disk_, entry_.start * kSector, entry_.size * kSector);
  for (const uint64_t sector : {bad_sector_, bad_sector_ + table_sectors_ + 1}) {
    std::fill_n(expected.begin() + (sector - entry_.start) * kSector, kSector, 0);
  }
  EXPECT_TRUE(ReadFileRange(whole, entry_.start * kSector, entry_.size * kSector) == expected);
}

// Where the sector fails in the active copy alone, the image keeps the volume by its used clusters
// with the other copy as its table, and names the sector that the active copy could not give and
// the copy that stands in for it; it keeps the active copy too, that sector as zeros that it names
// as the table's, so that its list and the files out of it name the same sector; its whole restore
// gives a volume that fsck.fat finds clean, and the files out of it come back whole.
TEST_P(LostTableSector, ASectorOfTheActiveCopyAloneIsNamedByTheImage) {
  const Path failing = NewFile(disk_.string() + " " + std::to_string(bad_sector_) + " 1\n");
  CommandResult image;
  {
    const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    image = BackUpAnew(disk_, /*of_files=*/false);
  }
  EXPECT_EQ(image.status, 1) << image.err;
  const uint64_t lost = bad_sector_ - entry_.start;
  const uint64_t table = lost - lost_in_table_;
  EXPECT_THAT(image.err, HasSubstr("сектор тома " + std::to_string(lost) +
                                   " в копии таблицы FAT, которая начинается в секторе тома " +
                                   std::to_string(table) +
                                   ", не удалось прочитать: том прочитан по копии, которая "
                                   "начинается в секторе тома " +
                                   std::to_string(table + table_sectors_) +
                                   ", и при восстановлении она встанет и на место первой"))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, HasSubstr(" на диске 2 — 'D:\\[таблица FAT]': не данные файлов; том "
                                   "прочитан по копии этих сведений\n"))
      << image.err;
  ASSERT_TRUE(Succeeded(Check()));
  const std::string named = "[таблица FAT]'. Сектор тома " + std::to_string(lost) +
                            " в копии таблицы FAT, которая начинается в секторе тома " +
                            std::to_string(table) + ", не удалось прочитать";
  const CommandResult listed = Launch({"list", kArchivePath});
  EXPECT_THAT(listed.out, HasSubstr("Том будет прочитан по копии потерянной записи: 'D:\\" + named))
      << listed.out;
  EXPECT_THAT(listed.out, testing::Not(HasSubstr("Начало копии таблицы FAT"))) << listed.out;
  const Path whole = NewBlankDisk(disk_size_);
  ASSERT_TRUE(Succeeded(Restore(whole)));
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(whole, entry_, volume);
  EXPECT_TRUE(CommandSucceeds({"fsck.fat", "-n", volume}));
  EXPECT_EQ(ExtractTree(volume, type_), tree_);
  const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
  const CommandResult files = RestoreFiles(target);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err,
              HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\Drive(D)\\" + named))
      << files.err;
  const FileTree below = Under("Drive(D)", tree_);
  EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
}

// Where a sector of the active copy fails and another copy reads it, alone or where the other
// copy fails at a sector of its own, every file comes back whole and each road names the sector
// that the active copy could not give and the copy read in its place, once, with status 1.
TEST_P(LostTableSector, ASectorReadThroughTheOtherCopyIsNamedOnEveryFileRoad) {
  const uint64_t lost = bad_sector_ - entry_.start;
  const uint64_t table = lost - lost_in_table_;
  const std::string note = "[таблица FAT]'. Сектор тома " + std::to_string(lost) +
                           " в копии таблицы FAT, которая начинается в секторе тома " +
                           std::to_string(table) +
                           ", не удалось прочитать: том прочитан по копии, которая начинается в "
                           "секторе тома " +
                           std::to_string(table + table_sectors_) + ".";
  for (const bool other_fails_too : {false, true}) {
    SCOPED_TRACE(other_fails_too ? "the other copy fails at the next sector" : "active alone");
    std::string failing = disk_.string() + " " + std::to_string(bad_sector_) + " 1\n";
    if (other_fails_too) {
      failing += disk_.string() + " " + std::to_string(bad_sector_ + table_sectors_ + 1) + " 1\n";
    }
    const ScopedEnvironment environment({{"STELVARIN_FAILING_SECTORS", NewFile(failing).string()},
                                         {"STELVARIN_FAILED_READS", reads_}});
    std::filesystem::remove(reads_);
    const CommandResult list = Launch({"--disk-ro", disk_, "list"});
    EXPECT_EQ(list.status, 1) << list.out;
    EXPECT_EQ(Occurrences(list.out, "Том будет прочитан по копии потерянной записи: 'D:\\" + note),
              1u)
        << list.out;
    const size_t list_reads = ReadsOfBadSector();
    std::filesystem::remove(reads_);
    const CommandResult files = BackUpAnew(disk_, /*of_files=*/true);
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err,
                HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\" + note +
                          " (0x4000D)\nВыполнено, но потерянные записи томов прочитаны по их "
                          "копиям (см. выше): проверьте эти тома.\n"))
        << files.err;
    // At the question that the script answers, and in the closing lines.
    EXPECT_EQ(Occurrences(files.err, note.substr(note.find("Сектор тома"))), 2u) << files.err;
    EXPECT_THAT(files.err, testing::Not(HasSubstr("Не удалось"))) << files.err;
    // The active copy's sector is read twice on each road, whatever the count of files: in the
    // table's window and alone; the volume's test, the image's survey and the files' walk then
    // find it failed, unread.
    EXPECT_LE(list_reads, 2u);
    EXPECT_LE(ReadsOfBadSector(), 2u);
    const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err,
                HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\" + note));
    EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, Under("Drive(D)", tree_)));
  }
}

// A restore of files onto the volume, which must take clusters from a table that cannot be read
// whole, fails before it writes anything, and names the sector.
TEST_P(LostTableSector, ARestoreOntoItWritesNothingAndNamesTheSector) {
  ASSERT_TRUE(Succeeded(RunScript(BackUpFilesOf("D:\\DOCS"), {"--disk-ro", disk_})));
  const Bytes before = ReadFile(disk_);
  CommandResult restore;
  {
    const ScopedEnvironment failing = Failing();
    restore = RestoreFiles(disk_, "D:\\NEW");
  }
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err,
              HasSubstr("Не удалось создать папку: \"D:\\NEW\" (0xB03F0)\n" + LostReason()))
      << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith("\nОперация не выполнена.\n")) << restore.err;
  EXPECT_TRUE(ReadFile(disk_) == before);
}

INSTANTIATE_TEST_SUITE_P(, LostTableSector,
                         testing::Values(TableSectorCase{"Fat12", VolumeType::kFat12, kFat12},
                                         TableSectorCase{"Fat16", VolumeType::kFat16, kFat},
                                         TableSectorCase{"Fat32", VolumeType::kFat32, kFat32}),
                         [](const auto& info) { return std::string(info.param.name); });

// The entries of an empty file whose long name `name` takes two slots before its short name
// `alias`, of eleven bytes.
void AppendLongNamedFile(Bytes& entries, const std::u16string& name, const std::string& alias) {
  constexpr size_t kUnits = 13;
  constexpr std::array<uint8_t, kUnits> kUnitOffsets{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  uint8_t checksum = 0;
  for (const char letter : alias) {
    checksum = static_cast<uint8_t>(((checksum & 1) << 7) + (checksum >> 1) + uint8_t(letter));
  }
  std::u16string units = name + u'\0';
  units.resize((units.size() + kUnits - 1) / kUnits * kUnits, u'\xFFFF');
  const size_t parts = units.size() / kUnits;
  for (size_t part = parts; part >= 1; --part) {
    Bytes slot(32);
    slot[0] = static_cast<uint8_t>(part | (part == parts ? 0x40 : 0));
    slot[11] = 0x0F;
    slot[13] = checksum;
    for (size_t unit = 0; unit < kUnits; ++unit) {
      const char16_t value = units[(part - 1) * kUnits + unit];
      slot[kUnitOffsets[unit]] = value & 0xFF;
      slot[kUnitOffsets[unit] + 1] = value >> 8;
    }
    entries.insert(entries.end(), slot.begin(), slot.end());
  }
  Bytes entry(32);
  std::copy(alias.begin(), alias.end(), entry.begin());
  entry[11] = 0x20;
  entries.insert(entries.end(), entry.begin(), entry.end());
}

// A FAT32 folder of 22,000 empty files of long names, 66,003 entries of its chain: more than other
// systems make of a folder, but each one kept by the checker, which finds the folder sound. Its
// chain runs on through `run_on` clusters of zeros after them.
struct CrowdedFolder {
  const char* name;
  uint32_t run_on;
};

class CrowdedFolders : public DamagedFat, public testing::WithParamInterface<CrowdedFolder> {};

// Every road keeps every file that the checker keeps, and a chain that runs on past the entries is
// named as too long where they end.
TEST_P(CrowdedFolders, KeepEveryFileTheCheckerKeeps) {
  constexpr int kFiles = 22000;
  constexpr uint64_t kDiskSize = (kFat32.start + kFat32.size) * kSector + kMiB;
  const Path disk = NewDisk(
      kDiskSize, {{kFat32,
                   VolumeType::kFat32,
                   {{"BESIDE.BIN", RandomContent(3000, 1)}, {"D/KEEP.TXT", RandomContent(700, 2)}},
                   {"-s", "1"}}});
  FileTree kept;
  size_t chain_clusters = 0;
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kFat32, volume);
    const std::vector<uint32_t> clusters = ClustersOf(volume, "D");
    ASSERT_EQ(clusters.size(), 1u);
    const FatLayout layout = ReadFatLayout(volume);
    // Its dot entries and KEEP.TXT's, then the files.
    Bytes entries = ReadFileRange(volume, layout.Cluster(clusters[0]) * kSector, 3 * 32);
    for (int index = 0; index < kFiles; ++index) {
      const std::string number = std::to_string(100000 + index).substr(1);
      AppendLongNamedFile(
          entries, u"Long file name " + std::u16string(number.begin(), number.end()) + u".txt",
          "F00" + number + "TXT");
    }
    const size_t sectors = (entries.size() + kSector - 1) / kSector;
    chain_clusters = sectors + GetParam().run_on;
    const std::vector<uint32_t> free =
        FreeClusters(volume, VolumeType::kFat32, sectors - 1 + GetParam().run_on);
    WriteFileRange(volume, layout.Cluster(clusters[0]) * kSector,
                   Bytes(entries.begin(), entries.begin() + kSector));
    LinkOn(volume, VolumeType::kFat32, clusters[0], free,
           Bytes(entries.begin() + kSector, entries.end()));
    // The count of free clusters that the FSInfo sector keeps, as it is now.
    const auto free_count = static_cast<uint32_t>(
        FreeClusters(volume, VolumeType::kFat32, std::numeric_limits<size_t>::max()).size());
    WriteFileRange(volume, kSector + 488,
                   Bytes{uint8_t(free_count), uint8_t(free_count >> 8), uint8_t(free_count >> 16),
                         uint8_t(free_count >> 24)});
    ReplacePartition(disk, kFat32, volume);
    // The checker finds nothing to mend, and keeps every file.
    const CommandResult checked = RunCommand({"fsck.fat", "-a", volume});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_THAT(checked.out, HasSubstr(std::to_string(kFiles + 3) + " files")) << checked.out;
    kept = ExtractTree(volume, VolumeType::kFat32);
  }
  ASSERT_EQ(kept.size(), kFiles + 2u);
  const int status = GetParam().run_on == 0 ? 0 : 1;
  const std::string named = "Список кластеров папки слишком длинный для ее записей (кластеров: " +
                            std::to_string(chain_clusters) + "). Папка прочитана до кластера ";

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, status) << files.err;
  if (status != 0) {
    EXPECT_THAT(files.err, HasSubstr("'D:\\D\\[список кластеров]'. " + named)) << files.err;
  }
  {
    // A FAT folder takes no more than other systems accept, so the files go to ext2.
    constexpr PartitionEntry kExt2 = {2048, 65536, 0x83};
    const Path target = NewDisk(40 * kMiB, {{kExt2, VolumeType::kExt2, {}, {"-N", "40000"}}});
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, status) << restored.err;
    EXPECT_TRUE(PartitionHolds(target, kExt2, VolumeType::kExt2, Under("Drive(D)", kept)));
  }

  if (status == 0) {
    // Onto FAT the folder takes what a FAT folder holds, and each file past that is named with
    // that limit.
    const Path target = NewDisk(kDiskSize, {{kFat32, VolumeType::kFat32, {}, {"-s", "1"}}});
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr(".txt'.\nВ папке нет места для новой записи: папка тома "
                                        "FAT вмещает не больше 65536 записей, а длинное имя "
                                        "занимает несколько. (0x4000A)\n"))
        << restored.err;
    EXPECT_THAT(restored.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 156.\n"))
        << restored.err;
  }

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, status) << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  if (status != 0) {
    EXPECT_THAT(image.err, HasSubstr("папка '\\D': список кластеров папки слишком длинный для ее "
                                     "записей (кластеров: " +
                                     std::to_string(chain_clusters) + ")"));
  }
  ASSERT_TRUE(Succeeded(Check()));
  ExpectImageGivesBack(disk, kDiskSize, kFat32);
}

INSTANTIATE_TEST_SUITE_P(, CrowdedFolders,
                         testing::Values(CrowdedFolder{"Sound", 0},
                                         CrowdedFolder{"RunningOnThroughZeros", 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
