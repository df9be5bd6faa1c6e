// Changes of an NTFS volume whose writes stop at each point in turn.
#pragma once

#include "files/ntfs/ntfs_volume.h"
#include "support/write_cuts.h"

namespace support {

struct Mounted {
  explicit Mounted(Fdisk::SimpleDisk& disk)
      : driver(create_ntfs_driver(disk, 0, disk.sector_count())), root(driver->GetRoot()) {}
  uint64_t Free() { return root->GetSpaceInfo().free; }

  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
};

// A volume whose writes stopped anywhere: it mounts, and what is in use lies on used space.
inline testing::AssertionResult IsSound(const Bytes& image) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  return NtfsIsSoundAfterCut(scratch / "volume.img");
}

// What the other reader finds in the file at `path` ("/" between names), which it opens through
// its attribute list; empty where it finds no file there or cannot read it.
inline Bytes OtherReaderReads(const Bytes& image, const std::string& path) {
  const ScratchDir scratch;
  WriteFile(scratch / "volume.img", image);
  const CommandResult result = RunCommand({"ntfscat", "-f", scratch / "volume.img", path});
  if (result.status != 0) return {};
  return {result.out.begin(), result.out.end()};
}

// How the writes of a change stop: after each in turn, or, torn, in the middle of each
// write of several records or index blocks as well, where the medium writes one record whole.
enum class Cuts { kWhole, kTorn };

// The images that `change` leaves on `pristine` when its writes stop at each of `cuts`.
template <class Change, class Judge>
void SweepCuts(const Bytes& pristine, const Change& change, const Judge& judge,
               const std::vector<WriteCut>& cuts) {
  for (const WriteCut& cut : cuts) {
    SCOPED_TRACE(cut.Name());
    MemoryDisk disk(pristine);
    disk.torn_sectors = cut.torn;
    disk.fails = [fails = cut.Fails(), &disk, first = true](Fdisk::IoCode code, uint64_t,
                                                            uint64_t) mutable {
      if (!fails(code)) return false;
      // The power fails once: the writes after the torn one reach nothing.
      if (!std::exchange(first, false)) disk.torn_sectors = 0;
      return true;
    };
    change(disk);
    disk.fails = nullptr;
    judge(disk);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// The sectors and their counts of the writes that `change` makes on `pristine` where none fails;
// `after` sees the image that it leaves.
template <class Change>
std::vector<std::pair<uint64_t, uint64_t>> WritesOf(
    const Bytes& pristine, const Change& change,
    const std::function<void(MemoryDisk&)>& after = nullptr) {
  std::vector<std::pair<uint64_t, uint64_t>> writes;
  MemoryDisk disk(pristine);
  disk.fails = [&](Fdisk::IoCode code, uint64_t sector, uint64_t count) {
    if (code == Fdisk::IoCode::kWrite) writes.emplace_back(sector, count);
    return false;
  };
  change(disk);
  disk.fails = nullptr;
  if (after) after(disk);
  return writes;
}

// The images that `change` leaves on `pristine` when its writes stop at each point in turn.
template <class Change, class Judge>
void SweepCuts(const Bytes& pristine, const Change& change, const Judge& judge,
               Cuts kind = Cuts::kWhole) {
  std::vector<uint64_t> sizes;
  for (const auto& [sector, count] : WritesOf(pristine, change)) sizes.push_back(count);
  constexpr uint64_t kRecordSectors = 1024 / kDefaultSectorSize;
  SweepCuts(pristine, change, judge,
            kind == Cuts::kTorn ? TornCuts(sizes, kRecordSectors) : WriteCuts(sizes.size()));
}

}  // namespace support
