/*
 * These tests drive a verb processor through its public interface. Verbs get ids as their names
 * are first used, run or update through the handler registered for them, and can be forwarded to a
 * second processor. The same verbs are then reached through reflection, as a member list whose
 * methods carry a parameter and can be invoked. Each test starts with a new processor, so the ids
 * it expects follow from the order of its own calls.
 */
#include <gmock/gmock.h>

#include "framework/verb/reflection.h"
#include "framework/verb/verb_processor.h"
#include "support/errors.h"

namespace Processor {
namespace {

using testing::ElementsAre;

struct MockControl : VerbControl {
  MOCK_METHOD(void, Enable, (bool), (override));
  MOCK_METHOD(void, Check, (bool), (override));
  MOCK_METHOD(void, CheckRadio, (bool), (override));
  MOCK_METHOD(void, Show, (bool), (override));
};

using Action = std::function<int32_t(std::string_view)>;

// Update checks the control, so a Check(true) on the mock shows that a call reached a handler
// rather than the processor's answer for a verb without one.
struct Handler : VerbHandler {
  explicit Handler(Action action) : action(std::move(action)) {}
  int32_t Execute(std::string_view argument) override { return action(argument); }
  void Update(VerbControl& control) override { control.Check(true); }

  Action action;
};

// The result tells both which handler ran and what argument it got: with base 10, "abc" gives 13
// and an empty text gives 10.
std::unique_ptr<VerbHandler> Answering(int32_t base) {
  return std::make_unique<Handler>([base](std::string_view text) { return base + text.size(); });
}

class Verbs : public testing::Test {
 protected:
  AutoRef<VerbProcessor> verbs_ = CreateVerbProcessor();
  // Strict, so a call on the control that a test did not expect fails it.
  testing::StrictMock<MockControl> control_;
};

TEST_F(Verbs, ReachTheirHandlerByNameOrId) {
  EXPECT_EQ(verbs_->Execute("unhandled", ""), 0);
  // The id is 2 because executing "unhandled" above already gave that name id 1, although it has
  // no handler.
  EXPECT_EQ(verbs_->RegisterHandler("open", Answering(10)), 2u);
  EXPECT_EQ(verbs_->GetVerbId("unhandled"), 1u);
  EXPECT_EQ(verbs_->Execute("open", "abc"), 13);
  EXPECT_EQ(verbs_->Execute(VerbId{2}, ""), 10);

  EXPECT_CALL(control_, Check(true));
  verbs_->Update("open", control_);
  EXPECT_CALL(control_, Enable(false));
  verbs_->Update("unhandled", control_);
}

TEST_F(Verbs, HandlerMayReplaceItself) {
  const auto witness = std::make_shared<int32_t>(1);
  // The handler is replaced while its own action is still running. The action reads its captured
  // witness after that, so the processor must keep the old handler alive until the call returns.
  verbs_->RegisterHandler("once", std::make_unique<Handler>([this, witness](std::string_view) {
                            verbs_->RegisterHandler("once", Answering(2));
                            return *witness;
                          }));
  EXPECT_EQ(verbs_->Execute("once", ""), 1);
  // The old handler held the second reference, so a count of 1 shows that it was destroyed once
  // its call was over.
  EXPECT_EQ(witness.use_count(), 1);
  EXPECT_EQ(verbs_->Execute("once", ""), 2);
}

TEST_F(Verbs, ForwardTargetTakesThemByName) {
  const AutoRef<VerbProcessor> target = CreateVerbProcessor();
  // Takes id 1 in the target, so "open" has id 2 there but id 1 in the forwarding processor.
  // Forwarding by id instead of by name would miss the handler.
  target->GetVerbId("another id");
  target->RegisterHandler("open", Answering(20));
  const VerbId open = verbs_->RegisterHandler("open", Answering(10));
  const VerbId local = verbs_->RegisterHandler("local", Answering(30));

  verbs_->SetForwardTarget(target);
  EXPECT_EQ(verbs_->Execute(open, "a"), 21);
  EXPECT_CALL(control_, Enable(false));
  // The target knows no "local", so the control is disabled even though the forwarding processor
  // has a handler for it.
  verbs_->Update(local, control_);
  // An id that no verb has leaves the control alone: the single Enable(false) expected above is
  // already used up.
  verbs_->Update(VerbId{99}, control_);

  verbs_->SetForwardTarget(nullptr);
  EXPECT_EQ(verbs_->Execute(open, "a"), 11);
}

TEST_F(Verbs, AreListedAsMethodsInNameOrder) {
  for (const char* name : {"save", "Zoom", "open"}) verbs_->GetVerbId(name);
  const auto list = Query<MemberList>(verbs_);
  std::vector<std::string> names;
  for (auto it = list->CreateIterator(); it->IsValid(); it->Next()) {
    names.push_back(Query<Member>(it->Current())->GetName());
  }
  // Upper case sorts before lower case, while the ids keep the order of creation: save 1, Zoom 2,
  // open 3.
  EXPECT_THAT(names, ElementsAre("Zoom", "open", "save"));
  EXPECT_EQ(list->FindMemberById(3)->GetName(), "open");
  EXPECT_FALSE(list->FindMemberById(4));
  EXPECT_FALSE(list->FindMemberByName("OPEN"));
}

TEST_F(Verbs, AreInvokedWithTheValueOfTheirOwnParameter) {
  verbs_->RegisterHandler("open", Answering(10));
  const auto list = Query<MemberList>(verbs_);
  const auto method = Query<Method>(list->FindMemberByName("open"));
  Query<Parameter>(method->CreateIterator()->Current())->SetValue(u"abc");
  // A value that cannot be converted is refused and leaves the earlier "abc" in place, so the
  // invocation below still gives 10 + 3.
  EXPECT_TRUE(support::FailedWith(
      support::ErrorOf([&] { method->GetParameter()->SetValue(make_error(1)); }),
      VariantError::kConversion));

  EXPECT_EQ(method->Invoke().GetULong(), 13u);
  // A method looked up anew has its own empty parameter, hence 10.
  EXPECT_EQ(Query<Method>(list->FindMemberByName("open"))->Invoke().GetULong(), 10u);
}

}  // namespace
}  // namespace Processor
