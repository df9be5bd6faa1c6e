// A console without a window. Tests work its mouse and keyboard, and look at its picture.
#pragma once

#include <functional>
#include <string>

#include "platform/console/console.h"

namespace platform::memory {

class MemoryConsole final : public Console {
 public:
  // Throws when there is no picture or the file cannot be written.
  void SavePng(const std::string& path);

  void Beep() override { ++beep_count_; }
  int beep_count() const { return beep_count_; }

  // Runs after each change of the picture, so that a test can see a drawing that does not last.
  void WatchPicture(std::function<void()> watch) { watch_ = std::move(watch); }

 private:
  void PictureChanged() override {
    if (watch_) watch_();
  }

  int beep_count_ = 0;
  std::function<void()> watch_;
};

}  // namespace platform::memory
