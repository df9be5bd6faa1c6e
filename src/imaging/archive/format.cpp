#include "imaging/archive/format.h"

#include <zlib.h>

namespace Archive {

void WriteText8(ByteWriter& writer, std::string_view text) {
  writer.Write<le32>(static_cast<uint32_t>(text.size()));
  writer.WriteBytes(TextBytes(text));
}

void WriteText16(ByteWriter& writer, std::u16string_view text) {
  writer.Write<le32>(static_cast<uint32_t>(text.size()));
  writer.WriteUtf16(text);
}

std::string ReadText8(ByteReader& reader) {
  const uint32_t count = reader.Read<le32>();
  return std::string(BytesAsText(reader.ReadBytes(count)));
}

std::u16string ReadText16(ByteReader& reader) {
  const uint32_t count = reader.Read<le32>();
  return reader.ReadUtf16(count);
}

uint32_t Crc32(ConstByteSpan bytes, uint32_t crc) {
  // zlib takes a null pointer as the request for a start value.
  return bytes.empty() ? crc : static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t second_length) {
  return static_cast<uint32_t>(
      crc32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace Archive
