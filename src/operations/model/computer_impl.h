// The computers of the disk model.
#pragma once

#include "operations/model/holder_impl.h"

namespace DaProcessor {

class ComputerImpl : public HolderWith<Computer, HolderImpl> {
 public:
  explicit ComputerImpl(uint32_t computer) : computer_(computer) {}

  uint32_t GetHandle() override { return computer_; }
  bool Select() override;
  bool IsSelected() override;

  TreeRelation GetRelation(CompareTree* other) override;
  AutoRef<Processor::BrowserItem> Clone() override { return MakeRef<ComputerImpl>(computer_); }
  bool HasChildren() override { return true; }
  HolderType GetTypeCode() override { return HolderType::kComputer; }
  int GetIcon(int /*mode*/) override { return kIconComputer; }

 protected:
  std::optional<String> GetColumnText(int column) override;

 private:
  uint32_t computer_;
};

// It counts as selected whenever its computer is, at any point in time.
class ArchiveImpl : public HolderWith<Archive, ComputerImpl> {
 public:
  ArchiveImpl(uint32_t computer, int32_t point) : HolderWith(computer), point_(point) {}

  int32_t GetPitHandle() override { return point_; }
  bool Select() override;

  TreeRelation GetRelation(CompareTree* other) override;
  AutoRef<Processor::BrowserItem> Clone() override {
    return MakeRef<ArchiveImpl>(GetHandle(), point_);
  }

 private:
  int32_t point_;
};

}  // namespace DaProcessor
