/*
 * Checks arrays, bit views and a remap table, the first two mostly against plain models: a vector
 * beside the number array, a position-by-position walk beside the views. The random generators
 * have fixed seeds, so a failing sequence repeats on the next run.
 */
#include <random>

#include "imaging/volume/block_remap_table.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/indexed_bit_view.h"
#include "imaging/volume/number_array.h"
#include "support/errors.h"

namespace resizer {
namespace {

using support::ErrorOf;

TEST(NumberArray, NeighboursSurviveEveryWidth) {
  std::mt19937 random(1);
  for (int width = 1; width <= 32; ++width) {
    // Width 1 gives a maximum of 1 and width 32 the full range; a width of 0 would shift by 32,
    // which is undefined.
    const uint32_t maximum = UINT32_MAX >> (32 - width);
    NumberArray array(67, maximum);
    std::vector<uint32_t> model(array.size());
    for (int step = 0; step < 300; ++step) {
      const uint32_t index = random() % model.size();
      array.Set(index, model[index] = random() & maximum);
    }
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(array.Get(i), model[i]) << width;
  }
}

TEST(NumberArray, RefusesWhatDoesNotFit) {
  NumberArray zeros(5, 0);
  EXPECT_EQ(zeros.Get(4), 0u);
  EXPECT_TRUE(ErrorOf([&] { zeros.Set(0, 1); }).Is(ErrorCode::kInternal));
  EXPECT_TRUE(ErrorOf([&] { zeros.Get(5); }).Is(ErrorCode::kInternal));
  EXPECT_THROW(NumberArray::SizeFor(UINT32_MAX, UINT32_MAX), NotEnoughMemory);
}

TEST(CompactArray, HoldsLinksAndMarksInEveryPage) {
  for (const uint32_t count : {3u, 100'003u}) {
    CompactArray array;
    array.Init(count, count);
    array.Set(0, count - 1);
    array.Set(count - 1, CompactArray::kBad);
    EXPECT_EQ(array.Get(0), static_cast<int32_t>(count - 1));
    // Untouched since Init, so the entry must still read as free.
    EXPECT_EQ(array.Get(count / 2), CompactArray::kFree);
    EXPECT_EQ(array.Get(count - 1), CompactArray::kBad);
  }
}

// Compares a view with a walk over the positions, of which those from 4000 on are clear.
template <typename View>
void ExpectAnswersLike(const View& view, const std::function<bool(uint64_t)>& is_set) {
  constexpr uint64_t kEnd = 4200;
  for (uint64_t from = 0; from < kEnd; from += 61) {
    uint64_t set = 0;
    for (uint64_t position = from; position < kEnd; ++position) {
      ASSERT_EQ(view.Count(from, position), set);
      if (is_set(position)) {
        // Ranks count from zero, so with two set positions before this one, its rank is 2:
        // FindNth(2, from) lands here, but finds nothing when the search ends just before it.
        ASSERT_EQ(view.FindNth(set, from, position), Bitmap::kNotFound);
        ASSERT_EQ(view.FindNth(set++, from), position);
      } else {
        ASSERT_EQ(view.FindNthClear(position - from - set, from), position);
      }
    }
    ASSERT_EQ(view.FindNth(set, from), Bitmap::kNotFound);
  }
}

TEST(IndexedBitView, AgreesWithCountingByHand) {
  std::mt19937 random(2);
  Bitmap bits(1000);
  for (int i = 0; i < 200; ++i) bits.SetBit(random() % 300);
  bits.SetRange(600, 1000);
  const IndexedBitView shifted(bits, 77);
  ExpectAnswersLike(shifted, [&](uint64_t p) { return p >= 77 && bits.Test(p - 77); });
  // Each bit answers for three positions, so the last one, 77 + 999 = 1076, reaches up to 3230,
  // still below 4000.
  ExpectAnswersLike(ScaledBitView(shifted, 3), [&](uint64_t p) { return shifted.Test(p / 3); });
}

TEST(BlockRemapTable, DeletionWinsWithinABatchOnly) {
  BlockRemapTable table;
  table.Add(5, 9);
  table.Add(5, 7);
  table.Add(8, BlockRemapTable::kDeleted);
  table.Add(8, 1);
  EXPECT_FALSE(table.Lookup(0));
  table.Merge();
  // Lookup gives the first key at or after its argument, so 4 finds 5, while 6 finds nothing
  // because the deletion of 8 beat the value added after it.
  EXPECT_EQ(table.Lookup(4)->value, 7u);
  EXPECT_FALSE(table.Lookup(6));

  table.Add(5, BlockRemapTable::kDeleted);
  table.Add(8, 2);
  // The earlier deletion of 8 does not bind this batch.
  table.Merge();
  EXPECT_EQ(table.Lookup(0)->key, 8u);
}

}  // namespace
}  // namespace resizer
