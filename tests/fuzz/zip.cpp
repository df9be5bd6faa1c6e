// A hostile ZIP archive is listed and every member read.
#include "files/layer/zip_file.h"
#include "fuzz.h"
#include "runtime/base/memory_file.h"

FUZZ_TARGET(zip) {
  const auto file = NewMemoryFile(input);
  fuzz::Survive([&] {
    zip_file archive(*file);
    std::ignore = archive.GetBaseOffset();
    fuzz::ReadTree(archive);
  });
}
