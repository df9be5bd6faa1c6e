// What all size operations share: their settings, and the frame in which they plan.
#pragma once

#include <functional>
#include <optional>

#include "operations/model/regions.h"
#include "operations/partition/layout_planner.h"
#include "operations/partition/size_operation.h"

namespace DaProcessor {

class SizeOperationImpl : public Implements<OperationImpl, Processor::TextInterface>,
                          public virtual SizeOperation {
 public:
  // Unlocks the disk.
  ~SizeOperationImpl() override;

  bool SetTarget(const AutoRef<Holder>& holder) override;
  bool SetTargetFromList(const HolderList& holders) override;
  AutoRef<Holder> GetTarget() override { return target_; }
  void ClearTarget() override;
  bool AddSource(const AutoRef<Holder>& holder) override;
  bool AddSources(const HolderList& holders) override;
  HolderList GetSources() override { return {sources_.begin(), sources_.end()}; }
  void ClearSources() override { sources_.clear(); }

  bool Calculate() override;
  uint32_t GetMinimumSectors() override { return range_.minimum; }
  uint32_t GetMaximumSectors() override { return range_.maximum; }
  uint32_t GetSectorSize() override;
  void SetSize(uint64_t bytes) override { size_ = bytes; }
  uint64_t GetSize() override { return size_; }
  uint64_t GetMadeSize(uint64_t bytes) override;
  uint32_t GetTrackSectors() override { return track_; }
  String DescribeLayoutChanges() override { return layout_changes_; }
  bool AffectsLinuxVolumes() override { return affects_linux_; }
  void Rollback() override;
  void SetQuestionFront(QuestionFront front) override { question_front_ = std::move(front); }

  uint32_t GetWeight() override { return kDefaultWeight / 10; }
  bool SaveState() override;
  bool GetText(int column, String& text, uint32_t flags) override;

 protected:
  struct SizeRange {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
  };

  // The two run with the disk locked. What the first plans is taken back, as is what the second
  // has planned when it answers false.
  virtual SizeRange FindRange(LayoutPlanner& planner) = 0;
  virtual bool Plan(LayoutPlanner& planner) = 0;
  virtual std::optional<String> Summary() = 0;

  bool ApplyBatch(Commit& commit) override;
  BatchResult RunCommit(Commit& commit) override;
  bool CompleteRun(Commit& commit) override;
  void CancelEngine() override;
  void DiscardPlan() override { Rollback(); }

  // These are 0 where there is none.
  uint32_t TargetId() const { return target_ ? target_->GetId() : 0; }
  uint32_t DiskHandle() const;
  uint32_t RequestedSectors();
  const AutoRef<Disk>& target_disk() const { return target_disk_; }
  bool HasSources() const { return !sources_.empty(); }

 private:
  bool WithLockedDisk(const std::function<bool(LayoutPlanner&)>& plan);
  // The question front, where there is one, for the life of `attached`.
  void AttachQuestionFront(std::optional<AttachedCallback>& attached);

  AutoRef<Partition> target_;
  AutoRef<Disk> target_disk_;
  std::vector<AutoRef<Partition>> sources_;
  uint64_t size_ = 0;
  SizeRange range_;
  // The disk's, as Calculate found them.
  uint32_t track_ = 0;
  uint32_t cylinder_ = 1;
  bool prepared_ = false;  // The engine holds a plan that Rollback may take back.
  bool affects_linux_ = false;
  String layout_changes_;
  QuestionFront question_front_;
};

}  // namespace DaProcessor
