#include "app/wizards/keepvault_size_items.h"

#include <gmock/gmock.h>

#include "gui/widgets/slider.h"
#include "support/ui/corvane_ui.h"

namespace {

TEST(KeepvaultSlider, ItsScaleKeepsThePositionsBelowTwoToTheThirtiethAndItsValueInTheRange) {
  const struct {
    int64_t low, high, scale;
  } cases[] = {
      {1, (int64_t{1} << 30) - 1, 1},
      {1, int64_t{1} << 30, 2},
      {int64_t{40} << 20, int64_t{300} << 30, 512},
      {int64_t{5} << 30, int64_t{5} << 30, 8},
  };
  for (const auto& [low, high, scale] : cases) {
    int64_t size = 0;
    CvWizardKPVSlider slider(&size);
    slider.setRange(low, high);
    EXPECT_EQ(slider.scale(), scale) << high;
    EXPECT_LT(high / slider.scale(), int64_t{1} << 30);
    // A position times the scale may fall below the minimum; the value never does.
    slider.setValue(low);
    EXPECT_GE(slider.value(), low);
    EXPECT_LE(slider.value(), high);
    slider.setValue(high + 1);
    EXPECT_LE(slider.value(), high);
  }
}

}  // namespace

namespace {

// Where a position stands for 512 bytes, the lowest one times the scale lies below the minimum.
TEST(KeepvaultSlider, MovedToAnEndItStoresASizeWithinTheRange) {
  support::CorvaneUi ui;
  int64_t size = 0;
  CvWizardKPVSlider slider(&size);
  const int64_t low = (int64_t{40} << 20) + 1000, high = int64_t{300} << 30;
  slider.setRange(low, high);
  ASSERT_EQ(slider.scale(), 512);
  slider.createControl(ui.shell(), nullptr, 0);
  UiSlider* widget = slider.slider();
  ASSERT_NE(widget, nullptr);
  widget->setValue(static_cast<int32_t>(low / slider.scale()));
  EXPECT_TRUE(slider.store(nullptr));
  EXPECT_EQ(size, low);
  widget->setValue(static_cast<int32_t>(high / slider.scale()));
  EXPECT_TRUE(slider.store(nullptr));
  EXPECT_EQ(size, high);
}

}  // namespace
