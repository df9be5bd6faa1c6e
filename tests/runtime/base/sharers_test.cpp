#include "runtime/base/sharers.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

// Both forms tell each owner the same lowest others and mark the same owners, over places that
// overlap, repeat and come in any order; the vector form keeps no more than `most` for any owner.
TEST(Sharers, EachOwnerKeepsItsLowestOthersInEitherForm) {
  constexpr size_t kMost = 3;
  const std::vector<std::vector<std::vector<uint32_t>>> cases = {
      {{0, 1}},
      {{0, 1, 2, 3, 4, 5, 6}},
      {{4, 5, 6, 7}, {0, 1, 2, 7}},
      {{5, 6}, {1, 6}, {0, 6}, {2, 3, 6}},
      {{0, 2, 4, 6, 8}, {1, 3, 5, 7, 9}, {0, 1}, {0, 2, 4, 6, 8}},
  };
  for (const auto& places : cases) {
    std::map<uint32_t, std::set<uint32_t>> sets;
    std::set<uint32_t> crowded_sets;
    std::vector<std::vector<uint32_t>> vectors(10);
    std::vector<bool> crowded_vectors(10);
    for (const auto& place : places) {
      NoteSharers(place, kMost, sets, crowded_sets);
      NoteSharers(place, kMost, vectors, crowded_vectors);
    }
    for (uint32_t owner = 0; owner < vectors.size(); ++owner) {
      const std::set<uint32_t>& set = sets[owner];
      EXPECT_THAT(vectors[owner], testing::ElementsAreArray(set)) << owner;
      EXPECT_LE(vectors[owner].size(), kMost);
      EXPECT_EQ(crowded_vectors[owner], crowded_sets.contains(owner)) << owner;
    }
  }
}

}  // namespace
