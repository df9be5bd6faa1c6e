#include "files/driver/mount_manager.h"

#include <gmock/gmock.h>

#include "files/driver/driver_registry.h"
#include "files/fat/create_fat_driver.h"
#include "files/layer/backup_stream.h"
#include "runtime/scheduler/event.h"
#include "runtime/scheduler/thread.h"
#include "support/backup_streams.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::ElementsAre;

const Bytes kContent{1, 2, 3};

Bytes FatImage(const FileTree& tree) {
  const ScratchDir scratch;
  MakeVolume(scratch / "volume", VolumeType::kFat12, kMiB, tree, {"-n", "DATA"});
  return ReadFile(scratch / "volume");
}

struct FatDrive : MountManager::DriveHandler {
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    return driver->OpenPath(path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  uint32_t GetHolderKey() override { return 42; }
  ErrorRef Dismount() override { return driver->FlushLocked(); }

  MemoryDisk disk{FatImage({{"dir/f", kContent}})};
  std::shared_ptr<FileSystemDriver> driver = CreateFATDriver(disk, 0, disk.sector_count());
};

// A second letter for the volume of another drive.
struct AliasDrive : MountManager::DriveHandler {
  explicit AliasDrive(std::shared_ptr<FatDrive> drive) : of(std::move(drive)) {}
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    return of->OpenPath(path);
  }
  EntryKind GetKind() override { return of->GetKind(); }
  uint32_t GetHolderKey() override { return of->GetHolderKey(); }
  ErrorRef Dismount() override { return of->Dismount(); }

  const std::shared_ptr<FatDrive> of;
};

class NameSpace : public testing::Test {
 protected:
  NameSpace() {
    manager.SetHandler(u'C', std::make_shared<FatDrive>());
    manager.SetHandler(u'E', drive_e);
  }

  const std::shared_ptr<FatDrive> drive_e = std::make_shared<FatDrive>();
  MountManager manager;
  rio_dir& root = manager.GetRoot();
};

TEST_F(NameSpace, LeadsEachPathToItsVolume) {
  EXPECT_EQ(manager.FreeLetterMask(), 0x03FFFFEBu);
  std::u16string_view path = u"e:/dir\\new";
  const auto parent = root.OpenParentDir(path);
  EXPECT_EQ(parent->GetPath(), u"E:\\dir\\");
  PutFile(*parent, path, Bytes{9});
  parent->MoveDirectory(u"f", u"..\\g");
  EXPECT_TRUE(
      SameTree(GetTree(root), {{"C:/dir/f", kContent}, {"E:/dir/new", {9}}, {"E:/g", kContent}}));

  HolderKeyRequest holder;
  parent->QueryExtension(holder);
  EXPECT_EQ(holder.holder_key, 42u);
  EXPECT_EQ(root.OpenDir(u"E:")->GetVolumeLabel(), u"DATA");
  EXPECT_EQ(root.OpenDir(u"E:")->GetIdentifier()->GetName(), u"E:");
  EXPECT_EQ(parent->GetIdentifier()->GetName(), u"dir");
  EXPECT_EQ(root.Find(u"c:")->GetKind(), EntryKind::kVolumeRoot);
  EXPECT_EQ(parent->Compare(root.OpenDir(u"e:\\DIR\\b").get()), DirRelation::kInside);
  EXPECT_EQ(parent->Compare(root.OpenDir(u"e:\\dirb").get()), DirRelation::kUnrelated);

  manager.SetHandler(u'E', nullptr);
  EXPECT_THAT(ListNames(root), ElementsAre(u"C:"));
  EXPECT_EQ(parent->CreateIterator(), nullptr);
  EXPECT_EQ(parent->GetDirKind(), EntryKind::kOther);
}

TEST_F(NameSpace, NamesTheFailureByItsOperation) {
  const std::pair<std::function<void()>, FileError> cases[] = {
      {[&] { root.OpenFile(u"D:\\f", true); }, FileError::kOpen},
      {[&] { root.DeleteFile(u"D:\\f"); }, FileError::kDelete},
      {[&] { root.CreateDirectory(u"D:\\d"); }, FileError::kCreate},
      {[&] { root.RemoveDirectory(u"C:\\"); }, FileError::kDelete},
      {[&] { root.MoveDirectory(u"C:\\dir\\f", u"E:\\g"); }, FileError::kRename},
      {[&] { root.OpenDir(u"\\\\srv\\share"); }, FileError::kOpen},
      {[&] { root.Find(u"D:"); }, FileError::kOpen},
      {[&] { root.OpenFile(u"C:\\missing", true); }, FileError::kNotFound},
      {[&] { root.GetVolumeLabel(); }, FileError::kNotSupported},
  };
  for (const auto& test : cases) {
    test.first();
    EXPECT_TRUE(FailedWith(root.last_error(), test.second)) << &test - cases;
  }
}

// A name that only quotes can show is taken as it is, and a volume of Windows names, which cannot
// hold it, refuses it: it is never taken for the name between the quotes. Nor is a quoted name that
// would leave its folder.
TEST_F(NameSpace, ANameThatOnlyQuotesCanShowIsNeverAnother) {
  for (const std::u16string_view path :
       {u"C:\\\"\"\"dir\"\"\"\\f", u"C:\\dir\\\"\"\"f\"\"\"", u"C:\\\"f^I\"", u"C:\\\"..\\x\"",
        u"C:\\\"a/b\"", u"C:\\\"^@\""}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(root.OpenFile(path, true), nullptr);
    EXPECT_EQ(root.CreateFile(path, false, 0), nullptr);
    root.CreateDirectory(path);
    EXPECT_TRUE(root.failed());
  }
  EXPECT_TRUE(SameTree(GetTree(root), {{"C:/dir/f", kContent}, {"E:/dir/f", kContent}}));
}

TEST_F(NameSpace, AStoredNameCannotLeaveTheTargetOfARestore) {
  const auto target = root.OpenDir(u"C:\\dir");
  for (const std::u16string_view name : {u"..\\x", u"E:x", u"..", u"a/b", u"plain"}) {
    RestoreRequest request;
    request.name = name;
    target->QueryExtension(request);
    EXPECT_EQ(target->failed_with(FileError::kNotSupported), name == u"plain");
    EXPECT_TRUE(target->failed());
  }
}

// The entry's calls go to the volume's folder straight where the entry keeps its name there, and
// through the drive's folder where the drive's rules change the name.
TEST_F(NameSpace, ARestoreThroughADriveMakesWhatTheDriveWould) {
  const auto target = root.OpenDir(u"E:\\dir");
  const Streams file = {{BackupStreamKind::kAttributes, Words({DosAttribute::kReadOnly})},
                        {BackupStreamKind::kData, kContent}};
  EXPECT_TRUE(Succeeded(Restore(*target, u"plain", file)));
  EXPECT_TRUE(Succeeded(Restore(*target, u"dots. .", file)));
  Streams damaged = file;
  damaged.push_back({BackupStreamKind::kData, kContent});
  EXPECT_TRUE(FailedWith(Restore(*target, u"twice", damaged), FileError::kDamaged));

  EXPECT_TRUE(
      SameTree(GetTree(*target), {{"f", kContent}, {"plain", kContent}, {"dots", kContent}}));
  EXPECT_EQ(target->Find(u"plain")->GetAttributes() & DosAttribute::kReadOnly,
            uint32_t{DosAttribute::kReadOnly});
  EXPECT_EQ(target->Find(u"dots")->GetAttributes() & DosAttribute::kReadOnly,
            uint32_t{DosAttribute::kReadOnly});
}

// A restore through one letter goes where its folder's path leads now, once the folder has been
// moved away and made again, in another case, through another letter onto the same volume.
TEST_F(NameSpace, ARestoreFollowsAFolderChangedThroughAnotherLetter) {
  manager.SetHandler(u'F', std::make_shared<AliasDrive>(drive_e));
  const auto target = root.OpenDir(u"F:\\dir");
  const Streams file = {{BackupStreamKind::kData, kContent}};
  EXPECT_TRUE(Succeeded(Restore(*target, u"one", file)));
  root.MoveDirectory(u"E:\\dir", u"E:\\old");
  ASSERT_TRUE(root.ok());
  EXPECT_FALSE(Succeeded(Restore(*target, u"lost", file)));
  root.CreateDirectory(u"E:\\Dir");
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(Succeeded(Restore(*target, u"two", file)));

  EXPECT_TRUE(SameTree(GetTree(*root.OpenDir(u"E:")),
                       {{"old/f", kContent}, {"old/one", kContent}, {"Dir/two", kContent}}));
}

// A medium that refuses writing refuses each entry that a restore would make through the drive, by
// the straight way and the drive's own alike, and the folder stays as it was.
TEST_F(NameSpace, ARestoreThroughADriveOntoAProtectedMediumMakesNothing) {
  const auto target = root.OpenDir(u"E:\\dir");
  drive_e->disk.failure = static_cast<uint32_t>(Fdisk::DeviceError::kWriteProtected);
  drive_e->disk.fails = [](Fdisk::IoCode code, uint64_t, uint64_t) {
    return code == Fdisk::IoCode::kWrite;
  };
  const Streams file = {{BackupStreamKind::kData, kContent}};
  for (const std::u16string_view name : {u"plain", u"dots. ."}) {
    EXPECT_TRUE(FailedWith(Restore(*target, name, file), FileError::kReadOnly));
  }
  EXPECT_TRUE(SameTree(GetTree(*target), {{"f", kContent}}));
}

TEST_F(NameSpace, DismountReportsAFileThatWasClosedButNeverStored) {
  PutFile(root, u"E:\\g", kContent);
  drive_e->disk.fails = [](Fdisk::IoCode, uint64_t, uint64_t) { return true; };
  EXPECT_TRUE(FailedWith(Dismount(*root.OpenDir(u"E:")), FileError::kWrite));
  EXPECT_TRUE(Succeeded(Dismount(*root.OpenDir(u"C:"))));
  EXPECT_TRUE(Succeeded(Dismount(*root.OpenDir(u"D:"))));
}

// A drive whose folders are opened on a worker only once the test lets it, as a slow volume answers
// a worker's space query while its window goes.
struct GatedDrive : FatDrive {
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    awaited_on_entry = AwaitedWork::CallerAwaited();
    entered.Set();
    open.Wait();
    awaited_when_let_go = AwaitedWork::CallerAwaited();
    return FatDrive::OpenPath(path);
  }

  Processor::EventDJ entered{EventMode::kManualReset};
  Processor::EventDJ open{EventMode::kManualReset};
  bool awaited_on_entry = true;
  bool awaited_when_let_go = false;
};

// A folder of the name space may outlive its manager, as a worker's may: the manager's end waits
// for the operation under way, which keeps what lies below its drive and from then on is awaited
// work that may ask the user nothing, and every later operation fails without it.
TEST(NameSpaceEnd, WaitsForAnOperationUnderWayAndFailsEveryLaterOne) {
  const auto drive = std::make_shared<GatedDrive>();
  auto manager = std::make_unique<MountManager>();
  manager->SetHandler(u'C', drive);
  const std::unique_ptr<rio_dir> folder = manager->GetRoot().OpenDir(u"C:\\dir");
  const std::unique_ptr<rio_dir> root = manager->CreateObject(EntryKind::kNameSpaceRoot);
  const std::unique_ptr<i_dir::iterator> letters = root->CreateIterator();

  std::vector<std::string> events;
  SpaceInfo space;
  const ThreadHandle worker = ThreadCreate([&] {
    space = folder->GetSpaceInfo();
    events.push_back(folder->ok() ? "measured" : "not measured");
    if (AwaitedWork::CallerInSpan()) events.push_back("still in the operation");
  });
  drive->entered.Wait();
  const ThreadHandle closer = ThreadCreate([&] {
    manager.reset();
    events.push_back("manager gone");
  });
  // Time enough for the closer to end, were it not waiting.
  ThreadSleep(50);
  EXPECT_THAT(events, testing::IsEmpty());
  drive->open.Set();
  ThreadJoin(closer);
  ThreadJoin(worker);
  ThreadRelease(closer);
  ThreadRelease(worker);
  EXPECT_THAT(events, testing::UnorderedElementsAre("measured", "manager gone"));
  EXPECT_FALSE(drive->awaited_on_entry);
  EXPECT_TRUE(drive->awaited_when_let_go);
  EXPECT_EQ(space.total, drive->driver->GetSpaceInfo().total);
  EXPECT_EQ(drive.use_count(), 1);

  folder->GetSpaceInfo();
  EXPECT_TRUE(folder->failed_with(FileError::kOpen));
  EXPECT_EQ(folder->CreateIterator(), nullptr);
  EXPECT_EQ(root->Find(u"C:"), nullptr);
  EXPECT_EQ(root->CreateObject(EntryKind::kNameSpaceRoot), nullptr);
  letters->Next();
  EXPECT_TRUE(letters->failed_with(FileError::kEndOfFile));
  EXPECT_EQ(letters->GetKind(), EntryKind::kOther);
}

// The operations of a manager that may end while they run are spans of its awaited work; those of
// the process's own manager, which ends under nobody's operations, are not.
TEST(NameSpaceEnd, OnlyAManagerThatMayEndUnderUseRunsAwaitedWork) {
  struct SpanNoting : FatDrive {
    std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
      in_span = AwaitedWork::CallerInSpan();
      return FatDrive::OpenPath(path);
    }
    bool in_span = false;
  };
  struct ProcessManager : MountManager {
    ProcessManager() : MountManager(/*may_end_under_use=*/false) {}
  };
  for (const bool may_end : {true, false}) {
    const auto drive = std::make_shared<SpanNoting>();
    const std::unique_ptr<MountManager> manager =
        may_end ? std::make_unique<MountManager>() : std::make_unique<ProcessManager>();
    manager->SetHandler(u'C', drive);
    EXPECT_EQ(manager->GetRoot().OpenDir(u"C:\\dir")->GetSpaceInfo().total,
              drive->driver->GetSpaceInfo().total);
    EXPECT_EQ(drive->in_span, may_end);
    EXPECT_FALSE(AwaitedWork::CallerInSpan());
  }
}

TEST(DriverRegistry, SharesOneDriverUntilItsLastUserGoes) {
  MemoryDisk disk(FatImage({}));
  std::vector<bool> closed_modified;
  const auto open = [&] {
    return DriverRegistry::Open(7, [&] {
      auto driver = CreateFATDriver(disk, 0, disk.sector_count());
      driver->SetCloseHook(
          [&](bool modified, const ErrorRef&) { closed_modified.push_back(modified); });
      return driver;
    });
  };
  auto file = open()->GetRoot()->CreateFile(u"a", false);
  file->Write(kContent);
  EXPECT_EQ(open()->GetRoot()->OpenFile(u"a", true), nullptr);

  EXPECT_TRUE(Succeeded(DriverRegistry::FlushAll()));
  MemoryDisk copy(disk.bytes);
  EXPECT_EQ(GetFile(*CreateFATDriver(copy, 0, copy.sector_count())->GetRoot(), u"a"), kContent);

  file.reset();
  EXPECT_EQ(GetFile(*open()->GetRoot(), u"a"), kContent);
  EXPECT_THAT(closed_modified, ElementsAre(true, false));
}

}  // namespace
}  // namespace support
