// Operations that change the size of one partition, the target. The room comes from, or goes to,
// the sources that the caller chooses; any partition of the disk may be moved for it.
//
//   const AutoRef<SizeOperation> increase = MakeIncreaseOperation();
//   increase->SetTarget(keepvault);
//   increase->AddSource(neighbour);
//   if (increase->Calculate()) increase->SetSize(increase->GetMaximumSize());
//   batch->AppendOperation(increase);
//
// Execute only plans, so Execute and Finish alone show what would be done; Rollback, or the next
// Execute, takes that plan back. Once the work on the disk has begun it cannot be cancelled.
#pragma once

#include <functional>
#include <vector>

#include "operations/commit/operation.h"
#include "operations/model/holder.h"

namespace DaProcessor {

using HolderList = std::vector<AutoRef<Holder>>;

// It also answers TextInterface, with its name or summary for kColumnSummary.
class SizeOperation : public virtual Operation {
 public:
  // A partition, or the disk on which to create one. False for null, or for an empty list.
  virtual bool SetTarget(const AutoRef<Holder>& holder) = 0;
  virtual bool SetTargetFromList(const HolderList& holders) = 0;
  // Null unless it is a partition.
  virtual AutoRef<Holder> GetTarget() = 0;
  virtual void ClearTarget() = 0;

  // What is not a partition is passed over. False for null, or for an empty list.
  virtual bool AddSource(const AutoRef<Holder>& holder) = 0;
  virtual bool AddSources(const HolderList& holders) = 0;
  virtual HolderList GetSources() = 0;
  virtual void ClearSources() = 0;

  // Locks the disk and works out the sizes that the target can take. False when there is no choice.
  virtual bool Calculate() = 0;
  virtual uint32_t GetMinimumSectors() = 0;
  virtual uint32_t GetMaximumSectors() = 0;
  virtual uint32_t GetSectorSize() = 0;
  uint64_t GetMinimumSize() { return uint64_t{GetMinimumSectors()} * GetSectorSize(); }
  uint64_t GetMaximumSize() { return uint64_t{GetMaximumSectors()} * GetSectorSize(); }

  // In bytes, the track of the partition's table counted with it. The engine ends the partition on
  // a cylinder, rounding up, and keeps it within what is possible.
  virtual void SetSize(uint64_t bytes) = 0;
  // After Calculate: the size of the partition that a wish of `bytes` makes, both without the track
  // of its table (where the target has one), as a list of partitions shows it: the wish and its
  // track go up to whole cylinders, within what is possible. 0 gives the least that can be made,
  // the largest wish the most.
  virtual uint64_t GetMadeSize(uint64_t bytes) = 0;
  // What SetSize takes for a partition of `made` bytes.
  uint64_t GetWishFor(uint64_t made) {
    return made + uint64_t{GetTrackSectors()} * GetSectorSize();
  }
  // Those of the target's table in front of it, as the engine counts them with it.
  virtual uint32_t GetTrackSectors() = 0;
  virtual uint64_t GetSize() = 0;

  // After Execute: what the plan does to the partitions of the disk, as markup under a heading
  // with a line for each that shrinks, grows, moves, is made or goes, and for the room that it
  // leaves to no partition. Empty before, and where the plan changes nothing.
  virtual String DescribeLayoutChanges() = 0;
  // Whether the plan moves or resizes a Linux file system, whose boot loader may then need repair.
  virtual bool AffectsLinuxVolumes() = 0;
  virtual void Rollback() = 0;

  // Made each time the run's own callbacks change, in front of the one attached then, so that
  // the run's questions about failed sectors reach it before the commit that asks them: a caller
  // that tells the user afterwards which sectors were passed over sees every answer.
  using QuestionFront = std::function<AutoRef<Callback>()>;
  virtual void SetQuestionFront(QuestionFront front) = 0;
};

AutoRef<SizeOperation> MakeIncreaseOperation();
AutoRef<SizeOperation> MakeDecreaseOperation();
// These two are for the Keepvault.
AutoRef<SizeOperation> MakeCreateServicePartitionOperation();
AutoRef<SizeOperation> MakeDeleteServicePartitionOperation();

}  // namespace DaProcessor
