#include "disks/holders/failed_sectors.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/disks.h"

namespace disks {
namespace {

// A disk that fails everywhere must not make a list that grows with the run: past this many, a
// place is read again as it was before any was kept.
constexpr size_t kMostPlaces = 4096;
// The longest place kept; a longer request that fails says too little of where it fails.
constexpr uint64_t kMostPlaceSectors = 256;

struct Place {
  uint64_t count;
  ErrorRef error;
  // Met failing twice: a place that failed once may read at the next try, and is read again.
  bool confirmed;
};
using Places = std::map<std::pair<uint32_t, uint64_t>, Place>;  // by disk, then first sector

std::mutex places_lock;
int runs = 0;
// Never destroyed, as a read may come while the program ends.
Places& Kept() {
  static auto* const kept = new Places;
  return *kept;
}
// Whether any is kept: most reads meet none, and need not take the lock.
std::atomic<bool> any_kept = false;

void ClearLocked() {
  Kept().clear();
  any_kept.store(false, std::memory_order_relaxed);
}

// The first place of `disk` that may overlap sectors from `first` on.
Places::iterator FirstNear(uint32_t disk, uint64_t first) {
  return Kept().lower_bound({disk, first > kMostPlaceSectors ? first - kMostPlaceSectors : 0});
}

// Whether a place noted earlier holds all of these sectors: a read of them that fails now meets
// the failure there a second time, as no read over them succeeded in between (that forgets it).
bool HeldLocked(uint32_t disk, uint64_t first, uint64_t count) {
  for (auto place = FirstNear(disk, first);
       place != Kept().end() && place->first.first == disk && place->first.second <= first;
       ++place) {
    if (place->first.second + place->second.count >= first + count) return true;
  }
  return false;
}

// A medium's reader for other threads, whose good reads forget what they read.
class Forgetting final : public platform::ConcurrentReader {
 public:
  Forgetting(uint32_t disk, const platform::ConcurrentReader& medium)
      : disk_(disk), medium_(medium) {}

  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    if (!medium_.ReadAt(lba, buffer)) return false;
    // A part of a sector read well tells that the sector reads.
    const uint64_t sectors =
        (buffer.size() + platform::kDiskSectorSize - 1) / platform::kDiskSectorSize;
    FailedSectors::Forget(disk_, lba, sectors);
    return true;
  }

 private:
  const uint32_t disk_;
  const platform::ConcurrentReader& medium_;
};

// A program attaches few media; one that attaches more reads the others as before any was kept.
constexpr size_t kMostForgettingReaders = 512;

}  // namespace

FailedSectors::Run::Run() {
  const std::scoped_lock hold(places_lock);
  ++runs;
}

FailedSectors::Run::~Run() {
  const std::scoped_lock hold(places_lock);
  if (--runs == 0) ClearLocked();
}

ErrorRef FailedSectors::Covering(uint32_t disk, uint64_t first, uint64_t count) {
  if (!any_kept.load(std::memory_order_relaxed) || count == 0) return NoError;
  const std::scoped_lock hold(places_lock);
  // A place that failed whole fails again within any request that holds it all.
  for (auto place = Kept().lower_bound({disk, first});
       place != Kept().end() && place->first.first == disk && place->first.second - first < count;
       ++place) {
    const Place& kept = place->second;
    if (kept.confirmed && kept.count <= first + count - place->first.second) return kept.error;
  }
  return NoError;
}

void FailedSectors::Note(uint32_t disk, uint64_t first, uint64_t count, const ErrorRef& error,
                         Failures failures) {
  if (count == 0 || count > kMostPlaceSectors || !error) return;
  const std::scoped_lock hold(places_lock);
  if (runs == 0 || Kept().size() >= kMostPlaces) return;
  const bool twice = failures == Failures::kAgain || HeldLocked(disk, first, count);
  const auto [place, added] = Kept().try_emplace({disk, first}, Place{count, error, twice});
  // The shorter of two places from one sector says more of where the failure lies.
  if (!added && count <= place->second.count) place->second = {count, error, twice};
  any_kept.store(true, std::memory_order_relaxed);
}

void FailedSectors::Forget(uint32_t disk, uint64_t first, uint64_t count) {
  if (!any_kept.load(std::memory_order_relaxed) || count == 0) return;
  const std::scoped_lock hold(places_lock);
  // A place that the sectors overlap may have failed for one of them, which now reads.
  for (auto place = FirstNear(disk, first); place != Kept().end() && place->first.first == disk &&
                                            place->first.second < first + count;) {
    const bool overlaps = place->first.second + place->second.count > first;
    place = overlaps ? Kept().erase(place) : std::next(place);
  }
  any_kept.store(!Kept().empty(), std::memory_order_relaxed);
}

void FailedSectors::ReadEachAgain() {
  const std::scoped_lock hold(places_lock);
  for (auto& [where, place] : Kept()) place.confirmed = false;
}

void FailedSectors::ForgetAll() {
  const std::scoped_lock hold(places_lock);
  ClearLocked();
}

const platform::ConcurrentReader* FailedSectors::ForgettingReader(
    uint32_t disk, const platform::ConcurrentReader* medium) {
  if (medium == nullptr) return nullptr;
  using Readers = std::map<std::pair<uint32_t, const platform::ConcurrentReader*>,
                           std::unique_ptr<const Forgetting>>;
  // Never destroyed: a read handed over may still be made while the program ends. A medium
  // attached where a detached one was takes its reader, which reads the new one.
  static auto* const readers = new Readers;
  static std::mutex readers_lock;
  const std::scoped_lock hold(readers_lock);
  const auto found = readers->find({disk, medium});
  if (found != readers->end()) return found->second.get();
  if (readers->size() >= kMostForgettingReaders) return medium;
  return readers->emplace(std::pair(disk, medium), std::make_unique<Forgetting>(disk, *medium))
      .first->second.get();
}

}  // namespace disks
