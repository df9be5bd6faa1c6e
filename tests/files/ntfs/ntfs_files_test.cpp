#include <random>
#include <ranges>
#include <regex>
#include <sstream>

#include "files/ntfs/attribute_list.h"
#include "files/ntfs/ntfs_volume.h"
#include "runtime/base/byte_reader.h"
#include "support/deletion_sweep.h"
#include "support/sweep_stride.h"
#include "support/write_cuts.h"

namespace support {
namespace {

using ntfs::AttributeType;
using testing::ElementsAre;
using testing::HasSubstr;

class NtfsClusterSize : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Bytes, NtfsClusterSize, testing::Values("512", "4096", "65536"));

TEST_P(NtfsClusterSize, ReadsWhatTheToolsWroteAndSurvivesRandomChanges) {
  FileTree tree = FlatTree(SeededTree(1, 12));
  NtfsVolume volume(tree, {"-c", GetParam(), "-L", "Backups"}, 96 * kMiB);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_EQ(volume.root->GetVolumeLabel(), u"Backups");
  volume.Mount();
  EXPECT_EQ(volume.disk->writes, 0);

  volume.root->GetSpaceInfo();
  ChangeTreeAtRandom(*volume.root, tree, 7, 500, 200 * kKiB, true);
  volume.ExpectHolds(tree);
  const uint64_t counted_along = volume.root->GetSpaceInfo().free;
  volume.Mount();
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_EQ(volume.root->GetSpaceInfo().free, counted_along);
}

TEST(NtfsFiles, WhatOtherToolsChangedReadsBackExactly) {
  FileTree tree = FlatTree(SeededTree(2, 30));
  NtfsVolume volume(tree, {}, 96 * kMiB);
  const auto name = [](const std::string& path) { return Processor::String::FromUtf8(path); };
  volume.RunTool({"ntfslabel", "-q", volume.image, "Архив 2026"});
  EXPECT_EQ(volume.root->GetVolumeLabel(), u"Архив 2026");
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  const ConstByteSpan more = TextBytes("more");
  Bytes& changed = tree.begin()->second;
  {
    const auto file = volume.root->OpenFileReadWrite(name(tree.begin()->first).View(), false);
    file->SeekEnd(0);
    ASSERT_TRUE(stream_write_exact(*file, more));
  }
  changed.insert(changed.end(), more.begin(), more.end());
  volume.ExpectHolds(tree);

  // The tool moves what lies behind the new end, and leaves the volume to be checked by the system,
  // so it can only be read.
  const auto places = [&] {
    std::vector<uint64_t> offsets;
    for (const auto& [path, content] : tree) {
      const uint32_t record = volume.Record(name(path).View())->number();
      if (content.size() > 1000) offsets.push_back(volume.OffsetIn(record, {AttributeType::kData}));
    }
    return offsets;
  };
  const std::vector<uint64_t> before = places();
  volume.RunTool({"ntfsresize", "-f", "-f", "-s", "40M", volume.image});
  EXPECT_NE(places(), before);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { PutFile(*volume.root, u"new", {}); }), FileError::kReadOnly));
}

TEST_P(NtfsClusterSize, ADeepIndexGrowsAndShrinks) {
  NtfsVolume volume({}, {"-c", GetParam()});
  volume.root->CreateDirectory(u"d");
  const auto folder = volume.root->OpenDir(u"d");
  std::mt19937 random(3);
  std::vector<std::string> names;
  for (int count = 0; count < 1500; ++count) {
    names.push_back(std::to_string(random()) + std::string(random() % 240, 'x'));
    PutFile(*folder, Wide(names.back()), TextBytes(names.back()));
  }
  for (const size_t left : {1500, 700, 30, 0}) {
    for (; names.size() > left; names.pop_back()) {
      folder->DeleteFile(Wide(names.back()));
      ASSERT_TRUE(Succeeded(folder->last_error()));
    }
    volume.ExpectClean();
    std::istringstream listing(OutputOf({"ntfsls", "-f", "-p", "/d", volume.image}));
    std::set<std::string> listed{std::istream_iterator<std::string>(listing), {}};
    listed.erase(".");
    EXPECT_TRUE(listed == std::set(names.begin(), names.end()));
    EXPECT_EQ(ListNames(*folder).size(), left);
    for (size_t index = 0; index < left; index += 100) {
      EXPECT_EQ(BytesAsText(volume.Cat("d/" + names[index])), names[index]);
    }
  }
  volume.root->RemoveDirectory(u"d");
  volume.ExpectHolds({});
}

// Files with several names in three folders: every name shows the same contents, size and count.
TEST_P(NtfsClusterSize, LinkedFilesSurviveRandomChanges) {
  NtfsVolume volume({}, {"-c", GetParam()}, 64 * kMiB);
  std::map<std::string, std::shared_ptr<Bytes>> files;
  const std::string folders[] = {"", "d1/", "d2/"};
  volume.root->CreateDirectory(u"d1");
  volume.root->CreateDirectory(u"d2");
  std::mt19937_64 random(5);
  const auto below = [&](size_t limit) { return random() % limit; };
  const auto content = [&] {
    return RandomContent(below(below(4) == 0 ? 200'000 : 3000), random());
  };
  int serial = 0;
  const auto new_path = [&] {
    return folders[below(3)] + std::to_string(++serial) +
           std::string(below(4) ? below(20) : 200, 'n');
  };
  for (int step = 0; step < 1200; ++step) {
    SCOPED_TRACE(step);
    const size_t action = files.empty() ? 0 : below(6);
    const std::string path = new_path();
    const std::string old =
        files.empty() ? "" : std::next(files.begin(), below(files.size()))->first;
    if (action == 0) {
      files[path] = std::make_shared<Bytes>(content());
      PutFile(*volume.root, Wide(path), *files[path]);
    } else if (action == 1) {
      volume.root->CreateHardLink(Wide(path), Wide(old));
      files[path] = files[old];
    } else if (action == 2) {
      volume.root->DeleteFile(Wide(old));
      files.erase(old);
    } else if (action == 3) {
      volume.root->MoveDirectory(Wide(old), Wide(path));
      files[path] = std::move(files.extract(old).mapped());
    } else {
      Bytes& data = *files[old];
      const auto file = volume.root->OpenFileReadWrite(Wide(old), false);
      const size_t position = below(data.size() + 5000);
      const Bytes piece = content();
      file->SeekSet(position);
      ASSERT_TRUE(stream_write_exact(*file, piece));
      data.resize(std::max(data.size(), position + piece.size()));
      std::ranges::copy(piece, data.begin() + position);
      if (action == 5) {
        file->SetSize(position);
        data.resize(position);
      }
      ASSERT_TRUE(file->ok());
    }
    ASSERT_TRUE(Succeeded(stream_take_error(*volume.root)));
  }

  FileTree tree;
  for (const auto& [path, data] : files) tree[path] = *data;
  volume.ExpectHolds(tree);
  volume.Mount();
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  for (const auto& [path, data] : files) {
    const size_t slash = path.find('/');
    const auto folder =
        slash == path.npos ? nullptr : volume.root->OpenDir(Wide(path.substr(0, slash)));
    const auto entry = (folder ? *folder : *volume.root).Find(Wide(path.substr(slash + 1)));
    ASSERT_TRUE(entry) << path;
    EXPECT_EQ(entry->GetLinkCount(), std::ranges::count(files | std::views::values, data)) << path;
    EXPECT_EQ(entry->GetSize(), data->size()) << path;
  }
}

// Writes "a" and "b" in turn, so that neither has two clusters of 512 bytes in a row.
void WriteInterleaved(rio_dir& root, ConstByteSpan first, ConstByteSpan second) {
  const auto a = root.CreateFile(u"a", false);
  const auto b = root.CreateFile(u"b", false);
  for (size_t offset = 0; offset < first.size(); offset += 512) {
    ASSERT_TRUE(stream_write_exact(*a, first.subspan(offset, 512)));
    ASSERT_TRUE(stream_write_exact(*b, second.subspan(offset, 512)));
  }
}

TEST(NtfsFiles, FragmentedFilesAndTheMftSpreadOverExtensionRecords) {
  NtfsVolume volume({}, {"-c", "512"}, 12 * kMiB);
  const size_t size = RoundDown(volume.root->GetSpaceInfo().free / 2 - 100 * kKiB, 512);
  FileTree tree{{"a", RandomContent(size, 1)}, {"b", RandomContent(size, 2)}};
  WriteInterleaved(*volume.root, tree["a"], tree["b"]);
  volume.ExpectHolds(tree);
  EXPECT_THAT(volume.Describe("a"), HasSubstr("$ATTRIBUTE_LIST"));

  // What is free now is single clusters, and the MFT has to grow into them.
  volume.Mount();
  volume.root->DeleteFile(u"b");
  tree.erase("b");
  for (int number = 0; number < 1200; ++number) {
    PutFile(*volume.root, Wide(std::to_string(number)), TextBytes("small"));
  }
  volume.ExpectClean();
  EXPECT_THAT(volume.Describe("$MFT"), HasSubstr("$ATTRIBUTE_LIST"));
  EXPECT_EQ(BytesAsText(volume.Cat("1199")), "small");

  volume.Mount();
  EXPECT_EQ(GetTree(*volume.root).size(), 1201);
  volume.root->OpenFileReadWrite(u"a", false)->SetSize(size / 3 + 1);
  tree["a"].resize(size / 3 + 1);
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("a") == tree["a"]);
}

// Where free space lies in single clusters, a file that grows by all the room told takes so many
// runs that the list of its attributes, which lies in clusters, must move into others: the write
// takes all of it but the few clusters that the list needs, where it took nothing.
TEST(NtfsFiles, AFileGrownByAllTheRoomToldLeavesRoomForItsList) {
  NtfsVolume volume({}, {"-c", "512"}, 12 * kMiB);
  const size_t size = RoundDown(volume.root->GetSpaceInfo().free / 2 - 100 * kKiB, 512);
  Bytes content = RandomContent(size, 1);
  WriteInterleaved(*volume.root, content, RandomContent(size, 2));
  volume.root->DeleteFile(u"b");
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Mount();
  const uint64_t told = volume.root->GetSpaceInfo().free;
  const Bytes more = RandomContent(told, 3);
  size_t written = 0;
  {
    const auto file = volume.root->OpenFileReadWrite(u"a", false);
    file->SeekSet(size);
    written = file->Write(more);
    EXPECT_TRUE(Succeeded(stream_take_error(*file)));
  }
  EXPECT_GE(written, told - 16 * kKiB);
  EXPECT_LE(volume.root->GetSpaceInfo().free, told - written);
  content.insert(content.end(), more.begin(), more.begin() + static_cast<ptrdiff_t>(written));
  volume.ExpectClean();
  EXPECT_THAT(volume.Describe("a"), HasSubstr("$ATTRIBUTE_LIST"));
  EXPECT_TRUE(volume.Cat("a") == content);
}

// Where every other cluster is free, each growth of the MFT takes many runs, and time and again a
// record of its own for them: the MFT grows until the volume is full, and then refuses.
TEST(NtfsFiles, TheMftGrowsIntoScatteredSpaceUntilTheVolumeIsFull) {
  NtfsVolume volume({}, {"-c", "512"}, 32 * kMiB);
  const size_t size = RoundDown(volume.root->GetSpaceInfo().free / 2 - 200 * kKiB, 512);
  const Bytes kept = RandomContent(size, 1);
  WriteInterleaved(*volume.root, kept, RandomContent(size, 2));
  volume.root->DeleteFile(u"b");
  volume.root->CreateDirectory(u"d");
  std::set<std::string> names;
  {
    const auto folder = volume.root->OpenDir(u"d");
    while (folder->CreateFile(Wide(std::to_string(names.size())), false)) {
      names.insert(std::to_string(names.size()));
    }
    EXPECT_TRUE(folder->failed_with(FileError::kDiskFull));
  }
  // Where the folder's index had no room for another block, the root's may still take a name.
  for (int number = 0; volume.root->CreateFile(Wide("r" + std::to_string(number)), false);) {
    ++number;
  }
  EXPECT_TRUE(volume.root->failed_with(FileError::kDiskFull));
  EXPECT_LT(volume.root->GetSpaceInfo().free, 4 * kKiB);
  EXPECT_GT(volume.driver->mft().record()->EntriesOf({AttributeType::kData}).size(), 50);
  volume.ExpectClean();
  const uint64_t full = FileChecksum(volume.image);
  volume.Mount();
  EXPECT_FALSE(volume.root->CreateFile(u"more", false));
  EXPECT_TRUE(volume.root->failed_with(FileError::kDiskFull));
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), full);

  std::istringstream listing(OutputOf({"ntfsls", "-f", "-F", "-p", "/d", volume.image}));
  std::set<std::string> listed;
  for (std::string name; std::getline(listing, name);) {
    if (name != "./") listed.insert(name);
  }
  EXPECT_EQ(listed, names);
  EXPECT_TRUE(volume.Cat("a") == kept);
}

TEST(NtfsFiles, AFullVolumeGivesAShortWriteAndStaysSound) {
  NtfsVolume volume({}, {}, 4 * kMiB);
  PutFile(*volume.root, u"small", TextBytes("kept"));
  const uint64_t free = volume.root->GetSpaceInfo().free;
  EXPECT_EQ(volume.FillUp(u"big"), free);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { PutFile(*volume.root, u"other", Bytes(5000)); }),
                         FileError::kDiskFull));
  {
    const auto file = volume.root->OpenFileReadWrite(u"small", false);
    file->SetSize(5000);
    EXPECT_TRUE(file->failed_with(FileError::kDiskFull));
  }
  size_t made = 0;
  while (volume.root->CreateFile(Wide(std::to_string(made) + std::string(100, 'n')), false)) ++made;
  EXPECT_TRUE(volume.root->failed_with(FileError::kDiskFull));
  EXPECT_EQ(ListNames(*volume.root).size(), 3 + made);
  volume.ExpectClean();

  // Gaps read as zeros, not as what the deleted file left.
  volume.root->DeleteFile(u"big");
  EXPECT_EQ(volume.root->GetSpaceInfo().free, free);
  {
    const auto file = volume.root->OpenFileReadWrite(u"small", false);
    file->SeekSet(100'000);
    stream_write_exact(*file, TextBytes("!"));
    file->SetSize(200'000);
  }
  Bytes expected{'k', 'e', 'p', 't'};
  expected.resize(200'000);
  expected[100'000] = '!';
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("small") == expected);
}

// The MFT takes clusters ahead as it grows, but only a small share of what is free: on a nearly
// full volume a file that the room told of fits, also when its record makes the MFT grow.
TEST_P(NtfsClusterSize, AFileThatTheMftGrowsForTakesTheRoomTold) {
  constexpr size_t kSize = 3 * kMiB / 2;
  NtfsVolume volume({}, {"-c", GetParam()}, 16 * kMiB);
  PutFile(*volume.root, u"room", Bytes(kSize + 64 * kKiB, 1));
  PutFile(*volume.root, u"filler", {});
  // An eighth of the MFT is more than the room spares, and the MFT is used up to its end.
  const auto mft = [&] {
    return ntfs::Attribute::Require(*volume.driver->mft().record(), {AttributeType::kData});
  };
  volume.root->CreateDirectory(u"d");
  const auto folder = volume.root->OpenDir(u"d");
  for (int number = 0; number < 700 || mft().GetDataSize() < mft().GetAllocatedSize(); ++number) {
    PutFile(*folder, Wide(std::to_string(number)), {});
  }
  volume.root->OpenFileReadWrite(u"filler", false)->Write(Bytes(16 * kMiB));
  volume.ExpectClean();
  volume.Mount();
  volume.root->OpenFileReadWrite(u"room", false)->SetSize(0);
  const uint64_t told = volume.root->GetSpaceInfo().free;
  EXPECT_GE(told, kSize + 64 * kKiB);
  const uint64_t mft_size = mft().GetAllocatedSize();

  const Bytes content = RandomContent(kSize, 2);
  EXPECT_EQ(volume.root->CreateFile(u"file", false)->Write(content), kSize);
  ASSERT_GT(mft().GetAllocatedSize(), mft_size);
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("file") == content);
  // The room that deletions keep is free to the checker, but not told.
  const uint64_t kept = volume.driver->RoomKeptForRemovals();
  EXPECT_EQ(volume.root->GetSpaceInfo().free + kept, NtfsFreeBytes(volume.image));
  EXPECT_LE(told + kept - NtfsFreeBytes(volume.image) - kSize, 64 * kKiB);
}

// "file" on the lowest free clusters, and room for as much only above it.
void PutFileBelowTheOnlyRoom(NtfsVolume& volume, const Bytes& content) {
  PutFile(*volume.root, u"file", content);
  PutFile(*volume.root, u"room", Bytes(content.size()));
  volume.FillUp(u"filler");
  volume.root->DeleteFile(u"room");
  volume.ExpectClean();
  volume.Mount();
}

// Clusters that a file gave up take no new data before a flush has stored the records that no
// longer name them: a failed write-back may put back the old record, which must find its old
// contents there. Where nothing else is free, a flush frees them at once.
TEST(NtfsFiles, FreedClustersTakeNewDataOnlyAfterAFlush) {
  const Bytes old = RandomContent(64 * kKiB, 1);
  NtfsVolume volume({}, {}, 4 * kMiB);
  PutFileBelowTheOnlyRoom(volume, old);
  const auto data_at = [&](uint64_t offset) {
    return volume.OffsetIn(volume.Record(u"file")->number(), {AttributeType::kData}, offset);
  };
  const uint64_t old_first = data_at(0);
  const uint64_t old_end = data_at(old.size() - 1) + 1;
  ASSERT_EQ(old_end - old_first, old.size());
  const auto replace = [&](const Bytes& content) {
    const auto file = volume.root->CreateFile(u"file", false);
    ASSERT_TRUE(file && stream_write_exact(*file, content));
  };

  const Bytes replaced = RandomContent(old.size(), 2);
  replace(replaced);
  for (const uint64_t offset : {uint64_t{0}, replaced.size() - 1}) {
    EXPECT_FALSE(data_at(offset) >= old_first && data_at(offset) < old_end) << offset;
  }
  // They count as free all the same.
  EXPECT_GE(volume.root->GetSpaceInfo().free, old.size());
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("file") == replaced);

  volume.Mount();
  volume.FillUp(u"filler");
  const Bytes last = RandomContent(old.size(), 3);
  replace(last);
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("file") == last);
}

// The records read before the mount's first change stay in memory, and that change lets them go:
// a file that was read and is then deleted is gone as its last user lets go, its clusters free.
TEST(NtfsFiles, AFileReadBeforeTheFirstChangeIsDeletedAtOnce) {
  const FileTree kept{{"other", Bytes(100, 7)}};
  FileTree tree = kept;
  tree["file"] = RandomContent(256 * kKiB, 1);
  NtfsVolume volume(tree);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  const uint64_t free = volume.root->GetSpaceInfo().free;
  volume.root->DeleteFile(u"file");
  ASSERT_TRUE(Succeeded(volume.root->last_error()));
  EXPECT_GT(volume.root->GetSpaceInfo().free, free + 128 * kKiB);
  volume.ExpectHolds(kept);
}

// A backup's walk ahead reads each record, and the backup's own walk takes it again without a read.
TEST(NtfsFiles, ARecordReadOnceIsKeptForTheNextWalk) {
  FileTree tree;
  for (int number = 0; number < 100; ++number) tree["f" + std::to_string(number)] = {1};
  NtfsVolume volume(tree);
  std::vector<uint32_t> records;
  for (const auto& [path, content] : tree) {
    records.push_back(volume.Record(Processor::String::FromUtf8(path).View())->number());
  }
  volume.Unmount();
  MemoryDisk disk(ReadFile(volume.image));
  size_t reads = 0;
  disk.fails = [&](Fdisk::IoCode code, uint64_t /*first*/, uint64_t /*count*/) {
    reads += code == Fdisk::IoCode::kRead;
    return false;
  };
  const auto driver =
      std::static_pointer_cast<ntfs::NTFSDriver>(create_ntfs_driver(disk, 0, disk.sector_count()));
  const auto walk = [&] {
    const size_t before = reads;
    for (const uint32_t record : records) {
      EXPECT_EQ(driver->records().OpenRecord(record)->number(), record);
    }
    return reads - before;
  };
  EXPECT_GT(walk(), 0U);
  EXPECT_EQ(walk(), 0U);
}

// Where only the clusters that wait for a flush are free, a flush that fails is the cause of the
// failed write: the volume is not full.
TEST(NtfsFiles, AFlushThatFailsForFreedClustersFailsTheWriteWithItsError) {
  const Bytes old = RandomContent(64 * kKiB, 1);
  NtfsVolume volume({}, {}, 4 * kMiB);
  PutFileBelowTheOnlyRoom(volume, old);
  volume.FillUp(u"more");
  const auto file = volume.root->CreateFile(u"file", false);
  ASSERT_TRUE(file);
  volume.disk->fails = [](Fdisk::IoCode code, uint64_t, uint64_t) {
    return code == Fdisk::IoCode::kWrite;
  };
  EXPECT_EQ(file->Write(RandomContent(old.size(), 2)), 0);
  EXPECT_TRUE(FailedWith(file->last_error(), FileError::kWrite));
  EXPECT_FALSE(file->failed_with(FileError::kDiskFull));
  volume.disk->fails = nullptr;
  volume.Unmount();
  EXPECT_TRUE(VolumeIsClean(volume.image, VolumeType::kNtfs));
  EXPECT_TRUE(volume.Cat("file") == old);
}

// A change that needs the clusters that wait for a flush makes that flush before it takes any, so
// that the flush stores nothing of the change: when nothing is stored after it, the volume is as
// the flush left it, with no cluster taken that nothing names.
TEST(NtfsFiles, AChangeThatNeedsFreedClustersFlushesBeforeItBegins) {
  NtfsVolume volume({}, {"-c", "4096"}, 4 * kMiB);
  PutFile(*volume.root, u"old", RandomContent(64 * kKiB, 1));
  PutFile(*volume.root, u"gap", Bytes(8 * kKiB, 2));
  volume.FillUp(u"filler");
  volume.root->DeleteFile(u"gap");
  volume.ExpectClean();
  volume.Mount();
  PutFile(*volume.root, u"new", {});
  volume.root->OpenFileReadWrite(u"old", false)->SetSize(0);

  bool flushed = false;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
    flushed |= code == Fdisk::IoCode::kFlush;
    return flushed && code == Fdisk::IoCode::kWrite;
  };
  {
    const auto file = volume.root->OpenFileReadWrite(u"new", false);
    file->Write(RandomContent(48 * kKiB, 3));
    file->Flush();
    EXPECT_TRUE(file->failed());
  }
  EXPECT_TRUE(flushed);
  volume.Unmount();
  volume.disk->fails = nullptr;
  EXPECT_TRUE(VolumeIsClean(volume.image, VolumeType::kNtfs));
  volume.Mount();
  EXPECT_TRUE(GetFile(*volume.root, u"old").empty());
  EXPECT_TRUE(GetFile(*volume.root, u"new").empty());
}

// A new file whose record makes the MFT grow where only such clusters are free: the flush comes
// before its record is taken, and the file is made.
TEST(NtfsFiles, ANewFileForWhichTheMftGrowsIntoFreedClustersIsMade) {
  NtfsVolume volume({}, {"-c", "4096"}, 4 * kMiB);
  PutFile(*volume.root, u"old", RandomContent(64 * kKiB, 1));
  const auto mft = [&] {
    return ntfs::Attribute::Require(*volume.driver->mft().record(), {AttributeType::kData});
  };
  for (int number = 0; mft().GetDataSize() < mft().GetAllocatedSize(); ++number) {
    PutFile(*volume.root, Wide(std::to_string(number)), {});
  }
  volume.FillUp(u"filler");
  volume.ExpectClean();
  volume.Mount();
  volume.root->OpenFileReadWrite(u"old", false)->SetSize(0);
  const uint64_t mft_size = mft().GetAllocatedSize();
  // Without a flush between them, which would settle the cache.
  int made = 0;
  while (made < 8 && mft().GetAllocatedSize() == mft_size) {
    ASSERT_TRUE(volume.root->CreateFile(Wide("new" + std::to_string(made++)), false));
  }
  EXPECT_GT(mft().GetAllocatedSize(), mft_size);
  volume.ExpectClean();
  EXPECT_THAT(ListNames(*volume.root), testing::Contains(Wide("new" + std::to_string(made - 1))));
}

// A file being written, whose new size waits in memory, while new files' records make the MFT grow
// into freed clusters: the flush for them stores the file's data and then its size with the bitmap
// that gives it its clusters. So wherever the writes stop once a flush has ended, no cluster of the
// file is taken with no record that names it, which a failed write-back would also put back.
TEST(NtfsFiles, AFlushForFreedClustersStoresTheSizesThatWait) {
  NtfsVolume volume({}, {"-c", "4096"}, 4 * kMiB);
  PutFile(*volume.root, u"old", RandomContent(64 * kKiB, 1));
  const auto mft = [](ntfs::NTFSDriver& driver) {
    return ntfs::Attribute::Require(*driver.mft().record(), {AttributeType::kData});
  };
  for (int number = 0; mft(*volume.driver).GetDataSize() < mft(*volume.driver).GetAllocatedSize();
       ++number) {
    PutFile(*volume.root, Wide(std::to_string(number)), {});
  }
  // Room for the file being written and the record of a new file, but not for the growth.
  PutFile(*volume.root, u"gap", Bytes(12 * kKiB, 2));
  volume.FillUp(u"filler");
  volume.root->DeleteFile(u"gap");
  volume.ExpectClean();
  volume.Unmount();
  const Bytes pristine = ReadFile(volume.image);
  const Bytes written = RandomContent(8 * kKiB, 3);

  const auto change = [&](MemoryDisk& disk) {
    const auto driver = std::static_pointer_cast<ntfs::NTFSDriver>(
        create_ntfs_driver(disk, 0, disk.sector_count()));
    const auto root = driver->GetRoot();
    static_cast<void>(ErrorOf([&] {
      if (const auto old = root->OpenFileReadWrite(u"old", false)) old->SetSize(0);
      const auto file = root->CreateFile(u"written", false);
      if (!file) return;
      stream_write_exact(*file, written);
      const uint64_t mft_size = mft(*driver).GetAllocatedSize();
      for (int made = 0; made < 8 && mft(*driver).GetAllocatedSize() == mft_size; ++made) {
        root->CreateFile(Wide("new" + std::to_string(made)), false);
      }
    }));
  };
  uint64_t flushes = 0;
  {
    MemoryDisk disk(pristine);
    disk.fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
      flushes += code == Fdisk::IoCode::kFlush;
      return false;
    };
    change(disk);
    disk.fails = nullptr;
    WriteFile(volume.image, disk.bytes);
  }
  ASSERT_EQ(volume.Cat("written"), written);
  volume.Mount();
  const ntfs::ClusterRuns runs = volume.Record(u"written")->AllRuns();
  volume.Unmount();
  ASSERT_FALSE(runs.empty());
  const auto taken = [&](uint64_t cluster) {
    return std::ranges::any_of(runs, [&](const ntfs::ClusterRun& run) {
      return run.lcn <= cluster && cluster < run.lcn + run.length;
    });
  };
  const std::regex extra(R"(Cluster accounting failed at (\d+) \(0x[0-9a-f]+\): extra cluster)");
  for (uint64_t cut = 1; cut <= flushes; ++cut) {
    SCOPED_TRACE("writes stop after flush " + std::to_string(cut));
    MemoryDisk disk(pristine);
    uint64_t flushed = 0;
    disk.fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
      flushed += code == Fdisk::IoCode::kFlush;
      return flushed >= cut && code == Fdisk::IoCode::kWrite;
    };
    change(disk);
    disk.fails = nullptr;
    WriteFile(volume.image, disk.bytes);
    EXPECT_TRUE(NtfsIsSoundAfterCut(volume.image));
    const std::string report = RunCommand({"ntfsresize", "--info", "--force", "--no-progress-bar",
                                           "--verbose", volume.image})
                                   .out;
    for (std::sregex_iterator found(report.begin(), report.end(), extra), end; found != end;
         ++found) {
      const uint64_t cluster = std::stoull((*found)[1]);
      EXPECT_FALSE(taken(cluster)) << cluster << " is taken by nobody";
    }
  }
}

// A write that passes the cache by goes to clusters that the file's record on the medium does not
// name: when the record cannot be written, the file stays as it was.
TEST(NtfsFiles, AReplacedFileWhoseRecordCannotBeWrittenKeepsItsContents) {
  const Bytes old = RandomContent(2 * kMiB, 1);
  NtfsVolume volume({}, {}, 8 * kMiB);
  PutFileBelowTheOnlyRoom(volume, old);
  const uint64_t record_sector = volume.OffsetOfRecord(volume.Record(u"file")->number()) / 512;
  {
    const auto file = volume.root->CreateFile(u"file", false);
    ASSERT_TRUE(file && stream_write_exact(*file, RandomContent(old.size(), 2)));
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kWrite && first <= record_sector &&
             record_sector < first + count;
    };
  }
  EXPECT_FALSE(Succeeded(Dismount(*volume.root)));
  volume.disk->fails = nullptr;
  volume.Unmount();
  EXPECT_TRUE(volume.Cat("file") == old);
}

// The tool reserves clusters behind the initialized size, and they still hold what a deleted file
// left there.
TEST(NtfsFiles, ClustersBeyondTheInitializedSizeReadAndGrowAsZeros) {
  const Bytes start = RandomContent(5000, 1);
  NtfsVolume volume;
  volume.FillUp(u"old");
  volume.root->DeleteFile(u"old");
  PutFile(*volume.root, u"file", start);
  volume.RunTool({"ntfsfallocate", "-l", "1000000", volume.image, "/file"});
  volume.RunTool({"ntfsfallocate", "-n", "-o", "1000000", "-l", "500000", volume.image, "/file"});
  ASSERT_THAT(volume.Describe("file"), HasSubstr("Initialized size:\t 5000 "));
  const uint32_t record = volume.Record(u"file")->number();
  ASSERT_THAT(
      ReadFileRange(volume.image, volume.OffsetIn(record, {AttributeType::kData}, 200'000), 2),
      ElementsAre(0xAA, 0xAA));

  Bytes expected = start;
  expected.resize(1'000'000);
  EXPECT_TRUE(GetFile(*volume.root, u"file") == expected);
  const auto write = [&](uint64_t position, size_t size) {
    const Bytes data = RandomContent(size, position);
    const auto file = volume.root->OpenFileReadWrite(u"file", false);
    file->SeekSet(position);
    ASSERT_TRUE(stream_write_exact(*file, data));
    expected.resize(std::max(expected.size(), position + size));
    std::ranges::copy(data, expected.begin() + position);
  };
  write(400'000, 10);
  write(1'200'000, 3000);
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("file") == expected);

  volume.Mount();
  volume.root->OpenFileReadWrite(u"file", false)->SetSize(300'000);
  expected.resize(300'000);
  write(350'000, 20);
  volume.ExpectClean();
  EXPECT_TRUE(volume.Cat("file") == expected);
}

TEST(NtfsFiles, LargeWritesGoStraightToTheDevice) {
  NtfsVolume volume({}, {}, 128 * kMiB);
  const auto file = volume.root->CreateFile(u"archive", false);
  const Bytes piece(kMiB + 123, 7);
  const uint64_t reads_before = volume.disk->reads;
  for (int count = 0; count < 64; ++count) stream_write_exact(*file, piece);
  file->Flush();
  EXPECT_TRUE(Succeeded(file->last_error()));
  EXPECT_LT(volume.disk->writes, 64 * 2 + 20);
  EXPECT_LT(volume.disk->reads - reads_before, 10);
}

// Large writes reach the device in transfers of 32 KiB from the start of a file on: each transfer
// of a large file lies in one step of the device's grid of 32 KiB, wherever the volume starts, also
// where two files grow by turns; and the clusters passed over go to the next small file. By cluster
// size and the sectors before the volume.
class NtfsGrid : public testing::TestWithParam<std::tuple<const char*, uint64_t>> {};
INSTANTIATE_TEST_SUITE_P(Placement, NtfsGrid,
                         testing::Combine(testing::Values("512", "4096"), testing::Values(0, 40)));

TEST_P(NtfsGrid, EachTransferOfALargeFileLiesInOneStepOfTheDevice) {
  const auto [cluster_size, before] = GetParam();
  constexpr uint64_t kStep = ntfs::NTFSDriver::kGridBytes;
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  const Path disk_image = scratch / "disk.img";
  MakeVolume(image, VolumeType::kNtfs, 24 * kMiB, {}, {"-c", cluster_size});
  Bytes bytes(before * 512);
  const Bytes volume = ReadFile(image);
  bytes.insert(bytes.end(), volume.begin(), volume.end());
  WriteFile(disk_image, bytes);
  FileTree tree{{"small", RandomContent(5000, 1)},
                {"a", RandomContent(12 * kStep, 2)},
                {"b", RandomContent(12 * kStep + 700, 3)},
                {"next", RandomContent(1500, 4)}};
  {
    FileDisk disk(disk_image);
    const auto driver = std::static_pointer_cast<ntfs::NTFSDriver>(
        create_ntfs_driver(disk, before, disk.sector_count() - before));
    const auto root = driver->GetRoot();
    PutFile(*root, u"small", tree["small"]);
    {
      const auto a = root->CreateFile(u"a", false);
      const auto b = root->CreateFile(u"b", false);
      for (size_t offset = 0; offset < tree["b"].size(); offset += kStep) {
        if (offset < tree["a"].size()) {
          ASSERT_TRUE(stream_write_exact(*a, ConstByteSpan(tree["a"]).subspan(offset, kStep)));
        }
        ASSERT_TRUE(stream_write_exact(
            *b,
            ConstByteSpan(tree["b"]).subspan(offset, std::min(kStep, tree["b"].size() - offset))));
      }
    }
    PutFile(*root, u"next", tree["next"]);
    // Where a byte of a file lies on the device.
    const auto device_offset = [&](std::u16string_view name, uint64_t offset) {
      const auto entry = driver->GetDirectory(ntfs::kRootRecord)->names().Find(name);
      const ntfs::RecordPtr file = driver->records().OpenRecord(entry.value().file);
      const uint64_t sector =
          ntfs::Attribute::Require(*file, {AttributeType::kData}).SectorOf(offset);
      return (before + sector) * 512 + offset % 512;
    };
    for (const std::u16string_view name : {u"a", u"b"}) {
      for (uint64_t offset = 0; offset + kStep <= 12 * kStep; offset += kStep) {
        const uint64_t first = device_offset(name, offset);
        EXPECT_EQ(first % kStep, 0u) << offset;
        EXPECT_EQ(device_offset(name, offset + kStep - 1), first + kStep - 1) << offset;
      }
    }
    EXPECT_LT(device_offset(u"next", 0), device_offset(u"a", 0));
    EXPECT_TRUE(Succeeded(Dismount(*root)));
  }
  WriteFile(image, ConstByteSpan(ReadFile(disk_image)).subspan(before * 512));
  EXPECT_TRUE(VolumeIsClean(image, VolumeType::kNtfs));
  EXPECT_TRUE(SameTree(ExtractTree(image, VolumeType::kNtfs), tree));
}

// By the clusters that the file has: its runs fit its record, outgrow it, or need further records.
class NtfsAppend : public testing::TestWithParam<size_t> {};
INSTANTIATE_TEST_SUITE_P(Clusters, NtfsAppend, testing::Values(20, 200, 280, 320, 580));

TEST_P(NtfsAppend, APowerCutLeavesTheOldContentsOrTheNew) {
  constexpr size_t kAdded = 40 * 512;
  const Bytes whole = RandomContent(GetParam() * 512 + kAdded, 1);
  const Bytes old(whole.begin(), whole.end() - kAdded);
  NtfsVolume volume({}, {"-c", "512"}, 2 * kMiB);
  WriteInterleaved(*volume.root, old, old);
  volume.root->DeleteFile(u"b");
  volume.Unmount();
  const Bytes pristine = ReadFile(volume.image);

  for (int allowed = 0;; ++allowed) {
    MemoryDisk disk(pristine);
    const auto mount = [&] { return create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot(); };
    int left = allowed;
    disk.fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
      return code == Fdisk::IoCode::kWrite && left-- <= 0;
    };
    bool succeeded = false;
    {
      const auto file = mount()->OpenFileReadWrite(u"a", false);
      file->SeekEnd(0);
      stream_write_exact(*file, std::span(whole).last(kAdded));
      file->Flush();
      succeeded = file->ok();
    }
    Bytes found;
    ASSERT_TRUE(Succeeded(ErrorOf([&] { found = GetFile(*mount(), u"a"); }))) << allowed;
    ASSERT_TRUE(found == whole || (found == old && !succeeded)) << allowed;
    if (succeeded) break;
  }
}

// Under the sanitizers, which make each run several times slower, every third write takes its turn.
constexpr uint64_t kDeletionStride = support::SweepStride(3);

// New files, written until the power goes: the volume passes its checker whatever write came last,
// but for a cut just before the mirror of the MFT's first records, which no single write can make
// agree with them.
TEST(NtfsFiles, APowerCutWhileTheMftGrowsLeavesTheVolumeSound) {
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  MakeVolume(image, VolumeType::kNtfs, 8 * kMiB, {});
  const Bytes pristine = ReadFile(image);
  const auto number = [&](size_t offset, size_t size) {
    uint64_t value = 0;
    for (size_t byte = size; byte-- > 0;) value = value << 8 | pristine[offset + byte];
    return value;
  };
  // The first sector of the mirror, from the boot sector's cluster of it and sectors per cluster.
  const uint64_t mirror = number(0x38, 8) * pristine[13];
  for (int allowed = 0;; allowed += kDeletionStride) {
    MemoryDisk disk(pristine);
    int left = allowed;
    std::optional<uint64_t> cut_before;
    disk.fails = [&](Fdisk::IoCode code, uint64_t first_sector, uint64_t) {
      if (code != Fdisk::IoCode::kWrite || left-- > 0) return false;
      if (!cut_before) cut_before = first_sector;
      return true;
    };
    {
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      for (int i = 0; i < 40; ++i) {
        const auto file = root->CreateFile(Wide("f" + std::to_string(i)), false);
        if (file) stream_write_exact(*file, RandomContent(3000, i));
      }
    }
    WriteFile(image, disk.bytes);
    if (cut_before != mirror) {
      EXPECT_TRUE(NtfsIsSoundAfterCut(image)) << allowed;
    }
    if (!cut_before) break;
  }
}

// Makes a change on a copy of `pristine` whole, which the checkers must find clean in `image`, and
// then once for every cut of its writes: `judge` looks at each, told whether the change reported
// success and the first sector of the write that the cut stopped, if any.
void SweepCuts(const Path& image, const Bytes& pristine,
               const std::function<ErrorRef(MemoryDisk&)>& change,
               const std::function<void(MemoryDisk&, bool, std::optional<uint64_t>)>& judge) {
  uint64_t writes = 0;
  {
    MemoryDisk disk(pristine);
    ASSERT_TRUE(Succeeded(change(disk)));
    writes = disk.writes;
    WriteFile(image, disk.bytes);
    ASSERT_TRUE(VolumeIsClean(image, VolumeType::kNtfs));
  }
  for (const WriteCut& cut : WriteCuts(writes)) {
    SCOPED_TRACE(cut.Name());
    MemoryDisk disk(pristine);
    std::optional<uint64_t> stopped;
    disk.fails = [&, fails = cut.Fails()](Fdisk::IoCode code, uint64_t first_sector, uint64_t) {
      const bool failed = fails(code);
      if (failed && code == Fdisk::IoCode::kWrite && !stopped) stopped = first_sector;
      return failed;
    };
    const bool succeeded = Succeeded(change(disk));
    disk.fails = nullptr;
    WriteFile(image, disk.bytes);
    judge(disk, succeeded, stopped);
  }
}

// Small files made until the MFT, which has to grow into single clusters, first keeps its runs in
// an extension record, or then needs one more. Wherever the writes stop, the volume mounts and its
// root lists, but for a cut just before the mirror of the MFT's first records, which ntfsfix mends.
class NtfsMftExtends : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Records, NtfsMftExtends, testing::Values(1, 2));

TEST_P(NtfsMftExtends, APowerCutLeavesTheVolumeSound) {
  constexpr int kBatch = 20;
  NtfsVolume volume({}, {}, 12 * kMiB);
  const size_t size = RoundDown(volume.root->GetSpaceInfo().free / 2 - 100 * kKiB, 512);
  WriteInterleaved(*volume.root, RandomContent(size, 1), RandomContent(size, 2));
  volume.root->DeleteFile(u"b");
  volume.ExpectClean();
  const auto add_batch = [](rio_dir& root, int first) {
    for (int number = first; number < first + kBatch; ++number) {
      PutFile(root, Wide(std::to_string(number)), TextBytes("small"));
    }
  };
  const auto extensions = [&] {
    const auto& mft = *volume.driver->mft().record();
    return std::ranges::count_if(mft.EntriesOf({AttributeType::kData}),
                                 [&](const auto* extent) { return !mft.IsInBase(*extent); });
  };
  int first = 0;
  Bytes pristine;
  volume.Mount();
  for (const auto start = extensions();; first += kBatch) {
    ASSERT_LT(first, 5000);
    volume.Unmount();
    pristine = ReadFile(volume.image);
    volume.Mount();
    add_batch(*volume.root, first);
    if (extensions() >= start + GetParam()) break;
  }
  volume.Unmount();

  // The first sector of the mirror, from the boot sector's cluster of it and sectors per cluster.
  const uint64_t mirror = ByteReader(pristine).ReadAt<le64>(0x38) * pristine[13];
  const auto change = [&](MemoryDisk& disk) {
    return ErrorOf([&] {
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      add_batch(*root, first);
      ThrowIfError(Dismount(*root));
    });
  };
  SweepCuts(volume.image, pristine, change,
            [&](MemoryDisk&, bool, std::optional<uint64_t> stopped) {
              // No single write can make the MFT's first records agree with their mirror: ntfsfix
              // copies them over again, and then all is whole.
              if (stopped == mirror) {
                EXPECT_TRUE(CommandSucceeds({"ntfsfix", volume.image}));
              }
              EXPECT_TRUE(NtfsIsSoundAfterCut(volume.image));
              EXPECT_TRUE(CommandSucceeds({"ntfsls", "-f", "-a", volume.image}));
            });
}

// A file cut short and another that grows into the clusters beside, in one write-back, the one or
// the other first: one block of the bitmap both gives clusters and takes them back. Wherever the
// writes stop, no record names a cluster that the bitmap offers, and the driver can write to the
// volume again, whose own comparison of the bitmap with every record before it writes finds none
// either.
class NtfsShrinkAndGrow : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(ShrinksFirst, NtfsShrinkAndGrow, testing::Bool());

TEST_P(NtfsShrinkAndGrow, APowerCutLeavesNoRecordOnFreeClusters) {
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  const Bytes whole = RandomContent(60 * kKiB, 1);
  const Bytes added = RandomContent(40 * kKiB, 2);
  MakeVolume(image, VolumeType::kNtfs, 8 * kMiB, {{"shrinks", whole}, {"grows", {1}}},
             {"-c", "512"});
  const Bytes pristine = ReadFile(image);
  const auto change = [&](MemoryDisk& disk) {
    const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
    const auto shrinks = root->OpenFileReadWrite(u"shrinks", false);
    const auto grows = root->OpenFileReadWrite(u"grows", false);
    const auto grow = [&] {
      grows->SeekEnd(0);
      stream_write_exact(*grows, added);
    };
    return ErrorOf([&] {
      if (!GetParam()) grow();
      shrinks->SetSize(1000);
      if (GetParam()) grow();
    });
  };
  // The clusters given up are free on the medium once the driver has written everything.
  SweepCuts(image, pristine, change, [&](MemoryDisk& disk, bool, std::optional<uint64_t>) {
    EXPECT_TRUE(NtfsIsSoundAfterCut(image));
    EXPECT_TRUE(Succeeded(ErrorOf([&] {
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      const Bytes shrunk = GetFile(*root, u"shrinks");
      EXPECT_TRUE(shrunk == whole || shrunk == Bytes(whole.begin(), whole.begin() + 1000));
      PutFile(*root, u"new", RandomContent(30 * kKiB, 3));
    })));
  });
}

// A file of single clusters whose runs fill four extension records that its base record lists,
// cut short inside one of its extents or at its start, or to nothing; once also right after an
// append whose runs wait for the write-back in a fifth record. Wherever the writes stop, the
// checkers find the volume and the file sound, and the file reads its old bytes, those of the
// append, or as many of them as it was cut to.
struct Truncation {
  const char* name;
  int extent;        // whose runs it ends in, or -1 for none
  int64_t clusters;  // into that extent, or into what was appended
  size_t appended = 0;
};

class NtfsTruncate : public testing::TestWithParam<Truncation> {};
constexpr Truncation kTruncations[] = {
    {"InsideTheLastExtent", 3, 5},
    {"AtTheStartOfTheLastExtent", 3, 0},
    {"InsideAMiddleExtent", 2, 7},
    {"AtTheStartOfTheSecondExtent", 1, 0},
    {"InsideTheFirstExtent", 0, 9},
    {"ToNothing", -1, 0},
    {"RightAfterAnAppend", -1, 30, 40 * 512},
};
INSTANTIATE_TEST_SUITE_P(, NtfsTruncate, testing::ValuesIn(kTruncations),
                         [](const auto& test) { return test.param.name; });

TEST_P(NtfsTruncate, APowerCutLeavesTheOldFileOrTheShortOne) {
  const Truncation& truncation = GetParam();
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  const Bytes whole = RandomContent(1170 * 512 + truncation.appended, 1);
  const Bytes old(whole.begin(), whole.end() - truncation.appended);
  uint64_t size = 0;
  {
    NtfsVolume volume({}, {"-c", "512"}, 3 * kMiB);
    WriteInterleaved(*volume.root, old, old);
    volume.root->DeleteFile(u"b");
    volume.ExpectClean();
    volume.Mount();
    if (truncation.appended != 0) size = old.size() + truncation.clusters * 512;
    {
      const ntfs::RecordPtr file = volume.Record(u"a");
      const auto extents = file->EntriesOf({AttributeType::kData});
      ASSERT_EQ(extents.size(), 4u);
      if (truncation.extent >= 0) {
        size = (extents[truncation.extent]->lowest_vcn() + truncation.clusters) * 512;
      }
    }
    volume.Unmount();
    std::filesystem::copy_file(volume.image, image);
  }
  const Bytes pristine = ReadFile(image);
  const Bytes cut_short(whole.begin(), whole.begin() + size);
  const auto truncate = [&](MemoryDisk& disk) {
    return ErrorOf([&] {
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      {
        const auto file = root->OpenFileReadWrite(u"a", false);
        file->SeekEnd(0);
        stream_write_exact(*file, std::span(whole).subspan(old.size()));
        file->SetSize(size);
        ThrowIfError(file->last_error());
      }
      ThrowIfError(Dismount(*root));
    });
  };
  SweepCuts(image, pristine, truncate, [&](MemoryDisk& disk, bool truncated, auto) {
    EXPECT_TRUE(NtfsIsSoundAfterCut(image));
    EXPECT_TRUE(CommandSucceeds({"ntfsinfo", "-f", "-v", "-F", "a", image}));
    EXPECT_TRUE(CommandSucceeds({"ntfscluster", "-f", "-F", "a", image}));
    const std::string read = OutputOf({"ntfscat", "-f", image, "a"});
    const Bytes found(read.begin(), read.end());
    EXPECT_TRUE(found == cut_short || (!truncated && (found == old || found == whole)))
        << found.size();
    EXPECT_TRUE(Succeeded(ErrorOf([&] {
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      EXPECT_TRUE(GetFile(*root, u"a") == found);
    })));
  });
}

// A file of single clusters whose runs fill four extension records, one of which is zeroed or
// names another file as its base: the file keeps the bytes of the other records' runs, reads the
// clusters of that record's runs as zeros, names the record with those bytes, and refuses every
// change, so that the volume stays as it was.
struct LostExtension {
  const char* name;
  int extent;  // the first whose record is lost
  bool zeroed;
};

class NtfsLostExtension : public testing::TestWithParam<LostExtension> {};
constexpr LostExtension kLostExtensions[] = {
    {"MiddleZeroed", 1, true},
    {"LastZeroed", 3, true},
    {"MiddleOfAnotherBase", 2, false},
    {"LastOfAnotherBase", 3, false},
};
INSTANTIATE_TEST_SUITE_P(, NtfsLostExtension, testing::ValuesIn(kLostExtensions),
                         [](const auto& test) { return test.param.name; });

TEST_P(NtfsLostExtension, KeepsTheRunsOfTheSoundRecords) {
  const LostExtension& lost = GetParam();
  NtfsVolume volume({}, {"-c", "512"}, 3 * kMiB);
  const Bytes whole = RandomContent(1170 * 512, 1);
  WriteInterleaved(*volume.root, whole, RandomContent(1170 * 512, 2));
  ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Mount();
  uint32_t victim = 0;
  Bytes expected = whole;
  std::vector<FileExtent> zeroed;
  {
    const ntfs::RecordPtr file = volume.Record(u"a");
    const auto extents = file->EntriesOf({AttributeType::kData});
    ASSERT_EQ(extents.size(), 4u);
    const auto list = ntfs::Attribute::Require(*file, {AttributeType::kAttributeList});
    const auto listed = ntfs::ParseAttributeList(list.ReadAll(list.GetDataSize()));
    const auto record_of = [&](const ntfs::AttributeEntry& extent) {
      const auto found = std::ranges::find_if(listed, [&](const ntfs::AttributeListEntry& entry) {
        return entry.type == AttributeType::kData && entry.lowest_vcn == extent.lowest_vcn();
      });
      return found == listed.end() ? file->number() : uint32_t{found->segment.record};
    };
    victim = record_of(*extents[lost.extent]);
    ASSERT_NE(victim, file->number());
    for (const ntfs::AttributeEntry* extent : extents) {
      if (record_of(*extent) != victim) continue;
      const uint64_t start = extent->lowest_vcn() * 512;
      const uint64_t end =
          std::min<uint64_t>((extent->extent().highest_vcn + 1) * 512, whole.size());
      std::fill(expected.begin() + start, expected.begin() + end, 0);
      if (!zeroed.empty() && zeroed.back().start + zeroed.back().length == start) {
        zeroed.back().length += end - start;
      } else {
        zeroed.push_back({start, end - start});
      }
    }
  }
  const uint64_t record = volume.OffsetOfRecord(victim);
  if (lost.zeroed) {
    volume.Patch(record, Bytes(1024, 0));
  } else {
    const uint32_t other = volume.Record(u"b")->number();
    volume.Patch(record + 0x20, Bytes{static_cast<uint8_t>(other), static_cast<uint8_t>(other >> 8),
                                      0, 0, 0, 0, 1, 0});
  }
  const uint64_t before = FileChecksum(volume.image);

  EXPECT_EQ(GetFile(*volume.root, u"a"), expected);
  const auto losses =
      ntfs::Attribute::Require(*volume.Record(u"a"), {AttributeType::kData}).GetLosses();
  EXPECT_TRUE(losses.zeroed.empty());
  EXPECT_THAT(losses.lost_extents, ElementsAre(testing::Pair(victim, zeroed)));
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { PutFile(*volume.root, u"a", Bytes(100)); }), FileError::kDamaged));
  volume.root->DeleteFile(u"a");
  EXPECT_TRUE(volume.root->failed_with(FileError::kDamaged));
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), before);
}

// Whichever write fails, and from there on, while deleting a folder with its files and a single
// file and dismounting: no entry names a record that is free, nothing left in use names a cluster
// that the bitmap gives as free, and every file that stays reads whole.
TEST(NtfsFiles, AFailedFlushOfDeletionsLeavesNoRecordOnFreeClusters) {
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  MakeVolume(image, VolumeType::kNtfs, 8 * kMiB, DeletionSweepTree(), {"-c", "512"});
  SweepFailedDeletions(
      image, VolumeType::kNtfs,
      [](FileDisk& disk) {
        const auto driver = create_ntfs_driver(disk, 0, disk.sector_count());
        return MountedRoot{driver, driver ? driver->GetRoot() : nullptr};
      },
      NtfsReferencesToFreeClusters, kDeletionStride);
}

TEST(NtfsNames, LinksShareTheFileUntilTheLastGoes) {
  NtfsVolume volume;
  rio_dir& root = *volume.root;
  root.CreateDirectory(u"d");
  PutFile(root, u"first", TextBytes("one"));
  FileTree tree{{"first", RandomContent(9000, 1)}};
  for (int number = 0; number < 12; ++number) {
    const std::string name = "d/" + std::to_string(number) + std::string(250, 'l');
    root.CreateHardLink(Wide(name), u"first");
    tree[name] = tree["first"];
  }
  PutFile(root, u"first", tree["first"]);
  SetTimesRequest times;
  times.times = {.write = 86'400'000, .creation = 1000, .access = 2000};
  root.OpenFileReadWrite(u"first", false)->QueryExtension(times);
  volume.ExpectHolds(tree);
  const auto link = root.OpenDir(u"d")->CreateIterator();
  EXPECT_EQ(link->GetLinkCount(), 13);
  EXPECT_EQ(link->GetSize(), 9000);
  EXPECT_EQ(link->GetWriteTime(), 86'400'000);

  const auto still_open = root.OpenFile(u"first", true);
  for (const auto& [name, content] : tree) root.DeleteFile(Wide(name));
  EXPECT_TRUE(stream_read_rest(*still_open) == tree["first"]);
  volume.ExpectHolds({});
}

TEST(NtfsNames, AnAliasComesAndGoesWithItsLongName) {
  NtfsVolume volume({{"A long name", {1}}, {"taken", {2}}});
  rio_dir& root = *volume.root;
  const auto set_alias = [&](std::u16string_view alias) {
    SetShortNameRequest request;
    request.name = u"A long name";
    request.short_name = alias;
    root.QueryExtension(request);
    return stream_take_error(root);
  };
  EXPECT_TRUE(FailedWith(set_alias(u"TAKEN"), FileError::kRename));
  EXPECT_TRUE(Succeeded(set_alias(u"OLD~1")));
  EXPECT_TRUE(Succeeded(set_alias(u"ALONGN~1")));
  EXPECT_THAT(ListNames(root), ElementsAre(u"A long name", u"taken"));
  EXPECT_EQ(root.Find(u"a LONG name")->GetShortName(), u"ALONGN~1");
  EXPECT_EQ(root.Find(u"A long name")->GetLinkCount(), 1);
  EXPECT_FALSE(root.OpenFile(u"OLD~1", true));
  volume.ExpectClean();
  EXPECT_THAT(volume.Cat("ALONGN~1"), ElementsAre(1));
  EXPECT_THAT(volume.Describe("A long name"), testing::ContainsRegex("Hard Links:\\s+2 "));

  root.MoveDirectory(u"A long name", u"moved");
  EXPECT_FALSE(root.OpenFile(u"ALONGN~1", true));
  volume.ExpectHolds({{"moved", {1}}, {"taken", {2}}});
}

TEST(NtfsNames, TheExactNameWinsAndSystemFilesAreOutOfReach) {
  NtfsVolume volume({{"name", {1}}, {"NAME", {2}}, {"Name", {3}}});
  rio_dir& root = *volume.root;
  root.DeleteFile(u"Name");
  EXPECT_THAT(GetFile(root, u"name"), ElementsAre(1));
  EXPECT_THAT(GetFile(root, u"NAME"), ElementsAre(2));
  root.CreateDirectory(u"nAmE");
  EXPECT_TRUE(root.failed_with(FileError::kAlreadyExists));
  EXPECT_FALSE(root.CreateFile(std::u16string(256, u'n'), false));

  EXPECT_FALSE(root.OpenFile(u"$Boot", true));
  SystemFilesRequest show;
  show.set = true;
  root.QueryExtension(show);
  EXPECT_EQ(GetFile(root, u"$Boot").size(), 8192);
  EXPECT_FALSE(root.CreateFile(u"$Boot", false));
  root.DeleteFile(u"$Bitmap");
  EXPECT_TRUE(root.failed());
  volume.ExpectHolds({{"name", {1}}, {"NAME", {2}}});
}

}  // namespace
}  // namespace support
