// The runner behind operations.h: it takes processors through their steps in one fixed order.
#pragma once

#include "imaging/volume/fs_processor.h"

namespace resizer {

// The steps of an operation, in the order in which they run.
enum class Step : uint32_t {
  // How the control structures are read.
  kQuick = ToNumber(ReadMode::kQuick),  // implies reading them
  kSkipSwapFiles = ToNumber(ReadMode::kSkipSwapFiles),
  kFromImage = ToNumber(ReadMode::kFromImage),

  kDetectSource = 0x100,
  kReadStructures = 0x200,
  kReadThroughSnapshot = 0x400,
  kStoredSource = 0x800,  // instead of kDetectSource: trust the source's information
  kMerge = 0x10000,
  kGetBitmap = 0x40000,
  kGetChangedMetadata = 0x80000,
  kSetLabel = 0x1000,
  kCalculateTarget = 0x2000,
  kFormat = 0x4000,
  kCopy = 0x8000,
  kCheckCopy = 0x200000,  // instead of kCopy: what the copy would refuse, writing nothing
  kUpdateBootRecord = 0x20000,
  kPrepareGrowth = 0x100000,
};
STELVARIN_FLAGS(Step);

// Only what the steps use need be given. The source and the target may be one record.
struct Operation {
  Step steps;
  FormatParameters parameters;
  const PartitionParameters* source = nullptr;
  const PartitionParameters* merge_source = nullptr;
  PartitionParameters* target = nullptr;
  bool* modified = nullptr;
  NumberArray* area_boundaries = nullptr;
  Bitmap* blocks = nullptr;  // the used ones, or the unchanged ones
  Bitmap* metadata_items = nullptr;
  DigestArray* digests = nullptr;
};

void RunResizerOperation(const Operation& operation);

// Returns the failure instead of throwing it, and rewrites a volume whose label needs that.
ErrorRef RunResizerOperationSafe(const Operation& operation);

}  // namespace resizer
