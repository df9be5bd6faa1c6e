// An owned file descriptor, and transfers on it that survive signals and short counts.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace platform::host {

class Descriptor {
 public:
  // Takes the result of `open`; a negative one makes an invalid descriptor. It never keeps the
  // number of a standard stream that was closed, or the program's messages would go to the file.
  explicit Descriptor(int number);
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  ~Descriptor() { Close(); }

  bool valid() const { return number_ >= 0; }
  int get() const { return number_; }

  // True only when every byte was moved.
  [[nodiscard]] bool ReadAt(uint64_t offset, std::span<uint8_t> buffer) const;
  [[nodiscard]] bool WriteAt(uint64_t offset, std::span<const uint8_t> data) const;

  bool Close();

 private:
  int number_;
};

}  // namespace platform::host
