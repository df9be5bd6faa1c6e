// The entries of an ext2 directory block.
#pragma once

#include "files/ext2_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ext2_format {

// Calls `visit(offset, entry, name)` for each record, unused ones too. The index blocks of a hashed
// directory look like unused records.
template <typename Visitor>
void WalkDirectoryBlock(ConstByteSpan block, OverrunHandler on_damage, Visitor&& visit) {
  for (ByteReader reader(block, on_damage); !reader.AtEnd();) {
    const size_t offset = reader.position();
    const uint16_t length = reader.ReadAt<DirectoryEntry>(offset).record_length;
    if (length % 4 != 0) on_damage();
    ByteReader record = reader.ReadNested(length);
    const auto entry = record.Read<DirectoryEntry>();
    visit(offset, entry, BytesAsText(record.ReadBytes(entry.name_length)));
  }
}

// What the file_type of an entry holds; 0 for an unknown type.
constexpr uint8_t EntryTypeOf(FileType type) {
  using enum FileType;
  constexpr FileType kByNumber[] = {kNone,        kRegular, kDirectory, kCharacterDevice,
                                    kBlockDevice, kFifo,    kSocket,    kSymbolicLink};
  const auto* found = std::ranges::find(kByNumber, type);
  return found == std::end(kByNumber) ? 0 : found - kByNumber;
}

}  // namespace ext2_format
