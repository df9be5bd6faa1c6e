// A copy of all the points of a file archive into a new archive, on a disk image: the archive
// "files.svb", with its later volumes, on the FAT32 volume of the image's first partition, which starts at 1 MiB, copied to
// "copy.svb" beside it, at the compression of its points or at another. `bench/files` runs it on
// the archive of 1,000,000 files and takes its time and its peak memory, and then checks the copy.
//
//   build/release/bin/bench_clone_points IMAGE [COMPRESSION]
//
// COMPRESSION is a point record's: the deflate level plus one; without it, that of the newest
// point. Prints the seconds that the copy took, and exits with 1 if it failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>

#include "files/fat/create_fat_driver.h"
#include "imaging/archive/archive.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "support/directory_access.h"
#include "support/main/test_runtime.h"
#include "support/test_disk.h"

namespace {

constexpr uint64_t kPartitionStart = kMiB;

int Fail(const char* what, const ErrorRef& error) {
  std::ostringstream text;
  text << error;
  std::fprintf(stderr, "%s failed: %s\n", what, text.str().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s IMAGE [COMPRESSION]\n", argv[0]);
    return 2;
  }
  support::StartTestRuntime();
  support::FileDisk disk(argv[1]);
  const uint64_t first = kPartitionStart / disk.sector_size();
  const auto driver = CreateFATDriver(disk, first, disk.sector_count() - first);
  if (!driver) return Fail("opening the FAT32 volume", {});
  const std::unique_ptr<rio_dir> root = driver->GetRoot();

  const auto start = std::chrono::steady_clock::now();
  ErrorRef error;
  {
    const auto source = backupmedia::MultiFileArchiveReader::Open(*root, u"files.svb", {}, error);
    if (!source) return Fail("opening files.svb", error);
    const auto essence = Archive::OpenEssence(*source, error);
    if (!essence) return Fail("reading the archive", error);
    const uint32_t count = essence->GetPointCount(error);
    if (error || count == 0) return Fail("counting the points", error);
    Archive::Pit* const newest = essence->GetPoint(count - 1, error);
    if (!newest) return Fail("reading the newest point", error);
    const uint32_t compression =
        argc == 3 ? static_cast<uint32_t>(std::atoi(argv[2])) : newest->record().compression;
    std::vector<uint32_t> indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0u);

    const auto copy = backupmedia::CreateMultiFileArchiveWriter(*root, u"copy.svb", {}, {}, error);
    if (!copy) return Fail("creating copy.svb", error);
    const auto cloner = essence->CreateCloner(*copy, {u"", compression}, indexes, nullptr, error);
    if (!cloner) return Fail("starting the copy", error);
    if (const ErrorRef failed = cloner->Run()) return Fail("the copy", failed);
  }
  if (const ErrorRef failed = support::Dismount(*root)) return Fail("the dismount", failed);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.2f s\n", took.count());
  return 0;
}
