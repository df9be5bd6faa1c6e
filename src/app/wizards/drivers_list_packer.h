// The list of the drivers that a restore installs by force, with Add, Remove and Remove all
// beside it. It edits the list in the caller's holder at once; a null list in the holder is an
// empty one. Add asks for an INF file or a folder and takes every driver found there, each driver
// once: two drivers are the same when both of their names are.
//
//   Processor::AutoRef<ZazedadOzudedur::DriverList> drivers;   // the page's working list
//   new CvSVDriversListPacker(frame, &drivers, callback);
#pragma once

#include "framework/object/auto_ref.h"
#include "gui/base/string.h"
#include "gui/widgets/line_frames.h"
#include "installed/drivers/driver_model.h"

class UiButton;
class UiList;

class CvSVDriversListPacker : public UiVerticalFrame {
  UI_CLASS(CvSVDriversListPacker);

 public:
  enum : UiMessageId {
    ID_LIST = 62,
    ID_ADD = 63,
    ID_REMOVE = 64,
    ID_REMOVE_ALL = 65,
  };
  using DriverListRef = Processor::AutoRef<ZazedadOzudedur::DriverList>;

  // `drivers` belongs to the caller and outlives the packer.
  CvSVDriversListPacker(UiComposite* parent, DriverListRef* drivers,
                        Processor::AutoRef<ZazedadOzudedur::DriverCallback> callback);

  // The visible list again from the held one; the current item keeps its place where it can.
  void refresh();
  // Takes the drivers found at a path of the drive-letter name space, an INF file or a folder.
  // False when the path names nothing or holds no driver. From any thread.
  bool addFromPath(const UiString& path);

  // What the list shows for a driver: "model (manufacturer)".
  static UiString itemText(ZazedadOzudedur::Driver& driver);

  UiList* list() const { return list_; }
  UiButton* addButton() const { return add_; }
  UiButton* removeButton() const { return remove_; }
  UiButton* removeAllButton() const { return remove_all_; }
  const UiString& lastPath() const { return last_path_; }

 protected:
  CvSVDriversListPacker() = default;
  // The file or folder to add, from the open-file dialog; false when the user cancelled. Tests
  // answer it themselves.
  virtual bool askPath(UiString& path);
  // Whether the user agrees to clear the list.
  virtual bool confirmClear();

 private:
  UiResult onCmdAdd();
  UiResult onCmdRemove();
  UiResult onUpdRemove(const UiMessage& message);
  UiResult onCmdRemoveAll();
  UiResult onUpdRemoveAll(const UiMessage& message);
  // Each found driver that the held list lacks goes to its end.
  void merge(DriverListRef found);

  UiList* list_ = nullptr;
  UiButton* add_ = nullptr;
  UiButton* remove_ = nullptr;
  UiButton* remove_all_ = nullptr;
  UiString last_path_;
  DriverListRef* drivers_ = nullptr;
  // Held for as long as the page that shows the list; the packer asks nothing of it.
  Processor::AutoRef<ZazedadOzudedur::DriverCallback> callback_;
};
