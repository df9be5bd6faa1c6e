// Interfaces by which two objects find out whether they stand for the same thing.

#pragma once

#include "framework/object/interface.h"

namespace Processor {

class Compare : public Iface<Compare, 0xA4F68610> {
 public:
  virtual bool IsSame(Compare* other) = 0;
};

enum class TreeRelation { kUnrelated, kSame, kContainsOther };

// For the nodes of a tree.
class CompareTree : public Iface<CompareTree, 0xA4F0DA10, Compare> {
 public:
  virtual TreeRelation GetRelation(CompareTree* other) = 0;

  bool IsSame(Compare* other) override {
    const AutoRef<CompareTree> node = Query<CompareTree>(other);
    return node && GetRelation(node.get()) == TreeRelation::kSame;
  }
};

}  // namespace Processor
