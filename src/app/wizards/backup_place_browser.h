// The backup places in the file selector of the archive wizards. Every place of the engine is the
// Keepvault here; the file browser lists them beside the drives, and every question about them goes
// to this browser, which it holds as the provider of its extra entry:
//
//   auto places = Processor::MakeRef<CvBackupPlaceBrowser>(app);
//   places->attachTo(*fileBrowser, /*list_root_when_empty=*/false);
//
// Places are addressed by paths under a pseudo-path prefix: the root entry is the prefix itself,
// a place is the prefix followed directly by the engine's string id of its partition.
//
//   \\?\?bplace            the entry
//   \\?\?bplace<strid>     one place
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser.h"
#include "operations/backup/backup_place.h"

class CvFileBrowser;

inline constexpr std::u16string_view kBackupPlacePrefix = u"\\\\?\\?bplace";
static_assert(kBackupPlacePrefix.size() == 11);

// The items of the place browser: the one entry and the places below it.
class CvBackupPlaceItem : public CvBrowserItem {
  UI_CLASS(CvBackupPlaceItem);

 public:
  CvBackupPlaceItem() = default;
  CvBackupPlaceItem(const CvBackupPlaceItem& other) = default;

  // Null for the entry.
  virtual Processor::AutoRef<DaProcessor::BackupPlace> place() const = 0;
};

class CvBackupPlaceRoot : public CvBackupPlaceItem {
  UI_CLASS(CvBackupPlaceRoot);

 public:
  CvBackupPlaceRoot() = default;
  CvBackupPlaceRoot(const CvBackupPlaceRoot& other) = default;

  UiString getPath() const override;
  // The same for the entry, containing for a place.
  CvRelation relation(const CvBrowserItem& other) const override;
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<CvBackupPlaceRoot>(*this);
  }
  // The places come through the browser's walk, not from the entry itself.
  CvChildHint getChildHint() const override { return CHILDREN_NONE; }
  Processor::AutoRef<DaProcessor::BackupPlace> place() const override { return nullptr; }
};

class CvBackupPlace : public CvBackupPlaceItem {
  UI_CLASS(CvBackupPlace);

 public:
  explicit CvBackupPlace(Processor::AutoRef<DaProcessor::BackupPlace> place)
      : place_(std::move(place)) {}
  CvBackupPlace(const CvBackupPlace& other) = default;

  // Empty for a place without a string id.
  UiString getPath() const override;
  CvRelation relation(const CvBrowserItem& other) const override;
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<CvBackupPlace>(*this);
  }
  size_t hashKey() const override;
  CvChildHint getChildHint() const override { return CHILDREN_NONE; }
  Processor::AutoRef<DaProcessor::BackupPlace> place() const override { return place_; }

 private:
  Processor::AutoRef<DaProcessor::BackupPlace> place_;
};

// The engine's places of one computer; 0 is the local one.
class CvPlaceBrowser : public DaProcessor::PlaceBrowser {
 public:
  using PlaceBrowser::PlaceBrowser;
};

class CvBackupPlaceBrowser;

// The walk over the places. It asks the engine only when it is first started.
class CvPlaceIterator : public CvBrowser::iterator {
 public:
  explicit CvPlaceIterator(Processor::AutoRef<CvPlaceBrowser> places);
  ~CvPlaceIterator() override;

  bool first() override;
  void next() override;
  void previous();
  bool isValid() override;
  CvBrowserItem* current() override;

 private:
  Processor::AutoRef<CvPlaceBrowser> place_browser_;
  std::unique_ptr<Processor::Browser::Iterator> underlying_;
  std::unique_ptr<CvBackupPlace> current_item_;
};

class CvBackupPlaceBrowser : public CvBrowser {
  UI_CLASS(CvBackupPlaceBrowser);

 public:
  // The flags of attachTo.
  static constexpr uint32_t kModeListPlaces = CvBrowserProvider::kListChildren;
  static constexpr uint32_t kModeRootWhenEmpty =
      CvBrowserProvider::kListChildren | CvBrowserProvider::kRootWhenEmpty;

  // `computer` is the engine's handle of the computer whose places are shown; 0 the local one.
  explicit CvBackupPlaceBrowser(UiApp* app, uint32_t computer = 0);
  ~CvBackupPlaceBrowser() override;

  // Mounts the entry under the root of the file browser, with kModeListPlaces or
  // kModeRootWhenEmpty.
  void attachTo(CvFileBrowser& files, uint32_t mode);

  Processor::AutoRef<CvPlaceBrowser> places() const { return places_; }

  // ---- What the place browser answers for its items.

  // Sizes 0, 1 and 2; none for any other.
  UiIcon* itemIcon(const CvBrowserItem& item, int size);
  UiString itemName(const CvBrowserItem& item);
  // The sizes of a place and a note on the Keepvault; for the entry the note alone.
  UiString itemDetails(const CvBrowserItem& item);
  // The walk over the places below the entry; none below anything else.
  std::unique_ptr<CvBrowser::iterator> makeChildIterator(const CvBrowserItem& item);
  // When the text at `position` begins with the prefix, moves past it and answers the entry.
  std::unique_ptr<CvBrowserItem> stripPathPrefix(const CvBrowserItem& item,
                                                 std::u16string_view& position);
  // The entry for the prefix alone or followed by one backslash, asked of the entry.
  std::unique_ptr<CvBrowserItem> itemForPath(const CvBrowserItem& item, const UiString& path);
  // The place of that string id below the entry, else the first place; none when there is none.
  std::unique_ptr<CvBrowserItem> childByName(const CvBrowserItem& parent, const UiString& name);

  // ---- The browser's answers, through those above.

  UiIcon* getIcon(const CvBrowserItem& item, int size) override { return itemIcon(item, size); }
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override { return itemIcon(item, size); }
  UiString getText(const CvBrowserItem& item) override { return itemName(item); }
  UiString getLabel(const CvBrowserItem& item) override { return itemName(item); }
  UiString getTypeText(const CvBrowserItem& item) override { return itemDetails(item); }
  UiString getTipText(const CvBrowserItem& item) override { return itemDetails(item); }
  bool mayHaveChildren(const CvBrowserItem& item) override;
  // The entry and its places sort before every drive and folder.
  int compareItems(const CvBrowserItem& a, const UiString& text_a, const CvBrowserItem& b,
                   const UiString& text_b) override;
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override;
  std::unique_ptr<CvBrowserItem> findItem(const CvBrowserItem* base, const UiString& key) override;
  std::unique_ptr<CvBrowserItem> findItemByName(const CvBrowserItem* base,
                                                const UiString& name) override;
  std::unique_ptr<CvBrowserItem> makeChild(const CvBrowserItem& parent, const UiString& name,
                                           bool existing_only) override;

 private:
  bool isRootItem(const CvBrowserItem& item) const;

  Processor::AutoRef<CvPlaceBrowser> places_;
};
