#include "framework/script/iface_factory.h"

#include "framework/object/browser.h"

namespace Processor {
namespace {

using enum Variant::Type;
using Elements = std::vector<AutoRef<Interface>>;

// A creator that is its own parameter, `count` times over, and makes itself.
class FakeCreator : public Implements<FactoryEntry, Parameter> {
 public:
  FakeCreator(Variant::Type type, uint32_t count) : type_(type), count_(count) {}

  InterfaceRef Create() override { return static_cast<Parameter*>(this); }
  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return std::make_unique<StlIterator>(Elements(count_, this));
  }
  TypeRecord GetType() override { return {type_, TextInterface::Id}; }
  void SetValue(const Variant& value) override { value_ = value; }
  Variant GetValue() override { return value_; }

  uint32_t GetId() override { return 0; }
  std::string GetName() override { return {}; }
  Variant GetDefault() override { return {}; }
  uint32_t GetAttribute() override { return 0; }
  AutoRef<Parameter> GetParameter() override { return this; }
  AutoRef<ParameterInfo> GetParameterInfo() override { return this; }
  uint32_t GetParameterCount() override { return count_; }

 private:
  Variant::Type type_;
  uint32_t count_;
  Variant value_;
};

struct FakeClass : Implements<MemberList> {
  std::unique_ptr<InterfaceIterator> CreateIterator() override {
    return std::make_unique<StlIterator>(creators);
  }
  std::string GetName() override { return {}; }
  AutoRef<Member> FindMemberById(uint32_t) override { return nullptr; }
  AutoRef<Member> FindMemberByName(std::string_view) override { return nullptr; }

  Elements creators;
};

TEST(IfaceSubFactory, ChoosesTheCreatorThatFitsBest) {
  struct Signature {
    Variant::Type type;
    uint32_t count = 1;
  };
  const struct {
    std::vector<Signature> creators;
    std::optional<Variant::Type> chosen;
  } cases[] = {
      {{{TVariant}, {TLong}, {TDouble}}, TDouble},
      {{{TVariant}, {TString}, {TLong}}, TLong},
      {{{TLong}, {TULong}, {TVariant}}, TVariant},
      {{{TLong}, {TULong}}, std::nullopt},
      {{{TDouble, 2}, {TDouble, 0}}, std::nullopt},
      {{{TString}}, TString},
      {{{TInterface}}, std::nullopt},
      {{{TDouble, 0}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const auto members = MakeRef<FakeClass>();
    for (const auto& [type, count] : test.creators) {
      members->creators.push_back(MakeRef<FakeCreator>(type, count));
    }
    const auto made = Query<Parameter>(CreateIfaceSubFactory(members)->Create(1.5));
    ASSERT_EQ(static_cast<bool>(made), test.chosen.has_value());
    if (!made) continue;
    EXPECT_EQ(made->GetType().type, test.chosen);
    EXPECT_EQ(made->GetValue().GetDouble(), 1.5);
  }
}

}  // namespace
}  // namespace Processor
