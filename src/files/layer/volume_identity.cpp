#include "files/layer/volume_identity.h"

#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace {

// Longer than any file system's name.
constexpr uint32_t kLongestText = 1024;
constexpr uint32_t kLongestSerial = 64;

void WriteText(ByteWriter& writer, std::u16string_view text) {
  writer.Write(le32(text.size()));
  writer.WriteUtf16(text);
}

std::u16string ReadText(ByteReader& reader) {
  const uint32_t count = reader.Read<le32>();
  if (count > kLongestText) ThrowDamagedData();
  return reader.ReadUtf16(count);
}

}  // namespace

Bytes VolumeIdentityRecord(const VolumeIdentity& identity) {
  ByteWriter writer;
  WriteText(writer, identity.file_system);
  writer.Write(le32(identity.serial.size()));
  writer.WriteBytes(identity.serial);
  writer.Write(le64(identity.size));
  return writer.Take();
}

std::optional<VolumeIdentity> ReadVolumeIdentityRecord(ConstByteSpan record) {
  try {
    ByteReader reader(record);
    VolumeIdentity identity;
    identity.file_system = ReadText(reader);
    const uint32_t serial_size = reader.Read<le32>();
    if (serial_size > kLongestSerial) ThrowDamagedData();
    const ConstByteSpan serial = reader.ReadBytes(serial_size);
    identity.serial.assign(serial.begin(), serial.end());
    identity.size = reader.Read<le64>();
    if (identity.file_system.empty()) return std::nullopt;
    return identity;
  } catch (const Common::Error&) {
    return std::nullopt;
  }
}

std::optional<VolumeIdentity> VolumeIdentityOf(i_dir& folder, ErrorRef* failure) {
  VolumeIdentityRequest asked;
  folder.QueryExtension(asked);
  const bool answered = !folder.failed() && !asked.identity.file_system.empty();
  if (failure && folder.failed() && !folder.failed_with(FileError::kNotSupported)) {
    *failure = folder.last_error();
  }
  folder.ClearError();
  if (!answered) return std::nullopt;
  return std::move(asked.identity);
}

bool IsSameVolume(const VolumeIdentity& recorded, const VolumeIdentity& present) {
  if (recorded.file_system != present.file_system || recorded.size != present.size) return false;
  return recorded.serial.empty() || present.serial.empty() || recorded.serial == present.serial;
}
