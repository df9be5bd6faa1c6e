#include <numeric>

#include "imaging/volume/errors.h"
#include "imaging/volume/no_fs_processor.h"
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

}  // namespace
}  // namespace resizer
