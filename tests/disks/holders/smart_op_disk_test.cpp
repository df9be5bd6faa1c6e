// A sector that the user skips: a read goes on with zeros, while a write or a notice that was
// skipped fails the flush after it, once.
#include "disks/holders/smart_op_disk.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "disks/holders/failed_sectors.h"
#include "disks/holders/hooks.h"
#include "support/errors.h"

namespace disks {
namespace {

using Fdisk::IoCode;

// Eight sectors, of which sector 5 takes no transfer and the notice of a new table always fails.
class BadSectorDisk : public smart_op_disk {
 public:
  BadSectorDisk() { last_sector_ = 7; }
  ErrorRef RawIo(IoCode code, uint64_t first_sector, void*, uint64_t count) override {
    const bool meets_bad_sector = first_sector <= 5 && 5 < first_sector + count;
    if (code == IoCode::kSectorZeroWritten || (code != IoCode::kFlush && meets_bad_sector)) {
      return TransferFailedError();
    }
    return NoError;
  }
  uint32_t GetOrdinal() const override { return 1; }
  void RegisterBriskRange(uint64_t, uint64_t) override {}
};

TEST(SmartOpDisk, ASkippedWriteOrNoticeFailsTheNextFlushOnly) {
  const struct {
    IoCode code;
    HookAnswer answer;
    bool flushes;
  } cases[] = {
      {IoCode::kRead, HookAnswer::kSkip, true},
      {IoCode::kWrite, HookAnswer::kSkip, false},
      {IoCode::kWrite, HookAnswer::kSkipAll, false},
      {IoCode::kSectorZeroWritten, HookAnswer::kSkip, false},
  };
  for (const auto& [code, answer, flushes] : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(code) << " " << static_cast<int>(answer));
    BadSectorDisk disk;
    std::vector<uint32_t> asked;
    SetDiskErrorHook([&](uint32_t, IoCode, uint32_t sector, uint32_t) {
      asked.push_back(sector);
      return answer;
    });
    Bytes buffer(8 * 512, 0xAA);
    const bool notice = code == IoCode::kSectorZeroWritten;
    EXPECT_TRUE(
        support::Succeeded(disk.IoOp(code, 0, notice ? nullptr : buffer.data(), notice ? 1 : 8)));
    EXPECT_EQ(asked, std::vector<uint32_t>{notice ? 0u : 5u});
    EXPECT_EQ(support::Succeeded(disk.Flush()), flushes);
    // Reported once: what is written afterwards starts afresh.
    EXPECT_TRUE(support::Succeeded(disk.Flush()));
    SetDiskErrorHook({});
  }
}

// Skip all passes over every later failed sector of the device unasked, until the operation in
// which it was answered ends: the next one asks again.
TEST(SmartOpDisk, ASkipAllHoldsUntilItsOperationEnds) {
  BadSectorDisk disk;
  int asked = 0;
  SetDiskErrorHook([&](uint32_t, IoCode, uint32_t, uint32_t) {
    ++asked;
    return HookAnswer::kSkipAll;
  });
  Bytes buffer(8 * 512);
  const auto read = [&] {
    return support::Succeeded(disk.IoOp(IoCode::kRead, 0, buffer.data(), 8));
  };
  EXPECT_TRUE(read());
  EXPECT_TRUE(read());
  EXPECT_EQ(asked, 1);
  ForgetSkipAllAnswers();
  EXPECT_TRUE(read());
  EXPECT_TRUE(read());
  EXPECT_EQ(asked, 2);
  SetDiskErrorHook({});
}

// Sectors that are no medium's, as an archive's are: no answer could make one readable.
class SavedSectors final : public BadSectorDisk {
 public:
  bool AsksAboutFailedSectors() const override { return false; }
};

TEST(SmartOpDisk, ASectorThatIsNoMediumsFailsUnasked) {
  SavedSectors disk;
  bool asked = false;
  SetDiskErrorHook([&](uint32_t, IoCode, uint32_t, uint32_t) {
    asked = true;
    return HookAnswer::kSkipAll;
  });
  Bytes buffer(8 * 512);
  for (const IoCode code : {IoCode::kRead, IoCode::kWrite}) {
    EXPECT_TRUE(
        support::FailedWith(disk.IoOp(code, 4, buffer.data(), 2), DiskError::kTransferFailed));
  }
  EXPECT_TRUE(support::Succeeded(disk.IoOp(IoCode::kRead, 0, buffer.data(), 5)));
  EXPECT_FALSE(asked);
  SetDiskErrorHook({});
}

// Sector 5 fails until it is mended; counts the transfers that reach it.
class CountedBadSectorDisk final : public BadSectorDisk {
 public:
  ErrorRef RawIo(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    if (first_sector <= 5 && 5 < first_sector + count) {
      ++reads_of_bad_sector;
      if (failures_left == 0) mended = true;
      if (failures_left > 0) --failures_left;
    }
    if (mended) return NoError;
    return BadSectorDisk::RawIo(code, first_sector, buffer, count);
  }
  int reads_of_bad_sector = 0;
  bool mended = false;
  int failures_left = -1;  // how many more reads of the sector fail before it heals; -1: all
};

// The probers of a partition's start read its first sectors each in its own way, unasked and in
// the usual way. Within one probe the medium meets the bad sector once unasked and once alone at
// its question; every later read of the probe that covers it fails as it did, unread, and the
// user is asked as often as before. The next probe, and a read outside any, read it again.
TEST(SmartOpDisk, AProbeReadsAFailingSectorOnceAndAsksAsBefore) {
  CountedBadSectorDisk disk;
  int asked = 0;
  SetDiskErrorHook([&](uint32_t, IoCode, uint32_t sector, uint32_t) {
    EXPECT_EQ(sector, 5u);
    ++asked;
    return HookAnswer::kSkip;
  });
  Bytes buffer(8 * 512);
  const auto unasked = [&](uint64_t first, uint64_t count) {
    const Fdisk::UnaskedReads mark;
    return support::Succeeded(disk.IoOp(IoCode::kRead, first, buffer.data(), count));
  };
  const auto asking = [&](uint64_t first, uint64_t count) {
    return support::Succeeded(disk.IoOp(IoCode::kRead, first, buffer.data(), count));
  };
  {
    const Fdisk::ProbeReads probe;
    EXPECT_FALSE(unasked(0, 8));
    EXPECT_FALSE(unasked(0, 8));
    EXPECT_FALSE(unasked(5, 1));  // lies within the failed range, but not known to fail alone
    EXPECT_EQ(disk.reads_of_bad_sector, 2);
    EXPECT_TRUE(asking(0, 8));  // sector by sector at once; sector 5 alone once more, asked
    EXPECT_EQ(disk.reads_of_bad_sector, 3);
    EXPECT_TRUE(asking(4, 2));
    EXPECT_TRUE(asking(5, 1));
    EXPECT_FALSE(unasked(4, 4));
    EXPECT_EQ(disk.reads_of_bad_sector, 3);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(disk.passed_over_reads(), 3u);
    // Other sectors read as ever.
    EXPECT_TRUE(unasked(0, 5));
  }
  EXPECT_FALSE(unasked(0, 8));
  EXPECT_FALSE(unasked(0, 8));
  EXPECT_EQ(disk.reads_of_bad_sector, 5);
  {
    const Fdisk::ProbeReads probe;
    EXPECT_FALSE(unasked(0, 8));
    EXPECT_EQ(disk.reads_of_bad_sector, 6);
  }
  SetDiskErrorHook({});
}

// A Retry at the question of a sector that the probe knows to fail reads it; once it reads, the
// probe's later reads over it read the medium again.
TEST(SmartOpDisk, ARetryInAProbeReadsTheSectorAndAMendedSectorIsReadAgain) {
  CountedBadSectorDisk disk;
  std::vector<HookAnswer> answers = {HookAnswer::kSkip, HookAnswer::kRetry, HookAnswer::kSkip};
  size_t asked = 0;
  SetDiskErrorHook([&](uint32_t, IoCode, uint32_t, uint32_t) {
    const HookAnswer answer = answers.at(asked++);
    if (answer == HookAnswer::kRetry) disk.mended = true;
    return answer;
  });
  Bytes buffer(512);
  const auto read = [&] {
    return support::Succeeded(disk.IoOp(IoCode::kRead, 5, buffer.data(), 1));
  };
  const Fdisk::ProbeReads probe;
  EXPECT_TRUE(read());  // whole, alone: Skip
  EXPECT_EQ(disk.reads_of_bad_sector, 2);
  EXPECT_TRUE(read());  // known: asked unread, Retry reads the mended sector
  EXPECT_EQ(disk.reads_of_bad_sector, 3);
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(disk.passed_over_reads(), 1u);
  {
    const Fdisk::UnaskedReads unasked;
    EXPECT_TRUE(support::Succeeded(disk.IoOp(IoCode::kRead, 0, buffer.data(), 1)));
    Bytes all(8 * 512);
    EXPECT_TRUE(support::Succeeded(disk.IoOp(IoCode::kRead, 0, all.data(), 8)));
  }
  EXPECT_EQ(disk.reads_of_bad_sector, 4);
  SetDiskErrorHook({});
}

// Within a run, a place met failing twice (read whole and then alone, or by two layers) fails
// as it did, unread, for every later request that holds it, and the user is asked as often as
// before. A Retry reads the sector again, and so do a read outside any run, the next step and the
// next run, as the user may have mended the disk in between.
TEST(SmartOpDisk, ARunReadsAPlaceThatFailedTwiceNoMoreUntilARetry) {
  CountedBadSectorDisk disk;
  std::vector<HookAnswer> answers = {HookAnswer::kSkip, HookAnswer::kSkip, HookAnswer::kRetry};
  size_t asked = 0;
  SetDiskErrorHook([&](uint32_t, IoCode, uint32_t sector, uint32_t) {
    EXPECT_EQ(sector, 5u);
    const HookAnswer answer = answers.at(asked++);
    if (answer == HookAnswer::kRetry) disk.mended = true;
    return answer;
  });
  Bytes buffer(8 * 512);
  const auto read = [&](uint64_t first, uint64_t count) {
    return support::Succeeded(disk.IoOp(IoCode::kRead, first, buffer.data(), count));
  };
  const auto unasked = [&](uint64_t first, uint64_t count) {
    const Fdisk::UnaskedReads quiet;
    return read(first, count);
  };
  {
    const FailedSectors::Run run;
    EXPECT_FALSE(unasked(0, 8));
    EXPECT_FALSE(unasked(0, 8));  // failed once: read again, and failed twice
    EXPECT_FALSE(unasked(0, 8));
    EXPECT_EQ(disk.reads_of_bad_sector, 2);
    // Read whole, it fails where the place that failed twice holds it: asked unread, Skip.
    EXPECT_TRUE(read(5, 1));
    EXPECT_EQ(disk.reads_of_bad_sector, 3);
    EXPECT_FALSE(unasked(4, 2));  // holds the sector met failing twice
    EXPECT_TRUE(read(0, 8));  // the sound sectors are read one by one, the failed one asked about
    EXPECT_EQ(disk.reads_of_bad_sector, 3);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(disk.passed_over_reads(), 2u);
    EXPECT_TRUE(read(5, 1));  // Retry: read again, and mended
    EXPECT_EQ(disk.reads_of_bad_sector, 4);
    EXPECT_TRUE(read(0, 8));
    EXPECT_EQ(disk.reads_of_bad_sector, 5);
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(disk.passed_over_reads(), 2u);
  }
  disk.mended = false;
  answers = {HookAnswer::kSkip, HookAnswer::kSkip, HookAnswer::kSkip};
  asked = 0;
  EXPECT_TRUE(read(5, 1));  // outside a run: each read meets the medium, whole and alone
  EXPECT_TRUE(read(5, 1));
  EXPECT_EQ(disk.reads_of_bad_sector, 9);
  {
    const FailedSectors::Run run;
    EXPECT_TRUE(read(5, 1));  // whole and alone
    EXPECT_EQ(disk.reads_of_bad_sector, 11);
    // What may have healed since the step that met it: the next step reads it again, once.
    FailedSectors::ReadEachAgain();
    EXPECT_FALSE(unasked(5, 1));
    EXPECT_FALSE(unasked(5, 1));
    EXPECT_EQ(disk.reads_of_bad_sector, 12);
    // What the user may have mended before a Retry is read again as if never met.
    FailedSectors::ForgetAll();
    EXPECT_FALSE(unasked(5, 1));
    EXPECT_FALSE(unasked(5, 1));
    EXPECT_EQ(disk.reads_of_bad_sector, 14);
  }
  EXPECT_EQ(asked, 3u);
  SetDiskErrorHook({});
}

// A sector that fails once and then reads is read again within the run, on every road: the
// memory of failed places never turns a sector that would now read into a question or a loss.
TEST(SmartOpDisk, ARunReadsAgainASectorThatFailedOnce) {
  const struct {
    const char* road;
    uint64_t first;
    uint64_t count;
    bool quiet;
    int failures;  // of the sector before it heals
  } cases[] = {
      {"a request of the sector alone", 5, 1, false, 1},
      {"a request of eight", 0, 8, false, 1},
      {"an unasked request, read again", 0, 8, true, 1},
      {"an unasked request of the sector alone, read again", 5, 1, true, 1},
  };
  for (const auto& [road, first, count, quiet, failures] : cases) {
    SCOPED_TRACE(road);
    CountedBadSectorDisk disk;
    disk.failures_left = failures;
    size_t asked = 0;
    SetDiskErrorHook([&](uint32_t, IoCode, uint32_t, uint32_t) {
      ++asked;
      return HookAnswer::kSkip;
    });
    Bytes buffer(8 * 512);
    const auto read = [&] {
      std::optional<Fdisk::UnaskedReads> unasked;
      if (quiet) unasked.emplace();
      return support::Succeeded(disk.IoOp(IoCode::kRead, first, buffer.data(), count));
    };
    const FailedSectors::Run run;
    // An unasked read returns its failure; the caller that reads again meets the medium.
    if (quiet) {
      EXPECT_FALSE(read());
    }
    EXPECT_TRUE(read());
    EXPECT_TRUE(read());
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(disk.passed_over_reads(), 0u);
    SetDiskErrorHook({});
  }
}

// Sectors 2 to 5 fail; each read of one of them alone is counted.
class FailingRunDisk final : public BadSectorDisk {
 public:
  ErrorRef RawIo(IoCode, uint64_t first_sector, void*, uint64_t count) override {
    const bool meets = first_sector <= 5 && 2 < first_sector + count;
    if (meets && count == 1) ++reads_alone[first_sector];
    return meets && !mended ? TransferFailedError() : NoError;
  }
  std::map<uint64_t, int> reads_alone;
  bool mended = false;
};

// Sectors side by side that fail in one read are one question: the hook hears of the first with
// the run's extent, and the one who asks the user keeps the answer, which each other sector of the
// run then takes as the hook hears of it. Each failing sector is read alone once; a reader that
// then takes them one by one finds the rest of the run unread, and a Retry reads it again.
TEST(SmartOpDisk, SectorsThatFailSideBySideAreOneQuestion) {
  for (const HookAnswer answer : {HookAnswer::kSkip, HookAnswer::kAbort}) {
    SCOPED_TRACE(static_cast<int>(answer));
    FailingRunDisk disk;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // First sector and count at each question.
    int users_questions = 0;
    SetDiskErrorHook([&](uint32_t, IoCode, uint32_t sector, uint32_t) {
      FailedRun* run = CurrentFailedRun();
      EXPECT_NE(run, nullptr);
      if (run == nullptr) return HookAnswer::kAbort;
      runs.emplace_back(run->first_sector, run->count);
      if (run->answer) return *run->answer;
      ++users_questions;
      EXPECT_EQ(sector, run->first_sector);
      run->answer = answer;
      return answer;
    });
    Bytes buffer(8 * 512, 0xAA);
    const ErrorRef read = disk.IoOp(IoCode::kRead, 0, buffer.data(), 8);
    EXPECT_EQ(users_questions, 1);
    if (answer == HookAnswer::kSkip) {
      EXPECT_TRUE(support::Succeeded(read));
      EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, uint32_t>>(4, {2, 4})));
      EXPECT_EQ(Bytes(buffer.begin() + 2 * 512, buffer.begin() + 6 * 512), Bytes(4 * 512, 0));
    } else {
      EXPECT_FALSE(support::Succeeded(read));
      EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}}));
    }
    EXPECT_EQ(disk.reads_alone, (std::map<uint64_t, int>{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    // Read again from its next sector, the first is read alone as before, and the run behind it
    // is not.
    runs.clear();
    users_questions = 0;
    EXPECT_EQ(support::Succeeded(disk.IoOp(IoCode::kRead, 3, buffer.data(), 3)),
              answer == HookAnswer::kSkip);
    EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, uint32_t>>(answer == HookAnswer::kSkip ? 3 : 1,
                                                                {3, 3})));
    EXPECT_EQ(disk.reads_alone, (std::map<uint64_t, int>{{2, 1}, {3, 2}, {4, 1}, {5, 1}}));
    // Mended at the question, a Retry reads the run again and finds it whole.
    int retries = 0;
    SetDiskErrorHook([&](uint32_t, IoCode, uint32_t, uint32_t) {
      disk.mended = true;
      ++retries;
      return HookAnswer::kRetry;
    });
    EXPECT_TRUE(support::Succeeded(disk.IoOp(IoCode::kRead, 0, buffer.data(), 8)));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(disk.reads_alone[4], 2);
    SetDiskErrorHook({});
  }
}

}  // namespace
}  // namespace disks
