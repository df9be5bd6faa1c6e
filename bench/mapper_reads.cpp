// Times reads of striped and RAID-5 volumes, whole and without a member, against one plain disk of
// the same size. The disks are in memory, so the figures show what the device mapper itself costs.
//
// Usage: bench_mapper_reads [passes]. Prints MB/s of processor time, the best of the passes, and
// the ratio to the plain disk for requests of one chunk and of 1 MiB.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "disks/mapper/compound_disk.h"
#include "disks/mapper/md_array.h"

namespace {

constexpr uint64_t kMemberSectors = 64 << 11;  // 64 MiB.
constexpr uint32_t kChunk = 128;

class MemoryDisk final : public Fdisk::SimpleDisk {
 public:
  explicit MemoryDisk(uint64_t sectors)
      : SimpleDisk(512, sectors, {.sector = 63, .head = 254}), bytes_(sectors * 512) {
    for (size_t i = 0; i < bytes_.size(); i += 4096) bytes_[i] = static_cast<uint8_t>(i >> 12);
  }
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first, void* buffer, uint64_t count) override {
    if (code == Fdisk::IoCode::kRead) std::memcpy(buffer, &bytes_[first * 512], count * 512);
    if (code == Fdisk::IoCode::kWrite) std::memcpy(&bytes_[first * 512], buffer, count * 512);
    return {};
  }

 private:
  std::vector<uint8_t> bytes_;
};

// MB of volume data read per second of processor time: the best of `passes` whole reads, the one
// that other work on the machine disturbed least.
double ReadRate(Fdisk::SimpleDisk& disk, uint64_t request, int passes) {
  std::vector<uint8_t> buffer(request * 512);
  const uint64_t sectors = disk.sector_count() / request * request;
  double best = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const std::clock_t start = std::clock();
    for (uint64_t first = 0; first < sectors; first += request) {
      if (disk.IoOp(Fdisk::IoCode::kRead, first, buffer.data(), request)) {
        std::fprintf(stderr, "a read failed at %llu\n", static_cast<unsigned long long>(first));
        std::exit(1);
      }
    }
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    best = std::max(best, double(sectors) * 512 / 1e6 / seconds);
  }
  return best;
}

struct Array {
  std::vector<std::unique_ptr<MemoryDisk>> members;
  std::unique_ptr<Fdisk::CompoundDisk> disk;
};

// An md array of `count` members at the same size as the plain disk's data.
Array MakeArray(uint32_t level, uint32_t count, int absent) {
  Array array;
  Fdisk::DM::MemberDisks disks;
  std::vector<Fdisk::MdMemberRecord> records;
  for (uint32_t role = 0; role < count; ++role) {
    array.members.push_back(std::make_unique<MemoryDisk>(kMemberSectors));
    if (static_cast<int>(role) == absent) continue;
    disks[role] = array.members.back().get();
    records.push_back({.role = static_cast<int32_t>(role),
                       .member_key = role,
                       .size = kMemberSectors,
                       .data_size = kMemberSectors});
  }
  const uint32_t data_members = level == 5 ? count - 1 : count;
  const Fdisk::MdArrayShape shape{
      .raid_disks = count, .level = level, .chunk_size = kChunk, .layout = 2};
  std::shared_ptr<Fdisk::DM::DeviceMapper> mapper = AssembleMdArray(shape, records, disks);
  array.disk = std::make_unique<Fdisk::CompoundDisk>(
      std::move(mapper), kMemberSectors * data_members - 1, 512, ChsAddress{4, 2, 0});
  return array;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::stoi(argv[1]) : 5;
  struct Case {
    const char* name;
    uint32_t level;
    uint32_t members;
    int absent;
  };
  const Case cases[] = {
      {"striped, 3 members", 0, 3, -1},
      {"RAID-5, 3 members", 5, 3, -1},
      {"RAID-5, 4 members", 5, 4, -1},
      {"RAID-5, 3 members, one absent", 5, 3, 1},
      {"RAID-5, 4 members, one absent", 5, 4, 1},
  };
  std::printf("%-32s %12s %8s %12s %8s\n", "volume", "chunk MB/s", "ratio", "1 MiB MB/s",
              "ratio");
  for (const Case& test : cases) {
    Array array = MakeArray(test.level, test.members, test.absent);
    MemoryDisk plain(array.disk->sector_count());
    const double plain_chunk = ReadRate(plain, kChunk, passes);
    const double plain_large = ReadRate(plain, 2048, passes);
    const double chunk = ReadRate(*array.disk, kChunk, passes);
    const double large = ReadRate(*array.disk, 2048, passes);
    std::printf("%-32s %12.0f %8.2f %12.0f %8.2f\n", test.name, chunk, chunk / plain_chunk, large,
                large / plain_large);
  }
  return 0;
}
