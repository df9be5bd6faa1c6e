// The ReiserFS processor reads a hostile volume and resizes it.
#include "processor.h"

using resizer::FsType;
using resizer::TypeBit;

FUZZ_TARGET(reiserfs_processor) { fuzz::ProcessVolume(input, TypeBit(FsType::kReiser)); }
