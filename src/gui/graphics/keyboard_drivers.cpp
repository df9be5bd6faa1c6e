#include "gui/graphics/keyboard_drivers.h"

#include <memory>

#include "gui/graphics/dos_keyboard.h"
#include "gui/graphics/event_queue.h"
#include "gui/graphics/ring.h"
#include "gui/graphics/scan_code_decoder.h"
#include "gui/graphics/smart_keyboard.h"
#include "platform/console/console.h"
#include "runtime/scheduler/scheduler.h"

namespace {

class GrDosSmartKeyboard final : public GrSmartKeyboard {
 public:
  explicit GrDosSmartKeyboard(platform::Keyboard& device) : device_(device) {
    device_.SetHandler([this] { irqHandler(); });
    device_.SetCharacterHandler([this](char32_t character) { characterHandler(character); });
  }
  GrDosSmartKeyboard(const GrDosSmartKeyboard&) = delete;
  GrDosSmartKeyboard& operator=(const GrDosSmartKeyboard&) = delete;
  ~GrDosSmartKeyboard() override {
    device_.SetCharacterHandler(nullptr);
    device_.SetHandler(nullptr);
  }

  bool keyPending() const override {
    InterruptPoint();
    return !scan_ring_.empty();
  }

  GrInputEvent readKey() override {
    while (!scan_ring_.empty()) {
      const uint32_t entry = scan_ring_.front();
      scan_ring_.pop();
      if (entry & (kCharacterPress | kCharacterRelease)) {
        return processCharacter(entry & kCharacterBits, (entry & kCharacterPress) != 0);
      }
      const auto key = decoder_.decodeScanCode(uint8_t(entry));
      if (key) return processScanCode(*key);
    }
    return {};
  }

 private:
  static constexpr int kStatusPolls = 65536;
  // The ring holds scan-code bytes and, in their turn among them, characters typed without a key,
  // each as a press and a release.
  static constexpr uint32_t kCharacterPress = 0x80000000;
  static constexpr uint32_t kCharacterRelease = 0x40000000;
  static constexpr uint32_t kCharacterBits = 0x1FFFFF;

  void irqHandler() {
    if (scan_ring_.push(device_.ReadData())) grSignalInput();
  }

  void characterHandler(char32_t character) {
    // Without room for the release, the press would be a key that stays down.
    if (character == 0 || character > 0x10FFFF || scan_ring_.room() < 2) return;
    scan_ring_.push(kCharacterPress | character);
    scan_ring_.push(kCharacterRelease | character);
    grSignalInput();
  }

  uint8_t readLockState() const override {
    return device_.bios().ShiftFlags() / platform::BiosKeyboard::kScrollLock &
           (GrLock::kScroll | GrLock::kNum | GrLock::kCaps);
  }

  // The two acknowledgements come back through the ring, as releases of a key that no layout maps.
  void setLeds(uint8_t locks) override {
    for (const uint8_t byte : {platform::Keyboard::kSetLeds, locks}) {
      if (!waitInputEmpty()) return;
      device_.WriteData(byte);
    }
  }

  bool waitInputEmpty() const {
    for (int i = 0; i < kStatusPolls; ++i) {
      if (!(device_.Status() & platform::Keyboard::kInputBufferFull)) return true;
    }
    return false;
  }

  platform::Keyboard& device_;
  GrRing<uint32_t, 256> scan_ring_;
  GrScanCodeDecoder decoder_;
};

// Not destroyed at exit, when the console that it would unhook from may be gone.
GrKeyboard* global_keyboard = nullptr;

}  // namespace

void grCreateKeyboard() {
  platform::Keyboard& device = platform::Console::Attached()->keyboard();
  auto smart = std::make_unique<GrDosSmartKeyboard>(device);
  if (smart->start()) {
    global_keyboard = smart.release();
  } else {
    global_keyboard = std::make_unique<GrDosKeyboard>(device.bios()).release();
  }
}

void grDestroyKeyboard() { delete std::exchange(global_keyboard, nullptr); }

GrKeyboard* grGetKeyboard() { return global_keyboard; }

bool grKeyPending() { return global_keyboard && global_keyboard->keyPending(); }
