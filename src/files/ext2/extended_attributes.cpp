#include "files/ext2/extended_attributes.h"

#include <algorithm>

#include "files/layer/backup_stream.h"
#include "runtime/base/byte_writer.h"

namespace parter_ext2 {
namespace {

constexpr size_t kEntryAlignment = 4;
constexpr size_t kEndMark = sizeof(le32);
// Larger than any block: a stream that says more is damaged.
constexpr size_t kLargestStream = 1 << 20;

struct Attribute {
  uint8_t name_space = 0;
  ConstByteSpan name;
  ConstByteSpan value;

  auto Key() const {
    return std::tuple(name_space, name.size(), std::string_view(AsChars(name), name.size()));
  }
  static const char* AsChars(ConstByteSpan bytes) {
    return reinterpret_cast<const char*>(bytes.data());
  }
};

size_t EntrySize(size_t name_size) {
  return RoundUp(sizeof(AttributeEntry) + name_size, kEntryAlignment);
}

// The entries from `first` on, whose values lie from `values` on. Every step moves on by at least
// an entry, so the area bounds the walk.
void ReadEntries(ConstByteSpan area, size_t first, size_t values, std::vector<Attribute>& found) {
  const ByteReader reader(area);
  for (size_t at = first; reader.ReadAt<le32>(at) != 0;) {
    const auto entry = reader.ReadAt<AttributeEntry>(at);
    const ConstByteSpan name = reader.BytesAt(at + sizeof(AttributeEntry), entry.name_length);
    if (entry.value_block == 0) {
      found.push_back(
          {.name_space = entry.name_space,
           .name = name,
           .value = reader.BytesAt(uint64_t{values} + entry.value_offset, entry.value_size)});
    }
    at += EntrySize(entry.name_length);
  }
}

// The room of a large inode: its extra record, then, where the magic follows, attributes.
void ReadRoom(ConstByteSpan room, std::vector<Attribute>& found) {
  if (room.size() < sizeof(le16)) return;
  const size_t extra = LoadRecord<le16>(room);
  if (extra % kEntryAlignment != 0 || extra + 2 * sizeof(le32) > room.size()) return;
  if (LoadRecord<le32>(room, extra) != AttributeHeader::kMagic) return;
  const size_t first = extra + sizeof(le32);
  ReadEntries(room, first, first, found);
}

void ReadBlock(ConstByteSpan block, std::vector<Attribute>& found) {
  const auto header = LoadRecord<AttributeHeader>(block);
  if ((header.magic != AttributeHeader::kMagic && header.magic != AttributeHeader::kOldMagic) ||
      header.blocks != 1) {
    ThrowDamagedData();
  }
  ReadEntries(block, sizeof(AttributeHeader), 0, found);
}

std::vector<Attribute> ParseStream(ConstByteSpan stream) {
  if (stream.size() > kLargestStream) ThrowDamagedData();
  ByteReader reader(stream);
  std::vector<Attribute> attributes;
  while (!reader.AtEnd()) {
    const auto header = reader.Read<BackupAttributeHeader>();
    const ConstByteSpan name = reader.ReadBytes(header.name_size);
    attributes.push_back({header.name_space, name, reader.ReadBytes(header.value_size)});
  }
  return attributes;
}

uint32_t EntryHash(const Attribute& attribute) {
  constexpr int kNameShift = 5;
  constexpr int kValueShift = 16;
  uint32_t hash = 0;
  for (const uint8_t unit : attribute.name) {
    hash = (hash << kNameShift) ^ (hash >> (32 - kNameShift)) ^ unit;
  }
  Bytes padded(attribute.value.begin(), attribute.value.end());
  padded.resize(RoundUp(padded.size(), kEntryAlignment));
  for (size_t at = 0; at < padded.size(); at += sizeof(le32)) {
    hash = (hash << kValueShift) ^ (hash >> (32 - kValueShift)) ^ LoadRecord<le32>(padded, at);
  }
  return hash;
}

uint32_t BlockHash(std::span<const uint32_t> entry_hashes) {
  constexpr int kBlockShift = 16;
  uint32_t hash = 0;
  for (const uint32_t entry : entry_hashes) {
    if (entry == 0) return 0;
    hash = (hash << kBlockShift) ^ (hash >> (32 - kBlockShift)) ^ entry;
  }
  return hash;
}

// Leaves out all that `read` adds to `found` when it meets damage.
template <class Read>
void KeepingSound(std::vector<Attribute>& found, Read&& read) {
  const size_t before = found.size();
  try {
    read();
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    found.resize(before);
  }
}

}  // namespace

bool HoldsAttributes(ConstByteSpan block) {
  std::vector<Attribute> found;
  try {
    ReadBlock(block, found);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    return false;
  }
  return true;
}

Bytes ExtendedAttributesOf(ext2InodeImpl& inode) {
  ext2Super& super = inode.super();
  std::vector<Attribute> found;
  const Bytes room = super.ReadInodeRoom(inode.number());
  std::optional<BlockRef> block;
  // The file's data matters more: a backup of it goes on without what cannot be read, as the
  // checker would drop it.
  KeepingSound(found, [&] { ReadRoom(room, found); });
  // A block past the volume or among its own structures holds none of the file's attributes, and
  // is left out as damage, as e2fsck clears such a pointer and keeps the file.
  if (const uint32_t number = inode.record().attribute_block;
      number != 0 && super.AreFileBlocks(number, 1)) {
    block = super.ReadBlock(number);
    KeepingSound(found, [&] { ReadBlock(block->bytes(), found); });
  }

  ByteWriter writer;
  for (const Attribute& attribute : found) {
    writer.Write(
        BackupAttributeHeader{.name_space = attribute.name_space,
                              .name_size = static_cast<uint8_t>(attribute.name.size()),
                              .value_size = static_cast<uint32_t>(attribute.value.size())});
    writer.WriteBytes(attribute.name);
    writer.WriteBytes(attribute.value);
  }
  return writer.Take();
}

namespace {

// As Linux shows the name, with the prefix that its index stands for.
std::string FullName(const Attribute& attribute) {
  static constexpr std::string_view kPrefixes[] = {
      "",          "user.",   "system.posix_acl_access", "system.posix_acl_default", "trusted.", "",
      "security.", "system.", "system.richacl"};
  const std::string_view prefix =
      attribute.name_space < std::size(kPrefixes) ? kPrefixes[attribute.name_space] : "";
  std::string name(prefix);
  if (prefix.empty()) name = "(" + std::to_string(attribute.name_space) + ").";
  return name.append(Attribute::AsChars(attribute.name), attribute.name.size());
}

}  // namespace

Bytes AttributeBlockOf(ConstByteSpan stream, uint32_t block_size,
                       std::vector<std::string>& left_out) {
  std::vector<Attribute> given = ParseStream(stream);
  // The smaller ones first, so that one large value leaves out no more than itself.
  std::ranges::stable_sort(given, {}, [](const Attribute& attribute) {
    return EntrySize(attribute.name.size()) + RoundUp(attribute.value.size(), kEntryAlignment);
  });
  std::vector<Attribute> attributes;
  size_t entries_end = sizeof(AttributeHeader) + kEndMark;
  size_t values_start = block_size;
  for (const Attribute& attribute : given) {
    const size_t entry_size = EntrySize(attribute.name.size());
    const size_t value_room = RoundUp(attribute.value.size(), kEntryAlignment);
    if (value_room > values_start || entries_end + entry_size > values_start - value_room) {
      left_out.push_back(FullName(attribute));
      continue;
    }
    entries_end += entry_size;
    values_start -= value_room;
    attributes.push_back(attribute);
  }
  std::ranges::sort(attributes, {}, &Attribute::Key);
  if (attributes.empty()) return {};

  Bytes block(block_size);
  std::vector<uint32_t> hashes;
  size_t entry_at = sizeof(AttributeHeader);
  size_t value_at = block_size;
  for (const Attribute& attribute : attributes) {
    AttributeEntry entry{.name_length = static_cast<uint8_t>(attribute.name.size()),
                         .name_space = attribute.name_space,
                         .value_size = static_cast<uint32_t>(attribute.value.size()),
                         .hash = EntryHash(attribute)};
    if (!attribute.value.empty()) {
      value_at -= RoundUp(attribute.value.size(), kEntryAlignment);
      entry.value_offset = static_cast<uint16_t>(value_at);
      std::ranges::copy(attribute.value, block.begin() + value_at);
    }
    StoreRecord(block, entry_at, entry);
    std::ranges::copy(attribute.name, block.begin() + entry_at + sizeof(AttributeEntry));
    entry_at += EntrySize(attribute.name.size());
    hashes.push_back(entry.hash);
  }
  StoreRecord(block, 0,
              AttributeHeader{.magic = AttributeHeader::kMagic,
                              .references = 1,
                              .blocks = 1,
                              .hash = BlockHash(hashes)});
  return block;
}

}  // namespace parter_ext2
