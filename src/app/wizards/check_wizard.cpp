#include "app/wizards/check_wizard.h"

#include <string>

#include "app/wizards/archive_choice_pages.h"
#include "app/wizards/archive_password_pages.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/imager_operations.h"
#include "engine/core/da_api.h"
#include "framework/batch/batch.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/dialogs/message_box.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "imaging/volume/errors.h"
#include "operations/commit/commit.h"
#include "texts/backup.h"
#include "texts/batch.h"
#include "texts/check_wizard.h"
#include "texts/pending_steps.h"

UI_DEFINE_CLASS(CvCheckSubwizard, CvArchiveSubwizard<DaProcessor::CheckArchive>);
UI_DEFINE_CLASS(CvCheckImageWizard, CvCheckSubwizard);

namespace {

// Page flags and item options of the pages.
constexpr uint32_t kWelcomeFlags = PAGE_VERTICAL | PAGE_WELCOME;
constexpr uint32_t kOwnWelcomeFlags = kWelcomeFlags | PAGE_KEEP;
constexpr uint32_t kSummaryFlags = PAGE_VERTICAL | PAGE_WELCOME | PAGE_PROCEED;
constexpr uint32_t kGreetingOptions = 0x100C00;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;
constexpr uint32_t kSummaryItemOptions = 0x3C00;
// The options of the archive page: the remembered file, the file must exist, the type box and
// the preview.
// The Keepvault's password page also offers the secret question.
// The pictures are read by name; their clear pixels are black.
constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);

Processor::String toString(const UiString& text) { return Processor::String(text.view()); }

CvWizardBaseItem* ClosingRow(CvWizardBaseItem* previous, const UiString& text) {
  auto* row = new CvWizardHorizontalItem(previous, nullptr, UiString());
  row->setOptions(kClosingRowOptions);
  row->addSubitem(new CvWizardTextView(text, kClosingTextOptions));
  return row;
}

}  // namespace

CvCheckSubwizard::CvCheckSubwizard(UiWindow* owner, uint32_t options,
                                   Processor::AutoRef<Processor::Batch> batch)
    : CvArchiveSubwizard(owner, options, std::move(batch)) {
  setLooks();
  if (isStandaloneRun()) addWelcomePage(kWelcomeFlags, UiString(texts::kClickNextToStart));

  if (showsDetails()) {
    CvWizardPageRecord summary;
    summary.id = kSummaryPage;
    summary.flags = kSummaryFlags;
    auto* content = new CvWizardVerticalItem(nullptr, nullptr, UiString(texts::kCheckSummaryTitle));
    content->setOptions(kSummaryItemOptions);
    content->addSubitem(
        new CvWizardTextView(const_cast<UiString*>(&summaryText()), kSummaryItemOptions));
    ClosingRow(content, UiString(texts::kPressProceedToStart));
    summary.rootItem = content;
    addPage(summary);
  }

  cvAddArchiveChoicePages(*this, {.archive_title = UiString(texts::kChooseArchiveTitle),
                                  .archive_description = UiString(texts::kChooseArchiveDescription),
                                  .archive_help = kHelpArchivePage,
                                  .password_title = UiString(texts::kArchiveProtectionTitle),
                                  .password_description = UiString(texts::kArchiveNoAccess),
                                  .password_help = kHelpPassword,
                                  .keepvault_page = kKeepvaultPasswordPage,
                                  .keepvault_help = kHelpPassword});
}

CvCheckSubwizard::~CvCheckSubwizard() = default;

void CvCheckSubwizard::setLooks() {
  setTitle(UiString(texts::kCheckWizardTitle));
  UiApp* app = getApp();
  setHeaderImage(app->getIconByName(u"banner_check.png", kPictureOptions, kTransparent));
  setSideImage(app->getIconByName(u"image_check.png", kPictureOptions, kTransparent));
  setSideImage2(app->getIconByName(u"banner_url.png", kPictureOptions, kTransparent));
  setName(u"CheckImageWizard");
  setHelpTopic(kHelpWizard);
}

void CvCheckSubwizard::addWelcomePage(uint32_t flags, const UiString& closing) {
  CvWizardPageRecord welcome;
  welcome.id = kWelcomePage;
  welcome.flags = flags;
  welcome.helpContext = kHelpWizard;
  auto* greeting = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  greeting->addSubitem(
      new CvWizardTextView(UiString(texts::kCheckWizardWelcome), kGreetingOptions));
  ClosingRow(greeting, closing);
  welcome.rootItem = greeting;
  addPage(welcome);
}

Processor::AutoRef<DaProcessor::CheckArchive> CvCheckSubwizard::createOperation() {
  const auto check = Processor::MakeRef<CvImagerCheckArchive>(this);
  // What the user is told was checked was checked: an archive it cannot open fails the check.
  check->RequireEveryArchive(true);
  // The wizard's closing box tells a failure, once.
  check->setCallerTellsFailures(true);
  return check;
}

// The damage that the closing text names is told as the script's line tells it, with the archive
// and where in it the damage lies; another failure in its own words, which the engine keeps for the
// check that it ran last.
int32_t CvCheckSubwizard::completeRun() {
  failure_words_ = UiString();
  const int32_t result = CvArchiveSubwizard::completeRun();
  if (result != static_cast<int32_t>(Processor::BatchResult::kFailed)) return result;
  const Processor::AutoRef<DaProcessor::CheckArchive> check = wizardOperation();
  if (check && !check->DamageText().isEmpty()) {
    failure_words_ = UiString(Processor::MarkupLiteral(check->DamageText()));
    return result;
  }
  if (da_api_error() == DaError::kNone) return result;
  if (const ErrorRef why = da_api_last_failure();
      why && !why.Is(resizer::ErrorCode::kImageCorrupted)) {
    failure_words_ = UiString(DaProcessor::ErrorText(why));
  }
  return result;
}

int CvCheckSubwizard::nextPage(int index) {
  switch (index) {
    case kWizardBeforeFirst:
      if (getOptions() & kStartAtArchive) return kArchivePage;
      break;
    case kAfterArchive:
      if (isPlaceSelected() || !checkArchivePassword()) return kSkipArchivePassword;
      break;
    case kAfterLogonPage:
      if (!isPlaceSelected() || !checkArchivePassword()) return kSkipKeepvaultPassword;
      break;
    case kSkipKeepvaultPassword:
      // Archives in the Keepvault with a password of their own are checked only with it, which
      // is asked after the Keepvault's own.
      if (isPlaceSelected() && placeHoldsProtectedArchives()) return kArchivePasswordPage;
      break;
    case kArchivePasswordPage:
      if (isPlaceSelected()) return kAfterKeepvaultPasswords;
      break;
    default:
      break;
  }
  return CvArchiveSubwizard::nextPage(index);
}

bool CvCheckSubwizard::checkPassword(const UiString& text) {
  if (isPlaceSelected() && getCurrent() == kArchivePasswordPage) return placeOpensWith(text);
  return CvArchiveSubwizard::checkPassword(text);
}

int CvCheckSubwizard::leavePage(int index) {
  UiCorvaneApp* app = corvaneApp();
  std::optional<WaitCursorGuard> wait;
  if (app) wait.emplace(*app);
  const int current = getCurrent();
  if (current == kWelcomePage || (current < 0 && !isStandaloneRun())) prepare();

  if (current == kArchivePage && !cvAcceptChosenArchive(*this)) return 0;
  if (current == kKeepvaultPasswordPage) keepvault_password_ = password().password;
  if (current == kArchivePasswordPage && isPlaceSelected()) {
    archives_password_ = password().password;
    if (const auto target = getArchive()) target->SetPassword(toString(archives_password_));
  }
  // The field shows the archives' password, never the Keepvault's.
  if (index == kArchivePasswordPage && isPlaceSelected()) password().password = archives_password_;
  if (index == kSummaryPage) setSummaryText(summaryFor(locationText()));
  return CvArchiveSubwizard::leavePage(index);
}

bool CvCheckSubwizard::enterPage(int index) {
  // Back from the archives' password to the Keepvault's: each page shows its own.
  if (getCurrent() == kArchivePasswordPage && isPlaceSelected()) {
    archives_password_ = password().password;
    if (index == kKeepvaultPasswordPage) password().password = keepvault_password_;
  }
  // Back to the archive forgets both.
  if (index == kArchivePage) {
    keepvault_password_ = archives_password_ = UiString();
    if (const auto target = getArchive()) target->SetPassword({});
  }
  return CvArchiveSubwizard::enterPage(index);
}

UiString CvCheckSubwizard::locationText() {
  const Processor::AutoRef<CvFileBrowser> files = fileBrowser();
  const CvBrowserItem* item = files ? files->getCurrent() : nullptr;
  if (!item) return {};
  if (const auto* file = dynamic_cast<const CvFileBrowserItem*>(item)) return file->getShownPath();
  return files->getText(*item);
}

UiString CvCheckSubwizard::summaryFor(const UiString& location) {
  // The location is a name from the disk: it is shown as it stands, never read as markup.
  const UiString literal(Processor::MarkupLiteral(Processor::String(location.view())));
  const UiString header =
      formatMessage(UiString(texts::kStepHeader),
                    {VariantPtr(int32_t(1)), VariantPtr(int32_t(1)), VariantPtr(int32_t(0)),
                     VariantPtr(UiString(texts::kStepCheckArchive))});
  const UiString line = formatMessage(UiString(texts::kArchiveLocationLine), VariantPtr(literal));
  const int column = locationColumn(header + line, location);
  if (column == 0) return header + line;
  return header + UiString::fromUtf8("<tabpoint value=" + std::to_string(column) + ">") + line +
         UiString(u"</tabpoint>");
}

// The header sets the column of the summary's values, and the location's label is wider than
// that column in the font of the page: its tab would take the value to the stop after next, past
// the page's right edge and onto a line of its own. The line then gets a column of its own, at
// least one unit past the end of its label. The answer is that column in units, or 0 where the
// label fits.
int CvCheckSubwizard::locationColumn(const UiString& summary, const UiString& location) {
  CvTextLayout probe(this, 0);
  if (!probe.parseMarkup(summary)) return 0;
  probe.layout(kTextUnbounded, kTextUnbounded, true);
  const std::u16string& text = probe.text();
  const size_t value = text.rfind(location.view());
  if (location.empty() || value == std::u16string::npos || value == 0) return 0;
  const size_t tab = text.rfind(u'\t', value);
  if (tab == std::u16string::npos || tab == 0) return 0;
  int value_x = 0;
  int value_y = 0;
  probe.positionToPoint(static_cast<int>(value), value_x, value_y, 0);
  int label_end = 0;
  int label_y = 0;
  probe.positionToPoint(static_cast<int>(tab) - 1, label_end, label_y, 1);
  const TextStyle* style = probe.styleAt(value_x, value_y + 1);
  const int unit = probe.unitWidth(nullptr);
  if (!style || unit <= 0) return 0;
  const int needed = label_end / unit + 2;
  return needed > style->tab_interval ? needed : 0;
}

bool CvCheckSubwizard::execute() { return applySettingsAgain(); }

bool CvCheckSubwizard::applySettings() {
  if (!CvArchiveSubwizard::applySettings()) return false;
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  const Processor::AutoRef<Processor::Operation> check = processorOperation();
  if (!batch || !check) return false;
  const Processor::AutoRef<Processor::BatchStage> stage =
      Processor::CreateBatchStage(Processor::Query<Processor::Interface>(check));
  // The stage stays unnamed: the check's step says what is done, and a name would head it twice.
  stage->AppendOperation(check);
  batch->Append(stage);
  return true;
}

UiString CvCheckSubwizard::captionText(int result) {
  const bool keepvault = isPlaceSelected();
  switch (result) {
    case RUN_DONE: {
      UiString text(keepvault ? texts::kKeepvaultCheckSucceeded : texts::kCheckSucceeded);
      // A sound archive may still hold zeros where its backups could not read: they are named
      // point by point, as the backups named them.
      const Processor::AutoRef<DaProcessor::CheckArchive> check = wizardOperation();
      if (check) {
        for (const Processor::String& zeros : check->StoredZeros()) {
          text += u"\n\n" + UiString(Processor::MarkupLiteral(zeros));
        }
      }
      return text;
    }
    case RUN_CANCELLED:
      return UiString(texts::kOperationCancelled);
    case RUN_FAILED: {
      UiString text(keepvault ? texts::kKeepvaultArchiveNotOpened : texts::kCheckFoundDamage);
      if (!keepvault && !failure_words_.empty()) text += u"\n\n" + failure_words_;
      const Processor::AutoRef<DaProcessor::CheckArchive> check = wizardOperation();
      const UiString locked =
          check ? UiString(check->LockedArchivesText(!archives_password_.empty(), true))
                : UiString();
      if (!locked.empty()) text += u"\n\n" + locked;
      return text;
    }
    default:
      return {};
  }
}

// ---- The wizard of the main window.

CvCheckImageWizard::CvCheckImageWizard(UiWindow* owner, uint32_t options)
    : CvCheckSubwizard(owner, options) {
  setLooks();
  // Its own welcome page, whatever the options; it replaces the subwizard's.
  addWelcomePage(kOwnWelcomeFlags, UiString(texts::kPressNextToContinue));
  // Headed as the other wizards' summaries are: the list below it is what Proceed will do.
  addSummaryPage(UiString(texts::kCheckSummaryHeading), false);
}

CvCheckImageWizard::~CvCheckImageWizard() = default;
