/*
 * Checks a byte queue that grows at the end and is consumed from the front, with and without a
 * directory to spill into. The second test applies the same random operations to the window and to
 * a plain byte vector, so each mapping and length has an exact expected answer.
 */
#include "imaging/media/write_window.h"

#include "support/file_tree.h"
#include "support/memory_directory.h"

namespace backupmedia {
namespace {

TEST(WriteWindow, HoldsNoMoreThanItsBufferWithoutASpillDirectory) {
  WriteWindow window(100);
  EXPECT_TRUE(window.AppendZeros(60));
  EXPECT_FALSE(window.AppendZeros(41));
  window.Consume(10);
  // The refused 41 must have left nothing behind: 60 - 10 + 50 fills the 100 exactly.
  EXPECT_TRUE(window.AppendZeros(50));
}

TEST(WriteWindow, SpillsAndReadsBackInAnyOrderOfOperations) {
  constexpr size_t kBuffer = 256;
  constexpr size_t kPrefix = 12;
  support::Medium medium;
  // The first change creates the file and the second deletes it, which not every medium allows.
  medium.fails = [changes = 0]() mutable { return ++changes == 2; };
  WriteWindow window(kBuffer, OpenDirectory(medium));

  std::mt19937 random(1);
  Bytes model;
  size_t largest_backlog = 0;
  for (int step = 0; step < 5000; ++step) {
    const size_t count = random() % 200;
    // Clamped so that no step consumes, unwrites or skips more than is held.
    const size_t present = std::min(count, model.size());
    if (const int action = random() % 5; action < 2) {
      const Bytes data = support::RandomContent(count, step);
      ASSERT_TRUE(window.Append(data));
      model.insert(model.end(), data.begin(), data.end());
    } else if (action == 2) {
      window.Consume(present);
      model.erase(model.begin(), model.begin() + present);
    } else if (action == 3) {
      window.Unwrite(present);
      model.resize(model.size() - present);
    } else {
      const ByteSpan mapped = window.Map(present, kPrefix, 16);
      ASSERT_EQ(mapped.size(), std::min(kBuffer, kPrefix + model.size() - present));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(mapped.data()) % 16, 0);
      // The prefix is the caller's to write; had this damaged queued bytes, a later comparison
      // would fail.
      std::ranges::fill(mapped.first(kPrefix), 0xEE);
      ASSERT_TRUE(std::equal(mapped.begin() + kPrefix, mapped.end(), model.begin() + present));
    }
    ASSERT_EQ(window.Length(), model.size());
    largest_backlog = std::max(largest_backlog, model.size());
  }
  // Consumed space has to be reused, or 5000 steps would grow the file past the largest backlog.
  EXPECT_LE(medium.files.begin()->second.size(), largest_backlog);
}

}  // namespace
}  // namespace backupmedia
