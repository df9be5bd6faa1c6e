// Cursors over sequences whose type the caller does not know.
//
//   for (auto it = folder->CreateIterator(); it->IsValid(); it->Next()) Use(it->Current());

#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/object/interface.h"

namespace Processor {

class Iterator {
 public:
  virtual ~Iterator() = default;

  // Stays put at the first element.
  virtual void Prev() = 0;
  // Stays put at the end.
  virtual void Next() = 0;
  // False at the end.
  virtual bool IsValid() const = 0;
};

class InterfaceIterator : public Iterator {
 public:
  // Null at the end.
  virtual AutoRef<Interface> Current() = 0;
};

// Walks a list of its own, so it stays valid whatever becomes of the container.
class StlIterator final : public InterfaceIterator {
 public:
  explicit StlIterator(std::vector<AutoRef<Interface>> elements) : elements_(std::move(elements)) {}

  void Prev() override {
    if (position_ > 0) --position_;
  }
  void Next() override {
    if (IsValid()) ++position_;
  }
  bool IsValid() const override { return position_ < elements_.size(); }
  AutoRef<Interface> Current() override { return IsValid() ? elements_[position_] : nullptr; }

 private:
  std::vector<AutoRef<Interface>> elements_;
  size_t position_ = 0;
};

// An object that contains other interfaces.
class IfaceContainer : public Iface<IfaceContainer, 0xA0122E10> {
 public:
  // Stands on the first element. Null if the object offers no iteration.
  virtual std::unique_ptr<InterfaceIterator> CreateIterator() = 0;
};

}  // namespace Processor
