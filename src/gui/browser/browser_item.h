// The items of a browser, and the walk over the children of one item.
//
// Items are small values: a browser hands out clones, views keep clones, and two items are told
// apart by asking them, never by their address.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/base/object.h"
#include "gui/base/string.h"

// How one item stands to another.
enum CvRelation : int {
  REL_UNRELATED = 0,
  REL_SAME = 1,
  REL_CONTAINS = 2,  // the item is an ancestor of the other
};

// What an item knows of its children.
enum CvChildHint : int {
  CHILDREN_NONE = 0,
  CHILDREN_SOME = 1,
  CHILDREN_UNKNOWN = 2,
};

class CvBrowserItem : public UiObject {
  UI_CLASS(CvBrowserItem);

 public:
  // `key` is 0 for a browser's own items, else the key of the mounted browser they come from.
  explicit CvBrowserItem(uint32_t key = 0) : key_(key) {}
  CvBrowserItem(const CvBrowserItem& other) : UiObject(), key_(other.key_), data_(other.data_) {}
  CvBrowserItem& operator=(const CvBrowserItem&) = delete;

  uint32_t getKey() const { return key_; }
  void setKey(uint32_t key) { key_ = key; }
  // A value that the owner of the item gives it meaning; copied with the item.
  intptr_t getData() const { return data_; }
  void setData(intptr_t data) { data_ = data; }

  virtual UiString getName() const { return {}; }
  virtual UiString getPath() const { return {}; }
  virtual void* getObject() const { return nullptr; }
  virtual CvRelation relation(const CvBrowserItem& other) const {
    return &other == this ? REL_SAME : REL_UNRELATED;
  }
  bool isSame(const CvBrowserItem& other) const { return relation(other) == REL_SAME; }
  // Equal for items that are the same; 0 where a class cannot tell, which leaves look-ups among
  // its items linear.
  virtual size_t hashKey() const { return 0; }
  virtual std::unique_ptr<CvBrowserItem> clone() const {
    return std::make_unique<CvBrowserItem>(*this);
  }
  virtual bool isContainer() const { return false; }
  // Whether the character separates the parts of a path in the item's name space.
  virtual bool isSeparator(char16_t /*character*/) const { return false; }
  virtual CvChildHint getChildHint() const { return CHILDREN_SOME; }
  // Called before a view draws the item again.
  virtual void refresh() {}
  // Drops what the item has cached and reads it again.
  virtual void reload() {}
  // An item under which views group this one (owned by the item; views clone it), or null.
  virtual const CvBrowserItem* getGroupItem() const { return nullptr; }

 private:
  uint32_t key_ = 0;
  intptr_t data_ = 0;
};

// Two items, either of which may be missing, are equal when both are present and the same.
inline bool cvSameItem(const CvBrowserItem* a, const CvBrowserItem* b) {
  return a && b && a->isSame(*b);
}
inline std::unique_ptr<CvBrowserItem> cvClone(const CvBrowserItem* item) {
  return item ? item->clone() : nullptr;
}

// A walk that is made, then asked isValid, current and next until it is no longer valid. It is
// owned by whoever asked for it, and deleted before the browser it came from.
class CvIterator {
 public:
  class iterator {
   public:
    iterator() = default;
    iterator(const iterator&) = delete;
    iterator& operator=(const iterator&) = delete;
    virtual ~iterator() = default;

    virtual void prepare() {}
    virtual void next() = 0;
    virtual bool isValid() = 0;
  };
};
