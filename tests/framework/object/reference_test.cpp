#include <gtest/gtest.h>

#include "framework/object/framework_error.h"
#include "framework/object/member_ref.h"
#include "support/errors.h"

namespace Processor {
namespace {

struct Counted : RefObject {
  explicit Counted(int& deaths) : deaths(deaths) {}
  ~Counted() override { ++deaths; }

  int& deaths;
  MemberRef<Counted> strong{this};
  WeakRef<Counted> weak{this};
};

TEST(AutoRef, DestroysTheObjectWithItsLastReference) {
  int deaths = 0;
  AutoRef<Counted> first = new Counted(deaths);
  AutoRef<RefObject> second = first;
  const AutoRef<Counted>& same = first;
  first = same;
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_TRUE(first == second);

  const AutoRef<Counted> moved = std::move(first);
  second.reset();
  EXPECT_FALSE(first);
  EXPECT_EQ(moved->RefCount(), 1);
  EXPECT_EQ(deaths, 0);

  MakeRef<Counted>(deaths);
  EXPECT_EQ(deaths, 1);
}

TEST(AutoRef, CallThroughNullThrows) {
  const ErrorRef error = support::ErrorOf([] { AutoRef<Counted>()->RefCount(); });
  EXPECT_TRUE(support::FailedWith(error, FrameworkError::kNullReference));
  EXPECT_EQ(error.GetText(), u"Attempt to use null reference.");
}

TEST(AutoRef, ObjectMayReferToItselfWhileBuiltAndDestroyed) {
  struct SelfAware : Counted {
    explicit SelfAware(int& deaths) : Counted(deaths) {
      MakeRef<Counted>(deaths)->strong = this;
      const AutoRef<Counted> passing(this);
    }
    ~SelfAware() override { const AutoRef<Counted> passing(this); }
  };
  int deaths = 0;
  AutoRef<SelfAware> object = MakeRef<SelfAware>(deaths);
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(deaths, 1);
  object.reset();
  EXPECT_EQ(deaths, 2);
}

TEST(MemberRef, StrongHoldsAndWeakDoesNot) {
  int deaths = 0;
  const auto owner = MakeRef<Counted>(deaths);
  owner->strong = MakeRef<Counted>(deaths);
  owner->weak = owner->strong.Get();
  EXPECT_EQ(owner->weak.Get(), owner->strong.Get());
  EXPECT_EQ(deaths, 0);

  owner->strong = nullptr;
  EXPECT_EQ(deaths, 1);
  EXPECT_FALSE(owner->weak);
}

TEST(MemberRef, WeakReferenceIsEmptyOnceDestructionBegins) {
  struct Watched : Counted {
    using Counted::Counted;
    ~Watched() override { EXPECT_FALSE(weak.Get()); }
  };
  int deaths = 0;
  const auto object = MakeRef<Watched>(deaths);
  object->weak = object;
  EXPECT_TRUE(object->weak.Get());
}

}  // namespace
}  // namespace Processor
