/*
 * Copies files named by INF sections into a target system and reads back what arrived. The
 * FileCopy fixture holds target, driver folder, cabinets and a user's folder on one FAT volume;
 * its tests give section names, or single files marked with @, to CopyFiles and check both the
 * outer code and its cause. Sources come into play in turn: the INF's own folder, the folders
 * named by source records, the cabinets for a system INF, and finally the user. Whenever a copy
 * fails, the old file must stay whole and no partial file may remain.
 */
#include "installed/drivers/copy_files.h"

#include <gtest/gtest.h>

#include "installed/drivers/driver_sources.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_processor.h"
#include "installed/drivers/win_sources.h"
#include "runtime/base/memory_file.h"
#include "source_records.h"
#include "support/command.h"
#include "support/fat_volume.h"
#include "support/hives/windows_skeleton.h"
#include "support/memory_directory.h"
#include "user_folder.h"

namespace ZazedadOzudedur {
namespace {

using support::Cabinet;
using support::Text;
using TestSources = drivers_test::SourceRecords;

using drivers_test::UserFolder;

// Directory 12 is the drivers folder and 11 is system32. The sections Missing, Up and Escape each
// aim at a place that must not be written: a folder that does not exist, one above the target, and
// a file name that climbs out. In the Flags section the target name comes first and the source
// name second.
const std::string kInf =
    "[DestinationDirs]\nDefaultDestDir = 12\nFiles.Sub = 11,sub\nFiles.Missing = 11,nosuch\n"
    "Files.Up = 11,..\\..\n"
    "[Files.Drivers]\nmydrv.sys\n[Files.Sub]\nsub.dll\n[Files.Missing]\nsub.dll\n"
    "[Files.Up]\nsub.dll\n"
    "[Files.Flags]\nnew.sys,old.sys,,0x10\nonly.sys,old.sys,,0x400\n[Files.Junk]\na.sys,,,junk\n"
    "[Files.Escape]\n..\\x.sys,mydrv.sys\n[Files.Lost]\nlost.sys\n[Files.Platform]\nplat.sys\n"
    "[Files.Cab]\ncabbed.sys\n";

class FileCopy : public testing::Test {
 protected:
  // SUB/KEEP is there only so that the folder "sub" exists. OLD.SYS is in the target and in the
  // driver folder with different content, which shows whether a copy took place. SP3.CAB is newer
  // than SP2.CAB by one minute, and BROKEN.CAB begins like a cabinet but cannot be read as one.
  FileCopy()
      : volume_(support::VolumeType::kFat16,
                {{"WINDOWS/SYSTEM32/DRIVERS/OLD.SYS", Text("old driver")},
                 {"WINDOWS/SYSTEM32/SUB/KEEP", {}},
                 {"WINDOWS/INF/SYS.INF", Text(kInf)},
                 {"WINDOWS/DRIVER CACHE/I386/SP1.CAB",
                  Cabinet("cabbed.sys", "from 2004", "2004-08-04 12:00")},
                 {"WINDOWS/DRIVER CACHE/I386/SP2.CAB",
                  Cabinet("cabbed.sys", "from 2005", "2005-01-10 09:30")},
                 {"WINDOWS/DRIVER CACHE/I386/SP3.CAB",
                  Cabinet("cabbed.sys", "from 2005 later", "2005-01-10 09:31")},
                 {"WINDOWS/DRIVER CACHE/I386/OLDER.CAB",
                  Cabinet("cabbed.sys", "from 2003", "2003-01-01 00:00")},
                 {"WINDOWS/DRIVER CACHE/I386/BROKEN.CAB", Text("MSCF damaged")},
                 {"DRV/MYDRV.SYS", Text("next to the inf")},
                 {"DRV/SUB.DLL", Text("a library")},
                 {"DRV/OLD.SYS", Text("new content")},
                 {"DRV/PLAT.SYS", Text("plain")},
                 {"DRV/DISK1/X86/PLAT.SYS", Text("for x86")},
                 {"DRV/DISK1/IA64/PLAT.SYS", Text("for ia64")},
                 {"DRV/DRV.INF", Text(kInf)},
                 {"USER/LOST.SYS", Text("from the user")}}) {
    sources_ = CreateWinSources(*volume_.root, u"WINDOWS");
    const auto file =
        NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(kInf.data()), kInf.size()));
    inf_ = ParseInf(*file, nullptr, 0);
    driver_folder_ = volume_.root->OpenDir(u"DRV");
    copy_ = CreateFileCopyOp(*sources_, 1);
  }

  // Without a folder, the INF counts as lying in the driver folder.
  uint32_t Copy(std::u16string_view value, i_dir* folder = nullptr) {
    const ErrorRef result = copy_->CopyFiles(*inf_, folder ? *folder : *driver_folder_, value);
    return result.Code();
  }
  // Runs the copy again rather than asking about the last one, so it can change the target too.
  uint32_t Cause(std::u16string_view value) {
    return copy_->CopyFiles(*inf_, *driver_folder_, value).Cause().Code();
  }

  // OpenParentDir cuts name down to its last part, which is then opened in the folder it returned.
  // A missing folder and a missing file give the same answer, and content beyond 1024 bytes is cut
  // off.
  std::string Content(std::u16string_view path) {
    std::u16string_view name = path;
    auto folder = volume_.root->OpenParentDir(name);
    auto file = folder ? folder->OpenFile(name, true) : nullptr;
    if (!file) return "<missing>";
    std::string text(1024, '\0');
    text.resize(file->Read(ByteSpan(reinterpret_cast<uint8_t*>(text.data()), text.size())));
    return text;
  }

  // The members are destroyed from the bottom up: the copy operation before the sources it was
  // made with, and the volume last, after the folders opened from it.
  FatVolume volume_;
  std::unique_ptr<WinSources> sources_;
  std::unique_ptr<Inf> inf_;
  std::unique_ptr<rio_dir> driver_folder_;
  std::unique_ptr<FileCopyOp> copy_;
};

TEST_F(FileCopy, CopiesIntoTheDestinationDirs) {
  EXPECT_EQ(Copy(u"@mydrv.sys"), kInfSuccess);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\mydrv.sys"), "next to the inf");
  EXPECT_EQ(Copy(u"Files.Sub"), kInfSuccess);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\sub\\sub.dll"), "a library");
  // The outer code only says that copying failed; the cause tells why. A flag that is no number is
  // reported as damage, and a place that cannot be reached as a failure to open.
  EXPECT_EQ(Copy(u"Files.Missing"), kInfCopyFailed);
  EXPECT_EQ(Cause(u"Files.Missing"), static_cast<uint32_t>(FileError::kOpen));
  EXPECT_EQ(Cause(u"Files.Up"), static_cast<uint32_t>(FileError::kOpen));
  EXPECT_EQ(Cause(u"Files.Junk"), static_cast<uint32_t>(FileError::kDamaged));
  EXPECT_EQ(Cause(u"Files.Escape"), static_cast<uint32_t>(FileError::kOpen));
  EXPECT_EQ(Cause(u"@..\\mydrv.sys"), static_cast<uint32_t>(FileError::kOpen));
  EXPECT_EQ(Cause(u"Files.Nowhere"), static_cast<uint32_t>(FileError::kOpen));
  EXPECT_EQ(Copy(u""), kInfBadArguments);
  EXPECT_EQ(Content(u"x.sys"), "<missing>");
}

TEST_F(FileCopy, FlagsSkipOrReplace) {
  EXPECT_EQ(Copy(u"Files.Flags"), kInfSuccess);
  // new.sys did not exist: written from old.sys; only.sys did not exist: skipped.
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\new.sys"), "new content");
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\only.sys"), "<missing>");
  // Now 0x10 skips new.sys because it exists, and 0x400 still skips only.sys because it does not.
  // A section with nothing left to copy counts as a success.
  EXPECT_EQ(Copy(u"Files.Flags"), kInfSuccess);  // both skipped now
  // Both lines name old.sys as their source. new.sys is skipped before its source matters, so
  // only.sys alone brings about the failure below.
  volume_.root->OpenDir(u"DRV")->DeleteFile(u"OLD.SYS");
  volume_.root->OpenDir(u"WINDOWS\\system32\\drivers")
      ->CreateFile(u"only.sys", false)
      ->Write(Text("kept"));
  // only.sys exists now, so it is wanted, but its source is gone: the old file stays whole.
  EXPECT_EQ(Cause(u"Files.Flags"), static_cast<uint32_t>(FileError::kNotFound));
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\only.sys"), "kept");
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\new.sys"), "new content");
}

TEST_F(FileCopy, SourceDisksPickThePlatformsFolder) {
  TestSources records;
  // The ia64 record comes first, so taking the first match would give the wrong file.
  for (const char16_t* platform : {u"ia64", u"x86"}) {
    SourceFileRecord record;
    record.file_name = u"PLAT.SYS";
    record.disk_path = u"\\disk1";
    record.sub_folder = Processor::String(platform);
    record.platform = Processor::String(platform);
    records.records.push_back(record);
  }
  // The operation goes on reading this object: the changes made below take effect without another
  // call. The records must therefore live as long as copies are made.
  copy_->SetSources(&records);
  EXPECT_EQ(Copy(u"Files.Platform"), kInfSuccess);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\plat.sys"), "for x86");
  // The x86 record now points out of the driver folder and must not be used. The other one, with
  // its platform emptied, fits x86 as well, and its sub folder still leads to the ia64 file.
  records.records[1].disk_path = u"..\\..";
  records.records[1].sub_folder = u"";
  records.records[0].platform = u"";
  EXPECT_EQ(Copy(u"Files.Platform"), kInfSuccess);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\plat.sys"), "for ia64");
}

// The copy of a system INF, whose files the cabinets of the driver cache hold.
class CabinetCopy : public FileCopy {
 protected:
  // The record gives the file's place as \i386, which is matched in the driver cache. The INF
  // folder has to be handed to CopyFiles, as it is what makes the INF one of the system's own.
  CabinetCopy() : inf_folder_(volume_.root->OpenDir(u"WINDOWS\\inf")) {
    SourceFileRecord record;
    record.file_name = u"cabbed.sys";
    record.disk_path = u"\\i386";
    records_.records.push_back(record);
    copy_->SetSources(&records_);
  }

  uint32_t CopyCabbed() { return Copy(u"Files.Cab", inf_folder_.get()); }

  TestSources records_;
  std::unique_ptr<rio_dir> inf_folder_;
};

TEST_F(CabinetCopy, SystemInfsTakeTheNewestCabinetCopy) {
  EXPECT_EQ(CopyCabbed(), kInfSuccess);
  // Four readable cabinets hold the file. 09:31 beats 09:30 on the same day, and the damaged
  // cabinet is passed over without failing the copy.
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\cabbed.sys"), "from 2005 later");
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\cabbed.sys.~new"), "<missing>");
  // A driver's own INF never reaches the cabinets.
  EXPECT_EQ(Cause(u"@cabbed.sys"), static_cast<uint32_t>(FileError::kNotFound));
}

// The library closes the copy that it extracted and hears nothing of a flush that fails there.
TEST_F(CabinetCopy, ACopyThatCannotBeStoredIsNoCopy) {
  // Only the flush fails, while the writes before it go through, so the data looks complete until
  // it has to be stored.
  volume_.disk->fails = [](Fdisk::IoCode code, uint64_t, uint64_t) {
    return code == Fdisk::IoCode::kFlush;
  };
  EXPECT_EQ(CopyCabbed(), kInfCopyFailed);
  volume_.disk->fails = nullptr;
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\cabbed.sys"), "<missing>");
}

TEST_F(FileCopy, TheUserIsAskedLast) {
  UserFolder user;
  copy_->SetLocationCallback(&user);
  // The user has no folder to offer yet: the question is put once, with the name from the INF, and
  // the file then counts as not found.
  EXPECT_EQ(Cause(u"Files.Lost"), static_cast<uint32_t>(FileError::kNotFound));
  EXPECT_EQ(user.asked, std::vector<std::u16string>{u"lost.sys"});
  user.folder = volume_.root->OpenDir(u"USER");
  EXPECT_EQ(Copy(u"Files.Lost"), kInfSuccess);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\lost.sys"), "from the user");
}

// The volume takes only the beginning of the new copy: the old file stays, and nothing else.
TEST_F(FileCopy, ATargetThatFillsUpKeepsTheOldFileWhole) {
  support::Medium source;
  // 48 MiB are more than the volume has room for, so the copy breaks off after some writes have
  // succeeded.
  source.files[u"old.sys"] = Bytes(48 * kMiB, 0x5A);
  const auto folder = support::OpenDirectory(source);
  EXPECT_EQ(Copy(u"@old.sys", folder.get()), kInfCopyFailed);
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\old.sys"), "old driver");
  EXPECT_EQ(Content(u"WINDOWS\\system32\\drivers\\old.sys.~new"), "<missing>");
}

TEST(CabinetTimes, CompareFieldByField) {
  // The year decides, although month, day and hour are all smaller or earlier in the first time.
  // In the next pair only the minutes differ, 30 against 31.
  EXPECT_EQ(CompareFileTimes({2005, 1, 10, 9, 30, 0}, {2004, 8, 4, 12, 0, 0}), 1);
  EXPECT_EQ(CompareFileTimes({2005, 1, 10, 9, 30, 0}, {2005, 1, 10, 9, 31, 0}), -1);
  EXPECT_EQ(CompareFileTimes({2005, 1, 10, 9, 30, 0}, {2005, 1, 10, 9, 30, 0}), 0);
}

}  // namespace
}  // namespace ZazedadOzudedur

namespace ZazedadOzudedur {
namespace {

// The target's drivers folder on a medium that fails from a chosen write on.
class MediumSources final : public WinSources {
 public:
  // The medium is shared, not copied: the test changes its faults and looks at its files while
  // this object is in use. Only the drivers folder exists, which is enough for directory 12.
  explicit MediumSources(support::Medium& drivers) : drivers_(support::OpenDirectory(drivers)) {}
  rio_dir* GetWindowsDir() override { return nullptr; }
  rio_dir* GetSystemDir() override { return nullptr; }
  rio_dir* GetDriversDir() override { return drivers_.get(); }
  rio_dir* GetDriverCacheDir() override { return nullptr; }
  rio_dir* GetInfDir() override { return nullptr; }
  rio_dir* GetColorDir() override { return nullptr; }

 private:
  std::unique_ptr<rio_dir> drivers_;
};

TEST(FileCopyFailure, AWriteThatFailsKeepsTheOldFileWhole) {
  support::Medium drivers;
  drivers.files[u"mydrv.sys"] = Text("old driver");
  support::Medium source;
  source.files[u"mydrv.sys"] = Bytes(100'000, 0x5A);  // four pieces
  int writes = 0;
  // Two pieces are already written when the fault comes. It strikes once, since the count passes 3
  // and does not return to it.
  drivers.fails = [&] { return ++writes == 3; };  // the third piece
  MediumSources sources(drivers);
  const std::string text = "[DestinationDirs]\nDefaultDestDir=12\n";
  // The memory file lasts only until the end of this statement, as in the other tests that parse a
  // text.
  const auto inf = ParseInf(
      *NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
      nullptr, 0);
  const auto copy = CreateFileCopyOp(sources, 1);
  const auto folder = support::OpenDirectory(source);
  const ErrorRef result = copy->CopyFiles(*inf, *folder, u"@mydrv.sys");
  EXPECT_EQ(result.Code(), kInfCopyFailed);
  // The copy that failed is passed over, and no other source holds the file.
  EXPECT_EQ(result.Cause().Code(), static_cast<uint32_t>(FileError::kNotFound));
  drivers.fails = nullptr;
  // The list of names would show a partial file left beside the old one.
  EXPECT_EQ(drivers.Names(), std::vector<std::u16string>{u"mydrv.sys"});
  EXPECT_EQ(drivers.files[u"mydrv.sys"], Text("old driver"));

  // The same operation is used again, so a failed copy may not leave it in a state that spoils the
  // next.
  const ErrorRef again = copy->CopyFiles(*inf, *folder, u"@mydrv.sys");
  EXPECT_EQ(again.Code(), kInfSuccess) << again;
  EXPECT_EQ(drivers.files[u"mydrv.sys"], Bytes(100'000, 0x5A));
  EXPECT_EQ(drivers.Names(), std::vector<std::u16string>{u"mydrv.sys"});
}

}  // namespace
}  // namespace ZazedadOzudedur
