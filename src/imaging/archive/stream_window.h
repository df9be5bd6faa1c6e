// Parses the open stream of a reader in steps, each within a window of its content, which grows and
// moves on as a step needs it: so a large stream, such as a tree of a million items, is parsed
// without standing whole in memory.
#pragma once

#include "imaging/archive/reader.h"
#include "runtime/base/byte_reader.h"

namespace Archive {

class StreamWindow {
 public:
  // No record of a stream is near this large; a larger one is damage.
  static constexpr size_t kLargestStep = 4 * kMiB;

  explicit StreamWindow(Reader& reader) : reader_(reader) {}

  // Runs `step(ByteReader&)` on the content from where the last step ended; throws kDamaged where
  // the stream ends before the step does.
  template <typename Step>
  void Take(const Step& step) {
    while (true) {
      ByteReader within(ConstByteSpan(window_).subspan(start_), ThrowShort);
      try {
        step(within);
        start_ += within.position();
        return;
      } catch (const Short&) {
        if (!Extend()) ThrowDamagedData();
      }
    }
  }

 private:
  static constexpr size_t kStep = 256 * kKiB;

  struct Short {};
  [[noreturn]] static void ThrowShort() { throw Short{}; }

  bool Extend() {
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(start_));
    start_ = 0;
    if (window_.size() > kLargestStep) return false;
    const size_t held = window_.size();
    window_.resize(held + kStep);
    const size_t read = reader_.Read(ByteSpan(window_).subspan(held));
    window_.resize(held + read);
    return read > 0;
  }

  Reader& reader_;
  Bytes window_;
  size_t start_ = 0;
};

}  // namespace Archive
