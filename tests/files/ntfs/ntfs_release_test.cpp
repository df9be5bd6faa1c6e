// Records that a change gives up while another takes some, with power cuts at each write.

#include "files/ntfs/ntfs_cuts.h"

namespace support {
namespace {

constexpr int kLinks = 24;

// In a folder of its own, so that taking it out changes only the folder's record. Two of them
// fill a record.
std::u16string LinkPath(int number) {
  std::u16string name = Wide(std::to_string(number));
  return name + u"\\" + std::u16string(200, u'l');
}

bool Exists(rio_dir& root, int number) {
  const std::unique_ptr<rio_dir> folder = root.OpenDir(Wide(std::to_string(number)));
  const bool found = folder && folder->Find(std::u16string(200, u'l')) != nullptr;
  root.ClearError();
  return found;
}

// A file whose names fill extension records.
Bytes LinkedVolume(const Bytes& content) {
  NtfsVolume volume({}, {}, 8 * kMiB);
  for (int number = 0; number < kLinks; ++number) {
    volume.root->CreateDirectory(Wide(std::to_string(number)));
  }
  PutFile(*volume.root, LinkPath(0), content);
  for (int number = 1; number < kLinks; ++number) {
    volume.root->CreateHardLink(LinkPath(number), LinkPath(0));
  }
  // Records for the new files, which the MFT then need not grow for.
  for (int number = 0; number < 16; ++number)
    PutFile(*volume.root, u"s" + Wide(std::to_string(number)), {});
  for (int number = 0; number < 16; ++number)
    volume.root->DeleteFile(u"s" + Wide(std::to_string(number)));
  EXPECT_TRUE(Succeeded(stream_take_error(*volume.root)));
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  EXPECT_THAT(volume.Describe("0/" + std::string(200, 'l')), testing::HasSubstr("$ATTRIBUTE_LIST"));
  volume.Unmount();
  return ReadFile(volume.image);
}

// Removed names empty extension records of the file, and a new file in the same write-back takes a
// record beside them. Wherever the writes stop, no record in use is offered by the bitmap of the
// MFT, none that the file names is marked free, and the volume takes changes.
TEST(NtfsReleaseCut, AnExtensionRecordGivenUpIsFreeOnlyBehindTheBaseThatNamedIt) {
  const Bytes content = RandomContent(5000, 3);
  const auto change = [&](MemoryDisk& disk) {
    std::ignore = ErrorOf([&] {
      const Mounted mounted(disk);
      for (int number = kLinks - 1; number > 0; --number) {
        mounted.root->DeleteFile(LinkPath(number));
      }
      PutFile(*mounted.root, u"new", content);
    });
  };
  SweepCuts(LinkedVolume(content), change, [&](MemoryDisk& disk) {
    ASSERT_TRUE(IsSound(disk.bytes));
    EXPECT_EQ(OtherReaderReads(disk.bytes, "0/" + std::string(200, 'l')), content);
    Mounted mounted(disk);
    rio_dir& root = *mounted.root;
    for (int number = 0; number < kLinks; ++number) {
      if (number != 0 && !Exists(root, number)) continue;
      Bytes read;
      ASSERT_TRUE(Succeeded(ErrorOf([&] { read = GetFile(root, LinkPath(number)); })));
      EXPECT_EQ(read, content);
    }
    root.ClearError();
    ASSERT_TRUE(Succeeded(ErrorOf([&] { PutFile(root, u"more", content); })));
    for (int number = 0; number < kLinks; ++number) root.DeleteFile(LinkPath(number));
    root.ClearError();
    EXPECT_FALSE(Exists(root, 0));
    EXPECT_TRUE(Succeeded(Dismount(root)));
    EXPECT_TRUE(IsSound(disk.bytes));
  });
}

// On a full volume, links go and come back, which rewrites the file's list in clusters, as the
// names that it gives up shorten it and a new one lengthens it. The change succeeds, and wherever
// its writes stop, both readers read the file through its list under the names that it keeps.
TEST(NtfsListCut, AListInClustersStaysWholeOnAFullVolume) {
  const Bytes content = RandomContent(5000, 4);
  Bytes full;
  {
    MemoryDisk disk(LinkedVolume(content));
    {
      Mounted mounted(disk);
      mounted.root->CreateFile(u"fill", false)->Write(Bytes(mounted.Free(), 0xAA));
      EXPECT_LT(mounted.Free(), 4 * kKiB);
      ASSERT_TRUE(Succeeded(Dismount(*mounted.root)));
    }
    full = disk.bytes;
  }
  std::optional<ErrorRef> uncut;
  const auto change = [&](MemoryDisk& disk) {
    const ErrorRef error = ErrorOf([&] {
      const Mounted mounted(disk);
      for (int number = kLinks - 1; number >= kLinks / 2; --number) {
        mounted.root->DeleteFile(LinkPath(number));
      }
      mounted.root->CreateHardLink(LinkPath(kLinks - 1), LinkPath(0));
      ThrowIfError(stream_take_error(*mounted.root));
      ThrowIfError(Dismount(*mounted.root));
    });
    if (!uncut) uncut = error;
  };
  SweepCuts(full, change, [&](MemoryDisk& disk) {
    ASSERT_TRUE(Succeeded(*uncut));
    ASSERT_TRUE(IsSound(disk.bytes));
    for (const int number : {0, kLinks - 1}) {
      SCOPED_TRACE(number);
      const std::string path = std::to_string(number) + "/" + std::string(200, 'l');
      Mounted mounted(disk);
      if (number != 0 && !Exists(*mounted.root, number)) continue;
      EXPECT_EQ(OtherReaderReads(disk.bytes, path), content);
      Bytes read;
      EXPECT_TRUE(Succeeded(ErrorOf([&] { read = GetFile(*mounted.root, LinkPath(number)); })));
      EXPECT_EQ(read, content);
    }
  });
}

}  // namespace
}  // namespace support
