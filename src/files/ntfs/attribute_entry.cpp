/*
 * Parses, builds and edits one attribute record directly in its stored bytes. Parse checks the
 * length and the body offset once, and the accessors then view the headers in place on the
 * strength of that. The Make functions lay out a header and name first, then let ResizeValue or
 * SetRuns add the body, so the entry's length field is right only after that step. Changes to an
 * entry's size end in AttributeEntry::Resize, which keeps the length aligned and equal to the
 * bytes held.
 */
#include "files/ntfs/attribute_entry.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

template <class Header>
AttributeHeader& CommonOf(Header& header) {
  // The packed header nests the plain extent header, so its common part lies one level deeper; the
  // choice is made at compile time.
  if constexpr (requires { header.extent; }) {
    return header.extent.common;
  } else {
    return header.common;
  }
}

// The header and the name, up to where the value or the runs begin.
template <class Header>
Bytes MakeHead(const AttributeKey& key, Header header) {
  CommonOf(header).type = key.type;
  CommonOf(header).name_length = key.name.size();
  CommonOf(header).name_offset = sizeof(Header);
  ByteWriter writer;
  writer.Write(header);
  writer.WriteUtf16(key.name);
  // The padding makes the head end on an aligned offset, which callers then store as the start of
  // the value or the runs.
  writer.PadToMultipleOf(kEntryAlignment);
  return writer.Take();
}

// Where the value or the runs begin.
size_t CheckedBodyOffset(ConstByteSpan bytes, bool resident) {
  if (resident) {
    const auto header = LoadRecord<ResidentHeader>(bytes);
    // An empty value may begin right at the end of the entry, whereas a run list below needs at
    // least one byte, its terminator, hence the strict comparison there.
    RequireSound(header.value_offset >= sizeof header &&
                 RangeFits(header.value_offset, header.value_length, bytes.size()));
    return header.value_offset;
  }
  const auto header = LoadRecord<NonResidentHeader>(bytes);
  RequireSound(header.pairs_offset >= sizeof header && header.pairs_offset < bytes.size());
  return header.pairs_offset;
}

}  // namespace

// Growth appends zeros. Spans and references taken before the call must not be used after it,
// since the bytes may have moved.
void RecordPart::Resize(size_t size) {
  if (record_) {
    owned_.assign(data_, data_ + std::min(size, size_));
    record_.reset();
  }
  owned_.resize(size);
  data_ = owned_.data();
  size_ = owned_.size();
}

AttributeEntry AttributeEntry::Parse(const std::shared_ptr<uint8_t[]>& record, ByteSpan bytes) {
  const auto header = LoadRecord<AttributeHeader>(bytes);
  RequireSound(header.length % kEntryAlignment == 0);
  // Called for its bounds check alone: the length must not pass the bytes at hand before they are
  // cut to it.
  ByteReader(bytes).BytesAt(0, header.length);
  bytes = bytes.first(header.length);
  // The reader ends where the body begins, so a name that runs into the value or the runs is
  // refused.
  ByteReader head(ConstByteSpan(bytes).first(CheckedBodyOffset(bytes, header.non_resident == 0)));

  AttributeKey key{header.type};
  if (header.name_length != 0) {
    head.Seek(header.name_offset);
    key.name = head.ReadUtf16(header.name_length);
  }
  return {std::move(key), RecordPart(record, bytes)};
}

AttributeEntry AttributeEntry::MakeResident(AttributeKey key, ConstByteSpan value) {
  Bytes head = MakeHead(key, ResidentHeader{});
  RecordAt<ResidentHeader>(head).value_offset = head.size();
  AttributeEntry entry(std::move(key), RecordPart(std::move(head)));
  // The value length is still zero here, so this only adds zeros, which the copy then overwrites.
  entry.ResizeValue(value.size());
  std::ranges::copy(value, entry.value().begin());
  return entry;
}

AttributeEntry AttributeEntry::MakeExtent(AttributeKey key, uint64_t lowest_vcn) {
  NonResidentHeader header{};
  // Must be set before SetRuns, whose use of extent() demands a non-resident entry.
  header.common.non_resident = 1;
  header.lowest_vcn = lowest_vcn;
  Bytes head = MakeHead(key, header);
  RecordAt<NonResidentHeader>(head).pairs_offset = head.size();
  AttributeEntry entry(std::move(key), RecordPart(std::move(head)));
  entry.SetRuns({});
  return entry;
}

AttributeEntry AttributeEntry::MakePackedExtent(AttributeKey key, uint16_t flags,
                                                uint8_t compression_shift) {
  PackedExtentHeader header{};
  header.extent.common.non_resident = 1;
  header.extent.common.flags = flags;
  header.extent.compression_shift = compression_shift;
  // Other flags would leave stored_size() without a value on an entry that was laid out with the
  // field.
  RequireSound(header.extent.common.HasCompressedSize());
  Bytes head = MakeHead(key, header);
  RecordAt<NonResidentHeader>(head).pairs_offset = head.size();
  AttributeEntry entry(std::move(key), RecordPart(std::move(head)));
  entry.SetRuns({});
  return entry;
}

std::optional<uint64_t> AttributeEntry::stored_size() const {
  // The flags alone do not prove that the field is there: later extents lack it, and where the
  // runs begin before the larger header ends, their bytes would be taken for a size.
  if (!extent().common.HasCompressedSize() || lowest_vcn() != 0 ||
      extent().pairs_offset < sizeof(PackedExtentHeader)) {
    return std::nullopt;
  }
  return LoadRecord<PackedExtentHeader>(bytes()).stored_size;
}

void AttributeEntry::SetStoredSize(uint64_t size) {
  // Without the field, the write would land on the name or the runs.
  RequireSound(stored_size().has_value());
  RecordAt<PackedExtentHeader>(bytes_.bytes()).stored_size = size;
}

AttributeHeader& AttributeEntry::header() { return RecordAt<AttributeHeader>(bytes_.bytes()); }

const ResidentHeader& AttributeEntry::resident_header() const {
  RequireSound(resident());
  return *reinterpret_cast<const ResidentHeader*>(bytes().data());
}

const NonResidentHeader& AttributeEntry::extent() const {
  RequireSound(!resident());
  return *reinterpret_cast<const NonResidentHeader*>(bytes().data());
}

NonResidentHeader& AttributeEntry::extent() {
  RequireSound(!resident());
  return RecordAt<NonResidentHeader>(bytes_.bytes());
}

ConstByteSpan AttributeEntry::value() const {
  return bytes().subspan(resident_header().value_offset, resident_header().value_length);
}

ByteSpan AttributeEntry::value() {
  return bytes_.bytes().subspan(resident_header().value_offset, resident_header().value_length);
}

size_t AttributeEntry::SizeWithValue(size_t length) const {
  // With a value offset of 24, a length of 10 and an alignment of 8, 34 becomes 40.
  return RoundUp(resident_header().value_offset + length, kEntryAlignment);
}

void AttributeEntry::ResizeValue(size_t length) {
  const size_t offset = resident_header().value_offset;
  // Cuts the old padding off first, so that a growing value gets zeros and not whatever the
  // padding held. The old length must still be in the header here, which is why it is updated
  // last.
  bytes_.Resize(offset + std::min(length, value().size()));
  Resize(offset + length);
  RecordAt<ResidentHeader>(bytes_.bytes()).value_length = length;
}

void AttributeEntry::SetIndexed() { RecordAt<ResidentHeader>(bytes_.bytes()).indexed = 1; }

ClusterRuns AttributeEntry::Runs(uint32_t volume_clusters) const {
  // No result means pairs that are malformed or leave the volume.
  auto runs = DecodeMappingPairs(bytes().subspan(extent().pairs_offset), volume_clusters);
  RequireSound(runs.has_value());
  // The highest VCN of an empty attribute is -1, but some systems write 0.
  const bool empty = runs->empty() && extent().highest_vcn == 0;
  // Runs of 8 clusters from VCN 16 on must end at VCN 23. Without runs, the unsigned sum wraps to
  // all ones, the stored form of -1.
  RequireSound(empty || lowest_vcn() + ClustersIn(*runs) - 1 == extent().highest_vcn);
  return std::move(*runs);
}

void AttributeEntry::SetRuns(std::span<const ClusterRun> runs) {
  const Bytes pairs = EncodeMappingPairs(runs);
  // Copied out, because the resize below may move the header. The size fields of the header are
  // left to the caller.
  const size_t pairs_offset = extent().pairs_offset;
  bytes_.Resize(pairs_offset + pairs.size());
  std::ranges::copy(pairs, bytes_.bytes().begin() + pairs_offset);
  Resize(bytes_.size());
  extent().highest_vcn = lowest_vcn() + ClustersIn(runs) - 1;
}

void AttributeEntry::Resize(size_t used) {
  bytes_.Resize(RoundUp(used, kEntryAlignment));
  // The header is looked up after the resize, at its new place.
  header().length = bytes_.size();
}

}  // namespace ntfs
