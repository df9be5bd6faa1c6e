// The disks of a group that the fixture generator writes, held in memory as the raw portions of
// the model, each failing as a test says.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disks/model/location_visitors.h"
#include "disks/model/locations.h"
#include "disks/model/portion.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/test_disk.h"

namespace Fdisk::ldm_test {

inline constexpr ObjectId kRawDriver{0x7FFFFFFF};
inline constexpr size_t kDisks = 3;

// The images of the generated disks by number; a disk left out (--missing) is empty.
inline std::vector<Bytes> GenerateImages(const std::vector<std::string>& options = {}) {
  support::ScratchDir folder;
  support::Command command = {"python3", LDM_GROUP_SCRIPT, "--out", folder.path().string()};
  command.insert(command.end(), options.begin(), options.end());
  support::OutputOf(command);
  std::vector<Bytes> images(kDisks);
  for (size_t i = 0; i < kDisks; ++i) {
    const std::filesystem::path image = folder / ("disk" + std::to_string(i) + ".img");
    if (std::filesystem::exists(image)) images[i] = support::ReadFile(image);
  }
  return images;
}

// The layer's portions of one disk that `keep` accepts.
inline PortionMap PortionsOnDisk(
    const PortionMap& layer, ObjectId disk,
    const std::function<bool(const PSPortion&)>& keep = [](const PSPortion&) { return true; }) {
  PortionMap chosen;
  for (const auto& [id, portion] : layer) {
    struct Disk : LocationVisitor {
      void Visit(MbrLocation& location) override { disk = location.GetDiskId(); }
      void Visit(GptLocation& location) override { disk = location.GetDiskId(); }
      void Visit(LdmLocation& location) override {
        for (const auto& [index, extent] : location.GetExtents()) disk = extent.disk;
      }
      ObjectId disk{};
    } of;
    const_cast<PSPortion&>(portion).GetLocation().Accept(of);
    if (of.disk == disk && keep(portion)) chosen.emplace(id, portion);
  }
  return chosen;
}

// The raw portion of one disk.
inline PortionMap RawPortionOf(const PortionMap& raw, ObjectId disk) {
  PortionMap chosen;
  for (const auto& [id, portion] : raw) {
    GetRawLocationVisitor visitor;
    const_cast<PSPortion&>(portion).GetLocation().Accept(visitor);
    if (visitor.found && visitor.disk == disk) chosen.emplace(id, portion);
  }
  return chosen;
}

// Disk i is the model disk 100 + i.
struct MemoryDisks {
  explicit MemoryDisks(const std::vector<Bytes>& images) {
    for (size_t i = 0; i < images.size(); ++i) {
      if (images[i].empty()) continue;
      devices.push_back(std::make_unique<support::MemoryDisk>(images[i]));
      devices.back()->fails = [this, i, device = devices.back().get()](IoCode code, uint64_t first,
                                                                       uint64_t count) {
        wrote |= code == IoCode::kWrite;
        const bool failed = fails && fails(i, code, first, count);
        device->torn_sectors = failed && code == IoCode::kWrite ? std::exchange(torn, 0) : 0;
        return failed;
      };
      PSPortion portion(kRawDriver,
                        std::make_unique<RawLocation>(ObjectId(100 + i), *devices.back()), false,
                        PSPortion::AccessMode::kPassThrough);
      raw.emplace(portion.GetId(), std::move(portion));
    }
  }
  MemoryDisks(const MemoryDisks&) = delete;
  MemoryDisks& operator=(const MemoryDisks&) = delete;

  std::vector<std::unique_ptr<support::MemoryDisk>> devices;
  PortionMap raw;
  bool wrote = false;
  // Of the first write that `fails` fails, the sectors that reach the medium all the same.
  uint64_t torn = 0;
  std::function<bool(size_t disk, IoCode, uint64_t first, uint64_t count)> fails;
};

}  // namespace Fdisk::ldm_test
