/*
 * Checks raw attribute records, reads fields, names and runs out of them, and encodes new ones.
 * Reading relies on the check: the accessors follow the offsets in a header without testing them
 * again, so IsWellFormed has to come first. In the other direction a Stream holds a non-resident
 * attribute as one header, name and runlist, and EncodeExtent cuts any VCN range out of it as a
 * separate record. Both kinds of new record end in Finish, which aligns the contents and fills in
 * the length.
 */
#include "imaging/ntfs/attribute.h"

#include "runtime/base/byte_writer.h"

namespace resizer::ntfs {
namespace {

constexpr uint32_t kLargestCompressionShift = 7;
constexpr uint32_t kSmallestCompressionSectors = 16;

// The compressed size is an extra field behind the common non-resident header, so the name and the
// mapping pairs move back by 8 bytes when it is there.
size_t FixedHeaderSize(const AttributeHeader& header) {
  return sizeof(NonResidentHeader) + (header.HasCompressedSize() ? sizeof(le64) : 0);
}

// Whether the name lies between the header and the contents.
bool NameFits(const AttributeHeader& header, size_t header_size, size_t contents_offset) {
  // This holds even without a name. A nameless attribute may carry any name offset, since nothing
  // reads it.
  if (contents_offset < header_size) return false;
  return header.name_length == 0 ||
         (header.name_offset >= header_size &&
          RangeFits(header.name_offset, header.name_length * sizeof(le16), contents_offset));
}

bool IsWellFormedExtent(ConstByteSpan bytes) {
  if (bytes.size() < sizeof(NonResidentHeader)) return false;
  const auto extent = LoadRecord<NonResidentHeader>(bytes);
  const bool first = extent.lowest_vcn == 0;
  // Sizes belong to the first extent, so a later one is held just to the shorter header and,
  // below, to no size rules.
  const size_t header_size = first ? FixedHeaderSize(extent.common) : sizeof(extent);
  if (extent.highest_vcn < extent.lowest_vcn || extent.pairs_offset >= bytes.size() ||
      !NameFits(extent.common, header_size, extent.pairs_offset)) {
    return false;
  }
  if (!first) return true;
  // The unnamed data of a plain file is read by its runs and its data size, whatever its allocated
  // and initialized sizes say (see IsAllocatedSizeDamaged): sizes that disagree are named as the
  // file's.
  const bool read_by_runs = extent.common.type == AttributeType::kData &&
                            extent.common.name_length == 0 &&
                            (extent.common.flags & AttributeHeader::kCompressionMask) == 0;
  // The compressed size can be loaded without another bounds check: NameFits has shown that the
  // pairs start behind it, and the pairs start inside the record.
  return (extent.initialized_size <= extent.allocated_size || read_by_runs) &&
         (!extent.common.HasCompressedSize() ||
          LoadRecord<le64>(bytes, sizeof(extent)) <= extent.allocated_size);
}

// Ends an attribute whose header and name have been written.
Bytes Finish(ByteWriter& writer, ConstByteSpan contents) {
  // The contents begin at the next aligned offset after the name. Callers have already stored that
  // offset in the header by the same rounding, so the two must change together.
  writer.PadToMultipleOf(kEntryAlignment);
  writer.WriteBytes(contents);
  writer.PadToMultipleOf(kEntryAlignment);
  // Set last, because the length counts the padding at the end too.
  RecordAt<AttributeHeader>(writer.bytes()).length = writer.size();
  return writer.Take();
}

}  // namespace

bool Attribute::IsWellFormed(ConstByteSpan bytes) {
  // Both kinds of attribute must be at least this long, which lets the common part be loaded
  // before it is known which kind this is.
  if (bytes.size() < sizeof(ResidentHeader)) return false;
  const auto header = LoadRecord<ResidentHeader>(bytes);
  if (header.common.non_resident != 0) return IsWellFormedExtent(bytes);
  return RangeFits(header.value_offset, header.value_length, bytes.size()) &&
         NameFits(header.common, sizeof(header), header.value_offset);
}

std::u16string Attribute::name() const {
  if (header().name_length == 0) return {};
  return ByteReader(bytes_.subspan(header().name_offset)).ReadUtf16(header().name_length);
}

bool Attribute::Is(AttributeType wanted_type, std::u16string_view wanted_name) const {
  return type() == wanted_type && NamesEqual(name(), wanted_name);
}

ConstByteSpan Attribute::value() const {
  const auto header = LoadRecord<ResidentHeader>(bytes_);
  return bytes_.subspan(header.value_offset, header.value_length);
}

Runs Attribute::ReadRuns(const Geometry& geometry) const {
  if (resident()) ThrowInternal("only non-resident attribute has runlist");
  const NonResidentHeader header = extent();
  const ConstByteSpan pairs = bytes_.subspan(header.pairs_offset);
  std::optional<Runs> runs = DecodeMappingPairs(pairs, geometry.clusters);
  if (!runs) {
    // A list that reads as a whole but for where its runs lie names that, not the list.
    Throw(DecodeMappingPairs(pairs) ? ErrorCode::kRunPastVolume : ErrorCode::kRunlistCorrupted);
  }
  // The runs must add up to the VCN range in the header, whose upper end is inclusive. With lowest
  // VCN 16 and runs of 8 and 4 clusters the end is 28, so the highest VCN must be 27.
  uint64_t end_vcn = header.lowest_vcn;
  for (const ClusterRun& run : *runs) end_vcn += run.length;
  if (end_vcn != header.highest_vcn + 1) Throw(ErrorCode::kRunlistCorrupted);
  return std::move(*runs);
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  const auto upper = [](char16_t unit) -> char16_t {
    return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit;
  };
  return std::ranges::equal(a, b, {}, upper, upper);
}

uint32_t GetCompressionUnit(const NonResidentHeader& first_extent, const Geometry& geometry) {
  if (first_extent.lowest_vcn != 0) ThrowInternal("non-zero vcn in GetCompressionUnit");
  const uint16_t method = first_extent.common.flags & AttributeHeader::kCompressionMask;
  if (method == 0) return 1;
  const uint32_t shift = first_extent.compression_shift;
  // The limit on the shift also keeps both shifts below within range.
  if (method != AttributeHeader::kCompressed || shift > kLargestCompressionShift) return 0;
  const uint32_t sectors = geometry.cluster_sectors << shift;
  // With 8 sectors per cluster, a shift of 1 gives 16 sectors, the least that is accepted, and a
  // result of 2 clusters. A shift of 0 gives 8 sectors and so 0, the answer for an unknown format.
  return sectors >= kSmallestCompressionSectors && sectors <= kLargestUnitSectors ? 1 << shift : 0;
}

Bytes MakeResidentAttribute(AttributeType type, ConstByteSpan value, std::u16string_view name) {
  ResidentHeader header{};
  header.common.type = type;
  header.common.name_length = name.size();
  header.common.name_offset = sizeof(header);
  header.value_length = value.size();
  // Must equal the offset at which Finish puts the value after padding the name.
  header.value_offset = RoundUp(sizeof(header) + name.size() * sizeof(le16), kEntryAlignment);
  // File names are the attributes that directory indexes hold, and the flag in the header says so.
  header.indexed = type == AttributeType::kFileName;
  ByteWriter writer;
  writer.Write(header);
  writer.WriteUtf16(name);
  return Finish(writer, value);
}

ByteSpan WritableValue(Bytes& attribute) {
  const auto header = LoadRecord<ResidentHeader>(attribute);
  // The span points into `attribute`, so it is good until that buffer is resized or replaced.
  return std::span(attribute).subspan(header.value_offset, header.value_length);
}

Stream Stream::Plain(AttributeType type, const Runs& runs, uint64_t data_size,
                     const Geometry& geometry, std::u16string_view name) {
  Stream stream{.name = std::u16string(name), .runlist = StoredRunlist(runs)};
  stream.header.common.type = type;
  // Follows from the clusters, not from the data: 3 clusters of 4096 bytes give 12288 even when
  // the data takes 9000. The flags stay zero, which is what makes the stream plain.
  stream.header.allocated_size = stream.runlist.end_vcn() * geometry.cluster_bytes();
  stream.header.data_size = stream.header.initialized_size = data_size;
  return stream;
}

bool Stream::Is(AttributeType type, std::u16string_view wanted_name) const {
  return header.common.type == type && NamesEqual(name, wanted_name);
}

size_t Stream::HeaderSize() const {
  return RoundUp(FixedHeaderSize(header.common) + name.size() * sizeof(le16), kEntryAlignment);
}

Bytes Stream::EncodeExtent(uint64_t first_vcn, uint64_t end_vcn, const Geometry& geometry) const {
  NonResidentHeader extent = header;
  extent.common.non_resident = 1;
  extent.common.name_length = name.size();
  extent.common.name_offset = FixedHeaderSize(header.common);
  extent.lowest_vcn = first_vcn;
  // Inclusive. For a stream without clusters it wraps to all ones, and the addition of 1 in
  // ReadRuns brings it back to 0.
  extent.highest_vcn = end_vcn - 1;
  extent.pairs_offset = HeaderSize();
  const bool first = first_vcn == 0;
  // The sizes describe the whole attribute and are stored once, in the extent that starts at VCN
  // 0.
  if (!first) extent.allocated_size = extent.data_size = extent.initialized_size = 0;

  ByteWriter writer;
  writer.Write(extent);
  // Later extents get the field too, as zero, because the name offset and HeaderSize count it for
  // every extent of this stream.
  if (header.common.HasCompressedSize()) {
    writer.Write<le64>(first ? runlist.StoredClusters() * geometry.cluster_bytes() : 0);
  }
  writer.WriteUtf16(name);
  return Finish(writer, EncodeMappingPairs(runlist.Slice(first_vcn, end_vcn)));
}

}  // namespace resizer::ntfs
