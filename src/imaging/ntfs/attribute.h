// One attribute record: how it is checked and read, and how a new one is made.
#pragma once

#include <string>

#include "imaging/ntfs/runlist.h"
#include "runtime/base/byte_reader.h"

namespace resizer::ntfs {

// A view of an attribute whose header has been checked. The bytes must outlive it.
class Attribute {
 public:
  explicit Attribute(ConstByteSpan bytes) : bytes_(bytes) {}
  static bool IsWellFormed(ConstByteSpan bytes);

  ConstByteSpan bytes() const { return bytes_; }
  Bytes Copy() const { return {bytes_.begin(), bytes_.end()}; }
  AttributeHeader header() const { return LoadRecord<AttributeHeader>(bytes_); }
  AttributeType type() const { return header().type; }
  bool resident() const { return header().non_resident == 0; }
  std::u16string name() const;
  bool Is(AttributeType type, std::u16string_view name = {}) const;
  // Non-resident, and neither compressed nor sparse nor encrypted.
  bool IsPlainStream() const { return !resident() && header().flags == 0; }

  uint64_t lowest_vcn() const { return resident() ? 0 : extent().lowest_vcn.value(); }
  uint64_t data_size() const { return resident() ? value().size() : extent().data_size.value(); }

  // Only for a resident attribute.
  ConstByteSpan value() const;

  // Only for a non-resident attribute.
  NonResidentHeader extent() const { return LoadRecord<NonResidentHeader>(bytes_); }
  // They lie within the volume and cover exactly the VCNs that the header names.
  Runs ReadRuns(const Geometry& geometry) const;

 private:
  ConstByteSpan bytes_;
};

// Ignores the case of ASCII letters.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// The clusters in a compression unit: 1 when the attribute is not compressed, and 0 when it is in a
// way that we do not know.
uint32_t GetCompressionUnit(const NonResidentHeader& first_extent, const Geometry& geometry);

Bytes MakeResidentAttribute(AttributeType type, ConstByteSpan value, std::u16string_view name = {});
// The value of a resident attribute, to be changed in place.
ByteSpan WritableValue(Bytes& attribute);

// A non-resident attribute as a whole, however many extents it takes.
struct Stream {
  NonResidentHeader header{};  // of the first extent; only its type, flags, id and sizes count
  std::u16string name;
  StoredRunlist runlist;

  // A plain stream that fills `data_size` bytes of `runs`.
  static Stream Plain(AttributeType type, const Runs& runs, uint64_t data_size,
                      const Geometry& geometry, std::u16string_view name = {});

  bool Is(AttributeType type, std::u16string_view wanted_name = {}) const;
  bool compressed() const { return (header.common.flags & AttributeHeader::kCompressionMask) != 0; }

  // The bytes of an extent that come before its mapping pairs.
  size_t HeaderSize() const;
  Bytes EncodeExtent(uint64_t first_vcn, uint64_t end_vcn, const Geometry& geometry) const;
  Bytes Encode(const Geometry& geometry) const {
    return EncodeExtent(0, runlist.end_vcn(), geometry);
  }
};

}  // namespace resizer::ntfs
