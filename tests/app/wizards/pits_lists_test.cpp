// The lists of archive points over a Keepvault that the backup operations filled.
#include <gmock/gmock.h>

#include "app/disks/da_browser.h"
#include "app/disks/da_graph_view.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/backup_server_pits_list.h"
#include "app/wizards/service_pits_list.h"
#include "archive_machine.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/simple_list.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/keepvault_store.h"
#include "product_ui.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/ui/test_ui.h"

namespace wizards_test {
namespace {

using DaProcessor::KeepvaultPoint;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// 2024-03-01 09:00 UTC, and a day later for each archive.
constexpr int64_t kFirstDay = 1'709'283'600'000;
constexpr int64_t kDay = 86'400'000;

// Builds a complete options tag; an empty argument leaves just the vault options.
std::string Options(const std::string& more) {
  return "<options " + kVaultOptions + " " + more + "/>";
}

// The Keepvault holds AAA.SVB (a full image described "Первый" and an incremental one), AAB.SVB
// (a full image whose description is markup), AAC.SVB (damaged in its last bytes) and FAAA.SVB
// (files of C:).
class KeepvaultLists : public testing::Test {
 protected:
  KeepvaultLists() : archives_({{"docs/a.txt", {1, 2, 3}}, {"docs/b.txt", {4}}}) {
    // Held by pointer so that the destructor can end the UI at a chosen moment, after the list and
    // the browsers.
    ui_ = std::make_unique<support::TestUi>(wizards_test::ProductUiOptions());
  }
  void SetUp() override {
    // The position in this table is the day of the backup: the two points of AAA.SVB fall on days
    // 0 and 1, AAB.SVB on 2, AAC.SVB on 3 and FAAA.SVB on 4. The tests name the expected entries
    // by these numbers.
    const std::pair<std::string, std::string> backups[] = {
        {Vault() + kDiskSource, Options(R"(description="Первый")")},
        {Vault() + kDiskSource, Options(R"(incremental="true")")},
        {Vault() + kDiskSource, Options(R"(description="&lt;img src=&quot;x&quot;&gt; и текст")")},
        {Vault() + kDiskSource, Options("")},
        {Vault() + FilesSource("C:\\docs"), Options("")},
    };
    for (const auto& [archive, options] : backups) {
      ui_->clock().SetUnixTimeMs(kFirstDay + day_++ * kDay);
      EXPECT_TRUE(archives_.BackUp(archive + options)) << archive + options;
    }
    const auto place = DaProcessor::FindKeepvaultPlace();
    ASSERT_TRUE(place && place->GetDir());
    rio_dir& vault = *place->GetDir();
    Bytes damaged = support::GetFile(vault, u"AAC.SVB");
    // Flipping one bit with XOR changes the byte whatever its value was, and the file keeps its
    // length.
    damaged[damaged.size() - 3] ^= 0x40;
    support::PutFile(vault, u"AAC.SVB", damaged);
    // Written out and marked clean, so that the image's hash is that of what the volume holds.
    ASSERT_TRUE(support::Succeeded(support::Dismount(vault)));
    computer_ = da_api_get(DaId::computer).As<uint32_t>();
    // Taken last, after the damage and the dismount, so that a later difference can only come from
    // the test itself.
    hash_ = archives_.DiskHash();
  }
  // Takes things down in order of use: first the list window, which was given the browsers and the
  // log, then the browsers, and the UI last. A test whose list belongs to a wizard has to clear
  // list_ beforehand, or the list would be deleted twice.
  ~KeepvaultLists() override {
    if (list_) {
      list_->destroy();
      delete list_;
    }
    files_ = nullptr;
    places_ = nullptr;
    ui_.reset();
  }

  // The wizard's file browser over the drive letters, with the Keepvault's entry among them and
  // its place current, as the restore wizard has it when it shows the list.
  void StandOnThePlace() {
    files_ = CvFileBrowser::create(
        disks::mount_manager_root()->CreateObject(EntryKind::kNameSpaceRoot), ui_->app());
    places_ = Processor::MakeRef<CvBackupPlaceBrowser>(ui_->app());
    // Adds the places to the file browser's own entries, which is why the walk below goes over
    // files_ and picks out the entry by its class.
    places_->attachTo(*files_, CvBackupPlaceBrowser::kModeListPlaces);
    for (auto walk = files_->createIterator(nullptr); walk && walk->isValid(); walk->next()) {
      if (dynamic_cast<const CvBackupPlace*>(walk->current())) {
        files_->setCurrentItem(walk->current(), false);
      }
    }
    // The walk may end without a match, so this makes sure that some entry is current before a
    // list is built on it.
    ASSERT_NE(files_->getCurrent(), nullptr);
  }

  // Creates the list on the shell and runs the UI until idle, so the scan and the first selection
  // are over when it returns. The provider may be null: the service list then still shows the
  // Keepvault's archives. The result belongs to the fixture, through list_.
  template <class List = CvServicePitsList, class Provider = CvFileBrowser>
  List* Make(bool only_first_group = false, Provider* provider = nullptr) {
    ui_->shell()->position(20, 20, 760, 440);
    list_ = new List(ui_->shell(), provider, &log_, 7, LAYOUT_FILL, only_first_group);
    ui_->Show();
    ui_->RunToIdle();
    return static_cast<List*>(list_);
  }
  // Clears list_ as well, so that the destructor does not take down the same window again and
  // another Make can follow.
  void Drop() {
    list_->destroy();
    delete list_;
    list_ = nullptr;
  }
  CvIconItem* Row(size_t index) {
    CvIconItem* row = list_->list()->findFirst();
    for (size_t at = 0; row && at < index; ++at) row = list_->list()->findNext();
    return row;
  }

  // The group and text of each entry, in list order.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    // findNext takes no argument, so the list itself keeps the position of the walk; another
    // search inside this loop would disturb it.
    for (CvIconItem* row = list_->list()->findFirst(); row; row = list_->list()->findNext()) {
      auto* group = dynamic_cast<CvIconGroup*>(row->getParent());
      // An entry outside any group is given without a prefix.
      entries.push_back((group ? group->title().toUtf8() + ": " : std::string()) +
                        row->getCellText(CvIconItem::kLabelKey).toUtf8());
    }
    return entries;
  }
  std::string Details() { return UiString(list_->details()->textLayout().text()).toUtf8(); }
  // The text expected for a backup of that day, made by the same formatter from seconds: Date(1)
  // formats 1,709,370,000.
  static std::string Date(int day) {
    return UiString(DaProcessor::PitTimeText((kFirstDay + day * kDay) / 1000)).toUtf8();
  }

  ArchiveMachine archives_;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvFileBrowser> files_;
  Processor::AutoRef<CvBackupPlaceBrowser> places_;
  support::MessageLog log_;
  // Owned by the fixture, except while a wizard page owns the control and this pointer is only
  // lent to the helpers.
  Stelvarin::CvPitsListBase* list_ = nullptr;
  int day_ = 0;
  uint32_t computer_ = 0;
  std::string hash_;
};

TEST_F(KeepvaultLists, ListsTheReadableArchivesByDateAndSelectsTheLastOfEachGroup) {
  StandOnThePlace();
  CvServicePitsList* list = Make(false, files_.get());
  EXPECT_EQ(list->header()->getText().toUtf8(), "Keepvault Corvane");
  EXPECT_NE(list->header()->getIcon(), nullptr);
  const std::string disks = "Дисковые архивы (образы): ";
  const std::string files = "Файловые архивы: ";
  EXPECT_THAT(Entries(),
              ElementsAre(disks + Date(0), disks + Date(1), disks + Date(2), files + Date(4)));
  // The last of each group was shown in turn, so the archive of files ends chosen, without a map.
  Uuid chosen;
  ASSERT_TRUE(list->getChosenPoint(chosen));
  EXPECT_EQ(chosen, list->filePits().back().id);
  // The list made this selection itself. getChosenPoint reports it, while chosen() stays nil
  // because no point has been set.
  EXPECT_TRUE(list->getChosenPoint(chosen) && list->chosen().IsNil());
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
  EXPECT_THAT(Details(), HasSubstr("Этот архив не содержит описания."));
  ui_->Screenshot("keepvault-archives");

  // An image shows its disks, its mode and its description as the text it is.
  list->setChosenPoint(list->diskPits()[2].id);
  // Index 2 is AAB.SVB, whose description holds escaped markup.
  ui_->RunToIdle();
  EXPECT_TRUE(list->diskMap()->getParent()->shown());
  EXPECT_THAT(list->diskMap()->blocks(), Not(testing::IsEmpty()));
  // The entities of the options tag are decoded once, and the result appears literally instead of
  // being taken as rich text.
  EXPECT_THAT(Details(), HasSubstr("<img src=\"x\"> и текст"));
  EXPECT_THAT(Details(), HasSubstr("Режим: Полный"));
  ui_->Screenshot("keepvault-archive-with-markup");
  // Index 1 is the incremental point of AAA.SVB, so the mode must change along with the selection.
  list->setChosenPoint(list->diskPits()[1].id);
  EXPECT_THAT(Details(), HasSubstr("Режим: Инкрементный"));
}

TEST_F(KeepvaultLists, AnArchiveWithAPasswordIsNotListed) {
  ui_->clock().SetUnixTimeMs(kFirstDay + 10 * kDay);
  // Uses day 10, well away from the days of the prepared archives, so its date cannot be mistaken
  // for one of theirs.
  ASSERT_TRUE(archives_.BackUp(Vault("<password>secret</password>") + kDiskSource + Options("")));
  const auto place = DaProcessor::FindKeepvaultPlace();
  // With the password the scan finds the three points and the new one. This proves that the
  // archive exists and is readable, so its absence from the list below is due to the password
  // alone.
  ASSERT_EQ(DaProcessor::ScanImageArchiveFiles(*place->GetDir(), u"secret").size(), 4u);
  Make(true);
  const std::string disks = "Дисковые архивы (образы): ";
  EXPECT_THAT(Entries(), ElementsAre(disks + Date(0), disks + Date(1), disks + Date(2)));
}

TEST_F(KeepvaultLists, AnArchiveThatNoLongerOpensStaysListedWithoutItsMap) {
  CvServicePitsList* list = Make(true);
  ASSERT_EQ(list->diskPits().size(), 3u);
  // The archive goes after the scan, as when the Keepvault is changed behind the wizard.
  // It was shown, and is closed once another is.
  const KeepvaultPoint& gone = list->diskPits()[2];
  // Showing another image makes the list close this one, so that the file can be deleted.
  list->setChosenPoint(list->diskPits()[0].id);
  EXPECT_TRUE(list->diskMap()->getParent()->shown());
  rio_dir& vault = *list->place()->GetDir();
  vault.DeleteFile(gone.file_name.View());
  ASSERT_FALSE(vault.failed());
  list->setChosenPoint(gone.id);
  // The point still becomes the shown one although its file cannot be opened; only the map is
  // withheld.
  EXPECT_EQ(list->shownPoint()->id, gone.id);
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
  // The description comes from what the scan recorded, since the file no longer exists.
  EXPECT_THAT(Details(), HasSubstr("<img src=\"x\">"));
  EXPECT_EQ(Entries().size(), 3u);
  ui_->RunToIdle();
  ui_->Screenshot("keepvault-archive-gone");
}

TEST_F(KeepvaultLists, PutsTheEngineBackAndWritesNothing) {
  // Both engine values are read before the list exists, as the state it has to restore.
  const DaValue computer = da_api_get(DaId::computer);
  const DaValue point = da_api_get(DaId::archive_pit_cur);
  CvServicePitsList* list = Make();
  // Every image is opened and closed again as it is shown.
  for (const KeepvaultPoint& shown : list->diskPits()) {
    list->setChosenPoint(shown.id);
    // Compared inside the loop, while the list is still alive: the engine is put back after each
    // image and not just when the list ends.
    EXPECT_EQ(da_api_get(DaId::computer), computer);
    EXPECT_EQ(da_api_get(DaId::archive_pit_cur), point);
  }
  // A window made again opens its choice again.
  list->destroy();
  // Destroying the window drops the shown point but not the choice, which create() then shows
  // again.
  EXPECT_EQ(list->shownPoint(), nullptr);
  list->create();
  ui_->RunToIdle();
  ASSERT_NE(list->shownPoint(), nullptr);
  // The loop ended on the last image. A fresh list would have ended on the archive of files, so
  // this result shows that the earlier choice was kept.
  EXPECT_EQ(list->shownPoint()->id, list->diskPits().back().id);
  EXPECT_TRUE(list->diskMap()->getParent()->shown());
  EXPECT_THAT(list->diskMap()->blocks(), Not(testing::IsEmpty()));
  // The list has to be gone before the disk is hashed, so that its closing is covered by the check
  // too.
  Drop();
  EXPECT_EQ(da_api_get(DaId::computer), computer);
  EXPECT_EQ(da_api_get(DaId::archive_pit_cur), point);
  EXPECT_EQ(archives_.DiskHash(), hash_);
}

TEST_F(KeepvaultLists, OnAPageTheItemKeepsTheChosenPointAndTakesTheUsersChoice) {
  const auto place = DaProcessor::FindKeepvaultPlace();
  const std::vector<KeepvaultPoint> images = DaProcessor::ScanImageArchiveFiles(*place->GetDir());
  ASSERT_EQ(images.size(), 3u);
  // The oldest image, and not the one the list would select by itself, so the page can only arrive
  // at it through the given value.
  Uuid value = images[0].id;
  auto* item = new CvWizardServicePitsList(&value, nullptr, LAYOUT_FILL, false);
  auto* row = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  row->addSubitem(item);
  CvWizardPageRecord record;
  record.id = 0;
  record.rootItem = row;
  CvWizardDialog wizard(ui_->shell(), u"Мастер", nullptr, nullptr, nullptr, {}, {}, 0,
                        WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, {10, 10, 760, 520});
  wizard.addPage(record);
  ui_->Show();
  wizard.create();
  wizard.show(PLACEMENT_SCREEN);
  ui_->RunToIdle();
  auto* list = dynamic_cast<Stelvarin::CvPitsListBase*>(item->control());
  ASSERT_NE(list, nullptr);
  // Lent to the fixture so that Details() works on the page's list.
  list_ = list;
  EXPECT_EQ(list->chosen(), images[0].id);
  EXPECT_THAT(Details(), HasSubstr("Первый"));
  EXPECT_EQ(value, images[0].id) << "showing the page changes nothing";

  // The user clicks into the list and picks the next entry with a key: it is shown, and the page
  // takes it.
  ui_->Click(*list->list(), {list->list()->getWidth() / 2, list->list()->getHeight() - 10});
  ui_->Press(platform::Key::kDown);
  EXPECT_EQ(list->shownPoint()->id, images[1].id);
  EXPECT_EQ(value, images[1].id);
  // store returns false when the value already equals the choice; the key press had written it.
  EXPECT_FALSE(item->store(&value)) << "taken already";
  ui_->Screenshot("keepvault-archives-page");
  // The page's control is not the fixture's to delete, so the pointer is cleared before the wizard
  // destroys it.
  list_ = nullptr;
  wizard.destroy();
}

TEST_F(KeepvaultLists, WithTheFirstGroupAloneFileArchivesAreNotLookedFor) {
  // Flag true asks for the first group alone: the three image points are listed and FAAA.SVB is
  // not, although it is there.
  CvServicePitsList* list = Make(true);
  EXPECT_EQ(Entries().size(), 3u);
  EXPECT_TRUE(list->filePits().empty());
  Uuid chosen;
  ASSERT_TRUE(list->getChosenPoint(chosen));
  // Without the group of files the last image stays selected, and so the map is shown.
  EXPECT_EQ(chosen, list->diskPits().back().id);
  EXPECT_TRUE(list->diskMap()->getParent()->shown());
}

TEST_F(KeepvaultLists, AnEmptyKeepvaultShowsNoEntryAndLeavesTheValue) {
  const auto place = DaProcessor::FindKeepvaultPlace();
  // Both files of the first image are deleted, along with the other archives, so that the scan
  // finds nothing.
  for (const char16_t* name : {u"AAA.SVB", u"AAA2.SVB", u"AAB.SVB", u"AAC.SVB", u"FAAA.SVB"}) {
    place->GetDir()->DeleteFile(name);
  }
  Uuid value = {};
  // A recognizable value that is not nil, so that any write by the empty list would be noticed.
  value.Data1 = 7;
  const Uuid given = value;
  CvWizardServicePitsList item(&value, nullptr, LAYOUT_FILL, false);
  // The control is made directly on the shell, without a wizard around the item.
  item.createControl(ui_->shell(), &log_, 9);
  list_ = dynamic_cast<Stelvarin::CvPitsListBase*>(item.control());
  ui_->Show();
  ui_->RunToIdle();
  EXPECT_TRUE(Entries().empty());
  Uuid chosen;
  EXPECT_FALSE(list_->getChosenPoint(chosen));
  EXPECT_EQ(value, given);
  // The item lets go of the control, which list_ still holds, so the fixture's destructor is the
  // one to destroy and delete it.
  item.release();
}

// A server that reports its points, as none does on this machine.
class ReportingServer : public CvBackupServerPitsList {
 public:
  using CvBackupServerPitsList::CvBackupServerPitsList;
  // Ignores which server is asked for and gives out a copy of the prepared records.
  std::vector<ServerPitRecord> serverPoints(intptr_t) override { return records; }
  // Static, because Make constructs the list and runs it at once; a test has to fill the records
  // before any instance exists.
  static inline std::vector<ServerPitRecord> records;
};

TEST_F(KeepvaultLists, AServerListPutsEachPointInItsGroupsAndChoosesNoneByItself) {
  // Only one byte of the id is set, which is enough to tell the three records apart.
  auto record = [](const char16_t* computer, uint32_t kind, uint32_t time, uint8_t id) {
    ServerPitRecord made{.computer_name = computer, .archive_kind = kind};
    made.point.time = time;
    made.point.id.Data4[0] = id;
    return made;
  };
  // Kinds 0, 1 and 7 fill four places, two in each group, so a record can stand in both groups at
  // once. The first name contains markup to show that it is displayed as plain text.
  ReportingServer::records = {record(u"<b>PC</b>", 0, 1'700'000'000, 1),
                              record(u"PC2", 1, 1'700'100'000, 2),
                              record(u"PC3", 7, 1'700'200'000, 3)};
  // The server is the data word of the provider's current item.
  CvBrowser provider(ui_->app());
  CvBrowserItem server;
  server.setData(5);
  provider.setCurrentItem(&server, false);
  // The provider's type is spelled out because it is a plain CvBrowser here and the default is a
  // file browser.
  auto* list = Make<ReportingServer, CvBrowser>(false, &provider);
  EXPECT_EQ(list->diskPits().size(), 2u);
  EXPECT_EQ(list->filePits().size(), 2u);
  Uuid chosen;
  // Unlike the Keepvault's list, this one selects nothing until it is told to.
  EXPECT_FALSE(list->getChosenPoint(chosen));
  list->setChosenPoint(ReportingServer::records[0].point.id);
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
  const std::string details = Details();
  // Position 0 means that the details begin with the computer's name, with its tags intact.
  EXPECT_EQ(details.find("Имя компьютера: <b>PC</b>"), 0u) << details;
  EXPECT_THAT(details, HasSubstr("Время создания: "));
  EXPECT_THAT(details, HasSubstr("Этот архив не содержит описания."));
  Drop();

  // Asked for the first group alone, a server's list still shows both.
  list = Make<ReportingServer, CvBrowser>(true, &provider);
  EXPECT_EQ(list->filePits().size(), 2u);
  EXPECT_THAT(Entries(), Contains(HasSubstr("Файловые архивы")));
  Drop();

  // Without a server nothing is asked.
  provider.setCurrentItem(nullptr, false);
  list = Make<ReportingServer, CvBrowser>(false, &provider);
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(list->diskMap()->getParent()->shown());
}

TEST_F(KeepvaultLists, ALocationListShowsItsHeaderAndNoEntries) {
  StandOnThePlace();
  // The value pointer is null, which this item accepts, and the place comes from the file
  // browser's current entry.
  Stelvarin::CvWizardLocationPitsList item(nullptr, files_.get(), LAYOUT_FILL, false, 1, 2);
  item.createControl(ui_->shell(), &log_, 9);
  list_ = dynamic_cast<Stelvarin::CvPitsListBase*>(item.control());
  ui_->Show();
  ui_->RunToIdle();
  // The same header as the service list shows for this place, although the Keepvault's archives
  // are not listed here.
  EXPECT_EQ(list_->header()->getText().toUtf8(), "Keepvault Corvane");
  EXPECT_TRUE(Entries().empty());
  // As with the empty Keepvault, the control passes to the fixture, which destroys it through
  // list_.
  item.release();
}

}  // namespace
}  // namespace wizards_test
