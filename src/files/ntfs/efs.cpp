/*
 * Looks for the $EFS attribute in a file's record, reads its value, and answers a request to
 * decipher the file with an error. RefuseDeciphering never returns: it checks the header and both
 * key lists first, so that a malformed value is told as damage and only a well-formed one as
 * denied access.
 */
#include "files/ntfs/efs.h"

#include "files/ntfs/attribute.h"
#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

constexpr size_t kLargestEfsValue = 256 * kKiB;

struct EfsHeader {
  le32 length;
  uint8_t unused[0x3C];
  le32 user_keys_offset;  // Of a le32 count and that many KeyEntry records; 0 for none.
  le32 recovery_keys_offset;
};
static_assert(sizeof(EfsHeader) == 0x48);

// Offsets count from the entry.
struct KeyEntry {
  le32 length;
  le32 credential_offset;
  le32 key_length;
  le32 key_offset;
};
static_assert(sizeof(KeyEntry) == 0x10);

AttributeKey EfsKey() { return {AttributeType::kLoggedUtilityStream, u"$EFS"}; }

void CheckKeyList(ConstByteSpan value, uint32_t offset) {
  if (offset == 0) return;
  ByteReader reader(value);
  reader.Seek(offset);
  for (uint32_t count = reader.Read<le32>(); count > 0; --count) {
    const auto entry = reader.ReadAt<KeyEntry>(reader.position());
    // An entry of at least 0x10 bytes moves the loop forward at each step. In one of 0x40 bytes, a
    // key at offset 0x30 may take up to 0x10.
    RequireSound(entry.length >= sizeof entry && entry.credential_offset < entry.length &&
                 RangeFits(entry.key_offset, entry.key_length, entry.length));
    reader.Skip(entry.length);
  }
}

}  // namespace

bool IsEncryptedFile(const BaseFileRecord& record) { return record.Find(EfsKey()) != nullptr; }

// An attribute split over several records has an entry for each piece; only the piece from cluster
// 0 counts, so a file is not met twice.
bool IsEfsEntry(const AttributeEntry& entry) {
  return entry.type() == AttributeType::kLoggedUtilityStream && entry.key() == EfsKey() &&
         entry.lowest_vcn() == 0;
}

Bytes ReadEfsValue(BaseFileRecord& record) {
  return Attribute::Require(record, EfsKey()).ReadAll(kLargestEfsValue);
}

void RefuseDeciphering(BaseFileRecord& record) {
  const Bytes value = ReadEfsValue(record);
  const auto header = LoadRecord<EfsHeader>(value);
  RequireSound(header.length == value.size());
  RequireSound(header.user_keys_offset != 0 || header.recovery_keys_offset != 0);
  CheckKeyList(value, header.user_keys_offset);
  CheckKeyList(value, header.recovery_keys_offset);
  throw Common::Error(FileError::kAccessDenied);
}

}  // namespace ntfs
