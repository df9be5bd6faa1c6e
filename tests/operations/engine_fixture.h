// A machine with image files for disks, and the engine open on it.
#pragma once

#include "disks/holders/holder.h"
#include "framework/object/browser.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "support/machine/test_machine.h"

namespace DaProcessor {

using support::PartitionContent;
using support::PartitionEntry;
using support::VolumeType;

inline constexpr uint32_t kTrack = 63;
inline constexpr uint32_t kCylinder = 255 * kTrack;
inline constexpr uint64_t kCylinderBytes = uint64_t{kCylinder} * 512;

// Whole cylinders, as the engine lays partitions out. A logical one has its table in the first
// track.
inline PartitionEntry Cylinders(uint32_t first, uint32_t count, uint8_t type,
                                bool logical = false) {
  const uint32_t gap = first == 0 || logical ? kTrack : 0;
  return {first * kCylinder + gap, count * kCylinder - gap, type};
}

class EngineFixture : public testing::Test {
 protected:
  EngineFixture() { da_api_init(); }
  ~EngineFixture() override { da_api_close(); }

  // After the disks have been added.
  void OpenEngine() { da_api_open(); }

  // Drives count from 0, partitions as sfdisk numbers them.
  uint32_t IdOf(size_t drive, uint32_t number) { return machine_.Partition(drive, number).Id(); }
  AutoRef<Holder> PartitionAt(size_t drive, uint32_t number) {
    return CreatePartitionObject(IdOf(drive, number));
  }

  void PlanLabel(uint32_t id, const char16_t* label) {
    const Recording recording;
    da_api_set(DaId::op_mark, 1);
    da_api_set(DaId::id, id);
    da_set_volume_label(label);
  }

  // What mlabel says of a FAT partition of the first drive.
  std::string LabelOf(const PartitionEntry& entry) {
    const std::string offset = std::to_string(entry.start * 512);
    return support::OutputOf({"mlabel", "-s", "-i", machine_.Image(0).string() + "@@" + offset});
  }

  // "-" where the object has no such text.
  template <class Object>
  static std::string TextOf(const AutoRef<Object>& object, int column) {
    String text;
    return Query<Processor::TextInterface>(object)->GetText(column, text, 0) ? text.ToUtf8() : "-";
  }

  support::TestMachine machine_;
};

}  // namespace DaProcessor
