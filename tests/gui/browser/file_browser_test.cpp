/*
 * Exercises CvFileBrowser and the lists that draw from it on disk images made by the file system's
 * own tools. The parameterized tests run on a fixture that builds one volume, mounts it and gives
 * its root directory to a browser; helpers then turn the browser's items into plain strings to
 * compare. Work that the browser or a widget puts off is let through by running the test's UI to
 * idle, so the checks come after that. Items, lists and browsers rest on the mounted volume, which
 * is why teardown goes from widget to browser to volume. The plain tests at the end build their
 * own UI and, where they need one, their own volume or drive letter.
 */
#include "gui/browser/file_browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "drive_letter.h"
#include "files/driver/mount_manager.h"
#include "files/ext2/ext2_driver.h"
#include "files/fat/create_fat_driver.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/tree_lists.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_layout.h"
#include "gui/richtext/text_view.h"
#include "message_box_text.h"
#include "support/command.h"
#include "support/test_disk.h"
#include "support/volumes.h"
#include "texts/browser.h"
#include "tree_settle.h"

namespace {

using browser_test::Settle;
using platform::Key;
using support::VolumeType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Folders have no entries of their own and come from the paths. The names cover an extension,
// none, a leading dot, and Cyrillic letters with spaces; the one-byte contents let a test tell
// that a file was left alone.
const support::FileTree kTree = {
    {"readme.txt", {'r'}},        {"noext", {'n'}},           {".profile", {'p'}},
    {"prog.exe", {'x'}},          {"Docs/Report.doc", {'d'}}, {"Docs/Отчёт за год.txt", {'o'}},
    {"Docs/Sub/deep.bin", {'b'}},
};

// A volume made and filled by the file system's own tools, mounted with our driver.
class Volume {
 public:
  // The block size is fixed at 1024 for ext2 because the damaged folder test turns block numbers
  // into byte offsets with it.
  Volume(VolumeType type, const support::FileTree& tree) : type_(type) {
    support::MakeVolume(
        image, type, 24 * kMiB, tree,
        type == VolumeType::kExt2 ? support::Command{"-b", "1024"} : support::Command{});
    Mount();
  }
  // May be called again after the image was changed from outside, so that a new driver reads it.
  // Objects opened from the earlier root should be gone by then. It is a function of its own
  // because ASSERT_TRUE returns from the function it stands in and cannot be used in a
  // constructor.
  void Mount() {
    // Users go before what they use: the root directory, then the driver, and only then does
    // emplace replace the disk the driver was reading.
    root.reset();
    driver.reset();
    disk.emplace(image);
    driver = type_ == VolumeType::kExt2 ? CreateExt2Driver(*disk, 0, disk->sector_count())
                                        : CreateFATDriver(*disk, 0, disk->sector_count());
    ASSERT_TRUE(driver);
    root = driver->GetRoot();
  }
  // Opens the root anew on each call, since a browser takes ownership of the directory it is given
  // while `root` stays here for the tests.
  std::unique_ptr<i_dir> Root() { return root->OpenDir(u"."); }

  // The order of these members matters: `image` is built from `scratch`, and destruction runs
  // backwards, so the root, driver and disk are gone before the scratch directory is.
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  std::optional<support::FileDisk> disk;
  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;

 private:
  VolumeType type_;
};

// One row as the browser describes it. The defaulted comparison is what the matchers use.
struct Shown {
  std::string text;
  std::string type;
  int32_t kind;
  bool operator==(const Shown&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown;
// a failed match then prints readable rows.
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << shown.text << " | " << shown.type << " | " << shown.kind;
}

class FileBrowserTest : public ::testing::TestWithParam<VolumeType> {
 protected:
  FileBrowserTest()
      : volume(GetParam(), kTree), browser(CvFileBrowser::create(volume.Root(), ui.app())) {}

  std::unique_ptr<CvBrowserItem> Folder(const char16_t* name) {
    return browser->findByName(browser->getRoot(), name);
  }
  // Gives the rows in the iterator's order, which callers must not rely on: they sort them or
  // compare without order. A null iterator gives an empty list.
  std::vector<Shown> List(const CvBrowserItem* folder) {
    std::vector<Shown> shown;
    for (auto walk = browser->createIterator(folder); walk && walk->isValid(); walk->next()) {
      // The cast is unchecked and holds because a file browser's items are CvFileBrowserItem.
      auto& item = static_cast<CvFileBrowserItem&>(*walk->current());
      if (!browser->isShown(item)) continue;
      browser->refreshItem(item);
      shown.push_back(
          {browser->getText(item).toUtf8(), browser->getTypeText(item).toUtf8(), item.getKind()});
    }
    return shown;
  }
  // Sorts by bytes, so capitals come before small letters: ".profile", "Docs", "noext". Expected
  // lists have to be written in that order.
  std::vector<std::string> Names(const CvBrowserItem* folder) {
    std::vector<std::string> names;
    for (const Shown& shown : List(folder)) names.push_back(shown.text);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The ext2 tools add this folder to the root by themselves. Sorting again puts it in its place,
  // as in "Docs", "lost+found", "noext".
  std::vector<std::string> WithLostFound(std::vector<std::string> names) {
    if (GetParam() == VolumeType::kExt2) {
      names.push_back("lost+found");
      std::sort(names.begin(), names.end());
    }
    return names;
  }

  // The browser is built from the two members above it and destroyed before them, so it must stay
  // last.
  dialogs_test::DialogUi ui;
  Volume volume;
  Processor::AutoRef<CvFileBrowser> browser;
};

TEST_P(FileBrowserTest, ListsWhatTheToolsWrote) {
  // A name without an extension still gets the type prefix with its trailing space, while one that
  // only starts with a dot counts as unknown.
  std::vector<Shown> root = {
      {"readme.txt", "Файл TXT", 0}, {"noext", "Файл ", 0},   {".profile", "Неизвестный файл", 0},
      {"prog.exe", "Файл EXE", 0},   {"Docs", "Папка", 0x80},
  };
  if (GetParam() == VolumeType::kExt2) root.push_back({"lost+found", "Папка", 0x80});
  EXPECT_THAT(List(browser->getRoot()), UnorderedElementsAreArray(root));
  const auto docs = Folder(u"Docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(browser->getText(*docs).toUtf8(), "Docs");
  // Byte order puts the Cyrillic name last, as its first UTF-8 byte, 0xD0, is above the ASCII
  // letters. The first two names can thus be checked on both volumes.
  const std::vector<std::string> names = Names(docs.get());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_THAT(std::vector(names.begin(), names.begin() + 2), ElementsAre("Report.doc", "Sub"));
  // The ext2 driver reads names in the DOS code page rather than as UTF-8.
  if (GetParam() != VolumeType::kExt2) {
    EXPECT_EQ(names[2], "Отчёт за год.txt");
  }
  const auto sub = browser->findByName(docs.get(), u"Sub");
  ASSERT_TRUE(sub);
  EXPECT_THAT(Names(sub.get()), ElementsAre("deep.bin"));
}

TEST_P(FileBrowserTest, KindMaskAndFiltersChooseWhatIsShown) {
  struct Case {
    uint32_t mask;
    const char16_t* filters;
    uint32_t current;
    std::vector<std::string> names;
  };
  // Clearing 0x40 hides the files and clearing 0x80 the folders. Filters are lines picked by index
  // and touch files alone, so Docs passes them all. With index 1, "*.EXE" shows prog.exe, so case
  // does not matter; a filter without parentheses has no patterns and shows no file.
  const std::vector<Case> cases = {
      {0x1ff, u"", 0, {".profile", "Docs", "noext", "prog.exe", "readme.txt"}},
      {0x1ff & ~0x40u, u"", 0, {"Docs"}},
      {0x1ff & ~0x80u, u"", 0, {".profile", "noext", "prog.exe", "readme.txt"}},
      {0x1ff, u"Тексты (*.txt)\nПрограммы (*.EXE;*.com)", 0, {"Docs", "readme.txt"}},
      {0x1ff, u"Тексты (*.txt)\nПрограммы (*.EXE;*.com)", 1, {"Docs", "prog.exe"}},
      {0x1ff, u"Без образцов", 0, {"Docs"}},
  };
  for (const Case& test : cases) {
    // A new browser for each case keeps the filters of earlier cases from piling up. It replaces
    // the fixture's one because Names reads through that member.
    auto fresh = CvFileBrowser::create(volume.Root(), ui.app());
    fresh->setKindMask(test.mask);
    // The first three cases add no filter at all, which differs from a filter without patterns:
    // there the files are shown.
    if (*test.filters) fresh->addFilterText(test.filters);
    fresh->setCurrentFilter(test.current);
    browser = fresh;
    // lost+found is a folder, so it is expected only where the mask lets folders through.
    const bool folders = test.mask & 0x80;
    EXPECT_EQ(Names(browser->getRoot()), folders ? WithLostFound(test.names) : test.names)
        << test.mask;
  }
}

TEST_P(FileBrowserTest, ItemsCompareAsTheVolumeDoes) {
  const auto docs = Folder(u"Docs");
  ASSERT_TRUE(docs);
  auto report = browser->makeChild(*docs, u"Report.doc", true);
  auto readme = browser->makeChild(*browser->getRoot(), u"readme.txt", true);
  ASSERT_TRUE(report && readme);
  EXPECT_EQ(docs->relation(*report), REL_CONTAINS);
  // A second item opened for the same folder, so sameness cannot come from comparing objects.
  EXPECT_EQ(docs->relation(*Folder(u"Docs")), REL_SAME);
  EXPECT_EQ(docs->relation(*readme), REL_UNRELATED);
  // Report.doc lies two levels below the root: containing is not limited to direct children.
  EXPECT_EQ(browser->getRoot()->relation(*report), REL_CONTAINS);
  EXPECT_TRUE(report->isSame(*report->clone()));
  // Items for names that do not exist yet have no identifier: the names decide, without case.
  auto upper = browser->makeChild(*docs, u"NEW.TXT", false);
  auto lower = browser->makeChild(*docs, u"new.txt", false);
  EXPECT_TRUE(upper->isSame(*lower));
  EXPECT_FALSE(upper->isSame(*report));
  // A new item for the name finds the same entry as the listing did.
  EXPECT_TRUE(report->isSame(*browser->makeChild(*docs, u"Report.doc", false)));
}

TEST_P(FileBrowserTest, FileTypesMatchLowerCasedNamesAndComeFirst) {
  auto program = browser->makeChild(*browser->getRoot(), u"prog.exe", true);
  auto docs = Folder(u"Docs");
  // These are the icons of the built-in types, before anything is added: 5 for the program, 6 for
  // a closed folder and 7 for an open one.
  EXPECT_EQ(browser->getIcon(*program, 0), CvFileBrowser::getIconByIndex(5));
  EXPECT_EQ(browser->getIcon(*docs, 0), CvFileBrowser::getIconByIndex(6));
  EXPECT_EQ(browser->getOpenIcon(*docs, 0), CvFileBrowser::getIconByIndex(7));
  CvFileType executable;
  executable.pattern = u"*.EXE";  // never matches: names are lower-cased first
  executable.smallIcon = CvFileBrowser::getIconByIndex(1);
  browser->addFileType(executable);
  EXPECT_EQ(browser->getIcon(*program, 0), CvFileBrowser::getIconByIndex(5));
  // Now prog.exe fits both the built-in type and the added one, and icon 1 shows that the added
  // one is asked first.
  executable.pattern = u"prog.*";
  browser->addFileType(executable);
  EXPECT_EQ(browser->getIcon(*program, 0), CvFileBrowser::getIconByIndex(1));
  // Types are removed by their pattern text, after which the built-in one answers again.
  browser->removeFileTypes(u"prog.*");
  EXPECT_EQ(browser->getIcon(*program, 0), CvFileBrowser::getIconByIndex(5));
}

// Tells which folders the browser said had changed.
class ChangeLog : public UiObject {
 public:
  // The message's data is read as a change only after both type and id have matched, since other
  // messages carry other data. The name is copied out, so the log holds no pointer to the
  // browser's item.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() == SEL_COMMAND && message.id() == ID_PENDING_CHANGES) {
      const auto& change = *static_cast<const CvFileBrowserChange*>(message.data);
      EXPECT_EQ(change.kind, CvFileBrowserChange::CHANGED);
      folders.push_back(change.first->getName().toUtf8());
    }
    return 1;
  }
  std::vector<std::string> folders;
};

TEST_P(FileBrowserTest, AChangedFolderReachesTheViewsOnTheGuiThread) {
  ChangeLog view;
  // Makes the log one of the browser's views, so that it is sent the changes.
  view.send(browser.get(), SEL_CREATE, 0);
  const auto docs = Folder(u"Docs");
  // Set to false first, so that the check at the end can only pass if the change itself restored
  // it.
  browser->setHasChildren(*docs, false);
  std::unique_ptr<i_dir> changed = volume.root->OpenDir(u"Docs");
  // Only queues the change: the log stays empty until the UI runs to idle.
  browser->OnDirectoryChange(*changed);
  EXPECT_THAT(view.folders, IsEmpty());
  ui.RunToIdle();
  EXPECT_THAT(view.folders, ElementsAre("Docs"));
  EXPECT_TRUE(browser->mayHaveChildren(*docs));
  // The log is a local and the browser outlives it, so it has to sign off before it goes.
  view.send(browser.get(), SEL_DESTROY, 0);
}

TEST_P(FileBrowserTest, SortsDrivesAndFoldersFirst) {
  const auto docs = Folder(u"Docs");
  auto readme = browser->makeChild(*browser->getRoot(), u"readme.txt", true);
  EXPECT_LT(browser->compareItems(*docs, u"Docs", *readme, u"readme.txt"), 0);
  EXPECT_GT(browser->compareItems(*readme, u"readme.txt", *docs, u"Docs"), 0);
}

// The text of the message box that is shown, and the key that ends it.
void AnswerBox(dialogs_test::DialogUi& ui, Key key, std::string& text) {
  // Must be set up before the call that opens the box, because that call does not return until the
  // box is closed. The UI and the text are captured by reference and have to live until then.
  ui.WhenIdle([&ui, &text, key] {
    auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
    ASSERT_TRUE(box);
    // Read before the key is pressed, as the key ends the box.
    text = browser_test::MessageBoxText(box);
    ui.Press(key);
  });
}

TEST_P(FileBrowserTest, WriteCheckKeepsAnExistingFileAndLeavesNoTrace) {
  ui.Show();
  // The checks read alone: not a byte of the volume changes, not even a deleted entry.
  const Bytes before = support::ReadFile(volume.image);
  {
    auto readme = browser->makeChild(*browser->getRoot(), u"readme.txt", false);
    browser->setCurrentItem(readme.get(), false);
    // Without the asking flag an existing file is accepted with no box.
    EXPECT_TRUE(browser->checkWriteTarget(ui.shell(), 0));
    // No: refused. Yes: accepted, and the file is untouched either way.
    std::string question;
    AnswerBox(ui, Key::kEscape, question);
    EXPECT_FALSE(browser->checkWriteTarget(ui.shell(), CvFileBrowser::WRITE_ASK_OVERWRITE));
    EXPECT_THAT(question, ::testing::HasSubstr("уже существует"));
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.modal());
      ASSERT_TRUE(box);
      ui.Click(*box->buttonOf(MessageBoxRequest::kYes));
    });
    EXPECT_TRUE(browser->checkWriteTarget(ui.shell(), CvFileBrowser::WRITE_ASK_OVERWRITE));

    // A name that does not exist is accepted too, and the extracted tree below shows that the
    // check did not create it.
    auto fresh = browser->makeChild(*browser->getRoot(), u"new.tib", false);
    browser->setCurrentItem(fresh.get(), false);
    EXPECT_TRUE(browser->checkWriteTarget(ui.shell(), 0));
  }
  // The items hold the volume's directories: they go before it.
  browser = nullptr;
  // Closes the volume from the top down, so that the image is compared only once the driver and
  // disk are done with it.
  volume.root.reset();
  volume.driver.reset();
  volume.disk.reset();
  EXPECT_TRUE(support::ReadFile(volume.image) == before);
  const support::FileTree tree = support::ExtractTree(volume.image, GetParam());
  EXPECT_EQ(tree.at("readme.txt"), Bytes{'r'});
  EXPECT_FALSE(tree.contains("new.tib"));
  EXPECT_TRUE(support::VolumeIsClean(volume.image, GetParam()));
}

TEST_P(FileBrowserTest, WriteCheckExplainsARefusal) {
  ui.Show();
  // A file inside a file cannot be made.
  auto readme = browser->makeChild(*browser->getRoot(), u"readme.txt", true);
  // Borrows the root directory from the readme item and joins it to a name whose folders do not
  // exist, so the target cannot be made.
  CvFileBrowserItem nowhere(static_cast<CvFileBrowserItem&>(*readme).parentDirectory(),
                            u"no/such/place.tib", false);
  browser->setCurrentItem(&nowhere, false);
  std::string text;
  AnswerBox(ui, Key::kEnter, text);
  // The flags are zero, yet a box appears: a refusal is explained whether or not overwriting is
  // asked about.
  EXPECT_FALSE(browser->checkWriteTarget(ui.shell(), 0));
  EXPECT_THAT(text, ::testing::HasSubstr("Неверное имя"));
}

// Lists direct children only, in the tree's order; rows further down are not visited.
std::vector<std::string> Rows(const UiTreeItem* parent) {
  std::vector<std::string> rows;
  for (const UiTreeItem* row = parent->getFirst(); row; row = row->getNext()) {
    rows.push_back(row->getText().toUtf8());
  }
  return rows;
}

TEST_P(FileBrowserTest, TheFolderTreeListsFoldersAndOpensThem) {
  auto* tree = new CvDirTreeList(
      ui.shell(), browser,
      TREELIST_BROWSESELECT | TREELIST_SHOWS_LINES | TREELIST_SHOWS_BOXES | TREELIST_ROOT_BOXES,
      {0, 0, 200, 200});
  ui.Show();
  // Rows arrive after the widget is shown, so each look at them follows a Settle.
  Settle(ui, *tree);
  ASSERT_NE(tree->getFirstItem(), nullptr);
  UiTreeItem* root = tree->getFirstItem();
  std::vector<std::string> folders = {"Docs"};
  if (GetParam() == VolumeType::kExt2) folders.push_back("lost+found");
  EXPECT_THAT(Rows(root), UnorderedElementsAreArray(folders));
  UiTreeItem* docs = root->getFirst();
  while (docs && docs->getText() != UiString(u"Docs")) docs = docs->getNext();
  ASSERT_NE(docs, nullptr);
  tree->expandTree(docs, true);
  Settle(ui, *tree);
  EXPECT_TRUE(docs->isExpanded());
  EXPECT_THAT(Rows(docs), ElementsAre("Sub"));
  ui.Screenshot("folder_tree");

  // Choosing a row moves the browser to that folder, but only once the UI has run.
  tree->setCurrentByUser(dynamic_cast<CvTreeItem*>(docs), 0, 0);
  ui.RunToIdle();
  ASSERT_NE(browser->getFolder(), nullptr);
  EXPECT_EQ(browser->getFolder()->getName().toUtf8(), "Docs");

  // A folder that changed is listed again.
  {
    // The folder is made through the mounted driver, and the browser is then told by hand.
    std::unique_ptr<rio_dir> writable = volume.root->OpenDir(u"Docs")->AsReadWrite();
    ASSERT_TRUE(writable);
    writable->CreateDirectory(u"New");
    ASSERT_TRUE(writable->ok());
    browser->OnDirectoryChange(*writable);
  }
  Settle(ui, *tree);
  // The same `docs` row is read again: listing anew changes its children and keeps the row.
  EXPECT_THAT(Rows(docs), UnorderedElementsAreArray({"New", "Sub"}));
  // The tree uses the browser, so it goes first.
  delete tree;
  browser = nullptr;
}

TEST_P(FileBrowserTest, TheDetailsColumnShowsTheTypeText) {
  auto* list = new CvIconList(ui.shell(), browser, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  list->position(0, 0, 400, 300);
  list->addViewStyle(VIEW_STYLE_DETAILS);
  browser->setFolderItem(browser->getRoot(), true);
  ui.Show();
  ui.RunToIdle();
  std::map<std::string, std::string> details;
  for (auto at = list->firstItem(); !at.end; at = list->nextItem(at)) {
    auto* node = dynamic_cast<CvIconItem*>(list->itemObject(at));
    ASSERT_NE(node, nullptr);
    // Keyed by label, so the order of rows does not matter. A missing row reads as an empty string
    // below and fails its check.
    details[node->getCellText(CvIconItem::kLabelKey).toUtf8()] =
        node->getCellText(CvColumnInfo::kDetailsColumn).toUtf8();
  }
  EXPECT_EQ(details["readme.txt"], "Файл TXT");
  EXPECT_EQ(details[".profile"], "Неизвестный файл");
  EXPECT_EQ(details["Docs"], "Папка");
  ui.Screenshot("file_list_details");
  delete list;
  browser = nullptr;
}

// A path that names a file, or nothing, opens no folder; a file chosen by its path becomes the
// current item in its own folder, whether it exists or not.
TEST_P(FileBrowserTest, APathOfAFileIsTheFileInItsFolder) {
  // In turn: a file in the root, a file in a folder, a name that is not there, and a path that
  // goes on through a file.
  for (const char16_t* name : {u"readme.txt", u"Docs/Report.doc", u"nothing", u"readme.txt/x"}) {
    EXPECT_EQ(Folder(name), nullptr) << UiString(name).toUtf8();
  }
  for (const char16_t* name : {u"Docs", u"Docs/", u"Docs/Sub"}) {
    const std::unique_ptr<CvBrowserItem> folder = Folder(name);
    ASSERT_NE(folder, nullptr) << UiString(name).toUtf8();
    EXPECT_TRUE(folder->isContainer());
  }
  // The names below are resolved from the root. Choosing "Docs/Report.doc" must not shift that
  // base, or "Docs/new.tib" would be looked for inside Docs.
  browser->setFolderItem(browser->getRoot(), false);
  const struct {
    const char16_t* name;
    const char* path;  // with forward slashes, without a drive
  } cases[] = {
      {u"readme.txt", "/readme.txt"},
      {u"new.tib", "/new.tib"},
      {u"Docs/Report.doc", "/Docs/Report.doc"},
      {u"Docs/new.tib", "/Docs/new.tib"},
  };
  for (const auto& one : cases) {
    const CvBrowserItem* current = browser->selectPendingName(one.name, false);
    ASSERT_NE(current, nullptr) << one.path;
    // FAT's paths are those of drive C.
    std::string path = current->getPath().toUtf8();
    // On FAT "C:\Docs\new.tib" loses its drive and then has its separators turned, giving
    // "/Docs/new.tib".
    if (path.starts_with("C:")) path.erase(0, 2);
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(path, one.path);
    EXPECT_TRUE(browser->isPendingItem(*current)) << one.path;
  }
}

// Runs each TEST_P above once per volume type; the plain tests below are not affected.
INSTANTIATE_TEST_SUITE_P(Volumes, FileBrowserTest,
                         ::testing::Values(VolumeType::kFat16, VolumeType::kExt2));

TEST(FileBrowser, TheIconsLiveWithTheBrowsers) {
  dialogs_test::DialogUi ui;
  // The icons are shared by all browsers: absent before the first is made, kept while one remains,
  // and gone with the last.
  EXPECT_EQ(CvFileBrowser::getIconByIndex(4), nullptr);
  {
    auto first = CvFileBrowser::create(nullptr, ui.app());
    auto second = CvFileBrowser::create(nullptr, ui.app());
    for (int index = 0; index < CvFileBrowser::kIconCount; ++index) {
      EXPECT_NE(CvFileBrowser::getIconByIndex(index), nullptr) << index;
    }
    first = nullptr;
    EXPECT_NE(CvFileBrowser::getIconByIndex(4), nullptr);
  }
  EXPECT_EQ(CvFileBrowser::getIconByIndex(4), nullptr);
}

TEST(FileFilter, ParsesPatternsAndTheDefaultExtension) {
  const CvFileFilter any(u"Все файлы (*)");
  EXPECT_THAT(any.patterns, ElementsAre(UiString(u"*")));
  EXPECT_TRUE(any.defaultExtension.empty());
  // Patterns are stored in capitals and the empty piece between the two semicolons is dropped. The
  // default extension comes from the first pattern, without its star and dot; a bare star gives
  // none.
  const CvFileFilter two(u"Архивы (*.tib;;*.Zip)");
  EXPECT_THAT(two.patterns, ElementsAre(UiString(u"*.TIB"), UiString(u"*.ZIP")));
  EXPECT_EQ(two.defaultExtension, UiString(u"tib"));
  // A missing closing bracket is forgiven: the pattern runs to the end of the text.
  const CvFileFilter open(u"Образы (*.img");
  EXPECT_THAT(open.patterns, ElementsAre(UiString(u"*.IMG")));
  EXPECT_THAT(CvFileFilter(u"Без образцов").patterns, IsEmpty());
}

TEST(FileBrowser, HistoryKeepsTwentyInOrder) {
  dialogs_test::DialogUi ui;
  auto browser = CvFileBrowser::create(nullptr, ui.app());
  browser->setHistorySection(u"FileHistory");
  // Of 0 to 24 the newest twenty, 24 down to 5, fit. Adding 3 puts it in front and pushes 5 out,
  // which leaves 3, 24, ... 6.
  for (int index = 0; index < 25; ++index) {
    browser->addToHistory(UiString::fromUtf8("C:\\" + std::to_string(index)));
  }
  browser->addToHistory(u"C:\\3");
  browser->saveHistory();
  // A second browser on the same application and section shows that the list went through the
  // registry.
  auto other = CvFileBrowser::create(nullptr, ui.app());
  other->setHistorySection(u"FileHistory");
  other->loadHistory();
  ASSERT_EQ(other->getHistory().size(), 20u);
  EXPECT_EQ(other->getHistory().front(), UiString(u"C:\\3"));
  EXPECT_EQ(other->getHistory()[1], UiString(u"C:\\24"));
  EXPECT_EQ(other->getHistory().back(), UiString(u"C:\\6"));
  EXPECT_FALSE(ui.app()->getRegistry()->existingEntry(u"FileHistory", u"20"));
}

}  // namespace

// An ext2 folder of three blocks whose second is zeroed: the listing shows the damaged place by
// its name and every entry of the other two blocks.
TEST(FileBrowser, ListsADamagedFolderPastItsDamagedBlock) {
  support::FileTree tree;
  for (int index = 0; index < 60; ++index) {
    const std::string number = std::to_string(index);
    // Names are padded to 36 characters, so 7 gets 35 letters and 42 gets 34. An ext2 entry then
    // takes 8 + 36 = 44 bytes, some 23 to a block, which spreads 60 files over three blocks. Equal
    // lengths also keep one name from being found inside another.
    tree["d/" + std::string(36 - number.size(), 'n') + number] = {'x'};
  }
  Volume volume(VolumeType::kExt2, tree);
  const std::string stat = support::OutputOf({"debugfs", "-R", "stat d", volume.image.string()});
  // debugfs numbers a file's blocks from zero, so (1) is the second, followed by its place on the
  // volume. Blocks printed together as a range would not match, and the assertion then shows the
  // output.
  std::smatch second;
  ASSERT_TRUE(std::regex_search(stat, second, std::regex(R"(\(1\):(\d+))"))) << stat;
  const uint64_t block = std::stoull(second[1]);
  const Bytes bytes = support::ReadFileRange(volume.image, block * 1024, 1024);
  std::vector<std::string> expected = {"[блок 2 из 3]"};
  for (const auto& [path, content] : tree) {
    // Entries named in the block about to be zeroed are not expected in the listing. The bytes
    // were therefore read before the write below; substr(2) drops "d/".
    if (std::ranges::search(bytes, TextBytes(path.substr(2))).empty()) {
      expected.push_back(path.substr(2));
    }
  }
  // With no name found in the block there would be 61 expected rows. Fewer than 55 means that at
  // least seven files are really lost with it.
  ASSERT_LT(expected.size(), 55u);
  support::WriteFileRange(volume.image, block * 1024, Bytes(1024));
  // The driver is started again on the damaged image, before any browser holds a directory of the
  // volume.
  volume.Mount();

  dialogs_test::DialogUi ui;
  auto browser = CvFileBrowser::create(volume.Root(), ui.app());
  const auto folder = browser->findByName(browser->getRoot(), u"d");
  ASSERT_TRUE(folder);
  std::vector<std::string> names;
  for (auto walk = browser->createIterator(folder.get()); walk && walk->isValid(); walk->next()) {
    auto& item = static_cast<CvFileBrowserItem&>(*walk->current());
    if (!browser->isShown(item)) continue;
    browser->refreshItem(item);
    names.push_back(browser->getText(item).toUtf8());
  }
  EXPECT_THAT(names, UnorderedElementsAreArray(expected));

  // The list of the folder's contents shows it as a file among the others.
  auto* list = new CvIconList(ui.shell(), browser, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  list->position(0, 0, 500, 400);
  list->addViewStyle(VIEW_STYLE_DETAILS);
  browser->setFolderItem(folder.get(), true);
  ui.Show();
  ui.RunToIdle();
  std::vector<std::string> shown;
  for (auto at = list->firstItem(); !at.end; at = list->nextItem(at)) {
    auto* node = dynamic_cast<CvIconItem*>(list->itemObject(at));
    ASSERT_NE(node, nullptr);
    shown.push_back(node->getCellText(CvIconItem::kLabelKey).toUtf8());
  }
  EXPECT_THAT(shown, UnorderedElementsAreArray(expected));
  ui.Screenshot("damaged_folder_list");
  delete list;
}

// An empty folder, a volume's root among them, is read to its end as it opens: it is a folder all
// the same, under a drive letter as the folder tree shows it, with or without its separator.
TEST(FileBrowser, FindsEmptyFoldersByName) {
  const struct {
    const char* made;  // by mmd on an empty volume; none for the volume alone
    const char16_t* name;
    const char* found;  // empty: nothing
  } cases[] = {
      {nullptr, u"C:", "C:\\"},
      {nullptr, u"C:\\", "C:\\"},
      {"::/Empty", u"C:\\Empty", "C:\\Empty\\"},
      {"::/Empty", u"C:\\Empty\\", "C:\\Empty\\"},
      {"::/Empty", u"C:\\Gone", ""},
  };
  dialogs_test::DialogUi ui;
  for (const auto& each : cases) {
    SCOPED_TRACE(UiString(each.name).toUtf8());
    // Each case has its own letters and its own drive C, so a folder made for one is not there in
    // the next. Declared before the browser, they also outlive it.
    MountManager letters;
    letters.SetHandler(
        u'C', std::make_shared<browser_test::Drive>(
                  VolumeType::kFat16, support::FileTree{}, [&](const support::Path& image) {
                    // Drive calls this after making the volume and before opening the image, so
                    // the driver meets the folder on its first read. In mtools "::" stands for the
                    // image given with -i.
                    if (each.made) support::OutputOf({"mmd", "-i", image.string(), each.made});
                  }));
    // The browser starts above the drives, so the names it looks up begin with the letter.
    auto browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    const std::unique_ptr<CvBrowserItem> found = browser->findByName(browser->getRoot(), each.name);
    // A folder's path ends in a separator however it was asked for: "C:\Empty" and "C:\Empty\"
    // both give "C:\Empty\". Finding nothing compares as an empty string.
    EXPECT_EQ(found ? found->getPath().toUtf8() : "", each.found);
    EXPECT_TRUE(!found || found->isContainer());
  }
}
