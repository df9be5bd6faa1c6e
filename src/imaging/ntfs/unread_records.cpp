#include "imaging/ntfs/unread_records.h"

#include <algorithm>

#include "imaging/ntfs/attribute_context.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

// Where the sector lies among the clusters of the runs, in sectors from the runs' start.
std::optional<uint64_t> PlaceIn(const StoredRunlist& runlist, uint64_t cluster_sectors,
                                uint64_t sector) {
  uint64_t vcn = 0;
  for (const ClusterRun& run : runlist.runs()) {
    const uint64_t first = uint64_t{run.lcn} * cluster_sectors;
    if (!run.sparse() && sector >= first && sector < first + run.length * cluster_sectors) {
      return vcn * cluster_sectors + (sector - first);
    }
    vcn += run.length;
  }
  return std::nullopt;
}

// The sectors that lie in the index blocks of folders, by the folder and the block, counted from 1
// as the listing counts them. One pass over the records in use, at most kMostRecordsRead of them;
// those that cannot be read tell nothing.
constexpr uint64_t kMostRecordsRead = uint64_t{1} << 20;

void NameIndexSectors(const Volume& volume, std::span<const uint64_t> sectors,
                      std::vector<std::pair<uint64_t, Processor::String>>& named) {
  if (sectors.empty()) return;
  const uint64_t cluster_sectors = volume.geometry().cluster_sectors;
  const Bitmap used = LoadMftBitmap(volume);
  uint64_t read = 0;
  for (uint64_t number = used.NextSet(0);
       number < used.size() && number < volume.records() && read++ < kMostRecordsRead;
       number = used.NextSet(number + 1)) {
    try {
      AttributeContext file(volume, static_cast<uint32_t>(number));
      if (!file.base().is_base() || !file.base().is_directory()) continue;
      const std::optional<Attribute> root = file.FindAttr(AttributeType::kIndexRoot, u"$I30");
      if (!root || !root->resident() || root->value().size() < sizeof(IndexRoot)) continue;
      const uint64_t block_sectors = LoadRecord<IndexRoot>(root->value()).block_bytes / kSectorSize;
      StoredRunlist runlist;
      if (block_sectors == 0 ||
          file.LoadRunlist(AttributeType::kIndexAllocation, u"$I30", runlist) == 0) {
        continue;
      }
      for (const uint64_t sector : sectors) {
        const std::optional<uint64_t> place = PlaceIn(runlist, cluster_sectors, sector);
        if (!place) continue;
        named.emplace_back(
            sector, Processor::format_message(CatalogueText(texts::kIndexSectorUnread), sector,
                                              *place / block_sectors + 1, number));
      }
    } catch (const Error& error) {
      if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    }
  }
}

}  // namespace

std::vector<std::pair<uint64_t, Processor::String>> NameUnreadMftSectors(
    const Volume& volume, std::span<const uint64_t> sectors) {
  const Geometry& geometry = volume.geometry();
  const uint64_t cluster_sectors = geometry.cluster_sectors;
  const uint64_t record_sectors = geometry.record_sectors;
  std::vector<std::pair<uint64_t, Processor::String>> named;
  if (cluster_sectors == 0 || record_sectors == 0) return named;
  std::vector<uint64_t> rest;
  for (const uint64_t sector : sectors) {
    // Its place among the sectors of the MFT's data.
    const std::optional<uint64_t> in_mft = PlaceIn(volume.mft().runlist, cluster_sectors, sector);
    if (!in_mft) {
      rest.push_back(sector);
      continue;
    }
    const uint64_t record = *in_mft / record_sectors;
    if (record >= volume.records()) continue;
    if (record_sectors > 1) {
      named.emplace_back(
          sector, Processor::format_message(CatalogueText(texts::kMftSectorUnreadPartOfRecord),
                                            sector, record));
    } else {
      // A record is never smaller than a sector.
      named.emplace_back(sector, Processor::format_message(CatalogueText(texts::kMftSectorUnread),
                                                           sector, record, record));
    }
  }
  NameIndexSectors(volume, rest, named);
  std::ranges::sort(named, {}, [](const auto& pair) { return pair.first; });
  return named;
}

}  // namespace resizer::ntfs
