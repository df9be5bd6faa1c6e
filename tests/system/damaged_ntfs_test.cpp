// Damaged NTFS volumes beside a sound ext2 one, each through list, the backup of its files, the
// image of the whole disk with its check and its restore, and a restore of files out of that
// image. One entry of the root folder's index that cannot be followed costs only that entry: the
// backup of files names it alone, and the image keeps the volume sector by sector, naming the
// entry and its folder, while the ext2 volume beside it is kept by its used blocks. A volume whose
// boot sector is zeroed or cannot be read, or whose MFT record 0 is damaged, is read through the
// copy of that record as ntfsfix mends it from there: every file comes back, the lost record and
// its copy are named, the image keeps the volume by its used clusters as read, the copy behind
// them too, each run ends with 1, and the volume itself is never written.
#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/file_link.h"
#include "files/ntfs/ntfs_directory.h"
#include "files/ntfs/ntfs_driver.h"
#include "sample_machine.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr PartitionEntry kNtfs = {2048, 43008, 0x07};
constexpr PartitionEntry kExt = {45056, 20480, 0x83};
// The NTFS volume, on a disk of its own, that files are restored into.
constexpr PartitionEntry kOut = {2048, 40960, 0x07};
constexpr uint64_t kCluster = 4096;
constexpr size_t kSector = 512;

// Where the MFT and its mirror begin, as a volume's boot sector tells it: clusters of the volume.
uint64_t ClusterAt(const Bytes& boot, size_t at) {
  uint64_t cluster = 0;
  for (size_t byte = 8; byte-- > 0;) cluster = cluster << 8 | boot[at + byte];
  return cluster;
}
uint64_t MftCluster(const Bytes& boot) { return ClusterAt(boot, 0x30); }
uint64_t MirrorCluster(const Bytes& boot) { return ClusterAt(boot, 0x38); }

// A name too long for its entry; with another sequence number in its reference too, so that the
// file's record does not confirm the entry.
enum class Damage {
  kEntryPastMft,
  kEntryNameTooLong,
  kEntryNameTooLongOtherSequence,
  kEntryNameEmpty,            // A name of no characters, which no file has.
  kEntryKeyEmpty,             // A key of no bytes, in an entry that is not its node's end.
  kEntryNameCut,              // A name cut to its first character, out of its node's order.
  kEntryNameOfOtherCase,      // A letter of the name changed in case: in order, but not the file's.
  kEntryNamesTheRoot,         // A way round: a user's folder whose entry leads to record 5.
  kEntryNamesAFileElsewhere,  // Its bytes would be the other file's.
  kEntryNamesAReservedRecord,  // Record 20, which holds no file.
  kEntryNamesASibling,         // A file of the same folder: its bytes would be taken for these.
  kEntryNamesASiblingUnnamed,  // The same, where the sibling's own entry has lost its name.
  kEntrySequenceAhead,   // Its own record under a sequence number that the record has not reached.
  kEntrySequencePassed,  // Its own record, still the file's, under a sequence number it has passed.
  kEntrySaysFolder,      // Its own record, a file's, where its key's flags say that it is a folder.
  // Left from a file since deleted, whose record was used anew for another folder's file.
  kEntryOfARecordUsedAnew,
  // The same, where the record's sequence number is still the one that the entry names: no name of
  // the file that took it, in another folder or beside the entry, confirms the entry, and ntfs-3g
  // reads that file's bytes under the entry's name.
  kEntryOfARecordTakenElsewhere,
  kEntryOfARecordTakenBySibling,
};

struct Case {
  Damage damage;
  // The folder whose index holds the entry: the root's files begin with "root_file", those of
  // "sub" with "sub_file".
  std::string prefix;
  // What the backup of files says of the entry, after "D:\".
  std::string skipped;
  std::string reason;
  // What the image says of it, after "Код ошибки: ".
  std::string image_line;
};

std::ostream& operator<<(std::ostream& stream, const Case& tried) {
  return stream << static_cast<int>(tried.damage) << tried.prefix;
}

FileTree RootTree() {
  FileTree tree{{"big", RandomContent(300000, 1)}, {"d/inner", RandomContent(2000, 2)}};
  for (int index = 0; index < 60; ++index) {
    tree["root_file_with_a_long_name_" + std::to_string(index)] =
        RandomContent(100 + 37 * index, 10 + index);
  }
  return tree;
}

// Takes the NTFS volume out of `disk`, lets `edit` change it, and puts it back.
void EditNtfsVolume(const Path& disk, const std::function<void(const Path&)>& edit) {
  EditPartition(disk, kNtfs, edit);
}

// An entry of an INDX block of the root folder, found by its stored bytes.
struct FoundEntry {
  uint64_t offset;  // in the volume
  uint64_t in_block;
  uint64_t block;  // counted from 1
  std::string name;
  uint64_t folder;  // its MFT record, as the entry's key gives it
  uint64_t record;  // the file's, as the entry's reference gives it
};

// The first entry from the fifth on of a folder's first INDX block whose reference and name length
// lie clear of the sectors' check words, so that a patch needs no update sequence. The folder's
// entries begin with `prefix` from the fifth on.
FoundEntry FindEntry(const Bytes& volume, const std::string& prefix) {
  const auto u16 = [&](uint64_t at) { return volume[at] | volume[at + 1] << 8; };
  const auto u32 = [&](uint64_t at) { return u16(at) | uint64_t(u16(at + 2)) << 16; };
  for (uint64_t block = 0; block + kCluster <= volume.size(); block += kCluster) {
    if (std::string(volume.begin() + block, volume.begin() + block + 4) != "INDX") continue;
    const uint64_t header = block + 0x18;
    uint64_t entry = header + u32(header);
    const uint64_t end = header + u32(header + 4);
    std::vector<FoundEntry> entries;
    for (; entry < end && u16(entry + 8) != 0 && (u32(entry + 12) & 2) == 0;
         entry += u16(entry + 8)) {
      const uint8_t length = volume[entry + 0x50];
      std::string name;
      for (int unit = 0; unit < length; ++unit) name += char(volume[entry + 0x52 + 2 * unit]);
      entries.push_back({entry, entry - block, 0, name, u32(entry + 0x10), u32(entry)});
    }
    if (entries.size() < 5 || !entries[4].name.starts_with(prefix)) continue;
    for (size_t index = 4; index < entries.size(); ++index) {
      const FoundEntry& found = entries[index];
      if (found.offset % kSector < kSector - 8 && (found.offset + 0x50) % kSector < kSector - 2) {
        // A block is a cluster here, so its VCN is its number.
        return {found.offset, found.in_block, u32(block + 0x10) + 1,
                found.name,   found.folder,   found.record};
      }
    }
  }
  ADD_FAILURE() << "no INDX block of " << prefix;
  return {};
}

// The files that ntfs-3g reads below `folder` of a volume: those that it lists and reads whole,
// passing over what it cannot.
FileTree ReadableNtfsTree(const Path& volume, const std::string& folder = {}) {
  FileTree tree;
  std::istringstream listing(
      RunCommand({"ntfsls", "-f", "-a", "-F", "-p", "/" + folder, volume}).out);
  for (std::string name; std::getline(listing, name);) {
    if (name == "./" || name == "../" || (folder.empty() && name.starts_with('$'))) continue;
    if (name.ends_with('/')) {
      tree.merge(ReadableNtfsTree(volume, folder + name));
      continue;
    }
    const CommandResult content = RunCommand({"ntfscat", "-f", volume, folder + name});
    if (content.status == 0) tree[folder + name].assign(content.out.begin(), content.out.end());
  }
  return tree;
}

// What ntfsfix keeps of the volume at `entry` of `disk`, mending a copy: what ntfs-3g then reads.
FileTree KeptByNtfsfix(const Path& disk, const PartitionEntry& entry) {
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, entry, volume);
  RunCommand({"ntfsfix", volume});
  return ReadableNtfsTree(volume);
}

// Each file that the checker keeps is kept with the same bytes in `kept`, below `under`.
void ExpectKeepsWhatTheCheckerKeeps(const FileTree& checker, const FileTree& kept,
                                    const std::string& under) {
  for (const auto& [name, content] : checker) {
    const auto found = kept.find(under + name);
    EXPECT_TRUE(found != kept.end() && found->second == content) << name;
  }
}

// The first byte of MFT record `record` of the volume (see below).
uint64_t RecordOffset(const Path& volume, uint64_t record);
uint64_t AttributeOffset(const Path& volume, uint64_t record, uint32_t type);

// Frees MFT record `record` of the volume's bytes, as a deletion leaves it: out of use, and free in
// the MFT's bitmap, whose first run holds it.
void FreeRecord(Bytes& volume, uint64_t record) {
  const auto u16 = [&](uint64_t at) {
    return uint64_t{volume[at]} | uint64_t{volume[at + 1]} << 8;
  };
  const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint64_t mft = MftCluster(volume) * kCluster;
  volume[mft + record * 1024 + 0x16] &= ~1;
  for (uint64_t at = mft + u16(mft + 0x14); u32(at) != 0xFFFFFFFF && u32(at + 4) != 0;
       at += u32(at + 4)) {
    if (u32(at) != 0xB0) continue;
    ASSERT_EQ(volume[at + 8], 1) << "a resident MFT bitmap";
    const uint64_t run = at + u16(at + 0x20);
    const int length_bytes = volume[run] & 0xF;
    uint64_t cluster = 0;
    for (int index = (volume[run] >> 4) - 1; index >= 0; --index) {
      cluster = cluster << 8 | volume[run + 1 + length_bytes + index];
    }
    volume[cluster * kCluster + record / 8] &= ~(1 << record % 8);
    return;
  }
  ADD_FAILURE() << "no MFT bitmap";
}

// A machine whose archives' disk holds the archive of the files of D: beside the image.
class NtfsMachine : public SampleMachine {
 protected:
  static inline const std::string kFilesArchive = "<archive><file>C:\\f.svb</file></archive>";

  // The check of the image finds the archive sound, and names the volume that its backup kept
  // sector by sector for a damaged index, in that backup's words, as the list of the image does.
  void ExpectTheCheckNamesTheDamagedIndex() {
    const std::string damage = SectorBySectorDamage(LastImageSaid());
    EXPECT_THAT(damage, testing::StartsWith("Индекс поврежден: ")) << LastImageSaid();
    const CommandResult check = Check();
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_THAT(check.err, HasSubstr("Архив C:\\a.svb проверен: копий 1; сам архив не поврежден, "
                                     "но хранит то, что при создании копий сохранено с "
                                     "повреждениями, как сказано ниже.\n"))
        << check.err;
    EXPECT_THAT(check.err, HasSubstr("При создании копии 1 тома с повреждениями файловой системы "
                                     "сохранены посекторно такими, как прочитаны:\n"
                                     "  'D:': " +
                                     damage + "\n"))
        << check.err;
    const CommandResult listed = Launch({"list", kArchivePath});
    EXPECT_THAT(listed.out, HasSubstr(ListedSectorBySectorDamage(damage))) << listed.out;
  }

  CommandResult BackUpFilesOfD(const Path& disk) {
    return RunScript("<backup>" + kFilesArchive + "<files><include>D:\\</include></files></backup>",
                     {"--disk-ro", disk});
  }
  // Every file of that archive into `destination` on `target`.
  CommandResult RestoreFilesOfD(const Path& target, const std::string& destination) {
    return RunScript("<restore>" + kFilesArchive + "<files><include/></files><destination>" +
                         destination + "</destination></restore>",
                     {"--disk", target});
  }
  // The whole restore of the image onto a blank disk, whose NTFS partition comes back byte for byte
  // as it lies on `disk`. The disk restored to.
  Path ExpectTheWholeRestoreGivesBackTheVolume(const Path& disk) {
    const Path whole = NewBlankDisk(40 * kMiB);
    const CommandResult restored = Restore(whole);
    EXPECT_TRUE(RestoredAsStored(restored, LastImageSaid()));
    if (const std::string damage = SectorBySectorDamage(LastImageSaid()); !damage.empty()) {
      EXPECT_TRUE(RestoredWithItsDamage(restored, RestoredSectorBySectorDamage(damage)));
    }
    EXPECT_TRUE(ReadFileRange(whole, kNtfs.start * kSector, kNtfs.size * kSector) ==
                ReadFileRange(disk, kNtfs.start * kSector, kNtfs.size * kSector));
    return whole;
  }
  // The image restored onto a partition of `sectors`, which ends with `status`: the volume is
  // written anew from what the copy gave, sound as ntfsfix -n finds it, with `tree`. Its bytes.
  Bytes ExpectTheFittedRestoreHolds(uint32_t sectors, int status, const FileTree& tree) {
    const Path fitted = NewDisk(40 * kMiB, {{{2048, sectors, 0x07}, VolumeType::kNtfs, {}}});
    const CommandResult fit = Restore(fitted, {"--from", "1:1", "--to", "2:1"});
    EXPECT_EQ(fit.status, status) << fit.err;
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(fitted, DataPartitions(fitted).at(0), volume);
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", volume}));
    EXPECT_EQ(ExtractTree(volume, VolumeType::kNtfs), tree);
    return ReadFile(volume);
  }
  // Through list, the backup of files and its restore, the image with its check and files out of
  // it, each ending with 1 and naming what `names_it` looks for in its lines, after the root's
  // place in them; `tree` restored by both roads with each file once. The disk that they were
  // restored into.
  Path ExpectEveryRoadOfFilesKeeps(
      const Path& disk, const FileTree& tree,
      const std::function<void(const std::string& lines, const std::string& root)>& names_it);
};

class DamagedNtfs : public NtfsMachine, public testing::WithParamInterface<Case> {
 protected:
  DamagedNtfs() {
    EditNtfsVolume(source_, [this](const Path& volume) { DamageEntry(volume); });
  }

  void DamageEntry(const Path& volume) {
    Bytes bytes = ReadFile(volume);
    entry_ = FindEntry(bytes, GetParam().prefix);
    const auto lead_to = [&](uint64_t record) {
      to_ = record;
      for (int index = 0; index < 6; ++index) bytes[entry_.offset + index] = record >> 8 * index;
    };
    if (GetParam().damage == Damage::kEntryPastMft) {
      lead_to(0x123456);
    } else if (GetParam().damage == Damage::kEntryNamesTheRoot) {
      lead_to(5);
    } else if (GetParam().damage == Damage::kEntryNamesAFileElsewhere) {
      lead_to(FindEntry(bytes, GetParam().prefix == "sub_file" ? "root_file" : "sub_file").record);
    } else if (GetParam().damage == Damage::kEntryNamesAReservedRecord) {
      lead_to(20);
    } else if (GetParam().damage == Damage::kEntryNamesASibling ||
               GetParam().damage == Damage::kEntryNamesASiblingUnnamed) {
      const uint64_t next =
          entry_.offset + (bytes[entry_.offset + 8] | bytes[entry_.offset + 9] << 8);
      lead_to(bytes[next] | bytes[next + 1] << 8 | bytes[next + 2] << 16);
      if (GetParam().damage == Damage::kEntryNamesASiblingUnnamed) {
        EXPECT_LT((next + 0x50) % kSector, kSector - 2);
        for (int unit = 0; unit < bytes[next + 0x50]; ++unit) {
          sibling_name_ += char(bytes[next + 0x52 + 2 * unit]);
        }
        bytes[next + 0x50] = 0;
        sibling_byte_ = next - (entry_.offset - entry_.in_block);
      }
    } else if (GetParam().damage == Damage::kEntrySaysFolder) {
      to_ = entry_.record;
      bytes[entry_.offset + 0x10 + 0x38 + 3] |= 0x10;
    } else if (GetParam().damage == Damage::kEntrySequenceAhead) {
      to_ = entry_.record;
      const uint64_t header = RecordOffset(volume, entry_.record);
      own_sequence_ = bytes[header + 0x10] | bytes[header + 0x11] << 8;
      bytes[entry_.offset + 6] = 0x99;
      named_sequence_ = bytes[entry_.offset + 6] | bytes[entry_.offset + 7] << 8;
      EXPECT_GT(named_sequence_, own_sequence_);
    } else if (GetParam().damage == Damage::kEntryOfARecordUsedAnew) {
      const FoundEntry other = FindEntry(bytes, "root_file");
      FreeRecord(bytes, entry_.record);
      named_sequence_ = bytes[entry_.offset + 6] | bytes[entry_.offset + 7] << 8;
      lead_to(other.record);
      own_sequence_ = named_sequence_ + 2;
      for (const uint64_t at : {RecordOffset(volume, other.record) + 0x10, other.offset + 6}) {
        bytes[at] = own_sequence_ & 0xFF;
        bytes[at + 1] = own_sequence_ >> 8;
      }
    } else if (GetParam().damage == Damage::kEntryOfARecordTakenElsewhere ||
               GetParam().damage == Damage::kEntryOfARecordTakenBySibling) {
      FoundEntry other;
      if (GetParam().damage == Damage::kEntryOfARecordTakenElsewhere) {
        other = FindEntry(bytes, GetParam().prefix == "sub_file" ? "root_file" : "sub_file");
      } else {
        const uint64_t next =
            entry_.offset + (bytes[entry_.offset + 8] | bytes[entry_.offset + 9] << 8);
        other.offset = next;
        other.record = bytes[next] | bytes[next + 1] << 8 | bytes[next + 2] << 16;
        for (int unit = 0; unit < bytes[next + 0x50]; ++unit) {
          sibling_name_ += char(bytes[next + 0x52 + 2 * unit]);
        }
      }
      FreeRecord(bytes, entry_.record);
      lead_to(other.record);
      bytes[entry_.offset + 6] = bytes[other.offset + 6];
      bytes[entry_.offset + 7] = bytes[other.offset + 7];
    } else if (GetParam().damage == Damage::kEntrySequencePassed) {
      to_ = entry_.record;
      const uint64_t header = RecordOffset(volume, entry_.record);
      named_sequence_ = bytes[entry_.offset + 6] | bytes[entry_.offset + 7] << 8;
      own_sequence_ = named_sequence_ + 2;
      bytes[header + 0x10] = own_sequence_ & 0xFF;
      bytes[header + 0x11] = own_sequence_ >> 8;
    } else if (GetParam().damage == Damage::kEntryKeyEmpty) {
      bytes[entry_.offset + 10] = 0;
      bytes[entry_.offset + 11] = 0;
    } else if (GetParam().damage == Damage::kEntryNameCut) {
      bytes[entry_.offset + 0x50] = 1;
    } else if (GetParam().damage == Damage::kEntryNameOfOtherCase) {
      // A letter clear of the sectors' check words.
      shown_ = entry_.name;
      for (size_t unit = 0; unit < shown_.size(); ++unit) {
        const uint64_t at = entry_.offset + 0x52 + 2 * unit;
        if (at % kSector >= kSector - 2 || !std::islower(static_cast<unsigned char>(shown_[unit])))
          continue;
        shown_[unit] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown_[unit])));
        bytes[at] = shown_[unit];
        break;
      }
      EXPECT_NE(shown_, entry_.name);
    } else {
      bytes[entry_.offset + 0x50] = GetParam().damage == Damage::kEntryNameEmpty ? 0 : 120;
    }
    if (GetParam().damage == Damage::kEntryNameTooLongOtherSequence) ++bytes[entry_.offset + 6];
    WriteFileRange(volume, 0, bytes);
    // The volume's own checker, on a copy, finds nothing to mend: it does not look into indexes.
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", volume}));
  }

  // The image ends with 1, saved as it was read, sector by sector, with the entry named.
  void ExpectTheImageNamesTheEntry(const CommandResult& image) const {
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr("Ошибка проверки на разделе: \"D:\". Код ошибки: " +
                                     Said(GetParam().image_line) +
                                     " (0x70025)\n"
                                     "Раздел будет сохранён посекторно"))
        << image.err;
  }

  // The restore of the archive of files onto a new disk: every file of `expected`, the restore
  // ending with 1 and saying `said`.
  void ExpectTheFilesArchiveRestores(const FileTree& expected, const std::string& said) {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr(said)) << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  // The image ends with 1, kept by its used clusters as read, naming the entry as the case says
  // it; its check finds the archive sound.
  void ExpectTheImageKeepsUsedBlocksNamingTheEntry() {
    const CommandResult image = BackUp(source_);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: " +
                                     Said(GetParam().image_line) + ".\n"))
        << image.err;
    EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
    EXPECT_THAT(image.err,
                testing::EndsWith("сохранены такими, как прочитаны: проверьте эти тома.\n"));
    EXPECT_TRUE(Succeeded(Check()));
  }

  // Files out of the image onto a new disk: every file of `expected` and of the ext2 volume
  // beside, the restore ending with 1 and saying `said`.
  void ExpectFilesOutOfTheImageKeep(FileTree expected, const std::string& said) {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restore = RestoreFiles(out, "D:\\out");
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_THAT(restore.err, HasSubstr(said)) << restore.err;
    for (const auto& [name, content] : ext_tree_) expected.emplace("out/Drive(E)/" + name, content);
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  // The text of the case with the entry's name and place put in.
  std::string Said(std::string text) const {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{name}", entry_.name},
                                      {"{shown}", shown_},
                                      {"{sibling}", std::to_string(sibling_byte_)},
                                      {"{sibling_name}", sibling_name_},
                                      {"{block}", std::to_string(entry_.block)},
                                      {"{byte}", std::to_string(entry_.in_block)},
                                      {"{records}", records_},
                                      {"{folder}", std::to_string(entry_.folder)},
                                      {"{record}", std::to_string(entry_.record)},
                                      {"{to}", std::to_string(to_)},
                                      {"{named}", std::to_string(named_sequence_)},
                                      {"{own}", std::to_string(own_sequence_)}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    }
    return text;
  }

  static FileTree Tree() {
    FileTree tree = RootTree();
    for (int index = 0; index < 60; ++index) {
      tree["sub/sub_file_with_a_long_name_" + std::to_string(index)] =
          RandomContent(50 + 13 * index, 100 + index);
    }
    return tree;
  }

  const FileTree ntfs_tree_ = Tree();
  const FileTree ext_tree_ = {{"e1", RandomContent(7000, 3)}, {"sub/e2", RandomContent(30000, 4)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, ntfs_tree_},
                                           {kExt, VolumeType::kExt2, ext_tree_, {"-I", "128"}}});
  FoundEntry entry_;
  uint64_t to_ = 0;  // the record that the damaged entry leads to
  // The sequence numbers of the entry's reference and of its record, where they differ.
  uint64_t named_sequence_ = 0;
  uint64_t own_sequence_ = 0;
  std::string records_;  // in the MFT, as the backup of files or the image says
  std::string shown_;    // the entry's name, where it is still one but not the file's
  // Of the sibling's entry whose name is lost: where it lies in its block, and the name.
  uint64_t sibling_byte_ = 0;
  std::string sibling_name_;
};

TEST_P(DamagedNtfs, CostsOnlyTheEntry) {
  const Case& tried = GetParam();
  ASSERT_FALSE(entry_.name.empty());
  const std::string lost = (GetParam().prefix == "sub_file" ? "sub/" : "") + entry_.name;
  // A file whose record the entry does not confirm is found again by its record, which names the
  // folder, behind the folder's other entries.
  const bool found_again = tried.damage == Damage::kEntryNameTooLongOtherSequence;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  std::smatch count;
  if (std::regex_search(files.err, count, std::regex("в MFT записей (\\d+)"))) records_ = count[1];

  // The entry that the backup of files leaves out is named beneath the volume as it names it.
  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_THAT(listed.out, HasSubstr("D:  NTFS, 21 Мб")) << listed.out;
  EXPECT_EQ(listed.status, 1) << listed.err;
  // The entry of a file found again costs no file: it is named among those kept whole.
  EXPECT_THAT(listed.out,
              HasSubstr("\n    Файл или папка будут " +
                        std::string(found_again ? "взяты целиком" : "пропущены") + ": 'D:\\" +
                        Said(tried.skipped) + "'. " + Said(tried.reason) + "\n"))
      << listed.out;
  EXPECT_EQ(Occurrences(listed.out, "будут пропущены"), found_again ? 0u : 1u) << listed.out;
  EXPECT_EQ(listed.err, found_again ? "На томах есть файлы и папки с поврежденными сведениями о "
                                      "них, которые копия файлов возьмет целиком: 2 (см. выше): "
                                      "проверьте эти тома.\n"
                                    : "На томах есть файлы, папки и части папок, которые копия "
                                      "файлов пропустит, так как их не удалось прочитать: 1 (см. "
                                      "выше): проверьте эти тома.\n");
  const std::string skipped =
      (found_again ? "Файл или папка скопированы целиком, хотя сведения о них повреждены: 'D:\\"
                   : "Не удалось скопировать файл или папку: 'D:\\") +
      Said(tried.skipped);
  EXPECT_THAT(files.err,
              HasSubstr(skipped + "'.\n" + Said(tried.reason) + " (0x4000D)\n" +
                        (found_again ? "Файл или папка взяты целиком: повреждение сведений о них "
                                       "названо в конце."
                                     : "Файл или папка пропущены: их не удалось прочитать.")))
      << files.err;
  // The precise line is not followed by a vague one.
  EXPECT_THAT(files.err, Not(HasSubstr("Файл поврежден. (0x4000D)"))) << files.err;
  EXPECT_THAT(files.err,
              testing::EndsWith(found_again ? "\nВыполнено, но файлов и папок, сохраненных с "
                                              "повреждениями: 2 (см. выше): проверьте эти тома.\n"
                                            : "\nВыполнено, но пропущено файлов и папок: 1.\n"));
  // Every other file is in the archive, and so is each that the checker keeps.
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) {
    if (name != lost || found_again) expected.emplace("out/Drive(D)/" + name, content);
  }
  FileTree checker = KeptByNtfsfix(source_, kNtfs);
  ASSERT_FALSE(checker.empty());
  // ntfs-3g reads the other file's bytes under the stale entry's name.
  if (tried.damage == Damage::kEntryOfARecordUsedAnew ||
      tried.damage == Damage::kEntryOfARecordTakenElsewhere ||
      tried.damage == Damage::kEntryOfARecordTakenBySibling) {
    checker.erase(lost);
  }
  ExpectKeepsWhatTheCheckerKeeps(checker, expected, "out/Drive(D)/");
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    // The archive lacks the entry, and its restore names it as the backup did.
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err,
                HasSubstr((found_again ? "\n  Файл или папка восстановлены целиком, хотя сведения "
                                         "о них повреждены: 'D:\\"
                                       : "\n  Не удалось восстановить файл или папку: 'D:\\") +
                          Said(tried.skipped) + "'. " + Said(tried.reason)))
        << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  // Saved as it was read, sector by sector, with the entry named: no plain success.
  const CommandResult image = BackUp(source_);
  ExpectTheImageNamesTheEntry(image);
  EXPECT_THAT(image.err, testing::EndsWith("\nВыполнено, но тома с повреждениями, названными "
                                           "выше, сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  EXPECT_EQ(Occurrences(image.err, "посекторно"), 1u) << image.err;
  ExpectTheCheckNamesTheDamagedIndex();
  // Files out of the image would lose the same entry, and list of the image says so.
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);

  const Path whole = ExpectTheWholeRestoreGivesBackTheVolume(source_);
  EXPECT_TRUE(PartitionHolds(whole, kExt, VolumeType::kExt2, ext_tree_));

  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err,
              HasSubstr((found_again ? "Файл или папка восстановлены целиком, хотя сведения о них "
                                       "повреждены: 'D:\\out\\Drive(D)\\"
                                     : "Не удалось восстановить файл или папку: "
                                       "'D:\\out\\Drive(D)\\") +
                        Said(tried.skipped) + "'.\n" + Said(tried.reason)))
      << restore.err;
  for (const auto& [name, content] : ext_tree_) expected.emplace("out/Drive(E)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

INSTANTIATE_TEST_SUITE_P(
    RootEntries, DamagedNtfs,
    testing::Values(
        Case{Damage::kEntryNameTooLongOtherSequence, "root_file",
             "[блок индекса {block}, байт {byte}]",
             "Запись папки в блоке индекса {block} с байта {byte} повреждена, но файлы этой папки, "
             "которых нет в уцелевшей части ее индекса, найдены по их записям MFT и взяты "
             "целиком (см. '[найденные по записям MFT]'): файл этой записи, если его запись MFT "
             "называет эту папку, среди них.",
             "Индекс поврежден: запись корневой папки в блоке индекса {block} с байта {byte} "
             "повреждена: ее имя не умещается в ней"},
        Case{Damage::kEntryNameTooLongOtherSequence, "sub_file",
             "sub\\[блок индекса {block}, байт {byte}]",
             "Запись папки в блоке индекса {block} с байта {byte} повреждена, но файлы этой папки, "
             "которых нет в уцелевшей части ее индекса, найдены по их записям MFT и взяты "
             "целиком (см. '[найденные по записям MFT]'): файл этой записи, если его запись MFT "
             "называет эту папку, среди них.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} повреждена: ее имя "
             "не умещается в ней: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryOfARecordUsedAnew, "sub_file", "sub\\{name}",
             "Запись папки устарела: она ведет к записи MFT {to} под порядковым номером {named}, а "
             "эта запись с тех пор отдана другому файлу (ее номер {own}); пропущена только она.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to} под порядковым номером {named}, а эта запись уже под номером {own}: папка "
             "'\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryOfARecordTakenElsewhere, "sub_file", "sub\\{name}",
             "Запись папки ведет к записи MFT {to}, которая ни в одном из имен файла не называет "
             "эту папку своей; пропущена только она.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to}, которая не называет эту папку своей: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryOfARecordTakenBySibling, "sub_file", "sub\\{name}",
             "Запись папки ведет к записи MFT {to} файла '{sibling_name}' этой же папки, у "
             "которого в ней есть своя запись; пропущена только она.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to} другого файла этой папки, у которого в индексе есть своя запись: папка "
             "'\\sub' (запись MFT {folder})"}));

// A volume read through the copy of its MFT record 0 whose root folder holds an entry past the MFT
// is saved sector by sector: the image names the entry and the record read through its copy, and
// ends with 1; the whole restore gives it back as it was, and every road of files keeps the file
// by its own record, naming the entry.
TEST_F(NtfsMachine, AnEntryPastTheMftBesideARecordReadThroughItsCopyIsNamedWithIt) {
  const FileTree ntfs_tree = RootTree();
  const FileTree ext_tree = {{"e1", RandomContent(7000, 3)}};
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, ntfs_tree},
                                        {kExt, VolumeType::kExt2, ext_tree, {"-I", "128"}}});
  FoundEntry entry;
  EditNtfsVolume(disk, [&](const Path& volume) {
    Bytes bytes = ReadFile(volume);
    entry = FindEntry(bytes, "root_file");
    for (int index = 0; index < 4; ++index) bytes[entry.offset + index] = "\x56\x34\x12\x00"[index];
    const uint64_t mft = bytes[0x30] | bytes[0x31] << 8 | bytes[0x32] << 16;
    for (int index = 0; index < 4; ++index) bytes[mft * kCluster + index] = "BAAD"[index];
    WriteFileRange(volume, 0, bytes);
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });
  ASSERT_FALSE(entry.name.empty());
  const Bytes source = ReadFileRange(disk, kNtfs.start * kSector, kNtfs.size * kSector);

  // list names the entry whose file the backup of files takes by its record, beneath the volume
  // read through the copy, and ends with 1.
  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  const std::string place = "[запись папки " + entry.name + "]'";
  EXPECT_THAT(listed.out, HasSubstr("\n    Файл или папка будут взяты целиком: 'D:\\" + place +
                                    ". Запись папки '" + entry.name +
                                    "' ведет к записи MFT 1193046, а не к записи этого файла. Файл "
                                    "взят по его записи MFT " +
                                    std::to_string(entry.record) + ", "))
      << listed.out;
  // The backup of files keeps every file and names the record read through its copy.
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree) expected.emplace("out/Drive(D)/" + name, content);
  {
    const CommandResult files = BackUpFilesOfD(disk);
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, HasSubstr("Файл или папка скопированы целиком, хотя сведения о них "
                                     "повреждены: 'D:\\" +
                                     place + ".\nЗапись папки '" + entry.name +
                                     "' ведет к записи MFT 1193046"))
        << files.err;
    EXPECT_THAT(files.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\[запись "
                                     "MFT 0]'. "))
        << files.err;
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    // The archive keeps how its volume was read, and the restore says it as the backup did.
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\[запись "
                                        "MFT 0]'. "));
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              testing::ContainsRegex("Код ошибки: Индекс поврежден: запись '" + entry.name +
                                     "' корневой папки ведет к записи MFT 1193046, а в MFT записей "
                                     "[0-9]+; запись 0 MFT тома повреждена, том прочитан "
                                     "по ее копии в \\$MFTMirr \\(кластер 2687\\) \\(0x70025\\)\n"
                                     "Раздел будет сохранён посекторно"))
      << image.err;
  EXPECT_THAT(image.err, testing::EndsWith("\nВыполнено, но тома с повреждениями, названными "
                                           "выше, сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  const Path whole = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  EXPECT_TRUE(ReadFileRange(whole, kNtfs.start * kSector, kNtfs.size * kSector) == source);
  EXPECT_TRUE(PartitionHolds(whole, kExt, VolumeType::kExt2, ext_tree));

  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Том прочитан по копии потерянной записи: "
                                     "'D:\\out\\Drive(D)\\[запись MFT 0]'."))
      << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Файл или папка восстановлены целиком, хотя сведения о них "
                                     "повреждены: 'D:\\out\\Drive(D)\\" +
                                     place + "."))
      << restore.err;
  for (const auto& [name, content] : ext_tree) expected.emplace("out/Drive(E)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

// An entry whose name does not fit it, where the file's record is in use under the entry's
// sequence number and names the file in this folder, keeps the file by that name on every road,
// as a checker that rebuilds the index from the records would: each names the entry with its
// folder and ends with 1, and the image keeps the volume by its used clusters, the entry as it was
// read.
class NtfsEntryFromRecord : public DamagedNtfs {};

TEST_P(NtfsEntryFromRecord, KeepsTheFileOnEveryRoad) {
  const Case& tried = GetParam();
  ASSERT_FALSE(entry_.name.empty());
  const std::string place = Said(tried.skipped) + "'.";
  const std::string reason = Said(tried.reason);

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out,
              HasSubstr("    Файл или папка будут взяты целиком: 'D:\\" + place + " " + reason))
      << listed.out;
  EXPECT_THAT(listed.err, testing::EndsWith("которые копия файлов возьмет целиком: 1 (см. выше): "
                                            "проверьте эти тома.\n"))
      << listed.err;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(
      files.err,
      HasSubstr("Файл или папка скопированы целиком, хотя сведения о них повреждены: 'D:\\" +
                place + "\n" + reason +
                " (0x4000D)\nФайл или папка взяты целиком: повреждение сведений о них "
                "названо в конце."))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("пропущен"))) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith("сохраненных с повреждениями: 1 (см. выше): проверьте "
                                           "эти тома.\n"));
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) expected.emplace("out/Drive(D)/" + name, content);
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(source_, kNtfs), expected, "out/Drive(D)/");
  // The archive keeps the damaged entry's place, named as the backup named it.
  ExpectTheFilesArchiveRestores(
      expected, "Файл или папка восстановлены целиком, хотя сведения о них повреждены: 'D:\\");
  ExpectTheImageKeepsUsedBlocksNamingTheEntry();
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);

  // The whole restore gives back the index block with the entry as it was read.
  const Path whole = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  const uint64_t block = kNtfs.start * kSector + entry_.offset - entry_.in_block;
  EXPECT_TRUE(ReadFileRange(whole, block, kCluster) == ReadFileRange(source_, block, kCluster));
  EXPECT_TRUE(PartitionHolds(whole, kExt, VolumeType::kExt2, ext_tree_));

  ExpectFilesOutOfTheImageKeep(expected,
                               "Файл или папка восстановлены целиком, хотя сведения о "
                               "них повреждены: 'D:\\out\\Drive(D)\\" +
                                   place + "\n" + reason);
}

// What the file roads and the image say of an entry whose name does not fit it, in the root and
// in "sub", where its file's record confirms it.
constexpr char kNameDoesNotFit[] =
    "Запись папки в блоке индекса {block} с байта {byte} повреждена: ее имя не умещается в ней. "
    "Файл '{name}' взят по его записи MFT {record}, которая называет его в этой папке.";
constexpr char kRootNameDoesNotFit[] =
    "индекс поврежден: запись корневой папки в блоке индекса {block} с байта {byte} повреждена: "
    "ее имя не умещается в ней; файл '{name}' взят по его записи MFT {record}, которая называет "
    "его в этой папке";
constexpr char kSubNameDoesNotFit[] =
    "индекс поврежден: запись в блоке индекса {block} с байта {byte} повреждена: ее имя не "
    "умещается в ней; файл '{name}' взят по его записи MFT {record}, которая называет его в этой "
    "папке: папка '\\sub' (запись MFT {folder})";

INSTANTIATE_TEST_SUITE_P(
    , NtfsEntryFromRecord,
    testing::Values(
        Case{Damage::kEntryNameTooLong, "root_file", "[блок индекса {block}, байт {byte}]",
             kNameDoesNotFit, kRootNameDoesNotFit},
        Case{Damage::kEntryNameTooLong, "sub_file", "sub\\[блок индекса {block}, байт {byte}]",
             kNameDoesNotFit, kSubNameDoesNotFit},
        Case{Damage::kEntryNameEmpty, "sub_file", "sub\\[блок индекса {block}, байт {byte}]",
             kNameDoesNotFit, kSubNameDoesNotFit},
        Case{Damage::kEntryKeyEmpty, "root_file", "[блок индекса {block}, байт {byte}]",
             kNameDoesNotFit, kRootNameDoesNotFit},
        Case{Damage::kEntryKeyEmpty, "sub_file", "sub\\[блок индекса {block}, байт {byte}]",
             kNameDoesNotFit, kSubNameDoesNotFit}));

// An entry whose name still reads as one, but lies out of its node's order, or is not the name
// that the file's record gives it: every road keeps the file, each names the entry once and ends
// with 1, and the image keeps the volume by its used clusters, naming the entry with its folder.
// A name out of order is the file roads' damage, which they pass over, finding the file by its
// record; another name in order is what ntfs-3g reads the file by, and every road keeps it so.
class NtfsEntryOfADoubtfulName : public DamagedNtfs {};

TEST_P(NtfsEntryOfADoubtfulName, KeepsTheFileAndNamesTheEntry) {
  const Case& tried = GetParam();
  ASSERT_FALSE(entry_.name.empty());
  const std::string place = Said(tried.skipped);
  const std::string reason = Said(tried.reason);
  const std::string folder = tried.prefix == "sub_file" ? "sub/" : "";
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) {
    const bool renamed = !shown_.empty() && name == folder + entry_.name;
    expected.emplace("out/Drive(D)/" + (renamed ? folder + shown_ : name), content);
  }

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("'D:\\" + place + "'. " + reason + "\n")) << listed.out;
  EXPECT_EQ(Occurrences(listed.out, reason), 1u) << listed.out;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("'D:\\" + place + "'.\n" + reason + " (0x4000D)\n"))
      << files.err;
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(source_, kNtfs), expected, "out/Drive(D)/");
  ExpectTheFilesArchiveRestores(expected, "'D:\\" + place + "'. " + reason);
  ExpectTheImageKeepsUsedBlocksNamingTheEntry();
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);

  ExpectFilesOutOfTheImageKeep(expected, "'D:\\out\\Drive(D)\\" + place + "'.\n" + reason);
}

INSTANTIATE_TEST_SUITE_P(
    , NtfsEntryOfADoubtfulName,
    testing::Values(
        Case{Damage::kEntryNameCut, "root_file", "[блок индекса {block}, байт {byte}]",
             "Запись папки в блоке индекса {block} с байта {byte} повреждена, но файлы этой папки, "
             "которых нет в уцелевшей части ее индекса, найдены по их записям MFT и взяты "
             "целиком (см. '[найденные по записям MFT]'): файл этой записи, если его запись MFT "
             "называет эту папку, среди них.",
             "индекс поврежден: запись корневой папки в блоке индекса {block} с байта {byte} "
             "повреждена: ее имя стоит не на своем месте среди имен этой папки; файл '{name}' "
             "взят по его записи MFT {record}, которая называет его в этой папке"},
        Case{Damage::kEntryNameCut, "sub_file", "sub\\[блок индекса {block}, байт {byte}]",
             "Запись папки в блоке индекса {block} с байта {byte} повреждена, но файлы этой папки, "
             "которых нет в уцелевшей части ее индекса, найдены по их записям MFT и взяты "
             "целиком (см. '[найденные по записям MFT]'): файл этой записи, если его запись MFT "
             "называет эту папку, среди них.",
             "индекс поврежден: запись в блоке индекса {block} с байта {byte} повреждена: ее имя "
             "стоит не на своем месте среди имен этой папки; файл '{name}' взят по его записи MFT "
             "{record}, которая называет его в этой папке: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryNameOfOtherCase, "root_file", "[запись папки {shown}]",
             "Запись папки '{shown}' ведет к записи MFT {record}, которая называет это в этой "
             "папке другим именем: '{name}'. Файл или папка взяты под именем, которое дает им "
             "индекс этой папки.",
             "индекс поврежден: запись '{shown}' в блоке индекса {block} с байта {byte} ведет к "
             "записи MFT {record}, которая называет этот файл в этой папке другим именем: "
             "'{name}'; файл взят под именем записи индекса: папка '\\' (запись MFT 5)"},
        Case{Damage::kEntryNameOfOtherCase, "sub_file", "sub\\[запись папки {shown}]",
             "Запись папки '{shown}' ведет к записи MFT {record}, которая называет это в этой "
             "папке другим именем: '{name}'. Файл или папка взяты под именем, которое дает им "
             "индекс этой папки.",
             "индекс поврежден: запись '{shown}' в блоке индекса {block} с байта {byte} ведет к "
             "записи MFT {record}, которая называет этот файл в этой папке другим именем: "
             "'{name}'; файл взят под именем записи индекса: папка '\\sub' (запись MFT "
             "{folder})"}));

// An entry that leads to a record past the MFT, to the root's, to a file of another folder or to a
// record that holds no file, where the file's own record names it in this folder: every road keeps
// the file by that record, with its own bytes, behind a place that names the entry once, and ends
// with 1. The image names each entry with its folder, and keeps the volume sector by sector, as for
// other damage of an index.
class NtfsEntryOfAnotherRecord : public DamagedNtfs {};

TEST_P(NtfsEntryOfAnotherRecord, KeepsTheFileByItsOwnRecord) {
  const Case& tried = GetParam();
  ASSERT_FALSE(entry_.name.empty());
  const std::string place = Said(tried.skipped) + "'.";
  const std::string reason = Said(tried.reason);
  const std::string taken = (tried.prefix == "sub_file" ? "sub/" : "") + entry_.name;
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) expected.emplace("out/Drive(D)/" + name, content);

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("\n    Файл или папка будут взяты целиком: 'D:\\" + place +
                                    " " + reason + "\n"))
      << listed.out;
  EXPECT_EQ(Occurrences(listed.out, "ведет к записи"), 1u) << listed.out;
  EXPECT_THAT(listed.out, Not(HasSubstr("будут пропущены"))) << listed.out;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(
      files.err,
      HasSubstr("Файл или папка скопированы целиком, хотя сведения о них повреждены: 'D:\\" +
                place + "\n" + reason + " (0x4000D)\n"))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("пропущен"))) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("найдены по этим записям"))) << files.err;
  // ntfs-3g reads what the entry leads to: for another's record, that file's bytes.
  FileTree checker = KeptByNtfsfix(source_, kNtfs);
  ASSERT_FALSE(checker.empty());
  checker.erase(taken);
  ExpectKeepsWhatTheCheckerKeeps(checker, expected, "out/Drive(D)/");
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("Файл или папка восстановлены целиком, хотя сведения о них "
                                        "повреждены: 'D:\\" +
                                        place + " " + reason))
        << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  const CommandResult image = BackUp(source_);
  std::smatch count;
  if (std::regex_search(image.err, count, std::regex("в MFT записей (\\d+)"))) records_ = count[1];
  ExpectTheImageNamesTheEntry(image);
  ExpectTheCheckNamesTheDamagedIndex();
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  ExpectTheWholeRestoreGivesBackTheVolume(source_);

  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Файл или папка восстановлены целиком, хотя сведения о них "
                                     "повреждены: 'D:\\out\\Drive(D)\\" +
                                     place + "\n" + reason))
      << restore.err;
  for (const auto& [name, content] : ext_tree_) expected.emplace("out/Drive(E)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

constexpr char kTakenByOwnRecord[] =
    "Запись папки '{name}' ведет к записи MFT {to}, а не к записи этого файла. Файл взят по его "
    "записи MFT {record}, которая называет его в этой папке.";

INSTANTIATE_TEST_SUITE_P(
    , NtfsEntryOfAnotherRecord,
    testing::Values(
        Case{Damage::kEntryPastMft, "root_file", "[запись папки {name}]", kTakenByOwnRecord,
             "Индекс поврежден: запись '{name}' корневой папки ведет к записи MFT 1193046, а в MFT "
             "записей {records}"},
        Case{Damage::kEntryPastMft, "sub_file", "sub\\[запись папки {name}]", kTakenByOwnRecord,
             "Индекс поврежден: запись '{name}' ведет к записи MFT 1193046, а в MFT записей "
             "{records}: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryNamesTheRoot, "sub_file", "sub\\[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись '{name}' ведет к служебной записи MFT 5, которую называет "
             "только корневая папка: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryNamesAFileElsewhere, "root_file", "[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to}, которая не называет эту папку своей: папка '\\' (запись MFT 5)"},
        Case{Damage::kEntryNamesAFileElsewhere, "sub_file", "sub\\[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to}, которая не называет эту папку своей: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryNamesAReservedRecord, "sub_file", "sub\\[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to}, которая не называет эту папку своей: папка '\\sub' (запись MFT {folder})"},
        Case{Damage::kEntryNamesASibling, "sub_file", "sub\\[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to} другого файла этой папки, у которого в индексе есть своя запись: папка "
             "'\\sub' (запись MFT {folder})"},
        // The sibling's file is kept by its record, as the entry that lost its name says.
        Case{Damage::kEntryNamesASiblingUnnamed, "sub_file", "sub\\[запись папки {name}]",
             kTakenByOwnRecord,
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{to}, которая называет этот файл в этой папке другим именем, а файл с именем записи "
             "индекса назван в другой записи MFT: папка '\\sub' (запись MFT {folder}); индекс "
             "поврежден: запись в блоке индекса {block} с байта {sibling} повреждена: ее имя не "
             "умещается в ней; файл '{sibling_name}' взят по его записи MFT {to}, которая "
             "называет его в этой папке: папка '\\sub' (запись MFT {folder})"},
        // As ntfs-3g reads it.
        Case{Damage::kEntrySequenceAhead, "sub_file", "sub\\[запись папки {name}]",
             "Запись папки '{name}' ведет к записи MFT {record} под порядковым номером {named}, "
             "до которого эта запись еще не дошла (ее номер {own}). Файл взят по этой записи, "
             "которая называет его в этой папке.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{record} под порядковым номером {named}, до которого эта запись еще не дошла (ее "
             "номер {own}): папка '\\sub' (запись MFT {folder})"},
        // ntfs-3g reads the record through the entry, which it still names so.
        Case{Damage::kEntrySequencePassed, "root_file", "[запись папки {name}]",
             "Запись папки '{name}' ведет к записи MFT {record} под порядковым номером {named}, а "
             "эта запись уже под номером {own}. Файл взят по этой записи, которая по-прежнему "
             "называет его в этой папке.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{record} под порядковым номером {named}, а эта запись уже под номером {own}: папка "
             "'\\' (запись MFT 5)"},
        // ntfs-3g reads the file through the entry: the record tells what it holds.
        Case{Damage::kEntrySaysFolder, "sub_file", "sub\\[запись папки {name}]",
             "Запись папки '{name}' ведет к записи MFT {record} как к папке, а эта запись хранит "
             "файл. Взято по этой записи, которая называет это в этой папке.",
             "Индекс поврежден: запись в блоке индекса {block} с байта {byte} ведет к записи MFT "
             "{record} как к папке, а эта запись хранит файл, или как к файлу, а она хранит "
             "папку: папка '\\sub' (запись MFT {folder})"}));

// A file "sub\\a" whose record names it "b" there, where the index still gives it "a" and is
// sound: every road reads it as the index gives it, as ntfs-3g does, "a" with that record's bytes,
// named once, and the image is kept by its used clusters.
enum class NamesApart {
  // A rename cut short after the record took the new name, where a new file of the old name then
  // had its record written but not its entry, as a cut of this program's own writes leaves them:
  // were the index also to hold a damaged entry, the entry would be taken for the new file's lost
  // one.
  kBesideANewFileOfTheOldName,
  // The record holds "a" as a link in another folder, which does not make it the name here.
  kOldNameInAnotherFolder,
};

class NtfsEntryOfARenamedRecord : public NtfsMachine,
                                  public testing::WithParamInterface<NamesApart> {};

TEST_P(NtfsEntryOfARenamedRecord, ReadsAsTheIndexGivesIt) {
  const bool linked = GetParam() == NamesApart::kOldNameInAnotherFolder;
  const Bytes renamed = RandomContent(5000, 1);
  const FileTree tree{{"sub/a", renamed},
                      {"sub/new", RandomContent(3000, 2)},
                      {"sub/keep", {1}},
                      {"other/keep", {2}}};
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  uint32_t record = 0;
  uint32_t folder = 0;
  EditNtfsVolume(disk, [&](const Path& volume) {
    FileDisk image(volume);
    const auto driver = std::static_pointer_cast<ntfs::NTFSDriver>(
        create_ntfs_driver(image, 0, image.sector_count()));
    ASSERT_TRUE(driver);
    const auto root = driver->GetDirectory(ntfs::kRootRecord);
    folder = root->names().Find(u"sub").value().file.record;
    const auto sub = driver->GetDirectory(folder);
    const ntfs::DirectoryEntry old = sub->names().Find(u"a").value();
    record = old.file.record;
    if (linked) {
      driver->GetDirectory(root->names().Find(u"other").value().file.record)
          ->CreateHardLink(u"a", *sub, u"a");
    }
    const ntfs::RecordPtr file = driver->records().OpenRecord(old.file);
    file->Change([&] {
      ntfs::RemoveOneFileName(*file, old.link);
      ntfs::AddFileName(*file, {old.link.fields, u"b"});
    });
    if (linked) return;
    const ntfs::DirectoryEntry made = sub->names().Find(u"new").value();
    const ntfs::RecordPtr newer = driver->records().OpenRecord(made.file);
    newer->Change([&] {
      ntfs::RemoveOneFileName(*newer, made.link);
      ntfs::AddFileName(*newer, {made.link.fields, u"a"});
    });
    sub->names().Exchange({made.link}, {});
  });
  FileTree expected{{"out/Drive(D)/sub/a", renamed},
                    {"out/Drive(D)/sub/keep", {1}},
                    {"out/Drive(D)/other/keep", {2}}};
  if (linked) {
    expected.emplace("out/Drive(D)/sub/new", tree.at("sub/new"));
    expected.emplace("out/Drive(D)/other/a", renamed);
  }
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(disk, kNtfs), expected, "out/Drive(D)/");
  const std::string reason = "Запись папки 'a' ведет к записи MFT " + std::to_string(record) +
                             ", которая называет это в этой папке другим именем: 'b'.";

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("'D:\\sub\\[запись папки a]'. " + reason)) << listed.out;
  EXPECT_EQ(Occurrences(listed.out, "Запись папки"), 1u) << listed.out;

  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("пропущен"))) << files.err;
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  EXPECT_EQ(RestoreFilesOfD(out, "D:\\out").status, 1);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                   "индекс поврежден: запись 'a' в корне индекса с байта "))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr(" ведет к записи MFT " + std::to_string(record) +
                                   ", которая называет этот файл в этой папке другим именем: "
                                   "'b'; файл взят под именем записи индекса: папка '\\sub' "
                                   "(запись MFT " +
                                   std::to_string(folder) + ")."))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
}

INSTANTIATE_TEST_SUITE_P(, NtfsEntryOfARenamedRecord,
                         testing::Values(NamesApart::kBesideANewFileOfTheOldName,
                                         NamesApart::kOldNameInAnotherFolder));

// A sound file of two names in two folders, each named in its folder's index, is no stale entry:
// every road of files keeps it under both names with its bytes, and ends with 0.
TEST_F(NtfsMachine, AFileOfTwoNamesInTwoFoldersIsKeptUnderBoth) {
  const Bytes linked = RandomContent(5000, 1);
  const FileTree tree{{"sub/a", linked}, {"other/keep", {2}}};
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [&](const Path& volume) {
    FileDisk image(volume);
    const auto driver = std::static_pointer_cast<ntfs::NTFSDriver>(
        create_ntfs_driver(image, 0, image.sector_count()));
    ASSERT_TRUE(driver);
    const auto root = driver->GetDirectory(ntfs::kRootRecord);
    const auto sub = driver->GetDirectory(root->names().Find(u"sub").value().file.record);
    driver->GetDirectory(root->names().Find(u"other").value().file.record)
        ->CreateHardLink(u"b", *sub, u"a");
  });
  const FileTree expected{{"out/Drive(D)/sub/a", linked},
                          {"out/Drive(D)/other/b", linked},
                          {"out/Drive(D)/other/keep", {2}}};
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(disk, kNtfs), expected, "out/Drive(D)/");

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
  EXPECT_TRUE(Succeeded(BackUpFilesOfD(disk)));
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  EXPECT_TRUE(Succeeded(RestoreFilesOfD(out, "D:\\out")));
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

// A boot sector zeroed, of random bytes, whose signature is cleared, that says half the volume
// (its mirror of the MFT then lies past its end), or whose reserved field of FAT's reserved
// sectors is set; MFT record 0 damaged: no record at all, or a record whose update sequence checks
// out but that cannot describe the MFT, by one byte of its $DATA's initialized size, of its last
// VCN, or of the reference that makes it an extension of another record.
enum class LostRecord {
  kBootSector,
  kBootSectorGarbage,
  kBootSectorSignature,
  kBootSectorHalfSize,
  kBootSectorReservedField,
  kMftRecord0,
  kMftRecord0InitializedSize,
  kMftRecord0LastVcn,
  kMftRecord0BaseReference
};

bool IsOfMftRecord0(LostRecord lost) { return lost >= LostRecord::kMftRecord0; }

struct LostCase {
  LostRecord lost;
  std::string place;   // the root's, for the lost record
  std::string reason;  // what it says, without its code
  // What list and the image say of the volume, after "з": the first letter is a small one there.
  std::string said;
};

std::ostream& operator<<(std::ostream& stream, const LostCase& tried) {
  return stream << static_cast<int>(tried.lost);
}

class NtfsCopies : public NtfsMachine, public testing::WithParamInterface<LostCase> {
 protected:
  NtfsCopies() {
    EditNtfsVolume(source_, [](const Path& volume) { Lose(volume); });
  }

  static void Lose(const Path& volume) {
    if (GetParam().lost == LostRecord::kBootSector) {
      WriteFileRange(volume, 0, Bytes(kSector));
    } else if (GetParam().lost == LostRecord::kBootSectorGarbage) {
      WriteFileRange(volume, 0, RandomContent(kSector, 86));
    } else if (GetParam().lost == LostRecord::kBootSectorSignature) {
      WriteFileRange(volume, kSector - 2, Bytes(2));
    } else if (GetParam().lost == LostRecord::kBootSectorHalfSize) {
      constexpr uint64_t kTotalSectors = 0x28;
      const uint64_t half = (std::filesystem::file_size(volume) / kSector - 1) / 2;
      Bytes total(8);
      for (size_t at = 0; at < total.size(); ++at) total[at] = static_cast<uint8_t>(half >> 8 * at);
      WriteFileRange(volume, kTotalSectors, total);
    } else if (GetParam().lost == LostRecord::kBootSectorReservedField) {
      constexpr uint64_t kReservedSectors = 14;
      WriteFileRange(volume, kReservedSectors, Bytes{1, 0});
    } else if (GetParam().lost == LostRecord::kMftRecord0) {
      WriteFileRange(volume, RecordOffset(volume, 0), TextBytes("BAAD"));
    } else if (GetParam().lost == LostRecord::kMftRecord0BaseReference) {
      constexpr uint64_t kBaseReferenceHighByte = 0x23;
      WriteFileRange(volume, RecordOffset(volume, 0) + kBaseReferenceHighByte, Bytes{0x17});
    } else {
      constexpr uint32_t kData = 0x80;
      constexpr uint64_t kLastVcn = 0x18;
      constexpr uint64_t kInitializedSizeHighByte = 0x3D;
      const uint64_t at =
          GetParam().lost == LostRecord::kMftRecord0LastVcn ? kLastVcn : kInitializedSizeHighByte;
      const uint64_t data = AttributeOffset(volume, 0, kData);
      WriteFileRange(volume, data + at,
                     Bytes{uint8_t(ReadFileRange(volume, data + at, 1)[0] ^ 0x41)});
    }
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  }

  // What the volume of `disk` holds once a copy of it is mended: by ntfsfix from the copy of its
  // boot sector; a record 0 of the MFT, which ntfsfix cannot mend, by its copy in $MFTMirr.
  static FileTree MendedTree(const Path& disk) {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kNtfs, volume);
    if (IsOfMftRecord0(GetParam().lost)) {
      const Bytes boot = ReadFileRange(volume, 0, kSector);
      const auto cluster = [&](size_t at) {
        return boot[at] | boot[at + 1] << 8 | boot[at + 2] << 16;
      };
      WriteFileRange(volume, cluster(0x30) * kCluster,
                     ReadFileRange(volume, cluster(0x38) * kCluster, 1024));
    }
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", volume}));
    return ExtractTree(volume, VolumeType::kNtfs);
  }

  // The lost record is named as read through its copy, never as an entry left out.
  std::string Named(const std::string& drive) const {
    return "Том прочитан по копии потерянной записи: '" + drive + GetParam().place + "'.\n" +
           GetParam().reason + " (0x4000D)\n";
  }

  const FileTree ntfs_tree_ = RootTree();
  const FileTree ext_tree_ = {{"e1", RandomContent(7000, 3)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, ntfs_tree_},
                                           {kExt, VolumeType::kExt2, ext_tree_, {"-I", "128"}}});
};

TEST_P(NtfsCopies, ReadTheVolumeThroughTheCopy) {
  ASSERT_EQ(MendedTree(source_), ntfs_tree_);
  const uint64_t before = FileChecksum(source_);

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_THAT(listed.out, HasSubstr("D:  NTFS (з" + GetParam().said +
                                    "), 21 Мб, начало 2048, секторов 43008\n    Том будет "
                                    "прочитан по копии потерянной записи: 'D:\\" +
                                    GetParam().place + "'. " + GetParam().reason + "\n"))
      << listed.out;
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.err, testing::EndsWith("На томах есть потерянные записи, по копиям которых "
                                            "копия файлов прочитает эти тома: 1 (см. выше): "
                                            "проверьте эти тома.\n"))
      << listed.err;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_EQ(Occurrences(files.err, Named("D:\\")), 1u) << files.err;
  EXPECT_THAT(files.err, testing::EndsWith("\nПотерянные записи томов прочитаны по их копиям: "
                                           "1.\n  Том прочитан по копии потерянной записи: 'D:\\" +
                                           GetParam().place + "'. " + GetParam().reason +
                                           " (0x4000D)\nВыполнено, но потерянные записи томов "
                                           "прочитаны по их копиям (см. выше): проверьте эти "
                                           "тома.\n"));
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) expected.emplace("out/Drive(D)/" + name, content);
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    // The archive keeps how its volume was read, and the restore says it as the backup did.
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("Том прочитан по копии потерянной записи: 'D:\\" +
                                        GetParam().place + "'."));
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  // By its used clusters, the lost record as it was read and the copy behind the clusters with
  // them: the whole restore gives back the volume as it is, which ntfsfix mends as it mends the
  // source.
  const CommandResult image = BackUp(source_);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: з" +
                                   GetParam().said + ".\n"))
      << image.err;
  EXPECT_THAT(image.err,
              testing::EndsWith("сохранены такими, как прочитаны: проверьте эти тома.\n"));
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);

  const Path whole = ExpectTheWholeRestoreGivesBackTheVolume(source_);
  EXPECT_EQ(MendedTree(whole), ntfs_tree_);
  EXPECT_TRUE(PartitionHolds(whole, kExt, VolumeType::kExt2, ext_tree_));

  // Fitted onto a larger partition or a smaller one, the volume is written anew from what the copy
  // gave: sound, as ntfsfix -n finds it, with every file.
  for (const uint32_t sectors : {61440u, 36864u}) {
    SCOPED_TRACE(sectors);
    ExpectTheFittedRestoreHolds(sectors, 0, ntfs_tree_);
  }

  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_EQ(Occurrences(restore.err, Named("D:\\out\\Drive(D)\\")), 1u) << restore.err;
  for (const auto& [name, content] : ext_tree_) expected.emplace("out/Drive(E)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));

  // An incremental image over the same volume compares its files' records with those of the
  // first, as read through the copy, and its whole restore gives the volume back as it is.
  const CommandResult next = BackUp(source_, "<options incremental='true'/>");
  EXPECT_EQ(next.status, 1) << next.err;
  EXPECT_TRUE(Succeeded(Check()));
  const Path later = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(later, {"--from", "1", "--to", "2", "--point", "2"}),
                               LastImageSaid()));
  EXPECT_TRUE(ReadFileRange(later, kNtfs.start * kSector, kNtfs.size * kSector) ==
              ReadFileRange(source_, kNtfs.start * kSector, kNtfs.size * kSector));

  // A copy is never written back over the volume: files restored into it are refused.
  const CommandResult into = RestoreFilesOfD(source_, "D:\\back");
  EXPECT_NE(into.status, 0) << into.err;
  EXPECT_EQ(FileChecksum(source_), before);
}

// Damage that the image's reading of the volume finds is named with the folder that holds it, as
// the backup of files names the place in that folder's index, once and without a vaguer line; a
// restore of files out of the image names the same place.
using DamagedNtfsFolder = SampleMachine;

TEST_F(DamagedNtfsFolder, IsNamedByTheImageAndTheBackupOfFiles) {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["d/file_with_a_long_name_" + std::to_string(index)] = RandomContent(100 + index, index);
  }
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, kNtfs, volume);
  Bytes bytes = ReadFile(volume);
  // The second entry of the folder's first block claims a sub-node that its node has none of.
  const auto u16 = [&](uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
  bool damaged = false;
  for (uint64_t block = 0; !damaged && block + kCluster <= bytes.size(); block += kCluster) {
    if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
    const uint64_t first = block + 0x18 + u16(block + 0x18);
    if (bytes[first + 0x52] != 'f') continue;
    bytes[first + u16(first + 8) + 12] |= 1;
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  WriteFileRange(volume, 0, bytes);
  ReplacePartition(disk, kNtfs, volume);

  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, testing::ContainsRegex(
                             "часть папки: 'D:\\\\d\\\\\\[блок индекса 1, байт [0-9]+\\]'\\.\n"
                             "Блок индекса 1 папки поврежден с байта [0-9]+: "
                             "[^\n]*\\(0x4000D\\)\nЧасть папки пропущена"))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("Файл поврежден. (0x4000D)"))) << files.err;

  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  const CommandResult image = BackUp(disk);
  EXPECT_THAT(image.err, testing::ContainsRegex("Код ошибки: Индекс поврежден: папка '\\\\d' "
                                                "\\(запись MFT [0-9]+\\) \\(0x70025\\)"))
      << image.err;
  // Kept sector by sector, the volume gives the same part of the folder up out of the image.
  ASSERT_TRUE(Succeeded(Check()));
  std::smatch place;
  ASSERT_TRUE(std::regex_search(files.err, place, std::regex("\\[блок индекса 1, байт [0-9]+\\]")));
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_EQ(
      Occurrences(restore.err, "Не удалось восстановить часть папки: 'D:\\out\\Drive(D)\\d\\" +
                                   place.str() + "'."),
      2u)
      << restore.err;
  EXPECT_THAT(restore.err,
              testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и записи "
                                "в них пропущены.\n"));
}

// Damage in two folders' index blocks, which the reading checks once every record is read: the
// image names both folders, not only the first, and ends with 1.
TEST_F(DamagedNtfsFolder, InTwoFoldersIsNamedWholeByTheImage) {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["d/file_with_a_long_name_" + std::to_string(index)] = RandomContent(100 + index, index);
    tree["e/gile_with_a_long_name_" + std::to_string(index)] = RandomContent(60 + index, index);
  }
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [](const Path& volume) {
    Bytes bytes = ReadFile(volume);
    const auto u16 = [&](uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
    std::set<uint8_t> damaged;
    for (uint64_t block = 0; block + kCluster <= bytes.size(); block += kCluster) {
      if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
      const uint64_t first = block + 0x18 + u16(block + 0x18);
      const uint8_t letter = bytes[first + 0x52];
      if ((letter != 'f' && letter != 'g') || !damaged.insert(letter).second) continue;
      // The second entry claims a sub-node that its node has none of.
      bytes[first + u16(first + 8) + 12] |= 1;
    }
    EXPECT_EQ(damaged.size(), 2u);
    WriteFileRange(volume, 0, bytes);
  });

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              testing::ContainsRegex("Код ошибки: Индекс поврежден: папка '\\\\[de]' \\(запись MFT "
                                     "[0-9]+\\); индекс поврежден: папка '\\\\[de]' \\(запись MFT "
                                     "[0-9]+\\) \\(0x70025\\)\n"))
      << image.err;
  EXPECT_THAT(image.err, HasSubstr("папка '\\d'")) << image.err;
  EXPECT_THAT(image.err, HasSubstr("папка '\\e'")) << image.err;
}

// The MFT record of the file or folder at `path` of an NTFS volume, as ntfs-3g gives it.
uint64_t RecordOf(const Path& volume, const std::string& folder, const std::string& name) {
  std::istringstream listing(RunCommand({"ntfsls", "-i", "-p", folder, volume}).out);
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    uint64_t record = 0;
    std::string listed;
    if (fields >> record >> listed && listed == name) return record;
  }
  ADD_FAILURE() << "no " << folder << " " << name;
  return 0;
}

// The first byte of MFT record `record` of a volume whose MFT lies in one run, as mkntfs leaves it.
uint64_t RecordOffset(const Path& volume, uint64_t record) {
  return MftCluster(ReadFileRange(volume, 0, kSector)) * kCluster + record * 1024;
}

// A folder whose MFT record is zeroed is named once and counted once, by the backup of files and
// by the restore of files out of the image alike, where the restore named it twice (for its own
// properties, and again for its entries) and counted two; the rest comes back as ntfs-3g reads
// it, and what the folder held is found by the records (see NtfsFilesOfALostFolder).
TEST_F(NtfsMachine, AFolderWhoseRecordIsZeroedIsNamedOnceOnEveryRoad) {
  FileTree tree{{"top.txt", RandomContent(3000, 1)}};
  for (int index = 0; index < 5; ++index) {
    tree["docs/f" + std::to_string(index)] = RandomContent(900 + index, 2 + index);
  }
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [](const Path& volume) {
    WriteFileRange(volume, RecordOffset(volume, RecordOf(volume, "/", "docs")), Bytes(1024, 0));
  });

  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_EQ(Occurrences(files.err, "Не удалось скопировать файл или папку: 'D:\\docs'."), 2u)
      << files.err;
  EXPECT_THAT(files.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 1.\n"));

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  // Once as the question, once among those skipped.
  EXPECT_EQ(Occurrences(restore.err,
                        "Не удалось восстановить файл или папку: 'D:\\out\\Drive(D)\\docs'."),
            2u)
      << restore.err;
  EXPECT_THAT(restore.err, testing::ContainsRegex("\nФайловая запись MFT [0-9]+ повреждена\\. "
                                                  "\\(0x4000D\\)\n"))
      << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 1.\n"))
      << restore.err;
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(out, kOut, volume);
  const FileTree kept = ExtractTree(volume, VolumeType::kNtfs);
  EXPECT_EQ(kept.count("out/Drive(D)/top.txt"), 1u);
  // Nothing of the folder is made: no empty folder stands for it.
  EXPECT_THAT(RunCommand({"ntfsls", "-p", "/out/Drive(D)", volume}).out, Not(HasSubstr("docs")));
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(disk, kNtfs), kept, "out/Drive(D)/");
}

// The offset in the volume of the first attribute of `type` in MFT record `record`.
uint64_t AttributeOffset(const Path& volume, uint64_t record, uint32_t type) {
  const uint64_t at_record = RecordOffset(volume, record);
  const Bytes bytes = ReadFileRange(volume, at_record, 1024);
  const auto le = [&](size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t index = 0; index < size; ++index)
      value |= uint32_t{bytes[at + index]} << (8 * index);
    return value;
  };
  size_t at = le(0x14, 2);
  while (at + 8 < bytes.size() && le(at, 4) != type && le(at + 4, 4) != 0) at += le(at + 4, 4);
  EXPECT_EQ(le(at, 4), type);
  return at_record + at;
}

// A system record whose attribute is damaged costs only what it holds: every road of files keeps
// every file, names what was lost once and ends 1, where the backup of files lost the whole volume.
// The root's own descriptor of its rights costs the rights; $Extend's index of names, the indexes
// that it names; the index of $ObjId or $Reparse, that index. The image keeps such a volume by its
// used clusters, named, with status 1, and its whole restore gives it back as it stood.
TEST_F(NtfsMachine, ADamagedAttributeOfASystemRecordKeepsEveryFile) {
  constexpr uint32_t kSecurityDescriptor = 0x50;
  constexpr uint32_t kIndexRoot = 0x90;
  const std::tuple<uint64_t, uint32_t, size_t, uint8_t, const char*, const char*> kCases[] = {
      // A byte of the header's last cluster number, or of a resident value's length.
      {5, kSecurityDescriptor, 0x19, 0x7E,
       "'D:\\[права доступа корневой папки]'. Дескриптор прав доступа в записи MFT 5 (корневой "
       "папки) поврежден: права доступа не сохранены",
       nullptr},
      // The attribute's type, which no index root has.
      {11, kIndexRoot, 0, 0x3C,
       "'D:\\[запись MFT 11]'. Запись 11 MFT ($Extend) повреждена: файлы тома прочитаны без "
       "этого индекса",
       "запись 11 MFT ($Extend) повреждена: образ хранит ее такой, как прочитана, а файлы тома, "
       "которые этот индекс лишь перечисляет, прочитаны без него.\n"},
      {25, kIndexRoot, 0, 0x3C,
       "'D:\\[запись MFT 25]'. Запись 25 MFT ($ObjId) повреждена: файлы тома прочитаны без "
       "этого индекса",
       "запись 25 MFT ($ObjId) повреждена: образ хранит ее такой, как прочитана"},
      {26, kIndexRoot, 0, 0x3C,
       "'D:\\[запись MFT 26]'. Запись 26 MFT ($Reparse) повреждена: файлы тома прочитаны без "
       "этого индекса",
       "запись 26 MFT ($Reparse) повреждена: образ хранит ее такой, как прочитана"},
  };
  const FileTree tree{{"top.txt", RandomContent(3000, 1)}, {"docs/f1", RandomContent(9000, 2)}};
  for (const auto& [record, type, offset, byte, named, imaged] : kCases) {
    SCOPED_TRACE(record);
    const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
    EditNtfsVolume(disk, [&](const Path& volume) {
      WriteFileRange(volume, AttributeOffset(volume, record, type) + offset, Bytes{byte});
    });
    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_EQ(list.status, 1) << list.out << list.err;
    EXPECT_THAT(list.out, HasSubstr(named)) << list.out;
    const CommandResult files = BackUpFilesOfD(disk);
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, HasSubstr(named)) << files.err;
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    EXPECT_EQ(RestoreFilesOfD(out, "D:\\").status, 1);
    FileTree expected;
    for (const auto& [path, bytes] : tree) expected["Drive(D)/" + path] = bytes;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
    if (!imaged) continue;
    const CommandResult image = BackUp(disk);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr(std::string("Раздел D: сохранён по занятым блокам таким, как "
                                                 "прочитан: ") +
                                     imaged))
        << image.err;
    ExpectTheWholeRestoreGivesBackTheVolume(disk);
    const Path out_of_image = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    EXPECT_EQ(RestoreFiles(out_of_image, "D:\\").status, 1);
    EXPECT_TRUE(PartitionHolds(out_of_image, kOut, VolumeType::kNtfs, expected));
  }
}

// $Quota holds no file's data, and the roads of files read the volume without its indexes: one of
// them that the image cannot read, its root gone ($O) or standing out of the record's order ($Q),
// costs no file. The image keeps the volume by its used clusters, names the record, ends with 1,
// and its whole restore gives the volume back as it stood.
TEST_F(NtfsMachine, AQuotaIndexThatMakesNoSenseKeepsTheImageByItsUsedClusters) {
  constexpr uint64_t kQuotaRecord = 24;
  constexpr uint32_t kIndexRoot = 0x90;
  const FileTree tree{{"top.txt", RandomContent(3000, 1)}, {"docs/f1", RandomContent(9000, 2)}};
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second);
    const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
    EditNtfsVolume(disk, [&](const Path& volume) {
      uint64_t root = AttributeOffset(volume, kQuotaRecord, kIndexRoot);
      if (second) {
        const Bytes length = ReadFileRange(volume, root + 4, 2);
        root += length[0] | length[1] << 8;
      }
      ASSERT_EQ(ReadFileRange(volume, root, 1), Bytes{kIndexRoot});
      WriteFileRange(volume, root, Bytes{0x3C});
    });
    const CommandResult image = BackUp(disk);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                     "запись 24 MFT ($Quota) "))
        << image.err;
    EXPECT_THAT(image.err, HasSubstr("а файлы тома прочитаны без квот, которые она хранит.\n"))
        << image.err;
    ExpectTheWholeRestoreGivesBackTheVolume(disk);
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    // The roads of files read no quotas: nothing is lost to them.
    EXPECT_EQ(RestoreFiles(out, "D:\\").status, 0);
    FileTree expected;
    for (const auto& [path, bytes] : tree) expected["Drive(D)/" + path] = bytes;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }
}

// A path through a folder whose record is lost is refused with that record's damage and the
// place where the files found by their records are kept, as the folder's own files are.
TEST_F(NtfsMachine, AnIncludeThroughAFolderWhoseRecordIsZeroedNamesTheFoundFiles) {
  const FileTree tree{{"top.txt", RandomContent(3000, 1)},
                      {"docs/f1", RandomContent(900, 2)},
                      {"docs/deep/f2", RandomContent(900, 3)}};
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [](const Path& volume) {
    WriteFileRange(volume, RecordOffset(volume, RecordOf(volume, "/", "docs")), Bytes(1024, 0));
  });
  for (const std::string path : {"D:\\docs\\f1", "D:\\docs\\deep\\f2"}) {
    const CommandResult backup = RunScript(
        "<backup>" + kFilesArchive + "<files><include>" + path + "</include></files></backup>",
        {"--disk-ro", disk});
    EXPECT_EQ(backup.status, 1) << backup.err;
    EXPECT_THAT(backup.err, HasSubstr("Файл или папку '" + path +
                                      "' не удалось прочитать.\nФайловая запись MFT "))
        << backup.err;
    EXPECT_THAT(backup.err, HasSubstr(" повреждена. (0x4000D)\nФайлы и папки, найденные по "
                                      "служебным записям тома, сохраняются в папке '[найденные "
                                      "файлы и папки]' в корне тома: этот путь может оказаться "
                                      "среди них.\n"))
        << backup.err;
  }
}

// A file's MFT record or a folder's index block whose sector fails every read is named on every
// road of files by its record or its block as one that could not be read, never as damaged, and
// without a bare read failure after it: the script's Skip puts zeros in its place, which make no
// record or block.
enum class UnreadPlace { kFileRecord, kIndexBlock };

class NtfsUnreadPlace : public NtfsMachine, public testing::WithParamInterface<UnreadPlace> {
 protected:
  static FileTree Tree() {
    FileTree tree{{"top.txt", RandomContent(3000, 1)}};
    for (int index = 0; index < 40; ++index) {
      tree["docs/file_with_a_long_name_" + std::to_string(index)] =
          RandomContent(100 + index, 2 + index);
    }
    return tree;
  }

  // The first sector of the place, on the disk; `said` what each road of files says of it, `image`
  // what the image's line does.
  uint64_t Sector(std::string& said, std::string& image) const {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, kNtfs, volume);
    if (GetParam() == UnreadPlace::kFileRecord) {
      const uint64_t record = RecordOf(volume, "/docs", "file_with_a_long_name_3");
      said = "Файловую запись MFT " + std::to_string(record) + " не удалось прочитать.";
      image = "Код ошибки: Файловую запись не удалось прочитать: запись MFT " +
              std::to_string(record) + " (0x70019)";
      return kNtfs.start + RecordOffset(volume, record) / kSector;
    }
    said = "Блок индекса 1 папки не удалось прочитать: записи в нем и в блоках под ним пропущены.";
    image = "Код ошибки: Блок индекса 1 папки не удалось прочитать: папка '\\docs' (запись MFT ";
    const Bytes bytes = ReadFile(volume);
    const auto u16 = [&](uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
    for (uint64_t block = 0; block + kCluster <= bytes.size(); block += kCluster) {
      if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
      if (bytes[block + 0x18 + u16(block + 0x18) + 0x52] == 'f')
        return kNtfs.start + block / kSector;
    }
    ADD_FAILURE() << "no index block of docs";
    return 0;
  }

  const Path disk_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, Tree()}});
};

TEST_P(NtfsUnreadPlace, IsNamedAsUnreadOnEveryRoadOfFiles) {
  std::string said;
  std::string image_said;
  const uint64_t sector = Sector(said, image_said);
  const Path failing = NewFile(disk_.string() + " " + std::to_string(sector) + " 1\n");
  const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const auto names_it = [&](const std::string& lines) {
    EXPECT_THAT(lines, HasSubstr(said)) << lines;
    // The files that the block named, found by their records, are another matter.
    EXPECT_THAT(lines, Not(testing::ContainsRegex("(папки|MFT [0-9]+) поврежден"))) << lines;
    EXPECT_THAT(lines, Not(HasSubstr("Ошибка чтения файла."))) << lines;
  };

  const CommandResult listed = Launch({"--disk-ro", disk_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  names_it(listed.out);
  const CommandResult files = BackUpAnew(disk_, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  names_it(files.err);
  // Out of the image, whose zeros stand where the sector failed.
  const CommandResult image = BackUpAnew(disk_, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(image_said)) << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("поврежден"))) << image.err;
  // The sector whose zeros the image holds is named by what it held.
  EXPECT_THAT(image.err,
              HasSubstr(GetParam() == UnreadPlace::kFileRecord
                            ? " раздела в MFT не прочитан, а в нем часть файловой записи "
                              "MFT "
                            : " раздела в блоке индекса 1 папки (запись MFT "))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("не выяснено"))) << image.err;
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  names_it(restore.err);
}

INSTANTIATE_TEST_SUITE_P(, NtfsUnreadPlace,
                         testing::Values(UnreadPlace::kFileRecord, UnreadPlace::kIndexBlock));

// A zeroed root folder's record costs ntfs-3g the whole volume; here it costs the root's own
// entries alone, named once by the place of the record, with the files found by their records
// (see NtfsFilesOfALostFolder), and the volume takes no change. The image names the record by its
// number, and says the reason once.
TEST_F(NtfsMachine, AZeroedRootRecordIsNamedByItsNumber) {
  const Path disk =
      NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, {{"a", RandomContent(900, 1)}}}});
  EditNtfsVolume(disk, [](const Path& volume) {
    WriteFileRange(volume, RecordOffset(volume, 5), Bytes(1024, 0));
  });
  const std::string said =
      "'D:\\[запись MFT 5 корневой папки]'. Запись MFT 5 корневой папки тома повреждена или "
      "описывает не папку: записи корневой папки не прочитаны, ее файлы и папки найдены по их "
      "записям MFT.";
  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_EQ(Occurrences(listed.out, said), 1u) << listed.out;
  EXPECT_THAT(listed.out, Not(HasSubstr("Файловая запись MFT 5 повреждена"))) << listed.out;
  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("\\[найденные файлы и папки]\\[потерянные папки]'"))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("Файл поврежден."))) << files.err;
  // No change reaches such a volume: a restore into its root is refused.
  const CommandResult into = RunScript("<restore>" + kFilesArchive +
                                           "<files><include/></files><destination>D:\\back"
                                           "</destination></restore>",
                                       {"--disk", disk});
  EXPECT_NE(into.status, 0) << into.err;
  EXPECT_THAT(into.err, HasSubstr("не изменяется, пока его не проверит проверка диска"))
      << into.err;
  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("Код ошибки: Файловая запись повреждена: запись MFT 5 (0x70019)"))
      << image.err;
}

// A $MFTMirr of random bytes beside a sound MFT: ntfs-3g refuses the volume, and its checker
// stops at the mirror. The image names the mirror as damaged and ends with 1, keeping the volume
// as it is, and no road writes the mirror from the MFT: the whole restore gives back the same
// bytes. The roads of files lose nothing, and say nothing of damage.
TEST_F(NtfsMachine, AGarbageMirrorIsNamedByTheImageAndKeptAsItIs) {
  const FileTree tree{{"a", RandomContent(900, 1)}, {"d/b", RandomContent(5000, 2)}};
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  uint64_t mirror = 0;
  EditNtfsVolume(disk, [&](const Path& volume) {
    mirror = MirrorCluster(ReadFileRange(volume, 0, kSector));
    WriteFileRange(volume, mirror * kCluster, RandomContent(4 * 1024, 7));
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 0) << listed.out;
  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_TRUE(Succeeded(files)) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("поврежден"))) << files.err;

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_EQ(Occurrences(image.err, "$MFTMirr (кластер " + std::to_string(mirror) +
                                       ") поврежден: его копия записи MFT 0 не совпадает с самой "
                                       "записью"),
            1u)
      << image.err;
  EXPECT_THAT(image.err, testing::EndsWith("\nВыполнено, но тома с повреждениями, названными "
                                           "выше, сохранены такими, как прочитаны: проверьте эти "
                                           "тома.\n"));
  EXPECT_TRUE(Succeeded(Check()));
  const Path whole = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  EXPECT_TRUE(ReadFileRange(whole, kNtfs.start * kSector + mirror * kCluster, 4 * 1024) ==
              ReadFileRange(disk, kNtfs.start * kSector + mirror * kCluster, 4 * 1024));
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_TRUE(Succeeded(restore)) << restore.err;
  FileTree expected;
  for (const auto& [name, content] : tree) expected.emplace("out/Drive(D)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

// As a run writes a sector's number: in groups of three digits.
std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u00A0");
  return digits;
}

// A volume with names beside the root's that order apart from case, and outside ASCII.
class NtfsUpcase : public NtfsMachine {
 protected:
  static FileTree Tree() {
    FileTree tree = RootTree();
    for (const std::string name :
         {"abc", "ABD", "Ärger", "zeta", "ёж", "Ёлка", "привет", "ПРИВЕТЫ"}) {
      tree["d/" + name] = RandomContent(300 + name.size(), name.size());
    }
    return tree;
  }
  // The first byte of the table of $UpCase in the volume.
  static uint64_t TableOffset(const Path& volume) {
    const std::string info = OutputOf({"ntfsinfo", "-i", "10", "-v", volume});
    std::smatch found;
    EXPECT_TRUE(
        std::regex_search(info, found, std::regex(R"(Runlist:[^\n]*\n\s*0x0\s+0x([0-9a-f]+))")))
        << info;
    return found.empty() ? 0 : std::stoull(found[1], nullptr, 16) * kCluster;
  }

  static constexpr char kSaid[] =
      "10 MFT ($UpCase) повреждена: имена файлов сравниваются по стандартной таблице прописных "
      "букв";
};

// A sound record of $UpCase whose table maps 'a' to itself: ntfs-3g refuses the volume. Every road
// names the table in list's words, the image once, and orders names by the standard table, by
// which no entry of the volume lies out of order; the image keeps the volume by its used blocks,
// the list of the image names the table as the disk's does, and the whole restore gives the
// volume back naming that damage.
TEST_F(NtfsUpcase, ADamagedTableIsNamedOnEveryRoad) {
  const FileTree tree = Tree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [&](const Path& volume) {
    WriteFileRange(volume, TableOffset(volume) + 2 * 'a', Bytes{'a', 0});
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });
  const std::string said = kSaid;
  ExpectEveryRoadOfFilesKeeps(disk, tree, [&](const std::string& lines, const std::string&) {
    EXPECT_THAT(lines, HasSubstr("Запись " + said)) << lines;
  });
  const std::string imaged = LastImageSaid();
  EXPECT_EQ(Occurrences(imaged, said), 1u) << imaged;
  EXPECT_THAT(imaged,
              HasSubstr("сохранён по занятым блокам таким, как прочитан: запись " + said + ".\n"))
      << imaged;
  EXPECT_THAT(imaged, Not(HasSubstr("Индекс поврежден"))) << imaged;
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  ExpectTheWholeRestoreGivesBackTheVolume(disk);
}

// Where the table's sectors fail, the image names them as sectors of the volume's metadata whose
// zeros it keeps, and does not take those zeros for a damaged table.
TEST_F(NtfsUpcase, AnUnreadTableIsNamedByItsSectorsAlone) {
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, Tree()}});
  uint64_t first = 0;
  EditNtfsVolume(disk,
                 [&](const Path& volume) { first = kNtfs.start + TableOffset(volume) / kSector; });
  const Path failing = NewFile(disk.string() + " " + std::to_string(first) + " 8\n");
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("метаданные тома 'D:' (не данные файлов): " + Grouped(first)))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("повреждена"))) << image.err;
}

// A boot sector that cannot be read is read through its copy as a zeroed one is. The image keeps
// the used clusters, zeros where the sector failed and the copy behind the clusters, so that the
// volume is read out of it through that copy too.
class NtfsUnreadBootSector : public SampleMachine {
 protected:
  // Files out of the image all come back onto a new NTFS volume, and the restore names `place`,
  // the lost record, as read through its copy, with what it `said` of it where given.
  void ExpectFilesOutOfTheImageNameTheCopyOf(const std::string& place, const FileTree& tree,
                                             const std::string& said = {}) {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restore = RestoreFiles(out);
    EXPECT_EQ(restore.status, 1) << restore.err;
    EXPECT_THAT(restore.err, HasSubstr("Том прочитан по копии потерянной записи: 'D:\\Drive(D)\\" +
                                       place + "'." + (said.empty() ? "" : "\n" + said)))
        << restore.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, Under("Drive(D)", tree)));
  }
};

TEST_F(NtfsUnreadBootSector, IsReadThroughTheCopy) {
  const FileTree tree = RootTree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  const Path failing = NewFile(disk.string() + " " + std::to_string(kNtfs.start) + " 1\n");
  const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const std::string copy = "том прочитан по его копии в последнем секторе ";

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(listed.out, HasSubstr("D:  NTFS (загрузочный сектор тома не удалось прочитать, " +
                                    copy + "раздела (43007)), 21 Мб"))
      << listed.out;
  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  // It asks about the sector as the image does, and that question stands for the place, which is
  // named at the end with how the volume was read.
  const std::string asked =
      "Не удалось считать данные с диска.\nОшибка при чтении сектора 2\u00A0048 на диске 2\n"
      "Сектор не прочитан: том будет прочитан без него.\n";
  EXPECT_TRUE(files.err.starts_with(asked)) << files.err;
  EXPECT_EQ(Occurrences(files.err, "Ошибка при чтении сектора"), 1u) << files.err;
  EXPECT_THAT(files.err,
              testing::EndsWith("\n  Том прочитан по копии потерянной записи: 'D:\\[загрузочный "
                                "сектор]'. Загрузочный сектор тома не удалось прочитать: " +
                                copy +
                                "тома (43007). (0x4000D)\nВыполнено, но потерянные записи томов "
                                "прочитаны по их копиям (см. выше): проверьте эти тома.\n"))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("пропущено файлов"))) << files.err;
  const Path target = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  // The archive keeps how its volume was read, and the restore says it as the backup did.
  const CommandResult restored = RestoreFiles(target);
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.err, testing::EndsWith("Выполнено, но потерянные записи томов прочитаны по "
                                              "их копиям (см. выше): проверьте эти тома.\n"));
  EXPECT_TRUE(PartitionHolds(target, kOut, VolumeType::kNtfs, Under("Drive(D)", tree)));

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                   "загрузочный сектор тома не удалось прочитать, " +
                                   copy + "раздела (43007).\n"))
      << image.err;
  // The boot sector is named as a lost record that the volume was read through the copy of, not as
  // an entry left out: every file is in the image.
  EXPECT_THAT(image.err,
              HasSubstr("\nПотерянные записи томов прочитаны по их копиям: 1.\n"
                        "  'D:\\[загрузочный сектор]' Сведения об этом хранятся в секторе, "
                        "который не удалось прочитать"))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("Пропущено файлов и папок"))) << image.err;
  // The list of zeros names the sector as the boot sector's own.
  EXPECT_THAT(image.err, HasSubstr("\n  том 'D:': 2\u00A0048 на диске 2 — 'D:\\[загрузочный "
                                   "сектор]': не данные файлов; том прочитан по копии этих "
                                   "сведений\n"))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("не выяснено")));
  // The sector that the reading of the volume's records could not pass over is read around, and
  // the run goes on.
  EXPECT_THAT(image.err, HasSubstr("\nСектор не прочитан: том будет прочитан без него."
                                   "\n"));
  EXPECT_THAT(image.err, testing::Not(HasSubstr("Выполнение остановлено"))) << image.err;
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  // The whole restore gives back zeros for the boot sector, which ntfsfix mends from the copy,
  // every file with it.
  {
    const ScratchDir scratch;
    const Path volume = scratch / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(40 * kMiB, kNtfs, volume));
    EXPECT_TRUE(ReadFileRange(volume, 0, kSector) == Bytes(kSector));
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", volume}));
    EXPECT_EQ(ExtractTree(volume, VolumeType::kNtfs), tree);
  }

  // The image holds zeros of the Skip there, which are no boot sector that was read.
  ExpectFilesOutOfTheImageNameTheCopyOf("[загрузочный сектор]", tree,
                                        "Загрузочный сектор тома не удалось прочитать: " + copy);
}

// Record 0 of the MFT that cannot be read is read through its copy in $MFTMirr: the archive of
// the backup of files holds every file; the image holds zeros in its place, and the list of zeros
// names them as that record's; the whole restore gives back the volume with those zeros, from
// which the copy mends it, and files out of the image name the record and all come back.
TEST_F(NtfsUnreadBootSector, AnUnreadRecord0OfTheMftIsReadThroughItsCopyOnEveryRoad) {
  const FileTree tree = RootTree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  const Bytes boot = ReadFileRange(disk, kNtfs.start * kSector, kSector);
  const uint64_t mft = MftCluster(boot);
  const uint64_t mirror = MirrorCluster(boot);
  const uint64_t first = kNtfs.start + mft * kCluster / kSector;
  const Path failing = NewFile(disk.string() + " " + std::to_string(first) + " 2\n");
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});

  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\[запись MFT "
                                   "0]'. "))
      << files.err;
  {
    const Path target = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    // The archive keeps how its volume was read, and the restore says it as the backup did.
    const CommandResult restored = RestoreFiles(target);
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("\n  Том прочитан по копии потерянной записи: 'D:\\[запись "
                                        "MFT 0]'. "));
    EXPECT_TRUE(PartitionHolds(target, kOut, VolumeType::kNtfs, Under("Drive(D)", tree)));
  }

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err, HasSubstr("\n  том 'D:': " + Grouped(first) + "–" + Grouped(first + 1) +
                                   " на диске 2 — 'D:\\[запись MFT 0]': не данные файлов; том "
                                   "прочитан по копии этих сведений\n"))
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("не выяснено")));
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  {
    const ScratchDir scratch;
    const Path volume = scratch / "volume";
    ASSERT_NO_FATAL_FAILURE(RestoreVolume(40 * kMiB, kNtfs, volume));
    EXPECT_TRUE(ReadFileRange(volume, mft * kCluster, 1024) == Bytes(1024));
    WriteFileRange(volume, mft * kCluster, ReadFileRange(volume, mirror * kCluster, 1024));
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", volume}));
    EXPECT_EQ(ExtractTree(volume, VolumeType::kNtfs), tree);
  }

  ExpectFilesOutOfTheImageNameTheCopyOf("[запись MFT 0]", tree);
}

// Files restored into a volume whose MFT record 0 cannot be read: the run stops at the sector,
// which it names, and writes nothing.
TEST_F(NtfsUnreadBootSector, ARestoreIntoAVolumeWhoseRecord0CannotBeReadWritesNothing) {
  const Path other = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"x.txt", RandomContent(5000, 3)}}}});
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", other})));
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, RootTree()}});
  const Bytes boot = ReadFileRange(disk, kNtfs.start * kSector, kSector);
  const uint64_t record0 = kNtfs.start + MftCluster(boot) * kCluster / kSector;
  const uint64_t before = FileChecksum(disk);
  const Path script =
      NewFile("<restore>" + ArchiveElement() +
              "<files><include/></files><destination>D:\\back</destination></restore>");
  for (const uint64_t sector : {record0, record0 + 1}) {
    SCOPED_TRACE(sector);
    const Path failing = NewFile(disk.string() + " " + std::to_string(sector) + " 1\n");
    const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
    const WatchedRun run = LaunchWatched({"--disk", disk, "run", script}, disk, {});
    EXPECT_EQ(run.result.status, 1) << run.result.err;
    EXPECT_THAT(run.result.err,
                HasSubstr("Ошибка при чтении сектора " + Grouped(sector) + " на диске 2\n"))
        << run.result.err;
    EXPECT_THAT(run.result.err, HasSubstr("Не удалось создать папку: \"D:\\back\""));
    EXPECT_EQ(run.writes, 0u);
  }
  EXPECT_EQ(FileChecksum(disk), before);
}

// A cluster of $Bitmap that cannot be read costs no file: the backup of files keeps every one, and
// the image, which needs the bitmap for its used clusters, names the file that holds it.
TEST_F(NtfsUnreadBootSector, AnUnreadClusterBitmapIsNamedByTheImage) {
  const FileTree tree = RootTree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  uint64_t bitmap = 0;
  {
    const ScratchDir scratch;
    ExtractPartition(disk, kNtfs, scratch / "volume");
    const std::string info = OutputOf({"ntfsinfo", "-i", "6", "-v", scratch / "volume"});
    std::smatch found;
    ASSERT_TRUE(
        std::regex_search(info, found, std::regex(R"(Runlist:[^\n]*\n\s*0x0\s+0x([0-9a-f]+))")))
        << info;
    bitmap = std::stoull(found[1], nullptr, 16);
  }
  const uint64_t first = kNtfs.start + bitmap * kCluster / kSector;
  const Path failing = NewFile(disk.string() + " " + std::to_string(first) + " 8\n");
  const ScopedEnvironment failing_sectors({{"STELVARIN_FAILING_SECTORS", failing.string()}});

  EXPECT_TRUE(Succeeded(BackUpAnew(disk, /*of_files=*/true)));
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  // With the first sector that fails, once, and without the line of the read failure below it
  // that the disk's question told already.
  EXPECT_EQ(
      Occurrences(image.err, "Код ошибки: Сектор " + std::to_string(bitmap * kCluster / kSector) +
                                 " тома не удалось прочитать: файл '\\$Bitmap' (запись MFT 6) "
                                 "(0x70003)\n"),
      1u)
      << image.err;
  EXPECT_THAT(image.err, Not(HasSubstr("(0x1003EB)\n"))) << image.err;
}

// A boot sector that holds something other than the volume's: read through its copy.
LostCase DamagedBootSector(LostRecord lost) {
  return {lost, "[загрузочный сектор]",
          "Загрузочный сектор тома поврежден: том прочитан по его копии в последнем секторе тома "
          "(43007).",
          "агрузочный сектор тома поврежден, том прочитан по его копии в последнем секторе "
          "раздела (43007)"};
}

// Record 0 of the MFT that is damaged, its copy in $MFTMirr sound: read through that copy.
LostCase DamagedMftRecord0(LostRecord lost) {
  return {lost, "[запись MFT 0]",
          "Запись 0 MFT ($MFT) повреждена: она прочитана из своей копии в $MFTMirr (кластер 2687).",
          "апись 0 MFT тома повреждена, том прочитан по ее копии в $MFTMirr (кластер 2687)"};
}

INSTANTIATE_TEST_SUITE_P(
    LostRecords, NtfsCopies,
    testing::Values(
        LostCase{LostRecord::kBootSector, "[загрузочный сектор]",
                 "Загрузочный сектор тома заполнен нулями: том прочитан по его копии в последнем "
                 "секторе тома (43007).",
                 "агрузочный сектор тома заполнен нулями, том прочитан по его копии в последнем "
                 "секторе раздела (43007)"},
        DamagedBootSector(LostRecord::kBootSectorGarbage),
        DamagedBootSector(LostRecord::kBootSectorSignature),
        DamagedBootSector(LostRecord::kBootSectorHalfSize),
        DamagedBootSector(LostRecord::kBootSectorReservedField),
        DamagedMftRecord0(LostRecord::kMftRecord0),
        DamagedMftRecord0(LostRecord::kMftRecord0InitializedSize),
        DamagedMftRecord0(LostRecord::kMftRecord0LastVcn),
        DamagedMftRecord0(LostRecord::kMftRecord0BaseReference)));

// A first sector of random bytes stands for a lost boot sector only where the copy in the last
// sector describes this very partition and its MFT is there: over an MFT and mirror that are gone
// the partition holds no volume that can be read, as ntfsfix finds none.
TEST_F(NtfsMachine, AGarbageBootSectorOverALostMftIsNoVolume) {
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, RootTree()}});
  EditNtfsVolume(disk, [](const Path& volume) {
    const Bytes boot = ReadFileRange(volume, 0, kSector);
    for (const uint64_t cluster : {MftCluster(boot), MirrorCluster(boot)})
      WriteFileRange(volume, cluster * kCluster, Bytes(kCluster));
    WriteFileRange(volume, 0, RandomContent(kSector, 87));
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });
  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(listed.out, HasSubstr("  2:1  D:  Файл. сист.: Нет Раздел: 0x7 (NTFS, HPFS), 21 Мб, "
                                    "начало 2048, секторов 43008 — будет сохранён посекторно: "
                                    "файловая система не распознана\n"))
      << listed.out;
  EXPECT_THAT(listed.out, Not(HasSubstr("загрузочный"))) << listed.out;
}

// The boot sector zeroed after the volume's earlier image, or sound again after an image read
// through its copy: the increment builds on that image as over a sound volume and holds only what
// changed, the chunks of the boot sector and of the changed file, and of the copy at the
// partition's end, which the earlier image did not hold. A volume whose clusters reach the chunk of
// that copy is imaged too, and the increment's restore gives back the volume as it is.
struct SinceCase {
  bool zeroed_before;
  bool zeroed_after;
  uint64_t fill;  // bytes of a file that reaches the volume's end, or 0
  // What the increment may hold beyond the one over the sound volume with the same change.
  uint64_t more;
};

std::ostream& operator<<(std::ostream& stream, const SinceCase& tried) {
  return stream << tried.zeroed_before << tried.zeroed_after << tried.fill;
}

class NtfsBootSectorSinceBase : public SampleMachine,
                                public testing::WithParamInterface<SinceCase> {
 protected:
  // The bytes written by the full image and then by the increment, with `disk` holding what it
  // held for the increment.
  std::pair<uint64_t, uint64_t> BackUpTwice(bool zeroed_before, bool zeroed_after) {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, kNtfs, sound_);
    const auto put = [&](bool zeroed) {
      std::filesystem::copy_file(sound_, volume, std::filesystem::copy_options::overwrite_existing);
      if (zeroed) WriteFileRange(volume, 0, Bytes(kSector));
      ReplacePartition(disk_, kNtfs, volume);
    };
    put(zeroed_before);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    const CommandResult full = BackUp(disk_);
    EXPECT_EQ(full.status, zeroed_before ? 1 : 0) << full.err;
    AddFiles(sound_, VolumeType::kNtfs, {{"added", RandomContent(20000, 77)}});
    put(zeroed_after);
    const CommandResult next = BackUp(disk_, "<options incremental='true'/>");
    EXPECT_EQ(next.status, zeroed_after ? 1 : 0) << next.err;
    return {Written(full), Written(next)};
  }

  static uint64_t Written(const CommandResult& run) {
    std::smatch bytes;
    EXPECT_TRUE(std::regex_search(run.err, bytes, std::regex("\\(([0-9]+) байт\\)"))) << run.err;
    return bytes.empty() ? 0 : std::stoull(bytes[1]);
  }

  FileTree Tree() const {
    FileTree tree = RootTree();
    if (GetParam().fill != 0) tree["fill"] = RandomContent(GetParam().fill, 5);
    return tree;
  }

  const Path disk_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, Tree()}});
  const Path sound_ = scratch_ / "sound";
};

TEST_P(NtfsBootSectorSinceBase, TheIncrementHoldsOnlyWhatChanged) {
  const SinceCase tried = GetParam();
  const Bytes original = ReadFileRange(disk_, kNtfs.start * kSector, kNtfs.size * kSector);
  const auto [sound_full, sound_next] = BackUpTwice(false, false);
  WriteFileRange(disk_, kNtfs.start * kSector, original);
  const auto [full, next] = BackUpTwice(tried.zeroed_before, tried.zeroed_after);
  EXPECT_LE(next, sound_next + tried.more) << sound_full << " " << full;

  EXPECT_TRUE(Succeeded(Check()));
  const Path later = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(later, {"--from", "1", "--to", "2", "--point", "2"}),
                               LastImageSaid()));
  EXPECT_TRUE(ReadFileRange(later, kNtfs.start * kSector, kNtfs.size * kSector) ==
              ReadFileRange(disk_, kNtfs.start * kSector, kNtfs.size * kSector));
}

INSTANTIATE_TEST_SUITE_P(, NtfsBootSectorSinceBase,
                         testing::Values(SinceCase{false, true, 0, 16 * kKiB},
                                         SinceCase{true, false, 0, 16 * kKiB},
                                         // The chunk of the copy holds the fill's last clusters,
                                         // which are stored again with the copy.
                                         SinceCase{false, true, 17000000, 272 * kKiB},
                                         SinceCase{true, true, 17000000, 16 * kKiB}));

// The data of one file damaged where the rest of its bytes are still its own: its last run moved
// past the end of the volume, its size made larger than its clusters, its allocated size made
// larger than its runs hold (random bytes, as a damaged sector leaves them) or smaller than the
// data, both its sizes past its runs, or its initialized size random, past the data's.
enum class DataDamage {
  kRunPastVolume,
  kSizePastClusters,
  kAllocatedPastRuns,
  kAllocatedShortOfData,
  kBothSizesPastRuns,
  kInitializedPastData,
};

struct DataCase {
  DataDamage damage;
  uint64_t size;  // of the file
  // What every road says of it: the place after the file's folder, and the reason, where
  // "{record}" stands for the file's MFT record.
  std::string place;
  std::string reason;
  // The way that list names it, before ": 'D:\".
  std::string listed;
  // What the image says of the volume, before the file.
  std::string image_line;
};

std::ostream& operator<<(std::ostream& stream, const DataCase& tried) {
  return stream << static_cast<int>(tried.damage);
}

class NtfsDamagedData : public NtfsMachine, public testing::WithParamInterface<DataCase> {
 protected:
  NtfsDamagedData() {
    EditNtfsVolume(source_, [](const Path& volume) { Damage(volume); });
  }

  static void Damage(const Path& volume) {
    Bytes bytes = ReadFile(volume);
    const uint64_t data = FindNonResident(bytes, "victim.bin", 0x80);
    ASSERT_NE(data, 0u);
    const auto u64 = [&](uint64_t at) {
      uint64_t value = 0;
      for (size_t byte = 8; byte-- > 0;) value = value << 8 | bytes[at + byte];
      return value;
    };
    const auto put = [&](uint64_t at, uint64_t value, size_t width) {
      for (size_t byte = 0; byte < width; ++byte) bytes[at + byte] = uint8_t(value >> 8 * byte);
    };
    const DataDamage damage = GetParam().damage;
    if (damage == DataDamage::kAllocatedPastRuns || damage == DataDamage::kBothSizesPastRuns) {
      // Bytes 1-6 random; the first is 0 in any whole number of clusters.
      put(data + 0x28, 0x0031C4D2E8F79A00, 8);
    }
    if (damage == DataDamage::kAllocatedShortOfData) put(data + 0x28, kCluster, 8);
    if (damage == DataDamage::kInitializedPastData) put(data + 0x38, 0x0031C4D2E8F79A00, 8);
    if (damage == DataDamage::kSizePastClusters || damage == DataDamage::kBothSizesPastRuns) {
      put(data + 0x30, u64(data + 0x30) * 50, 8);
    } else if (damage == DataDamage::kRunPastVolume) {
      // One run becomes two: the first 8 clusters where they were, and the rest past the end of
      // the volume, which the attribute grows by 8 bytes to hold.
      const uint64_t record = data - data % 1024;
      const uint64_t pairs = data + (bytes[data + 0x20] | bytes[data + 0x21] << 8);
      const uint8_t header = bytes[pairs];
      ASSERT_EQ(header & 0xF, 1);
      const size_t width = header >> 4;
      const uint64_t clusters = bytes[pairs + 1];
      uint64_t lcn = 0;
      for (size_t byte = width; byte-- > 0;) lcn = lcn << 8 | bytes[pairs + 2 + byte];
      const uint64_t volume_clusters = bytes.size() / kCluster;
      const uint64_t length = bytes[data + 4] | bytes[data + 5] << 8;
      ASSERT_EQ(bytes[data + length], 0xFF);  // $DATA is the record's last attribute
      ASSERT_LT(data + length + 12, record + kSector - 2);
      const uint64_t moved = volume_clusters + 16 - lcn;
      const Bytes runs = {0x31,
                          8,
                          uint8_t(lcn),
                          uint8_t(lcn >> 8),
                          uint8_t(lcn >> 16),
                          0x31,
                          uint8_t(clusters - 8),
                          uint8_t(moved),
                          uint8_t(moved >> 8),
                          uint8_t(moved >> 16),
                          0};
      ASSERT_LE(pairs + runs.size(), data + length + 8);
      std::fill(bytes.begin() + pairs, bytes.begin() + data + length + 8, 0);
      std::copy(runs.begin(), runs.end(), bytes.begin() + pairs);
      put(data + 4, length + 8, 4);
      put(data + length + 8, 0xFFFFFFFF, 4);
      put(record + 0x18, (bytes[record + 0x18] | bytes[record + 0x19] << 8) + 8, 4);
    }
    WriteFileRange(volume, 0, bytes);
  }

  // What a copy of the volume gives of the file to ntfs-3g, which reads it up to the damage.
  Bytes ReadByTheChecker() const {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source_, kNtfs, volume);
    const std::string read = RunCommand({"ntfscat", "-f", volume, "victim.bin"}).out;
    return Bytes(read.begin(), read.end());
  }

  // The file as every road keeps it: its bytes where its clusters are, zeros for the run past the
  // volume, and for a size past the clusters the rest of the last cluster, past the file's end; a
  // file whose allocated or initialized size alone is damaged whole, by its runs.
  Bytes Kept() const {
    Bytes kept = victim_;
    switch (GetParam().damage) {
      case DataDamage::kRunPastVolume:
        std::fill(kept.begin() + 8 * kCluster, kept.end(), 0);
        break;
      case DataDamage::kSizePastClusters:
      case DataDamage::kBothSizesPastRuns:
        kept.resize((kept.size() + kCluster - 1) / kCluster * kCluster, 0);
        break;
      case DataDamage::kAllocatedPastRuns:
      case DataDamage::kAllocatedShortOfData:
      case DataDamage::kInitializedPastData:
        break;
    }
    return kept;
  }

  // The case's reason, with the file's record.
  std::string Reason() const {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(source_, kNtfs, volume);
    std::string reason = GetParam().reason;
    if (const size_t at = reason.find("{record}"); at != std::string::npos) {
      reason.replace(at, 8, std::to_string(RecordOf(volume, "/", "victim.bin")));
    }
    return reason;
  }

  const Bytes victim_ = RandomContent(GetParam().size, 7);
  const FileTree ntfs_tree_ = {{"victim.bin", victim_},
                               {"docs/a.txt", RandomContent(9000, 8)},
                               {"b.txt", RandomContent(30000, 9)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, ntfs_tree_}});
};

// Every road keeps the file with what its clusters hold, names what it lost, or the size that is
// damaged, in the words that ext2 and FAT use for the same, and ends with 1; it keeps at least
// what ntfs-3g reads of it. The whole restore gives the volume back as it was read.
TEST_P(NtfsDamagedData, KeepsTheRestOfTheFileNamed) {
  const DataCase& tried = GetParam();
  const Bytes kept = Kept();
  const Bytes checker = ReadByTheChecker();
  // ntfs-3g reads a size past the clusters as zeros beyond the bytes initialized, and nothing of
  // data longer than its allocated size.
  if (tried.damage != DataDamage::kAllocatedShortOfData) {
    ASSERT_FALSE(checker.empty());
  }
  const size_t shared = std::min(checker.size(), kept.size());
  EXPECT_TRUE(std::equal(checker.begin(), checker.begin() + shared, kept.begin()));
  EXPECT_TRUE(
      std::all_of(checker.begin() + shared, checker.end(), [](uint8_t byte) { return byte == 0; }));
  const std::string place = tried.place + "'. " + Reason();

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("\n    " + tried.listed + ": 'D:\\" + place + "\n"))
      << listed.out;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_EQ(Occurrences(files.err, "'D:\\" + place), 1u) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("Файл поврежден"))) << files.err;
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) expected.emplace("out/Drive(D)/" + name, content);
  expected["out/Drive(D)/victim.bin"] = kept;
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_EQ(Occurrences(restored.err, "'D:\\" + place), 1u) << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  const CommandResult image = BackUp(source_);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr(tried.image_line + "файл '\\victim.bin' (запись MFT "))
      << image.err;
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_EQ(Occurrences(restore.err, "'D:\\out\\Drive(D)\\" + place), 1u) << restore.err;
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  ExpectTheWholeRestoreGivesBackTheVolume(source_);
}

INSTANTIATE_TEST_SUITE_P(
    , NtfsDamagedData,
    testing::Values(
        DataCase{DataDamage::kRunPastVolume, 45000, "[нули в victim.bin]",
                 "Список отрезков данных файла victim.bin называет кластеры за концом тома: байты "
                 "32768\u2013"
                 "44999 сохранены нулями, остальные байты файла сохранены такими, как прочитаны.",
                 "Файл будет взят с нулями вместо данных, которые не удалось прочитать",
                 "Код ошибки: Отрезок данных файла лежит за концом тома: "},
        DataCase{DataDamage::kSizePastClusters, 45000, "[конец файла victim.bin]",
                 "Размер данных файла victim.bin больше, чем отведено ему кластеров: сохранены "
                 "байты, которые в них есть, 45056 из 2250000.",
                 "Файл или папка будут взяты до места повреждения",
                 "сохранён по занятым блокам таким, как прочитан: размер данных файла (2250000 "
                 "байт) больше, чем отведено ему кластеров (45056 байт): "},
        DataCase{DataDamage::kAllocatedPastRuns, 45000, "[отведенный размер victim.bin]",
                 "Отведенный файлу victim.bin размер в его записи MFT {record} (14008683989539328 "
                 "байт) не сходится со списком отрезков его данных, который отводит ему 45056 "
                 "байт: файл прочитан по списку отрезков и сохранен целиком, 45000 байт.",
                 "Файл или папка будут взяты целиком",
                 "сохранён по занятым блокам таким, как прочитан: отведенный размер данных файла "
                 "(14008683989539328 байт) не сходится с его списком отрезков (45056 байт): "},
        DataCase{DataDamage::kAllocatedShortOfData, 45000, "[отведенный размер victim.bin]",
                 "Отведенный файлу victim.bin размер в его записи MFT {record} (4096 байт) не "
                 "сходится со списком отрезков его данных, который отводит ему 45056 байт: файл "
                 "прочитан по списку отрезков и сохранен целиком, 45000 байт.",
                 "Файл или папка будут взяты целиком",
                 "сохранён по занятым блокам таким, как прочитан: отведенный размер данных файла "
                 "(4096 байт) не сходится с его списком отрезков (45056 байт): "},
        DataCase{DataDamage::kInitializedPastData, 45000, "[инициализированный размер victim.bin]",
                 "Размер инициализированных данных файла victim.bin в его записи MFT {record} "
                 "(14008683989539328 байт) больше размера его данных: файл прочитан по его "
                 "кластерам и сохранен целиком, 45000 байт.",
                 "Файл или папка будут взяты целиком",
                 "сохранён по занятым блокам таким, как прочитан: размер инициализированных данных "
                 "файла (14008683989539328 байт) больше размера его данных (45000 байт): "},
        DataCase{DataDamage::kBothSizesPastRuns, 45000, "[конец файла victim.bin]",
                 "Размер данных файла victim.bin больше, чем отведено ему кластеров: сохранены "
                 "байты, которые в них есть, 45056 из 2250000.",
                 "Файл или папка будут взяты до места повреждения",
                 "сохранён по занятым блокам таким, как прочитан: размер данных файла (2250000 "
                 "байт) больше, чем отведено ему кластеров (45056 байт): "}));

// A folder whose index blocks lie past the end of the volume, as their runs say: every road names
// each block that it could not read as lying there, keeps every other file, and ends with 1;
// ntfs-3g after ntfsfix keeps no more.
TEST_F(NtfsMachine, IndexBlocksPastTheVolumeAreNamedAsSuch) {
  FileTree tree{{"top.txt", RandomContent(5000, 1)}};
  for (int index = 0; index < 60; ++index) {
    tree["big/file_with_a_long_name_" + std::to_string(index)] = RandomContent(100 + index, index);
  }
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [](const Path& volume) {
    Bytes bytes = ReadFile(volume);
    const uint64_t index = FindNonResident(bytes, "big", 0xA0);
    ASSERT_NE(index, 0u);
    const uint64_t pairs = index + (bytes[index + 0x20] | bytes[index + 0x21] << 8);
    const size_t length_width = bytes[pairs] & 0xF;
    const size_t width = bytes[pairs] >> 4;
    ASSERT_GE(width, 2u);
    const uint64_t past = bytes.size() / kCluster + 16;
    for (size_t byte = 0; byte < width; ++byte)
      bytes[pairs + 1 + length_width + byte] = uint8_t(past >> 8 * byte);
    WriteFileRange(volume, 0, bytes);
  });
  const std::string reason =
      "'D:\\\\big\\\\\\[блок индекса [0-9]+\\]'\\.[ \n]Блок индекса [0-9]+ папки не прочитан: "
      "список отрезков индекса называет кластеры за концом тома\\. Записи в нем и в блоках под ним "
      "пропущены\\.";

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, testing::ContainsRegex(reason)) << listed.out;
  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, testing::ContainsRegex(reason)) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("папки поврежден"))) << files.err;

  // The restore of the archive, which knows of the block that its backup could not read, names it
  // and ends with 1.
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFilesOfD(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, testing::ContainsRegex("Не удалось восстановить часть папки: " + reason))
      << restore.err;
  EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но не прочитано частей папок: 1, и "
                                             "записи в них пропущены.\n"));
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(out, kOut, volume);
  const FileTree kept = ExtractTree(volume, VolumeType::kNtfs);
  EXPECT_EQ(kept.count("out/Drive(D)/top.txt"), 1u);
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(disk, kNtfs), kept, "out/Drive(D)/");
}

// A sector of the volume's own records that cannot be read: the boot sector, either sector of
// the MFT's record 0, or the first of its copy in $MFTMirr.
enum class UnreadRecord { kBoot, kMftRecord0, kMftRecord0End, kMirror };

class NtfsUnreadRecord : public SampleMachine, public testing::WithParamInterface<UnreadRecord> {
 protected:
  uint64_t Sector() const {
    const Bytes boot = ReadFileRange(disk_, kNtfs.start * kSector, kSector);
    const auto cluster = [&](size_t at) -> uint64_t {
      return boot[at] | boot[at + 1] << 8 | boot[at + 2] << 16;
    };
    const uint64_t per_cluster = boot[0x0D];
    switch (GetParam()) {
      case UnreadRecord::kBoot:
        return kNtfs.start;
      case UnreadRecord::kMftRecord0:
        return kNtfs.start + cluster(0x30) * per_cluster;
      case UnreadRecord::kMftRecord0End:
        return kNtfs.start + cluster(0x30) * per_cluster + 1;
      case UnreadRecord::kMirror:
        return kNtfs.start + cluster(0x38) * per_cluster;
    }
    return 0;
  }

  const Path disk_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, RootTree()}});
};

// Each run over the volume asks at most once about the sector, and the line after the question
// says that the run goes on without it, as it does: none says that the run stopped.
TEST_P(NtfsUnreadRecord, NoRunSaysItStopped) {
  const Path failing = NewFile(disk_.string() + " " + std::to_string(Sector()) + " 1\n");
  const ScopedEnvironment failing_sector({{"STELVARIN_FAILING_SECTORS", failing.string()}});
  const bool copy_read = GetParam() != UnreadRecord::kMirror;
  const auto goes_on = [](const CommandResult& run) {
    const size_t asked = Occurrences(run.err, "\nОшибка при чтении сектора ");
    EXPECT_LE(asked, 1u) << run.err;
    EXPECT_EQ(Occurrences(run.err,
                          "\nСектор не прочитан: том будет прочитан без него."
                          "\n") +
                  Occurrences(run.err,
                              "\nСектор пропущен: вместо его данных в архив записаны "
                              "нули.\n") +
                  Occurrences(run.err,
                              "\nСектор пропущен: если из-за него что-то записано в архив "
                              "нулями или не скопировано, это названо ниже.\n"),
              asked)
        << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("Выполнение остановлено"))) << run.err;
  };

  const CommandResult files = BackUpAnew(disk_, /*of_files=*/true);
  goes_on(files);
  if (copy_read) {
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, Not(HasSubstr("пропущено файлов"))) << files.err;
    EXPECT_THAT(files.err, HasSubstr("\nПотерянные записи томов прочитаны по их копиям: 1.\n"));
  } else {
    EXPECT_TRUE(Succeeded(files));
  }
  const CommandResult image = BackUpAnew(disk_, /*of_files=*/false);
  goes_on(image);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, testing::EndsWith("\nВыполнено, но пропущено секторов, которые не "
                                           "удалось прочитать: 1.\n"));
  // list names the record read through its copy beneath the volume, and ends with 1.
  const CommandResult listed = Launch({"--disk-ro", disk_, "list"});
  EXPECT_EQ(listed.out.find("прочитан по е") != std::string::npos, copy_read) << listed.out;
  EXPECT_EQ(listed.out.find("\n    Том будет прочитан по копии потерянной записи: 'D:\\[") !=
                std::string::npos,
            copy_read)
      << listed.out;
  EXPECT_EQ(listed.status, copy_read ? 1 : 0) << listed.err;
  // Each road names the record that it read through the copy as one that could not be read, as it
  // was, never as damaged.
  if (!copy_read) return;
  const std::string unread = GetParam() == UnreadRecord::kBoot
                                 ? "агрузочный сектор тома не удалось прочитать"
                                 : "апись 0 MFT (\\(\\$MFT\\)|тома) не удалось прочитать";
  for (const std::string& said : {files.err, image.err, listed.out}) {
    EXPECT_THAT(said, testing::ContainsRegex(unread)) << said;
    EXPECT_THAT(said, Not(HasSubstr("поврежден"))) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(, NtfsUnreadRecord,
                         testing::Values(UnreadRecord::kBoot, UnreadRecord::kMftRecord0,
                                         UnreadRecord::kMftRecord0End, UnreadRecord::kMirror));

// Where a file's run lies on clusters that another's runs hold: the file it was moved onto, the
// records of the MFT, or part of a file of another folder.
enum class Moved { kOntoAnother, kOntoTheMft, kOverPartOfAnother };

std::ostream& operator<<(std::ostream& stream, Moved moved) {
  return stream << static_cast<int>(moved);
}

// The record of a file of the volume, by its name, and the place of the first run of its unnamed
// data.
struct DataRuns {
  uint64_t number;  // of its record
  uint64_t runs;    // in the volume
  uint64_t lcn;     // of its first run
  size_t lcn_bytes;
};

DataRuns DataRunsOf(const Bytes& volume, const std::string& name) {
  const auto u16 = [&](uint64_t at) {
    return uint64_t{volume[at]} | uint64_t{volume[at + 1]} << 8;
  };
  const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
  for (uint64_t record = 0; record + kKiB <= volume.size(); record += kKiB) {
    if (std::string(volume.begin() + record, volume.begin() + record + 4) != "FILE") continue;
    std::optional<DataRuns> data;
    bool named = false;
    for (uint64_t at = record + u16(record + 0x14); at + 8 < record + kKiB && u32(at) != 0xFFFFFFFF;
         at += u32(at + 4)) {
      if (u32(at + 4) == 0) break;
      if (u32(at) == 0x30) {
        const uint64_t value = at + u16(at + 0x14);
        std::string stored;
        for (int unit = 0; unit < volume[value + 0x40]; ++unit)
          stored += char(volume[value + 0x42 + 2 * unit]);
        named = named || stored == name;
      }
      if (u32(at) == 0x80 && volume[at + 8] == 1 && volume[at + 9] == 0) {
        const uint64_t runs = at + u16(at + 0x20);
        const size_t lengths = volume[runs] & 0xF;
        const size_t lcns = volume[runs] >> 4;
        uint64_t lcn = 0;
        for (size_t byte = lcns; byte-- > 0;) lcn = lcn << 8 | volume[runs + 1 + lengths + byte];
        data = DataRuns{u32(record + 0x2C), runs, lcn, lcns};
      }
    }
    if (named && data) return *data;
  }
  ADD_FAILURE() << "no non-resident data of " << name;
  return {};
}

// Moves the first run of `runs` to `lcn`, which its field must hold as a positive number, clear of
// the sectors' check words.
void MoveFirstRun(Bytes& volume, const DataRuns& runs, uint64_t lcn) {
  ASSERT_LT(lcn, uint64_t{1} << (8 * runs.lcn_bytes - 1));
  const uint64_t field = runs.runs + 1 + (volume[runs.runs] & 0xF);
  ASSERT_LT((field + runs.lcn_bytes - 1) % kSector, kSector - 2);
  for (size_t byte = 0; byte < runs.lcn_bytes; ++byte) {
    volume[field + byte] = static_cast<uint8_t>(lcn >> (8 * byte));
  }
}

class NtfsSharedClusters : public NtfsMachine, public testing::WithParamInterface<Moved> {
 protected:
  NtfsSharedClusters() {
    EditNtfsVolume(source_, [this](const Path& volume) {
      Bytes bytes = ReadFile(volume);
      const DataRuns a = DataRunsOf(bytes, "a.bin");
      const DataRuns b = DataRunsOf(bytes, "b.bin");
      const DataRuns x = DataRunsOf(bytes, "x.bin");
      a_record_ = std::to_string(a.number);
      b_record_ = std::to_string(b.number);
      x_record_ = std::to_string(x.number);
      const uint64_t onto = GetParam() == Moved::kOntoAnother  ? a.lcn
                            : GetParam() == Moved::kOntoTheMft ? MftCluster(bytes)
                                                               : a.lcn + 2;
      MoveFirstRun(bytes, GetParam() == Moved::kOverPartOfAnother ? x : b, onto);
      shared_at_ = std::to_string(onto);
      WriteFileRange(volume, 0, bytes);
      // What ntfs-3g reads of the files, the moved one included, each by its runs as they are.
      read_by_checker_ = ReadableNtfsTree(volume);
    });
  }

  // The lines that name the files whose clusters others hold too, after the file's place.
  std::vector<std::string> Named() const {
    const std::string kept =
        ": их байты принадлежат обоим. Байты файла сохранены такими, как "
        "прочитаны.";
    switch (GetParam()) {
      case Moved::kOntoAnother:
        return {
            "[общие кластеры a.bin]'. Список отрезков данных файла a.bin называет и кластеры "
            "файла b.bin (запись MFT " +
                b_record_ + ")" + kept,
            "[общие кластеры b.bin]'. Список отрезков данных файла b.bin называет и кластеры "
            "файла a.bin (запись MFT " +
                a_record_ + ")" + kept};
      case Moved::kOntoTheMft:
        return {
            "[общие кластеры b.bin]'. Список отрезков данных файла b.bin называет и кластеры "
            "служебного файла $MFT (запись MFT 0)" +
            kept};
      case Moved::kOverPartOfAnother:
        return {
            "[общие кластеры a.bin]'. Список отрезков данных файла a.bin называет и кластеры "
            "файла c\\x.bin (запись MFT " +
                x_record_ + ")" + kept,
            "c\\[общие кластеры x.bin]'. Список отрезков данных файла x.bin называет и "
            "кластеры файла a.bin (запись MFT " +
                a_record_ + ")" + kept};
    }
    return {};
  }

  // What the image says of the first cluster that two files' runs name, after "Код ошибки: ".
  std::string Imaged() const {
    const std::string a = "'\\a.bin' (запись MFT " + a_record_ + ")";
    const std::string other = GetParam() == Moved::kOverPartOfAnother
                                  ? "'\\c\\x.bin' (запись MFT " + x_record_ + ")"
                                  : "'\\b.bin' (запись MFT " + b_record_ + ")";
    const std::string first = GetParam() == Moved::kOntoTheMft ? "'\\$MFT' (запись MFT 0)" : a;
    return "Кластер " + shared_at_ + " называют списки отрезков двух файлов: " + first + " и " +
           other + ", и его байты принадлежат обоим (0x70028)";
  }

  // What the file roads keep: every file with the bytes that ntfs-3g reads.
  FileTree Kept(const std::string& under) const {
    FileTree kept;
    for (const auto& [name, content] : read_by_checker_) kept.emplace(under + name, content);
    return kept;
  }

  static FileTree Tree() {
    return {{"a.bin", RandomContent(20000, 1)},   {"b.bin", RandomContent(20000, 2)},
            {"c/x.bin", RandomContent(12000, 3)}, {"c/y.bin", RandomContent(9000, 4)},
            {"small", RandomContent(300, 5)},     {"z.bin", RandomContent(30000, 6)}};
  }

  const FileTree ext_tree_ = {{"e1", RandomContent(7000, 7)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, Tree()},
                                           {kExt, VolumeType::kExt2, ext_tree_, {"-I", "128"}}});
  std::string a_record_, b_record_, x_record_;
  std::string shared_at_;  // The first cluster that two files' runs name.
  FileTree read_by_checker_;
};

// Each file that holds clusters another's runs name too, the MFT's own records among them, is
// named on every road with that other, its bytes kept as read, as ntfs-3g reads them, and each run
// ends with 1. The image names the first cluster that two files share with both, and keeps the
// volume sector by sector.
TEST_P(NtfsSharedClusters, EachOwnerIsNamedWithTheOtherOnEveryRoad) {
  ASSERT_EQ(read_by_checker_.size(), Tree().size());
  const std::vector<std::string> named = Named();

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  for (const std::string& line : named) {
    EXPECT_THAT(listed.out,
                HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\" + line + "\n"))
        << listed.out;
  }
  EXPECT_EQ(Occurrences(listed.out, "[общие кластеры"), named.size()) << listed.out;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  for (const std::string& line : named) {
    EXPECT_THAT(files.err, HasSubstr("Файл скопирован с байтами, которые могут быть чужими: 'D:\\" +
                                     line.substr(0, line.find("'. ")) + "'."))
        << files.err;
  }
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    for (const std::string& line : named) {
      EXPECT_THAT(restored.err,
                  HasSubstr("Файл восстановлен с байтами, которые могут быть чужими: 'D:\\" + line))
          << restored.err;
    }
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, Kept("out/Drive(D)/")));
  }
  // Every file that ntfsfix keeps, mending a copy; but for one whose bytes are the MFT's records,
  // which the mending rewrites: that one holds what ntfs-3g reads of the source, as above.
  FileTree checker = KeptByNtfsfix(source_, kNtfs);
  ASSERT_FALSE(checker.empty());
  if (GetParam() == Moved::kOntoTheMft) checker.erase("b.bin");
  ExpectKeepsWhatTheCheckerKeeps(checker, Kept("out/Drive(D)/"), "out/Drive(D)/");

  // Sector by sector, with both files whose runs name a cluster named.
  const CommandResult image = BackUp(source_);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: " + Imaged() + "\n")) << image.err;
  EXPECT_THAT(image.err, HasSubstr(")\nРаздел будет сохранён посекторно")) << image.err;
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  ExpectTheWholeRestoreGivesBackTheVolume(source_);

  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  for (const std::string& line : named) {
    EXPECT_THAT(restore.err, HasSubstr("Файл восстановлен с байтами, которые могут быть чужими: "
                                       "'D:\\out\\Drive(D)\\" +
                                       line))
        << restore.err;
  }
  FileTree expected = Kept("out/Drive(D)/");
  for (const auto& [name, content] : ext_tree_) expected.emplace("out/Drive(E)/" + name, content);
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

INSTANTIATE_TEST_SUITE_P(, NtfsSharedClusters,
                         testing::Values(Moved::kOntoAnother, Moved::kOntoTheMft,
                                         Moved::kOverPartOfAnother));

// One file that holds doubtful bytes: its own runs name its clusters twice, or lie on clusters that
// $Bitmap gives as free; or its record, which holds its own standard information and name, names
// another record as its base; or the record's header gives its update sequence a wrong place,
// where the sectors agree with the array in its usual place.
enum class OwnRuns {
  kNameItsClustersTwice,
  kLieOnFreeClusters,
  kOfARecordNamingAnotherBase,
  kOfARecordMisplacingItsSequence
};

std::ostream& operator<<(std::ostream& stream, OwnRuns runs) {
  return stream << static_cast<int>(runs);
}

class NtfsDoubtfulOwnRuns : public NtfsMachine, public testing::WithParamInterface<OwnRuns> {
 protected:
  NtfsDoubtfulOwnRuns() {
    EditNtfsVolume(source_, [this](const Path& volume) {
      Bytes bytes = ReadFile(volume);
      const DataRuns z = DataRunsOf(bytes, "z.bin");
      // One run of one byte of length and two of place: 5 bytes in a field of at least 8.
      ASSERT_EQ(bytes[z.runs], 0x21);
      ASSERT_EQ(bytes[z.runs + 1], 8);
      if (GetParam() == OwnRuns::kNameItsClustersTwice) {
        // Its first two clusters, then six from its first again (a step of 0 in one byte), and the
        // end of the list.
        ASSERT_LT(z.lcn, 0x8000U);
        const std::array<uint8_t, 8> runs{
            0x21, 2, static_cast<uint8_t>(z.lcn), static_cast<uint8_t>(z.lcn >> 8), 0x11, 6, 0, 0};
        for (size_t at = 0; at < runs.size(); ++at) {
          ASSERT_LT((z.runs + at) % kSector, kSector - 2);
          bytes[z.runs + at] = runs[at];
        }
        named_ = "[общие кластеры z.bin]";
        image_line_ = " называет кластер " + std::to_string(z.lcn) +
                      " дважды, в двух местах файла (0x70028)\n";
        reason_ = "Список отрезков данных файла z.bin называет кластер " + std::to_string(z.lcn) +
                  " дважды, в двух местах файла: в обоих местах стоят байты этого кластера, и в "
                  "одном из них это не байты файла.";
      } else if (GetParam() == OwnRuns::kOfARecordNamingAnotherBase) {
        constexpr uint64_t kBaseReference = 0x20;
        bytes[MftCluster(bytes) * kCluster + z.number * 1024 + kBaseReference] = 65;
        named_ = "[запись файла z.bin]";
        reason_ = "Запись MFT " + std::to_string(z.number) +
                  " файла z.bin называет себя продолжением записи 65, но хранит сведения и имя "
                  "самого файла, и папка ведет к ней: файл прочитан по этой записи и сохранен "
                  "таким, как прочитан.";
        image_kept_ =
            "Раздел D: сохранён по занятым блокам таким, как прочитан: запись называет "
            "себя продолжением записи 65, но хранит сведения и имя самого файла: образ "
            "хранит ее такой, как прочитана, а файл прочитан по ней: файл '\\z.bin' "
            "(запись MFT " +
            std::to_string(z.number) + ").";
      } else if (GetParam() == OwnRuns::kOfARecordMisplacingItsSequence) {
        constexpr uint64_t kSequenceOffset = 4;
        uint8_t& offset = bytes[MftCluster(bytes) * kCluster + z.number * 1024 + kSequenceOffset];
        ASSERT_EQ(offset, 0x30);
        offset ^= 0x41;
        named_ = "[запись файла z.bin]";
        reason_ = "Запись MFT " + std::to_string(z.number) +
                  " файла z.bin повреждена: в ее заголовке неверно смещение массива "
                  "последовательности обновления (байты 4–5), но концы всех ее секторов сходятся с "
                  "массивом на его обычном месте: файл прочитан по этой записи и сохранен таким, "
                  "как прочитан.";
        image_kept_ =
            "Раздел D: сохранён по занятым блокам таким, как прочитан: в заголовке записи "
            "неверно смещение массива последовательности обновления (байты 4–5), но "
            "концы всех ее секторов сходятся с массивом на его обычном месте: образ "
            "хранит запись такой, как прочитана, а файл прочитан по ней: файл '\\z.bin' "
            "(запись MFT " +
            std::to_string(z.number) + ").";
      } else {
        // Onto free clusters that hold other bytes, as a deleted file leaves them.
        constexpr uint64_t kFree = 4000;
        ASSERT_THAT(RunCommand({"ntfscluster", "-c", "4000-4007", volume}).out,
                    HasSubstr("no inode found"));
        MoveFirstRun(bytes, z, kFree);
        const Bytes left = RandomContent(8 * kCluster, 9);
        std::ranges::copy(left, bytes.begin() + kFree * kCluster);
        named_ = "[свободные кластеры z.bin]";
        reason_ =
            "Список отрезков данных файла z.bin называет кластеры, которые битовая карта "
            "тома считает свободными, с кластера 4000: в них могут быть байты удаленного "
            "файла.";
      }
      WriteFileRange(volume, 0, bytes);
      read_by_checker_ = ReadableNtfsTree(volume);
    });
    if (GetParam() != OwnRuns::kOfARecordNamingAnotherBase &&
        GetParam() != OwnRuns::kOfARecordMisplacingItsSequence) {
      reason_ += " Байты файла сохранены такими, как прочитаны.";
    }
  }

  // The bytes of the file as its runs give them.
  Bytes AsItsRunsGiveIt() const {
    const Bytes& original = tree_.at("z.bin");
    if (GetParam() == OwnRuns::kOfARecordNamingAnotherBase ||
        GetParam() == OwnRuns::kOfARecordMisplacingItsSequence) {
      return original;
    }
    if (GetParam() == OwnRuns::kLieOnFreeClusters) {
      const Bytes left = RandomContent(8 * kCluster, 9);
      return Bytes(left.begin(), left.begin() + original.size());
    }
    Bytes twice(original.begin(), original.begin() + 2 * kCluster);
    twice.insert(twice.end(), original.begin(), original.end() - 2 * kCluster);
    return twice;
  }

  FileTree Kept(const std::string& under) const {
    FileTree kept;
    for (const auto& [name, content] : read_by_checker_) kept.emplace(under + name, content);
    return kept;
  }

  // A restore of the file into D:\out of `out` ends with 1, names it, below `under` there, as given
  // back with bytes that may be another's, and leaves there what ntfs-3g read.
  void ExpectRestoredAsRead(const Path& out, const CommandResult& restored,
                            const std::string& under) const {
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err, HasSubstr("Файл восстановлен с байтами, которые могут быть чужими: "
                                        "'D:\\" +
                                        under + named_))
        << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, Kept("out/Drive(D)/")));
  }

  const FileTree tree_ = {{"a.bin", RandomContent(20000, 1)}, {"z.bin", RandomContent(30000, 6)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree_}});
  std::string named_;       // What stands for the file in the lines that name it.
  std::string reason_;      // What they say of it.
  std::string image_line_;  // What the image says of it, after the file's path and record.
  std::string image_kept_;  // The image's line where it keeps the volume by its used clusters.
  FileTree read_by_checker_;
};

// The file is kept on every road as its runs give it, as ntfs-3g reads it, and named with what
// they name; each run ends with 1.
TEST_P(NtfsDoubtfulOwnRuns, AreNamedAndKeptAsReadOnEveryRoad) {
  ASSERT_EQ(read_by_checker_.size(), tree_.size());
  ASSERT_EQ(read_by_checker_.at("z.bin"), AsItsRunsGiveIt());

  const CommandResult listed = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\" + named_ +
                                    "'. " + reason_ + "\n"))
      << listed.out;

  const CommandResult files = BackUpFilesOfD(source_);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Файл скопирован с байтами, которые могут быть чужими: 'D:\\" +
                                   named_ + "'."))
      << files.err;
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    ExpectRestoredAsRead(out, RestoreFilesOfD(out, "D:\\out"), "");
  }
  ExpectKeepsWhatTheCheckerKeeps(KeptByNtfsfix(source_, kNtfs), Kept("out/Drive(D)/"),
                                 "out/Drive(D)/");

  const CommandResult image = BackUp(source_);
  EXPECT_EQ(image.status, 1) << image.err;
  if (!image_line_.empty()) {
    EXPECT_THAT(image.err, HasSubstr("Код ошибки: Список отрезков данных файла '\\z.bin' (запись "
                                     "MFT "))
        << image.err;
    EXPECT_THAT(image.err, HasSubstr(image_line_)) << image.err;
  }
  if (!image_kept_.empty()) {
    EXPECT_THAT(image.err, HasSubstr(image_kept_)) << image.err;
    ExpectTheWholeRestoreGivesBackTheVolume(source_);
    // Fitted onto a smaller partition, the volume is written anew; a record whose header misplaced
    // its array is stored by a header that places it where it stands.
    const Bytes fitted = ExpectTheFittedRestoreHolds(36864, 1, tree_);
    if (GetParam() == OwnRuns::kOfARecordMisplacingItsSequence) {
      const DataRuns z = DataRunsOf(fitted, "z.bin");
      EXPECT_EQ(fitted[MftCluster(fitted) * kCluster + z.number * 1024 + 4], 0x30);
    }
  }
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  ExpectRestoredAsRead(out, RestoreFiles(out, "D:\\out"), "out\\Drive(D)\\");
}

INSTANTIATE_TEST_SUITE_P(, NtfsDoubtfulOwnRuns,
                         testing::Values(OwnRuns::kNameItsClustersTwice,
                                         OwnRuns::kLieOnFreeClusters,
                                         OwnRuns::kOfARecordNamingAnotherBase,
                                         OwnRuns::kOfARecordMisplacingItsSequence));

// Record 0 of the MFT and its copy in $MFTMirr both lost, zeroed or in sectors that cannot be read,
// where ntfs-3g reads nothing either: every road names both as they were lost, the image keeping
// the volume sector by sector, list and the backup of files naming the volume whose files they
// cannot read, and each ends with 1.
struct BothCopiesLost {
  bool unread;
  std::string driver;  // What list and the backup of files say, after the mirror's cluster.
  std::string image;   // What the image says, after the mirror's cluster.
  std::string code;    // Of the image's line.
};

class NtfsRecord0AndCopyLost : public NtfsMachine,
                               public testing::WithParamInterface<BothCopiesLost> {};

TEST_P(NtfsRecord0AndCopyLost, IsNamedAsLostOnEveryRoad) {
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, RootTree()}});
  uint64_t mft = 0;
  uint64_t mirror = 0;
  EditNtfsVolume(disk, [&](const Path& volume) {
    const Bytes boot = ReadFileRange(volume, 0, kSector);
    mft = MftCluster(boot);
    mirror = MirrorCluster(boot);
    if (GetParam().unread) return;
    WriteFileRange(volume, mft * kCluster, Bytes(1024));
    WriteFileRange(volume, mirror * kCluster, Bytes(1024));
    EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });
  const uint64_t cluster_sectors = kCluster / kSector;
  const Path failing = NewFile(
      disk.string() + " " + std::to_string(kNtfs.start + mft * cluster_sectors) + " 2\n" +
      disk.string() + " " + std::to_string(kNtfs.start + mirror * cluster_sectors) + " 2\n");
  const ScopedEnvironment failing_sectors(
      {{"STELVARIN_FAILING_SECTORS", GetParam().unread ? failing.string() : ""}});
  const std::string both = "Запись 0 MFT ($MFT) " + GetParam().driver + std::to_string(mirror) +
                           "): файлы тома прочитать нельзя.";

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: Запись 0 MFT тома " + GetParam().image +
                                   std::to_string(mirror) + ") (" + GetParam().code + ")\n"))
      << image.err;
  EXPECT_TRUE(Succeeded(Check()));

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.out << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("\n    Файл или папка будут пропущены: 'D:'. " + both))
      << listed.out;

  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:'.\n" + both))
      << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("не распознана"))) << files.err;

  // The files out of the image and the image's list name the records as the disk's roads do.
  const CommandResult image_listed = Launch({"list", kArchivePath});
  EXPECT_EQ(image_listed.status, 1) << image_listed.out << image_listed.err;
  EXPECT_THAT(image_listed.out, HasSubstr("Файл или папка будут пропущены: 'D:'. Запись 0 MFT "))
      << image_listed.out;
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err,
              HasSubstr("Не удалось восстановить файл или папку: 'D:\\out\\Drive(D)'.\nЗапись 0 "
                        "MFT ($MFT) "))
      << restore.err;
  if (!GetParam().unread) {
    EXPECT_THAT(restore.err, HasSubstr(both)) << restore.err;
  }
  // The line says all that its causes would.
  for (const std::string& said : {image.err, listed.out, files.err, restore.err}) {
    EXPECT_THAT(said, Not(HasSubstr("Файл поврежден"))) << said;
    EXPECT_THAT(said, Not(HasSubstr("Сбой чтения или записи"))) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , NtfsRecord0AndCopyLost,
    testing::Values(
        BothCopiesLost{false, "повреждена и в основной записи, и в ее копии в $MFTMirr (кластер ",
                       "повреждена и в основной записи, и в ее копии в $MFTMirr (кластер ",
                       "0x70019"},
        BothCopiesLost{true,
                       "не удалось прочитать ни в основной записи, ни в ее копии в $MFTMirr "
                       "(кластер ",
                       "не удалось прочитать ни в основной записи, ни в ее копии в $MFTMirr "
                       "(кластер ",
                       "0x70003"}),
    [](const auto& info) { return info.param.unread ? "Unread" : "Zeroed"; });

// Every file of `tree`, with its bytes, below D:\files\Drive(D) and D:\image\Drive(D) of `out`:
// the restores of the file archive and of files out of the image.
void ExpectBothRoadsKeep(const Path& out, const FileTree& tree) {
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(out, kOut, volume);
  const FileTree kept = ExtractTree(volume, VolumeType::kNtfs);
  for (const std::string under : {"files/Drive(D)/", "image/Drive(D)/"}) {
    for (const auto& [name, content] : tree) {
      const auto found = kept.find(under + name);
      EXPECT_TRUE(found != kept.end() && found->second == content) << under << name;
    }
  }
}

Path NtfsMachine::ExpectEveryRoadOfFilesKeeps(
    const Path& disk, const FileTree& tree,
    const std::function<void(const std::string& lines, const std::string& root)>& names_it) {
  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.out << listed.err;
  names_it(listed.out, "'D:\\");
  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  names_it(files.err, "'D:\\");
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restored = RestoreFilesOfD(out, "D:\\files");
  EXPECT_EQ(restored.status, 1) << restored.err;

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_TRUE(Succeeded(Check()));
  const CommandResult out_of_image = RestoreFiles(out, "D:\\image");
  EXPECT_EQ(out_of_image.status, 1) << out_of_image.err;
  names_it(out_of_image.err, "'D:\\image\\Drive(D)\\");

  ExpectBothRoadsKeep(out, tree);
  // Each file once.
  const std::string count = "файлов " + std::to_string(tree.size()) + ", ";
  EXPECT_THAT(restored.err, HasSubstr(count)) << restored.err;
  EXPECT_THAT(out_of_image.err, HasSubstr(count)) << out_of_image.err;
  return out;
}

// A system record of random bytes, or in a sector that fails every read, whose standard contents
// the volume can be read by ($AttrDef, $UpCase, $Volume's version, none of $Secure's descriptors,
// none of the indexes of $Extend, $ObjId and $Reparse, that only list what files hold, nor its
// quotas, $Quota):
// every road of files reads every file through that stand-in, naming the record by its number and
// what stood in for it, as one that the volume was read without (it has no copy), and ends with 1,
// where ntfs-3g reads nothing; list names it as well as the image's sector-by-sector copy that the
// record's damage brings, and the image names the record. $Extend, $ObjId and $Reparse only list
// what the files' own records hold, and $Quota holds no file's data: the image keeps the volume
// without them by its used clusters, named, and its whole restore gives the volume back as it
// stood.
struct SystemRecordLost {
  uint64_t record;
  bool unread;
  std::string reason;  // After "Запись N MFT ($Name) повреждена: ".
  // One of $Extend's indexes: ntfsfix -n does not look into it.
  bool in_extend = false;
  // Kept by the image by its used clusters: its name there.
  const char* imaged_as = nullptr;
};

class NtfsSystemRecordLost : public NtfsMachine,
                             public testing::WithParamInterface<SystemRecordLost> {};

TEST_P(NtfsSystemRecordLost, IsReadWithoutItAndNamedOnEveryRoad) {
  const SystemRecordLost& tried = GetParam();
  const FileTree tree = RootTree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  uint64_t sector = 0;
  EditNtfsVolume(disk, [&](const Path& volume) {
    const uint64_t offset = RecordOffset(volume, tried.record);
    sector = kNtfs.start + offset / kSector;
    if (tried.unread) return;
    WriteFileRange(volume, offset, RandomContent(1024, 77 + tried.record));
    if (!tried.in_extend) {
      EXPECT_FALSE(CommandSucceeds({"ntfsfix", "-n", volume}));
    }
  });
  const Path failing = NewFile(disk.string() + " " + std::to_string(sector) + " 1\n");
  const ScopedEnvironment failing_sector(
      {{"STELVARIN_FAILING_SECTORS", tried.unread ? failing.string() : ""}});
  const std::string place = "[запись MFT " + std::to_string(tried.record) + "]'";
  const auto names_it = [&](const std::string& lines, const std::string& root = "'D:\\") {
    EXPECT_THAT(lines, HasSubstr(root + place)) << lines;
    EXPECT_THAT(lines, HasSubstr("Запись " + std::to_string(tried.record) + " MFT ")) << lines;
    EXPECT_THAT(lines, HasSubstr(tried.unread ? ") не удалось прочитать: " : ") повреждена: "))
        << lines;
    EXPECT_THAT(lines, HasSubstr(tried.reason)) << lines;
    EXPECT_THAT(lines, Not(HasSubstr("не распознана"))) << lines;
    EXPECT_THAT(lines, Not(HasSubstr("по копии"))) << lines;
    EXPECT_THAT(lines, Not(HasSubstr("по их копиям"))) << lines;
  };
  // The closing line of a road of files.
  const auto ends_read_without = [](const std::string& lines) {
    EXPECT_THAT(lines, HasSubstr("\nВыполнено, но тома прочитаны без своих потерянных записей, у "
                                 "которых нет копий (см. выше): проверьте эти тома.\n"))
        << lines;
  };

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.out << listed.err;
  names_it(listed.out);
  EXPECT_THAT(listed.out, HasSubstr("    Том будет прочитан без потерянной записи: 'D:\\" + place))
      << listed.out;
  EXPECT_THAT(listed.err, HasSubstr("На томах есть потерянные записи без копий, и копия файлов "
                                    "прочитает эти тома без них: 1 (см. выше)"))
      << listed.err;
  // As the image says, before it reads the volume's records.
  EXPECT_EQ(listed.out.find("— будет сохранён посекторно") != std::string::npos, !tried.imaged_as)
      << listed.out;

  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  names_it(files.err);
  EXPECT_THAT(files.err, HasSubstr("Том прочитан без потерянной записи: 'D:\\" + place))
      << files.err;
  EXPECT_THAT(files.err, HasSubstr("\nПотерянные записи томов без копий, и тома прочитаны без них: "
                                   "1.\n"))
      << files.err;
  // A sector passed over ends the run with a line of its own.
  if (!tried.unread) ends_read_without(files.err);
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restored = RestoreFilesOfD(out, "D:\\files");
  EXPECT_EQ(restored.status, 1) << restored.err;
  names_it(restored.err);
  ends_read_without(restored.err);

  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  if (tried.imaged_as) {
    EXPECT_THAT(image.err, HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: "
                                     "запись " +
                                     std::to_string(tried.record) + " MFT (" + tried.imaged_as +
                                     ") не удалось прочитать или она повреждена: образ хранит ее "
                                     "такой, как прочитана"))
        << image.err;
    // What could not be read was named with its zeros.
    if (!tried.unread) ExpectTheWholeRestoreGivesBackTheVolume(disk);
  } else {
    EXPECT_THAT(image.err, HasSubstr(": запись MFT " + std::to_string(tried.record) + " (0x7"))
        << image.err;
  }
  const CommandResult out_of_image = RestoreFiles(out, "D:\\image");
  EXPECT_EQ(out_of_image.status, 1) << out_of_image.err;
  names_it(out_of_image.err, "'D:\\image\\Drive(D)\\");
  ends_read_without(out_of_image.err);

  ExpectBothRoadsKeep(out, tree);
}

INSTANTIATE_TEST_SUITE_P(
    , NtfsSystemRecordLost,
    testing::Values(
        SystemRecordLost{3, false, "метка и флаги тома не прочитаны, версия NTFS принята за 3.1"},
        SystemRecordLost{4, false, "вместо нее взяты стандартные определения атрибутов"},
        SystemRecordLost{9, false, "права доступа файлов, которые хранятся в $Secure"},
        SystemRecordLost{10, false, "по стандартной таблице прописных букв"},
        SystemRecordLost{10, true, "по стандартной таблице прописных букв"},
        SystemRecordLost{24, false,
                         "($Quota) повреждена: квоты тома не прочитаны, файлы тома прочитаны без "
                         "них",
                         true, "$Quota"},
        SystemRecordLost{24, true, "квоты тома не прочитаны, файлы тома прочитаны без них", true,
                         "$Quota"},
        SystemRecordLost{11, false, "($Extend) повреждена: файлы тома прочитаны без этого индекса",
                         true, "$Extend"},
        SystemRecordLost{25, false, "($ObjId) повреждена: файлы тома прочитаны без этого индекса",
                         true, "$ObjId"},
        SystemRecordLost{26, false, "($Reparse) повреждена: файлы тома прочитаны без этого индекса",
                         true, "$Reparse"},
        SystemRecordLost{26, true, "файлы тома прочитаны без этого индекса", true, "$Reparse"}),
    [](const auto& info) {
      return "Record" + std::to_string(info.param.record) + (info.param.unread ? "Unread" : "");
    });

// $Secure keeps each descriptor twice in its stream, the second copy 256 KiB behind the first. The
// files that a restore of files wrote onto a volume keep their descriptors there. Where the first
// copy of the one that they share is damaged, every road of files takes their rights from the
// second; where both are, each file keeps its bytes without rights. Either is named once, by the
// place of $Secure's record, and each road ends with 1.
class NtfsSecureDamaged : public NtfsMachine, public testing::WithParamInterface<bool> {
 protected:
  // The first record that the restore added to $SDS, behind mkntfs's own.
  static constexpr uint64_t kFirstAdded = 0x100;
  static constexpr uint64_t kMirrorDistance = 256 * kKiB;

  static uint64_t StreamCluster(const Path& volume) {
    const std::string said = RunCommand({"ntfsinfo", "-i", "9", "-v", volume}).out;
    std::smatch found;
    EXPECT_TRUE(std::regex_search(
        said, found,
        std::regex("'\\$SDS'[\\s\\S]*?Runlist:[^\\n]*\\n\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)")))
        << said;
    return found.empty() ? 0 : std::stoull(found[1], nullptr, 16);
  }
};

TEST_P(NtfsSecureDamaged, RightsAreTakenFromTheCopyOrLeftOutAndNamedOnce) {
  const bool both = GetParam();
  const FileTree tree = RootTree();
  const Path first = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  ASSERT_TRUE(Succeeded(BackUpFilesOfD(first)));
  const Path disk = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  ASSERT_TRUE(Succeeded(RestoreFilesOfD(disk, "D:\\t")));
  Bytes damaged_header;  // Of the record whose copies are damaged.
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, kOut, volume);
    const uint64_t stream = StreamCluster(volume) * kCluster;
    ASSERT_NE(stream, 0u);
    const Bytes header = ReadFileRange(volume, stream + kFirstAdded, 20);
    damaged_header = header;
    ASSERT_EQ(ClusterAt(header, 8), kFirstAdded);  // A 64-bit number, as a cluster is.
    ASSERT_TRUE(ReadFileRange(volume, stream + kFirstAdded + kMirrorDistance, 20) == header);
    WriteFileRange(volume, stream + kFirstAdded, Bytes(20, 0xEE));
    if (both) WriteFileRange(volume, stream + kFirstAdded + kMirrorDistance + 24, Bytes(8, 0xEE));
    ReplacePartition(disk, kOut, volume);
  }
  const std::string reason =
      both ? "не читаются ни в первой, ни во второй копии: права доступа файлов с ними не "
             "сохраняются."
           : "повреждены: права доступа файлов с ними взяты по вторым копиям.";
  const auto names_it_once = [&](const std::string& lines, const std::string& root) {
    EXPECT_EQ(Occurrences(lines, root + "[запись MFT 9]'"), 1u) << lines;
    EXPECT_EQ(Occurrences(lines, reason), 1u) << lines;
    EXPECT_THAT(lines, HasSubstr("Запись 9 MFT ($Secure) повреждена: ")) << lines;
  };
  FileTree expected;
  for (const auto& [name, content] : tree)
    expected.emplace("out/Drive(D)/t/Drive(D)/" + name, content);

  const CommandResult listed = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(listed.status, 1) << listed.err;
  names_it_once(listed.out, "'D:\\");

  const CommandResult files = BackUpFilesOfD(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  // Once where it is met, and once among the lines at the end.
  EXPECT_EQ(Occurrences(files.err, "'D:\\[запись MFT 9]'"), 2u) << files.err;
  EXPECT_THAT(files.err, Not(HasSubstr("пропущен"))) << files.err;
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_THAT(restored.err,
                HasSubstr("'D:\\[запись MFT 9]'. Запись 9 MFT ($Secure) повреждена: "))
        << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  // The image keeps the volume as it is, and names what $Secure holds damaged.
  const CommandResult image = BackUp(disk);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_EQ(Occurrences(image.err, "$Secure (запись MFT 9) поврежден: "), 1u) << image.err;
  const std::string id = std::to_string(ClusterAt(damaged_header, 4) & 0xFFFFFFFF);
  EXPECT_THAT(image.err, testing::ContainsRegex(
                             "сохранён по занятым блокам таким, как прочитан: \\$Secure \\(запись "
                             "MFT 9\\) поврежден: " +
                             (both ? "дескрипторы безопасности " + id +
                                         " \\(всего 1 из [0-9]+\\) повреждены в обеих копиях\\."
                                   : "первые копии дескрипторов безопасности " + id +
                                         " \\(всего 1 из [0-9]+\\) повреждены, вторые копии "
                                         "целы\\.")))
      << image.err;
  EXPECT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(disk);
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("'D:\\out\\Drive(D)\\[запись MFT 9]'.\nЗапись 9 MFT ($Secure) "
                                     "повреждена: "))
      << restore.err;
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
}

INSTANTIATE_TEST_SUITE_P(, NtfsSecureDamaged, testing::Bool(),
                         [](const auto& info) { return info.param ? "BothCopies" : "FirstCopy"; });

// A folder's index block of random bytes, or one whose sector fails every read, in the root or
// below it: the files that it named are found again by their records, which name the folder as
// their parent, as a checker rebuilding the index finds them. Every road of files keeps them all
// under their folder, names the block and what was found by the records, and ends with 1.
struct LostIndexBlock {
  char first;  // The first letter of the names in the block: 'r' in the root, 'f' in docs.
  bool unread;
};

class NtfsFilesOfALostIndexBlock : public NtfsMachine,
                                   public testing::WithParamInterface<LostIndexBlock> {
 protected:
  static FileTree Tree() {
    FileTree tree = RootTree();
    for (int index = 0; index < 40; ++index) {
      tree["docs/file_with_a_long_name_" + std::to_string(index)] =
          RandomContent(100 + index, 200 + index);
    }
    return tree;
  }
};

TEST_P(NtfsFilesOfALostIndexBlock, AreFoundByTheirRecordsOnEveryRoad) {
  const LostIndexBlock& tried = GetParam();
  const FileTree tree = Tree();
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  uint64_t sector = 0;
  EditNtfsVolume(disk, [&](const Path& volume) {
    const Bytes bytes = ReadFile(volume);
    const auto u16 = [&](uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
    for (uint64_t block = 0; block + kCluster <= bytes.size() && sector == 0; block += kCluster) {
      if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
      if (bytes[block + 0x18 + u16(block + 0x18) + 0x52] != tried.first) continue;
      sector = kNtfs.start + block / kSector;
      if (!tried.unread) WriteFileRange(volume, block, RandomContent(kCluster, 5));
    }
    ASSERT_NE(sector, 0u);
  });
  const Path failing = NewFile(disk.string() + " " + std::to_string(sector) + " 1\n");
  const ScopedEnvironment failing_sector(
      {{"STELVARIN_FAILING_SECTORS", tried.unread ? failing.string() : ""}});
  const std::string folder = tried.first == 'r' ? "" : "docs\\";
  const auto names_it = [&](const std::string& lines, const std::string& root) {
    EXPECT_THAT(lines, HasSubstr(root + folder + "[блок индекса ")) << lines;
    EXPECT_THAT(lines, HasSubstr(root + folder + "[найденные по записям MFT]'")) << lines;
    EXPECT_THAT(lines, HasSubstr("найдены по этим записям и взяты целиком: ")) << lines;
  };

  ExpectEveryRoadOfFilesKeeps(disk, tree, names_it);
}

INSTANTIATE_TEST_SUITE_P(, NtfsFilesOfALostIndexBlock,
                         testing::Values(LostIndexBlock{'r', false}, LostIndexBlock{'f', false},
                                         LostIndexBlock{'f', true}),
                         [](const auto& info) {
                           return std::string(info.param.first == 'r' ? "Root" : "Docs") +
                                  (info.param.unread ? "Unread" : "Garbage");
                         });

// A folder whose index root has a length past its attribute, which ntfsfix -n does not see: the
// root is named as lost, and every road of files keeps the folder's files, found by their records,
// under the folder, and ends with 1.
TEST_F(NtfsMachine, AFolderWhoseIndexRootRunsPastItsAttributeKeepsItsFiles) {
  FileTree tree = RootTree();
  tree["d/second"] = RandomContent(3000, 7);
  tree["d/deep/third"] = RandomContent(500, 8);
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
  EditNtfsVolume(disk, [&](const Path& volume) {
    Bytes bytes = ReadFile(volume);
    const auto u16 = [&](uint64_t at) {
      return uint64_t{bytes[at]} | uint64_t{bytes[at + 1]} << 8;
    };
    const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
    // The record of the folder that the root names "d"; its index root's entries' length.
    uint64_t length_at = 0;
    for (uint64_t record = 16; record < 200 && length_at == 0; ++record) {
      const uint64_t at = RecordOffset(volume, record);
      if (std::string(bytes.begin() + at, bytes.begin() + at + 4) != "FILE") continue;
      uint64_t root = 0;
      bool named_d = false;
      for (uint64_t attribute = at + u16(at + 0x14);
           attribute < at + 1024 && u32(attribute) != 0xFFFFFFFF && u32(attribute + 4) != 0;
           attribute += u32(attribute + 4)) {
        const uint64_t value = attribute + u16(attribute + 0x14);
        if (u32(attribute) == 0x30 && u32(value) == 5 && bytes[value + 0x40] == 1 &&
            u16(value + 0x42) == 'd') {
          named_d = true;
        }
        if (u32(attribute) == 0x90) root = value;
      }
      if (named_d && root != 0) length_at = root + 0x14;
    }
    ASSERT_NE(length_at, 0u);
    for (int index = 0; index < 4; ++index) bytes[length_at + index] = "\xFF\x7F\0\0"[index];
    WriteFileRange(volume, 0, bytes);
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", volume}));
  });
  const auto names_it = [&](const std::string& lines, const std::string& root) {
    EXPECT_THAT(lines, HasSubstr(root + "d\\[корень индекса]'")) << lines;
    EXPECT_THAT(lines, HasSubstr("Заголовок корня индекса папки поврежден: ")) << lines;
    EXPECT_THAT(lines, HasSubstr(root + "d\\[найденные по записям MFT]'")) << lines;
    EXPECT_THAT(lines, HasSubstr("найдены по этим записям и взяты целиком: 3 ")) << lines;
    EXPECT_THAT(lines, Not(HasSubstr("Файл поврежден."))) << lines;
  };
  ExpectEveryRoadOfFilesKeeps(disk, tree, names_it);
}

// A folder whose own MFT record is lost (zeroed, damaged, or in a sector that fails and is passed
// over), or whose record names as its parent no folder of the
// volume: what it held is found by the records, which name it, as a checker finds the orphans,
// and kept byte for byte under '[найденные файлы и папки]' at the root, each folder with all that
// it holds, on every road of files; the note in that folder names the records that were lost, and
// each run ends with 1. A root whose record is lost gives the whole volume back so.
enum class LostParent {
  kFolderRecordZeroed,
  kFolderRecordUnread,  // Its first sector fails every read: the run passes it over.
  kFolderRecordFixupBroken,
  kFolderRecordNotInUse,
  kFolderRecordNoFolder,
  kTwoFolderRecordsZeroed,  // Both hold a file of one name: the second takes its record number.
  kRootRecordZeroed,
  kFolderNamesItself,  // With the root's index blocks garbage, so that nothing else leads to it.
  kFolderNamesAFile,
  kFoldersNameEachOther,  // Neither index gives the other: both are found.
};

class NtfsFilesOfALostFolder : public NtfsMachine, public testing::WithParamInterface<LostParent> {
 protected:
  static FileTree Tree() {
    FileTree tree{{"top.txt", RandomContent(3000, 1)},
                  {"big.bin", RandomContent(300000, 2)},
                  {"docs/sub/inner.bin", RandomContent(9000, 3)},
                  {"docs/common.txt", RandomContent(700, 4)},
                  {"photos/common.txt", RandomContent(800, 5)}};
    for (int index = 0; index < 40; ++index) {
      tree["root_file_with_a_long_name_" + std::to_string(index)] =
          RandomContent(100 + 37 * index, 10 + index);
    }
    for (int index = 0; index < 30; ++index) {
      tree["docs/file_with_a_long_name_" + std::to_string(index)] =
          RandomContent(200 + index, 100 + index);
    }
    for (int index = 0; index < 5; ++index) {
      tree["photos/p" + std::to_string(index)] = RandomContent(5000 + index, 200 + index);
    }
    return tree;
  }

  // Changes the volume as the case says; the records named as lost folders into `lost`, and the
  // place of each file as every road keeps it into `kept`.
  void Damage(const Path& volume) {
    const uint64_t docs = RecordOf(volume, "/", "docs");
    const uint64_t photos = RecordOf(volume, "/", "photos");
    const uint64_t docs_common = RecordOf(volume, "/docs", "common.txt");
    const uint64_t photos_common = RecordOf(volume, "/photos", "common.txt");
    Bytes record = ReadFileRange(volume, RecordOffset(volume, docs), 1024);
    const std::string found = "[найденные файлы и папки]/";
    const auto move = [&](const std::string& from, const std::string& to) {
      FileTree moved;
      for (auto& [name, content] : kept_) {
        moved[name.starts_with(from) ? to + name.substr(from.size()) : name] = content;
      }
      kept_ = std::move(moved);
    };
    switch (GetParam()) {
      case LostParent::kFolderRecordZeroed:
        record.assign(1024, 0);
        break;
      case LostParent::kFolderRecordUnread:
        failing_sector_ = RecordOffset(volume, docs) / kSector;
        break;
      case LostParent::kFolderRecordFixupBroken:
        record[510] ^= 0xFF;  // The check word of the first sector.
        break;
      case LostParent::kFolderRecordNotInUse:
        record[0x16] &= ~1;
        break;
      case LostParent::kFolderRecordNoFolder:
        record[0x16] &= ~2;
        break;
      case LostParent::kTwoFolderRecordsZeroed: {
        record.assign(1024, 0);
        WriteFileRange(volume, RecordOffset(volume, photos), Bytes(1024, 0));
        lost_.push_back(photos);
        // The file of the lower record keeps the name.
        const bool docs_first = docs_common < photos_common;
        const std::string second = docs_first ? "photos/" : "docs/";
        const std::string taken = "common.txt (запись MFT " +
                                  std::to_string(docs_first ? photos_common : docs_common) + ")";
        kept_[found + taken] = kept_.at(second + "common.txt");
        kept_.erase(second + "common.txt");
        move("photos/", found);
        break;
      }
      case LostParent::kRootRecordZeroed:
        WriteFileRange(volume, RecordOffset(volume, 5), Bytes(1024, 0));
        lost_ = {5};
        move("", found);
        return;
      case LostParent::kFolderNamesItself:
      case LostParent::kFolderNamesAFile:
      case LostParent::kFoldersNameEachOther: {
        const LostParent damage = GetParam();
        const uint64_t parent = damage == LostParent::kFolderNamesItself ? docs
                                : damage == LostParent::kFolderNamesAFile
                                    ? RecordOf(volume, "/", "big.bin")
                                    : photos;
        lost_ = {parent};
        NameParent(record, parent);
        if (damage == LostParent::kFoldersNameEachOther) {
          Bytes other = ReadFileRange(volume, RecordOffset(volume, photos), 1024);
          NameParent(other, docs);
          WriteFileRange(volume, RecordOffset(volume, photos), other);
          lost_.push_back(docs);
          move("photos/", found + "photos/");
        }
        GarbageRootIndexBlocks(volume);
        WriteFileRange(volume, RecordOffset(volume, docs), record);
        move("docs/", found + "docs/");
        return;
      }
    }
    WriteFileRange(volume, RecordOffset(volume, docs), record);
    lost_.insert(lost_.begin(), docs);
    move("docs/", found);
  }

  // The parent of the record's name, which lies in its first sector.
  static void NameParent(Bytes& record, uint64_t parent) {
    const auto u16 = [&](size_t at) { return size_t{record[at]} | size_t{record[at + 1]} << 8; };
    size_t at = u16(0x14);
    while (at + 0x18 < 512 && record[at] != 0x30) at += u16(at + 4);
    ASSERT_EQ(record[at], 0x30);
    const size_t value = at + u16(at + 0x14);
    for (int byte = 0; byte < 4; ++byte) record[value + byte] = uint8_t(parent >> 8 * byte);
  }

  // Every INDX block whose first entry the root holds.
  static void GarbageRootIndexBlocks(const Path& volume) {
    const Bytes bytes = ReadFile(volume);
    const auto u16 = [&](uint64_t at) {
      return uint64_t{bytes[at]} | uint64_t{bytes[at + 1]} << 8;
    };
    int blocks = 0;
    for (uint64_t block = 0; block + kCluster <= bytes.size(); block += kCluster) {
      if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
      if (bytes[block + 0x18 + u16(block + 0x18) + 0x10] != 5) continue;
      WriteFileRange(volume, block, RandomContent(kCluster, 7 + blocks++));
    }
    ASSERT_GT(blocks, 0);
  }

  FileTree kept_ = Tree();
  std::vector<uint64_t> lost_;
  uint64_t failing_sector_ = 0;  // Of the volume, where one fails.
};

TEST_P(NtfsFilesOfALostFolder, AreFoundByTheirRecordsOnEveryRoad) {
  const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, Tree()}});
  EditNtfsVolume(disk, [&](const Path& volume) { Damage(volume); });
  std::ranges::sort(lost_);
  std::string lost;
  for (const uint64_t record : lost_) lost += (lost.empty() ? "" : ", ") + std::to_string(record);
  const uint64_t bad = failing_sector_ == 0 ? 0 : kNtfs.start + failing_sector_;
  const Path failing = NewFile(disk.string() + " " + std::to_string(bad) + " 1\n");
  const ScopedEnvironment failing_sector(
      {{"STELVARIN_FAILING_SECTORS", bad == 0 ? "" : failing.string()}});
  const auto names_it = [&](const std::string& lines, const std::string& root) {
    EXPECT_THAT(lines, HasSubstr(root + "[найденные файлы и папки]\\[потерянные папки]'")) << lines;
    EXPECT_THAT(lines,
                HasSubstr("путь от которой к корню идет по кругу (записи MFT " + lost + "): "))
        << lines;
    if (GetParam() == LostParent::kRootRecordZeroed) {
      EXPECT_THAT(lines, HasSubstr(root + "[запись MFT 5 корневой папки]'")) << lines;
    }
    if (bad != 0) {
      EXPECT_THAT(lines, HasSubstr("Файловую запись MFT " + lost + " не удалось прочитать."))
          << lines;
    }
  };

  const Path out = ExpectEveryRoadOfFilesKeeps(disk, kept_, names_it);
  // At least what the volume's own checker keeps, where it keeps anything; where the sector fails,
  // what it keeps with the zeros of the Skip there.
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(out, kOut, volume);
  const Path checked = folder / "checked";
  std::filesystem::copy_file(disk, checked);
  if (bad != 0) WriteFileRange(checked, bad * kSector, Bytes(kSector, 0));
  const FileTree checker = KeptByNtfsfix(checked, kNtfs);
  ExpectKeepsWhatTheCheckerKeeps(checker, ExtractTree(volume, VolumeType::kNtfs),
                                 "files/Drive(D)/");
}

std::string NameOf(LostParent damage) {
  static constexpr std::array kNames = {"FolderRecordZeroed",      "FolderRecordUnread",
                                        "FolderRecordFixupBroken", "FolderRecordNotInUse",
                                        "FolderRecordNoFolder",    "TwoFolderRecordsZeroed",
                                        "RootRecordZeroed",        "FolderNamesItself",
                                        "FolderNamesAFile",        "FoldersNameEachOther"};
  return kNames.at(static_cast<size_t>(damage));
}

INSTANTIATE_TEST_SUITE_P(
    , NtfsFilesOfALostFolder,
    testing::Values(LostParent::kFolderRecordZeroed, LostParent::kFolderRecordUnread,
                    LostParent::kFolderRecordFixupBroken, LostParent::kFolderRecordNotInUse,
                    LostParent::kFolderRecordNoFolder, LostParent::kTwoFolderRecordsZeroed,
                    LostParent::kRootRecordZeroed, LostParent::kFolderNamesItself,
                    LostParent::kFolderNamesAFile, LostParent::kFoldersNameEachOther),
    [](const auto& info) { return NameOf(info.param); });

// Two entries of one folder whose references were swapped would give each file the other's bytes,
// with nothing said: each file is taken by its own record, behind a place that names its entry.
// A folder whose record names another folder as its parent, where the index that leads to it names
// it by its own name, is that index's: it stays there with all it holds, as ntfs-3g reads it, and
// the record's other parent is named once, by a place beside it. One whose record names a file as
// its parent goes with the files found without their folder, once.
TEST_F(NtfsMachine, EntriesSwappedAndAFolderNamingAnotherParentKeepEachFileOnce) {
  FileTree tree{{"top.bin", RandomContent(3000, 1)}};
  for (int index = 0; index < 60; ++index) {
    tree["docs/doc_with_a_long_name_" + std::to_string(index)] =
        RandomContent(400 + 7 * index, 10 + index);
  }
  for (int index = 0; index < 8; ++index) {
    tree["other/o" + std::to_string(index)] = RandomContent(700 + index, 80 + index);
  }
  const auto u16 = [](const Bytes& bytes, uint64_t at) { return bytes[at] | bytes[at + 1] << 8; };
  // Of the six bytes of a record number at `at`, none is one that the sector's fixup stands in for.
  const auto clear_of_fixups = [](uint64_t at) { return (at + 6) % kSector <= kSector - 2; };
  enum class Damage { kSwap, kParentAFolder, kParentAFile };
  for (const Damage damage : {Damage::kSwap, Damage::kParentAFolder, Damage::kParentAFile}) {
    SCOPED_TRACE(static_cast<int>(damage));
    const bool swap = damage == Damage::kSwap;
    const Path disk = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, tree}});
    std::string first;
    std::string second;
    uint64_t other_record = 0;
    uint64_t docs_record = 0;  // What other's record names as its parent.
    EditNtfsVolume(disk, [&](const Path& volume) {
      Bytes bytes = ReadFile(volume);
      if (swap) {
        // Two neighbours in an index block of docs.
        for (uint64_t block = 0; block + kCluster <= bytes.size() && first.empty();
             block += kCluster) {
          if (std::string(bytes.begin() + block, bytes.begin() + block + 4) != "INDX") continue;
          const uint64_t header = block + 0x18;
          uint64_t entry = header + u16(bytes, header);
          for (int step = 0; step < 8; ++step) entry += u16(bytes, entry + 8);
          const uint64_t next = entry + u16(bytes, entry + 8);
          if (!clear_of_fixups(entry) || !clear_of_fixups(next)) continue;
          const auto name = [&](uint64_t at) {
            std::string text;
            for (int unit = 0; unit < bytes[at + 0x50]; ++unit)
              text += char(bytes[at + 0x52 + 2 * unit]);
            return text;
          };
          first = name(entry);
          second = name(next);
          if (!first.starts_with("doc_")) {
            first.clear();
            continue;
          }
          std::swap_ranges(bytes.begin() + entry, bytes.begin() + entry + 6, bytes.begin() + next);
        }
        ASSERT_FALSE(first.empty());
      } else {
        other_record = RecordOf(volume, "/", "other");
        const uint64_t record = RecordOffset(volume, other_record);
        const uint64_t docs =
            RecordOf(volume, "/", damage == Damage::kParentAFolder ? "docs" : "top.bin");
        docs_record = docs;
        uint64_t attribute = record + u16(bytes, record + 0x14);
        while (bytes[attribute] != 0x30) attribute += u16(bytes, attribute + 4);
        const uint64_t parent = attribute + u16(bytes, attribute + 0x14);
        ASSERT_TRUE(clear_of_fixups(parent));
        for (int index = 0; index < 6; ++index) bytes[parent + index] = docs >> 8 * index;
      }
      WriteFileRange(volume, 0, bytes);
    });
    const int status = 1;
    const auto names_them = [&](const std::string& lines, const std::string& root) {
      for (const std::string& entry : {first, second}) {
        if (!swap) break;
        EXPECT_THAT(lines, HasSubstr(root + "docs\\[запись папки " + entry + "]'")) << lines;
        EXPECT_THAT(lines, HasSubstr("Запись папки '" + entry + "' ведет к записи MFT ")) << lines;
      }
      if (damage == Damage::kParentAFolder) {
        EXPECT_THAT(lines, HasSubstr(root + "[запись папки other]'")) << lines;
        EXPECT_THAT(lines, HasSubstr("Запись папки 'other' ведет к записи MFT " +
                                     std::to_string(other_record) +
                                     ", которая под этим именем называет своей папкой запись MFT " +
                                     std::to_string(docs_record) + ", а не эту папку."))
            << lines;
        EXPECT_THAT(lines, Not(HasSubstr("other\\"))) << lines;
        EXPECT_THAT(lines, Not(HasSubstr("пропущен"))) << lines;
      }
    };
    const CommandResult listed = Launch({"--disk-ro", disk, "list"});
    EXPECT_EQ(listed.status, status) << listed.out;
    names_them(listed.out, "'D:\\");
    if (damage == Damage::kParentAFolder) {
      EXPECT_EQ(Occurrences(listed.out, "[запись папки other]"), 1u) << listed.out;
    }
    const CommandResult files = BackUpFilesOfD(disk);
    EXPECT_EQ(files.status, status) << files.err;
    names_them(files.err, "'D:\\");
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    EXPECT_EQ(RestoreFilesOfD(out, "D:\\files").status, status);
    // The image names a record whose name does not lead back to the folder that leads to it, or
    // that is a sibling's, and keeps the volume sector by sector.
    const CommandResult image = BackUp(disk);
    EXPECT_EQ(image.status, 1) << image.err;
    EXPECT_THAT(image.err,
                HasSubstr(swap ? "другого файла этой папки, у которого в индексе есть своя запись"
                               : "ведет к записи MFT " + std::to_string(other_record) +
                                     ", которая не называет эту папку своей"))
        << image.err;
    EXPECT_EQ(Occurrences(image.err, "посекторно"), 1u) << image.err;
    ExpectTheCheckNamesTheDamagedIndex();
    const CommandResult out_of_image = RestoreFiles(out, "D:\\image");
    EXPECT_EQ(out_of_image.status, status) << out_of_image.err;
    names_them(out_of_image.err, "'D:\\image\\Drive(D)\\");
    if (damage != Damage::kParentAFile) {
      ExpectBothRoadsKeep(out, tree);
      continue;
    }
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(out, kOut, volume);
    const FileTree kept = ExtractTree(volume, VolumeType::kNtfs);
    for (const std::string under : {"files/Drive(D)/", "image/Drive(D)/"}) {
      for (const auto& [name, content] : tree) {
        EXPECT_EQ(std::ranges::count_if(kept,
                                        [&](const auto& file) {
                                          return file.first.starts_with(under) &&
                                                 file.second == content;
                                        }),
                  1)
            << under << name;
      }
    }
  }
}

// A compressed file of which one unit of 16 clusters is damaged: its compressed data does not
// expand, or a cluster of it cannot be read and is passed over. Every road keeps every other unit
// of the file, with zeros for the damaged one, named as those bytes of the file, and ends with 1;
// it keeps at least what ntfs-3g reads of the file. The image keeps the clusters as they are, and
// a restore of files out of it names the same.
enum class UnitDamage { kDoesNotExpand, kUnread };

class NtfsCompressedUnit : public NtfsMachine, public testing::WithParamInterface<UnitDamage> {
 protected:
  static constexpr uint64_t kUnit = 16 * kCluster;
  // The damaged unit is the file's second.
  static constexpr char kRange[] = "байты 65536\u2013131071";

  NtfsCompressedUnit() {
    EditNtfsVolume(source_, [this](const Path& volume) {
      const std::string runs = OutputOf({"ntfsinfo", "-v", "-F", "comp.bin", volume});
      std::smatch run;
      ASSERT_TRUE(
          std::regex_search(runs, run, std::regex("\\s0x10\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)")))
          << runs;
      const uint64_t lcn = std::stoull(run[1].str(), nullptr, 16);
      ASSERT_LT(std::stoull(run[2].str(), nullptr, 16), 16u) << "a unit stored compressed";
      unit_sector_ = kNtfs.start + lcn * kCluster / kSector;
      // A chunk stored plain holds 4096 bytes: no header says fewer.
      if (GetParam() == UnitDamage::kDoesNotExpand)
        WriteFileRange(volume, lcn * kCluster, Bytes{0xFE, 0x0F});
    });
  }

  // Whatever the sector of the unit's second cluster returns while it fails.
  ScopedEnvironment::Variables Failing() {
    if (GetParam() != UnitDamage::kUnread) return {};
    const uint64_t sector = unit_sector_ + kCluster / kSector + 3;
    return {{"STELVARIN_FAILING_SECTORS",
             NewFile(source_.string() + " " + std::to_string(sector) + " 1\n").string()}};
  }

  const Bytes file_ = CompressibleContent(300000, 5);
  // Files in the root, which passes its compression on to them.
  const FileTree ntfs_tree_ = {{"comp.bin", file_}, {"plain.txt", RandomContent(9000, 6)}};
  const Path source_ = NewDisk(40 * kMiB, {{kNtfs, VolumeType::kNtfs, ntfs_tree_, {"-C"}}});
  uint64_t unit_sector_ = 0;  // of the disk: the first stored sector of the damaged unit
};

TEST_P(NtfsCompressedUnit, CostsOnlyThatUnit) {
  const bool unread = GetParam() == UnitDamage::kUnread;
  Bytes kept = file_;
  std::fill_n(kept.begin() + kUnit, kUnit, 0);
  FileTree expected;
  for (const auto& [name, content] : ntfs_tree_) expected.emplace("out/Drive(D)/" + name, content);
  expected["out/Drive(D)/comp.bin"] = kept;
  // How each road names the unit: as data that does not expand, or as the bytes of a file that
  // zeros stand for.
  const std::string named =
      unread ? std::string("'D:\\comp.bin': ") + kRange
             : std::string("'D:\\[нули в comp.bin]'. Сжатые данные файла comp.bin повреждены: ") +
                   kRange +
                   " сохранены нулями, остальные байты файла сохранены такими, как "
                   "прочитаны.";
  // A restore out of the image names the file under its destination, or the bytes that the image
  // kept as zeros as the image named them.
  const std::string restored_named = unread ? named : "'D:\\out\\Drive(D)\\" + named.substr(4);
  if (!unread) {
    // Of what ntfs-3g reads of the file, every byte but the damaged unit's is kept.
    const ScratchDir folder;
    ExtractPartition(source_, kNtfs, folder / "volume");
    EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", folder / "volume"}));
    const std::string read = RunCommand({"ntfscat", "-f", folder / "volume", "comp.bin"}).out;
    ASSERT_GE(read.size(), kUnit);
    for (size_t at = 0; at < std::min(read.size(), kept.size()); ++at) {
      if (at / kUnit == 1) continue;
      ASSERT_EQ(uint8_t(read[at]), kept[at]) << at;
    }

    const CommandResult listed = Launch({"--disk-ro", source_, "list"});
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("Файл будет взят с нулями вместо данных, которые не удалось "
                                      "прочитать: " +
                                      named + "\n"))
        << listed.out;
  }

  {
    const ScopedEnvironment failing(Failing());
    const CommandResult files = BackUpFilesOfD(source_);
    EXPECT_EQ(files.status, 1) << files.err;
    EXPECT_THAT(files.err, HasSubstr(named)) << files.err;
    EXPECT_THAT(files.err, Not(HasSubstr("Файл поврежден"))) << files.err;
  }
  {
    const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
    const CommandResult restored = RestoreFilesOfD(out, "D:\\out");
    EXPECT_EQ(restored.status, 1) << restored.err;
    // As the archive names it.
    EXPECT_THAT(restored.err, HasSubstr(named)) << restored.err;
    EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));
  }

  {
    const ScopedEnvironment failing(Failing());
    const CommandResult image = BackUp(source_);
    // The image keeps the clusters as they are, and does not look into the data of files.
    EXPECT_EQ(image.status, unread ? 1 : 0) << image.err;
    if (unread) {
      EXPECT_THAT(image.err, HasSubstr(named)) << image.err;
    }
    EXPECT_THAT(image.err, Not(HasSubstr("посекторно"))) << image.err;
  }
  EXPECT_TRUE(Succeeded(Check()));
  if (!unread) ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  const Path out = NewDisk(24 * kMiB, {{kOut, VolumeType::kNtfs, {}}});
  const CommandResult restore = RestoreFiles(out, "D:\\out");
  EXPECT_EQ(restore.status, 1) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr(restored_named)) << restore.err;
  EXPECT_TRUE(PartitionHolds(out, kOut, VolumeType::kNtfs, expected));

  const Path whole = NewBlankDisk(40 * kMiB);
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  Bytes volume = ReadFileRange(source_, kNtfs.start * kSector, kNtfs.size * kSector);
  if (unread) {
    std::fill_n(volume.begin() + (unit_sector_ - kNtfs.start + kCluster / kSector + 3) * kSector,
                kSector, 0);
  }
  EXPECT_TRUE(ReadFileRange(whole, kNtfs.start * kSector, kNtfs.size * kSector) == volume);
}

INSTANTIATE_TEST_SUITE_P(, NtfsCompressedUnit,
                         testing::Values(UnitDamage::kDoesNotExpand, UnitDamage::kUnread),
                         [](const auto& info) {
                           return info.param == UnitDamage::kUnread ? "Unread" : "DoesNotExpand";
                         });

}  // namespace
}  // namespace support
