/*
 * Builds a full in-memory image of a bitmap stream and writes it through the stream's runlist.
 * Both entry points share that image and differ just in which of its sectors reach the volume.
 * Sector numbers here count from the start of the stream, so the runlist decides where they land.
 */
#include "imaging/ntfs/allocation_streams.h"

namespace resizer::ntfs {

namespace {

Bitmap Padded(const Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
              bool padding) {
  Bitmap padded(runlist.end_vcn() * volume.geometry().cluster_bytes() * 8);
  padded |= bits;
  padded.SetRange(bits.size(), padded.size(), padding);
  return padded;
}

void WriteBytes(Volume& volume, const StoredRunlist& runlist, const Bitmap& padded,
                uint64_t first_sector, uint64_t end_sector) {
  constexpr uint64_t kChunkSectors = 4 * kMiB / kSectorSize;
  // Sized for the largest chunk, so a short range takes less than 4 MiB; the last chunk may fill
  // just part of it.
  AlignedBuffer buffer(std::min(end_sector - first_sector, kChunkSectors) * kSectorSize);
  for (uint64_t sector = first_sector; sector < end_sector; sector += kChunkSectors) {
    const ByteSpan chunk =
        buffer.span().first(std::min(end_sector - sector, kChunkSectors) * kSectorSize);
    std::ranges::copy(padded.bytes().subspan(sector * kSectorSize, chunk.size()), chunk.begin());
    volume.WriteStream(runlist, sector, chunk);
  }
}

}  // namespace

void WriteBitmapStream(Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
                       bool padding) {
  const Bitmap padded = Padded(volume, runlist, bits, padding);
  WriteBytes(volume, runlist, padded, 0, padded.size() / 8 / kSectorSize);
}

void WriteBitmapSectors(Volume& volume, const StoredRunlist& runlist, const Bitmap& bits,
                        bool padding, uint64_t first_bit, uint64_t end_bit) {
  // An empty range must stop here: with end_bit 0, end_bit - 1 below would wrap.
  if (first_bit >= end_bit) return;
  const Bitmap padded = Padded(volume, runlist, bits, padding);
  WriteBytes(volume, runlist, padded, BitmapSectorOf(first_bit), BitmapSectorOf(end_bit - 1) + 1);
}

}  // namespace resizer::ntfs
