// Every structured block of an image is a run of tagged records, in ascending order of their ids:
//
//   le16 id | length | value
//
// A length below 128 is one byte; a longer one is two, high byte first, with the top bit set.
// Values lose their trailing zero bytes, so integers (little-endian) are short, and a zero is left
// out unless its presence matters. A flag is a record without a value.

#pragma once

#include <concepts>
#include <optional>
#include <vector>

#include "imaging/image/descriptions.h"
#include "runtime/base/bytes.h"

namespace resizer {

using RecordId = uint32_t;

// Whether a value that is all zeros is still written.
enum class Keep : bool { kNo, kYes };

class RecordWriter {
 public:
  static constexpr size_t kMaxValueSize = 0x7FFF;

  // In any order.
  void Put(RecordId id, ConstByteSpan value, Keep keep = Keep::kNo);
  void PutFlag(RecordId id, bool set = true) {
    if (set) Put(id, {}, Keep::kYes);
  }
  void PutU8(RecordId id, uint8_t value, Keep keep = Keep::kNo) { Put(id, BytesOf(value), keep); }
  void PutU16(RecordId id, le16 value, Keep keep = Keep::kNo) { Put(id, BytesOf(value), keep); }
  void PutU32(RecordId id, le32 value, Keep keep = Keep::kNo) { Put(id, BytesOf(value), keep); }
  void PutU64(RecordId id, le64 value, Keep keep = Keep::kNo) { Put(id, BytesOf(value), keep); }
  // The offset goes to `id`, the size to the next id.
  void PutExtent(RecordId id, const Extent& extent);

  // Of what Serialize returns.
  size_t size() const { return size_; }
  Bytes Serialize() const;

 private:
  std::vector<std::pair<RecordId, Bytes>> records_;  // Each in its stored form.
  size_t size_ = 0;
};

// A malformed block throws "Image corrupted"; a value too long for its field, "Unsupported image
// version". The block must outlive the reader.
class RecordReader {
 public:
  explicit RecordReader(ConstByteSpan block);

  // Like every lookup, this marks the record as read.
  std::optional<ConstByteSpan> Find(RecordId id);
  // Fills what the value leaves of `field` with zeros. Returns whether the record is there.
  bool GetFixed(RecordId id, ByteSpan field);
  bool GetFlag(RecordId id) { return GetFixed(id, {}); }
  uint8_t GetU8(RecordId id, uint8_t absent = 0) { return Get<uint8_t>(id).value_or(absent); }
  uint16_t GetU16(RecordId id, uint16_t absent = 0) { return Get<le16>(id).value_or(absent); }
  uint32_t GetU32(RecordId id, uint32_t absent = 0) { return Get<le32>(id).value_or(absent); }
  uint64_t GetU64(RecordId id) { return Get<le64>(id).value_or(0); }
  Extent GetExtent(RecordId id) { return {GetU64(id), GetU32(id + 1)}; }

  template <StoredRecord T>
  std::optional<T> Get(RecordId id) {
    T value;
    return GetFixed(id, WritableBytesOf(value)) ? std::optional(value) : std::nullopt;
  }

  // A record that nobody has asked for comes from a later version, and is refused rather than half
  // understood.
  void CheckAllRead() const;

 private:
  struct Record {
    RecordId id;
    ConstByteSpan value;
    bool read = false;
  };

  std::vector<Record> records_;
};

// The overrun handler for whatever is read from an image.
[[noreturn]] void ThrowImageCorrupted();

// Rewrites `count` items of `item_size` bytes as planes: all first bytes, then all second bytes and
// so on, which gathers the zeros of small numbers. Swapping the two numbers undoes it.
void TransposeBytes(ByteSpan data, size_t item_size, size_t count);

}  // namespace resizer
