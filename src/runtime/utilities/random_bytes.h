// Bytes for identifiers, signatures and salts: different in every run, unless a test seeds them.
#pragma once

#include "platform/random.h"
#include "runtime/base/bytes.h"

inline void RandomBytes(ByteSpan bytes) { platform::FillRandom(bytes); }
