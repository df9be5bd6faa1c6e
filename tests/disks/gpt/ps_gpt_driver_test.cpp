#include "disks/gpt/ps_gpt_driver.h"

#include <gtest/gtest.h>

#include <functional>

#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/disk.h"
#include "disks/model/location_visitors.h"
#include "disks/model/scheme_constants.h"
#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/gpt_tools.h"
#include "support/scratch.h"
#include "support/test_disk.h"
#include "support/write_cuts.h"

namespace Fdisk {
namespace {

using support::FailedWith;
using support::Path;
using support::Succeeded;

constexpr ObjectId kRawDriver{0x7FFFFFFF};

class ModelDisk : public Disk {
 public:
  explicit ModelDisk(SimpleDisk& device) : device_(&device) {}
  void Accept(DiskVisitor& /*visitor*/) override {}
  SimpleDisk* GetSimpleDisk() override { return device_; }
  ErrorRef Lock() override { return NoError; }
  ErrorRef Unlock() override { return NoError; }

 private:
  SimpleDisk* device_;
};

struct Piece {
  std::string unique;  // Empty for a free range.
  uint64_t start, size;
  bool reserved;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Piece& p) {
  return stream << "{" << p.unique << " " << p.start << "+" << p.size << (p.reserved ? " free" : "")
                << "}";
}

class Collect : public LocationVisitor {
 public:
  void Visit(GptLocation& location) override {
    gpt = true;
    piece = {location.GetGptId().IsNil() ? "" : uuid_text(location.GetGptId()), location.GetStart(),
             location.GetSize(), false};
    type = location.GetTypeGuid();
  }
  void Visit(MbrLocation& location) override { mbr_type = location.GetType(); }
  bool gpt = false;
  Piece piece{};
  Guid type{};
  uint32_t mbr_type = 0;
};

std::vector<Piece> GptPieces(const PortionMap& layer) {
  std::vector<Piece> result;
  for (const auto& [id, portion] : layer) {
    Collect visitor;
    portion.GetLocation().Accept(visitor);
    if (!visitor.gpt) continue;
    visitor.piece.reserved = portion.IsReserved();
    result.push_back(visitor.piece);
  }
  std::ranges::sort(result, {}, &Piece::start);
  return result;
}

int ProtectiveEntries(const PortionMap& layer) {
  int count = 0;
  for (const auto& [id, portion] : layer) {
    Collect visitor;
    portion.GetLocation().Accept(visitor);
    count += visitor.mbr_type == 0xEE;
  }
  return count;
}

ObjectId FindPortion(const PortionMap& layer, uint64_t start) {
  for (const auto& [id, portion] : layer) {
    Collect visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.gpt && visitor.piece.start == start) return id;
  }
  return ObjectId{};
}

// What sgdisk lists: the unique GUID, start and size of each partition.
std::vector<Piece> Sgdisk(const Path& image) {
  std::vector<Piece> result;
  for (const support::SgdiskEntry& entry : support::SgdiskPartitions(image)) {
    result.push_back({entry.unique, entry.first, entry.last - entry.first + 1, false});
  }
  std::ranges::sort(result, {}, &Piece::start);
  return result;
}

std::vector<Piece> DataOnly(std::vector<Piece> pieces) {
  std::erase_if(pieces, [](const Piece& piece) { return piece.reserved; });
  return pieces;
}

class GptDriver : public testing::Test {
 protected:
  void AddDisk(uint64_t mib, const support::Command& sgdisk = {}) {
    const Path image = scratch_ / ("disk" + std::to_string(images_.size()) + ".img");
    support::MakeGptImage(image, mib * kMiB, sgdisk);
    images_.push_back(image);
    devices_.push_back(std::make_unique<support::FileDisk>(image));
    disks_.push_back(std::make_unique<ModelDisk>(*devices_.back()));
    PSPortion portion(kRawDriver,
                      std::make_unique<RawLocation>(disks_.back()->GetId(), *devices_.back()),
                      false, PSPortion::AccessMode::kPassThrough);
    raw_.emplace(portion.GetId(), std::move(portion));
  }

  // A refresh of both drivers, as the manager layers them.
  void Process() {
    mbr_ = std::make_unique<PSMbrDriver>();
    gpt_ = std::make_unique<PSGptDriver>();
    ASSERT_TRUE(Succeeded(mbr_->ProcessLayers(raw_, raw_)));
    ASSERT_TRUE(Succeeded(gpt_->ProcessLayers(raw_, mbr_->GetPortions())));
  }

  DiskMap Disks(size_t index) { return {{disks_[index]->GetId(), disks_[index].get()}}; }

  testing::AssertionResult ToolsAreClean(const Path& image) {
    const support::CommandResult sgdisk = support::RunCommand({"sgdisk", "-v", image.string()});
    const support::CommandResult sfdisk = support::RunCommand({"sfdisk", "-V", image.string()});
    if (sgdisk.out.find("No problems found") == std::string::npos || sfdisk.status != 0 ||
        sfdisk.out.find("No errors detected") == std::string::npos || !sfdisk.err.empty()) {
      return testing::AssertionFailure() << sgdisk.out << sfdisk.out << sfdisk.err;
    }
    return testing::AssertionSuccess();
  }

  support::ScratchDir scratch_;
  std::vector<Path> images_;
  std::vector<std::unique_ptr<support::FileDisk>> devices_;
  std::vector<std::unique_ptr<ModelDisk>> disks_;
  PortionMap raw_;
  std::unique_ptr<PSMbrDriver> mbr_;
  std::unique_ptr<PSGptDriver> gpt_;
};

const support::Command kThree = {"-o",          "-n",         "5:2048:+1M", "-c",     "5:Alpha",
                                 "-n",          "1:4096:+2M", "-t",         "1:0c01", "-n",
                                 "9:10240:+1M", "-A",         "9:set:0"};

TEST_F(GptDriver, PutsThePartitionsInThePlaceOfTheProtectiveEntry) {
  AddDisk(64, kThree);
  AddDisk(64, kThree);
  // The second disk loses both headers: it stays an MBR disk with its protective entry.
  support::WriteFileRange(images_[1], 512, Bytes(512));
  support::WriteFileRange(images_[1], 64 * kMiB - 512, Bytes(512));
  const uint64_t checksum = support::FileChecksum(images_[0]);
  Process();
  Process();
  const std::vector<Piece> pieces = GptPieces(gpt_->GetPortions());
  EXPECT_EQ(DataOnly(pieces), Sgdisk(images_[0]));
  EXPECT_EQ(pieces.size(), 6u);  // Free ranges before, between and after.
  EXPECT_TRUE(pieces.front().reserved);
  EXPECT_EQ(ProtectiveEntries(gpt_->GetPortions()), 1);
  EXPECT_EQ(gpt_->GetStoreLocation()->GetPortions().size(), 1u);
  const auto sectors =
      static_cast<PSGptDriver::StoreGptContext*>(gpt_->GetStoreLocation())->GetStoredSectors();
  ASSERT_EQ(sectors.size(), 1u);
  const std::vector<uint64_t>& list = sectors.begin()->second;
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[0], 1u);
  EXPECT_EQ(list[1], 64 * kMiB / 512 - 1);
  EXPECT_EQ(support::FileChecksum(images_[0]), checksum);
}

TEST_F(GptDriver, ChangesPartitionsThroughTheContract) {
  AddDisk(64, kThree);
  Process();
  const ObjectId disk = disks_[0]->GetId();
  NamedVars::VarContainer create;
  create.Set(keys::DiskID, disk);
  create.Set(keys::Start, uint64_t{20480});
  create.Set(keys::Size, uint64_t{8192});
  create.Set(keys::PartitionType, kGptBasicDataGuid);
  const IdResult created = gpt_->CreatePortion(create);
  ASSERT_TRUE(Succeeded(created.error));
  NamedVars::VarContainer missing;
  missing.Set(keys::DiskID, disk);
  missing.Set(keys::Start, uint64_t{40960});
  missing.Set(keys::Size, uint64_t{8});
  EXPECT_TRUE(
      FailedWith(gpt_->CreatePortion(missing).error, NamedVars::ErrorCode::kRequiredMissing));

  // The flagged partition stays; the renamed one keeps its extent.
  NamedVars::VarContainer remove;
  remove.Set(keys::PortionID, FindPortion(gpt_->GetPortions(), 10240));
  EXPECT_TRUE(FailedWith(gpt_->DeletePortion(remove), Gpt::ErrorCode::kFixedPartition));
  NamedVars::VarContainer rename;
  rename.Set(keys::PortionID, created.id);
  rename.Set(keys::FriendlyName, std::u16string(u"Renamed"));
  ASSERT_TRUE(Succeeded(gpt_->ChangePortion(rename)));
  NamedVars::VarContainer resize;
  resize.Set(keys::PortionID, FindPortion(gpt_->GetPortions(), 2048));
  resize.Set(keys::Size, uint64_t{1024});
  ASSERT_TRUE(Succeeded(gpt_->ChangePortion(resize)));
  EXPECT_TRUE(gpt_->GetPortions().contains(created.id));
  ASSERT_TRUE(Succeeded(gpt_->Commit()));

  EXPECT_TRUE(ToolsAreClean(images_[0]));
  EXPECT_EQ(DataOnly(GptPieces(gpt_->GetPortions())), Sgdisk(images_[0]));
  EXPECT_NE(support::OutputOf({"sgdisk", "-i", "4", images_[0].string()}).find("'Renamed'"),
            std::string::npos);
  Process();
  EXPECT_EQ(DataOnly(GptPieces(gpt_->GetPortions())), Sgdisk(images_[0]));
}

TEST_F(GptDriver, DeploysAGptThatTheToolsAcceptAndRemovesIt) {
  AddDisk(64);
  Process();
  PSDriverFactory factory(ObjectId{1}, ObjectId{2});
  const NamedVars::VarContainer none;
  ASSERT_TRUE(Succeeded(gpt_->Deploy(factory, Disks(0), raw_, none)));
  const std::vector<Piece> fresh = GptPieces(gpt_->GetPortions());
  const uint64_t last = 64 * kMiB / 512 - 1;
  EXPECT_EQ(fresh, (std::vector<Piece>{{"", 34, last - 33 - 34 + 1, true}}));
  NamedVars::VarContainer create;
  create.Set(keys::DiskID, disks_[0]->GetId());
  create.Set(keys::Start, uint64_t{2048});
  create.Set(keys::Size, uint64_t{20480});
  create.Set(keys::PartitionType, kGptBasicDataGuid);
  ASSERT_TRUE(Succeeded(gpt_->CreatePortion(create).error));
  ASSERT_TRUE(Succeeded(gpt_->Commit()));
  EXPECT_TRUE(ToolsAreClean(images_[0]));
  EXPECT_EQ(DataOnly(GptPieces(gpt_->GetPortions())), Sgdisk(images_[0]));
  // The protective entry covers the disk from LBA 1.
  const Bytes entry = support::ReadFileRange(images_[0], 0x1BE, 16);
  EXPECT_EQ(entry[4], 0xEE);
  EXPECT_EQ(LoadRecord<le32>(entry, 8).value(), 1u);
  EXPECT_EQ(LoadRecord<le32>(entry, 12).value(), last);

  // With the primary gone, the next refresh reads our own alternate.
  const Bytes pristine = support::ReadFile(images_[0]);
  support::WriteFileRange(images_[0], 512, Bytes(512));
  Process();
  support::WriteFile(scratch_ / "copy.img", pristine);
  EXPECT_EQ(DataOnly(GptPieces(gpt_->GetPortions())), Sgdisk(scratch_ / "copy.img"));

  ASSERT_TRUE(Succeeded(gpt_->Remove(factory, Disks(0), raw_, none)));
  ASSERT_TRUE(Succeeded(gpt_->Commit()));
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(images_[0], 0, 1024)));
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(images_[0], last * 512, 512)));
  Process();
  EXPECT_TRUE(GptPieces(gpt_->GetPortions()).empty());
}

// A commit whose writes stop at any point, or whose flush fails, reports the failure and leaves
// a table that reads whole, the old one or the new, to us and to sgdisk. The primary reaches the
// medium before the alternate is touched.
TEST_F(GptDriver, LeavesTheOldOrTheNewTableWhereverTheWritesStop) {
  struct Change {
    const char* name;
    bool damaged_primary;
    std::function<ErrorRef(PSGptDriver&, ObjectId)> request;
  };
  const auto create = [](PSGptDriver& driver, ObjectId disk) {
    NamedVars::VarContainer request;
    request.Set(keys::DiskID, disk);
    request.Set(keys::Start, uint64_t{20480});
    request.Set(keys::Size, uint64_t{8192});
    request.Set(keys::PartitionType, kGptBasicDataGuid);
    return driver.CreatePortion(request).error;
  };
  const std::vector<Change> changes = {
      {"a partition created", false, create},
      {"a partition deleted", false,
       [](PSGptDriver& driver, ObjectId /*disk*/) {
         NamedVars::VarContainer request;
         request.Set(keys::PortionID, FindPortion(driver.GetPortions(), 2048));
         return driver.DeletePortion(request);
       }},
      {"a partition created beside a damaged primary", true, create},
  };
  // Makes the disk, changes it and commits with `fails` asked before each write and flush.
  const auto run = [&](const Change& change, const std::function<bool(IoCode)>& fails) {
    disks_.clear();
    devices_.clear();
    images_.clear();
    raw_.clear();
    AddDisk(64, kThree);
    if (change.damaged_primary) support::WriteFileRange(images_[0], 512, Bytes(512));
    Process();
    EXPECT_TRUE(Succeeded(change.request(*gpt_, disks_[0]->GetId()))) << change.name;
    devices_[0]->fails = [fails](IoCode code, uint64_t, uint64_t) { return fails(code); };
    try {
      return gpt_->Commit();
    } catch (const Common::Error& error) {
      return ErrorRef(error);
    }
  };
  // What drivers made afresh read of the disk.
  const auto reread = [&] {
    support::FileDisk device(images_[0]);
    PortionMap raw;
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(ObjectId{77}, device), false,
                      PSPortion::AccessMode::kPassThrough);
    raw.emplace(portion.GetId(), std::move(portion));
    PSMbrDriver mbr;
    PSGptDriver gpt;
    EXPECT_TRUE(Succeeded(mbr.ProcessLayers(raw, raw)));
    EXPECT_TRUE(Succeeded(gpt.ProcessLayers(raw, mbr.GetPortions())));
    return DataOnly(GptPieces(gpt.GetPortions()));
  };
  // Every run makes its disk afresh, with new GUIDs: runs compare by extents.
  const auto extents = [](std::vector<Piece> pieces) {
    for (Piece& piece : pieces) piece.unique.clear();
    return pieces;
  };

  for (const Change& change : changes) {
    std::vector<std::string> events;
    ASSERT_TRUE(Succeeded(run(change, [&](IoCode code) {
      events.push_back(code == IoCode::kFlush ? "flush" : "write");
      return false;
    }))) << change.name;
    EXPECT_EQ(events,
              (std::vector<std::string>{"write", "write", "flush", "write", "write", "flush"}))
        << change.name;
    const std::vector<Piece> changed = extents(reread());
    EXPECT_TRUE(ToolsAreClean(images_[0])) << change.name;
    const std::vector<Piece> old = [&] {
      AddDisk(64, kThree);
      return extents(Sgdisk(images_.back()));
    }();
    ASSERT_NE(changed, old) << change.name;

    for (const support::WriteCut& cut : support::WriteCuts(4)) {
      const std::string where = std::string(change.name) + ", " + cut.Name();
      EXPECT_TRUE(run(change, cut.Fails())) << where;
      const std::vector<Piece> read = reread();
      EXPECT_TRUE(extents(read) == old || extents(read) == changed) << where;
      EXPECT_EQ(Sgdisk(images_[0]), read) << where;
    }
  }
}

}  // namespace
}  // namespace Fdisk
