#include "files/fat/found_chains.h"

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
  const Cluster end = geometry.end_cluster();
  // An entry in a sector of the table that the run passed over is lost to it: free, as the
  // checker reads zeros there. The clusters that it linked to are then linked from nowhere.
  const auto entry_of = [&](Cluster cluster) {
    try {
      return table.GetEntry(cluster);
    } catch (const Common::Error& error) {
      if (!Table::IsLostSector(error) || !table.EntryPassedOver(cluster)) throw;
      return kFreeEntry;
    }
  };
  // A cluster that this mount took or freed is held by what the mount is writing, whether or not
  // an entry names it yet: its writes never lose a chain.
  const auto was_reached = [&](Cluster cluster) {
    return (cluster < reached.size() && reached[cluster]) || table.TakenSinceMount(cluster);
  };
  // Taken clusters that nothing reached, and the clusters that a taken one links to.
  std::vector<bool> lost(end);
  std::vector<bool> linked(end);
  bool any = false;
  for (Cluster cluster = kFirstCluster; cluster < end; ++cluster) {
    const Cluster link = entry_of(cluster);
    if (table.IsUnusable(link)) continue;
    if (geometry.IsCluster(link)) linked[link] = true;
    if (!was_reached(cluster)) {
      lost[cluster] = true;
      any = true;
    }
  }
  LostChains found;
  if (!any) return found;
  for (Cluster start = kFirstCluster; start < end; ++start) {
    if (!lost[start] || linked[start]) continue;
    if (found.chains.size() == LostChains::kMostOffered) {
      ++found.more;
      continue;
    }
    LostChain chain{.first = start};
    // Each cluster is taken once: a link back into the chain, or into another one, ends it.
    for (Cluster cluster = start; geometry.IsCluster(cluster) && lost[cluster];) {
      lost[cluster] = false;
      ++chain.clusters;
      cluster = entry_of(cluster);
    }
    found.chains.push_back(chain);
  }
  return found;
}

std::u16string LostChainName(size_t index) {
  std::string number = std::to_string(index);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  const std::string name = "FSCK" + number + ".REC";
  return {name.begin(), name.end()};
}

}  // namespace fat
