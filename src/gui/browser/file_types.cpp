// The file browser's file types, name filters, path history and write check.
#include <unicode/unistr.h>

#include <algorithm>
#include <string>

#include "files/layer/file_names.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/base/settings.h"
#include "gui/browser/file_browser.h"
#include "gui/dialogs/message_box.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/file_match.h"
#include "runtime/base/file_error.h"
#include "texts/browser.h"

namespace {

UiString caseOf(const UiString& text, bool upper) {
  icu::UnicodeString folded(text.view().data(), text.length());
  if (upper) {
    folded.toUpper();
  } else {
    folded.toLower();
  }
  return UiString(std::u16string_view(folded.getBuffer(), folded.length()));
}

// Names from a disk may hold markup of their own: they are shown as written.
VariantPtr literal(const UiString& text) {
  return VariantPtr(Processor::MarkupLiteral(Processor::String(text.view())));
}

void showError(UiWindow* owner, TextId pattern, const UiString& argument) {
  MessageBoxRequest::show(owner, MessageBoxRequest::kError,
                          formatMessage(UiString(pattern), literal(argument)));
}

}  // namespace

// ---- File types.

void CvFileBrowser::addFileType(const CvFileType& type) {
  file_types_.insert(file_types_.begin(), type);
}

void CvFileBrowser::removeFileTypes(const UiString& pattern) {
  std::erase_if(file_types_, [&](const CvFileType& type) { return type.pattern == pattern; });
}

const CvFileType* CvFileBrowser::findFileType(CvFileBrowserItem& item) {
  const int32_t kind = item.getKind();
  uint32_t needs = 0;
  if (kind == 0) {
    needs = CvFileType::APPLIES_FILES;
  } else if (kind == 0x80) {
    needs = CvFileType::APPLIES_FOLDERS;
  } else if (kind > 0x80) {
    needs = CvFileType::APPLIES_CONTAINERS;
  } else {
    return nullptr;
  }
  const UiString name = caseOf(item.getName(), false);
  for (const CvFileType& type : file_types_) {
    if ((type.appliesTo & needs) && uifilematch(type.pattern, name, FILEMATCH_NOESCAPE)) {
      return &type;
    }
  }
  return nullptr;
}

// ---- Name filters.

int CvFileBrowser::addFilterText(const UiString& text) {
  std::u16string_view rest = text.view();
  while (!rest.empty()) {
    const size_t feed = rest.find(u'\n');
    const std::u16string_view line = rest.substr(0, feed);
    rest = feed == std::u16string_view::npos ? std::u16string_view() : rest.substr(feed + 1);
    if (!line.empty()) filters_.emplace_back(UiString(line));
  }
  notifyViews(SEL_CHANGED, uiToData(UPDATE_ENABLE));
  return 1;
}

int CvFileBrowser::replaceFilterText(const UiString& text) {
  filters_.clear();
  return addFilterText(text);
}

const CvFileFilter* CvFileBrowser::getCurrentFilter() const {
  return current_filter_ < filters_.size() ? &filters_[current_filter_] : nullptr;
}

bool CvFileBrowser::setCurrentFilter(uint32_t index) {
  if (index == current_filter_ || index >= filters_.size()) return false;
  current_filter_ = index;
  // The chosen filter is the same in every file browser that has that many.
  for (CvBrowser* browser : CvBrowser::liveBrowsers()) {
    auto* other = dynamic_cast<CvFileBrowser*>(browser);
    if (other && other != this) other->setCurrentFilter(index);
  }
  notifyViews(SEL_CHANGED, uiToData(UPDATE_ENABLE));
  return true;
}

bool CvFileBrowser::matchesFilter(const UiString& name) const {
  if (filters_.empty()) return true;
  const CvFileFilter* filter = getCurrentFilter();
  if (!filter) return false;
  const UiString upper = caseOf(name, true);
  return std::ranges::any_of(filter->patterns, [&](const UiString& pattern) {
    return uifilematch(pattern, upper, FILEMATCH_NOESCAPE | FILEMATCH_FILE_NAME);
  });
}

// ---- History.

void CvFileBrowser::addToHistory(const UiString& path) {
  std::erase(history_, path);
  history_.insert(history_.begin(), path);
}

void CvFileBrowser::addCurrentToHistory() {
  if (getCurrentFileItem()) addToHistory(getCurrentPath());
}

void CvFileBrowser::loadHistory() {
  UiSettings* settings = getApp() ? getApp()->getRegistry() : nullptr;
  if (history_section_.empty() || !settings) return;
  for (int index = 0;; ++index) {
    const UiString key = UiString::fromUtf8(std::to_string(index));
    if (!settings->existingEntry(history_section_, key)) break;
    const UiString value = settings->readStringEntry(history_section_, key);
    std::erase(history_, value);
    history_.push_back(value);
  }
}

void CvFileBrowser::saveHistory() {
  UiSettings* settings = getApp() ? getApp()->getRegistry() : nullptr;
  if (history_section_.empty() || !settings) return;
  settings->deleteSection(history_section_);
  for (size_t index = 0; index < history_.size() && index < kHistoryKept; ++index) {
    settings->writeStringEntry(history_section_, UiString::fromUtf8(std::to_string(index)),
                               history_[index]);
  }
}

// ---- The write check.

bool CvFileBrowser::checkWriteTarget(UiWindow* owner, uint32_t flags) {
  CvFileBrowserItem* item = getCurrentFileItem();
  if (!item) return false;
  if (!owner && getApp()) owner = getApp()->getActiveWindow(true);
  if (item->name().empty()) {
    showError(owner, texts::kBadFileName, item->getPath());
    return false;
  }
  const CvDirectory directory = item->getItemDirectory();
  std::unique_ptr<rio_dir> writable = directory ? directory->AsReadWrite() : nullptr;
  if (!writable) {
    CvFileBrowserItem folder(directory);
    showError(owner, texts::kCannotCreateInFolder, getText(folder));
    return false;
  }
  item->reload();
  if (item->exists()) {
    if (item->getKind() != 0) return false;
    if (!(flags & WRITE_ASK_OVERWRITE)) return true;
    // Agreeing to overwrite is all that is asked: a test write would empty the file.
    return MessageBoxRequest::show(owner, MessageBoxRequest::kQuestion,
                                   UiString(texts::kOverwriteQuestion)) == MessageBoxRequest::kYes;
  }
  if (flags & WRITE_NO_TEST) return true;
  if (item->isRemovableMedia()) return true;
  // Nothing is written before the run: the name's form and the folder's free room are read.
  if (!IsDriveSpecOrValidName(item->name(), false)) {
    showError(owner, texts::kBadFileName, item->getPath());
    return false;
  }
  const SpaceInfo room = directory->GetSpaceInfo();
  // The list of drive letters lies on no volume and holds no files.
  if (directory->failed_with(FileError::kOpen)) {
    showError(owner, texts::kBadFileName, item->getPath());
    return false;
  }
  if (room.total == 0 || room.available > 0) return true;
  showError(owner, texts::kNoRoomToCreate, item->getPath());
  return false;
}
