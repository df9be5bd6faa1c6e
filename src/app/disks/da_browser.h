// The browser of the disk views: the computer, its disks and the regions of each disk, as the disk
// model gives them. It supplies their icons (one cache for all disk browsers), the five colours of
// the disk map (read from the settings once, changed for the whole process by setColor, never
// written back), the kinds of objects that are enabled and shown, and the item tests that the
// pages use.
//
//   auto browser = CvDaBrowser::create(app);
//   browser->setAllDisabledKinds(false, false);       // nothing may be chosen...
//   browser->setDisabledKind(kindOf(kDisk), true, true);  // ...but disks
//
// The two kind sets are sets of what is enabled and what is shown: both hold every kind when the
// browser is made, `set...Kind(kind, true)` adds a kind and `(kind, false)` takes it away. The
// region kind (8) stands for every region kind, 8 to 14.
//
// Looking writes nothing: the browser and its items only read the engine's model.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "app/disks/da_app.h"
#include "gui/browser/browser_wrap.h"
#include "operations/model/browser.h"
#include "operations/model/holder.h"

class CvDaBrowserItem : public CvBrowserWrapItem<DaProcessor::BrowserItem> {
  UI_CLASS(CvDaBrowserItem);

 public:
  using ModelType = DaProcessor::BrowserItem;

  explicit CvDaBrowserItem(ModelRef object = {}) : CvBrowserWrapItem(std::move(object)) {}
  CvDaBrowserItem(const CvDaBrowserItem& other) = default;

  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<CvDaBrowserItem>(*this);
  }
  // A region's only child is a copy of itself, so the model's own answer decides.
  bool isContainer() const override { return object() && object()->HasChildren(); }
  // A region's disk, a disk's computer; null for anything else. Owned by the item.
  const CvBrowserItem* getParentItem() const;
  // The model object as a holder; null without one.
  Processor::AutoRef<DaProcessor::Holder> holder() const;
};

class CvDaBrowser : public CvBrowserWrap<DaProcessor::DaBrowser, CvDaBrowserItem>,
                    public CvDaChangeListener {
  UI_CLASS(CvDaBrowser);

 public:
  using HolderType = DaProcessor::HolderType;

  // The colours of the disk map, by the model's colour answer.
  enum : int {
    COLOR_PRIMARY = 0,
    COLOR_LOGICAL,
    COLOR_UNALLOC,
    COLOR_UNSUPPORTED,
    COLOR_VOLUME,
    COLOR_COUNT,
  };
  static constexpr int kIconNumbers = 13;  // 12 stands for "no icon": the picture of 6
  static constexpr int kIconSizes = 3;
  // What the views hear when the colours changed.
  static constexpr uint32_t UPDATE_COLORS = 0x100;
  // The overlay count of an object without icons; none of its layers has a picture.
  static constexpr int kNoIconOverlays = 12;
  // The cached icon that the restore wizard marks chosen items with (16 pixels).
  static constexpr int kChosenIcon = 36;
  // The options that getIconFromData is asked with.
  static constexpr uint32_t kIconOptions = 0x210;

  // A null model makes one of its own.
  CvDaBrowser(UiApp* app, Processor::AutoRef<DaProcessor::DaBrowser> model = {},
              UiObject* target = nullptr, UiMessageId message = 0);
  ~CvDaBrowser() override;
  static Processor::AutoRef<CvDaBrowser> create(UiApp* app, UiObject* target = nullptr,
                                                UiMessageId message = 0);

  // ---- The browser's answers.

  bool isEnabled(const CvBrowserItem& item) override;
  bool isVisible(const CvBrowserItem& item) override;
  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override { return getIcon(item, size); }
  // 1 when the object carries the error overlay, 0 when not; kNoIconOverlays without icons.
  int getItemImage(const CvBrowserItem& item) override;
  UiIcon* getItemValue(const CvBrowserItem& item, int index, int size) override;

  // ---- Its own.

  virtual UiColor itemColor(const CvBrowserItem& item);
  bool isItemAvailable(const CvBrowserItem& item) { return !isItemUnavailable(item); }
  virtual bool isItemUnavailable(const CvBrowserItem& item);

  // The first set holds the kinds that are enabled, the second those that are shown.
  void setDisabledKind(int kind, bool on, bool refresh);
  void setUnavailableKind(int kind, bool on, bool refresh);
  // Also forgets the items enabled or shown one by one.
  void setAllDisabledKinds(bool on, bool refresh);
  void setAllUnavailableKinds(bool on, bool refresh);
  const std::set<HolderType>& enabledKinds() const { return enabled_kinds_; }
  const std::set<HolderType>& availableKinds() const { return available_kinds_; }
  // Whether a disk that one volume fills without a table is shown beside the disk of easy
  // volumes, which shows that volume; shown unless set otherwise.
  void setDisksOfWholeVolumesShown(bool shown) { whole_volume_disks_shown_ = shown; }

  // While attached, the browser follows the application's rescans of the disks.
  void attachToApplication();
  void detachFromApplication();
  void disksChanged(int32_t what) override;
  // The root again over a fresh computer object, whose values are read anew.
  void refreshRoot();
  // The engine's current selection as an item; null when nothing is selected.
  std::unique_ptr<CvBrowserItem> currentSelectionItem();
  // Picks that item; with `open`, a container is also opened.
  void showCurrentSelection(bool open);

  // ---- Process-wide.

  static UiIcon* loadIcon(UiApp* app, int index, uint32_t options);
  // Reads the five colours from the settings of the application.
  static void loadColors(UiApp* app);
  static UiColor getColor(int index);
  // Tells every browser, and so every view, when the colour is new.
  static void setColor(int index, UiColor color);
  static int liveCount();

  // ---- Item tests, on the item's model object; false without one.

  static bool isComputer(const CvBrowserItem& item);
  static bool isDisk(const CvBrowserItem& item);
  static bool isDiskSpace(const CvBrowserItem& item);
  static bool isPartition(const CvBrowserItem& item);
  static bool isFreeSpace(const CvBrowserItem& item);
  static bool isMbr(const CvBrowserItem& item);
  static bool isComputerKind1(const CvBrowserItem& item);
  static bool isComputerKind2(const CvBrowserItem& item);
  static bool isComputerKind3(const CvBrowserItem& item);
  static bool isReadWrite(const CvBrowserItem& item);
  // A region of an unsupported disk that is not its partition table.
  static bool isUnsupportedRegion(const CvBrowserItem& item);
  // For a disk or one of its regions.
  static bool isDynamicDisk(const CvBrowserItem& item);
  static bool isGptDisk(const CvBrowserItem& item);
  static bool isEasyVolumeDisk(const CvBrowserItem& item);
  static bool isKeepvault(const CvBrowserItem& item);
  static bool isPrimary(const CvBrowserItem& item);
  static bool isEasyVolume(const CvBrowserItem& item);
  static bool isActive(const CvBrowserItem& item);
  static bool isHidden(const CvBrowserItem& item);
  // 0 supported, 1 unsupported otherwise, 2 dynamic, 3 GPT, 4 easy-volume.
  static int diskType(const CvBrowserItem& item);

  static Processor::AutoRef<DaProcessor::Holder> holderOf(const CvBrowserItem& item);

 private:
  UiResult onItemChanged(const UiMessage& message);
  static void changeKind(std::set<HolderType>& set, int kind, bool on);
  static bool kindIn(const CvBrowserItem& item, const std::set<HolderType>& set);

  std::set<HolderType> enabled_kinds_;
  std::set<HolderType> available_kinds_;
  bool attached_ = false;
  bool whole_volume_disks_shown_ = true;
};
