#include "gui/graphics/scan_code_decoder.h"

#include <algorithm>

#include "platform/console/keys.h"

using platform::Key;

namespace {

struct Folding {
  uint8_t code;
  uint8_t key_number;
};

// The Shift keys that a keyboard fakes around some of these are absent on purpose.
constexpr Folding kExtendedKeys[] = {
    {0x1C, 0x60}, {0x1D, 0x61}, {0x35, 0x62}, {0x37, 0x63}, {0x38, 0x64}, {0x3D, 0x71},
    {0x3E, 0x72}, {0x3F, 0x73}, {0x40, 0x74}, {0x41, 0x75}, {0x46, 0x65}, {0x47, 0x66},
    {0x48, 0x67}, {0x49, 0x68}, {0x4B, 0x69}, {0x4C, 0x7C}, {0x4D, 0x6A}, {0x4E, 0x76},
    {0x4F, 0x6B}, {0x50, 0x6C}, {0x51, 0x6D}, {0x52, 0x6E}, {0x53, 0x6F}, {0x5B, 0x7D},
    {0x5C, 0x7E}, {0x5D, 0x7F}, {0x6F, 0x70}};

// Keys without a prefix whose codes lie beyond that of F12.
constexpr Folding kHighKeys[] = {{0x59, 0x7C}, {0x5A, 0x7D}, {0x5B, 0x7E}, {0x5C, 0x7F},
                                 {0x6D, 0x7A}, {0x6F, 0x7B}, {0x73, 0x59}, {0x74, 0x78},
                                 {0x77, 0x5A}, {0x78, 0x5B}, {0x79, 0x5C}, {0x7A, 0x5D},
                                 {0x7B, 0x5E}, {0x7C, 0x5F}, {0x7D, 0x7C}, {0x7E, 0x79}};

constexpr uint8_t kNoKey = 0;
constexpr uint8_t kPauseKeyNumber = 0x77;

uint8_t fold(std::span<const Folding> table, uint8_t code) {
  const auto entry = std::ranges::find(table, code, &Folding::code);
  return entry == table.end() ? kNoKey : entry->key_number;
}

}  // namespace

std::optional<GrKeyTransition> GrScanCodeDecoder::decodeScanCode(uint8_t byte) {
  if (byte == platform::kExtendedPrefix || byte == platform::kPausePrefix) {
    state_ = byte == platform::kExtendedPrefix ? State::kExtended : State::kPauseStart;
    return std::nullopt;
  }
  const uint8_t key_number = keyNumberOf(byte & ~platform::kBreakBit);
  if (key_number == kNoKey) return std::nullopt;
  return GrKeyTransition{key_number, !(byte & platform::kBreakBit)};
}

uint8_t GrScanCodeDecoder::keyNumberOf(uint8_t code) {
  switch (std::exchange(state_, State::kPlain)) {
    case State::kPlain:
      return code <= MakeCodeOf(Key::kF12) ? code : fold(kHighKeys, code);
    case State::kExtended:
      return fold(kExtendedKeys, code);
    case State::kPauseStart:
      if (code == MakeCodeOf(Key::kLeftControl)) state_ = State::kPauseEnd;
      break;
    case State::kPauseEnd:
      if (code == MakeCodeOf(Key::kPause)) return kPauseKeyNumber;
      break;
  }
  return kNoKey;
}
