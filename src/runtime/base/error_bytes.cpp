/*
 * Turns an error and its causes into one run of bytes and back. Writing walks the chain from the
 * outermost error to its last cause; an empty name closes each parameter list, and the chain ends
 * where the bytes do. Reading collects records until one cannot be read, then links them from the
 * last cause outwards. Both directions share the header layout and the value tags, so they must
 * change together.
 */
#include "runtime/base/error_bytes.h"

#include <ranges>

#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/unit_text.h"

namespace {

constexpr uint8_t kVersion = 1;
// A chain is released link by link on the stack, so outside bytes must not make it endless.
constexpr size_t kMostRecords = 1024;

enum ValueTag : uint8_t { kNumberTag = 'N', kNarrowTag = 'A', kWideTag = 'W' };

struct RecordHeader {
  le32 code;
  le64 location;
};
static_assert(sizeof(RecordHeader) == 12);

void WriteParameter(ByteWriter& out, const ErrorParameter& parameter) {
  out.WriteTerminatedText(parameter.name);
  if (const auto* narrow = std::get_if<std::string>(&parameter.value)) {
    out.Write(kNarrowTag);
    // c_str() cuts the text at an embedded zero, which the reader would take for the end, reading
    // what follows as the next parameter.
    out.WriteTerminatedText(narrow->c_str());
  } else if (const auto* wide = std::get_if<std::u16string>(&parameter.value)) {
    out.Write(kWideTag);
    out.WriteTerminatedText(Utf16ToUtf8(*wide));
  } else {
    out.Write(kNumberTag);
    out.Write<sle64>(std::get<int64_t>(parameter.value));
  }
}

std::u16string ReadWideText(ByteReader& in) {
  DecodedText decoded = Utf8ToUtf16(in.ReadTerminatedText());
  if (!decoded.valid) ThrowDamagedData();
  return std::move(decoded.text);
}

decltype(ErrorParameter::value) ReadValue(ByteReader& in) {
  switch (in.Read<uint8_t>()) {
    case kNumberTag:
      return in.Read<sle64>().value();
    case kNarrowTag:
      return std::string(in.ReadTerminatedText());
    case kWideTag:
      return ReadWideText(in);
    default:
      // A value's length follows from its tag, so an unknown one cannot be skipped: the whole
      // record is given up, with the parameters already read.
      ThrowDamagedData();
  }
}

// Null at the end of the chain and at damage.
ErrorRef ReadRecord(ByteReader& in) {
  try {
    const auto header = in.Read<RecordHeader>();
    const std::u16string text = ReadWideText(in);
    std::vector<ErrorParameter> parameters;
    for (std::string_view name; !(name = in.ReadTerminatedText()).empty();) {
      parameters.push_back({std::string(name), ReadValue(in)});
    }
    return make_error_wtext({header.code.value(), ErrorLocation(header.location.value())}, text,
                            std::move(parameters));
  } catch (const Common::Error&) {
    return {};
  }
}

}  // namespace

Bytes serialize_error_chain(const ErrorRef& error) {
  ByteWriter out;
  out.Write(kVersion);
  for (const ErrorRecord* record = error.Record(); record; record = record->cause.get()) {
    out.Write(RecordHeader{record->code, record->location});
    out.WriteTerminatedText(Utf16ToUtf8(record->text.View()));
    for (const ErrorParameter& parameter : record->parameters) {
      // An empty name would read back as the end of the list, and its value as the next record.
      if (!parameter.name.empty()) WriteParameter(out, parameter);
    }
    out.WriteZeros(1);
  }
  return out.Take();
}

ErrorRef deserialize_error_chain(ConstByteSpan bytes) {
  if (bytes.empty() || bytes.front() != kVersion) return {};
  ByteReader in(bytes.subspan(1));
  std::vector<ErrorRef> records;
  while (records.size() < kMostRecords) {
    ErrorRef record = ReadRecord(in);
    if (!record) break;
    records.push_back(std::move(record));
  }
  ErrorRef chain;
  // Each record is given a cause that is already complete: for A, B, C the steps are C, then B
  // over C, then A over B, so the last result is the outermost error.
  for (const ErrorRef& record : records | std::views::reverse) chain = record.CausedBy(chain);
  return chain;
}
