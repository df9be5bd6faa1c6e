#include "framework/text/enum_type.h"

#include "runtime/base/error.h"

namespace Processor {
namespace {

TEST(EnumType, NumbersMembersAndNamesWhatItCannotConvert) {
  const EnumType type("Letters", {"A1", "B = 9", "C"});
  EXPECT_EQ(type.ValueOf("A1"), 0);
  EXPECT_EQ(type.NameOf(9), "B");
  EXPECT_EQ(type.NameOf(10), "C");
  EXPECT_THROW(type.ValueOf("c"), Common::Error);
  try {
    type.NameOf(14);
    FAIL();
  } catch (const Common::Error& error) {
    EXPECT_TRUE(error.Is(EnumError::kUnknownValue));
    EXPECT_STREQ(error.Record()->GetTextA("ErrorValue"), "14");
    EXPECT_STREQ(error.Record()->GetTextA("EnumTypeName"), "Letters");
  }
}

}  // namespace
}  // namespace Processor
