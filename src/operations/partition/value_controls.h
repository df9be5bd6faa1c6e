// The controls through which a wizard edits the partition that the engine's context is planning.
// They keep no model of their own: the engine clamps what they set, and Refresh shows what it kept.
#pragma once

#include "engine/core/da_id.h"
#include "framework/batch/size_control.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// A number of sectors.
class DaValueControl : public Processor::SizeControl {
 public:
  // Flags, beside kStepByFraction.
  static constexpr uint32_t kStepByCylinder = 0x2;
  static constexpr uint32_t kInBytes = 0x4;

  // It writes the property `set_id` and reads `get_id`.
  DaValueControl(Processor::OperationContext* owner, DaId set_id, DaId get_id, uint32_t flags)
      : SizeControl(owner, flags), set_id_(set_id), get_id_(get_id) {}

  double GetValue() override { return FromSectors(sectors_); }
  void SetValue(double value) override;
  void StepUp() override;
  void StepDown() override;
  bool CanStepUp() override;
  bool CanStepDown() override;
  bool Refresh(uint32_t argument) override;
  uint32_t Granularity() override;

 protected:
  // As of the last Refresh.
  uint32_t sectors() const { return sectors_; }
  double FromSectors(int64_t sectors) const;
  // Cut to what the engine can take.
  uint32_t ToSectors(double value) const;

 private:
  uint32_t UnitsPerSector() const;
  void StepBy(int64_t sectors);

  DaId set_id_;
  DaId get_id_;
  uint32_t sectors_ = 0;
};

// The free space in front of the partition. Setting and stepping it moves the partition.
class DaSpaceBefore : public DaValueControl {
 public:
  DaSpaceBefore(Processor::OperationContext* owner, uint32_t flags)
      : DaValueControl(owner, DaId::begin, DaId::full_begin, flags) {}

  double GetValue() override;
  void SetValue(double value) override;
  bool CanStepUp() override;
  bool CanStepDown() override;

 protected:
  // The begin that leaves no space behind the partition.
  static int64_t LastBegin();

 private:
  struct Limit {
    uint32_t free_begin;
    bool primary;
    uint32_t lowest_begin;
  };

  uint32_t LowestBegin();

  std::optional<Limit> limit_;
};

// The free space behind the partition. Its steps move the partition too, so one up leaves less.
class DaSpaceAfter : public DaSpaceBefore {
 public:
  using DaSpaceBefore::DaSpaceBefore;

  double GetValue() override { return FromSectors(LastBegin() - sectors()); }
  void SetValue(double value) override;
  bool Refresh(uint32_t argument) override;

 private:
  int64_t last_begin_ = 0;
};

class DaLabel : public Processor::Control {
 public:
  using Control::Control;

  String GetText() override { return label_; }
  void SetText(const String& text) override;
  int32_t MaxLength() override { return max_length_; }
  bool Refresh(uint32_t argument) override;

 private:
  String label_;
  int32_t max_length_ = 0;
};

}  // namespace DaProcessor
