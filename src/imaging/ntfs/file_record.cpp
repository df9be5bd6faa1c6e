#include "imaging/ntfs/file_record.h"

#include "files/ntfs_format/fixups.h"

namespace resizer::ntfs {
namespace {

// The end marker counts as an aligned entry.
constexpr size_t kEndMarkerRoom = kEntryAlignment;

AttributeType TypeAt(ConstByteSpan image, size_t offset) {
  return LoadRecord<StoredAttributeType>(image, offset);
}

}  // namespace

FileRecord FileRecord::Load(uint32_t number, ConstByteSpan stored) {
  FileRecord record(number, Bytes(stored.begin(), stored.end()));
  if (record.header().protection.magic != FileRecordHeader::kMagic) throw NoFileRecordMagic();
  if (record.header().bytes_allocated != stored.size()) Throw(ErrorCode::kFileRecordCorrupted);
  if (!UnprotectSectors(record.image_, sizeof(FileRecordHeader))) {
    if (!record.in_use()) throw NoFileRecordMagic();
    record.misplaced_sequence_ = UnprotectFileRecordByUsualPlace(number, record.image_);
    if (!record.misplaced_sequence_) Throw(ErrorCode::kFileRecordCorrupted);
  }
  if (record.in_use() && !record.HasWellFormedAttributes()) Throw(ErrorCode::kFileRecordCorrupted);
  record.names_other_base_ =
      record.in_use() && !record.header().base.IsNull() && record.HoldsOwnFile();
  return record;
}

// An extension never holds the standard information, which NTFS keeps in the base record: a record
// of a user's file that holds it and a name is that file's base, whatever its reference says, as
// the file roads read it.
bool FileRecord::HoldsOwnFile() const {
  if (number_ < kFirstUserRecord || is_directory()) return false;
  const std::vector<Attribute> attributes = Attributes();
  const auto holds = [&](AttributeType type) {
    return std::ranges::any_of(attributes, [&](const Attribute& attribute) {
      return attribute.type() == type && attribute.resident();
    });
  };
  return holds(AttributeType::kStandardInformation) && holds(AttributeType::kFileName);
}

bool FileRecord::HasWellFormedAttributes() const {
  const FileRecordHeader head = header();
  const size_t array_end =
      misplaced_sequence_
          ? misplaced_sequence_->place + UpdateSequenceCount(image_.size()) * sizeof(le16)
          : head.protection.update_offset + head.protection.update_count * sizeof(le16);
  size_t offset = head.first_attribute;
  if (head.bytes_in_use > image_.size() || offset < array_end ||
      !RangeFits(offset, sizeof(le32), head.bytes_in_use)) {
    return false;
  }
  for (AttributeType previous{};;) {
    const size_t room = head.bytes_in_use - offset - sizeof(le32);
    const AttributeType type = TypeAt(image_, offset);
    if (type == AttributeType::kEnd) return room <= kEndMarkerRoom - sizeof(le32);
    if (room < sizeof(ResidentHeader) || type < previous) return false;
    const size_t length = LoadRecord<AttributeHeader>(image_, offset).length;
    if (length > room || !Attribute::IsWellFormed(image().subspan(offset, length))) return false;
    previous = type;
    offset += length;
  }
}

FileRecord FileRecord::Init(uint32_t number, const Geometry& geometry) {
  FileRecord record(number, Bytes(geometry.record_bytes()));
  FileRecordHeader& head = record.header();
  const uint16_t update_count = UpdateSequenceCount(geometry.record_bytes());
  head.protection = {FileRecordHeader::kMagic, sizeof(head), update_count};
  head.sequence = std::max<uint16_t>(number, 1);
  head.first_attribute = RoundUp(sizeof(head) + update_count * sizeof(le16), kEntryAlignment);
  head.flags = FileRecordHeader::kInUse;
  head.bytes_allocated = geometry.record_bytes();
  head.next_attribute_id = 1;
  record.EndAttributesAt(head.first_attribute);
  return record;
}

FileRecord FileRecord::InitExtension(const FileReference& self, const FileRecord& base) {
  FileRecord record(self.record, base.image_);
  FileRecordHeader& head = record.header();
  head.log_sequence = 0;
  head.sequence = self.sequence;
  head.link_count = 0;
  head.flags = FileRecordHeader::kInUse;
  head.base = base.reference();
  head.next_attribute_id = 1;
  if (base.misplaced_sequence_) {
    head.protection.update_offset = base.misplaced_sequence_->place;
    head.protection.update_count = UpdateSequenceCount(record.image_.size());
  }
  // In the older header the update sequence lies where the number would.
  if (head.protection.update_offset >= FileRecordHeader::kRecordNumberOffset + sizeof(le32)) {
    StoreRecord(record.image_, FileRecordHeader::kRecordNumberOffset, self.record);
  }
  record.EndAttributesAt(head.first_attribute);
  return record;
}

void FileRecord::Save(ByteSpan stored) const {
  std::ranges::fill(stored, 0);
  std::ranges::copy(image().first(header().bytes_in_use), stored.begin());
  // A record that is changed is stored by a header that describes its own array.
  if (misplaced_sequence_) {
    StoreRecord(stored, offsetof(MultiSectorHeader, update_offset),
                le16(static_cast<uint16_t>(misplaced_sequence_->place)));
    StoreRecord(stored, offsetof(MultiSectorHeader, update_count),
                le16(UpdateSequenceCount(stored.size())));
  }
  if (!ProtectSectors(stored)) ThrowInternal("attempt to save invalid record");
}

uint32_t FileRecord::BaseRecord() const {
  if (!in_use()) ThrowInternal("FileRecord::BaseRecord called for unused record");
  if (is_base()) return number_;
  if (header().base.record_high != 0) Throw(ErrorCode::kInvalidFileReference);
  return header().base.record;
}

void FileRecord::CheckReference(const FileReference& to_this) const {
  if (!in_use() || to_this != reference()) Throw(ErrorCode::kInvalidFileReference);
}

std::vector<Attribute> FileRecord::Attributes() const {
  if (!in_use()) ThrowInternal("FileRecord::Atributes called for unused record");
  std::vector<Attribute> attributes;
  for (size_t offset = header().first_attribute; TypeAt(image_, offset) != AttributeType::kEnd;) {
    const size_t length = LoadRecord<AttributeHeader>(image_, offset).length;
    attributes.emplace_back(image().subspan(offset, length));
    offset += length;
  }
  return attributes;
}

std::optional<Attribute> FileRecord::FindAttr(AttributeType type, std::u16string_view name,
                                              uint64_t lowest_vcn) const {
  if (!in_use()) Throw(ErrorCode::kFileRecordCorrupted);
  for (const Attribute& attribute : Attributes()) {
    if (attribute.Is(type, name) && attribute.lowest_vcn() == lowest_vcn) return attribute;
  }
  return std::nullopt;
}

size_t FileRecord::capacity() const {
  const size_t overhead = header().first_attribute + kEndMarkerRoom;
  return image_.size() - std::min(overhead, image_.size());
}

bool FileRecord::CanHold(const std::vector<Bytes>& attributes) const {
  size_t size = 0;
  for (const Bytes& attribute : attributes) size += attribute.size();
  return size <= capacity();
}

void FileRecord::SetAttributes(const std::vector<Bytes>& attributes) {
  if (!CanHold(attributes)) throw FullCopyingRequired();
  size_t offset = header().first_attribute;
  for (const Bytes& attribute : attributes) {
    std::ranges::copy(attribute, image_.begin() + offset);
    offset += attribute.size();
  }
  EndAttributesAt(offset);
}

void FileRecord::InsertAttribute(Bytes attribute) {
  std::vector<Bytes> attributes;
  for (const Attribute& present : Attributes()) attributes.push_back(present.Copy());
  RecordAt<AttributeHeader>(attribute).id = header().next_attribute_id;
  attributes.push_back(std::move(attribute));
  SetAttributes(attributes);
  ++header().next_attribute_id;
}

void FileRecord::EndAttributesAt(size_t offset) {
  if (!RangeFits(offset, kEndMarkerRoom, image_.size())) Throw(ErrorCode::kFileRecordCorrupted);
  std::fill(image_.begin() + offset, image_.end(), 0);
  StoreRecord<StoredAttributeType>(image_, offset, AttributeType::kEnd);
  header().bytes_in_use = offset + kEndMarkerRoom;
}

}  // namespace resizer::ntfs
