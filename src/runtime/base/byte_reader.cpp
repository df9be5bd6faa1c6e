/*
 * Holds the reader's text functions and its failure path; both texts are checked before the
 * position moves.
 */
#include "runtime/base/byte_reader.h"

#include <cstdlib>

#include "runtime/base/file_error.h"

void ThrowDamagedData() { throw Common::Error(FileError::kDamaged); }

std::u16string ByteReader::ReadUtf16(uint64_t units) {
  // Dividing avoids an overflow of units * 2, and a false count fails before memory is allocated
  // for it.
  if (units > remaining() / sizeof(le16)) Overrun();
  std::u16string text(units, u'\0');
  for (char16_t& unit : text) unit = Read<le16>();
  return text;
}

std::string_view ByteReader::ReadTerminatedText() {
  const std::string_view rest = BytesAsText(bytes_.subspan(position_));
  const size_t length = rest.find('\0');
  if (length == rest.npos) Overrun();
  position_ += length + 1;
  return rest.substr(0, length);
}

void ByteReader::Overrun() const {
  on_overrun_();
  std::abort();
}
