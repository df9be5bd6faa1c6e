// The bases of the archive wizards, in a small wizard of their own over a check operation: the
// flow over the summary, the run of the batch, the password page on an archive that
// stelvarin-script made, and the Keepvault among the drives of the file browser.
#include <gmock/gmock.h>

#include "app/shell/quillon_app.h"
#include "app/wizards/archive_password_pages.h"
#include "app/wizards/archive_subwizard.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/imager_operations.h"
#include "disks/mount/volume_mount_manager.h"
#include "engine/core/da_api.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/helpers.h"
#include "operations/backup/keepvault_password.h"
#include "operations/backup/product.h"
#include "product_ui.h"
#include "runtime/base/file_error.h"
#include "support/command.h"
#include "support/directory_access.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/machine/test_machine.h"
#include "support/ui/corvane_ui.h"
#include "texts/wizard_bases.h"

namespace {

using platform::Key;
using Processor::BatchResult;

// Each wizard of the tests takes these options; a test that needs more joins its own flags to
// them.
constexpr uint32_t kOptions = SUBWIZARD_NO_LOGON_PAGE;
constexpr int kWelcomePage = 1;
// The same text stands in the script's archive settings in ProtectedArchive, so the two must
// change together.
const std::u16string kPassword = u"пароль-1";

// Counts its runs, and notes whether the application still counted an old cancel.
struct CountedWork : Processor::Implements<Processor::Operation> {
  bool Execute(Processor::Progress*) override {
    ++runs;
    // Read inside the run, so it shows whether the cancel was cleared before the work began and
    // not merely by its end. Without an application it is false.
    saw_cancel = app && app->isCancelled();
    // The hook runs while the batch is under way, so a test can look at state that is gone again
    // once the run has ended.
    if (on_execute) on_execute();
    return true;
  }
  // The way a run ends comes from here: Execute returns true even when a test sets kFailed or
  // kCancelled.
  BatchResult GetResult(Processor::Progress*) override { return result; }
  void Finish() override {}
  void Cancel() override {}
  Processor::String GetDescription() override { return u"Счётная работа"; }

  // Borrowed; Show sets it before the wizard is made, and the work must not run after that
  // application is gone.
  QuillonApp* app = nullptr;
  std::function<void()> on_execute;
  BatchResult result = BatchResult::kSucceeded;
  int runs = 0;
  bool saw_cancel = false;
};

// The welcome page, the archive page 1001 (an empty page: the tests choose the file), the password
// page when the archive asks for one, and the summary.
class TestWizard : public CvArchiveSubwizard<DaProcessor::CheckArchive> {
 public:
  // Without `work` the wizard runs the real check operation. The options go to the base and are
  // read here once more to decide about the summary page.
  explicit TestWizard(UiWindow* owner, Processor::AutoRef<CountedWork> work = nullptr,
                      uint32_t options = kOptions)
      : CvArchiveSubwizard(owner, options), work_(std::move(work)) {
    add(kWelcomePage, u"Начало");
    add(kArchivePage, u"Выбор архива");
    CvWizardPageRecord password;
    password.id = kArchivePasswordPage;
    password.title = u"Защита архива";
    // The page gets the address of the wizard's own password record, which is where the typed
    // password is looked up later. The local `password` hides the method of that name, hence
    // `this->`.
    CvArchivePasswordPage::describe(password, &this->password(), ARCHIVE_PASSWORD_EXISTING);
    addPage(password);
    // With SUBWIZARD_NO_DETAILS there is no summary, and Next on the last page before it starts
    // the run.
    if (!(options & SUBWIZARD_NO_DETAILS)) addSummaryPage(u"Проверка архива:", false);
  }

  // Only the step just before the password page is decided here. If the chosen archive asks for no
  // password, the answer is the id after that page, so the page is never entered; any other index
  // goes to the base unchanged.
  int nextPage(int index) override {
    if (index == kArchivePasswordPage - 1) {
      return checkArchivePassword() ? CvArchiveSubwizard::nextPage(index)
                                    : kArchivePasswordPage + 1;
    }
    return CvArchiveSubwizard::nextPage(index);
  }
  // The counted work, or else the check of the chosen archive.
  bool applySettings() override {
    // A new stage for every call: the operation goes into the stage first, and the stage then into
    // the wizard's batch.
    const auto stage = Processor::CreateBatchStage(nullptr);
    if (work_) {
      // The test keeps a reference of its own to the same object, so it can read the counters
      // after the run.
      stage->AppendOperation(work_);
    } else {
      stage->AppendOperation(processorOperation());
    }
    batchStatement()->Append(stage);
    return true;
  }
  // Notes the code of the run's end and gives back an empty caption. The tests compare the whole
  // list, so a second call for one run would fail them too.
  UiString captionText(int result) override {
    captions.push_back(result);
    return {};
  }
  // Handed out when the wizard asks for it, so a test may set `guard` after Show, as long as that
  // is before the run. It is null by default.
  Processor::AutoRef<DaProcessor::Callback> commitGuard() override { return guard; }

  std::vector<int> captions;
  Processor::AutoRef<DaProcessor::Callback> guard;

 protected:
  // `made` counts real creations, which lets a test tell a kept operation from a new one.
  Processor::AutoRef<DaProcessor::CheckArchive> createOperation() override {
    ++made;
    return Processor::Query<DaProcessor::CheckArchive>(
        Processor::MakeRef<CvImagerCheckArchive>(this));
  }

 public:
  int made = 0;

 private:
  void add(int id, const char16_t* title) {
    CvWizardPageRecord record;
    record.id = id;
    record.title = title;
    record.rootItem = new CvWizardVerticalItem(nullptr, nullptr, UiString());
    addPage(record);
  }

  // Null when the wizard is to check the archive itself.
  Processor::AutoRef<CountedWork> work_;
};

// The constructor only starts the library. Fixtures that need disks attach them and open the
// library in their own constructors, and Show must have run before a test uses app(), the keys or
// the wizard.
class WizardBases : public testing::Test {
 protected:
  WizardBases() { da_api_init(); }
  // The order matters: the wizard goes first, since the shell of ui_ owns its window, then the
  // interface, and the library last. A test that never called Show has no wizard, hence the check.
  ~WizardBases() override {
    if (wizard_) wizard_->destroy();
    wizard_.reset();
    ui_.reset();
    da_api_close();
  }

  void Show(Processor::AutoRef<CountedWork> work = nullptr, uint32_t options = kOptions) {
    ui_ = std::make_unique<support::TestUi>(wizards_test::ProductUiOptions());
    ui_->Show();
    // Only the wizard's owner: on the program's desktop the bare window would lie over it.
    ui_->shell()->hide();
    // app() reads ui_, so this has to come after the interface is made, and before `work` is moved
    // into the wizard.
    if (work) work->app = &app();
    wizard_ = std::make_unique<TestWizard>(ui_->shell(), std::move(work), options);
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    ui_->RunToIdle();
  }
  // Valid only between Show and the end of the test, as it goes through ui_.
  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }
  // Presses Enter as a user would. On the last page this starts the run, and the run is over when
  // the call returns, so the tests check its results straight away.
  void Next() {
    ui_->Press(Key::kEnter);
    ui_->RunToIdle();
  }
  // Alt and the key of "Н" in "< &Назад".
  void Back() {
    // The keys are named by their Latin letters: in the Russian layout "Н" lies on the key of Y.
    ui_->Press({Key::kLeftAlt, Key::kY});
    ui_->RunToIdle();
  }
  // Into the focused field, over what it holds.
  void Type(std::u16string_view text) {
    // Selecting everything first makes the new text replace the old. The field must already have
    // the focus, so the first use on a page follows a click.
    ui_->Press({Key::kLeftControl, Key::kA});
    ui_->Type(text);
    ui_->RunToIdle();
  }
  int Current() { return wizard_->getCurrent(); }

  // Declared first, so it exists before the constructor calls da_api_init and is destroyed after
  // the interface and the wizard.
  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  std::unique_ptr<TestWizard> wizard_;
};

TEST_F(WizardBases, BackAndNextOverTheSummaryRunTheWorkOnceAndAnOldCancelIsForgotten) {
  const auto work = Processor::MakeRef<CountedWork>();
  Show(work);
  // No archive is chosen, so the password page is passed by.
  wizard_->fileBrowser()->setCurrentItem(nullptr, false);
  EXPECT_EQ(Current(), kWelcomePage);
  Next();
  EXPECT_EQ(Current(), kArchivePage);
  Next();
  ASSERT_EQ(Current(), kSummaryPage);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  // The text comes from CountedWork::GetDescription, so the summary describes the batch that
  // applySettings filled.
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Счётная работа"));
  Back();
  EXPECT_EQ(Current(), kArchivePage);
  Next();
  ASSERT_EQ(Current(), kSummaryPage);

  // A volume request refused in an earlier run.
  app().setUserCancelled();
  // The third page is the last one, so this Next starts the run.
  Next();
  // The summary was shown twice. A stage left in the batch from the first visit would push the
  // count above 1.
  EXPECT_EQ(work->runs, 1);
  // Both checks are needed: the first shows the cancel was gone when the work began, the second
  // that the run left none behind.
  EXPECT_FALSE(work->saw_cancel);
  EXPECT_FALSE(app().isCancelled());
  EXPECT_THAT(wizard_->captions, testing::ElementsAre(RUN_DONE));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
}

// The pair holds the result that the operation reports and the code that captionText must then
// receive.
class RunEnd : public WizardBases,
               public testing::WithParamInterface<std::pair<BatchResult, int>> {};

TEST_P(RunEnd, TellsTheCaptionHowTheRunEnded) {
  const auto work = Processor::MakeRef<CountedWork>();
  work->result = GetParam().first;
  Show(work);
  Next();
  Next();
  ASSERT_EQ(Current(), kSummaryPage);
  Next();
  EXPECT_EQ(work->runs, 1);
  EXPECT_THAT(wizard_->captions, testing::ElementsAre(GetParam().second));
}

// Success is not listed here, because the tests around this one already expect RUN_DONE for it.
INSTANTIATE_TEST_SUITE_P(Results, RunEnd,
                         testing::Values(std::pair(BatchResult::kFailed, int(RUN_FAILED)),
                                         std::pair(BatchResult::kCancelled, int(RUN_CANCELLED))));

TEST_F(WizardBases, AWizardWithoutSummaryRunsItsWorkOnceAtTheEnd) {
  const auto work = Processor::MakeRef<CountedWork>();
  Show(work, kOptions | SUBWIZARD_NO_DETAILS);
  Next();
  ASSERT_EQ(Current(), kArchivePage);
  // There is no page after the archive page, so the Next that would have opened the summary runs
  // the work.
  Next();
  EXPECT_EQ(work->runs, 1);
  EXPECT_THAT(wizard_->captions, testing::ElementsAre(RUN_DONE));
}

TEST_F(WizardBases, TheWizardsCallbackIsAttachedWhileTheRunLasts) {
  const auto work = Processor::MakeRef<CountedWork>();
  Show(work);
  const auto callback = Processor::MakeRef<DaProcessor::CallbackDelegator>();
  wizard_->guard = callback;
  bool attached_in_run = false;
  // The captured locals are alive when this is called, because the run takes place inside the last
  // Next below.
  work->on_execute = [&] { attached_in_run = callback->IsAttachedToController(); };
  Next();
  Next();
  Next();
  EXPECT_EQ(work->runs, 1);
  EXPECT_TRUE(attached_in_run);
  // The attachment must end with the run, though the test and the wizard still hold the callback.
  EXPECT_FALSE(callback->IsAttachedToController());
}

TEST_F(WizardBases, OnlyAWizardOfItsOwnRunsStandalone) {
  Show();
  EXPECT_TRUE(wizard_->isStandaloneRun());
  // This wizard and the next are only constructed, never created or shown: the answer depends on
  // the options and the owner alone.
  TestWizard refused(ui_->shell(), nullptr, kOptions | SUBWIZARD_NOT_STANDALONE);
  EXPECT_FALSE(refused.isStandaloneRun());
  // Owned by another wizard instead of the shell, which is what makes it a hosted one.
  TestWizard hosted(wizard_.get(), nullptr, kOptions | SUBWIZARD_EMBEDDABLE);
  EXPECT_TRUE(hosted.hasParentWizard());
  EXPECT_FALSE(hosted.isStandaloneRun());
}

TEST(WizardCalls, ABoundCallWithoutItsObjectRaisesTheNullReferenceError) {
  // Binding stands outside the try block: it must accept the null object quietly, and only the
  // call may raise the error.
  const auto call = cvBindCall<CvSubwizardDialog, bool>(nullptr, &CvSubwizardDialog::prepare);
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x10001u);
  }
}

TEST_F(WizardBases, TheOperationIsMadeOnceOnFirstUse) {
  Show();
  // currentOperation only looks and makes nothing, while getOperation makes the operation when
  // there is none.
  EXPECT_EQ(wizard_->currentOperation(), nullptr);
  EXPECT_EQ(wizard_->made, 0);
  const auto first = wizard_->getOperation();
  EXPECT_EQ(wizard_->getOperation().get(), first.get());
  EXPECT_EQ(wizard_->made, 1);
  EXPECT_TRUE(wizard_->resetOperation(nullptr));
  // `first` still holds the old operation, so its address cannot be used again and the comparison
  // really tells two objects apart.
  EXPECT_NE(wizard_->getOperation().get(), first.get());
  EXPECT_EQ(wizard_->made, 2);
  // The check operation has no identifier of the backup's.
  EXPECT_FALSE(Processor::Query<CvImagerBackup>(first));
  EXPECT_TRUE(Processor::Query<Stelvarin::CheckArchive>(first));
}

// The quiet backup hands the errors of its volumes back unasked.
TEST(WizardOperations, AQuietBackupAsksNothing) {
  const auto backup = Processor::MakeRef<CvImagerBackup>(nullptr);
  EXPECT_TRUE(Processor::Query<CvImagerBackup>(backup));
  // The plain backup must not pass for the wizard's, or the query would be no test of the type.
  EXPECT_FALSE(Processor::Query<CvImagerBackup>(Processor::MakeRef<Stelvarin::Backup>()));
  const ErrorRef error = make_error(FileError::kRead);
  SetBackupQuiet(backup.get(), true);
  EXPECT_TRUE(backup->isQuiet());
  // The very error passed in comes back, shown by its code; there is no wizard here that could ask
  // anyone.
  EXPECT_EQ(backup->OnReadVolume(2, error).Code(), error.Code());
  EXPECT_EQ(backup->OnWriteVolume(2, error).Code(), error.Code());
  // Without a wizard the computer cannot be opened.
  EXPECT_FALSE(backup->OpenLocalComputer());
}

// In `scratch`, a source disk of one FAT16 partition holding readme.txt, and the disk of one FAT32
// partition that the script program backed it up onto as C:\a.svb; `archive_more` goes into the
// script's archive. The disks' signatures are `signature` and the one after it.
struct ScriptedBackup {
  // Both paths lie in the scratch directory of the caller, which must outlive them.
  support::Path archives;
  support::Path source;
};
// `archive_more` is put into the XML as it stands, inside the archive element, so it must be
// well-formed elements itself. The caller's `scratch` receives source.img and backup.xml under
// fixed names, so one directory serves one call.
ScriptedBackup BackUpByScript(const support::ScratchDir& scratch, const std::string& name,
                              uint32_t signature, const std::string& archive_more = {}) {
  const ScriptedBackup disks{scratch / (name + ".img"), scratch / "source.img"};
  // The partition starts at sector 2048, which is 1 MiB in, and takes 64 MiB, or 131072 sectors,
  // so it ends exactly at the 65 MiB of the disk. The source below is laid out the same way: 1 +
  // 16 = 17 MiB.
  support::MakeDisk(disks.archives, 65 * kMiB, signature,
                    {{{2048, 64 * kMiB / 512, 0x0C}, support::VolumeType::kFat32}});
  support::MakeDisk(disks.source, 17 * kMiB, signature + 1,
                    {{{2048, 16 * kMiB / 512, 0x06},
                      support::VolumeType::kFat16,
                      support::FileTree{{"readme.txt", Bytes(12, 0x41)}}}});
  const support::Path script = scratch / "backup.xml";
  support::WriteFile(script, TextBytes("<backup><archive><file>C:\\a.svb</file>" + archive_more +
                                       "</archive><source disk='2'/></backup>"));
  // The order of the disks counts: the archive disk comes first and the source second, which is
  // why the script names disk 2 as its source. The source is opened read-only.
  const support::CommandResult made =
      support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disks.archives,
                           "--disk-ro", disks.source, "run", script});
  // An expectation and not an assertion, since ASSERT macros cannot be used in a function that
  // returns a value. The error output of the program is shown on failure.
  EXPECT_EQ(made.status, 0) << made.err;
  return disks;
}

// The archive disk, C:, and the disk that was backed up onto it with a password.
class ProtectedArchive : public WizardBases {
 protected:
  // The disks are attached before the library is opened. `scratch_` is a member, so it is ready
  // when this body begins.
  ProtectedArchive() {
    const auto [archives, source] =
        BackUpByScript(scratch_, "archives", 0x5EED1001, "<password>пароль-1</password>");
    machine_.Attach(archives);
    machine_.Attach(source, support::TestMachine::Access::kReadOnly);
    da_api_open(DaOpen::kNoLocalComputer);
  }

  // The archive file as the file browser lists it.
  void ChooseArchive() {
    const auto files = wizard_->fileBrowser();
    // The drives are looked up right after this, so the file browser must have its volumes by
    // then.
    ASSERT_TRUE(wizard_->prepare());
    const std::unique_ptr<CvBrowserItem> drive = files->findByName(files->getRoot(), u"C:");
    ASSERT_TRUE(drive);
    const std::unique_ptr<CvBrowserItem> file = files->makeChild(*drive, u"a.svb", true);
    ASSERT_TRUE(file);
    files->setCurrentItem(file.get(), true);
  }

  support::ScratchDir scratch_;
};

TEST_F(ProtectedArchive, ThePasswordPageRefusesAWrongPasswordAndTakesTheRightOne) {
  Show();
  ChooseArchive();
  Next();
  ASSERT_EQ(Current(), kArchivePage);
  Next();
  ASSERT_EQ(Current(), kArchivePasswordPage);
  auto* page = dynamic_cast<CvArchivePasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  ui_->Screenshot("archive_password_page");

  // Wrong in its last character: the box says so, and the page stays.
  ui_->Click(*page->passwordField());
  Type(u"пароль-2");
  EXPECT_EQ(page->passwordField()->getText(), UiString(u"пароль-2"));
  bool asked = false;
  // Must be set before Next: the message box is modal, and Next would not come back until
  // something closes it. The Enter here does that.
  ui_->WhenIdle([&] {
    asked = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow()) != nullptr;
    ui_->Screenshot("archive_password_refused");
    ui_->Press(Key::kEnter);
  });
  Next();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Current(), kArchivePasswordPage);

  // No click this time: after the box is closed the focus has to be back in the password field,
  // and the new text replaces the refused one.
  Type(kPassword);
  Next();
  EXPECT_EQ(Current(), kSummaryPage);
  EXPECT_EQ(wizard_->archive()->GetPassword(), Processor::String(kPassword));

  // Back on the archive page, the password typed is forgotten.
  Back();
  Back();
  EXPECT_EQ(Current(), kArchivePage);
  EXPECT_TRUE(wizard_->password().password.empty());
}

TEST_F(ProtectedArchive, ProceedChecksTheArchiveWithThePasswordTyped) {
  // No counted work is given, so the run is the real check of the archive file, and RUN_DONE means
  // that it was read with the typed password.
  Show();
  ChooseArchive();
  Next();
  Next();
  ASSERT_EQ(Current(), kArchivePasswordPage);
  ui_->Click(*dynamic_cast<CvPasswordPage*>(wizard_->currentPage())->passwordField());
  Type(kPassword);
  Next();
  ASSERT_EQ(Current(), kSummaryPage);
  Next();
  EXPECT_THAT(wizard_->captions, testing::ElementsAre(RUN_DONE));
}

TEST_F(ProtectedArchive, TheKeepvaultEntrySortsFirstAndNamesItself) {
  Show();
  ASSERT_TRUE(wizard_->prepare());
  const auto places = wizard_->placeBrowser();
  ASSERT_TRUE(places);
  // Prepared again, the places are not mounted a second time.
  ASSERT_TRUE(wizard_->prepare());
  EXPECT_EQ(wizard_->placeBrowser().get(), places.get());
  // A second mount would show as a second provider.
  EXPECT_EQ(wizard_->fileBrowser()->getProviders().size(), 1u);

  const CvBackupPlaceRoot root;
  EXPECT_EQ(places->itemName(root).toUtf8(), "Keepvault Corvane");
  EXPECT_EQ(places->itemDetails(root), UiString(texts::kKeepvaultNote));
  // The names are chosen against the result: by name alone "я" would come after "а", yet the entry
  // must stay first. The next line swaps the sides, so the order has to agree both ways.
  EXPECT_LT(places->compareItems(root, u"я", CvFileBrowserItem(), u"а"), 0);
  EXPECT_GT(places->compareItems(CvFileBrowserItem(), u"а", root, u"я"), 0);
  // There are icons for the sizes 0, 1 and 2, and a size outside that range gives null instead of
  // an error.
  for (int size : {0, 1, 2}) EXPECT_NE(places->itemIcon(root, size), nullptr) << size;
  for (int size : {-1, 3}) EXPECT_EQ(places->itemIcon(root, size), nullptr) << size;
  // No Keepvault here: the entry lists nothing, and no place answers a name.
  EXPECT_FALSE(places->childByName(*places->getRoot(), u"любое"));
  EXPECT_FALSE(wizard_->isPlaceSelected());
}

// A data partition and the Keepvault on one disk.
class WithKeepvault : public WizardBases {
 protected:
  // Shows and prepares the wizard itself, after the disk is attached and the library opened, so
  // the tests of this fixture must not call Show again.
  explicit WithKeepvault(uint32_t options = kOptions) {
    // The second partition begins where the first ends: 2048 + 40960 = 43008 sectors.
    machine_.AddDisk(
        64 * kMiB, {{{2048, 40960, 0x06}, support::VolumeType::kFat16},
                    {{43008, 24576, 0xBC}, support::VolumeType::kFat16, {}, {"-n", "CORVANE KV"}}});
    da_api_open(DaOpen::kNoLocalComputer);
    Show(nullptr, options);
    EXPECT_TRUE(wizard_->prepare());
  }

  // The items that the file browser lists beside the drives.
  std::vector<std::unique_ptr<CvBrowserItem>> Places() {
    std::vector<std::unique_ptr<CvBrowserItem>> found;
    const auto files = wizard_->fileBrowser();
    for (auto walk = files->createIterator(nullptr); walk && walk->isValid(); walk->next()) {
      if (dynamic_cast<const CvBackupPlaceItem*>(walk->current())) {
        // Cloned, because the iterator owns its current item and moves on to the next one.
        found.push_back(walk->current()->clone());
      }
    }
    return found;
  }
  // Writes the protected form, not the text itself, as bare UTF-16 units without a terminator, so
  // the size is two bytes for each unit. `line` must live until the file is written, as `bytes`
  // points into it.
  void SetKeepvaultPassword(const Processor::String& text) {
    const auto place = DaProcessor::FindKeepvaultPlace();
    ASSERT_TRUE(place && place->GetDir());
    const Processor::String line = DaProcessor::ProtectedForm(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.getBuffer());
    support::PutFile(*place->GetDir(), DaProcessor::KeepvaultPasswordFileName,
                     {bytes, line.length() * sizeof(char16_t)});
  }
};

TEST_F(WithKeepvault, ThePlaceIsListedBesideTheDrivesAndAsksForItsPasswordOnlyWhenItHasOne) {
  const auto places = Places();
  ASSERT_EQ(places.size(), 1u);
  const auto* place = dynamic_cast<const CvBackupPlace*>(places[0].get());
  ASSERT_TRUE(place && place->place());
  EXPECT_EQ(place->getPath(),
            UiString(kBackupPlacePrefix) + UiString(place->place()->GetStrId().View()));
  EXPECT_THAT(wizard_->placeBrowser()->itemDetails(*place).toUtf8(),
              testing::StartsWith("Свободно: "));
  // Any name finds the one place.
  const auto named =
      wizard_->placeBrowser()->childByName(*wizard_->placeBrowser()->getRoot(), u"нет такого");
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->isSame(*place));

  wizard_->fileBrowser()->setCurrentItem(place, true);
  EXPECT_TRUE(wizard_->isPlaceSelected());
  // While the Keepvault has no password, none is asked for and any text is accepted.
  EXPECT_FALSE(wizard_->checkArchivePassword());
  EXPECT_TRUE(wizard_->checkPassword(u"что угодно"));

  SetKeepvaultPassword(u"ключ");
  // The new password counts at once, without choosing the place again.
  EXPECT_TRUE(wizard_->checkArchivePassword());
  // The wrong password begins with the right one, so a comparison of the first letters alone would
  // be caught.
  EXPECT_FALSE(wizard_->checkPassword(u"ключи"));
  EXPECT_TRUE(wizard_->checkPassword(u"ключ"));
  // The location of the run is the Keepvault.
  EXPECT_TRUE(wizard_->applyArchiveLocation(nullptr));
  EXPECT_TRUE(wizard_->archive()->IsHidden());
}

TEST_F(WithKeepvault, TheWizardBackupOpensTheComputerThroughTheWizard) {
  EXPECT_EQ(wizard_->fileBrowser()->getProviders().begin()->second.flags,
            CvBackupPlaceBrowser::kModeListPlaces);
  const auto backup = Processor::MakeRef<CvImagerBackup>(wizard_.get());
  // As a run does, on a worker.
  EXPECT_TRUE(app().runOnWorker([&] { return intptr_t(backup->OpenLocalComputer()); }));
  EXPECT_TRUE(wizard_->diskBrowser()->getRoot());
  // The fixture has already prepared the wizard, so opening the computer must not mount the places
  // once more.
  EXPECT_EQ(wizard_->fileBrowser()->getProviders().size(), 1u);
}

// Option 0x2 shows the Keepvault entry itself while it has no places.
class WithKeepvaultEntry : public WithKeepvault {
 protected:
  // Only the options differ from WithKeepvault; the disk and the prepared wizard are the same.
  WithKeepvaultEntry() : WithKeepvault(kOptions | SUBWIZARD_PLACES_ROOT) {}
};

TEST_F(WithKeepvaultEntry, MountsThePlacesWithTheirEntry) {
  EXPECT_EQ(wizard_->fileBrowser()->getProviders().begin()->second.flags,
            CvBackupPlaceBrowser::kModeRootWhenEmpty);
}

TEST_F(WizardBases, ALocationThatNeedsNoLogonSkipsTheLogonPageAndForgetsTheAccount) {
  Show();
  const auto archive = wizard_->archive();
  // The account is filled in first, so that its being empty below proves it was cleared.
  archive->SetUserName(u"кто-то");
  archive->SetLocationPassword(u"секрет");
  // Asked directly, without walking the pages. The call does more than answer: choosing to skip
  // the logon page is also what clears the account.
  EXPECT_EQ(wizard_->nextPage(kBeforeLogonPage), kAfterLogonPage);
  EXPECT_TRUE(archive->GetUserName().isEmpty());
  EXPECT_TRUE(archive->GetLocationPassword().isEmpty());
  // Without an archive file the mode must be chosen.
  EXPECT_FALSE(wizard_->isArchiveUsable(*archive));
  EXPECT_FALSE(wizard_->isMediaTargetSelected());
  EXPECT_TRUE(wizard_->isOtherTargetSelected());
}

// The texts that head the password pages, by their modes.
TEST(PasswordPages, SayWhatTheyAskFor) {
  struct Case {
    const UiMetaClass* page;
    uint32_t mode;
    TextId text;
  };
  // ARCHIVE_PASSWORD_MAYBE alone changes nothing in the text for a new archive; together with
  // ARCHIVE_PASSWORD_EXISTING it turns "needs a password" into "may be protected".
  const Case cases[] = {
      {&CvArchivePasswordPage::metaClass, 0, texts::kNewArchivePassword},
      {&CvArchivePasswordPage::metaClass, ARCHIVE_PASSWORD_MAYBE, texts::kNewArchivePassword},
      {&CvArchivePasswordPage::metaClass, ARCHIVE_PASSWORD_EXISTING, texts::kArchiveNeedsPassword},
      {&CvArchivePasswordPage::metaClass, ARCHIVE_PASSWORD_EXISTING | ARCHIVE_PASSWORD_MAYBE,
       texts::kArchiveMaybeProtected},
      {&CvArchiveKPVPasswordPage::metaClass, ARCHIVE_PASSWORD_EXISTING | PASSWORD_QUESTION,
       texts::kKeepvaultNeedsPassword},
      {&CvBackupPasswordPage::metaClass, ARCHIVE_PASSWORD_MAYBE, texts::kNewArchivePassword},
      {&CvBackupPasswordPage::metaClass, ARCHIVE_PASSWORD_EXISTING, texts::kArchiveNeedsPassword},
  };
  // Declared outside the loop, because the records are given its address and it has to outlive the
  // pages.
  CvPasswordRecord data;
  for (const Case& c : cases) {
    CvWizardPageRecord record;
    // The backup page has a describe of its own that sets its class, while the archive pages share
    // one and are told the class as the last argument.
    if (c.page == &CvBackupPasswordPage::metaClass) {
      CvBackupPasswordPage::describe(record, &data, c.mode);
    } else {
      CvArchivePasswordPage::describe(record, &data, c.mode, c.page);
    }
    EXPECT_EQ(record.pageClass, c.page);
    std::unique_ptr<UiObject> object(c.page->makeInstance());
    auto* page = dynamic_cast<CvPasswordPage*>(object.get());
    ASSERT_NE(page, nullptr);
    // Stands in for the wizard, which is absent here: the page learns its mode from this data, so
    // it comes before the text is asked for.
    page->setUserData(record.userData);
    EXPECT_EQ(page->getIntroText(), UiString(c.text)) << c.page->getClassName() << " " << c.mode;
  }
}

TEST(BackupPlaces, TheEntryIsFoundByThePrefixAloneOrWithOneBackslash) {
  support::CorvaneUi ui;
  const auto places = Processor::MakeRef<CvBackupPlaceBrowser>(ui.app());
  const CvBrowserItem& root = *places->getRoot();
  // Unescaped, the prefix reads \\?\?bplace. One backslash may follow it; two, a further letter or
  // a missing last letter make it another path.
  const std::pair<std::u16string, bool> paths[] = {
      {u"\\\\?\\?bplace", true},   {u"\\\\?\\?bplace\\", true}, {u"\\\\?\\?bplace\\\\", false},
      {u"\\\\?\\?bplaceX", false}, {u"\\\\?\\?bplac", false},   {u"C:\\", false}};
  for (const auto& [path, found] : paths) {
    const std::unique_ptr<CvBrowserItem> item = places->itemForPath(root, UiString(path));
    EXPECT_EQ(item != nullptr, found) << UiString(path).toUtf8();
    if (item) {
      EXPECT_TRUE(item->isSame(root));
    }
  }
  std::u16string_view rest = u"\\\\?\\?bplace{7}";
  // The view itself is moved past the prefix, so `rest` keeps only what follows: "{7}".
  EXPECT_TRUE(places->stripPathPrefix(root, rest));
  EXPECT_EQ(rest, u"{7}");
  // A place without a string id has no path; the entry's path is the prefix.
  EXPECT_EQ(CvBackupPlace(nullptr).getPath(), UiString());
  EXPECT_EQ(root.getPath(), UiString(kBackupPlacePrefix));
  EXPECT_EQ(root.relation(CvBackupPlace(nullptr)), REL_CONTAINS);
  EXPECT_EQ(root.relation(CvBackupPlaceRoot()), REL_SAME);
}

// The identifiers on which the wizards' operations and their interfaces insist.
static_assert(CvImagerBackup::Id == 0xA40D1174);
static_assert(Stelvarin::Backup::Id == 0xA4918174 && Stelvarin::Restore::Id == 0xAD13C174);
static_assert(Stelvarin::CheckArchive::Id == 0x86950574 &&
              Stelvarin::SvImageArchive::Id == 0x8E33AD74);
static_assert(DaProcessor::CheckArchive::Id == 0x92750464);
static_assert(DaProcessor::ArchiveOperation::Id == 0xA4D1AC64);
static_assert(DaProcessor::ImageArchive::Id == 0x8301AC64 &&
              DaProcessor::Operation::Id == 0xAD093464);
static_assert(DaProcessor::Commit::Id == 0xACF68464 && DaProcessor::Callback::Id == 0x92070464);
static_assert(DaProcessor::CallbackHandler::Id == 0xA0A00464);
static_assert(Processor::Operation::Id == 0xAD093610 &&
              Processor::BatchDummyInterface::Id == 0xB6FB9A10);

}  // namespace

// An archive whose name only quotes can show on its drive: the raw name, and the path that the
// messages give for it.
struct QuotedName {
  std::string raw;
  std::string shown;
};

// The archive is made without a password, so the wizard goes from the archive page on without
// asking for one.
class QuotedArchive : public WizardBases, public testing::WithParamInterface<QuotedName> {
 protected:
  QuotedArchive() {
    // The script names no such file: the archive is made as a.svb and put onto an ext2 drive
    // under the name.
    const auto [made_on, source] = BackUpByScript(scratch_, "made_on", 0x5EED1101);
    const support::Path archives = scratch_ / "archives.img";
    const support::Path volume = scratch_ / "made_on_volume.img";
    support::ExtractPartition(made_on, support::ReadPartitionTable(made_on).at(0), volume);
    // mtype reads the file straight out of the FAT volume image, with nothing mounted, and its
    // whole output is the archive's bytes.
    const std::string archive = support::OutputOf({"mtype", "-i", volume, "::a.svb"});
    EXPECT_FALSE(archive.empty());
    support::MakeDisk(
        archives, 33 * kMiB, 0x5EED1103,
        {{{2048, 32 * kMiB / 512, 0x83},
          support::VolumeType::kExt2,
          support::FileTree{{GetParam().raw, Bytes(archive.begin(), archive.end())}}}});
    // The disk made_on is left out, so the archive can be found only under its difficult name.
    machine_.Attach(archives);
    machine_.Attach(source, support::TestMachine::Access::kReadOnly);
    da_api_open(DaOpen::kNoLocalComputer);
  }

  support::ScratchDir scratch_;
};

TEST_P(QuotedArchive, TheFilePickedInTheBrowserIsTheArchiveChecked) {
  Show();
  const auto files = wizard_->fileBrowser();
  ASSERT_TRUE(wizard_->prepare());
  // As the browser lists it, on the one drive that holds it.
  std::unique_ptr<CvBrowserItem> file;
  std::vector<std::string> listed;
  for (auto drive = files->createIterator(nullptr); drive && drive->isValid(); drive->next()) {
    for (auto walk = files->createIterator(drive->current()); walk && walk->isValid();
         walk->next()) {
      listed.push_back(walk->current()->getName().toUtf8());
      // No early end after a match: the full list of names is wanted for the message if the file
      // is not found.
      if (listed.back() == GetParam().raw) file = walk->current()->clone();
    }
  }
  ASSERT_TRUE(file) << testing::PrintToString(listed);
  files->setCurrentItem(file.get(), true);
  Next();
  ASSERT_EQ(Current(), kArchivePage);
  ui_->Screenshot("quoted_archive_page");
  // A separate operation, not the wizard's own, so what it reports can only come from
  // applyArchiveLocation.
  const auto check = Processor::MakeRef<Stelvarin::CheckArchive>(nullptr);
  ASSERT_TRUE(wizard_->applyArchiveLocation(check.get()));
  EXPECT_EQ(check->GetLocationPath().ToUtf8(), GetParam().shown);
  const std::string summary = check->GetSummary().ToUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Образ диска")) << summary;
}

// Shown names are put in quotes, a control character becomes a caret and a letter (0x01 is ^A, a
// tab is ^I), and a quote inside the name is doubled. The full stop after \x01 ends that escape,
// so no later character is drawn into it.
INSTANTIATE_TEST_SUITE_P(Names, QuotedArchive,
                         testing::Values(QuotedName{"a\x01.svb", R"(D:\"a^A.svb")"},
                                         QuotedName{"a\tb.svb", R"(D:\"a^Ib.svb")"},
                                         QuotedName{"say \"hi\".svb", R"(D:\"say ""hi"".svb")"}));
