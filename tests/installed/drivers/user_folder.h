// A location callback that stands for the user: a missing file is looked for in the folder it
// holds, and the names told as leading out of their folder are noted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installed/drivers/inf_processor.h"
#include "runtime/base/directory.h"

namespace drivers_test {

class UserFolder final : public ZazedadOzudedur::LocationCallback {
 public:
  std::shared_ptr<i_dir> OnMissingFile(std::u16string_view name) override {
    asked.emplace_back(name);
    return folder;
  }
  void OnNameLeavesFolder(i_dir& /*folder*/, std::u16string_view name) override {
    leaving.emplace_back(name);
  }
  std::shared_ptr<i_dir> folder;
  std::vector<std::u16string> asked;
  std::vector<std::u16string> leaving;
};

}  // namespace drivers_test
