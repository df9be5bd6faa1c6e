/*
 * Turns an NTFS file into a sequence of backup records. The constructor queues the parts in output
 * order: attributes, times, security, reparse data, object id, and then the data streams, either
 * as Windows stream records or in their encrypted form. Records are then taken from the front of
 * the queue, with AnnounceNextRecord publishing the kind and size of the next one. Produce reads a
 * record itself, while HandOver and Prepare can pass the reads to the caller; all three advance
 * the same position, so their order decides what comes next.
 */
#include "files/ntfs/backup_object.h"

#include "files/ntfs/damage.h"
#include "files/ntfs/efs.h"
#include "files/ntfs/efs_backup.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_time.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace ntfs {
namespace {

using Header = WindowsStreamHeader;

constexpr uint64_t kLargestDataRecord = 64 * kKiB;
// Of the data that the compute pool's jobs read themselves.
constexpr size_t kLargestHandedOverPiece = kMiB;

// An attribute may store the first id alone; the fields it does not reach stay zero.
struct ObjectIdRecord {
  ObjectId id;
  ObjectId birth_volume;
  ObjectId birth_id;
  ObjectId domain;
};
// The struct is read and written as raw bytes, so it must have no padding.
static_assert(sizeof(ObjectIdRecord) == 64);

}  // namespace

// With 150 KiB left, the records are 64, 64 and 22 KiB; zero then tells AnnounceNextRecord that
// the part is used up.
size_t StreamContent::record_size() const { return std::min(left_.length, kLargestDataRecord); }

void StreamContent::ReadRecord(ByteSpan record) {
  stream_.ReadExact(left_.start, record);
  // Only after the read has succeeded, so that a failure leaves the position where it was.
  Advance(record.size());
}

// Whatever would stop the reads, ReadRecord meets in its turn.
bool StreamContent::HandOver(size_t most,
                             std::vector<FileSystemDriver::BackupObject::LaterRead>& reads,
                             uint64_t& position) {
  if (!hands_over_ || left_.length == 0) return false;
  const uint64_t size = std::min<uint64_t>(left_.length, most);
  try {
    if (!stream_.HandOverRead(left_.start, size, reads)) return false;
  } catch (const Common::Error&) {
    // Drops reads gathered before the failure. The position has not moved, so the caller can still
    // fetch the same bytes through ReadRecord.
    reads.clear();
    return false;
  }
  // Must be taken before Advance moves the start.
  position = left_.start;
  Advance(size);
  return true;
}

// A resident stream's bytes are in its file record, which is at hand.
bool StreamContent::Prepare(Bytes& head,
                            std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) {
  const size_t size = record_size();
  try {
    if (stream_.HandOverRead(left_.start, size, reads)) {
      // An empty head tells the caller that the bytes come from the reads; otherwise the head
      // holds the record itself.
      head.clear();
      Advance(size);
      return true;
    }
  } catch (const Common::Error&) {
    reads.clear();
    return false;
  }
  // HandOverRead also declines compressed and encrypted values, which are left for Produce.
  if (!stream_.IsResident()) return false;
  head.resize(size);
  // This advances the position too, as the other branch does by hand.
  ReadRecord(head);
  reads.clear();
  return true;
}

BackupObject::Entries BackupObject::FindEntries() const {
  // One pass over the entries answers what would otherwise take a search for each type. The
  // pointer kept for the information leads into the record, so it is good only while the record's
  // entries stay put.
  Entries found;
  file_.record().ForEachEntry([&found](const AttributeEntry& entry) {
    // The first extent of an unnamed attribute, as BaseFileRecord::Find takes it.
    const auto first = [&entry] { return entry.key().name.empty() && entry.lowest_vcn() == 0; };
    switch (entry.type()) {
      case AttributeType::kStandardInformation:
        if (!found.information && first()) found.information = &entry;
        break;
      case AttributeType::kReparsePoint:
        found.reparse_point |= first();
        break;
      case AttributeType::kObjectId:
        found.object_id |= first();
        break;
      case AttributeType::kLoggedUtilityStream:
        found.encrypted |= IsEfsEntry(entry);
        break;
      case AttributeType::kData:
        (entry.key().name.empty() ? found.unnamed_data : found.named_data) = true;
        break;
      default:
        break;
    }
  });
  return found;
}

template <class Add>
void BackupObject::ForEachDataKey(const Entries& entries, Add add) const {
  const BaseFileRecord& record = file_.record();
  // Most files have the unnamed stream alone, which a directory does not store.
  if (!entries.named_data) {
    if (entries.unnamed_data && !record.IsDirectory()) add(AttributeKey{AttributeType::kData});
    return;
  }
  std::vector<AttributeKey> keys = record.KeysOf(AttributeType::kData);
  // A directory can have named streams, but an unnamed one is left out here as well.
  if (record.IsDirectory()) std::erase(keys, AttributeKey{AttributeType::kData});
  for (const AttributeKey& key : keys) add(key);
}

BackupObject::BackupObject(const NTFSFileObject& file, const BackupOptions& options) : file_(file) {
  const Entries entries = FindEntries();
  // A file without standard information counts as damaged, as its attributes and times come first
  // in the backup.
  RequireSound(entries.information != nullptr);
  AddAttributesAndTimes(options, *entries.information);
  if (!options.omit_security) {
    Bytes room;
    // None where the volume lost it, which the volume's root names.
    if (const ConstByteSpan security = file_.SecurityOf(room, *entries.information);
        !security.empty()) {
      AddWholeStream(Header::kSecurity, Header::kHoldsSecurity, security);
    }
  }
  if (entries.reparse_point) {
    AddWholeStream(Header::kReparseData, 0,
                   Attribute::Require(file_.record(), {AttributeType::kReparsePoint})
                       .ReadAll(kLargestReparsePoint));
  }
  if (entries.object_id && file_.driver().HasVersion3()) AddObjectId();

  if (!entries.encrypted || options.decrypt) {
    ForEachDataKey(entries, [&](const AttributeKey& key) {
      AddDataStream(Attribute::Require(file_.record(), key));
    });
  } else {
    // The stored EFS value goes ahead of the streams, which follow undeciphered. For a directory
    // it is all there is, so its named streams are not queued in this case.
    AddEfsHeader(parts_, ReadEfsValue(file_.record()));
    if (!file_.record().IsDirectory()) {
      const VolumeGeometry& geometry = file_.driver().geometry();
      ForEachDataKey(entries, [&](const AttributeKey& key) {
        AddEfsStream(parts_, Attribute::Require(file_.record(), key), geometry);
      });
    }
  }
  alignment_ = file_.driver().sector_size();
  // Needs the complete queue, so it comes last; from here on the first record can be fetched.
  AnnounceNextRecord();
}

void BackupObject::AddAttributesAndTimes(const BackupOptions& options,
                                         const AttributeEntry& information_entry) {
  const StandardInformation information = NTFSFileObject::StandardInformationOf(information_entry);
  le32 attributes = ToDosAttributes(information.attributes, file_.record().IsDirectory());
  // Data that goes out decrypted must not be labelled as encrypted.
  if (options.decrypt) attributes &= ~file_attribute::kEncrypted;
  parts_.AddFixed(BackupStreamKind::kAttributes, BytesOf(attributes));

  // Each time is split into its ms and ns fields; the creation time also serves as the birth time.
  const LayerTime write = FromTicks(information.times.modification);
  const LayerTime creation = FromTicks(information.times.creation);
  const LayerTime access = FromTicks(information.times.access);
  const BackupTimesRecord times = TimesRecordOf({.write = write.ms,
                                                 .creation = creation.ms,
                                                 .access = access.ms,
                                                 .write_ns = write.ns,
                                                 .creation_ns = creation.ns,
                                                 .access_ns = access.ns,
                                                 .birth = creation.ms,
                                                 .birth_ns = creation.ns});
  parts_.AddFixed(BackupStreamKind::kTimes, BytesOf(times));
}

// The header, the name and the start of the content.
void BackupObject::AddWindowsRecord(Header header, std::u16string_view name, ConstByteSpan start) {
  // Counted in bytes, so a name of 5 characters gives 10. Callers leave the field zero and it is
  // filled in here.
  header.name_size = name.size() * sizeof(char16_t);
  const ByteSpan bytes =
      parts_
          .AddFixed(BackupStreamKind::kWindowsData, sizeof header + header.name_size + start.size())
          .bytes();
  // The header's size may exceed the start copied here; the rest of the content follows from the
  // part queued next.
  StoreRecord(bytes, 0, header);
  for (size_t index = 0; index < name.size(); ++index) {
    StoreRecord(bytes, sizeof header + index * sizeof(char16_t), le16(name[index]));
  }
  std::copy(start.begin(), start.end(), bytes.begin() + sizeof header + header.name_size);
}

void BackupObject::AddWholeStream(uint32_t id, uint32_t attributes, ConstByteSpan content) {
  AddWindowsRecord({id, attributes, content.size(), 0}, {}, content);
}

void BackupObject::AddObjectId() {
  const auto attribute = Attribute::Find(file_.record(), {AttributeType::kObjectId});
  if (!attribute) return;
  ObjectIdRecord ids{};
  const size_t size = attribute->Read(0, WritableBytesOf(ids));
  // Less than one whole id is not worth a stream, and the file is backed up without it.
  if (size < sizeof ids.id) return;
  const bool has_no_history = IsAllZero(BytesOf(ids).subspan(sizeof ids.id));
  // Only a lone id or a full record gets a history filled in: this volume and the id itself become
  // its birth. A value of any other length, say 40 bytes, keeps its zeros.
  if (has_no_history && (size == sizeof ids.id || size == sizeof ids)) {
    ids.birth_volume = file_.driver().volume_id();
    ids.birth_id = ids.id;
  }
  // All 64 bytes go out, even where the attribute held 16.
  AddWholeStream(Header::kObjectId, 0, BytesOf(ids));
}

void BackupObject::AddDataStream(const Attribute& stream) {
  const bool unnamed = stream.key().name.empty();
  const std::u16string name = unnamed ? u"" : StreamNameOf(stream.key().name);
  const uint32_t id = unnamed ? Header::kData : Header::kAlternateData;
  const FileExtent whole{0, stream.GetDataSize()};
  // A plain value is stored whole.
  const bool packed = whole.length != 0 && stream.IsPacked();
  std::vector<FileExtent> ranges;
  if (packed) ranges = stream.GetDataRanges(0, whole.length);
  // ReadAgain relies on this to know that there is an unnamed stream to return to.
  has_unnamed_data_ |= unnamed;

  // A packed value without holes, such as a fully allocated compressed one, has a single range
  // equal to the whole and goes out like a plain stream.
  if (!packed || (ranges.size() == 1 && ranges.front() == whole)) {
    AddWindowsRecord({id, 0, whole.length, 0}, name, {});
    parts_.AddStream(stream, whole, unnamed);
    return;
  }
  // The stream's own header announces no content; the data follows in blocks that each start with
  // their offset.
  AddWindowsRecord({id, Header::kIsSparse, 0, 0}, name, {});
  // An empty block tells the length of a stream that ends in a hole.
  if (ranges.empty() || ranges.back().start + ranges.back().length != whole.length) {
    // A stream of 1 MiB with data only in its first 64 KiB gives the ranges {0, 64 KiB} and {1
    // MiB, 0}, and so blocks of 8 + 65536 = 65544 bytes and of 8 bytes.
    ranges.push_back({whole.length, 0});
  }
  for (const FileExtent& range : ranges) {
    const le64 offset = range.start;
    AddWindowsRecord({Header::kSparseBlock, Header::kIsSparse, sizeof offset + range.length, 0},
                     name, BytesOf(offset));
    parts_.AddStream(stream, range, unnamed);
  }
}

void BackupObject::AnnounceNextRecord() {
  // Drops parts with nothing left, including the empty range that ends a sparse stream, so that a
  // record of size zero is never announced.
  for (; !parts_.empty(); parts_.pop_front()) {
    const BackupPart& next = parts_.front();
    if (const size_t size = next.record_size()) {
      kind_ = next.kind();
      chunk_size_ = size;
      return;
    }
  }
  // The queue is empty: this kind marks the end of the backup.
  kind_ = BackupStreamKind::kNone;
}

bool BackupObject::HandOver(std::vector<LaterRead>& reads, uint64_t& position) {
  // One call may take up to 1 MiB, the content of 16 full records, instead of the size announced.
  if (parts_.empty() || !parts_.front().HandOver(kLargestHandedOverPiece, reads, position)) {
    return false;
  }
  // The part has shrunk or is used up, so the size announced before no longer holds.
  AnnounceNextRecord();
  return true;
}

bool BackupObject::Prepare(Bytes& head, std::vector<LaterRead>& reads) {
  if (parts_.empty() || !parts_.front().Prepare(head, reads)) return false;
  AnnounceNextRecord();
  return true;
}

void BackupObject::ReadAgain(uint64_t position, ByteSpan buffer) {
  // The position refers to the unnamed stream, so without one queued by AddDataStream there is
  // nothing to read again.
  if (!has_unnamed_data_) throw Common::Error(FileError::kNotSupported);
  Attribute::Require(file_.record(), {AttributeType::kData}).ReadExact(position, buffer);
}

size_t BackupObject::Produce(ByteSpan buffer) {
  // Kept in a local, since AnnounceNextRecord overwrites it with the size of the following record.
  // The buffer must hold at least this much, and a record must have been announced.
  const size_t size = chunk_size_;
  parts_.front().ReadRecord(buffer.first(size));
  AnnounceNextRecord();
  return size;
}

}  // namespace ntfs
