#include "files/driver/block_cache.h"

#include <random>
#include <set>

#include "platform/memory/manual_clock.h"
#include "runtime/base/file_error.h"
#include "runtime/scheduler/thread.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/test_disk.h"

namespace support {
namespace {

using Fdisk::IoCode;

constexpr size_t kSector = 512;

void CompareWithModel(uint32_t seed) {
  Bytes model = RandomContent(6 * kMiB, seed);
  MemoryDisk disk(model);
  disk.fails = [](IoCode, uint64_t, uint64_t) {
    ThreadSleep(1);
    return false;
  };
  BlockCache cache(disk, 0, disk.sector_count());
  std::mt19937 random(seed);
  for (int step = 0; step < 3000; ++step) {
    const uint32_t count = 1 + random() % 32;
    const uint64_t first = random() % (disk.sector_count() - count);
    const ByteSpan expected = ByteSpan(model).subspan(first * kSector, count * kSector);
    Bytes buffer(expected.size(), static_cast<uint8_t>(step));
    switch (random() % 5) {
      case 0:
        cache.ReadSectors(first, buffer);
        ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), buffer.size()), 0) << step;
        break;
      case 1:
        cache.WriteSectors(first, buffer);
        std::ranges::copy(buffer, expected.begin());
        break;
      case 2:
        cache.FetchZeroedBlock(first, count);
        std::ranges::fill(expected, 0);
        break;
      case 3:
        cache.ReadAhead(first, count, 4);
        [[fallthrough]];
      default:
        const BlockRef block = cache.FetchBlock(first, count);
        ASSERT_EQ(std::memcmp(block.bytes().data(), expected.data(), buffer.size()), 0) << step;
        if (step % 2 == 0) expected.back() = ++block.Modify().back();
    }
  }
  EXPECT_TRUE(Succeeded(cache.Flush()));
  EXPECT_TRUE(disk.bytes == model);
  EXPECT_EQ(disk.flushes, 1u);
}

// The threads change at every device call, and each evicts blocks of the other.
TEST(BlockCache, TwoCachesUnderOneBudgetAgreeWithAModel) {
  platform::memory::ManualClock clock;
  Processor::ThreadDJ other;
  other.Start([] { CompareWithModel(1); });
  CompareWithModel(2);
}

TEST(BlockCache, EvictsTheOldestButNeverAHeldBlock) {
  MemoryDisk disk{Bytes(2 * BlockCache::kBudget)};
  BlockCache cache(disk, 0, disk.sector_count());
  const BlockRef held = cache.FetchBlock(0, 8);
  for (uint64_t first = 8; first < disk.sector_count(); first += 8) cache.FetchBlock(first, 8);
  disk.reads = 0;
  cache.FetchBlock(2, 2);
  cache.FetchBlock(disk.sector_count() - 8, 8);
  EXPECT_EQ(disk.reads, 0u);
  cache.FetchBlock(8, 8);
  EXPECT_EQ(disk.reads, 1u);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { cache.FetchBlock(4, 8); }), FileError::kDamaged));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { cache.FetchBlock(disk.last_sector(), 2); }), FileError::kDamaged));
}

TEST(BlockCache, AFailedWriteBackIsRetriedButNeverForgotten) {
  MemoryDisk disk{Bytes(4 * kSector)};
  BlockCache cache(disk, 1, 3);
  const BlockRef directory = cache.FetchBlock(0, 1);
  directory.Modify()[0] = 1;
  cache.FetchBlock(2, 1).Modify()[0] = 2;
  disk.fails = [](IoCode, uint64_t first, uint64_t) { return first == 3; };
  const ErrorRef error = cache.Flush();
  EXPECT_TRUE(FailedWith(error, FileError::kWrite));
  EXPECT_TRUE(FailedWith(error.Cause(), kInjectedDiskError));
  EXPECT_TRUE(IsAllZero(disk.bytes));

  disk.fails = nullptr;
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(disk.bytes[1 * kSector], 1);
  EXPECT_EQ(disk.bytes[3 * kSector], 2);
}

TEST(BlockCache, AFailedReadLeavesNoBlockAndADiscardedOneIsNotWritten) {
  MemoryDisk disk{Bytes(2 * kSector, 7)};
  BlockCache cache(disk, 0, 2);
  disk.fails = [](IoCode, uint64_t, uint64_t) { return true; };
  EXPECT_TRUE(FailedWith(ErrorOf([&] { cache.FetchBlock(0, 1); }), FileError::kRead));
  disk.fails = nullptr;
  EXPECT_EQ(cache.FetchBlock(0, 1).bytes()[0], 7);

  cache.FetchZeroedBlock(1, 1);
  cache.DiscardBlocks(0, 2);
  EXPECT_TRUE(Succeeded(cache.Flush()));
  EXPECT_EQ(disk.bytes, Bytes(2 * kSector, 7));
}

// A device that gives zeros in place of one sector, as a disk does where the user skips it, until
// it is mended.
class SkippingDisk final : public Fdisk::SimpleDisk {
 public:
  explicit SkippingDisk(Bytes content)
      : SimpleDisk(kSector, content.size() / kSector, {}), disk_(std::move(content)) {}

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (const ErrorRef error = disk_.IoOp(code, first_sector, buffer, count)) return error;
    if (code == IoCode::kRead && bad && *bad - first_sector < count) {
      std::fill_n(static_cast<uint8_t*>(buffer) + (*bad - first_sector) * kSector, kSector, 0);
      ++passed_over_;
    }
    if (code == IoCode::kRead) ++reads;
    return NoError;
  }
  uint64_t passed_over_reads() const override { return passed_over_; }

  std::optional<uint64_t> bad;
  int reads = 0;

 private:
  MemoryDisk disk_;
  uint64_t passed_over_ = 0;
};

// The zeros of a Skip go to the fetch that met them and are never kept: a block held across the
// start of the next operation is not served to it, a fetch after that reads the mended disk, and no
// change is made to a block put together from them, which would write the zeros over the sector.
TEST(BlockCache, ZerosOfASkipAreNeitherKeptNorWritten) {
  SkippingDisk disk(Bytes(8 * kSector, 7));
  BlockCache cache(disk, 0, 8);
  disk.bad = 2;
  BlockRef held = cache.FetchBlock(0, 4);
  EXPECT_EQ(held.bytes()[2 * kSector], 0);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { held.Modify(); }), FileError::kRead));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { held.ModifyData(1); }), FileError::kRead));
  // Within the operation the one who asks again gets what the Skip gave.
  EXPECT_EQ(cache.FetchBlock(0, 4).bytes()[2 * kSector], 0);
  EXPECT_EQ(disk.reads, 1);

  disk.bad.reset();
  BlockCache::ForgetFailedReads();
  EXPECT_EQ(cache.FetchBlock(0, 4).bytes()[2 * kSector], 7);
  EXPECT_EQ(held.bytes()[2 * kSector], 0);
  held = {};
  EXPECT_EQ(cache.FetchBlock(0, 4).bytes()[2 * kSector], 7);
  EXPECT_EQ(disk.reads, 2);
  EXPECT_TRUE(Succeeded(cache.Flush()));

  // Let go, such a block is gone: the next fetch reads the device again.
  disk.bad = 6;
  EXPECT_EQ(cache.FetchBlock(4, 4).bytes()[2 * kSector], 0);
  disk.bad.reset();
  EXPECT_EQ(cache.FetchBlock(4, 4).bytes()[2 * kSector], 7);
  EXPECT_EQ(disk.reads, 4);
}

// A file's data that cannot be written is that file's failure: the rest of the volume, neighbours
// included, is written as ever, and a flush after the file is given up succeeds.
TEST(BlockCache, AFailedWriteOfAFilesDataIsToldToThatFileAlone) {
  MemoryDisk disk{Bytes(8 * kSector)};
  BlockCache cache(disk, 0, disk.sector_count());
  cache.FetchBlock(0, 1).Modify()[0] = 1;
  cache.FetchZeroedBlock(2, 1).ModifyData(7)[0] = 2;
  cache.FetchZeroedBlock(3, 1).ModifyData(8)[0] = 3;
  disk.fails = [](IoCode code, uint64_t first, uint64_t count) {
    return code == IoCode::kWrite && first <= 2 && first + count > 2;
  };
  EXPECT_TRUE(Succeeded(cache.WriteOutData(8)));
  EXPECT_EQ(disk.bytes[3 * kSector], 3);
  const ErrorRef error = cache.WriteOutData(7);
  EXPECT_TRUE(FailedWith(error, FileError::kWrite));
  EXPECT_TRUE(FailedWith(error.Cause(), kInjectedDiskError));
  EXPECT_TRUE(Succeeded(cache.write_error()));

  cache.DiscardBlocks(2, 1);
  EXPECT_TRUE(Succeeded(cache.Flush()));
  EXPECT_EQ(disk.bytes[0], 1);
  EXPECT_EQ(disk.bytes[2 * kSector], 0);
}

// A write-back on the way that fails for a file's data is answered to that file's write-out, which
// does not ask the device again; a failure that no writer claims is the volume's at the flush.
TEST(BlockCache, AFailedWriteBackOfAFilesDataWaitsForItsWriter) {
  constexpr uint32_t kBlock = 8;
  constexpr uint64_t kMiBSectors = kMiB / kSector;
  MemoryDisk disk{Bytes(4 * kMiB)};
  BlockCache cache(disk, 0, disk.sector_count());
  cache.PrepareBlockWrite(disk.sector_count() - 1);
  // Each owner fills a mebibyte of its own; the next fetch writes it back.
  const auto fill = [&](uint64_t owner) {
    for (uint64_t sector = 0; sector < kMiBSectors; sector += kBlock) {
      cache.FetchZeroedBlock((owner - 1) * kMiBSectors + sector, kBlock).ModifyData(owner)[0] = 1;
    }
    cache.FetchBlock(disk.sector_count() - 1, 1);
  };
  uint64_t failing_owner = 1;
  uint64_t attempts = 0;
  disk.fails = [&](IoCode code, uint64_t first, uint64_t) {
    if (code != IoCode::kWrite || first / kMiBSectors + 1 != failing_owner) return false;
    ++attempts;
    return true;
  };
  fill(1);
  fill(2);
  ASSERT_EQ(attempts, 1u);
  EXPECT_TRUE(FailedWith(cache.WriteOutData(1), FileError::kWrite));
  EXPECT_EQ(attempts, 1u);
  EXPECT_TRUE(Succeeded(cache.WriteOutData(2)));
  EXPECT_EQ(disk.bytes[kMiB], 1);
  EXPECT_TRUE(Succeeded(cache.write_error()));
  cache.DiscardBlocks(0, kMiBSectors);

  failing_owner = 3;
  fill(3);
  ASSERT_EQ(attempts, 2u);
  disk.fails = nullptr;
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(disk.bytes[2 * kMiB], 1);
  EXPECT_EQ(disk.bytes[0], 0);
}

// Where structures go last, a write-back writes the content first, then the structures in their
// order: none while some content is left unwritten, and none after one of them failed, while
// content still goes.
TEST(BlockCache, WritesStructuresAfterTheContentAndNeverAfterAFailedOne) {
  MemoryDisk disk{Bytes(16 * kSector)};
  BlockCache cache(disk, 0, disk.sector_count());
  cache.WriteStructuresLast();
  std::vector<uint64_t> writes;
  std::set<uint64_t> failing;
  disk.fails = [&](IoCode code, uint64_t first, uint64_t count) {
    if (code != IoCode::kWrite) return false;
    for (uint64_t sector = first; sector < first + count; ++sector) {
      if (failing.contains(sector)) return true;
      writes.push_back(sector);
    }
    return false;
  };
  const auto change = [&] {
    cache.FetchBlock(0, 1).Modify(StructureOrder::kTotals)[0] = 1;
    cache.FetchBlock(2, 1).Modify(StructureOrder::kSpaceMaps)[0] = 1;
    cache.FetchBlock(4, 1).Modify()[0] = 1;
    cache.FetchBlock(6, 1).Modify(StructureOrder::kRecords)[0] = 1;
    cache.FetchZeroedBlock(8, 1).Modify()[0] = 1;
    cache.FetchBlock(10, 1).ModifyData(5)[0] = 1;
  };
  change();
  ASSERT_TRUE(Succeeded(cache.Flush()));
  writes.erase(writes.begin());  // The probe.
  EXPECT_EQ(writes, (std::vector<uint64_t>{8, 10, 2, 6, 4, 0}));

  // New content that cannot be written holds the structures back until it is given up.
  writes.clear();
  change();
  failing = {8};
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(writes, (std::vector<uint64_t>{10}));
  writes.clear();
  cache.DiscardBlocks(8, 1);
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(writes, (std::vector<uint64_t>{2, 6, 4, 0}));

  // After a failed structure, the content alone.
  writes.clear();
  change();
  failing = {6};
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(writes, (std::vector<uint64_t>{8, 10, 2}));
  writes.clear();
  failing.clear();
  change();
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_EQ(writes, (std::vector<uint64_t>{8, 10}));
}

// Where structures are ordered, one write-back writes each order in turn, content among them, and
// a block changed under several orders before it is written goes with the earliest, also when it
// is fetched zeroed again meanwhile.
TEST(BlockCache, WritesEachOrderInTurnAndABlockWithItsEarliest) {
  MemoryDisk disk{Bytes(16 * kSector)};
  BlockCache cache(disk, 0, disk.sector_count());
  cache.OrderStructures(StructureOrder::kRecords);
  cache.PrepareBlockWrite(0);
  std::vector<uint64_t> writes;
  disk.fails = [&](IoCode code, uint64_t first, uint64_t) {
    if (code == IoCode::kWrite) writes.push_back(first);
    return false;
  };
  cache.FetchBlock(0, 1).Modify(StructureOrder::kTotals)[0] = 1;
  cache.FetchBlock(2, 1).Modify()[0] = 1;
  {
    const BlockCache::OrderScope names(cache, StructureOrder::kNames);
    cache.FetchBlock(4, 1).Modify()[0] = 1;
    cache.FetchBlock(6, 1).Modify(StructureOrder::kSpaceMaps)[0] = 1;
  }
  cache.FetchBlock(8, 1).ModifyData(5)[0] = 1;
  cache.FetchBlock(10, 1).Modify(StructureOrder::kRecords)[0] = 1;
  cache.FetchBlock(10, 1).Modify(StructureOrder::kReleases)[0] = 2;
  cache.FetchZeroedBlock(12, 1).Modify(StructureOrder::kSpaceMaps)[0] = 1;
  cache.FetchZeroedBlock(12, 1).Modify(StructureOrder::kDroppedNames)[0] = 2;
  cache.FetchBlock(14, 1).Modify(StructureOrder::kDroppedNames)[0] = 1;
  ASSERT_TRUE(Succeeded(cache.Flush()));
  EXPECT_EQ(writes, (std::vector<uint64_t>{6, 12, 2, 10, 4, 8, 14, 0}));
  EXPECT_EQ(disk.bytes[10 * kSector], 2);
  EXPECT_EQ(disk.bytes[12 * kSector], 2);

  // Once written, a block takes the order of its next change.
  writes.clear();
  cache.FetchBlock(6, 1).Modify(StructureOrder::kReleases)[0] = 3;
  cache.FetchBlock(14, 1).Modify(StructureOrder::kSpaceMaps)[0] = 3;
  ASSERT_TRUE(Succeeded(cache.Flush()));
  EXPECT_EQ(writes, (std::vector<uint64_t>{14, 6}));
}

// Fails every write that reaches its bad sector, once it has written the sectors before it, as a
// disk driver does that goes on sector by sector when a longer write fails.
class BadSectorDisk : public Fdisk::SimpleDisk {
 public:
  BadSectorDisk(MemoryDisk& inner, uint64_t bad)
      : SimpleDisk(inner.sector_size(), inner.sector_count(), inner.geometry()),
        inner_(inner),
        bad_(bad) {}

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (code == IoCode::kWrite) ++writes;
    if (code != IoCode::kWrite || first_sector > bad_ || first_sector + count <= bad_) {
      return inner_.IoOp(code, first_sector, buffer, count);
    }
    if (const ErrorRef error = inner_.IoOp(code, first_sector, buffer, bad_ - first_sector)) {
      return error;
    }
    return make_error(kInjectedDiskError);
  }

  uint64_t writes = 0;

 private:
  MemoryDisk& inner_;
  uint64_t bad_;
};

// What a failed write-out changed in the structures since the last complete flush is put back,
// the block that the failing write left half written too, and nothing more reaches the volume. A
// file's data is not kept: it lies where the structures put back give it to nobody.
TEST(BlockCache, AFailedWriteOfStructuresPutsBackWhatTheLastFlushLeft) {
  MemoryDisk memory{Bytes(32 * kSector, 7)};
  BadSectorDisk disk(memory, 14);
  BlockCache cache(disk, 0, disk.sector_count());
  cache.PutBackOnFailure();
  cache.FetchBlock(0, 4).Modify()[0] = 1;
  ASSERT_TRUE(Succeeded(cache.Flush()));
  const Bytes flushed = memory.bytes;

  cache.FetchBlock(0, 4).Modify()[0] = 2;
  std::ranges::fill(cache.FetchZeroedBlock(4, 4).Modify(), 3);
  cache.FetchZeroedBlock(8, 4).ModifyData(9)[0] = 4;
  std::ranges::fill(cache.FetchBlock(12, 4).Modify(), 5);
  std::ranges::fill(cache.FetchBlock(20, 4).Modify(), 6);
  const ErrorRef error = cache.Flush();
  EXPECT_TRUE(FailedWith(error, FileError::kWrite));
  EXPECT_TRUE(FailedWith(error.Cause(), kInjectedDiskError));
  Bytes expected = flushed;
  std::fill_n(expected.begin() + 8 * kSector, 4 * kSector, 0);
  expected[8 * kSector] = 4;
  EXPECT_TRUE(memory.bytes == expected);

  const uint64_t writes = disk.writes;
  cache.FetchBlock(24, 4).Modify()[0] = 8;
  EXPECT_TRUE(FailedWith(cache.Flush(), FileError::kWrite));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { cache.WriteSectors(28, Bytes(kSector)); }), FileError::kWrite));
  EXPECT_EQ(disk.writes, writes);
  EXPECT_TRUE(memory.bytes == expected);
}

// Clusters written one by one leave in long device calls, and before the flush, so that it is
// short.
TEST(BlockCache, WritesNeighboursTogetherAndStartsBeforeTheFlush) {
  constexpr uint32_t kCluster = 8;
  MemoryDisk disk{Bytes(8 * kMiB)};
  BlockCache cache(disk, 0, disk.sector_count());
  cache.PrepareBlockWrite(0);
  std::vector<std::pair<uint64_t, uint64_t>> writes;
  disk.fails = [&writes](IoCode code, uint64_t first, uint64_t count) {
    if (code == IoCode::kWrite) writes.emplace_back(first, count);
    return false;
  };
  const uint64_t clusters = 3 * kMiB / (kCluster * kSector);
  // The last lies apart from the others, and needs a call of its own.
  const auto first_sector = [&](uint64_t cluster) {
    return (cluster == clusters - 1 ? clusters + 1 : cluster) * kCluster;
  };
  for (uint64_t cluster = 0; cluster < clusters; ++cluster) {
    std::ranges::fill(cache.FetchZeroedBlock(first_sector(cluster), kCluster).Modify(),
                      static_cast<uint8_t>(cluster + 1));
  }
  const auto sectors_written = [&writes] {
    uint64_t sectors = 0;
    for (const auto& [first, count] : writes) sectors += count;
    return sectors;
  };
  // Of the three mebibytes, the cache holds back less than one.
  EXPECT_GE(sectors_written(), 2 * kMiB / kSector);
  EXPECT_TRUE(Succeeded(cache.Flush()));
  EXPECT_EQ(sectors_written(), clusters * kCluster);
  EXPECT_LE(writes.size(), 4u);
  for (uint64_t cluster = 0; cluster < clusters; ++cluster) {
    EXPECT_EQ(disk.bytes[first_sector(cluster) * kSector], static_cast<uint8_t>(cluster + 1));
  }
}

}  // namespace
}  // namespace support
