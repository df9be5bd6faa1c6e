// Builds a stored form by appending to a growing block.
#pragma once

#include <string_view>
#include <utility>

#include "runtime/base/arithmetic.h"
#include "runtime/base/bytes.h"

// Collects a stored form in one growing vector: the typed and text writes all go through
// WriteBytes, and zeros and padding extend the vector directly. A span from bytes() holds only
// until the next write, which may move the block.
class ByteWriter {
 public:
  void WriteBytes(ConstByteSpan bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  // Name the stored type: `writer.Write<le32>(count)`.
  template <StoredRecord T>
  void Write(const T& record) {
    WriteBytes(BytesOf(record));
  }

  // Little-endian, with no terminator.
  void WriteUtf16(std::u16string_view text) {
    for (const char16_t unit : text) Write<le16>(unit);
  }

  void WriteTerminatedText(std::string_view text) {
    WriteBytes(TextBytes(text));
    WriteZeros(1);
  }

  void WriteZeros(size_t count) { bytes_.resize(bytes_.size() + count); }
  // With a unit of 8, 10 bytes grow to 16 and 16 stay as they are; the unit must not be 0.
  void PadToMultipleOf(size_t unit) { bytes_.resize(RoundUp(bytes_.size(), unit)); }

  size_t size() const { return bytes_.size(); }
  ByteSpan bytes() { return bytes_; }
  ConstByteSpan bytes() const { return bytes_; }
  // Leaves the writer empty and ready for another form.
  Bytes Take() { return std::exchange(bytes_, {}); }

 private:
  Bytes bytes_;
};
