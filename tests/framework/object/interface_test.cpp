#include "framework/object/interface.h"

#include <gtest/gtest.h>

#include "framework/object/browser.h"

namespace Processor {
namespace {

struct Named : Iface<Named, 1> {
  virtual int Name() = 0;
};
struct Sized : Iface<Sized, 2> {};
struct Drive : Iface<Drive, 3, Named, Sized> {};
struct SameIdAsDrive : Iface<SameIdAsDrive, 3> {};

class NamedImpl : public Implements<Named> {
 public:
  explicit NamedImpl(int name) : name_(name) {}
  int Name() override { return name_; }

 private:
  int name_;
};

struct DriveImpl : Implements<Drive, NamedImpl, TextInterface> {
  DriveImpl() : Implements(7) {}
};

TEST(Interface, AnswersForEveryBaseAndNothingElse) {
  const AutoRef<Sized> object = MakeRef<DriveImpl>();
  EXPECT_EQ(Query<Named>(object)->Name(), 7);
  EXPECT_EQ(Query<Drive>(object), object);
  EXPECT_EQ(Query<TextInterface>(object), object);
  EXPECT_FALSE(Query<Browser>(object));
  EXPECT_FALSE(object->QueryInterface(Interface::Id));
  EXPECT_FALSE(Query<Named>(AutoRef<Sized>()));
  EXPECT_EQ(&object->GetMetaClass(), &InterfaceMetaClass<Drive>::Instance());
  EXPECT_EQ(object->RefCount(), 1);
}

TEST(Interface, SharedIdentifierNeverGivesAMistypedPointer) {
  const auto object = MakeRef<DriveImpl>();
  const InterfaceRef untyped = object->QueryInterface(SameIdAsDrive::Id);
  EXPECT_TRUE(untyped);
  EXPECT_FALSE(Query<SameIdAsDrive>(object));
  EXPECT_FALSE(Query<SameIdAsDrive>(untyped));
  EXPECT_EQ(Query<Drive>(untyped), object);
  EXPECT_EQ(Query<Named>(untyped)->Name(), 7);
}

}  // namespace
}  // namespace Processor
