// Every scheme reader over damaged tables, layered as a refresh layers the drivers: whatever the
// bytes, nothing crashes, reads outside the disk or writes. The sanitizers' builds watch memory.
#include <gtest/gtest.h>

#include <random>

#include "disks/apple/ps_apple_driver.h"
#include "disks/gpt/ps_gpt_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/md/superblock.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk {
namespace {

constexpr uint64_t kSectors = 2048;  // 1 MiB
// Damaged copies per scheme; with the undamaged seed that makes 151 reads for each.
constexpr int kRounds = 150;

// Flags that are set and never cleared, so one Guard gathers the findings of all rounds.
struct Guard {
  bool wrote = false;
  bool outside = false;
};

// Takes the disk's bytes by value, as the memory disk becomes their owner, and adds what it sees
// to the caller's guard.
void ReadEverything(Bytes content, Guard& guard) {
  support::MemoryDisk disk(std::move(content));
  // The hook for failing requests serves as an observer here: it notes each request and returns
  // false, so none is made to fail.
  disk.fails = [&guard](IoCode code, uint64_t first, uint64_t count) {
    guard.wrote |= code == IoCode::kWrite;
    // Compared without adding, since first + count could wrap round to a small number. With 2048
    // sectors, first 2040 allows a count of 8 and flags 9.
    guard.outside |= first > kSectors || count > kSectors - first;
    return false;
  };
  PortionMap raw;
  PSPortion whole(ObjectId{0x7FFFFFFF}, std::make_unique<RawLocation>(ObjectId{1}, disk), false,
                  PSPortion::AccessMode::kPassThrough);
  // std::move is only a cast here; the portion is moved inside emplace, so GetId() still reads a
  // whole one.
  raw.emplace(whole.GetId(), std::move(whole));
  PSMbrDriver mbr;
  PSGptDriver gpt;
  PSAppleDriver apple;
  EXPECT_FALSE(mbr.ProcessLayers(raw, raw));
  // Each driver gets the portions that the one before it presents. Damage must not turn into a
  // failure of the refresh, hence EXPECT_FALSE for each.
  EXPECT_FALSE(gpt.ProcessLayers(raw, mbr.GetPortions()));
  EXPECT_FALSE(apple.ProcessLayers(raw, gpt.GetPortions()));
  // A Common::Error is an accepted answer to a damaged table; an exception of another type escapes
  // and fails the test.
  try {
    std::ignore =
        static_cast<PSMbrDriver::StoreMbrLocation*>(mbr.GetStoreLocation())->GetStoredSectors();
  } catch (const Common::Error&) {
  }
  for (const auto& [id, portion] : apple.GetPortions()) {
    SimpleDisk* device = portion.GetLocation().GetSimpleDisk();
    // Not every location has a disk of its own to probe.
    if (device == nullptr) continue;
    const MD::MemberPortion member{.disk = device};
    for (const MD::MDCandidateDiskFactory* factory : MD::CandidateFactories()) {
      MD::MDCandidateDisk candidate = factory->Create(member);
      // The superblock is asked for its number only once the probe has accepted it.
      if (MD::Probe(candidate)) std::ignore = candidate.super().GetRaidDisk();
    }
  }
}

// Gives the bytes of a valid disk for one scheme. A kind other than the three tables is taken as a
// version of the md superblock.
Bytes MakeSeed(const support::ScratchDir& folder, const std::string& kind) {
  const support::Path image = folder / (kind + ".img");
  support::MakeSparseFile(image, kSectors * 512);
  if (kind == "mbr") {
    // Starts 400 and 600 lie inside the type 5 entry, which spans 300 to 1799, so the readers also
    // meet partitions within an extended one.
    support::OutputOf({"sfdisk", "-q", image.string()},
                      "label: dos\nstart=63,size=200,type=7\nstart=300,size=1500,type=5\n"
                      "start=400,size=100,type=fd\nstart=600,size=100,type=83\n");
  } else if (kind == "gpt") {
    // Entry 5 is asked for at a lower start than entry 1, so the order of numbers differs from the
    // order on the disk.
    support::OutputOf(
        {"sgdisk", "-q", "-o", "-n", "5:40:+100K", "-n", "1:400:+100K", image.string()});
  } else if (kind == "apple") {
    support::RunCommand(
        {"parted", "-s", image.string(), "mklabel", "mac", "mkpart", "a", "hfs", "64s", "300s"});
  } else {
    // The member is as long as the other seeds, because the damage is placed by kSectors.
    support::OutputOf({"python3", MD_MEMBERS_SCRIPT, "--version", kind, "--level", "1",
                       "--raid-disks", "2", "--member-sectors", std::to_string(kSectors), "--out",
                       folder.path().string()});
    return support::ReadFile(folder / "member0.img");
  }
  return support::ReadFile(image);
}

class HostileTables : public testing::TestWithParam<std::string> {};

TEST_P(HostileTables, NeitherCrashNorReadOutsideNorWrite) {
  support::ScratchDir folder;
  const Bytes seed = MakeSeed(folder, GetParam());
  // A fixed seed gives the same damage in each run, so a failure can be repeated.
  std::mt19937 random(7);
  Guard guard;
  ReadEverything(seed, guard);
  for (int round = 0; round < kRounds; ++round) {
    // Each round starts from the undamaged seed; damage does not add up.
    Bytes bytes = seed;
    // A few bytes changed in the sectors that tables occupy: the first and the last 40.
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const uint64_t sector = random() % 80;
      // Maps 0 to 39 to the first sectors and 40 to 79 to the last: 40 gives 2008 and 79 gives
      // 2047.
      const uint64_t at = (sector < 40 ? sector : kSectors - 80 + sector) * 512 + random() % 512;
      // About a third of the changes are 0xFF, which pushes counts and offsets to extremes; the
      // others keep the low byte of a random number.
      bytes[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
    }
    ReadEverything(std::move(bytes), guard);
  }
  EXPECT_FALSE(guard.wrote);
  EXPECT_FALSE(guard.outside);
}

INSTANTIATE_TEST_SUITE_P(Schemes, HostileTables,
                         testing::Values("mbr", "gpt", "apple", "0.90", "1.0", "1.2"));

}  // namespace
}  // namespace Fdisk
