// The checked image of one FILE record, with its update sequence taken off.
#pragma once

#include "files/ntfs_format/fixups.h"
#include "imaging/ntfs/attribute.h"

namespace resizer::ntfs {

class FileRecord {
 public:
  // Throws NoFileRecordMagic, or "File record corrupted". Of a free record only the header counts.
  static FileRecord Load(uint32_t number, ConstByteSpan stored);
  // An empty base record in use.
  static FileRecord Init(uint32_t number, const Geometry& geometry);
  // An empty extension record of `base`, with a header of the same form.
  static FileRecord InitExtension(const FileReference& self, const FileRecord& base);

  // Writes the stored form, with the next update sequence number.
  void Save(ByteSpan stored) const;

  uint32_t number() const { return number_; }
  FileReference reference() const { return {number_, 0, header().sequence}; }
  ConstByteSpan image() const { return image_; }
  FileRecordHeader header() const { return LoadRecord<FileRecordHeader>(image_); }
  FileRecordHeader& header() { return RecordAt<FileRecordHeader>(image_); }

  bool in_use() const { return (header().flags & FileRecordHeader::kInUse) != 0; }
  bool is_directory() const { return (header().flags & FileRecordHeader::kDirectory) != 0; }
  bool is_base() const { return header().base.IsNull() || names_other_base_; }
  // Whether the record names another as its base, though it holds the file's own standard
  // information and a name: it is read as the file's base record, and kept as it stands.
  bool names_other_base() const { return names_other_base_; }
  // Where the header describes the update sequence wrongly and the record was read by the array in
  // its usual place (see UnprotectFileRecordByUsualPlace).
  const std::optional<MisplacedSequence>& misplaced_sequence() const { return misplaced_sequence_; }
  // The number of the file's base record.
  uint32_t BaseRecord() const;
  // Throws unless the reference names this record in its present life.
  void CheckReference(const FileReference& reference) const;

  // The views last until the record is changed or destroyed; moving it does no harm.
  std::vector<Attribute> Attributes() const;
  std::optional<Attribute> FindAttr(AttributeType type, std::u16string_view name = {},
                                    uint64_t lowest_vcn = 0) const;

  // The bytes that all attributes together may take.
  size_t capacity() const;
  bool CanHold(const std::vector<Bytes>& attributes) const;
  // These two throw FullCopyingRequired when the record has no room.
  void SetAttributes(const std::vector<Bytes>& attributes);
  // Puts the attribute last and gives it the next id.
  void InsertAttribute(Bytes attribute);

 private:
  FileRecord(uint32_t number, Bytes image) : number_(number), image_(std::move(image)) {}

  bool HasWellFormedAttributes() const;
  bool HoldsOwnFile() const;
  void EndAttributesAt(size_t offset);

  uint32_t number_;
  Bytes image_;
  std::optional<MisplacedSequence> misplaced_sequence_;
  bool names_other_base_ = false;
};

}  // namespace resizer::ntfs
