// The progress of an activity: turns bytes into percentages, and names into a text that changes
// slowly enough to be read. It shows the folder while small files pass, and a file's own name once
// that file has taken some seconds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "files/layer/backup_stream.h"
#include "imaging/archive/activity.h"
#include "runtime/base/shown_name.h"
#include "runtime/scheduler/thread.h"

namespace Archive {

class Slider : public backup_callback {
 public:
  // `progress` may be null.
  Slider(const Activity& activity, Archive::Progress* progress);

  // Until the total is known no percentage is sent. Any thread may set it.
  void SetTotal(uint64_t total) { total_ = total; }
  // Work that the total does not cover.
  void AddExtra(uint64_t bytes) { extra_ += bytes; }

  void BeginItem(uint64_t size) { item_size_ = size; }
  // The size given to BeginItem, until EndItem.
  uint64_t ItemSize() const { return item_size_; }
  void EndItem() { AddDone(std::exchange(item_size_, 0)); }
  void AddDone(uint64_t bytes) { SetDone(done_ + bytes); }
  void SetDone(uint64_t bytes);
  void ShowName(std::u16string path);
  // The same for the entry `name` of `folder`, without a path made for it.
  void ShowName(std::u16string_view folder, std::u16string_view name);

  // The position within the item.
  void Progress(uint64_t position) override;
  bool IsCancelled() override { return activity_.IsCancelled(); }

 private:
  void Report(uint64_t bytes);
  void ShowFolder(std::u16string_view folder, bool add_separator);

  const Activity& activity_;
  Archive::Progress* const progress_;
  std::atomic<uint64_t> total_ = 0;
  uint64_t extra_ = 0;
  uint64_t done_ = 0;
  uint64_t item_size_ = 0;
  int last_percent_ = 0;
  std::u16string current_name_;  // Once joined, of the next two where they are given.
  std::u16string name_folder_;
  std::u16string name_;
  bool name_joined_ = true;
  std::u16string last_folder_;
  std::optional<std::chrono::nanoseconds> name_unshown_since_;
};

// Counts a slider's total on a thread of its own, beside the work. Destruction stops the count.
class BackgroundTotal {
 public:
  using Count = std::function<uint64_t(const std::atomic<bool>& stop)>;

  // A count that throws leaves the total unknown; the work will meet the same failure.
  BackgroundTotal(Slider& slider, Count count);
  ~BackgroundTotal();

 private:
  std::atomic<bool> stop_ = false;
  Processor::ThreadDJ thread_;
};

}  // namespace Archive
