// What the runs say of a folder's damaged index of names.
#pragma once

#include "files/ext2_format/folder_index.h"
#include "framework/text/format_message.h"

namespace parter_ext2 {

// "версия хеша 7 неизвестна": the folder's blocks counted from 1, as people count them.
Processor::String IndexDamageReason(const ext2_format::IndexDamage& damage);

}  // namespace parter_ext2
