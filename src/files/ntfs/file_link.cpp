/*
 * Converts names between their stored form, a FileName with UTF-16 units behind it, and FileLink,
 * and edits the name attributes of a file's record. Adding and removing change the attribute and
 * the header's link count within one Change, so the two stay in step; replacing leaves the count
 * alone. The index of the directory is not touched here.
 */
#include "files/ntfs/file_link.h"

#include "files/ntfs/damage.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

AttributeKey NameKey() { return {AttributeType::kFileName}; }

// The parent is compared by record number alone, and the name exactly, case included. The result
// refers to the record's own entry, so that it can be edited or erased.
const AttributeEntry& EntryOf(const BaseFileRecord& record, const FileLink& link) {
  for (const AttributeEntry* entry : record.EntriesOf(NameKey())) {
    const FileLink own = FileLink::Parse(entry->value());
    if (own.fields.parent.record == link.fields.parent.record && own.name == link.name) {
      return *entry;
    }
  }
  throw Common::Error(FileError::kDamaged);
}

}  // namespace

std::u16string NameInKey(ConstByteSpan stored) {
  ByteReader reader(stored);
  return reader.ReadUtf16(reader.Read<FileName>().name_length);
}

// The length is in units, so a name_length of 5 gives 10 bytes.
ConstByteSpan StoredNameInKey(ConstByteSpan stored) {
  ByteReader reader(stored);
  return reader.ReadBytes(reader.Read<FileName>().name_length * sizeof(char16_t));
}

NameOfKey::NameOfKey(ConstByteSpan stored) {
  ByteReader reader(stored);
  size_ = reader.Read<FileName>().name_length;  // At most kLongestName.
  // Units beyond size_ stay unset; view() leaves them out.
  for (char16_t& unit : std::span(units_).first(size_)) unit = reader.Read<le16>();
}

FileLink FileLink::Parse(ConstByteSpan stored) {
  return {LoadRecord<FileName>(stored), NameInKey(stored)};
}

Bytes FileLink::Serialize() const {
  if (name.empty() || name.size() > kLongestName) throw Common::Error(FileError::kCreate);
  FileName stored = fields;
  // Taken from the name itself, whatever length the fields carry.
  stored.name_length = name.size();
  ByteWriter writer;
  writer.Write(stored);
  writer.WriteUtf16(name);
  return writer.Take();
}

bool FileLink::IsTwinOf(const FileLink& other) const {
  // Sorting the two makes the test work from either side. The names themselves are not compared.
  const auto [low, high] = std::minmax(fields.name_space, other.fields.name_space);
  return fields.parent.record == other.fields.parent.record && low == NameSpace::kWin32 &&
         high == NameSpace::kDos;
}

bool DirectoryEntry::IsSystem() const {
  const uint32_t parent = link.fields.parent.record;
  // The root is itself a system record, but user files lie in it, so it is excepted.
  return file.record < kFirstUserRecord || (parent < kFirstUserRecord && parent != kRootRecord);
}

std::vector<FileLink> FileNamesOf(const BaseFileRecord& record) {
  std::vector<FileLink> links;
  for (const AttributeEntry* entry : record.EntriesOf(NameKey())) {
    links.push_back(FileLink::Parse(entry->value()));
  }
  return links;
}

uint32_t LinkCountOf(const BaseFileRecord& record) {
  size_t links = 0;
  size_t posix = 0;
  record.ForEachEntry([&](const AttributeEntry& entry) {
    if (entry.key() != NameKey()) return;
    // A name whose length runs past its attribute is still one of the file's links: the count
    // needs its name space alone, and the folder's index gives the name.
    const auto fields = ByteReader(entry.value()).Read<FileName>();
    ++links;
    if (fields.name_space == NameSpace::kPosix) ++posix;
  });
  // One POSIX name, one Win32 name and its DOS alias give 1 + 1 = 2; no names give 0.
  return posix + (posix < links ? 1 : 0);
}

void AddFileName(BaseFileRecord& record, const FileLink& link) {
  record.Change([&] {
    AttributeEntry entry = AttributeEntry::MakeResident(NameKey(), link.Serialize());
    entry.SetIndexed();
    record.Insert(std::move(entry));
    // Counts each attribute, so a long name and its DOS alias added separately make 2 here, unlike
    // in LinkCountOf.
    ++record.EditHeader().link_count;
  });
}

void ReplaceFileName(BaseFileRecord& record, const FileLink& link) {
  record.Change([&] {
    // The entry found has the same name, hence the same length, so the new value fits over the old
    // one.
    std::ranges::copy(link.Serialize(), record.Edit(EntryOf(record, link)).value().begin());
  });
}

void RemoveOneFileName(BaseFileRecord& record, const FileLink& link) {
  record.Change([&] {
    record.Erase(EntryOf(record, link));
    // A count of 0 while a name was still there is damage, and lowering it would wrap around.
    RequireSound(record.header().link_count != 0);
    --record.EditHeader().link_count;
  });
}

}  // namespace ntfs
