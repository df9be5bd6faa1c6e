#include "framework/object/collector.h"

#include <gmock/gmock.h>

#include <random>
#include <set>

#include "framework/object/member_ref.h"
#include "platform/memory/manual_clock.h"
#include "runtime/scheduler/thread.h"

namespace Processor {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct Node : RefObject {
  Node(int name, std::vector<int>& deaths) : name(name), deaths(deaths) {}
  ~Node() override {
    deaths.push_back(name);
    InterruptPoint();
  }

  int name;
  std::vector<int>& deaths;
  MemberRef<Node> next{this};
  MemberRef<Node> other{this};
  WeakRef<Node> weak{this};
};

class Collector : public testing::Test {
 protected:
  ~Collector() override { GcCollectNow(); }

  AutoRef<Node> Make(int name) { return MakeRef<Node>(name, deaths_); }

  // 1 and 2 hold each other; answers 1.
  AutoRef<Node> MakePair() {
    const AutoRef<Node> first = Make(1);
    first->next = Make(2);
    first->next->next = first;
    return first;
  }

  platform::memory::ManualClock clock_;
  std::vector<int> deaths_;
};

TEST_F(Collector, FreesACycleOnlyWhenNothingOutsideHoldsIt) {
  AutoRef<Node> held = MakePair();
  const WeakRef<Node> watcher(nullptr, held->next.Get());
  MemberRef<Node> root(nullptr, held);
  GcCollectNow();
  held.reset();
  GcCollectNow();
  EXPECT_THAT(deaths_, IsEmpty());
  EXPECT_TRUE(watcher);

  root.reset();
  GcCollectNow();
  // The newer reference, that of 2 to 1, is the one that is cut.
  EXPECT_THAT(deaths_, ElementsAre(1, 2));
  EXPECT_FALSE(watcher);
}

TEST_F(Collector, WeakReferenceCannotReviveAGroupThatIsBeingFreed) {
  struct Nosy : Node {
    using Node::Node;
    ~Nosy() override { EXPECT_FALSE(weak.Get()); }
  };
  {
    const AutoRef<Node> first = Make(1);
    first->next = MakeRef<Nosy>(2, deaths_);
    first->next->next = first;
    first->next->weak = first;
    first->other = first;
  }
  GcCollectNow();
  EXPECT_EQ(deaths_.size(), 2u);
}

TEST_F(Collector, SparesACycleThatIsStillUnderConstruction) {
  struct Parent : Node {
    explicit Parent(std::vector<int>& deaths) : Node(1, deaths) {
      next = MakeRef<Node>(2, deaths);
      next->next = this;
      GcCollectNow();
    }
  };
  const auto parent = MakeRef<Parent>(deaths_);
  EXPECT_EQ(parent->next->next.Get(), parent);
}

TEST_F(Collector, ThreadWakesEverySecondOrAfterManyChanges) {
  int cycles = 0;
  const GC::Event subscription = GcSubscribe([&] { ++cycles; });
  const AutoRef<Node> busy = Make(0);
  AutoRef<Node> pair = MakePair();
  ThreadSleep(100);

  pair.reset();
  ThreadSleep(100);
  EXPECT_THAT(deaths_, IsEmpty());
  ThreadSleep(1100);
  EXPECT_EQ(deaths_.size(), 2u);

  const int cycles_before = cycles;
  MakePair();
  for (int i = 0; i < 42; ++i) busy->next = busy;
  ThreadSleep(100);
  EXPECT_EQ(deaths_.size(), 4u);
  EXPECT_GT(cycles, cycles_before);
}

TEST_F(Collector, ShutDownReleasesHoldersAndFreesWhatIsLeft) {
  AutoRef<Node> registry = MakePair();
  GcAddShutdownHook([&] { registry.reset(); });
  GcHeapDestroy();
  EXPECT_EQ(deaths_.size(), 2u);
  GcHeapCreate();
}

// Several threads rewire one graph, with a switch at every interrupt point. A model of the edges
// says which nodes can be reached from the roots.
class RandomGraph : public Collector, public testing::WithParamInterface<int> {
 protected:
  static constexpr int kNone = -1;

  struct Edges {
    int next = kNone;
    int other = kNone;
  };

  // A root, or a node a few steps from one.
  AutoRef<Node> Pick() {
    AutoRef<Node> node = roots_[random_() % roots_.size()];
    for (int steps = random_() % 4; node && steps > 0; --steps) {
      const bool take_next = random_() % 2;
      const AutoRef<Node> step = take_next ? node->next.Get() : node->other.Get();
      const Edges& edges = model_[node->name];
      EXPECT_EQ(step ? step->name : kNone, take_next ? edges.next : edges.other);
      if (step) node = step;
    }
    return node;
  }

  void Mutate() {
    const AutoRef<Node> from = Pick();
    const AutoRef<Node> to = Pick();
    const int to_name = to ? to->name : kNone;
    AutoRef<Node>& root = roots_[random_() % roots_.size()];
    InterruptPoint();
    const int choice = from ? random_() % 8 : 0;
    if (choice == 0) {
      model_.emplace_back();
      root = Make(model_.size() - 1);
    } else if (choice == 1) {
      from->weak = to;
    } else if (choice == 2) {
      root = from->weak.Get();
    } else if (choice % 2) {
      model_[from->name].next = to_name;
      from->next = to;
    } else {
      model_[from->name].other = to_name;
      from->other = to;
    }
  }

  void Visit(int name, std::set<int>& reached) {
    if (name == kNone || !reached.insert(name).second) return;
    Visit(model_[name].next, reached);
    Visit(model_[name].other, reached);
  }

  std::vector<int> Unreachable() {
    std::set<int> reached;
    for (const AutoRef<Node>& root : roots_) Visit(root ? root->name : kNone, reached);
    std::vector<int> names;
    for (int name = 0; name < std::ssize(model_); ++name) {
      if (!reached.contains(name)) names.push_back(name);
    }
    return names;
  }

  std::mt19937 random_{static_cast<uint32_t>(GetParam())};
  std::vector<Edges> model_;
  std::array<AutoRef<Node>, 6> roots_;
};

TEST_P(RandomGraph, NothingLiveDiesAndAllGarbageDiesOnce) {
  clock_.AdvanceOnEveryReading(platform::kTimerPeriod);
  {
    std::array<ThreadDJ, 3> threads;
    for (ThreadDJ& thread : threads) {
      thread.Start([this] {
        for (int i = 1; i <= 600; ++i) {
          Mutate();
          if (i % 50 == 0) GcCollectNow();
        }
      });
    }
  }
  GcCollectNow();
  std::ranges::sort(deaths_);
  EXPECT_EQ(deaths_, Unreachable());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomGraph, testing::Range(1, 5));

}  // namespace
}  // namespace Processor
