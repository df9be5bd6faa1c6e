// A console without a window. Tests work its mouse and keyboard, and look at its picture.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace platform::memory {

class MemoryConsole final : public Console {
 public:
  // Throws when there is no picture or the file cannot be written.
  void SavePng(const std::string& path);

  void Beep() override { ++beep_count_; }
  int beep_count() const { return beep_count_; }

 private:
  void PictureChanged() override {}

  int beep_count_ = 0;
};

}  // namespace platform::memory
