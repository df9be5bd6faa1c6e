// Damage at a spread of places in each kind of archive: a byte flipped, a run zeroed, the file cut
// short, a volume of a set missing or taken from another set, a value of an image's item table
// changed to another that it could hold. A check that passes, or a restore that ends in success,
// must have had the data of one of the archive's points all the same, and a restore must not refuse
// what the check passed; a restore that fails leaves no volume that a system would take for whole,
// and no file under its name with other bytes than the source's.
#include <array>
#include <functional>
#include <iostream>

#include "sample_machine.h"
#include "support/sweep_stride.h"

namespace support {
namespace {

constexpr PartitionEntry kSourcePartition = {2048, 32768, 0};
constexpr PartitionEntry kFilesTarget = {2048, 40960, 0x06};
constexpr uint64_t kDiskSize = 24 * kMiB;

struct Kind {
  const char* name;
  VolumeType volume;
  const char* compression;
  bool of_files = false;
  bool incremental = false;
  uint64_t split = 0;  // bytes a volume file, 0 for one file
};

std::ostream& operator<<(std::ostream& stream, const Kind& kind) { return stream << kind.name; }

FileTree SourceTree(uint64_t seed) {
  return {{"text.txt", CompressibleContent(600 * kKiB, seed)},
          {"noise.bin", RandomContent(300 * kKiB, seed)},
          {"docs/small.txt", CompressibleContent(3000, seed + 1)}};
}

struct Damage {
  std::string what;
  FileTree files;  // the archive's files as the damage leaves them
};

// The places of a file of `size` bytes to damage: its volume header, a spread over the body, and
// densely its tail, where the tables and the end mark lie.
std::vector<uint64_t> Spread(uint64_t size) {
  std::vector<uint64_t> offsets = {0, 5, 10};
  for (uint64_t at = 16; at < size; at += std::max<uint64_t>(size / 8, 1)) offsets.push_back(at);
  const uint64_t tail = std::min<uint64_t>(size, 1200);
  for (uint64_t back = 1; back <= tail; back += 37 * SweepStride(3)) offsets.push_back(size - back);
  std::ranges::sort(offsets);
  const auto [first, last] = std::ranges::unique(offsets);
  offsets.erase(first, last);
  return offsets;
}

// `other` is a set of the same name from other data.
std::vector<Damage> DamagesOf(const FileTree& archive, const FileTree& other) {
  std::vector<Damage> damages;
  const auto add = [&](const std::string& what, const auto& change) {
    FileTree files = archive;
    change(files);
    if (files != archive) damages.push_back({what, std::move(files)});
  };
  for (const auto& [name, content] : archive) {
    const uint64_t size = content.size();
    for (const uint64_t at : Spread(size)) {
      add(name + ": byte " + std::to_string(at) + " flipped",
          [&](FileTree& files) { files[name][at] ^= 0x10; });
      add(name + ": 64 bytes from " + std::to_string(at) + " zeroed", [&](FileTree& files) {
        Bytes& bytes = files[name];
        std::fill(bytes.begin() + static_cast<ptrdiff_t>(at),
                  bytes.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(size, at + 64)), 0);
      });
    }
    for (const uint64_t cut : {uint64_t{1}, uint64_t{8}, uint64_t{12}, uint64_t{100}, size / 2}) {
      add(name + ": cut by " + std::to_string(cut),
          [&](FileTree& files) { files[name].resize(size - std::min(cut, size)); });
    }
    if (archive.size() > 1) add(name + ": missing", [&](FileTree& files) { files.erase(name); });
    if (other.contains(name)) {
      add(name + ": from another set", [&](FileTree& files) { files[name] = other.at(name); });
    }
  }
  return damages;
}

// The last volume file of an image, with its item table taken apart, so that values in it can be
// changed as a byte flip could not: in range, and of any length.
class ItemTable {
 public:
  struct Record {
    uint16_t id;
    Bytes value;

    bool operator==(const Record&) const = default;
  };
  using Records = std::vector<Record>;

  explicit ItemTable(const Bytes& file) : file_(file) {
    // The volume header, the volume's share of the stream, padding, the share of each volume and
    // the end mark.
    const uint64_t volumes = Number(file_, 8, 4);
    sizes_at_ = file_.size() - kEndMark - 8 * volumes;
    for (uint64_t volume = 0; volume + 1 < volumes; ++volume) {
      start_ += Number(file_, sizes_at_ + 8 * volume, 8);
    }
    stream_end_ = kVolumeHeader + Number(file_, sizes_at_ + 8 * (volumes - 1), 8);
    const uint64_t trailer_size = Number(file_, stream_end_ - kTrailerEnd, 4);
    trailer_ = Parse(file_, stream_end_ - kTrailerEnd - trailer_size, stream_end_ - kTrailerEnd);
    table_ = kVolumeHeader + NumberOf(trailer_, 0) - start_;
    for (uint64_t at = table_; at < stream_end_ - kTrailerEnd - trailer_size;) {
      const uint64_t size = Number(file_, at, 2);
      items.push_back(Parse(file_, at + 2, at + size));
      at += size;
    }
  }

  // The file with the items as they are now, the trailer and the volume's end stored anew.
  Bytes Stored() const {
    Bytes file(file_.begin(), file_.begin() + static_cast<ptrdiff_t>(table_));
    Bytes table;
    for (const Records& item : items) {
      const Bytes records = Serialized(item);
      Append(table, records.size() + 2, 2);
      table.insert(table.end(), records.begin(), records.end());
    }
    file.insert(file.end(), table.begin(), table.end());
    Records trailer = trailer_;
    for (Record& record : trailer) {
      if (record.id == 1) record.value = Trimmed(table.size());
    }
    const Bytes records = Serialized(trailer);
    file.insert(file.end(), records.begin(), records.end());
    Append(file, records.size(), 4);
    file.insert(file.end(), file_.begin() + static_cast<ptrdiff_t>(stream_end_) - 4,
                file_.begin() + static_cast<ptrdiff_t>(stream_end_));
    const uint64_t share = file.size() - kVolumeHeader;
    file.insert(file.end(), file_.begin() + static_cast<ptrdiff_t>(stream_end_),
                file_.end() - kEndMark - 8);
    Append(file, share, 8);
    file.insert(file.end(), file_.end() - kEndMark, file_.end());
    return file;
  }

  static uint64_t NumberOf(const Records& records, uint16_t id) {
    const auto found = std::ranges::find(records, id, &Record::id);
    return found == records.end() ? 0 : Number(found->value, 0, found->value.size());
  }
  // A value of 0 leaves the record out, as the writer does.
  static void Set(Records& records, uint16_t id, std::optional<uint64_t> value) {
    std::erase_if(records, [&](const Record& record) { return record.id == id; });
    if (!value || *value != 0) records.push_back({id, value ? Trimmed(*value) : Bytes{}});
    std::ranges::sort(records, {}, &Record::id);
  }
  static bool Has(const Records& records, uint16_t id) {
    return std::ranges::find(records, id, &Record::id) != records.end();
  }

  // Where the item table begins in the file, and where the trailer's end mark ends.
  uint64_t table_offset() const { return table_; }
  uint64_t trailer_end() const { return stream_end_; }

  std::vector<Records> items;

 private:
  static constexpr uint64_t kVolumeHeader = 12;
  static constexpr uint64_t kEndMark = 4;
  static constexpr uint64_t kTrailerEnd = 8;

  static uint64_t Number(const Bytes& bytes, uint64_t at, uint64_t size) {
    uint64_t value = 0;
    for (uint64_t i = 0; i < size; ++i) value |= uint64_t{bytes.at(at + i)} << (8 * i);
    return value;
  }
  static void Append(Bytes& bytes, uint64_t value, uint64_t size) {
    for (uint64_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  static Bytes Trimmed(uint64_t value) {
    Bytes bytes;
    for (; value != 0; value >>= 8) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
  }

  // id, a length of one byte or of two with the top bit set, the value.
  static Records Parse(const Bytes& bytes, uint64_t at, uint64_t end) {
    Records records;
    while (at < end) {
      const auto id = static_cast<uint16_t>(Number(bytes, at, 2));
      uint64_t length = bytes.at(at + 2);
      at += 3;
      if ((length & 0x80) != 0) length = (length & 0x7F) << 8 | bytes.at(at++);
      records.push_back({id, Bytes(bytes.begin() + static_cast<ptrdiff_t>(at),
                                   bytes.begin() + static_cast<ptrdiff_t>(at + length))});
      at += length;
    }
    return records;
  }
  static Bytes Serialized(const Records& records) {
    Bytes bytes;
    for (const Record& record : records) {
      Append(bytes, record.id, 2);
      const uint64_t length = record.value.size();
      if (length >= 0x80) bytes.push_back(static_cast<uint8_t>(0x80 | length >> 8));
      bytes.push_back(static_cast<uint8_t>(length));
      bytes.insert(bytes.end(), record.value.begin(), record.value.end());
    }
    return bytes;
  }

  const Bytes& file_;
  uint64_t sizes_at_ = 0;
  uint64_t start_ = 0;  // of the volume's share in the stream
  uint64_t stream_end_ = 0;
  uint64_t table_ = 0;  // in the file
  Records trailer_;
};

uint32_t ReadVolumeNumber(const Bytes& file) {
  return file.at(8) | file.at(9) << 8 | file.at(10) << 16 | file.at(11) << 24;
}

// A value changed, or none for a flag that is set.
struct Change {
  const char* name;
  std::function<std::optional<uint64_t>(uint64_t)> apply;
};

const Change kPlusOne = {"plus one", [](uint64_t value) { return std::optional(value + 1); }};
const Change kMinusOne = {"minus one", [](uint64_t value) { return std::optional(value - 1); }};
const Change kHalved = {"halved", [](uint64_t value) { return std::optional(value / 2); }};
const Change kDoubled = {"doubled", [](uint64_t value) { return std::optional(value * 2); }};
const Change kLeftOut = {"left out", [](uint64_t) { return std::optional<uint64_t>(0); }};
const Change kSetFlag = {"set", [](uint64_t) { return std::optional<uint64_t>(); }};

// Records of the item table that the restore relies on, and how each is changed.
struct ItemChange {
  const char* what;
  bool of_disk;  // or of each partition
  uint16_t id;
  const Change& change;
};

const ItemChange kItemChanges[] = {
    {"the disk's number", true, 73, kPlusOne},
    {"the disk's sectors", true, 18, kHalved},
    {"the disk's sectors", true, 18, kDoubled},
    // A geometry other than the target's lays the disk out anew on the target's cylinders, even
    // one that no BIOS reports: 64 sectors a track, 256 heads, or none of either.
    {"the disk's sectors per track", true, 74, kMinusOne},
    {"the disk's sectors per track", true, 74, kPlusOne},
    {"the disk's sectors per track", true, 74, kLeftOut},
    {"the disk's heads", true, 75, kHalved},
    {"the disk's heads", true, 75, kPlusOne},
    {"the disk's heads", true, 75, kLeftOut},
    {"the disk's sector size", true, 2, kDoubled},
    {"the disk's saved sectors", true, 7, kLeftOut},
    {"the disk's saved sectors", true, 7, kHalved},
    {"the partition's start", false, 17, kPlusOne},
    {"the partition's start", false, 17, kDoubled},
    {"the partition's sectors", false, 18, kPlusOne},
    {"the partition's sectors", false, 18, kHalved},
    {"the file system's sectors", false, 19, kMinusOne},
    {"the file system's sectors", false, 19, kHalved},
    {"the sectors per block", false, 3, kHalved},
    {"the sectors per block", false, 3, kDoubled},
    {"the blocks", false, 20, kMinusOne},
    {"the reserved sectors", false, 22, kDoubled},
    {"the sector size", false, 2, kDoubled},
    {"the type code", false, 60, kPlusOne},
    {"the primary flag", false, 56, kLeftOut},
    {"the sector by sector flag", false, 90, kSetFlag},
};

// The file system's flag, by FsType: FAT16 and FAT32, ext2 and ext3, NTFS and HPFS trade places.
constexpr std::pair<uint16_t, uint16_t> kOtherTypes[] = {{14, 15}, {12, 11}, {13, 101}};

// Changes the item table in the set's last volume, which holds it.
std::vector<Damage> ItemTableDamages(const FileTree& archive) {
  std::vector<Damage> damages;
  const auto& [name, content] = *std::ranges::max_element(
      archive, {}, [](const auto& file) { return ReadVolumeNumber(file.second); });
  const ItemTable table(content);
  EXPECT_TRUE(table.Stored() == content) << "the item table is not stored again as it was";
  const auto is_disk = [](const ItemTable::Records& item) { return ItemTable::Has(item, 72); };
  const auto is_partition = [](const ItemTable::Records& item) {
    return !ItemTable::Has(item, 72) && !ItemTable::Has(item, 96) && !ItemTable::Has(item, 105);
  };
  const auto add = [&](const std::string& what, const auto& change) {
    ItemTable changed = table;
    for (ItemTable::Records& item : changed.items) change(item);
    if (changed.items == table.items) return;
    FileTree files = archive;
    files[name] = changed.Stored();
    damages.push_back({what, std::move(files)});
  };
  for (const auto& [what, of_disk, id, change] : kItemChanges) {
    add(std::string(what) + " " + change.name, [&](ItemTable::Records& item) {
      if (of_disk ? is_disk(item) : is_partition(item)) {
        ItemTable::Set(item, id, change.apply(ItemTable::NumberOf(item, id)));
      }
    });
  }
  add("the file system's type changed", [&](ItemTable::Records& item) {
    if (!is_partition(item)) return;
    for (const auto& [one, other] : kOtherTypes) {
      for (const auto& [from, to] : {std::pair(one, other), std::pair(other, one)}) {
        if (!ItemTable::Has(item, from)) continue;
        ItemTable::Set(item, from, 0);
        ItemTable::Set(item, to, std::nullopt);
        return;
      }
    }
  });
  return damages;
}

class ArchiveDamage : public SampleMachine, public testing::WithParamInterface<Kind> {
 protected:
  std::string BackupScript(bool incremental) const {
    const Kind& kind = GetParam();
    std::string options = "compression='" + std::string(kind.compression) + "'";
    if (incremental) options = "incremental='true'";
    if (kind.split != 0 && !incremental) options += " split='" + std::to_string(kind.split) + "'";
    const std::string what =
        kind.of_files ? "<files><include>D:\\</include></files>" : "<source disk='2'/>";
    return "<backup>" + ArchiveElement() + what + "<options " + options + "/></backup>";
  }

  // Backs up `content` into the archive, with a second point where the kind asks for one; the
  // content of each point is added to `points_`.
  void BackUp(PartitionContent content) {
    const Kind& kind = GetParam();
    source_ = NewDisk(kDiskSize, {content});
    ASSERT_TRUE(Succeeded(RunScript(BackupScript(false), {"--disk-ro", source_})));
    points_.push_back(content);
    if (kind.incremental) {
      AddFilesToPartition(source_, content, {{"later.txt", CompressibleContent(200 * kKiB, 7)}});
      ASSERT_TRUE(Succeeded(RunScript(BackupScript(true), {"--disk-ro", source_})));
      points_.push_back(content);
    }
  }

  PartitionContent Source(uint64_t seed) const {
    const VolumeType volume = GetParam().volume;
    return {{kSourcePartition.start, kSourcePartition.size, PartitionTypeOf(volume)},
            volume,
            SourceTree(seed)};
  }

  // Whether a restore of files left only what one point holds, or all of it when `whole`.
  testing::AssertionResult JudgeFiles(const Path& target, bool whole) const {
    const ScratchDir folder;
    ExtractPartition(target, kFilesTarget, folder / "volume");
    const FileTree files = ExtractTree(folder / "volume", VolumeType::kFat16);
    testing::AssertionResult clean = VolumeIsClean(folder / "volume", VolumeType::kFat16);
    if (!clean) return clean;
    for (const PartitionContent& point : points_) {
      FileTree expected;
      for (const auto& [name, content] : point.tree) expected["Drive(D)/" + name] = content;
      const bool matches = std::ranges::all_of(files, [&](const auto& file) {
        return expected.contains(file.first) && expected.at(file.first) == file.second;
      });
      if (matches && (!whole || files.size() == expected.size())) {
        return testing::AssertionSuccess();
      }
    }
    return testing::AssertionFailure()
           << "files other than those of a point: " << SameTree(files, {}).message();
  }

  // Whether a restore of the disk wrote what a point holds, or, where it failed, left no file
  // system that looks whole.
  testing::AssertionResult JudgeDisk(const Path& target, bool succeeded) const {
    if (!succeeded) {
      if (ReadFileRange(target, 510, 2) != Bytes{0x55, 0xAA}) return testing::AssertionSuccess();
      // Unless its own stream was restored whole, before another part of the disk failed.
      for (const PartitionEntry& entry : DataPartitions(target)) {
        if (ReadFileRange(target, entry.start * 512, 4 * kKiB) == Bytes(4 * kKiB, 0)) continue;
        const bool whole = std::ranges::any_of(points_, [&](const PartitionContent& point) {
          return PartitionHolds(target, entry, *point.volume, point.tree);
        });
        if (!whole) {
          return testing::AssertionFailure() << "a failed restore left a volume that looks whole";
        }
      }
      return testing::AssertionSuccess();
    }
    if (std::ranges::find(restored_, FileChecksum(target)) != restored_.end()) {
      return testing::AssertionSuccess();
    }
    // The disk's size and geometry in the item table have no checksum, and a plausible other
    // value lays the partitions out otherwise; their data must be whole all the same.
    const bool moved = std::ranges::find(tables_, ReadFileRange(target, 0, 512)) == tables_.end();
    for (const PartitionContent& point : points_) {
      if (DiskHolds(target, {point})) {
        if (moved) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the target differs from the undamaged restore";
      }
    }
    return testing::AssertionFailure() << "the target holds none of the points";
  }

  // Restores the newest point onto a new disk, and judges what the restore did.
  testing::AssertionResult RestoreAndJudge(bool check_passed) {
    const bool of_files = GetParam().of_files;
    Path target = NewBlankDisk(kDiskSize);
    if (of_files) {
      if (empty_files_target_.empty()) {
        empty_files_target_ = NewDisk(kDiskSize, {{kFilesTarget, VolumeType::kFat16, {}}});
      }
      std::filesystem::copy_file(empty_files_target_, target,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const uint64_t before = FileChecksum(target);
    CommandResult result;
    bool planned = true;
    if (of_files) {
      result = RunScript("<restore>" + ArchiveElement() +
                             "<files><include/></files><destination>D:\\</destination></restore>",
                         {"--disk", target});
    } else {
      result = PlanRestore(target, {"--from", "1", "--to", "2"});
      planned = result.status == 0;
      if (planned) result = RunScript(result.out, {"--disk", target});
    }
    const bool succeeded = result.status == 0;
    testing::AssertionResult verdict = testing::AssertionSuccess();
    if (succeeded || FileChecksum(target) != before) {
      verdict = of_files ? JudgeFiles(target, succeeded) : JudgeDisk(target, succeeded);
    }
    // A plan refused changes nothing, which PlanRestore has seen to. It may refuse a disk that the
    // archive says is larger than the target, but nothing else that the check passed.
    const bool too_large =
        !planned && (result.err.find("не помещаются") != std::string::npos ||
                     result.err.find("не меньшего размера") != std::string::npos);
    if (verdict && check_passed && !succeeded && !too_large) {
      verdict = testing::AssertionFailure() << "the check passed what the restore refused";
    }
    std::filesystem::remove(target);
    return verdict << "\nrestore: " << result.status << ": " << result.err;
  }

  Path source_;
  std::vector<PartitionContent> points_;
  Path empty_files_target_;
  // Of the targets of undamaged restores.
  std::vector<uint64_t> restored_;
  std::vector<Bytes> tables_;  // their first sectors
};

TEST_P(ArchiveDamage, NeverPassesForGood) {
  FileTree other;
  if (GetParam().split != 0) {
    ASSERT_NO_FATAL_FAILURE(BackUp(Source(2)));
    other = ArchiveFiles();
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
    points_.clear();
  }
  ASSERT_NO_FATAL_FAILURE(BackUp(Source(1)));
  const FileTree archive = ArchiveFiles();
  ASSERT_TRUE(Succeeded(Check()));
  if (!GetParam().of_files) {
    for (size_t point = 1; point <= points_.size(); ++point) {
      const Path target = NewBlankDisk(kDiskSize);
      ASSERT_TRUE(Succeeded(
          Restore(target, {"--from", "1", "--to", "2", "--point", std::to_string(point)})));
      ASSERT_TRUE(DiskHolds(target, {points_[point - 1]}));
      restored_.push_back(FileChecksum(target));
      tables_.push_back(ReadFileRange(target, 0, 512));
      std::filesystem::remove(target);
    }
  }
  ASSERT_TRUE(RestoreAndJudge(true));

  std::vector<Damage> damages = DamagesOf(archive, other);
  if (!GetParam().of_files && GetParam().split == 0) {
    std::ranges::move(ItemTableDamages(archive), std::back_inserter(damages));
  }
  for (const Damage& damage : damages) {
    std::filesystem::remove(archives_);
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, damage.files);
    const CommandResult check = Check();
    EXPECT_TRUE(check.status == 0 || FailedWith(check, "")) << damage.what << "\n" << check.err;
    EXPECT_TRUE(RestoreAndJudge(check.status == 0))
        << damage.what << "\ncheck: " << check.status << ": " << check.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ArchiveDamage,
    testing::Values(Kind{"Fat16None", VolumeType::kFat16, "none"},
                    Kind{"Fat16Normal", VolumeType::kFat16, "normal"},
                    Kind{"Fat16High", VolumeType::kFat16, "high"},
                    Kind{"NtfsNone", VolumeType::kNtfs, "none"},
                    Kind{"NtfsNormal", VolumeType::kNtfs, "normal"},
                    Kind{"NtfsHigh", VolumeType::kNtfs, "high"},
                    Kind{"Ext3None", VolumeType::kExt3, "none"},
                    Kind{"Ext3Normal", VolumeType::kExt3, "normal"},
                    Kind{"Ext3High", VolumeType::kExt3, "high"},
                    Kind{"Incremental", VolumeType::kExt3, "normal", false, true},
                    Kind{"Split", VolumeType::kNtfs, "normal", false, false, 400000},
                    Kind{"Files", VolumeType::kFat16, "normal", true},
                    Kind{"FilesIncremental", VolumeType::kFat16, "normal", true, true},
                    Kind{"FilesSplit", VolumeType::kFat16, "none", true, false, 400000}),
    testing::PrintToStringParamName());

// Whether a disk was saved whole or for its tables alone is told only by a flag of its item; the
// sectors that its stream holds tell it too, where the disk has a chain of logical partitions. A
// flag that the stream gainsays fails the check, and the restore of the disk is refused unwritten.
// A partition, whole all the same, is restored. Nothing asks about a table that the stream lacks:
// another try would read the same, and passing over it would read zeros in its place.
TEST_F(SampleMachine, ADiskSavedForItsTablesAloneOrWholeAsItsStreamGainsaysFailsTheCheck) {
  const std::vector<PartitionContent> partitions = {
      {{2048, 32768, 0x06}, VolumeType::kFat16, SourceTree(1)},
      {{34816, 63488, 0x05}},
      {{36864, 32768, 0x06}, VolumeType::kFat16, SourceTree(2)}};
  const Path source = NewDisk(48 * kMiB, partitions);
  constexpr uint16_t kTablesOnly = 152;
  const std::pair<const char*, std::optional<uint64_t>> kCases[] = {
      // Said to be saved whole, without the EBR of its logical partition.
      {"<source letter='D'/>", 0},
      // Said to be its boot area alone, with that EBR.
      {"<source disk='2'/>", std::nullopt},
  };
  for (const auto& [source_element, flag] : kCases) {
    SCOPED_TRACE(source_element);
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
    ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + source_element + "</backup>",
                                    {"--disk-ro", source})));
    FileTree files = ArchiveFiles();
    ASSERT_EQ(files.size(), 1);
    Bytes& content = files.begin()->second;
    ItemTable table(content);
    bool changed = false;
    for (ItemTable::Records& item : table.items) {
      if (!ItemTable::Has(item, 72)) continue;
      ASSERT_EQ(ItemTable::Has(item, kTablesOnly), flag.has_value());
      ItemTable::Set(item, kTablesOnly, flag);
      changed = true;
    }
    ASSERT_TRUE(changed);
    content = table.Stored();
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);

    const CommandResult check = Check();
    // Once, naming the archive, the disk and its point.
    EXPECT_TRUE(FailedWith(check, "Архив C:\\a.svb поврежден или неполон: 0x70020 (Диск 1 "));
    EXPECT_THAT(check.err, testing::HasSubstr("в точке 1: "));
    // Nothing is written, which PlanRestore sees to.
    const CommandResult disk = PlanRestore(NewBlankDisk(48 * kMiB), {"--from", "1", "--to", "2"});
    EXPECT_TRUE(FailedWith(disk, "невозможно"));
    const Path target = NewBlankDisk(48 * kMiB);
    const CommandResult partition = Restore(target, {"--from", "1:1", "--to", "2"});
    EXPECT_TRUE(Succeeded(partition));
    EXPECT_TRUE(DiskHolds(target, {partitions[0]}));
    for (const CommandResult* run : {&check, &disk, &partition}) {
      EXPECT_EQ(Occurrences(run->err, "Ошибка при чтении сектора"), 0u) << run->err;
    }
  }
}

// An archive of a disk with FAT32, NTFS and ext3, the last one logical, with each byte of its item
// table and trailer flipped in turn. No checksum covers them: a flip either fails the check, or
// leaves values that the restore takes, which may change only what no other stored data repeats
// (where and how large the disk is laid out, letters, flags). Whatever the check said, a restore
// of the disk either brings every volume back whole or refuses before its first write: none
// restores a part and then fails.
class ItemTableFlips : public SampleMachine {
 protected:
  static constexpr uint64_t kFlippedDiskSize = 70 * kMiB;

  // How the check and then the restore ended, for the figures of a sweep.
  struct Counts {
    size_t flips = 0;
    size_t failed_check = 0;
    size_t refused_unwritten = 0;  // of those that failed the check
    size_t restored = 0;           // of those that passed it

    bool operator==(const Counts&) const = default;
  };

  void SetUp() override {
    partitions_ = {{AtMiB(1, 40, 0x0C, true), VolumeType::kFat32, SeededTree(1, 6, 64 * kKiB)},
                   {AtMiB(41, 12, 0x07), VolumeType::kNtfs, FlatTree(SeededTree(2, 6, 64 * kKiB))},
                   {AtMiB(53, 17, 0x05)},
                   {AtMiB(54, 16, 0x83), VolumeType::kExt3, SeededTree(3, 6, 64 * kKiB)}};
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
    const CommandResult backup = BackUp(NewDisk(kFlippedDiskSize, partitions_));
    ASSERT_TRUE(Succeeded(backup)) << backup.err;
    archive_ = ArchiveFiles();
    ASSERT_EQ(archive_.size(), 1);
    const ItemTable table(archive_.begin()->second);
    first_ = table.table_offset();
    end_ = table.trailer_end();
  }

  static PartitionEntry AtMiB(uint64_t start, uint64_t size, uint8_t type, bool active = false) {
    return {start * kMiB / 512, size * kMiB / 512, type, active};
  }

  // Flips the byte at `at` of the archive's file by `mask`, then checks the archive and restores
  // the disk onto a blank one.
  void Flip(uint64_t at, uint8_t mask, Counts& counts) {
    FileTree files = archive_;
    files.begin()->second.at(at) ^= mask;
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
    const CommandResult check = Check();
    const bool passed = check.status == 0;
    if (!passed) {
      EXPECT_TRUE(FailedWith(check, "Архив")) << check.err;
      EXPECT_THAT(check.err, testing::Not(testing::HasSubstr("Внутренняя ошибка")));
      ++counts.failed_check;
    }
    const Path target = NewBlankDisk(kFlippedDiskSize);
    const uint64_t before = FileChecksum(target);
    const CommandResult restore = Restore(target);
    if (restore.status == 0) {
      EXPECT_TRUE(DiskHolds(target, partitions_)) << "check: " << check.err;
      counts.restored += passed;
    } else {
      EXPECT_EQ(FileChecksum(target), before) << "the restore wrote before it failed\n"
                                              << restore.err;
      EXPECT_FALSE(passed) << "the check passed what the restore refused\n" << restore.err;
      counts.refused_unwritten += !passed;
    }
    ++counts.flips;
    std::filesystem::remove(target);
  }

  // Every `stride`-th byte of the item table and the trailer, from the `first`-th on.
  Counts Sweep(uint64_t first, uint64_t stride, uint8_t mask) {
    Counts counts;
    for (uint64_t at = first_ + first; at < end_; at += stride) {
      SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(end_) + ", mask " +
                   std::to_string(mask));
      Flip(at, mask, counts);
    }
    std::cout << counts.flips << " bytes flipped by " << int{mask} << ": the check failed "
              << counts.failed_check << " and the restore then refused unwritten "
              << counts.refused_unwritten << "; the check passed and the disk was restored "
              << counts.restored << "\n";
    return counts;
  }

  std::vector<PartitionContent> partitions_;
  FileTree archive_;
  uint64_t first_ = 0;  // of the item table in the archive's file
  uint64_t end_ = 0;    // of the trailer
};

// A file system larger than its partition, which no backup stores and no restore in place takes:
// the check names the item and the value, and neither a restore of the disk nor one of the
// partition alone writes a sector.
TEST_F(ItemTableFlips, AFileSystemBeyondItsPartitionIsNamedAndNothingIsRestored) {
  constexpr uint16_t kExt3 = 12;
  FileTree files = archive_;
  Bytes& content = files.begin()->second;
  ItemTable table(content);
  size_t changed = 0;
  for (ItemTable::Records& item : table.items) {
    if (!ItemTable::Has(item, kExt3)) continue;
    ItemTable::Set(item, 19, ItemTable::NumberOf(item, 18) + 8);
    ++changed;
  }
  ASSERT_EQ(changed, 1);
  content = table.Stored();
  UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);

  const std::string named =
      "Раздел ext3 с сектора 110592 (32768 секторов) в точке 1: число секторов файловой системы, "
      "32776, больше числа секторов раздела";
  const CommandResult check = Check();
  EXPECT_TRUE(FailedWith(check, named)) << check.err;
  const std::pair<Path, Command> kRestores[] = {
      {NewBlankDisk(kFlippedDiskSize), {"--from", "1", "--to", "2"}},
      {NewDisk(kFlippedDiskSize, {partitions_[0], partitions_[1]}), {"--from", "1:3", "--to", "2"}},
  };
  for (const auto& [target, options] : kRestores) {
    SCOPED_TRACE(options[1]);
    const uint64_t before = FileChecksum(target);
    const CommandResult restore = Restore(target, options);
    EXPECT_TRUE(FailedWith(restore, named)) << restore.err;
    EXPECT_EQ(FileChecksum(target), before);
  }
}

// A sample: every 23rd byte. With STELVARIN_EVERY_FLIP in the environment, every byte, flipped
// by 0x01 and by 0x80 in turn, which takes some minutes.
TEST_F(ItemTableFlips, NoneRestoresInPartOrAmiss) {
  if (std::getenv("STELVARIN_EVERY_FLIP") == nullptr) {
    Sweep(5, 23 * SweepStride(4), 0x01);
    return;
  }
  for (const uint8_t mask : {0x01, 0x80}) Sweep(0, 1, mask);
}

}  // namespace
}  // namespace support
