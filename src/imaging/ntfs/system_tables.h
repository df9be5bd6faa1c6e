// The fixed contents of a new NTFS volume.
#pragma once

#include "files/ntfs_format/attribute_definitions.h"
#include "runtime/base/bytes.h"

namespace resizer::ntfs {

inline constexpr size_t kUpCaseBytes = 0x20000;

// The entries of $AttrDef for version 1.2.
using ::ntfs::MakeAttributeDefinitions;

// Security descriptors, owned by the administrators.
enum class Access {
  kSystemReadWrite,  // for the system and the administrators
  kSystemRead,       // likewise
  kEverybody,        // all rights, inherited
};
Bytes MakeSecurityDescriptor(Access access);

}  // namespace resizer::ntfs
