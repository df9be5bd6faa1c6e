/*
 * Checks controls that show and edit a size as text with a unit. Several of them can share one
 * value through a context, which refreshes the others when one is edited.
 */
#include <gtest/gtest.h>

#include "framework/batch/operation_context.h"
#include "framework/batch/size_control.h"

namespace Processor {
namespace {

constexpr double kMegabyte = 1 << 20;
constexpr double kGigabyte = 1 << 30;

// Shows a size that it shares with other controls.
struct SharedSize : SizeControl, ControlObserver {
  SharedSize(OperationContext* owner, double& size, uint32_t flags = 0)
      : SizeControl(owner, flags), size(size), shown(size) {
    AddObserver(this);
  }

  double GetValue() override { return size; }
  void SetValue(double value) override { shown = size = value; }
  // Stores the shared size and tells whether what was shown had gone stale. SetValue updates both,
  // so the edited control has no change to report and gets no notification.
  bool Refresh(uint32_t) override { return std::exchange(shown, size) != size; }
  void OnControlChanged(uint32_t) override { ++notifications; }

  double& size;
  double shown;
  int notifications = 0;
};

TEST(SizeControl, TypedNumberKeepsTheUnitShownAndUpdatesTheOtherControls) {
  double size = 300 * kMegabyte;
  const auto context = MakeRef<OperationContextImpl>();
  const auto add = [&](uint32_t id) -> SharedSize& {
    context->SetControl(id, std::make_unique<SharedSize>(context.get(), size));
    return static_cast<SharedSize&>(*context->GetControl(id));
  };
  SharedSize& edited = add(1);
  SharedSize& dependent = add(2);

  EXPECT_EQ(edited.GetText(), u"300 Мб");
  // Read in the unit on show: 2048 Мб is 2 Гб.
  edited.SetText(u"2048");
  EXPECT_EQ(dependent.GetText(), u"2 Гб");
  EXPECT_EQ(edited.notifications, 0);
  EXPECT_EQ(dependent.notifications, 1);
  EXPECT_EQ(context->GetControl(3), nullptr);
}

TEST(SizeControl, StepOfALargeSizeDoesNotOverflow) {
  double size = 100 * kGigabyte;
  // A twentieth of 100 Гб is 5 * 2^30, more than 32 bits hold.
  EXPECT_EQ(SharedSize(nullptr, size, SizeControl::kStepByFraction).StepAmount(size),
            5 * kGigabyte);
  EXPECT_EQ(SharedSize(nullptr, size).StepAmount(size), 1u);
}

}  // namespace
}  // namespace Processor
