// The list of the driver storages that a driver injection searches, with Add, Edit, Remove and
// Remove all beside it. It edits the caller's list in place; an added path that is listed already
// is dropped, an edited one is taken as it is.
#pragma once

#include "gui/base/string.h"
#include "gui/widgets/line_frames.h"
#include "installed/drivers/driver_storage.h"

class UiButton;
class UiIcon;
class UiList;

class CvSVSharesListPacker : public UiVerticalFrame {
  UI_CLASS(CvSVSharesListPacker);

 public:
  enum : UiMessageId {
    ID_LIST = 62,
    ID_ADD = 63,
    ID_EDIT = 64,
    ID_REMOVE = 65,
    ID_REMOVE_ALL = 66,
  };

  // `storages` belongs to the caller and outlives the packer.
  CvSVSharesListPacker(UiComposite* parent, uint32_t options,
                       ZazedadOzudedur::DriverStorageList* storages);

  void refresh();

  UiList* list() const { return list_; }
  UiButton* addButton() const { return add_; }
  UiButton* editButton() const { return edit_; }
  UiButton* removeButton() const { return remove_; }
  UiButton* removeAllButton() const { return remove_all_; }

 protected:
  CvSVSharesListPacker() = default;
  // Runs the storage dialog over the three values; true when the user accepted. Tests answer it
  // themselves.
  virtual bool askStorage(UiString& path, UiString& user_name, UiString& password, bool adding);

 private:
  UiResult onCmdAdd();
  UiResult onCmdEdit();
  UiResult onCmdRemove();
  UiResult onCmdRemoveAll();
  UiResult onUpdCurrent(const UiMessage& message);
  UiResult onUpdRemoveAll(const UiMessage& message);
  // The first storage of the current item's path; the list's end when there is none.
  ZazedadOzudedur::DriverStorageList::iterator currentStorage();

  UiList* list_ = nullptr;
  UiButton* add_ = nullptr;
  UiButton* edit_ = nullptr;
  UiButton* remove_ = nullptr;
  UiButton* remove_all_ = nullptr;
  ZazedadOzudedur::DriverStorageList* storages_ = nullptr;
};
