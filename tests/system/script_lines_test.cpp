// What a run says: a line of what it did when it succeeds, a note in place of an error for a sound
// volume that is saved sector by sector, and the letters there are when a path names none of them.
#include "sample_machine.h"

namespace support {
namespace {

using ScriptLines = SampleMachine;
using testing::HasSubstr;
using testing::Not;

// The archives' disk holds C:, the other disk D:.
TEST_F(ScriptLines, APathWithoutAVolumeNamesTheLettersThereAre) {
  const Path other = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
  struct Case {
    std::string path;
    std::string said;
  };
  const Case kCases[] = {
      {"E:\\my.svb",
       "Файл или папка 'E:\\my.svb' не обнаружены: ни у одного подключённого раздела нет буквы E:. "
       "Буквы подключённых разделов: C:, D:."},
      {"e:/dir/my.svb",
       "Файл или папка 'e:/dir/my.svb' не обнаружены: ни у одного подключённого раздела нет буквы "
       "E:. Буквы подключённых разделов: C:, D:."},
      {"/my.svb",
       "Не удалось открыть архив /my.svb: архив задаётся буквой раздела и путём на нём, например "
       "C:\\my.svb. Буквы подключённых разделов: C:, D:."},
  };
  for (const auto& [path, said] : kCases) {
    const std::string archive = "<archive><file>" + path + "</file></archive>";
    EXPECT_TRUE(
        FailedWith(RunScript("<check>" + archive + "</check>", {"--disk-ro", other}), said));
    EXPECT_TRUE(FailedWith(
        RunScript("<backup>" + archive + "<source disk='2'/></backup>", {"--disk-ro", other}),
        said));
    EXPECT_TRUE(FailedWith(Launch({"--disk-ro", other, "list", path}), said));
    EXPECT_TRUE(FailedWith(
        Launch({"--disk", other, "plan-restore", path, "--from", "1", "--to", "2"}), said));
  }
  // A folder that is missing on a volume that is there is said as before.
  const CommandResult missing = RunScript(
      "<check><archive><file>D:\\no\\my.svb</file></archive></check>", {"--disk-ro", other});
  EXPECT_TRUE(FailedWith(missing, "Файл или папка 'D:\\no\\my.svb' не обнаружены.\n"));
}

}  // namespace
}  // namespace support
