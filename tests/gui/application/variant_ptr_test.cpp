/*
 * Wraps numbers, flags and text in VariantPtr and reads them back for type and value, then checks
 * that formatMessage puts such arguments where the numbered braces of a pattern ask for them.
 */
#include "gui/application/variant_ptr.h"

#include <gtest/gtest.h>

namespace {

using Processor::Variant;

TEST(VariantPtr, KeepsEachTypeItsOwnWidthAndSign) {
  // The largest 32-bit unsigned value would read as -1 if it were stored as signed, so the type is
  // checked besides the number.
  EXPECT_EQ(VariantPtr(uint32_t{4294967295}).get().GetType(), Variant::TULong);
  EXPECT_EQ(VariantPtr(uint32_t{4294967295}).get().GetULong(), 4294967295u);
  EXPECT_EQ(VariantPtr(int16_t{-2}).get().GetLong(), -2);
  EXPECT_EQ(VariantPtr(uint16_t{65535}).get().GetULong(), 65535u);
  EXPECT_EQ(VariantPtr(int64_t{-1} << 40).get().GetLong64(), int64_t{-1} << 40);
  EXPECT_EQ(VariantPtr(true).get().GetType(), Variant::TBool);
  EXPECT_EQ(VariantPtr(1.5f).get().GetDouble(), 1.5);
}

TEST(VariantPtr, CopiesItsText) {
  UiString text = u"before";
  const VariantPtr argument(text);
  text = u"after";
  // Copied after text has changed, so "before" can come only from characters the first wrapper
  // kept for itself.
  const VariantPtr copy = argument;
  EXPECT_EQ(UiString(copy.get().GetString()), UiString(u"before"));
}

TEST(FormatMessage, FillsThePatternInOrder) {
  EXPECT_EQ(formatMessage(u"Возврат к старым настройкам через {0} секунд", VariantPtr(15)),
            UiString(u"Возврат к старым настройкам через 15 секунд"));
  // Plain integers convert on the way in, and the large one is printed with its thousands grouped.
  EXPECT_EQ(formatMessage(u"{1} of {0}", uint32_t{4294967295}, uint32_t{2}),
            UiString(u"2 of 4,294,967,295"));
  EXPECT_EQ(formatMessage(u"{0}, {1}", {VariantPtr(u"a"), VariantPtr(UiString(u"b"))}),
            UiString(u"a, b"));
}

}  // namespace
