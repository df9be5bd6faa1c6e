// Times `stelvarin-script list` over a disk whose extended partition holds a chain of many logical
// partitions: each EBR is followed by its partition of three sectors.
//
//   build/release/bin/bench_long_chain [LOGICALS] [RUNS]
//
// Prints the median wall time of the runs, and how many partitions the listing named.
#include <array>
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

constexpr uint32_t kChainStart = 2048;
constexpr uint32_t kStep = 4;  // An EBR and its partition.

void PutEntry(std::vector<char>& image, uint64_t sector, int slot, uint8_t type, uint32_t first,
              uint32_t count) {
  char* entry = image.data() + sector * 512 + 446 + 16 * slot;
  entry[4] = static_cast<char>(type);
  std::memcpy(entry + 8, &first, 4);
  std::memcpy(entry + 12, &count, 4);
  image[sector * 512 + 510] = char(0x55);
  image[sector * 512 + 511] = char(0xAA);
}

// Only the tables are written; the rest of the file stays a hole.
void WriteDisk(const std::filesystem::path& path, uint32_t logicals) {
  const uint64_t sectors = kChainStart + uint64_t{logicals} * kStep + 2048;
  std::vector<char> image((kChainStart + uint64_t{logicals} * kStep) * 512);
  PutEntry(image, 0, 0, 0x05, kChainStart, logicals * kStep);
  for (uint32_t index = 0; index < logicals; ++index) {
    const uint64_t ebr = kChainStart + uint64_t{index} * kStep;
    PutEntry(image, ebr, 0, 0x83, 1, kStep - 1);
    if (index + 1 < logicals) PutEntry(image, ebr, 1, 0x05, (index + 1) * kStep, kStep);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(image.data(), static_cast<std::streamsize>(image.size()));
  file.close();
  std::filesystem::resize_file(path, sectors * 512);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t logicals = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::filesystem::path folder = bench::NewBenchFolder("bench-long-chain-");
  const std::filesystem::path disk = folder / "disk.img";
  const std::filesystem::path listing = folder / "list.txt";
  WriteDisk(disk, logicals);

  const std::optional<std::vector<double>> seconds =
      bench::TimeScriptList(disk, listing, runs, /*most_status=*/0, /*quiet=*/false);
  if (!seconds) return 1;
  std::ifstream text(listing);
  size_t partitions = 0;
  for (std::string line; std::getline(text, line);) {
    partitions += line.find("начало ") != std::string::npos && line.find("Свободно") == line.npos;
  }
  std::filesystem::remove_all(folder);
  std::printf("list of a chain of %u logical partitions: %.2f s (median of %d), %zu listed\n",
              logicals, (*seconds)[seconds->size() / 2], runs, partitions);
  return partitions == logicals ? 0 : 1;
}
