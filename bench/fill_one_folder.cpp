// Fills the empty ext3 volume of a disk image, whose partition starts at 1 MiB, with COUNT small
// files in one folder, "tree/small00000/f0.txt" and on, of 0 to 200 bytes each, through the
// system's own ext2 driver. `bench/files` makes the source of its one-folder job with it: the file
// system's own tools, which walk the whole folder for each name that they link, would take hours.
//
//   build/release/bin/bench_fill_one_folder IMAGE COUNT
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "files/ext2/ext2_driver.h"
#include "runtime/base/file.h"
#include "support/directory_access.h"
#include "support/main/test_runtime.h"
#include "support/test_disk.h"

namespace {

constexpr uint64_t kPartitionStart = kMiB;
constexpr size_t kLargest = 200;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE COUNT\n", argv[0]);
    return 2;
  }
  const long count = std::atol(argv[2]);
  support::StartTestRuntime();
  support::FileDisk disk(argv[1]);
  const uint64_t first = kPartitionStart / disk.sector_size();
  const auto driver = CreateExt2Driver(disk, first, disk.sector_count() - first);
  if (!driver) {
    std::fprintf(stderr, "no ext3 volume at 1 MiB\n");
    return 1;
  }
  try {
    std::unique_ptr<rio_dir> root = driver->GetRoot();
    root->CreateDirectory(u"tree");
    ThrowIfFailed(*root);
    const auto tree = root->OpenDir(u"tree");
    ThrowIfFailed(*root);
    tree->CreateDirectory(u"small00000");
    ThrowIfFailed(*tree);
    const auto folder = tree->OpenDir(u"small00000");
    ThrowIfFailed(*tree);
    std::mt19937_64 random(2);
    Bytes text(kLargest);
    for (long number = 0; number < count; ++number) {
      for (uint8_t& byte : text) byte = static_cast<uint8_t>('a' + random() % 26);
      const std::string name = "f" + std::to_string(number) + ".txt";
      support::PutFile(*folder, std::u16string(name.begin(), name.end()),
                       ConstByteSpan(text).first(random() % (kLargest + 1)));
    }
    ThrowIfError(support::Dismount(*root));
  } catch (const Common::Error& error) {
    std::fprintf(stderr, "the volume could not be filled: error 0x%x\n", error.Code());
    return 1;
  }
  return 0;
}
