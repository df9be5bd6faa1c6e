// Walks over what the user checked in a browser, as a backup takes it: each checked item that
// encloses no exclusion as one item, and below one that does, the items that are still included:
// the files and the largest wholly included folders, depth first in the browser's order. A root
// that encloses exclusions is never given out itself, since whoever took it would take what the
// user excluded. Items that the browser does not show are passed over.
//
//   for (CvCheckIterator walk(browser); walk.isValid(); walk.next()) Take(*walk.current());
//
// It works on copies of the checked and excluded items taken when it is made, and holds the
// browser for its whole life.
#pragma once

#include <memory>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/browser/browser.h"

class CvCheckIterator : public CvBrowser::iterator {
 public:
  explicit CvCheckIterator(Processor::AutoRef<CvBrowser> browser);
  ~CvCheckIterator() override;

  // Makes the first item current; true when there is one.
  bool first() override;
  void next() override;
  bool isValid() override { return current_ != nullptr; }
  CvBrowserItem* current() override { return current_.get(); }

 private:
  bool enclosesExclusion(const CvBrowserItem& item) const;
  bool isExcluded(const CvBrowserItem& item) const;
  // From the root at `position_` on, the first root or included item; false after the last.
  bool settle();
  // The next included item of the descent that the stack holds.
  bool advance();

  Processor::AutoRef<CvBrowser> browser_;
  std::vector<std::unique_ptr<CvBrowserItem>> roots_;
  std::vector<std::unique_ptr<CvBrowserItem>> exclusions_;
  size_t position_ = 0;
  std::vector<std::unique_ptr<CvBrowser::iterator>> stack_;
  std::unique_ptr<CvBrowserItem> current_;
  bool started_ = false;
};

// A walk over a list of items of its own.
class CvStlBrowserIterator : public CvBrowser::iterator {
 public:
  explicit CvStlBrowserIterator(std::vector<std::unique_ptr<CvBrowserItem>> items)
      : items_(std::move(items)) {}

  bool first() override {
    position_ = 0;
    return true;
  }
  void next() override {
    if (position_ < items_.size()) ++position_;
  }
  bool isValid() override { return position_ < items_.size(); }
  CvBrowserItem* current() override { return isValid() ? items_[position_].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<CvBrowserItem>> items_;
  size_t position_ = 0;
};
