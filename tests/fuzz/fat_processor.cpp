// The FAT processor reads a hostile volume and resizes it.
#include "processor.h"

using resizer::FsType;
using resizer::TypeBit;

FUZZ_TARGET(fat_processor) {
  fuzz::ProcessVolume(input, TypeBit(FsType::kFat16) | TypeBit(FsType::kFat32));
}
