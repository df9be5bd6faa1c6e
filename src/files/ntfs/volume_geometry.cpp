/*
 * Turns an NTFS boot sector into a VolumeGeometry. Read makes its checks in an order that matters:
 * the cluster size, the divisions and the narrowing to 32 bits further down rely on the bounds
 * tested before them. Sizes that the sector stores as a signed code go through DecodeSize, whose
 * answer Read tests for file records and passes on as it is for index blocks.
 */
#include "files/ntfs/volume_geometry.h"

#include "files/ntfs/damage.h"
#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/records.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

constexpr uint64_t kLargestRecord = 64 * kKiB;

// A code from 0 up counts clusters, a negative one is a power of two in bytes: -10 gives 1 << 10 =
// 1024 whatever the cluster size. Exponents from 32 on give 0, which the test of the record size
// turns down.
uint64_t DecodeSize(int8_t code, uint32_t cluster_size) {
  if (code >= 0) return uint64_t{cluster_size} * code;
  return -code < std::numeric_limits<uint32_t>::digits ? uint64_t{1} << -code : 0;
}

}  // namespace

VolumeGeometry VolumeGeometry::Read(ConstByteSpan boot_sector, uint32_t sector_size,
                                    uint64_t volume_sectors) {
  RequireSound(sector_size >= sizeof(BootSector));
  const auto boot = LoadRecord<BootSector>(boot_sector);
  RequireSound(boot.signature == BootSector::kSignature);
  RequireSound(std::string_view(boot.oem_name, sizeof boot.oem_name) == BootSector::kOemName);
  // This refuses 0 too, by which the cluster counts below would be divided.
  RequireSound(std::has_single_bit(boot.sectors_per_cluster));
  RequireSound(boot.total_sectors <= UINT32_MAX);
  for (const uint64_t cluster : {boot.mft_cluster, boot.mirror_cluster}) {
    // The upper bound keeps the `+ 1` below from wrapping round and makes the later casts to 32
    // bits lossless.
    RequireSound(cluster != 0 && cluster <= UINT32_MAX);
  }
  RequireSound(boot.mft_cluster != boot.mirror_cluster);
  RequireSound(boot.index_size_code != 0);
  // A volume larger than its partition is read as far as the partition: the MFT must lie there.
  RequireSound((boot.mft_cluster + 1) * boot.sectors_per_cluster <= volume_sectors);

  const uint32_t cluster_size = boot.sectors_per_cluster * sector_size;
  const uint64_t record_size = DecodeSize(boot.record_size_code, cluster_size);
  RequireSound(record_size >= kFixupStride && record_size <= kLargestRecord);
  // The MFT's first record and its mirror lie inside the volume that the sector describes.
  const uint64_t clusters = boot.total_sectors / boot.sectors_per_cluster;
  // A record may span several clusters: one of 1024 bytes in clusters of 512 takes two, so an MFT
  // at cluster 10 needs a volume of at least 12.
  RequireSound(boot.mirror_cluster < clusters &&
               boot.mft_cluster + DivideRoundingUp(record_size, uint64_t{cluster_size}) <=
                   clusters);
  return {.sector_size = sector_size,
          .total_sectors = static_cast<uint32_t>(boot.total_sectors),
          .cluster_size = cluster_size,
          .cluster_count = static_cast<uint32_t>(boot.total_sectors / boot.sectors_per_cluster),
          .record_size = static_cast<uint32_t>(record_size),
          .index_block_size = DecodeSize(boot.index_size_code, cluster_size),
          .mft_cluster = static_cast<uint32_t>(boot.mft_cluster),
          .mirror_cluster = static_cast<uint32_t>(boot.mirror_cluster),
          .partition_sectors = volume_sectors};
}

void VolumeGeometry::ThrowPastPartition() const {
  throw Common::Error(make_error_wtext(
      FileError::kDamaged, Processor::format_message(CatalogueText(texts::kDataPastPartition),
                                                     uint64_t{total_sectors}, partition_sectors)));
}

}  // namespace ntfs
