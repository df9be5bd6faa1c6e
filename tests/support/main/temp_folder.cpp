#include "support/main/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace support {
namespace {

namespace fs = std::filesystem;

// A folder is in use while its process holds a lock on it; the lock goes with the process.
constexpr std::string_view kInUse = "stelvarin-run-";
// A folder is made under this name and locked before it takes its own, so that no sweep can take
// it for a dead process's folder in between.
constexpr std::string_view kStarting = ".stelvarin-starting-";

struct TempFolder {
  std::string outer;  // the TMPDIR the program was started with, or empty
  fs::path path;
  int lock = -1;
};
TempFolder* folder = nullptr;

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void RemoveFoldersOfTheDead(const fs::path& base) {
  std::error_code error;
  for (fs::directory_iterator entry(base, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!entry->path().filename().string().starts_with(kInUse)) continue;
    const int descriptor = open(entry->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(entry->path(), ignored);
    }
    close(descriptor);
  }
}

}  // namespace

void StartTempFolder() {
  if (folder) return;
  auto made = std::make_unique<TempFolder>();
  if (const char* outer = std::getenv("TMPDIR")) made->outer = outer;
  const fs::path base = fs::temp_directory_path();
  RemoveFoldersOfTheDead(base);

  std::string starting = (base / kStarting).string() + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(starting.data()) == nullptr) Fail(starting);
  made->lock = open(starting.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (made->lock < 0 || flock(made->lock, LOCK_EX) != 0) Fail(starting);
  made->path = base / (std::string(kInUse) +
                       fs::path(starting).filename().string().substr(kStarting.size()));
  if (rename(starting.c_str(), made->path.c_str()) != 0) Fail(made->path.string());
  setenv("TMPDIR", made->path.c_str(), 1);
  folder = made.release();
}

void StopTempFolder() {
  if (!folder) return;
  const std::unique_ptr<TempFolder> made(std::exchange(folder, nullptr));
  if (made->outer.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", made->outer.c_str(), 1);
  }
  std::error_code ignored;
  fs::remove_all(made->path, ignored);
  close(made->lock);
}

}  // namespace support
