/*
 * Runs the MBR driver over raw disks backed by image files and compares its portions with what
 * sfdisk reads. `AddDisk` makes an image and wraps it as a raw portion, `Process` hands these
 * portions to the driver, requests then go in as property containers, and `Commit` brings the
 * images up to date. `PiecesOf` and `FindPortion` look at the driver's portions through a location
 * visitor and give back plain `Piece` lists or ids. The last test makes commits fail at chosen
 * writes or flushes and rereads the image with a fresh driver, expecting the old table or the new
 * one.
 */
#include "disks/mbr/ps_mbr_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "disks/model/location_visitors.h"
#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"
#include "support/write_cuts.h"

namespace Fdisk {
namespace {

using support::FailedWith;
using support::Path;
using support::Succeeded;

// A portion reduced to what the tests compare, in sectors. `reserved` marks free space; where an
// expected value leaves it out, aggregate initialization makes it false.
struct Piece {
  uint64_t start, size;
  uint32_t type;
  bool reserved;
  bool operator==(const Piece&) const = default;
};

// Used by GoogleTest to print a failed comparison. The stream goes back to decimal so that the
// next piece's sectors are not printed in hexadecimal.
std::ostream& operator<<(std::ostream& stream, const Piece& p) {
  return stream << "{" << p.start << "+" << p.size << " 0x" << std::hex << p.type << std::dec
                << (p.reserved ? " free" : "") << "}";
}

// Picks out MBR locations: `found` stays false when a portion has another kind of location, such
// as a whole raw disk. Nothing resets `found`, so use a new visitor for each portion.
class Pieces : public LocationVisitor {
 public:
  void Visit(MbrLocation& location) override {
    found = true;
    piece = {location.GetStart(), location.GetSize(), location.GetType(), false};
    disk = location.GetDiskId();
  }
  bool found = false;
  Piece piece{};
  ObjectId disk{};
};

// The driver's MBR portions of one disk, by start.
std::vector<Piece> PiecesOf(const PortionMap& layer, ObjectId disk) {
  std::vector<Piece> result;
  for (const auto& [id, portion] : layer) {
    Pieces visitor;
    portion.GetLocation().Accept(visitor);
    if (!visitor.found || visitor.disk != disk) continue;
    // Whether a portion is free is known to the portion, not to its location, so the visitor
    // cannot fill this in.
    visitor.piece.reserved = portion.IsReserved();
    result.push_back(visitor.piece);
  }
  // The map is ordered by its keys, not by position on the disk, so the list has to be sorted
  // before it can be compared.
  std::ranges::sort(result, {}, &Piece::start);
  return result;
}

// What sfdisk reads: every partition but the extended ones, by start.
std::vector<Piece> SfdiskPartitions(const Path& image) {
  std::vector<Piece> result;
  for (const support::PartitionEntry& entry : support::ReadPartitionTable(image)) {
    if (!Mbr::IsExtendedType(entry.type)) {
      result.push_back({entry.start, entry.size, entry.type, false});
    }
  }
  std::ranges::sort(result, {}, &Piece::start);
  return result;
}

// Removes free space, which sfdisk does not report, to make a driver's list comparable with
// `SfdiskPartitions`.
std::vector<Piece> DataOnly(std::vector<Piece> pieces) {
  std::erase_if(pieces, [](const Piece& piece) { return piece.reserved; });
  return pieces;
}

using support::SfdiskIsClean;

// Matches on the start sector alone, across all disks and free portions too, and returns the first
// hit. With several disks, ask for a start that occurs on one of them only. An empty `ObjectId`
// means no match.
ObjectId FindPortion(const PortionMap& layer, uint64_t start) {
  for (const auto& [id, portion] : layer) {
    Pieces visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.found && visitor.piece.start == start) return id;
  }
  return ObjectId{};
}

constexpr ObjectId kRawDriver{0x7FFFFFFF};

// The extended partition covers sectors 22528 to 122527, with EBRs at 22528 and 45056. Sectors
// from 67584 on are free, partly inside the extended partition and partly behind it.
constexpr char kChained[] =
    "label: dos\nlabel-id: 0x12345678\n"
    "start=2048, size=20480, type=83, bootable\n"
    "start=22528, size=100000, type=5\n"
    "start=24576, size=20480, type=7\n"
    "start=47104, size=20480, type=b\n";

// Whole disks as the raw driver presents them, and an MBR driver over them.
class MbrDriver : public testing::Test {
 protected:
  // Returns the id of the new disk: the first is 501, the next 502, and so on. Without a script
  // the disk is blank. The driver learns of the disk at the next `Process`.
  ObjectId AddDisk(uint64_t sectors, std::string_view script = {}) {
    const Path image = scratch_ / ("disk" + std::to_string(images_.size()) + ".img");
    support::MakeSparseFile(image, sectors * 512);
    if (!script.empty()) support::OutputOf({"sfdisk", "-q", image.string()}, script);
    images_.push_back(image);
    // Holding the devices by pointer keeps each at its address when the vector grows, while
    // `RawLocation` is built from the device itself.
    disks_.push_back(std::make_unique<support::FileDisk>(image));
    // Counted after the image was added, hence 501 and not 500 for the first disk. Some tests
    // write 501 out, so they depend on this.
    const ObjectId disk{static_cast<uint32_t>(500 + images_.size())};
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(disk, *disks_.back()), false,
                      PSPortion::AccessMode::kPassThrough);
    // `std::move` is just a cast here; the portion is moved inside `emplace`, after `GetId` has
    // been called, so the argument order does no harm.
    raw_portions_.emplace(portion.GetId(), std::move(portion));
    return disk;
  }

  // A failed `ASSERT_TRUE` leaves this helper but not the test that called it, which goes on with
  // its next line.
  void Process() { ASSERT_TRUE(Succeeded(driver_.ProcessDisks(raw_portions_, raw_portions_))); }

  // Members are destroyed in reverse order: the driver and the raw portions go before the devices,
  // and the devices before the scratch directory with their images.
  support::ScratchDir scratch_;
  std::vector<Path> images_;
  std::vector<std::unique_ptr<support::FileDisk>> disks_;
  PortionMap raw_portions_;
  PSMbrDriver driver_;
};

TEST_F(MbrDriver, ClaimsReadableDisksAndPassesTheOthersOn) {
  const ObjectId chained = AddDisk(204800, kChained);
  const ObjectId blank = AddDisk(20480);
  AddDisk(204800, kChained);
  Bytes broken = support::ReadFileRange(images_[2], 45056 * 512, 512);
  // Byte 510 is the first of the two signature bytes. Sector 0 and the first EBR remain intact, so
  // the damage shows only once the chain is followed.
  broken[510] = 0;  // The second EBR loses its signature.
  support::WriteFileRange(images_[2], 45056 * 512, broken);
  std::vector<uint64_t> checksums;
  for (const Path& image : images_) checksums.push_back(support::FileChecksum(image));

  Process();
  // Scanning twice must not double the portions; the counts below would show it.
  Process();  // A rescan reads the same.
  const std::vector<Piece> pieces = PiecesOf(driver_.GetPortions(), chained);
  EXPECT_EQ(DataOnly(pieces), SfdiskPartitions(images_[0]));
  // The three partitions, the free sectors before the first and the free cylinders at the end.
  ASSERT_EQ(pieces.size(), 5u);
  // The free space in front of the first partition starts at sector 63, behind the track that
  // holds the table. With five pieces in total, the free space from 67584 on is a single portion
  // although the extended partition ends within it.
  EXPECT_EQ(pieces.front(), (Piece{63, 2048 - 63, 0, true}));
  EXPECT_TRUE(pieces.back().reserved);

  // The blank and the broken disk stay whole disks.
  size_t raw = 0;
  for (const auto& [id, portion] : driver_.GetPortions()) {
    GetRawLocationVisitor visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.found) {
      ++raw;
      EXPECT_NE(visitor.disk, chained);
      // A disk the driver does not claim is passed on under the id it came with, not as a new
      // portion.
      EXPECT_TRUE(raw_portions_.contains(id));
    }
  }
  EXPECT_EQ(raw, 2u);
  EXPECT_EQ(driver_.GetStoreLocation()->GetPortions().size(), 1u);
  const auto sectors =
      static_cast<PSMbrDriver::StoreMbrLocation*>(driver_.GetStoreLocation())->GetStoredSectors();
  ASSERT_EQ(sectors.size(), 1u);
  // The stored sectors are the EBRs; sector 0 is not among them.
  EXPECT_EQ(sectors.begin()->second, (std::vector<uint64_t>{22528, 45056}));
  for (size_t i = 0; i < images_.size(); ++i) {
    EXPECT_EQ(support::FileChecksum(images_[i]), checksums[i]) << i;
  }
  (void)blank;
}

// Its entry names 100000 sectors where the disk holds 40960 from its start: the portion holds
// those, and its entry stays as it was.
TEST_F(MbrDriver, APartitionPastTheDiskEndHoldsWhatTheDiskHolds) {
  const ObjectId disk = AddDisk(65536, "label: dos\nstart=2048, size=20480, type=83\n");
  // The second table entry, 16 bytes after the first at 446. Byte 4 is the type, and bytes 8 to 15
  // hold the start and the size as two 32-bit words.
  Bytes entry = support::ReadFileRange(images_[0], 446 + 16, 16);
  entry[4] = 0x07;
  const uint32_t place[] = {24576, 100000};
  std::memcpy(entry.data() + 8, place, sizeof(place));
  support::WriteFileRange(images_[0], 446 + 16, entry);
  // Taken after the entry was edited, so the last check shows that shortening the portion to 65536
  // - 24576 = 40960 sectors happens in memory only.
  const uint64_t checksum = support::FileChecksum(images_[0]);
  Process();
  EXPECT_EQ(DataOnly(PiecesOf(driver_.GetPortions(), disk)),
            (std::vector<Piece>{{2048, 20480, 0x83, false}, {24576, 40960, 0x07, false}}));
  EXPECT_EQ(support::FileChecksum(images_[0]), checksum);
}

TEST_F(MbrDriver, ChangesOnlyTheDiskThatWasAskedFor) {
  const ObjectId asked = AddDisk(204800, kChained);
  // An EBR far before its logical partition: reading repairs it in memory.
  AddDisk(204800,
          "label: dos\nstart=2048, size=100000, type=5\nstart=40000, size=10000, type=83\n");
  // Reading alters this disk's layout in memory, so a commit that wrote whatever differs from the
  // disk would touch it. The checksum must be the same after `Commit`, since no request named this
  // disk.
  const uint64_t other_checksum = support::FileChecksum(images_[1]);
  Process();
  const ObjectId logical = FindPortion(driver_.GetPortions(), 24576);
  ASSERT_NE(logical, ObjectId{});

  // Properties that are left out keep their values: this request changes the type without giving a
  // start or a size.
  NamedVars::VarContainer retype;
  retype.Set(keys::PortionID, logical);
  retype.Set(keys::Type, uint32_t{0x83});
  ASSERT_TRUE(Succeeded(driver_.ChangePortion(retype)));
  EXPECT_EQ(FindPortion(driver_.GetPortions(), 24576), logical);  // Same portion, same id.

  // A resize keeps the start and the status byte of the primary.
  const ObjectId primary = FindPortion(driver_.GetPortions(), 2048);
  NamedVars::VarContainer resize;
  resize.Set(keys::PortionID, primary);
  resize.Set(keys::Size, uint64_t{15000});
  ASSERT_TRUE(Succeeded(driver_.ChangePortion(resize)));
  EXPECT_EQ(FindPortion(driver_.GetPortions(), 2048), primary);

  // An overlapping move fails and changes nothing.
  const std::vector<Piece> before = PiecesOf(driver_.GetPortions(), asked);
  NamedVars::VarContainer move;
  move.Set(keys::PortionID, primary);
  move.Set(keys::Start, uint64_t{20000});
  move.Set(keys::Size, uint64_t{30000});
  // Sectors 20000 to 49999 would cover the logical partition at 24576. The two changes made before
  // must survive the refusal, which is why `before` is taken after them.
  EXPECT_TRUE(FailedWith(driver_.ChangePortion(move), Mbr::ErrorCode::kOverlap));
  EXPECT_EQ(PiecesOf(driver_.GetPortions(), asked), before);

  ASSERT_TRUE(Succeeded(driver_.Commit()));
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  EXPECT_EQ(SfdiskPartitions(images_[0]),
            (std::vector<Piece>{{2048, 15000, 0x83}, {24576, 20480, 0x83}, {47104, 20480, 0x0B}}));
  EXPECT_EQ(support::ReadFileRange(images_[0], 0x1BE, 1)[0], 0x80);
  EXPECT_EQ(support::FileChecksum(images_[1]), other_checksum);
}

TEST_F(MbrDriver, CreatesAndDeletesThroughTheContract) {
  const ObjectId disk = AddDisk(204800, kChained);
  Process();
  NamedVars::VarContainer create;
  create.Set(keys::DiskID, disk);
  create.Set(keys::Start, uint64_t{130000});
  create.Set(keys::Size, uint64_t{50000});
  create.Set(keys::Type, uint32_t{0x83});
  create.Set(keys::PrimaryFlag, false);
  const IdResult created = driver_.CreatePortion(create);
  ASSERT_TRUE(Succeeded(created.error));
  // The returned id must be usable at once, before a commit.
  EXPECT_TRUE(driver_.GetPortions().contains(created.id));
  // Missing properties are the container's error, not the driver's.
  NamedVars::VarContainer partial = create;
  partial.Set(keys::DiskID, ObjectId{999});
  // The container is complete but names a disk the driver has no layout for.
  EXPECT_TRUE(FailedWith(driver_.CreatePortion(partial).error, Mbr::ErrorCode::kNoDiskLayout));

  NamedVars::VarContainer remove;
  remove.Set(keys::PortionID, FindPortion(driver_.GetPortions(), 24576));
  ASSERT_TRUE(Succeeded(driver_.DeletePortion(remove)));
  // Setting a key again replaces its value, so the same container now names an unknown portion.
  remove.Set(keys::PortionID, ObjectId{424242});
  EXPECT_TRUE(FailedWith(driver_.DeletePortion(remove), Mbr::ErrorCode::kNoSuchPortion));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  EXPECT_EQ(SfdiskPartitions(images_[0]), DataOnly(PiecesOf(driver_.GetPortions(), disk)));
  Process();
  // The same comparison as before the rescan: first the portions held in memory had to match the
  // disk, now the ones read back from it.
  EXPECT_EQ(SfdiskPartitions(images_[0]), DataOnly(PiecesOf(driver_.GetPortions(), disk)));
}

TEST_F(MbrDriver, DeploysAnEmptyTableAndRemovesOne) {
  AddDisk(204800);
  const ObjectId disk{501};
  Process();
  PSDriverFactory factory(ObjectId{1}, ObjectId{2});
  const NamedVars::VarContainer none;
  ASSERT_TRUE(Succeeded(driver_.Deploy(factory, raw_portions_, raw_portions_, none)));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  // Deploying gives the driver an empty table in memory, but a commit writes no sector 0 while the
  // table has no partitions.
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(images_[0], 0, 512)));  // Nothing yet.

  NamedVars::VarContainer create;
  create.Set(keys::DiskID, disk);
  create.Set(keys::Start, uint64_t{16065});
  create.Set(keys::Size, uint64_t{100000});
  create.Set(keys::Type, uint32_t{0x07});
  create.Set(keys::PrimaryFlag, true);
  ASSERT_TRUE(Succeeded(driver_.CreatePortion(create).error));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  EXPECT_TRUE(SfdiskIsClean(images_[0]));
  // The requested end 116065 is cut back to 7 * 16065 = 112455, which leaves 112455 - 16065 =
  // 96390 sectors.
  EXPECT_EQ(SfdiskPartitions(images_[0]), (std::vector<Piece>{{16065, 96390, 0x07, false}}));
  const Bytes sector = support::ReadFileRange(images_[0], 0, 512);
  // No boot code is put into a new table: the bytes before the hidden-type record at 0x1AA stay
  // zero.
  EXPECT_TRUE(IsAllZero(ConstByteSpan(sector).first(0x1AA)));
  EXPECT_TRUE(LoadRecord<Mbr::HiddenRecord>(sector, 0x1AA).IsValid());

  ASSERT_TRUE(Succeeded(driver_.Remove(factory, raw_portions_, raw_portions_, none)));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  // Removing the table clears the whole sector, signature and hidden-type record included, even
  // though a partition was still in it.
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(images_[0], 0, 512)));
}

// A commit whose writes stop at any point, or whose flush fails, reports the failure and leaves
// a table that reads whole: the old one or the new.
TEST_F(MbrDriver, LeavesTheOldOrTheNewTableWhereverTheWritesStop) {
  struct Change {
    const char* name;
    std::string_view table;
    std::function<ErrorRef(PSMbrDriver&, ObjectId)> request;
  };
  // Builds a request to be run later. The inner lambda copies `start` and `size`, because the
  // outer parameters are gone by the time the request runs.
  const auto create_logical = [](uint64_t start, uint64_t size) {
    return [=](PSMbrDriver& driver, ObjectId disk) {
      NamedVars::VarContainer create;
      create.Set(keys::DiskID, disk);
      create.Set(keys::Start, start);
      create.Set(keys::Size, size);
      create.Set(keys::Type, uint32_t{0x83});
      create.Set(keys::PrimaryFlag, false);
      return driver.CreatePortion(create).error;
    };
  };
  const std::vector<Change> changes = {
      {"a logical in a new extended partition", "label: dos\nstart=2048, size=20480, type=83\n",
       create_logical(32130, 32130)},
      {"a logical past the end of the extended partition", kChained, create_logical(130000, 50000)},
      {"a logical deleted", kChained,
       [](PSMbrDriver& driver, ObjectId /*disk*/) {
         NamedVars::VarContainer remove;
         remove.Set(keys::PortionID, FindPortion(driver.GetPortions(), 24576));
         return driver.DeletePortion(remove);
       }},
  };
  // Makes the disk, changes it and commits with `fails` asked before each write and flush.
  const auto run = [&](const Change& change, const std::function<bool(IoCode)>& fails) {
    // Starts over for every run, so a cut meets an untouched table and not what the previous cut
    // left. With the lists empty, the image is again the first one and its disk id 501 again.
    disks_.clear();
    images_.clear();
    raw_portions_.clear();
    const ObjectId disk = AddDisk(204800, change.table);
    Process();
    EXPECT_TRUE(Succeeded(change.request(driver_, disk))) << change.name;
    // Set after the scan and the request, so only operations of the commit are counted or made to
    // fail.
    disks_.back()->fails = [fails](IoCode code, uint64_t, uint64_t) { return fails(code); };
    // A failure may come back as a value or be thrown; both are turned into an `ErrorRef`, so the
    // caller has one thing to test.
    try {
      return driver_.Commit();
    } catch (const Common::Error& error) {
      return ErrorRef(error);
    }
  };
  // What a driver made afresh reads of the disk.
  const auto reread = [&] {
    // A new device, map and driver, so nothing the failed commit left in `driver_` can hide what
    // is really on the disk.
    support::FileDisk device(images_.back());
    PortionMap raw;
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(ObjectId{501}, device), false,
                      PSPortion::AccessMode::kPassThrough);
    raw.emplace(portion.GetId(), std::move(portion));
    PSMbrDriver driver;
    // `EXPECT_TRUE` and not `ASSERT_TRUE`, which GoogleTest allows only in functions that return
    // nothing.
    EXPECT_TRUE(Succeeded(driver.ProcessDisks(raw, raw)));
    return DataOnly(PiecesOf(driver.GetPortions(), ObjectId{501}));
  };

  for (const Change& change : changes) {
    // The table before the change, read by sfdisk from an image of its own that the driver does
    // not touch.
    const std::vector<Piece> old = [&] {
      support::MakeSparseFile(scratch_ / "old.img", 204800 * 512);
      support::OutputOf({"sfdisk", "-q", (scratch_ / "old.img").string()}, change.table);
      return SfdiskPartitions(scratch_ / "old.img");
    }();
    uint64_t writes = 0;
    // A first run in which nothing fails counts the writes of this commit. The count then decides
    // where the cuts are made.
    ASSERT_TRUE(Succeeded(run(change, [&](IoCode code) {
      writes += code == IoCode::kWrite;
      return false;
    }))) << change.name;
    const std::vector<Piece> changed = reread();
    // If the two tables were equal, the check for old or new below could not tell them apart. At
    // least two writes are needed for a cut to fall between them.
    ASSERT_NE(changed, old) << change.name;
    ASSERT_GE(writes, 2u) << change.name;

    for (const support::WriteCut& cut : support::WriteCuts(writes)) {
      const std::string where = std::string(change.name) + ", " + cut.Name();
      // The error must be set: a commit that was cut short may not report success, even if the
      // table on the disk is already the new one.
      EXPECT_TRUE(run(change, cut.Fails())) << where;
      const std::vector<Piece> read = reread();
      EXPECT_TRUE(read == old || read == changed) << where;
      // sfdisk must read the same partitions as the driver, so a half-changed chain that the
      // driver merely tolerates does not pass.
      EXPECT_EQ(SfdiskPartitions(images_.back()), read) << where;
      EXPECT_TRUE(SfdiskIsClean(images_.back())) << where;
    }
  }
}

}  // namespace
}  // namespace Fdisk
