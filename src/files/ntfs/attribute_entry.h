// One attribute record of a FILE record: a resident attribute, or one extent of a non-resident one.

#pragma once

#include <string>

#include "files/ntfs/cluster_map.h"
#include "files/ntfs_format/records.h"

namespace ntfs {

// Tells the attributes of a file apart; only its names share one.
struct AttributeKey {
  AttributeType type;
  std::u16string name = {};

  auto operator<=>(const AttributeKey&) const = default;
};

// Owns the stored bytes, whose offsets and lengths have been checked.
class AttributeEntry {
 public:
  // The entry at the start of `bytes`.
  static AttributeEntry Parse(ConstByteSpan bytes);
  static AttributeEntry MakeResident(AttributeKey key, ConstByteSpan value);
  // Without runs, flags or sizes.
  static AttributeEntry MakeExtent(AttributeKey key, uint64_t lowest_vcn);
  // The first extent of an empty compressed or sparse value, with `flags` of AttributeHeader.
  static AttributeEntry MakePackedExtent(AttributeKey key, uint16_t flags,
                                         uint8_t compression_shift);

  const AttributeKey& key() const { return key_; }
  AttributeType type() const { return key_.type; }
  ConstByteSpan bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool resident() const { return header().non_resident == 0; }
  uint64_t lowest_vcn() const { return resident() ? 0 : extent().lowest_vcn.value(); }

  const AttributeHeader& header() const;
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
  AttributeEntry(AttributeKey key, Bytes bytes) : key_(std::move(key)), bytes_(std::move(bytes)) {}

  const ResidentHeader& resident_header() const;
  void Resize(size_t used);

  AttributeKey key_;
  Bytes bytes_;
};

}  // namespace ntfs
