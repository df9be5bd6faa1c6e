// The EXT2 processor reads a hostile volume and resizes it.
#include "processor.h"

using resizer::FsType;
using resizer::TypeBit;

FUZZ_TARGET(ext2_processor) {
  fuzz::ProcessVolume(input, TypeBit(FsType::kExt2) | TypeBit(FsType::kExt3));
}
