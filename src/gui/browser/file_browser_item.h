// The items of the file browser: one entry of the file layer each, known by the directory that
// lists it and its identifier or name, whose facts are read when first asked and kept until a
// reload.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/browser/browser.h"
#include "runtime/base/directory.h"

// Directories are shared by the items that stand in them. A directory object serves one thread at
// a time: a worker opens its own.
using CvDirectory = std::shared_ptr<i_dir>;

class CvFileBrowserItem : public CvBrowserItem {
  UI_CLASS(CvFileBrowserItem);

 public:
  // Entry kinds beyond those of the file layer.
  enum : int32_t { KIND_UNKNOWN = -1, KIND_SHORTCUT = 6 };
  enum : uint32_t {
    FLAG_HAS_CHILDREN = 0x1,
    FLAG_NO_CHILDREN = 0x2,
    FLAG_HIDDEN = 0x4,  // the file layer's hidden entry; the folder tree leaves these out
    FLAG_READ = 0x8,
    FLAG_MISSING = 0x10,  // not found, or made for a name that does not exist
    FLAG_NO_EXTENSION = 0x20,
    FLAG_LINK_RESOLVED = 0x40,
    FLAG_REFUSED = 0x80,  // its listing was refused; not tried again until a reload
    FLAG_EXPAND = 0x200,  // set by file selections: the folder tree expands it when opened
    FLAG_SECOND_LINK_MODE = 0x400,
  };

  struct Info {
    UiString displayName;
    UiString typeText;
  };

  CvFileBrowserItem() = default;
  // Opens the entry by identifier and reads its facts at once.
  CvFileBrowserItem(CvDirectory parent, const file_identifier& identifier);
  // The facts of the entry at a listing's position.
  CvFileBrowserItem(CvDirectory parent, i_dir::iterator& entry);
  // An item for a name, not read yet.
  CvFileBrowserItem(CvDirectory parent, std::u16string name, bool not_found);
  // A folder item for a directory object.
  explicit CvFileBrowserItem(CvDirectory directory);
  CvFileBrowserItem(const CvFileBrowserItem& other);
  ~CvFileBrowserItem() override;

  UiString getName() const override;
  UiString getPath() const override;
  // The path by which a backup or a restore finds the entry again: a name that holds backslashes,
  // quotes or control characters stands between quotes, as the run's messages show it.
  UiString getShownPath() const;
  CvRelation relation(const CvBrowserItem& other) const override;
  // A file's name without case; 0 for a folder, which compares by its directory.
  size_t hashKey() const override;
  std::unique_ptr<CvBrowserItem> clone() const override;
  bool isContainer() const override { return kind_ >= 0x80; }
  bool isSeparator(char16_t character) const override;
  CvChildHint getChildHint() const override;
  void reload() override;

  // A new item for the entry at the listing's position, of this item's folder.
  virtual std::unique_ptr<CvFileBrowserItem> createChild(i_dir::iterator& entry) const;
  virtual std::unique_ptr<CvFileBrowserItem> createItemForDirectory(CvDirectory directory) const;
  // The file layer keeps only a link's text and resolves none, so a link leads to no item here:
  // it is shown as itself.
  virtual CvFileBrowserItem* getLinkTarget() { return nullptr; }
  virtual void setSecondLinkMode();
  // A new listing of the item's own directory; null when it has none or it was refused.
  virtual std::unique_ptr<i_dir::iterator> openIterator();

  // ---- Facts, read when needed.

  bool readInfo();
  bool exists();
  const file_identifier* getIdentifier();
  int32_t getKind();
  int32_t rawKind() const { return kind_; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  const std::u16string& name() const { return name_; }
  const CvDirectory& directory() const { return directory_; }
  const CvDirectory& parentDirectory() const { return parent_; }
  const std::optional<Info>& info() const { return info_; }
  void setInfo(Info info) { info_ = std::move(info); }
  // The name that the listing gave, which the browser shows without looking the entry up again.
  const std::u16string& listedName() const { return listed_name_; }

  // The last "." and what follows; "." without a dot; empty when the only dot comes first or
  // FLAG_NO_EXTENSION is set.
  std::u16string getExtension() const;
  // The item's own directory for a container that has one, else the one that lists it.
  const CvDirectory& getItemDirectory() const { return directory_ ? directory_ : parent_; }
  bool isPlainFile() { return getKind() == 0; }
  bool isFolder() { return getKind() == 0x80; }
  bool isContainerItem() { return getKind() >= 0x80; }
  // The drive kind that the item's directory reports; 0x89 without one.
  int32_t getVolumeKind() const;
  bool isOpticalDrive();
  bool isRemovableMedia() const;

 private:
  bool isSameFile(const CvFileBrowserItem& other) const;
  void readEntry(i_dir::iterator& entry, bool open_directory);

  int32_t kind_ = KIND_UNKNOWN;
  CvDirectory parent_;
  CvDirectory directory_;
  std::u16string name_;
  std::u16string listed_name_;
  uint32_t flags_ = 0;
  std::unique_ptr<file_identifier> identifier_;
  std::optional<Info> info_;
};

// Lists a folder item's entries, then what is mounted under it.
class CvFileBrowserIterator : public CvBrowserIterator {
 public:
  CvFileBrowserIterator(const CvFileBrowserItem& parent, const CvBrowserProviders* providers);
  ~CvFileBrowserIterator() override;

  bool first() override;
  void next() override;

 protected:
  bool ownValid() override;
  void fetchCurrent() override;

 private:
  const CvFileBrowserItem& folder() const {
    return static_cast<const CvFileBrowserItem&>(parent());
  }

  std::unique_ptr<CvFileBrowserItem> folder_;
  std::unique_ptr<i_dir::iterator> entries_;
  bool started_ = false;
};
