// Encrypted files. Their data is enciphered under a key that the "$EFS" attribute holds, itself
// enciphered for each user who may read the file. We have no user's key.

#pragma once

#include "files/ntfs/base_file_record.h"

namespace ntfs {

bool IsEncryptedFile(const BaseFileRecord& record);
// Whether the entry is the first of what makes a file encrypted.
bool IsEfsEntry(const AttributeEntry& entry);
// kDamaged when there is none.
Bytes ReadEfsValue(BaseFileRecord& record);
// kAccessDenied, or kDamaged when no one could get the key.
[[noreturn]] void RefuseDeciphering(BaseFileRecord& record);

}  // namespace ntfs
