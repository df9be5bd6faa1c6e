/*
 * Compares two layouts of a disk and checks the text that tells a user what will change.
 * Partitions are built in MiB and held in sectors, and the text is searched for whole phrases up
 * to their line breaks, so that an extra remark within one would fail the test.
 */
#include "operations/partition/layout_changes.h"

#include <gmock/gmock.h>

namespace DaProcessor {
namespace {

constexpr uint32_t kMiB = 2048;  // sectors

PartitionState Partition(uint32_t id, uint32_t begin_mib, uint32_t size_mib) {
  return {id, {begin_mib * kMiB, size_mib * kMiB}, String::FromUtf8("P" + std::to_string(id))};
}

std::string Described(const DiskState& before, const DiskState& after) {
  return DescribeChanges(before, after, 512).ToUtf8();
}

TEST(LayoutChanges, TellEachPartitionThatChangesAndByHowMuch) {
  const DiskState before = {{Partition(1, 1, 100), Partition(2, 101, 100), Partition(3, 201, 50)}};
  // Partitions are matched by id, not by place: 3 and 4 have the same start and size, yet one is
  // told as deleted and the other as new. The 0 is the room left to no partition, which is then
  // not mentioned.
  const DiskState after = {{Partition(1, 1, 80), Partition(2, 81, 120), Partition(4, 201, 50)}, 0};
  const std::string text = Described(before, after);
  EXPECT_THAT(text, testing::HasSubstr("Изменения разделов:"));
  EXPECT_THAT(text, testing::HasSubstr("P1: уменьшится с 100 Мб до 80 Мб<endl/>"));
  EXPECT_THAT(text, testing::HasSubstr("P2: увеличится с 100 Мб до 120 Мб, переместится на 20 Мб к "
                                       "началу диска<endl/>"));
  EXPECT_THAT(text, testing::HasSubstr("P3: удаляется, 50 Мб<endl/>"));
  EXPECT_THAT(text, testing::HasSubstr("P4: новый раздел, 50 Мб<endl/>"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Неразмеченное")));

  // Sizes that read alike are told by their difference.
  const DiskState grown = {
      {Partition(1, 1, 100), {2, {202 * kMiB, 100 * kMiB + 1}, String(u"P2")}}};
  // Both sizes would read as 100 Мб, but one sector more is 512 bytes. The start goes from 101 to
  // 202 MiB, hence 101 Мб towards the end.
  EXPECT_THAT(Described({{Partition(1, 1, 100), Partition(2, 101, 100)}}, grown),
              testing::HasSubstr("P2: увеличится на 512 байт, переместится на 101 Мб к концу "
                                 "диска<endl/>"));
}

TEST(LayoutChanges, NameTheRoomThatNoPartitionTakesAndNothingWhereNothingChanges) {
  const DiskState before = {{Partition(1, 1, 100), Partition(2, 101, 50)}, 0};
  const DiskState after = {{Partition(1, 1, 100)}, 50 * kMiB};
  EXPECT_THAT(Described(before, after),
              testing::HasSubstr("P2: удаляется, 50 Мб<endl/>Неразмеченное пространство: 50 Мб"));
  // Equal layouts give no text at all, not even the heading.
  EXPECT_EQ(Described(before, before), "");
}

}  // namespace
}  // namespace DaProcessor
