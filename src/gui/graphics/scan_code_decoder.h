// Folds the byte sequences of scan-code set 1 into key numbers.
#pragma once

#include <optional>

#include "gui/graphics/smart_keyboard.h"

class GrScanCodeDecoder {
 public:
  // Nothing for a prefix, or for a code that names no key.
  std::optional<GrKeyTransition> decodeScanCode(uint8_t byte);

 private:
  enum class State { kPlain, kExtended, kPauseStart, kPauseEnd };

  uint8_t keyNumberOf(uint8_t code);

  State state_ = State::kPlain;
};
