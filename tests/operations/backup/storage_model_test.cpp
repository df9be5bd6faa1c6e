// The storage model reached through a scheme driver that reads GPT tables with sfdisk: its easy
// volumes get letters, can be read, backed up and restored, and hold archives.
#include <fstream>
#include <regex>

#include "disks/bridge/storage_model.h"
#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/lookups.h"
#include "disks/model/location_visitors.h"
#include "disks/model/master.h"
#include "disks/model/scheme_constants.h"
#include "framework/text/trace_dispatcher.h"
#include "runtime/utilities/md5.h"
#include "runtime/utilities/uuid.h"
#include "script_fixture.h"

namespace {

using Fdisk::ObjectId;
using Fdisk::PortionMap;
using support::Command;
using support::OutputOf;
using support::PartitionEntry;
using support::Path;
using enum BatchResult;

// One row of a partition table, in sectors. For a partition at sector 34816 with 65536 sectors,
// the first sector behind it is 34816 + 65536 = 100352.
struct GptEntry {
  uint64_t start;
  uint64_t size;
  Fdisk::Guid type;
  Fdisk::Guid unique;
};

// The GPT images by drive, and entries that a test adds to their tables.
std::map<size_t, Path> images;
// The keys count drives from zero, in the order the test adds them to the machine, while the
// model's DiskNumber counts from one. Both maps outlive a test, so the fixture's destructor
// empties them.
std::map<size_t, std::vector<GptEntry>> added_entries;

// Malformed text throws, so a misread table stops the test instead of yielding a zero GUID.
Fdisk::Guid ParseGuid(const std::string& text) {
  const std::optional<Uuid> guid = parse_uuid(text);
  if (!guid) throw std::invalid_argument(text);
  return *guid;
}

// The partitions of a GPT image as sfdisk sees them.
std::vector<GptEntry> ReadGpt(const Path& image) {
  const std::string json = OutputOf({"sfdisk", "--json", image.string()});
  // A table of another kind gives no entries, which makes the driver pass the disk on whole.
  if (json.find("\"label\": \"gpt\"") == std::string::npos) return {};
  // The match relies on sfdisk printing start, size, type and uuid next to one another in this
  // order. The four groups fill GptEntry in the order of its fields.
  static const std::regex kPartition(
      R"re("start": (\d+),\s*"size": (\d+),\s*"type": "([0-9A-Fa-f-]+)",\s*"uuid": "([0-9A-Fa-f-]+)")re");
  std::vector<GptEntry> entries;
  for (std::sregex_iterator match(json.begin(), json.end(), kPartition), end; match != end;
       ++match) {
    entries.push_back({std::stoull((*match)[1]), std::stoull((*match)[2]), ParseGuid((*match)[3]),
                       ParseGuid((*match)[4])});
  }
  return entries;
}

// Lays the partitions of each GPT disk over its whole-disk portion and passes everything else on.
class SfdiskGptDriver : public Fdisk::PSDriver {
 public:
  void Accept(Fdisk::PSDriverVisitor& /*visitor*/) override {}
  using Fdisk::PSDriver::ProcessDisks;
  // Rebuilds portions_ from nothing at each call, so a rescan leaves no partitions of an earlier
  // one behind. An empty ErrorRef means success.
  ErrorRef ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) override {
    portions_.clear();
    const ObjectId stage = GetVars().Get(Fdisk::keys::StageID);
    const ObjectId computer = GetVars().Get(Fdisk::keys::ComputerID);
    for (const auto& [id, portion] : head) {
      Fdisk::GetRawLocationVisitor raw;
      portion.GetLocation().Accept(raw);
      std::vector<GptEntry> entries;
      // Stays null for a portion without a raw location. Such a portion gets no entries either, so
      // the loop that dereferences the pointer is not reached for it.
      Fdisk::Disk* disk = nullptr;
      if (raw.found) {
        disk = &Fdisk::Utility::GetDisk(stage, computer, raw.disk);
        // DiskNumber 2 is drive 1 in the maps.
        const size_t drive = disk->GetVars().Get(Fdisk::keys::DiskNumber) - 1;
        if (images.contains(drive)) entries = ReadGpt(images[drive]);
        // Added entries follow those of the image and skip sfdisk, so a test can present a table
        // that the partitioning tools would refuse to write.
        std::ranges::copy(added_entries[drive], std::back_inserter(entries));
      }
      if (entries.empty()) {
        // Without this the disks that have no GPT, such as the MBR disk with the archives, would
        // vanish from the model.
        portions_.emplace(id, portion);
        continue;
      }
      for (const GptEntry& entry : entries) {
        Fdisk::PSPortion partition(
            GetId(),
            std::make_unique<Fdisk::GptLocation>(raw.disk, entry.start, entry.size, entry.unique,
                                                 entry.type, *disk->GetSimpleDisk()),
            false);
        // The id is taken before the move, because the order in which the arguments of one call
        // are evaluated is not fixed.
        const ObjectId partition_id = partition.GetId();
        portions_.emplace(partition_id, std::move(partition));
      }
    }
    return {};
  }
  PortionMap& GetPortions() override { return portions_; }
  // The four calls that would change the layout do nothing here; what GetPortions returns comes
  // from ProcessDisks.
  Fdisk::IdResult CreatePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef DeletePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef ChangePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef Commit() override { return {}; }

 private:
  PortionMap portions_;
};

// Each call makes a new driver with an empty portions_.
constexpr Fdisk::DriverMaker kDrivers[] = {
    [] { return std::unique_ptr<Fdisk::PSDriver>(std::make_unique<SfdiskGptDriver>()); }};

// A copy of what a test compares, so it stays valid when a rescan replaces the model's objects.
// Equality covers all four fields: a volume that kept its place but changed its letter or id
// counts as different.
struct EasyVolume {
  uint64_t first_sector;
  uint64_t sector_count;
  char letter;
  uint32_t id;

  bool operator==(const EasyVolume&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it in failure messages, where the
// struct would otherwise appear as raw bytes.
void PrintTo(const EasyVolume& volume, std::ostream* out) {
  *out << "{" << volume.first_sector << "+" << volume.sector_count << " " << volume.letter << " #"
       << volume.id << "}";
}

// Of the parts of a sparse image that hold data.
std::string Md5Of(const Path& image, const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  MD5 md5;
  std::ifstream file(image, std::ios::binary);
  // The ranges go into one digest in the order given, so two results compare only if they were
  // made with the same list.
  for (const auto& [offset, size] : ranges) {
    Bytes bytes(size);
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    md5.Update(bytes);
  }
  const MD5::Digest digest = md5.Final();
  return std::string(digest.begin(), digest.end());
}

// Puts the storage model with the GPT driver in place before a test builds its machine. A test
// adds its disks first and then calls Open, so that the first scan sees them.
class StorageModel : public ScriptTest {
 protected:
  StorageModel() {
    disks::InstallStorageModel(kDrivers);
    Processor::trace_set_level(1);  // The model's own traces.
  }
  ~StorageModel() override {
    Processor::trace_set_level(2);
    // A leftover image would make the driver lay the partitions of one test over a drive of the
    // next.
    images.clear();
    added_entries.clear();
  }

  // A sparse GPT disk: a Microsoft reserved partition, a FAT16 EFI partition holding `tree_`, and
  // a partition that ends at the last usable sector.
  Path MakeGptImage(size_t drive, uint64_t size) {
    // The drive number must be the place at which the test later attaches the image. Nothing
    // checks this, and with a wrong number the driver would not find the table for the disk.
    const Path image = machine_.scratch() / ("gpt" + std::to_string(drive) + ".img");
    std::ofstream(image).close();
    // Growing an empty file writes no data, so an image of nearly 2 TiB takes up little room on a
    // file system with sparse files.
    std::filesystem::resize_file(image, size);
    // A start of 0 leaves the place to sgdisk and an end of 0 takes the rest. The first partition
    // covers 2048 + 32768 sectors, so the second starts at 34816, which is 17 MiB, and ends at 49
    // MiB.
    OutputOf({"sgdisk", "-n1:2048:+16M", "-t1:0c01", "-n2:0:+32M", "-t2:ef00", "-n3:0:0",
              "-t3:0700", image.string()});
    const std::vector<GptEntry> entries = ReadGpt(image);
    const Path fat = machine_.scratch() / "efi.img";
    // The volume gets exactly the size of its partition, as read back from the table, so the copy
    // cannot run into the third one.
    support::MakeVolume(fat, VolumeType::kFat16, entries.at(1).size * kSector, tree_);
    // Without notrunc dd would cut the image off behind the copied volume and lose the backup
    // table at its end. With sparse it skips blocks of zeros, which the image already reads as.
    OutputOf({"dd", "if=" + fat.string(), "of=" + image.string(), "bs=512",
              "seek=" + std::to_string(entries.at(1).start), "conv=notrunc,sparse", "status=none"});
    images[drive] = image;
    return image;
  }

  static disks::disk_easy_vol& EasyDisk() { return *disks::GetDefaultComputer()->EasyVolumeDisk(); }

  // Lists the volumes in the model's order with the first piece of each. Pass false where volumes
  // may have several pieces; the others are then left out of the result.
  static std::vector<EasyVolume> EasyVolumes(bool one_piece = true) {
    std::vector<EasyVolume> volumes;
    for (const disks::holder* item : EasyDisk().Holders()) {
      const std::span<const disks::VolumeLocation> pieces = item->Locations();
      if (one_piece) {
        EXPECT_EQ(pieces.size(), 1u);
      }
      volumes.push_back(
          {pieces[0].first_sector, pieces[0].sector_count, item->AssignedLetter(), item->Id()});
    }
    return volumes;
  }

  static void Rescan() {
    disks::GetDefaultComputer()->RequestRescan();
    da_api_rescan();
  }

  // Kept in the fixture because the same tree fills the EFI partition and is compared with the
  // restored one at the end.
  support::FileTree tree_ = support::SeededTree(31, 12, 300 * kKiB);
};

// Follows one GPT disk through discovery, rescan, direct reading, backup and restore, and last as
// the place of an archive. The order matters: the disk must be unchanged until the archive is
// written to it.
TEST_F(StorageModel, GptPartitionsBecomeEasyVolumesWithLetters) {
  // Drive 0 takes the archives, drive 1 is the GPT disk, and drive 2 is restored to.
  machine_.AddDisk(64 * kMiB, {{{2048, 120000, 0x06}, VolumeType::kFat16}});
  constexpr uint64_t kSize = 2 * 1024 * kGiB - kMiB;  // Just under what the platform takes.
  const Path gpt = MakeGptImage(1, kSize);
  const std::vector<GptEntry> entries = ReadGpt(gpt);
  ASSERT_EQ(entries.size(), 3u);
  // An entry past the end of the disk, as a damaged table may hold.
  added_entries[1].push_back(
      {kSize / kSector - 64, 128, Fdisk::kGptBasicDataGuid, make_random_uuid()});
  // The first 80 MiB hold the main table and the whole EFI partition, which ends at 49 MiB; the
  // last MiB holds the backup table. Hashing the full 2 TiB would take far too long.
  const std::vector<std::pair<uint64_t, uint64_t>> hashed{{0, 80 * kMiB}, {kSize - kMiB, kMiB}};
  const std::string before = Md5Of(gpt, hashed);
  support::TestMachine::Device& gpt_device = machine_.Attach(gpt);
  // As large as the EFI partition, so the restore needs no change of size.
  machine_.AddDisk(64 * kMiB, {{{2048, entries[1].size, 0x06}}});
  Open();

  // Neither the reserved partition nor the entry past the end.
  const std::vector<EasyVolume> found = EasyVolumes();
  ASSERT_EQ(found.size(), 2u) << log();
  EXPECT_EQ(found[0].first_sector, entries[1].start);
  EXPECT_EQ(found[0].sector_count, entries[1].size);
  EXPECT_EQ(found[1].first_sector, entries[2].start);
  // The backup table takes the last 33 sectors: 32 of entries and one header. The last partition
  // ends right before them.
  EXPECT_EQ(found[1].first_sector + found[1].sector_count, kSize / kSector - 33);
  for (const EasyVolume& volume : found) EXPECT_NE(volume.letter, 0) << volume.first_sector;
  EXPECT_NE(found[0].letter, found[1].letter);
  EXPECT_THAT(log(), testing::HasSubstr("lies outside disk"));

  Rescan();
  // Letters and ids must survive the rescan as well as positions.
  EXPECT_EQ(EasyVolumes(), found);
  EXPECT_THAT(log(), testing::HasSubstr("Reassign VolHandler for easy_volume"));

  // The FAT reads through its volume as the image holds it.
  const disks::VolumeRef& efi = EasyDisk().Holders().front()->Volume();
  ASSERT_TRUE(efi);
  Bytes through(entries[1].size * kSector);
  ASSERT_FALSE(efi->Read(0, through));
  Bytes stored(through.size());
  std::ifstream file(gpt, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(entries[1].start * kSector));
  file.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  // A plain comparison, since EXPECT_EQ would try to print 32 MiB of bytes on failure.
  EXPECT_TRUE(through == stored);

  // Backed up as a partition and restored onto an MBR partition of the other disk.
  const std::string letter(1, found[0].letter);
  const std::string archive = R"(<archive><file>C:\efi.svb</file></archive>)";
  ASSERT_EQ(BackUp(archive + R"(<source letter=")" + letter + R"("/>)"), kSucceeded) << log();
  ASSERT_EQ(Restore(PlanPartitionRestore(archive, 2)), kSucceeded) << log();
  // Reading the source must not write to its disk. The counter shows the writes, and the hash
  // shows the content.
  EXPECT_EQ(gpt_device.counters().writes, 0u);
  EXPECT_EQ(Md5Of(gpt, hashed), before);

  // An archive lives on the EFI volume.
  const std::string kept_there = "<archive><file>" + letter + R"(:\there.svb</file></archive>)";
  ASSERT_EQ(BackUp(kept_there + R"(<source letter="C"/>)"), kSucceeded) << log();
  EXPECT_EQ(Check(kept_there), kSucceeded) << log();
  Close();

  const Path& target = machine_.Image(2);
  EXPECT_TRUE(support::PartitionHolds(target, support::ReadPartitionTable(target).at(0),
                                      VolumeType::kFat16, tree_));
  // The archive went into the hashed range, so the digest has to differ. This also shows that the
  // equality above could have noticed a write.
  EXPECT_NE(Md5Of(gpt, hashed), before);
}

TEST_F(StorageModel, ADiskWhoseFirstSectorFailsHidesNoOtherVolume) {
  support::TestMachine::Device& broken = machine_.AddBlankDisk(8 * kMiB);
  // Set before Open, so the very first scan meets the failure.
  broken.FailSectors(platform::memory::Transfers::kReads, 0);
  const Path gpt = MakeGptImage(1, 64 * kMiB);
  support::TestMachine::Device& sound = machine_.Attach(gpt);
  Open();

  // The image has three partitions and the reserved one gets no volume, which leaves two.
  ASSERT_EQ(EasyVolumes().size(), 2u) << log();
  EXPECT_THAT(log(), testing::HasSubstr("sector 0 unreadable"));
  Rescan();
  EXPECT_EQ(EasyVolumes().size(), 2u);
  Close();
  // Counted after Close, so that writes made while closing would show too.
  EXPECT_EQ(broken.counters().writes, 0u);
  EXPECT_EQ(sound.counters().writes, 0u);
}

// Volumes of dynamic disks over drives 0 and 1, laid over the whole disks.
class LdmTestDriver : public Fdisk::PSDriver {
 public:
  void Accept(Fdisk::PSDriverVisitor& /*visitor*/) override {}
  using Fdisk::PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) override {
    const ObjectId stage = GetVars().Get(Fdisk::keys::StageID);
    const ObjectId computer = GetVars().Get(Fdisk::keys::ComputerID);
    std::map<uint32_t, ObjectId> by_drive;
    for (const auto& [id, portion] : head) {
      Fdisk::GetRawLocationVisitor raw;
      portion.GetLocation().Accept(raw);
      // The volumes below need the ids of both drives, and by_drive.at throws for one that is
      // missing. A portion that is no raw disk therefore ends the work, and the input is handed on
      // unchanged.
      if (!raw.found) return Keep(head);
      const Fdisk::Disk& disk = Fdisk::Utility::GetDisk(stage, computer, raw.disk);
      by_drive[disk.GetVars().Get(Fdisk::keys::DiskNumber) - 1] = raw.disk;
    }
    portions_.clear();
    // The offset is the place of the piece within the volume: the second piece of the spanned
    // volume starts at 500, the length of the first.
    const auto piece = [&](uint32_t drive, uint64_t first, uint64_t count, uint64_t offset) {
      return Fdisk::LdmExtent{.disk = by_drive.at(drive),
                              .first_sector = first,
                              .sector_count = count,
                              .column_offset = offset,
                              .plex = 1,
                              .column = 0,
                              .disk_state = 3};
    };
    Add(Fdisk::LdmVolType::Simple, 1, {piece(0, 100, 200, 0)});
    Add(Fdisk::LdmVolType::Spanned, 2, {piece(0, 1000, 500, 0), piece(1, 2000, 300, 500)});
    Add(Fdisk::LdmVolType::Simple, 5, {piece(1, 100, 200, 0)});          // Not usable.
    // The drives have 8 MiB, or 16384 sectors, so this volume runs 100 sectors over the end.
    Add(Fdisk::LdmVolType::Simple, 1, {piece(1, 16384 - 100, 200, 0)});  // Past the end.
    return {};
  }
  PortionMap& GetPortions() override { return portions_; }
  Fdisk::IdResult CreatePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef DeletePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef ChangePortion(const Fdisk::NamedVars::VarContainer&) override { return {}; }
  ErrorRef Commit() override { return {}; }

 private:
  ErrorRef Keep(const PortionMap& head) {
    portions_ = head;
    return {};
  }
  // Extents are numbered in the order given, and the volume's size is the sum of their lengths:
  // 500 + 300 = 800 sectors for the spanned one.
  void Add(Fdisk::LdmVolType type, uint32_t state, std::vector<Fdisk::LdmExtent> pieces) {
    Fdisk::LdmLocation::Extents extents;
    uint64_t size = 0;
    for (const Fdisk::LdmExtent& extent : pieces) {
      extents.emplace(static_cast<uint32_t>(extents.size()), extent);
      size += extent.sector_count;
    }
    auto location = std::make_unique<Fdisk::LdmLocation>(std::move(extents), nullptr);
    Fdisk::Guid guid{};  // The same at every rescan.
    // The number of volumes added so far tells the GUIDs apart. As portions_ is cleared first, the
    // same volume gets the same number at each scan: 0x1DB00000 for the first, 0x1DB00001 for the
    // second.
    guid.Data1 = 0x1DB00000 + static_cast<uint32_t>(portions_.size());
    location->SetVolumeGuid(guid);
    location->SetVolumeType(type);
    location->SetVolumeState(state);
    location->SetVolumeSize(size);
    Fdisk::PSPortion portion(GetId(), std::move(location), false);
    const ObjectId id = portion.GetId();
    portions_.emplace(id, std::move(portion));
  }

  PortionMap portions_;
};

constexpr Fdisk::DriverMaker kLdmDrivers[] = {
    [] { return std::unique_ptr<Fdisk::PSDriver>(std::make_unique<LdmTestDriver>()); }};

class DynamicVolumes : public StorageModel {
 protected:
  // Runs after the base constructor has installed the GPT driver, and these tests need this later
  // set to be the one in force.
  DynamicVolumes() { disks::InstallStorageModel(kLdmDrivers); }
};

TEST_F(DynamicVolumes, OnePieceIsBoundToItsDiskAndSeveralGoThroughTheDeviceMapper) {
  std::vector<Bytes> contents;
  // Different seeds give the drives different contents, so a read from the wrong drive cannot
  // pass.
  for (uint64_t seed = 1; seed <= 2; ++seed) {
    support::TestMachine::Device& device = machine_.AddBlankDisk(8 * kMiB);
    contents.push_back(support::RandomContent(8 * kMiB, seed));
    ASSERT_EQ(device.Write(0, contents.back()), platform::DiskStatus::kOk);
  }
  Open();
  // Sectors become bytes here: 200 sectors from sector 100 are bytes 51200 to 153599.
  const auto range = [&](size_t drive, uint64_t first, uint64_t count) {
    return Bytes(contents[drive].begin() + first * kSector,
                 contents[drive].begin() + (first + count) * kSector);
  };

  const std::vector<EasyVolume> found = EasyVolumes(false);
  // Four volumes were offered; the one in state 5 and the one past the end get no easy volume.
  ASSERT_EQ(found.size(), 2u) << log();
  // Keyed by the number of pieces, 1 for the simple volume and 2 for the spanned one, so the check
  // does not depend on the order of the holders.
  std::map<uint64_t, Bytes> read;
  for (const disks::holder* item : EasyDisk().Holders()) {
    ASSERT_TRUE(item->Volume());
    Bytes bytes(item->Volume()->sector_count() * kSector);
    ASSERT_FALSE(item->Volume()->Read(0, bytes));
    read[item->Locations().size()] = std::move(bytes);
    EXPECT_NE(item->AssignedLetter(), 0);
  }
  EXPECT_TRUE(read[1] == range(0, 100, 200));
  Bytes spanned = range(0, 1000, 500);
  const Bytes second = range(1, 2000, 300);
  // The volume must read as one run, with drive 1 taking over at its sector 500.
  spanned.insert(spanned.end(), second.begin(), second.end());
  EXPECT_TRUE(read[2] == spanned);
  EXPECT_THAT(log(), testing::HasSubstr("lies outside disk"));

  Rescan();
  EXPECT_EQ(EasyVolumes(false), found);
}

}  // namespace
