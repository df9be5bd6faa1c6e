// A disk of the test machine whose partitions the size operations change, read back as sfdisk
// numbers them.
#pragma once

#include "operations/engine_fixture.h"
#include "operations/partition/size_operation.h"
#include "support/disk_images.h"

namespace DaProcessor {

inline constexpr uint8_t kKeepvaultType = 0xBC;

inline bool IsExtended(const PartitionEntry& entry) {
  return entry.type == 0x05 || entry.type == 0x0F;
}

// `Mixins` give a parameterised test its parameter.
template <class... Mixins>
class SizeOperationFixture : public EngineFixture, public Mixins... {
 protected:
  // The target 0 is the disk; without cylinders the size is the largest.
  AutoRef<SizeOperation> Prepare(AutoRef<SizeOperation> operation, uint32_t target,
                                 const std::vector<uint32_t>& sources, uint32_t cylinders = 0) {
    operation->SetTarget(target ? PartitionAt(0, target) : FindDiskByNumber(1));
    for (const uint32_t source : sources) operation->AddSource(PartitionAt(0, source));
    EXPECT_TRUE(operation->Calculate());
    operation->SetSize(cylinders ? cylinders * kCylinderBytes : operation->GetMaximumSize());
    return operation;
  }

  static BatchResult Run(const AutoRef<SizeOperation>& operation) {
    if (!operation->Execute(nullptr)) return BatchResult::kFailed;
    const BatchResult result = operation->GetResult(nullptr);
    operation->Finish();
    return result;
  }

  // The partitions in the order of their starts, without the extended one, which `extended_`
  // tells of.
  std::vector<PartitionEntry> Table() {
    std::vector<PartitionEntry> entries = support::ReadPartitionTable(machine_.Image(0));
    extended_ = std::erase_if(entries, IsExtended) != 0;
    std::ranges::sort(entries, {}, &PartitionEntry::start);
    return entries;
  }

  bool extended_ = false;
};

}  // namespace DaProcessor
