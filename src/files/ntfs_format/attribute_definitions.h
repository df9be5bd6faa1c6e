// The entries of $AttrDef that a new volume of version 1.2 holds: what a volume whose own table is
// lost is read by.

#pragma once

#include "runtime/base/bytes.h"

namespace ntfs {

Bytes MakeAttributeDefinitions();

}  // namespace ntfs
