#include "imaging/archive/slider.h"

#include "imaging/archive/errors.h"
#include "platform/clock.h"
#include "runtime/base/simple_disk.h"

namespace Archive {

namespace {

constexpr std::chrono::seconds kLongItem{5};
constexpr double kWhole = 100;

}  // namespace

Slider::Slider(const Activity& activity, Archive::Progress* progress)
    : activity_(activity), progress_(progress) {
  if (progress_) progress_->SetPercent(0);
}

void Slider::SetDone(uint64_t bytes) {
  done_ = bytes;
  Report(done_);
}

void Slider::ShowName(std::u16string path) {
  if (!progress_) return;
  current_name_ = std::move(path);
  name_joined_ = true;
  const size_t separator = current_name_.find_last_of(u"\\/");
  ShowFolder(std::u16string_view(current_name_).substr(0, separator + 1), /*add_separator=*/false);
}

// The path is joined only when it is shown.
void Slider::ShowName(std::u16string_view folder, std::u16string_view name) {
  if (!progress_) return;
  name_folder_.assign(folder);
  name_.assign(name);
  name_joined_ = false;
  const bool ends = !folder.empty() && (folder.back() == u'\\' || folder.back() == u'/');
  ShowFolder(folder, !folder.empty() && !ends);
}

// `folder` is shown with a backslash added where `add_separator` says so, as JoinName joins it.
void Slider::ShowFolder(std::u16string_view folder, bool add_separator) {
  const size_t size = folder.size() + (add_separator ? 1 : 0);
  const bool same = last_folder_.size() == size && last_folder_.starts_with(folder) &&
                    (!add_separator || last_folder_.back() == u'\\');
  if (name_unshown_since_ && size > 1 && !same) {
    last_folder_.assign(folder);
    if (add_separator) last_folder_ += u'\\';
    progress_->SetText(last_folder_);
  }
  name_unshown_since_ = platform::PeekUptime();
}

void Slider::Progress(uint64_t position) {
  if (name_unshown_since_ && platform::PeekUptime() - *name_unshown_since_ > kLongItem) {
    name_unshown_since_.reset();
    if (!std::exchange(name_joined_, true)) JoinNameInto(current_name_, name_folder_, name_);
    progress_->SetText(current_name_);
  }
  Report(done_ + std::min(position, item_size_));
}

void Slider::Report(uint64_t bytes) {
  const uint64_t total = total_;
  if (total == 0 || !progress_) return;
  const double whole = static_cast<double>(total) + static_cast<double>(extra_);
  const int percent = static_cast<int>(std::min(bytes * kWhole / whole, kWhole));
  if (std::exchange(last_percent_, percent) != percent) progress_->SetPercent(percent);
}

BackgroundTotal::BackgroundTotal(Slider& slider, Count count) {
  thread_.Start([this, &slider, count = std::move(count)] {
    // The work asks about what it cannot read in its own turn: a question from the count would
    // come in between the work's, about a place that the work has asked about already or will.
    const Fdisk::ReadsBeside beside;
    std::ignore = ReturningErrors([&] {
      const uint64_t total = count(stop_);
      if (!stop_) slider.SetTotal(total);
    });
  });
}

BackgroundTotal::~BackgroundTotal() {
  stop_ = true;
  thread_.Join();
}

}  // namespace Archive
