#include "installed/drivers/driver_source_dir.h"

#include <gmock/gmock.h>

#include "files/driver/mount_manager.h"
#include "framework/holders/file_copy.h"
#include "installed/drivers/driver_model.h"
#include "installed/drivers/driver_sources.h"
#include "runtime/base/memory_file.h"
#include "source_records.h"
#include "support/fat_volume.h"
#include "support/hives/windows_skeleton.h"
#include "support/volume_drive.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::AutoRef;
using Processor::String;
using testing::ElementsAre;
using testing::IsEmpty;

using support::Text;

using Records = drivers_test::SourceRecords;

// Answers each question with the next folder of its list, then with none.
class Answers final : public Processor::Implements<DriverCallback> {
 public:
  std::shared_ptr<i_dir> LocateFile(const String&, Driver*, String& description,
                                    const String& file_name) override {
    asked.push_back(file_name.ToUtf8() + " on " + description.ToUtf8());
    if (folders.empty()) return nullptr;
    std::shared_ptr<i_dir> next = folders.front();
    folders.erase(folders.begin());
    return next;
  }
  std::shared_ptr<i_dir> LocateDriver(const String&, const std::string&) override {
    return nullptr;
  }
  std::vector<std::shared_ptr<i_dir>> folders;
  std::vector<std::string> asked;
};

class Package final : public Processor::Implements<PrivateDriver> {
 public:
  Package(std::shared_ptr<i_dir> folder, Records records)
      : folder_(std::move(folder)), records_(std::move(records)) {}
  String GetManufacturer() override { return u"Maker"; }
  String GetModel() override { return u"Card"; }
  AutoRef<Sources> GetSources(DriverCallback* callback) override {
    callback_ = callback;
    return nullptr;
  }
  uint32_t GetResult(String& text) override {
    text = inf_name;
    return inf_id;
  }
  DriverSources* GetDriverSources() override { return &records_; }
  std::shared_ptr<i_dir> GetFolder() override { return folder_; }
  String GetText() override { return {}; }
  AutoRef<DriverCallback> GetDriverCallback() override { return callback_; }
  void SetResult(uint32_t code, const String& text) override {
    inf_id = code;
    inf_name = text;
  }

  uint32_t inf_id = 0;
  String inf_name;

 private:
  std::shared_ptr<i_dir> folder_;
  Records records_;
  AutoRef<DriverCallback> callback_;
};

SourceFileRecord Record(const char16_t* name, const char16_t* disk_path = u"",
                        const char16_t* sub_folder = u"") {
  SourceFileRecord record;
  record.file_name = name;
  record.disk_path = disk_path;
  record.sub_folder = sub_folder;
  record.disk_description = u"Disk 1";
  return record;
}

std::vector<std::u16string> Names(i_dir& folder) {
  std::vector<std::u16string> names;
  for (auto entry = folder.CreateIterator(); entry && entry->ok(); entry->Next()) {
    names.push_back(entry->GetName() + (entry->GetKind() == EntryKind::kDirectory ? u"/" : u""));
  }
  return names;
}

std::string Content(std::unique_ptr<ri_file> file) {
  if (!file) return "<none>";
  std::string text(256, '\0');
  text.resize(file->Read(ByteSpan(reinterpret_cast<uint8_t*>(text.data()), text.size())));
  return text;
}

uint32_t ChecksumOf(std::string_view text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return InfChecksum(*file);
}

class SourceFolder : public testing::Test {
 protected:
  SourceFolder()
      : volume_(support::VolumeType::kFat16,
                {{"DRV/A.INF", Text("[Version]")},
                 {"DRV/ROOT.SYS", Text("at the root")},
                 {"DRV/UNLISTED.SYS", Text("not in the list")},
                 {"DRV/DISK1/X86/LOW.SYS", Text("deep")},
                 {"DRV/DISK1/X86/A.INF", Text("another inf")},
                 {"DRV/CD/I386/SUB/BOTH.SYS", Text("disk path and subfolder")},
                 {"OTHER/DISK1/X86/LOW.SYS", Text("deep elsewhere")},
                 {"OTHER/DISK1/X86/A.INF", Text("[Version]")},
                 {"WRONG/DISK1/X86/A.INF", Text("a third inf")}}) {}

  std::unique_ptr<ri_dir> Root(Package& package) { return CreateDriverSourceDir(package, u""); }
  AutoRef<Package> Make(std::vector<SourceFileRecord> records) {
    Records list;
    list.records = std::move(records);
    return Processor::MakeRef<Package>(Folder(u"DRV"), std::move(list));
  }
  std::shared_ptr<i_dir> Folder(const char16_t* path) {
    return std::shared_ptr<i_dir>(volume_.root->OpenDir(path));
  }

  FatVolume volume_;
};

TEST_F(SourceFolder, FilesStandInTheFoldersOfTheirDiskPathsAndSubfolders) {
  const auto package =
      Make({Record(u"A.INF"), Record(u"root.sys"), Record(u"low.sys", u"disk1\\x86"),
            Record(u"both.sys", u"\\cd\\i386", u"sub")});
  const auto root = Root(*package);
  EXPECT_THAT(Names(*root), ElementsAre(u"A.INF", u"root.sys", u"disk1/", u"cd/"));
  const auto disk = root->OpenDir(u"disk1");
  ASSERT_NE(disk, nullptr);
  EXPECT_THAT(Names(*disk), ElementsAre(u"x86/"));
  // A view whose path differs from the records' only in case shows and opens them.
  EXPECT_EQ(root->OpenDir(u"DISK1"), nullptr);
  const auto deep = root->OpenDir(u"disk1\\X86");
  ASSERT_NE(deep, nullptr);
  EXPECT_THAT(Names(*deep), ElementsAre(u"low.sys"));
  EXPECT_EQ(Content(deep->OpenFile(u"LOW.SYS", true)), "deep");
  // A file with both a disk path and a subfolder is listed at the joined path.
  EXPECT_THAT(Names(*root->OpenDir(u"cd\\i386")), ElementsAre(u"sub/"));
  EXPECT_EQ(Content(root->OpenDir(u"cd\\i386\\sub")->OpenFile(u"both.sys", true)),
            "disk path and subfolder");

  // Only listed files open, and only in their own view.
  EXPECT_EQ(Content(root->OpenFile(u"unlisted.sys", true)), "<none>");
  EXPECT_TRUE(root->failed_with(FileError::kNotFound));
  EXPECT_EQ(Content(root->OpenFile(u"low.sys", true)), "<none>");
  EXPECT_EQ(Content(root->OpenFile(u"ROOT.SYS", true)), "at the root");
  EXPECT_EQ(root->OpenDir(u"nosuch"), nullptr);
  EXPECT_TRUE(root->failed_with(FileError::kNotFound));

  const auto again = root->OpenDir(u".");
  EXPECT_EQ(again->Compare(root.get()), DirRelation::kSame);
  EXPECT_EQ(deep->Compare(root.get()), DirRelation::kInside);
  EXPECT_EQ(root->Compare(deep.get()), DirRelation::kUnrelated);
  EXPECT_EQ(root->Compare(volume_.root.get()), DirRelation::kUnrelated);
}

TEST_F(SourceFolder, RecordsThatLeaveTheDriversFolderAreNotShown) {
  const auto package =
      Make({Record(u"A.INF"), Record(u"low.sys", u"..\\OTHER\\disk1\\x86"), Record(u"..\\ROOT.SYS"),
            Record(u"a.inf", u"c:\\x"), Record(u"low.sys", u"disk1\\x86")});
  const auto root = Root(*package);
  EXPECT_THAT(Names(*root), ElementsAre(u"A.INF", u"disk1/"));
  EXPECT_EQ(root->OpenDir(u".."), nullptr);
  EXPECT_EQ(root->OpenDir(u"disk1\\..\\.."), nullptr);
  EXPECT_EQ(Content(root->OpenDir(u"disk1\\x86")->OpenFile(u"low.sys", true)), "deep");
}

TEST_F(SourceFolder, FlatRecordsAndEmptyLists) {
  const auto flat = Make({Record(u"A.INF"), Record(u"root.sys")});
  EXPECT_THAT(Names(*Root(*flat)), ElementsAre(u"A.INF", u"root.sys"));
  const auto flat_root = Root(*flat);
  const auto entry = flat_root->Find(u"ROOT.SYS");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetSize(), 0u);

  const auto empty = Make({});
  const auto root = Root(*empty);
  EXPECT_EQ(root->CreateIterator(), nullptr);
}

TEST_F(SourceFolder, AMissingFileIsAskedForUntilAFolderHoldsTheDriversOwnInf) {
  const auto package = Make(
      {Record(u"A.INF", u"disk1\\x86"), Record(u"low.sys", u"disk1\\x86"), Record(u"gone.sys")});
  package->SetResult(ChecksumOf("[Version]"), u"a.inf");
  const auto answers = Processor::MakeRef<Answers>();
  package->GetSources(answers.get());
  const auto deep = Root(*package)->OpenDir(u"disk1\\x86");

  // The copy of the INF beside the package is another one: the user is asked, and the folder
  // whose copy is also another is passed over.
  answers->folders = {Folder(u"WRONG/DISK1/X86"), Folder(u"OTHER/DISK1/X86")};
  EXPECT_EQ(Content(deep->OpenFile(u"a.inf", true)), "[Version]");
  EXPECT_THAT(answers->asked, ElementsAre("A.INF on Disk 1", "A.INF on Disk 1"));
  // Other files count wherever they are found.
  answers->asked.clear();
  EXPECT_EQ(Content(deep->OpenFile(u"low.sys", true)), "deep");
  EXPECT_THAT(answers->asked, IsEmpty());

  // In the root view any copy counts; with no answer there is none.
  EXPECT_EQ(Content(Root(*package)->OpenFile(u"gone.sys", true)), "<none>");
  EXPECT_THAT(answers->asked, ElementsAre("gone.sys on Disk 1"));
  answers->folders = {Folder(u"OTHER")};
  EXPECT_EQ(Content(Root(*package)->OpenFile(u"gone.sys", true)), "<none>");
}

// On a drive, whose paths show their names as messages do, a view's path shows the names that the
// INF gives its folders so too, and so does what a copy from it tells of what it leaves out: a tab
// of the INF reached the message raw.
TEST_F(SourceFolder, OnADriveTheViewsPathShowsTheNamesOfTheInfsFolders) {
  MountManager drives;
  drives.SetHandler(u'C', std::make_shared<support::VolumeDrive>(*volume_.root));
  Records list;
  list.records = {Record(u"A.INF"), Record(u"low.sys", u"tab\tdir")};
  const auto package = Processor::MakeRef<Package>(
      std::shared_ptr<i_dir>(drives.GetRoot().OpenDir(u"C:\\DRV")), std::move(list));
  const auto view = Root(*package)->OpenDir(u"tab\tdir");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(String(view->GetPath()).ToUtf8(), "C:\\DRV\\\"tab^Idir\"");

  // The drive holds no such folder: it is left out, by the path that shows it.
  FatVolume target;
  std::vector<std::string> told;
  EXPECT_TRUE(Processor::CopyFolder(*target.root, {}, *view, Processor::CopyFlags::kRecursive,
                                    nullptr, [&](const String& path, Processor::LeftOut why) {
                                      told.push_back(path.ToUtf8());
                                      EXPECT_EQ(why, Processor::LeftOut::kNotRead);
                                      return true;
                                    }));
  EXPECT_THAT(told, ElementsAre("C:\\DRV\\\"tab^Idir\"\\"));
}

TEST(InfChecksums, SumLittleEndianWordsAndPadTheLast) {
  EXPECT_EQ(ChecksumOf(""), 0u);
  EXPECT_EQ(ChecksumOf(std::string_view("\x01\x00\x00\x00\x02", 5)), 3u);
  // Carries are dropped.
  EXPECT_EQ(ChecksumOf(std::string_view("\xFF\xFF\xFF\xFF\x02\x00\x00\x00", 8)), 1u);
}

}  // namespace
