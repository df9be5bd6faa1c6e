/*
 * Converts between the stored attribute list and the entries of a file's records. Parsing keeps
 * the fixed part of each entry and drops the names; building gathers the entries of all segments,
 * sorts them and writes them with their names.
 */
#include "files/ntfs/attribute_list.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {

std::vector<AttributeListEntry> ParseAttributeList(ConstByteSpan list) {
  std::vector<AttributeListEntry> entries;
  for (ByteReader reader(list); !reader.AtEnd();) {
    // An end marker stops the parse early, so bytes behind it are ignored.
    if (reader.ReadAt<StoredAttributeType>(reader.position()) == AttributeType::kEnd) break;
    const auto entry = reader.ReadAt<AttributeListEntry>(reader.position());
    // The length must cover the fixed part and the name, which also makes each step move forward.
    RequireSound(entry.length >= sizeof entry + entry.name_length * sizeof(char16_t));
    reader.Skip(entry.length);
    entries.push_back(entry);
  }
  return entries;
}

Bytes MakeAttributeList(const RecordSegments& segments, const UpcaseTable& upcase) {
  struct Listed {
    const AttributeEntry* entry;
    FileReference segment;
  };
  std::vector<Listed> listed;
  for (const auto& [number, segment] : segments) {
    for (const AttributeEntry& entry : segment.entries) {
      // The list does not name itself.
      if (entry.type() == AttributeType::kAttributeList) continue;
      listed.push_back({&entry, segment.reference()});
    }
  }
  const auto precedes = [&](const AttributeEntry* a, const AttributeEntry* b) {
    if (a->type() != b->type()) return a->type() < b->type();
    // Names are compared by the volume's upcase table, and the extents of one attribute then
    // follow by VCN. Entries that still tie keep the order of their record numbers.
    if (const int order = upcase.Collate(a->key().name, b->key().name)) return order < 0;
    return a->lowest_vcn() < b->lowest_vcn();
  };
  std::ranges::stable_sort(listed, precedes, &Listed::entry);

  ByteWriter writer;
  for (const auto& [entry, segment] : listed) {
    // The entries are pointed to, not copied, so the segments must stay unchanged until the list
    // is written.
    const std::u16string& name = entry->key().name;
    const size_t length = sizeof(AttributeListEntry) + name.size() * sizeof(char16_t);
    writer.Write(AttributeListEntry{.type = entry->type(),
                                    .length = RoundUp(length, kEntryAlignment),
                                    .name_length = static_cast<uint8_t>(name.size()),
                                    .name_offset = sizeof(AttributeListEntry),
                                    .lowest_vcn = entry->lowest_vcn(),
                                    .segment = segment,
                                    .id = entry->header().id});
    writer.WriteUtf16(name);
    // Brings the bytes written up to the rounded length stored in the entry.
    writer.PadToMultipleOf(kEntryAlignment);
  }
  return writer.Take();
}

}  // namespace ntfs
