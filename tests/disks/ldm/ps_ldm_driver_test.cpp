#include "disks/ldm/ps_ldm_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <regex>

#include "disks/gpt/ps_gpt_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/disk.h"
#include "disks/model/locations.h"
#include "disks/model/scheme_constants.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk {
namespace {

using support::Path;
using support::Succeeded;

constexpr ObjectId kRawDriver{0x7FFFFFFF};
constexpr const char* kGroupGuid = "00000000-0000-0000-0000-000000001234";
constexpr size_t kDisks = 3;

// The fixture's pattern: byte b of sector s of volume v.
Bytes Pattern(uint32_t volume, uint64_t sectors) {
  Bytes bytes(sectors * 512);
  for (uint64_t s = 0; s < sectors; ++s) {
    for (uint32_t b = 0; b < 512; ++b) bytes[s * 512 + b] = (volume * 37 + s * 11 + b) % 256;
  }
  return bytes;
}

struct Volume {
  std::string name;
  uint32_t index;  // of the fixture's pattern
  LdmVolType type;
  Ldm::LdmVolState state;
  uint64_t size;
  ObjectId portion;
};

class LdmDriver : public testing::Test {
 protected:
  void Generate(const std::vector<std::string>& options = {}) {
    support::Command command = {"python3", LDM_GROUP_SCRIPT, "--out", scratch_.path().string()};
    command.insert(command.end(), options.begin(), options.end());
    support::OutputOf(command);
    for (size_t i = 0; i < kDisks; ++i) {
      const Path image = scratch_ / ("disk" + std::to_string(i) + ".img");
      if (!std::filesystem::exists(image)) continue;
      images_.push_back(image);
      devices_.push_back(std::make_unique<support::FileDisk>(image));
      PSPortion portion(kRawDriver,
                        std::make_unique<RawLocation>(ObjectId(100 + i), *devices_.back()), false,
                        PSPortion::AccessMode::kPassThrough);
      raw_.emplace(portion.GetId(), std::move(portion));
    }
  }

  // A disk of zeros beside the group, which no scheme claims.
  void AddBlankDisk() {
    const Path image = scratch_ / "blank.img";
    support::MakeSparseFile(image, 4 * kMiB);
    devices_.push_back(std::make_unique<support::FileDisk>(image));
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(ObjectId(200), *devices_.back()),
                      false, PSPortion::AccessMode::kPassThrough);
    blank_ = portion.GetId();
    raw_.emplace(portion.GetId(), std::move(portion));
  }

  // A refresh, as the manager layers the drivers.
  void Process() {
    mbr_ = std::make_unique<PSMbrDriver>();
    gpt_ = std::make_unique<PSGptDriver>();
    ldm_ = std::make_unique<PSLdmDriver>();
    ASSERT_TRUE(Succeeded(mbr_->ProcessLayers(raw_, raw_)));
    ASSERT_TRUE(Succeeded(gpt_->ProcessLayers(raw_, mbr_->GetPortions())));
    ASSERT_TRUE(Succeeded(ldm_->ProcessLayers(raw_, gpt_->GetPortions())));
  }

  std::vector<Volume> Volumes() {
    std::vector<Volume> volumes;
    for (const auto& entry : ldm_->GetComputer().Volumes) {
      const std::string& name = entry.Name;
      volumes.push_back({name, static_cast<uint32_t>(name.back() - '0'), entry.VolType,
                         entry.VolState, entry.VolSize, entry.Record->ObjectId});
    }
    std::ranges::sort(volumes, {}, &Volume::index);
    return volumes;
  }

  LdmLocation& LocationOf(ObjectId portion) {
    struct Find : LocationVisitor {
      void Visit(LdmLocation& location) override { found = &location; }
      LdmLocation* found = nullptr;
    } find;
    ldm_->GetPortions().at(portion).GetLocation().Accept(find);
    EXPECT_NE(find.found, nullptr);
    return *find.found;
  }

  Bytes ReadVolume(const Volume& volume) {
    Bytes bytes(volume.size * 512);
    SimpleDisk* device = LocationOf(volume.portion).GetSimpleDisk();
    EXPECT_NE(device, nullptr) << volume.name;
    if (device == nullptr) return {};
    EXPECT_TRUE(Succeeded(device->Read(0, bytes))) << volume.name;
    return bytes;
  }

  support::Command LdmTool(const std::vector<std::string>& words) {
    support::Command command = {"ldmtool"};
    for (const Path& image : images_) {
      command.push_back("-d");
      command.push_back(image.string());
    }
    command.insert(command.end(), words.begin(), words.end());
    return command;
  }

  support::ScratchDir scratch_;
  std::vector<Path> images_;
  std::vector<std::unique_ptr<support::FileDisk>> devices_;
  PortionMap raw_;
  std::unique_ptr<PSMbrDriver> mbr_;
  std::unique_ptr<PSGptDriver> gpt_;
  std::unique_ptr<PSLdmDriver> ldm_;
  ObjectId blank_{};
};

TEST_F(LdmDriver, PresentsEveryVolumeAsLdmtoolReadsIt) {
  Generate();
  std::vector<uint64_t> before;
  for (const Path& image : images_) before.push_back(support::FileChecksum(image));
  Process();

  const std::vector<Volume> volumes = Volumes();
  ASSERT_EQ(volumes.size(), 5u);
  const std::vector<LdmVolType> types = {LdmVolType::SimpleRestricted, LdmVolType::Spanned,
                                         LdmVolType::Striped, LdmVolType::Mirrored,
                                         LdmVolType::Raid5};
  const std::map<LdmVolType, std::string> ldmtool_types = {{LdmVolType::SimpleRestricted, "simple"},
                                                           {LdmVolType::Spanned, "spanned"},
                                                           {LdmVolType::Striped, "striped"},
                                                           {LdmVolType::Mirrored, "mirrored"},
                                                           {LdmVolType::Raid5, "RAID5"}};
  for (size_t i = 0; i < volumes.size(); ++i) {
    const Volume& volume = volumes[i];
    EXPECT_EQ(volume.type, types[i]) << volume.name;
    EXPECT_EQ(volume.state, Ldm::LdmVolState::Healthy) << volume.name;
    const std::string shown =
        support::OutputOf(LdmTool({"show", "volume", kGroupGuid, volume.name}));
    EXPECT_NE(shown.find("\"type\" : \"" + ldmtool_types.at(volume.type) + "\""), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\"size\" : " + std::to_string(volume.size)), std::string::npos) << shown;
    EXPECT_EQ(ReadVolume(volume), Pattern(volume.index, volume.size)) << volume.name;
    EXPECT_EQ(LocationOf(volume.portion).GetVolumeState(), 1u);
  }

  // The MBR partitions of type 0x42 are gone; each disk has its free-space portion.
  size_t reserved = 0, mbr = 0;
  for (const auto& [id, portion] : ldm_->GetPortions()) {
    struct Kind : LocationVisitor {
      void Visit(MbrLocation&) override { mbr = true; }
      bool mbr = false;
    } kind;
    portion.GetLocation().Accept(kind);
    reserved += portion.IsReserved() && !kind.mbr;
    mbr += kind.mbr;
  }
  EXPECT_EQ(reserved, kDisks);
  EXPECT_EQ(mbr, 0u);
  ASSERT_EQ(ldm_->GetDiskGroups().size(), 1u);
  EXPECT_EQ(ldm_->GetDiskGroups()[0].size(), kDisks);
  ASSERT_NE(ldm_->GetStoreLocation(), nullptr);
  EXPECT_EQ(ldm_->GetStoreLocation()->GetPortions().size(), kDisks);

  for (size_t i = 0; i < images_.size(); ++i) {
    EXPECT_EQ(support::FileChecksum(images_[i]), before[i]) << "a rescan wrote " << images_[i];
  }
}

TEST_F(LdmDriver, KeepsTheOtherPartitionsOfADynamicGptDisk) {
  Generate({"--gpt"});
  AddBlankDisk();
  Process();
  const std::vector<Volume> volumes = Volumes();
  ASSERT_EQ(volumes.size(), 5u);
  for (const Volume& volume : volumes) {
    EXPECT_EQ(volume.state, Ldm::LdmVolState::Healthy) << volume.name;
    EXPECT_EQ(ReadVolume(volume), Pattern(volume.index, volume.size)) << volume.name;
  }
  std::map<std::string, size_t> kinds;
  for (const auto& [id, portion] : ldm_->GetPortions()) {
    struct Kind : LocationVisitor {
      void Visit(GptLocation& location) override { type = location.GetTypeGuid(); }
      Guid type{};
    } kind;
    portion.GetLocation().Accept(kind);
    if (kind.type == kGptEfiSystemGuid) ++kinds["efi"];
    if (kind.type == kGptMsReservedGuid) ++kinds["msr"];
    if (kind.type == kGptLdmMetadataGuid || kind.type == kGptLdmDataGuid) ++kinds["ldm"];
  }
  EXPECT_EQ(kinds["efi"], kDisks);
  EXPECT_EQ(kinds["msr"], kDisks);
  EXPECT_EQ(kinds["ldm"], 0u);
  EXPECT_TRUE(ldm_->GetPortions().contains(blank_));
}

TEST_F(LdmDriver, KeepsRedundantVolumesWhenADiskIsMissing) {
  Generate({"--missing", "1"});
  Process();
  EXPECT_EQ(ldm_->GetDisks().size(), 1u);
  const std::map<std::string, Ldm::LdmVolState> states = {
      {"Volume1", Ldm::LdmVolState::Healthy},
      {"Volume2", Ldm::LdmVolState::Failed},
      {"Stripe3", Ldm::LdmVolState::Failed},
      {"Volume4", Ldm::LdmVolState::FailedRedundancy},
      {"Raid5", Ldm::LdmVolState::FailedRedundancy}};
  for (const Volume& volume : Volumes()) {
    EXPECT_EQ(volume.state, states.at(volume.name)) << volume.name;
    if (volume.state == Ldm::LdmVolState::Failed) continue;
    EXPECT_EQ(ReadVolume(volume), Pattern(volume.index, volume.size)) << volume.name;
  }
}

// Other systems write a binary disk GUID in the byte order of its text; this one's formatter swaps
// the first groups. A disk is found either way.
class LdmDiskRecords : public LdmDriver, public testing::WithParamInterface<const char*> {};

TEST_P(LdmDiskRecords, FindEveryPresentDisk) {
  Generate({"--disk-records", GetParam()});
  Process();
  EXPECT_TRUE(ldm_->GetDisks().empty());
  for (const Volume& volume : Volumes()) {
    EXPECT_EQ(volume.state, Ldm::LdmVolState::Healthy) << volume.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, LdmDiskRecords, testing::Values("3", "4", "4-swapped"));

TEST_F(LdmDriver, ReadsTheNewestCopyAndMarksTheOlderDiskStalled) {
  Generate({"--stalled", "2"});
  Process();
  std::map<ObjectId, Ldm::DiskType> kinds;
  for (const auto& disk : ldm_->GetComputer().Disks) kinds[disk->id] = disk->Type;
  EXPECT_EQ(kinds.at(ObjectId(100)), Ldm::DiskType::Dynamic);
  EXPECT_EQ(kinds.at(ObjectId(102)), Ldm::DiskType::DynamicStalled);
  for (const Volume& volume : Volumes()) {
    EXPECT_EQ(volume.state, volume.name == "Raid5" ? Ldm::LdmVolState::FailedRedundancy
                                                   : Ldm::LdmVolState::Healthy)
        << volume.name;
  }
}

}  // namespace
}  // namespace Fdisk

namespace Fdisk {
namespace {

// Damaged databases: every mutation must leave the driver standing, reading nothing outside the
// disks and writing nothing.
TEST(LdmHostileDatabase, SurvivesMutatedHeadersAndRecords) {
  support::ScratchDir folder;
  support::OutputOf({"python3", LDM_GROUP_SCRIPT, "--out", folder.path().string()});
  std::vector<Bytes> originals;
  for (size_t i = 0; i < kDisks; ++i) {
    originals.push_back(support::ReadFile(folder / ("disk" + std::to_string(i) + ".img")));
  }
  const uint64_t priv_start = originals[0].size() / 512 - 2048;
  // Where a mutation hurts: sector 6, the tables of contents, the VMDB and the first records.
  std::vector<std::pair<uint64_t, uint64_t>> targets = {{6 * 512, 512},
                                                        {(priv_start + 1) * 512, 1024},
                                                        {(priv_start + 17) * 512, 40 * 512},
                                                        {(priv_start + 2047) * 512, 512}};
  std::vector<std::unique_ptr<support::MemoryDisk>> devices;
  PortionMap raw;
  bool wrote = false;
  for (size_t i = 0; i < kDisks; ++i) {
    devices.push_back(std::make_unique<support::MemoryDisk>(originals[i]));
    devices.back()->fails = [&wrote](IoCode code, uint64_t, uint64_t) {
      wrote |= code == IoCode::kWrite;
      return false;
    };
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(ObjectId(100 + i), *devices.back()),
                      false, PSPortion::AccessMode::kPassThrough);
    raw.emplace(portion.GetId(), std::move(portion));
  }
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    // Each mutation is undone after the round.
    std::vector<std::tuple<size_t, uint64_t, uint8_t>> undo;
    for (size_t i = 0; i < kDisks; ++i) {
      const int changes = 1 + static_cast<int>(random() % 24);
      for (int c = 0; c < changes; ++c) {
        const auto& [at, size] = targets[random() % targets.size()];
        const uint64_t offset = at + random() % size;
        undo.emplace_back(i, offset, devices[i]->bytes[offset]);
        devices[i]->bytes[offset] = random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random());
      }
    }
    PSMbrDriver mbr;
    PSLdmDriver ldm;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    ASSERT_TRUE(Succeeded(ldm.ProcessLayers(raw, mbr.GetPortions()))) << round;
    for (const auto& [id, portion] : ldm.GetPortions()) {
      struct Find : LocationVisitor {
        void Visit(LdmLocation& location) override { device = location.GetSimpleDisk(); }
        SimpleDisk* device = nullptr;
      } find;
      portion.GetLocation().Accept(find);
      if (find.device == nullptr || portion.GetDisk().mode() == PSPortion::AccessMode::kRefuse) {
        continue;
      }
      Bytes sector(512);
      std::ignore = find.device->Read(0, sector);
    }
    ASSERT_FALSE(wrote) << round;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      devices[std::get<0>(*it)]->bytes[std::get<1>(*it)] = std::get<2>(*it);
    }
  }
}

}  // namespace
}  // namespace Fdisk

namespace Fdisk {
namespace {

struct Damage {
  const char* name;
  std::function<void(std::vector<Bytes>&, uint64_t priv_start)> apply;
  Ldm::DiskType first_disk;
  size_t volumes;
};

// What a damaged database gives: a corrupted disk, a group without records, or a bounded scan.
TEST(LdmHostileDatabase, GivesWhatIsLeftOfADamagedDatabase) {
  support::ScratchDir folder;
  support::OutputOf({"python3", LDM_GROUP_SCRIPT, "--out", folder.path().string()});
  std::vector<Bytes> originals;
  for (size_t i = 0; i < kDisks; ++i) {
    originals.push_back(support::ReadFile(folder / ("disk" + std::to_string(i) + ".img")));
  }
  auto put64 = [](Bytes& bytes, uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  };
  const std::vector<Damage> damages = {
      {"a private region past the disk's end",
       [&](std::vector<Bytes>& disks, uint64_t) { put64(disks[0], 6 * 512 + 0x12B, 1ull << 40); },
       Ldm::DiskType::DynamicCorrupted, 5},
      {"a public region past the disk's end",
       [&](std::vector<Bytes>& disks, uint64_t priv) {
         put64(disks[0], (priv + 2047) * 512 + 0x123, ~0ull - 10);
       },
       Ldm::DiskType::DynamicCorrupted, 5},
      {"no VMDB on any disk",
       [](std::vector<Bytes>& disks, uint64_t priv) {
         for (Bytes& disk : disks) disk[(priv + 17) * 512] = 'X';
       },
       Ldm::DiskType::DynamicCorrupted, 0},
      {"a last block index beyond the area",
       [](std::vector<Bytes>& disks, uint64_t priv) {
         for (Bytes& disk : disks) {
           for (int i = 0; i < 4; ++i) disk[(priv + 17) * 512 + 4 + i] = 0xFF;
         }
       },
       Ldm::DiskType::Dynamic, 5},
  };
  const uint64_t priv_start = originals[0].size() / 512 - 2048;
  for (const Damage& damage : damages) {
    std::vector<Bytes> images = originals;
    damage.apply(images, priv_start);
    std::vector<std::unique_ptr<support::MemoryDisk>> devices;
    PortionMap raw;
    for (size_t i = 0; i < kDisks; ++i) {
      devices.push_back(std::make_unique<support::MemoryDisk>(std::move(images[i])));
      PSPortion portion(kRawDriver,
                        std::make_unique<RawLocation>(ObjectId(100 + i), *devices.back()), false,
                        PSPortion::AccessMode::kPassThrough);
      raw.emplace(portion.GetId(), std::move(portion));
    }
    PSMbrDriver mbr;
    PSLdmDriver ldm;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    ASSERT_TRUE(Succeeded(ldm.ProcessLayers(raw, mbr.GetPortions())));
    for (const auto& disk : ldm.GetComputer().Disks) {
      if (disk->id == ObjectId(100)) {
        EXPECT_EQ(disk->Type, damage.first_disk) << damage.name;
      }
    }
    EXPECT_EQ(ldm.GetComputer().Volumes.size(), damage.volumes) << damage.name;
  }
}

}  // namespace
}  // namespace Fdisk
