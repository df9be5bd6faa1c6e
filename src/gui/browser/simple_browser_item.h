// The item of a row of a simple list: known by its row id alone.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/browser/browser_item.h"

class CvSimpleBrowserItem : public CvBrowserItem {
  UI_CLASS(CvSimpleBrowserItem);

 public:
  explicit CvSimpleBrowserItem(int32_t id = 0) : id_(id) {}
  CvSimpleBrowserItem(const CvSimpleBrowserItem& other) : CvBrowserItem(other), id_(other.id_) {}

  int32_t id() const { return id_; }
  bool operator==(const CvSimpleBrowserItem& other) const { return id_ == other.id_; }
  CvRelation relation(const CvBrowserItem& other) const override {
    const auto* simple = dynamic_cast<const CvSimpleBrowserItem*>(&other);
    return simple && simple->id_ == id_ ? REL_SAME : REL_UNRELATED;
  }
  size_t hashKey() const override { return static_cast<uint32_t>(id_) + 1; }
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<CvSimpleBrowserItem>(*this);
  }

 private:
  int32_t id_;
};
