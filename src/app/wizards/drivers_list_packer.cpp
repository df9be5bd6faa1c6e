#include "app/wizards/drivers_list_packer.h"

#include "app/wizards/open_file_prompt.h"

#include <vector>

#include "app/wizards/list_packer_frame.h"
#include "disks/mount/volume_mount_manager.h"
#include "gui/application/application.h"
#include "gui/browser/file_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/list.h"
#include "installed/drivers/driver_enumeration.h"
#include "runtime/base/directory.h"
#include "texts/driver_pages.h"

namespace {

using ZazedadOzudedur::Driver;
using ZazedadOzudedur::DriverList;

// The keys of the list's hints in the shell.
enum : int {
  HINT_LIST = 40000,
  HINT_ADD = 40001,
  HINT_REMOVE = 40002,
  HINT_REMOVE_ALL = 40003,
};

bool sameDriver(Driver& a, Driver& b) {
  return a.GetModel() == b.GetModel() && a.GetManufacturer() == b.GetManufacturer();
}

bool holds(DriverList& list, Driver& driver) {
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    if (auto item = list.GetItem(i); item && sameDriver(*item, driver)) return true;
  }
  return false;
}

}  // namespace

UI_DEFINE_CLASS(
    CvSVDriversListPacker, UiVerticalFrame,
    on<&CvSVDriversListPacker::onCmdAdd>(SEL_COMMAND, CvSVDriversListPacker::ID_ADD),
    on<&CvSVDriversListPacker::onCmdRemove>(SEL_COMMAND, CvSVDriversListPacker::ID_REMOVE),
    on<&CvSVDriversListPacker::onUpdRemove>(SEL_UPDATE, CvSVDriversListPacker::ID_REMOVE),
    on<&CvSVDriversListPacker::onCmdRemoveAll>(SEL_COMMAND, CvSVDriversListPacker::ID_REMOVE_ALL),
    on<&CvSVDriversListPacker::onUpdRemoveAll>(SEL_UPDATE, CvSVDriversListPacker::ID_REMOVE_ALL));

CvSVDriversListPacker::CvSVDriversListPacker(
    UiComposite* parent, DriverListRef* drivers,
    Processor::AutoRef<ZazedadOzudedur::DriverCallback> callback)
    : UiVerticalFrame(parent, LAYOUT_FILL, {}, {10, 0, 0, 0}, 4, 4),
      drivers_(drivers),
      callback_(std::move(callback)) {
  ListPackerFrame frame(this, ID_LIST, LIST_EXTENDED_SELECT, HINT_LIST, texts::kDriverListHelp);
  list_ = frame.list();
  add_ = frame.addButton(texts::kAddDriver, u"icon_add_mask_16.png", ID_ADD, HINT_ADD,
                         texts::kAddDriverHelp);
  remove_ = frame.addButton(texts::kRemoveDriver, u"icon_remove_mask_16.png", ID_REMOVE,
                            HINT_REMOVE, texts::kRemoveDriverHelp);
  remove_all_ = frame.addButton(texts::kRemoveAllDrivers, u"icon_remove_all_masks_16.png",
                                ID_REMOVE_ALL, HINT_REMOVE_ALL, texts::kRemoveAllDriversHelp, true);
  refresh();
}

UiString CvSVDriversListPacker::itemText(Driver& driver) {
  return UiString(driver.GetModel().View()) + u" (" + UiString(driver.GetManufacturer().View()) +
         u")";
}

void CvSVDriversListPacker::refresh() {
  DriverList* drivers = drivers_ ? drivers_->get() : nullptr;
  if (!drivers) {
    list_->clearItems(true);
  } else {
    const int current = list_->getCurrentItem();
    list_->clearItems(true);
    const uint32_t count = drivers->GetCount();
    for (uint32_t i = 0; i < count; ++i) {
      if (auto driver = drivers->GetItem(i))
        list_->appendItem(itemText(*driver), nullptr, nullptr, true);
    }
    if (list_->getNumItems() > 0 && current >= 0) {
      list_->setCurrentItem(std::min(current, list_->getNumItems() - 1));
    }
  }
  list_->recalc();
  list_->update();
}

bool CvSVDriversListPacker::askPath(UiString& path) {
  return AskForFileToOpen(this, path, UiString(texts::kDriverPatterns));
}

bool CvSVDriversListPacker::confirmClear() {
  const intptr_t answer =
      MessageBoxRequest::show(this, MessageBoxRequest::kQuestion, UiString(texts::kClearDriverList),
                              {}, MessageBoxRequest::kYes | MessageBoxRequest::kNo);
  return (answer & MessageBoxRequest::kYes) != 0;
}

UiResult CvSVDriversListPacker::onCmdAdd() {
  UiString path = last_path_;
  if (!askPath(path)) return 0;
  last_path_ = path;
  UiCorvaneApp* app = UiCorvaneApp::of(getApp());
  if (!app) {
    addFromPath(path);
    return 1;
  }
  const WaitCursorGuard wait(*app);
  app->notify({.flags = StatusRecord::kText | StatusRecord::kQuiet,
               .text = Processor::String(UiString(texts::kEnumeratingDevices).view())});
  try {
    app->runOnWorker([this, path] { return intptr_t(addFromPath(path)); });
  } catch (...) {
    app->notify({.flags = StatusRecord::kQuiet});
    throw;
  }
  app->notify({.flags = StatusRecord::kQuiet});
  return 1;
}

bool CvSVDriversListPacker::addFromPath(const UiString& path) {
  bool added = false;
  if (rio_dir* root = disks::mount_manager_root()) {
    Processor::AutoRef<DriverList> found;
    // A folder is searched whole; of an INF file's folder only that file is read.
    const std::u16string_view whole = path.view();
    const size_t cut = whole.find_last_of(u"\\/");
    if (cut != whole.npos && cut + 1 < whole.size()) {
      const std::u16string_view name = whole.substr(cut + 1);
      std::shared_ptr<i_dir> parent = root->OpenDir(whole.substr(0, cut + 1));
      const auto entry = parent ? parent->Find(name) : nullptr;
      if (entry && entry->ok()) {
        if (IsDirectory(entry->GetKind())) {
          std::shared_ptr<i_dir> folder = parent->OpenDir(name);
          if (folder) found = ZazedadOzudedur::EnumDrivers(folder);
        } else {
          found = ZazedadOzudedur::EnumDrivers(parent, name);
        }
      }
    }
    if (!found || found->GetCount() == 0) return false;
    merge(std::move(found));
    added = true;
  }
  UiCorvaneApp* app = UiCorvaneApp::of(getApp());
  if (app && !app->isGuiThread()) {
    app->callLocked([this] {
      refresh();
      return intptr_t{0};
    });
  } else {
    refresh();
  }
  return added;
}

void CvSVDriversListPacker::merge(DriverListRef found) {
  if (!drivers_) return;
  if (!*drivers_) {
    *drivers_ = std::move(found);
    return;
  }
  DriverList& held = **drivers_;
  std::vector<Processor::AutoRef<Driver>> known;
  for (uint32_t i = 0; i < found->GetCount(); ++i) {
    if (auto driver = found->GetItem(i); driver && holds(held, *driver)) known.push_back(driver);
  }
  for (const auto& driver : known) found->Remove(driver.get());
  held.Assign(found.get());
}

UiResult CvSVDriversListPacker::onCmdRemove() {
  DriverList* drivers = drivers_ ? drivers_->get() : nullptr;
  if (!drivers) return 1;
  for (int item = 0; item < list_->getNumItems(); ++item) {
    if (!list_->isItemSelected(item)) continue;
    const UiString text = list_->getItemText(item);
    for (uint32_t i = 0; i < drivers->GetCount(); ++i) {
      auto driver = drivers->GetItem(i);
      if (driver && itemText(*driver) == text) {
        drivers->Remove(driver.get());
        break;
      }
    }
  }
  refresh();
  return 1;
}

UiResult CvSVDriversListPacker::onUpdRemove(const UiMessage& message) {
  return ListPackerFrame::answerEnabled(message, isEnabled() && list_->getCurrentItem() >= 0);
}

UiResult CvSVDriversListPacker::onCmdRemoveAll() {
  if (!confirmClear()) return 0;
  if (drivers_) *drivers_ = nullptr;
  refresh();
  return 1;
}

UiResult CvSVDriversListPacker::onUpdRemoveAll(const UiMessage& message) {
  return ListPackerFrame::answerEnabled(message, isEnabled() && list_->getNumItems() > 0);
}
