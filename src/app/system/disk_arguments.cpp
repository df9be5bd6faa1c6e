/*
 * Pulls the disk options out of a command line into a list, and attaches the disks of such a list.
 * The first function edits the argument vector in place and appends to the list it is given. The
 * second goes through its list in order, compares each disk with the earlier ones and attaches it
 * before looking at the next.
 */
#include "app/system/disk_arguments.h"

#include <array>
#include <iostream>
#include <string_view>
#include <utility>

#include "framework/text/format_message.h"
#include "platform/host/host_disk.h"
#include "texts/disk_errors.h"

namespace app {
namespace {

// "--disk-ro=x" also begins with "--disk", but the next character is '-' and not '=', so only the
// second entry takes it.
constexpr std::array<std::pair<std::string_view, platform::DiskAccess>, 2> kOptions{{
    {"--disk", platform::DiskAccess::kReadWrite},
    {"--disk-ro", platform::DiskAccess::kReadOnly},
}};

}  // namespace

bool TakeDiskArguments(std::vector<char*>& arguments, std::vector<DiskArgument>& disks) {
  // The program's name stays where it is.
  for (size_t i = arguments.empty() ? 0 : 1; i < arguments.size();) {
    // A null entry reads as empty, matches no option and stays in the vector.
    const std::string_view argument = arguments[i] ? arguments[i] : "";
    bool taken = false;
    for (const auto& [name, access] : kOptions) {
      if (argument == name) {
        if (i + 1 >= arguments.size() || !arguments[i + 1]) return false;
        disks.push_back({arguments[i + 1], access});
        arguments.erase(arguments.begin() + static_cast<ptrdiff_t>(i),
                        arguments.begin() + static_cast<ptrdiff_t>(i) + 2);
        taken = true;
        break;
      }
      if (argument.size() > name.size() && argument.starts_with(name) &&
          argument[name.size()] == '=') {
        disks.push_back({std::string(argument.substr(name.size() + 1)), access});
        arguments.erase(arguments.begin() + static_cast<ptrdiff_t>(i));
        taken = true;
        break;
      }
    }
    // After an erase the next entry has moved to position i, so i advances only past an entry that
    // was kept.
    if (!taken) ++i;
  }
  return true;
}

void AttachDisks(const std::vector<DiskArgument>& disks) {
  for (size_t index = 0; index < disks.size(); ++index) {
    const DiskArgument& disk = disks[index];
    // The second would find the file locked by the first, and be told it is in use.
    for (size_t earlier = 0; earlier < index; ++earlier) {
      if (!platform::host::AreSameFile(disks[earlier].path, disk.path)) continue;
      // The message counts from 1: indexes 0 and 2 are named as disks 1 and 3.
      throw platform::host::DiskRefused(
          disk.path, Processor::format_message(texts::kSameDiskTwice, uint64_t{earlier} + 1,
                                               uint64_t{index} + 1)
                         .ToUtf8());
    }
    uint64_t left_out = 0;
    platform::host::AttachHostDisk(disk.path, disk.access, &left_out);
    // A disk shorter than its file is not to be taken without a word.
    if (left_out != 0) {
      std::cerr << Processor::format_message(texts::kBytesPastLastSector,
                                             Processor::String::FromUtf8(disk.path), left_out)
                       .ToUtf8()
                << '\n';
    }
  }
}

}  // namespace app
