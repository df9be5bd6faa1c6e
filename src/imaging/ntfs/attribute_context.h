// All attributes of one file, wherever its attribute list has put them.
#pragma once

#include <map>

#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// Extension records are read when they are first needed. The attributes that are handed out last as
// long as the context.
class AttributeContext {
 public:
  // Throws unless `base` is a base record in use with a sound list or none.
  AttributeContext(const Volume& volume, FileRecord base);
  AttributeContext(const Volume& volume, uint32_t number)
      : AttributeContext(volume, volume.LoadRecord(number)) {}

  const Volume& volume() const { return volume_; }
  const FileRecord& base() const { return base_; }
  bool has_list() const { return has_list_; }
  // Of a non-resident list that names a later extent, and so depends on the cluster size.
  uint32_t list_sectors() const { return list_sectors_; }

  std::optional<Attribute> FindAttr(AttributeType type, std::u16string_view name = {},
                                    uint64_t lowest_vcn = 0);
  // Every extent of that type, or of any type but the list itself, in their order.
  std::vector<Attribute> EnumAttrs(std::optional<AttributeType> type = std::nullopt);
  const FileRecord& RecordOf(const Attribute& attribute) const;
  // Those that have been read so far, by number.
  const std::map<uint32_t, FileRecord>& extensions() const { return extensions_; }

  // Every extent of an attribute; none when it is absent, "File record corrupted" when resident.
  std::vector<Attribute> Extents(AttributeType type, std::u16string_view name);
  // Fills `runlist` extent by extent. Returns the data size, or 0 when the attribute is absent or
  // resident.
  uint64_t LoadRunlist(AttributeType type, std::u16string_view name, StoredRunlist& runlist);

  // The runlist, with its index, of a plain non-resident bitmap of at least `bits`.
  StoredRunlist LoadBitmapRunlist(AttributeType type, std::u16string_view name, uint64_t bits,
                                  ErrorCode error);
  enum class Residence { kNonResident, kAny };
  Bitmap LoadAttributeData(AttributeType type, std::u16string_view name, uint64_t bits,
                           Residence residence, ErrorCode error);

 private:
  struct ListEntry {
    AttributeListEntry stored;
    std::u16string name;
  };

  void LoadList(const Attribute& list);
  void ParseList(ConstByteSpan list);
  Attribute Resolve(const ListEntry& entry);

  const Volume& volume_;
  FileRecord base_;
  bool has_list_ = false;
  uint32_t list_sectors_ = 0;
  std::vector<ListEntry> list_;
  std::map<uint32_t, FileRecord> extensions_;
};

// A bit for each record in use, and a bit for each cluster in use.
Bitmap LoadMftBitmap(const Volume& volume);
Bitmap LoadClusterBitmap(const Volume& volume);

}  // namespace resizer::ntfs
