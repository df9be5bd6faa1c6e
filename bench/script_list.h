// What the benches of `stelvarin-script list` over a disk image share: a folder of their own, and
// the timed runs of the listing.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// A new folder below the system's temporary one, named `prefix` and the time.
inline std::filesystem::path NewBenchFolder(const std::string& prefix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Runs `stelvarin-script --disk-ro DISK list` `runs` times into `listing` and gives the wall time
// of each run in seconds, sorted; nothing, once said, where a run ends above `most_status` (a list
// that names damage ends with 1). With `quiet` the error stream, which names the damage, is left
// out.
inline std::optional<std::vector<double>> TimeScriptList(const std::filesystem::path& disk,
                                                         const std::filesystem::path& listing,
                                                         int runs, int most_status, bool quiet) {
  const std::string command = std::string(PROGRAM_FOLDER "/stelvarin-script --disk-ro '") +
                              disk.string() + "' list > '" + listing.string() + "'" +
                              (quiet ? " 2>/dev/null" : "");
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > most_status) {
      std::fprintf(stderr, "list failed\n");
      return std::nullopt;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  std::ranges::sort(seconds);
  return seconds;
}

}  // namespace bench
