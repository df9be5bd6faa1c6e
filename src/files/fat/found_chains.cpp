#include "files/fat/found_chains.h"

#include <algorithm>
#include <string>

#include "files/fat/fat_geometry.h"
#include "files/fat/fat_table.h"

namespace fat {
namespace {

constexpr Cluster kFreeEntry = 0;

}  // namespace

LostChains FindLostChains(Table& table, const Geometry& geometry,
                          const std::vector<bool>& reached) {
  const Table::Use use(table);
  bool passed_over = false;
  // An entry in a sector of the table that the run passed over is lost to it: free, as the
  // checker reads zeros there. The clusters that it linked to are then linked from nowhere.
  const auto entry_of = [&](Cluster cluster) {
    try {
      return table.GetEntry(cluster);
    } catch (const Common::Error& error) {
      if (!Table::IsLostSector(error) || !table.EntryPassedOver(cluster)) throw;
      passed_over = true;
      return kFreeEntry;
    }
  };
  // A cluster that this mount took or freed is held by what the mount is writing, whether or not
  // an entry names it yet: its writes never lose a chain.
  const auto was_reached = [&](Cluster cluster) {
    return (cluster < reached.size() && reached[cluster]) || table.TakenSinceMount(cluster);
  };
  LostChains found = SearchLostChains(
      geometry.end_cluster(),
      [&](Cluster cluster) {
        const Cluster link = entry_of(cluster);
        if (table.IsUnusable(link)) return ChainLink{};
        return ChainLink{.taken = true, .next = geometry.IsCluster(link) ? link : 0};
      },
      was_reached);
  found.behind_passed_over = passed_over;
  return found;
}

std::u16string LostChainName(size_t index) {
  std::string number = std::to_string(index);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  const std::string name = "FSCK" + number + ".REC";
  return {name.begin(), name.end()};
}

DirEntry LostChainEntry(size_t index, uint64_t clusters, uint32_t cluster_size) {
  constexpr uint16_t kFirstDay = 1 << 5 | 1;  // 1980-01-01, the first day that an entry holds.
  const uint64_t most = UINT32_MAX / cluster_size * cluster_size;
  DirEntry entry{};
  const std::u16string name = LostChainName(index);
  // Its 8.3 name as stored: the dot is not.
  std::ranges::copy(name.substr(0, 8), entry.name.begin());
  std::ranges::copy(name.substr(9), entry.name.begin() + 8);
  entry.attributes = DosAttribute::kArchive;
  entry.write_date = kFirstDay;
  entry.creation_date = kFirstDay;
  entry.access_date = kFirstDay;
  entry.size = static_cast<uint32_t>(std::min(clusters * cluster_size, most));
  return entry;
}

}  // namespace fat
