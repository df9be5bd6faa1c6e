/*
 * Checks the Apple partition map driver against parted as an independent reader: maps that parted
 * wrote must be presented alike, and maps that the driver wrote must be listed by parted without a
 * warning. The fixture pairs image files with raw portions, the driver reads them in Process,
 * takes requests to create, change and delete, and writes on Commit. One test stops the writes of
 * a commit at each cut and rereads the disk with a new driver. The last two work on the map class
 * alone, over a disk in memory.
 */
#include "disks/apple/ps_apple_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "disks/model/location_visitors.h"
#include "disks/model/scheme_constants.h"
#include "runtime/base/byte_reader.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/test_disk.h"
#include "support/write_cuts.h"

namespace Fdisk {
namespace {

using ApplePT::ErrorCode;
using support::FailedWith;
using support::Path;
using support::Succeeded;

constexpr ObjectId kRawDriver{0x7FFFFFFF};

struct Piece {
  uint64_t start, size;
  std::string type;
  bool operator==(const Piece&) const = default;
};

// Tells Apple entries from other locations: found stays false when Accept leads to another
// overload. It is never reset, so each portion needs a new visitor.
class Collect : public LocationVisitor {
 public:
  void Visit(ApplePTLocation& location) override {
    found = true;
    // The type name is a field of 32 bytes that may be filled without a terminating zero, so the
    // length is bounded.
    piece = {
        location.GetStart(), location.GetSize(),
        std::string(location.GetTypeName().data(), strnlen(location.GetTypeName().data(), 32))};
  }
  bool found = false;
  Piece piece{};
};

// The entries that are not free, by start.
std::vector<Piece> Partitions(const PortionMap& layer) {
  std::vector<Piece> result;
  for (const auto& [id, portion] : layer) {
    Collect visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.found && !portion.IsReserved()) result.push_back(visitor.piece);
  }
  // The layer is ordered by portion id, not by place on the disk.
  std::ranges::sort(result, {}, &Piece::start);
  return result;
}

// Free pieces are passed over even when they begin at that sector. ObjectId{} means that nothing
// was found.
ObjectId FindPortion(const PortionMap& layer, uint64_t start) {
  for (const auto& [id, portion] : layer) {
    Collect visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.found && visitor.piece.start == start && !portion.IsReserved()) return id;
  }
  return ObjectId{};
}

// What parted reads: start and size of every listed partition; it must not warn.
std::vector<std::pair<uint64_t, uint64_t>> Parted(const Path& image) {
  const support::CommandResult result =
      support::RunCommand({"parted", "-m", "-s", image.string(), "unit", "s", "print"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  std::vector<std::pair<uint64_t, uint64_t>> partitions;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    unsigned number;
    unsigned long long start, end, size;
    // A line such as "1:1s:63s:63s:::;" gives all four numbers. The header lines of the machine
    // format do not begin with a number and a start, so they are skipped.
    if (std::sscanf(line.c_str(), "%u:%llus:%llus:%llus", &number, &start, &end, &size) == 4) {
      partitions.emplace_back(start, size);
    }
  }
  // parted lists by entry number; sorting by start makes the list comparable with Extents().
  std::ranges::sort(partitions);
  return partitions;
}

// Drops the type, which Parted() does not return.
std::vector<std::pair<uint64_t, uint64_t>> Extents(const std::vector<Piece>& pieces) {
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  for (const Piece& piece : pieces) extents.emplace_back(piece.start, piece.size);
  return extents;
}

// Holds the disks and the driver under test. The images, devices and raw portions of one disk are
// added together by AddDisk.
class AppleDriver : public testing::Test {
 protected:
  // Without a command for parted the disk stays all zeros.
  void AddDisk(uint64_t mib, const support::Command& parted = {}) {
    const Path image = scratch_ / ("disk" + std::to_string(images_.size()) + ".img");
    support::MakeSparseFile(image, mib * kMiB);
    if (!parted.empty()) {
      support::Command command = {"parted", "-s", image.string()};
      command.insert(command.end(), parted.begin(), parted.end());
      // parted has to finish before the device is opened, so that the driver sees the finished
      // map.
      support::OutputOf(command);
    }
    images_.push_back(image);
    devices_.push_back(std::make_unique<support::FileDisk>(image));
    // Counted after the image was added: the first disk is 701, the second 702. The tests rely on
    // 701.
    const ObjectId disk{static_cast<uint32_t>(700 + images_.size())};
    PSPortion portion(kRawDriver, std::make_unique<RawLocation>(disk, *devices_.back()), false,
                      PSPortion::AccessMode::kPassThrough);
    raw_.emplace(portion.GetId(), std::move(portion));
  }

  // Reads the map from the disk again, also after a commit. A fatal assertion leaves only this
  // method, so the calling test goes on.
  void Process() { ASSERT_TRUE(Succeeded(driver_.ProcessDisks(raw_, raw_))); }

  // Declared first and so destroyed last, after the devices that use files in it.
  support::ScratchDir scratch_;
  std::vector<Path> images_;
  // Held by pointer, so a device keeps its address when the vector grows; the raw locations are
  // given references to them.
  std::vector<std::unique_ptr<support::FileDisk>> devices_;
  PortionMap raw_;
  PSAppleDriver driver_;
};

// parted takes the last sector, not a size: 2048s to 20479s is 18432 sectors, 20480s to 40959s is
// 20480.
const support::Command kTwo = {"mklabel", "mac",    "mkpart", "primary", "hfs",    "2048s",
                               "20479s",  "mkpart", "data",   "ext2",    "20480s", "40959s"};

TEST_F(AppleDriver, PresentsEveryEntryOfAMapThatPartedWrote) {
  AddDisk(64, kTwo);
  AddDisk(8);  // Zeros: not an Apple disk.
  // Taken after parted and before the driver reads, so the comparison at the end shows whether
  // presenting a map writes.
  const uint64_t checksum = support::FileChecksum(images_[0]);
  Process();
  const std::vector<Piece> pieces = Partitions(driver_.GetPortions());
  EXPECT_EQ(Extents(pieces), Parted(images_[0]));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].type, "Apple_partition_map");
  EXPECT_EQ(pieces[1].type, "Apple_HFS");
  // The blank disk counts as raw. Free are the gaps on the first disk: one between the map and
  // sector 2048, one from 40960 to the end.
  size_t free = 0, raw = 0;
  for (const auto& [id, portion] : driver_.GetPortions()) {
    GetRawLocationVisitor visitor;
    portion.GetLocation().Accept(visitor);
    raw += visitor.found;
    free += portion.IsReserved() && !visitor.found;
  }
  EXPECT_EQ(free, 2u);
  EXPECT_EQ(raw, 1u);
  auto* store = static_cast<PSAppleDriver::AppleStoreLocation*>(driver_.GetStoreLocation());
  EXPECT_EQ(store->GetPortions().size(), 1u);
  // Sector 0 and five entries after it: the map itself, two partitions and two free pieces.
  EXPECT_EQ(store->GetStoredSectors().begin()->second, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(support::FileChecksum(images_[0]), checksum);
}

TEST_F(AppleDriver, ChangesTheMapSoThatPartedAgrees) {
  AddDisk(64, kTwo);
  Process();
  // The first disk that AddDisk made.
  const ObjectId disk{701};
  NamedVars::VarContainer create;
  create.Set(keys::DiskID, disk);
  create.Set(keys::Start, uint64_t{50000});
  create.Set(keys::Size, uint64_t{10000});
  create.Set(keys::ApplePartitionType, CopyName32("Apple_HFS"));
  create.Set(keys::AppleFriendlyName, std::string("New"));
  create.Set(keys::Attributes, uint32_t{0x7F});
  const IdResult created = driver_.CreatePortion(create);
  ASSERT_TRUE(Succeeded(created.error));

  // Partitions are found by start because their ids are given by the driver.
  const ObjectId hfs = FindPortion(driver_.GetPortions(), 2048);
  NamedVars::VarContainer rename;
  rename.Set(keys::PortionID, hfs);
  rename.Set(keys::AppleFriendlyName, std::string("renamed"));
  ASSERT_TRUE(Succeeded(driver_.ChangePortion(rename)));
  // A change of name must keep the id, as the requests below go on using it.
  EXPECT_EQ(FindPortion(driver_.GetPortions(), 2048), hfs);

  NamedVars::VarContainer resize;
  resize.Set(keys::PortionID, hfs);
  // Only the size is set, so the start must stay at 2048 while the partition shrinks from 18432
  // sectors to 12000.
  resize.Set(keys::Size, uint64_t{12000});
  ASSERT_TRUE(Succeeded(driver_.ChangePortion(resize)));
  NamedVars::VarContainer move;
  move.Set(keys::PortionID, created.id);
  // Only the start is set; the size of 10000 must move along.
  move.Set(keys::Start, uint64_t{80000});
  ASSERT_TRUE(Succeeded(driver_.ChangePortion(move)));
  NamedVars::VarContainer remove;
  remove.Set(keys::PortionID, FindPortion(driver_.GetPortions(), 20480));
  ASSERT_TRUE(Succeeded(driver_.DeletePortion(remove)));

  // The map's own entry stays where it is.
  const ObjectId map = FindPortion(driver_.GetPortions(), 1);
  // The container is used again with another id. The refusals from here on come before the commit,
  // so they must leave no trace in the expected list.
  remove.Set(keys::PortionID, map);
  EXPECT_TRUE(FailedWith(driver_.DeletePortion(remove), ErrorCode::kMapEntryFixed));
  resize.Set(keys::PortionID, map);
  EXPECT_TRUE(FailedWith(driver_.ChangePortion(resize), ErrorCode::kMapEntryFixed));
  remove.Set(keys::PortionID, ObjectId{4242});
  EXPECT_TRUE(FailedWith(driver_.DeletePortion(remove), ErrorCode::kNoSuchEntry));
  // The other values are still those of the request that succeeded, so the unknown disk is what is
  // refused.
  create.Set(keys::DiskID, ObjectId{4242});
  EXPECT_TRUE(FailedWith(driver_.CreatePortion(create).error, ErrorCode::kNoDiskMap));

  ASSERT_TRUE(Succeeded(driver_.Commit()));
  // The map's own entry, the shrunk partition and the moved one; the one at 20480 is gone.
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {
      {1, 63}, {2048, 12000}, {80000, 10000}};
  EXPECT_EQ(Parted(images_[0]), expected);
  EXPECT_EQ(Extents(Partitions(driver_.GetPortions())), expected);
  // The list is compared once as the driver holds it after the commit and once as read back from
  // the disk.
  Process();
  EXPECT_EQ(Extents(Partitions(driver_.GetPortions())), expected);
  // Every entry's data count follows its size.
  for (uint64_t k = 1; k <= 6; ++k) {
    // Entry k lies in sector k. There are six: the map, two partitions, and free pieces before,
    // between and after them.
    const ApplePT::MapEntry entry =
        LoadRecord<ApplePT::MapEntry>(support::ReadFileRange(images_[0], k * 512, 512));
    if (!entry.IsMap() && entry.pmSig[0] == 'P') {
      EXPECT_EQ(entry.pmDataCnt, entry.pmPartBlkCnt) << k;
    }
  }
}

// Deploy and Remove each need a commit of their own before the image is looked at.
TEST_F(AppleDriver, DeploysAMapAndRemovesOne) {
  AddDisk(16);
  Process();
  PSDriverFactory factory(ObjectId{1}, ObjectId{2});
  const NamedVars::VarContainer none;
  ASSERT_TRUE(Succeeded(driver_.Deploy(factory, raw_, raw_, none)));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  EXPECT_EQ(Parted(images_[0]), (std::vector<std::pair<uint64_t, uint64_t>>{{1, 63}}));
  Process();
  EXPECT_EQ(Partitions(driver_.GetPortions()).size(), 1u);
  ASSERT_TRUE(Succeeded(driver_.Remove(factory, raw_, raw_, none)));
  ASSERT_TRUE(Succeeded(driver_.Commit()));
  // Sector 0 and the first entry of the map are both wiped.
  EXPECT_TRUE(IsAllZero(support::ReadFileRange(images_[0], 0, 1024)));
}

// A commit whose writes stop at any point, or whose flush fails, reports the failure and leaves
// a map that reads whole, the old one or the new, to us and to parted; so does an erase.
TEST_F(AppleDriver, LeavesTheOldOrTheNewMapWhereverTheWritesStop) {
  // The request goes to the driver once per run, on a disk made anew, so it finds partitions by
  // start and not by a remembered id.
  struct Change {
    const char* name;
    std::function<ErrorRef(PSAppleDriver&)> request;
  };
  const std::vector<Change> changes = {
      {"an entry created",
       [](PSAppleDriver& driver) {
         NamedVars::VarContainer create;
         create.Set(keys::DiskID, ObjectId{701});
         create.Set(keys::Start, uint64_t{50000});
         create.Set(keys::Size, uint64_t{10000});
         create.Set(keys::ApplePartitionType, CopyName32("Apple_HFS"));
         create.Set(keys::AppleFriendlyName, std::string("New"));
         create.Set(keys::Attributes, uint32_t{0x7F});
         return driver.CreatePortion(create).error;
       }},
      {"an entry deleted",
       [](PSAppleDriver& driver) {
         NamedVars::VarContainer remove;
         remove.Set(keys::PortionID, FindPortion(driver.GetPortions(), 2048));
         return driver.DeletePortion(remove);
       }},
  };
  // Makes the disk, changes it and commits with `fails` asked before each write and flush.
  const auto run = [&](const Change& change, const std::function<bool(IoCode)>& fails) {
    // Clearing the lists makes AddDisk start again at the same file name and at id 701, which the
    // requests name.
    devices_.clear();
    images_.clear();
    raw_.clear();
    AddDisk(64, kTwo);
    Process();
    EXPECT_TRUE(Succeeded(change.request(driver_))) << change.name;
    // Set only after reading and changing, so the cuts count the writes of the commit alone.
    devices_[0]->fails = [fails](IoCode code, uint64_t, uint64_t) { return fails(code); };
    try {
      // A commit may report a failure by its result or by throwing; both become an ErrorRef for
      // the caller.
      return driver_.Commit();
    } catch (const Common::Error& error) {
      return ErrorRef(error);
    }
  };
  // What a driver made afresh reads of the disk.
  const auto reread = [&] {
    // The failures of the commit must not reach the reading that follows.
    devices_[0]->fails = nullptr;
    // driver_ already holds the changed map in memory, so only a new driver shows what is on the
    // disk.
    PSAppleDriver fresh;
    EXPECT_TRUE(Succeeded(fresh.ProcessDisks(raw_, raw_)));
    return Extents(Partitions(fresh.GetPortions()));
  };

  for (const Change& change : changes) {
    // The first run lets everything succeed and counts the writes, from which the cuts are then
    // made.
    uint64_t writes = 0;
    ASSERT_TRUE(Succeeded(run(change, [&](IoCode code) {
      writes += code == IoCode::kWrite;
      return false;
    }))) << change.name;
    const auto changed = reread();
    // The old state comes from a second, unchanged image, hence images_.back(); images_[0] is the
    // changed one. The next run clears both.
    const auto old = [&] {
      AddDisk(64, kTwo);
      return Parted(images_.back());
    }();
    // Were the two states equal, the check for old or new below would prove nothing.
    ASSERT_NE(changed, old) << change.name;

    for (const support::WriteCut& cut : support::WriteCuts(writes)) {
      const std::string where = std::string(change.name) + ", " + cut.Name();
      // True means that an error came back: an interrupted commit must not claim success.
      EXPECT_TRUE(run(change, cut.Fails())) << where;
      const auto read = reread();
      EXPECT_TRUE(read == old || read == changed) << where;
      // parted must see the same state, so a map that only our reader can make sense of fails.
      EXPECT_EQ(Parted(images_[0]), read) << where;
    }
  }

  // An erase whose flush fails fails too.
  PSDriverFactory factory(ObjectId{1}, ObjectId{2});
  const NamedVars::VarContainer none;
  Process();
  ASSERT_TRUE(Succeeded(driver_.Remove(factory, raw_, raw_, none)));
  // Writes pass and only the flush fails, so the error must come from the flush.
  devices_[0]->fails = [](IoCode code, uint64_t, uint64_t) { return code == IoCode::kFlush; };
  EXPECT_THROW((void)driver_.Commit(), Common::Error);
}

// A map whose fields a hostile disk may set beyond what the code can trust.
TEST(AppleMap, RefusesMapsThatDoNotFit) {
  // A good map is made once, and each case damages one copy of it.
  support::MemoryDisk pristine(Bytes(4 * kMiB));
  ApplePT::ApplePartitionsSafe made(pristine);
  made.CreateNewMap();
  made.Write();
  const struct {
    const char* name;
    // Offset 2 is the block size in sector 0, 512 + 4 the count of entries in the first entry, and
    // 1024 the signature of the second.
    size_t offset;
    uint32_t value;
    int width;
    ErrorCode code;
  } cases[] = {
      {"block size 2048", 2, 2048, 2, ErrorCode::kBadBlockSize},
      {"block size 256", 2, 256, 2, ErrorCode::kBadBlockSize},
      {"no signature", 0, 0, 2, ErrorCode::kNoDriverDescriptor},
      {"more entries than the capacity", 512 + 4, 64, 4, ErrorCode::kBadEntry},
      {"more entries than the disk", 512 + 4, 0x7FFFFFFF, 4, ErrorCode::kBadEntry},
      {"second entry unsigned", 1024, 0, 2, ErrorCode::kBadEntry},
  };
  for (const auto& [name, offset, value, width, code] : cases) {
    support::MemoryDisk disk(pristine.bytes);
    if (width == 2) {
      // Numbers in the map are big-endian, so the value is converted before it is stored.
      StoreRecord(ByteSpan(disk.bytes), offset, be16(static_cast<uint16_t>(value)));
    } else {
      StoreRecord(ByteSpan(disk.bytes), offset, be32(value));
      // The data count of the first entry is set along with the number of entries: 64 entries go
      // with 63.
      if (offset == 512 + 4) StoreRecord(ByteSpan(disk.bytes), 512 + 84, be32(value - 1));
    }
    ApplePT::ApplePartitionsSafe map(disk);
    EXPECT_TRUE(FailedWith(map.Load(), code)) << name;
    // Refusing a map must not write to it.
    EXPECT_EQ(disk.writes, 0u);
  }
}

TEST(AppleMap, KeepsEntriesWithinTheCapacity) {
  support::MemoryDisk disk(Bytes(4 * kMiB));
  ApplePT::ApplePartitionsSafe map(disk);
  map.CreateNewMap();
  const ApplePT::ApplePartitionType hfs = CopyName32("Apple_HFS");
  // Each entry in the middle of the free tail splits it: a new entry and a new free piece.
  uint64_t start = 100;
  for (;;) {
    // Pieces of 10 blocks at 100, 120, 140 and so on leave gaps of 10, so none touch. The disk has
    // room for far more of them than the map has entries, so the map fills up first.
    const ErrorRef error = support::ErrorOf([&] { map.AddNewEntry(start, 10, 0, hfs, "p"); });
    if (error) {
      EXPECT_TRUE(FailedWith(error, ErrorCode::kMapFull));
      break;
    }
    start += 20;
  }
  EXPECT_LE(map.GetEntries().size(), map.capacity());
  // Each addition takes two entries, so the map may stop one short of its capacity.
  EXPECT_GE(map.GetEntries().size(), map.capacity() - 1);
  map.Write();  // The writer agrees with what the map admitted.
  // A free piece of 0x40000 blocks is small; one more is large and named.
  ApplePT::MapEntry entry = ApplePT::MakeEntry(0, 0x40000, 7, kAppleFreeTypeName, "x");
  ApplePT::NormalizeFreeEntry(entry);
  EXPECT_EQ(entry.pmPartStatus, 0u);
  EXPECT_EQ(entry.pmPartName[0], 0);
  // The same entry is used again, so its status and name, just cleared, must be filled in anew.
  entry.pmPartBlkCnt = 0x40001;
  ApplePT::NormalizeFreeEntry(entry);
  EXPECT_EQ(entry.pmPartStatus, 0x33u);
  EXPECT_STREQ(entry.pmPartName, "Extra");
}

}  // namespace
}  // namespace Fdisk
