/*
 * Turns the measures in an NTFS boot sector into cluster and sector counts, and back again.
 * Reading rejects places and sizes that do not fit the volume. The cluster size has to be known
 * first, since the size codes of records and index blocks may count clusters.
 */
#include "imaging/ntfs/geometry.h"

namespace resizer::ntfs {

bool Geometry::HasSignature(const BootSector& boot) {
  const std::string_view oem_name(boot.oem_name, sizeof(boot.oem_name));
  return boot.signature == BootSector::kSignature && oem_name == BootSector::kOemName &&
         boot.bytes_per_sector == kSectorSize;
}

Geometry Geometry::FromBootSector(const BootSector& boot) {
  if (!HasSignature(boot) || !IsUnitSize(boot.sectors_per_cluster) ||
      boot.total_sectors > UINT32_MAX || boot.mft_cluster == 0 || boot.mirror_cluster == 0 ||
      boot.mft_cluster == boot.mirror_cluster) {
    throw InvalidFileSystem();
  }
  Geometry geometry{.cluster_sectors = boot.sectors_per_cluster};
  geometry.clusters = boot.total_sectors / geometry.cluster_sectors;
  const std::optional<uint32_t> record_sectors = geometry.DecodeRecordSize(boot.record_size_code);
  if (!record_sectors || !geometry.DecodeRecordSize(boot.index_size_code)) {
    throw InvalidFileSystem();
  }
  geometry.record_sectors = *record_sectors;
  const uint64_t record_clusters = geometry.ClustersFor(geometry.record_bytes());
  if (!RangeFits(boot.mft_cluster, record_clusters, geometry.clusters) ||
      boot.mirror_cluster >= geometry.clusters) {
    throw InvalidFileSystem();
  }
  geometry.mft_cluster = boot.mft_cluster;
  geometry.mirror_cluster = boot.mirror_cluster;
  return geometry;
}

void Geometry::StoreIn(BootSector& boot, uint32_t index_block_sectors) const {
  boot.sectors_per_cluster = cluster_sectors;
  boot.total_sectors = sectors();
  boot.mft_cluster = mft_cluster;
  boot.mirror_cluster = mirror_cluster;
  boot.record_size_code = EncodeRecordSize(record_sectors);
  boot.index_size_code = EncodeRecordSize(index_block_sectors);
}

std::optional<uint32_t> Geometry::DecodeRecordSize(int8_t code) const {
  if (code <= -32) return std::nullopt;
  // A negative code is a power of two in bytes, a positive one a number of clusters: -10 gives
  // 1024 bytes, 2 sectors, while 1 with clusters of 8 sectors gives 8. Code 0 or -8 comes to 0
  // sectors, which IsUnitSize refuses.
  const uint32_t size = code < 0 ? (1u << -code) / kSectorSize : code * cluster_sectors;
  return IsUnitSize(size) ? std::optional(size) : std::nullopt;
}

int8_t Geometry::EncodeRecordSize(uint32_t size) const {
  const uint32_t in_clusters = size / cluster_sectors;
  // With clusters of 8 sectors, a record of 2 sectors fills no whole cluster and is stored as -10.
  if (in_clusters == 0 || in_clusters > INT8_MAX) return -std::countr_zero(size * kSectorSize);
  return in_clusters;
}

}  // namespace resizer::ntfs
