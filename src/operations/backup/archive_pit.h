// One point in time of an archive: the full backup, or one that was added to it later.
#pragma once

#include <bit>

#include "framework/object/browser.h"
#include "imaging/image/descriptions.h"
#include "operations/model/framework_names.h"
#include "runtime/utilities/uuid.h"

namespace DaProcessor {

enum class PitType : uint32_t { kFull = 0, kIncremental = 1, kDifferential = 2, kEdited = 3 };

class ArchivePit : public Iface<ArchivePit, 0xA365C864> {
 public:
  // In an image, the value of `archive_pit_cur`: these rise, but are not consecutive. In an archive
  // of files they count from 1.
  virtual int32_t GetNumber() = 0;
  virtual String GetDescription() = 0;
  // Seconds since 1970.
  virtual uint32_t GetTime() = 0;
  virtual Uuid GetId() = 0;
  virtual PitType GetType() = 0;
};

// The kinds of text, and the one flag, of a point's Processor::TextInterface.
enum PitColumn : int { kPitColumnTime = 0, kPitColumnDescription = 1 };
inline constexpr uint32_t kPitTextShortTime = 1;

// What that interface answers.
bool GetPitText(ArchivePit& pit, int column, String& text, uint32_t flags);
String PitTimeText(uint32_t seconds, uint32_t flags = 0);

PitType PitTypeOf(resizer::PointKind kind);
inline Uuid PitIdOf(const resizer::PointId& id) { return std::bit_cast<Uuid>(id); }

}  // namespace DaProcessor
