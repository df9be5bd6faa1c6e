/*
 * Checks that a DaValue made from a number yields no device or text, and that command names and
 * ids translate both ways, with an empty name or DaId::unknown where nothing matches.
 */
#include <gtest/gtest.h>

#include "engine/core/da_api.h"

namespace {

TEST(DaValue, ANumberNeverBecomesAnObject) {
  const DaValue number = 0x1000;
  EXPECT_EQ(number.Device(), nullptr);
  EXPECT_EQ(number.Text(), u"");
  const DaValue text = u"text";
  EXPECT_TRUE(text);
  EXPECT_FALSE(text == 1);
  EXPECT_TRUE(text == DaValue(std::u16string(u"text")));
  EXPECT_TRUE(DaValue(kDaNoPoint) == -1);
}

TEST(DaId, NamesGoBothWays) {
  EXPECT_EQ(da_api_name_of(DaId::delete_), "delete");
  EXPECT_EQ(da_api_id_of("copy_disk"), DaId{44});
  EXPECT_EQ(da_api_name_of(DaId{1}), "");
  EXPECT_EQ(da_api_id_of("no such name"), DaId::unknown);
}

}  // namespace
