#include <numeric>

#include "imaging/volume/errors.h"
#include "imaging/volume/no_fs_processor.h"
#include "imaging/volume/sector_copy.h"
#include "support/errors.h"
#include "support/test_disk.h"

namespace resizer {
namespace {

constexpr uint32_t kSector = kDefaultSectorSize;
constexpr uint32_t kBlockSectors = 4;
constexpr size_t kBlock = kBlockSectors * kSector;

// Hands the runs over in pieces of `step` sectors, which may cut the blocks, or the whole way as
// the default does where `step` is 0.
class PiecesDisk final : public support::MemoryDisk {
 public:
  PiecesDisk(Bytes content, uint64_t step) : MemoryDisk(std::move(content)), step_(step) {}

  ErrorRef ReadRuns(std::span<const Fdisk::SectorRun> runs,
                    const Fdisk::SectorPieces& take) override {
    if (step_ == 0) return SimpleDisk::ReadRuns(runs, take);
    for (const Fdisk::SectorRun& run : runs) {
      for (uint64_t done = 0; done < run.count; done += step_) {
        Bytes piece(std::min(step_, run.count - done) * kSector);
        if (const ErrorRef error = Read(run.first + done, piece)) return error;
        take(run.first + done, piece);
      }
    }
    return {};
  }

 private:
  uint64_t step_;
};

// Whatever pieces the device hands over, the blocks come whole and in order, each with its place in
// the list; a read that fails is the read error that names the device's failure.
TEST(ReadBlocksInOrder, GivesWholeBlocksInOrderWhateverPiecesTheDeviceHands) {
  constexpr uint32_t kStart = 3;
  constexpr uint32_t kBlocks = 40;
  Bytes content((kStart + kBlocks * kBlockSectors) * kSector);
  std::iota(content.begin(), content.end(), uint8_t{7});
  const std::vector<uint32_t> blocks = {0, 1, 2, 5, 9, 10, 11, 12, 13, 20, 39};
  for (const uint64_t step : {0, 1, 3, 4, 6, 17, 1000}) {
    SCOPED_TRACE(step);
    PiecesDisk disk(content, step);
    NoFSProcessor processor;
    processor.SetPlacement(
        {.device = &disk, .start_sector = kStart, .partition_sectors = kBlocks * kBlockSectors});
    processor.ForceBlockSize({.BlockSize = kBlockSectors});
    Bytes gathered;
    size_t next = 0;
    processor.ReadBlocksInOrder(blocks, [&](size_t index, ConstByteSpan bytes) {
      ASSERT_EQ(index, next);
      ASSERT_EQ(bytes.size() % kBlock, 0U);
      next += bytes.size() / kBlock;
      ASSERT_LE(next, blocks.size());
      // A piece lies inside a run of consecutive numbers.
      EXPECT_EQ(blocks[next - 1] - blocks[index], next - 1 - index);
      gathered.insert(gathered.end(), bytes.begin(), bytes.end());
    });
    ASSERT_EQ(next, blocks.size());
    Bytes expected;
    for (const uint32_t block : blocks) {
      const auto begin = content.begin() + (kStart + block * kBlockSectors) * kSector;
      expected.insert(expected.end(), begin, begin + kBlock);
    }
    EXPECT_TRUE(gathered == expected);

    disk.fails = [](Fdisk::IoCode, uint64_t first, uint64_t) { return first >= kStart + 36; };
    size_t taken = 0;
    const auto count = [&](size_t, ConstByteSpan bytes) { taken += bytes.size() / kBlock; };
    const ErrorRef error = support::ErrorOf([&] { processor.ReadBlocksInOrder(blocks, count); });
    EXPECT_TRUE(support::FailedWith(error, ErrorCode::kRead)) << error;
    EXPECT_LT(taken, 9U);
  }
}

// Copies in any order, overlapping, each followed by its zeros, come out at their places whatever
// pieces the device hands; a read that fails leaves written what was read before it.
TEST(CopyInOneSweep, PutsEachCopyInItsPlaceWhateverPiecesTheDeviceHands) {
  constexpr uint64_t kSourceSectors = 2000;
  constexpr uint64_t kTargetSectors = 1100;
  Bytes content(kSourceSectors * kSector);
  std::iota(content.begin(), content.end(), uint8_t{7});
  for (size_t i = 0; i < content.size(); i += kSector)
    content[i] = static_cast<uint8_t>(i / kSector);
  const std::vector<SectorCopy> copies = {
      {.source = 900, .count = 700, .target = 10, .zeros_after = 3},  // long enough to go straight
      {.source = 5, .count = 4, .target = 800},
      {.source = 7, .count = 10, .target = 720, .zeros_after = 2},   // overlaps the one before
      {.target = 1000, .zeros_after = 5},                            // zeros alone
      {.source = 300, .count = 1, .target = 713, .zeros_after = 1},  // follows the first
      {.source = 901, .count = 5, .target = 1010},                   // inside the first
  };
  Bytes expected(kTargetSectors * kSector, 0xEE);
  for (const SectorCopy& copy : copies) {
    const auto out = expected.begin() + static_cast<ptrdiff_t>(copy.target * kSector);
    std::copy_n(content.begin() + static_cast<ptrdiff_t>(copy.source * kSector),
                copy.count * kSector, out);
    std::fill_n(out + static_cast<ptrdiff_t>(copy.count * kSector), copy.zeros_after * kSector, 0);
  }
  const auto sectors_of = [](const Bytes& bytes, uint64_t first, uint64_t count) {
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(first * kSector),
                 bytes.begin() + static_cast<ptrdiff_t>((first + count) * kSector));
  };

  for (const uint64_t step : {0, 1, 3, 64, 5000}) {
    SCOPED_TRACE(step);
    for (const bool fails : {false, true}) {
      PiecesDisk disk(content, step);
      if (fails)
        disk.fails = [](Fdisk::IoCode, uint64_t first, uint64_t count) {
          return first + count > 1000;
        };
      NoFSProcessor source;
      source.SetPlacement({.device = &disk, .partition_sectors = kSourceSectors});
      source.ForceBlockSize({.BlockSize = 1});
      support::MemoryDisk target_disk(Bytes(kTargetSectors * kSector, 0xEE));
      NoFSProcessor target;
      target.SetPlacement({.device = &target_disk, .partition_sectors = kTargetSectors});
      target.ForceBlockSize({.BlockSize = 1});
      SectorWriter writer(target, 8 * kSector);
      const ErrorRef error = support::ErrorOf([&] { CopyInOneSweep(source, copies, writer); });
      if (!fails) {
        ThrowIfError(error);
        EXPECT_TRUE(target_disk.bytes == expected);
        EXPECT_EQ(target.sectors_written(), 703 + 4 + 12 + 5 + 2 + 5);
        continue;
      }
      EXPECT_TRUE(support::FailedWith(error, ErrorCode::kRead)) << error;
      for (const auto& [first, count] :
           {std::pair(713, 2), std::pair(720, 12), std::pair(800, 4)}) {
        EXPECT_TRUE(sectors_of(target_disk.bytes, first, count) ==
                    sectors_of(expected, first, count))
            << first;
      }
      // Pieces of the long copy that came before the failed read.
      if (const uint64_t read = step == 0 ? 0 : 100 / step * step; read != 0) {
        EXPECT_TRUE(sectors_of(target_disk.bytes, 10, read) == sectors_of(expected, 10, read));
      }
    }
  }
}

// Pieces whose places follow one another, short and long, with zeros among them, reach the target
// in writes that end on boundaries of 32 KiB from the device's start, wherever the partition
// begins, but where the places jump. Long pieces go out from where they lie.
TEST(SectorWriter, EndsItsWritesOnTheDeviceBoundariesWherePlacesFollow) {
  constexpr uint64_t kBoundary = 64;  // sectors
  constexpr uint64_t kPartitionSectors = 3100;
  struct Piece {
    uint64_t first;
    uint64_t count;
    bool zeros;
  };
  const std::vector<Piece> pieces = {
      {5, 1, false},    {6, 3, false},    {9, 7, false},      {16, 600, false},
      {616, 5, false},  {621, 300, true}, {921, 2, false},    {923, 700, false},
      {1623, 3, false}, {2500, 3, false}, {2503, 520, false}, {3023, 11, false},
  };
  AlignedBuffer content(kPartitionSectors * kSector);
  for (size_t i = 0; i < content.size(); ++i) content.data()[i] = static_cast<uint8_t>(i * 7 / 5);
  for (const uint64_t start : {0, 63, 2053}) {
    SCOPED_TRACE(start);
    support::MemoryDisk disk(Bytes((start + kPartitionSectors) * kSector, 0xEE));
    std::vector<std::pair<uint64_t, uint64_t>> writes;  // device sectors: first, end
    disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      if (code == Fdisk::IoCode::kWrite) writes.emplace_back(first, first + count);
      return false;
    };
    NoFSProcessor target;
    target.SetPlacement({.device = &disk,
                         .start_sector = static_cast<uint32_t>(start),
                         .partition_sectors = kPartitionSectors});
    target.ForceBlockSize({.BlockSize = 1});
    Bytes expected = disk.bytes;
    {
      SectorWriter writer(target, 96 * kSector);
      for (const auto& [first, count, zeros] : pieces) {
        const auto at = static_cast<ptrdiff_t>(first * kSector);
        const auto bytes = static_cast<ptrdiff_t>(count * kSector);
        const auto out = expected.begin() + static_cast<ptrdiff_t>(start * kSector) + at;
        if (zeros) {
          writer.WriteZeros(first, count);
          std::fill_n(out, bytes, 0);
        } else {
          writer.Write(first, content.span().subspan(at, bytes));
          std::copy_n(content.data() + at, bytes, out);
        }
      }
      writer.Flush();
    }
    EXPECT_TRUE(disk.bytes == expected);
    ASSERT_FALSE(writes.empty());
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
      if (writes[i + 1].first == writes[i].second) {
        EXPECT_EQ(writes[i].second % kBoundary, 0U) << "write " << i << " of " << writes.size();
      }
    }
    // Through the buffer of 96 sectors alone the pieces would take at least 23 writes.
    EXPECT_LE(writes.size(), 16U);
  }
}

}  // namespace
}  // namespace resizer
