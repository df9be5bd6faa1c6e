/*
 * Turns a browser's checked and excluded marks into a sequence of items, keeping its place as an
 * index into the roots and a stack of child iterators. settle() takes the next visible root and
 * either gives it whole or opens a descent into it. advance() drives that descent until it has an
 * item or the stack is empty, and then the next root's turn comes.
 */
#include "gui/browser/check_iterator.h"

namespace {

// Deeper trees are not descended further; what lies below counts as not given.
constexpr size_t kMaxDepth = 4096;

}  // namespace

CvCheckIterator::CvCheckIterator(Processor::AutoRef<CvBrowser> browser)
    : browser_(std::move(browser)) {
  // Without a browser both lists stay empty, so settle() returns false before it would use
  // browser_.
  if (!browser_) return;
  roots_ = browser_->markSet(CvBrowser::MARK_CHECKED).members();
  exclusions_ = browser_->markSet(CvBrowser::MARK_EXCLUDED).members();
}

CvCheckIterator::~CvCheckIterator() = default;

bool CvCheckIterator::enclosesExclusion(const CvBrowserItem& item) const {
  if (!item.isContainer()) return false;
  for (const auto& exclusion : exclusions_) {
    if (item.relation(*exclusion) == REL_CONTAINS) return true;
  }
  return false;
}

bool CvCheckIterator::isExcluded(const CvBrowserItem& item) const {
  for (const auto& exclusion : exclusions_) {
    if (exclusion->isSame(item)) return true;
  }
  return false;
}

bool CvCheckIterator::first() {
  started_ = true;
  position_ = 0;
  stack_.clear();
  current_.reset();
  return settle();
}

void CvCheckIterator::next() {
  if (!started_) {
    first();
    return;
  }
  current_.reset();
  if (!stack_.empty()) {
    // The top walk still stands on the item just given, so it must step on before advance() looks
    // again.
    stack_.back()->next();
    if (advance()) return;
  }
  ++position_;
  settle();
}

bool CvCheckIterator::settle() {
  for (; position_ < roots_.size(); ++position_) {
    const CvBrowserItem& root = *roots_[position_];
    if (!browser_->isVisible(root)) continue;
    if (!enclosesExclusion(root)) {
      current_ = root.clone();
      return true;
    }
    stack_.clear();
    if (auto walk = browser_->createIterator(&root, CvBrowser::ITERATE_FIRST)) {
      stack_.push_back(std::move(walk));
    }
    if (advance()) return true;
  }
  return false;
}

bool CvCheckIterator::advance() {
  while (!stack_.empty()) {
    // This refers to the iterator itself, not to its slot in the stack, so it stays good when
    // push_back moves the slots.
    CvBrowser::iterator& walk = *stack_.back();
    for (; walk.isValid(); walk.next()) {
      const CvBrowserItem* child = walk.current();
      if (!child || !browser_->isVisible(*child) || isExcluded(*child)) continue;
      if (!enclosesExclusion(*child)) {
        current_ = child->clone();
        return true;
      }
      if (stack_.size() >= kMaxDepth) continue;
      auto inner = browser_->createIterator(child, CvBrowser::ITERATE_FIRST);
      if (!inner) continue;
      // The container itself is not given: its included items below it are.
      stack_.push_back(std::move(inner));
      break;
    }
    if (&walk != stack_.back().get()) continue;  // descended
    stack_.pop_back();
    // The parent walk still stands on the container just finished; without this step it would
    // descend into it again.
    if (!stack_.empty()) stack_.back()->next();
  }
  return false;
}

std::unique_ptr<CvBrowser::iterator> CvBrowser::createMarkIterator(int set) {
  std::unique_ptr<iterator> walk;
  if (set == MARK_CHECKED) {
    walk = std::make_unique<CvCheckIterator>(Processor::AutoRef<CvBrowser>(this));
  } else {
    walk = std::make_unique<CvStlBrowserIterator>(markSet(set).members());
  }
  // Puts either walk on its first item, so the caller can test isValid() at once.
  walk->first();
  return walk;
}
