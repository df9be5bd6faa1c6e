#include "imaging/ntfs/allocation_streams.h"

namespace resizer::ntfs {

void WriteBitmapStream(Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
                       bool padding) {
  constexpr uint64_t kChunkBytes = 4 * kMiB;
  const uint64_t size = runlist.end_vcn() * volume.geometry().cluster_bytes();
  Bitmap padded(size * 8);
  padded |= bits;
  padded.SetRange(bits.size(), padded.size(), padding);

  AlignedBuffer buffer(std::min(size, kChunkBytes));
  for (uint64_t offset = 0; offset < size; offset += kChunkBytes) {
    const ByteSpan chunk = buffer.span().first(std::min(size - offset, kChunkBytes));
    std::ranges::copy(padded.bytes().subspan(offset, chunk.size()), chunk.begin());
    volume.WriteStream(runlist, offset / kSectorSize, chunk);
  }
}

}  // namespace resizer::ntfs
