// Times `stelvarin-script list` over a disk whose FAT16 volume holds a folder of many files whose
// entries all name the first cluster of one file beside it, as a damaged volume may: each file
// shares that file's chain with all the others, and the listing names each of them. With a CHAIN
// longer than the file's 3 clusters, the entries name its clusters in turn, each file entering the
// long chain at another place, as garbage does: each link is to be read once for all of them.
//
//   build/release/bin/bench_crossed_files [FILES] [RUNS] [CHAIN]
//
// Prints the median wall time and the largest resident memory of the runs, and how many files the
// listing named.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "script_list.h"

namespace {

constexpr uint32_t kVolumeStart = 2048;
constexpr uint32_t kRootEntries = 512;
constexpr uint32_t kFileSize = 1200;
constexpr uint32_t kFileClusters = 3;

void Put16(std::vector<char>& image, uint64_t at, uint32_t value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::vector<char>& image, uint64_t at, uint32_t value) {
  Put16(image, at, value & 0xFFFF);
  Put16(image, at + 2, value >> 16);
}

void PutEntry(std::vector<char>& image, uint64_t at, const char* name, uint8_t attributes,
              uint32_t cluster, uint32_t size) {
  std::memcpy(image.data() + at, name, 11);
  image[at + 11] = static_cast<char>(attributes);
  Put16(image, at + 26, cluster);
  Put32(image, at + 28, size);
}

// One sector a cluster; the folder D from cluster 2 on, then the shared chain's `chain` clusters.
void WriteDisk(const std::filesystem::path& path, uint32_t files, uint32_t chain) {
  const uint32_t folder_clusters = (files + 2) * 32 / 512 + 1;
  const uint32_t clusters = std::max<uint32_t>(4200, folder_clusters + chain + 16);
  const uint32_t fat_sectors = ((clusters + 2) * 2 + 511) / 512;
  const uint32_t data_start = 1 + 2 * fat_sectors + kRootEntries * 32 / 512;
  const uint32_t sectors = data_start + clusters;
  std::vector<char> image((uint64_t{kVolumeStart} + sectors + 2048) * 512);
  // The partition table.
  const uint64_t entry = 446;
  image[entry + 4] = 0x06;
  Put32(image, entry + 8, kVolumeStart);
  Put32(image, entry + 12, sectors);
  Put16(image, 510, 0xAA55);
  // The boot sector.
  const uint64_t boot = uint64_t{kVolumeStart} * 512;
  std::memcpy(image.data() + boot, "\xEB\x3C\x90MSWIN4.1", 11);
  Put16(image, boot + 11, 512);
  image[boot + 13] = 1;
  Put16(image, boot + 14, 1);
  image[boot + 16] = 2;
  Put16(image, boot + 17, kRootEntries);
  if (sectors < 0x10000) {
    Put16(image, boot + 19, sectors);
  } else {
    Put32(image, boot + 32, sectors);
  }
  image[boot + 21] = static_cast<char>(0xF8);
  Put16(image, boot + 22, fat_sectors);
  Put16(image, boot + 24, 63);
  Put16(image, boot + 26, 255);
  image[boot + 38] = 0x29;
  std::memcpy(image.data() + boot + 43, "NO NAME    FAT16   ", 19);
  Put16(image, boot + 510, 0xAA55);
  // Both tables: the folder's chain, then the shared one.
  const uint32_t shared = 2 + folder_clusters;
  for (uint32_t copy = 0; copy < 2; ++copy) {
    const uint64_t table = boot + (1 + uint64_t{copy} * fat_sectors) * 512;
    Put16(image, table, 0xFFF8);
    Put16(image, table + 2, 0xFFFF);
    for (uint32_t cluster = 2; cluster < shared + chain; ++cluster) {
      const bool last = cluster + 1 == shared || cluster + 1 == shared + chain;
      Put16(image, table + cluster * 2, last ? 0xFFFF : cluster + 1);
    }
  }
  const uint64_t root = boot + (1 + 2 * uint64_t{fat_sectors}) * 512;
  PutEntry(image, root, "D          ", 0x10, 2, 0);
  PutEntry(image, root + 32, "A       TXT", 0x20, shared, kFileSize);
  const uint64_t folder = boot + uint64_t{data_start} * 512;
  PutEntry(image, folder, ".          ", 0x10, 2, 0);
  PutEntry(image, folder + 32, "..         ", 0x10, 0, 0);
  for (uint32_t index = 0; index < files; ++index) {
    char name[16];
    std::snprintf(name, sizeof(name), "F%07uTXT", index);
    // Each one's clusters overlap the next one's, so that every file is named.
    const uint32_t start = shared + index % (chain - kFileClusters + 1);
    PutEntry(image, folder + (2 + uint64_t{index}) * 32, name, 0x20, start, kFileSize);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(image.data(), static_cast<std::streamsize>(image.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t files = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const uint32_t chain =
      std::max(kFileClusters, argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 0);
  const std::filesystem::path folder = bench::NewBenchFolder("bench-crossed-files-");
  const std::filesystem::path disk = folder / "disk.img";
  const std::filesystem::path listing = folder / "list.txt";
  WriteDisk(disk, files, chain);

  // The listing fails, as it names files kept as read.
  const std::optional<std::vector<double>> seconds =
      bench::TimeScriptList(disk, listing, runs, /*most_status=*/1, /*quiet=*/true);
  if (!seconds) return 1;
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::ifstream text(listing);
  size_t named = 0;
  for (std::string line; std::getline(text, line);) {
    named += line.find("[общие кластеры ") != std::string::npos;
  }
  std::filesystem::remove_all(folder);
  std::printf(
      "list of %u files crossing one chain of %u clusters: %.2f s (median of %d), at most %ld MiB "
      "resident, %zu named\n",
      files, chain, (*seconds)[seconds->size() / 2], runs, usage.ru_maxrss / 1024, named);
  return named == files + 1 ? 0 : 1;
}
