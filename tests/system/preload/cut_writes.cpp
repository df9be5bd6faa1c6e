// Loaded into the built program by tests (LD_PRELOAD), it counts the program's writes to one file
// and ends it with SIGKILL right after the n-th of them returns, as a power cut would end it after
// that write had reached the medium. Writes to that file are made one at a time, so that the cut
// falls at the same place in every run.
//
//   STELVARIN_CUT_FILE   the file: whatever names the same inode counts
//   STELVARIN_CUT_AFTER  n; without it the writes are only counted
//   STELVARIN_CUT_COUNT  a file that holds the count so far, in decimal
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

struct Cut {
  bool active = false;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t after = 0;  // 0: never
  int count_file = -1;
  uint64_t writes = 0;
  std::mutex mutex;
  PwriteFunction pwrite = nullptr;
};

Cut& TheCut() {
  static Cut* const cut = [] {
    auto* made = new Cut;
    made->pwrite = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
    const char* file = std::getenv("STELVARIN_CUT_FILE");
    struct stat status {};
    if (file == nullptr || stat(file, &status) != 0) return made;
    made->active = true;
    made->device = status.st_dev;
    made->inode = status.st_ino;
    if (const char* after = std::getenv("STELVARIN_CUT_AFTER")) {
      made->after = std::strtoull(after, nullptr, 10);
    }
    if (const char* count = std::getenv("STELVARIN_CUT_COUNT")) {
      made->count_file = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    return made;
  }();
  return *cut;
}

bool IsCut(int descriptor) {
  const Cut& cut = TheCut();
  struct stat status {};
  return cut.active && fstat(descriptor, &status) == 0 && status.st_dev == cut.device &&
         status.st_ino == cut.inode;
}

// Makes the write, and counts it when it moved something.
template <typename Write>
ssize_t Counted(int descriptor, Write write) {
  if (!IsCut(descriptor)) return write();
  Cut& cut = TheCut();
  const std::lock_guard lock(cut.mutex);
  const ssize_t written = write();
  if (written <= 0) return written;
  ++cut.writes;
  if (cut.count_file >= 0) {
    char text[24];
    const int length =
        std::snprintf(text, sizeof text, "%-20llu\n", static_cast<unsigned long long>(cut.writes));
    cut.pwrite(cut.count_file, text, length, 0);
  }
  if (cut.writes == cut.after) kill(getpid(), SIGKILL);
  return written;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int descriptor, const void* data, size_t size) {
  static const auto next = Next<decltype(&write)>("write");
  return Counted(descriptor, [&] { return next(descriptor, data, size); });
}

ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset) {
  return Counted(descriptor, [&] { return TheCut().pwrite(descriptor, data, size, offset); });
}

ssize_t pwrite64(int descriptor, const void* data, size_t size, off_t offset) {
  static const auto next = Next<decltype(&pwrite64)>("pwrite64");
  return Counted(descriptor, [&] { return next(descriptor, data, size, offset); });
}

ssize_t writev(int descriptor, const iovec* vectors, int count) {
  static const auto next = Next<decltype(&writev)>("writev");
  return Counted(descriptor, [&] { return next(descriptor, vectors, count); });
}

ssize_t pwritev(int descriptor, const iovec* vectors, int count, off_t offset) {
  static const auto next = Next<decltype(&pwritev)>("pwritev");
  return Counted(descriptor, [&] { return next(descriptor, vectors, count, offset); });
}

ssize_t pwritev2(int descriptor, const iovec* vectors, int count, off_t offset, int flags) {
  static const auto next = Next<decltype(&pwritev2)>("pwritev2");
  return Counted(descriptor, [&] { return next(descriptor, vectors, count, offset, flags); });
}

}  // extern "C"
