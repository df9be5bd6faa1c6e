// The drivers and processors read a hostile volume whose sectors fail as they are read. The first
// byte picks the reader, the second how many reads fail (up to 8), then each of those by its place
// among the volume's reads from the first, two bytes each; the rest is the volume. A read that
// fails leaves its first sector unreadable until it is written. A driver lists the volume while a
// backup's walk would, then changes and flushes it; once the driver is gone the sectors read again,
// and what it stored must read back.
#include <set>

#include "files/driver/record_reads.h"
#include "files/ext2/ext2_driver.h"
#include "files/fat/create_fat_driver.h"
#include "processor.h"
#include "volume.h"

namespace {

using resizer::FsType;
using resizer::TypeBit;

constexpr size_t kMostFailures = 8;

struct Failures {
  std::set<uint64_t> reads;  // By their place among the reads, from 0.
  std::set<uint64_t> bad;    // Sectors that fail until written.
  uint64_t count = 0;
  bool failing = true;

  bool Fails(Fdisk::IoCode code, uint64_t first, uint64_t sectors) {
    if (code == Fdisk::IoCode::kWrite) {
      bad.erase(bad.lower_bound(first), bad.lower_bound(first + sectors));
      return false;
    }
    if (code != Fdisk::IoCode::kRead) return false;
    if (failing && reads.contains(count++)) bad.insert(first);
    const auto found = bad.lower_bound(first);
    return found != bad.end() && *found < first + sectors;
  }
};

void Drive(support::MemoryDisk& disk, fuzz::DriverCreator create, Failures& failures) {
  fuzz::Survive([&] {
    const auto driver = create(disk, 0, disk.sector_count(), {});
    if (!driver) return;
    const AskedRecordReads asked;
    if (const auto root = driver->GetRoot()) {
      fuzz::ReadTree(*root);
      fuzz::ListEveryFolder(*root, disk.bytes.size());
    }
    std::ignore = driver->RecordsReadThroughCopies();
  });
  fuzz::DriveDisk(disk, create, false, [&] {
    failures.failing = false;
    failures.bad.clear();
  });
}

}  // namespace

FUZZ_TARGET(failing_reads) {
  if (input.size() < 2) return;
  const uint8_t reader = input[0] % 6;
  const size_t count = std::min<size_t>(input[1], kMostFailures);
  if (input.size() < 2 + 2 * count) return;
  Failures failures;
  for (size_t i = 0; i < count; ++i)
    failures.reads.insert(input[2 + 2 * i] | input[3 + 2 * i] << 8);
  const auto volume = input.subspan(2 + 2 * count);
  const auto disk = fuzz::VolumeOf(volume);
  disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t sectors) {
    return failures.Fails(code, first, sectors);
  };
  switch (reader) {
    case 0:
      return Drive(*disk, &CreateFATDriver, failures);
    case 1:
      return Drive(*disk, &CreateExt2Driver, failures);
    case 2:
      return Drive(*disk, &fuzz::CreateNtfsDriver, failures);
    case 3:
      return fuzz::ProcessDisk(*disk, TypeBit(FsType::kFat16) | TypeBit(FsType::kFat32),
                               volume.size() % 2);
    case 4:
      return fuzz::ProcessDisk(*disk, TypeBit(FsType::kExt2) | TypeBit(FsType::kExt3),
                               volume.size() % 2);
    default:
      return fuzz::ProcessDisk(*disk, TypeBit(FsType::kNtfs), volume.size() % 2);
  }
}
