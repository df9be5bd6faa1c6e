/*
 * Damages a FAT volume by editing the bytes of its disk image. Both functions read the whole image
 * into memory, work on the span that begins at the volume's first sector and write the image back
 * as their last step, so a lookup that throws leaves the disk as it was. ParseFatLayout gets no
 * start here, so the places it gives count from the volume, as the span's offsets do.
 */
#include "support/fat_garbage.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "support/fat_layout.h"
#include "support/file_tree.h"

namespace support {

// Follows one link of the table from the folder's first cluster to its second, notes and frees
// what the entries there name, and only then overwrites them. Links are read as two bytes each,
// which holds for FAT16 alone.
GarbledCluster GarbleFatFolderCluster(const Path& disk, uint64_t start, const std::string& folder) {
  Bytes bytes = ReadFile(disk);
  const std::span<uint8_t> volume = std::span<uint8_t>(bytes).subspan(start * 512);
  const auto word = [&](size_t at) { return uint32_t{volume[at]} | uint32_t{volume[at + 1]} << 8; };
  const FatLayout layout = ParseFatLayout(volume);
  const uint32_t cluster_size = layout.sector_size * layout.cluster_sectors;
  const size_t table = layout.Table() * layout.sector_size;
  const size_t root = layout.Root() * layout.sector_size;
  std::string short_name = folder;
  // An entry keeps its name as 11 bytes padded with blanks, so the search needs the padding to
  // match the whole field.
  short_name.resize(11, ' ');
  const std::span<uint8_t> root_entries = volume.subspan(root, size_t{layout.root_entries} * 32);
  const auto found = std::ranges::search(root_entries, short_name);
  if (found.empty()) throw std::runtime_error("no folder " + folder + " in the root");
  const uint32_t first = word(root + (found.begin() - root_entries.begin()) + 26);
  const uint32_t second = word(table + 2 * first);
  // A link below 2 or from 0xFFF0 up names no data cluster, so the folder ends with its first.
  if (second < 2 || second >= 0xFFF0) throw std::runtime_error(folder + " has one cluster");
  const std::span<uint8_t> garbage =
      volume.subspan(layout.Cluster(second) * layout.sector_size, cluster_size);

  const auto entry_offset = [&](size_t entry) {
    return layout.Cluster(second) * layout.sector_size + entry;
  };
  GarbledCluster garbled;
  garbled.entries = cluster_size / 32;
  for (size_t entry = 0; entry < cluster_size; entry += 32) {
    if (garbage[entry] == 0 || garbage[entry] == 0xE5) continue;
    const auto part = [&](size_t from, size_t length) {
      std::string text(reinterpret_cast<const char*>(&garbage[entry + from]), length);
      // For a field of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole
      // text is erased and the extension comes out empty.
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    };
    const std::string extension = part(8, 3);
    garbled.lost.insert(folder + "/" + part(0, 8) + (extension.empty() ? "" : "." + extension));
    // Its chain is freed, in every copy of the table, so that the entry alone is damage and no
    // chain is left that nothing reaches.
    for (uint32_t cluster = word(entry_offset(entry) + 26); cluster >= 2 && cluster < 0xFFF0;) {
      // Read before the link is zeroed below, since the first copy of the table is the one that
      // the walk follows.
      const uint32_t next = word(table + 2 * cluster);
      for (uint32_t copy = 0; copy < layout.tables; ++copy) {
        const size_t at = table + copy * layout.table_sectors * layout.sector_size + 2 * cluster;
        volume[at] = 0;
        volume[at + 1] = 0;
      }
      cluster = next;
    }
  }
  // The fixed seed gives the same garbage on each run. It has to follow the loop above, which
  // still needs the old names and first clusters.
  std::ranges::copy(RandomContent(cluster_size, 7), garbage.begin());
  for (size_t entry = 0; entry < cluster_size; entry += 32) {
    // Neither 0, which would end the listing here, nor 0xE5, which would mark the entry deleted: a
    // reader has to look at each one.
    garbage[entry] = 'Q';
    garbage[entry + 1] = 0x01;
    garbage[entry + 11] = entry / 32 % 2 == 0 ? 0x20 : 0x10;  // A file, or a folder.
  }
  WriteFile(disk, bytes);
  return garbled;
}

// Walks the folder's chain to the target cluster and the file's chain to its end, then points that
// end at the target. The links of the folder itself stay as they are, so the two chains share all
// that follows the target.
MergedChain RunFatFileIntoFolder(const Path& disk, uint64_t start, const std::string& file,
                                 const std::string& folder, uint32_t at) {
  Bytes bytes = ReadFile(disk);
  const std::span<uint8_t> volume = std::span<uint8_t>(bytes).subspan(start * 512);
  const auto word = [&](size_t at) { return uint32_t{volume[at]} | uint32_t{volume[at + 1]} << 8; };
  const auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
  const FatLayout layout = ParseFatLayout(volume);
  const uint32_t sector_size = layout.sector_size;
  const uint32_t cluster_size = sector_size * layout.cluster_sectors;
  const bool fat32 = word(22) == 0;
  const size_t table_size = layout.table_sectors * sector_size;
  const size_t table = layout.Table() * sector_size;
  const size_t root = layout.Root() * sector_size;
  const size_t data = layout.Cluster(2) * sector_size;
  const uint32_t root_cluster = layout.root_cluster;
  const auto next = [&](uint32_t cluster) {
    // The top four bits of a FAT32 link are reserved and not part of the cluster's number.
    return fat32 ? dword(table + 4 * cluster) & 0x0FFFFFFF : word(table + 2 * cluster);
  };
  const auto in_chain = [&](uint32_t link) {
    // The bound leaves out the mark of a bad cluster, 0xFFF7 on FAT16, and the end marks above it.
    return link >= 2 && link < (fat32 ? 0x0FFFFFF7u : 0xFFF7u);
  };

  // Of the root, or of the first cluster of a folder below it.
  const auto first_cluster = [&](const std::string& path) {
    // For "E/F" the first round finds E in the root and the second finds F in E's first cluster.
    // An empty path skips the loop and gives the root cluster, which is 0 on FAT16.
    size_t entries = fat32 ? data + size_t{root_cluster - 2} * cluster_size : root;
    size_t size = fat32 ? cluster_size : size_t{layout.root_entries} * 32;
    uint32_t cluster = root_cluster;
    for (size_t from = 0; from < path.size();) {
      const size_t end = std::min(path.find('/', from), path.size());
      std::string short_name = path.substr(from, end - from);
      short_name.resize(11, ' ');
      const std::span<uint8_t> listed = volume.subspan(entries, size);
      const auto found = std::ranges::search(listed, short_name);
      if (found.empty()) throw std::runtime_error("no " + path);
      const size_t entry = entries + (found.begin() - listed.begin());
      // Only FAT32 keeps the upper half of the cluster's number, at byte 20 of the entry.
      cluster = word(entry + 26) | (fat32 ? word(entry + 20) << 16 : 0);
      entries = data + size_t{cluster - 2} * cluster_size;
      size = cluster_size;
      from = end + 1;
    }
    return cluster;
  };

  uint32_t target = first_cluster(folder);
  // With `at` 0 the target stays the folder's first cluster.
  for (uint32_t step = 0; step < at; ++step) {
    target = next(target);
    if (!in_chain(target)) throw std::runtime_error("the folder is too short");
  }
  // The count starts at 1 for the file's first cluster, so the file must have one.
  MergedChain merged{.cluster_size = cluster_size, .own_clusters = 1};
  uint32_t last = first_cluster(file);
  for (; in_chain(next(last)); last = next(last)) ++merged.own_clusters;
  for (size_t copy = 0; copy < volume[16]; ++copy) {
    const size_t link = table + copy * table_size + (fat32 ? 4 : 2) * size_t{last};
    for (size_t index = 0; index < (fat32 ? 4u : 2u); ++index) {
      // Lowest byte first: a target of 0x0123 is stored as 23 01, with two zero bytes more on
      // FAT32.
      volume[link + index] = static_cast<uint8_t>(target >> (8 * index));
    }
  }
  WriteFile(disk, bytes);
  return merged;
}

}  // namespace support
