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

// A folder whose size in its inode does not fit its blocks is still read whole by them, as e2fsck
// takes the size from them, unless the size is not 0 and the map holds the block just behind it:
// the entries of the blocks that such a size hides are lost with them.
template <typename HoldsBlockBehindSize>
bool FolderReadWhole(uint64_t size, HoldsBlockBehindSize holds_block_behind_size) {
  return size == 0 || !holds_block_behind_size();
}

// Whether the records from `offset` on follow one another by their lengths to the block's end.
inline bool RecordChainHolds(ConstByteSpan block, size_t offset) {
  while (offset < block.size()) {
    if (block.size() - offset < sizeof(DirectoryEntry)) return false;
    const size_t length = LoadRecord<DirectoryEntry>(block, offset).record_length;
    if (length < sizeof(DirectoryEntry) || length % 4 != 0 || length > block.size() - offset) {
      return false;
    }
    offset += length;
  }
  return true;
}

// Calls `visit(offset, entry, name)` for each record, unused ones too, up to the first that is no
// record: one whose length is not a multiple of 4, or too short for its name, or runs past the
// block. Returns where the damage begins, or the block's size when every record is sound. What lies
// behind such a record cannot be told from what it says, as the next record is found by its length.
// A record whose length alone runs past the block, where its name ends inside it, still holds its
// entry, as e2fsck salvages it: that one is visited, and the damage begins behind its name.
// A record whose length alone is sound, too short for its name only, where the lengths behind it
// lead to the block's end as they should, has only its name damaged: `bad_name(offset)` hears of
// it and the walk goes on behind it, as the chain of lengths tells where the next one begins.
// The walk begins at `offset`, where a record begins.
template <typename Visitor, typename BadName>
size_t WalkSoundRecords(ConstByteSpan block, Visitor&& visit, BadName&& bad_name,
                        size_t offset = 0) {
  while (offset < block.size()) {
    if (block.size() - offset < sizeof(DirectoryEntry)) return offset;
    const auto entry = LoadRecord<DirectoryEntry>(block, offset);
    const size_t length = entry.record_length;
    if (length % 4 != 0 || length < sizeof(DirectoryEntry) || length > block.size() - offset) {
      const size_t needed = (sizeof(DirectoryEntry) + entry.name_length + 3) & ~size_t{3};
      // Where the name reaches the block's end nothing behind it is known lost, so the block
      // would pass for sound with a length that leads out of it.
      if (length % 4 != 0 || length < needed || needed >= block.size() - offset) return offset;
      visit(offset, entry,
            BytesAsText(block.subspan(offset + sizeof(DirectoryEntry), entry.name_length)));
      return offset + needed;
    }
    if (length < sizeof(DirectoryEntry) + entry.name_length) {
      if (!RecordChainHolds(block, offset + length)) return offset;
      bad_name(offset);
    } else {
      visit(offset, entry,
            BytesAsText(block.subspan(offset + sizeof(DirectoryEntry), entry.name_length)));
    }
    offset += length;
  }
  return offset;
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
