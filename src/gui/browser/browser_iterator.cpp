/*
 * Walks the children of one item in two phases: first the items that ownValid answers for, while
 * mount_pos_ is negative, then the mounts whose mount item is the parent. A mount shows up as a
 * clone of its root or, with kListChildren, as the children of that root, read through sub_.
 * settleMount skips mounts that give nothing, so every move to a new mount must end in it.
 */
#include <utility>

#include "gui/browser/browser.h"

CvBrowserIterator::CvBrowserIterator(const CvBrowserItem& parent,
                                     const CvBrowserProviders* providers)
    : parent_(parent.clone()) {
  if (!providers) return;
  for (const auto& [key, record] : *providers) {
    if (record.mountItem && record.mountItem->isSame(*parent_)) mounts_.push_back(record);
  }
}

CvBrowserIterator::~CvBrowserIterator() = default;

void CvBrowserIterator::startMounts() {
  cached.reset();
  sub_.reset();
  mount_pos_ = 0;
  settleMount();
}

// Stops at the first record that gives an item: its root, or its root's children.
void CvBrowserIterator::settleMount() {
  for (; mount_pos_ < static_cast<ptrdiff_t>(mounts_.size()); ++mount_pos_) {
    const CvBrowserProvider& record = mounts_[mount_pos_];
    if (!(record.flags & CvBrowserProvider::kListChildren)) return;
    if (record.provider) {
      sub_ = record.provider->createIterator(record.providerRoot.get(), CvBrowser::ITERATE_FIRST);
      if (sub_ && sub_->isValid()) return;
      sub_.reset();
    }
    if (record.flags & CvBrowserProvider::kRootWhenEmpty) return;
  }
}

void CvBrowserIterator::next() {
  cached.reset();
  if (sub_) {
    sub_->next();
    // Moves to the next mount when the sub-walk runs out.
    if (sub_->isValid()) return;
    sub_.reset();
    ++mount_pos_;
    settleMount();
    return;
  }
  if (mount_pos_ < 0) {
    if (ownValid()) return;
    mount_pos_ = 0;
    settleMount();
    return;
  }
  if (mount_pos_ >= static_cast<ptrdiff_t>(mounts_.size())) return;
  ++mount_pos_;
  settleMount();
}

bool CvBrowserIterator::isValid() {
  if (mount_pos_ < 0) return ownValid();
  return mount_pos_ < static_cast<ptrdiff_t>(mounts_.size()) || (sub_ && sub_->isValid());
}

CvBrowserItem* CvBrowserIterator::current() {
  // This item belongs to the sub-walk, so it is not cached here.
  if (sub_ && sub_->isValid()) return sub_->current();
  if (!cached) fetchCurrent();
  return cached.get();
}

void CvBrowserIterator::fetchCurrent() {
  if (mount_pos_ >= 0 && mount_pos_ < static_cast<ptrdiff_t>(mounts_.size())) {
    cached = mounts_[mount_pos_].providerRoot->clone();
  }
}
