// What the resource compilers share.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

#include "runtime/base/bytes.h"

// Writes the bytes untranslated, replacing earlier content, and closes before checking so that a
// failed final flush also throws.
inline void WriteOutput(const std::string& path, ConstByteSpan bytes) {
  std::ofstream file(path, std::ios::binary);
  file << BytesAsText(bytes);
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}
