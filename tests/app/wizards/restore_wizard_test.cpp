// The restore wizard on a machine whose first disk holds an archive that the script program made of
// the second disk; the third disk, larger than the second, is blank.
#include "app/wizards/restore_wizard.h"

#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
#include <span>
#include <thread>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/fs_choice.h"
#include "app/disks/select_page.h"
#include "app/disks/size_spinners.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/archive_restore_file_browser.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/merged_file_page.h"
#include "app/wizards/pits_list.h"
#include "app/wizards/product_wizards.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/service_pits_list.h"
#include "engine/core/da_api.h"
#include "framework/text/size_format.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/simple_list.h"
#include "gui/browser/tree_lists.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/scrollbar.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/wizard_button.h"
#include "installed/boot/boot_repair.h"
#include "operations/backup/archive_pit.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/shown_name.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/fat_layout.h"
#include "support/machine/test_machine.h"
#include "support/scratch.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"
#include "wizard_test_fixture.h"

namespace {

// The sample volume's document, as the restore must give it back.
void ExpectThePlanIn(const support::Path& volume) {
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}), std::string(70000, 'Z'));
}

using platform::Key;
using wizards_test::AllTextIn;
using wizards_test::DiskItem;
using wizards_test::FindIn;
using wizards_test::FirstUnder;
using wizards_test::TextIn;

const support::FileTree kSourceFiles = {{"readme.txt", Bytes(1200, 0x41)},
                                        {"docs/plan.txt", Bytes(70000, 0x5A)},
                                        {"docs/notes.txt", Bytes(500, 0x4E)}};

// The closing box's first line where all that a restore left of damage is kept: one for each way
// of keeping, one for several ways, and one for the zeros that the backup wrote.
const std::string kKeptAsRead =
    "Данные восстановлены, но файлы с повреждениями, названными ниже, восстановлены такими, как "
    "прочитаны: проверьте их.";
const std::string kKeptWithZeros =
    "Данные восстановлены, но файлы с повреждениями, названными ниже, восстановлены с нулями "
    "вместо данных, которые не удалось прочитать: проверьте их.";
const std::string kKeptCut =
    "Данные восстановлены, но файлы и папки с повреждениями, названными ниже, восстановлены до "
    "места повреждения: проверьте их.";
const std::string kKeptWhole =
    "Данные восстановлены, но файлы и папки с повреждениями, названными ниже, восстановлены "
    "целиком, хотя сведения о них повреждены: проверьте их.";
const std::string kKeptInWays =
    "Данные восстановлены, но файлы и папки с повреждениями, названными ниже, восстановлены так, "
    "как сказано о каждом повреждении: проверьте их.";
const std::string kKeptZerosOfTheArchive =
    "Данные восстановлены, но в архиве вместо части данных нули: при его создании их не удалось "
    "прочитать.";
// The headings of the paragraphs below it.
const std::string kZeroedFilesHeading =
    "Вместо данных, которые не удалось прочитать, в архив записаны нули в файлах:";
const std::string kOneWithZerosHeading =
    "Сохранены с нулями вместо данных, которые не удалось прочитать: 1.";
const std::string kOneWholeHeading = "Сохранены целиком, хотя сведения о них повреждены: 1.";

// The size page's spinner of the planned size, in sectors.
CvSpinnerDA* SizeSpinner(UiWindow* wizard) {
  for (CvSpinnerDA* spinner : wizards_test::AllIn<CvSpinnerDA>(wizard)) {
    if (spinner->setProperty() == DaId::size) return spinner;
  }
  return nullptr;
}

class RestoreWizardTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  // `damage` may change the archives' disk before it is attached. With `vault` or `vault_files`,
  // that disk has a Keepvault behind C:, which holds the files, and each text of `vault` is the
  // archive and options of a backup into it. `target_access` is that of the third disk.
  explicit RestoreWizardTest(
      const std::vector<support::PartitionContent>& target = {},
      const std::function<void(const support::Path&)>& damage = {},
      const std::vector<std::string>& vault = {},
      const std::vector<support::PartitionContent>& source = {},
      const support::FileTree& vault_files = {},
      support::TestMachine::Access target_access = support::TestMachine::Access::kReadWrite)
      : WizardFixture("restore_wizard_") {
    archives_ = scratch_ / "archives.img";
    source_ = scratch_ / "source.img";
    target_ = scratch_ / "target.img";
    std::vector<support::PartitionContent> archive_volumes = {
        {{2048, 64 * kMiB / 512, 0x0C},
         support::VolumeType::kFat32,
         {{"random.svb", support::RandomContent(64 * 1024, 7)}}}};
    const bool keepvault = !vault.empty() || !vault_files.empty();
    if (keepvault) {
      archive_volumes.push_back({{2048 + 64 * kMiB / 512, 32 * kMiB / 512, 0xBC},
                                 support::VolumeType::kFat16,
                                 vault_files,
                                 {"-n", "CORVANE KV"}});
    }
    support::MakeDisk(archives_, (keepvault ? 97 : 65) * kMiB, 0x5EED2001, archive_volumes);
    const std::vector<support::PartitionContent> source_volumes =
        source.empty() ? std::vector<support::PartitionContent>{{{2048, 16 * kMiB / 512, 0x06},
                                                                 support::VolumeType::kFat16,
                                                                 kSourceFiles}}
                       : source;
    // The source disk ends 1 MiB behind its last partition; the target is never the smaller.
    const uint64_t source_size =
        (source_volumes.back().entry.start + source_volumes.back().entry.size) * 512 + kMiB;
    support::MakeDisk(source_, source_size, 0x5EED2002, source_volumes);
    support::MakeDisk(target_, std::max<uint64_t>(40 * kMiB, source_size), 0x5EED2003, target);
    const support::Path script = scratch_ / "backup.xml";
    // b.svb holds a full image and an incremental one.
    std::vector<std::string> backups = {
        "<archive><file>C:\\a.svb</file></archive>",
        "<archive><file>C:\\locked.svb</file><password>пароль-1</password></archive>",
        "<archive><file>C:\\b.svb</file></archive>",
        "<archive><file>C:\\b.svb</file></archive><options incremental='true'/>"};
    for (const std::string& into_vault : vault) {
      backups.push_back("<archive><place>0</place>" + into_vault);
    }
    for (const std::string& archive : backups) {
      support::WriteFile(script, TextBytes("<backup>" + archive + "<source disk='2'/></backup>"));
      const support::CommandResult made =
          support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_, "--disk-ro",
                               source_, "run", script});
      EXPECT_EQ(made.status, 0) << made.err;
    }
    if (damage) damage(archives_);
    archives_device_ = &machine_.Attach(archives_);
    source_device_ = &machine_.Attach(source_);
    target_device_ = &machine_.Attach(target_, target_access);
    hashes_ = Hashes();
    OpenUi();
  }
  // Before the disks' folder goes.
  ~RestoreWizardTest() override {
    CloseWizard();
    app().destroy();
    ui_.reset();
  }
  // One more backup by the script program onto the archives' disk: `body` names the archive and
  // what of the second disk it holds.
  static void BackUpWith(const support::Path& archives, const std::string& body, int status = 0) {
    const support::Path folder = archives.parent_path();
    const support::Path script = folder / "more.xml";
    support::WriteFile(script, TextBytes("<backup>" + body + "</backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                             folder / "source.img", "run", script});
    EXPECT_EQ(made.status, status) << made.err;
  }
  // Backs up the files of D:\docs into C:\f.svb.
  static void BackUpDocsInto(const support::Path& archives) {
    BackUpWith(
        archives,
        "<archive><file>C:\\f.svb</file></archive><files><include>D:\\docs</include></files>");
  }
  // Gives docs\plan.txt of the second disk (beside `archives`) 100 bytes of Q in place of its own,
  // and deletes the files of `deleted` there.
  static void ChangeSourceFiles(const support::Path& archives,
                                const std::vector<std::string>& deleted = {}) {
    const support::Path folder = archives.parent_path();
    const support::Path source = folder / "source.img";
    const support::PartitionEntry partition = support::ReadPartitionTable(source).at(0);
    const support::Path volume = folder / "d.img";
    const support::Path changed = folder / "plan.txt";
    support::ExtractPartition(source, partition, volume);
    support::WriteFile(changed, Bytes(100, 0x51));
    support::OutputOf({"mcopy", "-o", "-i", volume, changed, "::docs/plan.txt"});
    for (const std::string& name : deleted) support::OutputOf({"mdel", "-i", volume, "::" + name});
    support::ReplacePartition(source, partition, volume);
  }
  // The point list of the page shown, which lists `count` points of the archive; with `newest`,
  // the id of the point it has chosen, which is to be the newest.
  void ShownPoints(size_t count, CvPitsList** list, Uuid* newest = nullptr) {
    *list = FindIn<CvPitsList>(wizard_.get());
    ASSERT_NE(*list, nullptr);
    ASSERT_EQ((*list)->diskPits().size(), count);
    if (!newest) return;
    ASSERT_TRUE((*list)->getSelectedPit(*newest));
    EXPECT_EQ(*newest, (*list)->diskPits().back().id);
  }
  // Next refuses the target chosen with a box that says `why`: the page stays, and nothing is
  // planned or written.
  void ExpectTargetRefused(const std::string& why, int page) {
    EXPECT_THAT(EnterWithBox(), testing::HasSubstr(why));
    EXPECT_EQ(wizard_->getCurrent(), page);
    EXPECT_TRUE(wizard_->planned().empty());
    EXPECT_EQ(Hashes(), hashes_);
  }
  // The summary of restoring the disk of `archive` onto the third disk.
  void ToSummaryOfTheDiskOntoTheThird(std::u16string_view archive = u"C:\\a.svb") {
    ASSERT_NO_FATAL_FAILURE(ToSourcePage(archive));
    ClickDiskBox(0);
    Press(Key::kEnter);
    ClickDiskRow(2);
    Press(Key::kEnter);
    Press(Key::kEnter);
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
  }
  // The closing box names the first sector of docs\plan.txt, which the backup read as zeros, and
  // the run is no success.
  void ExpectThePlansZerosNamed(const std::string& closing) {
    EXPECT_THAT(closing, testing::HasSubstr(kZeroedFilesHeading)) << closing;
    EXPECT_THAT(closing, testing::HasSubstr("'D:\\docs\\plan.txt': байты 0–511")) << closing;
    EXPECT_NE(wizard_->lastRunResult(), RUN_DONE);
  }
  // Cancel on the page shown, and the wizard goes: every disk is as it was.
  void CancelAndCompareDisks() {
    Cancel();
    EXPECT_EQ(Hashes(), hashes_);
  }
  // The target disk's partitions, after sfdisk passed its table.
  std::vector<support::PartitionEntry> TargetTable() {
    const support::CommandResult table = support::RunCommand({"sfdisk", "-V", target_});
    EXPECT_EQ(table.status, 0) << table.out << table.err;
    return support::ReadPartitionTable(target_);
  }
  // A partition of a disk copied out to a file of that name, which fsck.fat is to pass.
  support::Path CleanVolume(const support::Path& disk, const support::PartitionEntry& entry,
                            const std::string& name = "volume.img") {
    const support::Path volume = scratch_ / name;
    support::ExtractPartition(disk, entry, volume);
    const support::CommandResult fsck = support::RunCommand({"fsck.fat", "-n", volume});
    EXPECT_EQ(fsck.status, 0) << volume << fsck.out;
    return volume;
  }
  std::vector<std::string> Hashes() {
    std::vector<std::string> hashes;
    for (const auto& image : {archives_, source_, target_}) {
      hashes.push_back(support::OutputOf({"sha256sum", image}).substr(0, 64));
    }
    return hashes;
  }
  // On the source page: the archive's disk, and on the target page the blank third disk.
  void ChooseTheDiskAndTheBlankOne() {
    ClickDiskBox(0);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
    ClickDiskRow(2);
  }
  // The same, and Next to the page that asks for another item.
  void ChooseTheDiskOntoTheBlankOne() {
    ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  }
  // From the target page: the partition into the target disk's free space, and Next over the pages
  // that follow to the one that asks for another item.
  void IntoTheFreeSpaceToTheNextItem() {
    const auto free = TargetRegion(true);
    ASSERT_TRUE(free);
    ChooseTarget(*free);
    Press(Key::kEnter);
    ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kAnotherItemPage, 6));
  }
  // On the page that asks for another item: yes, and the boot record of the archive's disk, up to
  // the page that asks for the disk it goes onto.
  void ToTheBootRecordsTarget() {
    ClickRadio("Да, я хочу восстановить еще один раздел или диск");
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    const auto disk = DiskItem(*sources, 0);
    ASSERT_TRUE(disk);
    const auto mbr = FirstUnder(*sources, *disk, &CvDaBrowser::isMbr);
    ASSERT_TRUE(mbr);
    ClickRowBox(*mbr);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kMbrTargetPage}));
  }
  // On the options page: the box that checks the archive before the restore, the first that Tab
  // reaches there, ticked.
  void TickTheCheckBeforeTheRestore() {
    for (int tab = 0; tab < 12 && !dynamic_cast<UiCheckButton*>(Focused()); ++tab) Press(Key::kTab);
    ASSERT_TRUE(dynamic_cast<UiCheckButton*>(Focused()));
    Press(Key::kSpace);
    ASSERT_EQ(wizard_->additionalOptions().verify_before_restore, 1);
  }

  // From the restore-type page, the archive's disk onto the blank third one: Proceed, then the
  // restored disk is judged. `before` are the disks' hashes, which nothing changes up to Proceed.
  void RestoreTheDiskOntoTheBlankOne(
      const std::vector<std::string>& before,
      const std::string& done = "Ваши данные успешно восстановлены") {
    ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
    ASSERT_NO_FATAL_FAILURE(ChooseTheDiskOntoTheBlankOne());
    Press(Key::kEnter);
    ASSERT_TRUE(EnterThrough({kSummaryPage}));
    Shot("disk_summary");
    EXPECT_EQ(Hashes(), before);
    std::string closing = EnterWithBox();
    EXPECT_THAT(closing, testing::HasSubstr(done));
    EXPECT_EQ(Hashes()[1], before[1]);
    const auto partitions = TargetTable();
    ASSERT_EQ(partitions.size(), 1u);
    const support::Path volume = CleanVolume(target_, partitions[0]);
    EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}),
              std::string(70000, 'Z'));
    EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
  }

  // The archive page with the Keepvault that it lists beside the drives made the browser's choice.
  void ChooseKeepvault() {
    Start();
    ASSERT_TRUE(EnterThrough({kArchivePage}));
    ChoosePlace();
  }
  // From the welcome page over the archive to its points page, which lists `count` points: its
  // list, and with `newest` the point it has chosen, which is to be the newest.
  void ToPointsPage(std::u16string_view archive, size_t count, CvPitsList** list,
                    Uuid* newest = nullptr) {
    Start();
    Press(Key::kEnter);
    Choose(archive);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPointPage}));
    ASSERT_NO_FATAL_FAILURE(ShownPoints(count, list, newest));
  }
  // The summary that a check of the archive chosen gives, as its run traces it and as a backup
  // that checks its archive afterwards shows it.
  std::string CheckSummaryOf(std::u16string_view archive) {
    Start();
    Press(Key::kEnter);
    Choose(archive);
    const auto check = Processor::MakeRef<Stelvarin::CheckArchive>(nullptr);
    EXPECT_TRUE(wizard_->applyArchiveLocation(check.get()));
    return check->GetSummary().ToUtf8();
  }
  // On the points page of an archive of two points, a full one described "first point" and an
  // incremental one described "second point", the first is chosen when `first`: the times shown
  // of the point chosen and of the other.
  void ChooseOneOfTwoPoints(bool files, bool first, std::string* chosen, std::string* other) {
    auto* list = FindIn<CvPitsList>(wizard_.get());
    ASSERT_NE(list, nullptr);
    const auto points = files ? list->filePits() : list->diskPits();
    ASSERT_EQ(points.size(), 2u);
    const auto time = [](const auto& point) {
      return UiString(DaProcessor::PitTimeText(point.time)).toUtf8();
    };
    *chosen = time(points[first ? 0 : 1]);
    *other = time(points[first ? 1 : 0]);
    ASSERT_NE(*chosen, *other);
    list->setChosenPoint(points[first ? 0 : 1].id);
    Settle();
  }
  // What `told` says of the point restored: the one chosen, and nothing of the other.
  static void ExpectOnlyThePointChosen(const std::string& told, bool first,
                                       const std::string& chosen, const std::string& other) {
    EXPECT_THAT(told, testing::HasSubstr("Точка восстановления:\t" + chosen));
    EXPECT_THAT(told, testing::HasSubstr(first ? "Режим:\tПолный" : "Режим:\tИнкрементный"));
    EXPECT_THAT(told, testing::HasSubstr(first ? "\"first point\"" : "\"second point\""));
    EXPECT_THAT(told, testing::Not(testing::HasSubstr(first ? "second point" : "first point")));
    EXPECT_THAT(told, testing::Not(testing::HasSubstr(other)));
  }
  // From the welcome page over the archive and the kind of restore to the source page.
  void ToSourcePage(std::u16string_view archive,
                    std::unique_ptr<CvRestoreImageWizard> wizard = nullptr) {
    Start(std::move(wizard));
    Press(Key::kEnter);
    Choose(archive);
    Press(Key::kEnter);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
  }
  // To the target page, with the archive's partition checked.
  void ToPartitionTarget() {
    ToSourcePage(u"C:\\a.svb");
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    const auto partition = PartitionOf(*sources, *DiskItem(*sources, 0));
    ASSERT_TRUE(partition);
    ClickRowBox(*partition);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  }
  // Tab to the page's radios, then the arrow key moves the choice.
  void PickRadio(Key arrow) {
    for (int tab = 0; tab < 12 && !dynamic_cast<UiRadioButton*>(Focused()); ++tab) Press(Key::kTab);
    ASSERT_TRUE(dynamic_cast<UiRadioButton*>(Focused()));
    Press(arrow);
  }
  // From the welcome page over an archive of files to the summary of restoring them to their old
  // place.
  void ToOldPlaceSummary(std::u16string_view archive) {
    Press(Key::kEnter);
    Choose(archive);
    ASSERT_TRUE(EnterThrough(
        {CvRestoreSubwizard::kRestorePathPage, CvRestoreSubwizard::kOldPlaceFilesPage,
         CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  }
  // From the welcome page over the archive to the restore of its files, picked on the type page.
  void ToFilesRestore(std::u16string_view archive) {
    Press(Key::kEnter);
    Choose(archive);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
    PickRadio(Key::kDown);
  }
  // Next to the summary and Proceed, which restores well: the target's partitions, `count` of
  // them.
  void RestoreInto(size_t count, std::vector<support::PartitionEntry>* partitions) {
    NextToSummary();
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
    *partitions = TargetTable();
    ASSERT_EQ(partitions->size(), count);
  }
  // The same into one partition, copied out to a file that fsck.fat passes.
  void RestoreIntoOneVolume(support::Path* volume) {
    std::vector<support::PartitionEntry> partitions;
    ASSERT_NO_FATAL_FAILURE(RestoreInto(1, &partitions));
    *volume = CleanVolume(target_, partitions[0]);
  }

  // The table of the select page shown.
  CvDaPartitionList* Table() {
    auto* page = dynamic_cast<CvWizardDaSelectPage*>(wizard_->currentPage());
    return page ? page->table() : nullptr;
  }
  // A click on the box in the row of the disk, the header of its partitions.
  // The words of the page's text view that holds `words`, which must stand wholly in view.
  std::string ShownTextWith(std::string_view words) {
    UiComposite* frame = wizard_->currentPage()->getFrame();
    if (!frame) return "no page";
    for (CvTextView* view : wizards_test::AllIn<CvTextView>(frame)) {
      const std::string text = UiString(view->textLayout().wholeText()).toUtf8();
      if (text.find(words) == std::string::npos) continue;
      int top = 0;
      for (UiWindow* at = view; at && at != frame; at = at->getParent()) top += at->getY();
      const bool in_view = view->shown() && view->bounds().h > 0 && top >= 0 &&
                           top + view->bounds().h <= frame->bounds().h;
      return in_view ? text : "out of view: " + text;
    }
    return "none of: " + wizards_test::AllTextIn(frame);
  }
  void ClickDiskBox(size_t index) {
    CvDaPartitionList* table = Table();
    ASSERT_NE(table, nullptr);
    const auto disk = DiskItem(table->daBrowser(), index);
    ASSERT_TRUE(disk);
    ClickGroupBox(*table, *disk);
  }
  // A click on the box of a partition's row.
  void ClickRowBox(const CvBrowserItem& item) {
    CvDaPartitionList* table = Table();
    ASSERT_NE(table, nullptr);
    CvTerminal* row = table->nodeOfItem(&item);
    ASSERT_NE(row, nullptr);
    const int box_x = table->header()->getItemOffset(0) + 8;
    ui_->Click(*table, row->toWindow({box_x, row->getHeight() / 2}));
    Settle();
  }
  // A click on the row of a disk in the disk list of a target page.
  void ClickDiskRow(size_t index) {
    auto* list = FindIn<CvDaDiskList>(wizard_.get());
    ASSERT_NE(list, nullptr);
    const auto disk = DiskItem(list->daBrowser(), index);
    ASSERT_TRUE(disk);
    CvTerminal* row = list->nodeOfItem(disk.get());
    ASSERT_NE(row, nullptr);
    ui_->Click(*list, row->toWindow({row->getWidth() / 2, row->getHeight() / 2}));
    Settle();
  }
  // The region of the target disk that is free space, or its partition.
  std::unique_ptr<CvBrowserItem> TargetRegion(bool free) {
    CvDaRestoreBrowser* targets = wizard_->targetView();
    const auto disk = DiskItem(*targets, 2);
    if (!disk) return nullptr;
    return FirstUnder(*targets, *disk,
                      free ? &CvDaBrowser::isFreeSpace : &CvDaBrowser::isPartition);
  }
  // A click on the row of a partition or free space of the place page's table.
  void ChooseTarget(const CvBrowserItem& item) {
    CvDaPartitionList* table = Table();
    ASSERT_NE(table, nullptr);
    CvTerminal* row = table->nodeOfItem(&item);
    ASSERT_NE(row, nullptr);
    ui_->Click(*table, row->toWindow({row->getWidth() / 2, row->getHeight() / 2}));
    Settle();
  }
  // Enter, at most `presses` times, until the wizard stands on `page`.
  testing::AssertionResult EnterUntil(int page, int presses) {
    for (int press = 0; press < presses && wizard_->getCurrent() != page; ++press) {
      Press(Key::kEnter);
    }
    if (wizard_->getCurrent() == page) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "Enter led to page " << wizard_->getCurrent() << ", not " << page;
  }
  // Next over each page up to the summary, keeping the pages' own choices; the pages passed.
  std::vector<int> NextToSummary() {
    std::vector<int> passed;
    for (int page = 0; page < 12 && wizard_->getCurrent() != kSummaryPage; ++page) {
      passed.push_back(wizard_->getCurrent());
      Shot(std::to_string(wizard_->getCurrent()));
      Press(Key::kEnter);
    }
    return passed;
  }
  bool Ticked(CvBrowser& view, const CvBrowserItem& item) {
    return view.isMarked(CvBrowser::MARK_CHECKED, item);
  }
  std::unique_ptr<CvBrowserItem> PartitionOf(CvBrowser& view, const CvBrowserItem& disk) {
    return FirstUnder(view, disk, &CvDaBrowser::isPartition);
  }

  // The item of the archive's file tree under `parent` (its root when null) named `name`, or its
  // first one when `name` is empty.
  std::unique_ptr<CvBrowserItem> FileItem(const CvBrowserItem* parent,
                                          std::u16string_view name = {}) {
    CvArchiveRestoreFileBrowser* files = wizard_->archiveFiles();
    const CvBrowserItem* under = parent ? parent : files->getRoot();
    for (auto walk = under ? files->createIterator(under) : nullptr; walk && walk->isValid();
         walk->next()) {
      if (name.empty() || walk->current()->getName().view() == name) {
        return walk->current()->clone();
      }
    }
    return nullptr;
  }
  // From the folder page, with a drive ("C:") the folder, to the page of an image's files.
  void ToImageFilesOfTheDrive(std::u16string_view name) {
    ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kFolderPage);
    BackupSourceFileList* folders = wizard_->folderView();
    const std::unique_ptr<CvBrowserItem> drive = folders->findByName(folders->getRoot(), name);
    ASSERT_TRUE(drive);
    folders->setCurrentItem(drive.get(), true);
    Settle();
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFilesPage}));
  }
  // From the welcome page: all files of a.svb into a drive, on to the summary.
  void ImageFilesIntoTheDrive(std::u16string_view name) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\a.svb"));
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
    ASSERT_NO_FATAL_FAILURE(ToImageFilesOfTheDrive(name));
    ASSERT_TRUE(EnterThrough(
        {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  }
  // On a file page: the folder docs of the drive is left out and made the current item.
  void LeaveDocsOut() {
    CvArchiveRestoreFileBrowser* files = wizard_->archiveFiles();
    const std::unique_ptr<CvBrowserItem> drive = FileItem(nullptr);
    ASSERT_TRUE(drive);
    const std::unique_ptr<CvBrowserItem> docs = FileItem(drive.get(), u"docs");
    ASSERT_TRUE(docs);
    files->checkItem(*docs, 0, true, CvBrowser::CHECK_OFF);
    files->setCurrentItem(docs.get(), true);
    Settle();
    ASSERT_FALSE(files->isSetEmpty(CvBrowser::MARK_EXCLUDED));
    ASSERT_EQ(files->getCheckState(*drive), CvBrowser::CHECK_PARTIAL);
    EXPECT_EQ(files->getCheckState(*files->getRoot()), CvBrowser::CHECK_PARTIAL);
  }
  // A file page as the way reaches it: the root is the current item and stands open, the drive
  // is ticked whole and alone, docs in it too, the root's box with them, and nothing is left out.
  void ExpectFreshFileTree() {
    CvArchiveRestoreFileBrowser* files = wizard_->archiveFiles();
    ASSERT_NE(files->getCurrent(), nullptr);
    EXPECT_TRUE(cvSameItem(files->getCurrent(), files->getRoot()));
    auto* tree = FindIn<CvTreeList>(wizard_.get());
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->rootItem(), nullptr);
    EXPECT_TRUE(tree->rootItem()->isExpanded());
    const std::unique_ptr<CvBrowserItem> drive = FileItem(nullptr);
    ASSERT_TRUE(drive);
    const std::unique_ptr<CvBrowserItem> docs = FileItem(drive.get(), u"docs");
    ASSERT_TRUE(docs);
    EXPECT_EQ(files->getCheckState(*drive), CvBrowser::CHECK_ON);
    EXPECT_EQ(files->getCheckState(*docs), CvBrowser::CHECK_ON);
    // The root's box shows what its only drive shows.
    EXPECT_EQ(files->getCheckState(*files->getRoot()), CvBrowser::CHECK_ON);
    EXPECT_EQ(tree->rootItem()->getCheck(), CvBrowser::CHECK_ON);
    EXPECT_TRUE(files->isSetEmpty(CvBrowser::MARK_EXCLUDED));
    std::vector<std::unique_ptr<CvBrowserItem>> checked;
    files->getMarked(CvBrowser::MARK_CHECKED, checked);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_TRUE(cvSameItem(checked[0].get(), drive.get()));
  }

  support::ScratchDir scratch_;
  support::Path archives_, source_, target_;
  std::vector<std::string> hashes_;
  support::TestMachine::Device* archives_device_ = nullptr;
  support::TestMachine::Device* source_device_ = nullptr;
  support::TestMachine::Device* target_device_ = nullptr;
};

// Three blank disks more than the others: six on the machine.
class SixDisksTest : public RestoreWizardTest {
 protected:
  SixDisksTest() {
    for (int disk = 0; disk < 3; ++disk) machine_.AddBlankDisk(40 * kMiB);
  }
};

// The disk page of six disks shows its text, its list and its map whole within the page, each
// of the two scrolling its own rows.
TEST_F(SixDisksTest, TheDiskPageKeepsItsTextListAndMapInView) {
  Start();
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  Choose(u"C:\\a.svb");
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  Shot("six_disks");
  UiComposite* frame = wizard_->currentPage()->getFrame();
  ASSERT_NE(frame, nullptr);
  const auto in_view = [frame](UiWindow* window) {
    int top = 0;
    for (UiWindow* at = window; at && at != frame; at = at->getParent()) top += at->getY();
    return top >= 0 && top + window->bounds().h <= frame->bounds().h && window->bounds().h > 0;
  };
  const auto texts = wizards_test::AllIn<CvTextView>(frame);
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(in_view(texts.front()));
  EXPECT_THAT(UiString(texts.front()->textLayout().wholeText()).toUtf8(),
              testing::HasSubstr("Выберите жесткий диск"));
  const auto lists = wizards_test::AllIn<CvDaDiskList>(frame);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(in_view(lists[0]));
  const auto maps = wizards_test::AllIn<CvDaGraphView>(frame);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_TRUE(in_view(maps[0]));
}

TEST_F(RestoreWizardTest, AWholeDiskGoesOntoALargerDiskAndTheOtherDisksStayAsTheyWere) {
  Start();
  Shot("welcome");
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kWelcomePage);
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  Choose(u"C:\\a.svb");
  Shot("archive");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  Shot("type");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSourcePage}));
  // The archive holds one disk: the box of its row ticks it and its partition.
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  ClickDiskBox(0);
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto disk = DiskItem(*sources, 0);
  EXPECT_TRUE(Ticked(*sources, *disk));
  EXPECT_TRUE(Ticked(*sources, *PartitionOf(*sources, *disk)));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Shot("source");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  ClickDiskRow(2);
  Shot("disk");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  Shot("another");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  Shot("options");
  // The options are those of the restore.
  const std::string options = wizards_test::AllTextIn(wizard_->currentPage()->getFrame());
  EXPECT_THAT(options, testing::HasSubstr("восстановления"));
  EXPECT_THAT(options, testing::Not(testing::HasSubstr("резервного копирования")));
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("summary");
  EXPECT_EQ(Hashes(), hashes_);

  std::string closing;
  closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Keepvault")));
  const std::vector<std::string> after = Hashes();
  EXPECT_EQ(after[0], hashes_[0]);
  EXPECT_EQ(after[1], hashes_[1]);
  EXPECT_NE(after[2], hashes_[2]);

  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 1u);
  const support::Path volume = CleanVolume(target_, partitions[0]);
  ExpectThePlanIn(volume);
}

TEST_F(RestoreWizardTest, ADisksTickAndItsPartitionsTicksKeepInStepOnTheSourcePage) {
  ToSourcePage(u"C:\\a.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto disk = DiskItem(*sources, 0);
  const auto partition = PartitionOf(*sources, *disk);
  ASSERT_TRUE(partition);
  ClickDiskBox(0);
  EXPECT_TRUE(Ticked(*sources, *disk));
  EXPECT_TRUE(Ticked(*sources, *partition));
  // A click on the partition of a ticked disk chooses the partition instead of the disk.
  ClickRowBox(*partition);
  EXPECT_FALSE(Ticked(*sources, *disk));
  EXPECT_TRUE(Ticked(*sources, *partition));
  Shot("partition_ticked");
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  ClickDiskBox(0);
  EXPECT_TRUE(Ticked(*sources, *disk));
  EXPECT_TRUE(Ticked(*sources, *partition));
  ClickDiskBox(0);
  EXPECT_FALSE(Ticked(*sources, *disk));
  EXPECT_FALSE(Ticked(*sources, *partition));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  // The partition alone goes on to the page of a partition's place.
  ClickRowBox(*partition);
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPartitionTargetPage);
}

// The wizard of an archive that its file browser finds on another medium than a local disk.
class OtherMediaRestoreWizard : public CvRestoreImageWizard {
 public:
  explicit OtherMediaRestoreWizard(UiWindow* owner) : CvRestoreImageWizard(owner) {}

 protected:
  static constexpr int32_t kOpticalDisk = 0x85;
  int32_t archiveMediaKind() override { return kOpticalDisk; }
};

TEST_F(RestoreWizardTest, FromAnotherMediumTheWizardAsksWhetherToResizeBeforeThePlacePage) {
  ToSourcePage(u"C:\\a.svb", std::make_unique<OtherMediaRestoreWizard>(ui_->shell()));
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  ClickRowBox(*PartitionOf(*sources, *DiskItem(*sources, 0)));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kResizePage}));
  Shot("resize");
  // "Да" first: the sizes may change; Back, and "Нет" keeps them.
  ClickRadio("Да, я хочу изменить размеры разделов");
  EXPECT_EQ(wizard_->resizeChoice, 0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kResizePage);
  ClickRadio("Нет, я не хочу изменять размеры разделов");
  EXPECT_EQ(wizard_->resizeChoice, 1);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  // The partition is recorded once, however often its place page was entered.
  EXPECT_EQ(wizard_->partitionCount(), 1u);
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  support::Path volume;
  ASSERT_NO_FATAL_FAILURE(RestoreIntoOneVolume(&volume));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
}

// The first sector of a disk image.
Bytes BootRecordOf(const support::Path& image) {
  Bytes sector = support::ReadFile(image);
  sector.resize(512);
  return sector;
}

TEST_F(RestoreWizardTest, TheBootRecordGoesOntoTheDiskChosenForIt) {
  ToSourcePage(u"C:\\a.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  std::unique_ptr<CvBrowserItem> mbr;
  for (auto walk = sources->createIterator(DiskItem(*sources, 0).get()); walk && walk->isValid();
       walk->next()) {
    if (CvDaBrowser::isMbr(*walk->current())) mbr = walk->current()->clone();
  }
  ASSERT_TRUE(mbr);
  ClickRowBox(*mbr);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kMbrTargetPage}));
  ClickDiskRow(2);
  Shot("mbr_target");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Hashes(), hashes_);
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  // The boot code with the disk's signature, and the boot mark, are the archive's; the target's
  // partition table stays its own (it had none).
  constexpr size_t kTable = 446;
  const Bytes restored = BootRecordOf(target_);
  const Bytes original = BootRecordOf(source_);
  EXPECT_TRUE(std::equal(restored.begin(), restored.begin() + kTable, original.begin()));
  EXPECT_EQ(restored[510], 0x55);
  EXPECT_EQ(restored[511], 0xAA);
  EXPECT_TRUE(support::ReadPartitionTable(target_).empty());
  EXPECT_NE(Hashes()[2], hashes_[2]);
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

TEST_F(RestoreWizardTest, OneMoreItemLeadsBackToTheSourcePageWhereTheFirstIsChosenAlready) {
  ToSourcePage(u"C:\\a.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto partition = PartitionOf(*sources, *DiskItem(*sources, 0));
  ClickRowBox(*partition);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kAnotherItemPage, 6));
  const size_t planned = wizard_->planned().size();
  ClickRadio("Да, я хочу восстановить еще один раздел или диск");
  EXPECT_EQ(wizard_->anotherItemChoice, 0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
  Shot("next_source");
  EXPECT_THAT(AllTextIn(wizard_.get()), testing::HasSubstr("уже"));
  // The partition chosen first is no longer ticked but shows as chosen, and Next waits.
  EXPECT_FALSE(Ticked(*sources, *partition));
  EXPECT_TRUE(sources->isChosen(*partition));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  // Back keeps the plan of the first.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  EXPECT_EQ(wizard_->planned().size(), planned);
  ClickRadio("Нет, я не хочу больше ничего восстанавливать");
  EXPECT_EQ(wizard_->anotherItemChoice, 1);
  NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(wizard_->planned().size(), planned);
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_EQ(TargetTable().size(), 1u);
}

TEST_F(RestoreWizardTest, APlaceChosenForAPartitionIsNoDiskForTheBootRecordAfterIt) {
  ASSERT_NO_FATAL_FAILURE(ToPartitionTarget());
  ASSERT_NO_FATAL_FAILURE(IntoTheFreeSpaceToTheNextItem());
  ASSERT_NO_FATAL_FAILURE(ToTheBootRecordsTarget());
  Shot("mbr_after_partition");
  // No disk is chosen for the boot record yet: Next waits for one.
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  ClickDiskRow(2);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  ClickRadio("Нет, я не хочу больше ничего восстанавливать");
  NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Hashes(), hashes_);
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  // The partition in its place, under the archive's boot code.
  EXPECT_EQ(support::RunCommand({"sfdisk", "-V", target_}).status, 0);
  ASSERT_EQ(support::ReadPartitionTable(target_).size(), 1u);
  constexpr size_t kCode = 440;
  const Bytes restored = BootRecordOf(target_);
  const Bytes original = BootRecordOf(source_);
  EXPECT_TRUE(std::equal(restored.begin(), restored.begin() + kCode, original.begin()));
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

// Each showing of the another-item page keeps its own answer: the second item's starts from "no",
// and Back to the first shows the "yes" given there.
TEST_F(RestoreWizardTest, EachItemsAnotherItemPageShowsItsOwnAnswer) {
  const std::string yes = "Да, я хочу восстановить еще один раздел или диск";
  const std::string no = "Нет, я не хочу больше ничего восстанавливать";
  const auto shown = [&](const std::string& caption) {
    UiRadioButton* radio = wizards_test::RadioIn(wizard_.get(), caption);
    return radio && radio->getCheck() == CHECK_ON;
  };
  ASSERT_NO_FATAL_FAILURE(ToPartitionTarget());
  ASSERT_NO_FATAL_FAILURE(IntoTheFreeSpaceToTheNextItem());
  ASSERT_NO_FATAL_FAILURE(ToTheBootRecordsTarget());
  ClickDiskRow(2);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  Shot("another_second");
  EXPECT_EQ(wizard_->anotherItemChoice, 1);
  EXPECT_TRUE(shown(no));
  ClickRadio(no);
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kNextSourcePage);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  Shot("another_first_again");
  EXPECT_EQ(wizard_->anotherItemChoice, 0);
  EXPECT_TRUE(shown(yes));
  EXPECT_FALSE(shown(no));
  // Next takes that answer, to the next item's source page.
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
}

// A disk chosen already carries its check mark in its header on the next source page.
TEST_F(RestoreWizardTest, AChosenDiskShowsItsMarkInItsHeaderOnTheNextSourcePage) {
  ToSourcePage(u"C:\\a.svb");
  const auto header = [&]() -> CvDaDiskGroup* {
    CvDaPartitionList* table = Table();
    const auto disk = DiskItem(table->daBrowser(), 0);
    return dynamic_cast<CvDaDiskGroup*>(table->findGroupByItem(disk.get()));
  };
  ASSERT_NE(header(), nullptr);
  EXPECT_EQ(header()->stateIcon(), nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskOntoTheBlankOne());
  ClickRadio("Да, я хочу восстановить еще один раздел или диск");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
  Shot("next_source_disk");
  CvDaDiskGroup* group = header();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(wizard_->sourceView()->isChosen(*group->groupItem()));
  // The mark stands right of the disk's title, inside the header.
  EXPECT_NE(group->stateIcon(), nullptr);
  const UiRectangle mark = group->stateRect();
  EXPECT_GT(mark.x, group->titleRect().right());
  EXPECT_LE(mark.right(), group->getWidth());
  EXPECT_LE(mark.bottom(), group->headerRect().bottom());
  // Back to the choice, and the disk is no longer chosen: its mark goes with it.
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kSourcePage);
  ASSERT_NE(header(), nullptr);
  EXPECT_EQ(header()->stateIcon(), nullptr);
}

// Back to an item's source page shows the choice made there, not the ticks of a later item's page.
TEST_F(RestoreWizardTest, BackToAnItemsSourcePageTicksWhatWasChosenThere) {
  ToSourcePage(u"C:\\a.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto disk = DiskItem(*sources, 0);
  const auto partition = PartitionOf(*sources, *disk);
  const auto mbr = FirstUnder(*sources, *disk, &CvDaBrowser::isMbr);
  ASSERT_TRUE(partition && mbr);
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskOntoTheBlankOne());
  ClickRadio("Да, я хочу восстановить еще один раздел или диск");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
  ClickRowBox(*mbr);
  EXPECT_TRUE(Ticked(*sources, *mbr));
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kSourcePage);
  Shot("source_again");
  EXPECT_TRUE(Ticked(*sources, *disk));
  EXPECT_TRUE(Ticked(*sources, *partition));
  EXPECT_FALSE(Ticked(*sources, *mbr));
  ASSERT_TRUE(sources->getCurrent());
  EXPECT_TRUE(sources->getCurrent()->isSame(*disk));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
}

// Back to a partition's place page shows the place chosen there, whatever a later item chose.
TEST_F(RestoreWizardTest, BackToAnItemsPlacePageShowsThePlaceChosenThere) {
  ASSERT_NO_FATAL_FAILURE(ToPartitionTarget());
  CvDaRestoreBrowser* targets = wizard_->targetView();
  const auto free = TargetRegion(true);
  ASSERT_TRUE(free);
  ChooseTarget(*free);
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kAnotherItemPage, 6));
  ASSERT_NO_FATAL_FAILURE(ToTheBootRecordsTarget());
  ClickDiskRow(2);
  for (int page = 0; page < 12 && wizard_->getCurrent() != CvRestoreSubwizard::kPartitionTargetPage;
       ++page) {
    Back();
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPartitionTargetPage);
  Shot("place_again");
  ASSERT_TRUE(targets->getCurrent());
  EXPECT_TRUE(targets->getCurrent()->isSame(*free));
  std::vector<std::unique_ptr<CvBrowserItem>> selected;
  targets->getMarked(CvBrowser::MARK_SELECTED, selected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_TRUE(selected[0]->isSame(*free));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kTypePage);
}

TEST_F(RestoreWizardTest, CancelOnTheSummaryLeavesEveryDiskAsItWas) {
  ToSourcePage(u"C:\\a.svb");
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  Press(Key::kEnter);
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  CancelAndCompareDisks();
}

TEST_F(RestoreWizardTest, ADiskThatCannotBeWrittenIsSaidInTheRestoresWordsAndTheRunEndsWithErrors) {
  // The run's questions come as the program's own boxes, and its operation has their messenger
  // from the start, as in the program.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird());
  // Nothing of the restored partition can be written.
  target_device_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 63, 32000);
  // Each message box of the run is answered with Cancel, or OK where it has no other button, as it
  // comes.
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "write_error_");
  // The disk's question, then what failed, once, in the restore's words, and the end.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка при записи сектора"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Не удалось записать данные на жесткий диск."));
  EXPECT_THAT(boxes[1], testing::HasSubstr("поврежденных секторов"));
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("архив")));
  }
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_EQ(app().lastErrorCode(), 0x70004u);
  EXPECT_EQ(Hashes()[0], hashes_[0]);
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

// The sectors of the archives' volume cannot be read, or those of the partition restored onto the
// third disk cannot be written, and Skip all passes over them at their question. The run is no
// success: its closing message says that it ended with errors and names the sectors passed over.
struct SkippedSectors {
  const char* name;
  bool archive;  // reads of the archive, else writes of the target
};

void PrintTo(const SkippedSectors& fault, std::ostream* out) { *out << fault.name; }

class RestoreSkippedSectors : public RestoreWizardTest,
                              public testing::WithParamInterface<SkippedSectors> {};

TEST_P(RestoreSkippedSectors, EndsWithErrorsThatNameTheSectorsPassedOver) {
  const SkippedSectors& fault = GetParam();
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird());
  if (fault.archive) {
    const support::PartitionEntry drive = support::ReadPartitionTable(archives_).at(0);
    archives_device_->FailSectors(platform::memory::Transfers::kReads, drive.start, drive.size);
  } else {
    target_device_->FailSectors(platform::memory::Transfers::kWrites, 2048 + 63, 32000);
  }
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip all.
      Answering(" сектора ", 2, Key::kEscape, questions),
      std::string("skipped_") + fault.name + "_");
  archives_device_->Repair();
  target_device_->Repair();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes.back(), testing::StartsWith("Операция завершена с ошибками.")) << boxes.back();
  const std::string disk = fault.archive ? "1" : "3";
  // Each sector, or range of those passed over side by side, on the disk, up to the last that are
  // named, and the count of the rest.
  const std::string number = "[0-9]+(\u00A0[0-9]{3})*";
  const std::string range = number + "(–" + number + ")? на диске " + disk;
  EXPECT_THAT(boxes.back(), testing::ContainsRegex(
                                std::string(fault.archive ? "которые не удалось прочитать: "
                                                          : "в которые не удалось записать: ") +
                                "(" + range + ", )*" + range +
                                "( и ещё [0-9]+)?, все следующие сбойные секторы диска " + disk))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(, RestoreSkippedSectors,
                         testing::Values(SkippedSectors{"ArchiveReads", true},
                                         SkippedSectors{"TargetWrites", false}),
                         testing::PrintToStringParamName());

// z.svb holds the second disk as a backup made while the first sector of docs\plan.txt failed:
// the window's restore of it names the file and its bytes that came back as zeros, as the backup
// named them, and is no success.
class ZeroedArchiveTest : public RestoreWizardTest {
 protected:
  ZeroedArchiveTest() : RestoreWizardTest({}, &BackUpOverAFailingSector) {}

  static void BackUpOverAFailingSector(const support::Path& archives) {
    const support::CommandResult made =
        wizards_test::BackUpOverAFailingSector(archives, archives.parent_path() / "source.img");
    EXPECT_EQ(made.status, 1) << made.err;
  }
};

TEST_F(ZeroedArchiveTest, TheRestoreNamesTheFileThatHoldsTheBackupsZeros) {
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird(u"C:\\z.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "zeroed_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::StartsWith(kKeptZerosOfTheArchive));
  ExpectThePlansZerosNamed(boxes.back());
}

// z.svb holds the second disk as imaged while the first two sectors of its volume's first FAT
// failed: the backup read the volume through the second copy and stored zeros for them alone.
class TableZerosTest : public RestoreWizardTest {
 protected:
  TableZerosTest() : RestoreWizardTest({}, &BackUpOverAFailingTableSector) {}

  static void BackUpOverAFailingTableSector(const support::Path& archives) {
    const support::Path source = archives.parent_path() / "source.img";
    const support::CommandResult made = wizards_test::BackUpOverFailingSector(
        archives, source, support::ReadFatLayout(source, 2048).Table(),
        "<archive><file>C:\\z.svb</file></archive><source disk='2'/>", 2);
    EXPECT_EQ(made.status, 1) << made.err;
  }
};

// The zeros stand for a record that the restore gives back from its sound copy: they cost the
// restored disk nothing, so the box tells a success, as the script ends 0, and names the sectors
// once, side by side as one range, under a heading that calls no file.
TEST_F(TableZerosTest, TheWholeRestoreIsASuccessThatNamesTheSectors) {
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird(u"C:\\z.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "table_zeros_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::StartsWith("Данные восстановлены успешно")) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr(
                                "Вместо данных, которые не удалось прочитать, в архив записаны "
                                "нули:\nтом 'D:': 2\u00A0052–2\u00A0053 на диске 2 — 'D:\\[таблица "
                                "FAT]': не данные файлов; том прочитан по копии этих сведений\n\n"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("нули в файлах")));
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 1u);
  ExpectThePlanIn(CleanVolume(target_, partitions[0]));
}

// l.svb holds the second disk as an image made after the entry of docs\plan.txt was deleted, its
// clusters still taken: the whole restore gives the volume back as the image kept it, and its box
// names the chain that the volume carries, and is no success.
class CarriedChainTest : public RestoreWizardTest {
 protected:
  CarriedChainTest() : RestoreWizardTest({}, &BackUpWithALostChain) {}

  static void BackUpWithALostChain(const support::Path& archives) {
    const support::Path source = archives.parent_path() / "source.img";
    Bytes disk = support::ReadFile(source);
    const std::string entry = "PLAN    TXT";
    const auto at = std::search(disk.begin(), disk.end(), entry.begin(), entry.end());
    ASSERT_NE(at, disk.end());
    *at = 0xE5;
    support::WriteFile(source, disk);
    // The image names the chain, and so ends with 1.
    BackUpWith(archives, "<archive><file>C:\\l.svb</file></archive><source disk='2'/>", 1);
  }
};

TEST_F(CarriedChainTest, TheWholeRestoreNamesTheChainThatTheVolumeCarriesBack) {
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird(u"C:\\l.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "carried_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Данные восстановлены, но тома, названные ниже, хранят то, что "
                                  "при создании копии было прочитано поврежденным: проверьте эти "
                                  "тома."));
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("есть цепочки кластеров, которые таблица FAT считает занятыми, "
                                 "но которых не называет ни один файл или папка тома: 1;"));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// d.svb holds the second disk, with a description that looks like markup.
class DescribedArchiveTest : public RestoreWizardTest {
 protected:
  DescribedArchiveTest() : RestoreWizardTest({}, &BackUpWithADescription) {}

  static void BackUpWithADescription(const support::Path& archives) {
    BackUpWith(archives,
               "<archive><file>C:\\d.svb</file></archive><source disk='2'/>"
               "<options description='&lt;b&gt;Копия&lt;/b&gt;'/>");
  }
};

TEST_F(DescribedArchiveTest, TheSummarySaysWhatIsRestoredFromWhereAndCancelWritesNothing) {
  ToSourcePage(u"C:\\d.svb");
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  // The archive is checked before the restore, and its summary comes first.
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("described_summary");
  const std::string summary = AllTextIn(wizard_.get());
  const size_t check = summary.find("Проверка архива");
  const size_t restore = summary.find("Восстановление разделов из архива");
  ASSERT_NE(check, std::string::npos) << summary;
  ASSERT_NE(restore, std::string::npos) << summary;
  EXPECT_LT(check, restore);
  EXPECT_THAT(summary, testing::HasSubstr("Из файла:"));
  EXPECT_THAT(summary, testing::HasSubstr("C:\\d.svb"));
  // The description is the user's text, shown as it was typed.
  EXPECT_THAT(summary, testing::HasSubstr("<b>Копия</b>"));
  EXPECT_THAT(summary, testing::HasSubstr("Восстановление структуры разделов"));
  // Back and Next again: the same two stages, not the check once more.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(AllTextIn(wizard_.get()), summary);
  CancelAndCompareDisks();
}

// two.svb holds the second disk twice: a full point described "first point" and, a second later and
// after plan.txt changed, an incremental one described "second point".
class TwoDescribedPointsTest : public RestoreWizardTest, public testing::WithParamInterface<bool> {
 protected:
  TwoDescribedPointsTest() : RestoreWizardTest({}, &BackUpTwiceDescribed) {}

  static void BackUpTwiceDescribed(const support::Path& archives) {
    BackUpWith(archives,
               "<archive><file>C:\\two.svb</file></archive><source disk='2'/>"
               "<options description='first point'/>");
    // Apart by a second at least, the points' times differ where the summary shows them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ChangeSourceFiles(archives);
    BackUpWith(archives,
               "<archive><file>C:\\two.svb</file></archive><source disk='2'/>"
               "<options incremental='true' description='second point'/>");
  }
};

// The restore's summary tells the point chosen and only that one: its time, kind, size and
// description; the check before it tells the archive whole.
TEST_P(TwoDescribedPointsTest, TheSummaryDescribesThePointChosen) {
  const bool full = GetParam();
  CvPitsList* list = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToPointsPage(u"C:\\two.svb", 2, &list));
  std::string chosen;
  std::string other;
  ASSERT_NO_FATAL_FAILURE(ChooseOneOfTwoPoints(false, full, &chosen, &other));
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot(full ? "full_point_summary" : "incremental_point_summary");
  const std::string summary = AllTextIn(wizard_.get());
  // The summary is longer than its view, and the wheel over it scrolls it.
  CvTextView* view = nullptr;
  for (CvTextView* text : wizards_test::AllIn<CvTextView>(wizard_.get())) {
    if (text->verticalScrollbar()->shown()) view = text;
  }
  ASSERT_NE(view, nullptr);
  ui_->Wheel(*view, -2);
  ui_->Wait(200);
  Settle();
  EXPECT_LT(view->getPosition().y, 0);

  const size_t restore = summary.find("Восстановление разделов из архива");
  ASSERT_NE(restore, std::string::npos) << summary;
  const std::string told = summary.substr(restore);
  ExpectOnlyThePointChosen(told, full, chosen, other);
  // The second disk's one partition, which both points hold whole.
  EXPECT_THAT(told, testing::HasSubstr("Размер:\t" +
                                       UiString(DaProcessor::FormatSize(16.0 * kMiB)).toUtf8()));

  // The check reads the whole archive, which it tells by its points, and by no one point's date
  // or description.
  const std::string check = summary.substr(0, restore);
  EXPECT_THAT(check, testing::HasSubstr("Проверка архива"));
  EXPECT_THAT(check, testing::HasSubstr("Точек в архиве:\t2"));
  for (const std::string& point : {chosen, other, std::string("point\"")}) {
    EXPECT_THAT(check, testing::Not(testing::HasSubstr(point)));
  }
  CancelAndCompareDisks();
}

constexpr char kTwoPointsCounted[] = "Число инкр. архивов:\t<textcolor value=\"navyblue\">2<";

// A check counts an archive's points alike whatever the archive holds: those of an archive of disk
// images as those of an archive of files, the newest of which it dates.
TEST_F(TwoDescribedPointsTest, TheCheckCountsTheImagesPointsAsThoseOfFiles) {
  const std::string summary = CheckSummaryOf(u"C:\\two.svb");
  EXPECT_THAT(summary, testing::HasSubstr("Образ диска")) << summary;
  EXPECT_THAT(summary, testing::HasSubstr(kTwoPointsCounted));
  EXPECT_THAT(summary, testing::HasSubstr("Дата последнего инкрементного архивирования"));
  EXPECT_THAT(summary, testing::HasSubstr("second point"));
}

INSTANTIATE_TEST_SUITE_P(, TwoDescribedPointsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Full" : "Incremental";
                         });

// p.svb holds the second disk's partition alone.
class PartitionArchiveTest : public RestoreWizardTest {
 protected:
  PartitionArchiveTest() : RestoreWizardTest({}, &BackUpThePartition) {}

  static void BackUpThePartition(const support::Path& archives) {
    BackUpWith(archives, "<archive><file>C:\\p.svb</file></archive><source letter='D'/>");
  }
};

TEST_F(PartitionArchiveTest, ADiskThatTheArchiveDoesNotHoldWholeCannotBeTicked) {
  ToSourcePage(u"C:\\p.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto disk = DiskItem(*sources, 0);
  ASSERT_TRUE(disk);
  CvDaPartitionList* table = Table();
  ASSERT_NE(table, nullptr);
  auto* group = dynamic_cast<CvIconGroup*>(table->findGroupByItem(disk.get()));
  ASSERT_NE(group, nullptr);
  const UiRectangle box = group->checkRect();
  ui_->Click(*table, group->toWindow({box.x + box.w / 2, box.y + box.h / 2}));
  Settle();
  Shot("partition_archive");
  EXPECT_FALSE(Ticked(*sources, *disk));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_EQ(ShownTextWith("нельзя выбрать"),
            "Диск 2 нельзя выбрать целиком: архив содержит не весь диск, а только отдельные его "
            "разделы. Отметьте разделы, которые нужно восстановить.");
  ClickRowBox(*PartitionOf(*sources, *disk));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPartitionTargetPage);
}

// The third disk is read-only: the disk page greys it and says why under the list, in view, and
// names no disk that can be chosen.
class ReadOnlyTargetTest : public RestoreWizardTest {
 protected:
  ReadOnlyTargetTest()
      : RestoreWizardTest({}, {}, {}, {}, {}, support::TestMachine::Access::kReadOnly) {}
};

TEST_F(ReadOnlyTargetTest, TheDiskPageSaysWhyTheGreyedDiskCannotBeChosen) {
  ToSourcePage(u"C:\\a.svb");
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  ClickDiskRow(2);
  Settle();
  Shot("read_only_target");
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_EQ(ShownTextWith("недоступен"),
            "Диск 3 недоступен: он доступен только для чтения, и записать на него ничего нельзя.");
  // A disk that can be chosen still can, and Next takes it.
  ClickDiskRow(1);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

// A partition's place page says the same of each place that it greys: here the free space of the
// read-only disk.
TEST_F(ReadOnlyTargetTest, ThePlacePageSaysWhyEachGreyedPlaceCannotBeChosen) {
  ToPartitionTarget();
  Settle();
  Shot("read_only_place");
  // The boot records, greyed too, are never a place, as the page's text says above.
  EXPECT_EQ(ShownTextWith("нельзя выбрать"),
            "Место «Незанято» на диске 3 нельзя выбрать: диск доступен только для чтения, и "
            "записать на него ничего нельзя.");
}

// A read-only third disk of four partitions: a reason for each place, more lines than the room
// under the table holds. They scroll there, and the table keeps its rows in view.
class ReadOnlyPartitionedTargetTest : public RestoreWizardTest {
 protected:
  ReadOnlyPartitionedTargetTest()
      : RestoreWizardTest(FourPartitions(), {}, {}, {}, {},
                          support::TestMachine::Access::kReadOnly) {}
  static std::vector<support::PartitionContent> FourPartitions() {
    std::vector<support::PartitionContent> partitions;
    for (uint64_t index = 0; index < 4; ++index) {
      partitions.push_back(
          {{2048 + index * 9 * kMiB / 512, 9 * kMiB / 512, 0x06}, support::VolumeType::kFat16, {}});
    }
    return partitions;
  }
};

TEST_F(ReadOnlyPartitionedTargetTest, ThePlacePageScrollsAReasonForEachPlaceUnderItsTable) {
  ToPartitionTarget();
  Settle();
  Shot("read_only_places");
  UiComposite* frame = wizard_->currentPage()->getFrame();
  ASSERT_NE(frame, nullptr);
  CvTextView* reasons = nullptr;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(frame)) {
    if (UiString(view->textLayout().wholeText()).toUtf8().find("нельзя выбрать") !=
        std::string::npos) {
      reasons = view;
    }
  }
  ASSERT_NE(reasons, nullptr);
  const std::string text = UiString(reasons->textLayout().wholeText()).toUtf8();
  for (const char* place : {"«FAT16 (E:)»", "«FAT16 (H:)»", "«Незанято»"}) {
    EXPECT_THAT(text, testing::HasSubstr(std::string("Место ") + place + " на диске 3")) << text;
  }
  // Every line is there to scroll to, and the page shows the view whole, with its bar.
  EXPECT_THAT(ShownTextWith("нельзя выбрать"), testing::Not(testing::HasSubstr("out of view")));
  EXPECT_TRUE(reasons->verticalScrollbar()->shown());
  EXPECT_GT(reasons->getContentHeight(), reasons->getHeight());
  CvDaPartitionList* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_GT(table->getHeight(), reasons->getHeight());
}

// The archived disk holds an ext3 of 256-byte inodes, which is imaged sector by sector and so
// comes back in its own size only; the third disk is smaller than that partition.
class SectorCopyTest : public RestoreWizardTest {
 protected:
  SectorCopyTest()
      : RestoreWizardTest({}, &ShrinkTarget, {},
                          {{{2048, 24 * kMiB / 512, 0x83},
                            support::VolumeType::kExt3,
                            kSourceFiles,
                            {"-I", "256"}}}) {}

  static void ShrinkTarget(const support::Path& archives) {
    std::filesystem::resize_file(archives.parent_path() / "target.img", 16 * kMiB);
  }
};

TEST_F(SectorCopyTest, ThePlacePageSaysThatThePartitionCannotShrink) {
  ToPartitionTarget();
  Settle();
  Shot("sector_copy_place");
  EXPECT_EQ(ShownTextWith("нельзя выбрать"),
            "Место «Незанято» на диске 3 нельзя выбрать: оно меньше раздела, сохранённого "
            "посекторно (например, ext4 или ext3 с индексными дескрипторами по 256 байт). Такой "
            "раздел восстанавливается только в прежнем размере, его нельзя уменьшить.");
  // Its own place still takes it.
  CvDaRestoreBrowser* targets = wizard_->targetView();
  ChooseTarget(*FirstUnder(*targets, *DiskItem(*targets, 1), &CvDaBrowser::isPartition));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  CancelAndCompareDisks();
}

TEST_F(SectorCopyTest, TheDiskPageSaysThatThePartitionCannotShrink) {
  ToSourcePage(u"C:\\a.svb");
  // Every disk of a.svb is whole.
  EXPECT_THAT(ShownTextWith("нельзя выбрать"), testing::StartsWith("none of"));
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  ClickDiskRow(2);
  Settle();
  Shot("sector_copy_target");
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  EXPECT_EQ(ShownTextWith("недоступен"),
            "Диск 3 недоступен: на нем нет места для раздела, сохранённого посекторно (например, "
            "ext4 или ext3 с индексными дескрипторами по 256 байт). Такой раздел "
            "восстанавливается только в прежнем размере, его нельзя уменьшить.");
  CancelAndCompareDisks();
}

// The archive of the partition at sector 32 holds its disk's boot area, the sectors before it with
// the first stage of a loader and the stage behind it, and no other sector of the disk. The boot
// repair reads the loader's sectors as far as the track ends, which the archive rightly lacks
// from 32 on: the wizard asks nothing about them, and restores what the script restores.
class LoaderPartitionArchiveTest : public RestoreWizardTest {
 protected:
  static constexpr support::PartitionEntry kFirst{32, 16 * kMiB / 512, 0x06};
  // The program's start-up hands the boot repair to the engine; the wizards' fixture does not.
  LoaderPartitionArchiveTest()
      : RestoreWizardTest({}, &BackUpThePartition, {},
                          {{kFirst, support::VolumeType::kFat16, kSourceFiles}}) {
    da_api_set_boot_repair(bwl::CreateBootRestore);
  }
  ~LoaderPartitionArchiveTest() override { da_api_set_boot_repair({}); }

  static Bytes Loader() {
    Bytes loader(440);
    loader[0x40] = 0xFF;  // The next stage lies behind this sector.
    constexpr std::string_view kMark = "GRUB Geom";
    std::ranges::copy(kMark, loader.begin() + 0x17E);
    return loader;
  }
  static void BackUpThePartition(const support::Path& archives) {
    const support::Path source = archives.parent_path() / "source.img";
    support::WriteFileRange(source, 0, Loader());
    support::WriteFileRange(source, 512, support::RandomContent((kFirst.start - 1) * 512, 3));
    BackUpWith(archives, "<archive><file>C:\\p.svb</file></archive><source letter='D'/>");
  }
};

TEST_F(LoaderPartitionArchiveTest, ItsPartitionAndBootAreaGoBackAskingNothingAsTheScriptHasIt) {
  const support::Path by_script = scratch_ / "by_script.img";
  std::filesystem::copy_file(target_, by_script);
  const support::CommandResult plan =
      support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_, "--disk",
                           by_script, "plan-restore", "C:\\p.svb", "--from", "1:1", "--to", "2"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const support::Path script = scratch_ / "restore.xml";
  support::WriteFile(script, TextBytes(plan.out));
  const support::CommandResult run =
      support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_, "--disk",
                           by_script, "run", script});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("сектор"), std::string::npos) << run.err;

  // A question about a sector would come as a box.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ToSourcePage(u"C:\\p.svb");
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  ClickRowBox(*PartitionOf(*sources, *DiskItem(*sources, 0)));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  ASSERT_NO_FATAL_FAILURE(IntoTheFreeSpaceToTheNextItem());
  ASSERT_NO_FATAL_FAILURE(ToTheBootRecordsTarget());
  ClickDiskRow(2);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  ClickRadio("Нет, я не хочу больше ничего восстанавливать");
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kOptionsPage, 6));
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("loader_archive_summary");
  EXPECT_EQ(Hashes(), hashes_);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "loader_archive_run");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Данные восстановлены успешно"));

  // The volume with the files of the script's, under the loader of the source's boot area.
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 1u);
  const std::vector<support::PartitionEntry> scripted = support::ReadPartitionTable(by_script);
  ASSERT_EQ(scripted.size(), 1u);
  const support::FileTree restored =
      support::ExtractTree(CleanVolume(target_, partitions[0]), support::VolumeType::kFat16);
  EXPECT_TRUE(support::SameTree(restored, kSourceFiles));
  EXPECT_TRUE(support::SameTree(
      restored, support::ExtractTree(CleanVolume(by_script, scripted[0], "scripted.img"),
                                     support::VolumeType::kFat16)));
  const uint64_t boot_area = kFirst.start * 512;
  EXPECT_TRUE(support::ReadFileRange(target_, 512, boot_area - 512) ==
              support::ReadFileRange(source_, 512, boot_area - 512));
  EXPECT_TRUE(support::ReadFileRange(target_, 0, 440) == Loader());
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

// The target disk holds a 12 MiB volume whose bytes must stay, and free space behind it.
class PartitionRestoreTest : public RestoreWizardTest {
 protected:
  static constexpr support::PartitionEntry kKept{2048, 12 * kMiB / 512, 0x06};
  explicit PartitionRestoreTest(const std::function<void(const support::Path&)>& damage = {})
      : RestoreWizardTest({{kKept, support::VolumeType::kFat16, {{"keep.txt", Bytes(300, 0x33)}}}},
                          damage) {}
  std::string KeptHash() {
    const support::Path volume = scratch_ / "kept.img";
    support::ExtractPartition(target_, kKept, volume);
    return support::OutputOf({"sha256sum", volume}).substr(0, 64);
  }
};

TEST_F(PartitionRestoreTest, APartitionGoesIntoFreeSpaceBesideAVolumeThatStaysAsItWas) {
  const std::string kept = KeptHash();
  ToPartitionTarget();
  const auto free = TargetRegion(true);
  ASSERT_TRUE(free);
  ChooseTarget(*free);
  Shot("place");
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kTypePage);
  const std::vector<int> passed = NextToSummary();
  EXPECT_THAT(passed,
              testing::IsSupersetOf({CvRestoreSubwizard::kTypePage, CvRestoreSubwizard::kSizePage,
                                     CvRestoreSubwizard::kAnotherItemPage}));
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("partition_summary");
  EXPECT_EQ(Hashes(), hashes_);
  // What the item made is the planned partition, not the free space it goes into.
  CvDaRestoreBrowser* targets = wizard_->targetView();
  ASSERT_EQ(targets->stackSize(false), 1u);
  EXPECT_TRUE(CvDaBrowser::isPartition(*targets->lastChoice(false)));
  EXPECT_FALSE(targets->lastChoice(false)->isSame(*free));

  const std::string closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_EQ(KeptHash(), kept);
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 2u);
  const auto restored = std::ranges::find_if(
      partitions, [](const support::PartitionEntry& entry) { return entry.start != kKept.start; });
  ASSERT_NE(restored, partitions.end());
  EXPECT_GE(restored->start, kKept.start + kKept.size);
  const support::Path volume = CleanVolume(target_, *restored);
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
}

TEST_F(RestoreWizardTest, FilesOfAnImageGoToAnotherFolder) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\a.svb"));
  Press(Key::kEnter);
  // An image's files go to another place: no page asks where.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kFolderPage);
  BackupSourceFileList* folders = wizard_->folderView();
  EXPECT_EQ(folders->mode(), 6u);
  const std::unique_ptr<CvBrowserItem> drive = folders->findByName(folders->getRoot(), u"C:");
  ASSERT_TRUE(drive);
  const std::unique_ptr<CvBrowserItem> folder = folders->makeChild(*drive, u"back", false);
  ASSERT_TRUE(folder);
  folders->setCurrentItem(drive.get(), true);
  Settle();
  Shot("folder");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFilesPage}));
  Shot("files");
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOverwritePage);
  Shot("overwrite");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("files_summary");
  const std::string closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  const std::vector<std::string> after = Hashes();
  EXPECT_EQ(after[1], hashes_[1]);
  EXPECT_EQ(after[2], hashes_[2]);
  const support::Path volume =
      CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  // Each drive of the image has a folder of its own in the place chosen.
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(D)/docs/plan.txt"}),
            std::string(70000, 'Z'));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(D)/readme.txt"}),
            std::string(1200, 'A'));
}

// The archives' volume C: left in use, its clean-shutdown bit clear, with the chain of random.svb
// left to no entry: the files of an image restored into it keep that chain as C:\FSCK0000.REC, as
// the checker saves it; cut in two, as FSCK0000.REC and FSCK0001.REC.
class LeftInUseTargetTest : public RestoreWizardTest {
 protected:
  explicit LeftInUseTargetTest(bool in_two = false)
      : RestoreWizardTest({}, [in_two](const support::Path& archives) {
          LoseRandomAndLeaveInUse(archives, in_two);
        }) {}

  static void LoseRandomAndLeaveInUse(const support::Path& archives, bool in_two) {
    const support::PartitionEntry drive = support::ReadPartitionTable(archives).at(0);
    const support::FatLayout layout = support::ReadFatLayout(archives, drive.start);
    if (in_two) {
      const std::vector<uint32_t> chain = support::ClustersOf(archives, "RANDOM.SVB", drive.start);
      ASSERT_GE(chain.size(), 2u);
      const Bytes end = {0xFF, 0xFF, 0xFF, 0x0F};
      for (uint32_t copy = 0; copy < layout.tables; ++copy) {
        support::WriteFileRange(archives,
                                layout.Table(copy) * 512 + chain[chain.size() / 2 - 1] * 4, end);
      }
    }
    const uint64_t root = layout.Cluster(layout.root_cluster) * 512;
    const Bytes entries = support::ReadFileRange(archives, root, 512);
    const std::string_view name = "RANDOM  SVB";
    for (size_t at = 0; at < entries.size(); at += 32) {
      if (std::equal(name.begin(), name.end(), entries.begin() + at)) {
        support::WriteFileRange(archives, root + at, Bytes{0xE5});
      }
    }
    for (uint32_t copy = 0; copy < layout.tables; ++copy) {
      const uint64_t mark = layout.Table(copy) * 512 + 4 + 3;
      Bytes high = support::ReadFileRange(archives, mark, 1);
      high[0] &= ~0x08;
      support::WriteFileRange(archives, mark, high);
    }
  }
};

TEST_F(LeftInUseTargetTest, FilesRestoredIntoItKeepItsLostChain) {
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"C:"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "left_in_use_");
  // The closing box names the saved chain as the script's lines do, and the run is no success.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::StartsWith("Данные восстановлены, но целевой том хранил цепочки "
                                            "кластеров вне файлов"));
  EXPECT_THAT(boxes[0], testing::HasSubstr("\n  'C:\\FSCK0000.REC': 65536 байт"));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  const support::Path volume =
      CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  const support::Path saved = scratch_ / "FSCK0000.REC";
  ASSERT_EQ(support::RunCommand({"mcopy", "-n", "-i", volume, "::FSCK0000.REC", saved}).status, 0);
  EXPECT_EQ(support::ReadFile(saved), support::RandomContent(64 * 1024, 7));
}

class LeftInUseTargetInTwoTest : public LeftInUseTargetTest {
 protected:
  LeftInUseTargetInTwoTest() : LeftInUseTargetTest(/*in_two=*/true) {}
};

// The closing box names both saved chains in one line, by the first and the last.
TEST_F(LeftInUseTargetInTwoTest, FilesRestoredIntoItNameItsLostChainsInOneLine) {
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"C:"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "left_in_use_two_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("\n  с 'C:\\FSCK0000.REC' по 'C:\\FSCK0001.REC', "
                                           "файлов: 2, байт: 65536"));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  const support::Path volume =
      CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  Bytes saved;
  for (const char* name : {"::FSCK0000.REC", "::FSCK0001.REC"}) {
    const support::Path file = scratch_ / "rec";
    ASSERT_EQ(support::RunCommand({"mcopy", "-n", "-i", volume, name, file}).status, 0) << name;
    const Bytes part = support::ReadFile(file);
    saved.insert(saved.end(), part.begin(), part.end());
  }
  EXPECT_EQ(saved, support::RandomContent(64 * 1024, 7));
}

// A disk that fails the writes of a file restore is asked about once, by the disk's question: once
// that is cancelled, no question about the file offers to skip it and write on, and the run fails.
TEST_F(RestoreWizardTest, AFileRestoreOntoAFailingDiskAsksOnceAndFails) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"C:"));
  const support::PartitionEntry drive = support::ReadPartitionTable(archives_).at(0);
  archives_device_->FailSectors(platform::memory::Transfers::kWrites, drive.start, drive.size);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "files_write_error_");
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка при записи сектора"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// The image is of an ext2 volume whose names "con.txt", "aux.txt" and "prn.txt" FAT cannot take:
// Windows gives them to its devices.
// A restore of its files onto D: asks about the first in a restore's words, with no Retry, which
// could not change the name; Skip all there leaves the other two out unasked, and the rest is
// restored. The closing box says that not all came back, and names each that did not, as the
// script's lines do.
// A restore of the files of an ext2 volume that holds `files` onto an empty FAT16 D:.
class RestoreOfExt2NamesOntoFat : public RestoreWizardTest {
 protected:
  explicit RestoreOfExt2NamesOntoFat(support::FileTree files)
      : RestoreWizardTest(
            {{{2048, 16 * kMiB / 512, 0x06}, support::VolumeType::kFat16, {}}}, {}, {},
            {{{2048, 16 * kMiB / 512, 0x83}, support::VolumeType::kExt2, std::move(files)}}) {}
};

class RestoreOfARefusedName : public RestoreOfExt2NamesOntoFat {
 protected:
  RestoreOfARefusedName()
      : RestoreOfExt2NamesOntoFat({{"kept.txt", Bytes(100, 'k')},
                                   {"con.txt", Bytes(50, 'w')},
                                   {"aux.txt", Bytes(40, 'a')},
                                   {"prn.txt", Bytes(30, 'c')}}) {}
};

TEST_F(RestoreOfARefusedName, SkipAllLeavesOutEveryRefusedNameAndTheCloseNamesThem) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"D:"));
  int questions = 0;
  std::vector<uint32_t> buttons;
  std::vector<std::string> titles;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip all, one Tab away from Skip.
      Answering(".txt'.\n\n", 1, Key::kEscape, questions), "refused_name_", &buttons, &titles);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  EXPECT_EQ(titles[0], "Ошибка при восстановлении");
  EXPECT_EQ(buttons[0],
            MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Данные восстановлены, но не все выбранные файлы и папки "
                                  "удалось восстановить.\n\nПропущено файлов и папок: 3.\n"));
  for (const char* name : {"con.txt", "aux.txt", "prn.txt"}) {
    EXPECT_THAT(boxes.back(), testing::HasSubstr(std::string(name) + "'. ")) << boxes.back();
  }
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  const support::Path volume =
      CleanVolume(target_, support::ReadPartitionTable(target_).at(0), "d.img");
  EXPECT_THAT(support::OutputOf({"mdir", "-/", "-i", volume, "::/"}),
              testing::HasSubstr("kept.txt"));
}

// The image is of an ext2 volume whose names hold characters that FAT refuses: a question mark, a
// tab, and a form feed such as a folder block with random bytes leaves. A restore of its files
// onto D: asks nothing: each comes back with an underscore in place of each such character, the
// notice at the end names it with the name it has now, and the closing box says that the files
// came back under other names and names each, as the script's lines do.
class RestoreOfNamesWithStandIns : public RestoreOfExt2NamesOntoFat {
 protected:
  RestoreOfNamesWithStandIns()
      : RestoreOfExt2NamesOntoFat({{"kept.txt", Bytes(100, 'k')},
                                   {"wh?at.txt", Bytes(50, 'w')},
                                   {"a\tb.txt", Bytes(40, 'a')},
                                   {"feed\x0c.txt", Bytes(30, 'f')}}) {}
};

TEST_F(RestoreOfNamesWithStandIns, TheCloseNamesEachFileUnderItsNewName) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"D:"));
  std::vector<std::string> titles;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEnter, "stand_ins_", nullptr, &titles);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  const std::string lines[] = {"'D:\\Drive(D)\\wh?at.txt' — как 'wh_at.txt'",
                               "'D:\\Drive(D)\\\"a^Ib.txt\"' — как 'a_b.txt'",
                               "'D:\\Drive(D)\\\"feed^L.txt\"' — как 'feed_.txt'"};
  EXPECT_THAT(boxes[0], testing::HasSubstr("Целевой том не допускает в именах некоторые знаки"));
  EXPECT_THAT(boxes.back(),
              testing::StartsWith("Данные восстановлены, но некоторые файлы и папки получили "
                                  "другие имена, так как целевой том не допускает знаков их имен, "
                                  "как названо ниже.\n\nЦелевой том не допускает в именах"));
  for (const std::string& line : lines) {
    EXPECT_THAT(boxes[0], testing::HasSubstr(line));
    EXPECT_THAT(boxes.back(), testing::HasSubstr(line));
  }
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  const support::Path volume =
      CleanVolume(target_, support::ReadPartitionTable(target_).at(0), "d.img");
  const std::string listed = support::OutputOf({"mdir", "-/", "-b", "-i", volume, "::/"});
  for (const char* name : {"kept.txt", "wh_at.txt", "a_b.txt", "feed_.txt"}) {
    EXPECT_THAT(listed, testing::HasSubstr(std::string("/Drive(D)/") + name + "\n")) << listed;
  }
}

// The third disk holds E:, a volume that takes no change: its disk is protected against writing,
// or the volume's state forbids changes. A restore of an image's files onto it asks once, in the
// volume's or the disk's own words, and fails: no question offers to skip what was refused, and
// none about a failing sector comes.
struct UnwritableTarget {
  const char* name;
  support::PartitionContent volume;
  support::TestMachine::Access access;
  const char* reason;
};
void PrintTo(const UnwritableTarget& target, std::ostream* out) { *out << target.name; }

class UnwritableTargetTest : public RestoreWizardTest,
                             public testing::WithParamInterface<UnwritableTarget> {
 protected:
  UnwritableTargetTest()
      : RestoreWizardTest({GetParam().volume}, {}, {}, {}, {}, GetParam().access) {}
};

TEST_P(UnwritableTargetTest, AFileRestoreOntoItSaysWhyOnceAndFails) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ImageFilesIntoTheDrive(u"E:"));
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Key::kEscape, std::string("unwritable_") + GetParam().name + "_", &buttons);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Не удалось восстановить файл или папку"));
  EXPECT_THAT(boxes[0], testing::HasSubstr(GetParam().reason));
  // A volume's refusal says why alone, without the read-only error that the write met.
  if (GetParam().access == support::TestMachine::Access::kReadWrite) {
    EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("Файл только для чтения.")));
  }
  EXPECT_EQ(buttons[0] & (MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll), 0u);
  // Neither a failing disk's question nor its failure.
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("Ошибка при записи сектора")));
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("Сбой чтения или записи")));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Операция завершена с ошибками."));
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("успешно")));
  }
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(Hashes(), hashes_);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, UnwritableTargetTest,
    testing::Values(UnwritableTarget{"protected",
                                     {{2048, 16 * kMiB / 512, 0x06},
                                      support::VolumeType::kFat16,
                                      {{"old.txt", Bytes(100, 0x4F)}}},
                                     support::TestMachine::Access::kReadOnly,
                                     "Диск защищен от записи."},
                    UnwritableTarget{"hibernated",
                                     {{2048, 20 * kMiB / 512, 0x07},
                                      support::VolumeType::kNtfs,
                                      {{"hiberfil.sys", Bytes{'H', 'I', 'B', 'R'}}}},
                                     support::TestMachine::Access::kReadWrite,
                                     "Windows на томе NTFS находится в режиме гибернации"}),
    [](const testing::TestParamInfo<UnwritableTarget>& info) { return info.param.name; });

// Files chosen first, then Back to the kind of restore and a disk in their place: the run restores
// the disk and writes no file.
TEST_F(RestoreWizardTest, ADiskChosenAfterBackFromTheFilePagesRestoresNoFiles) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\a.svb"));
  Press(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ToImageFilesOfTheDrive(u"C:"));
  ASSERT_TRUE(EnterThrough(
      {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  for (int page = 0; page < 8 && wizard_->getCurrent() != CvRestoreSubwizard::kRestoreTypePage;
       ++page) {
    Back();
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  PickRadio(Key::kUp);
  RestoreTheDiskOntoTheBlankOne(hashes_, "Данные восстановлены успешно");
  EXPECT_EQ(Hashes()[0], hashes_[0]);
}

// The files of another point are another tree too: the first point's tree, whose folders went
// with its point, leaves nothing behind.
TEST_F(RestoreWizardTest, AnotherPointsFileTreeKeepsNothingOfTheFirstOnesTicks) {
  CvPitsList* shown = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToPointsPage(u"C:\\b.svb", 2, &shown));
  const Uuid older = shown->diskPits().front().id;
  const Uuid newer = shown->diskPits().back().id;
  const auto files_of = [this](const Uuid& point) {
    // The page of points is built anew at each visit.
    auto* points = FindIn<CvPitsList>(wizard_.get());
    ASSERT_NE(points, nullptr);
    points->setChosenPoint(point);
    Settle();
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
    if (wizard_->restoreTypeChoice != 1) PickRadio(Key::kDown);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
    ToImageFilesOfTheDrive(u"C:");
  };
  ASSERT_NO_FATAL_FAILURE(files_of(older));
  ASSERT_NO_FATAL_FAILURE(LeaveDocsOut());
  for (int press = 0; press < 4 && wizard_->getCurrent() != CvRestoreSubwizard::kPointPage;
       ++press) {
    Back();
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  ASSERT_NO_FATAL_FAILURE(files_of(newer));
  ExpectFreshFileTree();
  ASSERT_TRUE(EnterThrough(
      {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  EXPECT_THAT(EnterWithBox(), testing::HasSubstr("Данные восстановлены успешно"));
  const support::Path volume =
      CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(D)/docs/plan.txt"}),
            std::string(70000, 'Z'));
  EXPECT_EQ(Hashes()[2], hashes_[2]);
}

// The archives' drive already holds, where the image's files go, a readme of its own.
class ImageFilesOverOldOnesTest : public RestoreWizardTest {
 protected:
  ImageFilesOverOldOnesTest() : RestoreWizardTest({}, &PutAnOldReadme) {}

  static void PutAnOldReadme(const support::Path& disk) {
    const support::PartitionEntry partition = support::ReadPartitionTable(disk).at(0);
    const support::ScratchDir scratch;
    const support::Path volume = scratch / "c.img";
    const support::Path readme = scratch / "readme.txt";
    support::ExtractPartition(disk, partition, volume);
    support::WriteFile(readme, Bytes(10, 0x52));
    support::OutputOf({"mmd", "-i", volume, "::Drive(D)"});
    support::OutputOf({"mcopy", "-i", volume, readme, "::Drive(D)/readme.txt"});
    support::ReplacePartition(disk, partition, volume);
  }
};

TEST_F(ImageFilesOverOldOnesTest, FilesNeverOverwrittenLeaveTheOldOnesAndRestoreTheRest) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\a.svb"));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
  ASSERT_NO_FATAL_FAILURE(ToImageFilesOfTheDrive(u"C:"));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage}));
  PickRadio(Key::kDown);
  for (int radio = 0; radio < 3 && wizard_->overwriteMode != 2; ++radio) {
    Press(Key::kSpace);
    if (wizard_->overwriteMode != 2) Press(Key::kDown);
  }
  ASSERT_EQ(wizard_->overwriteMode, 2);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("image_files_summary");
  // A value too long for its line goes on under its own first word, not under the labels.
  CvTextView* point = nullptr;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
    if (view->textLayout().text().find(u"Описание:") != std::u16string::npos) point = view;
  }
  ASSERT_NE(point, nullptr);
  const std::u16string& text = point->textLayout().text();
  const size_t value = text.find(u"Этот архив");
  const size_t wrapped = text.find(u"описания.");
  ASSERT_NE(wrapped, std::u16string::npos);
  // A position inside each word, which no run before it ends at.
  int value_x = 0, value_y = 0, wrapped_x = 0, wrapped_y = 0;
  point->textLayout().positionToPoint(static_cast<int>(value) + 1, value_x, value_y, 0);
  point->textLayout().positionToPoint(static_cast<int>(wrapped) + 1, wrapped_x, wrapped_y, 0);
  ASSERT_GT(wrapped_y, value_y) << "the description fits its line";
  EXPECT_EQ(wrapped_x, value_x);
  // The restore's own summary names the archive once: its stage takes no heading that names it
  // again.
  const std::string summary = AllTextIn(wizard_.get());
  const size_t from = summary.find("Из файла:");
  ASSERT_NE(from, std::string::npos) << summary;
  EXPECT_EQ(summary.find("Из файла:", from + 1), std::string::npos) << summary;
  // The point that goes back stands under a heading that says what the restore is, as Russian
  // writes it.
  const size_t heading = summary.find("Восстановление файлов и папок из архива");
  ASSERT_NE(heading, std::string::npos) << summary;
  EXPECT_LT(heading, summary.find("Точка восстановления:")) << summary;
  EXPECT_THAT(summary, testing::HasSubstr("Восстановление файлов\n"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("Файлов")));
  const std::string closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  const support::Path volume =
      CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(D)/readme.txt"}),
            std::string(10, 'R'));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(D)/docs/plan.txt"}),
            std::string(70000, 'Z'));
  const std::vector<std::string> after = Hashes();
  EXPECT_EQ(after[1], hashes_[1]);
  EXPECT_EQ(after[2], hashes_[2]);
}

// The archives' drive also holds g.svb, the image of a whole GPT disk whose first partition holds
// the sample files beside a Microsoft reserved one, and x.svb, that of an ext2 disk whose f2.bin
// leads past the end of its volume.
class OtherDisksImagesTest : public RestoreWizardTest {
 protected:
  explicit OtherDisksImagesTest(
      const std::function<void(const support::Path&)>& backups = &BackUpTheOtherDisks)
      : RestoreWizardTest({}, backups) {}

  static constexpr support::PartitionEntry kData = {2048, 16 * kMiB / 512, 0};

  static void BackUpTheOtherDisks(const support::Path& archives) {
    const support::Path folder = archives.parent_path();
    const support::Path gpt = folder / "gpt.img";
    support::MakeSparseFile(gpt, 40 * kMiB);
    EXPECT_TRUE(support::CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n",
                                          "2:0:+16M", "-t", "2:0c01", gpt}));
    support::MakeVolume(folder / "fat.img", support::VolumeType::kFat16, kData.size * 512,
                        kSourceFiles);
    support::CopyFileRange(folder / "fat.img", 0, gpt, kData.start * 512, kData.size * 512);

    constexpr support::PartitionEntry kExt = {2048, 16 * kMiB / 512, 0x83};
    const support::Path ext = folder / "ext.img";
    support::MakeDisk(ext, 20 * kMiB, 0x5EED2004,
                      {{kExt, support::VolumeType::kExt2, DamagedTree()}});
    support::EditExtPartition(ext, kExt, "sif /f2.bin block[0] 9999999\n");

    for (const auto& [disk, archive] : {std::pair(gpt, "g.svb"), std::pair(ext, "x.svb")}) {
      const support::Path script = folder / "other.xml";
      support::WriteFile(script, TextBytes(std::string("<backup><archive><file>C:\\") + archive +
                                           "</file></archive><source disk='2'/></backup>"));
      const support::CommandResult made =
          support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                               disk, "run", script});
      // The damaged ext2 volume is saved sector by sector, named as damaged.
      EXPECT_EQ(made.status, disk == ext ? 1 : 0) << made.err;
    }
  }
  static support::FileTree DamagedTree() {
    return {{"f1.txt", Bytes(3000, 0x31)},
            {"f2.bin", Bytes(9000, 0x32)},
            {"docs/f3.txt", Bytes(5000, 0x33)}};
  }
  // From the welcome page: all files of the archive into C:, on to the summary. `shot` names the
  // screenshot of the page of the archive's files.
  void AllFilesIntoTheArchivesDrive(std::u16string_view archive, const std::string& shot) {
    Start();
    ASSERT_NO_FATAL_FAILURE(ToFilesRestore(archive));
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
    ASSERT_NO_FATAL_FAILURE(ToImageFilesOfTheDrive(u"C:"));
    Shot(shot);
    ASSERT_TRUE(EnterThrough(
        {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  }
  support::Path ArchivesVolume() {
    return CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c.img");
  }
};

// The image keeps no letter of the GPT's partition: it comes as the first free one, C.
TEST_F(OtherDisksImagesTest, TheFilesOfAGptDisksImageComeBack) {
  ASSERT_NO_FATAL_FAILURE(AllFilesIntoTheArchivesDrive(u"C:\\g.svb", "gpt_image_files"));
  Shot("gpt_image_files_summary");
  EXPECT_THAT(EnterWithBox("gpt_image_files_closing"),
              testing::HasSubstr("Данные восстановлены успешно"));
  const support::Path volume = ArchivesVolume();
  for (const auto& [name, bytes] : kSourceFiles) {
    EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::Drive(C)/" + name}),
              std::string(bytes.begin(), bytes.end()))
        << name;
  }
}

// The file of the image's volume whose map names a block past the volume is asked about once, by
// the zeros that it keeps there, with Skip beside Skip all and Cancel and no Retry, which would
// read the same map again; the closing box names it as kept so, not as skipped, and it comes back
// with those zeros and the rest of its bytes.
TEST_F(OtherDisksImagesTest, ADamagedFileOfTheImagesVolumeCanBeSkipped) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(AllFilesIntoTheArchivesDrive(u"C:\\x.svb", "damaged_image_files"));
  int asked = 0;
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      Answering("f2.bin]'.\n\n", 0, Key::kEnter, asked), "damaged_image_entry_", &buttons);
  ASSERT_EQ(asked, 1) << testing::PrintToString(boxes);
  ASSERT_EQ(boxes.size(), 2u);
  const std::string named =
      "Файл восстановлен с нулями вместо данных, которые не удалось прочитать: "
      "'C:\\Drive(D)\\[нули в f2.bin]'.";
  // The question reads the catalogue's words and the error's line with its code, nothing that
  // names the question or the error's place in the traces.
  EXPECT_EQ(boxes[0], named +
                          "\n\nКарта блоков файла f2.bin называет блоки, в которых данных файла "
                          "быть не может (за концом тома, среди его служебных блоков или в "
                          "испорченной таблице указателей): байты 0–1023 сохранены нулями, "
                          "остальные байты файла сохранены такими, как прочитаны. (0x4000D)\n");
  // The closing box lists it, under its own heading, in the words of zeros kept.
  EXPECT_THAT(boxes[1],
              testing::StartsWith(kKeptWithZeros + "\n\n" + kOneWithZerosHeading + "\n" + named));
  EXPECT_THAT(boxes[1], testing::Not(testing::HasSubstr("Пропущено")));
  EXPECT_EQ(buttons[0],
            MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);
  const support::Path volume = ArchivesVolume();
  for (const auto& [name, bytes] : DamagedTree()) {
    const support::CommandResult file =
        support::RunCommand({"mtype", "-i", volume, "::Drive(D)/" + name});
    Bytes kept = bytes;
    if (name == "f2.bin") std::fill_n(kept.begin(), 1024, 0);
    EXPECT_EQ(file.out, std::string(kept.begin(), kept.end())) << name;
  }
}

// A damaged volume of one partition, imaged into C:\x.svb by the script program, and the first line
// that the closing box of a restore out of the image opens with: in words that fit the way the
// restore kept the damage, or in words that fit them all where it kept it in several.
struct KeptOutOfImage {
  // What is restored out of the image: its files, or the whole disk onto the blank one.
  enum class Road { kImageFiles, kWholeDisk };
  const char* name;
  // Damages the partition at `entry` of `disk`; gives what the backup's environment adds, if any.
  std::string (*damage)(const support::Path& disk, const support::PartitionEntry& entry);
  std::string first;                  // The closing box's first line.
  std::vector<std::string> headings;  // Of the paragraphs below it.
  Road road = Road::kImageFiles;
  support::VolumeType volume = support::VolumeType::kExt2;
};

void PrintTo(const KeptOutOfImage& row, std::ostream* out) { *out << row.name; }

// Files of 3000 bytes, each of its own byte; d holds two.
support::FileTree KeptVolumeFiles() {
  return {{"a.bin", Bytes(3000, 0x61)},
          {"b.bin", Bytes(3000, 0x62)},
          {"f.bin", Bytes(3000, 0x66)},
          {"d/x.txt", Bytes(3000, 0x78)},
          {"d/y.txt", Bytes(3000, 0x79)}};
}

std::string EditExt(const support::Path& disk, const support::PartitionEntry& entry,
                    const std::string& commands) {
  support::EditExtPartition(disk, entry, commands);
  return {};
}

// The block of the volume that holds the first bytes of `file`.
std::string FirstBlockOf(const support::Path& disk, const support::PartitionEntry& entry,
                         const std::string& file) {
  const support::ScratchDir scratch;
  support::ExtractPartition(disk, entry, scratch / "volume");
  std::string block =
      support::OutputOf({"debugfs", "-R", "bmap " + file + " 0", scratch / "volume"});
  while (!block.empty() && !std::isdigit(static_cast<unsigned char>(block.back())))
    block.pop_back();
  EXPECT_FALSE(block.empty());
  return block;
}

// Files of the volume that the restore keeps in each way: b.bin's first block is a.bin's (as
// read); f.bin's first block lies past the volume (with zeros); f.bin's chain ends short (cut);
// d's size is 0 (whole, by its blocks).
std::string SharedBlock(const support::Path& disk, const support::PartitionEntry& entry) {
  return EditExt(disk, entry, "sif /b.bin block[0] " + FirstBlockOf(disk, entry, "/a.bin") + "\n");
}
std::string BlockPastTheVolume(const support::Path& disk, const support::PartitionEntry& entry) {
  return EditExt(disk, entry, "sif /f.bin block[0] 9999999\n");
}
// Of FAT16: the chain of f.bin ends at its first cluster of two, in both copies of the table; its
// second, still taken, is a chain that nothing reaches, which the files out of the image keep too.
std::string ChainEndsShort(const support::Path& disk, const support::PartitionEntry& entry) {
  const support::ScratchDir scratch;
  const support::Path volume = scratch / "volume";
  support::ExtractPartition(disk, entry, volume);
  const std::vector<uint32_t> clusters = support::ClustersOf(volume, "f.bin");
  EXPECT_EQ(clusters.size(), 2u);
  const uint32_t cluster = clusters.at(0);
  const support::FatLayout layout = support::ReadFatLayout(volume);
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    support::WriteFileRange(volume, layout.Table(copy) * 512 + cluster * 2, Bytes{0xFF, 0xFF});
  }
  support::ReplacePartition(disk, entry, volume);
  return {};
}
std::string FolderOfSizeZero(const support::Path& disk, const support::PartitionEntry& entry) {
  return EditExt(disk, entry, "sif /d size 0\n");
}
std::string SizeZeroAndPastTheVolume(const support::Path& disk,
                                     const support::PartitionEntry& entry) {
  return EditExt(disk, entry, "sif /d size 0\nsif /f.bin block[0] 9999999\n");
}
// The primary superblock is zeros: the volume is read through its copy.
std::string SuperblockLost(const support::Path& disk, const support::PartitionEntry& entry) {
  support::WriteFileRange(disk, entry.start * 512 + 1024, Bytes(1024));
  return {};
}
// The sector of f.bin fails as the backup reads it, which writes zeros in its place.
std::string FailingAsBackedUp(const support::Path& disk, const support::PartitionEntry& entry) {
  const uint64_t block = std::stoull(FirstBlockOf(disk, entry, "/f.bin"));
  const support::Path list = disk.parent_path() / "failing.txt";
  support::WriteFile(
      list, TextBytes(disk.string() + " " + std::to_string(entry.start + block * 2) + " 1\n"));
  return "STELVARIN_FAILING_SECTORS=" + list.string();
}
std::string SizeZeroAndFailing(const support::Path& disk, const support::PartitionEntry& entry) {
  FolderOfSizeZero(disk, entry);
  return FailingAsBackedUp(disk, entry);
}

const KeptOutOfImage kKeptOutOfImage[] = {
    {"SharedBlocks",
     &SharedBlock,
     kKeptAsRead,
     {"Сохранены такими, как прочитаны (их байты могут быть чужими): 2."}},
    {"BlockPastTheVolume", &BlockPastTheVolume, kKeptWithZeros, {kOneWithZerosHeading}},
    {"ChainEndsShort",
     &ChainEndsShort,
     kKeptInWays,
     {"Сохранены до места повреждения: 1.",
      "Томов, на которых по служебным записям найдены потерянные файлы и папки: 1."},
     KeptOutOfImage::Road::kImageFiles,
     support::VolumeType::kFat16},
    {"FolderOfSizeZero", &FolderOfSizeZero, kKeptWhole, {kOneWholeHeading}},
    {"SizeZeroAndPastTheVolume",
     &SizeZeroAndPastTheVolume,
     kKeptInWays,
     {kOneWithZerosHeading, kOneWholeHeading}},
    {"ZerosOfTheArchive", &FailingAsBackedUp, kKeptZerosOfTheArchive, {kZeroedFilesHeading}},
    {"ZerosOfTheArchiveAndSizeZero",
     &SizeZeroAndFailing,
     kKeptInWays,
     {kZeroedFilesHeading, kOneWholeHeading}},
    {"SuperblockLost",
     &SuperblockLost,
     kKeptAsRead,
     {"Потерянные записи томов прочитаны по их копиям: 1."}},
    {"ZerosOfTheWholeDisk",
     &FailingAsBackedUp,
     kKeptZerosOfTheArchive,
     {kZeroedFilesHeading},
     KeptOutOfImage::Road::kWholeDisk},
};

class KeptOutOfImageTest : public OtherDisksImagesTest,
                           public testing::WithParamInterface<KeptOutOfImage> {
 protected:
  KeptOutOfImageTest() : OtherDisksImagesTest(&BackUpTheDamagedDisk) {}

  static void BackUpTheDamagedDisk(const support::Path& archives) {
    const KeptOutOfImage& row = GetParam();
    const support::Path folder = archives.parent_path();
    const support::Path disk = folder / "damaged.img";
    const support::PartitionEntry entry = {
        2048, 16 * kMiB / 512, uint8_t(row.volume == support::VolumeType::kExt2 ? 0x83 : 0x06)};
    support::MakeDisk(disk, 20 * kMiB, 0x5EED2005,
                      {{entry, row.volume, KeptVolumeFiles(),
                        row.volume == support::VolumeType::kFat16 ? support::Command{"-s", "4"}
                                                                  : support::Command{}}});
    const std::string environment = row.damage(disk, entry);
    const support::Path script = folder / "damaged.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\x.svb</file></archive>"
                                         "<source disk='2'/></backup>"));
    std::vector<std::string> command = {PROGRAM_FOLDER "/stelvarin-script",
                                        "--disk",
                                        archives.string(),
                                        "--disk-ro",
                                        disk.string(),
                                        "run",
                                        script.string()};
    if (!environment.empty()) command.insert(command.begin(), {"env", environment});
    // The image is made, naming the damage where its reading of the volume finds it.
    const support::CommandResult made = support::RunCommand(command);
    EXPECT_LE(made.status, 1) << made.err;
  }
};

// Each question about the damage is answered with its default button: the closing box opens with
// the row's line, then the paragraphs of what was kept, each under its heading, and nothing is
// counted as left out.
TEST_P(KeptOutOfImageTest, TheClosingBoxOpensWithTheLineOfTheWaysKept) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  switch (GetParam().road) {
    case KeptOutOfImage::Road::kImageFiles:
      ASSERT_NO_FATAL_FAILURE(AllFilesIntoTheArchivesDrive(u"C:\\x.svb", "kept_image_files"));
      break;
    case KeptOutOfImage::Road::kWholeDisk:
      ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird(u"C:\\x.svb"));
      break;
  }
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEnter, std::string("kept_") + GetParam().name + "_");
  ASSERT_FALSE(boxes.empty());
  const std::string& closing = boxes.back();
  EXPECT_THAT(closing, testing::StartsWith(GetParam().first + "\n\n")) << closing;
  for (const std::string& heading : GetParam().headings) {
    EXPECT_THAT(closing, testing::HasSubstr("\n\n" + heading + "\n")) << closing;
  }
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Пропущено")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(, KeptOutOfImageTest, testing::ValuesIn(kKeptOutOfImage),
                         [](const auto& info) { return std::string(info.param.name); });

// What the user gets wrong is refused on its page with its message, and nothing is written.
TEST_F(RestoreWizardTest, AFileThatIsNoArchiveIsRefusedOnTheArchivePage) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\random.svb");
  const std::string message = EnterWithBox();
  EXPECT_THAT(message, testing::HasSubstr("либо не является архивом"));
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_EQ(Hashes(), hashes_);
}

TEST_F(RestoreWizardTest, AWrongPasswordKeepsThePasswordPage) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\locked.svb");
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage}));
  ui_->Press({Key::kLeftControl, Key::kA});
  ui_->Type(u"пароль-2");
  Settle();
  const std::string message = EnterWithBox();
  EXPECT_NE(message, "no box");
  EXPECT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  ui_->Press({Key::kLeftControl, Key::kA});
  ui_->Type(u"пароль-1");
  Settle();
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_EQ(Hashes(), hashes_);
}

TEST_F(RestoreWizardTest, TheDiskThatHoldsTheArchiveIsNoTarget) {
  ToSourcePage(u"C:\\a.svb");
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  ClickDiskRow(0);
  ExpectTargetRefused("на том же диске", CvRestoreSubwizard::kDiskTargetPage);
}

TEST_F(PartitionRestoreTest, ThePartitionThatHoldsTheArchiveIsNoTarget) {
  ToPartitionTarget();
  CvDaRestoreBrowser* targets = wizard_->targetView();
  const auto disk = DiskItem(*targets, 0);
  std::unique_ptr<CvBrowserItem> archive_partition;
  for (auto walk = targets->createIterator(disk.get()); walk && walk->isValid(); walk->next()) {
    if (CvDaBrowser::isPartition(*walk->current())) archive_partition = walk->current()->clone();
  }
  ASSERT_TRUE(archive_partition);
  ChooseTarget(*archive_partition);
  ExpectTargetRefused("в том же разделе", CvRestoreSubwizard::kPartitionTargetPage);
}

TEST_F(RestoreWizardTest, AnArchiveOfTwoPointsAsksForOneAndOffersTheNewest) {
  CvPitsList* list = nullptr;
  Uuid chosen;
  ASSERT_NO_FATAL_FAILURE(ToPointsPage(u"C:\\b.svb", 2, &list, &chosen));
  Shot("points");
  EXPECT_THAT(TextIn(list), testing::HasSubstr("Инкрементный"));
  // Without a point Next waits; a point chosen again lets it go on.
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  list->list()->browser().clearSet(CvBrowser::MARK_SELECTED, true);
  Settle();
  EXPECT_TRUE(wizard_->pointInTime().IsNil());
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  list->setChosenPoint(chosen);
  Settle();
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  EXPECT_EQ(wizard_->pointInTime(), chosen);
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), chosen);
  // Back and Next again: the point is pushed once more and the page goes on.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_EQ(Hashes(), hashes_);
}

// b.svb gets a third point, made after plan.txt of the second disk was changed.
class ChangedPointsTest : public RestoreWizardTest,
                          public testing::WithParamInterface<std::pair<bool, char>> {
 protected:
  ChangedPointsTest() : RestoreWizardTest({}, &ChangeAndBackUp) {}
  static void ChangeAndBackUp(const support::Path& archives) {
    ChangeSourceFiles(archives);
    BackUpWith(archives,
               "<archive><file>C:\\b.svb</file></archive><source disk='2'/>"
               "<options incremental='true'/>");
  }
};

// The point chosen on its page is the one restored, also when another was chosen before Back: the
// first holds plan.txt as it was, the last as it was changed.
TEST_P(ChangedPointsTest, ThePointChosenIsTheOneRestored) {
  const auto [oldest, letter] = GetParam();
  CvPitsList* list = nullptr;
  ASSERT_NO_FATAL_FAILURE(ToPointsPage(u"C:\\b.svb", 3, &list));
  const Uuid first = list->diskPits().front().id;
  const Uuid last = list->diskPits().back().id;
  // The other point first: Back from the next page, and the point chosen then is the one taken.
  list->setChosenPoint(oldest ? last : first);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  list = FindIn<CvPitsList>(wizard_.get());
  ASSERT_NE(list, nullptr);
  list->setChosenPoint(oldest ? first : last);
  Settle();
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskOntoTheBlankOne());
  support::Path volume;
  ASSERT_NO_FATAL_FAILURE(RestoreIntoOneVolume(&volume));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}),
            std::string(letter == 'Z' ? 70000 : 100, letter));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
}

INSTANTIATE_TEST_SUITE_P(Points, ChangedPointsTest,
                         testing::Values(std::pair(true, 'Z'), std::pair(false, 'Q')));

// c.svb, beside b.svb, holds a full image and an incremental one.
class TwoArchivesOfPointsTest : public RestoreWizardTest {
 protected:
  TwoArchivesOfPointsTest() : RestoreWizardTest({}, &BackUpTwice) {}
  static void BackUpTwice(const support::Path& archives) {
    for (const char* options : {"", "<options incremental='true'/>"}) {
      BackUpWith(
          archives,
          std::string("<archive><file>C:\\c.svb</file></archive><source disk='2'/>") + options);
    }
  }
};

// After Back to the archive page, another archive's points page offers its own newest point: the
// point of the archive chosen before is none of it.
TEST_F(TwoArchivesOfPointsTest, AnotherArchiveChosenAfterBackOffersItsOwnNewestPoint) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\b.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPointPage, CvRestoreSubwizard::kRestoreTypePage}));
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\c.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPointPage}));
  Shot("other_archive_points");
  CvPitsList* list = nullptr;
  Uuid chosen;
  ASSERT_NO_FATAL_FAILURE(ShownPoints(2, &list, &chosen));
  EXPECT_EQ(wizard_->pointInTime(), chosen);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), chosen);
}

TEST_F(PartitionRestoreTest, BackToThePlacePageAndNextAgainPlansWhatTheStraightPathPlanned) {
  ToPartitionTarget();
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  const std::vector<int> straight = NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::string summary = AllTextIn(wizard_.get());
  const size_t steps = wizard_->planned().size();
  EXPECT_THAT(summary, testing::HasSubstr("Восстановление раздела"));

  for (int page = 0; page < 12 && wizard_->getCurrent() != CvRestoreSubwizard::kPartitionTargetPage;
       ++page) {
    Back();
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPartitionTargetPage);
  EXPECT_TRUE(wizard_->planned().empty());
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  EXPECT_EQ(NextToSummary(), straight);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(AllTextIn(wizard_.get()), summary);
  EXPECT_EQ(wizard_->planned().size(), steps);
  EXPECT_EQ(Hashes(), hashes_);
}

TEST_F(PartitionRestoreTest, APartitionGoesOverAnotherWithTheSizeTypedOnTheSizePage) {
  ToPartitionTarget();
  const auto over = TargetRegion(false);
  ASSERT_TRUE(over);
  ChooseTarget(*over);
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kSizePage, 6));
  // The size spinner writes the planned size in sectors, as typing into it would.
  CvSpinnerDA* size = SizeSpinner(wizard_.get());
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(size->isEnabled());
  // The fields of the limits line up with the spinners under them, whatever their labels.
  for (CvSpinnerDA* field : wizards_test::AllIn<CvSpinnerDA>(wizard_.get())) {
    SCOPED_TRACE(int(field->setProperty()));
    EXPECT_EQ(field->translateTo({0, 0}).x, size->translateTo({0, 0}).x);
    EXPECT_EQ(field->getWidth(), size->getWidth());
  }
  constexpr uint32_t kNewSectors = 25 * kMiB / 512;
  constexpr uint32_t kCylinder = 255 * 63;
  const int64_t proposed = size->getStoredValue();
  EXPECT_GT(std::abs(proposed - int64_t(kNewSectors)), int64_t(kCylinder));
  size->storeValue(kNewSectors);
  Settle();
  Shot("new_size");
  std::vector<support::PartitionEntry> partitions;
  ASSERT_NO_FATAL_FAILURE(RestoreInto(1, &partitions));
  // The size is rounded up to whole cylinders.
  EXPECT_GE(partitions[0].size, kNewSectors - 2048);
  EXPECT_LT(partitions[0].size, kNewSectors + kCylinder);
  const support::Path volume = CleanVolume(target_, partitions[0]);
  ExpectThePlanIn(volume);
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

TEST_F(PartitionRestoreTest, BackFromTheSizePageKeepsTheTypedSizeForTheNextVisit) {
  ToPartitionTarget();
  ChooseTarget(*TargetRegion(false));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kSizePage, 6));
  const int64_t proposed = SizeSpinner(wizard_.get())->getStoredValue();
  SizeSpinner(wizard_.get())->storeValue(25 * kMiB / 512);
  Settle();
  const int64_t typed = SizeSpinner(wizard_.get())->getStoredValue();
  ASSERT_NE(typed, proposed);
  Back();
  ASSERT_NE(wizard_->getCurrent(), CvRestoreSubwizard::kSizePage);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSizePage}));
  Shot("size_again");
  EXPECT_EQ(SizeSpinner(wizard_.get())->getStoredValue(), typed);
  // What is planned is that size.
  std::vector<support::PartitionEntry> partitions;
  ASSERT_NO_FATAL_FAILURE(RestoreInto(1, &partitions));
  // Rounded up to whole cylinders.
  constexpr int64_t kCylinder = 255 * 63;
  EXPECT_GE(int64_t(partitions[0].size), typed - 2048);
  EXPECT_LT(int64_t(partitions[0].size), typed + kCylinder);
  const support::Path volume = CleanVolume(target_, partitions[0]);
}

// Back to the size page from the page after it shows the size planned there, and Next plans it
// again.
TEST_F(PartitionRestoreTest, BackToTheSizePageFromTheNextShowsTheSizePlannedThere) {
  ToPartitionTarget();
  ChooseTarget(*TargetRegion(false));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kSizePage, 6));
  SizeSpinner(wizard_.get())->storeValue(25 * kMiB / 512);
  Settle();
  const int64_t typed = SizeSpinner(wizard_.get())->getStoredValue();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kSizePage);
  Shot("size_from_next");
  EXPECT_EQ(SizeSpinner(wizard_.get())->getStoredValue(), typed);
  NextToSummary();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(EnterWithBox(), testing::HasSubstr("Данные восстановлены успешно"));
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 1u);
  // Rounded up to whole cylinders.
  constexpr int64_t kCylinder = 255 * 63;
  EXPECT_GE(int64_t(partitions[0].size), typed - 2048);
  EXPECT_LT(int64_t(partitions[0].size), typed + kCylinder);
  CleanVolume(target_, partitions[0]);
}

// The archive's disk holds a FAT16 volume and, behind it, an ext2 one; the target is blank.
class TwoFileSystemsTest : public RestoreWizardTest {
 protected:
  static constexpr support::PartitionEntry kFat{2048, 16 * kMiB / 512, 0x06};
  static constexpr support::PartitionEntry kExt{2048 + 16 * kMiB / 512, 12 * kMiB / 512, 0x83};
  TwoFileSystemsTest()
      : RestoreWizardTest({}, {}, {},
                          {{kFat, support::VolumeType::kFat16, kSourceFiles},
                           {kExt, support::VolumeType::kExt2, {{"ext.txt", Bytes(900, 0x45)}}}}) {}
  // From the welcome page: the archive's first partition into the target's free space, and Next
  // on to its file system page.
  void FirstPartitionToFileSystemPage() {
    ASSERT_NO_FATAL_FAILURE(ToSourcePage(u"C:\\a.svb"));
    TickPartition(0);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
    ChooseTarget(*TargetRegion(true));
    Press(Key::kEnter);
    ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kFileSystemPage, 4));
  }
  // The archive's partition of that number, ticked on the source page shown.
  void TickPartition(size_t number) {
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    size_t seen = 0;
    for (auto walk = sources->createIterator(DiskItem(*sources, 0).get()); walk && walk->isValid();
         walk->next()) {
      if (CvDaBrowser::isPartition(*walk->current()) && seen++ == number) {
        ClickRowBox(*walk->current());
        return;
      }
    }
    FAIL() << "no partition " << number;
  }
  // The file systems offered on the page shown, and the one chosen.
  std::pair<std::vector<resizer::FsType>, resizer::FsType> Offered() {
    auto* control = FindIn<CvResizeParamsFS>(wizard_->currentPage()->getFrame());
    std::vector<resizer::FsType> shown;
    if (!control) return {shown, resizer::FsType::kNone};
    for (size_t type = 0; type < resizer::kFsTypeCount; ++type) {
      UiRadioButton* button = control->button(resizer::FsType(type));
      if (button && button->shown()) shown.push_back(resizer::FsType(type));
    }
    return {shown, control->chosenFsType()};
  }
};

// Two items into the free space of a blank disk: the file system page of each offers the kinds of
// its own file system, and both volumes come back whole.
TEST_F(TwoFileSystemsTest, AFatAndAnExtPartitionGoIntoFreeSpaceEachWithItsOwnKinds) {
  using resizer::FsType;
  ASSERT_NO_FATAL_FAILURE(FirstPartitionToFileSystemPage());
  EXPECT_EQ(Offered(), std::pair(std::vector{FsType::kFat16, FsType::kFat32}, FsType::kFat16));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSizePage}));
  // Room for the second.
  SizeSpinner(wizard_.get())->storeValue(18 * kMiB / 512);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  ClickRadio("Да, я хочу восстановить еще один раздел или диск");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kNextSourcePage}));
  TickPartition(1);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kFileSystemPage, 4));
  Shot("second_file_system");
  EXPECT_EQ(Offered(), std::pair(std::vector{FsType::kExt3, FsType::kExt2}, FsType::kExt2));
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kAnotherItemPage, 4));
  ClickRadio("Нет, я не хочу больше ничего восстанавливать");
  std::vector<support::PartitionEntry> partitions;
  ASSERT_NO_FATAL_FAILURE(RestoreInto(2, &partitions));
  const support::Path fat = scratch_ / "fat.img";
  const support::Path ext = scratch_ / "ext.img";
  support::ExtractPartition(target_, partitions[0], fat);
  support::ExtractPartition(target_, partitions[1], ext);
  EXPECT_EQ(support::RunCommand({"fsck.fat", "-n", fat}).status, 0);
  EXPECT_EQ(support::RunCommand({"e2fsck", "-fn", ext}).status, 0);
  EXPECT_EQ(support::OutputOf({"mtype", "-i", fat, "::readme.txt"}), std::string(1200, 'A'));
  EXPECT_EQ(support::OutputOf({"debugfs", "-R", "cat /ext.txt", ext}), std::string(900, 'E'));
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

// The file system picked stays the choice over Back from the size page and over Back to the type
// page and Next again; what is planned is that file system.
TEST_F(TwoFileSystemsTest, TheFileSystemPickedStaysOverBackAndNext) {
  using resizer::FsType;
  ASSERT_NO_FATAL_FAILURE(FirstPartitionToFileSystemPage());
  auto* control = FindIn<CvResizeParamsFS>(wizard_->currentPage()->getFrame());
  ASSERT_NE(control, nullptr);
  ui_->Click(*control->button(FsType::kFat32));
  Settle();
  ASSERT_EQ(Offered().second, FsType::kFat32);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSizePage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kFileSystemPage);
  Shot("file_system_again");
  EXPECT_EQ(Offered(), std::pair(std::vector{FsType::kFat16, FsType::kFat32}, FsType::kFat32));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kTypePage);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFileSystemPage}));
  EXPECT_EQ(Offered(), std::pair(std::vector{FsType::kFat16, FsType::kFat32}, FsType::kFat32));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kSizePage}));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  support::Path fat;
  ASSERT_NO_FATAL_FAILURE(RestoreIntoOneVolume(&fat));
  EXPECT_THAT(support::OutputOf({"file", "-b", fat}), testing::HasSubstr("FAT (32 bit)"));
  EXPECT_EQ(support::OutputOf({"mtype", "-i", fat, "::readme.txt"}), std::string(1200, 'A'));
}

// The wizard of a machine whose model lists the target disk as one of volumes: this machine's model
// lists no dynamic disk so.
class DynamicTargetWizard : public CvRestoreImageWizard {
 public:
  explicit DynamicTargetWizard(UiWindow* owner) : CvRestoreImageWizard(owner) {}
  int nextPage(int index) override {
    const int next = CvRestoreImageWizard::nextPage(index);
    return index == kDiskTargetPage && next == kClearTargetPage ? kClearDynamicTargetPage : next;
  }
};

// The page that asks whether what the target disk holds may go, of partitions or of volumes.
struct ClearTargetCase {
  const char* name;
  bool dynamic;
  int page;
  const char* yes;
};
void PrintTo(const ClearTargetCase& row, std::ostream* out) { *out << row.name; }

class ClearTargetTest : public PartitionRestoreTest,
                        public testing::WithParamInterface<ClearTargetCase> {};

TEST_P(ClearTargetTest, AWholeDiskOverADiskThatHoldsDataWaitsForAYesToDeletingIt) {
  const ClearTargetCase& row = GetParam();
  ToSourcePage(u"C:\\a.svb",
               row.dynamic ? std::make_unique<DynamicTargetWizard>(ui_->shell()) : nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  ASSERT_TRUE(EnterThrough({row.page}));
  Shot(std::string("clear_target_") + row.name);
  // "No" is the default: Next stays off, and Enter leaves the page where it is.
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), row.page);
  ASSERT_NE(wizards_test::RadioIn(wizard_.get(), row.yes), nullptr);
  PickRadio(Key::kUp);
  Press(Key::kSpace);
  EXPECT_EQ(wizard_->clearTargetChoice, 0);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  EXPECT_EQ(Hashes(), hashes_);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ClearTargetTest,
    testing::Values(ClearTargetCase{"Basic", false, CvRestoreSubwizard::kClearTargetPage,
                                    "Да, удалить все разделы на целевом диске"},
                    ClearTargetCase{"Dynamic", true, CvRestoreSubwizard::kClearDynamicTargetPage,
                                    "Да, удалить все тома на целевом диске"}),
    [](const testing::TestParamInfo<ClearTargetCase>& info) {
      return std::string(info.param.name);
    });

// The second disk's partition holds no file system: it is imaged sector by sector.
class RawPartitionTest : public RestoreWizardTest {
 protected:
  RawPartitionTest() : RestoreWizardTest({}, {}, {}, {{{2048, 8 * kMiB / 512, 0x83}}}) {}
};

TEST_F(RawPartitionTest, APartitionWithoutAFileSystemKeepsItsSizeOnTheSizePage) {
  ASSERT_NO_FATAL_FAILURE(ToPartitionTarget());
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kSizePage, 6));
  Shot("raw_size");
  CvSpinnerDA* size = nullptr;
  for (CvSpinnerDA* spinner : wizards_test::AllIn<CvSpinnerDA>(wizard_.get())) {
    if (spinner->setProperty() == DaId::size) size = spinner;
  }
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(size->isEnabled());
  EXPECT_EQ(Hashes(), hashes_);
}

// e.svb holds the blank target disk: an image with no partition, so no file tree.
class BlankDiskArchiveTest : public RestoreWizardTest {
 protected:
  BlankDiskArchiveTest() : RestoreWizardTest({}, &BackUpTheBlankDisk) {}

  static void BackUpTheBlankDisk(const support::Path& archives) {
    const support::Path folder = archives.parent_path();
    const support::Path script = folder / "blank.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\e.svb</file></archive>"
                                         "<source disk='2'/></backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                             folder / "target.img", "run", script});
    EXPECT_EQ(made.status, 0) << made.err;
  }
};

TEST_F(BlankDiskArchiveTest, ItsFilesAreRefusedWithTheArchiveOpenError) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\e.svb"));
  // The error report comes as the program's own box.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  std::string title;
  std::string box;
  ui_->WhenIdle([this, &title, &box] {
    auto* shown = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow());
    if (shown) std::tie(title, box) = std::pair(shown->getTitle().toUtf8(), TextIn(shown));
    Shot("no_file_tree");
    ui_->Press(Key::kEnter);
  });
  Press(Key::kEnter);
  // The application's error report in its words alone: its number names it in the traces.
  EXPECT_THAT(box, testing::Not(testing::HasSubstr("3F5")));
  EXPECT_THAT(box, testing::HasSubstr("либо не является архивом"));
  EXPECT_EQ(title, "Ошибка при открытии архива");
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_EQ(Hashes(), hashes_);
}

// The target disk's free space lies between two logical partitions: it takes only a logical one.
class LogicalPlaceTest : public RestoreWizardTest {
 protected:
  static constexpr uint32_t kSmall = 2 * kMiB / 512;
  LogicalPlaceTest()
      : RestoreWizardTest({{{2048, 39 * kMiB / 512, 0x05}},
                           {{2 * kSmall, kSmall, 0x83}},
                           {{40 * kMiB / 512 - kSmall, kSmall, 0x83}}}) {}
};

TEST_F(LogicalPlaceTest, APlaceThatTakesOnlyALogicalPartitionOffersNoOtherKind) {
  ASSERT_NO_FATAL_FAILURE(ToPartitionTarget());
  const std::unique_ptr<CvBrowserItem> inside = TargetRegion(true);
  ASSERT_TRUE(inside);
  ChooseTarget(*inside);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kTypePage}));
  Shot("logical_type");
  EXPECT_EQ(wizard_->partitionTypeChoice, 1);
  for (const char* caption : {"Активный", "Основной", "Логический"}) {
    UiRadioButton* radio = nullptr;
    for (UiRadioButton* each : wizards_test::AllIn<UiRadioButton>(wizard_.get())) {
      std::string text = each->getText().toUtf8();
      std::erase(text, '&');
      if (text.find(caption) != std::string::npos) radio = each;
    }
    ASSERT_NE(radio, nullptr) << caption;
    EXPECT_FALSE(radio->isEnabled()) << caption;
  }
  EXPECT_EQ(Hashes(), hashes_);
}

// The archive's data is damaged in its middle; its head and trailer still read.
class DamagedArchiveTest : public PartitionRestoreTest {
 protected:
  DamagedArchiveTest() : PartitionRestoreTest(&FlipAByte) {}

  static void FlipAByte(const support::Path& disk) {
    const support::PartitionEntry partition = support::ReadPartitionTable(disk).at(0);
    const support::ScratchDir scratch;
    const support::Path volume = scratch / "c.img";
    const support::Path file = scratch / "a.svb";
    support::ExtractPartition(disk, partition, volume);
    support::OutputOf({"mcopy", "-n", "-i", volume, "::a.svb", file});
    Bytes bytes = support::ReadFile(file);
    bytes[bytes.size() / 3] ^= 0x40;
    support::WriteFile(file, bytes);
    support::OutputOf({"mcopy", "-o", "-i", volume, file, "::a.svb"});
    support::ReplacePartition(disk, partition, volume);
  }
};

TEST_F(DamagedArchiveTest, CheckingTheArchiveFirstEndsWithErrorsAndLeavesTheTargetAsItWas) {
  // The run's messages come as the program's own boxes, through the messenger that the check
  // before the restore takes when it is made.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  const wizards_test::TraceRecorder traced;
  ToPartitionTarget();
  ChooseTarget(*TargetRegion(true));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kOptionsPage, 12));
  // "Проверить архив перед восстановлением", the page's one box here.
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  Shot("verify");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  std::vector<std::string> titles;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEnter, "damaged_check_", nullptr, &titles);
  // One closing box tells the damage in words and that the disks were left alone; the error's
  // code goes to the log only.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Архив поврежден"));
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ничего не восстановлено"));
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("E000")));
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("не полностью")));
  EXPECT_EQ(titles[0], "Ошибка");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_GE(wizards_test::TraceRecorder::Count("поврежден или неполон"), 1)
      << wizards_test::TraceRecorder::text();
  EXPECT_EQ(Hashes()[2], hashes_[2]);
}

// s.svb holds the second disk in volumes s1.svb, s2.svb..., the last with the trailer; one of
// them is gone.
enum class MissingVolume { kLast, kMiddle };

class SplitArchiveTest : public RestoreWizardTest,
                         public testing::WithParamInterface<MissingVolume> {
 protected:
  SplitArchiveTest() : RestoreWizardTest({}, &BackUpInVolumesAndLoseOne) {}

  static void BackUpInVolumesAndLoseOne(const support::Path& archives) {
    BackUpWith(archives,
               "<archive><file>C:\\s.svb</file></archive><source disk='2'/>"
               "<options split='4096'/>");
    const support::PartitionEntry partition = support::ReadPartitionTable(archives).at(0);
    const support::ScratchDir scratch;
    const support::Path volume = scratch / "c.img";
    support::ExtractPartition(archives, partition, volume);
    int volumes = 0;
    while (support::CommandSucceeds(
        {"mtype", "-i", volume.string(), "::" + VolumeName(volumes + 1)})) {
      ++volumes;
    }
    ASSERT_GE(volumes, 3);
    last_volume() = volumes;
    const int gone = GetParam() == MissingVolume::kLast ? volumes : volumes / 2 + 1;
    ASSERT_TRUE(support::CommandSucceeds({"mdel", "-i", volume.string(), "::" + VolumeName(gone)}));
    support::ReplacePartition(archives, partition, volume);
  }
  static std::string VolumeName(int number) { return "s" + std::to_string(number) + ".svb"; }
  static int& last_volume() {
    static int number = 0;
    return number;
  }
  static std::u16string PathOf(int number) {
    const std::string path = "C:\\" + VolumeName(number);
    return {path.begin(), path.end()};
  }
  // From the welcome page: the archive by its last volume, or by the one of `volume`, and its disk
  // onto the blank third disk.
  void LastVolumesDiskOntoTheBlankOne(int volume = 0) {
    Start();
    Press(Key::kEnter);
    Choose(PathOf(volume != 0 ? volume : last_volume()));
    ASSERT_TRUE(
        EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
    ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  }
};

// Without its last volume, which holds the table of the volumes, the archive cannot be read; with
// a volume missing in the middle it opens, and what needs that volume is refused later.
TEST_P(SplitArchiveTest, ItsFirstVolumeIsRefusedOnTheArchivePageAndNothingIsWritten) {
  Start();
  Press(Key::kEnter);
  Choose(PathOf(1));
  if (GetParam() == MissingVolume::kMiddle) {
    Press(Key::kEnter);
    Settle();
    EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
    CancelAndCompareDisks();
    return;
  }
  const std::string message = EnterWithBox("split_refused");
  EXPECT_THAT(message, testing::HasSubstr("либо не является архивом"));
  EXPECT_THAT(message, testing::HasSubstr("Выберите другой файл."));
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  {
    // Nor does the volume before the missing one open.
    Choose(PathOf(last_volume() - 1));
    EXPECT_THAT(EnterWithBox(), testing::HasSubstr("либо не является архивом"));
    EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  }
  CancelAndCompareDisks();
}

INSTANTIATE_TEST_SUITE_P(Volumes, SplitArchiveTest,
                         testing::Values(MissingVolume::kLast, MissingVolume::kMiddle));

// The last volume holds the table of the volumes, so the archive opens from it; the check before
// the restore finds the middle one missing, and the restore does not run.
using MiddleVolumeTest = SplitArchiveTest;

TEST_P(MiddleVolumeTest, TheCheckBeforeTheRestoreFailsAndNoDiskIsWritten) {
  // The run's questions come as the program's own boxes.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(LastVolumesDiskOntoTheBlankOne());
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kOptionsPage, 6));
  // "Проверить архив перед восстановлением".
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(Hashes(), hashes_);
  // Each box of the run is answered with Cancel as it comes; the closing message is the last.
  const wizards_test::TraceRecorder traced;
  std::vector<std::string> titles;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEscape, "middle_volume_", nullptr, &titles);
  // The check finds the missing volume without asking for it, and ends the run, never with the
  // success, before the restore has written anything; the log names the volume.
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ничего не восстановлено"));
  // The box names the missing file, as the log does, and calls it no damage.
  EXPECT_THAT(boxes[0], testing::HasSubstr(VolumeName(last_volume() / 2 + 1) + " не найден"));
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("поврежден")));
  EXPECT_GE(wizards_test::TraceRecorder::Count(VolumeName(last_volume() / 2 + 1) + " не найден"), 1)
      << wizards_test::TraceRecorder::text();
  EXPECT_EQ(titles[0], "Ошибка");
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("восстановлены")));
  EXPECT_EQ(Hashes(), hashes_);
}

// Opened by its first volume, the archive is named by that file in the box, as the user chose it.
TEST_P(MiddleVolumeTest, TheBoxNamesTheArchiveByTheVolumeThatWasChosen) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(LastVolumesDiskOntoTheBlankOne(1));
  ASSERT_TRUE(EnterUntil(CvRestoreSubwizard::kOptionsPage, 6));
  ASSERT_NO_FATAL_FAILURE(TickTheCheckBeforeTheRestore());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "first_volume_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("архива C:\\s1.svb восстановить нельзя: Том архива " +
                                           VolumeName(last_volume() / 2 + 1) + " не найден."));
  EXPECT_EQ(Hashes(), hashes_);
}

// Without the check the restore itself looks at the volumes of its point before it plans anything:
// the one that a hard disk lacks stays missing, so the run ends at once, never with the success,
// naming the file, and leaves every disk as it was.
TEST_P(MiddleVolumeTest, WithoutTheCheckTheRestoreRefusesBeforeItWrites) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(LastVolumesDiskOntoTheBlankOne());
  ASSERT_TRUE(EnterUntil(kSummaryPage, 8));
  ASSERT_EQ(wizard_->additionalOptions().verify_before_restore, 0);
  EXPECT_EQ(Hashes(), hashes_);
  std::vector<std::string> boxes;
  std::vector<support::PartitionEntry> table_when_asked;
  int turns = 0;
  std::function<void()> answer = [&] {
    if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
      boxes.push_back(AllTextIn(box));
      if (boxes.size() == 1) table_when_asked = support::ReadPartitionTable(target_);
      Shot("unchecked_middle_volume_" + std::to_string(boxes.size()));
      ui_->Press(Key::kEscape);
    }
    if (++turns < 5000 && boxes.size() < 6) ui_->WhenIdle(answer);
  };
  ui_->WhenIdle(answer);
  Press(Key::kEnter);
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("восстановить нельзя: Том архива " +
                                           VolumeName(last_volume() / 2 + 1) + " не найден."));
  EXPECT_TRUE(table_when_asked.empty());
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("восстановлены")));
  // Nothing was written, so nothing says the disks were touched, and the close says so.
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("не полностью")));
  EXPECT_THAT(boxes[0],
              testing::HasSubstr("Ничего не восстановлено, диски остались без изменений."));
  EXPECT_EQ(Hashes(), hashes_);
}

INSTANTIATE_TEST_SUITE_P(Volumes, MiddleVolumeTest, testing::Values(MissingVolume::kMiddle));

// Archives in the Keepvault of the archives' disk, made by the script program of the second disk.
class KeepvaultRestoreTest : public RestoreWizardTest {
 public:
  static constexpr char kVaultOptions[] = "backup_corvane_svc='true' fast_incremental='false'";

 protected:
  explicit KeepvaultRestoreTest(const std::vector<std::string>& vault)
      : RestoreWizardTest({}, {}, vault) {}
  // A Keepvault that also holds `vault_files`.
  KeepvaultRestoreTest(const std::vector<std::string>& vault, const support::FileTree& vault_files)
      : RestoreWizardTest({}, {}, vault, {}, vault_files) {}
  // The Keepvault on the third disk, among `target`, made by `damage`.
  KeepvaultRestoreTest(const std::vector<support::PartitionContent>& target,
                       const std::function<void(const support::Path&)>& damage)
      : RestoreWizardTest(target, damage) {}

  // The points that the Keepvault's page lists.
  std::vector<Uuid> ListedPoints() {
    auto* list = FindIn<CvServicePitsList>(wizard_.get());
    std::vector<Uuid> points;
    if (list) {
      for (const auto& point : list->diskPits()) points.push_back(point.id);
    }
    return points;
  }
};

// A full image and an incremental one after it.
class TwoKeepvaultPointsTest : public KeepvaultRestoreTest {
 protected:
  TwoKeepvaultPointsTest()
      : KeepvaultRestoreTest(
            {std::string("</archive><options ") + kVaultOptions + "/>",
             std::string("</archive><options incremental='true' ") + kVaultOptions + "/>"}) {}
};

TEST_F(TwoKeepvaultPointsTest, AKeepvaultArchiveChosenByItsDateRestoresADisk) {
  ChooseKeepvault();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPlacePointPage}));
  Shot("keepvault_points");
  const std::vector<Uuid> points = ListedPoints();
  ASSERT_EQ(points.size(), 2u);
  // The newest is offered.
  EXPECT_EQ(wizard_->pointInTime(), points.back());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), points.back());
  // Back to the dates forgets the archive that was open; Next opens it again.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPlacePointPage);
  EXPECT_EQ(wizard_->pointInTime(), points.back());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  RestoreTheDiskOntoTheBlankOne(hashes_);
}

class OneKeepvaultArchiveTest : public KeepvaultRestoreTest {
 protected:
  OneKeepvaultArchiveTest()
      : KeepvaultRestoreTest({std::string("</archive><options ") + kVaultOptions + "/>"}) {}
};

TEST_F(OneKeepvaultArchiveTest, TheOneArchiveOfTheKeepvaultIsTakenWithoutAskingForItsDate) {
  ChooseKeepvault();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  EXPECT_FALSE(wizard_->pointInTime().IsNil());
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), wizard_->pointInTime());
  EXPECT_EQ(Hashes(), hashes_);
}

// Two full images, each an archive of its own.
class TwoKeepvaultArchivesTest : public KeepvaultRestoreTest {
 protected:
  TwoKeepvaultArchivesTest()
      : KeepvaultRestoreTest({std::string("</archive><options ") + kVaultOptions + "/>",
                              std::string("</archive><options ") + kVaultOptions + "/>"}) {}
};

TEST_F(TwoKeepvaultArchivesTest, AKeepvaultArchiveThatNoLongerOpensKeepsItsDatePage) {
  ChooseKeepvault();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPlacePointPage}));
  auto* list = FindIn<CvServicePitsList>(wizard_.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->diskPits().size(), 2u);
  // The newest archive is offered; it goes behind the wizard's back while the other is shown.
  const DaProcessor::KeepvaultPoint gone = list->diskPits().back();
  const Uuid other = list->diskPits().front().id;
  EXPECT_EQ(wizard_->pointInTime(), gone.id);
  list->setChosenPoint(other);
  rio_dir& vault = *list->place()->GetDir();
  vault.DeleteFile(gone.file_name.View());
  ASSERT_FALSE(vault.failed());
  list->setChosenPoint(gone.id);
  Settle();
  EXPECT_EQ(wizard_->pointInTime(), gone.id);
  const std::string message = EnterWithBox();
  EXPECT_EQ(message, "Не удалось открыть архив в Keepvault.");
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPlacePointPage);
  // The other one still opens.
  list->setChosenPoint(other);
  Settle();
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), other);
}

// The Keepvault holds an image with a password of its own, which only the script program writes.
class ProtectedKeepvaultArchiveTest : public KeepvaultRestoreTest {
 protected:
  ProtectedKeepvaultArchiveTest()
      : KeepvaultRestoreTest({std::string("<password>тайна-7</password></archive><options ") +
                              kVaultOptions + "/>"}) {}
};

TEST_F(ProtectedKeepvaultArchiveTest, ItsPasswordIsAskedOnTheArchivesPasswordPage) {
  ChooseKeepvault();
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage}));
  Shot("protected_archive_password");
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  // Neither no password nor a wrong one opens it.
  for (const char16_t* wrong : {u"", u"тайна-8"}) {
    page->passwordField()->setText(UiString(wrong));
    const std::string refusal = EnterWithBox("protected_archive_wrong");
    EXPECT_EQ(refusal, "Пароль не совподает. Введите правильный пароль.");
    ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  }
  page->passwordField()->setText(UiString(u"тайна-7"));
  Press(Key::kEnter);
  // The Keepvault's one archive is taken.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_EQ(wizard_->archive()->GetPassword(), Processor::String(u"тайна-7"));
  // Back to the archive forgets the password, which is asked again.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage}));
  page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->passwordField()->getText(), UiString());
  page->passwordField()->setText(UiString(u"тайна-7"));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  RestoreTheDiskOntoTheBlankOne(hashes_);
}

// A Keepvault with a password of its own that holds an image without a password and, made after
// it, two with other passwords.
class ProtectedKeepvaultTwoArchivesTest : public KeepvaultRestoreTest {
 protected:
  static constexpr char16_t kVaultSecret[] = u"сезам-5";
  ProtectedKeepvaultTwoArchivesTest()
      : KeepvaultRestoreTest(
            {std::string("</archive><options ") + kVaultOptions + "/>",
             std::string("<password>тайна-7</password></archive><options ") + kVaultOptions + "/>",
             std::string("<password>тайна-8</password></archive><options ") + kVaultOptions + "/>"},
            wizards_test::ProtectedKeepvaultFiles(kVaultSecret)) {}
};

TEST_F(ProtectedKeepvaultTwoArchivesTest, EachPasswordPageKeepsItsOwnPassword) {
  Start();
  Press(Key::kEnter);
  ChoosePlace();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kKeepvaultPasswordPage}));
  SetPassword(kVaultSecret);
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage}));
  EXPECT_EQ(PasswordText(), "");
  // Without a password, only the archive that has none is there, and it is taken.
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  // The Keepvault's password opens no archive.
  SetPassword(kVaultSecret);
  const std::string refusal = EnterWithBox();
  EXPECT_EQ(refusal, "Пароль не совподает. Введите правильный пароль.");
  SetPassword(u"тайна-7");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPlacePointPage}));
  Shot("two_keepvault_archives");
  const std::vector<Uuid> first = ListedPoints();
  ASSERT_EQ(first.size(), 2u);
  Back();
  EXPECT_EQ(PasswordText(), "тайна-7");
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kKeepvaultPasswordPage);
  EXPECT_EQ(PasswordText(), UiString(kVaultSecret).toUtf8());
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage}));
  EXPECT_EQ(PasswordText(), "тайна-7");
  // Another password lists the archive that it opens in place of the first one's.
  SetPassword(u"тайна-8");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPlacePointPage}));
  Shot("protected_keepvault_point");
  const std::vector<Uuid> second = ListedPoints();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second.front(), first.front());
  EXPECT_NE(second.back(), first.back());
  // The newest of them is offered: the one with the password.
  EXPECT_EQ(wizard_->pointInTime(), second.back());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestoreTypePage}));
  EXPECT_EQ(wizard_->archive()->GetSelectedPitId(), second.back());
  EXPECT_EQ(wizard_->archive()->GetPassword(), Processor::String(u"тайна-8"));
  RestoreTheDiskOntoTheBlankOne(hashes_);
}

// Without a password for its archives only the one that has none is offered. A check before the
// restore that would leave the others shut fails, says which they are, and writes nothing.
TEST_F(ProtectedKeepvaultTwoArchivesTest, ACheckBeforeTheRestoreThatLeavesArchivesShutFails) {
  Start();
  Press(Key::kEnter);
  ChoosePlace();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kKeepvaultPasswordPage}));
  SetPassword(kVaultSecret);
  ASSERT_TRUE(EnterThrough({kArchivePasswordPage, CvRestoreSubwizard::kRestoreTypePage,
                            CvRestoreSubwizard::kSourcePage}));
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskOntoTheBlankOne());
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  wizard_->additionalOptions().verify_before_restore = 1;
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("keepvault_summary");
  // The archive's place is named once.
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Keepvault Corvane"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("Keepvault Corvane Keepvault Corvane")));
  const std::string closing = EnterWithBox("shut_archives_closing");
  EXPECT_THAT(closing, testing::StartsWith("Не удалось открыть архив в Keepvault."));
  EXPECT_THAT(closing,
              testing::HasSubstr("Архивы, защищенные паролем, не проверены, так как пароль "
                                 "не указан: AAB.SVB, AAC.SVB."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(Hashes(), hashes_);
}

// The third disk's Keepvault holds the archive of that disk, made while it held a volume before
// the Keepvault; since then the volume was deleted, so the Keepvault is the disk's only partition.
class KeepvaultOnlyPartitionTest : public KeepvaultRestoreTest {
 protected:
  static constexpr support::PartitionEntry kVolume{2048, 16 * kMiB / 512, 0x06};
  static constexpr support::PartitionEntry kVault{2048 + 16 * kMiB / 512, 16 * kMiB / 512, 0xBC};
  KeepvaultOnlyPartitionTest()
      : KeepvaultRestoreTest({{kVolume, support::VolumeType::kFat16, kSourceFiles},
                              {kVault, support::VolumeType::kFat16, {}, {"-n", "CORVANE KV"}}},
                             &BackUpAndDeleteTheVolume) {}

  static void BackUpAndDeleteTheVolume(const support::Path& archives) {
    const support::Path disk = archives.parent_path() / "target.img";
    const support::Path script = archives.parent_path() / "into_vault.xml";
    support::WriteFile(
        script,
        TextBytes("<backup><archive><place>0</place></archive><source disk='1'/></backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disk, "run", script});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(support::RunCommand({"sfdisk", "--delete", disk, "1"}).status, 0);
    support::WriteFileRange(disk, kVolume.start * 512, Bytes(kVolume.size * 512, 0));
  }
};

// The Keepvault stays where it is, so the restore neither asks to delete what the disk holds nor
// plans anything of its own: after the question whether to go over a disk with a Keepvault, which
// the user answers yes, the next page asks for one more item.
TEST_F(KeepvaultOnlyPartitionTest, ADiskGoesBackAroundItsKeepvaultWithoutAskingToDeleteIt) {
  ChooseKeepvault();
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  Shot("vault_disk");
  std::string question;
  AnswerBoxWith(&question, MessageBoxRequest::kYes, "vault_disk_question");
  Press(Key::kEnter);
  EXPECT_EQ(question,
            "Вы уверены, что хотите восстановить поверх диска, который содержит Keepvault?");
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  EXPECT_EQ(wizard_->planned().size(), 1u);
  const std::vector<int> rest = NextToSummary();
  EXPECT_EQ(rest, (std::vector<int>{CvRestoreSubwizard::kAnotherItemPage,
                                    CvRestoreSubwizard::kOptionsPage}));
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("vault_disk_summary");
  // The disk's volume and its table come back; the Keepvault is no operation of its own.
  const std::string summary = AllTextIn(wizard_.get());
  EXPECT_THAT(summary, testing::HasSubstr("Операция 2 из 2"));
  EXPECT_THAT(summary, testing::HasSubstr("Восстановление структуры разделов"));
  EXPECT_THAT(summary, testing::Not(testing::HasSubstr("CORVANE KV")));
  EXPECT_EQ(Hashes(), hashes_);
  const support::Path vault = scratch_ / "vault.img";
  support::ExtractPartition(target_, kVault, vault);
  const std::string archive_before = support::OutputOf({"mdir", "-b", "-i", vault, "::"});

  const std::string closing = EnterWithBox("vault_disk_closing");
  EXPECT_THAT(closing, testing::HasSubstr("успешно"));
  ASSERT_EQ(TargetTable(), (std::vector<support::PartitionEntry>{kVolume, kVault}));
  const support::Path volume = CleanVolume(target_, kVolume);
  CleanVolume(target_, kVault, "vault.img");
  ExpectThePlanIn(volume);
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
  // The Keepvault and its archive were read, never written.
  EXPECT_EQ(support::OutputOf({"mdir", "-b", "-i", vault, "::"}), archive_before);
  EXPECT_EQ(support::OutputOf({"fatlabel", vault}), "CORVANE KV\n");
  EXPECT_EQ(Hashes()[0], hashes_[0]);
  EXPECT_EQ(Hashes()[1], hashes_[1]);
}

// f.svb holds the files of D:\\docs; since then plan.txt was changed and notes.txt deleted.
class FileArchiveTest : public RestoreWizardTest {
 protected:
  FileArchiveTest() : RestoreWizardTest({}, &BackUpAndChange) {}

 public:
  static void BackUpAndChange(const support::Path& archives) {
    BackUpDocsInto(archives);
    ChangeSourceFiles(archives, {"docs/notes.txt"});
  }

 protected:
  std::string FileOfD(const std::string& path) {
    const support::Path volume =
        CleanVolume(source_, support::ReadPartitionTable(source_).at(0), "d-after.img");
    return support::OutputOf({"mtype", "-i", volume, "::" + path});
  }
};

TEST_F(FileArchiveTest, WithNothingTickedTheSummaryIsNotReached) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\f.svb");
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestorePathPage, CvRestoreSubwizard::kOldPlaceFilesPage}));
  CvArchiveRestoreFileBrowser* files = wizard_->archiveFiles();
  const CvBrowserItem* root = files->getRoot();
  ASSERT_NE(root, nullptr);
  for (auto walk = files->createIterator(root); walk && walk->isValid(); walk->next()) {
    files->checkItem(*walk->current(), 0, true, CvBrowser::CHECK_OFF);
  }
  Settle();
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOldPlaceFilesPage);
  EXPECT_FALSE(wizard_->applyFileSelection());
  EXPECT_EQ(Hashes(), hashes_);
}

// The file tree of an archive starts afresh each time the way reaches a file page: Back to the
// archive page and another archive keep none of the first tree's ticks, exclusions or choice, and
// what the page then shows ticked is what is restored.
TEST_F(FileArchiveTest, AnotherArchivesFileTreeKeepsNothingOfTheFirstOnesTicks) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToFilesRestore(u"C:\\a.svb"));
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
  ASSERT_NO_FATAL_FAILURE(ToImageFilesOfTheDrive(u"C:"));
  ASSERT_NO_FATAL_FAILURE(LeaveDocsOut());
  Shot("image_files_without_docs");

  for (int press = 0; press < 4 && wizard_->getCurrent() != kArchivePage; ++press) Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\f.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestorePathPage}));
  // The image's files went to another place without this page: it offers its own default again.
  Shot("path_after_image");
  EXPECT_EQ(wizard_->restorePathChoice, 1);
  UiRadioButton* old_place = wizards_test::RadioIn(wizard_.get(), "Восстановить на прежнее место");
  ASSERT_NE(old_place, nullptr);
  EXPECT_EQ(old_place->getCheck(), CHECK_ON);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOldPlaceFilesPage}));
  Shot("file_archive_files");
  ExpectFreshFileTree();
  ASSERT_TRUE(EnterThrough(
      {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  EXPECT_THAT(EnterWithBox(), testing::HasSubstr("Данные восстановлены успешно"));
  // The deleted file is back; the newer one is kept.
  EXPECT_EQ(FileOfD("docs/notes.txt"), std::string(500, 'N'));
  EXPECT_EQ(FileOfD("docs/plan.txt"), std::string(100, 'Q'));
  EXPECT_EQ(Hashes()[2], hashes_[2]);
}

TEST_F(FileArchiveTest, FilesGoBackToTheirOldPlaceWithoutOverwritingWhatIsThere) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\f.svb");
  Press(Key::kEnter);
  // A file archive: no choice between disks and files, and no page of the disks.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestorePathPage);
  Shot("path");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOldPlaceFilesPage}));
  EXPECT_NE(dynamic_cast<CvWizardMergedFilePage*>(wizard_->currentPage()), nullptr);
  Shot("old_place_files");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  // Files keep their security settings; no Windows is adapted.
  EXPECT_TRUE(wizard_->securityEntry()->isVisible());
  EXPECT_FALSE(wizard_->driverSourcesEntry()->isVisible());
  Shot("file_options");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOverwritePage}));
  // "Never overwrite" is the last of the three: the arrow leads there, Space takes it.
  PickRadio(Key::kDown);
  for (int radio = 0; radio < 3 && wizard_->overwriteMode != 2; ++radio) {
    Press(Key::kSpace);
    if (wizard_->overwriteMode != 2) Press(Key::kDown);
  }
  EXPECT_EQ(wizard_->overwriteMode, 2);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  const std::string closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_EQ(FileOfD("docs/notes.txt"), std::string(500, 'N'));
  EXPECT_EQ(FileOfD("docs/plan.txt"), std::string(100, 'Q'));
  EXPECT_EQ(Hashes()[2], hashes_[2]);
}

// fz.svb holds the files of D:\\docs, backed up while the first sector of plan.txt failed: the
// window's restore of them names the file and its bytes that came back as zeros, and is no success.
class ZeroedFileArchiveTest : public RestoreWizardTest {
 protected:
  ZeroedFileArchiveTest() : RestoreWizardTest({}, &BackUpOverAFailingSector) {}

  static void BackUpOverAFailingSector(const support::Path& archives) {
    const support::CommandResult made = wizards_test::BackUpOverAFailingSector(
        archives, archives.parent_path() / "source.img",
        "<archive><file>C:\\fz.svb</file></archive><files><include>D:\\docs</include></files>");
    EXPECT_EQ(made.status, 1) << made.err;
  }
};

TEST_F(ZeroedFileArchiveTest, TheRestoreNamesTheFileThatHoldsTheBackupsZeros) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToOldPlaceSummary(u"C:\\fz.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "zeroed_files_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("успешно"))) << boxes.back();
  ExpectThePlansZerosNamed(boxes.back());
}

// fk.svb holds the files of D:\\docs, backed up while the entry of plan.txt gave it a size past
// what its chain holds: the backup kept it cut there, and the window's restore of it names it so
// and is no success.
class CutFileArchiveTest : public RestoreWizardTest {
 protected:
  CutFileArchiveTest() : RestoreWizardTest({}, &BackUpOverACutFile) {}

  static void BackUpOverACutFile(const support::Path& archives) {
    const support::Path folder = archives.parent_path();
    const support::Path source = folder / "source.img";
    const support::PartitionEntry partition = support::ReadPartitionTable(source).at(0);
    const support::Path volume = folder / "d.img";
    support::ExtractPartition(source, partition, volume);
    Bytes bytes = support::ReadFile(volume);
    const std::string name = "PLAN    TXT";
    const auto entry = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(entry, bytes.end());
    entry[29] = 0x40;  // 16 KiB and more, in a chain of one cluster.
    support::WriteFile(volume, bytes);
    support::ReplacePartition(source, partition, volume);
    const support::CommandResult made = wizards_test::RunScriptProgram(
        folder / "cut.xml",
        "<backup><archive><file>C:\\fk.svb</file></archive><files><include>D:\\docs</include>"
        "</files></backup>",
        {"--disk", archives, "--disk-ro", source});
    EXPECT_EQ(made.status, 1) << made.err;
  }
};

TEST_F(CutFileArchiveTest, TheRestoreNamesTheFileAsTheBackupKeptIt) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToOldPlaceSummary(u"C:\\fk.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "cut_file_");
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("успешно"))) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Данные восстановлены, но файлы и папки с "
                                               "повреждениями, названными ниже, восстановлены до "
                                               "места повреждения"))
      << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Файл или папка восстановлены до места "
                                               "повреждения: 'D:\\docs\\[конец файла "))
      << boxes.back();
  EXPECT_NE(wizard_->lastRunResult(), RUN_DONE);
}

// f.svb holds the files of D:\\docs; since then the source's partition was formatted anew, and the
// volume that has D: now is another one.
class ReformattedSourceTest : public RestoreWizardTest {
 protected:
  ReformattedSourceTest() : RestoreWizardTest({}, &BackUpAndFormatAnew) {}

 public:
  static void BackUpAndFormatAnew(const support::Path& archives) {
    BackUpDocsInto(archives);
    const support::Path folder = archives.parent_path();
    const support::Path source = folder / "source.img";
    const support::PartitionEntry partition = support::ReadPartitionTable(source).at(0);
    const support::Path volume = folder / "d.img";
    support::MakeVolume(volume, support::VolumeType::kFat16, partition.size * 512,
                        {{"other.txt", Bytes(10, 0x4F)}});
    support::ReplacePartition(source, partition, volume);
  }
};

// Into their old place the files go only on the volume that they came from: the closing box names
// the volume that has the letter now and the way to another place, and no disk is written.
TEST_F(ReformattedSourceTest, FilesAreNotRestoredIntoTheVolumeThatHasTheirLetterNow) {
  Start();
  ASSERT_NO_FATAL_FAILURE(ToOldPlaceSummary(u"C:\\f.svb"));
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "other_volume_");
  const std::string closing = boxes.empty() ? std::string() : boxes.back();
  EXPECT_THAT(closing, testing::HasSubstr("Файлы архива взяты с тома FAT16 16 Мб"));
  EXPECT_THAT(closing, testing::HasSubstr("а буква D: сейчас у другого тома: FAT16 16 Мб"));
  EXPECT_THAT(closing, testing::HasSubstr("укажите папку назначения"));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(Hashes(), hashes_);
}

// l.svb holds the files of an ext3 volume whose names hold backslashes or tabs, as Linux names may.
class LinuxNamesArchiveTest : public RestoreWizardTest {
 protected:
  LinuxNamesArchiveTest()
      : RestoreWizardTest({}, &BackUpTheFiles, {},
                          {{{2048, 16 * kMiB / 512, 0x83},
                            support::VolumeType::kExt3,
                            {{"a\\b.txt", Bytes(10, 1)},
                             {"x\\y/z.txt", Bytes(10, 2)},
                             {"tab\there.txt", Bytes(10, 4)},
                             {"plain.txt", Bytes(10, 3)}}}}) {}

  static void BackUpTheFiles(const support::Path& archives) {
    BackUpWith(archives,
               "<archive><file>C:\\l.svb</file></archive><files><include>D:\\</include></files>");
  }
};

// Files whose names, or whose folders' names, hold a backslash or a tab are what is restored when
// they are ticked: the paths that the wizard gives the restore name them between quotes, a tab as
// ^I, as the messages do, and each finds its file.
TEST_F(LinuxNamesArchiveTest, TheFilesTickedAreNamedSoThatTheRestoreFindsThem) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\l.svb");
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestorePathPage, CvRestoreSubwizard::kOldPlaceFilesPage}));
  CvArchiveRestoreFileBrowser* files = wizard_->archiveFiles();
  const std::unique_ptr<CvBrowserItem> drive = FileItem(nullptr);
  ASSERT_TRUE(drive);
  files->checkItem(*drive, 0, true, CvBrowser::CHECK_OFF);
  const std::unique_ptr<CvBrowserItem> folder = FileItem(drive.get(), u"x\\y");
  ASSERT_TRUE(folder);
  for (const auto& [parent, name] :
       {std::pair{drive.get(), u"a\\b.txt"}, std::pair{drive.get(), u"tab\there.txt"},
        std::pair{folder.get(), u"z.txt"}}) {
    const std::unique_ptr<CvBrowserItem> file = FileItem(parent, name);
    ASSERT_TRUE(file);
    files->checkItem(*file, 0, true, CvBrowser::CHECK_ON);
    // The tree shows each name as the messages do.
    EXPECT_EQ(files->getText(*file).view(), ShownName(name));
  }
  EXPECT_EQ(files->getText(*folder).view(), u"\"x\\y\"");
  for (CvTreeList* tree : wizards_test::AllIn<CvTreeList>(wizard_.get())) {
    if (UiTreeItem* top = tree->getFirstItem(); top && top->getFirst()) {
      tree->expandTree(top->getFirst(), true);
    }
  }
  Settle();
  Shot("linux_names_files");
  ASSERT_TRUE(wizard_->applyFileSelection());
  std::vector<std::u16string> included;
  for (const Processor::String& path : wizard_->wizardOperation()->file_options().include) {
    included.emplace_back(path.View());
  }
  std::ranges::sort(included);
  EXPECT_EQ(included, (std::vector<std::u16string>{u"D:\\/\"a\\b.txt\"", u"D:\\/\"tab^Ihere.txt\"",
                                                   u"D:\\/\"x\\y\"/z.txt"}));
  ASSERT_TRUE(EnterThrough(
      {CvRestoreSubwizard::kOptionsPage, CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  EXPECT_THAT(EnterWithBox(), testing::HasSubstr("Данные восстановлены успешно"));
}

// q.svb holds the files of an ext3 D: among which a file and a folder are named between quotes,
// beside twins named as they are between the quotes; E: is an ext2 volume with a folder named
// between quotes to restore into, where the drive gets a folder of its own.
class QuotedNamesRestoreTest : public RestoreWizardTest {
 protected:
  QuotedNamesRestoreTest()
      : RestoreWizardTest({{{2048, 16 * kMiB / 512, 0x83},
                            support::VolumeType::kExt2,
                            {{"\"out\"/keep.txt", Bytes(4, 9)}}}},
                          &BackUpTheFiles, {},
                          {{{2048, 16 * kMiB / 512, 0x83},
                            support::VolumeType::kExt3,
                            {{"\"notes\"", Bytes(10, 1)},
                             {"notes", Bytes(10, 2)},
                             {"\"docs\"/in.txt", Bytes(10, 3)},
                             {"docs/out.txt", Bytes(10, 4)}}}}) {}

  static void BackUpTheFiles(const support::Path& archives) {
    BackUpWith(archives,
               "<archive><file>C:\\q.svb</file></archive><files><include>D:\\</include></files>");
  }
  // The row of the archive's drive in the files page's tree, opened.
  void OpenDriveRow(CvTreeList** tree, UiTreeItem** drive) {
    for (CvTreeList* shown : wizards_test::AllIn<CvTreeList>(wizard_.get())) {
      if (&shown->browser() == wizard_->archiveFiles()) *tree = shown;
    }
    ASSERT_NE(*tree, nullptr);
    UiTreeItem* top = (*tree)->getFirstItem();
    *drive = top && top->getFirst() ? top->getFirst() : top;
    ASSERT_NE(*drive, nullptr);
    if (!(*drive)->isExpanded()) ClickTreeRow(**tree, **drive, true);
    ASSERT_TRUE((*drive)->isExpanded());
  }
};

// A file and a folder named between quotes, ticked by clicks in the tree, are restored into a
// folder so named that was picked: the paths that the wizard gives the restore lead to them, and
// not to their twins named as they are between the quotes.
TEST_F(QuotedNamesRestoreTest, TheFileAndFolderClickedAreRestoredIntoTheFolderPicked) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\q.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kRestorePathPage}));
  ClickRadio("Восстановить в другое место");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFolderPage}));
  BackupSourceFileList* folders = wizard_->folderView();
  const std::unique_ptr<CvBrowserItem> target = folders->findByName(folders->getRoot(), u"E:");
  ASSERT_TRUE(target);
  std::unique_ptr<CvBrowserItem> out;
  for (auto walk = folders->createIterator(target.get()); walk && walk->isValid(); walk->next()) {
    if (walk->current()->getName().view() == u"\"out\"") out = walk->current()->clone();
  }
  ASSERT_TRUE(out);
  folders->setCurrentItem(out.get(), true);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kFilesPage}));

  CvTreeList* tree = nullptr;
  UiTreeItem* drive = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenDriveRow(&tree, &drive));
  // Everything is ticked at first: the drive's box clears it.
  if (drive->getCheck() != 0) ClickTreeRow(*tree, *drive, false);
  ASSERT_EQ(drive->getCheck(), 0);
  for (const std::u16string_view shown : {u"\"\"\"notes\"\"\"", u"\"\"\"docs\"\"\""}) {
    ASSERT_NO_FATAL_FAILURE(TickTreeRow(*tree, *drive, shown));
  }
  Shot("quoted_names_files");
  // Enter in the tree is the tree's.
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  EXPECT_THAT(EnterWithBox(), testing::HasSubstr("Данные восстановлены успешно"));

  const support::Path volume = scratch_ / "e.img";
  support::ExtractPartition(target_, support::ReadPartitionTable(target_).at(0), volume);
  EXPECT_TRUE(support::VolumeIsClean(volume, support::VolumeType::kExt2));
  const support::FileTree restored = support::ExtractTree(volume, support::VolumeType::kExt2);
  EXPECT_EQ(restored, (support::FileTree{{"\"out\"/keep.txt", Bytes(4, 9)},
                                         {"\"out\"/Drive(D)/\"notes\"", Bytes(10, 1)},
                                         {"\"out\"/Drive(D)/\"docs\"/in.txt", Bytes(10, 3)}}));
}

// f2.svb holds the files of D:\\docs twice: a full point described "first point" and, a second
// later and after plan.txt changed, an incremental one described "second point".
class TwoDescribedFilePointsTest : public RestoreWizardTest,
                                   public testing::WithParamInterface<bool> {
 protected:
  TwoDescribedFilePointsTest() : RestoreWizardTest({}, &BackUpTwiceDescribed) {}

  static void BackUpTwiceDescribed(const support::Path& archives) {
    constexpr char kFiles[] =
        "<archive><file>C:\\f2.svb</file></archive><files><include>D:\\docs</include></files>";
    BackUpWith(archives, std::string(kFiles) + "<options description='first point'/>");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ChangeSourceFiles(archives);
    BackUpWith(archives,
               std::string(kFiles) + "<options incremental='true' description='second point'/>");
  }
};

// A restore of files tells the point chosen and no other of the archive: not the newest point's
// time or description beside the chosen one's.
TEST_P(TwoDescribedFilePointsTest, TheSummaryDescribesThePointChosen) {
  const bool full = GetParam();
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\f2.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPointPage}));
  std::string chosen;
  std::string other;
  ASSERT_NO_FATAL_FAILURE(ChooseOneOfTwoPoints(true, full, &chosen, &other));
  ASSERT_TRUE(
      EnterThrough({CvRestoreSubwizard::kRestorePathPage, CvRestoreSubwizard::kOldPlaceFilesPage,
                    CvRestoreSubwizard::kOptionsPage}));
  // The additional settings follow those of the files' security.
  const auto views = wizards_test::AllIn<CvWizardPropertyView>(wizard_.get());
  ASSERT_EQ(views.size(), 1u);
  ui_->Click(*views[0]->tree());
  Settle();
  Press(Key::kHome);
  Press(Key::kDown);
  for (UiCheckButton* box : wizards_test::AllIn<UiCheckButton>(wizard_.get())) {
    if (box->getText().toUtf8().find("роверить архив перед") != std::string::npos) ui_->Click(*box);
  }
  Settle();
  ASSERT_EQ(wizard_->additionalOptions().verify_before_restore, 1);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOverwritePage, kSummaryPage}));
  Shot(full ? "full_file_point_summary" : "incremental_file_point_summary");
  const std::string summary = AllTextIn(wizard_.get());
  ExpectOnlyThePointChosen(summary, full, chosen, other);
  // The files' own lines count the points up to the one restored.
  EXPECT_THAT(summary, testing::HasSubstr(full ? "Архив создан:" : "Число инкр. архивов:\t2"));
  EXPECT_THAT(summary, testing::HasSubstr("Точек в архиве:\t2"));
  CancelAndCompareDisks();
}

// Back from the summary to the points and another point chosen: the summary tells that one.
TEST_F(TwoDescribedFilePointsTest, AnotherPointChosenAfterTheSummaryIsTheOneItTells) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\f2.svb");
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPointPage}));
  const auto onwards = [this] {
    return EnterThrough({CvRestoreSubwizard::kRestorePathPage,
                         CvRestoreSubwizard::kOldPlaceFilesPage, CvRestoreSubwizard::kOptionsPage,
                         CvRestoreSubwizard::kOverwritePage, kSummaryPage});
  };
  std::string chosen;
  std::string other;
  ASSERT_NO_FATAL_FAILURE(ChooseOneOfTwoPoints(true, true, &chosen, &other));
  ASSERT_TRUE(onwards());
  ExpectOnlyThePointChosen(AllTextIn(wizard_.get()), true, chosen, other);
  for (int step = 0; step < 8 && wizard_->getCurrent() != CvRestoreSubwizard::kPointPage; ++step) {
    Back();
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kPointPage);
  ASSERT_NO_FATAL_FAILURE(ChooseOneOfTwoPoints(true, false, &chosen, &other));
  ASSERT_TRUE(onwards());
  Shot("other_point_summary");
  ExpectOnlyThePointChosen(AllTextIn(wizard_.get()), false, chosen, other);
  CancelAndCompareDisks();
}

TEST_F(TwoDescribedFilePointsTest, TheCheckCountsTheFilesPointsAsThoseOfImages) {
  const std::string summary = CheckSummaryOf(u"C:\\f2.svb");
  EXPECT_THAT(summary, testing::HasSubstr("Файловый")) << summary;
  EXPECT_THAT(summary, testing::HasSubstr(kTwoPointsCounted));
  EXPECT_THAT(summary, testing::HasSubstr("second point"));
}

INSTANTIATE_TEST_SUITE_P(, TwoDescribedFilePointsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Full" : "Incremental";
                         });

// f.svb holds the files of D:\\docs, with a large one, which has been deleted since.
class LargeFileArchiveTest : public RestoreWizardTest {
 protected:
  explicit LargeFileArchiveTest(
      const std::function<void(const support::Path&)>& made = &BackUpAndDelete)
      : RestoreWizardTest(
            {}, made, {},
            {{{2048, 16 * kMiB / 512, 0x06}, support::VolumeType::kFat16, WithLargeFile()}}) {}

  // To the summary of restoring the archive's files to their old place.
  void ToSummary() {
    Start();
    ToOldPlaceSummary(u"C:\\f.svb");
  }

  static support::FileTree WithLargeFile() {
    support::FileTree tree = kSourceFiles;
    tree["docs/large.bin"] = support::RandomContent(3 * kMiB, 5);
    return tree;
  }
  static void BackUpAndDelete(const support::Path& archives) {
    BackUpDocsInto(archives);
    ChangeSourceFiles(archives, {"docs/large.bin"});
  }
};

// The archive cannot be read: once the disk's question about the read is cancelled, the run
// stops as cancelled, asking nothing more, not even the same question again for the read that a
// read ahead left to smaller steps, and says that it restored nothing.
TEST_F(LargeFileArchiveTest, AnArchiveThatCannotBeReadAsksOnceAndStops) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummary());
  const support::PartitionEntry drive = support::ReadPartitionTable(archives_).at(0);
  archives_device_->FailSectors(platform::memory::Transfers::kReads, drive.start, drive.size);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "archive_read_error_");
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Ошибка при чтении сектор"));
  EXPECT_EQ(boxes[1], "Операция отменена.\n\nДо остановки не восстановлен ни один файл.\n");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_CANCELLED);
}

class DamagedFileArchiveTest : public LargeFileArchiveTest {
 protected:
  DamagedFileArchiveTest() : LargeFileArchiveTest(&BackUpAndDamage) {}

  // A bit of the large file's stored bytes, which no compression changes, flips in each archive
  // that holds them.
  static void BackUpAndDamage(const support::Path& archives) {
    BackUpAndDelete(archives);
    Bytes disk = support::ReadFile(archives);
    const Bytes large = WithLargeFile().at("docs/large.bin");
    const auto slice = large.begin() + static_cast<std::ptrdiff_t>(large.size() / 2);
    int damaged = 0;
    for (auto found = disk.begin();
         (found = std::search(found, disk.end(), slice, slice + 4096)) != disk.end(); ++damaged) {
      found[100] ^= 1;
      found += 4096;
    }
    EXPECT_GE(damaged, 1);
    support::WriteFile(archives, disk);
  }
};

// Damaged data of the archive is no refusal of one file by the target: the question about it
// offers Retry and Cancel, as about a read of the archive, and no Skip.
TEST_F(DamagedFileArchiveTest, ItsFileIsNotOfferedForSkipping) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSummary());
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEscape, "damaged_archive_", &buttons);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Не удалось восстановить файл или папку: "
                                           "'D:\\docs\\large.bin'."));
  EXPECT_EQ(buttons[0], MessageBoxRequest::kRetry | MessageBoxRequest::kCancel)
      << std::hex << buttons[0];
  EXPECT_THAT(boxes[1], testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// The archive is of a disk that holds a Keepvault beside its volume. Its backup leaves the
// Keepvault's contents out, so the restore makes it anew: the wizard gives it its label back.
// One of FAT32's size, and one too small for FAT32, which comes back as FAT16.
struct VaultCase {
  uint32_t mib;
  support::VolumeType volume;
};

class KeepvaultDiskRestoreTest : public RestoreWizardTest,
                                 public testing::WithParamInterface<VaultCase> {
 protected:
  static constexpr support::PartitionEntry kVolume{2048, 16 * kMiB / 512, 0x06};
  const support::PartitionEntry kVault{2048 + 16 * kMiB / 512, GetParam().mib* kMiB / 512, 0xBC};
  KeepvaultDiskRestoreTest()
      : RestoreWizardTest({}, {}, {},
                          {{kVolume, support::VolumeType::kFat16, kSourceFiles},
                           {{2048 + 16 * kMiB / 512, GetParam().mib * kMiB / 512, 0xBC},
                            GetParam().volume,
                            {},
                            {"-n", "CORVANE KV"}}}) {}
};

INSTANTIATE_TEST_SUITE_P(Sizes, KeepvaultDiskRestoreTest,
                         testing::Values(VaultCase{68, support::VolumeType::kFat32},
                                         VaultCase{16, support::VolumeType::kFat16}),
                         [](const auto& info) { return std::to_string(info.param.mib) + "MiB"; });

TEST_P(KeepvaultDiskRestoreTest, ARestoredDiskGetsItsKeepvaultLabelledAgain) {
  ASSERT_NO_FATAL_FAILURE(ToSourcePage(u"C:\\a.svb"));
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  sources->checkItem(*DiskItem(*sources, 0), 0, true, CvBrowser::CHECK_ON);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  CvDaRestoreBrowser* targets = wizard_->targetView();
  const auto blank = DiskItem(*targets, 2);
  targets->mark(CvBrowser::MARK_SELECTED, *blank, true, true);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  // Each view keeps what was chosen in it; the target view also what the item made, and marks it.
  const auto stacks = [&] {
    return std::vector<size_t>{sources->stackSize(true), sources->stackSize(false),
                               targets->stackSize(true), targets->stackSize(false)};
  };
  EXPECT_EQ(stacks(), (std::vector<size_t>{1, 0, 1, 1}));
  EXPECT_FALSE(sources->holdsKeepvault(true, 0));  // the image holds none
  EXPECT_FALSE(targets->holdsKeepvault(true, 0));  // the blank disk held none
  EXPECT_TRUE(targets->holdsKeepvault(false, 0));  // the planned disk holds one
  EXPECT_TRUE(sources->marksStackA());
  EXPECT_FALSE(targets->marksStackA());
  EXPECT_TRUE(targets->isChosen(*blank));
  // Back takes what the item made off again, and Next puts it back once.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  EXPECT_EQ(stacks(), (std::vector<size_t>{1, 0, 0, 0}));
  EXPECT_FALSE(targets->isChosen(*blank));
  targets->mark(CvBrowser::MARK_SELECTED, *blank, true, true);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  EXPECT_EQ(stacks(), (std::vector<size_t>{1, 0, 1, 1}));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(Hashes(), hashes_);

  const std::string closing = EnterWithBox();
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно.\n\nВосстановленный "
                                          "жесткий диск содержит Keepvault"));
  EXPECT_EQ(Hashes()[1], hashes_[1]);
  ASSERT_EQ(TargetTable(), (std::vector<support::PartitionEntry>{kVolume, kVault}));
  const support::Path volume = CleanVolume(target_, kVolume);
  const support::Path vault = CleanVolume(target_, kVault, "vault.img");
  EXPECT_EQ(support::OutputOf({"fatlabel", vault}), "CORVANE KV\n");
  // The Keepvault comes back with the FAT that fits its size.
  const bool small = GetParam().volume == support::VolumeType::kFat16;
  const Bytes kind = support::ReadFileRange(vault, small ? 0x36 : 0x52, 5);
  EXPECT_EQ(std::string(kind.begin(), kind.end()), small ? "FAT16" : "FAT32");
  ExpectThePlanIn(volume);
}

// The partition table of the second disk, which the restore does not touch, cannot be read when the
// run takes the engine's plan, and the user passes over it and every later failed sector of it. The
// run ends with errors that name it, but it went to its end: the Keepvault is back and gets its
// label back, as after a run without errors.
TEST_P(KeepvaultDiskRestoreTest, ARunOverASkippedSectorStillLabelsTheKeepvault) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToSourcePage(u"C:\\a.svb"));
  ASSERT_NO_FATAL_FAILURE(DiskOntoDisk(*wizard_, 0, 2));
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  source_device_->FailSectors(platform::memory::Transfers::kReads, 0);
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      // Skip all.
      Answering(" сектора ", 2, Key::kEnter, questions), "vault_over_skip_");
  source_device_->Repair();
  EXPECT_EQ(questions, 1) << testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), testing::StartsWith("Операция завершена с ошибками.")) << boxes.back();
  EXPECT_THAT(boxes.back(), testing::HasSubstr("которые не удалось прочитать: 0 на диске 2"))
      << boxes.back();
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr(".\n\nВосстановленный жесткий диск содержит Keepvault"))
      << boxes.back();
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  ASSERT_EQ(TargetTable(), (std::vector<support::PartitionEntry>{kVolume, kVault}));
  const support::Path vault = CleanVolume(target_, kVault, "vault.img");
  EXPECT_EQ(support::OutputOf({"fatlabel", vault}), "CORVANE KV\n");
}

// The target disk holds a Keepvault partition that no file system was ever put on.
class UnformattedKeepvaultTest : public RestoreWizardTest {
 protected:
  UnformattedKeepvaultTest() : RestoreWizardTest({{{2048, 8 * kMiB / 512, 0xBC}}}) {}
};

// A disk goes over one that holds a Keepvault only after a yes to the question, whose default is
// no.
TEST_F(UnformattedKeepvaultTest, ADiskGoesOverAKeepvaultOnlyAfterAYes) {
  ToSourcePage(u"C:\\a.svb");
  ASSERT_NO_FATAL_FAILURE(ChooseTheDiskAndTheBlankOne());
  std::string question = EnterWithBox("keepvault_question_no");
  EXPECT_EQ(question,
            "Вы уверены, что хотите восстановить поверх диска, который содержит Keepvault?");
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  EXPECT_EQ(wizard_->targetView()->stackSize(true), 0u);
  AnswerBoxWith(&question, MessageBoxRequest::kYes);
  Press(Key::kEnter);
  // The Keepvault is data of the disk like any other.
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kClearTargetPage);
  EXPECT_EQ(wizard_->targetView()->stackSize(true), 1u);
  EXPECT_EQ(Hashes(), hashes_);
}

// A run whose data are back but whose Keepvault cannot get its label says both, as a warning.
TEST_F(UnformattedKeepvaultTest, ALabelThatCannotBeWrittenIsToldBesideTheSuccess) {
  ASSERT_NO_FATAL_FAILURE(ToSourcePage(u"C:\\a.svb"));
  // What a run leaves: a disk without a Keepvault put onto one that had none, which now has one.
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  CvDaRestoreBrowser* targets = wizard_->targetView();
  sources->pushChoice(DiskItem(*sources, 0), true);
  targets->pushChoice(DiskItem(*targets, 1), true);
  targets->pushChoice(DiskItem(*targets, 2), false);
  ASSERT_TRUE(targets->holdsKeepvault(false, 0));

  const std::string text = wizard_->captionText(RUN_DONE).toUtf8();
  EXPECT_THAT(text, testing::StartsWith("Данные восстановлены успешно.\n\nНе удалось вернуть "
                                        "Keepvault на восстановленном диске метку «CORVANE KV»: "));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("содержит Keepvault")));
  EXPECT_EQ(wizard_->captionIcon(RUN_DONE), MessageBoxRequest::kWarning);
  EXPECT_EQ(wizard_->captionIcon(RUN_FAILED), MessageBoxRequest::kError);
  EXPECT_EQ(Hashes(), hashes_);
}

// A wizard that always asks for the logon tells its folder list so.
TEST_F(RestoreWizardTest, TheFolderListOfAWizardThatAlwaysLogsOnIsOfItsOwnMode) {
  ui_->Show();
  wizard_ = std::make_unique<CvRestoreImageWizard>(
      ui_->shell(), CvRestoreImageWizard::kShellOptions | SUBWIZARD_ALWAYS_ASK_LOGON);
  EXPECT_EQ(wizard_->folderView()->mode(), 5u);
}

}  // namespace

namespace {

// A Keepvault protected by a password, which holds only what the create-image wizard writes.
class ProtectedKeepvaultTest : public RestoreWizardTest {
 protected:
  static constexpr char16_t kSecret[] = u"сезам-5";
  ProtectedKeepvaultTest()
      : RestoreWizardTest({}, {}, {}, {}, wizards_test::ProtectedKeepvaultFiles(kSecret)) {}

  // The create-image wizard of the main window backs the second disk up into the Keepvault,
  // giving the Keepvault's password on its page, and by mouse: the fixture's keys go to the
  // restore wizard.
  void BackUpIntoTheKeepvault() {
    CloseWizard();
    // The archive page's tip on extending an archive is not what this is about.
    ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
    auto backup = std::make_unique<CvCreateImageWizard>(ui_->shell());
    backup->create();
    backup->show(PLACEMENT_SCREEN);
    ui_->RunToIdle();
    const auto next = [&] {
      ui_->Click(*backup->nextButton());
      Settle();
    };
    next();
    next();
    ASSERT_EQ(backup->getCurrent(), CvBackupSubwizard::kDisksPage);
    const auto disk = DiskItem(*backup->diskBrowser(), 1);
    ASSERT_TRUE(disk);
    backup->diskBrowser()->checkItem(*disk, 0, true, CvBrowser::CHECK_ON);
    Settle();
    next();
    ASSERT_EQ(backup->getCurrent(), kArchivePage);
    ASSERT_TRUE(wizards_test::ChooseListed(*backup->fileBrowser())) << "no Keepvault listed";
    Settle();
    next();
    ASSERT_EQ(backup->getCurrent(), CvBackupSubwizard::kKeepvaultModePage);
    next();
    ASSERT_EQ(backup->getCurrent(), CvBackupSubwizard::kKeepvaultPasswordPage);
    auto* page = dynamic_cast<CvPasswordPage*>(backup->currentPage());
    ASSERT_NE(page, nullptr);
    page->passwordField()->setText(UiString(kSecret));
    next();
    ASSERT_EQ(backup->getCurrent(), CvBackupSubwizard::kOptionsPage);
    next();
    ASSERT_EQ(backup->getCurrent(), CvBackupSubwizard::kCommentPage);
    next();
    ASSERT_EQ(backup->getCurrent(), kSummaryPage);
    std::string closing;
    AnswerBox(&closing, "protected_keepvault_backup");
    // Proceed by key, as the message box that the run ends with takes its answer.
    if (!ui_->app()->core().focus_window) backup->setFocus();
    ui_->Press(Key::kEnter);
    Settle();
    EXPECT_EQ(closing, "Процесс создания архива успешно завершен.");
    backup->destroy();
  }
};

TEST_F(ProtectedKeepvaultTest, WhatTheBackupWroteIsRestoredAfterTheKeepvaultsPassword) {
  // Nothing backed up yet: the Keepvault is refused before its password is asked.
  ChooseKeepvault();
  const std::string empty = EnterWithBox("protected_keepvault_empty");
  EXPECT_EQ(empty, "Keepvault не содержит архивных файлов.");
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  BackUpIntoTheKeepvault();
  if (HasFatalFailure()) return;
  const std::vector<std::string> backed_up = Hashes();
  EXPECT_EQ(backed_up[1], hashes_[1]);

  ChooseKeepvault();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kKeepvaultPasswordPage}));
  Shot("protected_keepvault_password");
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  page->passwordField()->setText(UiString(u"сезам-6"));
  const std::string refusal = EnterWithBox("protected_keepvault_wrong");
  EXPECT_THAT(refusal, testing::HasSubstr("Пароль не совподает"));
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kKeepvaultPasswordPage);
  page->passwordField()->setText(UiString(kSecret));
  Press(Key::kEnter);
  // The Keepvault's one archive is taken; it has no password of its own.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kRestoreTypePage);
  EXPECT_FALSE(wizard_->archive()->IsPasswordRequired());
  RestoreTheDiskOntoTheBlankOne(backed_up);
}

}  // namespace

namespace {

// What the restore takes of the archive: a disk, a partition, the boot record, or files.
enum class Take { kDisk, kPartition, kMbr, kFiles };

// A restore by the archive's kind, its points, its place and what it takes; the pages that Next
// visits from the archive page to the summary, keeping each page's own choice.
struct RestoreRoute {
  const char* name;
  std::u16string_view archive;  // none: the Keepvault, which holds two points
  Take take = Take::kDisk;
  // The files go into C:\back rather than their old place, where each drive of the archive has a
  // folder of its own; they never overwrite what is there.
  bool other_place = false;
  std::vector<int> pages;
};
void PrintTo(const RestoreRoute& route, std::ostream* out) { *out << route.name; }

class RestoreRoutes : public RestoreWizardTest, public testing::WithParamInterface<RestoreRoute> {
 protected:
  RestoreRoutes()
      : RestoreWizardTest(
            {}, &MakeArchivesAndFolder,
            {std::string("</archive><options ") + KeepvaultRestoreTest::kVaultOptions + "/>",
             std::string("</archive><options incremental='true' ") +
                 KeepvaultRestoreTest::kVaultOptions + "/>"}) {}

  // Beside the archives, f.svb of D:\docs, and the folder C:\back with files that the restores
  // into it must not overwrite.
  static void MakeArchivesAndFolder(const support::Path& archives) {
    FileArchiveTest::BackUpAndChange(archives);
    const support::PartitionEntry partition = support::ReadPartitionTable(archives).at(0);
    const support::Path volume = archives.parent_path() / "c.img";
    const support::Path kept = archives.parent_path() / "kept.txt";
    support::ExtractPartition(archives, partition, volume);
    support::WriteFile(kept, Bytes(10, 0x4B));
    for (const char* folder : {"::back", "::back/Drive(D)", "::back/Drive(D)/docs"}) {
      support::OutputOf({"mmd", "-i", volume, folder});
    }
    for (const char* file : {"::back/Drive(D)/readme.txt", "::back/Drive(D)/docs/notes.txt"}) {
      support::OutputOf({"mcopy", "-i", volume, kept, file});
    }
    support::ReplacePartition(archives, partition, volume);
  }
  // What a file of C: holds.
  std::string FileOfC(const std::string& path) {
    const support::Path volume =
        CleanVolume(archives_, support::ReadPartitionTable(archives_).at(0), "c-after.img");
    return support::OutputOf({"mtype", "-i", volume, "::" + path});
  }

  // Makes C:\back the folder view's choice.
  void ChooseOtherFolder() {
    BackupSourceFileList* folders = wizard_->folderView();
    const std::unique_ptr<CvBrowserItem> drive = folders->findByName(folders->getRoot(), u"C:");
    ASSERT_TRUE(drive);
    const std::unique_ptr<CvBrowserItem> folder = folders->findByName(drive.get(), u"back");
    ASSERT_TRUE(folder);
    folders->setCurrentItem(folder.get(), true);
    Settle();
  }
  // The page's choice, as the route takes it.
  void TakeChoice(int page, const RestoreRoute& route) {
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    switch (page) {
      case kArchivePasswordPage: {
        auto* password = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
        ASSERT_NE(password, nullptr);
        password->passwordField()->setText(UiString(u"пароль-1"));
        break;
      }
      case CvRestoreSubwizard::kRestoreTypePage:
        if (route.take == Take::kFiles) PickRadio(Key::kDown);
        break;
      case CvRestoreSubwizard::kRestorePathPage:
        if (route.other_place) ClickRadio("Восстановить в другое место");
        break;
      case CvRestoreSubwizard::kSourcePage:
        if (route.take == Take::kDisk) {
          ClickDiskBox(0);
        } else if (route.take == Take::kPartition) {
          ClickRowBox(*PartitionOf(*sources, *DiskItem(*sources, 0)));
        } else {
          for (auto walk = sources->createIterator(DiskItem(*sources, 0).get());
               walk && walk->isValid(); walk->next()) {
            if (CvDaBrowser::isMbr(*walk->current())) ClickRowBox(*walk->current());
          }
        }
        break;
      case CvRestoreSubwizard::kPartitionTargetPage:
        ChooseTarget(*TargetRegion(true));
        break;
      case CvRestoreSubwizard::kDiskTargetPage:
      case CvRestoreSubwizard::kMbrTargetPage:
        ClickDiskRow(2);
        break;
      case CvRestoreSubwizard::kFolderPage:
        ChooseOtherFolder();
        break;
      case CvRestoreSubwizard::kOverwritePage:
        if (route.other_place) ClickRadio("Не перезаписывать существующий файл");
        break;
    }
  }
};

TEST_P(RestoreRoutes, VisitThePagesOfWhatTheyRestoreAndRestoreIt) {
  const RestoreRoute& route = GetParam();
  Start();
  ASSERT_TRUE(EnterThrough({kArchivePage}));
  ASSERT_NO_FATAL_FAILURE(ChooseArchive(route.archive));
  std::vector<int> pages;
  for (int step = 0; step < 16; ++step) {
    const int page = wizard_->getCurrent();
    pages.push_back(page);
    if (page == kSummaryPage) break;
    TakeChoice(page, route);
    Shot(std::string("route_") + route.name + "_" + std::to_string(page));
    Press(Key::kEnter);
  }
  ASSERT_EQ(pages, route.pages);
  // Nothing is written before Proceed.
  EXPECT_EQ(Hashes(), hashes_);
  // The Keepvault's archives end with words of their own.
  EXPECT_THAT(Proceed(), testing::AnyOf(testing::HasSubstr("Данные восстановлены успешно"),
                                        testing::HasSubstr("Ваши данные успешно восстановлены")));
  // The archive's source disk is no target of any route but the old place of the files.
  if (route.take != Take::kFiles || route.other_place) {
    EXPECT_EQ(Hashes()[1], hashes_[1]);
  }
  if (route.take != Take::kFiles) {
    const support::CommandResult table = support::RunCommand({"sfdisk", "-V", target_});
    EXPECT_EQ(table.status, 0) << table.out << table.err;
  }
  if (route.take == Take::kDisk || route.take == Take::kPartition) {
    const auto partitions = support::ReadPartitionTable(target_);
    ASSERT_EQ(partitions.size(), 1u);
    const support::Path volume = CleanVolume(target_, partitions[0]);
    EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}),
              std::string(70000, 'Z'));
  }
  if (route.take == Take::kMbr) {
    const Bytes restored = BootRecordOf(target_);
    const Bytes original = BootRecordOf(source_);
    EXPECT_TRUE(std::equal(restored.begin(), restored.begin() + 446, original.begin()));
  }
  if (route.other_place) {
    EXPECT_EQ(wizard_->overwriteMode, 2);
    // What was there stays; what was not is restored.
    const std::string kept(10, 'K');
    EXPECT_EQ(FileOfC("back/Drive(D)/docs/notes.txt"), kept);
    EXPECT_EQ(FileOfC("back/Drive(D)/docs/plan.txt"), std::string(70000, 'Z'));
    if (route.archive == u"C:\\a.svb") {
      EXPECT_EQ(FileOfC("back/Drive(D)/readme.txt"), kept);
    }
  }
}

using Page = CvRestoreSubwizard;
constexpr int kWholeDiskPages[] = {Page::kSourcePage, Page::kDiskTargetPage, Page::kAnotherItemPage,
                                   Page::kOptionsPage, kSummaryPage};
std::vector<int> Route(std::initializer_list<int> head, std::span<const int> tail = {}) {
  std::vector<int> pages = head;
  pages.insert(pages.end(), tail.begin(), tail.end());
  return pages;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, RestoreRoutes,
    testing::Values(
        RestoreRoute{.name = "ImageDisk",
                     .archive = u"C:\\a.svb",
                     .pages = Route({kArchivePage, Page::kRestoreTypePage}, kWholeDiskPages)},
        RestoreRoute{
            .name = "ImagePartitionIntoFreeSpace",
            .archive = u"C:\\a.svb",
            .take = Take::kPartition,
            .pages = {kArchivePage, Page::kRestoreTypePage, Page::kSourcePage,
                      Page::kPartitionTargetPage, Page::kTypePage, Page::kFileSystemPage,
                      Page::kSizePage, Page::kAnotherItemPage, Page::kOptionsPage, kSummaryPage}},
        RestoreRoute{
            .name = "ImageBootRecord",
            .archive = u"C:\\a.svb",
            .take = Take::kMbr,
            .pages = {kArchivePage, Page::kRestoreTypePage, Page::kSourcePage, Page::kMbrTargetPage,
                      Page::kAnotherItemPage, Page::kOptionsPage, kSummaryPage}},
        RestoreRoute{
            .name = "ImageFilesToAnotherFolder",
            .archive = u"C:\\a.svb",
            .take = Take::kFiles,
            .other_place = true,
            .pages = {kArchivePage, Page::kRestoreTypePage, Page::kFolderPage, Page::kFilesPage,
                      Page::kOptionsPage, Page::kOverwritePage, kSummaryPage}},
        RestoreRoute{.name = "ProtectedImageDisk",
                     .archive = u"C:\\locked.svb",
                     .pages = Route({kArchivePage, kArchivePasswordPage, Page::kRestoreTypePage},
                                    kWholeDiskPages)},
        RestoreRoute{.name = "TwoPointsDisk",
                     .archive = u"C:\\b.svb",
                     .pages = Route({kArchivePage, Page::kPointPage, Page::kRestoreTypePage},
                                    kWholeDiskPages)},
        RestoreRoute{
            .name = "TwoPointsPartition",
            .archive = u"C:\\b.svb",
            .take = Take::kPartition,
            .pages = {kArchivePage, Page::kPointPage, Page::kRestoreTypePage, Page::kSourcePage,
                      Page::kPartitionTargetPage, Page::kTypePage, Page::kFileSystemPage,
                      Page::kSizePage, Page::kAnotherItemPage, Page::kOptionsPage, kSummaryPage}},
        RestoreRoute{.name = "KeepvaultDisk",
                     .pages = Route({kArchivePage, Page::kPlacePointPage, Page::kRestoreTypePage},
                                    kWholeDiskPages)},
        RestoreRoute{.name = "KeepvaultBootRecord",
                     .take = Take::kMbr,
                     .pages = {kArchivePage, Page::kPlacePointPage, Page::kRestoreTypePage,
                               Page::kSourcePage, Page::kMbrTargetPage, Page::kAnotherItemPage,
                               Page::kOptionsPage, kSummaryPage}},
        RestoreRoute{.name = "KeepvaultPartitionIntoFreeSpace",
                     .take = Take::kPartition,
                     .pages = {kArchivePage, Page::kPlacePointPage, Page::kRestoreTypePage,
                               Page::kSourcePage, Page::kPartitionTargetPage, Page::kTypePage,
                               Page::kFileSystemPage, Page::kSizePage, Page::kAnotherItemPage,
                               Page::kOptionsPage, kSummaryPage}},
        RestoreRoute{.name = "FileArchiveToTheOldPlace",
                     .archive = u"C:\\f.svb",
                     .take = Take::kFiles,
                     .pages = {kArchivePage, Page::kRestorePathPage, Page::kOldPlaceFilesPage,
                               Page::kOptionsPage, Page::kOverwritePage, kSummaryPage}},
        RestoreRoute{
            .name = "FileArchiveToAnotherFolder",
            .archive = u"C:\\f.svb",
            .take = Take::kFiles,
            .other_place = true,
            .pages = {kArchivePage, Page::kRestorePathPage, Page::kFolderPage, Page::kFilesPage,
                      Page::kOptionsPage, Page::kOverwritePage, kSummaryPage}}),
    [](const testing::TestParamInfo<RestoreRoute>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The engine's plan as its journal writes it: the disks as they are and every planned step.
std::string Journal() {
  std::string text;
  EXPECT_EQ(da_api_write_state(text, /*keep_plan=*/true), DaJournalResult::kDone);
  return text;
}

// Two items onto the disk that keeps a volume: the archive's partition into the free space behind
// it, as a logical partition of a size of its own, and the boot record. Back and Next over every
// page of the way plan each time what the straight way planned; Proceed carries it out.
TEST_F(PartitionRestoreTest, BackAndNextOverEveryPagePlanWhatTheStraightWayPlanned) {
  const std::string kept = KeptHash();
  constexpr uint32_t kNewSectors = 12 * kMiB / 512;
  constexpr uint32_t kCylinder = 255 * 63;
  // The size planned on the size page for the place chosen; none before it is typed.
  std::optional<int64_t> planned_size;
  // The choice of the route's `index`-th page, as the user makes it.
  const auto take = [&](size_t index) {
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    switch (wizard_->getCurrent()) {
      case CvRestoreSubwizard::kPartitionTargetPage:
        ChooseTarget(*TargetRegion(true));
        planned_size.reset();
        break;
      case CvRestoreSubwizard::kTypePage:
        ClickRadio("Логический");
        break;
      case CvRestoreSubwizard::kSizePage: {
        CvSpinnerDA* size = SizeSpinner(wizard_.get());
        ASSERT_NE(size, nullptr);
        if (planned_size) {
          // Shown again for the same place, the page shows the size typed before.
          EXPECT_EQ(size->getStoredValue(), *planned_size);
        } else {
          // The size proposed is the free space's, whole cylinders more than the one typed.
          EXPECT_GT(size->getStoredValue() - int64_t(kNewSectors), int64_t(kCylinder));
        }
        size->storeValue(kNewSectors);
        Settle();
        planned_size = size->getStoredValue();
        break;
      }
      case CvRestoreSubwizard::kAnotherItemPage:
        // One page for both questions: it shows the answer given last.
        ClickRadio(index < 5 ? "Да, я хочу восстановить еще один раздел или диск"
                             : "Нет, я не хочу больше ничего восстанавливать");
        break;
      case CvRestoreSubwizard::kNextSourcePage:
        for (auto walk = sources->createIterator(DiskItem(*sources, 0).get());
             walk && walk->isValid(); walk->next()) {
          if (CvDaBrowser::isMbr(*walk->current()) && !Ticked(*sources, *walk->current())) {
            ClickRowBox(*walk->current());
          }
        }
        break;
      case CvRestoreSubwizard::kMbrTargetPage:
        ClickDiskRow(2);
        break;
    }
  };
  ToPartitionTarget();
  std::vector<int> pages;
  for (int step = 0; step < 16 && wizard_->getCurrent() != kSummaryPage; ++step) {
    pages.push_back(wizard_->getCurrent());
    take(pages.size() - 1);
    Shot("zigzag_" + std::to_string(pages.back()));
    Press(Key::kEnter);
  }
  ASSERT_EQ(pages, (std::vector<int>{
                       CvRestoreSubwizard::kPartitionTargetPage, CvRestoreSubwizard::kTypePage,
                       CvRestoreSubwizard::kFileSystemPage, CvRestoreSubwizard::kSizePage,
                       CvRestoreSubwizard::kAnotherItemPage, CvRestoreSubwizard::kNextSourcePage,
                       CvRestoreSubwizard::kMbrTargetPage, CvRestoreSubwizard::kAnotherItemPage,
                       CvRestoreSubwizard::kOptionsPage}));
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::string straight = Journal();
  // The plan's commands stand before the commit.
  EXPECT_THAT(straight, testing::Not(testing::EndsWith("[commands]\ncommit\n")));
  const std::string summary = AllTextIn(wizard_.get());

  // Back over the last `count` pages and Next over them again, each page's choice made again.
  for (size_t count = 1; count <= pages.size(); ++count) {
    SCOPED_TRACE(count);
    for (size_t back = 0; back < count; ++back) Back();
    ASSERT_EQ(wizard_->getCurrent(), pages[pages.size() - count]);
    for (size_t index = pages.size() - count; index < pages.size(); ++index) {
      ASSERT_EQ(wizard_->getCurrent(), pages[index]);
      take(index);
      Press(Key::kEnter);
    }
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    EXPECT_EQ(Journal(), straight);
    EXPECT_EQ(AllTextIn(wizard_.get()), summary);
  }
  EXPECT_EQ(Hashes(), hashes_);

  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  const std::vector<std::string> after = Hashes();
  EXPECT_EQ(after[0], hashes_[0]);
  EXPECT_EQ(after[1], hashes_[1]);
  EXPECT_EQ(KeptHash(), kept);
  // The kept volume, the extended partition and the logical one inside it, of the size typed.
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 3u) << testing::PrintToString(partitions);
  // The kept volume keeps its place and size; as the disk's one primary partition it became the
  // active one, since a table is never written without one.
  EXPECT_EQ(partitions[0].start, kKept.start);
  EXPECT_EQ(partitions[0].size, kKept.size);
  EXPECT_THAT(partitions[1].type, testing::AnyOf(0x05, 0x0F));
  const support::PartitionEntry& logical = partitions[2];
  EXPECT_GT(logical.start, partitions[1].start);
  EXPECT_LE(logical.start + logical.size, partitions[1].start + partitions[1].size);
  // Rounded to whole cylinders.
  EXPECT_NEAR(double(logical.size), double(kNewSectors), kCylinder);
  const support::Path volume = CleanVolume(target_, logical);
  ExpectThePlanIn(volume);
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::readme.txt"}), std::string(1200, 'A'));
  // The boot code is the archive's; the table is the target's own.
  const Bytes restored = BootRecordOf(target_);
  const Bytes original = BootRecordOf(source_);
  EXPECT_TRUE(std::equal(restored.begin(), restored.begin() + 440, original.begin()));
}

}  // namespace

namespace {

// The blank disk is too small for the archive's disk: 2 MiB for 3 MiB of files.
class TooSmallTargetTest : public RestoreWizardTest {
 protected:
  TooSmallTargetTest()
      : RestoreWizardTest({}, &ShrinkTheBlankDisk, {},
                          {{{2048, 16 * kMiB / 512, 0x06},
                            support::VolumeType::kFat16,
                            {{"big.bin", support::RandomContent(3 * kMiB, 5)}}}}) {}

  static void ShrinkTheBlankDisk(const support::Path& archives) {
    const support::Path target = archives.parent_path() / "target.img";
    std::filesystem::remove(target);
    support::MakeDisk(target, 2 * kMiB, 0x5EED2004, {});
  }
};

TEST_F(TooSmallTargetTest, ADiskTooSmallForTheArchivesDiskIsNoTarget) {
  ToSourcePage(u"C:\\a.svb");
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  // Its row is shown disabled: a click chooses nothing, and Next stays off.
  ClickDiskRow(2);
  Shot("too_small");
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  EXPECT_TRUE(wizard_->planned().empty());
  // A disk large enough is taken.
  ClickDiskRow(1);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  EXPECT_EQ(Hashes(), hashes_);
}

}  // namespace

namespace {

// Cancel on each page of a partition's restore into the free space: the disks stay as they were,
// and the engine keeps no step of the plan for what comes next.
TEST_F(PartitionRestoreTest, CancelOnAnyPageLeavesTheDisksAndTheEngineAsTheyWere) {
  // The journal's commands: none but the commit that would carry them out.
  const auto commands = [] {
    const std::string journal = Journal();
    const size_t at = journal.find("[commands]\n");
    return at == std::string::npos ? journal : journal.substr(at);
  };
  for (int pages = 0;; ++pages) {
    SCOPED_TRACE(pages);
    ToPartitionTarget();
    int page = wizard_->getCurrent();
    for (int step = 0; step < pages && page != kSummaryPage; ++step) {
      if (page == CvRestoreSubwizard::kPartitionTargetPage) ChooseTarget(*TargetRegion(true));
      Press(Key::kEnter);
      page = wizard_->getCurrent();
    }
    Press(Key::kEscape);
    Settle();
    CloseWizard();
    EXPECT_EQ(Hashes(), hashes_);
    EXPECT_EQ(commands(), "[commands]\ncommit\n");
    if (page == kSummaryPage) break;
    ASSERT_LT(pages, 12);
  }
}

}  // namespace

namespace {

// The third disk's table is broken before the program starts: its extended partition's first
// table links back to itself, or neither header of its GPT passes its check; or it is a sound GPT,
// which the engine shows as one region that it does not use.
struct BrokenTarget {
  const char* name;
  void (*damage)(const support::Path& target);
};

void SelfLinkedChain(const support::Path& target) {
  const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  support::WriteFileRange(target, 12288 * 512 + 446 + 16, self_link);
}

void SoundGpt(const support::Path& target) {
  ASSERT_TRUE(support::CommandSucceeds({"sgdisk", "--zap-all", target.string()}));
  ASSERT_TRUE(support::CommandSucceeds(
      {"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", target.string()}));
}

void GptWithoutAGoodHeader(const support::Path& target) {
  SoundGpt(target);
  const uint64_t last = std::filesystem::file_size(target) - 512;
  for (const uint64_t header : {uint64_t{512}, last}) {
    Bytes crc = support::ReadFileRange(target, header + 16, 1);
    crc[0] ^= 0xFF;
    support::WriteFileRange(target, header + 16, crc);
  }
}

class RestoreOntoABrokenTable : public RestoreWizardTest,
                                public testing::WithParamInterface<BrokenTarget> {
 protected:
  RestoreOntoABrokenTable()
      : RestoreWizardTest({{{2048, 8192, 0x01}, support::VolumeType::kFat12},
                           {{12288, 40000, 0x05}},
                           {{14336, 8192, 0x01}, support::VolumeType::kFat12}},
                          [](const support::Path& archives) {
                            GetParam().damage(archives.parent_path() / "target.img");
                          }) {}
};

// The disk of a.svb goes onto the broken disk whole: the restore ends, and the disk then holds a
// table that sfdisk passes and the volume with its files.
TEST_P(RestoreOntoABrokenTable, TheDiskComesBackWholeUnderASoundTable) {
  const std::string shots = std::string("broken_") + GetParam().name + "_";
  ToSourcePage(u"C:\\a.svb");
  ClickDiskBox(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
  ClickDiskRow(2);
  Shot(shots + "target");
  Press(Key::kEnter);
  // What the disk holds, the partitions before the loop or the region of the GPT, goes: its
  // deletion waits for a yes.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kClearTargetPage);
  Shot(shots + "clear");
  PickRadio(Key::kUp);
  Press(Key::kSpace);
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage, kSummaryPage}));
  Shot(shots + "summary");
  EXPECT_EQ(Hashes(), hashes_);
  EXPECT_THAT(EnterWithBox(shots + "closing"), testing::HasSubstr("Данные восстановлены успешно"));
  const std::vector<std::string> after = Hashes();
  EXPECT_EQ(after[0], hashes_[0]);
  EXPECT_EQ(after[1], hashes_[1]);
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 1u);
  const support::Path volume = CleanVolume(target_, partitions[0]);
  ExpectThePlanIn(volume);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RestoreOntoABrokenTable,
    testing::Values(BrokenTarget{"looped_chain", SelfLinkedChain},
                    BrokenTarget{"gpt_without_a_header", GptWithoutAGoodHeader},
                    BrokenTarget{"sound_gpt", SoundGpt}),
    [](const testing::TestParamInfo<BrokenTarget>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The archived disk has two FAT16 partitions, of which none, the first or the second is active;
// the third disk, blank, is as large as it or smaller.
struct ActiveFlags {
  const char* name;
  std::array<bool, 2> archived;
  uint64_t target_size;
  std::array<bool, 2> restored;
};

void PrintTo(const ActiveFlags& flags, std::ostream* out) { *out << flags.name; }

constexpr uint64_t kTwoPartitionsDisk = 34 * kMiB;

class RestoreActiveFlags : public RestoreWizardTest,
                           public testing::WithParamInterface<ActiveFlags> {
 protected:
  RestoreActiveFlags()
      : RestoreWizardTest({},
                          [](const support::Path& archives) {
                            const support::Path target = archives.parent_path() / "target.img";
                            std::filesystem::remove(target);
                            support::MakeDisk(target, GetParam().target_size, 0x5EED2004, {});
                          },
                          {},
                          {{{2048, 32768, 0x06, GetParam().archived[0]},
                            support::VolumeType::kFat16,
                            kSourceFiles},
                           {{34816, 32768, 0x06, GetParam().archived[1]},
                            support::VolumeType::kFat16,
                            {{"second.txt", Bytes(3000, 0x32)}}}}) {}
};

// The disk comes back with the archived disk's active flags. Where its table is written anew, on
// a smaller disk, and the archived disk had no active partition, its first FAT partition becomes
// the active one: a table is never written without one.
TEST_P(RestoreActiveFlags, AreThoseOfTheArchivedDisk) {
  ASSERT_EQ(support::ReadPartitionTable(source_).size(), 2u);
  ASSERT_NO_FATAL_FAILURE(ToSummaryOfTheDiskOntoTheThird());
  Shot(std::string("active_") + GetParam().name + "_summary");
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  const auto partitions = TargetTable();
  ASSERT_EQ(partitions.size(), 2u) << testing::PrintToString(partitions);
  EXPECT_TRUE(support::SfdiskIsClean(target_));
  EXPECT_EQ(partitions[0].active, GetParam().restored[0]);
  EXPECT_EQ(partitions[1].active, GetParam().restored[1]);
  const support::Path first = CleanVolume(target_, partitions[0], "first.img");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", first, "::readme.txt"}), std::string(1200, 'A'));
  const support::Path second = CleanVolume(target_, partitions[1], "second.img");
  EXPECT_EQ(support::OutputOf({"mtype", "-i", second, "::second.txt"}), std::string(3000, '2'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreActiveFlags,
    testing::Values(ActiveFlags{"none_equal", {false, false}, kTwoPartitionsDisk, {false, false}},
                    ActiveFlags{"first_equal", {true, false}, kTwoPartitionsDisk, {true, false}},
                    ActiveFlags{"second_equal", {false, true}, kTwoPartitionsDisk, {false, true}},
                    ActiveFlags{"none_smaller", {false, false}, 24 * kMiB, {true, false}},
                    ActiveFlags{"first_smaller", {true, false}, 24 * kMiB, {true, false}},
                    ActiveFlags{"second_smaller", {false, true}, 24 * kMiB, {false, true}}),
    [](const testing::TestParamInfo<ActiveFlags>& info) { return std::string(info.param.name); });

}  // namespace
