/*
 * Rewrites the attributes in a FileImage for the geometry and cluster map of the target. Convert
 * first renumbers index roots, then replaces each stream: ConvertStream builds the regenerated
 * ones from SystemRuns, and MoveStream takes the others through the map. Sizes and flags that
 * other attributes repeat are brought into line afterwards, from the new stream. The map and the
 * runs must be complete before the first call.
 */
#include "imaging/ntfs/file_converter.h"

#include "imaging/ntfs/contents.h"
#include "imaging/ntfs/format.h"
#include "imaging/ntfs/index.h"

namespace resizer::ntfs {
namespace {

using enum AttributeType;

// Calls `change` with the value of each resident attribute of that type.
template <typename Value, typename Change>
void ChangeValues(FileImage& image, AttributeType type, Change change) {
  for (FileImage::Part& part : image.parts) {
    // Streams hold no resident value, and Attribute could not be made from their part.
    if (part.stream || !Attribute(part.resident).Is(type)) continue;
    change(RecordAt<Value>(WritableValue(part.resident), 0,
                           [] { Throw(ErrorCode::kFileRecordCorrupted); }));
  }
}

// Other attributes repeat what the main data says of itself.
void RepeatSizes(FileImage& image, const Stream& data) {
  ChangeValues<FileName>(image, kFileName, [&](FileName& name) {
    name.allocated_size = data.header.allocated_size;
    name.data_size = data.header.data_size;
  });
}

void RepeatLostCompression(FileImage& image, const Stream& data) {
  const bool sparse = (data.header.common.flags & AttributeHeader::kSparse) != 0;
  ChangeValues<StandardInformation>(image, kStandardInformation, [&](StandardInformation& value) {
    // The compressed flag goes, and the sparse one comes only if the new stream has it.
    value.attributes &= ~file_attribute::kCompressed;
    if (sparse) value.attributes |= file_attribute::kSparse;
  });
}

}  // namespace

bool FileConverter::Convert(uint32_t base_record, FileImage& image) const {
  bool changed = ConvertIndexRoots(image);
  for (Stream* stream : image.streams()) {
    const Stream old = std::move(*stream);
    *stream = ConvertStream(base_record, old);
    // Runs and header are compared byte for byte, so a stream that comes out the same does not
    // cause a rewrite.
    changed |= stream->runlist != old.runlist ||
               !std::ranges::equal(BytesOf(stream->header), BytesOf(old.header));
    if (!stream->Is(kData)) continue;
    // The records that the MFT has gained are written free.
    if (const uint64_t size = uint64_t{records} * target.record_bytes();
        base_record == kMftRecord && size > stream->header.data_size) {
      stream->header.data_size = stream->header.initialized_size = size;
      changed = true;
    }
    if (base_record == kMftRecord || base_record == kLogFileRecord ||
        base_record == kBitmapRecord) {
      RepeatSizes(image, *stream);
    }
    if (old.compressed() && !stream->compressed()) RepeatLostCompression(image, *stream);
  }
  return changed;
}

Stream FileConverter::ConvertStream(uint32_t base_record, const Stream& stream) const {
  const AttributeType type = stream.header.common.type;
  const auto keeping_id = [&](Stream regenerated) {
    // The new header replaces the old one whole, so the attribute's id has to be carried over.
    regenerated.header.common.id = stream.header.common.id;
    return regenerated;
  };
  const auto plain = [&](const StoredRunlist& runlist, uint64_t size) {
    return keeping_id(Stream::Plain(type, runlist.runs(), size, target));
  };
  const SystemStream kind = ClassifyStream(base_record, type, stream.name);
  // Only these two kinds are kept; the cluster bitmap and the bad clusters depend on the size of
  // the target and are still made anew.
  if (system_runs.mirrored_kept &&
      (kind == SystemStream::kMftBitmap || kind == SystemStream::kLogFile)) {
    return stream;
  }
  switch (kind) {
    case SystemStream::kMftBitmap:
      return plain(system_runs.mft_bitmap, StoredBitmapBytes(records));
    case SystemStream::kLogFile:
      // The log fills its runs exactly: 16384 clusters of 4096 bytes make 64 MiB.
      return plain(system_runs.log, system_runs.log.end_vcn() * target.cluster_bytes());
    case SystemStream::kClusterBitmap:
      return plain(system_runs.cluster_bitmap, StoredBitmapBytes(target.clusters));
    case SystemStream::kBadClusters:
      return keeping_id(MakeBadClusters(target));
    case SystemStream::kNone:
      break;
  }
  return MoveStream(stream);
}

Stream FileConverter::MoveStream(const Stream& stream) const {
  const CutStream cut = CutIntoStretches(stream, source, target);
  Stream moved{cut.header, stream.name};
  for (const Stretch& stretch : cut.stretches) {
    // Stretches cover only what is stored, so the VCNs between them become holes. After a stretch
    // that ends at VCN 16, one at VCN 32 needs a hole of 16 first.
    moved.runlist.AddHole(stretch.vcn - moved.runlist.end_vcn());
    moved.runlist.Add(map.RemapStretch(stretch));
  }
  // A hole at the end has no stretch behind it to bring it in, and without this the stream would
  // come out too short.
  moved.runlist.AddHole(cut.end_vcn - moved.runlist.end_vcn());
  return moved;
}

bool FileConverter::ConvertIndexRoots(FileImage& image) const {
  bool changed = false;
  for (FileImage::Part& part : image.parts) {
    // Index blocks are numbered in units that depend on the cluster size, so equal clusters leave
    // nothing to renumber.
    if (part.stream || source.cluster_sectors == target.cluster_sectors) continue;
    const Attribute root(part.resident);
    if (root.type() != kIndexRoot) continue;
    const IndexShape shape = CheckIndexRoot(root, source).shape;
    const uint32_t vcns_per_block = target.VcnsPerIndexBlock(shape.block_sectors);
    // Clusters of different sizes can still give a block the same number of VCNs.
    if (vcns_per_block == shape.vcns_per_block) continue;
    part.resident = RenumberIndexRoot(root, source, vcns_per_block);
    changed = true;
  }
  return changed;
}

}  // namespace resizer::ntfs
