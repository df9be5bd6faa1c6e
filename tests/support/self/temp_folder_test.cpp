// Each test program keeps its temporary files, and those of the programs it starts, in a folder of
// its own that goes with it, and clears away the folders of test programs that were killed.
#include "support/main/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "support/scratch.h"

namespace support {
namespace {

namespace fs = std::filesystem;

bool IsLocked(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(descriptor);
  return locked;
}

TEST(TempFolder, IsTheProgramsOwnWhileItRunsAndTakesTheFoldersOfTheDeadWithIt) {
  const fs::path running = fs::temp_directory_path();
  EXPECT_TRUE(running.filename().string().starts_with("stelvarin-run-" + std::to_string(getpid())));
  EXPECT_TRUE(IsLocked(running));

  StopTempFolder();
  EXPECT_FALSE(fs::exists(running));
  // Whatever happens below, the rest of the program runs in a folder of its own again.
  struct Restart {
    ~Restart() {
      StopTempFolder();
      setenv("TMPDIR", outer.c_str(), 1);
      StartTempFolder();
    }
    std::string outer = fs::temp_directory_path();
  } restart;
  {
    const ScratchDir base;
    setenv("TMPDIR", base.path().c_str(), 1);
    fs::create_directories(base / "stelvarin-run-1-dead/device0");
    WriteFile(base / "stelvarin-run-1-dead/device0/driver.sys", {});
    fs::create_directory(base / "stelvarin-run-2-alive");
    const int alive = open((base / "stelvarin-run-2-alive").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(alive, LOCK_EX), 0);
    fs::create_directory(base / "stelvarin-other");

    StartTempFolder();
    const fs::path mine = fs::temp_directory_path();
    EXPECT_EQ(mine.parent_path(), base.path());
    EXPECT_TRUE(IsLocked(mine));
    EXPECT_FALSE(fs::exists(base / "stelvarin-run-1-dead"));
    EXPECT_TRUE(fs::exists(base / "stelvarin-run-2-alive"));
    EXPECT_TRUE(fs::exists(base / "stelvarin-other"));
    WriteFile(mine / "left", {});

    StopTempFolder();
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_EQ(fs::temp_directory_path(), base.path());
    close(alive);
  }
}

}  // namespace
}  // namespace support
