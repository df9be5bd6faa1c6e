/*
 * Writes and reads texts as a 32-bit count followed by their units, with UTF-16 units stored low
 * byte first whatever the machine's byte order.
 */
#include "imaging/archive/format.h"

namespace Archive {

void WriteText8(ByteWriter& writer, std::string_view text) {
  writer.Write<le32>(static_cast<uint32_t>(text.size()));
  writer.WriteBytes(TextBytes(text));
}

void WriteText16(ByteWriter& writer, std::u16string_view text) {
  writer.Write<le32>(static_cast<uint32_t>(text.size()));
  // The bytes grow once for the whole text, not once for each of its units.
  const size_t start = writer.size();
  writer.WriteZeros(text.size() * sizeof(le16));
  // Taken only after WriteZeros, since growing the buffer may move its bytes. The unit 0x20AC is
  // stored as AC 20.
  uint8_t* out = writer.bytes().data() + start;
  for (const char16_t unit : text) {
    *out++ = static_cast<uint8_t>(unit);
    *out++ = static_cast<uint8_t>(unit >> 8);
  }
}

std::string ReadText8(ByteReader& reader) {
  const uint32_t count = reader.Read<le32>();
  return std::string(BytesAsText(reader.ReadBytes(count)));
}

std::u16string ReadText16(ByteReader& reader) {
  const uint32_t count = reader.Read<le32>();
  return reader.ReadUtf16(count);
}

}  // namespace Archive
