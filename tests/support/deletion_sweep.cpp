/*
 * Deletes files from the same starting image again and again, each time with disk writes failing
 * from a later point, and checks what is left. The sweep restores the image, mounts it, sets the
 * failure, deletes and dismounts, and only then has the image examined. It ends with the first run
 * that reports no failure.
 */
#include "support/deletion_sweep.h"

#include <gtest/gtest.h>

#include "support/directory_access.h"
#include "support/errors.h"

namespace support {

FileTree DeletionSweepTree() {
  FileTree tree;
  for (int i = 0; i < 4; ++i) {
    // The sizes differ, and so do the seeds (0 to 3, 10 to 13 and 20), so that one file's content
    // is not taken for another's.
    tree["keep/k" + std::to_string(i)] = RandomContent(5000 + i * 700, i);
    tree["gone/g" + std::to_string(i)] = RandomContent(6000 + i * 900, 10 + i);
  }
  tree["single"] = RandomContent(40'000, 20);
  return tree;
}

void ExpectKeptFilesWhole(const Path& image, VolumeType type, const FileTree& tree, bool reported) {
  FileTree found;
  ASSERT_NO_THROW(found = ExtractTree(image, type));
  for (const auto& [path, content] : tree) {
    const auto place = found.find(path);
    // A kept file must be there. Another one may be gone, but if it is found its content must
    // match.
    if (path.starts_with("keep/") || place != found.end()) {
      ASSERT_NE(place, found.end()) << path;
      EXPECT_EQ(place->second, content) << path;
    }
  }
  if (!reported) {
    EXPECT_TRUE(VolumeIsClean(image, type));
    EXPECT_EQ(found.size(), 4u);
  }
}

void SweepFailedDeletions(const Path& image, VolumeType type, const MountRoot& mount,
                          const std::function<std::string(const Path&)>& damage, uint64_t stride) {
  const FileTree tree = DeletionSweepTree();
  const Bytes before = ReadFile(image);
  bool reported = true;
  for (uint64_t failing = 1; reported; failing += stride) {
    SCOPED_TRACE(failing);
    WriteFile(image, before);
    {
      FileDisk disk(image);
      MountedRoot mounted = mount(disk);
      ASSERT_TRUE(mounted.root);
      rio_dir& root = *mounted.root;
      // Counted from here, so that writes made while mounting do not shift the point of failure.
      disk.writes = 0;
      disk.fails = [&](Fdisk::IoCode code, auto...) {
        return code == Fdisk::IoCode::kWrite && disk.writes >= failing;
      };
      bool failed = false;
      {
        // The inner scope closes the folder before it is removed.
        const auto gone = root.OpenDirWrite(u"gone");
        ASSERT_TRUE(gone);
        for (const char16_t* name : {u"g0", u"g1", u"g2", u"g3"}) {
          gone->DeleteFile(name);
          failed |= !Succeeded(stream_take_error(*gone));
        }
      }
      root.RemoveDirectory(u"gone");
      failed |= !Succeeded(stream_take_error(root));
      root.DeleteFile(u"single");
      failed |= !Succeeded(stream_take_error(root));
      // Dismount stands first so that it runs even when a deletion has already failed.
      reported = !Succeeded(Dismount(root)) || failed;
      // A failure is reported exactly when the run got as far as the failing write.
      EXPECT_EQ(reported, disk.writes >= failing);
    }
    EXPECT_EQ(damage(image), "");
    ASSERT_NO_FATAL_FAILURE(ExpectKeptFilesWhole(image, type, tree, reported));
  }
}

}  // namespace support
