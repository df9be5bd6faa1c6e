#include "platform/host/host_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/host/descriptor.h"
#include "platform/host/failing_sectors.h"
#include "platform/interrupts.h"

namespace platform::host {
namespace {

// Partition tables and images count sectors in 32 bits.
constexpr uint64_t kSectorLimit = uint64_t{1} << 32;
// The host is asked to start writing after this much, so that the medium works alongside the
// program and little is left for the flush.
constexpr uint64_t kWriteBehindBytes = 32 << 20;
// And after this much, to make what it has taken durable. A host that keeps written data in a cache
// of its own, as a virtual machine's disk does, may otherwise write all of it out at the last flush
// only, which then takes about as long as the writing did.
constexpr uint64_t kSettleBytes = 128 << 20;

// Past this many separate ranges of failed writes, a disk takes no more writes.
constexpr size_t kMostUnwrittenRanges = 4096;

constexpr char kInUse[] = "диск занят: он смонтирован или открыт другой программой";

// Runs a request to the host on a thread of its own: such requests wait whenever the device's
// queue is full, and the thread that writes the disk in order must not wait with them.
class Errand {
 public:
  explicit Errand(std::function<void()> run) : run_(std::move(run)) {}
  Errand(const Errand&) = delete;
  Errand& operator=(const Errand&) = delete;
  // Waits for a request under way, so that the file may be closed afterwards.
  ~Errand() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
  }

  // Requests that come while one is under way are served by one more. False when there is no
  // thread to run it.
  bool Start() {
    if (!thread_.joinable() && !Launch()) return false;
    {
      const std::lock_guard lock(mutex_);
      pending_ = true;
    }
    wanted_.notify_one();
    return true;
  }

 private:
  bool Launch() {
    try {
      thread_ = std::thread(&Errand::Serve, this);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      wanted_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
      lock.unlock();
      run_();
      lock.lock();
    }
  }

  const std::function<void()> run_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

class HostDisk final : public Disk, public ConcurrentReader {
 public:
  // `sparse`: an image file that this program writes, whose holes are worth looking for.
  HostDisk(Descriptor file, uint64_t sector_count, bool sparse,
           std::unique_ptr<FailingSectors> failing)
      : file_(std::move(file)),
        sector_count_(sector_count),
        sparse_(sparse),
        failing_(std::move(failing)),
        write_behind_([this] { StartWriting(); }),
        // A lost write stays in lost_writes_ for the next flush that somebody waits for.
        settling_([this] { (void)Sync(); }) {}

  uint64_t SectorCount() const override { return sector_count_; }

  DiskStatus Read(uint64_t lba, std::span<uint8_t> buffer) override {
    if (failing_ && failing_->Meets(lba, buffer.size() / kDiskSectorSize)) {
      return DiskStatus::kReadFault;
    }
    const uint64_t offset = lba * kDiskSectorSize;
    if (sparse_ && InHole(offset, buffer.size())) {
      std::ranges::fill(buffer, 0);
      return DiskStatus::kOk;
    }
    return file_.ReadAt(offset, buffer) ? DiskStatus::kOk : DiskStatus::kReadFault;
  }

  // Positional reads of the file need no order, and change no state of ours.
  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    const uint64_t sectors = buffer.size() / kDiskSectorSize;
    if (buffer.size() % kDiskSectorSize != 0 || lba > sector_count_ ||
        sectors > sector_count_ - lba) {
      return false;
    }
    if (failing_ && failing_->Meets(lba, sectors)) return false;
    return file_.ReadAt(lba * kDiskSectorSize, buffer);
  }
  const ConcurrentReader* concurrent_reader() const override { return this; }

  // A failed write leaves its sectors unwritten until a later write covers them, as a retry does;
  // while any are left, every flush fails. After a failed sync, nothing that was written since the
  // last good one can be trusted, so every later write and flush fails.
  DiskStatus Write(uint64_t lba, std::span<const uint8_t> data) override {
    if (lost_writes_) return DiskStatus::kWriteFault;
    const uint64_t end = lba + data.size() / kDiskSectorSize;
    if (!file_.WriteAt(lba * kDiskSectorSize, data)) {
      MarkUnwritten(lba, end);
      return DiskStatus::kWriteFault;
    }
    MarkWritten(lba, end);
    unsent_bytes_ += data.size();
    unsettled_bytes_ += data.size();
    if (unsent_bytes_ >= kWriteBehindBytes) {
      unsent_bytes_ = 0;
      // Without a thread of its own the writer sends the hint itself, and settles nothing early.
      if (!write_behind_.Start()) StartWriting();
    }
    if (unsettled_bytes_ >= kSettleBytes) {
      unsettled_bytes_ = 0;
      settling_.Start();
    }
    return DiskStatus::kOk;
  }

  // A flush can take many seconds, during which the other threads must get their turns.
  DiskStatus Flush() override {
    auto synced = std::async(std::launch::async | std::launch::deferred, &HostDisk::Sync, this);
    while (synced.wait_for(kTimerPeriod) == std::future_status::timeout) InterruptPoint();
    return synced.get() ? DiskStatus::kOk : DiskStatus::kWriteFault;
  }

 private:
  // Whether the bytes lie in a hole of a sparse image, which reads as zeros: the host would first
  // make a page of zeros in its cache for each of them, as for the empty inode tables of a volume
  // made on the image. A run of data that the host has told of stays data, as nothing here punches
  // holes; a hole is asked about again, as the file may have been cut since. Only for a disk that
  // is written: the source of a backup is read in its used blocks, where asking would only cost.
  bool InHole(uint64_t offset, uint64_t size) {
    if (offset >= data_begin_ && offset + size <= data_end_) return false;
    const off_t data = lseek(file_.get(), static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) {
      // No data from there on: a hole up to the end of the file, or the end of the file itself.
      struct stat status {};
      return errno == ENXIO && fstat(file_.get(), &status) == 0 &&
             offset + size <= static_cast<uint64_t>(status.st_size);
    }
    if (static_cast<uint64_t>(data) >= offset + size) return true;
    if (static_cast<uint64_t>(data) == offset) {
      const off_t hole = lseek(file_.get(), data, SEEK_HOLE);
      if (hole > data) {
        data_begin_ = offset;
        data_end_ = static_cast<uint64_t>(hole);
      }
    }
    return false;
  }

  void StartWriting() const { sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

  // The host reports a lost write to one caller only, so overlapping flushes share the verdict.
  bool Sync() {
    const std::lock_guard lock(sync_mutex_);
    if (TEMP_FAILURE_RETRY(fdatasync(file_.get())) != 0) lost_writes_ = true;
    const std::lock_guard ranges(unwritten_mutex_);
    return !lost_writes_ && unwritten_.empty();
  }

  void MarkUnwritten(uint64_t begin, uint64_t end) {
    const std::lock_guard lock(unwritten_mutex_);
    MarkWritten(begin, end, lock);
    // Failures this scattered are no longer worth keeping apart: the disk counts as lost.
    if (unwritten_.size() >= kMostUnwrittenRanges) lost_writes_ = true;
    auto next = unwritten_.lower_bound(begin);
    if (next != unwritten_.begin() && std::prev(next)->second == begin) {
      begin = std::prev(next)->first;
      unwritten_.erase(std::prev(next));
    }
    if (next != unwritten_.end() && next->first == end) {
      end = next->second;
      unwritten_.erase(next);
    }
    unwritten_.emplace(begin, end);
  }

  void MarkWritten(uint64_t begin, uint64_t end) {
    const std::lock_guard lock(unwritten_mutex_);
    MarkWritten(begin, end, lock);
  }

  // Takes [begin, end) out of the unwritten ranges, which never touch each other.
  void MarkWritten(uint64_t begin, uint64_t end, const std::lock_guard<std::mutex>& /*held*/) {
    if (unwritten_.empty()) return;
    auto range = unwritten_.upper_bound(begin);
    if (range != unwritten_.begin() && std::prev(range)->second > begin) --range;
    while (range != unwritten_.end() && range->first < end) {
      const auto [first, last] = *range;
      range = unwritten_.erase(range);
      if (first < begin) unwritten_.emplace(first, begin);
      if (last > end) unwritten_.emplace(end, last);
    }
  }

  Descriptor file_;
  uint64_t sector_count_;
  const bool sparse_;
  const std::unique_ptr<FailingSectors> failing_;  // For tests; null for users.
  uint64_t data_begin_ = 0;                        // Bytes of the file that the host gave as data.
  uint64_t data_end_ = 0;
  uint64_t unsent_bytes_ = 0;
  uint64_t unsettled_bytes_ = 0;
  std::mutex sync_mutex_;
  std::atomic<bool> lost_writes_ = false;
  std::mutex unwritten_mutex_;
  std::map<uint64_t, uint64_t> unwritten_;  // The sectors [first, second) whose last write failed.
  // After what they use until they end. A hint's failure is left for the flush to find; a sync
  // made early keeps its verdict for the flushes, as the host reports a lost write to one caller.
  Errand write_behind_;
  Errand settling_;
};

// The host's own texts are in its language, not the user's.
std::string ReasonOf(int error) {
  switch (error) {
    case ENOENT:
      return "такого файла нет";
    case EACCES:
    case EPERM:
      return "нет прав на доступ к нему";
    case EROFS:
      return "он лежит на файловой системе только для чтения";
    case ENOTDIR:
      return "в пути есть файл там, где должна быть папка";
    case ENAMETOOLONG:
      return "слишком длинный путь";
    case ELOOP:
      return "в пути слишком много символических ссылок";
    case ENXIO:
    case ENODEV:
      return "устройство недоступно";
    case EIO:
      return "ошибка ввода-вывода";
    default:
      return "системная ошибка " + std::to_string(error);
  }
}

[[noreturn]] void RefuseWithErrno(const std::string& path) {
  const int error = errno;
  if (error == EBUSY || error == EWOULDBLOCK) throw DiskRefused(path, kInUse);
  throw DiskRefused(path, "не удалось открыть диск: " + ReasonOf(error));
}

uint64_t BlockDeviceBytes(const Descriptor& device, const std::string& path) {
  int sector_size = 0;
  uint64_t bytes = 0;
  if (ioctl(device.get(), BLKSSZGET, &sector_size) != 0 ||
      ioctl(device.get(), BLKGETSIZE64, &bytes) != 0) {
    RefuseWithErrno(path);
  }
  if (sector_size != kDiskSectorSize) {
    throw DiskRefused(path, "размер сектора " + std::to_string(sector_size) +
                                " байт не поддерживается, нужен размер 512 байт");
  }
  return bytes;
}

}  // namespace

std::unique_ptr<Disk> OpenHostDisk(const std::string& path, DiskAccess access,
                                   uint64_t* bytes_left_out) {
  // Looked at before it is opened: opening a pipe would hang, and opening a tape would rewind it.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) RefuseWithErrno(path);
  const bool is_device = S_ISBLK(status.st_mode);
  if (!is_device && !S_ISREG(status.st_mode)) {
    throw DiskRefused(path, "это не файл образа и не блочное устройство");
  }

  const bool writable = access == DiskAccess::kReadWrite;
  const int flags = (writable ? O_RDWR : O_RDONLY) | (is_device ? O_EXCL : 0) | O_CLOEXEC;
  Descriptor file(open(path.c_str(), flags));
  if (!file.valid()) RefuseWithErrno(path);
  if (!is_device && flock(file.get(), (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    RefuseWithErrno(path);
  }

  const uint64_t bytes = is_device ? BlockDeviceBytes(file, path) : status.st_size;
  const uint64_t sector_count = bytes / kDiskSectorSize;
  if (sector_count == 0) throw DiskRefused(path, "на диске нет ни одного сектора");
  if (sector_count >= kSectorLimit) {
    throw DiskRefused(path, "диски объёмом 2 ТиБ и более не поддерживаются");
  }
  if (bytes_left_out != nullptr) *bytes_left_out = bytes % kDiskSectorSize;
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<HostDisk>(std::move(file), sector_count, writable && !is_device,
                                    FailingSectors::ForDisk(path));
}

bool AreSameFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  if (stat(first.c_str(), &one) != 0 || stat(second.c_str(), &other) != 0) return false;
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace platform::host
