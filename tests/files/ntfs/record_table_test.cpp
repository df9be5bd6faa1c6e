#include "files/ntfs/record_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace ntfs {
namespace {

// Runs of numbers, as a walk opens them, and far ones, put, found and erased in random order in a
// table that starts small and grows on the way, half full at times: it agrees with a map
// throughout.
TEST(RecordTable, AgreesWithAMapThroughPutsAndErasesInAnyOrder) {
  RecordTable<int> table(4);
  std::map<uint32_t, int> expected;
  std::mt19937 random(7);
  std::vector<uint32_t> numbers;
  for (uint32_t number = 24; number < 600; ++number) numbers.push_back(number);
  for (uint32_t step = 1; step <= 64; ++step) numbers.push_back(step << 24);
  numbers.push_back(0);
  numbers.push_back(UINT32_MAX);
  for (int round = 0; round < 20'000; ++round) {
    const uint32_t number = numbers[random() % numbers.size()];
    if (random() % 3 == 0) {
      table.Erase(number);
      expected.erase(number);
    } else {
      table.Put(number, round);
      expected[number] = round;
    }
    ASSERT_EQ(table.size(), expected.size());
    const uint32_t probe = numbers[random() % numbers.size()];
    const int* found = table.Find(probe);
    const auto known = expected.find(probe);
    ASSERT_EQ(found != nullptr, known != expected.end()) << probe;
    if (found) {
      ASSERT_EQ(*found, known->second) << probe;
    }
  }
  std::map<uint32_t, int> visited;
  table.ForEach([&](uint32_t number, int value) { visited[number] = value; });
  EXPECT_EQ(visited, expected);
  for (const auto& [number, value] : expected) table.Erase(number);
  EXPECT_EQ(table.size(), 0U);
  for (const uint32_t number : numbers) EXPECT_EQ(table.Find(number), nullptr);
}

}  // namespace
}  // namespace ntfs
