#include "runtime/scheduler/awaited_work.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A thread's spans may end out of the order they began in; the thread is awaited while any of its
// spans belongs to awaited work, and in no span once they have all ended.
TEST(AwaitedWork, TheCallerIsAwaitedWhileAnyOfItsSpansIs) {
  AwaitedWork outer_work;
  AwaitedWork inner_work;
  EXPECT_FALSE(AwaitedWork::CallerInSpan());
  std::optional<AwaitedWork::Span> outer(std::in_place, outer_work);
  auto inner = std::make_unique<AwaitedWork::Span>(inner_work);
  EXPECT_TRUE(AwaitedWork::CallerInSpan());
  EXPECT_FALSE(AwaitedWork::CallerAwaited());
  outer_work.Await();
  EXPECT_TRUE(AwaitedWork::CallerAwaited());
  // The outer span ends first: the inner one, of work nobody awaits, is left.
  outer.reset();
  EXPECT_TRUE(AwaitedWork::CallerInSpan());
  EXPECT_FALSE(AwaitedWork::CallerAwaited());
  inner_work.Await();
  EXPECT_TRUE(AwaitedWork::CallerAwaited());
  inner.reset();
  EXPECT_FALSE(AwaitedWork::CallerInSpan());
  EXPECT_FALSE(AwaitedWork::CallerAwaited());
}

TEST(AwaitedWork, AWaitEndsWhenReadyOrOnceTheCallerIsAwaited) {
  AwaitedWork work;
  const AwaitedWork::Span span(work);
  int asked = 0;
  EXPECT_TRUE(AwaitedWork::WaitUnlessAwaited([&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  asked = 0;
  EXPECT_FALSE(AwaitedWork::WaitUnlessAwaited([&] {
    if (++asked == 2) work.Await();
    return false;
  }));
  EXPECT_EQ(asked, 2);
  // Awaited from the start, it asks nothing.
  EXPECT_FALSE(AwaitedWork::WaitUnlessAwaited([&] { return ++asked > 0; }));
  EXPECT_EQ(asked, 2);
}

}  // namespace
