// A volume that is told to store itself while its files are still open is whole on the medium, and
// a write that fails on the way is reported to the one who asked.
#include <gmock/gmock.h>

#include "disks/mount/volume_mount_manager.h"
#include "runtime/base/file_request.h"
#include "support/errors.h"
#include "support/machine/test_machine.h"

namespace disks {
namespace {

using platform::memory::Transfers;
using support::Succeeded;
using support::VolumeType;

struct Volume {
  VolumeType type;
  uint8_t partition_type;
};

class Dismount : public testing::TestWithParam<Volume> {
 protected:
  std::unique_ptr<rio_dir> Root() { return mount_manager_root()->OpenDir(u"C:\\"); }

  static ErrorRef Store(rio_dir& root) {
    DismountRequest request;
    root.ClearError();
    root.QueryExtension(request);
    return root.last_error();
  }

  const support::PartitionEntry partition_{2048, 100'000, GetParam().partition_type};
  const support::FileTree tree_{{"old.bin", support::RandomContent(5000, 2)}};
  support::TestMachine machine_;
  support::TestMachine::Device& device_ =
      machine_.AddDisk(64 * kMiB, {{partition_, GetParam().type, tree_}});
};

TEST_P(Dismount, StoresAllThatOpenFilesChanged) {
  machine_.Open();
  const auto root = Root();
  ASSERT_TRUE(root);
  root->CreateDirectory(u"folder");
  support::FileTree expected = tree_;
  std::vector<std::unique_ptr<rio_file>> open;
  for (const char* name : {"folder/a.bin", "b.bin"}) {
    const Bytes content = support::RandomContent(300'000 + open.size() * 7, open.size() + 3);
    const std::u16string path = name[0] == 'f' ? u"folder\\a.bin" : u"b.bin";
    open.push_back(root->CreateFile(path, false, 0644));
    ASSERT_TRUE(open.back());
    ASSERT_EQ(open.back()->Write(content), content.size());
    expected[name] = content;
  }
  ASSERT_TRUE(Succeeded(Store(*root)));
  EXPECT_TRUE(PartitionHolds(machine_.Image(0), partition_, GetParam().type, expected));
}

TEST_P(Dismount, ReportsAWriteThatFailedOnAFullVolume) {
  machine_.Open();
  const auto root = Root();
  ASSERT_TRUE(root);
  const auto file = root->CreateFile(u"big.bin", false, 0644);
  ASSERT_TRUE(file);
  const Bytes piece = support::RandomContent(kMiB, 5);
  uint64_t written = 0;
  while (written < 64 * kMiB) {
    const size_t count = file->Write(piece);
    written += count;
    if (count < piece.size()) break;
  }
  EXPECT_LT(written, 64 * kMiB);
  device_.FailTransfer(Transfers::kWrites, 3);
  EXPECT_FALSE(Succeeded(Store(*root)));
}

INSTANTIATE_TEST_SUITE_P(, Dismount,
                         testing::Values(Volume{VolumeType::kFat32, 0x0C},
                                         Volume{VolumeType::kExt2, 0x83}),
                         [](const auto& info) { return testing::PrintToString(info.param.type); });

}  // namespace
}  // namespace disks
