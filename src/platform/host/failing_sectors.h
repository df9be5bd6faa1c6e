// For tests of the window, which run the built program on image files: a disk of the host whose
// chosen sectors fail to be read, and then heal. Each line of the file that the environment
// variable names is "PATH FIRST COUNT": while it is there, every read of the disk opened as PATH
// that meets those sectors fails, as a bad sector of a real disk does. The file is read again
// whenever it changes. Without the variable nothing is looked at. Where kFailedReadsVariable names
// a file too, each read that failed is added to it as a line "PATH FIRST COUNT", so that a test
// can count how often a bad place was read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::host {

inline constexpr char kFailingSectorsVariable[] = "STELVARIN_FAILING_SECTORS";
inline constexpr char kFailedReadsVariable[] = "STELVARIN_FAILED_READS";

class FailingSectors {
 public:
  // Null without the variable.
  static std::unique_ptr<FailingSectors> ForDisk(const std::string& path);

  // Any thread may ask.
  bool Meets(uint64_t lba, uint64_t count) const;

 private:
  FailingSectors(std::string list, std::string disk, std::string log)
      : list_(std::move(list)), disk_(std::move(disk)), log_(std::move(log)) {}
  void Reload() const;
  void Log(uint64_t lba, uint64_t count) const;

  // At most this many lines are taken.
  static constexpr size_t kMostRanges = 1024;

  const std::string list_;
  const std::string disk_;
  const std::string log_;  // Empty where failed reads are not logged.
  mutable std::mutex mutex_;
  mutable std::pair<int64_t, int64_t> stamp_{-1, -1};          // The file's change time and size.
  mutable std::vector<std::pair<uint64_t, uint64_t>> ranges_;  // First sector and count.
};

}  // namespace platform::host
