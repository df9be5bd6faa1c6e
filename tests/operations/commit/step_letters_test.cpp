// The letters by which the steps of a run name its partitions.
#include "operations/commit/pending_steps.h"
#include "operations/commit/step_objects.h"
#include "operations/engine_fixture.h"

namespace DaProcessor {
namespace {

using testing::HasSubstr;
using testing::Not;

// Two disks of a FAT partition each, C: and D:. With the first one's partition to be deleted, the
// second's is C: at the next start.
class StepLetters : public EngineFixture {
 protected:
  StepLetters() {
    machine_.AddDisk(6 * kCylinderBytes, {{Cylinders(0, 3, 0x06), VolumeType::kFat16}});
    machine_.AddDisk(6 * kCylinderBytes, {{Cylinders(0, 3, 0x06), VolumeType::kFat16}});
    OpenEngine();
    {
      const Recording recording;
      da_api_set(DaId::op_mark, 1);
      da_api_set(DaId::id, IdOf(0, 1));
      da_api_set(DaId::delete_, 0);
    }
    PlanLabel(IdOf(1, 1), u"NEW");
  }

  // The description of the last step, which labels the second disk's partition.
  static std::string LabelStep() {
    BuildDaApiBatch(false);
    const std::string text = PendingSteps().steps().back().description.ToUtf8();
    ClearPendingSteps();
    return text;
  }
};

// A run that names its partitions by their next letters does so while it lasts: the steps of the
// next run in the same program, as of the window, are named by the letters that they hold.
TEST_F(StepLetters, NextStartLettersLastAsLongAsTheirRun) {
  const std::string before = LabelStep();
  std::string during;
  {
    const NamingByNextStartLetters naming;
    during = LabelStep();
  }
  EXPECT_THAT(before, HasSubstr("\tD:<endl/>")) << before;
  EXPECT_THAT(during, HasSubstr("\tC:<endl/>")) << during;
  EXPECT_THAT(during, Not(HasSubstr("D:"))) << during;
  EXPECT_EQ(LabelStep(), before);
}

}  // namespace
}  // namespace DaProcessor
