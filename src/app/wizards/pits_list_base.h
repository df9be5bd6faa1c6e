// The lists of archive points: on the left the points of disk archives and of file archives in
// two groups, each named by its date; on the right the source's icon and name, the details of the
// chosen point and the map of its disks. A point is chosen, and remembered, by its identifier.
//
// A subclass says where the points come from and how an archive is opened for the map. While the
// list lives, the engine's selection is the caller's: each look at a point puts it back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gui/widgets/packer.h"
#include "gui/wizard/page_subitems.h"
#include "operations/backup/keepvault_store.h"
#include "runtime/catalogue/text.h"

class CvBrowser;
class CvBrowserItem;
class CvDaBrowser;
class CvDaGraphView;
class CvIconItem;
class CvSimpleList;
class CvTextView;
class ImageArchiveOpener;
class UiLabel;

namespace Stelvarin {

class CvPitsListBase : public UiPacker {
  UI_CLASS(CvPitsListBase);

 public:
  using Point = DaProcessor::KeepvaultPoint;
  enum : UiMessageId { ID_SHOW_CURRENT = 62 };
  // The groups of the list.
  enum : uint32_t { GROUP_DISKS = 0, GROUP_FILES = 1 };

  // `provider`'s current item gives the header. With `only_first_group`, file archives are neither
  // looked for nor shown.
  CvPitsListBase(UiComposite* parent, CvBrowser* provider, UiObject* target, UiMessageId message,
                 uint32_t options, bool only_first_group);
  ~CvPitsListBase() override;

  void create() override;
  void destroy() override;

  // Selects and shows the first entry with that identifier, and tells the target. Nothing happens
  // when it is the one chosen already.
  void setChosenPoint(const Uuid& id);
  // The identifier of the selected entry; false, leaving `out` alone, when none is.
  bool getChosenPoint(Uuid& out) const;

  CvSimpleList* list() const { return list_; }
  CvTextView* details() const { return details_; }
  CvDaGraphView* diskMap() const { return disk_map_; }
  UiLabel* header() const { return header_; }
  CvDaBrowser* diskBrowser() const { return disk_browser_.get(); }
  const Uuid& chosen() const { return chosen_; }
  const std::vector<Point>& diskPits() const { return disk_pits_; }
  const std::vector<Point>& filePits() const { return file_pits_; }
  bool onlyFirstGroup() const { return only_first_group_; }
  // The record shown in the details, or null.
  const Point* shownPoint() const { return shown_; }

  // The details of a point as rich text: creation time and mode, then the description.
  virtual UiString detailsText(const Point& point);
  // The point's creation time and mode told by `lines`, two line breaks, then its description as
  // plain text, or the note that it has none.
  static UiString describePoint(TextId lines, const Point& point);

  UiResult onShowCurrent(const UiMessage& message);
  UiResult onListChanged(const UiMessage& message);

 protected:
  CvPitsListBase();

  // Opens the point's archive for the map; the engine's selection may be changed, the caller puts
  // it back. The base opens nothing.
  virtual bool openPointArchive(const Point& point);
  virtual void fillDiskPits(std::vector<Point>& points);
  virtual void fillFilePits(std::vector<Point>& points);
  // Whether the last point of a group is selected when nothing is chosen.
  virtual bool selectsLastByDefault() const { return true; }
  // The text of the point's row: its creation time.
  virtual UiString rowText(const Point& point);

  // Closes what the opener holds.
  void closeArchive();
  ImageArchiveOpener* opener() const { return opener_.get(); }
  CvBrowser* provider() const { return provider_; }
  // Fills the groups again from the hooks.
  void refresh();
  // Takes every entry out of the groups, before they are filled anew.
  void clearEntries();
  void showPoint(const Point& point);

 private:
  void fillGroup(uint32_t group, const std::vector<Point>& points);
  const Point* findPoint(const Uuid& id) const;
  const Point* pointOf(const CvIconItem* row) const;
  void selectRow(CvIconItem* row);

  CvSimpleList* list_ = nullptr;
  CvTextView* details_ = nullptr;
  CvDaGraphView* disk_map_ = nullptr;
  UiLabel* header_ = nullptr;
  Processor::AutoRef<CvDaBrowser> disk_browser_;
  CvBrowser* provider_ = nullptr;
  UiObject* list_target_ = nullptr;
  UiMessageId list_message_ = 0;
  Uuid chosen_ = {};
  std::unique_ptr<ImageArchiveOpener> opener_;
  bool only_first_group_ = false;
  std::vector<Point> disk_pits_;
  std::vector<Point> file_pits_;
  // The record of each row, by the row's id.
  std::map<int32_t, const Point*> rows_;
  const Point* shown_ = nullptr;
  bool filling_ = false;
  bool filled_ = false;
};

// The points of a backup location, which this machine does not have: it shows its header and no
// entries.
class CvLocationPitsList : public CvPitsListBase {
  UI_CLASS(CvLocationPitsList);

 public:
  CvLocationPitsList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                     UiMessageId message, uint32_t options, bool only_first_group,
                     uint32_t location, uint32_t location_part);

 private:
  CvLocationPitsList() = default;

  uint32_t location_ = 0;
  uint32_t location_part_ = 0;
};

// The page item that makes a list of points and binds it to the page's identifier variable.
class CvWizardPitsListBase : public CvWizardBaseSubitem {
 public:
  CvWizardPitsListBase(Uuid* value, CvBrowser* provider, uint32_t options, bool only_first_group);

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  // True when the chosen point differs from the variable, which then takes it.
  bool store(void* variable) override;
  void release() override { list_ = nullptr; }

  CvPitsListBase* list() const { return list_; }

 protected:
  virtual CvPitsListBase* makeList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                                   UiMessageId message, uint32_t options,
                                   bool only_first_group) = 0;
  Uuid* value() const { return static_cast<Uuid*>(variable()); }

 private:
  CvBrowser* provider_;
  CvPitsListBase* list_ = nullptr;
  bool only_first_group_;
};

class CvWizardLocationPitsList : public CvWizardPitsListBase {
 public:
  CvWizardLocationPitsList(Uuid* value, CvBrowser* provider, uint32_t options,
                           bool only_first_group, uint32_t location, uint32_t location_part);

 protected:
  CvPitsListBase* makeList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                           UiMessageId message, uint32_t options, bool only_first_group) override;

 private:
  uint32_t location_;
  uint32_t location_part_;
};

}  // namespace Stelvarin
