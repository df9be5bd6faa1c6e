#include "app/wizards/share_link_dialog.h"

#include "disks/mount/volume_mount_manager.h"
#include "gui/browser/file_browser_item.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_selector.h"
#include "gui/desktop/mdi.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "runtime/base/directory.h"
#include "texts/driver_pages.h"

namespace {

// A title with a close box and a frame the user may stretch.
constexpr uint32_t kDialogOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER | DECOR_RESIZE;
// Folders and every kind of volume, but no plain files.
constexpr uint32_t kFolderKinds = 0x1BF;
constexpr uint32_t kSelectorOptions = SELECTOR_FOLDERS | SELECTOR_PREVIEW;
constexpr char16_t kViewSettings[] = u"TransplantRestoreShareDriverStorageBrowser";
constexpr char16_t kFieldSection[] = u"ShareDialogShareLinkFieldSection";
constexpr uint32_t kKeyIconOptions = IMAGE_OPAQUE;

// The keys of the hints.
enum : int { HINT_SELECTOR = 6, HINT_USER = 7, HINT_PASSWORD = 8 };

// The kinds of a network place: the network itself, a server and one of its shares.
constexpr int32_t kNetworkKind = 0x8D;
constexpr int32_t kServerKind = 0x8E;
constexpr int32_t kShareKind = 0x84;

bool isNetworkKind(int32_t kind) {
  return kind == kNetworkKind || kind == kServerKind || kind == kShareKind;
}

UiString bannerMarkup() {
  return UiString(u"<bold>") + UiString(texts::kStorageDrivers) + u"</bold>\n\n<indent value=3>" +
         UiString(texts::kStorageDialogText) + u"</indent>";
}

}  // namespace

CvPreviewFactory ShareLinkList::getPreviewFactory(const CvBrowserItem& item) {
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(&item));
  if (file && isNetworkKind(file->getKind())) return &createShareLinkLogonPreview;
  return CvFileBrowser::getPreviewFactory(item);
}

// ---- The logon pane.

UI_DEFINE_CLASS(ShareLinkLogonPreview, CvFileDirPreview,
                on<&ShareLinkLogonPreview::onChanged>(SEL_CHANGED, ShareLinkLogonPreview::ID_USER),
                on<&ShareLinkLogonPreview::onChanged>(SEL_CHANGED,
                                                      ShareLinkLogonPreview::ID_PASSWORD));

ShareLinkLogonPreview::ShareLinkLogonPreview(UiComposite* parent, CvBrowser* browser)
    : CvFileDirPreview(parent, browser), browser_(browser) {
  if (descriptionLabel()) descriptionLabel()->setText({});
  auto* frame = new UiVerticalFrame(this, LAYOUT_FILL, {}, {8, 8, 4, 0}, 4, 4);
  new UiLabel(frame, UiString(texts::kUserNameLabel), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X, {},
              UiPadding::all(2));
  user_ = new UiTextField(frame, 20, this, ID_USER, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X, {},
                          UiPadding::all(2));
  new UiLabel(frame, UiString(texts::kPasswordLabel), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X, {},
              UiPadding::all(2));
  password_ = new UiTextField(frame, 20, this, ID_PASSWORD,
                              TEXTFIELD_PASSWORD | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X, {},
                              UiPadding::all(2));
  if (auto* shell = dynamic_cast<UiShell*>(getShell())) {
    shell->registerButton(HINT_USER, user_, texts::kUserNameHelp.number);
    shell->registerButton(HINT_PASSWORD, password_, texts::kPasswordHelp.number);
  }
  if (ShareLinkList* logon = list()) {
    user_->setText(logon->user_name);
    password_->setText(logon->password);
  }
}

ShareLinkList* ShareLinkLogonPreview::list() const {
  return dynamic_cast<ShareLinkList*>(browser_);
}

void ShareLinkLogonPreview::setItem(const CvBrowserItem* item) {
  if (!item) return;
  CvFileDirPreview::setItem(item);
  if (ShareLinkList* logon = list()) {
    user_->setText(logon->user_name);
    password_->setText(logon->password);
  }
  if (nameLabel())
    nameLabel()->setIcon(getApp()->getIconByName(u"icon_key_32.png", kKeyIconOptions));
}

UiResult ShareLinkLogonPreview::onChanged(const UiMessage& /*message*/) {
  if (ShareLinkList* logon = list()) {
    logon->user_name = user_->getText();
    logon->password = password_->getText();
  }
  return 1;
}

CvPreview* createShareLinkLogonPreview(UiComposite* parent, CvBrowser& browser,
                                       const CvBrowserItem& /*item*/) {
  return new ShareLinkLogonPreview(parent, &browser);
}

// ---- The dialog.

UI_DEFINE_CLASS(CvSVShareLinkDialog, CvOperationDialog,
                on<&CvSVShareLinkDialog::onCmdOk>(SEL_COMMAND, UiDialogBox::ID_ACCEPT),
                on<&CvSVShareLinkDialog::onUpdOk>(SEL_UPDATE, UiDialogBox::ID_ACCEPT),
                on<&CvSVShareLinkDialog::onCmdSelector>(SEL_COMMAND,
                                                        CvSVShareLinkDialog::ID_SELECTOR),
                on<&CvSVShareLinkDialog::onCmdHelp>(SEL_COMMAND, CvOperationDialog::ID_HELP));

CvSVShareLinkDialog::CvSVShareLinkDialog(UiWindow* owner, UiString* path, UiString* user_name,
                                         UiString* password, UiIcon* icon)
    : CvOperationDialog(owner, UiString(texts::kStorageDialogTitle), bannerMarkup(), icon,
                        kDialogOptions),
      path_(path),
      user_name_(user_name),
      password_(password) {
  setHelpTopic(kHelpTopic);
}

CvSVShareLinkDialog::~CvSVShareLinkDialog() {
  if (browser_) browser_->setTarget(nullptr, 0);
}

void CvSVShareLinkDialog::build() {
  rio_dir* letters = disks::mount_manager_root();
  browser_ = Processor::MakeRef<ShareLinkList>(
      letters ? letters->CreateObject(EntryKind::kNameSpaceRoot) : nullptr, getApp());
  browser_->setKindMask(kFolderKinds);
  browser_->setHistorySection(kViewSettings);
  const UiString start = path_ ? *path_ : UiString();
  if (letters && !start.empty()) {
    if (std::shared_ptr<i_dir> folder = letters->OpenDir(start.view())) {
      browser_->setFolderDirectory(folder, false);
    } else {
      // Shown as typed, though nothing answers there.
      const CvFileBrowserItem unresolved(nullptr, std::u16string(start.view()), true);
      browser_->setCurrentItem(&unresolved, false);
    }
  }
  if (user_name_) browser_->user_name = *user_name_;
  if (password_) browser_->password = *password_;

  selector_ =
      new CvFileSelector(content(), browser_, this, ID_SELECTOR, kSelectorOptions, LAYOUT_FILL);
  // The folder left open is kept apart from that of the other file selectors.
  selector_->setName(kFieldSection);
  registerButton(HINT_SELECTOR, selector_, texts::kStoragePathHelp.number);
  buildButtons(kOk | kCancel | kHelp);
  if (start.empty()) {
    setTitle(UiString(texts::kAddStorageTitle));
    enableOk(false);
  }
}

void CvSVShareLinkDialog::create() {
  if (!built_) {
    built_ = true;
    build();
  }
  CvOperationDialog::create();
  // Once the selector has made its name box, which takes what the user types.
  if (path_ && !path_->empty()) selector_->setFileNameText(*path_, true);
  if (CvFileNameField* field = selector_->nameField()) field->setFocus();
}

UiString CvSVShareLinkDialog::selectorText() const {
  UiString text;
  if (selector_) selector_->getFileNameText(text);
  if (text.empty() && browser_) {
    if (CvFileBrowserItem* item = browser_->getCurrentFileItem()) text = item->getShownPath();
  }
  return text;
}

UiResult CvSVShareLinkDialog::onCmdOk() {
  if (path_) *path_ = selectorText();
  if (user_name_) *user_name_ = UiString();
  if (password_) *password_ = UiString();
  CvFileBrowserItem* item = browser_ ? browser_->getCurrentFileItem() : nullptr;
  if (item && browser_->getPreviewFactory(*item) == &createShareLinkLogonPreview) {
    if (user_name_) *user_name_ = browser_->user_name;
    if (password_) *password_ = browser_->password;
  }
  return CvOperationDialog::onCmdAccept();
}

UiResult CvSVShareLinkDialog::onUpdOk(const UiMessage& message) {
  if (message.sender) {
    message.sender->handle(
        nullptr, uiSelector(SEL_COMMAND, selectorText().empty() ? ID_DISABLE : ID_ENABLE), nullptr);
  }
  return 1;
}

UiResult CvSVShareLinkDialog::onCmdSelector(const UiMessage& message) {
  // The selector's own OK and Cancel are the dialog's.
  return message.data ? onCmdOk() : CvOperationDialog::onCmdCancel();
}

UiResult CvSVShareLinkDialog::onCmdHelp(const UiMessage& message) {
  return onCmdShellHelp(message);
}
