#include "files/layer/process_root.h"

#include "files/layer/dos_dir.h"
#include "files/layer/loader_dir.h"
#include "platform/machine.h"
#include "runtime/scheduler/once.h"

rio_dir* process_root_dir() {
  static constinit Lazy<std::unique_ptr<rio_dir>> root;
  const auto make = []() -> std::unique_ptr<rio_dir> {
    if (platform::ThisMachine().single_file_handle) return std::make_unique<loader_dir>();
    return std::make_unique<dos_dir>();
  };
  return root.Get(make).get();
}
