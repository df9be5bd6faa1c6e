// The graph of member references, and the pass that finds and breaks unreachable cycles in it.
//
// A pass subtracts from each object's count the references that come from other objects of the
// graph. What has counts left over is held from outside and lives, with everything it leads to.
// The rest is garbage: the references to one victim are emptied, and counting does the remainder.
//
// Threads change only at interrupt points, and nothing here reaches one until the graph is whole
// again. So the graph needs no lock, and a pass sees the counts and edges of a single moment.

#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/intrusive_list.h"
#include "framework/object/member_ref.h"

namespace Processor {

// The record of an object that owns strong edges or is the target of weak ones.
struct GcObjectNode : ListLink {
  explicit GcObjectNode(const RefObject& tracked) : object(tracked) {}

  const RefObject& object;
  IntrusiveList<GcEdge> out_edges;
  IntrusiveList<GcEdge> weak_edges;

  // Once found unreachable an object stays so for weak references.
  bool condemned = false;

  // Valid during a pass.
  int32_t outside_count = 0;
  bool live = false;
  uint64_t oldest_in_edge = 0;
};

class GcGraph {
 public:
  // The graph outlives every object, so references also work before start-up and after shut-down.
  static GcGraph& Instance() noexcept;

  void Add(GcEdge& edge, const RefObject* owner);
  void Retarget(GcEdge& edge, const void* value, const RefObject* target);

  // The object is being destroyed: empties the weak references to it and drops its record.
  void Forget(const RefObject& object) noexcept;

  // Whether a reference of this kind may still hand the object out.
  static bool IsReachable(const RefObject& object, RefKind kind) noexcept;

  // One pass, which cuts at most one victim and runs the destructors that follow from that. True if
  // it found garbage, so that another pass may find more.
  bool CollectStep();

  bool empty() const { return nodes_.empty(); }

  // `observer` is called after each change that may have left garbage. It may switch threads.
  void SetChangeObserver(void (*observer)()) { change_observer_ = observer; }

 private:
  GcObjectNode& NodeOf(const RefObject& object);
  static GcObjectNode* TargetNode(const GcEdge& edge);
  static bool HoldsAnything(GcObjectNode& node);
  void ReportChange() const;

  void CountOutsideReferences();
  void MarkLive();
  std::vector<GcObjectNode*> Condemn();
  static const RefObject& ChooseVictim(const std::vector<GcObjectNode*>& garbage);
  static void Cut(const RefObject& victim, const std::vector<GcObjectNode*>& garbage);

  IntrusiveList<GcObjectNode> nodes_;
  uint64_t last_serial_ = 0;
  void (*change_observer_)() = nullptr;
};

}  // namespace Processor
