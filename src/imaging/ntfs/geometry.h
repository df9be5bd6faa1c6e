// The fixed measures of an NTFS volume, as its boot sector gives them.
#pragma once

#include <optional>

#include "files/ntfs_format/records.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"

namespace resizer::ntfs {

using namespace ::ntfs;  // the stored records, which the driver shares

inline constexpr uint32_t kSectorSize = 512;
// The largest cluster, FILE record and index block.
inline constexpr uint32_t kLargestUnitSectors = 128;
// Records and index blocks are read this much at a time; data is moved kMoveBatchBytes at a time.
inline constexpr uint32_t kReadBatchBytes = 256 * kKiB;
inline constexpr uint32_t kMoveBatchBytes = 16 * kMiB;

// What should be a FILE record is none, which is no fault when the record is free.
struct NoFileRecordMagic : FixedError<ErrorCode::kFileRecordCorrupted> {};

// The volume cannot be rewritten in the way that was asked. Nothing has been written.
struct FullCopyingRequired : Error {
  explicit FullCopyingRequired(SourcePlace place = SourcePlace::current())
      : Error(MakeError(ErrorCode::kResizeImpossible, place)) {}
};

constexpr bool IsUnitSize(uint32_t sectors) {
  return std::has_single_bit(sectors) && sectors <= kLargestUnitSectors;
}

struct Geometry {
  uint32_t cluster_sectors = 1;
  uint32_t clusters = 0;
  uint32_t record_sectors = 0;
  uint32_t mft_cluster = 0;
  uint32_t mirror_cluster = 0;

  // Throws InvalidFileSystem.
  static Geometry FromBootSector(const BootSector& boot);
  // Whether FromBootSector would look past the signature and the name.
  static bool HasSignature(const BootSector& boot);
  void StoreIn(BootSector& boot, uint32_t index_block_sectors) const;

  uint32_t cluster_bytes() const { return cluster_sectors * kSectorSize; }
  uint32_t record_bytes() const { return record_sectors * kSectorSize; }
  uint32_t sectors() const { return clusters * cluster_sectors; }

  uint64_t ClustersFor(uint64_t bytes) const { return DivideRoundingUp(bytes, cluster_bytes()); }
  uint32_t BitmapClusters(uint64_t bits) const { return ClustersFor(DivideRoundingUp(bits, 8u)); }
  uint32_t VcnsPerIndexBlock(uint32_t block_sectors) const {
    return block_sectors < cluster_sectors ? block_sectors : block_sectors / cluster_sectors;
  }

  // Between sectors and the size codes of the boot sector.
  std::optional<uint32_t> DecodeRecordSize(int8_t code) const;
  int8_t EncodeRecordSize(uint32_t sectors) const;
};

// The data size of $Bitmap and of the bitmap of the MFT.
constexpr uint64_t StoredBitmapBytes(uint64_t bits) { return RoundUp(bits, 64u) / 8; }

}  // namespace resizer::ntfs
