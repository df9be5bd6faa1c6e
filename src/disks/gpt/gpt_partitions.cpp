/*
 * Reads, edits and writes the two copies of a GUID partition table. LoadHeaders or CreateNewTable
 * must first set the header and the usable range, which the editing methods rely on. Edits change
 * only the entries in memory, kept sorted by start, and mark the table as changed; Write then
 * builds the array, renews the checksums and stores the primary copy before the alternate. Reading
 * reports failure by a return value, while editing and writing throw.
 */
#include "disks/gpt/gpt_partitions.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "disks/model/trace_text.h"
#include "framework/text/trace.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"

namespace Fdisk::Gpt {

namespace {

constexpr int kTraceCategory = 0x20;
constexpr uint64_t kWholeDisk = 0xFFFFFFFF;

uint32_t Crc(ConstByteSpan bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

void StoreName(GptEntry& entry, const std::u16string& name) {
  // All units are written, so nothing of a longer old name stays behind. A name that fills the
  // field has no terminating zero, which Name allows for.
  for (size_t i = 0; i < GptEntry::kNameUnits; ++i) {
    entry.PartitionName[i] = i < name.size() ? name[i] : 0;
  }
}

}  // namespace

void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TraceFormatted(1, kTraceCategory, format, arguments);
  va_end(arguments);
}

std::u16string GptEntry::Name() const {
  std::u16string name;
  for (const le16& unit : PartitionName) {
    if (unit == 0) break;
    name.push_back(static_cast<char16_t>(unit.value()));
  }
  return name;
}

void UpdateHeaderCrc(GptHeader& header) {
  // The checksum is taken with its own field at zero, and it must be renewed after any other field
  // changes. It covers the whole record, which is why HeaderSize is set to kSize before this is
  // called.
  header.HeaderCRC32 = 0;
  header.HeaderCRC32 = Crc(BytesOf(header));
}

GptPartitions::GptPartitions(SimpleDisk& disk, uint64_t start, uint64_t size)
    : disk_(&disk), start_(start), size_(size) {
  // A size at or above the mark means up to the last sector: with start 1 and last sector 999 it
  // becomes 999, and the region ends at 1 + 999 - 1 = 999.
  if (size_ >= kWholeDisk) size_ = disk.last_sector() - start + 1;
}

uint64_t GptPartitions::ShownEnd(const GptEntry& entry) const {
  // The end of a cut entry is never placed before its start, so at least one sector is shown.
  return IsCut(entry) ? std::max<uint64_t>(last_usable_, entry.StartingLBA)
                      : entry.EndingLBA.value();
}

bool GptPartitions::IsFreeEntry(const GptEntry& entry) {
  return entry.PartitionTypeGUID.IsNil() && entry.UniquePartitionGUID.IsNil();
}

uint32_t GptPartitions::EntriesSectors() const {
  // The product is widened to 64 bits before the division. For example, 128 entries of 128 bytes
  // are 16384 bytes, or 32 sectors of 512.
  return static_cast<uint32_t>(uint64_t{header_.NumberOfPartitionEntries} *
                               header_.SizeOfPartitionEntry / disk_->sector_size());
}

// A header counts when its signature, its size, its CRC and its bounds hold: what it points at is
// then on the disk.
bool GptPartitions::ReadHeader(uint64_t lba, GptHeader& header) const {
  const uint32_t sector_size = disk_->sector_size();
  if (lba > disk_->last_sector() || sector_size < GptHeader::kSize) return false;
  AlignedBuffer sector(sector_size);
  if (disk_->Read(lba, sector.span())) return false;
  // The caller's header is filled before the checks, so after a false its contents must not be
  // used.
  header = LoadRecord<GptHeader>(sector.span());
  if (header.Signature != GptHeader::kSignature) return false;
  Log("Gpt Disk %s LBA=%lli ALBA=%lli", uuid_text(header.DiskGUID).c_str(),
      static_cast<long long>(header.MyLBA.value()),
      static_cast<long long>(header.AlternateLBA.value()));
  if (header.HeaderSize < GptHeader::kSize || header.HeaderSize > sector_size) {
    Log("Gpt header size %u out of bounds", header.HeaderSize.value());
    return false;
  }
  const uint32_t stored = header.HeaderCRC32;
  // Offset 16 is the header's own checksum field. It is cleared in the sector buffer only, and the
  // sum then covers as many bytes as the header claims, which may be more than the record holds.
  RecordAt<le32>(sector.span(), 16) = 0;
  if (Crc(sector.span().first(header.HeaderSize)) != stored) {
    Log("Gpt crc corrupt!");
    return false;
  }
  const uint64_t array_bytes =
      uint64_t{header.NumberOfPartitionEntries} * header.SizeOfPartitionEntry;
  const uint64_t last = disk_->last_sector();
  // Tested ahead of the general bounds so that the entry count is kept as the reason of the
  // refusal. Both copies may be refused, and the larger count stays.
  if (header.SizeOfPartitionEntry == sizeof(GptEntry) && array_bytes > kMaxArrayBytes) {
    Log("Gpt array of %u entries is too large", header.NumberOfPartitionEntries.value());
    refused_entries_ = std::max(refused_entries_, header.NumberOfPartitionEntries.value());
    return false;
  }
  // The order matters: the array's start is known to be on the disk before it is subtracted from
  // the last sector, so the count of sectors left cannot wrap.
  if (header.SizeOfPartitionEntry != sizeof(GptEntry) || array_bytes == 0 ||
      array_bytes % sector_size != 0 || header.PartitionEntryLBA > last ||
      array_bytes / sector_size > last - header.PartitionEntryLBA + 1 ||
      header.FirstUsableLBA > header.LastUsableLBA || header.LastUsableLBA > last) {
    Log("Gpt header bounds do not fit the disk");
    return false;
  }
  // A write of the table goes to the header's own sector, the other copy's and the arrays: none
  // may lie where the partitions do. The other copy's array lies between it and the usable range.
  const uint64_t array_sectors = array_bytes / sector_size;
  const uint64_t other = header.AlternateLBA;
  // With a usable range of 34 to 966 and 32 array sectors, an alternate at 999 leaves a distance
  // of 33 and passes, while 998 leaves 32 and fails. Seen from the alternate, the other header at
  // 1 passes because 1 + 32 is below 34.
  const bool other_fits = other > header.LastUsableLBA
                              ? other - header.LastUsableLBA > array_sectors
                              : other + array_sectors < header.FirstUsableLBA;
  // The last condition refuses a header that lies inside its own array, since writing one would
  // destroy the other.
  if (header.MyLBA != lba || other > last || other == lba || !other_fits ||
      InsideUsable(header, lba, 1) ||
      InsideUsable(header, header.PartitionEntryLBA, array_sectors) ||
      (lba >= header.PartitionEntryLBA && lba - header.PartitionEntryLBA < array_sectors)) {
    Log("Gpt header places the table among the partitions");
    return false;
  }
  return true;
}

bool GptPartitions::InsideUsable(const GptHeader& header, uint64_t first, uint64_t count) {
  // Ranges that only touch do not count: an array at 2 with 32 sectors ends at 33, just before a
  // first usable sector of 34.
  return first <= header.LastUsableLBA && first + count > header.FirstUsableLBA;
}

bool GptPartitions::ReadArray(const GptHeader& header, Bytes& array) const {
  const uint64_t bytes = uint64_t{header.NumberOfPartitionEntries} * header.SizeOfPartitionEntry;
  // The size comes from the disk, so the header must have passed ReadHeader, which bounds it and
  // makes it whole sectors.
  AlignedBuffer buffer(bytes);
  if (disk_->Read(header.PartitionEntryLBA, buffer.span())) return false;
  if (Crc(buffer.span()) != header.PartitionEntryArrayCRC32) {
    Log("Gpt arrays crc corrupt!");
    return false;
  }
  array.assign(buffer.begin(), buffer.end());
  return true;
}

bool GptPartitions::CheckEntries(const GptHeader& header, std::vector<GptEntry>& entries) const {
  Bytes array;
  if (!ReadArray(header, array)) return false;
  entries.clear();
  for (uint32_t i = 0; i < header.NumberOfPartitionEntries; ++i) {
    // The fixed stride holds because ReadHeader refuses any other entry size. Empty slots are
    // copied too; LoadHeaders drops them.
    entries.push_back(LoadRecord<GptEntry>(array, uint64_t{i} * sizeof(GptEntry)));
  }
  return true;
}

ErrorRef GptPartitions::LoadHeaders() {
  const uint64_t region_end = start_ + size_ - 1;
  refused_entries_ = 0;
  read_from_alternate_ = false;
  GptHeader alternate{};
  std::vector<GptEntry> entries;
  Log("Try to load Alternate Header from %lli ", static_cast<long long>(region_end));
  uint64_t alternate_lba = region_end;
  bool alternate_known = ReadHeader(alternate_lba, alternate);
  // A protective entry that stops short of the disk's end still leaves the alternate there.
  if (!alternate_known && region_end != disk_->last_sector()) {
    alternate_lba = disk_->last_sector();
    alternate_known = ReadHeader(alternate_lba, alternate);
  }
  if (!alternate_known) Log("Warning: alternate header damaged");

  Log("try to loading Header from %lli", static_cast<long long>(start_));
  GptHeader primary{};
  // The primary wins whenever both its header and its array pass, whatever state the alternate is
  // in.
  if (ReadHeader(start_, primary) && CheckEntries(primary, entries)) {
    refused_entries_ = 0;
    header_ = primary;
  } else {
    if (!alternate_known || !ReadHeader(alternate_lba, alternate) ||
        !CheckEntries(alternate, entries)) {
      return make_error(ErrorCode::kNoValidTable);
    }
    Log("Primary header damaged. using Alternate table.");
    // Cleared once a copy is accepted, so a count remains only when no copy could be used.
    refused_entries_ = 0;
    read_from_alternate_ = true;
    header_ = alternate;
    // The rest of the class treats header_ as the primary, so the alternate is turned round: one
    // at 999 that names 1 becomes a header at 1 that names 999, with its array at 2.
    header_.MyLBA = alternate.AlternateLBA;
    header_.AlternateLBA = alternate.MyLBA;
    header_.PartitionEntryLBA = header_.MyLBA + 1;
    header_.HeaderSize = GptHeader::kSize;
    UpdateHeaderCrc(header_);
  }
  first_usable_ = header_.FirstUsableLBA;
  last_usable_ = header_.LastUsableLBA;
  const uint64_t last = disk_->last_sector();
  const uint64_t usable = last_usable_;
  // An entry that starts in the usable range but runs past the disk is kept, to be shown cut. With
  // 966 usable and 999 last, 900 to 2000 stays, and 980 to 2000 goes.
  std::erase_if(entries, [last, usable](const GptEntry& entry) {
    return IsAllZero(BytesOf(entry)) || entry.EndingLBA < entry.StartingLBA ||
           (entry.EndingLBA > last && entry.StartingLBA > usable);
  });
  // InsertEntry and GetLayout both depend on this order.
  std::stable_sort(entries.begin(), entries.end(), [](const GptEntry& a, const GptEntry& b) {
    return a.StartingLBA < b.StartingLBA;
  });
  entries_ = std::move(entries);
  changed_ = false;
  return NoError;
}

void GptPartitions::CreateNewTable() {
  const uint32_t array_sectors = kArrayBytes / disk_->sector_size();
  header_ = GptHeader{};
  header_.Signature = GptHeader::kSignature;
  header_.Revision = GptHeader::kRevision;
  header_.HeaderSize = GptHeader::kSize;
  header_.MyLBA = 1;
  header_.AlternateLBA = start_ + size_ - 1;
  // Sector 0, the header and the array come first, and the mirror image closes the region. With 32
  // array sectors and a region ending at 999, the usable range is 34 to 966.
  header_.FirstUsableLBA = array_sectors + 2;
  header_.LastUsableLBA = header_.AlternateLBA - array_sectors - 1;
  header_.DiskGUID = make_random_uuid();
  header_.PartitionEntryLBA = header_.MyLBA + 1;
  header_.NumberOfPartitionEntries = kCreatedEntries;
  header_.SizeOfPartitionEntry = sizeof(GptEntry);
  first_usable_ = header_.FirstUsableLBA;
  last_usable_ = header_.LastUsableLBA;
  entries_.clear();
  changed_ = true;
}

// Refuses an entry that leaves the usable range or overlaps another.
void GptPartitions::InsertEntry(std::vector<GptEntry>& entries, const GptEntry& entry) const {
  if (entry.EndingLBA < entry.StartingLBA || entry.StartingLBA < first_usable_ ||
      entry.EndingLBA > last_usable_) {
    throw Error(ErrorCode::kBadExtent);
  }
  // In sorted order, the first entry that ends at or after the new start is the one that could
  // overlap, and otherwise the place to insert before. Between 100 to 199 and 300 to 399, a new
  // 200 to 299 fits, while 200 to 300 is refused.
  const auto next = std::ranges::find_if(
      entries, [&](const GptEntry& other) { return other.EndingLBA >= entry.StartingLBA; });
  if (next != entries.end() && next->StartingLBA <= entry.EndingLBA) {
    throw Error(ErrorCode::kBadExtent);
  }
  entries.insert(next, entry);
}

Guid GptPartitions::CreateEntry(uint64_t first, uint64_t size, const Guid& type,
                                const std::u16string& name) {
  if (entries_.size() + 1 >= header_.NumberOfPartitionEntries) throw Error(ErrorCode::kTableFull);
  // The second test catches a sum that wraps past 64 bits. Zero needs its own test, because at
  // sector 0 it would wrap to the highest number and pass the other.
  if (size == 0 || first + size - 1 < first) throw Error(ErrorCode::kBadExtent);
  GptEntry entry{};
  entry.PartitionTypeGUID = type;
  entry.StartingLBA = first;
  entry.EndingLBA = first + size - 1;
  entry.UniquePartitionGUID = make_random_uuid();
  // Cut at the first zero unit or at the field's length; without a zero, find returns the largest
  // value and the length wins.
  const std::u16string cut = name.substr(0, std::min(name.find(u'\0'), GptEntry::kNameUnits));
  StoreName(entry, cut);
  InsertEntry(entries_, entry);
  changed_ = true;
  return entry.UniquePartitionGUID;
}

GptEntry& GptPartitions::Find(const Guid& unique) {
  const auto entry = std::ranges::find(entries_, unique, &GptEntry::UniquePartitionGUID);
  if (entry == entries_.end()) throw Error(ErrorCode::kNoSuchEntry);
  return *entry;
}

void GptPartitions::DeleteEntry(const Guid& unique) {
  GptEntry& entry = Find(unique);
  if (entry.Attributes & GptEntry::kHardwarePartition) throw Error(ErrorCode::kFixedPartition);
  // The index is worked out from the entry's address, which holds because Find returns a reference
  // into entries_. That reference is not valid after the erase.
  entries_.erase(entries_.begin() + (&entry - entries_.data()));
  changed_ = true;
}

void GptPartitions::ChangeEntry(const Guid& unique, uint64_t first, uint64_t size) {
  GptEntry changed = Find(unique);
  if (changed.Attributes & GptEntry::kHardwarePartition) throw Error(ErrorCode::kFixedPartition);
  if (size == 0 || first + size - 1 < first) throw Error(ErrorCode::kBadExtent);
  changed.StartingLBA = first;
  changed.EndingLBA = first + size - 1;
  // The change is tried on a copy without the old entry, so the entry does not collide with
  // itself, and a refusal leaves the table as it was.
  std::vector<GptEntry> copy = entries_;
  std::erase_if(copy, [&](const GptEntry& entry) { return entry.UniquePartitionGUID == unique; });
  InsertEntry(copy, changed);
  entries_ = std::move(copy);
  changed_ = true;
}

void GptPartitions::SetEntryType(const Guid& unique, const Guid& type) {
  Find(unique).PartitionTypeGUID = type;
  changed_ = true;
}

void GptPartitions::SetEntryFlag(const Guid& unique, bool hardware) {
  GptEntry& entry = Find(unique);
  // Only this one bit changes. While it is set, DeleteEntry and ChangeEntry refuse the entry, but
  // its type and name can still be changed.
  entry.Attributes = hardware ? (entry.Attributes | GptEntry::kHardwarePartition)
                              : (entry.Attributes & ~GptEntry::kHardwarePartition);
  changed_ = true;
}

void GptPartitions::SetEntryName(const Guid& unique, const std::u16string& name) {
  StoreName(Find(unique), name.substr(0, GptEntry::kNameUnits));
  changed_ = true;
}

std::vector<GptEntry> GptPartitions::GetLayout() const {
  std::vector<GptEntry> layout;
  // A free range is an entry with both GUIDs nil, which is what IsFreeEntry looks for.
  const auto free_range = [](uint64_t first, uint64_t last) {
    GptEntry range{};
    range.StartingLBA = first;
    range.EndingLBA = last;
    return range;
  };
  uint64_t cursor = first_usable_;
  for (const GptEntry& entry : entries_) {
    if (entry.StartingLBA > cursor) layout.push_back(free_range(cursor, entry.StartingLBA - 1));
    layout.push_back(entry);
    // Entries read from a disk may overlap, and the cursor must not move back: after 100 to 299,
    // an entry of 150 to 199 leaves it at 300.
    cursor = std::max<uint64_t>(cursor, entry.EndingLBA + 1);
  }
  if (cursor < last_usable_) layout.push_back(free_range(cursor, last_usable_));
  return layout;
}

Bytes GptPartitions::ArrayImage() const {
  Bytes array(uint64_t{header_.NumberOfPartitionEntries} * header_.SizeOfPartitionEntry);
  // Entries are packed in the order of their starts, so one may land in another slot than it was
  // read from.
  for (size_t i = 0; i < entries_.size() && (i + 1) * sizeof(GptEntry) <= array.size(); ++i) {
    StoreRecord(ByteSpan(array), i * sizeof(GptEntry), entries_[i]);
  }
  return array;
}

// The array first: a header never names the checksum of an array that is not on the disk, so a
// copy cut between the two is one whose header and array disagree, which readers pass over for the
// other copy.
void GptPartitions::WriteCopy(const GptHeader& header, ConstByteSpan array) {
  AlignedBuffer aligned(array.size());
  std::ranges::copy(array, aligned.begin());
  if (ErrorRef error = disk_->Write(header.PartitionEntryLBA, aligned.span())) throw Error(error);
  AlignedBuffer sector(disk_->sector_size());
  StoreRecord(sector.span(), 0, header);
  if (ErrorRef error = disk_->Write(header.MyLBA, sector.span())) throw Error(error);
}

void GptPartitions::Write() {
  if (!changed_) return;
  const Bytes array = ArrayImage();
  header_.HeaderSize = GptHeader::kSize;
  // The array's checksum is part of the header, so it has to be stored before the header's own is
  // computed.
  header_.PartitionEntryArrayCRC32 = Crc(array);
  UpdateHeaderCrc(header_);
  // The primary reaches the medium before the alternate is touched, so that whatever stops the
  // writes on the way leaves one copy whole: the old alternate or the new primary.
  WriteCopy(header_, array);
  FlushDisk();
  GptHeader alternate = header_;
  alternate.MyLBA = header_.AlternateLBA;
  alternate.AlternateLBA = header_.MyLBA;
  // The alternate's array lies directly before its header: with the header at 999 and 32 sectors
  // it starts at 967, right after a usable range that ends at 966.
  alternate.PartitionEntryLBA = alternate.MyLBA - EntriesSectors();
  UpdateHeaderCrc(alternate);
  WriteCopy(alternate, array);
  FlushDisk();
}

void GptPartitions::FlushDisk() {
  if (ErrorRef error = disk_->Flush()) throw Error(error);
}

std::unique_ptr<GptPartitions> GptPartitions::Clone() const {
  return std::make_unique<GptPartitions>(*this);
}

void GptPartitionsRemover::Write() {
  AlignedBuffer sector(disk_->sector_size());
  // Both header sectors are tried even if the first write fails. If both fail the second error is
  // thrown, and the flush happens only when neither did.
  ErrorRef failure;
  if (ErrorRef error = disk_->Write(MyLBA(), sector.span())) failure = error;
  if (ErrorRef error = disk_->Write(AlternateLBA(), sector.span())) failure = error;
  if (failure) throw Error(failure);
  FlushDisk();
}

std::unique_ptr<GptPartitions> GptPartitionsRemover::Clone() const {
  // Overridden so that a clone keeps this class's Write and does not store a table.
  return std::make_unique<GptPartitionsRemover>(*this);
}

}  // namespace Fdisk::Gpt
