// Hostile volume files of an archive, on a medium in memory.
#pragma once

#include "fuzz.h"
#include "support/memory_directory.h"

namespace fuzz {

inline constexpr std::u16string_view kArchiveName = u"a.vaz";

// The first byte tells how many volumes the rest is cut into (its value modulo 8, plus 1). One
// gives the plain name; more give the numbered ones, and a 32-bit little-endian size of all but the
// last.
support::Medium VolumesOf(Input input);

}  // namespace fuzz
