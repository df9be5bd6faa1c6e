/*
 * Ties a member reference to the collector's graph: construction adds the edge, Assign retargets
 * it there, and destruction unlinks it before it lets go of its target.
 */
#include "framework/object/member_ref.h"

#include "framework/object/gc_graph.h"

namespace Processor {

GcEdge::GcEdge(const RefObject* owner, RefKind kind) : kind_(kind) {
  GcGraph::Instance().Add(*this, owner);
}

GcEdge::~GcEdge() {
  Unlink();
  Assign(nullptr, nullptr);
}

void GcEdge::Assign(const void* value, const RefObject* target) {
  GcGraph::Instance().Retarget(*this, value, target);
}

const RefObject* GcEdge::LiveTarget() const noexcept {
  return target_ && GcGraph::IsReachable(*target_, kind_) ? target_ : nullptr;
}

}  // namespace Processor
