// The driver pages of the restore wizard over a C: that holds driver packages: the forced list and
// its packer, the questions of a run, and the product's operation.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/wizards/driver_file_dialog.h"
#include "app/wizards/driver_injection_page.h"
#include "app/wizards/driver_sources_page.h"
#include "app/wizards/drivers_list_packer.h"
#include "app/wizards/enum_driver_callback.h"
#include "app/wizards/open_file_prompt.h"
#include "app/wizards/option_items.h"
#include "app/wizards/product_install_drivers_op.h"
#include "app/wizards/share_link_dialog.h"
#include "app/wizards/shares_list_packer.h"
#include "archive_machine.h"
#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "gui/base/settings.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_selector.h"
#include "gui/lists/list.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/window_settings.h"
#include "gui/widgets/button.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/separator.h"
#include "installed/drivers/driver_list.h"
#include "installed/drivers/install_callback.h"
#include "page_harness.h"
#include "runtime/base/directory.h"
#include "runtime/scheduler/scheduler.h"
#include "texts/driver_pages.h"

namespace {

using Processor::AutoRef;
using Processor::String;
using wizards_test::ArchiveMachine;
using wizards_test::ShownPage;
using ZazedadOzudedur::DriverList;

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// A boot-critical package of one service; `models` are its device lines.
std::string Inf(const std::string& maker, const std::string& models) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
         "ClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}\r\nDriverVer=01/01/2005,1.0\r\n"
         "[DestinationDirs]\r\nDefaultDestDir=12\r\n[Manufacturer]\r\n\"" +
         maker + "\"=Models\r\n[Models]\r\n" + models +
         "[Inst]\r\nCopyFiles=@raid.sys\r\n[Inst.Services]\r\nAddService=raid,2,Svc\r\n"
         "[Svc]\r\nServiceType=1\r\nStartType=0\r\nErrorControl=1\r\n"
         "ServiceBinary=%12%\\raid.sys\r\n";
}

const support::FileTree kDrivers = {
    {"drivers/raid/raid.inf", Text(Inf("Acme",
                                       "\"Acme RAID\"=Inst,PCI\\VEN_1000&DEV_0030\r\n"
                                       "\"Acme SAS\"=Inst,PCI\\VEN_1000&DEV_0050\r\n"))},
    {"drivers/raid/raid.sys", Text("raid")},
    {"drivers/scsi/scsi.inf", Text(Inf("Bolt", "\"Bolt SCSI\"=Inst,PCI\\VEN_9004&DEV_8178\r\n"))},
    {"drivers/scsi/raid.sys", Text("scsi")},
};

// Answers the open-file dialog with the next path of its list.
class ScriptedPacker : public CvSVDriversListPacker {
 public:
  using CvSVDriversListPacker::CvSVDriversListPacker;
  bool askPath(UiString& path) override {
    if (paths.empty()) return false;
    path = UiString(paths.front());
    paths.erase(paths.begin());
    return true;
  }
  bool confirmClear() override {
    ++questions;
    return agree;
  }
  std::vector<std::u16string> paths;
  bool agree = false;
  int questions = 0;
};

std::vector<std::string> Items(UiList* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->getNumItems(); ++i) items.push_back(list->getItemText(i).toUtf8());
  return items;
}

std::vector<std::string> Names(DriverList* list) {
  std::vector<std::string> names;
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    names.push_back(CvSVDriversListPacker::itemText(*list->GetItem(i)).toUtf8());
  }
  return names;
}

class DriverPagesTest : public testing::Test {
 protected:
  // With a second disk of these partitions when there are any.
  explicit DriverPagesTest(const std::vector<support::PartitionContent>& second = {})
      : machine_(kDrivers, second), ui_() {}
  ~DriverPagesTest() override {
    // The path boxes of the dialogs look their text up on workers, which hold the dialogs' file
    // browsers until they end.
    for (int turn = 0; turn < 300; ++turn) {
      ThreadSleep(1);
      ui_.RunToIdle();
    }
  }

  ScriptedPacker* MakePacker() {
    auto* packer = new ScriptedPacker(ui_.shell(), &drivers_, nullptr);
    packer->setWidth(380);
    packer->setHeight(200);
    ui_.Show();
    return packer;
  }
  void Press(UiButton* button) {
    ui_.Click(*button);
    ui_.RunToIdle();
  }

  ArchiveMachine machine_;
  support::CorvaneUi ui_;
  AutoRef<DriverList> drivers_;
};

TEST_F(DriverPagesTest, AddingTakesEachDriverOnceAndRemovingGoesByTheSelectedItems) {
  ScriptedPacker* packer = MakePacker();
  packer->paths = {u"C:\\drivers\\raid\\raid.inf", u"C:\\drivers\\raid\\raid.inf",
                   u"C:\\drivers\\scsi", u"C:\\nowhere"};
  const bool added[] = {true, true, true, false};
  for (int i = 0; i < 4; ++i) {
    try {
      EXPECT_EQ(packer->addFromPath(UiString(packer->paths[i])), added[i]) << i;
    } catch (const Common::Error& error) {
      ADD_FAILURE() << i << " " << std::hex << error.Code();
    }
  }
  const std::vector<std::string> all = {"Acme RAID (Acme)", "Acme SAS (Acme)", "Bolt SCSI (Bolt)"};
  EXPECT_EQ(Names(drivers_.get()), all);
  EXPECT_EQ(Items(packer->list()), all);
  ui_.Screenshot("drivers_list_packer");

  packer->list()->setCurrentItem(2);
  packer->list()->selectItem(0);
  packer->list()->selectItem(2);
  Press(packer->removeButton());
  EXPECT_EQ(Names(drivers_.get()), std::vector<std::string>{"Acme SAS (Acme)"});
  // The current item moved to the new last one.
  EXPECT_EQ(packer->list()->getCurrentItem(), 0);

  // Remove all asks; No keeps the list.
  Press(packer->removeAllButton());
  EXPECT_EQ(packer->questions, 1);
  EXPECT_EQ(Names(drivers_.get()).size(), 1u);
  packer->agree = true;
  Press(packer->removeAllButton());
  EXPECT_EQ(drivers_, nullptr);
  EXPECT_EQ(packer->list()->getNumItems(), 0);
}

TEST_F(DriverPagesTest, TheAddButtonRunsTheSearchOnAWorkerAndKeepsThePath) {
  ScriptedPacker* packer = MakePacker();
  packer->paths = {u"C:\\drivers\\scsi"};
  Press(packer->addButton());
  EXPECT_EQ(Names(drivers_.get()), std::vector<std::string>{"Bolt SCSI (Bolt)"});
  EXPECT_EQ(packer->lastPath().toUtf8(), "C:\\drivers\\scsi");
  // Cancelled: nothing changes.
  Press(packer->addButton());
  EXPECT_EQ(Names(drivers_.get()).size(), 1u);
}

TEST_F(DriverPagesTest, ThePageShowsTheChoiceAndStoresTheListOnlyWhenLeft) {
  ZazedadOzudedurSettings settings;
  CvWizardPageRecord record;
  CvWizardZazedadOzudedurPage::fillDescription(record, &settings);
  EXPECT_EQ(record.helpContext, 100207);
  {
    ShownPage shown(ui_, record);
    auto* page = shown.page<CvWizardZazedadOzudedurPage>();
    ASSERT_NE(page, nullptr);
    ui_.Screenshot("driver_injection_page");
    EXPECT_EQ(page->noForceButton()->getCheck(), CHECK_ON);
    EXPECT_EQ(page->forceButton()->getCheck(), CHECK_OFF);
    EXPECT_FALSE(page->packer()->isEnabled());
    EXPECT_FALSE(page->packer()->removeAllButton()->isEnabled());

    shown.Click(page->forceButton());
    EXPECT_TRUE(settings.force_install);
    EXPECT_TRUE(page->packer()->isEnabled());
    EXPECT_EQ(page->noForceButton()->getCheck(), CHECK_OFF);
    page->packer()->addFromPath(u"C:\\drivers\\scsi");
    ui_.RunToIdle();
    ui_.Screenshot("driver_injection_page_forced");
    EXPECT_EQ(settings.forced_drivers, nullptr) << "not before the page is left";
    EXPECT_TRUE(page->onBack());
    EXPECT_EQ(Names(settings.forced_drivers.get()), std::vector<std::string>{"Bolt SCSI (Bolt)"});

    // The other choice disables the list but keeps it.
    shown.Click(page->noForceButton());
    EXPECT_FALSE(settings.force_install);
    EXPECT_FALSE(page->packer()->isEnabled());
    EXPECT_TRUE(page->onNext());
    EXPECT_EQ(Names(settings.forced_drivers.get()).size(), 1u);
  }
  ShownPage again(ui_, record);
  auto* page = again.page<CvWizardZazedadOzudedurPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Items(page->packer()->list()), std::vector<std::string>{"Bolt SCSI (Bolt)"});
}

// Answers with the folder of its list, and counts the questions.
class ScriptedCallback : public Stelvarin::EnumDriverCallback {
 public:
  ScriptedCallback() : EnumDriverCallback(nullptr) {}
  uint32_t ask(Stelvarin::DriverPrompt& prompt, uint32_t /*answer*/) override {
    asked.push_back(prompt.driver_mode ? prompt.values[0].ToUtf8() : prompt.file_name.ToUtf8());
    prompt.result = folder;
    return answer;
  }
  std::shared_ptr<i_dir> folder;
  uint32_t answer = CvSVDriverFileDialog::kFolderGiven;
  std::vector<std::string> asked;
};

TEST_F(DriverPagesTest, TheQuestionsRememberTheLastFolderAndSkipAllForItsKindOnly) {
  std::shared_ptr<i_dir> folder = disks::mount_manager_root()->OpenDir(u"C:\\drivers");
  ASSERT_NE(folder, nullptr);
  ScriptedCallback callback;
  callback.folder = folder;
  String path;
  const auto driver = ZazedadOzudedur::CreateSimpleDriver(u"Acme", u"Acme RAID");
  EXPECT_EQ(callback.LocateFile(u"XP", driver.get(), path, u"a.sys"), folder);
  // Another file is offered the same folder without asking; the same one asks again.
  EXPECT_EQ(callback.LocateFile(u"XP", driver.get(), path, u"b.sys"), folder);
  EXPECT_EQ(callback.LocateFile(u"XP", driver.get(), path, u"b.sys"), folder);
  EXPECT_EQ(callback.asked, (std::vector<std::string>{"a.sys", "b.sys"}));

  callback.answer = CvSVDriverFileDialog::kSkipAll;
  EXPECT_EQ(callback.LocateDriver(u"XP", "PCI\\VEN_1"), nullptr);
  EXPECT_EQ(callback.LocateDriver(u"XP", "PCI\\VEN_2"), nullptr);
  EXPECT_EQ(callback.asked.size(), 3u) << "no question after Skip all";
  callback.answer = CvSVDriverFileDialog::kSkipOne;
  EXPECT_EQ(callback.LocateFile(u"XP", driver.get(), path, u"b.sys"), nullptr);
  EXPECT_EQ(callback.asked.size(), 4u) << "files are still asked";
}

// The dialog in both modes: the outside names are shown as they stand, and in file mode OK waits
// for a file of the missing name, case aside, and gives its folder.
TEST_F(DriverPagesTest, TheQuestionOffersOkOnlyForAFittingChoice) {
  ui_.Show();
  // Driver mode answered with Skip all, then with a typed folder; then file mode.
  for (const int round : {0, 1, 2}) {
    const bool driver_mode = round < 2;
    std::shared_ptr<i_dir> folder;
    uint32_t answer = 7;
    CvSVDriverFileDialog dialog(
        ui_.app(), {}, driver_mode ? UiString() : UiString(u"RAID.SYS"), &folder,
        {UiString(u"PCI\\VEN_1000&DEV_0030 <b>"), UiString(u"Acme"), UiString(u"Windows XP")},
        driver_mode, &answer);
    dialog.create();
    dialog.show(PLACEMENT_SCREEN);
    ui_.RunToIdle();
    ui_.Screenshot(driver_mode ? "driver_not_found" : "driver_file_not_found");
    EXPECT_FALSE(dialog.isChoiceValid());
    if (round == 0) {
      ui_.Click(*dialog.skipAllButton());
      ui_.RunToIdle();
      EXPECT_EQ(answer, CvSVDriverFileDialog::kSkipAll);
      EXPECT_EQ(folder, nullptr);
      continue;
    }
    if (driver_mode) {
      // A folder typed into the path box is a choice once the box has found it.
      ui_.Click(*dialog.pathField());
      ui_.Type(u"C:\\drivers\\scsi");
      ui_.Press(platform::Key::kEnter);
      for (int turn = 0;
           turn < 500 && (dialog.pathField()->isPending() || dialog.pathField()->isResolving());
           ++turn) {
        ThreadSleep(1);
        ui_.RunToIdle();
      }
      ui_.Wait(150);
      ui_.RunToIdle();
      ui_.Screenshot("driver_not_found_typed");
    } else {
      dialog.goToPath(u"C:\\drivers\\scsi\\raid.sys");
      ui_.RunToIdle();
    }
    // Either way the folder chosen is the answer.
    EXPECT_TRUE(dialog.isChoiceValid());
    EXPECT_TRUE(dialog.acceptButton()->isEnabled());
    ui_.Click(*dialog.acceptButton());
    ui_.RunToIdle();
    EXPECT_EQ(answer, CvSVDriverFileDialog::kFolderGiven);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(String(folder->GetPath()).ToUtf8(), "C:\\drivers\\scsi\\");
  }
}

// D: is an ext2 volume with a folder named between quotes beside its twin named as it is between
// the quotes, and in it a driver file whose name only quotes can show.
class QuotedDriverFolders : public DriverPagesTest {
 protected:
  QuotedDriverFolders()
      : DriverPagesTest({{{2048, 32 * kMiB / 512, 0x83},
                          support::VolumeType::kExt2,
                          {{"\"drv\"/\"raid\".sys", Text("quoted")},
                           {"\"drv\"/a\\b.sys", Text("backslash")},
                           {"drv/raid.sys", Text("twin")}}}}) {}
  // Waits until the path box has looked its text up.
  void SettleField(CvFileNameField& field) {
    for (int turn = 0; turn < 500 && (field.isPending() || field.isResolving()); ++turn) {
      ThreadSleep(1);
      ui_.RunToIdle();
    }
    ui_.Wait(150);
    ui_.RunToIdle();
  }
};

// The question about a driver's file, answered with the path that shows the file's name, picks
// that file and shows that path in its box: the name was cut at its last backslash or compared in
// its quotes, and the file was never found.
TEST_F(QuotedDriverFolders, TheFileQuestionFindsAFileByThePathThatShowsItsName) {
  ui_.Show();
  for (const auto& [file_name, shown] :
       {std::pair{u"\"raid\".sys", u"D:\\\"\"\"drv\"\"\"\\\"\"\"raid\"\".sys\""},
        std::pair{u"a\\b.sys", u"D:\\\"\"\"drv\"\"\"\\\"a\\b.sys\""}}) {
    SCOPED_TRACE(UiString(shown).toUtf8());
    std::shared_ptr<i_dir> folder;
    uint32_t answer = 7;
    CvSVDriverFileDialog dialog(ui_.app(), {}, UiString(file_name), &folder,
                                {UiString(u"PCI\\VEN_1"), UiString(u"Acme"), UiString(u"XP")},
                                false, &answer);
    dialog.create();
    dialog.show(PLACEMENT_SCREEN);
    ui_.RunToIdle();
    dialog.goToPath(UiString(shown));
    ui_.RunToIdle();
    ui_.Screenshot("driver_file_quoted");
    EXPECT_EQ(dialog.pathField()->getText().view(), std::u16string_view(shown));
    ASSERT_TRUE(dialog.isChoiceValid());
    ui_.Click(*dialog.acceptButton());
    ui_.RunToIdle();
    EXPECT_EQ(answer, CvSVDriverFileDialog::kFolderGiven);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(String(folder->GetPath()).ToUtf8(), "D:\\\"\"\"drv\"\"\"\\");
  }
}

// A folder typed into the driver question's box by the path that shows its name is the folder
// given, and not its twin.
TEST_F(QuotedDriverFolders, TheDriverQuestionTakesTheFolderTypedByItsShownPath) {
  ui_.Show();
  std::shared_ptr<i_dir> folder;
  uint32_t answer = 7;
  CvSVDriverFileDialog dialog(ui_.app(), {}, UiString(), &folder,
                              {UiString(u"PCI\\VEN_1"), UiString(u"Acme"), UiString(u"XP")}, true,
                              &answer);
  dialog.create();
  dialog.show(PLACEMENT_SCREEN);
  ui_.RunToIdle();
  ui_.Click(*dialog.pathField());
  ui_.Type(u"D:\\\"\"\"drv\"\"\"");
  ui_.Press(platform::Key::kEnter);
  SettleField(*dialog.pathField());
  ui_.Screenshot("driver_folder_quoted");
  ASSERT_TRUE(dialog.isChoiceValid());
  ui_.Click(*dialog.acceptButton());
  ui_.RunToIdle();
  EXPECT_EQ(answer, CvSVDriverFileDialog::kFolderGiven);
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(folder->Find(u"\"raid\".sys"), nullptr);
  EXPECT_EQ(folder->Find(u"raid.sys"), nullptr);
}

// The storage dialog gives back the path typed of a folder that only quotes can show, and that
// path leads to the folder and not to its twin.
TEST_F(QuotedDriverFolders, TheStorageDialogGivesThePathThatLeadsToTheFolder) {
  ui_.Show();
  UiString path, user, password;
  CvSVShareLinkDialog dialog(ui_.shell(), &path, &user, &password, nullptr);
  dialog.create();
  dialog.show(PLACEMENT_SCREEN);
  ui_.RunToIdle();
  CvFileNameField* field = dialog.selector()->nameField();
  ASSERT_NE(field, nullptr);
  ui_.Click(*field->getField());
  ui_.Type(u"D:\\\"\"\"drv\"\"\"\\");
  SettleField(*field);
  ui_.MoveTo(*dialog.okButton());
  ui_.RunToIdle();
  ui_.Screenshot("storage_dialog_quoted");
  ASSERT_TRUE(dialog.okButton()->isEnabled());
  ui_.Click(*dialog.okButton());
  ui_.RunToIdle();
  const std::unique_ptr<rio_dir> folder = disks::mount_manager_root()->OpenDir(path.view());
  ASSERT_NE(folder, nullptr) << path.toUtf8();
  EXPECT_NE(folder->Find(u"\"raid\".sys"), nullptr);
  EXPECT_EQ(folder->Find(u"raid.sys"), nullptr);
}

// The browse questions of the driver pages: the kinds of file are the page's own, its first one
// chosen; and the question about a missing driver has a line above its buttons.
TEST_F(DriverPagesTest, TheOpenFileQuestionOffersThePagesKindsOfFileFirst) {
  ui_.Show();
  struct Case {
    UiString patterns;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {{UiString(texts::kDriverPatterns), {"Драйвер (*.inf)", "Все файлы (*)"}},
                        {UiString(u"raid.sys(raid.sys)"), {"raid.sys(raid.sys)"}},
                        {UiString(), {"All files (*)"}}};
  for (const Case& each : cases) {
    std::vector<std::string> kinds;
    std::string current;
    ui_.WhenIdle([&] {
      auto* dialog = dynamic_cast<CvFileDialog*>(ui_.app()->getModalWindow());
      if (dialog) {
        CvFileBrowser* files = dialog->selector()->browser();
        for (const CvFileFilter& filter : files->getFilters()) {
          kinds.push_back(filter.text.toUtf8());
        }
        if (const CvFileFilter* chosen = files->getCurrentFilter()) current = chosen->text.toUtf8();
        if (each.kinds.size() == 2) ui_.Screenshot("driver_open_file");
      }
      ui_.Press(platform::Key::kEscape);
    });
    UiString path;
    EXPECT_FALSE(AskForFileToOpen(ui_.shell(), path, each.patterns));
    EXPECT_EQ(kinds, each.kinds);
    EXPECT_EQ(current, each.kinds.front());
  }

  uint32_t answer = 0;
  std::shared_ptr<i_dir> folder;
  CvSVDriverFileDialog dialog(ui_.app(), {}, {}, &folder, {u"PCI\\VEN_1", u"", u"XP"}, true,
                              &answer);
  dialog.create();
  // The button, its frame, the row, the row's frame, the button area.
  UiWindow* area = dialog.skipAllButton()->getParent()->getParent()->getParent()->getParent();
  EXPECT_NE(dynamic_cast<UiHorizontalSeparator*>(area->getPrev()), nullptr);
}

// Answers the storage dialog with the next entry of its list.
class ScriptedShares : public CvSVSharesListPacker {
 public:
  using CvSVSharesListPacker::CvSVSharesListPacker;
  struct Answer {
    std::u16string path, user, password;
  };
  bool askStorage(UiString& path, UiString& user, UiString& password, bool adding) override {
    asked.push_back(path.toUtf8() + (adding ? " add" : " edit"));
    if (answers.empty()) return false;
    path = UiString(answers.front().path);
    user = UiString(answers.front().user);
    password = UiString(answers.front().password);
    answers.erase(answers.begin());
    return true;
  }
  std::vector<Answer> answers;
  std::vector<std::string> asked;
};

std::vector<std::string> Paths(const ZazedadOzudedur::DriverStorageList& storages) {
  std::vector<std::string> paths;
  for (const auto& storage : storages) paths.push_back(storage->GetPath().ToUtf8());
  return paths;
}

TEST_F(DriverPagesTest, TheStorageListAddsEachPathOnceAndEditsAndRemovesTheFirstOfAName) {
  ZazedadOzudedur::DriverStorageList storages;
  auto* packer = new ScriptedShares(ui_.shell(), LAYOUT_FILL, &storages);
  ui_.Show();
  packer->answers = {{u"C:\\drivers\\raid", u"", u""},
                     {u"C:\\drivers\\scsi", u"admin", u"secret"},
                     {u"C:\\drivers\\raid", u"", u""},
                     {u"C:\\drivers\\raid", u"x", u"y"}};
  for (int i = 0; i < 3; ++i) ui_.Click(*packer->addButton());
  ui_.RunToIdle();
  EXPECT_EQ(Paths(storages), (std::vector<std::string>{"C:\\drivers\\raid", "C:\\drivers\\scsi"}));
  EXPECT_EQ(storages[1]->GetPassword().ToUtf8(), "secret");
  ui_.Screenshot("shares_list_packer");
  // Edited to the other's path: two entries of one text, and Edit reaches the first.
  packer->list()->setCurrentItem(1);
  ui_.Click(*packer->editButton());
  ui_.RunToIdle();
  EXPECT_EQ(Paths(storages), (std::vector<std::string>{"C:\\drivers\\raid", "C:\\drivers\\raid"}));
  EXPECT_EQ(packer->asked.back(), "C:\\drivers\\scsi edit");
  EXPECT_EQ(storages[1]->GetUserName().ToUtf8(), "x");
  // Removing the current last entry makes the new last one current and selected.
  ui_.Click(*packer->removeButton());
  ui_.RunToIdle();
  EXPECT_EQ(storages.size(), 1u);
  EXPECT_EQ(storages[0]->GetUserName().ToUtf8(), "x") << "the first of the two went";
  EXPECT_EQ(packer->list()->getCurrentItem(), 0);
  EXPECT_TRUE(packer->list()->isItemSelected(0));
  ui_.Click(*packer->removeAllButton());
  ui_.RunToIdle();
  EXPECT_TRUE(storages.empty());
  EXPECT_FALSE(packer->editButton()->isEnabled());
  EXPECT_FALSE(packer->removeAllButton()->isEnabled());
}

TEST_F(DriverPagesTest, TheSourcesPageEnablesTheListWithItsBoxAndKeepsTheEntries) {
  ZazedadOzudedurSharesSettings shares;
  shares.storages.push_back(ZazedadOzudedur::CreateDriverStorage(u"C:\\drivers", u"", u""));
  CvOptionPageDescription description(ui_.app(), nullptr, CvOptionPageDescription::kRestoreWizard);
  std::unique_ptr<CvWizardPropertyItem> item(makeStorageDriversItem(description, &shares));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(description.helpContext, 100208);
  EXPECT_EQ(description.treeText.toUtf8(), "Драйверы запоминающих устройств");
  EXPECT_NE(description.treeIcon, nullptr);
  EXPECT_NE(description.headerIcon, nullptr);
  ShownPage shown(ui_, description);
  auto* page = shown.page<CvWizardZazedadOzudedurSharesPage>();
  ASSERT_NE(page, nullptr);
  ui_.Screenshot("driver_sources_page");
  EXPECT_EQ(page->removableBox()->getCheck(), CHECK_ON);
  EXPECT_EQ(page->storagesBox()->getCheck(), CHECK_OFF);
  EXPECT_FALSE(page->packer()->isEnabled());
  shown.Click(page->storagesBox());
  EXPECT_TRUE(shares.use_storages);
  EXPECT_TRUE(page->packer()->isEnabled());
  EXPECT_TRUE(page->packer()->removeAllButton()->isEnabled());
  shown.Click(page->removableBox());
  EXPECT_FALSE(shares.search_removable);
  shown.Click(page->storagesBox());
  EXPECT_FALSE(page->packer()->isEnabled());
  EXPECT_EQ(Paths(shares.storages), std::vector<std::string>{"C:\\drivers"});
}

TEST_F(DriverPagesTest, TheStorageDialogAddsAPathAndEditsFromTheStoragesPath) {
  ui_.Show();
  UiString path, user(u"old"), password(u"old");
  {
    CvSVShareLinkDialog dialog(ui_.shell(), &path, &user, &password, nullptr);
    dialog.create();
    dialog.show(PLACEMENT_SCREEN);
    ui_.RunToIdle();
    ui_.Screenshot("storage_dialog_add");
    EXPECT_EQ(dialog.getTitle().toUtf8(), "Добавление хранилища драйверов ");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.selector()->setFileNameText(u"C:\\drivers", false);
    ui_.MoveTo(*dialog.okButton());
    ui_.RunToIdle();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    ui_.Click(*dialog.okButton());
    ui_.RunToIdle();
  }
  EXPECT_EQ(path.toUtf8(), "C:\\drivers");
  // A folder of a volume shows no logon, so none is given back.
  EXPECT_EQ(user.toUtf8(), "");
  EXPECT_EQ(password.toUtf8(), "");
  CvSVShareLinkDialog dialog(ui_.shell(), &path, &user, &password, nullptr);
  dialog.create();
  dialog.show(PLACEMENT_SCREEN);
  ui_.RunToIdle();
  ui_.MoveTo(*dialog.okButton());
  ui_.RunToIdle();
  ui_.Screenshot("storage_dialog_edit");
  EXPECT_EQ(dialog.getTitle().toUtf8(), "Изменение настроек хранилища драйверов");
  EXPECT_TRUE(dialog.okButton()->isEnabled());
}

// The storage dialog keeps the folder that it was left in under a section of its own, which the
// other file selectors' folder does not share.
TEST_F(DriverPagesTest, TheStorageDialogKeepsItsFolderApartFromTheOtherSelectors) {
  ui_.Show();
  UiRegistry* registry = ui_.app()->getRegistry();
  ASSERT_NE(registry, nullptr);
  UiString path(u"C:\\drivers"), user, password;
  UiString key;
  CvSVShareLinkDialog dialog(ui_.shell(), &path, &user, &password, nullptr);
  ui_.WhenIdle([&] {
    key = UiWindowSettings(*dialog.selector()).key();
    ui_.Click(*dialog.cancelButton());
  });
  dialog.execute(PLACEMENT_SCREEN);
  EXPECT_THAT(key.toUtf8(), testing::EndsWith("ShareDialogShareLinkFieldSection"));
  EXPECT_EQ(registry->readStringEntry(key, u"WorkDirectory").toUtf8(), "C:\\drivers\\");
  EXPECT_EQ(registry->readStringEntry(u"SETTINGS", u"WorkDirectory").toUtf8(), "");
}

// Opening the storage dialog from the sources page and leaving it, by OK or Cancel, leaves no
// hourglass over the page.
TEST_F(DriverPagesTest, TheStorageDialogLeavesNoHourglassOverTheSourcesPage) {
  ZazedadOzudedurSharesSettings shares;
  shares.use_storages = true;
  CvOptionPageDescription description(ui_.app(), nullptr, CvOptionPageDescription::kRestoreWizard);
  std::unique_ptr<CvWizardPropertyItem> item(makeStorageDriversItem(description, &shares));
  ShownPage shown(ui_, description);
  auto* page = shown.page<CvWizardZazedadOzudedurSharesPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(ui_.app()->isWaitCursorShown());
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "OK" : "Cancel");
    ui_.WhenIdle([&] {
      auto* dialog = dynamic_cast<CvSVShareLinkDialog*>(ui_.modal());
      ASSERT_NE(dialog, nullptr);
      dialog->selector()->setFileNameText(u"C:\\drivers", false);
      ui_.RunToIdle();
      ui_.Screenshot(accept ? "storage_dialog_ok" : "storage_dialog_cancel");
      ui_.Click(accept ? *dialog->okButton() : *dialog->cancelButton());
    });
    shown.Click(page->packer()->addButton());
    ui_.RunToIdle();
    ui_.Screenshot(accept ? "sources_after_ok" : "sources_after_cancel");
    EXPECT_FALSE(ui_.app()->isWaitCursorShown());
  }
  EXPECT_EQ(Paths(shares.storages), std::vector<std::string>{"C:\\drivers"});
}

// Counts what reaches the engine's operation.
TEST(ProductInstallDriversOp, SearchesWindowsDriversAndAnswersForBothInterfaces) {
  auto inner = ZazedadOzudedur::CreateInstallDriversOp({});
  inner->SetOptions(ZazedadOzudedur::kSearchRemovable);
  const auto operation = Stelvarin::WrapInstallDriversOperation(inner);
  EXPECT_EQ(inner->GetOptions(),
            ZazedadOzudedur::kSearchRemovable | ZazedadOzudedur::kSearchMsDrivers);
  EXPECT_FALSE(operation->IsPreviouslyRestored());
  EXPECT_FALSE(operation->CollectRestoredTargets());
  EXPECT_NE(Processor::Query<Stelvarin::InstallDriversOp>(operation.get()), nullptr);
  EXPECT_NE(Processor::Query<ZazedadOzudedur::InstallDriversOp>(operation.get()), nullptr);
  const std::vector<ZazedadOzudedur::DriverTarget> targets = {
      ZazedadOzudedur::DriverTarget::Partition(7)};
  EXPECT_TRUE(operation->SetTargets(targets));
  std::vector<ZazedadOzudedur::DriverTarget> read;
  EXPECT_TRUE(inner->GetTargets(read));
  EXPECT_EQ(read, targets);
}

// What the pages chose reaches the operation: the forced list only while forcing is chosen, the
// storages only while their list is ticked, and Windows' own drivers always searched.
TEST(ApplyDriverSettings, PassesOnlyWhatIsChosen) {
  for (const bool chosen : {false, true}) {
    ZazedadOzudedurSettings drivers;
    drivers.force_install = chosen;
    drivers.forced_drivers = ZazedadOzudedur::CreateDriverList();
    drivers.driver_callback = Stelvarin::createEnumDriverCallback(nullptr);
    ZazedadOzudedurSharesSettings sources;
    sources.use_storages = chosen;
    sources.search_removable = !chosen;
    sources.storages.push_back(ZazedadOzudedur::CreateDriverStorage(u"C:\\drivers", u"", u""));
    const auto operation =
        Stelvarin::WrapInstallDriversOperation(ZazedadOzudedur::CreateInstallDriversOp({}));
    Stelvarin::ApplyDriverSettings(*operation, drivers, sources);
    EXPECT_EQ(operation->GetDrivers() != nullptr, chosen);
    ZazedadOzudedur::DriverStorageList storages;
    EXPECT_EQ(operation->GetStorageList(storages), chosen);
    EXPECT_EQ(operation->GetOptions(), ZazedadOzudedur::kSearchMsDrivers |
                                           (chosen ? 0u : ZazedadOzudedur::kSearchRemovable));
    EXPECT_EQ(operation->GetDriverCallback(), drivers.driver_callback);
  }
}

// In the previously-restored mode the restored partitions of this computer become the targets;
// without one the targets stay as they were, and a description drops what it collected.
TEST_F(DriverPagesTest, ThePreviouslyRestoredModeTargetsTheRestoredPartitions) {
  const auto inner = ZazedadOzudedur::CreateInstallDriversOp({});
  const auto operation = Stelvarin::WrapInstallDriversOperation(inner);
  const std::vector<ZazedadOzudedur::DriverTarget> given = {
      ZazedadOzudedur::DriverTarget::Partition(99)};
  operation->SetTargets(given);
  operation->SetPreviouslyRestored(true);
  EXPECT_FALSE(operation->CollectRestoredTargets());
  std::vector<ZazedadOzudedur::DriverTarget> targets;
  ASSERT_TRUE(operation->GetTargets(targets));
  EXPECT_EQ(targets, given);

  const uint32_t id = machine_.machine.Partition(0, 1).Id();
  da_api_set(DaId::id, id);
  da_api_set(DaId::restored, 1);
  operation->GetDescription();
  EXPECT_FALSE(operation->GetTargets(targets)) << "a description keeps nothing it collected";
  EXPECT_TRUE(operation->CollectRestoredTargets());
  ASSERT_TRUE(operation->GetTargets(targets));
  EXPECT_EQ(
      targets,
      (std::vector<ZazedadOzudedur::DriverTarget>{ZazedadOzudedur::DriverTarget::Partition(id)}));
  operation->SetPreviouslyRestored(false);
  EXPECT_FALSE(operation->CollectRestoredTargets());
}

}  // namespace
