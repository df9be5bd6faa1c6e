#include "imaging/ntfs/unread_records.h"

#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {

std::vector<std::pair<uint64_t, Processor::String>> NameUnreadMftSectors(
    const Volume& volume, std::span<const uint64_t> sectors) {
  const Geometry& geometry = volume.geometry();
  const uint64_t cluster_sectors = geometry.cluster_sectors;
  const uint64_t record_sectors = geometry.record_sectors;
  std::vector<std::pair<uint64_t, Processor::String>> named;
  if (cluster_sectors == 0 || record_sectors == 0) return named;
  for (const uint64_t sector : sectors) {
    uint64_t vcn = 0;
    for (const ClusterRun& run : volume.mft().runlist.runs()) {
      const uint64_t first = uint64_t{run.lcn} * cluster_sectors;
      if (!run.sparse() && sector >= first && sector < first + run.length * cluster_sectors) {
        // Its place among the sectors of the MFT's data.
        const uint64_t in_mft = vcn * cluster_sectors + (sector - first);
        const uint64_t record = in_mft / record_sectors;
        if (record >= volume.records()) break;
        if (record_sectors > 1) {
          named.emplace_back(
              sector, Processor::format_message(CatalogueText(texts::kMftSectorUnreadPartOfRecord),
                                                sector, record));
        } else {
          // A record is never smaller than a sector.
          named.emplace_back(
              sector, Processor::format_message(CatalogueText(texts::kMftSectorUnread), sector,
                                                record, record));
        }
        break;
      }
      vcn += run.length;
    }
  }
  return named;
}

}  // namespace resizer::ntfs
