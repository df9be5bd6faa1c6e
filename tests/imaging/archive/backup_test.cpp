#include <atomic>
#include <cstdlib>
#include <set>

#include "files/factory/driver_factory.h"
#include "imaging/archive/fixture.h"
#include "imaging/media/multi_file_appender.h"
#include "platform/compute.h"
#include "platform/disks.h"
#include "platform/memory/manual_clock.h"
#include "runtime/base/arithmetic.h"
#include "support/command.h"
#include "support/memory_directory.h"

namespace Archive {
namespace {

using enum Decision;
using testing::ElementsAre;
using testing::HasSubstr;

class BackupTest : public ArchiveTest {
 protected:
  void LetTimePass() { clock_.Advance(std::chrono::minutes(1)); }

  platform::memory::ManualClock clock_;
};

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c > 0; });
}

class RoundTrip : public BackupTest, public testing::WithParamInterface<VolumeType> {};

TEST_P(RoundTrip, EveryPointRestoresAsItWas) {
  const VolumeType type = GetParam();
  FileTree tree = SeededTree(1);
  tree["large.bin"] = CompressibleContent(1300 * kKiB, 2);
  if (type == VolumeType::kExt2) std::erase_if(tree, [](auto& f) { return !IsAscii(f.first); });
  Mount(u'C', type, tree);

  std::vector<FileTree> points;
  for (const PointKind kind : {PointKind::kFull, PointKind::kIncremental, PointKind::kDifferential,
                               PointKind::kIncremental}) {
    ASSERT_TRUE(Succeeded(Backup({u"C:\\"}, nullptr, kind)));
    points.push_back(tree);
    LetTimePass();
    PutFile(root(), u"C:\\changes", tree["changes"] = RandomContent(kKiB, points.size()));
    if (type != VolumeType::kExt2) {  // Its names would be in a code page that the tools lack.
      ChangeTreeAtRandom(*Open(u"C:\\"), tree, points.size(), 25, 20 * kKiB, false);
    }
  }
  EXPECT_TRUE(Succeeded(Verify()));
  for (uint32_t index = 0; index < points.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(SameTree(Extract(index), points[index]));
    const Volume& target = Mount(u'C', type);
    Callback callback;
    ASSERT_TRUE(Succeeded(Restore(index, u"", &callback)));
    EXPECT_EQ(callback.percent, 100);
    target.ExpectHolds(points[index]);
  }
}

INSTANTIATE_TEST_SUITE_P(, RoundTrip,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt2, VolumeType::kNtfs),
                         testing::PrintToStringParamName());

TEST_F(BackupTest, GivesEveryItemItsState) {
  Mount(u'C', VolumeType::kFat16,
        {{"back", Text("1")},
         {"dir/gone", Text("2")},
         {"hidden", Text("3")},
         {"same", Text("4")},
         {"touched", Text("5")},
         {"turns", Text("6")}});
  const auto c = Open(u"C:\\");
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  LetTimePass();
  for (const auto name : {u"back", u"dir\\gone", u"turns"}) c->DeleteFile(name);
  c->RemoveDirectory(u"dir");
  c->CreateDirectory(u"turns");
  PutFile(*c, u"turns\\inside", Text("7"));
  PutFile(*c, u"touched", Text("5"));
  c->SetAttributes(u"hidden", DosAttribute::kHidden);
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kIncremental, {.compression = 10})));
  PutFile(*c, u"back", Text("8"));
  // What is no longer selected, but still there, stays in the point.
  ASSERT_TRUE(Succeeded(Backup({u"C:\\back"})));

  EXPECT_EQ(Listing(),
            "point 0 kind 2 compression 2 Копия\n1 C:/back\n1 C:/dir\n1 C:/dir/gone\n1 C:/hidden\n"
            "1 C:/same\n1 C:/touched\n1 C:/turns\n1 C:\\\n"
            "point 1 kind 0 compression 10 Копия\n3 C:/back\n3 C:/dir\n3 C:/dir/gone\n"
            "2 C:/hidden\n0 C:/same\n2 C:/touched\n2 C:/turns\n1 C:/turns/inside\n0 C:\\\n"
            "point 2 kind 0 compression 2 Копия\n1 C:/back\n4 C:/dir\n4 C:/dir/gone\n"
            "0 C:/hidden\n0 C:/same\n0 C:/touched\n0 C:/turns\n0 C:/turns/inside\n0 C:\\\n");
}

TEST_F(BackupTest, StoresLinkedFilesOncePerVolume) {
  const Bytes first = RandomContent(100 * kKiB, 1);
  const Bytes second = RandomContent(100 * kKiB, 2);
  Mount(u'C', VolumeType::kExt2, {{"a", first}});
  Mount(u'D', VolumeType::kExt2, {{"a", second}});
  root().CreateHardLink(u"C:\\b", u"C:\\a");
  root().CreateHardLink(u"D:\\b", u"D:\\a");
  root().CreateSymlink(u"C:\\symbolic", u"a");
  ASSERT_EQ(Open(u"C:")->Find(u"a")->GetFileId(), Open(u"D:")->Find(u"a")->GetFileId());
  ASSERT_TRUE(Succeeded(Backup({u"C:", u"D:"})));
  EXPECT_LT(archive_->GetSize(), 210 * kKiB);

  const Volume& c = Mount(u'C', VolumeType::kExt2, {{"b", Text("old")}});
  const Volume& d = Mount(u'D', VolumeType::kExt2);
  ASSERT_TRUE(Succeeded(Restore(0, u"")));
  d.ExpectHolds({{"a", second}, {"b", second}});
  EXPECT_TRUE(VolumeIsClean(c.image, c.type));
  EXPECT_EQ(OutputOf({"debugfs", "-R", "cat b", c.image}), BytesAsText(first));
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat b", c.image}), HasSubstr("Links: 2"));
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat symbolic", c.image}), HasSubstr("dest: \"a\""));

  // Where there are no links, the file that was to become one stays.
  const Volume& fat = Mount(u'C', VolumeType::kFat16, {{"b", Text("old")}});
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Restore(0, u"", &skip)));
  EXPECT_THAT(skip.asked, ElementsAre(u"b"));
  fat.ExpectHolds({{"a", first}, {"b", Text("old")}});
}

// The point's tree is stored folder by folder as the walk finishes each: a later link finds the
// first one's data whether that one's folder is stored already or still open above it.
TEST_F(BackupTest, ALinkInAnotherFolderSharesTheFirstOnesData) {
  const Bytes first = RandomContent(60 * kKiB, 1);
  const Bytes second = RandomContent(2 * kMiB, 2);
  Mount(u'C', VolumeType::kExt2, {{"top", first}, {"x/a", second}, {"y/z/keep", Text("k")}});
  root().CreateHardLink(u"C:\\y\\z\\b", u"C:\\x\\a");
  root().CreateHardLink(u"C:\\y\\top", u"C:\\top");
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  EXPECT_LT(archive_->GetSize(), 2 * kMiB + 70 * kKiB);
  LetTimePass();
  PutFile(root(), u"C:\\y\\z\\keep", Text("changed"));
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));

  const FileTree expected = {{"top", first},
                             {"x/a", second},
                             {"y/top", first},
                             {"y/z/b", second},
                             {"y/z/keep", Text("changed")}};
  EXPECT_TRUE(SameTree(Extract(0), {{"top", first},
                                    {"x/a", second},
                                    {"y/top", first},
                                    {"y/z/b", second},
                                    {"y/z/keep", Text("k")}}));
  EXPECT_TRUE(SameTree(Extract(1), expected));
  const Volume& c = Mount(u'C', VolumeType::kExt2);
  ASSERT_TRUE(Succeeded(Restore(1, u"")));
  c.ExpectHolds(expected);
  EXPECT_THAT(OutputOf({"debugfs", "-R", "stat y/z/b", c.image}), HasSubstr("Links: 2"));
}

// A volume whose files' data cannot be read: a backup that reads no data still succeeds.
TEST_F(BackupTest, AnUnchangedIncrementReadsNoFilesData) {
  FileTree tree;
  for (int number = 0; number < 6; ++number) {
    tree["dir/" + std::to_string(number)] = RandomContent((number + 1) * 3 * kKiB, number);
  }
  Volume& volume = Mount(u'C', VolumeType::kFat16, tree);
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
  std::vector<std::pair<uint64_t, uint64_t>> data;  // First sector and count of each file.
  for (const auto& [name, content] : tree) {
    data.emplace_back(volume.SectorOf(ConstByteSpan(content).first(64)),
                      DivideRoundingUp(content.size(), kDefaultSectorSize));
  }
  volume.Remount();
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kRead && std::ranges::any_of(data, [&](const auto& file) {
             return first < file.first + file.second && file.first < first + count;
           });
  };
  Callback callback;
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback)));
  EXPECT_TRUE(callback.asked.empty());
  EXPECT_THAT(Listing(), HasSubstr("point 1 kind 0 compression 2 Копия\n0 C:/dir\n0 C:/dir/0\n"));
  // The same volume fails a new archive's backup, which reads the data.
  SetArchive({});
  EXPECT_FALSE(Succeeded(Backup({u"C:"}, &callback)));
  ASSERT_EQ(callback.asked.size(), 1u);
  EXPECT_TRUE(callback.asked[0].starts_with(u"C:\\dir\\"));
}

class FaultySource : public BackupTest {
 protected:
  FaultySource() : volume_(Mount(u'C', VolumeType::kFat16, base_)) {
    EXPECT_TRUE(Succeeded(Backup({u"C:"})));
    LetTimePass();
    for (const std::string name : {"changed", "new"}) {
      changed_[name] = RandomContent(600 * kKiB, name.size());
      PutFile(root(), u"C:\\" + std::u16string(name.begin(), name.end()), changed_[name]);
    }
    EXPECT_TRUE(Succeeded(volume_.Dismount()));
  }

  void Damage(const std::string& name, int times = INT_MAX) {
    volume_.FailReadsOf(volume_.SectorOf(ByteSpan(changed_[name]).subspan(500 * kKiB, 16)), times);
  }

  const FileTree base_ = {{"changed", Text("old")}, {"dir/file", Text("kept")}};
  FileTree changed_ = base_;
  Volume& volume_;
};

TEST_F(FaultySource, ASkippedFileIsAsInTheBasePointAndIsStoredNextTime) {
  for (const std::string name : {"changed", "new"}) {
    SCOPED_TRACE(name);
    const Bytes before = ArchiveBytes();
    Damage(name);
    Callback callback({kRetry, kSkip});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &callback)));
    EXPECT_EQ(callback.asked.size(), 2u);
    FileTree expected = changed_;
    expected.erase(name);
    expected.insert(base_.begin(), base_.end());
    EXPECT_TRUE(SameTree(Extract(1), expected));

    Damage(name, 1);
    Callback retry({kRetry});
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, &retry)));
    EXPECT_TRUE(SameTree(Extract(2), changed_));
    EXPECT_TRUE(Succeeded(Verify()));
    SetArchive(before);
  }
}

TEST_F(FaultySource, AFolderThatCannotBeListedIsNotEmpty) {
  volume_.FailReadsOf(volume_.SectorOf(Text(".          ")));
  EXPECT_TRUE(Backup({u"C:"}));
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, &skip)));
  EXPECT_THAT(skip.asked, testing::Contains(u"C:\\dir"));
  EXPECT_THAT(Listing(), HasSubstr("0 C:/dir/file"));
}

TEST_F(FaultySource, AFailedAppendLeavesTheArchiveAsItWas) {
  const Bytes before = ArchiveBytes();
  Callback cancel;
  cancel.cancel_at = -1;
  EXPECT_TRUE(FailedWith(Backup({u"C:"}, &cancel), FileError::kCancelled));
  EXPECT_EQ(ArchiveBytes(), before);
  Damage("new");
  EXPECT_TRUE(Backup({u"C:"}));
  EXPECT_EQ(ArchiveBytes(), before);

  // On a volume that fills up, where nobody is asked to skip the file.
  volume_.disk->fails = nullptr;
  const Volume& small = Mount(u'D', VolumeType::kFat12, {{"a", before}}, kMiB);
  archive_ = root().OpenFileReadWrite(u"D:\\a", false);
  Callback skip({kSkip});
  EXPECT_TRUE(FailedWith(Backup({u"C:"}, &skip), FileError::kDiskFull));
  EXPECT_THAT(skip.asked, testing::IsEmpty());
  archive_.reset();
  small.ExpectHolds({{"a", before}});
}

TEST_F(FaultySource, WorksOnASetOfVolumes) {
  Medium medium;
  const auto folder = OpenDirectory(medium);
  const backupmedia::VolumeOptions options{.no_prompt = true, .size_limit = 200 * kKiB};
  ErrorRef error;
  const auto reopen = [&] {
    archive_.reset();
    archive_ = OpenMultiFileArchiveAppender(*folder, u"a.vaz", nullptr, nullptr, options, error);
  };
  const auto first = CreateMultiFileArchiveWriter(*folder, u"a.vaz", nullptr, options, error);
  first->Write(ArchiveBytes());
  first->Flush();

  const auto before = medium.files;
  Damage("new");
  reopen();
  EXPECT_TRUE(Backup({u"C:"}));
  volume_.disk->fails = nullptr;
  reopen();
  EXPECT_TRUE(medium.files == before);
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  reopen();
  EXPECT_GT(medium.files.size(), 5u);
  EXPECT_TRUE(Succeeded(Verify()));
  const Volume& target = Mount(u'C', VolumeType::kFat16);
  ASSERT_TRUE(Succeeded(Restore(1, u"")));
  target.ExpectHolds(changed_);
  archive_.reset();
}

TEST_F(BackupTest, APasswordGuardsAllButTheCheck) {
  Mount(u'C', VolumeType::kFat16, {{"a", Text("1")}});
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull, {.password = u"пароль"})));
  EXPECT_TRUE(Succeeded(Verify()));
  EXPECT_TRUE(FailedWith(Restore(0, u""), FileError::kAccessDenied));
  EXPECT_TRUE(FailedWith(Backup({u"C:"}), FileError::kAccessDenied));

  ErrorRef error;
  const auto archiver = OpenArchiver(*archive_, {}, PointKind::kIncremental, error);
  EXPECT_FALSE(archiver->Unlock(u"Пароль"));
  ASSERT_TRUE(archiver->Unlock(u"пароль"));
  const auto selection = Select(root(), {u"C:"});
  ASSERT_TRUE(Succeeded(archiver->CreateBackup(*selection, {}, nullptr, error)->Run()));
  const auto essence = OpenEssence(*archive_, error);
  EXPECT_EQ(essence->GetPointCount(error), 0u);
  ASSERT_TRUE(essence->Unlock(u"пароль"));
  EXPECT_EQ(essence->GetPointCount(error), 2u);
  EXPECT_EQ(essence->GetPoint(1, error)->Time(), static_cast<uint64_t>(clock_.kDefaultStartMs));
  EXPECT_FALSE(essence->GetPoint(2, error));
  EXPECT_TRUE(FailedWith(error, ErrorCode::kPointNotFound));
}

// Set in the copies of this program that the test below starts.
constexpr char kVolumeImage[] = "SAME_FILE_ARCHIVE_VOLUME";
// An ext2 volume in memory whose device hands its reads over to the pool, as a disk of the host
// does. A read of a sector in `refused` fails there, and is made again through the device, which
// may fail it too (`disk.fails`).
class HandingOverVolume final : public MountManager::DriveHandler,
                                public Fdisk::SimpleDisk,
                                public platform::ConcurrentReader {
 public:
  explicit HandingOverVolume(Bytes image)
      : SimpleDisk(kDefaultSectorSize, image.size() / kDefaultSectorSize, {}),
        disk(std::move(image)) {}

  std::unique_ptr<rio_dir> OpenPath(std::u16string_view driver_path) override {
    if (!root_) root_ = create_fs_driver(*this, 0, sector_count())->GetRoot();
    return root_->OpenDir(driver_path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  ErrorRef Dismount() override { return support::Dismount(*root_); }

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    return disk.IoOp(code, first_sector, buffer, count);
  }
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t) override {
    if (!hands_over) return std::nullopt;
    return Fdisk::ConcurrentRead{.reader = this, .lba = first_sector};
  }
  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    const uint64_t end = lba + DivideRoundingUp(buffer.size(), kDefaultSectorSize);
    if (refused.lower_bound(lba) != refused.lower_bound(end)) return false;
    std::copy_n(disk.bytes.begin() + lba * kDefaultSectorSize, buffer.size(), buffer.begin());
    handed_over += buffer.size();
    return true;
  }

  // The sector that holds these bytes of a file.
  uint64_t SectorOf(ConstByteSpan bytes) const {
    const auto found = std::ranges::search(disk.bytes, bytes);
    EXPECT_FALSE(found.empty());
    return (found.begin() - disk.bytes.begin()) / kDefaultSectorSize;
  }

  MemoryDisk disk;
  bool hands_over = true;
  std::set<uint64_t> refused;
  mutable std::atomic<uint64_t> handed_over = 0;

 private:
  std::unique_ptr<rio_dir> root_;
};

// A volume of `tree_` under C: whose device hands its reads over, and what the tests of each file
// system check of it.
class HandingOverBackup : public BackupTest {
 protected:
  void Use(const Path& image) {
    volume_ = std::make_shared<HandingOverVolume>(ReadFile(image));
    drives_.SetHandler(u'C', volume_);
  }

  // Past the first mebibyte of the file, which a job reads.
  uint64_t SectorInside(const std::string& name, uint64_t offset = 3 * kMiB + 100 * kKiB) const {
    return volume_->SectorOf(ConstByteSpan(tree_.at(name)).subspan(offset, 32));
  }

  // The archive of a full backup, with what the user was asked on the way.
  std::pair<Bytes, Paths> BackUp(std::deque<Decision> answers = {kAbort}) {
    archive_ = NewMemoryFile();
    Callback callback(std::move(answers));
    EXPECT_TRUE(Succeeded(Backup({u"C:"}, &callback, PointKind::kFull)));
    return {ArchiveBytes(), callback.asked};
  }

  void ExpectTheSameBytesAsReadsMadeInOrder() {
    const auto [handed_over, asked] = BackUp();
    EXPECT_GT(volume_->handed_over, 4 * kMiB);
    EXPECT_THAT(asked, testing::IsEmpty());
    EXPECT_TRUE(SameTree(Extract(0), tree_));
    EXPECT_TRUE(Succeeded(Verify()));

    volume_->hands_over = false;
    EXPECT_TRUE(BackUp().first == handed_over);
  }

  // A read that fails in the job (`refused`) is made again through the device, which asks about
  // the sectors that still fail, here one of `failing`, when the file's turn comes: the user meets
  // the same questions, and the archive holds the same bytes, as where every read was made in
  // order.
  void ExpectAFailedReadMadeAgainInOrder(const std::string& failing) {
    const auto [mended, asked] = BackUp();
    EXPECT_THAT(asked, testing::IsEmpty());
    EXPECT_TRUE(SameTree(Extract(0), tree_));

    const uint64_t bad = SectorInside(failing);
    volume_->disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kRead && bad - first < count;
    };
    const Paths asked_twice = BackUp({kRetry, kSkip}).second;
    const std::u16string path = u"C:\\" + std::u16string(failing.begin(), failing.end());
    EXPECT_THAT(asked_twice, ElementsAre(path, path));
    FileTree expected = tree_;
    expected.erase(failing);
    EXPECT_TRUE(SameTree(Extract(0), expected));
    EXPECT_TRUE(Succeeded(Verify()));

    // Only where the failed file's data was cut off differs: nothing refers to it.
    volume_->hands_over = false;
    volume_->refused.clear();
    EXPECT_EQ(BackUp({kRetry, kSkip}).second, asked_twice);
    EXPECT_TRUE(SameTree(Extract(0), expected));
    volume_->disk.fails = nullptr;
    EXPECT_TRUE(BackUp().first == mended);
  }

  const ScratchDir scratch_;
  FileTree tree_;
  std::shared_ptr<HandingOverVolume> volume_;
};

// Files larger than the pieces that a job takes, one with a hole, which it stores as sparse blocks
// whose reads begin inside a piece.
class HandedOverReads : public HandingOverBackup {
 protected:
  HandedOverReads() {
    tree_["dense"] = RandomContent(5 * kMiB + 1000, 1);
    Bytes sparse = CompressibleContent(4 * kMiB + 333, 2);
    std::fill_n(sparse.begin() + 2 * kMiB, 64 * kKiB, 0);
    tree_["sparse"] = sparse;
    Bytes holes = CompressibleContent(4 * kMiB, 3);
    for (size_t hole = kHoleSpacing - kHoleSize; hole < holes.size(); hole += kHoleSpacing) {
      std::fill_n(holes.begin() + hole, kHoleSize, 0);
    }
    tree_["holes"] = holes;
    tree_["small"] = Text("small");
    MakeVolume(scratch_ / "volume.img", VolumeType::kExt2, 24 * kMiB, tree_);
    Use(scratch_ / "volume.img");
  }

  static constexpr size_t kHoleSize = 64 * kKiB;
  static constexpr size_t kHoleSpacing = 512 * kKiB;
};

TEST_F(HandedOverReads, StoreTheSameBytesAsReadsMadeInOrder) {
  ExpectTheSameBytesAsReadsMadeInOrder();
}

// Each of its runs of data begins with the head of a sparse block, which goes in order; the jobs
// still read all but the stream's first pieces.
TEST_F(HandedOverReads, OfAFileWithManyHolesTakeAllButItsFirstPieces) {
  volume_->handed_over = 0;
  ASSERT_TRUE(Succeeded(Backup({u"C:\\holes"})));
  const size_t data = tree_.at("holes").size() / kHoleSpacing * (kHoleSpacing - kHoleSize);
  EXPECT_GE(volume_->handed_over, data - 3 * kHoleSpacing);
}

TEST_F(HandedOverReads, AReadThatFailsInTheJobIsMadeAgainInOrder) {
  volume_->refused = {SectorInside("dense"), SectorInside("sparse")};
  ExpectAFailedReadMadeAgainInOrder("sparse");
}

// The same on FAT32 and NTFS, whose drivers hand over the reads of a file's runs of clusters: the
// runs of "fragmented" lie apart, since it was written by turns with "between". On NTFS, "sparse"
// has a hole between two ranges of clusters, the second beyond the initialized size, which the
// jobs read as zeros.
class HandedOverRuns : public HandingOverBackup, public testing::WithParamInterface<VolumeType> {
 protected:
  void SetUp() override {
    const Path image = scratch_ / "volume.img";
    tree_["small"] = Text("small");
    MakeVolume(image, GetParam(), 40 * kMiB, tree_);
    WriteByTurns(image);
    if (GetParam() == VolumeType::kNtfs) AddSparseFile(image);
    ASSERT_TRUE(VolumeIsClean(image, GetParam()));
    Use(image);
  }

  void WriteByTurns(const Path& image) {
    tree_["fragmented"] = RandomContent(6 * kMiB + 1000, 1);
    tree_["between"] = RandomContent(kMiB + 3000, 3);
    FileDisk disk(image);
    const auto root = create_fs_driver(disk, 0, disk.sector_count())->GetRoot();
    {
      const auto fragmented = root->CreateFile(u"fragmented", false);
      const auto between = root->CreateFile(u"between", false);
      ThrowIfFailed(*root);
      ConstByteSpan first = tree_["fragmented"];
      ConstByteSpan second = tree_["between"];
      while (!first.empty()) {
        const size_t part = std::min<size_t>(first.size(), 700 * kKiB);
        EXPECT_TRUE(stream_write_exact(*fragmented, first.first(part)));
        first = first.subspan(part);
        const size_t other = std::min<size_t>(second.size(), 150 * kKiB);
        EXPECT_TRUE(stream_write_exact(*between, second.first(other)));
        second = second.subspan(other);
      }
    }
    EXPECT_TRUE(Succeeded(Dismount(*root)));
  }

  // Its data, then a hole of 1 MiB, then 2 MiB of clusters that were never written.
  void AddSparseFile(const Path& image) {
    Bytes& sparse = tree_["sparse"] = RandomContent(2 * kMiB, 4);
    WriteFile(scratch_ / "sparse", sparse);
    sparse.resize(5 * kMiB);
    OutputOf({"ntfscp", "-q", image, scratch_ / "sparse", "sparse"});
    const std::string dump = OutputOf({"ntfsinfo", "-F", "/sparse", image});
    const size_t number = dump.find("Inode ") + 6;
    const std::string record = dump.substr(number, dump.find(' ', number) - number);
    OutputOf({"ntfstruncate", "-q", image, record, std::to_string(3 * kMiB)});
    OutputOf({"ntfsfallocate", "-o", std::to_string(3 * kMiB), "-l", std::to_string(2 * kMiB),
              image, "/sparse"});
    EXPECT_THAT(OutputOf({"ntfsinfo", "-v", "-F", "/sparse", image}), HasSubstr("<HOLE>"));
  }
};

TEST_P(HandedOverRuns, StoreTheSameBytesAsReadsMadeInOrder) {
  const ConstByteSpan fragmented = tree_.at("fragmented");
  const uint64_t start = volume_->SectorOf(fragmented.first(32));
  ASSERT_NE(SectorInside("fragmented"), start + (3 * kMiB + 100 * kKiB) / kDefaultSectorSize);
  ExpectTheSameBytesAsReadsMadeInOrder();
}

TEST_P(HandedOverRuns, AReadThatFailsInTheJobIsMadeAgainInOrder) {
  volume_->refused = {SectorInside("fragmented"), SectorInside("fragmented", 4 * kMiB + 7)};
  if (GetParam() == VolumeType::kNtfs) {
    volume_->refused.insert(SectorInside("sparse", 3 * kMiB / 2));
  }
  ExpectAFailedReadMadeAgainInOrder("fragmented");
}

INSTANTIATE_TEST_SUITE_P(Volumes, HandedOverRuns,
                         testing::Values(VolumeType::kFat32, VolumeType::kNtfs));

constexpr char kArchiveOutput[] = "SAME_FILE_ARCHIVE_OUTPUT";
constexpr char kExpectedCores[] = "SAME_FILE_ARCHIVE_CORES";

// Many small files to a job and large ones in pieces, far more than one core keeps in flight, and
// an incremental point over them: the archive is the same whatever cores made it.
TEST_F(BackupTest, MakesTheSameArchiveOnOneCoreAsOnEight) {
  if (const char* const output = std::getenv(kArchiveOutput)) {
    ASSERT_EQ(std::to_string(platform::ComputeThreadCount()), std::getenv(kExpectedCores));
    Volume& volume = Mount(u'C', VolumeType::kFat16, {}, 48 * kMiB);
    WriteFile(volume.image, ReadFile(std::getenv(kVolumeImage)));
    volume.Remount();
    ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kFull)));
    LetTimePass();
    PutFile(root(), u"C:\\small\\7", RandomContent(5 * kKiB, 7));
    PutFile(root(), u"C:\\large1", CompressibleContent(kMiB, 8));
    ASSERT_TRUE(Succeeded(Backup({u"C:"})));
    ASSERT_TRUE(Succeeded(Verify()));
    WriteFile(output, ArchiveBytes());
    return;
  }

  FileTree tree = SeededTree(3);
  for (int number = 0; number < 600; ++number) {
    tree["small/" + std::to_string(number)] =
        CompressibleContent(number % 7 == 0 ? 40 : (number * 37) % (12 * kKiB), number);
  }
  for (int number = 0; number < 3; ++number) {
    tree["large" + std::to_string(number)] = CompressibleContent((3 + number) * kMiB, number);
  }
  const ScratchDir folder;
  const Path image = folder / "volume.img";
  MakeVolume(image, VolumeType::kFat16, 48 * kMiB, tree);
  std::vector<Bytes> archives;
  for (const auto& [cores, count] : {std::pair("0", "1"), std::pair("0-7", "8")}) {
    const Path archive = folder / count;
    EXPECT_TRUE(CurrentTestSucceeds(cores, {std::string(kVolumeImage) + "=" + image.string(),
                                            std::string(kArchiveOutput) + "=" + archive.string(),
                                            std::string(kExpectedCores) + "=" + count}));
    archives.push_back(ReadFile(archive));
  }
  EXPECT_GT(archives[0].size(), 4 * kMiB);
  EXPECT_TRUE(archives[0] == archives[1]);
}

}  // namespace
}  // namespace Archive
