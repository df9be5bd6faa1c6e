// A file whose contents live in memory.

#pragma once

#include <memory>

#include "runtime/base/file.h"

// Writes stop here with a short count; a larger SetSize is a write error.
inline constexpr uint64_t kMemoryFileLimit = kGiB;

// The file starts with a copy of `contents` and stands at its beginning.
std::unique_ptr<rio_file> NewMemoryFile(ConstByteSpan contents = {});
