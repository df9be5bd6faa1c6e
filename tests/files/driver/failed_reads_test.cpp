#include "files/driver/failed_reads.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Reads the sectors unless they have been read enough, as the block cache does, and counts the
// reads that were made.
struct Reader {
  FailedReads failed;
  int reads = 0;
  void Read(uint64_t first, uint64_t end) {
    if (failed.ReadEnough(first, end)) return;
    ++reads;
    failed.Note(first, end, /*asked=*/true);
  }
};

// One bad sector, 105, read by its block, by itself and by a run of two blocks, in turn.
TEST(FailedReads, ABadSectorReadInPiecesOfSeveralSizesIsReadAsOftenAsInOne) {
  const std::pair<uint64_t, uint64_t> kShapes[] = {{100, 108}, {105, 106}, {100, 116}};
  Reader reader;
  for (int round = 0; round < 5; ++round) {
    for (const auto& [first, end] : kShapes) reader.Read(first, end);
  }
  EXPECT_EQ(reader.reads, int{FailedReads::kMostReads});

  // Where nobody was asked, nothing is refused.
  FailedReads ahead;
  for (uint32_t read = 0; read < 2 * FailedReads::kMostReads; ++read) ahead.Note(5, 6, false);
  EXPECT_TRUE(ahead.Holds(0, 8));
  EXPECT_FALSE(ahead.ReadEnough(0, 8));
}

// The ring keeps kKept places, the oldest going first with its reads; a place mended is read
// again as often as a new one.
TEST(FailedReads, TheRingForgetsItsOldestPlaceAndItsReads) {
  Reader reader;
  reader.Read(0, 1);
  reader.Read(0, 1);
  for (uint64_t place = 1; place < FailedReads::kKept; ++place)
    reader.Read(place * 10, place * 10 + 1);
  EXPECT_TRUE(reader.failed.Meets(0, 1));
  reader.Read(1000, 1001);
  EXPECT_FALSE(reader.failed.Meets(0, 1));
  EXPECT_TRUE(reader.failed.Meets(10, 11));
  EXPECT_TRUE(reader.failed.Meets(1000, 1001));

  reader.reads = 0;
  for (int read = 0; read < 5; ++read) reader.Read(0, 1);
  EXPECT_EQ(reader.reads, int{FailedReads::kMostReads});
  EXPECT_FALSE(reader.failed.Meets(10, 11));  // Gone for the place read again.

  reader.failed.Mended(0, 8);
  EXPECT_FALSE(reader.failed.Meets(0, 1));
  reader.reads = 0;
  for (int read = 0; read < 5; ++read) reader.Read(0, 1);
  EXPECT_EQ(reader.reads, int{FailedReads::kMostReads});
}

}  // namespace
