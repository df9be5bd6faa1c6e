#include "disk_options.h"

#include "runtime/base/string.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

void AddDiskOption(CLI::App& app, const std::string& name, TextId help, platform::DiskAccess access,
                   std::vector<DiskArgument>& disks) {
  const auto add = [&disks, access](const std::string& path) { disks.push_back({path, access}); };
  // At once, since the order across both options numbers the disks.
  app.add_option_function<std::string>(name, add, Processor::String(help).ToUtf8())
      ->trigger_on_parse()
      ->type_name("PATH");
}

}  // namespace

void AddDiskOptions(CLI::App& app, std::vector<DiskArgument>& disks) {
  AddDiskOption(app, "--disk", texts::kDiskHelp, platform::DiskAccess::kReadWrite, disks);
  AddDiskOption(app, "--disk-ro", texts::kReadOnlyDiskHelp, platform::DiskAccess::kReadOnly, disks);
}

}  // namespace launcher
