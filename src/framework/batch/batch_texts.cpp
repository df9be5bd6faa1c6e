#include "framework/batch/batch_texts.h"

#include "framework/text/format_message.h"
#include "texts/batch.h"

namespace Processor {

String StepHeader(uint32_t number, uint32_t count, const String& description) {
  constexpr int32_t kNoRestartNotice = 0;
  return format_message(texts::kStepHeader, number, count, kNoRestartNotice, description);
}

String StageHeader(uint32_t number, uint32_t count, const String& name) {
  const String ordinal = format_message(texts::kStageNumber, number, count);
  return format_message(texts::kStageHeader, ordinal, name, count);
}

}  // namespace Processor
