#include "imaging/image/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace resizer {
namespace {

struct CountingJob {
  static void ProcessEach(std::span<CountingJob> jobs) {
    for (CountingJob& job : jobs) {
      ++job.processed;
      job.group = jobs.size();
    }
  }

  int number = -1;
  int processed = 0;
  size_t group = 0;
};

// Jobs go to the pool in groups that never cross the end of the ring, and partial ones are sent
// when the queue is drained, however the posts and drains fall.
TEST(JobQueue, FinishesEachJobOnceInTheOrderOfPosting) {
  for (const size_t job_bytes : {32 * kMiB, 11 * kMiB, kMiB, 300 * kKiB}) {
    std::vector<int> finished;
    size_t largest_group = 0;
    JobQueue<CountingJob> queue(job_bytes, [&](CountingJob& job) {
      EXPECT_EQ(job.processed, 1) << job.number;
      largest_group = std::max(largest_group, job.group);
      finished.push_back(job.number);
    });
    int posted = 0;
    for (const int batch : {1, 7, 3, 40, 2, 129, 5}) {
      for (int count = 0; count < batch; ++count) {
        CountingJob& job = queue.Next();
        job = {.number = posted++};
        queue.Post();
      }
      queue.Drain();
      ASSERT_EQ(finished.size(), size_t(posted)) << job_bytes;
    }
    for (int number = 0; number < posted; ++number) EXPECT_EQ(finished[number], number);
    EXPECT_LE(largest_group, 4U);
  }
}

TEST(JobQueue, DropsTheJobsBehindOneWhoseFinishThrowsAndCanGoOn) {
  std::vector<int> finished;
  JobQueue<CountingJob> queue(kMiB, [&](CountingJob& job) {
    if (job.number == 5) throw std::runtime_error("finish failed");
    finished.push_back(job.number);
  });
  EXPECT_THROW(
      {
        for (int number = 0; number < 100; ++number) {
          queue.Next() = {.number = number};
          queue.Post();
        }
        queue.Drain();
      },
      std::runtime_error);
  EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4}));

  finished.clear();
  for (int number = 10; number < 13; ++number) {
    queue.Next() = {.number = number};
    queue.Post();
  }
  queue.Drain();
  EXPECT_EQ(finished, (std::vector<int>{10, 11, 12}));
}

// Each part of a group runs on its own; the group's shared part runs once, after all of them, and
// before any job of the group is finished.
struct SplitJob {
  static void ProcessAlone(SplitJob& job) {
    // Uneven parts, so that any of them may end last.
    if (job.number % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
    ++job.alone;
  }
  static void FinishGroup(std::span<SplitJob> jobs) {
    for (SplitJob& job : jobs) {
      job.alone_before_group = job.alone;
      ++job.grouped;
    }
  }
  static void ProcessEach(std::span<SplitJob> jobs) {
    for (SplitJob& job : jobs) ProcessAlone(job);
    FinishGroup(jobs);
  }

  int number = -1;
  std::atomic<int> alone = 0;
  int alone_before_group = 0;
  int grouped = 0;
};

TEST(JobQueue, FinishesASplitGroupOnlyOnceAllOfItsPartsAreDone) {
  std::vector<int> finished;
  JobQueue<SplitJob> queue(300 * kKiB, [&](SplitJob& job) {
    EXPECT_EQ(job.alone, 1) << job.number;
    EXPECT_EQ(job.alone_before_group, 1) << job.number;
    EXPECT_EQ(job.grouped, 1) << job.number;
    finished.push_back(job.number);
  });
  for (int number = 0; number < 300; ++number) {
    SplitJob& job = queue.Next();
    job.number = number;
    job.alone = 0;
    job.alone_before_group = job.grouped = 0;
    queue.Post();
    if (number % 77 == 0) queue.Drain();
  }
  queue.Drain();
  ASSERT_EQ(finished.size(), 300u);
  for (int number = 0; number < 300; ++number) EXPECT_EQ(finished[number], number);
}

struct JobWithBuffer {
  void UseMemory(ByteSpan given) { memory = given; }
  static void ProcessEach(std::span<JobWithBuffer> jobs) {
    for (JobWithBuffer& job : jobs) std::ranges::fill(job.memory, uint8_t(job.number));
  }

  int number = -1;
  ByteSpan memory;
};

// Each job's share of the ring's memory is its own: what one job writes there, no other job of the
// ring overwrites while it is in flight.
TEST(JobQueue, GivesEachJobMemoryOfItsOwn) {
  constexpr size_t kJobBytes = 5000;
  JobQueue<JobWithBuffer> queue(kJobBytes, [&](JobWithBuffer& job) {
    ASSERT_GE(job.memory.size(), kJobBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(job.memory.data()) % AlignedBuffer::kAlignment, 0U);
    EXPECT_EQ(std::ranges::count(job.memory, uint8_t(job.number)), job.memory.size()) << job.number;
  });
  for (int number = 0; number < 1000; ++number) {
    queue.Next().number = number;
    queue.Post();
  }
  queue.Drain();
}

}  // namespace
}  // namespace resizer
