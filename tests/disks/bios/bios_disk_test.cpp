#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>
#include <thread>

#include "disks/holders/failed_sectors.h"
#include "disks/holders/hooks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/table_edits.h"
#include "platform/host/host_disk.h"
#include "platform/memory/manual_clock.h"
#include "support/errors.h"
#include "support/machine/test_machine.h"

namespace disks {
namespace {

using enum HookAnswer;
using platform::memory::Transfers;
using support::Succeeded;

constexpr uint64_t kChsSectors = 1024 * 255 * 63;

class BiosDisk : public testing::Test {
 protected:
  BiosDisk() { machine_.Open(); }
  stddisk& Disk() { return machine_.Disk(0); }

  support::TestMachine machine_;
  support::TestMachine::Device& device_ = machine_.AddBlankDisk(10 * kGiB + 512);
};

TEST_F(BiosDisk, ReachesEverySectorInPiecesOf32KiB) {
  EXPECT_EQ(Disk().sector_count(), 10 * kGiB / 512 + 1);
  EXPECT_EQ(Disk().geometry(), (ChsAddress{63, 254, 1305}));
  EXPECT_EQ(Disk().GetMsdosLimit(), kChsSectors - 1);

  const struct {
    uint64_t first;
    uint64_t count;
    uint64_t calls;
  } cases[] = {{1, 130, 3}, {kChsSectors - 3, 10, 4}, {Disk().last_sector(), 1, 1}};
  for (const auto& [first, count, calls] : cases) {
    const Bytes data = support::RandomContent(count * 512, first);
    const uint64_t calls_before = device_.counters().writes;
    ASSERT_TRUE(Succeeded(Disk().Write(first, data)));
    EXPECT_EQ(device_.counters().writes - calls_before, calls);
    EXPECT_EQ(support::ReadFileRange(machine_.Image(0), first * 512, data.size()), data);
  }
  EXPECT_FALSE(Succeeded(Disk().Write(Disk().last_sector(), Bytes(1024))));
  EXPECT_EQ(device_.counters().flushes, 0u);
}

TEST_F(BiosDisk, AsksAboutEachBadSector) {
  const Bytes data(8 * 512, 0xAB);
  ASSERT_TRUE(Succeeded(Disk().Write(100, data)));
  device_.FailSectors(Transfers::kReads, 103, 2);
  Bytes with_holes = data;
  std::fill_n(with_holes.begin() + 3 * 512, 2 * 512, 0);

  const struct {
    std::vector<HookAnswer> answers;
    std::vector<uint32_t> asked;
    bool succeeds;
  } cases[] = {
      {{kAbort}, {103}, false},
      {{kRetry, kSkip, kAbort}, {103, 103, 104}, false},
      {{kSkip, kSkip}, {103, 104}, true},
      {{kSkipAll}, {103}, true},
      {{}, {}, true},
  };
  for (const auto& each : cases) {
    std::vector<uint32_t> asked;
    SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t sector, uint32_t) {
      asked.push_back(sector);
      return each.answers.at(asked.size() - 1);
    });
    Bytes buffer(data.size(), 0xEE);
    EXPECT_EQ(!Disk().Read(100, buffer), each.succeeds);
    EXPECT_EQ(asked, each.asked);
    EXPECT_TRUE(!each.succeeds || buffer == with_holes);
  }
}

// Within a run, a read that fails once is read again, as the medium may take it at the next try:
// nothing is asked and every byte comes back, whether the request was of one sector, of a few, or
// of more than a piece.
TEST_F(BiosDisk, ARunReadsAgainWhatFailedOnce) {
  const Bytes data = support::RandomContent(160 * 512, 7);
  ASSERT_TRUE(Succeeded(Disk().Write(100, data)));
  const struct {
    uint64_t first;
    uint64_t count;
    uint64_t failing;  // the transfer that fails, counted from the request's first
  } cases[] = {{103, 1, 1}, {100, 8, 1}, {100, 160, 1}, {100, 160, 2}, {100, 160, 3}};
  for (const auto& [first, count, failing] : cases) {
    SCOPED_TRACE(testing::Message() << first << "+" << count << " #" << failing);
    int asked = 0;
    SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t, uint32_t) {
      ++asked;
      return kSkip;
    });
    const FailedSectors::Run run;
    Bytes buffer(count * 512, 0xEE);
    device_.FailTransfer(Transfers::kReads, failing, 1);
    EXPECT_TRUE(Succeeded(Disk().Read(first, buffer)));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + (first - 100) * 512));
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_TRUE(Succeeded(Disk().Read(first, buffer)));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + (first - 100) * 512));
    EXPECT_EQ(asked, 0);
    device_.Repair();
    SetDiskErrorHook({});
  }
}

// A sector that keeps failing is met twice by the first request of a run, whole and alone, and
// then by no later request that holds it until the run ends; each is asked about as before.
TEST_F(BiosDisk, ARunMeetsASectorThatKeepsFailingTwice) {
  device_.FailSectors(Transfers::kReads, 103, 1);
  int asked = 0;
  SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t sector, uint32_t) {
    EXPECT_EQ(sector, 103u);
    ++asked;
    return kSkip;
  });
  const struct {
    uint64_t first;
    uint64_t count;
  } requests[] = {{103, 1}, {100, 8}, {96, 64}, {103, 1}};
  Bytes buffer(64 * 512);
  const auto met = [&] { return device_.counters().failed_reads; };
  {
    const FailedSectors::Run run;
    for (size_t i = 0; i < std::size(requests); ++i) {
      const uint64_t before = met();
      const auto [first, count] = requests[i];
      EXPECT_TRUE(Succeeded(Disk().Read(first, ByteSpan(buffer).first(count * 512))));
      EXPECT_EQ(met() - before, i == 0 ? 2u : 0u) << first;
    }
  }
  EXPECT_EQ(asked, 4);
  // Outside a run: the piece, the sector alone, and alone again for its question.
  const uint64_t before = met();
  EXPECT_TRUE(Succeeded(Disk().Read(100, ByteSpan(buffer).first(8 * 512))));
  EXPECT_EQ(met() - before, 3u);
  device_.Repair();
  SetDiskErrorHook({});
}

// A place met failing twice, read well at the next step by a read in turn or by one handed over to
// another thread, is forgotten either way: when it then fails once more and reads at the next try,
// its bytes come back, unasked, where a place still remembered would be given up unread.
TEST_F(BiosDisk, AGoodReadOfAnyThreadForgetsAFailedPlace) {
  const Bytes data = support::RandomContent(8 * 512, 3);
  ASSERT_TRUE(Succeeded(Disk().Write(100, data)));
  device_.HandOverReads();
  for (const bool handed_over : {false, true}) {
    SCOPED_TRACE(handed_over ? "handed over" : "in turn");
    int asked = 0;
    SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t, uint32_t) {
      ++asked;
      return kSkip;
    });
    const FailedSectors::Run run;
    Bytes buffer(8 * 512);
    device_.FailSectors(Transfers::kReads, 103, 1);
    EXPECT_TRUE(Succeeded(Disk().Read(103, ByteSpan(buffer).first(512))));  // twice, and skipped
    EXPECT_EQ(asked, 1);
    FailedSectors::ReadEachAgain();
    device_.Repair();
    std::ranges::fill(buffer, 0);
    if (handed_over) {
      const std::optional<Fdisk::ConcurrentRead> read = Disk().HandOverRead(100, 8);
      ASSERT_TRUE(read);
      bool read_well = false;
      std::thread([&] { read_well = read->reader->ReadAt(read->lba, buffer); }).join();
      EXPECT_TRUE(read_well);
    } else {
      EXPECT_TRUE(Succeeded(Disk().Read(100, buffer)));
    }
    EXPECT_EQ(buffer, data);
    // Fails once more, and reads at the next try.
    device_.FailTransfer(Transfers::kReads, 1, 1);
    const uint64_t before = device_.counters().failed_reads;
    std::ranges::fill(buffer, 0);
    EXPECT_TRUE(Succeeded(Disk().Read(103, ByteSpan(buffer).first(512))));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, data.begin() + 3 * 512));
    EXPECT_EQ(device_.counters().failed_reads - before, 1u);
    EXPECT_EQ(asked, 1);
    device_.Repair();
    SetDiskErrorHook({});
  }
}

TEST_F(BiosDisk, SurvivesAFailedPieceWithoutAsking) {
  const Bytes data = support::RandomContent(64 * 512, 1);
  device_.FailTransfer(Transfers::kWrites, 1, 1);
  ASSERT_TRUE(Succeeded(Disk().Write(0, data)));
  EXPECT_EQ(support::ReadFileRange(machine_.Image(0), 0, data.size()), data);
}

// The host refuses writes past a size while it lives, as a full medium would, until room is made.
class FullMedium {
 public:
  explicit FullMedium(uint64_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &limits_);
    rlimit lowered = limits_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FullMedium() {
    MakeRoom();
    std::signal(SIGXFSZ, old_handler_);
  }
  FullMedium(const FullMedium&) = delete;
  FullMedium& operator=(const FullMedium&) = delete;
  void MakeRoom() { setrlimit(RLIMIT_FSIZE, &limits_); }

 private:
  rlimit limits_{};
  void (*old_handler_)(int);
};

// An image file whose medium fills up during a write: Retry once room is made writes it all, and
// what is skipped fails the flush, while the writes after it still reach the disk.
TEST(HostBiosDisk, RetryWritesWhatFailedAndSkipFailsTheFlush) {
  const struct {
    HookAnswer answer;
    bool written;
  } cases[] = {{kRetry, true}, {kSkip, false}, {kSkipAll, false}, {kAbort, false}};
  for (const auto& [answer, written] : cases) {
    SCOPED_TRACE(static_cast<int>(answer));
    support::TestMachine machine;
    const support::Path image = machine.scratch() / "image";
    support::MakeSparseFile(image, kMiB);
    platform::host::AttachHostDisk(image, platform::DiskAccess::kReadWrite);
    machine.Open();
    stddisk& disk = machine.Disk(0);
    const Bytes data = support::RandomContent(32 * 512, 1);
    const Bytes later = support::RandomContent(4 * 512, 2);
    {
      FullMedium full(64 * kKiB);
      std::vector<uint32_t> asked;
      SetDiskErrorHook([&](uint32_t, Fdisk::IoCode, uint32_t sector, uint32_t) {
        asked.push_back(sector);
        if (asked.size() > 8) return kAbort;  // It would go on failing.
        if (answer == kRetry) full.MakeRoom();
        return answer;
      });
      EXPECT_EQ(Succeeded(disk.Write(100, data)), answer != kAbort);
      EXPECT_EQ(asked.front(), 128u);
      EXPECT_EQ(asked.size(), answer == kSkip ? 4u : 1u);
      EXPECT_TRUE(Succeeded(disk.Write(10, later)));
    }
    EXPECT_EQ(Succeeded(FlushAllDisks()), written);
    EXPECT_EQ(support::ReadFileRange(image, 10 * 512, later.size()), later);
    if (written) {
      EXPECT_EQ(support::ReadFileRange(image, 100 * 512, data.size()), data);
    }
    SetDiskErrorHook({});
  }
}

TEST_F(BiosDisk, FailedFlushCannotBeSkipped) {
  ASSERT_TRUE(Succeeded(Disk().Write(0, Bytes(512))));
  SetDiskErrorHook([](auto...) { return kSkipAll; });
  device_.FailFlushes();
  EXPECT_TRUE(support::FailedWith(FlushAllDisks(), DiskError::kTransferFailed));
}

TEST_F(BiosDisk, EmulatedNumberDoesNotRedirectTransfers) {
  const support::TestMachine::Device& other = machine_.AddBlankDisk(kMiB);
  Disk().bios.emulated = 0x81;
  Disk().bios.has_emulated = Disk().bios.emulation_active = true;
  ASSERT_TRUE(Succeeded(Disk().Write(0, Bytes(512))));
  EXPECT_EQ(other.counters().writes, 0u);
}

TEST(ReadOnlyDisk, RefusesEdits) {
  support::TestMachine machine;
  machine.AddDisk(8 * kMiB, {{{2048, 2048, 6}}}, platform::DiskAccess::kReadOnly);
  machine.Open();
  EXPECT_FALSE(machine.Disk(0).IsReadWrite());
  EXPECT_FALSE(SetEntryType(machine.Partition(0, 1), 7, true));
  // The file systems tell a protected medium from a failing one by this.
  SetDiskErrorHook([](auto...) { return kAbort; });
  EXPECT_TRUE(support::FailedWith(machine.Disk(0).Write(0, Bytes(512)),
                                  Fdisk::DeviceError::kWriteProtected));
  SetDiskErrorHook({});
  EXPECT_TRUE(Succeeded(machine.Close()));
}

TEST(Speed, NeedsALongEnoughWindowAndSaturates) {
  platform::memory::ManualClock clock;
  SpeedMeter meter;
  meter.StartWindow();
  meter.CountRead(1100);
  clock.Advance(std::chrono::milliseconds(549));
  EXPECT_FALSE(meter.Update(false, 512));
  clock.Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(meter.Update(false, 512));
  EXPECT_EQ(meter.speed(), 1'024'000u);
  meter.CountRead(10'000'000);
  EXPECT_TRUE(meter.Update(true, 512));
  EXPECT_EQ(meter.speed(), UINT32_MAX);
}

}  // namespace
}  // namespace disks
