#include "runtime/xml/binary_form.h"

#include <map>
#include <optional>

#include "runtime/base/byte_writer.h"
#include "runtime/base/unit_text.h"
#include "runtime/xml/document.h"
#include "runtime/xml/text_form.h"

namespace {

using CvXMLParser::tag;

constexpr uint8_t kVersion = 1;
constexpr size_t kMostAttributes = UINT8_MAX;
// A few bytes repeat a name, so a long one could blow a small file up in memory.
constexpr size_t kLongestName = 1024;

constexpr int kVarintBits = 7;
constexpr uint8_t kVarintMore = 0x80;

// After a failure every read yields zeros, so the callers test ok() only where they loop.
class BinaryReader {
 public:
  explicit BinaryReader(i_file& file) : file_(file) {}

  bool ReadDocument(std::unique_ptr<tag>& root) {
    if (ReadByte() > kVersion) return false;
    ReadByte();
    root = std::make_unique<tag>(ReadName());
    ReadBody(*root, 1);
    return ok();
  }

 private:
  bool ok() const { return !damaged_ && file_.ok(); }

  void ReadBody(tag& element, int depth) {
    damaged_ |= depth > kDeepestXmlNesting;
    for (int attributes = ReadByte(); attributes > 0 && ok(); --attributes) {
      std::string name = ReadName();
      element.SetAttribute(std::move(name), ReadText());
    }
    const uint32_t pieces = ReadVarint();
    damaged_ |= pieces == 0;
    element.text() = ReadText();
    for (uint32_t piece = 1; piece < pieces && ok(); ++piece) {
      ReadBody(element.AppendChild(ReadName()), depth + 1);
      element.text(piece) = ReadText();
    }
  }

  std::string ReadName() {
    const auto [entry, is_new] = names_.try_emplace(ReadVarint());
    if (is_new) entry->second = ReadCountedBytes();
    // The text form could not hold any other name.
    damaged_ |= entry->second.size() > kLongestName || !IsXmlName(entry->second);
    return entry->second;
  }

  Processor::String ReadText() { return Utf8ToUtf16(ReadCountedBytes()).text; }

  // The length is not trusted: memory is taken only as the bytes arrive.
  std::string ReadCountedBytes() {
    std::string bytes;
    uint8_t chunk[4 * kKiB];
    for (size_t rest = ReadVarint(); rest > 0 && ok();) {
      const ByteSpan part(chunk, std::min(rest, sizeof chunk));
      if (stream_read_exact(file_, part)) bytes += BytesAsText(part);
      rest -= part.size();
    }
    return bytes;
  }

  uint32_t ReadVarint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 32; shift += kVarintBits) {
      const uint8_t byte = ReadByte();
      value |= uint64_t{byte} % kVarintMore << shift;
      if (!(byte & kVarintMore) && value <= UINT32_MAX) return value;
    }
    damaged_ = true;
    return 0;
  }

  uint8_t ReadByte() {
    uint8_t byte = 0;
    return ok() && stream_read_exact(file_, WritableBytesOf(byte)) ? byte : 0;
  }

  i_file& file_;
  bool damaged_ = false;
  std::map<uint32_t, std::string> names_;
};

class BinaryWriter {
 public:
  // Nothing for a tree that the form cannot hold.
  std::optional<Bytes> WriteDocument(const tag& root) {
    out_.WriteBytes(TextBytes(kBxmlMagic));
    out_.Write(kVersion);
    out_.Write(kVersion);
    WriteElement(root, 1);
    return fits_ ? std::optional(out_.Take()) : std::nullopt;
  }

 private:
  void WriteElement(const tag& element, int depth) {
    fits_ &= depth <= kDeepestXmlNesting && element.attributes().size() <= kMostAttributes;
    if (!fits_) return;
    WriteName(element.name());
    out_.Write(static_cast<uint8_t>(element.attributes().size()));
    for (const auto& [name, value] : element.attributes()) {
      WriteName(name);
      WriteText(value);
    }
    WriteVarint(element.child_count() + 1);
    WriteText(element.text());
    for (size_t i = 0; i < element.child_count(); ++i) {
      WriteElement(element.child(i), depth + 1);
      WriteText(element.text(i + 1));
    }
  }

  void WriteName(const std::string& name) {
    fits_ &= name.size() <= kLongestName && IsXmlName(name);
    const auto [entry, is_new] = ids_.try_emplace(name, ids_.size());
    WriteVarint(entry->second);
    if (is_new) WriteCountedBytes(name);
  }

  void WriteText(const Processor::String& text) { WriteCountedBytes(Utf16ToUtf8(text.View())); }

  void WriteCountedBytes(std::string_view bytes) {
    WriteVarint(bytes.size());
    out_.WriteBytes(TextBytes(bytes));
  }

  void WriteVarint(uint32_t value) {
    for (; value >= kVarintMore; value >>= kVarintBits) {
      out_.Write(static_cast<uint8_t>(value | kVarintMore));
    }
    out_.Write(static_cast<uint8_t>(value));
  }

  ByteWriter out_;
  bool fits_ = true;
  std::map<std::string, uint32_t> ids_;
};

}  // namespace

bool read_bxml_document(std::unique_ptr<tag>& root, i_file& file) {
  return BinaryReader(file).ReadDocument(root);
}

bool write_bxml_document(const tag& root, o_file& file) {
  if (const auto bytes = BinaryWriter().WriteDocument(root)) {
    return stream_write_exact(file, *bytes);
  }
  if (file.ok()) file.SetError(FileError::kNotSupported);
  return false;
}
