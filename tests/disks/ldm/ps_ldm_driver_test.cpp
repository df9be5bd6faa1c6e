/*
 * Checks the LDM driver against disk images made by a generator script, held either as files or in
 * memory. The file-backed fixture generates a group, layers the MBR, GPT and LDM drivers over its
 * raw portions, runs a request and then compares three views: the model in memory, what ldmtool
 * reads from the same images, and a fresh set of drivers. The in-memory groups take injected read,
 * write and flush results, and serve the tests of refusals, rollback, commit order and damaged
 * databases. Volume content is judged by a byte pattern computed from the volume's number, so a
 * test needs no stored reference data. In both forms disk i of the group has the object id 100 +
 * i, and sizes are counted in sectors of 512 bytes.
 */
#include "disks/ldm/ps_ldm_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include "disks/gpt/ps_gpt_driver.h"
#include "disks/ldm/database_writer.h"
#include "disks/ldm/disk_conversion.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_volume_device.h"
#include "disks/ldm/volume_operations.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/disk.h"
#include "disks/model/location_visitors.h"
#include "disks/model/locations.h"
#include "disks/model/profile.h"
#include "disks/model/scheme_constants.h"
#include "memory_group.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk {
namespace {

using ldm_test::GenerateImages;
using ldm_test::kDisks;
using ldm_test::kRawDriver;
using ldm_test::MemoryDisks;
using support::Path;
using support::Succeeded;

// The group's GUID as text. It selects the group in ldmtool's commands, is parsed for a deploy
// request, and is compared with DgGuid, so its spelling must stay the one that the driver reports.
// The import test rewrites it in the second group's images to tell the two groups apart.
constexpr const char* kGroupGuid = "00000000-0000-0000-0000-000000001234";

// The fixture's pattern: byte b of sector s of volume v.
Bytes Pattern(uint32_t volume, uint64_t sectors) {
  // The factor 11 is odd, so within any 256 successive sectors no two are alike, and a stripe or
  // column read from the wrong place shows. For volume 1, sector 2, byte 3 the value is 37 + 22 +
  // 3 = 62. The sum wraps at 256, so a sector holds the same 256-byte run twice.
  Bytes bytes(sectors * 512);
  for (uint64_t s = 0; s < sectors; ++s) {
    for (uint32_t b = 0; b < 512; ++b) bytes[s * 512 + b] = (volume * 37 + s * 11 + b) % 256;
  }
  return bytes;
}

// A flat copy of what the driver says of one volume. It holds values and no pointers into the
// driver, so a list taken before a rescan can be compared with one taken after it.
struct Volume {
  std::string name;
  // It is the last digit of the name, so 5 for Raid5. Volumes made by a test take numbers too, and
  // Raid1 and Volume1 share the index 1; use it as a key into the pattern and not as an identity.
  uint32_t index;  // of the fixture's pattern
  LdmVolType type;
  Ldm::LdmVolState state;
  // In sectors; a fixture volume has 2048, which is 1 MiB.
  uint64_t size;
  // The object id of the volume's record, which is also the key of its portion in the driver's
  // portion map.
  ObjectId portion;
};

// A generated group held in memory and read by the drivers, with disks that fail as a test says.
struct MemoryGroup : MemoryDisks {
  // The LDM driver gets the portions of the MBR driver and not the raw ones, since it looks for
  // its group behind the partitions found there. No GPT driver takes part, so the images must come
  // from a run without --gpt. The checks are non-fatal because a fatal one returns a value, which
  // a constructor cannot do.
  explicit MemoryGroup(const std::vector<Bytes>& images) : MemoryDisks(images) {
    EXPECT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    EXPECT_TRUE(Succeeded(ldm.ProcessLayers(raw, mbr.GetPortions())));
  }
  // The reference points into the driver's own list, and a change may replace the records behind
  // an entry. Look the volume up again after a request instead of keeping the record from before
  // it.
  const Ldm::LdmVolumeEntry& Entry(const std::string& name) {
    for (const auto& entry : ldm.GetComputer().Volumes) {
      if (entry.Name == name) return entry;
    }
    // A reference has to be returned, so a missing name ends the test by an exception, which
    // GoogleTest reports as a failure.
    throw std::runtime_error("no volume " + name);
  }
  // Builds the request without sending it. The new plex takes 2048 sectors, the full size of a
  // fixture volume, on the group's third disk. With `real` false the driver changes its model and
  // writes nothing, which the rollback test relies on for its second half.
  NamedVars::VarContainer AddMirrorOnDisk2(const std::string& name, bool real) {
    NamedVars::VarContainer request;
    request.Set(keys::portion, Entry(name).Record->ObjectId);
    request.Set(keys::RealOperation, real);
    request.Set(keys::AddMirror, true);
    request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(102), 2048, 0}});
    return request;
  }

  // Gives the records for editing in place, past the driver's requests, so that a test can set a
  // flag or drop a record that no request would. There must be a group, as front() of an empty
  // list is undefined.
  Ldm::LdmDiskGroup& Group() {
    return const_cast<Ldm::LdmDiskGroup&>(*ldm.GetComputer().Groups.front());
  }

  // Both drivers are members of the derived struct, so they are built after the devices of the
  // base and destroyed before them. The LDM driver reads through those devices for as long as it
  // lives.
  PSMbrDriver mbr;
  PSLdmDriver ldm;
};

// The group as image files, so that ldmtool can open the same bytes the drivers write. A test
// calls Generate, then AddDisk or AddBlankDisk if it needs more disks, then Process; the queries
// below it use ldm_, which is null until Process has run.
class LdmDriver : public testing::Test {
 protected:
  // `options` go to the generator unchanged, for example {"--stalled", "2"}. The portions wait in
  // raw_ until Process layers the drivers over them.
  void Generate(const std::vector<std::string>& options = {}) {
    support::Command command = {"python3", LDM_GROUP_SCRIPT, "--out", scratch_.path().string()};
    command.insert(command.end(), options.begin(), options.end());
    support::OutputOf(command);
    for (size_t i = 0; i < kDisks; ++i) {
      const Path image = scratch_ / ("disk" + std::to_string(i) + ".img");
      // A disk left out gets no device, so the later ones move up in devices_: without disk 1,
      // devices_[1] is the disk with the id 102. Helpers that index devices_ by disk number
      // therefore suit groups that are whole.
      if (!std::filesystem::exists(image)) continue;
      images_.push_back(image);
      devices_.push_back(std::make_unique<support::FileDisk>(image));
      // The id carries the disk's number in the group and not its place in devices_, so it stays
      // the same when another disk is missing.
      PSPortion portion(kRawDriver,
                        std::make_unique<RawLocation>(ObjectId(100 + i), *devices_.back()), false,
                        PSPortion::AccessMode::kPassThrough);
      raw_.emplace(portion.GetId(), std::move(portion));
    }
  }

  // A basic disk of `sectors` beside the group, made by `make` from an empty image.
  Path AddDisk(ObjectId id, uint64_t sectors, const std::function<void(const Path&)>& make) {
    const Path image = scratch_ / ("extra" + std::to_string(static_cast<uint32_t>(id)) + ".img");
    // The file has its full size before `make` runs, since the partitioning tools take the size of
    // the disk from it. The device is opened after `make`, which may also replace the whole
    // content.
    support::MakeSparseFile(image, sectors * 512);
    make(image);
    // Listed here, the image is also handed to ldmtool, which then has to decide by itself whether
    // the disk belongs to the group.
    images_.push_back(image);
    devices_.push_back(std::make_unique<support::FileDisk>(image));
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(id, *devices_.back()), false,
                      PSPortion::AccessMode::kPassThrough);
    raw_.emplace(portion.GetId(), std::move(portion));
    return image;
  }

  // A disk of zeros beside the group, which no scheme claims.
  void AddBlankDisk() {
    // The image stays out of images_, so ldmtool is not given this disk and checksums do not cover
    // it. Its 4 MiB make 8192 sectors of zeros.
    const Path image = scratch_ / "blank.img";
    support::MakeSparseFile(image, 4 * kMiB);
    devices_.push_back(std::make_unique<support::FileDisk>(image));
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(ObjectId(200), *devices_.back()),
                      false, PSPortion::AccessMode::kPassThrough);
    // Taken before the next line moves the portion into the map. The test looks for this id in the
    // last layer to see that an unclaimed disk is passed on.
    blank_ = portion.GetId();
    raw_.emplace(portion.GetId(), std::move(portion));
  }

  // A refresh, as the manager layers the drivers.
  void Process() {
    // The order here is the order in which RegisterDrivers returns the drivers, and the casts
    // below depend on it: index 0 is MBR, 1 is GPT, 2 is LDM. A maker added or moved needs the
    // casts changed with it. The table is static, so it outlives this call.
    static constexpr DriverMaker kMakers[] = {
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSMbrDriver>()); },
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSGptDriver>()); },
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSLdmDriver>()); }};
    SetDriverMakers(kMakers);
    // New drivers start without any model, so what they report afterwards comes from the disks
    // alone. Locations, records and entries taken from the earlier drivers must not be used after
    // this; look them up again.
    factory_ = std::make_unique<PSDriverFactory>(ObjectId(1), ObjectId(2));
    const std::vector<PSDriver*> drivers = factory_->RegisterDrivers();
    mbr_ = static_cast<PSMbrDriver*>(drivers[0]);
    gpt_ = static_cast<PSGptDriver*>(drivers[1]);
    ldm_ = static_cast<PSLdmDriver*>(drivers[2]);
    // Each driver takes the layer below it: MBR the raw portions, GPT the result of MBR, LDM the
    // result of GPT. What a driver does not claim passes through, so the LDM layer also shows
    // ordinary partitions and blank disks. A fatal failure leaves Process but not the test that
    // called it.
    ASSERT_TRUE(Succeeded(mbr_->ProcessLayers(raw_, raw_)));
    ASSERT_TRUE(Succeeded(gpt_->ProcessLayers(raw_, mbr_->GetPortions())));
    ASSERT_TRUE(Succeeded(ldm_->ProcessLayers(raw_, gpt_->GetPortions())));
  }

  std::vector<Volume> Volumes() {
    std::vector<Volume> volumes;
    for (const auto& entry : ldm_->GetComputer().Volumes) {
      const std::string& name = entry.Name;
      // The pattern's number is the last character of the name, so '4' in Volume4 gives 4. It
      // holds for names that end in one digit.
      volumes.push_back({name, static_cast<uint32_t>(name.back() - '0'), entry.VolType,
                         entry.VolState, entry.VolSize, entry.Record->ObjectId});
    }
    // Sorting by the digit puts the fixture in the order Volume1, Volume2, Stripe3, Volume4,
    // Raid5, which lets a test pair it with a list of expected types. Entries with the same digit
    // come in no fixed order.
    std::ranges::sort(volumes, {}, &Volume::index);
    return volumes;
  }

  // The visitor overrides the LDM case alone, so the portion must be a volume or other LDM portion
  // of the current driver. An unknown id throws from at(). The reference is good until the next
  // Process.
  LdmLocation& LocationOf(ObjectId portion) {
    struct Find : LocationVisitor {
      void Visit(LdmLocation& location) override { found = &location; }
      LdmLocation* found = nullptr;
    } find;
    ldm_->GetPortions().at(portion).GetLocation().Accept(find);
    EXPECT_NE(find.found, nullptr);
    return *find.found;
  }

  // Reads through the volume's own device, so stripes, mirrors and parity are resolved by the
  // driver. Without a device the result is empty, and a failed read is reported but still returns
  // the buffer; a comparison with expected data then fails as well.
  Bytes ReadVolume(const Volume& volume) {
    Bytes bytes(volume.size * 512);
    SimpleDisk* device = LocationOf(volume.portion).GetSimpleDisk();
    EXPECT_NE(device, nullptr) << volume.name;
    if (device == nullptr) return {};
    EXPECT_TRUE(Succeeded(device->Read(0, bytes))) << volume.name;
    return bytes;
  }

  // The images come first, one -d each, and then the words: ldmtool -d disk0.img -d disk1.img -d
  // disk2.img show volume, the GUID and a name. The tool opens the files itself, so it sees what
  // was written and nothing that exists only in the driver's memory.
  support::Command LdmTool(const std::vector<std::string>& words) {
    support::Command command = {"ldmtool"};
    for (const Path& image : images_) {
      command.push_back("-d");
      command.push_back(image.string());
    }
    command.insert(command.end(), words.begin(), words.end());
    return command;
  }

  // Members are destroyed from the last to the first. The factory goes before the devices, and the
  // devices close their files before the scratch folder, declared first, is removed.
  support::ScratchDir scratch_;
  std::vector<Path> images_;
  std::vector<std::unique_ptr<support::FileDisk>> devices_;
  PortionMap raw_;
  std::unique_ptr<PSDriverFactory> factory_;
  PSMbrDriver* mbr_ = nullptr;
  PSGptDriver* gpt_ = nullptr;
  PSLdmDriver* ldm_ = nullptr;
  ObjectId blank_{};
};

TEST_F(LdmDriver, PresentsEveryVolumeAsLdmtoolReadsIt) {
  Generate();
  std::vector<uint64_t> before;
  // Taken before the first scan, so that the comparison at the end covers the whole of Process and
  // all reads of the volumes.
  for (const Path& image : images_) before.push_back(support::FileChecksum(image));
  Process();

  const std::vector<Volume> volumes = Volumes();
  ASSERT_EQ(volumes.size(), 5u);
  // In the order of Volumes(), by the digit of the name. The one-piece volume is expected as
  // SimpleRestricted, the type the driver also reports for a volume that was requested as Simple.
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
    // The size and the type are searched for as pieces of ldmtool's text, with its spacing around
    // the colon, since the output is not parsed.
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
  // Volumes take the place of the partitions that hold them. The free space of a disk stays as one
  // reserved portion that is not an MBR one, so three disks give three. The flag lives in the
  // visitor because a local struct cannot use the function's own variables.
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

  // Reading a healthy group must leave the images byte for byte as they were: neither the scan nor
  // the reads above may commit anything.
  for (size_t i = 0; i < images_.size(); ++i) {
    EXPECT_EQ(support::FileChecksum(images_[i]), before[i]) << "a rescan wrote " << images_[i];
  }
}

TEST_F(LdmDriver, KeepsTheOtherPartitionsOfADynamicGptDisk) {
  Generate({"--gpt"});
  // Adds one disk with no table at all, to see that it reaches the last layer beside the GPT
  // disks.
  AddBlankDisk();
  Process();
  const std::vector<Volume> volumes = Volumes();
  ASSERT_EQ(volumes.size(), 5u);
  for (const Volume& volume : volumes) {
    EXPECT_EQ(volume.state, Ldm::LdmVolState::Healthy) << volume.name;
    EXPECT_EQ(ReadVolume(volume), Pattern(volume.index, volume.size)) << volume.name;
  }
  // Counts the GPT types left in the last layer. Each disk keeps its EFI system and its reserved
  // partition, while the two LDM kinds give way to volumes, so their count is expected to be 0.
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
  // GetDisks lists the group's members that have no disk present; with all three there it is
  // empty, as the disk record test expects.
  EXPECT_EQ(ldm_->GetDisks().size(), 1u);
  // Volume1 has no piece on the missing disk. The spanned and the striped volume have data there
  // that exists nowhere else, so they fail. The mirror still has its other plex and the RAID-5
  // volume two of three columns, so both lose redundancy but stay readable.
  const std::map<std::string, Ldm::LdmVolState> states = {
      {"Volume1", Ldm::LdmVolState::Healthy},
      {"Volume2", Ldm::LdmVolState::Failed},
      {"Stripe3", Ldm::LdmVolState::Failed},
      {"Volume4", Ldm::LdmVolState::FailedRedundancy},
      {"Raid5", Ldm::LdmVolState::FailedRedundancy}};
  for (const Volume& volume : Volumes()) {
    EXPECT_EQ(volume.state, states.at(volume.name)) << volume.name;
    // A failed volume has no complete content to compare. For the two that lost redundancy the
    // read below goes through the remaining plex or rebuilds the lost column from parity.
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
  // A GUID read in the wrong byte order would match none of the disks present, and its member
  // would be listed here as missing.
  EXPECT_TRUE(ldm_->GetDisks().empty());
  for (const Volume& volume : Volumes()) {
    EXPECT_EQ(volume.state, Ldm::LdmVolState::Healthy) << volume.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, LdmDiskRecords, testing::Values("3", "4", "4-swapped"));

TEST_F(LdmDriver, ReadsTheNewestCopyAndMarksTheOlderDiskStalled) {
  // Disk 2 carries an older copy of the database than the other two. The driver has to read the
  // newer one and mark the disk whose copy is behind.
  Generate({"--stalled", "2"});
  Process();
  std::map<ObjectId, Ldm::DiskType> kinds;
  for (const auto& disk : ldm_->GetComputer().Disks) kinds[disk->id] = disk->Type;
  EXPECT_EQ(kinds.at(ObjectId(100)), Ldm::DiskType::Dynamic);
  EXPECT_EQ(kinds.at(ObjectId(102)), Ldm::DiskType::DynamicStalled);
  for (const Volume& volume : Volumes()) {
    // Of the five volumes Raid5 alone has a piece on disk 2, so it is the one whose redundancy
    // suffers; the others stay healthy beside a stalled disk.
    EXPECT_EQ(volume.state, volume.name == "Raid5" ? Ldm::LdmVolState::FailedRedundancy
                                                   : Ldm::LdmVolState::Healthy)
        << volume.name;
  }
}

// Damaged databases: every mutation must leave the driver standing, reading nothing outside the
// disks and writing nothing.
TEST(LdmHostileDatabase, SurvivesMutatedHeadersAndRecords) {
  const std::vector<Bytes> originals = GenerateImages();
  // The private region is the last 2048 sectors, 1 MiB, of the image, and its parts are addressed
  // from this start. The three images are treated as equally long.
  const uint64_t priv_start = originals[0].size() / 512 - 2048;
  // Where a mutation hurts: sector 6, the tables of contents, the VMDB and the first records.
  std::vector<std::pair<uint64_t, uint64_t>> targets = {{6 * 512, 512},
                                                        {(priv_start + 1) * 512, 1024},
                                                        {(priv_start + 17) * 512, 40 * 512},
                                                        {(priv_start + 2047) * 512, 512}};
  // The disks are held without drivers, unlike in a MemoryGroup, because each round needs new
  // drivers over the same devices.
  MemoryDisks disks(originals);
  const auto& devices = disks.devices;
  const PortionMap& raw = disks.raw;
  // The seed is fixed, and the standard defines the output of this generator, so the round number
  // in a failure message names the same damage on every run.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    // Each mutation is undone after the round.
    std::vector<std::tuple<size_t, uint64_t, uint8_t>> undo;
    for (size_t i = 0; i < kDisks; ++i) {
      // From 1 to 24 bytes change per disk and round. The disks are damaged independently, so
      // copies of the database also come to disagree with each other.
      const int changes = 1 + static_cast<int>(random() % 24);
      for (int c = 0; c < changes; ++c) {
        const auto& [at, size] = targets[random() % targets.size()];
        const uint64_t offset = at + random() % size;
        // The old byte is saved before it is overwritten, together with its disk and offset.
        undo.emplace_back(i, offset, devices[i]->bytes[offset]);
        // One change in four on average writes 0xFF, which turns lengths, counts and indexes into
        // very large values more often than plain random bytes would.
        devices[i]->bytes[offset] = random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random());
      }
    }
    PSMbrDriver mbr;
    PSLdmDriver ldm;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    // Damage must not become an error of the scan. The driver succeeds and presents whatever it
    // could make out, which may be nothing.
    ASSERT_TRUE(Succeeded(ldm.ProcessLayers(raw, mbr.GetPortions()))) << round;
    for (const auto& [id, portion] : ldm.GetPortions()) {
      struct Find : LocationVisitor {
        void Visit(LdmLocation& location) override { device = location.GetSimpleDisk(); }
        SimpleDisk* device = nullptr;
      } find;
      portion.GetLocation().Accept(find);
      // Portions of other kinds leave the device null, and one that refuses access is not to be
      // read; both are passed over.
      if (find.device == nullptr || portion.GetDisk().mode() == PSPortion::AccessMode::kRefuse) {
        continue;
      }
      Bytes sector(512);
      // The read may fail, since a damaged record can describe sectors that do not exist. What
      // counts is that it returns, so the result is dropped.
      std::ignore = find.device->Read(0, sector);
    }
    // The flag is set by any attempted write on any disk and is never reset here, so it covers all
    // rounds up to this one.
    ASSERT_FALSE(disks.wrote) << round;
    // Undone from the last change to the first, because one byte can be hit twice. If 'V' became
    // 0xFF and then 0x12, the saved values are 'V' and 0xFF; going backwards ends with 'V', going
    // forwards would leave 0xFF in place for the later rounds.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      devices[std::get<0>(*it)]->bytes[std::get<1>(*it)] = std::get<2>(*it);
    }
  }
}

// One kind of damage and what remains after it. `apply` gets all the images, since some damage has
// to hit each copy of the database to have an effect; `first_disk` is the expected kind of the
// disk with the id 100, and `volumes` the number still presented.
struct Damage {
  const char* name;
  std::function<void(std::vector<Bytes>&, uint64_t priv_start)> apply;
  Ldm::DiskType first_disk;
  size_t volumes;
};

// What a damaged database gives: a corrupted disk, a group without records, or a bounded scan.
TEST(LdmHostileDatabase, GivesWhatIsLeftOfADamagedDatabase) {
  const std::vector<Bytes> originals = GenerateImages();
  // Writes the most significant byte first, the order of the numbers on the disk: 1 << 40 becomes
  // 00 00 01 00 00 00 00 00.
  auto put64 = [](Bytes& bytes, uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  };
  const std::vector<Damage> damages = {
      {"a private region past the disk's end",
       [&](std::vector<Bytes>& disks, uint64_t) { put64(disks[0], 6 * 512 + 0x12B, 1ull << 40); },
       Ldm::DiskType::DynamicCorrupted, 5},
      {"a public region past the disk's end",
       [&](std::vector<Bytes>& disks, uint64_t priv) {
         // The value is 2^64 - 11, so a start plus a length wraps round: with 100 sectors the sum
         // is 89, which looks as if it lay within the disk. The bounds check has to hold without
         // trusting such a sum.
         put64(disks[0], (priv + 2047) * 512 + 0x123, ~0ull - 10);
       },
       Ldm::DiskType::DynamicCorrupted, 5},
      {"no VMDB on any disk",
       [](std::vector<Bytes>& disks, uint64_t priv) {
         // The first byte of the signature is spoiled on all the disks. With one good copy left
         // the driver could still read the group; without any there are no volumes.
         for (Bytes& disk : disks) disk[(priv + 17) * 512] = 'X';
       },
       Ldm::DiskType::DynamicCorrupted, 0},
      {"a last block index beyond the area",
       [](std::vector<Bytes>& disks, uint64_t priv) {
         for (Bytes& disk : disks) {
           // Sets the four bytes of the index to 0xFFFFFFFF. All five volumes are still expected,
           // so the scan has to stop at the end of the area instead of following the stored index.
           for (int i = 0; i < 4; ++i) disk[(priv + 17) * 512 + 4 + i] = 0xFF;
         }
       },
       Ldm::DiskType::Dynamic, 5},
      {"the first volume record without its signature",
       [](std::vector<Bytes>& disks, uint64_t priv) {
         for (Bytes& disk : disks) {
           const uint64_t area = (priv + 17) * 512;
           // Blocks are 128 bytes long and the first four, the 512 bytes of the VMDB's own sector,
           // are skipped. The walk ends before the region's last sector.
           for (uint64_t block = area + 4 * 128; block < (priv + 2047) * 512; block += 128) {
             // Two zero bytes here mark the first block of a record; a block that continues a
             // longer record has no type of its own to test.
             const bool head = disk[block + 0x0C] == 0 && disk[block + 0x0D] == 0;
             if (std::equal(block + disk.begin(), block + 4 + disk.begin(), "VBLK") && head &&
                 (disk[block + 0x13] & 0x0F) == 1) {
               // The signature becomes XBLK and the block is no longer taken for a record. The
               // break leaves the walk over this disk alone, so the same volume record is lost on
               // each disk and four of the five volumes remain.
               disk[block] = 'X';
               break;
             }
           }
         }
       },
       Ldm::DiskType::Dynamic, 4},
  };
  const uint64_t priv_start = originals[0].size() / 512 - 2048;
  for (const Damage& damage : damages) {
    // A new copy for each case, so that one kind of damage does not add to the next.
    std::vector<Bytes> images = originals;
    damage.apply(images, priv_start);
    MemoryDisks disks(images);
    PSMbrDriver mbr;
    PSLdmDriver ldm;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
    ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
    // Only the first disk's kind is compared: some cases damage that disk alone and leave the
    // others as they were.
    for (const auto& disk : ldm.GetComputer().Disks) {
      if (disk->id == ObjectId(100)) {
        EXPECT_EQ(disk->Type, damage.first_disk) << damage.name;
      }
    }
    EXPECT_EQ(ldm.GetComputer().Volumes.size(), damage.volumes) << damage.name;
  }
}

// Requests on a copy of a generated group. After each, ldmtool and a fresh rescan agree with the
// model in memory, mirror halves are equal and the parity of every RAID-5 row is consistent.
class LdmRequests : public LdmDriver {
 public:
  using LdmDriver::ldm_;
  using LdmDriver::LocationOf;

  // Fills sectors of a disk's public region, as a replaced or out-of-date disk would hold them.
  void Clear(int disk, uint64_t start, uint64_t count, uint8_t value = 0) {
    // `start` counts from the public region, which begins at sector 63 of the MBR layout. Clear(2,
    // 0, 1024) thus writes sectors 63 to 1086 of disk 2. The write goes straight to the device,
    // behind the driver's back.
    constexpr uint64_t kPublicStart = 63;
    const Bytes bytes(count * 512, value);
    ASSERT_TRUE(Succeeded(devices_.at(disk)->Write(kPublicStart + start, bytes)));
  }
  // Leaves something different on each disk's free space, where new volumes go.
  void Scribble() {
    // The three values have no bit in common. Mirror halves that were never copied differ, and a
    // RAID-5 row that was never written gives 0x11 ^ 0x22 ^ 0x44 = 0x77 instead of 0, so a skipped
    // synchronisation cannot pass by luck on zeroed space.
    Clear(0, 7168, 4096, 0x11);
    Clear(1, 5120, 4096, 0x22);
    Clear(2, 1024, 4096, 0x44);
  }
  using LdmDriver::ReadVolume;
  using LdmDriver::Volumes;

  std::vector<Bytes> Images() {
    // Whole files, table and private region included. Two equal results show that a request in
    // between wrote nothing at all.
    std::vector<Bytes> images;
    for (const Path& image : images_) images.push_back(support::ReadFile(image));
    return images;
  }

  // A parity volume left unwritten has its last column stale: it reads, rebuilt from the others,
  // and a written reactivation rewrites the column so that every row holds its parity.
  void ExpectStaleUntilReactivated(const std::string& name) {
    // The volume may hold anything, such as what Scribble left, so its content is compared with
    // itself and not with the pattern. The first read fixes what the volume is taken to hold, the
    // second shows that reading does not change it, and the one after the reactivation shows that
    // the new parity was computed for that same content.
    const Volume volume = Named(name);
    EXPECT_EQ(volume.state, Ldm::LdmVolState::FailedRedundancy);
    const Bytes once = ReadVolume(volume);
    EXPECT_EQ(ReadVolume(volume), once);
    NamedVars::VarContainer request;
    request.Set(keys::ReactivateVolume, true);
    // Change always writes, so after this the disks hold the volume's records and a matching last
    // column, as ExpectConsistent needs.
    ASSERT_TRUE(Succeeded(Change(name, request)));
    EXPECT_EQ(Named(name).state, Ldm::LdmVolState::Healthy);
    EXPECT_EQ(ReadVolume(Named(name)), once);
  }

  // `disk` is the number in the group. A size of 0 leaves the share of the disk to the driver. In
  // the growth of a mirror `word` is the number of the plex that gets the space, counted from 1.
  static LdmOpRequest Op(int disk, uint64_t size = 0, uint32_t word = 0) {
    return {ObjectId(100 + disk), size, word};
  }

  // Starts a request that is carried out on the disks. Without this key a request changes the
  // model and leaves the disks alone.
  static NamedVars::VarContainer Real() {
    NamedVars::VarContainer request;
    request.Set(keys::RealOperation, true);
    return request;
  }

  // Returns a copy, valid after later changes too. A missing name is recorded as a failure and
  // gives an empty Volume; a function with a result cannot use a fatal check.
  Volume Named(const std::string& name) {
    for (const Volume& volume : Volumes()) {
      if (volume.name == name) return volume;
    }
    ADD_FAILURE() << "no volume " << name;
    return {};
  }

  // Creates the volume on the disks at once and returns its portion's id. A failure is recorded
  // here, so callers that only need the volume may ignore the result.
  ObjectId Create(LdmVolType type, uint64_t size, std::vector<LdmOpRequest> disks) {
    NamedVars::VarContainer request = Real();
    request.Set(keys::VolumeType, type);
    request.Set(keys::VolumeSize, size);
    request.Set(keys::OpRequest, std::move(disks));
    const IdResult result = ldm_->CreatePortion(request);
    EXPECT_TRUE(Succeeded(result.error));
    return result.id;
  }

  // Fills in the volume's id under both keys, so that the same helper serves changes that look
  // under either. It also forces the real operation, so a test of an unwritten change has to call
  // ChangePortion itself. The request is taken by value and the caller's stays as it was.
  ErrorRef Change(const std::string& name, NamedVars::VarContainer request) {
    const ObjectId portion = Named(name).portion;
    request.Set(keys::portion, portion);
    request.Set(keys::PortionID, portion);
    request.Set(keys::RealOperation, true);
    return ldm_->ChangePortion(request);
  }

  // `first` counts from the start of the disk and not from the public region. The device is found
  // as id - 100, which needs a whole group, with an added disk directly behind it.
  Bytes ReadDisk(ObjectId disk, uint64_t first, uint64_t count) {
    Bytes bytes(count * 512);
    EXPECT_TRUE(Succeeded(devices_.at(static_cast<size_t>(disk) - 100)->Read(first, bytes)));
    return bytes;
  }

  // Each plex, or each column, as it lies on the disks.
  std::map<uint32_t, Bytes> Pieces(const LdmLocation& location, bool by_column) {
    std::map<uint32_t, Bytes> pieces;
    for (const auto& [index, extent] : location.GetExtents()) {
      // An extent is placed by its offset within the column, so the order of the extents does not
      // matter. Two extents of 600 and 400 sectors at the offsets 0 and 600 end at 1000 sectors,
      // or 512000 bytes.
      Bytes& piece = pieces[by_column ? extent.column : extent.plex];
      const uint64_t end = (extent.column_offset + extent.sector_count) * 512;
      if (piece.size() < end) piece.resize(end);
      const Bytes data = ReadDisk(extent.disk, extent.first_sector, extent.sector_count);
      std::ranges::copy(data, piece.begin() + static_cast<ptrdiff_t>(extent.column_offset * 512));
    }
    return pieces;
  }

  // ldmtool gives up a whole group that holds mirrored stripes, so such a group is judged by the
  // rescan alone.
  void ExpectConsistent(bool judged_by_ldmtool = true) {
    // The driver's view in memory, taken before anything is read again. It is the expected value
    // for ldmtool below and for the rescan at the end.
    const std::vector<Volume> before = Volumes();
    std::set<std::string> names;
    for (const Volume& volume : before) {
      names.insert(volume.name);
      if (judged_by_ldmtool) {
        const std::string shown =
            support::OutputOf(LdmTool({"show", "volume", kGroupGuid, volume.name}));
        EXPECT_NE(shown.find("\"size\" : " + std::to_string(volume.size)), std::string::npos)
            << volume.name << shown;
      }
      const LdmLocation& location = LocationOf(volume.portion);
      if (volume.type == LdmVolType::Mirrored) {
        // The halves are read from the disks directly, since the volume's device would answer from
        // one plex and hide a difference. This requires that the caller has left no plex stale.
        const auto plexes = Pieces(location, false);
        ASSERT_GE(plexes.size(), 2u);
        for (const auto& [number, data] : plexes) {
          // A plex can be longer than its volume; the sectors beyond the volume's size belong to
          // nobody and are not compared.
          EXPECT_TRUE(std::equal(data.begin(), data.begin() + volume.size * 512,
                                 plexes.begin()->second.begin()))
              << volume.name << " plex " << number;
        }
      }
      if (volume.type == LdmVolType::Raid01) {
        // Extents of mirrored stripes are told apart by column and by plex, so the pieces are kept
        // under both, and each column must have exactly two equal copies.
        std::map<uint32_t, std::map<uint32_t, Bytes>> columns;  // by column, then plex
        for (const auto& [index, extent] : location.GetExtents()) {
          Bytes& piece = columns[extent.column][extent.plex];
          const uint64_t end = (extent.column_offset + extent.sector_count) * 512;
          if (piece.size() < end) piece.resize(end);
          const Bytes data = ReadDisk(extent.disk, extent.first_sector, extent.sector_count);
          std::ranges::copy(data,
                            piece.begin() + static_cast<ptrdiff_t>(extent.column_offset * 512));
        }
        for (const auto& [column, plexes] : columns) {
          ASSERT_EQ(plexes.size(), 2u) << volume.name;
          EXPECT_EQ(plexes.begin()->second, plexes.rbegin()->second)
              << volume.name << " column " << column;
        }
      }
      if (volume.type == LdmVolType::Raid5) {
        const auto columns = Pieces(location, true);
        // The parity moves from column to column by row, but the XOR of a whole row is 0 wherever
        // it lies: data of 0x11 and 0x22 has the parity 0x33, and 0x11 ^ 0x22 ^ 0x33 = 0. The
        // check therefore needs no knowledge of the layout.
        Bytes sum(columns.begin()->second.size());
        for (const auto& [column, data] : columns) {
          // Columns of different length would make the loop below read past the shorter one, hence
          // a fatal check.
          ASSERT_EQ(data.size(), sum.size());
          for (size_t i = 0; i < sum.size(); ++i) sum[i] ^= data[i];
        }
        EXPECT_TRUE(std::ranges::all_of(sum, [](uint8_t b) { return b == 0; })) << volume.name;
      }
    }
    if (judged_by_ldmtool) {
      const std::string group = support::OutputOf(LdmTool({"show", "diskgroup", kGroupGuid}));
      const size_t from = group.find("\"volumes\"");
      ASSERT_NE(from, std::string::npos) << group;
      // The list runs from the key to the next closing bracket. It is kept in a variable because
      // the regex iterator refers to the string while it walks.
      const std::string listed = group.substr(from, group.find(']', from) - from);
      std::set<std::string> shown;
      const std::regex quoted("\"([^\"]+)\"");
      for (std::sregex_iterator it(listed.begin(), listed.end(), quoted), end; it != end; ++it) {
        // The key itself is quoted as well and is left out: "volumes" : [ "Volume1", "Raid5" ]
        // yields the two names.
        if ((*it)[1] != "volumes") shown.insert((*it)[1]);
      }
      EXPECT_EQ(shown, names) << group;
    }
    // Drops the model and reads the disks afresh. Anything the request changed in memory but did
    // not commit shows as a difference below. Whoever calls this must look up locations and
    // records again.
    Process();
    std::map<std::string, Volume> after;
    for (const Volume& volume : Volumes()) after[volume.name] = volume;
    ASSERT_EQ(after.size(), before.size());
    for (const Volume& volume : before) {
      ASSERT_TRUE(after.contains(volume.name)) << volume.name;
      EXPECT_EQ(after[volume.name].type, volume.type) << volume.name;
      EXPECT_EQ(after[volume.name].size, volume.size) << volume.name;
      EXPECT_EQ(after[volume.name].state, volume.state) << volume.name;
    }
  }

  // The first sectors of a volume still hold the fixture's pattern.
  void ExpectPattern(const std::string& name, uint64_t sectors) {
    // The pattern is chosen by the digit of the name, so this suits the fixture's volumes under
    // their own names. The half broken off a mirror gets a new name and is compared with an
    // explicit number instead.
    const Volume volume = Named(name);
    const Bytes data = ReadVolume(volume);
    ASSERT_GE(data.size(), sectors * 512);
    // After a growth the volume is longer than `sectors`; the part behind them has no defined
    // content and is not compared.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + sectors * 512,
                           Pattern(volume.index, sectors).begin()))
        << name;
  }
};

// One row of the request table: the generator's options and the steps on the group. The steps are
// plain lambdas and not members, which is why LdmRequests makes some of the fixture's names
// public.
struct RequestCase {
  const char* name;
  std::vector<std::string> fixture;
  std::function<void(LdmRequests&)> run;
};

class LdmRequestTable : public LdmRequests, public testing::WithParamInterface<RequestCase> {
 public:
  void Run(const RequestCase& c) { c.run(*this); }
};

// The steps must end with each mirror and RAID-5 volume fully synchronised, because the final
// check compares the copies and the parity on the disks.
TEST_P(LdmRequestTable, KeepsLdmtoolTheRescanAndTheDataInAgreement) {
  Generate(GetParam().fixture);
  Process();
  Run(GetParam());
  ExpectConsistent();
}

// The names become parts of test names, so they have to be unique and made of letters and digits.
const RequestCase kRequests[] = {
    {"CreateSimple",
     {},
     [](LdmRequests& t) {
       t.Create(LdmVolType::Simple, 1000, {t.Op(0)});
       // New volumes take the first free number of their own prefix. Volume1, Volume2 and Volume4
       // exist, so the new one is Volume3 although there is a Stripe3.
       EXPECT_EQ(t.Named("Volume3").type, LdmVolType::SimpleRestricted);
     }},
    {"CreateSpanned",
     {},
     [](LdmRequests& t) {
       // The disks offer 600 sectors each, 1200 together, for a volume of 1000; neither could hold
       // it alone.
       t.Create(LdmVolType::Spanned, 1000, {t.Op(0, 600), t.Op(1, 600)});
       EXPECT_EQ(t.Named("Volume3").type, LdmVolType::Spanned);
     }},
    {"CreateStriped",
     {},
     [](LdmRequests& t) {
       t.Create(LdmVolType::Striped, 1000, {t.Op(1), t.Op(2)});
       EXPECT_EQ(t.Named("Stripe1").type, LdmVolType::Striped);
     }},
    {"CreateMirrored",
     {},
     [](LdmRequests& t) {
       // Without this the new halves would both lie on zeros and agree even if nothing had been
       // copied.
       t.Scribble();
       t.Create(LdmVolType::Mirrored, 1000, {t.Op(0), t.Op(2)});
       EXPECT_EQ(t.Named("Volume3").state, Ldm::LdmVolState::Healthy);
     }},
    {"CreateRaid5",
     {},
     [](LdmRequests& t) {
       t.Scribble();
       t.Create(LdmVolType::Raid5, 1000, {t.Op(0), t.Op(1), t.Op(2)});
       EXPECT_EQ(t.Named("Raid1").state, Ldm::LdmVolState::Healthy);
     }},
    {"GrowSimpleOntoItsDisk",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{3000});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0)});
       // The disk has no room directly behind the volume for the further 952 sectors, so it has to
       // become a volume of several pieces. This key allows the change of type; with false the
       // same growth is refused, as the refusal table shows.
       request.Set(keys::ModifyVolumeType, true);
       EXPECT_TRUE(Succeeded(t.Change("Volume1", request)));
       EXPECT_EQ(t.Named("Volume1").size, 3000u);
       t.ExpectPattern("Volume1", 2048);
     }},
    {"GrowStripedByWholeRows",
     {},
     [](LdmRequests& t) {
       t.Create(LdmVolType::Striped, 1000, {t.Op(1), t.Op(2)});
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{2100});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(1), t.Op(2)});
       request.Set(keys::ModifyVolumeType, false);
       EXPECT_TRUE(Succeeded(t.Change("Stripe1", request)));
       // 2100 sectors over 2 columns of 128-sector stripes take 9 rows: 1152 a column.
       uint64_t column = 0;
       for (const auto& [index, extent] : t.LocationOf(t.Named("Stripe1").portion).GetExtents()) {
         // The end of the longest column, offset plus length, which stays right however many
         // extents a column has.
         column = std::max(column, extent.column_offset + extent.sector_count);
       }
       EXPECT_EQ(column, 1152u);
       // The columns hold 2 * 1152 = 2304 sectors, but the volume keeps the 2100 that were asked
       // for.
       EXPECT_EQ(t.ReadVolume(t.Named("Stripe1")).size(), 2100u * 512);
     }},
    {"GrowMirrorEachPlexFromItsDisks",
     {},
     [](LdmRequests& t) {
       t.Scribble();
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{3000});
       // The growth from 2048 to 3000 needs 952 more sectors in each plex. The last number assigns
       // the space: disk 0 feeds plex 1 and disk 1 feeds plex 2.
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0, 952, 1), t.Op(1, 952, 2)});
       request.Set(keys::ModifyVolumeType, false);
       EXPECT_TRUE(Succeeded(t.Change("Volume4", request)));
       t.ExpectPattern("Volume4", 2048);
     }},
    {"GrowRaid5",
     {},
     [](LdmRequests& t) {
       // The columns grow into space that holds three different values, so the new rows have a
       // valid parity only if the growth writes it.
       t.Scribble();
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{3000});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0), t.Op(1), t.Op(2)});
       request.Set(keys::ModifyVolumeType, false);
       EXPECT_TRUE(Succeeded(t.Change("Raid5", request)));
       t.ExpectPattern("Raid5", 2048);
     }},
    {"GrowColumnsOnlyInPlace",
     {},
     [](LdmRequests& t) {
       // A new volume takes the free space behind the RAID-5 column on the third disk, and the
       // striped volume's second column has none behind it: a column in two pieces would make
       // other readers give up the group, so neither volume grows.
       t.Create(LdmVolType::Simple, 500, {t.Op(2)});
       // Taken after the small volume was created, since that creation writes the disks as it
       // should.
       const std::vector<Bytes> images = t.Images();
       const std::map<std::string, std::vector<LdmOpRequest>> disks = {
           {"Raid5", {t.Op(0), t.Op(1), t.Op(2)}}, {"Stripe3", {t.Op(0), t.Op(1)}}};
       for (const auto& [name, ops] : disks) {
         const uint64_t size = t.Named(name).size;
         NamedVars::VarContainer request;
         request.Set(keys::VolumeSize, uint64_t{3000});
         request.Set(keys::OpRequest, ops);
         request.Set(keys::ModifyVolumeType, false);
         try {
           (void)t.Change(name, request);
           // This refusal is raised and not returned, so merely coming back from the call counts
           // as a failure.
           ADD_FAILURE() << name << " grew";
         } catch (const Common::Error& error) {
           EXPECT_EQ(error.Code(), 0x100FA3u) << name;
         }
         EXPECT_EQ(t.Named(name).size, size) << name;
       }
       // Neither the data nor the database may have been touched by the two refused requests, not
       // even by a commit of the unchanged state.
       EXPECT_EQ(t.Images(), images);
     }},
    {"ShrinkStriped",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       // A smaller size needs no list of disks, as the columns are cut at their ends.
       request.Set(keys::VolumeSize, uint64_t{1000});
       EXPECT_TRUE(Succeeded(t.Change("Stripe3", request)));
       t.ExpectPattern("Stripe3", 1000);
     }},
    {"AddMirror",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       request.Set(keys::AddMirror, true);
       // The disk must be one that the volume does not use yet, and the share is the volume's
       // whole 2048 sectors.
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(2, 2048)});
       EXPECT_TRUE(Succeeded(t.Change("Volume1", request)));
       EXPECT_EQ(t.Named("Volume1").type, LdmVolType::Mirrored);
       t.ExpectPattern("Volume1", 2048);
     }},
    {"RemoveMirror",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       request.Set(keys::RemoveMirror, true);
       // Plexes are counted from 1, so this takes away the second and last one. A mirror with a
       // single plex left turns back into a simple volume.
       request.Set(keys::PlexIndex, 2);
       EXPECT_TRUE(Succeeded(t.Change("Volume4", request)));
       EXPECT_EQ(t.Named("Volume4").type, LdmVolType::SimpleRestricted);
       t.ExpectPattern("Volume4", 2048);
     }},
    {"BreakMirror",
     {},
     [](LdmRequests& t) {
       // Breaking a mirror makes a second volume, so it goes through CreatePortion and returns the
       // id of the new one.
       NamedVars::VarContainer request = LdmRequests::Real();
       request.Set(keys::BreakMirror, true);
       request.Set(keys::portion, t.Named("Volume4").portion);
       request.Set(keys::PlexIndex, 2);
       const IdResult result = t.ldm_->CreatePortion(request);
       ASSERT_TRUE(Succeeded(result.error));
       EXPECT_EQ(t.Named("Volume3").portion, result.id);
       t.ExpectPattern("Volume4", 2048);
       // The new volume holds what plex 2 of Volume4 held, so it is compared with pattern 4 and
       // not with the 3 of its name.
       EXPECT_EQ(t.ReadVolume(t.Named("Volume3")), Pattern(4, 2048));
     }},
    {"ReplaceColumn",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       t.Clear(2, 0, 1024);  // the column's old place, which the new one takes again
       request.Set(keys::ReplaceColumn, true);
       // Columns are counted from 0, unlike plexes, so 2 is the third one, which lies on disk 2.
       // Its 1024 sectors were cleared above, so the pattern can come back only by a rebuild from
       // the other two columns.
       request.Set(keys::StripeIndex, 2);
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(2)});
       EXPECT_TRUE(Succeeded(t.Change("Raid5", request)));
       t.ExpectPattern("Raid5", 2048);
     }},
    {"Delete",
     {},
     [](LdmRequests& t) {
       NamedVars::VarContainer request = LdmRequests::Real();
       // A deletion names the volume under PortionID alone.
       request.Set(keys::PortionID, t.Named("Stripe3").portion);
       EXPECT_TRUE(Succeeded(t.ldm_->DeletePortion(request)));
       EXPECT_EQ(t.Volumes().size(), 4u);
     }},
    {"ReactivateAStalledDisk",
     {"--stalled", "2"},
     [](LdmRequests& t) {
       // Destroys the column on the stalled disk, which is out of date anyway. The volume must be
       // rebuilt from the two current columns and must not take the zeros for data.
       t.Clear(2, 0, 1024);
       NamedVars::VarContainer request;
       request.Set(keys::ReactivateVolume, true);
       EXPECT_TRUE(Succeeded(t.Change("Raid5", request)));
       EXPECT_EQ(t.Named("Raid5").state, Ldm::LdmVolState::Healthy);
       t.ExpectPattern("Raid5", 2048);
     }},
    {"UnwrittenRaid5",
     {},
     [](LdmRequests& t) {
       t.Scribble();
       // Taken after the scribbling and before the request, to show that creating the volume
       // without the real operation leaves the disks as they are.
       const std::vector<Bytes> images = t.Images();
       NamedVars::VarContainer request;
       request.Set(keys::VolumeType, LdmVolType::Raid5);
       request.Set(keys::VolumeSize, uint64_t{1000});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0), t.Op(1), t.Op(2)});
       ASSERT_TRUE(Succeeded(t.ldm_->CreatePortion(request).error));
       EXPECT_EQ(t.Images(), images);
       t.ExpectStaleUntilReactivated("Raid1");
     }},
    {"UnwrittenRaid5Growth",
     {},
     [](LdmRequests& t) {
       t.Scribble();
       const std::vector<Bytes> images = t.Images();
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{3000});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0), t.Op(1), t.Op(2)});
       request.Set(keys::ModifyVolumeType, false);
       // Change would set this key to true, so the request goes to ChangePortion directly.
       request.Set(keys::RealOperation, false);
       request.Set(keys::portion, t.Named("Raid5").portion);
       ASSERT_TRUE(Succeeded(t.ldm_->ChangePortion(request)));
       EXPECT_EQ(t.Images(), images);
       t.ExpectPattern("Raid5", 2048);
       // The rows already there and the new ones come out of the reactivation unchanged, which the
       // pattern check on the next line confirms for the first 2048 sectors.
       t.ExpectStaleUntilReactivated("Raid5");
       t.ExpectPattern("Raid5", 2048);
     }},
    {"CreateRaid5OnGpt",
     {"--gpt"},
     [](LdmRequests& t) {
       t.Create(LdmVolType::Raid5, 1000, {t.Op(0), t.Op(1), t.Op(2)});
       EXPECT_EQ(t.Named("Raid1").state, Ldm::LdmVolState::Healthy);
     }},
    {"ReactivateAMirror",
     {"--stalled", "1"},
     [](LdmRequests& t) {
       // Wipes the plex on the stalled disk 1. Data read afterwards must come from disk 0, and the
       // reactivation has to copy it over.
       t.Clear(1, 2048, 2048);
       NamedVars::VarContainer request;
       request.Set(keys::ReactivateVolume, true);
       EXPECT_EQ(t.Named("Volume4").state, Ldm::LdmVolState::FailedRedundancy);
       EXPECT_TRUE(Succeeded(t.Change("Volume4", request)));
       EXPECT_EQ(t.Named("Volume4").state, Ldm::LdmVolState::Healthy);
       t.ExpectPattern("Volume4", 2048);
     }},
};

INSTANTIATE_TEST_SUITE_P(Requests, LdmRequestTable, testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads the group of `disks`, sets `primary` to its primary disk's number and creates a simple
// volume there, written at once.
ErrorRef CreateOnPrimary(MemoryDisks& disks, size_t& primary) {
  // The drivers live for this call alone; a caller sees the result in the devices and in the
  // returned error, which is true for a failure.
  PSMbrDriver mbr;
  PSLdmDriver ldm;
  EXPECT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  EXPECT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  // Set before the request is sent, while the caller's `fails` looks at the same variable. The
  // scan above therefore runs without faults and the first counted write belongs to the commit.
  primary = static_cast<size_t>(ldm.GetComputer().Groups.front()->PrimaryDisk->id) - 100;
  NamedVars::VarContainer request;
  request.Set(keys::RealOperation, true);
  request.Set(keys::VolumeType, LdmVolType::Simple);
  request.Set(keys::VolumeSize, uint64_t{1000});
  request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(100 + primary), 0, 0}});
  return ldm.CreatePortion(request).error;
}

// A commit that fails at the n-th write of the primary disk reports it, and the other disks keep
// their previous database; past the primary's writes the commit succeeds.
TEST(LdmCommit, ReportsAWriteFaultAndLeavesTheOtherDisksUnchanged) {
  const std::vector<Bytes> originals = GenerateImages();
  bool succeeded = false;
  // Each round fails one write later than the one before, on disks made anew, until the commit has
  // fewer than n writes on the primary and goes through. The limit of 40 only ends the loop; if it
  // is reached, the final check fails.
  for (int n = 1; n <= 40 && !succeeded; ++n) {
    MemoryDisks disks(originals);
    const auto& devices = disks.devices;
    int writes = 0;
    // No disk has the number kDisks, so until the primary is set no write matches.
    size_t primary = kDisks;  // armed once the primary is known
    disks.fails = [&](size_t i, IoCode code, uint64_t, uint64_t) {
      // The order of the conditions matters: the counter rises only for writes of the primary
      // disk, so n is a position among those and not among all the writes.
      return code == IoCode::kWrite && i == primary && ++writes == n;
    };
    succeeded = !CreateOnPrimary(disks, primary);
    if (succeeded) {
      // Success for n = 4 at the earliest means that a failure of the first, second and third
      // write was reported each time.
      EXPECT_GT(n, 3) << "a commit writes the records, the VMDB and the headers";
      break;
    }
    for (size_t i = 0; i < kDisks; ++i) {
      if (i != primary) {
        // The copies may start only once the primary is complete. A fault on the primary then
        // leaves two disks with the previous database, whole and in agreement.
        EXPECT_EQ(devices[i]->bytes, originals[i]) << "write " << n;
      }
    }
  }
  EXPECT_TRUE(succeeded);
}

// The primary's database reaches its medium before another disk takes a copy, and a flush that
// fails on any disk fails the commit; one on the primary leaves the other disks as they were.
TEST(LdmCommit, FlushesThePrimaryBeforeTheCopiesAndReportsAFailedFlush) {
  const std::vector<Bytes> originals = GenerateImages();
  for (const bool on_primary : {true, false}) {
    MemoryDisks disks(originals);
    size_t primary = kDisks;  // armed once the primary is known
    std::vector<std::pair<size_t, IoCode>> events;
    disks.fails = [&](size_t i, IoCode code, uint64_t, uint64_t) {
      // Events before the primary is known belong to the scan. Reads are left out as well, since
      // only the order of writes and flushes is judged.
      if (primary == kDisks || code == IoCode::kRead) return false;
      events.emplace_back(i, code);
      // In the first round the flushes of the primary fail, in the second those of the other
      // disks.
      return code == IoCode::kFlush && (i == primary) == on_primary;
    };
    EXPECT_TRUE(CreateOnPrimary(disks, primary)) << on_primary;
    // In the first round no other disk may be touched, so this is the end of the list; the
    // comparison below then asks merely that the primary was flushed at all.
    const auto first_copy =
        std::ranges::find_if(events, [&](const auto& event) { return event.first != primary; });
    const auto flushed = std::ranges::find(events, std::pair{primary, IoCode::kFlush});
    // Without this order a power cut could leave a copy on another disk while the primary's own
    // database had not yet reached its medium.
    EXPECT_TRUE(flushed < first_copy) << on_primary;
    for (size_t i = 0; i < kDisks && on_primary; ++i) {
      if (i != primary) {
        EXPECT_EQ(disks.devices[i]->bytes, originals[i]);
      }
    }
    if (!on_primary) {
      // If no copy was ever written, the order check would hold without having shown anything.
      EXPECT_NE(first_copy, events.end());
    }
  }
}

// A database that no longer fits below its last block index is refused before anything is written.
TEST(LdmCommit, RefusesRecordsThatDoNotFitTheArea) {
  MemoryGroup memory(GenerateImages());
  // The group's records take 24 blocks; a last index of 20 leaves room for 17.
  auto& group = const_cast<Ldm::LdmDiskGroup&>(*memory.ldm.GetComputer().Groups.front());
  // The index is that of the last usable block, and records begin at block 4, so 20 gives 20 - 4 +
  // 1 = 17 blocks.
  group.VmdbImage->last_vblk_index = 20;
  // Called directly, so that no request changes the records first. The size is checked before the
  // first write, which leaves the database on the disks intact.
  const ErrorRef error = Ldm::FlushGroup(group);
  EXPECT_EQ(error.Code(), 0x100FA3u);
  EXPECT_FALSE(memory.wrote);
}

// The next number after the generated disks 100 to 102. Added right after Generate it is also the
// fourth device, which is where ReadDisk looks for it.
constexpr ObjectId kExtraDisk{103};

// Moves a disk into the group and out of it again. A conversion takes the disk's raw portion and
// its portions of a layer, which the helpers pick out.
class LdmConversion : public LdmRequests {
 protected:
  // The layer's portions of one disk that `keep` accepts.
  PortionMap PortionsOf(const PortionMap& layer, ObjectId disk,
                        const std::function<bool(const PSPortion&)>& keep) {
    return ldm_test::PortionsOnDisk(layer, disk, keep);
  }

  // Deploy and Remove work on the disk through this portion and not through the partitions or
  // volumes on it.
  PortionMap RawOf(ObjectId disk) {
    PortionMap chosen;
    for (const auto& [id, portion] : raw_) {
      GetRawLocationVisitor raw;
      portion.GetLocation().Accept(raw);
      if (raw.found && raw.disk == disk) chosen.emplace(id, portion);
    }
    return chosen;
  }

  Ldm::DiskType KindOf(ObjectId disk) {
    for (const auto& ldm : ldm_->GetComputer().Disks) {
      if (ldm->id == disk) return ldm->Type;
    }
    // Also the answer for a disk that the LDM driver does not list at all.
    return Ldm::DiskType::NotDetermined;
  }

  size_t LdmtoolDisks() {
    const std::string group = support::OutputOf(LdmTool({"show", "diskgroup", kGroupGuid}));
    const std::string disks = group.substr(group.find("\"disks\""));
    // Counts quoted strings from the key to the end of the output, two quotes each, less the key
    // itself: four disks give 5 strings, 10 quotes, and 10 / 2 - 1 = 4. It relies on the list of
    // disks being the last quoted text.
    return static_cast<size_t>(std::ranges::count(disks, '"')) / 2 - 1;
  }

  // The two texts are pieces of sfdisk's dump, one expected while the disk is dynamic and one
  // after the way back. sfdisk serves as an outside judge of the partition table.
  void ConvertAndBack(const Path& image, const std::string& dynamic_table,
                      const std::string& basic_table) {
    // The disk was added to raw_ without drivers; it needs a scan before it can be found as a
    // basic disk.
    Process();
    ASSERT_EQ(KindOf(kExtraDisk), Ldm::DiskType::Basic);
    NamedVars::VarContainer deploy;
    // Names the group that takes the disk. A deployment without it would not say which group is
    // meant.
    deploy.Set(keys::GroupGuid, *parse_uuid(kGroupGuid));
    ASSERT_TRUE(Succeeded(ldm_->Deploy(
        *factory_, RawOf(kExtraDisk),
        PortionsOf(gpt_->GetPortions(), kExtraDisk, [](const PSPortion&) { return true; }),
        deploy)));
    EXPECT_EQ(KindOf(kExtraDisk), Ldm::DiskType::Dynamic);
    // Ends with a rescan, so the kind is checked twice: above for the model after Deploy and below
    // for what the disks say.
    ExpectConsistent();
    EXPECT_EQ(KindOf(kExtraDisk), Ldm::DiskType::Dynamic) << "after the rescan";
    EXPECT_EQ(ldm_->GetDiskGroups().front().size(), kDisks + 1);
    EXPECT_EQ(LdmtoolDisks(), kDisks + 1);
    EXPECT_NE(support::OutputOf({"sfdisk", "--dump", image.string()}).find(dynamic_table),
              std::string::npos);
    // The disk takes volumes: mirrored stripes over all four disks, and one of its own.
    Create(LdmVolType::Raid01, 1000, {Op(0), Op(1), Op(2), {kExtraDisk, 0, 0}});
    EXPECT_EQ(Named("Stripe1").type, LdmVolType::Raid01);
    EXPECT_EQ(Named("Stripe1").state, Ldm::LdmVolState::Healthy);
    // This also replaces the drivers, so the volume is looked up by name again before it is
    // deleted.
    ExpectConsistent(false);
    NamedVars::VarContainer drop = Real();
    drop.Set(keys::PortionID, Named("Stripe1").portion);
    // The mirrored stripes have to go before ldmtool can judge the group again.
    ASSERT_TRUE(Succeeded(ldm_->DeletePortion(drop)));
    Create(LdmVolType::Simple, 1000, {{kExtraDisk, 0, 0}});
    ExpectConsistent();
    NamedVars::VarContainer remove;
    remove.Set(keys::RealOperation, true);
    const PortionMap free = PortionsOf(ldm_->GetPortions(), kExtraDisk,
                                       [](const PSPortion& p) { return p.IsReserved(); });
    // The refusal comes with a volume in place, and the same call with the same portions succeeds
    // below once the volume is deleted. That shows the volume is what held the disk back.
    EXPECT_EQ(ldm_->Remove(*factory_, RawOf(kExtraDisk), free, remove).Code(), 0x100FA6u)
        << "a disk with a volume stays dynamic";
    NamedVars::VarContainer erase = Real();
    erase.Set(keys::PortionID, Named("Volume3").portion);
    ASSERT_TRUE(Succeeded(ldm_->DeletePortion(erase)));
    ASSERT_TRUE(Succeeded(ldm_->Remove(*factory_, RawOf(kExtraDisk), free, remove)));
    Process();
    EXPECT_EQ(KindOf(kExtraDisk), Ldm::DiskType::Basic);
    // The image is still passed to ldmtool, so a count of three means that nothing on the disk
    // names it as a member any more.
    EXPECT_EQ(LdmtoolDisks(), kDisks);
    EXPECT_EQ(Volumes().size(), 5u);
    EXPECT_NE(support::OutputOf({"sfdisk", "--dump", image.string()}).find(basic_table),
              std::string::npos);
  }
};

TEST_F(LdmConversion, ConvertsAnEmptyMbrDiskAndBack) {
  Generate();
  const Path image = AddDisk(kExtraDisk, 16384, [](const Path& file) {
    // sfdisk takes its script from standard input, hence the shell and the pipe. The label alone
    // makes a table without partitions.
    support::OutputOf({"sh", "-c", "echo 'label: dos' | sfdisk " + file.string()});
  });
  // The whole free region becomes one primary 0x42 partition; back, the table is empty.
  ConvertAndBack(image, "type=42", "label: dos");
  // Each partition line of the dump has a type, so the absence of the word means that the table is
  // empty again.
  EXPECT_EQ(support::OutputOf({"sfdisk", "--dump", image.string()}).find("type="),
            std::string::npos);
}

TEST_F(LdmConversion, ConvertsAnEmptyGptDiskAndBack) {
  Generate();
  const Path image = AddDisk(kExtraDisk, 16384, [](const Path& file) {
    // An alignment of 1 keeps sgdisk from shifting the starts, so the sector numbers checked below
    // are exact. The reserved partition covers 4096 to 8191, room for the metadata partition and a
    // remainder.
    support::OutputOf({"sgdisk", "-a", "1", "-n1:2048:4095", "-t1:EF00", "-n2:4096:8191",
                       "-t2:0C01", "-n3:8192:12287", "-t3:0700", file.string()});
  });
  // The metadata partition takes the reserved partition's first 2048 sectors.
  ConvertAndBack(image, "start=        4096, size=        2048, type=5808C8AA", "label: gpt");
  const std::string table = support::OutputOf({"sfdisk", "--dump", image.string()});
  // Of the reserved partition's 4096 sectors the metadata partition took the first 2048, so the
  // rest starts at 4096 + 2048 = 6144. The way back leaves it there and does not join the two
  // again.
  EXPECT_NE(table.find("start=        6144, size=        2048, type=E3C9E316"), std::string::npos)
      << table;
  EXPECT_EQ(table.find("AF9B60A0"), std::string::npos) << table;
}

// Another host's group: the fixture again with every GUID of its own.
// The foreign group's Disk records name their disks by text or by binary GUID in either order.
class LdmImport : public LdmConversion, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(DiskRecords, LdmImport, testing::Values("3", "4", "4-swapped"));

TEST_P(LdmImport, ImportsADiskOfAForeignGroupWithItsVolumes) {
  Generate();
  const Path foreign = scratch_ / "foreign";
  // The generator gives the same GUIDs on each run, so this group would be taken for the first one
  // until the names are replaced below.
  support::OutputOf(
      {"python3", LDM_GROUP_SCRIPT, "--out", foreign.string(), "--disk-records", GetParam()});
  // A disk's GUID can stand as text, in the byte order of its text, or with its first group
  // swapped, so its start is listed in all three forms. Each replacement is as long as what it
  // replaces, which keeps the offsets and lengths of the records valid.
  std::vector<std::pair<std::string, std::string>> renames = {
      {"0d15c0a1-", "0d15c0a2-"},
      {"\x0D\x15\xC0\xA1", "\x0D\x15\xC0\xA2"},
      {"\xA1\xC0\x15\x0D", "\xA2\xC0\x15\x0D"},
      {"00000000-0000-0000-0000-000000001234", "00000000-0000-0000-0000-000000009876"},
      {"00000000-0000-0000-0000-000000005678", "00000000-0000-0000-0000-000000005679"}};
  // The volumes' binary GUIDs end in AB 00 and their number.
  for (char volume = 1; volume <= 5; ++volume) {
    // Thirteen zero bytes, the mark, another zero and the number make the 16 bytes of a GUID. It
    // is put together from parts because a literal passed as a C string would end at its first
    // zero byte.
    renames.push_back({std::string(13, '\0') + "\xAB" + '\0' + volume,
                       std::string(13, '\0') + "\xAC" + '\0' + volume});
  }
  for (size_t i = 0; i < kDisks; ++i) {
    const Path image = foreign / ("disk" + std::to_string(i) + ".img");
    Bytes bytes = support::ReadFile(image);
    // The names stand in the headers at sector 6 and in the private region at the end.
    const auto private_region = bytes.end() - 2048 * 512;
    for (const auto& [from, to] : renames) {
      for (auto begin : {bytes.begin() + 6 * 512, private_region}) {
        // The first stretch is one sector long, the second runs to the end of the image. Volume
        // data between them is not searched, so the pattern stays intact.
        const auto end = begin == private_region ? bytes.end() : begin + 512;
        // char may be signed, and 0xC0 would then compare as -64 against 192; the cast makes both
        // sides bytes.
        const auto same = [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); };
        for (auto at = std::search(begin, end, from.begin(), from.end(), same); at != end;
             at = std::search(at, end, from.begin(), from.end(), same)) {
          // copy returns the place behind the new text, so the search goes on there and each
          // occurrence is handled once.
          at = std::copy(to.begin(), to.end(), at);
        }
      }
    }
    // The ids 103 to 105 follow those of the first group. The writer replaces the sparse file's
    // content with the same number of bytes.
    AddDisk(ObjectId(103 + i), bytes.size() / 512, [&](const Path& file) {
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    });
  }
  Process();
  ASSERT_EQ(ldm_->GetComputer().Groups.size(), 2u);
  // Five volumes in each group. Both groups use the same volume names at this point, so a search
  // by name alone would not tell which one it found.
  ASSERT_EQ(Volumes().size(), 10u);
  NamedVars::VarContainer deploy;
  deploy.Set(keys::GroupGuid, *parse_uuid(kGroupGuid));
  // Allows the disk to come with its volumes and records from a group of another host.
  deploy.Set(keys::ImportForeign, true);
  // The foreign group's simple volume lies on its first disk alone.
  const PortionMap portions = PortionsOf(ldm_->GetPortions(), ObjectId(103),
                                         [](const PSPortion& p) { return p.IsReserved(); });
  ASSERT_TRUE(Succeeded(ldm_->Deploy(*factory_, RawOf(ObjectId(103)), portions, deploy)));
  Process();
  std::map<ObjectId, std::string> groups;
  for (const auto& disk : ldm_->GetComputer().Disks) {
    // A disk without a group gets no entry, and the at() below would throw for it.
    if (disk->Group) groups[disk->id] = disk->Group->DgGuid;
  }
  EXPECT_EQ(groups.at(ObjectId(103)), kGroupGuid);
  EXPECT_NE(groups.at(ObjectId(104)), kGroupGuid);
  // Every volume of the foreign group touched the imported disk; the target has them under its
  // own names, and the one on that disk alone reads as before.
  size_t in_target = 0;
  for (const auto& entry : ldm_->GetComputer().Volumes) {
    if (entry.Group->DgGuid == kGroupGuid) ++in_target;
  }
  // The target's own five and the five imported ones, incomplete ones included.
  EXPECT_EQ(in_target, 10u);
  // The imported volume was called Volume1 in its group. That name is taken here, so it gets the
  // first free one; its content is still that of pattern 1.
  EXPECT_EQ(Named("Volume3").type, LdmVolType::SimpleRestricted);
  EXPECT_EQ(Named("Volume3").state, Ldm::LdmVolState::Healthy);
  EXPECT_EQ(ReadVolume(Named("Volume3")), Pattern(1, 2048));
  const std::string shown = support::OutputOf(LdmTool({"show", "volume", kGroupGuid, "Volume3"}));
  EXPECT_NE(shown.find("\"size\" : 2048"), std::string::npos) << shown;

  // The second foreign disk got a placeholder record; importing it later takes that record over
  // and brings no volume twice.
  std::map<std::string, uint64_t> before;
  size_t unhealthy = 0;
  for (const auto& entry : ldm_->GetComputer().Volumes) {
    if (entry.Group->DgGuid != kGroupGuid) continue;
    // Names and sizes after the first import. The second import has to leave this map unchanged: a
    // volume brought again would add a name or alter a size.
    before[entry.Name] = entry.VolSize;
    unhealthy += entry.VolState != Ldm::LdmVolState::Healthy;
  }
  // The spanned, striped and mirrored ones lack the second disk, the RAID-5 one two of its disks.
  EXPECT_EQ(unhealthy, 4u);
  const PortionMap second = PortionsOf(ldm_->GetPortions(), ObjectId(104),
                                       [](const PSPortion& p) { return p.IsReserved(); });
  ASSERT_TRUE(Succeeded(ldm_->Deploy(*factory_, RawOf(ObjectId(104)), second, deploy)));
  Process();
  const Ldm::LdmDiskGroup* target = nullptr;
  for (const auto& group : ldm_->GetComputer().Groups) {
    // The groups come in no order that the test may rely on, so the target is found by its GUID.
    if (group->DgGuid == kGroupGuid) target = group.get();
  }
  ASSERT_NE(target, nullptr);
  // Three own disks, the first import and two placeholders, one of which is now the disk's.
  size_t disk_records = 0, placeholders = 0;
  for (const auto& record : target->Records) {
    if (record->Type != Ldm::RecordType::kDisk) continue;
    ++disk_records;
    // A placeholder is told by its flags, which stand for a member that is known from records but
    // has not been imported itself.
    placeholders += record->Disk.DiskFlags == 0x214;
  }
  // Had the second import added a record instead of taking over the placeholder, there would be 7
  // here and still 2 placeholders.
  EXPECT_EQ(disk_records, 6u);
  EXPECT_EQ(placeholders, 1u);
  std::set<ObjectId> members;
  for (const Ldm::LdmDisk* disk : target->Disks) members.insert(disk->id);
  EXPECT_TRUE(members.contains(ObjectId(104)));
  std::map<std::string, uint64_t> after;
  std::map<std::string, Ldm::LdmVolState> states;
  for (const auto& entry : ldm_->GetComputer().Volumes) {
    if (entry.Group->DgGuid != kGroupGuid) continue;
    after[entry.Name] = entry.VolSize;
    states[entry.Name] = entry.VolState;
  }
  EXPECT_EQ(after, before);
  const std::string group = support::OutputOf(LdmTool({"show", "diskgroup", kGroupGuid}));
  for (const auto& [name, size] : after) {
    EXPECT_NE(group.find("\"" + name + "\""), std::string::npos) << name << group;
  }
  // Only the RAID-5 volume still lacks a disk, the third foreign one.
  for (const auto& [name, state] : states) {
    // Raid1 is the foreign Raid5 under its new name. With two of three columns present it can be
    // read but has no redundancy; after the first import it had one column.
    EXPECT_EQ(state,
              name == "Raid1" ? Ldm::LdmVolState::FailedRedundancy : Ldm::LdmVolState::Healthy)
        << name;
  }
  EXPECT_NE(group.find("\"disks\""), std::string::npos);
}

// A write that one plex of a mirror, or one column of a RAID-5 volume, missed while the others
// took it: the piece is stale in the database before the write is reported done, so that the
// rescan reads what was written, the driver's own next commit keeps the mark, ldmtool still reads
// the group, a change that copies data takes none from the piece and clears only what it rewrote,
// and a reactivation, which copies the data back, makes the volume healthy.
struct MissedWrite {
  // One piece that misses a write. `volume` is the volume written and `disk` the number of the
  // disk that holds the piece.
  const char* name;
  const char* volume;
  int disk;
  uint64_t first;  // The piece's sectors in the disk's public region.
  uint64_t count;
  // When true, all writes to the disk fail and the mark has to reach the database on the other
  // disks. When false, the writes outside the piece go through.
  bool every_write;  // The disk takes no copy of the database either.
  // A change between the write and the rescan; true when it rewrote the stale piece.
  std::function<bool(LdmRequests&)> change = [](LdmRequests&) { return false; };
};

class LdmMissedWrite : public LdmRequests, public testing::WithParamInterface<MissedWrite> {};

TEST_P(LdmMissedWrite, LeavesThePieceStaleUntilItIsRewritten) {
  const MissedWrite& missed = GetParam();
  Generate();
  Process();
  const Volume volume = Named(missed.volume);
  // From a sector of the public region to one of the disk, which is what the device is called
  // with.
  const uint64_t start = 63 + missed.first;
  devices_.at(missed.disk)->fails = [&](IoCode code, uint64_t first, uint64_t count) {
    // Two ranges overlap when each starts before the other ends. For the mirror plex the piece is
    // 63 + 4096 = 4159 up to 6207: a write of 512 sectors at 6000 fails, one at 6207 passes.
    return code == IoCode::kWrite &&
           (missed.every_write || (first < start + missed.count && start < first + count));
  };
  const Bytes data = support::RandomContent(volume.size * 512, 31);
  // The write is reported as done although one piece missed it, because the other plex, or the
  // parity, holds the data.
  ASSERT_TRUE(Succeeded(LocationOf(volume.portion).GetSimpleDisk()->Write(0, data)));
  // Removed before the change, so that later commits reach the disk again. The function also
  // refers to locals of this test and must not outlive them.
  devices_.at(missed.disk)->fails = nullptr;
  const bool rewritten = missed.change(*this);
  // An unrelated commit after the miss. It writes the group's records again, and the stale mark
  // has to be among them.
  Create(LdmVolType::Simple, 500, {Op(2)});

  const auto holds_data = [&] {
    const Bytes read = ReadVolume(Named(missed.volume));
    // The size is compared with >= because one of the changes makes the volume larger; the data
    // written must still stand at its start.
    return read.size() >= data.size() && std::equal(data.begin(), data.end(), read.begin());
  };
  const std::string shown =
      support::OutputOf(LdmTool({"show", "volume", kGroupGuid, missed.volume}));
  EXPECT_NE(shown.find("\"size\" : " + std::to_string(Named(missed.volume).size)),
            std::string::npos)
      << shown;
  Process();
  // A change that rewrote the piece has cleared the mark; otherwise the piece is still stale after
  // the rescan.
  EXPECT_EQ(Named(missed.volume).state,
            rewritten ? Ldm::LdmVolState::Healthy : Ldm::LdmVolState::FailedRedundancy);
  EXPECT_TRUE(holds_data());
  NamedVars::VarContainer request;
  request.Set(keys::ReactivateVolume, true);
  // For a volume that is healthy already the reactivation is accepted as well and leaves the data
  // as it is.
  ASSERT_TRUE(Succeeded(Change(missed.volume, request)));
  EXPECT_EQ(Named(missed.volume).state, Ldm::LdmVolState::Healthy);
  EXPECT_TRUE(holds_data());
  ExpectConsistent();
}

// The clone test takes entries 0 and 2 by position, so a new entry belongs at the end. The sectors
// are where the fixture puts the pieces: Volume4 at 4096 on disk 0, 2048 long, and the Raid5
// column at 0 on disk 2, 1024 long.
const MissedWrite kMissedWrites[] = {
    {"MirrorPlex", "Volume4", 0, 4096, 2048, false},
    {"MirrorPlexOnTheDatabasesDisk", "Volume4", 0, 4096, 2048, true},
    {"Raid5Column", "Raid5", 2, 0, 1024, false},
    {"MirrorPlexThenAnotherMirror", "Volume4", 0, 4096, 2048, false,
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       request.Set(keys::AddMirror, true);
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(2, 2048)});
       EXPECT_TRUE(Succeeded(t.Change("Volume4", request)));
       // The new plex is filled from the healthy one and the stale one is not touched, so the mark
       // must stay.
       return false;
     }},
    {"Raid5ColumnThenGrowth", "Raid5", 2, 0, 1024, false,
     [](LdmRequests& t) {
       NamedVars::VarContainer request;
       request.Set(keys::VolumeSize, uint64_t{3000});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{t.Op(0), t.Op(1), t.Op(2)});
       request.Set(keys::ModifyVolumeType, false);
       EXPECT_TRUE(Succeeded(t.Change("Raid5", request)));
       // The growth writes the whole column anew, the old rows included, so the volume ends
       // healthy.
       return true;
     }},
};

INSTANTIATE_TEST_SUITE_P(Pieces, LdmMissedWrite, testing::ValuesIn(kMissedWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of the driver leaves out, as the driver does, a plex or a column that missed a write,
// also where the database could not store the mark and only the driver's devices know it.
struct ClonedMiss {
  // Points into the table above, which lives as long as the program.
  const MissedWrite* piece;
  // False when the other disks also refuse the writes that would record the mark.
  bool stored;
};

class LdmClonedMiss : public LdmRequests, public testing::WithParamInterface<ClonedMiss> {};

TEST_P(LdmClonedMiss, ReadsNothingFromThePiece) {
  constexpr uint64_t kConfigStart = 30720;
  const MissedWrite& missed = *GetParam().piece;
  const bool stored = GetParam().stored;
  Generate();
  Process();
  const Volume volume = Named(missed.volume);
  const uint64_t start = 63 + missed.first;
  for (int disk = 0; disk < 3; ++disk) {
    devices_.at(disk)->fails = [&, disk](IoCode code, uint64_t first, uint64_t count) {
      if (code != IoCode::kWrite) return false;
      // On the disk with the piece the overlapping writes fail in both variants.
      if (disk == missed.disk) return first < start + missed.count && start < first + count;
      // Concerns the other two disks: a write that ends at sector 30720 passes, one that reaches
      // beyond it fails. Volume data lies below that sector, so the data still arrives there while
      // the mark cannot be stored.
      return !stored && first + count > kConfigStart;
    };
  }
  const Bytes data = support::RandomContent(volume.size * 512, 37);
  // Unless the mark is stored, the write must not be reported as done: after a restart nothing
  // would tell that the piece is out of date.
  EXPECT_EQ(Succeeded(LocationOf(volume.portion).GetSimpleDisk()->Write(0, data)), stored);
  for (int disk = 0; disk < 3; ++disk) devices_.at(disk)->fails = nullptr;
  // Even after the reported failure the driver itself knows which piece is stale and reads the new
  // data from the others.
  const Bytes held = ReadVolume(volume);
  EXPECT_EQ(held, data);
  const std::unique_ptr<PSDriver> clone = ldm_->Clone();
  struct Find : LocationVisitor {
    void Visit(LdmLocation& location) override { found = &location; }
    LdmLocation* found = nullptr;
  } find;
  // The copy keeps the portion ids, so the volume is found under the same one.
  clone->GetPortions().at(volume.portion).GetLocation().Accept(find);
  ASSERT_NE(find.found, nullptr);
  Bytes read(data.size());
  ASSERT_TRUE(Succeeded(find.found->GetSimpleDisk()->Read(0, read)));
  EXPECT_EQ(read, held);
  // The copy's first write stores the mark where the disks now take it.
  ASSERT_TRUE(Succeeded(find.found->GetSimpleDisk()->Write(0, data)));
  const std::string shown =
      support::OutputOf(LdmTool({"show", "volume", kGroupGuid, missed.volume}));
  EXPECT_NE(shown.find("\"size\" : " + std::to_string(volume.size)), std::string::npos) << shown;
  // The state now comes from the disks, which shows that the copy's write stored the mark. The
  // copy is still alive but takes no part in the scan.
  Process();
  EXPECT_EQ(Named(missed.volume).state, Ldm::LdmVolState::FailedRedundancy);
  EXPECT_EQ(ReadVolume(Named(missed.volume)), data);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, LdmClonedMiss,
    testing::Values(ClonedMiss{&kMissedWrites[0], true}, ClonedMiss{&kMissedWrites[2], true},
                    ClonedMiss{&kMissedWrites[0], false}, ClonedMiss{&kMissedWrites[2], false}),
    [](const auto& info) {
      return std::string(info.param.piece->name) + (info.param.stored ? "Stored" : "NotStored");
    });

TEST_F(LdmRequests, CommitsWithoutARescanRaiseTheSequenceAndLeaveNoOldRecords) {
  Generate();
  Process();
  auto sequence = [&] {
    // Reads the header in sector 6 of the first disk directly. The number there has 8 bytes with
    // the most significant first, so each step shifts the value by 8 bits and adds a byte.
    const Bytes head = ReadDisk(ObjectId(100), 6, 1);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | head[0x18 + i];
    return value;
  };
  const uint64_t first = sequence();
  // The new volume's records take blocks past the highest one read; deleting it must empty them.
  Create(LdmVolType::Spanned, 1000, {Op(0, 500), Op(1, 500)});
  // One commit raises the number by exactly one. Copies are told new from old by it, as with a
  // stalled disk, so a commit that kept the number could not be recognised as the newer one.
  EXPECT_EQ(sequence(), first + 1);
  NamedVars::VarContainer request = Real();
  request.Set(keys::PortionID, Named("Volume3").portion);
  ASSERT_TRUE(Succeeded(ldm_->DeletePortion(request)));
  EXPECT_EQ(sequence(), first + 2);
  // The rescan would find records left in the emptied blocks and bring the deleted volume back.
  ExpectConsistent();
  EXPECT_EQ(Volumes().size(), 5u);
}

// A mirror whose copy fails is not made: the change rolls back, the volume stays as it was and
// still reads, and nothing of the database is written.
TEST(LdmDataSync, AFailedCopyRollsTheMirrorBack) {
  MemoryGroup group(GenerateImages());
  const uint64_t private_start = group.devices[2]->bytes.size() / 512 - 2048;
  // Fails the writes of the copy on the new plex's disk and lets those to its private region
  // through. An unchanged database is thus the driver's doing and not that of the fault.
  group.fails = [&](size_t disk, IoCode code, uint64_t first, uint64_t) {
    return disk == 2 && code == IoCode::kWrite && first < private_start;
  };
  // A failed copy is raised from ChangePortion as an error; the assignment to std::ignore only
  // discards a result that is not expected to come.
  EXPECT_THROW(std::ignore = group.ldm.ChangePortion(group.AddMirrorOnDisk2("Volume1", true)),
               Common::Error);
  const Ldm::LdmVolumeEntry& entry = group.Entry("Volume1");
  EXPECT_EQ(entry.VolType, LdmVolType::SimpleRestricted);
  // One plex is left: the record of the new one was taken out by the rollback.
  EXPECT_EQ(group.ldm.GetComputer().Groups.front()->Children(*entry.Record).size(), 1u);
  for (const auto& [id, portion] : group.ldm.GetPortions()) {
    struct Find : LocationVisitor {
      void Visit(LdmLocation& location) override { found = &location; }
      LdmLocation* found = nullptr;
    } find;
    portion.GetLocation().Accept(find);
    if (id != entry.Record->ObjectId) continue;
    Bytes data(2048 * 512);
    ASSERT_TRUE(Succeeded(find.found->GetSimpleDisk()->Read(0, data)));
    EXPECT_EQ(data, Pattern(1, 2048));
  }
  group.fails = nullptr;
  // The flag is sticky and is set for failed attempts too, so the copy above has left it true.
  group.wrote = false;
  // A request that is not written leaves the new plex stale, so that nothing reads it.
  ASSERT_TRUE(Succeeded(group.ldm.ChangePortion(group.AddMirrorOnDisk2("Volume1", false))));
  EXPECT_FALSE(group.wrote);
  EXPECT_EQ(group.Entry("Volume1").VolType, LdmVolType::Mirrored);
  // The plex exists in the model but holds no copy yet, so the volume is a mirror without
  // redundancy.
  EXPECT_EQ(group.Entry("Volume1").VolState, Ldm::LdmVolState::FailedRedundancy);
}

// Taking a disk out of the volumes that use it leaves a RAID-5 volume with its last column empty:
// the columns before it keep their places and the volume still reads, now and after a rescan.
// Whichever column goes, the others keep their places.
TEST(LdmRemoveCleanup, KeepsARaid5VolumeWithAnEmptyColumn) {
  const std::vector<Bytes> images = GenerateImages();
  // The column taken out is the first, the second or the third, on a group made anew each time,
  // since the position must not matter.
  for (const ObjectId removed : {ObjectId(100), ObjectId(101), ObjectId(102)}) {
    SCOPED_TRACE(static_cast<uint32_t>(removed));
    MemoryGroup group(images);
    PortionMap raw, portions;
    for (const auto& [id, portion] : group.raw) {
      GetRawLocationVisitor visitor;
      portion.GetLocation().Accept(visitor);
      if (visitor.disk == removed) raw.emplace(id, portion);
    }
    const ObjectId raid = group.Entry("Raid5").Record->ObjectId;
    // The request gets the volumes that use the disk; here that is the RAID-5 volume alone.
    portions.emplace(raid, group.ldm.GetPortions().at(raid));
    NamedVars::VarContainer request;
    // Asks to take the disk's pieces out of the volumes. Without this key a disk that still has
    // volumes is refused, as the refusal table shows.
    request.Set(keys::RemoveCleanup, true);
    request.Set(keys::RealOperation, true);
    PSDriverFactory factory(ObjectId(1), ObjectId(2));
    ASSERT_TRUE(Succeeded(group.ldm.Remove(factory, raw, portions, request)));
    auto read = [](PSLdmDriver& ldm, ObjectId id) {
      struct Find : LocationVisitor {
        void Visit(LdmLocation& location) override { found = &location; }
        LdmLocation* found = nullptr;
      } find;
      ldm.GetPortions().at(id).GetLocation().Accept(find);
      Bytes data(2048 * 512);
      EXPECT_TRUE(Succeeded(find.found->GetSimpleDisk()->Read(0, data)));
      return data;
    };
    EXPECT_EQ(group.Entry("Raid5").VolState, Ldm::LdmVolState::FailedRedundancy);
    // The lost column is rebuilt from the other two on each read. Had they moved up to fill the
    // gap, data and parity would be mixed up.
    EXPECT_EQ(read(group.ldm, raid), Pattern(5, 2048));
    // The other disks' database no longer holds the column.
    PSMbrDriver mbr;
    PSLdmDriver again;
    ASSERT_TRUE(Succeeded(mbr.ProcessLayers(group.raw, group.raw)));
    // Reads the group from the devices with new drivers, so the state below comes from the
    // committed records.
    ASSERT_TRUE(Succeeded(again.ProcessLayers(group.raw, mbr.GetPortions())));
    for (const auto& entry : again.GetComputer().Volumes) {
      if (entry.Name != "Raid5") continue;
      EXPECT_EQ(entry.VolState, Ldm::LdmVolState::FailedRedundancy);
      EXPECT_EQ(read(again, entry.Record->ObjectId), Pattern(5, 2048));
    }
  }
}

// `request` must fail with `code` and leave the group as it was.
struct Refusal {
  const char* name;
  uint32_t code;
  std::function<ErrorRef(MemoryGroup&)> request;
};

// The code of a request's failure, returned or raised.
template <typename Request>
uint32_t CodeOf(Request&& request) {
  // The driver returns some failures and raises others. Both ways end in the same code, so the
  // table need not say which one applies.
  try {
    return request().Code();
  } catch (const Common::Error& error) {
    return error.Code();
  }
}

NamedVars::VarContainer RealChange(MemoryGroup& group, const std::string& volume) {
  NamedVars::VarContainer request;
  request.Set(keys::RealOperation, true);
  // Both keys are set for the same reason as in LdmRequests::Change.
  request.Set(keys::portion, group.Entry(volume).Record->ObjectId);
  request.Set(keys::PortionID, group.Entry(volume).Record->ObjectId);
  return request;
}

ErrorRef Grow(MemoryGroup& group, const std::string& volume, uint64_t size,
              std::vector<LdmOpRequest> disks) {
  NamedVars::VarContainer request = RealChange(group, volume);
  request.Set(keys::VolumeSize, size);
  request.Set(keys::OpRequest, std::move(disks));
  // Growth has to keep the volume's type, which makes some of the cases below impossible to
  // satisfy.
  request.Set(keys::ModifyVolumeType, false);
  return group.ldm.ChangePortion(request);
}

// Requests that must fail before anything changes: nothing is written and the volumes stay.
TEST(LdmRequestChecks, RefuseBeforeAnythingChanges) {
  const std::vector<Bytes> images = GenerateImages();
  const std::vector<Refusal> refusals = {
      {"add and remove a mirror at once", 0x100FA4,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request = RealChange(g, "Volume4");
         request.Set(keys::AddMirror, true);
         // The two wishes exclude each other, and the request is refused before a disk or a plex
         // is looked for.
         request.Set(keys::RemoveMirror, true);
         return g.ldm.ChangePortion(request);
       }},
      {"a size of 0", 0x100FA4,
       [](MemoryGroup& g) { return g.ldm.ChangePortion(RealChange(g, "Volume1")); }},
      {"delete a disk's free space", 0x101B5E,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request;
         for (const auto& [id, portion] : g.ldm.GetPortions()) {
           // Takes the last reserved portion found; which disk's free space it is makes no
           // difference.
           if (portion.IsReserved()) request.Set(keys::PortionID, id);
         }
         return g.ldm.DeletePortion(request);
       }},
      {"RAID-5 on two disks", 0x100FA2,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request;
         request.Set(keys::RealOperation, true);
         request.Set(keys::VolumeType, LdmVolType::Raid5);
         request.Set(keys::VolumeSize, uint64_t{100});
         request.Set(keys::OpRequest,
                     std::vector<LdmOpRequest>{{ObjectId(100), 0, 0}, {ObjectId(101), 0, 0}});
         return g.ldm.CreatePortion(request).error;
       }},
      {"a disk the database does not know", 0x101B5C,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request;
         request.Set(keys::VolumeType, LdmVolType::Simple);
         request.Set(keys::VolumeSize, uint64_t{100});
         // No disk of the model has this id, so the search for its record fails.
         request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(999), 0, 0}});
         return g.ldm.CreatePortion(request).error;
       }},
      {"a simple volume larger than the disk's free space", 0x100FA3,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request;
         request.Set(keys::RealOperation, true);
         request.Set(keys::VolumeType, LdmVolType::Simple);
         // 2^20 sectors are 512 MiB, far more than a generated disk has.
         request.Set(keys::VolumeSize, uint64_t{1} << 20);
         request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(100), 0, 0}});
         return g.ldm.CreatePortion(request).error;
       }},
      {"a striped growth without one of its column disks", 0x100FA4,
       [](MemoryGroup& g) {
         // The striped volume has one column on disk 100 and one on 101. A growth must name
         // exactly these: one too few fails here, one too many in the next case.
         return Grow(g, "Stripe3", 3000, {{ObjectId(100), 0, 0}});
       }},
      {"a striped growth onto a disk it does not use", 0x100FA4,
       [](MemoryGroup& g) {
         return Grow(g, "Stripe3", 3000,
                     {{ObjectId(100), 0, 0}, {ObjectId(101), 0, 0}, {ObjectId(102), 0, 0}});
       }},
      {"a mirror growth whose second plex gets too little", 0x100FA3,
       [](MemoryGroup& g) {
         // Plex 1 gets the 952 sectors it needs, plex 2 only 100.
         return Grow(g, "Volume4", 3000, {{ObjectId(100), 952, 1}, {ObjectId(101), 100, 2}});
       }},
      {"a simple volume that cannot grow in place", 0x100FA3,
       [](MemoryGroup& g) {
         // Differs from the accepted growth of Volume1 in the request table by not allowing a
         // change of type.
         return Grow(g, "Volume1", 3000, {{ObjectId(100), 0, 0}});
       }},
      {"a mirror added onto a disk of the volume", 0x100FAB,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request = RealChange(g, "Volume4");
         request.Set(keys::AddMirror, true);
         // Two plexes on one disk would be lost together, so the disk of an existing plex is
         // refused.
         request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(100), 2048, 0}});
         return g.ldm.ChangePortion(request);
       }},
      {"a mirror added to a RAID-5 volume", 0x100FA2,
       [](MemoryGroup& g) {
         NamedVars::VarContainer request = RealChange(g, "Raid5");
         request.Set(keys::AddMirror, true);
         request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(100), 2048, 0}});
         return g.ldm.ChangePortion(request);
       }},
      {"a disk with volumes converted to basic", 0x100FA6,
       [](MemoryGroup& g) {
         PortionMap raw, portions;
         for (const auto& [id, portion] : g.raw) {
           GetRawLocationVisitor visitor;
           portion.GetLocation().Accept(visitor);
           if (visitor.disk == ObjectId(102)) raw.emplace(id, portion);
         }
         const ObjectId raid = g.Entry("Raid5").Record->ObjectId;
         portions.emplace(raid, g.ldm.GetPortions().at(raid));
         PSDriverFactory factory(ObjectId(1), ObjectId(2));
         NamedVars::VarContainer request;
         // Leaves out RemoveCleanup, so the volume on the disk makes the request fail.
         request.Set(keys::RealOperation, true);
         return g.ldm.Remove(factory, raw, portions, request);
       }},
  };
  for (const Refusal& refusal : refusals) {
    MemoryGroup group(images);
    EXPECT_EQ(CodeOf([&] { return refusal.request(group); }), refusal.code) << refusal.name;
    // Also catches a write that was attempted and failed, since the flag is set for attempts.
    EXPECT_FALSE(group.wrote) << refusal.name;
    // Types and sizes as generated. They are compared in memory, where a refused request could
    // leave a half-made change although nothing was written.
    const std::map<std::string, std::pair<LdmVolType, uint64_t>> volumes = {
        {"Volume1", {LdmVolType::SimpleRestricted, 2048}},
        {"Volume2", {LdmVolType::Spanned, 2048}},
        {"Stripe3", {LdmVolType::Striped, 2048}},
        {"Volume4", {LdmVolType::Mirrored, 2048}},
        {"Raid5", {LdmVolType::Raid5, 2048}}};
    ASSERT_EQ(group.ldm.GetComputer().Volumes.size(), volumes.size()) << refusal.name;
    for (const auto& [name, shape] : volumes) {
      EXPECT_EQ(group.Entry(name).VolType, shape.first) << refusal.name << " " << name;
      EXPECT_EQ(group.Entry(name).VolSize, shape.second) << refusal.name << " " << name;
    }
  }
}

// A copy of the driver owns a database of its own: what the source changes afterwards stays out
// of it, and its own requests are written.
// A mirror gives up a stale plex, but never the only healthy one: the others lack what it took.
TEST(LdmRemoveMirror, KeepsTheOnlyHealthyPlex) {
  MemoryGroup group(GenerateImages());
  Ldm::LdmDiskGroup& g = group.Group();
  Ldm::LdmRecord& volume = *group.Entry("Volume4").Record;
  Ldm::LdmRecord& healthy = *Ldm::FindPlexByIndex(g, volume, 1);
  Ldm::LdmRecord& stale = *Ldm::FindPlexByIndex(g, volume, 2);
  // Sets the mark directly on the record, as a missed write would leave it.
  stale.Plex.PlxFlags |= Ldm::kPlxFlagStale;
  const size_t records = g.Records.size();
  // The flag that brings stalled disks back does not lift the rule: the plex asked for is the one
  // that has the current data.
  const ErrorRef refused = Ldm::RemoveMirror(g, volume, healthy, Ldm::kReactivateStalled);
  EXPECT_EQ(refused.Code(), 0x100FB2u);
  EXPECT_EQ(refused.GetText().ToUtf8(), "The only healthy plex of the volume cannot be removed");
  EXPECT_EQ(g.Records.size(), records);
  ASSERT_TRUE(Succeeded(Ldm::RemoveMirror(g, volume, stale)));
  // One plex remains, and it is the very record from before, not a copy of it.
  EXPECT_EQ(g.Children(volume), std::vector<Ldm::LdmRecord*>{&healthy});
  EXPECT_EQ(group.Entry("Volume4").VolState, Ldm::LdmVolState::Healthy);
}

TEST(LdmClone, CopiesTheDatabaseDeeply) {
  MemoryGroup group(GenerateImages());
  std::unique_ptr<PSDriver> made = group.ldm.Clone();
  auto& copy = static_cast<PSLdmDriver&>(*made);
  NamedVars::VarContainer erase;
  // Without the real operation the deletion stays in the source's memory, so the disks keep all
  // five volumes for the last check.
  erase.Set(keys::PortionID, group.Entry("Raid5").Record->ObjectId);
  ASSERT_TRUE(Succeeded(group.ldm.DeletePortion(erase)));
  EXPECT_EQ(group.ldm.GetComputer().Volumes.size(), 4u);
  ASSERT_EQ(copy.GetComputer().Volumes.size(), 5u);
  for (const auto& entry : copy.GetComputer().Volumes) {
    struct Find : LocationVisitor {
      void Visit(LdmLocation& location) override { found = &location; }
      LdmLocation* found = nullptr;
    } find;
    // The copy has to have locations and devices of its own. Reading Raid5 shows this best, since
    // the source no longer has that volume.
    copy.GetPortions().at(entry.Record->ObjectId).GetLocation().Accept(find);
    Bytes data(entry.VolSize * 512);
    ASSERT_TRUE(Succeeded(find.found->GetSimpleDisk()->Read(0, data))) << entry.Name;
    EXPECT_EQ(data, Pattern(static_cast<uint32_t>(entry.Name.back() - '0'), entry.VolSize))
        << entry.Name;
  }
  NamedVars::VarContainer request;
  request.Set(keys::RealOperation, true);
  request.Set(keys::VolumeType, LdmVolType::Simple);
  request.Set(keys::VolumeSize, uint64_t{500});
  request.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(101), 0, 0}});
  ASSERT_TRUE(Succeeded(copy.CreatePortion(request).error));
  PSMbrDriver mbr;
  PSLdmDriver again;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(group.raw, group.raw)));
  ASSERT_TRUE(Succeeded(again.ProcessLayers(group.raw, mbr.GetPortions())));
  // The five volumes and the copy's new one. The source's deletion was never written, and the
  // copy's commit did not carry it along.
  EXPECT_EQ(again.GetComputer().Volumes.size(), 6u);
}

// An operation asked to bring the stalled disks back first, on a group whose second disk is
// stalled: `refused` is the code it gives without the flag (0: it is accepted then too).
struct StalledCase {
  const char* name;
  uint32_t refused;
  std::function<ErrorRef(LdmRequests&, Ldm::LdmDiskGroup&, Ldm::DataSync&, uint32_t flags)> run;
};

class LdmReactivateFirst : public LdmRequests, public testing::WithParamInterface<StalledCase> {
 public:
  // Gives the record that the volume operations take, straight from the current driver; a rescan
  // makes it invalid.
  Ldm::LdmRecord& VolumeRecord(const std::string& name) {
    for (const auto& entry : ldm_->GetComputer().Volumes) {
      if (entry.Name == name) return *entry.Record;
    }
    throw std::runtime_error("no volume " + name);
  }
  // Finds the disk by its id and not by its place in the group's list.
  static Ldm::LdmDisk& Disk(const Ldm::LdmDiskGroup& group, int index) {
    for (Ldm::LdmDisk* disk : group.Disks) {
      if (disk->id == ObjectId(100 + index)) return *disk;
    }
    throw std::runtime_error("no disk");
  }
  using LdmRequests::devices_;
};

TEST_P(LdmReactivateFirst, BringsTheStalledDisksBackAndMarksWhatTheyHold) {
  Generate({"--stalled", "1"});
  Process();
  Ldm::LdmDiskGroup& group = *ldm_->GetComputer().Groups.front();
  Ldm::VolumeDisks disks;
  // DeviceSync copies data through these devices when an operation has to fill a plex or rebuild a
  // column.
  for (size_t i = 0; i < kDisks; ++i) disks.emplace(ObjectId(100 + i), devices_[i].get());
  Ldm::DeviceSync sync(disks);
  ASSERT_EQ(Disk(group, 1).Type, Ldm::DiskType::DynamicStalled);
  // The first run is made without the flag. It must leave the disk stalled, so that the second run
  // on the same group starts from the same state. Cases with the code 0 skip it, as they would
  // succeed and change the group.
  if (GetParam().refused != 0) {
    const ErrorRef error = GetParam().run(*this, group, sync, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error.Code(), GetParam().refused);
    EXPECT_EQ(Disk(group, 1).Type, Ldm::DiskType::DynamicStalled);
  }
  ASSERT_TRUE(Succeeded(GetParam().run(*this, group, sync, Ldm::kReactivateStalled)));
  EXPECT_EQ(Disk(group, 1).Type, Ldm::DiskType::Dynamic);
  // What the disk held of redundant volumes is stale until the volume is reactivated; a replaced
  // column is rebuilt by the operation itself.
  const bool rebuilt = std::string(GetParam().name) == "ReplaceColumn";
  // Records refer to a disk by this number and not by its object id.
  const uint64_t rid = Disk(group, 1).DiskRID;
  for (const auto& record : group.Records) {
    if (record->Type != Ldm::RecordType::kSubdisk || record->Subdisk.DiskRID != rid) continue;
    const Ldm::LdmRecord& plex = *record->ParentRecord;
    const std::string volume(plex.ParentRecord->Name.view());
    // The mark of a mirror sits on the plex, two levels above the disk: subdisk, plex, volume. The
    // plex may be gone or belong to another volume after the operation, and then nothing is
    // checked here.
    if (volume == "Volume4") {
      EXPECT_TRUE(plex.Plex.PlxFlags & 0x2);
    }
    // In a RAID-5 volume the plex is shared by all the columns, so the mark sits on the one
    // subdisk that is out of date.
    if (volume == "Raid5" && !rebuilt) {
      EXPECT_TRUE(record->Subdisk.SdFlags & 0x8);
    }
  }
  // The operations change records in memory; this commits them, so that the rescan below has
  // something to compare.
  ASSERT_TRUE(Succeeded(Ldm::FlushGroup(group)));
  std::map<std::string, std::pair<uint64_t, LdmVolType>> kept;
  for (const auto& entry : ldm_->GetComputer().Volumes)
    kept[entry.Name] = {entry.VolSize, entry.VolType};
  Process();
  std::map<std::string, std::pair<uint64_t, LdmVolType>> read;
  for (const auto& entry : ldm_->GetComputer().Volumes)
    read[entry.Name] = {entry.VolSize, entry.VolType};
  EXPECT_EQ(read, kept);
  EXPECT_EQ(Disk(*ldm_->GetComputer().Groups.front(), 1).Type, Ldm::DiskType::Dynamic);
  ExpectConsistent();
}

// Walks from the volume to its plexes and from those to their subdisks. A plex counts as lying on
// the disk if one of its pieces does.
Ldm::LdmRecord& PlexOn(Ldm::LdmDiskGroup& group, Ldm::LdmRecord& volume, uint64_t disk_rid) {
  for (Ldm::LdmRecord* plex : group.Children(volume)) {
    for (Ldm::LdmRecord* subdisk : group.Children(*plex)) {
      if (subdisk->Subdisk.DiskRID == disk_rid) return *plex;
    }
  }
  throw std::runtime_error("no plex on the disk");
}

const StalledCase kStalledCases[] = {
    {"Shrink", 0,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync&, uint32_t flags) {
       // The table is typed for the base fixture. The cast holds because these cases are run from
       // LdmReactivateFirst alone.
       auto& self = static_cast<LdmReactivateFirst&>(t);
       return Ldm::ShrinkVolume(g, self.VolumeRecord("Volume2"), 1500, flags);
     }},
    {"Delete", 0,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync&, uint32_t flags) {
       auto& self = static_cast<LdmReactivateFirst&>(t);
       Ldm::DeleteVolume(g, self.VolumeRecord("Stripe3"), flags);
       // An empty error stands for success, since the deletion reports none here.
       return ErrorRef{};
     }},
    {"AddMirror", 0x100FB5,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync& sync, uint32_t flags) {
       auto& self = static_cast<LdmReactivateFirst&>(t);
       // Asks for the new plex on the stalled disk itself, which is refused until the disk has
       // been brought back.
       const Ldm::LdmSpaceRequest entry{self.Disk(g, 1).DiskRID, 2048, 0};
       return Ldm::AddMirror(g, self.VolumeRecord("Volume1"), {&entry, 1}, &sync, flags);
     }},
    {"RemoveMirror", 0,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync&, uint32_t flags) {
       auto& self = static_cast<LdmReactivateFirst&>(t);
       Ldm::LdmRecord& volume = self.VolumeRecord("Volume4");
       // Takes away the plex on the stalled disk and keeps the one on disk 0.
       return Ldm::RemoveMirror(g, volume, PlexOn(g, volume, self.Disk(g, 1).DiskRID), flags);
     }},
    {"BreakMirror", 0,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync&, uint32_t flags) {
       auto& self = static_cast<LdmReactivateFirst&>(t);
       Ldm::LdmRecord& volume = self.VolumeRecord("Volume4");
       ObjectId made{};
       // Breaks off the plex on disk 0, so the volume keeps its name with the plex on the disk
       // that was stalled.
       return Ldm::BreakMirror(g, volume, PlexOn(g, volume, self.Disk(g, 0).DiskRID), &made, flags);
     }},
    {"ReplaceColumn", 0x100FB6,
     [](LdmRequests& t, Ldm::LdmDiskGroup& g, Ldm::DataSync& sync, uint32_t flags) {
       auto& self = static_cast<LdmReactivateFirst&>(t);
       // The column goes back to its own disk, the stalled one, and is rebuilt there by `sync`.
       // Columns count from 0, so 1 is the one on disk 1.
       return Ldm::ReplaceRAID5Column(g, self.VolumeRecord("Raid5"), 1, self.Disk(g, 1).DiskRID,
                                      &sync, flags);
     }},
};

INSTANTIATE_TEST_SUITE_P(Operations, LdmReactivateFirst, testing::ValuesIn(kStalledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The driver's requests and a volume's transfers are timed at the places a profile report names.
TEST(LdmProfile, TimesTheRequestsAtTheirPlaces) {
  // The collectors are shared by the whole process, and other tests of the same run have left
  // entries in them.
  Profile::GetStandardCollector().Reset();
  Profile::GetHistogramCollector().Reset();
  MemoryGroup group(GenerateImages());
  NamedVars::VarContainer create;
  create.Set(keys::VolumeType, LdmVolType::Simple);
  create.Set(keys::VolumeSize, uint64_t{500});
  create.Set(keys::OpRequest, std::vector<LdmOpRequest>{{ObjectId(101), 0, 0}});
  const IdResult made = group.ldm.CreatePortion(create);
  ASSERT_TRUE(Succeeded(made.error));
  NamedVars::VarContainer change;
  change.Set(keys::portion, group.Entry("Volume1").Record->ObjectId);
  // Smaller than the 2048 sectors of Volume1, so this is a shrink and needs no disks.
  change.Set(keys::VolumeSize, uint64_t{1000});
  ASSERT_TRUE(Succeeded(group.ldm.ChangePortion(change)));
  struct Find : LocationVisitor {
    void Visit(LdmLocation& location) override { found = &location; }
    LdmLocation* found = nullptr;
  } find;
  group.ldm.GetPortions().at(group.Entry("Raid5").Record->ObjectId).GetLocation().Accept(find);
  // Eight sectors; the histogram is searched for this number below.
  Bytes data(8 * 512);
  ASSERT_TRUE(Succeeded(find.found->GetSimpleDisk()->Read(0, data)));
  NamedVars::VarContainer erase;
  erase.Set(keys::PortionID, made.id);
  ASSERT_TRUE(Succeeded(group.ldm.DeletePortion(erase)));
  ASSERT_TRUE(Succeeded(group.ldm.Commit()));
  std::set<std::pair<std::string, int>> places;
  for (const auto& entry : Profile::GetStandardCollector().entries()) {
    const std::string file = entry.key.file;
    // Places of other layers, such as the MBR scan, are left out.
    if (file.starts_with("disks/ldm/")) places.insert({entry.function, entry.key.line});
  }
  // The numbers are part of what the profile reports and are compared as they stand. The sets must
  // be equal, so one place more fails as well as one less.
  const std::set<std::pair<std::string, int>> expected = {
      {"ProcessDisks", 1401}, {"CreatePortion", 183}, {"ChangePortion", 635},
      {"DeletePortion", 474}, {"Commit", 2181},       {"IoOp", 364}};
  EXPECT_EQ(places, expected);
  bool counted = false;
  for (const auto& entry : Profile::GetHistogramCollector().entries()) {
    // Each transfer is counted by its length in sectors, and the read above asked for 8.
    counted |= entry.key.place.line == 365 && entry.key.value == 8;
  }
  EXPECT_TRUE(counted);
}

// Failures name their source area in the high half of their location and their site in the low
// half: two refusals of the volume operations differ, and the driver's own failures have theirs.
TEST(LdmErrorPlaces, TagEachFailureWithItsAreaAndSite) {
  MemoryGroup group(GenerateImages());
  Ldm::LdmDiskGroup& dg = *group.ldm.GetComputer().Groups.front();
  Ldm::LdmRecord& simple = *group.Entry("Volume1").Record;
  // A shrink to 4096 sectors is refused because the volume has 2048.
  const ErrorRef shrink = Ldm::ShrinkVolume(dg, simple, 4096);
  ASSERT_TRUE(shrink);
  // A disk number that no record has.
  const Ldm::LdmSpaceRequest far{0xDEAD, 100, 0};
  const ErrorRef add = Ldm::AddMirror(dg, simple, {&far, 1}, nullptr);
  ASSERT_TRUE(add);
  // The shift keeps the high 32 bits: 0xC3EEF66B00000012 would give 0xC3EEF66B. Both refusals come
  // from one area, and their sites make the whole values differ.
  EXPECT_EQ(shrink.Location() >> 32, 0xC3EEF66Bu);
  EXPECT_EQ(add.Location() >> 32, 0xC3EEF66Bu);
  EXPECT_NE(shrink.Location(), add.Location());
  NamedVars::VarContainer request;
  // No portion has this id, so the driver refuses the request itself before it reaches the volume
  // operations.
  request.Set(keys::portion, ObjectId(0x7777));
  const ErrorRef unknown = group.ldm.ChangePortion(request);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown.Location() >> 32, 0x59C18E89u);
}

// A disk of the group whose Disk record is gone gets no piece: the change rolls back with the code
// of its operation.
TEST(LdmPieces, AMissingDiskRecordFailsWithTheOperationsCode) {
  struct Case {
    const char* name;
    uint32_t code;
    std::function<ErrorRef(MemoryGroup&, uint64_t rid)> run;
  };
  const std::vector<Case> cases = {
      {"create", 0x101B5C,
       [](MemoryGroup& g, uint64_t rid) {
         const Ldm::LdmSpaceRequest list[] = {{rid, 0, 0}};
         return Ldm::CreateVolume(g.Group(), LdmVolType::Simple, 100, 128, list, 7, nullptr, 0,
                                  nullptr);
       }},
      {"add mirror", 0x100FA4,
       [](MemoryGroup& g, uint64_t rid) {
         const Ldm::LdmSpaceRequest list[] = {{rid, 2048, 0}};
         return Ldm::AddMirror(g.Group(), *g.Entry("Volume1").Record, list, nullptr);
       }},
  };
  const std::vector<Bytes> images = GenerateImages();
  for (const Case& c : cases) {
    MemoryGroup group(images);
    Ldm::LdmDiskGroup& g = group.Group();
    // The number is read while the record still exists. Afterwards the disk object stays in the
    // group with a number that leads to no record.
    const uint64_t rid = Ldm::FindLdmDisk(*g.Computer, ObjectId(102))->DiskRID;
    (void)Ldm::RemoveRecord(g, *g.FindRecordByRid(rid, Ldm::RecordType::kDisk));
    // Counted after the removal, so that the comparison at the end shows only what the failed
    // operation left behind.
    const size_t records = g.Records.size();
    const ErrorRef error = c.run(group, rid);
    EXPECT_EQ(error.Code(), c.code) << c.name;
    EXPECT_EQ(error.GetText().ToUtf8(), "No such disk in LDM database") << c.name;
    EXPECT_EQ(g.Records.size(), records) << c.name;
  }
}

// Growth that runs out of free extents on its disk says so in its own words and changes nothing.
TEST(LdmGrowth, ASpannedVolumeWithoutAFreeExtentSaysSo) {
  MemoryGroup group(GenerateImages());
  Ldm::LdmDiskGroup& g = group.Group();
  Ldm::LdmDisk* disk = Ldm::FindLdmDisk(*g.Computer, ObjectId(102));
  ASSERT_NE(disk, nullptr);
  // Two partitions over the same sectors count their space twice, but one piece takes both.
  disk->PartitionalArea = {{63 + 4000, 100}, {63 + 4000, 100}};
  Ldm::LdmRecord& volume = *group.Entry("Volume2").Record;
  // The growth asks for 150 sectors. By the count 200 are free, so it is begun; the first piece
  // takes 100, and for the other 50 nothing is left. The failure thus comes in the middle of the
  // change and needs the rollback.
  const Ldm::LdmSpaceRequest list[] = {{disk->DiskRID, 0, 0}};
  const size_t records = g.Records.size();
  const ErrorRef error =
      Ldm::GrowVolume(g, volume, volume.Volume.VolSize + 150, list, false, 0, nullptr);
  EXPECT_EQ(error.Code(), 0x100FB0u);
  EXPECT_EQ(error.GetText().ToUtf8(), "Free space not found");
  EXPECT_EQ(g.Records.size(), records);
  // The rollback put copies in place of the records it restored; the entry names the copy.
  EXPECT_EQ(group.Entry("Volume2").Record->Volume.VolSize, 2048u);
}

// A new volume on the wrong number of disks is refused before anything is made, each kind in
// its own words and from a place of its own.
TEST(LdmCreation, RefusesTheWrongNumberOfDisks) {
  struct Case {
    LdmVolType type;
    size_t disks;
    const char* text;
  };
  const std::vector<Case> cases = {
      {LdmVolType::Simple, 0,
       "Too many disks for SIMPLE volume creation (strongly required 1 disk)"},
      {LdmVolType::SimpleRestricted, 2,
       "Too many disks for SIMPLE volume creation (strongly required 1 disk)"},
      {LdmVolType::Spanned, 1, "Spanned volume require at least 2 disks"},
      {LdmVolType::Striped, 1, "Stripe volume require at least 2 disks"},
      {LdmVolType::Mirrored, 1, "Mirrored volume require at least 2 disks"},
      {LdmVolType::Raid5, 2, "RAID-5 volume require at least 3 disks"},
      {LdmVolType::StripeSetWithParity, 2, "RAID-5 volume require at least 3 disks"},
      {LdmVolType::Raid01, 2, "RAID0+1 volume require at least 4 disks"},
      {LdmVolType::Raid01, 5, "RAID0+1 volume require even number of disks"},
      {LdmVolType::Unknown, 1, "Unknown volume type parameter"},
      {static_cast<LdmVolType>(9), 1, "Unknown volume type parameter"},
  };
  MemoryGroup group(GenerateImages());
  Ldm::LdmDiskGroup& g = group.Group();
  const size_t records = g.Records.size();
  std::map<std::string, std::set<uint64_t>> places;
  for (const Case& c : cases) {
    // The entries are empty and name no disk, which is enough because the number of them is
    // checked before any of them is used.
    const std::vector<Ldm::LdmSpaceRequest> list(c.disks);
    const ErrorRef error = Ldm::CreateVolume(g, c.type, 1000, 128, list, 7, nullptr, 0, nullptr);
    EXPECT_EQ(error.Code(), 0x100FA2u) << c.text;
    EXPECT_EQ(error.GetText().ToUtf8(), c.text);
    // Collects the places under each wording. Some wordings come up twice, for example the simple
    // volume's with 0 and with 2 disks.
    places[c.text].insert(error.Location());
  }
  EXPECT_EQ(g.Records.size(), records);
  std::set<uint64_t> all;
  for (const auto& [text, at] : places) {
    // The same wording has to come from one place, whatever number of disks led to it.
    EXPECT_EQ(at.size(), 1u) << text;
    all.insert(at.begin(), at.end());
  }
  // If two wordings shared a place, this set would be smaller than the number of wordings.
  EXPECT_EQ(all.size(), places.size());
}

// A new member's private region ends one sector before the last sector of a track at or below the
// disk's sector count: on a disk one sector short of a whole track, at the disk's last sector.
TEST(LdmDatabaseStart, EndsTheRegionBeforeTheLastTrackEnd) {
  // The cases stand for 18900, 18930 and 18962 sectors. The first two end their last whole track
  // at 18900 and give 18900 - 1 - 2048 = 16851. The third is one short of 18963, and 18962 - 2048
  // = 16914 puts the region's end at the disk's own.
  constexpr uint64_t kTrack = 63, kTracks = 300;
  const std::pair<uint64_t, uint64_t> cases[] = {
      {kTrack * kTracks, kTrack * kTracks - 1 - 2048},
      {kTrack * kTracks + 30, kTrack * kTracks - 1 - 2048},
      {kTrack * kTracks + kTrack - 1, kTrack * kTracks + kTrack - 1 - 2048},
  };
  for (const auto& [sectors, start] : cases) {
    // The content does not matter; the start is computed from the disk's sector count, which the
    // device supplies.
    support::MemoryDisk device(Bytes(sectors * 512));
    Ldm::LdmDisk disk;
    disk.device = &device;
    EXPECT_EQ(Ldm::GetDatabaseStart(disk), start) << sectors;
  }
}

}  // namespace
}  // namespace Fdisk
