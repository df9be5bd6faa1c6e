// Progress receivers that stand in front of another one, which must outlive them.
#pragma once

#include <algorithm>

#include "files/layer/backup_stream.h"

// Drops the progress and passes the questions on.
class NullBackupCallback final : public backup_callback {
 public:
  explicit NullBackupCallback(backup_callback& receiver) : receiver_(receiver) {}

  void Progress(uint64_t /*bytes_done*/) override {}
  bool IsCancelled() override { return receiver_.IsCancelled(); }
  uint32_t Query(file_object* object, std::u16string_view name) override {
    return receiver_.Query(object, name);
  }

 private:
  backup_callback& receiver_;
};

// The receiver of a copy that is made of several objects.
class advanced_copy_callback : public backup_callback {
 public:
  // A further question, of which only the last receiver knows the meaning; 0 is no answer.
  virtual uint32_t QueryExtra() { return 0; }

  // The most that the present object may count for; 0 for no limit.
  virtual void SetSizeLimit(uint64_t size) = 0;
  // Reports the present object as done.
  virtual void ReportFullLimit() = 0;
  virtual void AddEarlierBytes(uint64_t count) = 0;
};

// Turns positions within one object after another into one running total.
class BackupSizeAccumulator final : public advanced_copy_callback {
 public:
  explicit BackupSizeAccumulator(backup_callback& receiver) : receiver_(receiver) {}

  void Progress(uint64_t bytes_done) override {
    receiver_.Progress(earlier_bytes_ + (limit_ == 0 ? bytes_done : std::min(bytes_done, limit_)));
  }
  bool IsCancelled() override { return receiver_.IsCancelled(); }
  uint32_t Query(file_object* object, std::u16string_view name) override {
    return receiver_.Query(object, name);
  }
  uint32_t QueryExtra() override {
    auto* advanced = dynamic_cast<advanced_copy_callback*>(&receiver_);
    return advanced ? advanced->QueryExtra() : 0;
  }

  void SetSizeLimit(uint64_t size) override { limit_ = size; }
  void ReportFullLimit() override { Progress(limit_); }
  void AddEarlierBytes(uint64_t count) override { earlier_bytes_ += count; }

 private:
  backup_callback& receiver_;
  uint64_t limit_ = 0;
  uint64_t earlier_bytes_ = 0;
};
