// Moves every object of the source volume into a folder of the target volume, deletes the source
// partition and, when the two are neighbours, extends the target over the freed space. While the
// target runs out of room, neighbours trade space: the source shrinks to its minimum and the target
// grows into what it gave up.
#pragma once

#include "engine/merge/main_operation.h"

namespace parter_operation {

struct MergeCheckResult {
  le32 target_free_sectors;
};
static_assert(sizeof(MergeCheckResult) == 4);

struct MergeParameters {
  le32 sparse;
  le32 links;
  le32 encrypted;
  le32 compressed;
  le32 unreadable;
  le64 used_after;   // sectors of the target after the merge
  le64 move_amount;  // the caller's, for the plan
};
static_assert(sizeof(MergeParameters) == 36);

class Merge final : public MainOperation {
 public:
  // The selected partition is the target; merge_init names the source.
  Merge() { target_id_ = source_id_; }

  bool MovesWholeVolume() const override { return true; }
  bool Start() override;
  bool Step() override;
  uint32_t GetCommandId() const override { return static_cast<uint32_t>(DaId::merge_start); }
  bool CheckFreeSpace(uint64_t free_bytes) override;

  Bytes GetCheckResult() const override;
  void SetCheckResult(ConstByteSpan block) override;
  Bytes GetParameters() override;
  void SetParameters(ConstByteSpan block) override;
  uint32_t GetMoveAmount() const override { return static_cast<uint32_t>(move_amount_); }
  uint64_t GetPlannedSourceUse() const override { return 0; }
  uint64_t GetPlannedTargetUse() const override { return used_after_; }
  uint32_t GetObjectFlags() const override;

 private:
  uint32_t PlanChanges() override { return FinalChange() ? target_id_ : 0; }
  uint32_t Outcome() override;
  bool SourceGivesRoom() const override { return adjacent_; }
  bool ReadGeometry();
  bool MakeRoom();
  bool FinalChange();

  uint32_t sector_size_ = kDefaultSectorSize;
  bool adjacent_ = false;
  bool target_first_ = false;
  bool changed_ = false;  // the final change has been made
  uint32_t target_free_sectors_ = 0;
  uint64_t target_used_ = 0;  // sectors, before the merge
  uint64_t used_after_ = 0;
  uint64_t move_amount_ = 0;
};

}  // namespace parter_operation
