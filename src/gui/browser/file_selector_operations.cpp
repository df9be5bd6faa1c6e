// What the file selector itself changes on a volume: a new folder, a deleted entry, and the
// unique name of a new file. Each failure is one message box, and leaves the browser as it was.
#include <string>

#include "files/layer/delete_tree.h"
#include "framework/text/markup_literal.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_selector.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/operation_dialog.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "pictures/browser.h"
#include "texts/file_selection.h"

namespace {

// The kinds of the network, whose folders hold no files of their own.
constexpr int32_t kFirstNetworkKind = 0x8A;
constexpr int32_t kLastNetworkKind = 0x8D;
// The file layer's links, which count as files, and its links to folders.
constexpr int32_t kLinkKind = 5;
constexpr int32_t kJunctionKind = 0x96;
constexpr int32_t kFolderLinkKind = 0x97;
constexpr uint32_t kDialogOptions = DECOR_CAPTION | DECOR_CLOSE | DECOR_BORDER;
constexpr UiColor kIconTransparent = 0xff000000;

// Names from a disk may hold markup of their own: they are shown as written.
VariantPtr literal(const UiString& text) {
  return VariantPtr(Processor::MarkupLiteral(Processor::String(text.view())));
}

void showError(UiWindow* owner, TextId pattern, std::initializer_list<UiString> arguments) {
  std::vector<VariantPtr> values;
  for (const UiString& argument : arguments) values.push_back(literal(argument));
  MessageBoxRequest::show(owner, MessageBoxRequest::kError,
                          formatMessage(UiString(pattern), std::span<const VariantPtr>(values)));
}

CvFileBrowserItem* asFile(const CvBrowserItem* item) {
  return dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(item));
}

bool exists(const CvBrowserItem& item) {
  CvFileBrowserItem* file = asFile(&item);
  return !file || file->exists();
}

}  // namespace

std::unique_ptr<CvBrowserItem> CvFileSelector::makeUniqueItem(const UiString& base,
                                                              const UiString& extension,
                                                              std::unique_ptr<CvBrowserItem> item) {
  std::unique_ptr<CvBrowserItem> candidate;
  if (item) {
    CvFileBrowserItem* file = asFile(item.get());
    if (file && file->isPlainFile() && !file->exists() && !file->name().empty()) return nullptr;
    if (file && file->isContainerItem()) {
      const CvBrowserItem* folder = item.get();
      CvFileDialog::callLocked(this, [&] {
        browser_->setFolderItem(folder, true);
        return intptr_t{0};
      });
    } else {
      candidate = std::move(item);
    }
  }
  const CvBrowserItem* open = browser_->getFolder();
  CvFileBrowserItem* folder = asFile(open);
  if (!folder) return nullptr;
  const int32_t kind = folder->getKind();
  if (kind >= kFirstNetworkKind && kind <= kLastNetworkKind) return nullptr;
  const CvDirectory directory = folder->getItemDirectory();
  if (!browser_->mayHaveChildren(*folder)) {
    return std::make_unique<CvFileBrowserItem>(directory, std::u16string((base + extension).view()),
                                               false);
  }
  std::unique_ptr<rio_dir> writable = directory ? directory->AsReadWrite() : nullptr;
  if (writable && (!candidate || exists(*candidate) || candidate->getName().empty())) {
    candidate.reset();
    const std::unique_ptr<CvBrowserItem> probe = folder->clone();
    // No bound: the search ends at the first free name, and a folder holds finitely many.
    for (int32_t number = 0;; ++number) {
      UiString name = base;
      if (number > 0) name = name + u"(" + UiString::fromUtf8(std::to_string(number)) + u")";
      name = name + extension;
      std::unique_ptr<CvBrowserItem> child = browser_->makeChild(*probe, name, false);
      if (!child) break;
      if (!exists(*child)) {
        candidate = std::move(child);
        break;
      }
    }
  }
  if (!candidate) return nullptr;
  return browser_->makeChild(*open, candidate->getName(), false);
}

std::unique_ptr<CvBrowserItem> CvFileSelector::createDefaultItem(
    std::unique_ptr<CvBrowserItem> item) {
  if (item) {
    CvFileBrowserItem* file = asFile(item.get());
    const bool existing_folder = file ? file->exists() && !file->isPlainFile() : true;
    if (!existing_folder) return nullptr;
  }
  return makeUniqueItem(default_name_, UiString(), std::move(item));
}

UiResult CvFileSelector::onCmdNewName() {
  const std::unique_ptr<CvBrowserItem> current = cvClone(browser_->getCurrentFileItem());
  if (CvFileBrowserItem* file = asFile(current.get())) {
    const int32_t kind = file->getKind();
    if (kind == kLinkKind || kind == CvFileBrowserItem::KIND_SHORTCUT) {
      CvFileBrowserItem* target = file->getLinkTarget();
      if (target && target->isContainerItem()) browser_->setFolderItem(target, true);
    }
  }
  if (std::unique_ptr<CvBrowserItem> item = createDefaultItem(nullptr)) {
    browser_->selectItem(*item, 0, 0, true);
  }
  return 1;
}

UiResult CvFileSelector::onCmdNewFolder() {
  const std::unique_ptr<CvBrowserItem> open = cvClone(browser_->getFolder());
  const UiString shown = open ? browser_->getText(*open) : UiString();
  CvFileBrowserItem* folder = asFile(open.get());
  const UiString proposal(texts::kNewFolderName);
  if (!folder) {
    showError(this, texts::kCannotMakeFolder, {proposal, shown});
    return 0;
  }
  const CvDirectory directory = folder->getItemDirectory();
  std::unique_ptr<rio_dir> writable = directory ? directory->AsReadWrite() : nullptr;
  if (!writable) {
    showError(this, texts::kNoFolderHere, {shown});
    return 0;
  }
  const std::unique_ptr<CvBrowserItem> unique = makeUniqueItem(proposal, UiString(), nullptr);
  if (!unique) {
    showError(this, texts::kCannotMakeFolder, {proposal});
    return 0;
  }
  CvOperationDialog dialog(
      this, UiString(texts::kNewFolderTitle), UiString(texts::kNewFolderBanner),
      getApp()->getIconFromData(pictures::browser::kNewFolderBanner, 0, kIconTransparent),
      kDialogOptions);
  auto* row = new UiHorizontalFrame(dialog.content(), LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
  new UiLabel(row, UiString(texts::kFolderNameLabel), nullptr, JUSTIFY_LEFT, {}, UiPadding::all(2));
  auto* field =
      new UiTextField(row, 20, nullptr, 0, FRAME_SUNKEN | LAYOUT_FILL_X, {}, UiPadding::all(2));
  field->setText(unique->getName());
  field->setFlag(FLAG_INITIAL);
  dialog.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel);
  if (dialog.execute(PLACEMENT_OWNER) == 0) return 1;

  const UiString name = field->getText();
  writable->CreateDirectory(name.view());
  if (!writable->ok()) {
    showError(this, texts::kCannotMakeFolder, {name, shown});
    return 0;
  }
  if (std::unique_ptr<i_dir> made = directory->OpenDir(name.view())) {
    browser_->setFolderDirectory(CvDirectory(std::move(made)), false);
    if (const CvBrowserItem* now = browser_->getFolder()) {
      const std::unique_ptr<CvBrowserItem> copy = now->clone();
      browser_->selectItem(*copy, 0, 0, true);
    }
  }
  browser_->requestUpdate(CvBrowser::UPDATE_ROOT);
  return 1;
}

UiResult CvFileSelector::onCmdDelete() {
  const std::unique_ptr<CvBrowserItem> current = cvClone(browser_->getCurrent());
  CvFileBrowserItem* item = asFile(current.get());
  if (!item) return 0;
  const UiString shown = browser_->getText(*item);
  const int32_t kind = item->getKind();
  const bool folder_link = kind == kJunctionKind || kind == kFolderLinkKind;
  const bool is_file =
      kind == 0 || kind == kLinkKind || kind == CvFileBrowserItem::KIND_SHORTCUT || folder_link;
  // A link is its own entry: the file layer resolves none, so it goes by its own name from the
  // folder that lists it, never the place it points to.
  const CvDirectory parent = is_file ? item->parentDirectory() : item->getItemDirectory();
  std::unique_ptr<rio_dir> writable = parent ? parent->AsReadWrite() : nullptr;
  if (!writable) {
    showError(this, is_file ? texts::kNoFileDeletion : texts::kNoFolderDeletion, {shown});
    return 0;
  }
  CvOperationDialog dialog(
      this, UiString(is_file ? texts::kDeleteFileTitle : texts::kDeleteFolderTitle),
      UiString(is_file ? texts::kDeleteFileBanner : texts::kDeleteFolderBanner),
      getApp()->getIconFromData(pictures::browser::kDeleteBanner, 0, kIconTransparent),
      kDialogOptions);
  new UiLabel(
      dialog.content(),
      formatMessage(UiString(is_file ? texts::kDeleteFileQuestion : texts::kDeleteFolderQuestion),
                    VariantPtr(shown)),
      nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X | 0x80, {}, UiPadding::all(2));
  dialog.buildButtons(CvOperationDialog::kOk | CvOperationDialog::kCancel);
  if (dialog.execute(PLACEMENT_OWNER) == 0) return 1;

  bool removed = false;
  if (folder_link) {
    // Only the link goes, never what lies behind it.
    writable->RemoveDirectory(item->name());
    removed = writable->ok();
  } else if (is_file) {
    writable->DeleteFile(item->name());
    removed = writable->ok();
  } else if (std::unique_ptr<rio_dir> own =
                 item->directory() ? item->directory()->AsReadWrite() : nullptr) {
    removed = !DeleteTree(*own);
  }
  if (!removed) {
    showError(this, is_file ? texts::kCannotDeleteFile : texts::kCannotDeleteFolder, {shown});
    return 0;
  }
  item->reload();
  browser_->reselectItem(item, true);
  browser_->requestUpdate(CvBrowser::UPDATE_ROOT);
  return 1;
}
