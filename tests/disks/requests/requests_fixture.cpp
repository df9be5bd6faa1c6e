/*
 * Builds a computer model whose disks are image files in a scratch directory, so that requests run
 * the real partition drivers and outside tools can read the outcome. A test adds images, calls
 * Scan to turn their tables into portions and volumes, and then looks these up by disk and start
 * sector. The fixture keeps plain pointers to the disks it hands to the computer, along with the
 * image paths in the same order. Lock counters on the disks feed the balance check.
 */
#include "requests_fixture.h"

#include <algorithm>
#include <array>

#include "disks/apple/ps_apple_driver.h"
#include "disks/gpt/ps_gpt_driver.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/md/ps_md_driver.h"
#include "disks/requests/portion_operations.h"

namespace requests_test {
namespace {

// Gives each driver type a factory function with the same signature, so that all of them fit into
// one table.
template <typename Driver>
std::unique_ptr<Fdisk::PSDriver> MakeDriver() {
  return std::make_unique<Driver>();
}

constexpr std::array<Fdisk::DriverMaker, 5> kDrivers{
    MakeDriver<Fdisk::PSMbrDriver>, MakeDriver<Fdisk::PSGptDriver>,
    MakeDriver<Fdisk::PSAppleDriver>, MakeDriver<Fdisk::PSMDDriver>,
    MakeDriver<Fdisk::PSLdmDriver>};

// Reads the position of a portion if it lies on the given disk. Raw, LDM and MD locations have no
// overload here and leave found false, which keeps them out of PiecesOn.
class Extent : public Fdisk::LocationVisitor {
 public:
  explicit Extent(ObjectId disk) : disk_(disk) {}
  void Visit(Fdisk::MbrLocation& l) override { Take(l.GetDiskId(), l.GetStart(), l.GetSize()); }
  void Visit(Fdisk::GptLocation& l) override { Take(l.GetDiskId(), l.GetStart(), l.GetSize()); }
  void Visit(Fdisk::ApplePTLocation& l) override { Take(l.GetDiskId(), l.GetStart(), l.GetSize()); }
  bool found = false;
  uint64_t start = 0;
  uint64_t size = 0;

 private:
  void Take(ObjectId disk, uint64_t first, uint64_t count) {
    if (disk != disk_) return;
    found = true;
    start = first;
    size = count;
  }
  ObjectId disk_;
};

}  // namespace

ImageDisk::ImageDisk(ObjectId id, const Path& image) : device_(image) {
  SetId(id);
  // Matches the factor of 512 by which AddImage turns sectors into bytes.
  GetVars().Set(Fdisk::keys::SectorSize, 512u);
  GetVars().Set(Fdisk::keys::AdvancedLocus, Fdisk::AdvancedLocus(63, 254, device_.last_sector()));
}

ErrorRef ImageDisk::Lock() {
  // A refused lock is neither counted nor recorded, so the caller owes no unlock for it and
  // Balanced still holds.
  if (lock_fails) return make_error(Fdisk::ErrorCode::kNoDisk);
  ++locks;
  if (lock_order != nullptr) lock_order->push_back(GetId());
  return NoError;
}

ErrorRef ImageDisk::Unlock() {
  ++unlocks;
  return NoError;
}

// The driver makers are set before the master and its computer are created, and the destructor
// takes things down in the opposite order. The makers are global, so leaving them set would carry
// over into the next test.
RequestsTest::RequestsTest() {
  Fdisk::SetDriverMakers(kDrivers);
  stage_ = Fdisk::Master::Create();
  computer_ = Fdisk::Master::Instance()->GetStage(stage_).CreateLocalComputer();
  Fdisk::Operation::InstallStageRequests();
}

RequestsTest::~RequestsTest() {
  Fdisk::Operation::RemoveStageRequests();
  Fdisk::Master::Destroy();
  Fdisk::SetDriverMakers({});
}

Fdisk::Computer& RequestsTest::computer() const {
  return Fdisk::Utility::GetComputer(stage_, computer_);
}

// Returns the ids of the members found, 10 + i for disk<i>.img, and skips numbers that the script
// did not write. AddImage uses the same naming scheme, where id 1 also means disk1.img, so one
// test should not use both for the same number.
std::vector<ObjectId> RequestsTest::AddDynamicGroup() {
  support::OutputOf({"python3", LDM_GROUP_SCRIPT, "--out", scratch_.path().string()});
  std::vector<ObjectId> ids;
  for (uint32_t i = 0; i < 8; ++i) {
    const Path image = scratch_ / ("disk" + std::to_string(i) + ".img");
    if (!std::filesystem::exists(image)) continue;
    auto disk = std::make_unique<ImageDisk>(ObjectId{10 + i}, image);
    disks_.push_back(disk.get());
    images_.push_back(image);
    ids.push_back(ObjectId{10 + i});
    computer().AddDisk(std::move(disk));
  }
  return ids;
}

// With an empty command the image stays blank, all zeros. Otherwise the path is added as the last
// argument and input goes to the tool's standard input, which is how sfdisk gets its layout.
ImageDisk& RequestsTest::AddImage(ObjectId id, uint64_t sectors, const support::Command& make,
                                  std::string_view input) {
  const Path image = scratch_ / ("disk" + std::to_string(static_cast<uint32_t>(id)) + ".img");
  support::MakeSparseFile(image, sectors * 512);
  if (!make.empty()) {
    support::Command command = make;
    command.push_back(image.string());
    support::OutputOf(command, input);
  }
  auto disk = std::make_unique<ImageDisk>(id, image);
  disk->GetVars().Set(Fdisk::keys::HDInterfaceType, Fdisk::HDInterfaceType::Ide);
  // Simulated errors select a disk by interface type and target, so target 1 means the disk with
  // id 1.
  disk->GetVars().Set(Fdisk::keys::HDInterfaceTarget, static_cast<uint32_t>(id));
  // Taken before the move below. The disk object stays at its address when ownership passes to the
  // computer, so the reference and the pointer in disks_ remain good while the computer keeps the
  // disk.
  ImageDisk& added = *disk;
  disks_.push_back(&added);
  computer().AddDisk(std::move(disk));
  images_.push_back(image);
  return added;
}

// Volumes refer to portions by id, so the old ones go first, then the portions are read anew, and
// volumes are made from the result.
void RequestsTest::Scan() {
  computer().ClearVolumes();
  computer().GetPSManager().Refresh(Fdisk::PSManager::RefreshMode::kFull);
  computer().GenerateVolumes();
}

Fdisk::NamedVars::VarContainer RequestsTest::Request() const {
  Fdisk::NamedVars::VarContainer request;
  request.Set(Fdisk::keys::StageID, stage_);
  request.Set(Fdisk::keys::ComputerID, computer_);
  return request;
}

// Disk 1 and start 64260 are fixed, so the portion must be one of disk 1. The start is 4 * 255 *
// 63, a cylinder boundary in the usual MBR geometry.
Fdisk::NamedVars::VarContainer RequestsTest::PartitionRequest(ObjectId portion, uint64_t sectors,
                                                              bool primary) const {
  Fdisk::NamedVars::VarContainer create = Request();
  create.Set(Fdisk::keys::PortionID, portion);
  create.Set(Fdisk::keys::DiskID, ObjectId{1});
  create.Set(Fdisk::keys::Start, uint64_t{64260});
  create.Set(Fdisk::keys::Size, sectors);
  create.Set(Fdisk::keys::Type, uint32_t{0x83});
  create.Set(Fdisk::keys::PrimaryFlag, primary);
  return create;
}

std::vector<Piece> RequestsTest::PiecesOn(ObjectId disk) const {
  std::vector<Piece> pieces;
  for (const auto& [id, portion] : computer().GetPSManager().GetTopLayer()) {
    Extent extent(disk);
    portion.GetLocation().Accept(extent);
    if (extent.found) pieces.push_back({extent.start, extent.size, id, portion.IsReserved()});
  }
  // The layer is walked in the order of its map; callers count on the order of start sectors.
  std::ranges::sort(pieces, {}, &Piece::start);
  return pieces;
}

Piece RequestsTest::PieceAt(ObjectId disk, uint64_t start) const {
  for (const Piece& piece : PiecesOn(disk)) {
    if (piece.start == start && !piece.reserved) return piece;
  }
  // Marks the test as failed but does not stop it; the caller goes on with an empty piece.
  ADD_FAILURE() << "no partition at " << start;
  return {};
}

ObjectId RequestsTest::VolumeOf(ObjectId portion) const {
  for (const auto& [id, volume] : computer().GetVolumes()) {
    // GetOr lets volumes without a portion pass instead of raising an error. An empty portion id
    // would match such a volume.
    if (volume->GetVars().GetOr(Fdisk::keys::PortionID, ObjectId{}) == portion) return id;
  }
  ADD_FAILURE() << "no volume of portion " << static_cast<uint32_t>(portion);
  return {};
}

// One sum for each image, in the order in which they were added, so index 0 is the first image and
// not disk id 0.
std::vector<uint64_t> RequestsTest::Checksums() const {
  std::vector<uint64_t> sums;
  for (const Path& image : images_) sums.push_back(support::FileChecksum(image));
  return sums;
}

// Compares totals for each disk and not the order of calls. A disk that was not locked at all
// passes, so tests that need a lock check the counter as well.
testing::AssertionResult RequestsTest::Balanced() const {
  for (const ImageDisk* disk : disks_) {
    if (disk->locks != disk->unlocks) {
      return testing::AssertionFailure()
             << "disk " << static_cast<uint32_t>(disk->GetId()) << " locked " << disk->locks
             << " times, unlocked " << disk->unlocks;
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace requests_test
