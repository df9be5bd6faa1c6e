#include "free_room.h"

#include <algorithm>

#include "disks/model/locations.h"
#include "disks/model/master.h"

namespace launcher {
namespace {

// The scheme drivers give free room as reserved portions: a GPT range has no GUIDs, and the free
// room of a dynamic disk is a portion without a volume whose extents are its free pieces.
class FreeRoomFinder : public Fdisk::LocationVisitor {
 public:
  void Visit(Fdisk::GptLocation& location) override {
    if (!location.GetGptId().IsNil() || !location.GetTypeGuid().IsNil()) return;
    Add(location.GetDiskId(), location.GetStart(), location.GetSize());
  }

  void Visit(Fdisk::LdmLocation& location) override {
    if (!location.GetVolumeGuid().IsNil() || location.GetSimpleDisk() != nullptr) return;
    for (const auto& [key, extent] : location.GetExtents()) {
      Add(extent.disk, extent.first_sector, extent.sector_count);
    }
  }

  std::vector<FreeStretch> found;

 private:
  void Add(Fdisk::ObjectId disk, uint64_t begin, uint64_t size) {
    if (size != 0) found.push_back({static_cast<uint32_t>(disk), begin, size});
  }
};

}  // namespace

std::vector<FreeStretch> FreeRoomInsideTables() {
  Fdisk::Master* master = Fdisk::Master::Instance();
  if (master == nullptr) return {};
  const Fdisk::Stage::Computers& computers =
      master->GetStage(master->GetCurrentStageId()).GetComputers();
  if (computers.empty()) return {};
  Fdisk::PSManager& manager = computers.begin()->second->GetPSManager();
  // Before its first rescan the model has no layers.
  if (manager.GetLayers().empty()) return {};
  FreeRoomFinder finder;
  for (const auto& [id, portion] : manager.GetTopLayer()) {
    if (portion.IsReserved()) portion.GetLocation().Accept(finder);
  }
  std::ranges::sort(finder.found, {}, [](const FreeStretch& stretch) {
    return std::pair(stretch.disk, stretch.begin);
  });
  // The public region of a dynamic disk on GPT takes in the GPT's free ranges, so both drivers
  // give those sectors: each sector is named once.
  std::vector<FreeStretch> stretches;
  for (const FreeStretch& stretch : finder.found) {
    FreeStretch* last = stretches.empty() ? nullptr : &stretches.back();
    if (last && last->disk == stretch.disk && stretch.begin < last->begin + last->size) {
      last->size = std::max(last->begin + last->size, stretch.begin + stretch.size) - last->begin;
    } else {
      stretches.push_back(stretch);
    }
  }
  return stretches;
}

}  // namespace launcher
