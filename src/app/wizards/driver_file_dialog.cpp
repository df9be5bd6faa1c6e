/*
 * Asks the user where a missing driver or driver file can be found and hands the answer back
 * through two pointers given by the caller: one for the folder, one for the button pressed. The
 * browser and the path box offer two ways to choose; an update handler keeps OK enabled only while
 * their state makes a valid choice. In driver mode a typed path counts by itself, whereas in file
 * mode only the browser's current item does. The widgets are built on the first create(), which
 * must come before the dialog is run. A path picked with the "..." button is carried back into the
 * browser and the box, so it passes the same check as any other.
 */
#include "app/wizards/driver_file_dialog.h"

#include <algorithm>

#include "app/wizards/open_file_prompt.h"

#include "disks/mount/volume_mount_manager.h"
#include "framework/text/markup_literal.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_browser_item.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_name_field.h"
#include "gui/desktop/mdi.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/separator.h"
#include "runtime/base/directory.h"
#include "runtime/base/shown_name.h"
#include "texts/driver_pages.h"

namespace {

// A title with a close box and a frame, but no window menu.
constexpr uint32_t kDialogOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER;
// Single pictures, drawn over the background.
constexpr uint32_t kHeaderIconOptions = IMAGE_OPAQUE;
constexpr uint32_t kAttentionIconOptions = IMAGE_OPAQUE;
// The driver mode shows folders and every kind of volume, but no plain files.
constexpr uint32_t kFolderKinds = 0x1BF;
constexpr uint32_t kTextOptions = TEXTVIEW_BASE_COLOR | TEXTVIEW_READ_ONLY | LAYOUT_FILL_X;
constexpr uint32_t kSeparatorOptions = SEPARATOR_GROOVE | LAYOUT_FILL_X;
constexpr uint32_t kButtonOptions = FRAME_RAISED | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_CENTER_Y;

// The keys of the dialog's hints.
enum : int { HINT_BROWSE = 0, HINT_PATH = 1, HINT_SKIP = 2, HINT_SKIP_ALL = 3 };

// Device, maker and file names come from outside and may hold characters that the text views would
// read as markup. Each one is made literal before it is put into a message pattern.
UiString literal(const UiString& text) {
  return UiString(Processor::MarkupLiteral(Processor::String(text.view())).View());
}

// Two paths of one folder, with or without the separator at the end; case counts.
bool sameFolder(const UiString& a, const UiString& b) {
  // Only the views are shortened, not the strings. "C:\drv\" and "C:\drv" both end as "C:\drv" and
  // match, while "C:\Drv" differs from them in case and does not.
  std::u16string_view left = a.view();
  std::u16string_view right = b.view();
  while (!left.empty() && (left.back() == u'\\' || left.back() == u'/')) left.remove_suffix(1);
  while (!right.empty() && (right.back() == u'\\' || right.back() == u'/')) right.remove_suffix(1);
  return left == right;
}

// Case folding for comparing file names, never for showing them. It covers the Latin letters a to
// z and the Cyrillic range from а to я, and every other character stays as it is. Thus "Net.sys"
// and "NET.SYS" both become "NET.SYS".
UiString upper(const UiString& text) {
  std::u16string out(text.view());
  for (char16_t& unit : out) {
    if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - u'a' + u'A');
    if (unit >= u'а' && unit <= u'я') unit = char16_t(unit - u'а' + u'А');
  }
  return UiString(out);
}

}  // namespace

// ID_OK is mapped twice: the command closes the dialog with a folder, and the update message lets
// the button's state follow the choice.
UI_DEFINE_CLASS(CvSVDriverFileDialog, CvOperationDialog,
                on<&CvSVDriverFileDialog::onCmdOk>(SEL_COMMAND, CvSVDriverFileDialog::ID_OK),
                on<&CvSVDriverFileDialog::onUpdOk>(SEL_UPDATE, CvSVDriverFileDialog::ID_OK),
                on<&CvSVDriverFileDialog::onCmdSkip>(SEL_COMMAND, CvSVDriverFileDialog::ID_SKIP),
                on<&CvSVDriverFileDialog::onCmdSkipAll>(SEL_COMMAND,
                                                        CvSVDriverFileDialog::ID_SKIP_ALL),
                on<&CvSVDriverFileDialog::onCmdBrowse>(SEL_COMMAND,
                                                       CvSVDriverFileDialog::ID_BROWSE),
                on<&CvSVDriverFileDialog::onCmdHelp>(SEL_COMMAND, CvOperationDialog::ID_HELP));

// The result and answer pointers are kept, not copied, so what they point to must outlive the
// dialog. Either may be null, and the handlers test for that before they write. In driver mode the
// file name is dropped, since there the choice is a folder and no name is compared.
CvSVDriverFileDialog::CvSVDriverFileDialog(UiApp* app, const UiString& /*found_path*/,
                                           const UiString& file_name,
                                           std::shared_ptr<i_dir>* result,
                                           std::array<UiString, 3> values, bool driver_mode,
                                           uint32_t* answer)
    : CvOperationDialog(
          app, UiString(driver_mode ? texts::kDriverNotFoundTitle : texts::kFileNotFoundTitle),
          UiString(driver_mode ? texts::kDriverNotFoundHeader : texts::kFileNotFoundHeader),
          app ? app->getIconByName(u"icon_file_driver_find_dialog_32.png", kHeaderIconOptions)
              : nullptr,
          kDialogOptions),
      result_(result),
      file_name_(driver_mode ? UiString() : file_name),
      values_(std::move(values)),
      answer_(answer),
      driver_mode_(driver_mode) {
  setHelpTopic(driver_mode ? kDriverHelpTopic : kFileHelpTopic);
  setWidth(kWidth);
}

CvSVDriverFileDialog::~CvSVDriverFileDialog() = default;

// Runs once, from create(). The order matters: the browser must exist before the path box that is
// given a pointer to it, and the button area must be made before buttons are put into it.
void CvSVDriverFileDialog::build() {
  std::unique_ptr<i_dir> root;
  if (rio_dir* letters = disks::mount_manager_root()) {
    root = letters->CreateObject(EntryKind::kNameSpaceRoot);
  }
  // The browser takes over the root object. Without a mount manager root it is handed null.
  browser_ = CvFileBrowser::create(std::move(root), getApp());
  if (driver_mode_) browser_->setKindMask(kFolderKinds);

  UiVerticalFrame* frame = content();
  auto* warning = new UiHorizontalFrame(frame, LAYOUT_FILL_X, {}, {}, 4, 4);
  new UiLabel(warning, {}, getApp()->getIconByName(u"attention_ico_32.png", kAttentionIconOptions),
              LAYOUT_TOP | LAYOUT_LEFT, {}, UiPadding::all(2));
  auto* interrupted = new CvTextView(warning, nullptr, 0, kTextOptions);
  interrupted->setText(
      UiString(driver_mode_ ? texts::kDriverRestoreInterrupted : texts::kFileRestoreInterrupted));

  auto* explanation = new CvTextView(frame, nullptr, 0, kTextOptions);
  auto* subject = new CvTextView(frame, nullptr, 0, kTextOptions);
  if (driver_mode_) {
    // The driver pattern takes the device and the place looked in, so the unused middle value is
    // skipped. The file pattern below takes all three.
    explanation->setText(formatMessage(UiString(texts::kDriverMissingExplanation),
                                       {literal(values_[0]), literal(values_[2])}));
    subject->setText(formatMessage(UiString(texts::kMissingDevice), literal(values_[0])));
  } else {
    explanation->setText(
        formatMessage(UiString(texts::kFileMissingExplanation),
                      {literal(values_[0]), literal(values_[1]), literal(values_[2])}));
    subject->setText(formatMessage(UiString(texts::kMissingFile), literal(file_name_)));
  }
  new UiLabel(frame, UiString(driver_mode_ ? texts::kPointToDriver : texts::kPointToFile), nullptr,
              JUSTIFY_LEFT | LAYOUT_FILL_X, {}, UiPadding::all(2));

  auto* row = new UiHorizontalFrame(frame, LAYOUT_FILL_X, {}, {0, 0, 0, 36}, 4, 4);
  new UiLabel(row, UiString(texts::kPathLabel), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y, {},
              UiPadding::all(2));
  field_ = new CvFileNameField(row, browser_.get(),
                               FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_CENTER_Y);
  registerButton(HINT_PATH, field_,
                 (driver_mode_ ? texts::kDriverPathHelp : texts::kFilePathHelp).number);
  auto* browse = new UiButton(row, u"...", nullptr, this, ID_BROWSE,
                              FRAME_RAISED | FRAME_THICK | LAYOUT_CENTER_Y, {}, UiPadding::all(2));
  registerButton(HINT_BROWSE, browse,
                 (driver_mode_ ? texts::kBrowseDriverHelp : texts::kBrowseFileHelp).number);

  // This makes the frame that buttonFrame() returns, so it has to come before the test below.
  buildButtons(kHelp);
  if (UiHorizontalFrame* buttons = buttonFrame()) {
    // A line between the question and its answers, across the frame that holds the button area.
    UiWindow* area = buttons->getParent() ? buttons->getParent()->getParent() : nullptr;
    if (auto* holder = area ? dynamic_cast<UiComposite*>(area->getParent()) : nullptr) {
      auto* line =
          new UiHorizontalSeparator(holder, kSeparatorOptions, {}, {.left = 1, .right = 1});
      // The separator is moved in front of the button area, which was already in the holder when
      // the line was made.
      line->linkBefore(area);
    }
    // Puts each button into a stretching frame of its own, whose padding sets the gaps between
    // neighbours. The order of the three calls is the order of creation: skip, OK, skip all.
    const auto button = [&](TextId text, UiMessageId id, const UiPadding& frame_padding) {
      auto* holder = new UiHorizontalFrame(buttons, LAYOUT_FILL_X, {}, frame_padding, 4, 4);
      return new UiButton(holder, UiString(text), nullptr, this, id, kButtonOptions, {},
                          {4, 4, 2, 2});
    };
    skip_ = button(texts::kSkipDriver, ID_SKIP, {0, 8, 0, 0});
    ok_button_ = button(texts::kDriverOk, ID_OK, {8, 0, 0, 0});
    skip_all_ = button(texts::kSkipAll, ID_SKIP_ALL, {4, 4, 0, 0});
    ok_button_->setInitial();
    registerButton(HINT_SKIP, skip_,
                   (driver_mode_ ? texts::kSkipDeviceHelp : texts::kSkipDriverHelp).number);
    registerButton(HINT_SKIP_ALL, skip_all_,
                   (driver_mode_ ? texts::kSkipAllDevicesHelp : texts::kSkipAllDriversHelp).number);
  }
}

// The flag makes a repeated call harmless to the contents: the widgets are not added a second
// time, and only the base's create() and the sizing run again.
void CvSVDriverFileDialog::create() {
  if (!built_) {
    built_ = true;
    build();
  }
  CvOperationDialog::create();
  // The buttons keep their captions whole and clear of the help button: the dialog is wider than
  // usual when their row needs it.
  int width = kWidth;
  // Climbs from the button frame to the same area that build() put the separator before. It stays
  // null if there is no button frame, and the usual width then holds.
  UiWindow* area = buttonFrame() && buttonFrame()->getParent()
                       ? buttonFrame()->getParent()->getParent()
                       : nullptr;
  if (area && area->getWidth() > 0) {
    // The dialog's width less the area's is the margin around the area, which is added to what the
    // buttons need. With a dialog of 500, an area of 480 and a need of 520, the result is 520 +
    // 500 - 480 = 540. A need of 400 would give 420, and the usual 500 stays.
    width = std::max(width, area->getDefaultWidth() + getWidth() - area->getWidth());
  }
  // The texts are laid out by now; their heights at the dialog's width decide its own.
  resize(width, getDefaultHeight(width));
}

// The argument is ignored: the height is the one that the contents need at the dialog's present
// width, as wrapped texts change their height with the width.
int CvSVDriverFileDialog::getMinimumHeight(int /*width*/) { return getDefaultHeight(getWidth()); }

// Called at update passes, so the cheap tests come first. File mode is settled by the item's name
// alone. In driver mode an empty box fails at once, a box that agrees with the current item passes
// without opening anything, and only other text leads to a lookup.
bool CvSVDriverFileDialog::isChoiceValid() const {
  CvFileBrowserItem* item = browser_ ? browser_->getCurrentFileItem() : nullptr;
  if (!driver_mode_) return item && upper(UiString(item->name())) == upper(file_name_);
  const UiString text = field_ ? field_->getText() : UiString();
  if (text.empty()) return false;
  if (item && sameFolder(item->getPath(), text)) return true;
  return typedFolder() != nullptr;
}

std::shared_ptr<i_dir> CvSVDriverFileDialog::typedFolder() const {
  const UiString text = field_ ? field_->getText() : UiString();
  // Looked up once for each text, not at every update pass.
  if (text != checked_text_) {
    // The text is stored before the lookup, so a failed one is remembered as null too and is not
    // repeated until the text changes. Both members start out empty, which gives null for an empty
    // box without any lookup.
    checked_text_ = text;
    checked_folder_.reset();
    rio_dir* letters = disks::mount_manager_root();
    if (letters && !text.empty()) checked_folder_ = letters->OpenDir(text.view());
  }
  return checked_folder_;
}

UiResult CvSVDriverFileDialog::onCmdOk() {
  if (answer_) *answer_ = kFolderGiven;
  CvFileBrowserItem* item = browser_ ? browser_->getCurrentFileItem() : nullptr;
  // In driver mode the box wins over the browser whenever the two disagree or no item is current.
  // In file mode this is always false and the item decides.
  const bool typed =
      driver_mode_ && field_ && !(item && sameFolder(item->getPath(), field_->getText()));
  // A typed path yields the folder that the validity check opened. Otherwise an item that is
  // itself a container gives its own directory, and any other item, such as the missing file,
  // gives the directory that holds it.
  if (result_ && typed) {
    *result_ = typedFolder();
  } else if (item && result_) {
    *result_ =
        item->isContainerItem() && item->directory() ? item->directory() : item->parentDirectory();
  }
  return CvOperationDialog::onCmdAccept();
}

// The sender is the button itself, which is told to enable or disable itself according to the
// choice of the moment.
UiResult CvSVDriverFileDialog::onUpdOk(const UiMessage& message) {
  if (message.sender) {
    message.sender->handle(
        nullptr, uiSelector(SEL_COMMAND, isChoiceValid() ? ID_ENABLE : ID_DISABLE), nullptr);
  }
  return 1;
}

// Both skip commands close the dialog as a cancel and leave the result pointer's target untouched.
// Only the answer word tells them apart.
UiResult CvSVDriverFileDialog::onCmdSkip() {
  if (answer_) *answer_ = kSkipOne;
  return CvOperationDialog::onCmdCancel();
}

UiResult CvSVDriverFileDialog::onCmdSkipAll() {
  if (answer_) *answer_ = kSkipAll;
  return CvOperationDialog::onCmdCancel();
}

UiString CvSVDriverFileDialog::askPath() {
  UiString path;
  // The missing name serves as both label and pattern: "net.sys" gives "net.sys(net.sys)". Driver
  // mode passes no pattern.
  const UiString patterns = driver_mode_ ? UiString() : file_name_ + u"(" + file_name_ + u")";
  return AskForFileToOpen(this, path, patterns) ? path : UiString();
}

void CvSVDriverFileDialog::goToPath(const UiString& path) {
  if (!browser_) return;
  // The folder named, or the one that holds the file named. The path shows its names as the
  // window does, so the last name, which may hold a backslash between quotes, begins where the
  // path reads it.
  const std::u16string_view whole = path.view();
  const std::vector<PathName> names = SplitShownPath(whole);
  std::u16string leaf;
  if (rio_dir* letters = disks::mount_manager_root()) {
    std::unique_ptr<i_dir> parent;
    // For "C:\drv\net.sys" the last name starts at 7, so the parent opened is "C:\drv\" and the
    // leaf is "net.sys".
    const size_t start = names.size() < 2 ? whole.npos : names.back().start;
    if (start != whole.npos && !letters->IsSeparator(whole.back())) {
      leaf = names.back().name;
      parent = letters->OpenDir(whole.substr(0, start));
    }
    // The directory finds a name by the text that shows it.
    const auto entry = parent ? parent->Find(whole.substr(start)) : nullptr;
    if (entry && entry->ok() && IsDirectory(entry->GetKind())) {
      browser_->openFolderByPath(path, true);
      // The path named a folder, which is now open, so no file is left to select below.
      leaf.clear();
    } else if (parent) {
      browser_->openFolderByPath(UiString(whole.substr(0, start)), true);
    }
  }
  // In file mode the named file becomes the current item, since isChoiceValid() looks at nothing
  // else. The walk covers the folder just opened and stops at the first name that matches with
  // case aside; without a match the selection is not changed here.
  if (!driver_mode_ && !leaf.empty()) {
    const UiString wanted = upper(UiString(leaf));
    for (auto walk = browser_->createIterator(browser_->getFolder()); walk && walk->isValid();
         walk->next()) {
      if (upper(walk->current()->getName()) == wanted) {
        browser_->setCurrentItem(walk->current(), true);
        break;
      }
    }
  }
  if (field_) {
    // The box is brought into line with the item that is now current. If there is none, it keeps
    // its text.
    if (CvFileBrowserItem* item = browser_->getCurrentFileItem())
      field_->setText(item->getShownPath());
  }
}

UiResult CvSVDriverFileDialog::onCmdBrowse() {
  const UiString path = askPath();
  // An empty path means that the user cancelled, and the browser and box stay as they were.
  if (!path.empty()) goToPath(path);
  return 1;
}

UiResult CvSVDriverFileDialog::onCmdHelp(const UiMessage& message) {
  return onCmdShellHelp(message);
}
