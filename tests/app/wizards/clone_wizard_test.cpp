#include "app/wizards/clone_wizard.h"

#include <gmock/gmock.h>

#include "gui/wizard/wizard_button.h"
#include "mover_fixture.h"
#include "support/disk_images.h"

namespace {

using platform::Key;
using support::PartitionEntry;
using support::VolumeType;
using wizards_test::MoverFixture;

constexpr uint64_t kSourceSize = 300 * kMiB;
constexpr support::PartitionEntry kFat32{2048, 204800, 0x0C, true};
constexpr support::PartitionEntry kNtfs{206848, 204800, 0x07};
constexpr support::PartitionEntry kExt3{411648, 163840, 0x83};

support::FileTree Files(uint64_t seed) {
  return {{"readme.txt", Bytes(300, 0x41)},
          {"data/random.bin", support::RandomContent(200 * 1024, seed)}};
}

class CloneWizardTest : public testing::Test, public MoverFixture {
 protected:
  void AddSource() {
    machine.AddDisk(kSourceSize, {{kFat32, VolumeType::kFat32, Files(1)},
                                  {kNtfs, VolumeType::kNtfs, Files(2)},
                                  {kExt3, VolumeType::kExt3, Files(3)}});
  }
  void Start() {
    ui = std::make_unique<support::TestUi>(wizards_test::MoverOptions());
    app().create();
    MoverFixture::Start(std::make_unique<CvCloneWizard>(ui->shell()));
  }
  CvCloneWizard& clone() { return static_cast<CvCloneWizard&>(*wizard); }
  // The partitions of a clone hold their source's files, and pass their checkers.
  void ExpectCloneOfSource(const support::Path& image) {
    const auto table = support::ReadPartitionTable(image);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", image.string()}));
    const VolumeType types[] = {VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3};
    for (size_t index = 0; index < 3; ++index) {
      EXPECT_TRUE(support::PartitionHolds(image, table[index], types[index], Files(index + 1)))
          << index;
    }
    EXPECT_TRUE(table[0].active);
  }
};

class CloneOntoSize : public CloneWizardTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(CloneOntoSize, AutomaticModeCopiesEveryPartitionWithItsFiles) {
  AddSource();
  machine.AddBlankDisk(GetParam());
  const std::string source = DiskHash(0);
  Start();
  Screenshot("clone_welcome");
  Next();
  ASSERT_EQ(wizard->getCurrent(), 4);
  Screenshot("clone_mode");
  // Two disks, one of them empty: straight to the structure.
  Next();
  ASSERT_EQ(wizard->getCurrent(), 9);
  Screenshot("clone_structure_" + std::to_string(GetParam() / kMiB));
  Next();
  ASSERT_EQ(wizard->getCurrent(), 10);
  Screenshot("clone_summary");
  // The ext3 partition changes its size: the user is warned first.
  std::string warning;
  std::string closing;
  AnswerBox(&warning);
  AnswerBox(&closing);
  Next();
  EXPECT_THAT(warning, testing::HasSubstr("раздела Linux"));
  EXPECT_THAT(closing, testing::HasSubstr("Клонирование диска завершено"));
  ExpectCloneOfSource(machine.Image(1));
  EXPECT_EQ(DiskHash(0), source);
  EXPECT_EQ(powered_off, 0);
}

INSTANTIATE_TEST_SUITE_P(EqualLargerSmaller, CloneOntoSize,
                         testing::Values(kSourceSize, 400 * kMiB, 200 * kMiB));

}  // namespace
