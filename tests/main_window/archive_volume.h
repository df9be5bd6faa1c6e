// What the program's runs read of the archives' disk: the FAT volume at 1 MiB that holds the
// archives, as mdir lists it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/command.h"

namespace archive_volume {

// The bytes of the archive's volume files (NAME.SVB, NAME2.SVB ...) on the archives' volume.
inline uint64_t ArchiveBytes(const std::filesystem::path& archives, const std::string& name) {
  const std::string dir = support::OutputOf(
      {"mdir", "-i", archives.string() + "@@" + std::to_string(2048 * 512), "::/"});
  std::istringstream lines(dir);
  uint64_t total = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string base, extension;
    uint64_t size = 0;
    if (words >> base >> extension >> size && extension == "SVB" && base.starts_with(name)) {
      total += size;
    }
  }
  return total;
}

}  // namespace archive_volume
