// Replays the inputs that once made a fuzz target crash, hang or trip a sanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fuzz.h"

namespace fuzz {
// Keyed by target name, which is also the name of the target's folder of inputs.
std::map<std::string, Target>& Targets();
namespace {

const std::filesystem::path kCrashers = std::filesystem::path(FUZZ_FOLDER) / "crashers";

// The replay below walks the targets, not the folders, so a folder with a misspelt name would be
// passed over silently; here it fails.
TEST(FuzzReplay, EveryFolderOfInputsHasItsTarget) {
  for (const auto& folder : std::filesystem::directory_iterator(kCrashers)) {
    EXPECT_TRUE(Targets().contains(folder.path().filename().string())) << folder.path();
  }
}

TEST(FuzzReplay, NoInputThatOnceFoundAFaultFindsItAgain) {
  int replayed = 0;
  for (const auto& [name, target] : Targets()) {
    const std::filesystem::path folder = kCrashers / name;
    // A target that has no saved inputs needs no folder.
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      SCOPED_TRACE(file.path().string());
      std::ifstream stream(file.path(), std::ios::binary);
      const Bytes input{std::istreambuf_iterator<char>(stream), {}};
      // Nothing is returned to check: an input fails by ending the process or by throwing.
      target(input);
      ++replayed;
    }
  }
  // Without this, a wrong folder path would replay nothing and still pass.
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace fuzz
