// The sectors that the program, started while one lives, cannot read from the host's disks:
//
//   const FailingSectorList bad(folder / "failing.txt");
//   bad.Fail(source, sector);   // until bad.Heal()
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <utility>

// The host's disks read the sectors that this file lists as bad, for as long as it lists them.
class FailingSectorList {
 public:
  explicit FailingSectorList(std::filesystem::path file) : file_(std::move(file)) {
    Heal();
    setenv("STELVARIN_FAILING_SECTORS", file_.c_str(), 1);
  }
  FailingSectorList(const FailingSectorList&) = delete;
  FailingSectorList& operator=(const FailingSectorList&) = delete;
  ~FailingSectorList() { unsetenv("STELVARIN_FAILING_SECTORS"); }

  void Fail(const std::filesystem::path& disk, uint64_t sector) const { Fail(disk, {sector}); }
  void Fail(const std::filesystem::path& disk, std::initializer_list<uint64_t> sectors) const {
    Fail(disk, std::span(sectors.begin(), sectors.size()));
  }
  void Fail(const std::filesystem::path& disk, std::span<const uint64_t> sectors) const {
    std::ofstream list(file_);
    for (const uint64_t sector : sectors) list << disk.string() << ' ' << sector << " 1\n";
  }
  void Heal() const { std::ofstream(file_).close(); }

 private:
  const std::filesystem::path file_;
};
