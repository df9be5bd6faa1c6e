// One attribute record of a FILE record: a resident attribute, or one extent of a non-resident one.

#pragma once

#include <memory>
#include <string>
#include <utility>

#include "files/ntfs/cluster_map.h"
#include "files/ntfs_format/records.h"

namespace ntfs {

// Tells the attributes of a file apart; only its names share one.
struct AttributeKey {
  AttributeType type;
  std::u16string name = {};

  auto operator<=>(const AttributeKey&) const = default;
};

// Bytes of a FILE record: in the buffer that the record was read into, which its parts share and
// change in place, or in a vector of their own once they change size. A copy has its own bytes, so
// that only one part ever changes a place of the buffer, and the buffer lives as long as its parts.
class RecordPart {
 public:
  RecordPart() = default;
  RecordPart(std::shared_ptr<uint8_t[]> record, ByteSpan part)
      : record_(std::move(record)), data_(part.data()), size_(part.size()) {}
  explicit RecordPart(Bytes owned)
      : data_(owned.data()), size_(owned.size()), owned_(std::move(owned)) {}
  RecordPart(const RecordPart& other)
      : RecordPart(Bytes(other.bytes().begin(), other.bytes().end())) {}
  RecordPart& operator=(const RecordPart& other) {
    if (this != &other) *this = RecordPart(other);
    return *this;
  }
  // A vector's bytes stay where they are when it moves.
  RecordPart(RecordPart&& other) noexcept
      : record_(std::move(other.record_)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        owned_(std::move(other.owned_)) {}
  RecordPart& operator=(RecordPart&& other) noexcept {
    record_ = std::move(other.record_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    owned_ = std::move(other.owned_);
    return *this;
  }

  ConstByteSpan bytes() const { return {data_, size_}; }
  ByteSpan bytes() { return {data_, size_}; }
  size_t size() const { return size_; }
  // As a vector's resize: the bytes move out of the record's buffer first.
  void Resize(size_t size);

 private:
  std::shared_ptr<uint8_t[]> record_;  // Null once the bytes are `owned_`.
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  Bytes owned_;
};

// Holds the stored bytes, whose offsets and lengths have been checked.
class AttributeEntry {
 public:
  // The entry at the start of `bytes`, which lie in `record`.
  static AttributeEntry Parse(const std::shared_ptr<uint8_t[]>& record, ByteSpan bytes);
  static AttributeEntry MakeResident(AttributeKey key, ConstByteSpan value);
  // Without runs, flags or sizes.
  static AttributeEntry MakeExtent(AttributeKey key, uint64_t lowest_vcn);
  // The first extent of an empty compressed or sparse value, with `flags` of AttributeHeader.
  static AttributeEntry MakePackedExtent(AttributeKey key, uint16_t flags,
                                         uint8_t compression_shift);

  const AttributeKey& key() const { return key_; }
  AttributeType type() const { return key_.type; }
  ConstByteSpan bytes() const { return bytes_.bytes(); }
  size_t size() const { return bytes_.size(); }
  bool resident() const { return header().non_resident == 0; }
  uint64_t lowest_vcn() const { return resident() ? 0 : extent().lowest_vcn.value(); }

  const AttributeHeader& header() const {
    return *reinterpret_cast<const AttributeHeader*>(bytes().data());
  }
  AttributeHeader& header();

  // The rest is kDamaged for an entry of the other form.

  ConstByteSpan value() const;
  ByteSpan value();
  // New bytes are zeros.
  void ResizeValue(size_t length);
  size_t SizeWithValue(size_t length) const;
  void SetIndexed();

  const NonResidentHeader& extent() const;
  NonResidentHeader& extent();
  // kDamaged unless they lie within `volume_clusters` and cover the extent exactly.
  ClusterRuns Runs(uint32_t volume_clusters) const;
  void SetRuns(std::span<const ClusterRun> runs);
  // Of the first extent of a packed value; nothing where the extent has no such field.
  std::optional<uint64_t> stored_size() const;
  void SetStoredSize(uint64_t size);

 private:
  AttributeEntry(AttributeKey key, RecordPart bytes)
      : key_(std::move(key)), bytes_(std::move(bytes)) {}

  const ResidentHeader& resident_header() const;
  void Resize(size_t used);

  AttributeKey key_;
  RecordPart bytes_;
};

}  // namespace ntfs
