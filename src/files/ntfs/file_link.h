// A name of a file. It is stored twice, as an attribute of the file and as a key in the index of
// its directory, and each copy repeats the file's times, sizes and attributes.

#pragma once

#include <array>

#include "files/ntfs/base_file_record.h"

namespace ntfs {

inline constexpr size_t kLongestName = 255;

struct FileLink {
  static FileLink Parse(ConstByteSpan stored);
  // kCreate for a name that is empty or too long.
  Bytes Serialize() const;

  bool IsDirectory() const { return (fields.attributes & file_attribute::kHasNameIndex) != 0; }
  // A long name and its DOS alias make one link together.
  bool IsTwinOf(const FileLink& other) const;

  FileName fields{};
  std::u16string name;
};

std::u16string NameInKey(ConstByteSpan stored);
// The name's little-endian units where the key holds them.
ConstByteSpan StoredNameInKey(ConstByteSpan stored);

// The same, held in place, for the comparisons of a search, which make many.
class NameOfKey {
 public:
  explicit NameOfKey(ConstByteSpan stored);
  std::u16string_view view() const { return {units_.data(), size_}; }

 private:
  std::array<char16_t, kLongestName> units_;
  size_t size_;
};

// A name of a file, in that directory.
struct DirectoryEntry {
  // Of a system file, or in a directory of the system.
  bool IsSystem() const;
  bool IsHidden() const { return IsSystem() || link.fields.name_space == NameSpace::kDos; }

  FileReference file;
  FileLink link;
};

// The name attributes of a file. Changes keep its link count right.
std::vector<FileLink> FileNamesOf(const BaseFileRecord& record);
// As programs count them: all names outside the POSIX name space count as one. The names are
// checked as FileNamesOf checks them.
uint32_t LinkCountOf(const BaseFileRecord& record);
void AddFileName(BaseFileRecord& record, const FileLink& link);
// The attribute with the same directory and name.
void ReplaceFileName(BaseFileRecord& record, const FileLink& link);
void RemoveOneFileName(BaseFileRecord& record, const FileLink& link);

}  // namespace ntfs
