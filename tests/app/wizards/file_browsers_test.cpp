// The product's file lists over the volumes of a machine: the backup sources, with archive files
// recognised, and the files of an archive's point for a file restore.
#include <gmock/gmock.h>

#include "app/shell/quillon_app.h"
#include "app/wizards/archive_restore_file_browser.h"
#include "app/wizards/backup_file_preview.h"
#include "app/wizards/backup_source_file_list.h"
#include "archive_machine.h"
#include "disks/mount/volume_mount_manager.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/tree_lists.h"
#include "gui/browser/tree_settle.h"
#include "operations/backup/file_imager.h"
#include "operations/backup/image_archive.h"
#include "product_ui.h"
#include "support/memory_directory.h"
#include "support/ui/test_ui.h"

namespace wizards_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// 2024-03-01 09:00 UTC.
constexpr int64_t kFirstDay = 1'709'283'600'000;

const support::FileTree kFatTree = {
    {"PAGEFILE.SYS", {1}},   {"archive.svb", {2}},      {"sub/PAGEFILE.SYS", {3}},
    {"sub/WIN386.SWP", {4}}, {"sub/vmmhiber.w9x", {5}}, {"sub/PAGEFILE.SYS.OLD", {6}},
    {"docs/a.txt", {7, 8}},  {"docs/Отчёт.txt", {9}},   {"docs/inner/b.txt", {10}},
};
const support::FileTree kExt2Tree = {
    {"PAGEFILE.SYS", {1}},   {"hiberfil.sys", {2}},   {"dir/PAGEFILE.SYS", {3}},
    {"dir/win386.swp", {4}}, {"\"box\"/in.txt", {5}}, {"box/out.txt", {6}},
};

// C: is FAT16 and holds kFatTree; D: is ext2 and holds kExt2Tree.
class FileBrowsersTest : public testing::Test {
 protected:
  FileBrowsersTest()
      : archives_(kFatTree, {{{2048, 40960, 0x83}, support::VolumeType::kExt2, kExt2Tree}}),
        ui_(wizards_test::ProductUiOptions()) {}
  ~FileBrowsersTest() override {
    if (view_) {
      view_->destroy();
      delete view_;
    }
    sources_ = nullptr;
  }

  void MakeSources(bool no_root = false) {
    sources_ = BackupSourceFileList::create(ui_.app(), nullptr, 0, 1, no_root);
  }
  std::unique_ptr<CvBrowserItem> At(const std::u16string& path) {
    return itemForPath(*sources_, UiString(path));
  }
  // Whether the item of the path may be chosen; a missing item counts as refused.
  bool Acceptable(const std::u16string& path) {
    const auto item = At(path);
    return item && sources_->acceptsItem(*item);
  }
  // What the wizard shows of a folder of the sources.
  void ShowFolder(const CvBrowserItem& folder) {
    ui_.shell()->position(20, 20, 600, 300);
    view_ = new CvIconList(ui_.shell(), sources_, CvIconList::ICONLIST_DEFAULT_COLUMNS);
    view_->position(0, 0, 600, 300);
    view_->addViewStyle(VIEW_STYLE_DETAILS);
    sources_->setFolderItem(&folder, true);
    ui_.Show();
    ui_.RunToIdle();
  }
  std::vector<std::string> Names(CvBrowser& browser, const CvBrowserItem* parent) {
    std::vector<std::string> names;
    for (auto walk = browser.createIterator(parent); walk && walk->isValid(); walk->next()) {
      names.push_back(browser.getText(*walk->current()).toUtf8());
    }
    return names;
  }

  ArchiveMachine archives_;
  support::TestUi ui_;
  Processor::AutoRef<BackupSourceFileList> sources_;
  CvIconList* view_ = nullptr;
};

TEST_F(FileBrowsersTest, SourcesAreTheDrivesAndTheirFilesButNotSwapOrHibernationFiles) {
  const std::string hashes[] = {archives_.DiskHash(0), archives_.DiskHash(1)};
  MakeSources();
  ASSERT_NE(sources_->getRoot(), nullptr);
  EXPECT_FALSE(sources_->acceptsItem(*sources_->getRoot()));
  std::vector<std::unique_ptr<CvBrowserItem>> drives;
  for (auto walk = sources_->createIterator(nullptr); walk && walk->isValid(); walk->next()) {
    drives.push_back(walk->current()->clone());
  }
  ASSERT_EQ(drives.size(), 2u) << "C: and D:; the Keepvault has no letter";
  for (const auto& drive : drives) EXPECT_TRUE(sources_->acceptsItem(*drive));

  struct Case {
    std::u16string path;
    bool acceptable;
  };
  const Case cases[] = {
      // At the root of a volume the whole list applies, in a folder only the names of Windows 9x.
      {u"C:\\PAGEFILE.SYS", false},
      {u"C:\\sub\\PAGEFILE.SYS", true},
      {u"C:\\sub\\WIN386.SWP", false},
      {u"C:\\sub\\vmmhiber.w9x", false},
      // Longer than any name of the list, or not ASCII: never one of them.
      {u"C:\\sub\\PAGEFILE.SYS.OLD", true},
      {u"C:\\docs\\Отчёт.txt", true},
      {u"C:\\archive.svb", true},
      {u"C:\\docs", true},
      {u"C:\\", true},
      {u"D:\\PAGEFILE.SYS", false},
      {u"D:\\hiberfil.sys", false},
      {u"D:\\dir\\PAGEFILE.SYS", true},
      {u"D:\\dir\\win386.swp", false},
      {u"D:\\dir", true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Acceptable(test.path), test.acceptable) << UiString(test.path).toUtf8();
  }
  // Looking, and testing which folders can be written, writes nothing.
  sources_ = nullptr;
  EXPECT_EQ(archives_.DiskHash(0), hashes[0]);
  EXPECT_EQ(archives_.DiskHash(1), hashes[1]);
}

TEST_F(FileBrowsersTest, StoredPathsFindTheirItemsAgain) {
  MakeSources();
  struct Case {
    std::u16string path;
    std::u16string found;  // empty: none
  };
  const Case cases[] = {
      {u"C:\\docs\\a.txt", u"C:\\docs\\a.txt"},
      // Folders as the file layer names them, with a separator at the end.
      {u"C:\\docs\\inner", u"C:\\docs\\inner\\"},
      {u"C:\\docs\\inner\\\\", u"C:\\docs\\inner\\"},
      {u"D:\\dir\\win386.swp", u"D:\\dir\\win386.swp"},
      {u"D:\\dir\\", u"D:\\dir\\"},
      {u"C:\\", u"C:\\"},
      {u"C:\\docs\\missing.txt", u""},
      {u"C:\\docs\\a.txt\\b", u""},
      {u"Q:\\docs\\a.txt", u""},
  };
  for (const Case& test : cases) {
    const auto item = At(test.path);
    const std::string found = item ? item->getPath().toUtf8() : std::string();
    EXPECT_EQ(found, UiString(test.found).toUtf8()) << UiString(test.path).toUtf8();
  }
}

TEST_F(FileBrowsersTest, FoldersBecomeSourceItemsAndArchivesShowTheirIconAndPreview) {
  MakeSources();
  const auto drive = At(u"C:\\");
  ASSERT_NE(drive, nullptr);
  std::unique_ptr<CvBrowserItem> docs;
  std::unique_ptr<CvBrowserItem> archive;
  for (auto walk = sources_->createIterator(drive.get()); walk && walk->isValid(); walk->next()) {
    const std::string name = sources_->getText(*walk->current()).toUtf8();
    if (name == "docs") docs = walk->current()->clone();
    if (name == "archive.svb") archive = walk->current()->clone();
  }
  ASSERT_TRUE(docs && archive);
  auto* folder = dynamic_cast<BackupSourceFileListItem*>(docs.get());
  ASSERT_NE(folder, nullptr) << "a folder of a drive is an item of the list";
  BackupSourceFileListItem::SourceInfo info;
  EXPECT_FALSE(folder->getSourceInfo(info));
  EXPECT_EQ(UiString(info.path).toUtf8(), "C:\\docs\\");
  folder->setSourceInfo({.path = u"C:\\docs", .second = u"b", .third = u"c", .number = 3});
  const auto copy = folder->clone();
  EXPECT_TRUE(dynamic_cast<BackupSourceFileListItem&>(*copy).getSourceInfo(info));
  EXPECT_EQ(info.number, 3u);
  // Its folders are the list's too.
  EXPECT_THAT(Names(*sources_, docs.get()), UnorderedElementsAre("a.txt", "Отчёт.txt", "inner"));

  const CvFileType type = cvArchiveFileType(ui_.app());
  EXPECT_EQ(sources_->getIcon(*archive, 0), type.smallIcon);
  EXPECT_EQ(sources_->getPreviewFactory(*archive), type.previewFactory);
  EXPECT_NE(sources_->getIcon(*docs, 0), type.smallIcon);

  // What the wizard shows of a drive.
  ShowFolder(*drive);
  ui_.Screenshot("backup-sources");
}

// A folder named between quotes, clicked in the list, gives the path that leads to it, and not to
// its twin named as it is between the quotes.
TEST_F(FileBrowsersTest, AFolderClickedGivesThePathThatLeadsToIt) {
  MakeSources();
  const auto drive = At(u"D:\\");
  ASSERT_NE(drive, nullptr);
  ShowFolder(*drive);
  std::unique_ptr<CvBrowserItem> quoted;
  for (auto walk = sources_->createIterator(drive.get()); walk && walk->isValid(); walk->next()) {
    if (walk->current()->getName().view() == u"\"box\"") quoted = walk->current()->clone();
  }
  ASSERT_TRUE(quoted);
  CvTerminal* row = view_->nodeOfItem(quoted.get());
  ASSERT_NE(row, nullptr);
  ui_.Click(*view_, row->toWindow({view_->header()->getItemOffset(0) + 30, row->getHeight() / 2}));
  ui_.RunToIdle();
  ui_.Screenshot("backup-sources-quoted");
  std::vector<std::unique_ptr<CvBrowserItem>> selected;
  sources_->getMarked(CvBrowser::MARK_SELECTED, selected);
  ASSERT_EQ(selected.size(), 1u);
  auto* picked = dynamic_cast<const BackupSourceFileListItem*>(selected[0].get());
  ASSERT_NE(picked, nullptr);
  BackupSourceFileListItem::SourceInfo info;
  EXPECT_FALSE(picked->getSourceInfo(info));
  EXPECT_EQ(info.path.View(), u"D:\\\"\"\"box\"\"\"\\");
  const std::unique_ptr<rio_dir> folder = disks::mount_manager_root()->OpenDir(info.path.View());
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(folder->Find(u"in.txt"), nullptr);
  EXPECT_EQ(folder->Find(u"out.txt"), nullptr);
}

TEST_F(FileBrowsersTest, WithoutARootTheListShowsNothing) {
  MakeSources(true);
  EXPECT_EQ(sources_->getRoot(), nullptr);
  EXPECT_EQ(sources_->createIterator(nullptr), nullptr);
  EXPECT_EQ(At(u"C:\\docs"), nullptr);
}

// A folder whose kind is that of a user category, which no file system here has.
TEST_F(FileBrowsersTest, UserCategoriesHaveTheirOwnFolderAndType) {
  MakeSources();
  support::Medium medium;
  medium.kind = static_cast<EntryKind>(CvSVFileBrowser::KIND_USER_CATEGORY);
  const CvFileBrowserItem category(CvDirectory(support::OpenDirectory(medium)));
  ASSERT_TRUE(CvSVFileBrowser::isUserCategory(category));
  UiIcon* closed = sources_->getIcon(category, 0);
  ASSERT_NE(closed, nullptr);
  for (int size : {1, 2}) EXPECT_EQ(sources_->getIcon(category, size), closed);
  EXPECT_NE(sources_->getOpenIcon(category, 0), closed);
  EXPECT_EQ(sources_->getTypeText(category).toUtf8(), "Пользовательская категория");
  EXPECT_TRUE(sources_->acceptsItem(category));

  // Other kinds look as in any file list.
  const auto docs = At(u"C:\\docs");
  CvFileBrowser plain(nullptr, ui_.app());
  EXPECT_EQ(sources_->getIcon(*docs, 0), plain.getIcon(*docs, 0));
  EXPECT_EQ(sources_->getTypeText(*docs), plain.getTypeText(*docs));
}

// The files of an archive's point for a file restore.
class ArchiveFilesTest : public FileBrowsersTest {
 protected:
  void SetUp() override {
    for (int point = 0; point < 2; ++point) {
      ui_.clock().SetUnixTimeMs(kFirstDay + point * 86'400'000);
      ASSERT_TRUE(archives_.BackUp(FileArchive("C:\\f.svb") + FilesSource("C:\\docs") +
                                   (point ? kIncremental : "")));
    }
  }

  // The archive at C:\f.svb, open for reading, with its first point chosen.
  Processor::AutoRef<DaProcessor::ImageArchive> Open() {
    auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
    EXPECT_TRUE(archive->SetFileLocation(u"C:\\f.svb"));
    EXPECT_EQ(archive->OpenForRead(), DaProcessor::OpenResult::kDone);
    const auto walk = archive->CreatePitsIterator();
    EXPECT_TRUE(walk->IsValid());
    archive->SelectPit(walk->GetCurrentItem()->GetId());
    return archive;
  }
};

TEST_F(ArchiveFilesTest, ListsThePointsFilesUnderARootTitledWithTheArchive) {
  const auto archive = Open();
  ErrorRef error;
  std::unique_ptr<i_dir> root =
      archive->GetFileReader()->GetPitRoot(static_cast<uint32_t>(archive->GetPitNumber()), error);
  ASSERT_TRUE(root) << std::hex << error.Code();
  MakeSources();
  const auto files = Processor::MakeRef<CvArchiveRestoreFileBrowser>(
      nullptr, ui_.app(), nullptr, 0, Processor::AutoRef<CvBrowser>(sources_.get()));
  files->setRoot(CvArchiveRootFileBrowserItem(CvDirectory(std::move(root)), *archive));

  // Without a current source item the root shows its own title: two points, so with a date.
  const CvBrowserItem& top = *files->getRoot();
  const std::string date =
      UiString(Processor::Variant(Processor::Date{double(kFirstDay)}).ToString()).toUtf8();
  EXPECT_EQ(files->getText(top).toUtf8(),
            UiString(archive->GetLocationText()).toUtf8() + " (" + date + ")");
  EXPECT_FALSE(files->acceptsItem(top));
  // The point keeps the drive of its files above them.
  const auto only_child = [&](const CvBrowserItem& parent) {
    std::unique_ptr<CvBrowserItem> child;
    for (auto walk = files->createIterator(&parent); walk && walk->isValid(); walk->next()) {
      EXPECT_EQ(child, nullptr);
      child = walk->current()->clone();
    }
    return child;
  };
  const auto drive = only_child(top);
  ASSERT_NE(drive, nullptr);
  const auto docs = only_child(*drive);
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(files->getText(*docs).toUtf8(), "docs");
  EXPECT_TRUE(files->acceptsItem(*docs));
  EXPECT_THAT(Names(*files, docs.get()), UnorderedElementsAre("a.txt", "Отчёт.txt", "inner"));

  // With the archive file current in the source list, the root looks like it.
  const auto file = At(u"C:\\f.svb");
  sources_->setCurrentItem(file.get(), false);
  EXPECT_EQ(files->getText(top).toUtf8(), "f.svb");
  EXPECT_EQ(files->getIcon(top, 0), cvArchiveFileType(ui_.app()).smallIcon);
  EXPECT_EQ(files->getTypeText(top), sources_->getTypeText(*file));
  EXPECT_FALSE(files->acceptsItem(top));

  // The folder tree shows the root as the archive file.
  ui_.shell()->position(20, 20, 600, 300);
  auto* tree = new CvDirTreeList(
      ui_.shell(), files,
      TREELIST_BROWSESELECT | TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES,
      {0, 0, 250, 300});
  ui_.Show();
  browser_test::Settle(ui_, *tree);
  ASSERT_NE(tree->getFirstItem(), nullptr);
  EXPECT_EQ(tree->getFirstItem()->getText().toUtf8(), "f.svb");
  tree->expandTree(tree->getFirstItem(), true);
  browser_test::Settle(ui_, *tree);
  if (UiTreeItem* drive = tree->getFirstItem()->getFirst()) tree->expandTree(drive, true);
  browser_test::Settle(ui_, *tree);
  ui_.Screenshot("archive-files-tree");
  tree->destroy();
  delete tree;

  view_ = new CvIconList(ui_.shell(), files, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  view_->position(0, 0, 600, 300);
  view_->addViewStyle(VIEW_STYLE_DETAILS);
  files->setFolderItem(docs.get(), true);
  ui_.Show();
  ui_.RunToIdle();
  ui_.Screenshot("archive-files");
}

TEST_F(ArchiveFilesTest, AnArchiveOfOnePointIsTitledWithItsNameAlone) {
  ASSERT_TRUE(archives_.BackUp(FileArchive("C:\\one.svb") + FilesSource("C:\\docs")));
  auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
  ASSERT_TRUE(archive->SetFileLocation(u"C:\\one.svb"));
  ASSERT_EQ(archive->OpenForRead(), DaProcessor::OpenResult::kDone);
  EXPECT_EQ(CvArchiveRootFileBrowserItem::titleOf(*archive), UiString(archive->GetLocationText()));
}

}  // namespace
}  // namespace wizards_test
