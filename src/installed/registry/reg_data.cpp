#include "installed/registry/reg_data.h"

#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace {

template <StoredRecord Number>
RegData NumberData(RegType type, Number number) {
  const ConstByteSpan bytes = BytesOf(number);
  return {type, {bytes.begin(), bytes.end()}};
}

}  // namespace

RegData RegData::Dword(uint32_t number) { return NumberData<le32>(RegType::kDword, number); }

RegData RegData::Qword(uint64_t number) { return NumberData<le64>(RegType::kQword, number); }

RegData RegData::Units(RegType type, std::u16string_view units) {
  ByteWriter writer;
  writer.WriteUtf16(units);
  return {type, writer.Take()};
}

RegData RegData::Text(RegType type, std::u16string_view text) {
  return Units(type, std::u16string(text) + u'\0');
}

uint64_t RegData::AsNumber() const {
  le64 number = 0;
  std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof number),
              WritableBytesOf(number).begin());
  return number;
}

std::u16string RegData::AsUnits() const {
  return ByteReader(bytes).ReadUtf16(bytes.size() / sizeof(le16));
}

std::u16string RegData::AsText() const {
  const std::u16string units = AsUnits();
  return units.substr(0, units.find(u'\0'));
}
