// An error chain as flat bytes, for places where only bytes travel:
//
//   0x01 | record | its cause | ...
//   record:     le32 code | le64 location | text, 0 | parameter ... | 0
//   parameter:  name, 0 | 'N' le64  or  'A' 8-bit text, 0  or  'W' text, 0
//
// UTF-16 texts are stored as Utf16ToUtf8 writes them.
#pragma once

#include "runtime/base/bytes.h"
#include "runtime/base/error.h"

Bytes serialize_error_chain(const ErrorRef& error);

// Damage ends the chain: the records before it are kept.
ErrorRef deserialize_error_chain(ConstByteSpan bytes);
