// Backups, checks and restores of files, run from scripts and judged by the checkers.
#include <set>

#include "disks/mount/volume_mount_manager.h"
#include "framework/batch/commit_impl.h"
#include "operations/backup/arch_progress.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/left_out.h"
#include "runtime/base/byte_reader.h"
#include "script_fixture.h"
#include "support/directory_access.h"
#include "support/disk_images.h"
#include "support/fat_garbage.h"
#include "support/scratch.h"

namespace {

using DaProcessor::PitType;
using support::FileTree;
using support::PartitionEntry;
using support::Path;
using testing::_;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using enum BatchResult;

constexpr PartitionEntry kFat = {2048, 65536, 0x06};
const std::string kIncrement = R"(<options incremental="true"/>)";

std::string Archive(const std::string& more = "") {
  return "<archive><file>C:\\a.svb</file>" + more + "</archive>";
}

std::string Element(const std::string& name, const std::string& content) {
  return '<' + name + '>' + content + "</" + name + '>';
}

std::string Files(const std::string& included, const std::string& more = "") {
  return Element("files", Element("include", included) + more);
}

FileTree Named(std::initializer_list<std::string> paths) {
  FileTree tree;
  for (const std::string& path : paths) tree[path] = support::RandomContent(9000, path.size());
  return tree;
}

// Drive C takes the archives, D is backed up, and E is restored to.
class FileRoad : public ScriptTest {
 protected:
  static constexpr size_t kSource = 1;
  static constexpr size_t kTarget = 2;

  void Start(const FileTree& tree, VolumeType type = VolumeType::kFat16) {
    AddDisks(tree, type);
    Open();
  }

  // The disks of Start, not yet opened.
  void AddDisks(const FileTree& tree, VolumeType type) {
    type_ = type;
    entry_.type = support::PartitionTypeOf(type);
    support::Command options;
    if (type == VolumeType::kFat32) {
      // As many clusters as a FAT32 needs, which mtools asks.
      entry_.size = 120000;
      options = {"-s", "1"};
    }
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{entry_, type, tree, options}});
    machine_.AddDisk(64 * kMiB, {{entry_, type, {}, options}});
  }

  static rio_dir& Root() { return *disks::mount_manager_root(); }

  static void Put(const std::string& path, const Bytes& content) {
    support::PutFile(Root(), String(path).View(), content);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(String(path.substr(0, 3)).View())));
  }

  testing::AssertionResult Holds(size_t drive, const FileTree& tree,
                                 const std::string& folder = "") const {
    FileTree placed;
    for (const auto& [path, content] : tree) placed[folder + path] = content;
    return support::PartitionHolds(machine_.Image(drive), entry_, type_, placed);
  }

  // With a progress, which brings the messenger.
  BatchResult RestoreAsking(const std::string& xml, const AutoRef<FakeMessenger>& user) {
    const auto restore = MakeRef<Stelvarin::Restore>();
    Read(Stelvarin::RestoreScript(*restore), xml);
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(user);
    return Run(*restore, progress.get());
  }

  VolumeType type_;
  PartitionEntry entry_ = kFat;  // Of the disks backed up and restored to.
};

// The source is saved as files or as an image; files come back out of both alike.
class BothKinds : public FileRoad,
                  public testing::WithParamInterface<std::tuple<bool, VolumeType>> {
 protected:
  bool is_image() const { return std::get<bool>(GetParam()); }
  VolumeType type() const { return std::get<VolumeType>(GetParam()); }
  std::string Source() const { return is_image() ? R"(<source letter="D"/>)" : Files("D:\\"); }
};

TEST_P(BothKinds, EveryPointGivesBackItsFiles) {
  FileTree tree = support::FlatTree(support::SeededTree(5, 15));
  std::erase_if(tree,
                [](auto& file) { return String::FromUtf8(file.first) != String(file.first); });
  Start(tree, type());
  const std::string password = "<password>пароль</password>";
  std::vector<FileTree> states;
  for (const std::string options :
       {R"(description="Первый" split="100000")", R"(incremental="on")", R"(differential="1")"}) {
    const std::string name = "new" + std::to_string(states.size());
    Put("D:\\" + name, tree[name] = support::RandomContent(50000, states.size()));
    ASSERT_EQ(BackUp(Archive(password) + Source() + "<options " + options + "/>"), kSucceeded);
    states.push_back(tree);
  }
  EXPECT_EQ(Check(Archive(password)), kSucceeded);
  EXPECT_EQ(Restore(Archive() + Files("D:\\")), kFailed);

  const std::vector<Point> points = ListPoints(Archive(password));
  ASSERT_THAT(points, ElementsAre(FieldsAre(_, PitType::kFull, String(u"Первый")),
                                  FieldsAre(_, PitType::kIncremental, String()),
                                  FieldsAre(_, PitType::kDifferential, String())));
  const auto restore = [&](const std::string& pit, const std::string& destination) {
    return Restore(Archive(password + Element("pit", pit)) + Files("") +
                   Element("destination", destination));
  };
  for (size_t point = 0; point < points.size(); ++point) {
    ASSERT_EQ(restore(points[point].id, "E:\\new\\folder"), kSucceeded);
    EXPECT_TRUE(Holds(kTarget, states[point], "new/folder/Drive(D)/"));
  }
  EXPECT_EQ(restore("01234567-89AB-CDEF-0123-456789ABCDEF", "E:\\"), kFailed);
  EXPECT_EQ(restore(points[0].id, "Q:\\folder"), kFailed);

  Root().DeleteFile(u"D:\\new0");
  Put("D:\\new1", {1, 2, 3});
  ASSERT_EQ(Restore(Archive(password) + Files("D:")), kSucceeded);
  EXPECT_TRUE(Holds(kSource, tree));
}

INSTANTIATE_TEST_SUITE_P(, BothKinds,
                         testing::Combine(testing::Bool(),
                                          testing::Values(VolumeType::kFat16, VolumeType::kExt3,
                                                          VolumeType::kNtfs)));

class Choosing : public BothKinds {};

TEST_P(Choosing, ARestoreTakesWhatItIsTold) {
  Start(Named({"a/1.txt", "a/2.TMP", "a/no", "a/b/3.txt", "a/c/4.txt", "d/5.txt", "d/6.txt"}),
        type());
  ASSERT_EQ(BackUp(Archive() + Source()), kSucceeded);
  const std::string filters = Element("exclude", "D:\\a\\no") + Element("exclude", "D:\\a\\c\\") +
                              Element("mask", "*.tmp") + Element("include", "D:\\d\\5.txt") +
                              Element("include", "D:\\missing");
  const std::string destination = Element("destination", "E:\\");
  ASSERT_EQ(Restore(Archive() + Files("D:\\a", filters) + destination), kSucceeded);
  FileTree expected = Named({"a/1.txt", "a/b/3.txt", "d/5.txt"});
  EXPECT_TRUE(Holds(kTarget, expected, "Drive(D)/"));
  EXPECT_THAT(log(), HasSubstr("'D:\\missing' не найдена"));

  Put("E:\\Drive(D)\\d\\5.txt", expected["d/5.txt"] = {5});
  ASSERT_EQ(Restore(Archive() + Files("", Element("exclude", "D:\\a")) + destination +
                    R"(<file_restoring overwrite_new="never"/>)"),
            kSucceeded);
  expected.merge(Named({"d/6.txt"}));
  EXPECT_TRUE(Holds(kTarget, expected, "Drive(D)/"));

  EXPECT_EQ(Restore(Archive() + Files("D:\\missing") + destination), kFailed);
  EXPECT_THAT(log(), HasSubstr("Нет объектов для восстановления."));
}

INSTANTIATE_TEST_SUITE_P(, Choosing,
                         testing::Combine(testing::Bool(),
                                          testing::Values(VolumeType::kFat16, VolumeType::kExt3,
                                                          VolumeType::kNtfs)));

// A read-only file on the target is replaced only where the restore's options let it replace what
// is there, and then its attribute is the archive's.
class ReadOnlyFile : public BothKinds {};

TEST_P(ReadOnlyFile, IsReplacedOnlyWhereTheOptionsSaySo) {
  const FileTree tree = Named({"d/5.txt", "d/6.txt"});
  Start(tree, type());
  ASSERT_EQ(BackUp(Archive() + Source()), kSucceeded);
  const std::string kept = "E:\\Drive(D)\\d\\5.txt";
  const auto attributes = [&] {
    const String path(kept);
    std::u16string_view name = path.View();
    const auto folder = Root().OpenParentDir(name);
    const auto entry = folder ? folder->Find(name) : nullptr;
    return entry ? entry->GetAttributes() : kNoEntryValue;
  };
  const std::string destination = Element("destination", "E:\\");
  ASSERT_EQ(Restore(Archive() + Files("") + destination), kSucceeded);
  for (const std::string mode : {"never", "always", ""}) {
    SCOPED_TRACE(mode);
    FileTree expected = tree;
    Root().SetAttributes(String(kept).View(), 0);
    Put(kept, expected["d/5.txt"] = {5});
    Root().SetAttributes(String(kept).View(), DosAttribute::kReadOnly);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"E:\\")));
    const std::string options =
        mode.empty() ? "" : R"(<file_restoring overwrite_new=")" + mode + R"("/>)";
    ASSERT_EQ(Restore(Archive() + Files("") + destination + options), kSucceeded) << log();
    if (mode != "never") expected["d/5.txt"] = tree.at("d/5.txt");
    EXPECT_TRUE(Holds(kTarget, expected, "Drive(D)/"));
    EXPECT_EQ(attributes() & DosAttribute::kReadOnly,
              mode == "never" ? DosAttribute::kReadOnly : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(, ReadOnlyFile,
                         testing::Combine(testing::Bool(),
                                          testing::Values(VolumeType::kFat16, VolumeType::kNtfs)));

class OneFile : public FileRoad, public testing::WithParamInterface<VolumeType> {};

TEST_P(OneFile, IsBackedUpAlone) {
  Start(Named({"d/5.txt", "d/6.txt"}), GetParam());
  ASSERT_EQ(BackUp(Archive() + Files("D:\\d\\5.txt")), kSucceeded);
  ASSERT_EQ(Restore(Archive() + Element("destination", "E:\\")), kSucceeded);
  EXPECT_TRUE(Holds(kTarget, Named({"d/5.txt"}), "Drive(D)/"));
}

INSTANTIATE_TEST_SUITE_P(, OneFile,
                         testing::Values(VolumeType::kFat16, VolumeType::kExt3, VolumeType::kNtfs),
                         testing::PrintToStringParamName());

// A volume that lost one of its records and is read through the copy, or without it where it has
// none, names the record's place in its root. A backup of files below the root names it all the
// same, as a backup of the whole root does, once, and keeps the files whole.
struct LostRecord {
  const char* name;
  VolumeType type;
  std::string place;
  Kept way;
  // The bytes of the volume that hold the record, found in the sound volume.
  std::pair<uint64_t, uint64_t> (*where)(const Path& disk);

  friend void PrintTo(const LostRecord& record, std::ostream* out) { *out << record.name; }
};

class LostRecordBelowTheRoot : public FileRoad, public testing::WithParamInterface<LostRecord> {};

TEST_P(LostRecordBelowTheRoot, IsNamedByABackupOfAFolder) {
  const FileTree tree = Named({"d/a", "d/b", "top"});
  AddDisks(tree, GetParam().type);
  const Path& disk = machine_.Image(kSource);
  const auto [offset, size] = GetParam().where(disk);
  support::WriteFileRange(disk, kFat.start * kSector + offset, Bytes(size));
  Open();

  const auto backup = MakeRef<Stelvarin::Backup>();
  Read(Stelvarin::BackupScript(*backup), Archive() + Files("D:\\d", Element("include", "D:\\top")));
  // With a progress, which brings the messenger: the user is told once, and the run goes on.
  const auto progress = MakeRef<Processor::ProgressCommitImpl>();
  progress->SetMessenger(messenger_);
  messenger_->answers = {MessageFlags::kSkip};
  EXPECT_EQ(Run(*backup, progress.get()), kSucceeded) << log();
  ASSERT_EQ(messenger_->requests.size(), 1u) << log();
  EXPECT_EQ(messenger_->requests[0].message.ToUtf8(),
            (GetParam().way == Kept::kWithout ? "Том прочитан без потерянной записи: 'D:\\"
                                              : "Том прочитан по копии потерянной записи: 'D:\\") +
                GetParam().place + "'.");
  EXPECT_EQ(backup->GetLeftOut().KeptCount(GetParam().way), 1u) << log();
  EXPECT_EQ(backup->GetLeftOut().KeptCount(), 1u) << log();
  ASSERT_EQ(Restore(Archive() + Element("destination", "E:\\")), kSucceeded) << log();
  EXPECT_TRUE(Holds(kTarget, tree, "Drive(D)/"));
}

INSTANTIATE_TEST_SUITE_P(
    , LostRecordBelowTheRoot,
    testing::Values(
        LostRecord{"Fat32BootSector", VolumeType::kFat32, "[загрузочный сектор]",
                   Kept::kThroughCopy,
                   [](const Path&) { return std::pair<uint64_t, uint64_t>(0, kSector); }},
        LostRecord{"Ext2Superblock", VolumeType::kExt2, "[основной суперблок]", Kept::kThroughCopy,
                   [](const Path&) { return std::pair<uint64_t, uint64_t>(1024, 1024); }},
        LostRecord{"NtfsSecureRecord", VolumeType::kNtfs, "[запись MFT 9]", Kept::kWithout,
                   [](const Path& disk) {
                     const Bytes boot = support::ReadFileRange(disk, kFat.start * kSector, kSector);
                     const uint64_t cluster =
                         uint64_t{LoadRecord<le16>(boot, 0x0B).value()} * boot[0x0D];
                     constexpr uint64_t kRecord = 1024;
                     return std::pair<uint64_t, uint64_t>(
                         LoadRecord<le64>(boot, 0x30).value() * cluster + 9 * kRecord, kRecord);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileRoad, ABackupLeavesOutWhatItIsToldAndItself) {
  const FileTree kept = Named({"a/1.txt", "a/pagefile.sys", "b/2.log", "b/c/3.bak", "z9.svb"});
  FileTree tree = Named({"a/no", "a/4.TMP", "b/5.bak", "hidden", "system", "PAGEFILE.SYS", "x/6"});
  tree.insert(kept.begin(), kept.end());
  Start(tree);
  Root().SetAttributes(u"D:\\hidden", DosAttribute::kHidden);
  Root().SetAttributes(u"D:\\system", DosAttribute::kSystem);

  const std::string archive = Element("archive", Element("file", "D:\\a\\..\\z.svb"));
  const std::string source =
      Files("D:\\", Element("exclude", "D:\\a\\no") + Element("exclude", "d:\\X")) +
      R"(<filtering exclude_hidden="1" exclude_system="1" exclude_by_mask="1">)" +
      Element("mask", "*.tmp") + Element("mask", "D:\\b\\*.bak") + "</filtering>";
  ASSERT_EQ(BackUp(archive + source + R"(<options split="20000"/>)"), kSucceeded);
  ASSERT_EQ(BackUp(archive + source + kIncrement), kSucceeded);
  ASSERT_EQ(Restore(archive + Element("destination", "E:\\")), kSucceeded);
  EXPECT_TRUE(Holds(kTarget, kept, "Drive(D)/"));

  // Nothing to back up must not replace the archive.
  EXPECT_EQ(BackUp(archive + Files("D:\\missing")), kFailed);
  EXPECT_THAT(log(), HasSubstr("Нет объектов для архивирования."));
  EXPECT_EQ(ListPoints(archive).size(), 2u);
}

// A script names a folder that only quotes can show as the messages show it, in what it takes, what
// it leaves out, its masks and the folder that a restore writes into: each reaches that very
// folder, never its twin without the quotes.
TEST_F(FileRoad, AScriptReachesAFolderWhoseNameOnlyQuotesCanShow) {
  Start({{"x/g", {2}}}, VolumeType::kExt2);
  for (const std::u16string_view folder : {u"D:\\\"\"\"x\"\"\"", u"D:\\\"tab^Idir\""}) {
    Root().CreateDirectory(folder);
    ASSERT_TRUE(Root().ok()) << Root().last_error();
  }
  Put("D:\\\"\"\"x\"\"\"\\f", {1});
  Put("D:\\\"tab^Idir\"\\h", {3});
  Put("D:\\\"tab^Idir\"\\k.bak", {4});
  const std::string quoted = "D:\\\"\"\"x\"\"\"";
  const std::string tab = "D:\\\"tab^Idir\"";
  const struct {
    std::string source;
    std::string destination;
    FileTree restored;  // Into the destination, beside what the cases before have restored.
  } kCases[] = {
      {Files(quoted), "E:\\1", {{"1/Drive(D)/\"x\"/f", {1}}}},
      {Files(quoted + "\\f"), "E:\\\"\"\"y\"\"\"", {{"\"y\"/Drive(D)/\"x\"/f", {1}}}},
      {Files("D:\\", Element("exclude", quoted)) + R"(<filtering exclude_by_mask="1">)" +
           Element("mask", tab + "\\*.bak") + "</filtering>",
       "E:\\3",
       {{"3/Drive(D)/x/g", {2}}, {"3/Drive(D)/tab\tdir/h", {3}}}},
  };
  FileTree expected;
  for (const auto& [source, destination, restored] : kCases) {
    SCOPED_TRACE(source);
    ASSERT_EQ(BackUp(Archive() + source), kSucceeded) << log();
    ASSERT_EQ(Restore(Archive() + Element("destination", destination)), kSucceeded) << log();
    expected.insert(restored.begin(), restored.end());
    EXPECT_TRUE(Holds(kTarget, expected));
  }
}

TEST_F(FileRoad, TheTwoKindsOfArchiveDoNotMix) {
  Start(Named({"a"}));
  const std::string kinds[] = {Files("D:\\"), R"(<source letter="D"/>)"};
  for (const int first : {0, 1}) {
    ASSERT_EQ(BackUp(Archive() + kinds[first]), kSucceeded);
    EXPECT_EQ(BackUp(Archive() + kinds[1 - first] + kIncrement), kFailed);
    EXPECT_EQ(Check(Archive()), kSucceeded);
  }
}

TEST_F(FileRoad, DamageFailsACheckAndIsPutToTheUser) {
  const FileTree tree = Named({"a", "bb"});
  Start(tree);
  ASSERT_EQ(BackUp(Archive() + Files("D:\\")), kSucceeded);
  Bytes bytes = support::GetFile(Root(), u"C:\\a.svb");
  *std::ranges::search(bytes, ConstByteSpan(tree.at("a")).subspan(100, 16)).begin() ^= 1;
  Put("C:\\a.svb", bytes);
  EXPECT_EQ(Check(Archive()), kFailed);

  const std::string script = Archive() + Element("destination", "E:\\");
  EXPECT_EQ(Restore(script), kFailed);
  EXPECT_THAT(log(), HasSubstr("Не удалось восстановить файл или папку: 'E:\\Drive(D)\\a'."));
  messenger_->answers = {MessageFlags::kRetry, MessageFlags::kSkip};
  EXPECT_EQ(RestoreAsking(script, messenger_), kSucceeded);
  EXPECT_EQ(messenger_->requests.size(), 2u);
  EXPECT_TRUE(Holds(kTarget, Named({"bb"}), "Drive(D)/"));
}

// A disk whose reads other threads may make too, as a disk of the host can, and which fails at one
// sector either way. Those reads come from the image as it was: the test writes nothing to it.
class HandingOverDisk final : public platform::Disk, public platform::ConcurrentReader {
 public:
  HandingOverDisk(const Path& image, uint64_t bad_sector)
      : disk_(image.string()), bytes_(support::ReadFile(image)), bad_sector_(bad_sector) {
    disk_.FailSectors(platform::memory::Transfers::kReads, bad_sector);
  }

  uint64_t SectorCount() const override { return disk_.SectorCount(); }
  platform::DiskStatus Read(uint64_t lba, std::span<uint8_t> buffer) override {
    return disk_.Read(lba, buffer);
  }
  platform::DiskStatus Write(uint64_t lba, std::span<const uint8_t> data) override {
    return disk_.Write(lba, data);
  }
  platform::DiskStatus Flush() override { return disk_.Flush(); }
  const ConcurrentReader* concurrent_reader() const override { return this; }

  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    const uint64_t count = buffer.size() / kSector;
    if (lba <= bad_sector_ && bad_sector_ < lba + count) return false;
    std::copy_n(bytes_.begin() + lba * kSector, buffer.size(), buffer.begin());
    return true;
  }

 private:
  platform::memory::MemoryDisk disk_;
  const Bytes bytes_;
  const uint64_t bad_sector_;
};

// The source stays mounted from one backup to the next, and a sector that cannot be read is put
// to the user by each, once: by the next one the user may have mended the disk.
TEST_F(FileRoad, EachBackupAsksAboutASectorThatCannotBeRead) {
  const FileTree tree = Named({"a", "bb"});
  type_ = VolumeType::kFat16;
  machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
  const Path image = machine_.scratch() / "source.img";
  support::MakeDisk(image, 64 * kMiB, support::TestMachine::kFirstSignature + 1,
                    {{kFat, VolumeType::kFat16, tree}});
  const Bytes bytes = support::ReadFile(image);
  const auto place = std::ranges::search(bytes, ConstByteSpan(tree.at("a")).subspan(4000, 16));
  platform::AttachDisk(
      std::make_shared<HandingOverDisk>(image, (place.begin() - bytes.begin()) / kSector));
  Open();

  std::vector<std::vector<uint32_t>> asked;
  for (int run = 0; run < 2; ++run) {
    messenger_->requests.clear();
    // The disk's question, and then the file's.
    messenger_->answers = {MessageFlags::kCancel, MessageFlags::kSkip};
    const auto backup = MakeRef<Stelvarin::Backup>();
    Read(Stelvarin::BackupScript(*backup), Archive() + Files("D:\\"));
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(messenger_);
    EXPECT_EQ(Run(*backup, progress.get()), kSucceeded);
    asked.emplace_back();
    for (const auto& request : messenger_->requests) asked.back().push_back(request.code);
  }
  EXPECT_EQ(asked[0].size(), 2u);
  EXPECT_EQ(asked[1], asked[0]);
}

// A Skip answers the question of its own backup: the zeros that it gave in place of a sector of a
// folder are not kept, nor taken for the folder's end, but stand as the folder's block that could
// not be read, which is named; once the disk is mended the next backup reads the folder whole,
// asks nothing and saves every file in it, with nothing among the files found. With a file in the
// root, the walk that names the files whose chains cross reads the folder, asking nothing, before
// the backup's walk comes to it.
class FolderSectorSkip : public FileRoad, public testing::WithParamInterface<bool> {};

TEST_P(FolderSectorSkip, HoldsForItsOwnBackupAlone) {
  FileTree tree;
  for (int index = 0; index < 60; ++index) {
    tree["d/f" + std::to_string(index)] = support::RandomContent(700, index);
  }
  if (GetParam()) tree["a"] = support::RandomContent(3000, 60);
  type_ = VolumeType::kFat16;
  machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
  auto& source = machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16, tree}});
  machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
  const Bytes image = support::ReadFile(machine_.Image(kSource));
  const auto entry = std::ranges::search(image, std::string_view("F30        "));
  source.FailSectors(platform::memory::Transfers::kReads,
                     (entry.begin() - image.begin()) / kSector);
  Open();

  // With a progress, which brings the messenger to the disk's questions.
  const auto back_up = [&](const std::string& archive) {
    const auto backup = MakeRef<Stelvarin::Backup>();
    Read(Stelvarin::BackupScript(*backup), archive + Files("D:\\"));
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(messenger_);
    return Run(*backup, progress.get());
  };
  // The disk's question, at each read of the sector on a disk that cannot hand reads over (two or
  // three, as the walk and the reads ahead of it meet the sector in turn), and then the block's.
  // The count of what the backup will read, which lists the folder beside it, asks nothing: its
  // questions came in between the walk's, and after the block's.
  // The entries of the block passed over are lost to the run, and the chains of their files are
  // kept among those found, which is told last.
  messenger_->answers = std::deque(6, MessageFlags::kSkip);
  messenger_->askers.clear();
  back_up(Archive());
  std::vector<std::string> told;
  for (const auto& request : messenger_->requests) told.push_back(request.message.ToUtf8());
  ASSERT_GE(told.size(), 2u);
  EXPECT_THAT(told[told.size() - 2], HasSubstr("D:\\d\\[блок "));
  EXPECT_THAT(told.back(), HasSubstr("D:\\[найденные файлы и папки]"));
  EXPECT_THAT(messenger_->askers, testing::Each(std::this_thread::get_id()));

  source.Repair();
  messenger_->requests.clear();
  const std::string mended = "<archive><file>C:\\b.svb</file></archive>";
  ASSERT_EQ(back_up(mended), kSucceeded);
  EXPECT_THAT(messenger_->requests, testing::IsEmpty());
  ASSERT_EQ(Restore(mended + Files("") + Element("destination", "E:\\")), kSucceeded);
  EXPECT_TRUE(Holds(kTarget, tree, "Drive(D)/"));
}

INSTANTIATE_TEST_SUITE_P(, FolderSectorSkip, testing::Bool(),
                         [](const auto& info) { return info.param ? "BesideARootFile" : "Alone"; });

// A garbage cluster of a folder puts one question to the user, whose Skip all holds for the rest
// of the run: a backup of the files and a restore of files out of the volume's image each ask once
// and leave out, and name, each damaged entry; Retry stays offered, as a read may heal.
TEST_F(FileRoad, SkipAllAboutADamagedEntryHoldsForTheRestOfTheRun) {
  FileTree tree{{"BESIDE", support::RandomContent(3000, 1)}};
  for (int index = 0; index < 200; ++index) {
    tree["DIR/F" + std::to_string(1000 + index) + ".BIN"] =
        support::RandomContent(50 + index, index);
  }
  type_ = VolumeType::kFat16;
  machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
  const Path image = machine_.scratch() / "source.img";
  support::MakeDisk(image, 64 * kMiB, support::TestMachine::kFirstSignature + 1,
                    {{kFat, VolumeType::kFat16, tree}});
  const support::GarbledCluster garbled = support::GarbleFatFolderCluster(image, kFat.start, "DIR");
  FileTree kept = tree;
  for (const std::string& path : garbled.lost) ASSERT_EQ(kept.erase(path), 1u) << path;
  const size_t damaged = garbled.entries;
  machine_.Attach(image);
  machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
  Open();

  // The one question, and what the run left out.
  const auto expect_asked_once = [&](const DaProcessor::LeftOut& left_out) {
    ASSERT_EQ(messenger_->requests.size(), 1u);
    const Processor::MessageRequest& asked = messenger_->requests.front();
    EXPECT_EQ(asked.code, DaProcessor::kEntryUnreadableQuestion);
    for (const MessageFlags button : {MessageFlags::kRetry, MessageFlags::kSkip,
                                      MessageFlags::kSkipAll, MessageFlags::kCancel}) {
      EXPECT_TRUE(HasFlag(asked.flags, button)) << static_cast<uint32_t>(button);
    }
    EXPECT_EQ(left_out.EntryCount(), damaged);
    const std::vector<String> lines = left_out.EntryLines(DaProcessor::LeftOut::kMostKept);
    EXPECT_EQ(std::set<String>(lines.begin(), lines.end()).size(), damaged);
    for (const String& line : lines) EXPECT_THAT(line.ToUtf8(), HasSubstr("DIR\\"));
  };
  for (const std::string& source : {Files("D:\\"), std::string(R"(<source letter="D"/>)")}) {
    SCOPED_TRACE(source);
    const bool of_files = source.starts_with("<files");
    const std::string archive =
        "<archive><file>C:\\" + std::string(of_files ? "files" : "image") + ".svb</file></archive>";
    messenger_->requests.clear();
    // An image of the volume is made once the user has heard of the damage that its check met.
    messenger_->answers = {of_files ? MessageFlags::kSkipAll : MessageFlags::kOk};
    const auto backup = MakeRef<Stelvarin::Backup>();
    Read(Stelvarin::BackupScript(*backup), archive + source);
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(messenger_);
    ASSERT_EQ(Run(*backup, progress.get()), kSucceeded);
    if (of_files) {
      expect_asked_once(backup->GetLeftOut());
      ASSERT_EQ(Restore(archive + Files("") + Element("destination", "E:\\")), kSucceeded);
      EXPECT_TRUE(Holds(kTarget, kept, "Drive(D)/"));
      continue;
    }
    // The image holds the garbage as it stands: its restore of files meets it.
    ASSERT_EQ(messenger_->requests.size(), 1u);
    messenger_->requests.clear();
    messenger_->answers = {MessageFlags::kSkipAll};
    const auto restore = MakeRef<Stelvarin::Restore>();
    Read(Stelvarin::RestoreScript(*restore),
         archive + Files("") + Element("destination", "E:\\image"));
    const auto restoring = MakeRef<Processor::ProgressCommitImpl>();
    restoring->SetMessenger(messenger_);
    EXPECT_EQ(Run(*restore, restoring.get()), kSucceeded);
    expect_asked_once(restore->GetLeftOut());
    FileTree both;
    for (const auto& [path, content] : kept) {
      both["Drive(D)/" + path] = content;
      both["image/Drive(D)/" + path] = content;
    }
    EXPECT_TRUE(Holds(kTarget, both));
  }
}

TEST_F(FileRoad, ACancelKeepsTheEarlierPoints) {
  struct Canceller : Processor::ProgressCommitImpl {
    using ProgressCommitImpl::Update;
    void Update(const Processor::ProgressState& report) override {
      if (report.Has(Processor::ProgressMask::kCaptionText)) operation->Cancel();
    }
    Processor::Operation* operation;
  };
  Start(Named({"a"}));
  ASSERT_EQ(BackUp(Archive() + Files("D:\\")), kSucceeded);
  for (const char* name : {"D:\\b", "D:\\c"}) Put(name, support::RandomContent(5 * kMiB, 1));

  const auto backup = MakeRef<Stelvarin::Backup>();
  Read(Stelvarin::BackupScript(*backup), Archive() + Files("D:\\") + kIncrement);
  const auto canceller = MakeRef<Canceller>();
  canceller->operation = backup.get();
  EXPECT_EQ(Run(*backup, canceller.get()), kCancelled);
  EXPECT_THAT(support::ListNames(*Root().OpenDir(u"C:\\")), ElementsAre(u"a.svb"));
  EXPECT_EQ(Run(*backup), kSucceeded);
  EXPECT_EQ(ListPoints(Archive()).size(), 2u);
}

// Cut off halfway through its files, a new archive leaves no file behind, and an increment leaves
// the archive with its earlier point, whole. The run is cancelled as it shows the folder of its
// last two files, after the first has gone into the archive: the percentage cannot say when that
// is, since the count of what is to come runs beside the backup and may end after it.
TEST_F(FileRoad, ABackupCancelledHalfwayLeavesNoPartOfItsPoint) {
  struct Canceller : Processor::ProgressCommitImpl {
    using ProgressCommitImpl::Update;
    void Update(const Processor::ProgressState& report) override {
      if (report.Has(Processor::ProgressMask::kCaptionText) &&
          report.caption_text.View().find(u"later") != std::u16string_view::npos) {
        operation->Cancel();
      }
    }
    Processor::Operation* operation;
  };
  FileTree tree = Named({"a"});
  for (const char* name : {"first/b", "later/c", "later/d"})
    tree[name] = support::RandomContent(6 * kMiB, 1);
  Start(tree);
  const auto cancelled = [&](const std::string& script) {
    const auto backup = MakeRef<Stelvarin::Backup>();
    Read(Stelvarin::BackupScript(*backup), script);
    const auto canceller = MakeRef<Canceller>();
    canceller->operation = backup.get();
    return Run(*backup, canceller.get());
  };
  const std::string split = R"(<options split="2000000"/>)";
  EXPECT_EQ(cancelled(Archive() + Files("D:\\") + split), kCancelled);
  EXPECT_THAT(support::ListNames(*Root().OpenDir(u"C:\\")), testing::IsEmpty());

  ASSERT_EQ(BackUp(Archive() + Files("D:\\a") + split), kSucceeded);
  const std::vector<std::u16string> volumes = support::ListNames(*Root().OpenDir(u"C:\\"));
  EXPECT_EQ(cancelled(Archive() + Files("D:\\") + kIncrement + split), kCancelled);
  EXPECT_EQ(support::ListNames(*Root().OpenDir(u"C:\\")), volumes);
  EXPECT_EQ(ListPoints(Archive()).size(), 1u);
  EXPECT_EQ(Check(Archive()), kSucceeded);
}

TEST_F(FileRoad, AFileInUseIsReplacedOnlyIfTheUserAgrees) {
  struct Releaser : FakeMessenger {
    MessageFlags Ask(const Processor::MessageRequest& request) override {
      file.reset();
      return FakeMessenger::Ask(request);
    }
    std::unique_ptr<i_file> file;
  };
  const FileTree tree = Named({"a"});
  Start(tree);
  ASSERT_EQ(BackUp(Archive() + Files("D:\\")), kSucceeded);
  Put("D:\\a", {1});

  for (const MessageFlags answer : {MessageFlags::kCancel, MessageFlags::kReboot}) {
    const auto user = MakeRef<Releaser>();
    user->file = Root().OpenFile(u"D:\\a", false);
    user->answers = {answer};
    const bool agrees = answer == MessageFlags::kReboot;
    EXPECT_EQ(RestoreAsking(Archive(), user), agrees ? kContinuesAfterRestart : kCancelled);
    EXPECT_TRUE(Holds(kSource, agrees ? tree : FileTree{{"a", {1}}}));
  }
}

TEST_F(FileRoad, TheKeepvaultHoldsArchivesOfFiles) {
  const FileTree tree = Named({"a"});
  machine_.AddDisk(
      64 * kMiB, {{kFat, VolumeType::kFat16, tree},
                  {{83968, 24576, 0xBC}, VolumeType::kFat16, {}, {"-s", "1", "-n", "CORVANE KV"}}});
  Open();
  type_ = VolumeType::kFat16;
  const auto vault = [](const std::string& more = "") {
    return Element("archive", "<place>0</place>" + more);
  };
  ASSERT_EQ(BackUp(vault() + Files("C:\\")), kSucceeded);
  Put("C:\\a", {1});
  ASSERT_EQ(BackUp(vault() + Files("C:\\") + kIncrement), kSucceeded);
  EXPECT_EQ(Check(vault()), kSucceeded);

  const auto place = DaProcessor::FindKeepvaultPlace();
  const auto points = DaProcessor::ScanAllArchiveFiles(*place->GetDir());
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(Restore(vault(Element("pit", uuid_text(points[0].id)))), kSucceeded);
  EXPECT_TRUE(Holds(0, tree));

  Bytes bytes = support::GetFile(*place->GetDir(), u"FAAA.SVB");
  bytes[1000] ^= 1;
  support::PutFile(*place->GetDir(), u"FAAA.SVB", bytes);
  EXPECT_EQ(Check(vault()), kFailed);
}

TEST_F(FileRoad, ChosenPointsAreClonedIntoANewArchive) {
  Start(Named({"a"}));
  ASSERT_EQ(BackUp(Archive() + Files("D:\\")), kSucceeded);
  ASSERT_EQ(BackUp(Archive() + Files("D:\\") + kIncrement), kSucceeded);
  const auto source = MakeRef<DaProcessor::ImageArchive>();
  const auto clone = MakeRef<DaProcessor::ImageArchive>();
  source->SetFileLocation(u"C:\\a.svb");
  clone->SetFileLocation(u"C:\\b.svb");
  ASSERT_EQ(source->OpenForRead(), DaProcessor::OpenResult::kDone);
  ASSERT_EQ(clone->OpenForWrite(), DaProcessor::OpenResult::kDone);
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), nullptr);
  ASSERT_FALSE(clone->GetStream()->GetFileWriter()->CloneFrom(
      *source->GetFileReader(), {DaProcessor::kLastPit}, DaProcessor::Compression::kHigh,
      progress));
  clone->Close();

  const std::string archive = Element("archive", Element("file", "C:\\b.svb"));
  EXPECT_EQ(ListPoints(archive).size(), 1u);
  ASSERT_EQ(Restore(archive + Element("destination", "E:\\")), kSucceeded);
  EXPECT_TRUE(Holds(kTarget, Named({"a"}), "Drive(D)/"));
}

}  // namespace
