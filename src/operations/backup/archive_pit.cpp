/*
 * Turns a point of an archive into what a list shows of it: its date and time or its description
 * as text, and its type from the kind of point.
 */
#include "operations/backup/archive_pit.h"

#include "framework/text/date_format.h"

namespace DaProcessor {

bool GetPitText(ArchivePit& pit, int column, String& text, uint32_t flags) {
  if (column == kPitColumnTime) {
    text = PitTimeText(pit.GetTime(), flags);
  } else if (column == kPitColumnDescription) {
    text = pit.GetDescription();
  } else {
    return false;
  }
  // A known column with empty text also gives false, but has replaced `text` by then; an unknown
  // column leaves it untouched.
  return !text.isEmpty();
}

String PitTimeText(uint32_t seconds, uint32_t flags) {
  using Processor::DateStyle;
  const DateStyle style = flags & kPitTextShortTime ? DateStyle::kShort : DateStyle::kMedium;
  return Processor::DateFormat(Processor::DateKind::kDateTime, style).FormatSeconds(seconds);
}

PitType PitTypeOf(resizer::PointKind kind) {
  switch (kind) {
    case resizer::PointKind::kDifferential:
      return PitType::kDifferential;
    case resizer::PointKind::kIncremental:
      return PitType::kIncremental;
    case resizer::PointKind::kDerived:
      return PitType::kEdited;
    // Any kind not named above counts as a full backup.
    default:
      return PitType::kFull;
  }
}

}  // namespace DaProcessor
