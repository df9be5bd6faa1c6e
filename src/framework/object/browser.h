// A model that is browsed as a tree of items, and the texts by which items are shown.

#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/compare.h"
#include "framework/object/iterator.h"
#include "runtime/base/string.h"

namespace Processor {

class TextInterface : public Iface<TextInterface, 0xADA3DA10> {
 public:
  // Writes the text of one kind, such as a column; false if the object has none. The meaning of
  // `kind` and `flags` is agreed between the model and those who show it.
  virtual bool GetText(int /*kind*/, String& /*text*/, uint32_t /*flags*/) { return false; }
};

class BrowserItem : public Iface<BrowserItem, 0x9E7B2E10, CompareTree> {
 public:
  virtual AutoRef<BrowserItem> Clone() = 0;
};

class Browser : public Iface<Browser, 0xA3580210, IfaceContainer> {
 public:
  class Iterator : public InterfaceIterator {
   public:
    virtual AutoRef<BrowserItem> GetCurrentItem() = 0;
    AutoRef<Interface> Current() override { return GetCurrentItem(); }
  };

  // The children of `parent`, or the top level for null. Null if there is nothing to list.
  virtual std::unique_ptr<Iterator> CreateChildIterator(BrowserItem* /*parent*/) { return nullptr; }

  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return CreateChildIterator(nullptr);
  }
};

}  // namespace Processor
