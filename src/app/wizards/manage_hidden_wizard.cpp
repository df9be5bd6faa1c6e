/*
 * Plans and runs the making, resizing, removal, password change and boot activation of the
 * Keepvault as a chain of wizard pages. The pages write the choices into shared fields such as
 * action_ and operation_choice_, and nextPage reads them to find the way. Moving forward makes a
 * size operation and puts it into a batch stage; entering a choice page again takes both back.
 * prepareOperations then plans the work and adds the activation behind a mark, so that it can be
 * dropped alone. completeRun resets the engine, runs the batch and gathers what the closing
 * message tells.
 */
#include "app/wizards/manage_hidden_wizard.h"

#include <algorithm>
#include <optional>

#include "app/disks/da_app.h"
#include "app/disks/holder_walk.h"
#include "app/disks/select_page.h"
#include "app/disks/wizard_disk_items.h"
#include "app/shell/quillon_app.h"
#include "app/wizards/keepvault_size_items.h"
#include "app/wizards/manage_hidden_password_page.h"
#include "app/wizards/manage_select_page.h"
#include "disks/holders/partition_types.h"
#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "framework/batch/batch.h"
#include "framework/text/format_message.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/controls/spinner.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/boot_recovery.h"
#include "operations/backup/keepvault_activation.h"
#include "operations/backup/keepvault_password.h"
#include "operations/model/factories.h"
#include "operations/model/keepvault_label.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "operations/partition/keepvault_creation.h"
#include "texts/keepvault_wizard.h"

using Processor::String;

UI_DEFINE_CLASS(CvManageHiddenSubwizard, CvDaSubwizardDialog,
                on<&CvManageHiddenSubwizard::onDiskChanged>(SEL_CHANGED,
                                                            CvManageHiddenSubwizard::ID_DISKS));
UI_DEFINE_CLASS(CvManageHiddenWizard, CvManageHiddenSubwizard);
UI_DEFINE_CLASS(CvActivateF11Wizard, CvManageHiddenWizard);

namespace {

using Kind = DaProcessor::HolderType;
using resizer::FsType;

constexpr uint32_t kChoicePageFlags = 0x80000;
constexpr uint32_t kRadioOptions = 0x108000;
constexpr uint32_t kDescriptionOptions = 0x3c03;
constexpr uint32_t kWelcomeFlags = PAGE_VERTICAL | PAGE_WELCOME;
constexpr uint32_t kGreetingOptions = 0x100C00;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;
constexpr uint32_t kDiskListOptions = 0xC00;
constexpr uint32_t kMapOptions = 0x503400;
constexpr uint32_t kLegendOptions = 0x400;
constexpr uint32_t kMinimumTextOptions = 0x100000;
constexpr uint32_t kMaximumTextOptions = 0x100004;
// Under the slider, centred, at its own height.
constexpr uint32_t kSpinRowOptions = LAYOUT_SIDE_BOTTOM | LAYOUT_CENTER_X | LAYOUT_CENTER_Y;
constexpr uint32_t kSizeSpinnerOptions = 0x481000;
constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);
// The slider moves in fiftieths of the range.
constexpr int64_t kSliderSteps = 50;

// The pages' help topics.
constexpr int kHelpChangeOrDelete = 100610;
constexpr int kHelpCreate = 100615;
constexpr int kHelpResize = 100620;
constexpr int kHelpDisk = 100630;
constexpr int kHelpEnlargePartitions = 100635;
constexpr int kHelpCreatePartitions = 100640;
constexpr int kHelpActivation = 100645;
constexpr int kHelpShrinkPartitions = 100650;
constexpr int kHelpDeletePartitions = 100670;
constexpr int kHelpSize = 100680;
constexpr int kHelpNewPassword = 100685;
constexpr int kHelpPassword = 100686;

// The password pages' flags.
constexpr uint32_t kNewPasswordFlags = PASSWORD_QUESTION | PASSWORD_CHOICE;
constexpr uint32_t kTypedPasswordFlags = PASSWORD_VERIFY | PASSWORD_QUESTION;
constexpr uint32_t kChangePasswordFlags = PASSWORD_NEW | PASSWORD_QUESTION | PASSWORD_CHOICE;

// The disks on which no Keepvault can be made are neither listed nor chosen.
constexpr Kind kForeignDisks[] = {Kind::kUnsupportedDisk, Kind::kDynamicDisk, Kind::kEasyVolumeDisk,
                                  Kind::kGptDisk};

void ShowError(UiWindow* owner, const UiString& text) {
  MessageBoxRequest::show(owner, MessageBoxRequest::kError, text);
}

// The Keepvault of the local computer, or null.
Processor::AutoRef<DaProcessor::Partition> FindKeepvault() {
  // The label finds the partition and IsKeepvault confirms it, so a partition that merely bears
  // the label gives null.
  const auto holder = DaProcessor::FindPartitionByLabel(String(DaProcessor::kKeepvaultLabel));
  const auto partition = Processor::Query<DaProcessor::Partition>(holder);
  return partition && partition->IsKeepvault() ? partition : nullptr;
}

// Wraps an engine holder as the item that the browsers work with. Where the lookup before it may
// have found nothing, callers test object() on the result before they use it.
CvDaBrowserItem ItemOf(const Processor::AutoRef<DaProcessor::Holder>& holder) {
  return CvDaBrowserItem(Processor::Query<DaProcessor::BrowserItem>(holder));
}

// Whether the engine can resize the file system, which a partition must for its room to move.
bool IsResizable(FsType type) {
  // A type not listed here counts as fixed, and the partition browser then leaves its partitions
  // out. A file system that the engine learns to resize has to be added to this list before its
  // partitions can be ticked.
  switch (type) {
    case FsType::kReiser:
    case FsType::kJfs:
    case FsType::kExt3:
    case FsType::kExt2:
    case FsType::kNtfs:
    case FsType::kFat16:
    case FsType::kFat32:
      return true;
    default:
      return false;
  }
}

// The partitions of one disk, and its free regions: the maker's partition, and what the engine
// cannot resize, are never shown; the Keepvault only when it is being made.
class CvKeepvaultPartitionBrowser : public CvDaBrowser {
 public:
  using CvDaBrowser::CvDaBrowser;

  void setHideKeepvault(bool hide) {
    // An unchanged value returns early, so the browser updates only when the filter really
    // differs.
    if (hide_keepvault_ == hide) return;
    hide_keepvault_ = hide;
    requestUpdate(UPDATE_ENABLE);
  }

  bool isItemUnavailable(const CvBrowserItem& item) override {
    if (CvDaBrowser::isItemUnavailable(item)) return true;
    const auto partition = Processor::Query<DaProcessor::Partition>(holderOf(item));
    // Whatever is no partition stays available once the base class has let it pass.
    if (!partition) return false;
    // Decided before the file system is looked at, so the Keepvault's own type or read error plays
    // no part in whether it is shown.
    if (partition->IsKeepvault()) return hide_keepvault_;
    const FsType type = partition->GetFileSystem();
    return partition->GetLabel() == String(DaProcessor::kServiceLabelPrefix) ||
           type == FsType::kLinuxSwap || type == FsType::kNone || partition->GetFsError() != 0 ||
           !IsResizable(type);
  }

 private:
  bool hide_keepvault_ = false;
};

// `variable` has to be the field that the page's addChoicePage call gets too, since the radios of
// a page set one value between them. It is written while the dialog runs, so it must live as long
// as the page; the callers pass members of the wizard.
CvWizardRadio* Radio(int32_t value, TextId label, TextId hint, int32_t* variable) {
  return new CvWizardRadio(value, UiString(label), UiString(hint), kRadioOptions, variable);
}

// The first radio of page 5 tells, when the Keepvault exists, how large and how full it is.
class CvKeepvaultChangeRadio : public CvWizardRadio {
 public:
  explicit CvKeepvaultChangeRadio(int32_t* variable)
      : CvWizardRadio(CvManageHiddenSubwizard::kChangeKeepvault,
                      UiString(texts::kChangeKeepvaultChoice),
                      UiString(texts::kChangeKeepvaultHint), kRadioOptions, variable) {}

  UiString getDescription() override {
    // Looked up at each call, so the sizes shown are those of the moment. Without a Keepvault the
    // radio's plain hint is given.
    const auto keepvault = FindKeepvault();
    if (!keepvault || !DaProcessor::HasKeepvault()) return CvWizardRadio::getDescription();
    // The order counts: the text is filled from this array, with the free space first and the
    // whole size second.
    const VariantPtr values[] = {
        VariantPtr(UiString(DaProcessor::FormatSize(keepvault->GetFreeBytes()))),
        VariantPtr(UiString(DaProcessor::FormatSize(keepvault->GetSizeBytes())))};
    return formatMessage(UiString(texts::kKeepvaultProperties), values);
  }
};

// Asks the engine at each call. Disk numbers start at 1, so loops over the disks run from 1 up to
// and including this count.
int32_t DiskCount() { return static_cast<int32_t>(da_api_get(DaId::disks).As<uint32_t>()); }

}  // namespace

// ---- Construction.

CvManageHiddenSubwizard::CvManageHiddenSubwizard(UiWindow* owner, uint32_t options,
                                                 Processor::AutoRef<Processor::Batch> batch)
    : CvDaSubwizardDialog(owner, options, std::move(batch)) {
  setLooks(UiString(texts::kManageWizardTitle), u"banner_manage.png", u"image_manage.png",
           u"ManageWizard", kHelpWizard);
  // Without the disk application there is no commit to work with and callback_ stays null, so
  // whoever uses it has to test it first.
  if (CvDaApp* app = daApp())
    callback_ = Processor::MakeRef<CvManageWizardCallback>(app->commit(), app);
  // Without the choice pages the wizard is the removal of the Keepvault.
  if (options & kNoChoice) operation_choice_ = kDeleteKeepvault;
  createBrowsers();
  buildPages();
  if (!(options & kNoSummary)) addSummaryPage(UiString(texts::kPlannedOperations), false);
}

CvManageHiddenSubwizard::~CvManageHiddenSubwizard() {
  size_operation_ = nullptr;
  stage_ = nullptr;
  partition_browser_ = nullptr;
  callback_ = nullptr;
  // afterWelcome sets no_relock once the wizard is to change the Keepvault rather than activate
  // it, and computer_opened_ records that. A wizard closed before that point leaves the engine's
  // setting alone.
  if (computer_opened_) da_api_set(DaId::no_relock, false);
}

// The base constructor calls this with the manage wizard's looks, and the derived constructors
// call it again with their own; the last call wins.
void CvManageHiddenSubwizard::setLooks(const UiString& title, std::u16string_view header,
                                       std::u16string_view side, std::u16string_view name,
                                       int help) {
  setTitle(title);
  UiApp* app = getApp();
  setHeaderImage(app->getIconByName(UiString(header), kPictureOptions, kTransparent));
  setSideImage(app->getIconByName(UiString(side), kPictureOptions, kTransparent));
  setSideImage2(app->getIconByName(u"banner_url.png", kPictureOptions, kTransparent));
  setName(UiString(name));
  setHelpTopic(help);
}

void CvManageHiddenSubwizard::addWelcomePage(const UiString& greeting) {
  CvWizardPageRecord welcome;
  welcome.id = kWelcomePage;
  welcome.flags = kWelcomeFlags;
  // Taken from the wizard, so setLooks has to come before the welcome page is added, as it does in
  // both derived constructors.
  welcome.helpContext = getHelpTopic();
  auto* text = new CvWizardVerticalItem(nullptr, nullptr, UiString());
  text->addSubitem(new CvWizardTextView(greeting, kGreetingOptions));
  // This row names `text` as its parent, so the record needs only `text` as its root.
  auto* closing = new CvWizardHorizontalItem(text, nullptr, UiString());
  closing->setOptions(kClosingRowOptions);
  closing->addSubitem(
      new CvWizardTextView(UiString(texts::kPressNextToContinue), kClosingTextOptions));
  welcome.rootItem = text;
  addPage(welcome);
}

void CvManageHiddenSubwizard::createBrowsers() {
  partition_browser_ = Processor::MakeRef<CvKeepvaultPartitionBrowser>(getApp());
  // The call for all kinds comes first and the three partition kinds are set after it; in the
  // other order it would overwrite them.
  partition_browser_->setAllDisabledKinds(false, false);
  for (Kind kind : {Kind::kLogicalPartition, Kind::kPrimaryPartition, Kind::kEasyVolume}) {
    partition_browser_->setDisabledKind(int(kind), true, false);
  }
  partition_browser_->setUnavailableKind(int(Kind::kMbr), false, false);
  // Several partitions give or take the room: each is ticked in its row, by a click, a click with
  // Ctrl or Space, and the choice is what is ticked.
  partition_browser_->setMarkMode(1);
  // The new option is joined to those already set, so the browser keeps its others.
  partition_browser_->setOptions(partition_browser_->getOptions() |
                                 CvBrowser::BROWSE_CHOOSE_CHECKED);
  const Processor::AutoRef<CvDaBrowser> disks = diskBrowser();
  for (Kind kind : kForeignDisks) {
    disks->setDisabledKind(int(kind), false, false);
    disks->setUnavailableKind(int(kind), false, false);
  }
  // The disk is the one chosen in the list, not a ticked one: the list shows no boxes to tick.
  disks->setOptions(disks->getOptions() & ~CvBrowser::BROWSE_CHOOSE_CHECKED);
}

void CvManageHiddenSubwizard::addChoicePage(int id, const UiString& title,
                                            const UiString& description, int help,
                                            int32_t* variable, const UiString& question,
                                            std::initializer_list<CvWizardRadio*> radios,
                                            CvWizardRadio** keep) {
  CvWizardPageRecord record;
  record.id = id;
  record.title = title;
  record.description = description;
  record.flags = kChoicePageFlags;
  record.helpContext = help;
  auto* choice = new CvWizardChooseItem(nullptr, variable, question);
  for (CvWizardRadio* radio : radios) choice->addSubitem(radio);
  // Hands back the third radio, or null when there are fewer. The change-or-delete page passes
  // three, so begin() + 2 is the one for the maker's partition, which onPageReady later hides or
  // shows.
  if (keep) *keep = radios.size() > 2 ? *(radios.begin() + 2) : nullptr;
  auto* area = new CvWizardVerticalItem(choice, nullptr, UiString());
  area->addSubitem(new CvWizardDescription(choice, variable, kDescriptionOptions));
  record.rootItem = choice;
  addPage(record);
}

void CvManageHiddenSubwizard::addSelectPage(int id, const UiString& title,
                                            const UiString& description, int help,
                                            const UiString& heading, bool own_page) {
  CvWizardPageRecord record;
  if (own_page) {
    CvManageSelectPage::describe(record, partition_browser_.get(), heading);
  } else {
    describeDaSelectPage(record, partition_browser_.get(), heading, 0, 0);
  }
  // The id, texts and help topic are written after the describe call, so that nothing it puts into
  // the record replaces them.
  record.id = id;
  record.title = title;
  record.description = description;
  record.helpContext = help;
  addPage(record);
}

// `data` is the wizard's own record that the page fills. The pages for a new and for a changed
// password share new_password_, which addActivation reads; the page that asks for the stored
// password has current_password_, so what is typed there never ends up as the new password.
void CvManageHiddenSubwizard::addPasswordPage(int id, const UiString& title,
                                              const UiString& description, int help,
                                              CvPasswordRecord* data, uint32_t flags) {
  CvWizardPageRecord record;
  CvManageHiddenPasswordPage::describe(record, data, flags);
  record.id = id;
  record.title = title;
  record.description = description;
  record.helpContext = help;
  addPage(record);
}

void CvManageHiddenSubwizard::addSizePage() {
  CvWizardPageRecord record;
  record.id = kSizePage;
  record.title = UiString(texts::kSizeTitle);
  record.description = UiString(texts::kSizeDescription);
  record.helpContext = kHelpSize;
  // The heading stands over the first row as its title, at its own height, so that the rows
  // follow it rather than the page's spare height.
  auto* row = new CvWizardHorizontalItem(nullptr, nullptr, UiString(texts::kSizeHeading));
  minimum_text_ = new CvWizardSizeBound(kMinimumTextOptions);
  // The slider and the spinner below are bound to the same size_. A change made with one has to be
  // carried over to the other, which updateSizePage does.
  size_slider_ = new CvWizardKPVSlider(&size_);
  // madeSize hands back its argument while there is no operation, so this may be called before one
  // exists.
  size_slider_->setRounding([this](int64_t bytes) { return madeSize(bytes); });
  maximum_text_ = new CvWizardSizeBound(kMaximumTextOptions);
  row->addSubitem(minimum_text_);
  row->addSubitem(size_slider_);
  row->addSubitem(maximum_text_);
  auto* spin_row = new CvWizardHorizontalItem(row, nullptr, UiString());
  spin_row->setOptions(kSpinRowOptions);
  spin_row->setPadding(0, 0, 50, 0);
  spin_row->addSubitem(new CvWizardStatic(UiString(texts::kSizeLabel), nullptr, 0));
  // Its range is the prepared operation's, set when the page is entered.
  size_spinner_ = new CvWizardSizeSpinner(&size_, kSizeSpinnerOptions, 0, 0);
  spin_row->addSubitem(size_spinner_);
  record.rootItem = row;
  addPage(record);
}

void CvManageHiddenSubwizard::buildPages() {
  const uint32_t options = getOptions();
  // With kNoChoice these two pages are not built and factory_choice_radio_ gets no value here,
  // which is why onPageReady tests it before use.
  if (!(options & kNoChoice)) {
    addChoicePage(kChangeOrDeletePage, UiString(texts::kChangeOrDeleteTitle),
                  UiString(texts::kChangeOrDeleteDescription), kHelpChangeOrDelete,
                  &operation_choice_, UiString(texts::kChooseOperation),
                  {new CvKeepvaultChangeRadio(&operation_choice_),
                   Radio(kDeleteKeepvault, texts::kDeleteKeepvaultChoice,
                         texts::kDeleteKeepvaultHint, &operation_choice_),
                   Radio(kDeleteService, texts::kDeleteServiceChoice, texts::kDeleteServiceHint,
                         &operation_choice_)},
                  &factory_choice_radio_);
    addChoicePage(
        kCreatePage, UiString(texts::kCreateOrDeleteTitle),
        UiString(texts::kCreateOrDeleteDescription), kHelpCreate, &action_,
        UiString(texts::kChooseOperationToo),
        {Radio(kCreate, texts::kCreateKeepvaultChoice, texts::kCreateKeepvaultHint, &action_),
         Radio(kDeleteServicePartition, texts::kDeleteServiceChoice, texts::kDeleteServiceHint,
               &action_)});
  }
  // This page writes action_, as the creation page does, so a value chosen on one can still be
  // there on the way to the other. nextPage and afterWelcome replace values that no longer fit.
  addChoicePage(kResizePage, UiString(texts::kResizeTitle), UiString(texts::kResizeDescription),
                kHelpResize, &action_, UiString(texts::kResizeQuestion),
                {Radio(kEnlarge, texts::kEnlargeChoice, texts::kEnlargeHint, &action_),
                 Radio(kShrink, texts::kShrinkChoice, texts::kShrinkHint, &action_),
                 Radio(kChangePassword, texts::kPasswordChoice, texts::kPasswordHint, &action_)});
  // Here 0 means activate and 1 means only prepare. The rest of the wizard tests for
  // activation_choice_ == 0, so the two values must not be swapped.
  addChoicePage(kActivationPage, UiString(texts::kActivationTitle),
                UiString(texts::kActivationDescription), kHelpActivation, &activation_choice_,
                UiString(texts::kActivationQuestion),
                {Radio(0, texts::kActivateChoice, texts::kActivateHint, &activation_choice_),
                 Radio(1, texts::kNoActivateChoice, texts::kNoActivateHint, &activation_choice_)});

  CvWizardPageRecord disk;
  disk.id = kDiskPage;
  disk.title = UiString(texts::kDiskTitle);
  disk.description = UiString(texts::kDiskDescription);
  disk.helpContext = kHelpDisk;
  auto* list = new CvWizardVerticalItem(nullptr, nullptr, UiString(texts::kDiskHeading));
  // The list takes the keys as the page opens, so that the disk chosen for it shows as chosen and
  // the arrows move at once.
  auto* disks = new CvWizardDaDiskList(diskBrowser(), kDiskListOptions);
  disks->setChosen();
  list->addSubitem(disks);
  auto* map = new CvWizardVerticalItem(list, nullptr, UiString());
  // The map and the legend draw from the same browser as the list, so a disk chosen in the list is
  // the chosen one here too.
  map->addSubitem(new CvWizardDaGraphView(diskBrowser(), kMapOptions));
  map->addSubitem(new CvWizardDaColorPanel(diskBrowser(), kLegendOptions));
  disk.rootItem = list;
  addPage(disk);

  // Creating and enlarging use the wizard's own select page, shrinking and deleting the general
  // one. All four show the same partition_browser_ and so share its root and its ticks; the select
  // functions set the root and the filter afresh on the way in.
  addSelectPage(kCreatePartitionsPage, UiString(texts::kCreatePartitionsTitle),
                UiString(texts::kCreatePartitionsDescription), kHelpCreatePartitions,
                UiString(texts::kCreatePartitionsHeading), true);
  addSelectPage(kEnlargePartitionsPage, UiString(texts::kEnlargePartitionsTitle),
                UiString(texts::kEnlargePartitionsDescription), kHelpEnlargePartitions,
                UiString(texts::kEnlargePartitionsHeading), true);
  addSelectPage(kShrinkPartitionsPage, UiString(texts::kShrinkPartitionsTitle),
                UiString(texts::kShrinkPartitionsDescription), kHelpShrinkPartitions,
                UiString(texts::kShrinkPartitionsHeading), false);
  addSelectPage(kDeletePartitionsPage, UiString(texts::kDeletePartitionsTitle),
                UiString(texts::kDeletePartitionsDescription), kHelpDeletePartitions,
                UiString(texts::kDeletePartitionsHeading), false);
  addSizePage();
  addPasswordPage(kNewPasswordPage, UiString(texts::kNewPasswordTitle),
                  UiString(texts::kNewPasswordDescription), kHelpNewPassword, &new_password_,
                  kNewPasswordFlags);
  addPasswordPage(kTypedPasswordPage, UiString(texts::kTypedPasswordTitle),
                  UiString(texts::kTypedPasswordDescription), kHelpPassword, &current_password_,
                  kTypedPasswordFlags);
  addPasswordPage(kChangePasswordPage, UiString(texts::kChangePasswordTitle),
                  UiString(texts::kChangePasswordDescription), kHelpPassword, &new_password_,
                  kChangePasswordFlags);
}

// ---- The engine's answers.

std::optional<TextId> CvManageHiddenSubwizard::findCreationDisk() {
  // Empty means that some disk will do; otherwise the result is the text that says why none will.
  // With a GPT disk as number 1 and a plain one as number 2, the loop passes over the first and
  // returns empty at the second. With the GPT disk alone it runs out and gives kNoSuitableDisk.
  const int32_t count = DiskCount();
  if (count == 0) return texts::kNoDisks;
  for (int32_t number = 1; number <= count; ++number) {
    const auto disk = Processor::Query<DaProcessor::Disk>(DaProcessor::FindDiskByNumber(number));
    if (disk && !disk->IsEasyVolumeDisk() && !disk->IsNotSupported() && !disk->IsGpt()) {
      return std::nullopt;
    }
  }
  return texts::kNoSuitableDisk;
}

// Turns the finding of findCreationDisk into a step for afterWelcome and shows the error on the
// way. Empty means go on. No disk at all leads out before the first page, while disks that cannot
// serve keep the wizard on the page it is on.
std::optional<int> CvManageHiddenSubwizard::refuseCreation() {
  const std::optional<TextId> refusal = findCreationDisk();
  if (!refusal) return std::nullopt;
  ShowError(this, UiString(*refusal));
  return *refusal == texts::kNoDisks ? kWizardBeforeFirst : kWizardRefuse;
}

bool CvManageHiddenSubwizard::keepvaultHasPassword() {
  const auto place = DaProcessor::FindKeepvaultPlace();
  // The test is made with an empty password: if that is accepted, none is set. A Keepvault whose
  // place cannot be found counts as having none, and the page that asks for it is then passed
  // over.
  return place && !DaProcessor::CheckKeepvaultPassword(*place, String());
}

bool CvManageHiddenSubwizard::checkPassword(const UiString& typed) {
  const auto place = DaProcessor::FindKeepvaultPlace();
  // Where no place is found there is nothing to compare with and the result is true; checkAnswer
  // keeps the same rule.
  return !place || DaProcessor::CheckKeepvaultPassword(*place, String(typed.view()));
}

bool CvManageHiddenSubwizard::checkAnswer(const UiString& typed) {
  const auto place = DaProcessor::FindKeepvaultPlace();
  return !place || DaProcessor::CheckKeepvaultAnswer(*place, String(typed.view()));
}

UiString CvManageHiddenSubwizard::secretQuestion() {
  const auto place = DaProcessor::FindKeepvaultPlace();
  return place ? UiString(DaProcessor::GetKeepvaultQuestion(*place)) : UiString();
}

// ---- Routing.

int CvManageHiddenSubwizard::afterWelcome() {
  // Everything below asks the engine about disks and partitions, so prepare has to succeed first.
  if (!prepare()) {
    // Without any disk the engine may open no computer, and then nothing has said why.
    if (DiskCount() != 0) return kWizardRefuse;
    // When the application has already told why the disks could not be opened, a second box is not
    // shown.
    if (CvDaApp* app = CvDaApp::of(getApp()); !app || !app->openFailureTold()) {
      ShowError(this, UiString(texts::kNoDisks));
    }
    return kWizardBeforeFirst;
  }
  const int32_t disks = DiskCount();
  // With a single disk there is nothing to choose and the disk page is passed over; creationDisk
  // then falls back to disk 1.
  const int after_disk = disks < 2 ? kCreatePartitionsPage : kDiskPage;
  const auto keepvault = FindKeepvault();
  // In this mode the target is settled in a fixed order: an existing Keepvault, else the maker's
  // partition, else a Keepvault still to be made. Only the last goes through the partition, size
  // and password pages.
  if (getOptions() & kActivationMode) {
    if (!Stelvarin::IsBootRecoveryPrepared()) {
      ShowError(this, UiString(texts::kDawnliftFilesMissing));
      return kWizardRefuse;
    }
    if (!keepvault) {
      if (DaProcessor::FindServicePartition() != 0) {
        activation_target_ = kServicePartition;
        return kSummaryPage;
      }
      if (const std::optional<int> refused = refuseCreation()) return *refused;
      activation_target_ = kNewKeepvault;
      action_ = kCreate;
      return after_disk;
    }
    activation_target_ = kExistingKeepvault;
    // Select makes the partition the engine's current object, and disk_has_bios_num is then read
    // for it. Nothing that selects another object may come between the two.
    keepvault->Select();
    if (!da_api_get(DaId::disk_has_bios_num).As<bool>()) {
      ShowError(this, UiString(texts::kNoBiosNumber));
      return kWizardRefuse;
    }
    if (keepvaultHasPassword()) return kTypedPasswordPage;
    return CvDaSubwizardDialog::nextPage(kWelcomePage);
  }
  computer_opened_ = true;
  da_api_set(DaId::no_relock, true);
  if (!keepvault) {
    // As another wizard's page it is there to make the Keepvault that the host writes into, so
    // the removal of the maker's partition is not offered.
    if (!hasParentWizard() && DaProcessor::FindServicePartition() != 0) {
      // Creation is the floor: a lower value left in action_ is raised to kCreate and a higher one
      // is kept. This rests on the order of the enum's values.
      action_ = std::max<int32_t>(action_, kCreate);
      return kCreatePage;
    }
    // A Keepvault is made on a disk: without one that can hold it there is nothing to plan.
    if (const std::optional<int> refused = refuseCreation()) return *refused;
    action_ = kCreate;
    return after_disk;
  }
  // These two choices belong to a computer without a Keepvault. Now that one exists, a value left
  // from an earlier pass gives way to enlarging.
  if (action_ == kCreate || action_ == kDeleteServicePartition) action_ = kEnlarge;
  return keepvaultHasPassword() ? kTypedPasswordPage : kChangeOrDeletePage;
}

// Picks the page that follows `index` from the choices made so far. It is more than a lookup: it
// corrects action_, and through afterWelcome it shows errors, sets engine state and settles the
// activation target.
int CvManageHiddenSubwizard::nextPage(int index) {
  switch (index) {
    case kWelcomePage:
      return afterWelcome();
    case kAfterWelcome:
      // The maker's partition and a new Keepvault were sent on by afterWelcome already; for them
      // this case keeps the base class's order.
      if (activation_target_ == kExistingKeepvault) return kActivationPage;
      break;
    case kChangeOrDeletePage:
      // What the resize or the creation page chose on an earlier pass does not hold for this
      // choice.
      if (action_ == kDeleteServicePartition || action_ == kChangePassword) action_ = kEnlarge;
      if (operation_choice_ == kChangeKeepvault) return kResizePage;
      if (operation_choice_ == kDeleteKeepvault) return kDeletePartitionsPage;
      // What is neither change nor deletion is the removal of the maker's partition. From here
      // action_ carries that choice, because hasWork and prepareOperations look for it there and
      // not in operation_choice_.
      action_ = kDeleteServicePartition;
      return kSummaryPage;
    case kCreatePage:
      if (action_ != kCreate) return kSummaryPage;
      return DiskCount() < 2 ? kCreatePartitionsPage : kDiskPage;
    case kResizePage:
      if (action_ == kEnlarge) return kEnlargePartitionsPage;
      if (action_ == kShrink) return kShrinkPartitionsPage;
      return kChangePasswordPage;
    case kCreatePartitionsPage:
    case kEnlargePartitionsPage:
    case kShrinkPartitionsPage:
      return kSizePage;
    case kSizePage:
      // Only a new Keepvault is asked for a password here; after a resize the plan goes straight
      // to the summary.
      return action_ == kCreate ? kNewPasswordPage : kSummaryPage;
    case kDeletePartitionsPage:
    case kChangePasswordPage:
    case kActivationPage:
      return kSummaryPage;
    case kNewPasswordPage:
      // In activation mode the wish to activate is already known, so its choice page is left out.
      if (action_ != kCreate || (getOptions() & kActivationMode)) return kSummaryPage;
      return kActivationPage;
    case kTypedPasswordPage:
      if (activation_target_ == kExistingKeepvault) return kActivationPage;
      if (action_ == kCreate || action_ == kDeleteServicePartition) action_ = kEnlarge;
      return kChangeOrDeletePage;
    default:
      break;
  }
  return CvDaSubwizardDialog::nextPage(index);
}

// ---- Leaving and entering.

bool CvManageHiddenSubwizard::onWorker(const std::function<bool()>& call) {
  // The wizard's callback is attached for both ways of running the call, on the worker or, without
  // an application, right here. `call` is captured by reference, which holds because runOnWorker
  // hands back the call's own result and so returns only after it. That result travels as
  // intptr_t, with 0 for false.
  const CvCallbackAttachment attached(commitGuard());
  UiCorvaneApp* app = corvaneApp();
  if (!app) return call();
  const WaitCursorGuard wait(*app);
  return app->runOnWorker([&call] { return intptr_t(call()); }) != 0;
}

bool CvManageHiddenSubwizard::checkActivation() {
  if (!Stelvarin::IsBootRecoveryPrepared()) {
    ShowError(this, UiString(texts::kDawnliftFilesMissing));
    return false;
  }
  if (activation_target_ == kNewKeepvault) {
    // A new Keepvault has no partition to ask yet, so its disk is taken from the root of the
    // partition browser. The disk is selected so that disk_has_bios_num is answered for it;
    // without a disk the answer is the same refusal.
    partition_browser_->refreshRoot();
    const auto disk =
        Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*partition_browser_->getRoot()));
    if (disk) disk->Select();
    if (!disk || !da_api_get(DaId::disk_has_bios_num).As<bool>()) {
      ShowError(this, UiString(texts::kNoBiosNumber));
      return false;
    }
  }
  if (Stelvarin::IsBootManagerPresent()) {
    const intptr_t answer = MessageBoxRequest::show(
        this, MessageBoxRequest::kQuestion, UiString(texts::kBootManagerQuestion), {},
        MessageBoxRequest::kYes | MessageBoxRequest::kNo);
    // An activation over a boot manager needs a plain Yes; every other answer stops it and leaves
    // the wizard where it is.
    if (answer != MessageBoxRequest::kYes) return false;
  }
  return true;
}

// Gives the disk chosen in the list, or disk 1 when nothing is chosen or the chosen item is not a
// disk. The result is null when there is no disk 1 either, so callers test it.
Processor::AutoRef<DaProcessor::Holder> CvManageHiddenSubwizard::creationDisk() {
  const CvBrowserItem* chosen = diskBrowser()->getCurrent();
  Processor::AutoRef<DaProcessor::Holder> disk =
      chosen ? CvDaBrowser::holderOf(*chosen) : DaProcessor::FindDiskByNumber(1);
  if (!Processor::Query<DaProcessor::Disk>(disk)) disk = DaProcessor::FindDiskByNumber(1);
  return disk;
}

UiString CvManageHiddenSubwizard::creationRefusal() {
  UiString refusal(texts::kCannotCreateHere);
  const auto disk = Processor::Query<DaProcessor::Disk>(creationDisk());
  // Without a disk the facts are the default ones, and the test for `disk` below keeps them from
  // being read as findings.
  const plan::DiskFacts facts = disk ? plan::DiskFacts::Of(disk->GetHandle()) : plan::DiskFacts{};
  if (disk && (!facts.writable || facts.tables_unread)) {
    // A disk that is both read-only and has unread tables is reported as read-only. One reason at
    // most follows the general sentence, on a line of its own.
    const TextId reason =
        facts.writable ? texts::kCreationDiskTablesUnread : texts::kCreationDiskReadOnly;
    refusal += u'\n';
    refusal +=
        UiString(Processor::format_message(Processor::String(reason), int64_t(disk->GetNumber())));
  } else if (partition_browser_->markSet(CvBrowser::MARK_CHECKED).members().empty()) {
    // Only ticked partitions give room, which a full disk needs.
    refusal += u'\n';
    refusal += UiString(texts::kNoPartitionTicked);
  }
  return refusal;
}

void CvManageHiddenSubwizard::selectDiskInPartitions() {
  // createBrowsers makes partition_browser_ of this class, which the cast relies on.
  auto* browser = static_cast<CvKeepvaultPartitionBrowser*>(partition_browser_.get());
  browser->setHideKeepvault(false);
  const Processor::AutoRef<DaProcessor::Holder> disk = creationDisk();
  // Without a disk the browser keeps the root it had.
  if (!disk) return;
  partition_browser_->setRoot(ItemOf(disk));
  partition_browser_->refreshRoot();
}

void CvManageHiddenSubwizard::selectKeepvaultInPartitions() {
  auto* browser = static_cast<CvKeepvaultPartitionBrowser*>(partition_browser_.get());
  // The Keepvault is what gets resized or deleted here, so it cannot also be ticked to give or
  // take room.
  browser->setHideKeepvault(true);
  const auto keepvault = FindKeepvault();
  if (!keepvault || !DaProcessor::HasKeepvault()) return;
  const auto disk = DaProcessor::CreateDiskObject(0, keepvault->GetDiskHandle());
  if (disk) {
    partition_browser_->setRoot(ItemOf(disk));
    partition_browser_->refreshRoot();
  }
  // The operation has to exist by now, or it gets no target. leaveForward makes it on leaving the
  // resize page, or just before this call for the deletion page.
  if (size_operation_) size_operation_->SetTarget(keepvault);
}

bool CvManageHiddenSubwizard::preparePlan() {
  // The sources are gathered anew on each pass, since the user may have come back and ticked other
  // partitions.
  size_operation_->ClearSources();
  for (const auto& item : partition_browser_->markSet(CvBrowser::MARK_CHECKED).members()) {
    size_operation_->AddSource(CvDaBrowser::holderOf(*item));
  }
  // The lambda takes a counted reference of its own, so it does not depend on the member while the
  // worker calculates.
  const auto operation = size_operation_;
  if (onWorker([operation] { return operation->Calculate(); })) {
    // Asking for 0 and for the largest number gives the two ends of what can be made, and the page
    // starts in the middle. With ends of 10 GB and 30 GB the middle is 20 GB, which madeSize then
    // turns into the size that the engine would really make.
    const auto low = static_cast<int64_t>(size_operation_->GetMadeSize(0));
    const auto high = static_cast<int64_t>(size_operation_->GetMadeSize(UINT64_MAX));
    size_ = madeSize((low + high) / 2);
    setSizeTexts(low, high);
    return true;
  }
  // Calculate tells only that it failed, so the reason is read from the action. For enlarging or
  // shrinking it is that the end is already reached; for a creation, creationRefusal looks for the
  // cause in the disk and the ticks.
  ShowError(this, action_ == kEnlarge  ? UiString(texts::kAlreadyLargest)
                  : action_ == kShrink ? UiString(texts::kAlreadySmallest)
                                       : creationRefusal());
  return false;
}

// First finishes the page being left, then readies the page at `target`; false keeps the wizard
// where it is. The order counts: the resize page's operation is made in the first half, and
// selectKeepvaultInPartitions gives it its target in the second.
bool CvManageHiddenSubwizard::leaveForward(int target) {
  const int current = getCurrent();
  if (current == kSizePage && size_operation_) {
    size_ = madeSize(size_);
    // SetSize takes the size asked for, not the one that results, so the wish that leads to the
    // shown size is worked back from it.
    size_operation_->SetSize(size_operation_->GetWishFor(uint64_t(size_)));
  }
  if (current == kCreatePage && action_ == kCreate) {
    // afterWelcome leads to this page without looking for a suitable disk, because removing the
    // maker's partition needs none. The look is made up for here, once creation is chosen.
    if (const std::optional<TextId> refusal = findCreationDisk()) {
      ShowError(this, UiString(*refusal));
      return false;
    }
  }
  // An operation that is already there is kept, so its command is not added twice. Coming back to
  // this page drops the plan in enterPage, and another choice then gets an operation of its own
  // kind.
  if (current == kResizePage && !size_operation_ && action_ != kChangePassword) {
    size_operation_ = action_ == kEnlarge ? DaProcessor::MakeIncreaseOperation()
                                          : DaProcessor::MakeDecreaseOperation();
    addCommand(size_operation_, captionText(0));
  }
  // In activation mode a new Keepvault has no activation page, so leaving its password page stands
  // for it. A wizard that only prepares, with choice 1, passes without the check.
  const bool activation_page =
      current == kActivationPage ||
      (current == kNewPasswordPage && action_ == kCreate && (getOptions() & kActivationMode));
  if (activation_page && activation_choice_ == 0 && !checkActivation()) return false;

  switch (target) {
    case kDiskPage:
      // A disk chosen earlier is kept. Otherwise the first one that the browser allows is taken:
      // if disk 1 is a GPT disk, disk 2 is tried next.
      if (!diskBrowser()->getCurrent()) {
        for (int32_t number = 1, count = DiskCount(); number <= count; ++number) {
          const CvDaBrowserItem item = ItemOf(DaProcessor::FindDiskByNumber(number));
          if (!item.object() || !diskBrowser()->isItemAvailable(item)) continue;
          // Selected as a click would select it, so that the list and the map show it chosen.
          diskBrowser()->selectItem(item, 0, 0, true);
          break;
        }
      }
      break;
    case kCreatePartitionsPage: {
      // The root has to be set before the operation is made ready, because the operation takes the
      // disk at the root as its target.
      selectDiskInPartitions();
      const auto root = partition_browser_->getRoot();
      size_operation_ = DaProcessor::MakeCreateKPVOperation();
      if (root) size_operation_->SetTarget(CvDaBrowser::holderOf(*root));
      addCommand(size_operation_, captionText(0));
      break;
    }
    case kSizePage:
      // The plan is calculated before the size page opens, so a choice of partitions that gives
      // nothing keeps the user at the ticks.
      if (size_operation_ && !preparePlan()) return false;
      break;
    case kDeletePartitionsPage:
      // Removing the Keepvault uses the same kind of operation as removing the maker's partition;
      // only the target differs. selectKeepvaultInPartitions sets it to the Keepvault, so the
      // operation has to be made first.
      size_operation_ = DaProcessor::MakeDeleteServicePartitionOperation();
      addCommand(size_operation_, captionText(0));
      selectKeepvaultInPartitions();
      break;
    case kEnlargePartitionsPage:
    case kShrinkPartitionsPage:
      selectKeepvaultInPartitions();
      break;
    default:
      break;
  }
  return true;
}

int CvManageHiddenSubwizard::leavePage(int index) {
  if (!leaveForward(index)) return kWizardRefuse;
  // Hosted, no summary follows the last page: what it would plan is planned on leaving that page.
  if (index == kWizardPastLast && hasParentWizard() && hasWork() && !startFirstStep()) {
    return kWizardRefuse;
  }
  return CvDaSubwizardDialog::leavePage(index);
}

// Empties the stage before the operation is rolled back and let go. The stage itself stays where
// it is, so later commands go into the same one. Either may be missing.
void CvManageHiddenSubwizard::dropPlan() {
  if (stage_) stage_->Clear();
  if (size_operation_) size_operation_->Rollback();
  size_operation_ = nullptr;
}

bool CvManageHiddenSubwizard::enterPage(int index) {
  const int current = getCurrent();
  if (current == kSummaryPage || (hasParentWizard() && current == kWizardPastLast)) {
    // The size operation survives this step, so its pages can be gone through again. A hosted
    // wizard has no summary, and the position past the last page stands for it.
    forgetActivation();
  } else if (current == kCreatePartitionsPage) {
    // leaveForward makes a new creation operation each time it opens this page, so the present one
    // has to go together with its command; otherwise the stage would hold two creations.
    dropPlan();
  }
  const bool to_choice = index == kWizardBeforeFirst || index == kWelcomePage ||
                         index == kChangeOrDeletePage || index == kCreatePage ||
                         index == kResizePage;
  if (to_choice && size_operation_) dropPlan();
  return CvDaSubwizardDialog::enterPage(index);
}

void CvManageHiddenSubwizard::onPageReady(int index) {
  // The base class goes first, so that what is set for the Next button below has the last word.
  CvDaSubwizardDialog::onPageReady(index);
  if (index == kDiskPage) {
    if (diskBrowser()->getCurrent()) {
      nextButton()->enable();
    } else {
      nextButton()->disable();
    }
  } else if (index == kSizePage) {
    setUpSizePage();
  } else if (index == kChangeOrDeletePage && factory_choice_radio_ &&
             factory_choice_radio_->control()) {
    // Looked up at each visit, and the radio is shown again as well as hidden, since a radio
    // hidden on an earlier visit would otherwise stay so.
    if (DaProcessor::FindServicePartition() == 0) {
      factory_choice_radio_->control()->hide();
    } else {
      factory_choice_radio_->control()->show();
    }
  }
}

UiResult CvManageHiddenSubwizard::onDiskChanged(const UiMessage&) {
  // The list can report a change while another page is up, whose rules for the Next button must
  // not be disturbed, or before the button exists.
  if (getCurrent() != kDiskPage || !nextButton()) return 0;
  if (diskBrowser()->getCurrent()) {
    nextButton()->enable();
  } else {
    nextButton()->disable();
  }
  return 0;
}

// ---- The size page.

void CvManageHiddenSubwizard::setUpSizePage() {
  if (!size_operation_ || !size_slider_ || !size_spinner_) return;
  // The ends are asked of the operation again, so the controls match the plan as it stands now.
  // Both ranges are set before the values are loaded into them.
  const auto low = static_cast<int64_t>(size_operation_->GetMadeSize(0));
  const auto high = static_cast<int64_t>(size_operation_->GetMadeSize(UINT64_MAX));
  size_spinner_->setRange(low, high);
  size_slider_->setRange(low, high);
  // From 10 GB to 30 GB a step is 20 GB / 50, or 0.4 GB.
  size_slider_->setStep((high - low) / kSliderSteps);
  // Settled before the slider loads and the spinner is set, so that both start from the same size.
  size_ = madeSize(size_);
  size_slider_->load();
  if (CvSizeSpinner* spinner = size_spinner_->spinner()) spinner->setValue(size_);
  setSizeTexts(low, high);
  updateSizePage();
}

// The engine ends a partition on a cylinder: what the user asks for is shown, and planned, as the
// size that will be made, whichever control or key gave it.
int64_t CvManageHiddenSubwizard::madeSize(int64_t bytes) const {
  if (!size_operation_) return bytes;
  // A negative value is raised to 0 before the cast. Left as it is, -1 would become the largest
  // unsigned number and give the greatest size in place of the smallest.
  return static_cast<int64_t>(size_operation_->GetMadeSize(uint64_t(std::max<int64_t>(bytes, 0))));
}

void CvManageHiddenSubwizard::setSizeTexts(int64_t low, int64_t high) {
  const auto size_text = [](int64_t bytes) {
    return VariantPtr(UiString(DaProcessor::FormatSize(static_cast<double>(bytes))));
  };
  // Before the page is made, so that its layout makes room for them.
  if (minimum_text_) {
    minimum_text_->setText(formatMessage(UiString(texts::kSizeMinimum), size_text(low)));
  }
  if (maximum_text_) {
    maximum_text_->setText(formatMessage(UiString(texts::kSizeMaximum), size_text(high)));
  }
}

void CvManageHiddenSubwizard::updateSizePage() {
  if (!size_slider_ || !nextButton()) return;
  // What the slider or the spinner wrote becomes the size that will be made, and the spinner shows
  // it. The slider follows what was typed, but keeps a position of its own that stands for the
  // same size, so that each of its steps still moves it.
  size_ = madeSize(size_);
  // Say that 1003 MB would be made as 1000 MB: with size_ at 1000 the slider stays at 1003 and is
  // not pulled back.
  if (madeSize(size_slider_->value()) != size_) size_slider_->setValue(size_);
  CvSizeSpinner* spinner = size_spinner_ ? size_spinner_->spinner() : nullptr;
  // Written only when it differs, so a spinner that already shows the size is left alone.
  if (spinner && spinner->getValue() != size_) spinner->setValue(size_);
  // Enlarging to the low end or shrinking to the high end would change nothing, so there is no way
  // on. A creation has no such end.
  const bool still = (action_ == kEnlarge && size_ == size_slider_->minimumSize()) ||
                     (action_ == kShrink && size_ == size_slider_->maximumSize());
  if (still) {
    nextButton()->disable();
  } else {
    nextButton()->enable();
  }
}

UiResult CvManageHiddenSubwizard::onPageCommand(UiObject* sender, int index, void* data) {
  // The base class handles the command first, so that updateSizePage works on the size the control
  // has written.
  const UiResult answer = CvDaSubwizardDialog::onPageCommand(sender, index, data);
  if (index == kSizePage) updateSizePage();
  return answer;
}

// ---- The batch.

Processor::AutoRef<Processor::BatchStatement> CvManageHiddenSubwizard::commands() {
  // The stage is made at the first command and then kept, so that all commands stand in one place
  // in the order they were added. It joins the wizard's own batch at once; emptying it later
  // leaves that place in the batch.
  if (!stage_) {
    // A host joins the commands to its batch itself, ahead of its own work.
    const Processor::AutoRef<Processor::Batch> batch =
        hasParentWizard() ? nullptr : batchStatement();
    // A wizard that stands alone needs a batch for its stage; without one the result is null and
    // addCommand adds nothing.
    if (!batch && !hasParentWizard()) return nullptr;
    stage_ = Processor::CreateBatchStage(Processor::Query<Processor::Interface>(commit()));
    if (batch) batch->Append(stage_);
  }
  return stage_;
}

Processor::AutoRef<Processor::BatchStage> CvManageHiddenSubwizard::commandList() {
  // Called for its effect: it makes the stage if there is none yet. The stage returned can still
  // be null.
  commands();
  return stage_;
}

bool CvManageHiddenSubwizard::hasWork() {
  // The removal of the maker's partition counts as work before it has an operation, because
  // prepareOperations is what makes that one.
  return size_operation_ != nullptr || action_ == kDeleteServicePartition;
}

bool CvManageHiddenSubwizard::startFirstStep() {
  // A plan that stands is not made again, or its commands would be added a second time.
  // forgetActivation clears the flag when the user turns back.
  if (planned_) return true;
  planned_ = prepareOperations();
  // No summary of its own follows to say why the page stays.
  if (!planned_) {
    ShowError(this, action_ == kCreate ? creationRefusal() : captionText(RUN_FAILED));
  }
  return planned_;
}

void CvManageHiddenSubwizard::onLeftByHost() {
  // forgetActivation goes first, since it needs the stage's mark and the operation that dropPlan
  // then gives up.
  if (planned_) forgetActivation();
  dropPlan();
}

namespace {

// A command of the batch that is described by the wizard, not by the operation it runs.
class DescribedCommand : public Processor::Implements<Processor::BatchCommand> {
 public:
  DescribedCommand(Processor::AutoRef<Processor::BatchCommand> inner, String description,
                   std::shared_ptr<std::optional<Processor::BatchResult>> outcome)
      : inner_(std::move(inner)),
        description_(std::move(description)),
        outcome_(std::move(outcome)) {}

  Processor::BatchResult Execute(Processor::Progress* progress) override {
    const Processor::BatchResult result = inner_->Execute(progress);
    // The outcome is shared with the wizard and stays empty until the command has run, so
    // has_value() tells whether the batch got this far.
    if (outcome_) *outcome_ = result;
    return result;
  }
  void Cancel() override { inner_->Cancel(); }
  bool IsCancelled() override { return inner_->IsCancelled(); }
  bool IsEnabled() override { return inner_->IsEnabled(); }
  uint32_t GetWeight() override { return inner_->GetWeight(); }
  String GetDescription() override { return description_; }

 private:
  Processor::AutoRef<Processor::BatchCommand> inner_;
  String description_;
  std::shared_ptr<std::optional<Processor::BatchResult>> outcome_;
};

}  // namespace

void CvManageHiddenSubwizard::addCommand(
    const Processor::AutoRef<Processor::Operation>& operation, const UiString& description,
    std::shared_ptr<std::optional<Processor::BatchResult>> outcome) {
  const auto list = commands();
  // Without a stage or an operation nothing is added, and the caller is not told.
  if (!list || !operation) return;
  // The size step's commit asks about a failed sector itself: the wizard's callback stands in
  // front of it, so that the closing message lists what the user passed over there too.
  if (auto* sized = dynamic_cast<DaProcessor::SizeOperation*>(operation.get());
      sized && callback_) {
    // The lambda holds a counted reference, so the callback lives as long as the operation may
    // still ask for it. Each call makes a new front over that same callback, so all skips are
    // noted in one place.
    sized->SetQuestionFront([noting = Processor::AutoRef<CvSkipNotingCallback>(callback_)] {
      return Processor::AutoRef<DaProcessor::Callback>(
          Processor::MakeRef<CvSkipNotingFront>(*noting));
    });
  }
  const auto inner =
      Processor::CreateBatchOperation(operation, Processor::Query<Processor::Interface>(commit()));
  list->Append(
      Processor::MakeRef<DescribedCommand>(inner, String(description.view()), std::move(outcome)));
}

// Adds one activation command. Of the three switches `oem` outranks `change_password`, which
// outranks `activate`; with none of them set the Keepvault is only prepared. A new Keepvault with
// activation choice 0 comes in as (true, false, false) and gets kWriteBoot; with choice 1 it keeps
// kPrepareKeepvault.
void CvManageHiddenSubwizard::addActivation(bool activate, bool oem, bool change_password) {
  uint32_t flags = Stelvarin::kPrepareKeepvault;
  TextId description = texts::kPrepareKeepvaultCommand;
  if (oem) {
    flags = Stelvarin::kWriteBoot | Stelvarin::kOem;
    description = texts::kEnableDawnlift;
  } else if (change_password) {
    flags = Stelvarin::kChangePassword;
    description = texts::kChangePasswordCommand;
  } else if (activate) {
    flags = Stelvarin::kWriteBoot;
    description = texts::kEnableDawnlift;
  }
  const auto activation = Stelvarin::CreateActivateKPVOperation();
  activation->SetFlags(flags);
  if (UiCorvaneApp* app = corvaneApp()) activation->SetMessenger(app->getMessenger().get());
  if (change_password || action_ == kCreate) {
    activation->SetZonePassword(String(new_password_.password.view()));
    activation->SetQuestion(String(new_password_.question.view()));
    activation->SetAnswer(String(new_password_.answer.view()));
  } else {
    // The file's name keeps the password that is stored.
    activation->SetZonePassword(String(DaProcessor::KeepvaultPasswordFileName));
  }
  const auto list = commands();
  if (!list) return;
  // The mark is set before the command is appended. RollbackToMark then takes away the activation
  // and leaves the size command that stands ahead of it.
  list->SetMark(kActivationMark);
  // Each activation gets a new outcome, so one that was dropped cannot leave its result to the
  // next.
  activation_outcome_ = std::make_shared<std::optional<Processor::BatchResult>>();
  addCommand(activation, UiString(description), activation_outcome_);
}

void CvManageHiddenSubwizard::forgetActivation() {
  // Undoes what prepareOperations did, as far as the user's path needs it. In the size work the
  // executed plan is rolled back while the operation is kept. Only a creation also has an
  // activation behind the mark, so enlarging, shrinking and deletion return before the stage is
  // touched.
  const CvCallbackAttachment attached(commitGuard());
  planned_ = false;
  if (action_ != kDeleteServicePartition && activation_target_ == kNewKeepvault &&
      action_ != kChangePassword) {
    if (size_operation_) size_operation_->Rollback();
    if (action_ != kCreate) return;
  }
  if (stage_) stage_->RollbackToMark(kActivationMark);
}

// Makes the plan that the summary shows; the batch later plans again and carries it out. The cases
// are tried in order: removal of the maker's partition, password change, size work, and last an
// activation alone. False means that no plan could be made.
bool CvManageHiddenSubwizard::prepareOperations() {
  const CvCallbackAttachment attached(commitGuard());
  if (action_ == kDeleteServicePartition) {
    // One command deletes the maker's partition and gives its room to the last partition.
    const uint32_t service = DaProcessor::FindServicePartition();
    if (service == 0) return false;
    const auto partition =
        Processor::Query<DaProcessor::Partition>(DaProcessor::CreatePartitionObject(service));
    if (!partition) return false;
    // A return from the summary leaves the earlier command in the stage, so it is emptied before
    // the same removal is added again.
    if (stage_) stage_->Clear();
    size_operation_ = DaProcessor::MakeDeleteServicePartitionOperation();
    size_operation_->SetTarget(partition);
    Processor::AutoRef<DaProcessor::Holder> last;
    const auto disk = DaProcessor::CreateDiskObject(0, partition->GetDiskHandle());
    const CvDaBrowserItem disk_item = ItemOf(disk);
    // A std::function, because the lambda calls itself by name and needs a declared type for that.
    std::function<void(const CvBrowserItem&, int)> walk = [&](const CvBrowserItem& parent,
                                                              int depth) {
      // The disk's own children are looked at with depth 0, so four levels in all are visited.
      if (depth > 3) return;
      for (auto child = diskBrowser()->createIterator(&parent); child && child->isValid();
           child->next()) {
        const auto holder = CvDaBrowser::holderOf(*child->current());
        const auto each = Processor::Query<DaProcessor::Partition>(holder);
        // Each match replaces the one before, so the last in the walk's order gets the room. With
        // partitions A, the maker's, B and the Keepvault, in that order, the result is B. Types
        // 0x05 and 0x0F are never chosen themselves, though the walk still enters whatever is a
        // container.
        if (each && each->GetId() != service && !each->IsKeepvault() && each->GetType() != 0x05 &&
            each->GetType() != 0x0F) {
          last = holder;
        }
        if (child->current()->isContainer()) walk(*child->current(), depth + 1);
      }
    };
    if (disk_item.object()) walk(disk_item, 0);
    // With no such partition on the disk the removal is planned all the same, without a source to
    // take the room.
    if (last) size_operation_->AddSource(last);
    addCommand(size_operation_, captionText(0));
    const auto operation = size_operation_;
    const bool planned = onWorker([operation] {
      const bool done = operation->Execute(nullptr);
      if (done) operation->Finish();
      return done;
    });
    return planned;
  }
  if (operation_choice_ == kDeleteKeepvault && size_operation_) {
    // The way to a deletion does not pass the size page, where preparePlan reads the ticks, so
    // they are read here. The list is emptied first because this runs again each time the plan is
    // made.
    size_operation_->ClearSources();
    for (const auto& item : partition_browser_->markSet(CvBrowser::MARK_CHECKED).members()) {
      size_operation_->AddSource(CvDaBrowser::holderOf(*item));
    }
  }
  if (action_ == kChangePassword) {
    // A changed password moves no partition, so the activation command alone does the work.
    addActivation(false, false, true);
    return true;
  }
  // This covers enlarging, shrinking and deletion as well as creation: afterWelcome sets another
  // target only in activation mode, for an existing Keepvault or the maker's partition.
  if (activation_target_ == kNewKeepvault) {
    if (!size_operation_) return false;
    const auto operation = size_operation_;
    const bool planned = onWorker([operation] { return operation->Execute(nullptr); });
    // The activation is added only once the creation could be planned, and its command follows the
    // size command, so the Keepvault exists when it runs.
    if (planned && action_ == kCreate) addActivation(activation_choice_ == 0, false, false);
    size_operation_->Finish();
    return planned;
  }
  // What is left is an activation without size work, either of an existing Keepvault or from the
  // maker's partition, which is the case that sets `oem`.
  addActivation(activation_choice_ == 0, activation_target_ == kServicePartition, false);
  return true;
}

bool CvManageHiddenSubwizard::execute() {
  if (!prepareOperations()) {
    // Leaving the partitions page plans the deletion: a plan that cannot give the room to the
    // ticked partitions keeps the page, and says why.
    if (operation_choice_ == kDeleteKeepvault && action_ != kDeleteServicePartition &&
        size_operation_ && !size_operation_->GetSources().empty()) {
      ShowError(this, UiString(texts::kRoomCannotGoToTicked));
    }
    return false;
  }
  const Processor::AutoRef<Processor::Batch> batch = batchStatement();
  UiString description = batch ? UiString(batch->GetDescription()) : UiString();
  // Without a batch, or with one that describes nothing, there is nothing to show and the step is
  // refused.
  if (description.empty()) return false;
  // Below the commands, what they do to each partition of the disk.
  if (size_operation_) description += UiString(size_operation_->DescribeLayoutChanges());
  setSummaryText(description);
  return true;
}

int32_t CvManageHiddenSubwizard::completeRun() {
  // The plan of the summary was only shown: the batch plans again, and carries it out.
  da_api_reset();
  if (callback_) callback_->beginRun();
  // The value inside is emptied and the pointer kept, because the command in the batch writes into
  // this same object.
  if (activation_outcome_) activation_outcome_->reset();
  done_over_skips_ = false;
  left_password_ = LeftPassword::kNone;
  const CvCallbackAttachment attached(commitGuard());
  const int32_t result = CvDaSubwizardDialog::completeRun();
  const bool succeeded = result == static_cast<int32_t>(Processor::BatchResult::kSucceeded);
  const bool skipped = callback_ && callback_->sectorsSkipped();
  // The batch reaches the activation only once the size operation has made the Keepvault, which
  // stays: the closing message tells what the run left of its password.
  if (action_ == kCreate && activation_outcome_ && activation_outcome_->has_value() &&
      (!succeeded || skipped)) {
    left_password_ = storedPasswordState();
  }
  // A sector passed over leaves a volume with zeros where its tables or files were: no success
  // to tell.
  if (succeeded && skipped) {
    done_over_skips_ = true;
    // Reported as failed so that the closing text comes from failureText, where done_over_skips_
    // picks the wording.
    return static_cast<int32_t>(Processor::BatchResult::kFailed);
  }
  return result;
}

namespace {

// The engine keeps what it read of a volume, a read that failed too, until the volume is written:
// a Keepvault whose label could not be read while its disk failed would not be found again even
// once the disk reads well. What it read of each partition of the Keepvault's type is forgotten,
// so that the next look reads the disk as it is.
void ForgetWhatWasReadOfKeepvaults() {
  const DaProcessor::Inspection inspection;
  da_api_set(DaId::computer_local, 0);
  da_api_set(DaId::sort_computer, da_api_get(DaId::computer));
  da_api_set(DaId::sort_disk, 0);
  da_api_set(DaId::current, 0);
  for ([[maybe_unused]] const DaValue& partition : HolderWalk(HolderKind::kPartition)) {
    // The walk makes each partition the engine's current one, so the type is read and the cache
    // dropped for that partition; the loop's own value is not needed.
    if (da_api_get(DaId::type) == disks::partition_type::kKeepvault) {
      da_api_set(DaId::flush_cache);
    }
  }
}

}  // namespace

CvManageHiddenSubwizard::LeftPassword CvManageHiddenSubwizard::storedPasswordState() {
  ForgetWhatWasReadOfKeepvaults();
  const Processor::AutoRef<DaProcessor::BackupPlace> place = DaProcessor::FindKeepvaultPlace();
  const std::optional<String> stored =
      place ? DaProcessor::GetKeepvaultLine(*place, DaProcessor::KeepvaultLine::kPassword)
            : std::nullopt;
  if (!stored) return LeftPassword::kUnknown;
  // Compared before the test for an empty line, so an empty password that was also stored empty
  // counts as stored. If "abc" was typed and the line is empty, the result is kMissing. A line
  // that cannot be read, or holds something else, leaves the matter unknown.
  if (*stored == String(new_password_.password.view())) return LeftPassword::kStored;
  return stored->isEmpty() ? LeftPassword::kMissing : LeftPassword::kUnknown;
}

Processor::AutoRef<Processor::Operation> CvManageHiddenSubwizard::processorOperation() {
  return Processor::Query<Processor::Operation>(size_operation_);
}

Processor::AutoRef<DaProcessor::Callback> CvManageHiddenSubwizard::commitGuard() {
  return Processor::Query<DaProcessor::Callback>(callback_);
}

UiString CvManageHiddenSubwizard::captionText(int result) {
  struct Texts {
    TextId name, done, failed;
  };
  // The removal of the maker's partition is the default and stays when no case below fits. The
  // order of the cases counts: an activation of something that exists outranks whatever action_
  // holds.
  Texts texts{texts::kDeleteServiceName, texts::kServiceDeleted, texts::kServiceNotDeleted};
  if (activation_target_ == kExistingKeepvault || activation_target_ == kServicePartition) {
    texts = activation_choice_ == 0 ? Texts{texts::kActivateDawnliftName, texts::kDawnliftActivated,
                                            texts::kDawnliftNotActivated}
                                    : Texts{texts::kPrepareKeepvaultCommand,
                                            texts::kDawnliftPrepared, texts::kDawnliftNotPrepared};
  } else if (action_ == kCreate) {
    texts = {texts::kCreateKeepvaultName, texts::kKeepvaultCreated, texts::kKeepvaultNotCreated};
  } else if (operation_choice_ == kDeleteKeepvault && action_ != kDeleteServicePartition) {
    // Tested before enlarging, because nextPage can leave action_ at kEnlarge while the choice of
    // the change-or-delete page is the deletion.
    texts = {texts::kDeleteKeepvault, texts::kKeepvaultDeleted, texts::kKeepvaultNotDeleted};
  } else if (action_ == kEnlarge) {
    texts = {texts::kEnlargeKeepvaultName, texts::kKeepvaultEnlarged, texts::kKeepvaultNotEnlarged};
  } else if (action_ == kShrink) {
    texts = {texts::kShrinkKeepvaultName, texts::kKeepvaultShrunk, texts::kKeepvaultNotShrunk};
  } else if (action_ == kChangePassword) {
    texts = {texts::kChangePasswordName, texts::kPasswordChanged, texts::kPasswordNotChanged};
  }
  switch (result) {
    // 0 asks for the name of the work, which addCommand's callers use as the command's
    // description; the other values ask for the closing message of a run.
    case 0:
      return UiString(texts.name);
    case RUN_DONE:
      return UiString(texts.done);
    case RUN_CANCELLED:
      return UiString(texts::kOperationCancelled);
    case RUN_FAILED:
      return failureText(UiString(texts.failed));
    default:
      return {};
  }
}

UiString CvManageHiddenSubwizard::failureText(const UiString& failed) const {
  UiString text = failed;
  switch (left_password_) {
    case LeftPassword::kNone:
      // The batch itself succeeded here, so the text that says the work failed would be wrong.
      if (done_over_skips_) text = UiString(texts::kFinishedWithErrors);
      break;
    case LeftPassword::kStored:
      text = UiString(texts::kKeepvaultCreatedWithErrors);
      break;
    case LeftPassword::kMissing:
      text = UiString(texts::kKeepvaultCreatedUnprotected);
      break;
    case LeftPassword::kUnknown:
      // With no password typed there is nothing to be unsure of, and the plain message about
      // errors is enough.
      text = UiString(new_password_.password.empty() ? texts::kKeepvaultCreatedWithErrors
                                                     : texts::kKeepvaultCreatedPasswordUnsure);
      break;
  }
  // Joined to whichever text was chosen above, so the list of skipped sectors appears after a real
  // failure too.
  if (callback_ && callback_->sectorsSkipped()) {
    text += u"\n\n" + callback_->skippedSectors().text();
  }
  return text;
}

// ---- The wizards of the main window.

CvManageHiddenWizard::CvManageHiddenWizard(UiWindow* owner, uint32_t options)
    : CvManageHiddenSubwizard(owner, options) {
  setLooks(UiString(texts::kManageWizardTitle), u"banner_manage.png", u"image_manage.png",
           u"ManageWizard", kHelpWizard);
  if (!(options & kNoWelcome)) addWelcomePage(UiString(texts::kManageWizardWelcome));
}

CvManageHiddenWizard::~CvManageHiddenWizard() = default;

// The base constructors get kBaseOptions and not `options`, so the caller's kNoWelcome and
// kNoSummary are acted on in this body.
CvActivateF11Wizard::CvActivateF11Wizard(UiWindow* owner, uint32_t options)
    : CvManageHiddenWizard(owner, kBaseOptions) {
  setLooks(UiString(texts::kActivateWizardTitle), u"banner_activate.png", u"image_activate.png",
           u"ActivateWizard", kHelpActivation);
  if (!(options & kNoWelcome)) addWelcomePage(UiString(texts::kActivateWizardWelcome));
  if (!(options & kNoSummary)) addSummaryPage(UiString(), false);
}

CvActivateF11Wizard::~CvActivateF11Wizard() = default;

// Runs the wizard with the deletion already chosen, as kNoChoice does in the constructor. The
// execute that takes a placement shows the dialog; the one without arguments makes the plan. The
// wizard lives on the stack, so it has to be destroyed before the return. The result is true
// whether or not the user went through with it.
bool RunKeepvaultRemoval(UiApp& app) {
  UiWindow* root = app.getRootWindow();
  CvManageHiddenSubwizard wizard(root, CvManageHiddenSubwizard::kNoChoice);
  wizard.create();
  wizard.execute(PLACEMENT_SCREEN);
  wizard.destroy();
  return true;
}
