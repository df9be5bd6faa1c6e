// Small generic pieces of the browsers: a depth-first walk over a browser's items that calls a
// member for each, and a member call deferred to the GUI thread.
//
//   browserWalk(*this, &Counter::count, &total, browser, root, true);
//   deferredMemberCall(app, this, &CvFileBrowser::listed, AutoRef<Listing>(listing));
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/application/application.h"
#include "gui/browser/browser.h"

// Calls `member` on `object` with (child, argument) for each child of `item`, in the order of the
// browser's walk, and with `recurse` for the children of each container before its next sibling.
// A false answer ends the walk with false. The walk keeps a stack of its own, so a deep tree does
// not run the program's stack out; below `kMaxDepth` levels it goes no deeper.
template <class Object, class Argument>
bool browserWalk(Object& object, bool (Object::*member)(const CvBrowserItem&, Argument),
                 Argument argument, CvBrowser& browser, const CvBrowserItem* item, bool recurse) {
  constexpr size_t kMaxDepth = 4096;
  std::vector<std::unique_ptr<CvBrowser::iterator>> stack;
  if (auto walk = browser.createIterator(item, CvBrowser::ITERATE_FIRST)) {
    stack.push_back(std::move(walk));
  }
  while (!stack.empty()) {
    CvBrowser::iterator& walk = *stack.back();
    if (!walk.isValid()) {
      stack.pop_back();
      continue;
    }
    const std::unique_ptr<CvBrowserItem> child = walk.current()->clone();
    walk.next();
    if (!(object.*member)(*child, argument)) return false;
    if (recurse && child->isContainer() && stack.size() < kMaxDepth) {
      if (auto inner = browser.createIterator(child.get(), CvBrowser::ITERATE_FIRST)) {
        stack.push_back(std::move(inner));
      }
    }
  }
  return true;
}

namespace browser_detail {

// The record of a deferred call: the counted reference `held` lives in the queued call until the
// call has run or has been dropped.
template <class Object, class Member, class Held>
bool postMemberCall(UiCorvaneApp* app, Object* object, Member member, Held held) {
  if (!app || !object) return false;
  UiObject* target = object;
  app->postChore([target, object, member, held = std::move(held)]() -> intptr_t {
    if (UiObject::isAlive(target)) (object->*member)(held);
    return 1;
  });
  return true;
}

}  // namespace browser_detail

// Runs (object->*member)(argument) later, on the GUI thread, once; from any thread. The argument
// is held until then. An object deleted in the meantime is not called. False when there is no
// application to run it.
template <class Object, class Argument>
bool deferredMemberCall(UiCorvaneApp* app, Object* object,
                        void (Object::*member)(const Processor::AutoRef<Argument>&),
                        Processor::AutoRef<Argument> argument) {
  return browser_detail::postMemberCall(app, object, member, std::move(argument));
}

// The same for an argument that a shared pointer holds, as the file layer's directories are.
template <class Object, class Argument>
bool deferredMemberCall(UiCorvaneApp* app, Object* object,
                        void (Object::*member)(std::shared_ptr<Argument>),
                        std::shared_ptr<Argument> argument) {
  return browser_detail::postMemberCall(app, object, member, std::move(argument));
}
