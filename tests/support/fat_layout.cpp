/*
 * Turns a boot sector into the numbers from which FatLayout computes its places, and asks mtools
 * for the clusters of a file. ParseFatLayout works on bytes in memory, while the other two
 * functions take an image and the sector where the volume begins.
 */
#include "support/fat_layout.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "support/command.h"

namespace support {

FatLayout ParseFatLayout(ConstByteSpan boot, uint64_t start) {
  // The last field read is FAT32's root cluster, in bytes 44 to 47.
  if (boot.size() < 48) throw std::runtime_error("a FAT boot sector is read whole");
  const auto word = [&](size_t at) { return uint32_t{boot[at]} | uint32_t{boot[at + 1]} << 8; };
  const auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
  const bool fat32 = word(22) == 0;
  const FatLayout layout = {
      .start = start,
      .sector_size = word(11),
      .cluster_sectors = boot[13],
      .reserved = word(14),
      .tables = boot[16],
      .table_sectors = fat32 ? dword(36) : word(22),
      .root_entries = word(17),
      .root_cluster = fat32 ? dword(44) : 0,
      .volume_sectors = word(19) != 0 ? word(19) : dword(32),
  };
  // The first two are divisors in FatLayout's methods, so a zero must not get through. No
  // signature is looked at.
  if (layout.sector_size == 0 || layout.cluster_sectors == 0 || layout.tables == 0) {
    throw std::runtime_error("no FAT boot sector");
  }
  return layout;
}

FatLayout ReadFatLayout(const Path& image, uint64_t start) {
  // Passing `start` on makes the places count from the image's start, not the volume's.
  return ParseFatLayout(ReadFileRange(image, start * 512, 512), start);
}

std::vector<uint32_t> ClustersOf(const Path& image, const std::string& path, uint64_t start) {
  // mtools takes the offset of a volume in bytes after "@@": sector 2048 becomes "@@1048576".
  const std::string volume =
      start == 0 ? image.string() : image.string() + "@@" + std::to_string(start * 512);
  // The chain in runs: "<12> <53-54>".
  const CommandResult listed = RunCommand({"mshowfat", "-i", volume, "::/" + path});
  const std::string& shown = listed.out;
  std::vector<uint32_t> clusters;
  const std::regex run(R"(<(\d+)(?:-(\d+))?>)");
  for (auto at = std::sregex_iterator(shown.begin(), shown.end(), run);
       at != std::sregex_iterator(); ++at) {
    const uint32_t first = std::stoul((*at)[1]);
    // The second group matches only in a run of several clusters: "<12>" gives 12 alone, "<53-54>"
    // gives 53 and 54.
    const uint32_t last = (*at)[2].matched ? std::stoul((*at)[2]) : first;
    for (uint32_t cluster = first; cluster <= last; ++cluster) clusters.push_back(cluster);
  }
  // This marks the test as failed but does not stop it, so the caller still gets the empty list.
  EXPECT_FALSE(clusters.empty()) << path << ": " << shown << listed.err;
  return clusters;
}

}  // namespace support
