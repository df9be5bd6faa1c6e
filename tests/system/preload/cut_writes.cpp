// Loaded into the built program by tests (LD_PRELOAD), it counts the program's writes to one file
// and ends it with SIGKILL right after the n-th of them returns, as a power cut would end it after
// that write had reached the medium; or it fails one write or the syncs of that file, as a medium
// would. Writes to that file are made one at a time, so that the cut falls at the same place in
// every run.
//
//   STELVARIN_CUT_FILE   the file: whatever names the same inode counts
//   STELVARIN_CUT_AFTER  n; without it the writes are only counted
//   STELVARIN_FAIL_WRITE n: the n-th write fails with EIO and moves nothing; the others are made
//   STELVARIN_FAIL_AGAIN set: so does every later write that touches a byte of the n-th, as on a
//                        bad spot of the medium
//   STELVARIN_FAIL_SYNC  set: every fsync and fdatasync of the file fails with EIO
//   STELVARIN_CUT_COUNT  a file that holds the count so far, in decimal
//   STELVARIN_FILE_LIMIT bytes: the host refuses every write to any file past this offset (EFBIG)
//   STELVARIN_WRITE_PAUSE microseconds that each write to the file takes, as a slow medium would
//   STELVARIN_SYNC_PAUSE  microseconds that each fsync and fdatasync of the file takes, as a
//                        medium would that has yet to take in what the host has cached
//   STELVARIN_BAD_READS  begin:end, byte offsets: every read of the file that touches one of
//                        those bytes fails with EIO, as a bad spot of the medium would
//   STELVARIN_ZEROS_AS_HOLES set: a write of nothing but zeros punches a hole where it falls
//                        instead, which reads the same and takes no room: a test that makes the
//                        program write gigabytes of zeros keeps the host's disk free
//   STELVARIN_BYTE_COUNT a file that holds the bytes written so far, in decimal
//   STELVARIN_SIGNAL     n:s: right after the n-th write returns, the program is sent signal s,
//                        as the user's Ctrl-C or a kill would send it there
//   STELVARIN_SIGNAL_AT_SYNC n:s: as the n-th fsync or fdatasync of the file begins, the program is
//                        sent signal s: a stop request while the program waits for the medium
//   STELVARIN_SAY_SYNCS  set: as each fsync or fdatasync of the file begins, the line "sync n" goes
//                        to the standard output, where a test that reads the program's lines
//                        learns that the program waits for the medium
//   STELVARIN_SIGNAL_AT_ACTION n:s: right after the n-th call that sets what signal s does returns,
//                        the program is sent s: a stop request at a known step of the program's
//                        start or end, where no write tells the time
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>
#include <utility>

namespace {

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

struct Cut {
  bool active = false;
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t after = 0;         // 0: never
  uint64_t signal_after = 0;  // 0: never
  int signal = 0;
  uint64_t fail = 0;  // 0: never
  bool fail_again = false;
  off_t failed_begin = 0;  // the bytes of the failed write, once it failed
  off_t failed_end = 0;
  bool fail_sync = false;
  off_t bad_begin = 0;  // the bytes that cannot be read
  off_t bad_end = 0;
  useconds_t pause = 0;
  useconds_t sync_pause = 0;
  uint64_t signal_at_sync = 0;  // 0: never
  int sync_signal = 0;
  bool say_syncs = false;
  std::atomic<uint64_t> syncs = 0;
  bool zeros_as_holes = false;
  int count_file = -1;
  int byte_count_file = -1;
  uint64_t writes = 0;
  uint64_t bytes = 0;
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
    if (const char* signal = std::getenv("STELVARIN_SIGNAL")) {
      char* end = nullptr;
      made->signal_after = std::strtoull(signal, &end, 10);
      if (*end == ':') made->signal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    if (const char* signal = std::getenv("STELVARIN_SIGNAL_AT_SYNC")) {
      char* end = nullptr;
      made->signal_at_sync = std::strtoull(signal, &end, 10);
      if (*end == ':') made->sync_signal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    if (const char* fail = std::getenv("STELVARIN_FAIL_WRITE")) {
      made->fail = std::strtoull(fail, nullptr, 10);
    }
    made->fail_again = std::getenv("STELVARIN_FAIL_AGAIN") != nullptr;
    made->fail_sync = std::getenv("STELVARIN_FAIL_SYNC") != nullptr;
    if (const char* bad = std::getenv("STELVARIN_BAD_READS")) {
      char* end = nullptr;
      made->bad_begin = static_cast<off_t>(std::strtoull(bad, &end, 10));
      if (*end == ':') made->bad_end = static_cast<off_t>(std::strtoull(end + 1, nullptr, 10));
    }
    if (const char* pause = std::getenv("STELVARIN_WRITE_PAUSE")) {
      made->pause = static_cast<useconds_t>(std::strtoul(pause, nullptr, 10));
    }
    if (const char* pause = std::getenv("STELVARIN_SYNC_PAUSE")) {
      made->sync_pause = static_cast<useconds_t>(std::strtoul(pause, nullptr, 10));
    }
    if (const char* count = std::getenv("STELVARIN_CUT_COUNT")) {
      made->count_file = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (const char* count = std::getenv("STELVARIN_BYTE_COUNT")) {
      made->byte_count_file = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    made->zeros_as_holes = std::getenv("STELVARIN_ZEROS_AS_HOLES") != nullptr;
    made->say_syncs = std::getenv("STELVARIN_SAY_SYNCS") != nullptr;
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

// Makes the write of `size` bytes at `offset`, and counts it when it moved something.
template <typename Write>
ssize_t Counted(int descriptor, off_t offset, size_t size, Write write) {
  if (!IsCut(descriptor)) return write();
  Cut& cut = TheCut();
  const std::lock_guard lock(cut.mutex);
  if (cut.failed_end > cut.failed_begin && offset < cut.failed_end &&
      offset + static_cast<off_t>(size) > cut.failed_begin) {
    errno = EIO;
    return -1;
  }
  const bool fails = cut.fail != 0 && cut.writes + 1 == cut.fail;
  const ssize_t written = fails ? 0 : write();
  if (cut.pause != 0) usleep(cut.pause);
  if (!fails && written <= 0) return written;
  ++cut.writes;
  if (!fails) cut.bytes += static_cast<uint64_t>(written);
  for (const auto& [file, value] :
       {std::pair{cut.count_file, cut.writes}, std::pair{cut.byte_count_file, cut.bytes}}) {
    if (file < 0) continue;
    char text[24];
    const int length =
        std::snprintf(text, sizeof text, "%-20llu\n", static_cast<unsigned long long>(value));
    cut.pwrite(file, text, length, 0);
  }
  if (cut.writes == cut.after) kill(getpid(), SIGKILL);
  if (cut.writes == cut.signal_after && cut.signal != 0) kill(getpid(), cut.signal);
  if (!fails) return written;
  if (cut.fail_again) {
    cut.failed_begin = offset;
    cut.failed_end = offset + static_cast<off_t>(size);
  }
  errno = EIO;
  return -1;
}

size_t ByteCount(const iovec* vectors, int count) {
  size_t bytes = 0;
  for (int index = 0; index < count; ++index) bytes += vectors[index].iov_len;
  return bytes;
}

off_t Position(int descriptor) { return lseek(descriptor, 0, SEEK_CUR); }

bool AllZero(const iovec* vectors, int count) {
  for (int index = 0; index < count; ++index) {
    const auto* byte = static_cast<const unsigned char*>(vectors[index].iov_base);
    for (size_t at = 0; at < vectors[index].iov_len; ++at) {
      if (byte[at] != 0) return false;
    }
  }
  return true;
}

// Makes a write of zeros to the watched file as a hole, when the test asks for that and the host
// can punch one: the file then reads as if they had been written. `advance` moves the file's
// position past them, for the writes that go where it stands.
template <typename Write>
ssize_t Zeros(int descriptor, off_t offset, const iovec* vectors, int count, bool advance,
              Write write) {
  const size_t size = ByteCount(vectors, count);
  if (size == 0 || !TheCut().zeros_as_holes || !IsCut(descriptor) || !AllZero(vectors, count)) {
    return write();
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return write();
  const off_t end = offset + static_cast<off_t>(size);
  const off_t inside = std::min(end, status.st_size);
  if (inside > offset && fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset,
                                   inside - offset) != 0) {
    return write();
  }
  if (end > status.st_size && ftruncate(descriptor, end) != 0) return -1;
  if (advance) lseek(descriptor, end, SEEK_SET);
  return static_cast<ssize_t>(size);
}

// Makes the read of `size` bytes at `offset` unless it touches the bad spot.
template <typename Read>
ssize_t Checked(int descriptor, off_t offset, size_t size, Read read) {
  const Cut& cut = TheCut();
  if (cut.bad_end <= cut.bad_begin || !IsCut(descriptor) || offset >= cut.bad_end ||
      offset + static_cast<off_t>(size) <= cut.bad_begin) {
    return read();
  }
  errno = EIO;
  return -1;
}

template <typename Sync>
int Synced(int descriptor, Sync sync) {
  if (!IsCut(descriptor)) return sync();
  Cut& cut = TheCut();
  const uint64_t number = ++cut.syncs;
  if (cut.say_syncs) {
    // One write of the whole line, which the program's own lines, written whole, never split.
    char line[32];
    const int length =
        std::snprintf(line, sizeof line, "sync %llu\n", static_cast<unsigned long long>(number));
    if (length > 0) std::ignore = write(STDOUT_FILENO, line, static_cast<size_t>(length));
  }
  if (number == cut.signal_at_sync && cut.sync_signal != 0) kill(getpid(), cut.sync_signal);
  if (cut.sync_pause != 0) usleep(cut.sync_pause);
  if (!TheCut().fail_sync) return sync();
  errno = EIO;
  return -1;
}

// The host's own limit, for failures that the host makes itself.
[[gnu::constructor]] void LimitFiles() {
  const char* limit = std::getenv("STELVARIN_FILE_LIMIT");
  if (limit == nullptr) return;
  const rlim_t bytes = std::strtoull(limit, nullptr, 10);
  const rlimit limits{bytes, bytes};
  signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limits) != 0) std::abort();
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Also from a signal handler, which may set an action: counts without a lock.
void SignalAtAction(int number) {
  struct At {
    int signal = 0;
    uint64_t change = 0;  // 0: never
    std::atomic<uint64_t> changes = 0;
  };
  static At* const at = [] {
    auto* made = new At;
    if (const char* text = std::getenv("STELVARIN_SIGNAL_AT_ACTION")) {
      char* end = nullptr;
      made->change = std::strtoull(text, &end, 10);
      if (*end == ':') made->signal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    return made;
  }();
  if (number != at->signal || at->change == 0) return;
  if (++at->changes == at->change) kill(getpid(), number);
}

}  // namespace

extern "C" {

ssize_t write(int descriptor, const void* data, size_t size) {
  static const auto next = Next<decltype(&write)>("write");
  const off_t position = Position(descriptor);
  const iovec vector = {const_cast<void*>(data), size};
  return Counted(descriptor, position, size, [&] {
    return Zeros(descriptor, position, &vector, 1, true,
                 [&] { return next(descriptor, data, size); });
  });
}

ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset) {
  const iovec vector = {const_cast<void*>(data), size};
  return Counted(descriptor, offset, size, [&] {
    return Zeros(descriptor, offset, &vector, 1, false,
                 [&] { return TheCut().pwrite(descriptor, data, size, offset); });
  });
}

ssize_t pwrite64(int descriptor, const void* data, size_t size, off_t offset) {
  static const auto next = Next<decltype(&pwrite64)>("pwrite64");
  const iovec vector = {const_cast<void*>(data), size};
  return Counted(descriptor, offset, size, [&] {
    return Zeros(descriptor, offset, &vector, 1, false,
                 [&] { return next(descriptor, data, size, offset); });
  });
}

ssize_t writev(int descriptor, const iovec* vectors, int count) {
  static const auto next = Next<decltype(&writev)>("writev");
  const off_t position = Position(descriptor);
  return Counted(descriptor, position, ByteCount(vectors, count), [&] {
    return Zeros(descriptor, position, vectors, count, true,
                 [&] { return next(descriptor, vectors, count); });
  });
}

ssize_t pwritev(int descriptor, const iovec* vectors, int count, off_t offset) {
  static const auto next = Next<decltype(&pwritev)>("pwritev");
  return Counted(descriptor, offset, ByteCount(vectors, count), [&] {
    return Zeros(descriptor, offset, vectors, count, false,
                 [&] { return next(descriptor, vectors, count, offset); });
  });
}

ssize_t pwritev2(int descriptor, const iovec* vectors, int count, off_t offset, int flags) {
  static const auto next = Next<decltype(&pwritev2)>("pwritev2");
  return Counted(descriptor, offset, ByteCount(vectors, count), [&] {
    return Zeros(descriptor, offset, vectors, count, false,
                 [&] { return next(descriptor, vectors, count, offset, flags); });
  });
}

int sigaction(int number, const struct sigaction* action, struct sigaction* before) {
  static const auto next = Next<decltype(&sigaction)>("sigaction");
  const int result = next(number, action, before);
  if (action != nullptr) SignalAtAction(number);
  return result;
}

ssize_t pread(int descriptor, void* data, size_t size, off_t offset) {
  static const auto next = Next<decltype(&pread)>("pread");
  return Checked(descriptor, offset, size, [&] { return next(descriptor, data, size, offset); });
}

ssize_t pread64(int descriptor, void* data, size_t size, off_t offset) {
  static const auto next = Next<decltype(&pread64)>("pread64");
  return Checked(descriptor, offset, size, [&] { return next(descriptor, data, size, offset); });
}

ssize_t preadv(int descriptor, const iovec* vectors, int count, off_t offset) {
  static const auto next = Next<decltype(&preadv)>("preadv");
  return Checked(descriptor, offset, ByteCount(vectors, count),
                 [&] { return next(descriptor, vectors, count, offset); });
}

int fsync(int descriptor) {
  static const auto next = Next<decltype(&fsync)>("fsync");
  return Synced(descriptor, [&] { return next(descriptor); });
}

int fdatasync(int descriptor) {
  static const auto next = Next<decltype(&fdatasync)>("fdatasync");
  return Synced(descriptor, [&] { return next(descriptor); });
}

}  // extern "C"
