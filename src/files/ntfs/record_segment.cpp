/*
 * Takes the stored bytes of one record apart into a head and a list of entries, and puts them
 * together again. Parse undoes the update sequence before it reads any entry, because the entries
 * share the restored buffer. Until Serialize the list may outgrow the record: used() adds up the
 * sizes afresh at each call, and Serialize refuses what does not fit.
 */
#include "files/ntfs/record_segment.h"

#include <cstring>

#include "files/ntfs/damage.h"
#include "files/ntfs_format/fixups.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// Parse stops at the type alone, while used() counts all 8 bytes, even for a record without
// entries.
struct EndMarker {
  StoredAttributeType type = AttributeType::kEnd;
  le32 filler = 0x11477982;
};
static_assert(sizeof(EndMarker) == 8);

// More attributes than most records hold.
constexpr size_t kUsualEntries = 8;

// Where the first entry may begin, behind the update sequence array. An array at 48 with 3 numbers
// ends at 54, which an alignment of 8 makes 56.
size_t HeadSize(size_t update_offset, size_t record_size) {
  return RoundUp(update_offset + UpdateSequenceCount(record_size) * sizeof(le16), kEntryAlignment);
}

}  // namespace

// This works before the update sequence is undone, which changes only the last two bytes of each
// sector; the fields read here lie ahead of those.
bool IsRecordInUse(ConstByteSpan stored) {
  const auto header = LoadRecord<FileRecordHeader>(stored);
  return header.protection.magic == FileRecordHeader::kMagic &&
         (header.flags & FileRecordHeader::kInUse) != 0;
}

RecordSegment RecordSegment::Parse(uint32_t number, ConstByteSpan stored) {
  // The other Parse writes to its buffer and its entries hold on to it, so the caller's bytes are
  // copied first.
  auto copy = std::make_shared_for_overwrite<uint8_t[]>(stored.size());
  if (!stored.empty()) std::memcpy(copy.get(), stored.data(), stored.size());
  return Parse(number, std::move(copy), stored.size());
}

RecordSegment RecordSegment::Parse(uint32_t number, std::shared_ptr<uint8_t[]> record,
                                   size_t size) {
  const ByteSpan stored(record.get(), size);
  RequireSound(IsRecordInUse(stored));
  std::optional<MisplacedSequence> misplaced;
  if (!UnprotectSectors(stored, sizeof(FileRecordHeader))) {
    misplaced = UnprotectFileRecordByUsualPlace(number, stored);
    RequireSound(misplaced.has_value());
  }
  const auto header = LoadRecord<FileRecordHeader>(stored);
  // With a misplaced array the header's own offset is wrong, so the head is measured from where
  // the array was found.
  const size_t sequence_place =
      misplaced ? misplaced->place : size_t{header.protection.update_offset};
  RequireSound(header.bytes_allocated == size && header.bytes_in_use <= size);
  RequireSound(header.first_attribute % kEntryAlignment == 0 &&
               header.first_attribute >= HeadSize(sequence_place, size));

  const ByteSpan in_use = stored.first(header.bytes_in_use);
  ByteReader reader(in_use);
  reader.Skip(header.first_attribute);
  RecordSegment segment(number, size, RecordPart(record, in_use.first(header.first_attribute)));
  segment.misplaced_sequence_ = misplaced;
  segment.entries.reserve(kUsualEntries);
  // The type is read without moving on; the size of the entry parsed there then leads to the next
  // one.
  while (reader.ReadAt<StoredAttributeType>(reader.position()) != AttributeType::kEnd) {
    const ByteSpan rest = in_use.subspan(reader.position());
    reader.Skip(segment.entries.emplace_back(AttributeEntry::Parse(record, rest)).size());
  }
  RequireSound(segment.room() >= 0);
  return segment;
}

RecordSegment RecordSegment::MakeNew(uint32_t number, ConstByteSpan old) {
  RecordSegment segment(number, old.size(),
                        RecordPart(Bytes(HeadSize(sizeof(FileRecordHeader), old.size()))));
  FileRecordHeader& header = segment.header();
  header.protection = {FileRecordHeader::kMagic, sizeof header, UpdateSequenceCount(old.size())};
  header.sequence = std::max<uint16_t>(LoadRecord<FileRecordHeader>(old).sequence, 1);
  header.first_attribute = segment.head_.size();
  header.flags = FileRecordHeader::kInUse;
  header.bytes_allocated = old.size();
  RecordAt<le16>(segment.head_.bytes(), sizeof header) = 1;
  return segment;
}

// Reckons with the longest form of the header. Were its head 56 bytes, a record of 1,024 would
// leave 1,024 - 56 - 8 = 960.
size_t RecordSegment::MaxAttributeSpace(uint32_t record_size) {
  constexpr size_t kLongestHeader = FileRecordHeader::kRecordNumberOffset + sizeof(le32);
  return record_size - HeadSize(kLongestHeader, record_size) - sizeof(EndMarker);
}

const FileRecordHeader& RecordSegment::header() const {
  return *reinterpret_cast<const FileRecordHeader*>(head_.bytes().data());
}

FileRecordHeader& RecordSegment::header() { return RecordAt<FileRecordHeader>(head_.bytes()); }

size_t RecordSegment::used() const {
  size_t used = head_.size() + sizeof(EndMarker);
  for (const AttributeEntry& entry : entries) used += entry.size();
  return used;
}

// The counter wraps in a record that has seen many changes.
uint16_t RecordSegment::TakeId() {
  // An id still held by an entry is skipped: with the counter at 3 and ids 3 and 4 taken, this
  // returns 5 and leaves the counter at 6.
  for (;;) {
    const uint16_t id = header().next_attribute_id;
    ++header().next_attribute_id;
    const auto has_id = [id](const AttributeEntry& entry) { return entry.header().id == id; };
    if (std::ranges::none_of(entries, has_id)) return id;
  }
}

void RecordSegment::Insert(AttributeEntry entry, const UpcaseTable& upcase) {
  entry.header().id = TakeId();
  const auto place = std::ranges::find_if(entries, [&](const AttributeEntry& other) {
    if (other.type() != entry.type()) return other.type() > entry.type();
    const int order = upcase.Collate(other.key().name, entry.key().name);
    // Pieces of one attribute stand by their first VCN: one from 16 goes between those from 0 and
    // 40. The search relies on the entries being in this order already.
    return order != 0 ? order > 0 : other.lowest_vcn() >= entry.lowest_vcn();
  });
  entries.insert(place, std::move(entry));
}

Bytes RecordSegment::Serialize() {
  // Its header would place the new sequence where the record holds other bytes.
  RequireSound(room() >= 0 && !misplaced_sequence_);
  // Set before the head is copied, so that the stored header carries the new length.
  header().bytes_in_use = used();
  Bytes stored(size_);
  auto end = std::ranges::copy(head_.bytes(), stored.begin()).out;
  for (const AttributeEntry& entry : entries) end = std::ranges::copy(entry.bytes(), end).out;
  StoreRecord(stored, end - stored.begin(), EndMarker{});
  RequireSound(ProtectSectors(stored));

  // ProtectSectors advanced the number only in `stored`. The head takes it over so that the next
  // Serialize goes on from it; two writes under one number could not be told apart if the second
  // were cut short.
  const size_t number_offset = header().protection.update_offset;
  StoreRecord(head_.bytes(), number_offset, LoadRecord<le16>(stored, number_offset));
  return stored;
}

}  // namespace ntfs
