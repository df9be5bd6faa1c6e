/*
 * Answers whether a read meets a sector that is set to fail. Each question first compares the list
 * file's stamp with the last one seen and parses the file again only if they differ; the mutex is
 * held throughout, as Reload and Log rely on it.
 */
#include "platform/host/failing_sectors.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace platform::host {

std::unique_ptr<FailingSectors> FailingSectors::ForDisk(const std::string& path) {
  const char* list = std::getenv(kFailingSectorsVariable);
  if (list == nullptr || *list == '\0') return nullptr;
  const char* log = std::getenv(kFailedReadsVariable);
  return std::unique_ptr<FailingSectors>(
      new FailingSectors(list, path, log == nullptr ? std::string() : std::string(log)));
}

bool FailingSectors::Meets(uint64_t lba, uint64_t count) const {
  const std::lock_guard lock(mutex_);
  Reload();
  for (const auto& [first, length] : ranges_) {
    // Both ranges exclude their ends: with 8 bad sectors from 100, a read of 4 at 96 passes and
    // one at 97 fails.
    if (first < lba + count && lba < first + length) {
      Log(lba, count);
      return true;
    }
  }
  return false;
}

void FailingSectors::Log(uint64_t lba, uint64_t count) const {
  if (log_.empty()) return;
  std::ofstream(log_, std::ios::app) << disk_ << ' ' << lba << ' ' << count << '\n';
}

void FailingSectors::Reload() const {
  struct stat status {};
  const bool there = stat(list_.c_str(), &status) == 0;
  const std::pair<int64_t, int64_t> stamp =
      there ? std::pair<int64_t, int64_t>{status.st_mtim.tv_sec * 1'000'000'000 +
                                              status.st_mtim.tv_nsec,
                                          status.st_size}
            : std::pair<int64_t, int64_t>{0, 0};
  // The initial stamp of -1 matches no file, so the first call goes on to load. A file that is
  // gone gives zeros, which empties the ranges.
  if (stamp == stamp_) return;
  stamp_ = stamp;
  ranges_.clear();
  std::ifstream lines(list_);
  std::string path;
  uint64_t first = 0;
  uint64_t count = 0;
  while (ranges_.size() < kMostRanges && lines >> path >> first >> count) {
    if (path == disk_) ranges_.emplace_back(first, count);
  }
}

}  // namespace platform::host
