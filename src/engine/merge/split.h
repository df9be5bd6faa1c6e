// Splits a volume in two: the old partition shrinks, a new logical partition with the same file
// system is made behind it, the chosen folders move into it, and at the end the old extent is
// shared between the two in the chosen proportion.
#pragma once

#include <array>

#include "engine/merge/exchange_block.h"
#include "engine/merge/main_operation.h"

namespace parter_operation {

// Sectors of one candidate layout.
struct SplitLayout {
  le32 used_old;
  le32 used_new;
  le32 free;  // of both
};
static_assert(sizeof(SplitLayout) == 12);

struct SplitCheckResult {
  std::array<SplitLayout, 3> layouts;
};
static_assert(sizeof(SplitCheckResult) == 36);

struct SplitParameters {
  le32 sparse;
  le32 links;
  le32 encrypted;
  le32 compressed;
  le32 unreadable;
  le64 used_old_after;
  le64 used_new_after;
  le64 old_size;
  le64 sectors_to_move;
  uint8_t chosen_layout;
};
static_assert(sizeof(SplitParameters) == 53);

class Split final : public MainOperation {
 public:
  Split() = default;

  bool Start() override;
  bool Step() override;
  uint32_t GetCommandId() const override { return static_cast<uint32_t>(DaId::split_start); }
  bool CheckFreeSpace(uint64_t free_bytes) override;
  void SetShare(double share) override { share_ = share; }

  Bytes GetCheckResult() const override { return BlockOf(check_); }
  void SetCheckResult(ConstByteSpan block) override;
  Bytes GetParameters() override;
  void SetParameters(ConstByteSpan block) override;
  uint32_t GetMoveAmount() const override { return static_cast<uint32_t>(sectors_to_move_); }
  uint64_t GetPlannedSourceUse() const override { return used_old_after_; }
  uint64_t GetPlannedTargetUse() const override { return used_new_after_; }
  uint32_t GetObjectFlags() const override;

 private:
  uint32_t PlanChanges() override { return Layout() ? target_id_ : 0; }
  uint32_t Outcome() override;
  // The new partition lies behind the old one.
  bool SourceGivesRoom() const override { return true; }
  bool Layout();
  // The steps of Layout, in their order.
  void PlanSizes(const DaValue& fs, uint32_t& total, uint32_t& first);
  bool ShrinkSource(uint32_t base, uint32_t first);
  bool CreateSecondPart(uint32_t disk, uint32_t begin, uint32_t size, const DaValue& fs,
                        uint32_t block);
  void Measure(size_t layout);
  void MeasureCandidate(size_t layout, uint32_t first_size, uint32_t base, uint32_t total);
  bool MakeRoom();
  bool ShareSpace();

  uint32_t sector_size_ = 1;
  double share_ = 0.5;
  SplitCheckResult check_{};
  uint64_t used_old_after_ = 0;
  uint64_t used_new_after_ = 0;
  uint64_t old_size_ = 0;
  uint64_t sectors_to_move_ = 0;
  uint8_t chosen_layout_ = 0;
  bool shared_ = false;  // the final sizes are set
};

}  // namespace parter_operation
