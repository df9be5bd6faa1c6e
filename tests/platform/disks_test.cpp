#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/host/host_disk.h"
#include "platform/memory/scoped_machine.h"
#include "support/scratch.h"

namespace {

// While set, the host's syncs of data fail as a medium's would.
std::atomic<bool> syncs_fail = false;
// While above 0, so many of the next syncs fail, as the host tells a lost write to the first caller
// that syncs after it and to no later one.
std::atomic<int> syncs_to_fail = 0;

}  // namespace

extern "C" int fdatasync(int descriptor) {
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  int left = syncs_to_fail;
  while (left > 0 && !syncs_to_fail.compare_exchange_weak(left, left - 1)) {
  }
  if (!syncs_fail && left <= 0) return next(descriptor);
  errno = EIO;
  return -1;
}

namespace platform {
namespace {

using memory::Transfers;
using testing::HasSubstr;

constexpr uint64_t kTwoTiB = 2048 * kGiB;

Bytes Sectors(size_t count, uint8_t fill = 0) { return Bytes(count * kDiskSectorSize, fill); }

class Disks : public testing::Test {
 protected:
  std::string Image(const char* name, uint64_t bytes) {
    support::MakeSparseFile(scratch_ / name, bytes);
    return scratch_ / name;
  }

  static std::string RefusalOf(const std::string& path, DiskAccess access) {
    try {
      host::AttachHostDisk(path, access);
    } catch (const host::DiskRefused& refusal) {
      return refusal.what();
    }
    return "attached";
  }

  support::ScratchDir scratch_;
  memory::ScopedMachine machine_;
};

TEST_F(Disks, TheLastSectorOfTheLargestImageIsWrittenAndNothingBeyond) {
  const std::string path = Image("large", kTwoTiB - 1);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  const uint64_t last = UINT32_MAX - 1;
  EXPECT_EQ(ExtendedInfo(drive)->sector_count, last + 1);

  EXPECT_EQ(WriteDisk(drive, last, Sectors(1, 7)), DiskStatus::kOk);
  EXPECT_EQ(WriteDisk(drive, last, Sectors(2, 9)), DiskStatus::kSectorNotFound);
  EXPECT_EQ(WriteDisk(drive, UINT64_MAX, Sectors(2, 9)), DiskStatus::kSectorNotFound);
  EXPECT_EQ(WriteDisk(drive, last, Bytes(100, 9)), DiskStatus::kBadRequest);
  EXPECT_EQ(WriteDisk(drive + 1, last, Sectors(1, 9)), DiskStatus::kBadRequest);
  EXPECT_EQ(FlushAllDisks(), DiskStatus::kOk);
  EXPECT_EQ(support::ReadFileRange(path, last * kDiskSectorSize, kDiskSectorSize), Sectors(1, 7));
  EXPECT_EQ(std::filesystem::file_size(path), kTwoTiB - 1);
}

// Past the amount after which the host is asked to start writing, while more is written.
TEST_F(Disks, WhatIsWrittenBeyondTheWriteBehindStepIsKeptAndSynced) {
  const std::string path = Image("image", 80 * kMiB);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  const Bytes piece(4 * kMiB, 0);
  for (uint64_t part = 0; part < 20; ++part) {
    Bytes data = piece;
    data.front() = data.back() = static_cast<uint8_t>(part + 1);
    ASSERT_EQ(WriteDisk(drive, part * (data.size() / kDiskSectorSize), data), DiskStatus::kOk);
  }
  EXPECT_EQ(FlushAllDisks(), DiskStatus::kOk);
  DetachAllDisks();
  for (uint64_t part = 0; part < 20; ++part) {
    EXPECT_EQ(support::ReadFileRange(path, part * piece.size(), 1), Bytes{uint8_t(part + 1)});
    EXPECT_EQ(support::ReadFileRange(path, (part + 1) * piece.size() - 1, 1),
              Bytes{uint8_t(part + 1)});
  }
}

// Beyond some amount written, the disk syncs what it has on a thread of its own while more is
// written. A failure that only such a sync is told still fails the flush, and every write after it.
TEST_F(Disks, ALostWriteThatAnEarlySyncFindsFailsTheFlush) {
  const std::string path = Image("image", 160 * kMiB);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  syncs_to_fail = 1;
  const Bytes piece(4 * kMiB, 7);
  // The writes after the failed sync fail already.
  for (uint64_t sector = 0; sector * kDiskSectorSize < 160 * kMiB;
       sector += piece.size() / kDiskSectorSize) {
    if (WriteDisk(drive, sector, piece) != DiskStatus::kOk) break;
  }
  // The early sync runs by itself; the flush must not be the one that takes the failure.
  for (int waited = 0; syncs_to_fail != 0 && waited < 10'000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(syncs_to_fail, 0) << "no sync was made before the flush";
  EXPECT_EQ(FlushDisk(drive), DiskStatus::kWriteFault);
  EXPECT_EQ(WriteDisk(drive, 0, piece), DiskStatus::kWriteFault);
  EXPECT_EQ(FlushDisk(drive), DiskStatus::kWriteFault);
}

// The host refuses a write past its limit on file sizes, as it would on a full medium, until the
// limit is lifted, as freeing room would.
DiskStatus WriteBeyondTheLimit(Drive drive, uint64_t lba, const Bytes& data) {
  rlimit limits{};
  if (getrlimit(RLIMIT_FSIZE, &limits) != 0) return DiskStatus::kBadRequest;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = limits;
  lowered.rlim_cur = 64 * kKiB;
  const DiskStatus status = setrlimit(RLIMIT_FSIZE, &lowered) == 0 ? WriteDisk(drive, lba, data)
                                                                   : DiskStatus::kBadRequest;
  setrlimit(RLIMIT_FSIZE, &limits);
  std::signal(SIGXFSZ, old_handler);
  return status;
}

// A failed write is lost only until its sectors are written again, as a retry writes them: only
// what is still unwritten when the disk is flushed fails the flush, and that failure is final. The
// writes elsewhere reach the disk meanwhile.
TEST_F(Disks, AFailedWriteFailsTheFlushUnlessItsSectorsAreWrittenAgain) {
  constexpr uint64_t kFailed = 256;  // past the limit, for 8 sectors
  const struct {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> again;  // first sector and count, in turn
    bool flushed;
  } cases[] = {{"whole", {{kFailed, 8}}, true},
               {"sector by sector", {{kFailed, 1}, {kFailed + 1, 3}, {kFailed + 4, 4}}, true},
               {"over more", {{kFailed - 2, 12}}, true},
               {"from the end", {{kFailed + 4, 4}, {kFailed, 4}}, true},
               {"but one sector", {{kFailed, 3}, {kFailed + 4, 4}}, false},
               {"not at all", {}, false}};
  for (const auto& [name, again, flushed] : cases) {
    SCOPED_TRACE(name);
    const std::string path = Image(name, kMiB);
    const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
    EXPECT_EQ(WriteBeyondTheLimit(drive, kFailed, Sectors(8, 7)), DiskStatus::kWriteFault);
    EXPECT_EQ(WriteDisk(drive, 0, Sectors(1, 5)), DiskStatus::kOk);
    for (const auto& [first, count] : again) {
      EXPECT_EQ(WriteDisk(drive, first, Sectors(count, 9)), DiskStatus::kOk);
    }
    const DiskStatus expected = flushed ? DiskStatus::kOk : DiskStatus::kWriteFault;
    EXPECT_EQ(FlushDisk(drive), expected);
    EXPECT_EQ(WriteDisk(drive, 1, Sectors(1, 5)), DiskStatus::kOk);
    EXPECT_EQ(FlushDisk(drive), expected);
    EXPECT_EQ(support::ReadFileRange(path, 0, 2 * kDiskSectorSize), Sectors(2, 5));
    if (flushed) {
      EXPECT_EQ(support::ReadFileRange(path, kFailed * kDiskSectorSize, 8 * kDiskSectorSize),
                Sectors(8, 9));
    }
    // What was left unwritten stays a failure, even once it is written.
    if (!flushed) {
      EXPECT_EQ(WriteDisk(drive, kFailed, Sectors(8, 9)), DiskStatus::kOk);
      EXPECT_EQ(FlushDisk(drive), DiskStatus::kWriteFault);
    }
  }
}

TEST_F(Disks, AFailedSyncFailsEveryLaterWriteAndFlush) {
  const std::string path = Image("image", kMiB);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  ASSERT_EQ(WriteDisk(drive, 0, Sectors(1, 7)), DiskStatus::kOk);
  syncs_fail = true;
  EXPECT_EQ(FlushDisk(drive), DiskStatus::kWriteFault);
  syncs_fail = false;
  EXPECT_EQ(WriteDisk(drive, 1, Sectors(1, 7)), DiskStatus::kWriteFault);
  EXPECT_EQ(FlushDisk(drive), DiskStatus::kWriteFault);
  EXPECT_EQ(support::ReadFileRange(path, kDiskSectorSize, kDiskSectorSize), Sectors(1));
}

TEST_F(Disks, AReadOnlyImageRefusesWritesAndAShrunkenOneFailsReads) {
  const std::string path = Image("image", kMiB);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadOnly);
  Bytes buffer = Sectors(2, 1);
  EXPECT_EQ(WriteDisk(drive, 0, buffer), DiskStatus::kWriteProtected);
  EXPECT_EQ(ReadDisk(drive, 0, buffer), DiskStatus::kOk);
  EXPECT_EQ(buffer, Sectors(2));
  std::filesystem::resize_file(path, kDiskSectorSize);
  EXPECT_EQ(ReadDisk(drive, 0, buffer), DiskStatus::kReadFault);
}

// The holes of a sparse image read as zeros, beside its data and after a write into one, and the
// host keeps no pages of them in its cache.
TEST_F(Disks, AnImageReadsItsHolesAsZerosWithoutCachingThem) {
  constexpr uint64_t kSectors = 4 * kMiB / kDiskSectorSize;
  const std::string path = Image("image", kSectors * kDiskSectorSize);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  ASSERT_EQ(WriteDisk(drive, 2048, Sectors(128, 7)), DiskStatus::kOk);
  ASSERT_EQ(WriteDisk(drive, 64, Sectors(8, 5)), DiskStatus::kOk);
  const auto expected = [](uint64_t first, uint64_t count) {
    Bytes bytes = Sectors(count);
    for (uint64_t sector = first; sector < first + count; ++sector) {
      const uint8_t fill = sector >= 2048 && sector < 2176 ? 7
                           : sector >= 64 && sector < 72   ? 5
                                                           : 0;
      std::fill_n(bytes.begin() + (sector - first) * kDiskSectorSize, kDiskSectorSize, fill);
    }
    return bytes;
  };
  const std::pair<uint64_t, uint64_t> reads[] = {
      {0, 64}, {2048, 128}, {2000, 100}, {2100, 100}, {60, 16}, {6000, 64}, {kSectors - 64, 64}};
  for (const auto& [first, count] : reads) {
    Bytes read = Sectors(count, 0xEE);
    ASSERT_EQ(ReadDisk(drive, first, read), DiskStatus::kOk) << first;
    EXPECT_TRUE(read == expected(first, count)) << first;
  }
  ASSERT_EQ(WriteDisk(drive, 6010, Sectors(1, 9)), DiskStatus::kOk);
  Bytes read = Sectors(64);
  ASSERT_EQ(ReadDisk(drive, 6000, read), DiskStatus::kOk);
  EXPECT_EQ(read[10 * kDiskSectorSize], 9);
  EXPECT_EQ(read[11 * kDiskSectorSize], 0);

  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const size_t length = kSectors * kDiskSectorSize;
  void* const mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, file, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const uint64_t page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(length / page);
  ASSERT_EQ(mincore(mapped, length, resident.data()), 0);
  const auto cached = [&](uint64_t first, uint64_t count) {
    return std::count_if(resident.begin() + first * kDiskSectorSize / page,
                         resident.begin() + (first + count) * kDiskSectorSize / page,
                         [](unsigned char state) { return (state & 1) != 0; });
  };
  munmap(mapped, length);
  close(file);
  EXPECT_EQ(cached(0, 56), 0);  // The read at sector 60 took in data too.
  EXPECT_EQ(cached(kSectors - 64, 64), 0);
}

// Other threads read what ReadDisk reads, at once; what does not fit or cannot be read fails.
TEST_F(Disks, AHostDiskReadsForOtherThreadsWhatReadDiskReads) {
  const std::string path = Image("image", kMiB);
  const Drive drive = host::AttachHostDisk(path, DiskAccess::kReadWrite);
  const uint64_t sectors = kMiB / kDiskSectorSize;
  for (uint64_t sector = 0; sector < sectors; sector += 64) {
    ASSERT_EQ(WriteDisk(drive, sector, Sectors(64, static_cast<uint8_t>(sector / 64 + 1))),
              DiskStatus::kOk);
  }
  const ConcurrentReader* reader = ConcurrentReaderOf(drive);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ConcurrentReaderOf(drive + 1), nullptr);

  std::vector<Bytes> read(4, Sectors(sectors / 4));
  std::vector<char> moved(read.size());
  std::vector<std::thread> threads;
  for (size_t part = 0; part < read.size(); ++part) {
    threads.emplace_back(
        [&, part] { moved[part] = reader->ReadAt(part * (sectors / 4), read[part]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t part = 0; part < read.size(); ++part) {
    Bytes expected = Sectors(sectors / 4);
    EXPECT_TRUE(moved[part]);
    EXPECT_EQ(ReadDisk(drive, part * (sectors / 4), expected), DiskStatus::kOk);
    EXPECT_TRUE(read[part] == expected) << part;
  }

  Bytes buffer = Sectors(2);
  EXPECT_FALSE(reader->ReadAt(sectors - 1, buffer));
  EXPECT_FALSE(reader->ReadAt(UINT64_MAX, buffer));
  EXPECT_FALSE(reader->ReadAt(0, std::span(buffer).first(100)));
  std::filesystem::resize_file(path, kDiskSectorSize);
  EXPECT_FALSE(reader->ReadAt(0, buffer));
}

TEST_F(Disks, UnfitOnesAreRefusedByName) {
  const std::string written = Image("written", kMiB);
  const std::string read = Image("read", kMiB);
  host::AttachHostDisk(written, DiskAccess::kReadWrite);
  host::AttachHostDisk(read, DiskAccess::kReadOnly);

  const std::map<std::string, std::string> reasons = {
      {scratch_ / "missing", "не удалось открыть диск: такого файла нет"},
      {scratch_.path(), "не файл образа"},
      {Image("empty", 511), "нет ни одного сектора"},
      {Image("huge", kTwoTiB), "2 ТиБ"},
      {written, "занят"},
      {read, "занят"}};
  for (const auto& [path, reason] : reasons) {
    EXPECT_THAT(RefusalOf(path, DiskAccess::kReadWrite),
                AllOf(testing::StartsWith(path + ": "), HasSubstr(reason)));
  }
  EXPECT_THAT(RefusalOf(written, DiskAccess::kReadOnly), HasSubstr("занят"));
  EXPECT_EQ(DiskCount(), 2);
}

// The bytes past the last whole sector are no part of the disk, and the caller learns how many.
TEST_F(Disks, AnImageOfNoWholeNumberOfSectorsTellsWhatItLeavesOut) {
  for (const uint64_t tail : {uint64_t{0}, uint64_t{1}, uint64_t{511}}) {
    uint64_t left_out = 1234;
    const Drive drive =
        host::AttachHostDisk(Image(("odd" + std::to_string(tail)).c_str(), kMiB + tail),
                             DiskAccess::kReadOnly, &left_out);
    EXPECT_EQ(left_out, tail);
    EXPECT_EQ(ExtendedInfo(drive)->sector_count, kMiB / kDiskSectorSize);
  }
}

TEST_F(Disks, NoneTakesThePlaceOfAClosedStandardStream) {
  const std::string path = Image("image", kDiskSectorSize);
  const int error_stream = dup(STDERR_FILENO);
  close(STDERR_FILENO);
  host::AttachHostDisk(path, DiskAccess::kReadWrite);
  std::fputs("a message", stderr);
  dup2(error_stream, STDERR_FILENO);
  close(error_stream);
  EXPECT_EQ(support::ReadFile(path), Sectors(1));
}

TEST_F(Disks, GeometryNeverClaimsMoreThanThereIs) {
  const std::map<uint64_t, DiskGeometry> cases = {{10, {1, 1, 10}},
                                                  {16'064, {1, 254, 63}},
                                                  {16'065, {1, 255, 63}},
                                                  {UINT32_MAX, {267'349, 255, 63}}};
  for (const auto& [sectors, geometry] : cases) {
    machine_.AddDisk(sectors);
    EXPECT_EQ(Geometry(kFirstDrive + DiskCount() - 1), geometry) << sectors;
  }
}

TEST_F(Disks, OnlyWrittenOnesAreFlushedAndAFailedFlushIsFinal) {
  auto& failing = machine_.AddDisk(8);
  auto& untouched = machine_.AddDisk(8);
  auto& written = machine_.AddDisk(8);
  ASSERT_EQ(WriteDisk(kFirstDrive, 0, Sectors(1)), DiskStatus::kOk);
  ASSERT_EQ(WriteDisk(kFirstDrive + 2, 0, Sectors(1)), DiskStatus::kOk);

  failing.FailFlushes();
  EXPECT_EQ(FlushAllDisks(), DiskStatus::kWriteFault);
  failing.Repair();
  EXPECT_EQ(FlushAllDisks(), DiskStatus::kWriteFault);
  EXPECT_EQ(untouched.counters().flushes, 0);
  EXPECT_EQ(written.counters().flushes, 1);
}

TEST_F(Disks, InjectedFaultsHitWhatTheyAimAt) {
  auto& disk = machine_.AddDisk(8);
  disk.RecordWrites();
  disk.FailSectors(Transfers::kWrites, 2);
  EXPECT_EQ(WriteDisk(kFirstDrive, 1, Sectors(3, 7)), DiskStatus::kWriteFault);
  EXPECT_EQ(WriteDisk(kFirstDrive, 3, Sectors(1, 9)), DiskStatus::kOk);

  disk.FailTransfer(Transfers::kReads, 2, /*times=*/1);
  Bytes buffer = Sectors(3);
  for (const auto status : {DiskStatus::kOk, DiskStatus::kReadFault, DiskStatus::kOk}) {
    EXPECT_EQ(ReadDisk(kFirstDrive, 1, buffer), status);
  }
  EXPECT_EQ((Bytes{buffer[0], buffer[512], buffer[1024]}), (Bytes{7, 0, 9}));
  // Failed writes may have moved part of their sectors.
  using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(disk.TakeWritten(), (Runs{{1, 3}, {3, 1}}));
  EXPECT_EQ(disk.TakeWritten(), Runs{});
}

TEST(Power, SwitchingItEndsTheProgramAndTellsWhetherTheDataIsSafe) {
  memory::ScopedMachine machine;
  auto& disk = machine.AddDisk(8);
  machine->power_switch = nullptr;
  ASSERT_EQ(WriteDisk(kFirstDrive, 0, Sectors(1)), DiskStatus::kOk);
  EXPECT_EXIT(SwitchPower(PowerAction::kRestart), testing::ExitedWithCode(0), "");
  disk.FailFlushes();
  EXPECT_EXIT(SwitchPower(PowerAction::kPowerOff), testing::ExitedWithCode(1), "Не удалось");
}

}  // namespace
}  // namespace platform
