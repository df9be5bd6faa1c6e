// A test that runs itself again in a copy of this program is run there, however this run is split.
#include "support/command.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch.h"

namespace support {
namespace {

constexpr char kRanMark[] = "CURRENT_TEST_RAN_MARK";

// Sets a variable for as long as it lives; what was there before comes back.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  ~Setting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CurrentTest, RunsInItsCopyWhenThisRunIsOneOfItsShards) {
  if (const char* const mark = std::getenv(kRanMark)) {
    WriteFile(mark, {});
    return;
  }
  const ScratchDir folder;
  // The third of three shards: the copy's only test would fall to the first.
  const Setting shards("GTEST_TOTAL_SHARDS", "3");
  const Setting index("GTEST_SHARD_INDEX", "2");
  EXPECT_TRUE(CurrentTestSucceeds("0", {std::string(kRanMark) + "=" + (folder / "ran").string()}));
  EXPECT_TRUE(std::filesystem::exists(folder / "ran"));
}

}  // namespace
}  // namespace support
