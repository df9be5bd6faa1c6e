#include "imaging/archive/format.h"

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

}  // namespace Archive
