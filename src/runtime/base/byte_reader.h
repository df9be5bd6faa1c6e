// The one way to take apart bytes that came from a disk or an archive.
#pragma once

#include <string>

#include "runtime/base/arithmetic.h"
#include "runtime/base/bytes.h"
#include "runtime/base/error.h"

// What happens when bytes end too early. It must throw; each format raises its own error.
using OverrunHandler = void (*)();

// The default handler: throws Common::Error with the file layer's code for damaged data.
[[noreturn]] void ThrowDamagedData();

// A cursor over bytes that checks every access.
class ByteReader {
 public:
  explicit ByteReader(ConstByteSpan bytes, OverrunHandler on_overrun = ThrowDamagedData)
      : bytes_(bytes), on_overrun_(on_overrun) {}

  size_t position() const { return position_; }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return remaining() == 0; }

  void Seek(uint64_t position) { position_ = BytesAt(0, position).size(); }
  void Skip(uint64_t count) { ReadBytes(count); }

  // The ...At forms leave the position alone.
  ConstByteSpan BytesAt(uint64_t offset, uint64_t count) const {
    if (!RangeFits(offset, count, bytes_.size())) Overrun();
    return bytes_.subspan(offset, count);
  }

  template <StoredRecord T>
  T ReadAt(uint64_t offset) const {
    T record;
    std::memcpy(static_cast<void*>(&record), BytesAt(offset, sizeof(T)).data(), sizeof(T));
    return record;
  }

  ConstByteSpan ReadBytes(uint64_t count) {
    const ConstByteSpan bytes = BytesAt(position_, count);
    position_ += bytes.size();
    return bytes;
  }

  template <StoredRecord T>
  T Read() {
    const T record = ReadAt<T>(position_);
    position_ += sizeof(T);
    return record;
  }

  // A reader confined to the next `count` bytes.
  ByteReader ReadNested(uint64_t count) { return ByteReader(ReadBytes(count), on_overrun_); }

  // Little-endian text of `units` code units.
  std::u16string ReadUtf16(uint64_t units);
  // 8-bit text up to a zero byte, which is consumed but not returned.
  std::string_view ReadTerminatedText();

 private:
  [[noreturn]] void Overrun() const;

  ConstByteSpan bytes_;
  OverrunHandler on_overrun_;
  size_t position_ = 0;
};

// Copies the record at `offset` out of `bytes`.
template <StoredRecord T>
T LoadRecord(ConstByteSpan bytes, uint64_t offset = 0,
             OverrunHandler on_overrun = ThrowDamagedData) {
  return ByteReader(bytes, on_overrun).ReadAt<T>(offset);
}

// The record at `offset`, to be changed in place.
template <StoredRecord T>
T& RecordAt(ByteSpan bytes, uint64_t offset = 0, OverrunHandler on_overrun = ThrowDamagedData) {
  ByteReader(bytes, on_overrun).BytesAt(offset, sizeof(T));
  return *reinterpret_cast<T*>(bytes.data() + offset);
}

template <StoredRecord T>
void StoreRecord(ByteSpan bytes, uint64_t offset, const T& record) {
  std::memcpy(static_cast<void*>(&RecordAt<T>(bytes, offset)), &record, sizeof(T));
}
