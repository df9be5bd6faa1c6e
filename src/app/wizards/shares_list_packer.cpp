#include "app/wizards/shares_list_packer.h"

#include <algorithm>

#include "app/wizards/list_packer_frame.h"
#include "app/wizards/share_link_dialog.h"
#include "gui/lists/list.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "texts/driver_pages.h"

namespace {

using ZazedadOzudedur::DriverStorageList;

constexpr uint32_t kDialogIconOptions = IMAGE_OPAQUE;

// The keys of the list's hints in the shell.
enum : int {
  HINT_LIST = 50000,
  HINT_ADD = 50001,
  HINT_REMOVE = 50002,
  HINT_REMOVE_ALL = 50003,
  HINT_EDIT = 50004,
};

UiString pathOf(ZazedadOzudedur::DriverStorage& storage) {
  return UiString(storage.GetPath().View());
}

Processor::String text(const UiString& value) { return Processor::String(value.view()); }

}  // namespace

UI_DEFINE_CLASS(
    CvSVSharesListPacker, UiVerticalFrame,
    on<&CvSVSharesListPacker::onCmdAdd>(SEL_COMMAND, CvSVSharesListPacker::ID_ADD),
    on<&CvSVSharesListPacker::onCmdEdit>(SEL_COMMAND, CvSVSharesListPacker::ID_EDIT),
    on<&CvSVSharesListPacker::onUpdCurrent>(SEL_UPDATE, CvSVSharesListPacker::ID_EDIT),
    on<&CvSVSharesListPacker::onCmdRemove>(SEL_COMMAND, CvSVSharesListPacker::ID_REMOVE),
    on<&CvSVSharesListPacker::onUpdCurrent>(SEL_UPDATE, CvSVSharesListPacker::ID_REMOVE),
    on<&CvSVSharesListPacker::onCmdRemoveAll>(SEL_COMMAND, CvSVSharesListPacker::ID_REMOVE_ALL),
    on<&CvSVSharesListPacker::onUpdRemoveAll>(SEL_UPDATE, CvSVSharesListPacker::ID_REMOVE_ALL));

CvSVSharesListPacker::CvSVSharesListPacker(UiComposite* parent, uint32_t options,
                                           DriverStorageList* storages)
    : UiVerticalFrame(parent, options, {}, {2, 0, 2, 0}, 4, 4), storages_(storages) {
  ListPackerFrame frame(this, ID_LIST, LIST_SINGLE_SELECT, HINT_LIST, texts::kStorageListHelp);
  list_ = frame.list();
  add_ = frame.addButton(texts::kAddDriver, u"icon_add_mask_16.png", ID_ADD, HINT_ADD,
                         texts::kAddStorageHelp);
  edit_ = frame.addButton(texts::kEditStorage, u"icon_edit_mask_16.png", ID_EDIT, HINT_EDIT,
                          texts::kEditStorageHelp);
  remove_ = frame.addButton(texts::kRemoveDriver, u"icon_remove_mask_16.png", ID_REMOVE,
                            HINT_REMOVE, texts::kRemoveStorageHelp);
  remove_all_ =
      frame.addButton(texts::kRemoveAllDrivers, u"icon_remove_all_masks_16.png", ID_REMOVE_ALL,
                      HINT_REMOVE_ALL, texts::kRemoveAllStoragesHelp, true);
  refresh();
}

void CvSVSharesListPacker::refresh() {
  const int current = list_->getCurrentItem();
  list_->clearItems(true);
  if (storages_) {
    for (const auto& storage : *storages_) {
      if (storage) list_->appendItem(pathOf(*storage));
    }
  }
  if (const int count = list_->getNumItems(); count > 0) {
    const int index = current < 0 ? 0 : std::min(current, count - 1);
    list_->setCurrentItem(index);
    list_->selectItem(index);
  }
  list_->recalc();
  list_->update();
}

bool CvSVSharesListPacker::askStorage(UiString& path, UiString& user_name, UiString& password,
                                      bool adding) {
  UiIcon* icon = getApp()->getIconByName(
      adding ? u"icon_add_path_df_48.png" : u"icon_edit_path_df_48.png", kDialogIconOptions);
  CvSVShareLinkDialog dialog(getShell(), &path, &user_name, &password, icon);
  dialog.create();
  return dialog.execute(PLACEMENT_SCREEN) != 0;
}

DriverStorageList::iterator CvSVSharesListPacker::currentStorage() {
  const int current = list_->getCurrentItem();
  if (!storages_ || current < 0 || current >= list_->getNumItems()) {
    return storages_ ? storages_->end() : DriverStorageList::iterator();
  }
  const UiString wanted = list_->getItemText(current);
  return std::ranges::find_if(
      *storages_, [&](const auto& storage) { return storage && pathOf(*storage) == wanted; });
}

UiResult CvSVSharesListPacker::onCmdAdd() {
  UiString path, user_name, password;
  if (!storages_ || !askStorage(path, user_name, password, true)) return 0;
  auto storage = ZazedadOzudedur::CreateDriverStorage(text(path), text(user_name), text(password));
  if (!storage || storage->GetPath().isEmpty()) return 1;
  const bool listed = std::ranges::any_of(*storages_, [&](const auto& other) {
    return other && other->GetPath() == storage->GetPath();
  });
  if (!listed) {
    storages_->push_back(std::move(storage));
    refresh();
  }
  return 1;
}

UiResult CvSVSharesListPacker::onCmdEdit() {
  const auto found = currentStorage();
  if (storages_ && found != storages_->end()) {
    ZazedadOzudedur::DriverStorage& storage = **found;
    UiString path = pathOf(storage);
    UiString user_name(storage.GetUserName().View());
    UiString password(storage.GetPassword().View());
    if (askStorage(path, user_name, password, false)) {
      storage.SetPath(text(path));
      storage.SetUserName(text(user_name));
      storage.SetPassword(text(password));
    }
  }
  refresh();
  return 1;
}

UiResult CvSVSharesListPacker::onCmdRemove() {
  const int current = list_->getCurrentItem();
  if (current < 0 || current >= list_->getNumItems()) return 1;
  const auto found = currentStorage();
  if (storages_ && found != storages_->end()) {
    storages_->erase(found);
    list_->removeItem(current);
  }
  refresh();
  return 1;
}

UiResult CvSVSharesListPacker::onCmdRemoveAll() {
  if (storages_) storages_->clear();
  refresh();
  return 1;
}

UiResult CvSVSharesListPacker::onUpdCurrent(const UiMessage& message) {
  const int current = list_->getCurrentItem();
  return ListPackerFrame::answerEnabled(
      message, isEnabled() && current >= 0 && current < list_->getNumItems());
}

UiResult CvSVSharesListPacker::onUpdRemoveAll(const UiMessage& message) {
  return ListPackerFrame::answerEnabled(message, isEnabled() && list_->getNumItems() > 0);
}
