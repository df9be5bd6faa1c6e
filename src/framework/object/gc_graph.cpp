#include "framework/object/gc_graph.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace Processor {
namespace {

constinit GcGraph the_graph;

}  // namespace

GcGraph& GcGraph::Instance() noexcept { return the_graph; }

void GcGraph::Add(GcEdge& edge, const RefObject* owner) {
  edge.serial_ = ++last_serial_;
  if (owner && edge.kind_ == RefKind::kStrong) NodeOf(*owner).out_edges.push_back(edge);
}

void GcGraph::Retarget(GcEdge& edge, const void* value, const RefObject* target) {
  if (edge.kind_ == RefKind::kWeak) {
    GcObjectNode* node = target ? &NodeOf(*target) : nullptr;
    edge.Unlink();
    if (node) node->weak_edges.push_back(edge);
    edge.value_ = value;
    edge.target_ = target;
    return;
  }
  if (target) target->AddRef();
  edge.value_ = value;
  const RefObject* previous = std::exchange(edge.target_, target);
  if (previous) previous->Release();
  if (previous || target) ReportChange();
}

void GcGraph::Forget(const RefObject& object) noexcept {
  const std::unique_ptr<GcObjectNode> node(std::exchange(object.node_, nullptr));
  if (!node) return;
  node->Unlink();
  while (!node->weak_edges.empty()) Retarget(node->weak_edges.front(), nullptr, nullptr);
  // References that outlive their owner, through a copied MemberRefPtr, become roots.
  while (!node->out_edges.empty()) node->out_edges.front().Unlink();
  ReportChange();
}

bool GcGraph::IsReachable(const RefObject& object, RefKind kind) noexcept {
  if (object.dying_) return false;
  return kind == RefKind::kStrong || !object.node_->condemned;
}

bool GcGraph::CollectStep() {
  CountOutsideReferences();
  MarkLive();
  const std::vector<GcObjectNode*> garbage = Condemn();
  if (garbage.empty()) return false;
  Cut(ChooseVictim(garbage), garbage);
  return true;
}

GcObjectNode& GcGraph::NodeOf(const RefObject& object) {
  if (!object.node_) {
    object.node_ = new GcObjectNode(object);
    nodes_.push_back(*object.node_);
  }
  return *object.node_;
}

GcObjectNode* GcGraph::TargetNode(const GcEdge& edge) {
  return edge.target_ ? edge.target_->node_ : nullptr;
}

bool GcGraph::HoldsAnything(GcObjectNode& node) {
  for (const GcEdge& edge : node.out_edges) {
    if (edge.target_) return true;
  }
  return false;
}

void GcGraph::ReportChange() const {
  if (change_observer_) change_observer_();
}

void GcGraph::CountOutsideReferences() {
  for (GcObjectNode& node : nodes_) node.outside_count = node.object.RefCount();
  for (GcObjectNode& node : nodes_) {
    for (const GcEdge& edge : node.out_edges) {
      if (GcObjectNode* target = TargetNode(edge)) --target->outside_count;
    }
  }
}

void GcGraph::MarkLive() {
  std::vector<GcObjectNode*> pending;
  for (GcObjectNode& node : nodes_) {
    // An object without counts is being built or destroyed, and still uses what it holds.
    node.live = node.outside_count != 0 || node.object.RefCount() == 0 || node.object.dying_;
    if (node.live) pending.push_back(&node);
  }
  while (!pending.empty()) {
    GcObjectNode* node = pending.back();
    pending.pop_back();
    for (const GcEdge& edge : node->out_edges) {
      GcObjectNode* target = TargetNode(edge);
      if (target && !std::exchange(target->live, true)) pending.push_back(target);
    }
  }
}

// An object that holds nothing is part of no cycle, and goes when its holders do.
std::vector<GcObjectNode*> GcGraph::Condemn() {
  std::vector<GcObjectNode*> garbage;
  for (GcObjectNode& node : nodes_) {
    if (node.live || !HoldsAnything(node)) continue;
    node.condemned = true;
    garbage.push_back(&node);
  }
  return garbage;
}

// The victim is the object whose oldest incoming reference is the newest.
const RefObject& GcGraph::ChooseVictim(const std::vector<GcObjectNode*>& garbage) {
  for (GcObjectNode* node : garbage) node->oldest_in_edge = std::numeric_limits<uint64_t>::max();
  for (GcObjectNode* node : garbage) {
    for (const GcEdge& edge : node->out_edges) {
      if (GcObjectNode* target = TargetNode(edge)) {
        target->oldest_in_edge = std::min(target->oldest_in_edge, edge.serial_);
      }
    }
  }
  return std::ranges::max(garbage, {}, &GcObjectNode::oldest_in_edge)->object;
}

void GcGraph::Cut(const RefObject& victim, const std::vector<GcObjectNode*>& garbage) {
  // Destructors change the graph, so none may run until the walk is over.
  const AutoRef<const RefObject> last_reference(&victim);
  for (GcObjectNode* node : garbage) {
    for (GcEdge& edge : node->out_edges) {
      if (edge.target_ != &victim) continue;
      edge.value_ = nullptr;
      edge.target_ = nullptr;
      victim.Release();
    }
  }
}

}  // namespace Processor
