#include "imaging/volume/boot_stub.h"

#include "imaging/volume/boot_record.h"
#include "runtime/base/byte_reader.h"

// From boot_stub.s.
extern "C" {
extern const uint8_t boot_stub_code[];
extern const uint32_t boot_stub_size;
extern const uint32_t boot_stub_message_field;
}

namespace resizer {
namespace {

constexpr uint16_t kLoadAddress = 0x7C00;
constexpr uint8_t kNoOperation = 0x90;

void WriteJump(ByteSpan sector, size_t target) {
  if (const size_t distance = target - 2; distance <= INT8_MAX) {
    sector[0] = kShortJump;
    sector[1] = distance;
    sector[2] = kNoOperation;
  } else {
    sector[0] = kNearJump;
    StoreRecord<le16>(sector, 1, target - 3);
  }
}

}  // namespace

void InstallBootStub(ByteSpan sector, size_t code_offset, size_t message_offset,
                     std::string_view message) {
  WriteJump(sector, code_offset);
  std::copy_n(boot_stub_code, boot_stub_size, sector.subspan(code_offset, boot_stub_size).begin());
  StoreRecord<le16>(sector, code_offset + boot_stub_message_field, kLoadAddress + message_offset);
  const ByteSpan text = sector.subspan(message_offset, message.size() + 1);
  std::ranges::copy(message, text.begin());
  text.back() = 0;
  StoreRecord<le16>(sector, kBootSignatureOffset, kBootSignature);
}

}  // namespace resizer
