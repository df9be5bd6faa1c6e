#include <gmock/gmock.h>

#include "framework/text/markup_literal.h"
#include "operations/commit/step_objects.h"
#include "runtime/base/bytes.h"

namespace DaProcessor {
namespace {

using resizer::FsType;
using testing::HasSubstr;
using testing::Not;

StepObject Fat(uint32_t first_cylinder, uint32_t last_cylinder, FsType fs = FsType::kFat16) {
  return {.disk = 1,
          .disk_text = "1",
          .type = 0x06,
          .primary = true,
          .size_bytes = (last_cylinder - first_cylinder + 1) * kMiB,
          .cylinder_bytes = kMiB,
          .first_cylinder = first_cylinder,
          .last_cylinder = last_cylinder,
          .fs = fs};
}

template <class Value>
StepObject With(StepObject object, Value StepObject::*field, std::type_identity_t<Value> value) {
  object.*field = value;
  return object;
}

TEST(StepTexts, TitlesTellWhatHappensToThePartition) {
  const StepObject old = Fat(0, 9);
  const StepObject archived = With(old, &StepObject::in_archive, true);
  const StepObject raw = Fat(5, 14, FsType::kNone);
  const std::pair<StepObjects, const char16_t*> cases[] = {
      {{DaId::context, 0, old, Fat(0, 19)}, u"Изменение размера раздела"},
      {{DaId::context, 0, old, Fat(5, 9)}, u"Изменение размера раздела"},
      {{DaId::context, 0, old, Fat(5, 14)}, u"Перемещение раздела"},
      {{DaId::context, 0, old, Fat(5, 19)}, u"Перемещение раздела с изменением размера"},
      {{DaId::context, 0, old, raw}, u"Посекторное перемещение раздела"},
      {{DaId::context, 0, old, Fat(0, 9, FsType::kFat32)}, u"Преобразование раздела"},
      {{DaId::context, 0, old, With(Fat(1, 9), &StepObject::primary, false)},
       u"Преобразование раздела"},
      {{DaId::context, 0, old, With(old, &StepObject::block_bytes, 4096)},
       u"Изменение размера кластера"},
      {{DaId::context, 0, old, Fat(0, 19), Fat(10, 19)}, u"Объединение разделов"},
      {{DaId::context, 0, old, Fat(0, 19), Fat(12, 19)},
       u"Объединение и изменение размера разделов"},
      {{DaId::copy, 0, archived, old}, u"Восстановление раздела"},
      {{DaId::copy, 0, archived, raw}, u"Посекторное восстановление раздела"},
      {{DaId::copy, 0, old, With(raw, &StepObject::is_volume, true)},
       u"Посекторное копирование раздела на том"},
      {{DaId::clear_disk, 3, old, old}, u"Уничтожение данных на диске"},
      {{DaId::sync_disks, 0, old, old}, u""},
  };
  for (const auto& [step, title] : cases) EXPECT_EQ(StepTitle(step), String(title));
}

TEST(StepTexts, RowsShowWhatChanges) {
  const std::string merge =
      StepDetails({DaId::context, 0, Fat(0, 9), Fat(0, 14), Fat(10, 14)}).ToUtf8();
  EXPECT_THAT(merge, HasSubstr("Размер:\t10 Мб + 5 Мб -> 15 Мб<endl/>"));
  EXPECT_THAT(merge, HasSubstr("Файловая система:\tFAT16<endl/>"));
  // A volume without a label: the row stands, with no value.
  EXPECT_THAT(merge, HasSubstr("Метка тома:\t<endl/>"));
  const std::string named =
      StepDetails(
          {DaId::context, 0, With(Fat(0, 9), &StepObject::label, String(u"DATA")), Fat(0, 14)})
          .ToUtf8();
  EXPECT_THAT(named, HasSubstr("Метка тома:\t\"DATA\" -> <endl/>"));

  StepObject archived = With(Fat(0, 9), &StepObject::in_archive, true);
  archived.disk_text = "7";
  const std::string restore =
      StepDetails({DaId::copy, 0, archived, Fat(5, 14, FsType::kNone)}).ToUtf8();
  EXPECT_THAT(restore, HasSubstr("Жесткий диск:\t1<endl/>"));
  EXPECT_THAT(restore, Not(HasSubstr("->")));
}

TEST(StepTexts, TextsFromTheDiskStayLiteralInTheMarkup) {
  const String hostile(u"<img src=\"x.png\"/><link>a</link>");
  StepObject before = Fat(0, 9);
  before.label = hostile;
  before.disk_text = hostile;
  StepObject after = before;
  after.label = String(u"NEW");
  const String details = StepDetails({DaId::context, 0, before, after});
  EXPECT_THAT(details.ToUtf8(), HasSubstr(Processor::MarkupLiteral(hostile).ToUtf8()));

  before.uses_device_names = after.uses_device_names = true;
  before.linux_name = after.linux_name = hostile;
  EXPECT_THAT(StepDetails({DaId::context, 0, before, after}).ToUtf8(),
              HasSubstr(Processor::MarkupLiteral(hostile).ToUtf8()));
}

}  // namespace
}  // namespace DaProcessor
