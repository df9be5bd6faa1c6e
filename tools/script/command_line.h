// What the user asks of stelvarin-script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "disk_options.h"

namespace launcher {

enum class ExitStatus { kSuccess = 0, kFailure = 1, kWrongUsage = 2 };

struct ArchiveArgument {
  std::string path;  // With a drive letter.
  std::optional<std::string> password_file;
};

// "DISK" or "DISK:PARTITION", counted from 1 as `list` shows them.
struct Place {
  uint32_t disk = 0;
  std::optional<uint32_t> partition;
};

struct RunRequest {
  std::string script_file;
};

struct ListRequest {
  std::optional<ArchiveArgument> archive;
};

struct PlanRequest {
  ArchiveArgument archive;
  Place from;
  Place to;
  std::optional<uint32_t> point;
  uint32_t size = 0;  // 0 when not given.
};

struct CommandLine {
  std::vector<DiskArgument> disks;
  bool verbose = false;  // Errors are printed with their tags.
  std::variant<RunRequest, ListRequest, PlanRequest> request;
};

// Gives a status instead when it has printed the help, or what is wrong.
std::variant<CommandLine, ExitStatus> ParseCommandLine(int argc, const char* const* argv);

}  // namespace launcher
