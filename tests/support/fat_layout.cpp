#include "support/fat_layout.h"

#include <stdexcept>

namespace support {

FatLayout ParseFatLayout(ConstByteSpan boot, uint64_t start) {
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
  };
  if (layout.sector_size == 0 || layout.cluster_sectors == 0 || layout.tables == 0) {
    throw std::runtime_error("no FAT boot sector");
  }
  return layout;
}

FatLayout ReadFatLayout(const Path& image, uint64_t start) {
  return ParseFatLayout(ReadFileRange(image, start * 512, 512), start);
}

}  // namespace support
