/*
 * Opens an NTFS volume by finding the runs of its MFT, then moves records and attribute contents
 * between buffers and the disk through those runs. Opening has a fixed order: record 0, from the
 * MFT or its mirror, yields the runlist, and after that the records of the mirror and of the boot
 * file can be read by number. Transfers of records go through ReadStream and WriteStream, which
 * cut a buffer at the borders of runs. SaveRecord repeats the first records in the mirror, and the
 * label methods build a changed record in memory before it is saved.
 */
#include "imaging/ntfs/volume.h"

#include "disks/holders/zeroed_reads.h"
#include "files/ntfs_format/mft_extent.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "imaging/ntfs/attribute_context.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

void RequireOfRecord(bool condition) {
  if (!condition) Throw(ErrorCode::kFileRecordCorrupted);
}

Attribute PlainDataOf(const FileRecord& record) {
  const std::optional<Attribute> data = record.FindAttr(AttributeType::kData);
  RequireOfRecord(data && data->IsPlainStream());
  return *data;
}

// The run that holds the start of the attribute; later runs are left out. That is enough to
// compare a system file's place with the one that the boot sector gives.
ClusterRun FirstRun(const Attribute& attribute, const Geometry& geometry) {
  return StoredRunlist(attribute.ReadRuns(geometry)).Lookup(0);
}

// Whether the record is a base record whose unnamed $DATA can describe the MFT that the boot
// sector places.
bool DescribesMft(const FileRecord& record, const Geometry& geometry) {
  // A further extent of some file's $DATA lies in a record that is not a base record, and the MFT
  // cannot be opened from such a piece.
  if (!record.is_base()) return false;
  const std::optional<Attribute> data = record.FindAttr(AttributeType::kData);
  if (!data || data->resident()) return false;
  // An error in the runs is just a "no" here, so that LoadFirstRecord can go on to the other copy.
  // A cancel has to get out all the same, or the opening would carry on after it.
  try {
    return ::ntfs::DescribesMft(data->extent(), data->ReadRuns(geometry),
                                record.FindAttr(AttributeType::kAttributeList).has_value(),
                                {.mft_cluster = geometry.mft_cluster,
                                 .cluster_size = geometry.cluster_bytes(),
                                 .record_size = geometry.record_bytes(),
                                 .cluster_count = geometry.clusters});
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
    return false;
  }
}

// Calls `transfer(sector of the volume, part of the buffer)` for each run in the way.
template <typename Span, typename Transfer>
void SplitAtRuns(const StoredRunlist& runlist, uint32_t cluster_sectors, uint64_t sector,
                 Span buffer, Transfer transfer) {
  // Lookup gives the run from the asked cluster on, so the sectors passed within that cluster are
  // all that is added. With 8 sectors to a cluster, sector 21 is in cluster 2 with 5 passed; if
  // that cluster is at LCN 100 with 4 clusters left, the part starts at sector 805 and takes at
  // most 32 - 5 = 27 sectors.
  while (!buffer.empty()) {
    const ClusterRun run = runlist.Lookup(sector / cluster_sectors);
    // A hole has no place on the disk, so it is an error here for reads and writes alike, and is
    // not filled with zeros.
    if (run.sparse()) Throw(ErrorCode::kRunlistCorrupted);
    const uint32_t passed = sector % cluster_sectors;
    const uint64_t run_bytes = (uint64_t{run.length} * cluster_sectors - passed) * kSectorSize;
    const Span part = buffer.first(std::min<uint64_t>(run_bytes, buffer.size()));
    transfer(run.lcn * cluster_sectors + passed, part);
    sector += part.size() / kSectorSize;
    buffer = buffer.subspan(part.size());
  }
}

}  // namespace

Volume Volume::LoadMft(FSProcessor& device, const Geometry& geometry) {
  // The layout is empty at first and its count of records is 0, so LoadRecord refuses every number
  // until LoadMftRunlist has run.
  Volume volume(device, geometry, {});
  volume.LoadMftRunlist();
  volume.LoadMirrorAndBoot();
  return volume;
}

uint64_t ZeroedSectorsOf(const std::function<void()>& read) {
  uint64_t zeroed = 0;
  {
    disks::ZeroedReadWatch watch;
    read();
    zeroed = watch.Take();
  }
  // Taking the count used the notes up for the inner watch. They are made again once it has ended,
  // one for each sector, so that a watch around this call counts them too.
  for (uint64_t sector = 0; sector < zeroed; ++sector) disks::NoteZeroedRead();
  return zeroed;
}

// Record 0 from the MFT, or from $MFTMirr where the MFT's cannot be read or is damaged. Where the
// mirror's fails too, the MFT's error, with its code and cause, names both, each as it was lost.
FileRecord Volume::LoadFirstRecord() {
  struct Copy {
    std::optional<FileRecord> record;
    ErrorRef error;
    // Of a sector that the disk did not give, or whose zeros a Skip put in its place.
    bool unread = false;
  };
  const auto load_at = [&](uint32_t cluster) {
    Copy copy;
    // The error is caught within the lambda, so that ZeroedSectorsOf still returns its count when
    // the load fails; thrown through it, the count would be lost.
    const uint64_t zeroed = ZeroedSectorsOf([&] {
      try {
        copy.record = FileRecord::Load(
            kMftRecord,
            device_->LoadSectors(cluster * geometry_.cluster_sectors, geometry_.record_sectors));
      } catch (const Common::Error& error) {
        if (error.Is(ErrorCode::kCanceled)) throw;
        copy.error = error;
      }
    });
    // Zeros in place of a sector do not load as a record, which alone would look like damage; the
    // count tells the two apart. A copy that did load is not unread, whatever was noted.
    copy.unread = !copy.record && (zeroed != 0 || copy.error.Is(ErrorCode::kRead));
    return copy;
  };
  Copy own = load_at(geometry_.mft_cluster);
  // Loading is not enough: a record 0 that is sound in form but describes another place than the
  // boot sector's gives way to the mirror's. The mirror is not read at all when this copy passes.
  if (own.record && DescribesMft(*own.record, geometry_)) return std::move(*own.record);
  Copy mirror = load_at(geometry_.mirror_cluster);
  const auto through_mirror = [&] {
    // Set before any further record is read, as ReadRecords goes by this flag to choose the place
    // of record 0.
    mft_.first_record_from_mirror = true;
    mft_.first_record_unread = own.unread;
    return std::move(*mirror.record);
  };
  if (mirror.record && DescribesMft(*mirror.record, geometry_)) return through_mirror();
  // Where neither copy describes the MFT, the one that is a record at all is read as it is, and
  // the volume fails where that record does.
  if (own.record) return std::move(*own.record);
  if (mirror.record) return through_mirror();
  const TextId text = own.unread ? (mirror.unread ? texts::kErrorMftRecordAndMirrorUnread
                                                  : texts::kErrorMftRecordUnreadMirrorDamaged)
                                 : (mirror.unread ? texts::kErrorMftRecordDamagedMirrorUnread
                                                  : texts::kErrorMftRecordAndMirrorLost);
  // The line names both copies as they were lost; where neither sector was read, the disk's own
  // question told the failure already, and the read failure below stays for the code alone.
  const int64_t untold = own.unread && mirror.unread ? 1 : 0;
  throw Error(make_error_wtext({own.error.Code(), ErrorLocation(own.error.Location())},
                               Processor::format_message(CatalogueText(text),
                                                         uint64_t{geometry_.mirror_cluster}),
                               {{Processor::kCausesUntoldMark, untold}})
                  .CausedBy(own.error.Cause()));
}

void Volume::LoadMftRunlist() {
  FileRecord record = LoadFirstRecord();
  RequireOfRecord(record.is_base());
  const uint64_t size = PlainDataOf(record).data_size();
  // The size must be a whole number of records and must fit in the volume, or the count made from
  // it would reach past what can exist.
  RequireOfRecord(size % geometry_.record_bytes() == 0 &&
                  geometry_.ClustersFor(size) <= geometry_.clusters);
  // Set before the runlist is loaded: further extents may be described in other records, and
  // LoadRecord refuses numbers from this count on.
  mft_.records = size / geometry_.record_bytes();
  RequireOfRecord(mft_.records >= kFirstUserRecord);

  // The record of each further extent is read through the extents before it.
  AttributeContext(*this, std::move(record)).LoadRunlist(AttributeType::kData, {}, mft_.runlist);
  if (mft_.runlist.HasHoles()) Throw(ErrorCode::kRunlistCorrupted);
  const ClusterRun first = mft_.runlist.Lookup(0);
  // A run of 2 clusters of 8 sectors holds 16 / 2 = 8 records of 2 sectors; a long run is cut to
  // kFirstUserRecord. One cluster of 1 sector gives 0, which the next check refuses.
  mft_.leading_records = std::min(
      kFirstUserRecord, first.length * geometry_.cluster_sectors / geometry_.record_sectors);
  // Record 0 was read as one piece from the boot sector's cluster, so the first run must begin
  // there and hold at least that record. The runs together must cover the whole size, or a record
  // below the count could have no place.
  RequireOfRecord(first.lcn == geometry_.mft_cluster && mft_.leading_records != 0 &&
                  mft_.runlist.end_vcn() >= geometry_.ClustersFor(size));
}

void Volume::LoadMirrorAndBoot() {
  const FileRecord mirror_record = LoadRecord(kMirrorRecord);
  const Attribute mirror = PlainDataOf(mirror_record);
  RequireOfRecord(mirror.data_size() != 0 && mirror.data_size() % geometry_.record_bytes() == 0);
  // SaveRecord repeats the records below this number. A mirror longer than the MFT is cut to the
  // records that exist.
  mft_.mirror_records =
      std::min<uint64_t>(mirror.data_size() / geometry_.record_bytes(), mft_.records);
  const uint64_t mirror_bytes = uint64_t{mft_.mirror_records} * geometry_.record_bytes();
  const ClusterRun mirror_run = FirstRun(mirror, geometry_);
  // The mirror's part in use must be one run at the boot sector's place, because SaveRecord finds
  // a record there by plain addition and looks up no runs.
  RequireOfRecord(mirror_run.lcn == geometry_.mirror_cluster &&
                  mirror_run.length >= geometry_.ClustersFor(mirror_bytes));

  const FileRecord boot_record = LoadRecord(kBootRecord);
  const Attribute boot = PlainDataOf(boot_record);
  const ClusterRun boot_run = FirstRun(boot, geometry_);
  RequireOfRecord(boot.data_size() >= kSectorSize && boot_run.lcn == 0);
  // Counts the clusters of the first run that the data takes, so space allocated past its end is
  // left out.
  mft_.boot_clusters = std::min<uint64_t>(boot_run.length, geometry_.ClustersFor(boot.data_size()));
}

void Volume::ReadStream(const StoredRunlist& runlist, uint64_t first_sector,
                        ByteSpan buffer) const {
  SplitAtRuns(runlist, geometry_.cluster_sectors, first_sector, buffer,
              [&](uint32_t sector, ByteSpan part) { device_->ReadSectors(sector, part); });
}

void Volume::WriteStream(const StoredRunlist& runlist, uint64_t first_sector,
                         ConstByteSpan buffer) {
  SplitAtRuns(runlist, geometry_.cluster_sectors, first_sector, buffer,
              [&](uint32_t sector, ConstByteSpan part) { device_->WriteSectors(sector, part); });
  // Told once for the whole buffer, after its last run has been written.
  device_->ReportProgress();
}

AlignedBuffer Volume::LoadStream(const StoredRunlist& runlist, uint64_t size) const {
  // For a size of 1000 the buffer has 1024 bytes, and the last 24 are whatever the disk holds
  // there, so callers must go by `size`.
  AlignedBuffer buffer(RoundUp(size, kSectorSize));
  ReadStream(runlist, 0, buffer);
  return buffer;
}

FileRecord Volume::LoadRecord(uint32_t number) const {
  if (number >= mft_.records) Throw(ErrorCode::kInvalidFileReference);
  AlignedBuffer stored(geometry_.record_bytes());
  ReadRecords(number, stored);
  return FileRecord::Load(number, stored);
}

void Volume::SaveRecord(const FileRecord& record) {
  AlignedBuffer stored(geometry_.record_bytes());
  record.Save(stored);
  WriteRecords(record.number(), stored);
  // The MFT's copy is written first, then the mirror's. With the mirror at cluster 2, 8 sectors to
  // a cluster and 2 to a record, record 3 goes to sector 16 + 6 = 22. Record 0 goes to both places
  // even when the volume was opened through the mirror.
  if (record.number() < mft_.mirror_records) {
    const uint32_t mirror_sector = geometry_.mirror_cluster * geometry_.cluster_sectors;
    device_->WriteSectors(mirror_sector + record.number() * geometry_.record_sectors, stored);
  }
}

// A volume opened through the mirror's record 0 reads that record there every time, so that the
// scan, the digests and a resize see the copy that the volume was opened by, and the MFT's own copy
// is neither read nor trusted.
void Volume::ReadRecords(uint32_t first, ByteSpan buffer) const {
  if (first == 0 && mft_.first_record_from_mirror && !buffer.empty()) {
    const ByteSpan record = buffer.first(std::min<size_t>(geometry_.record_bytes(), buffer.size()));
    device_->ReadSectors(geometry_.mirror_cluster * geometry_.cluster_sectors, record);
    buffer = buffer.subspan(record.size());
    // What is left of the buffer begins with record 1, which comes from the MFT as usual. A buffer
    // shorter than a record is empty by now and ends at the next line.
    first = 1;
    if (buffer.empty()) return;
  }
  ReadStream(mft_.runlist, uint64_t{first} * geometry_.record_sectors, buffer);
}

void Volume::WriteRecords(uint32_t first, ConstByteSpan buffer) {
  // Writes the MFT alone; a caller that changes the first records this way leaves the mirror as it
  // was.
  WriteStream(mft_.runlist, uint64_t{first} * geometry_.record_sectors, buffer);
}

void Volume::ForEachRecord(const Bitmap& wanted,
                           const std::function<void(uint32_t, ConstByteSpan)>& visit) const {
  ForEachRecordNotingZeros(
      wanted, [&](uint32_t number, ConstByteSpan stored, bool) { visit(number, stored); });
}

void Volume::ForEachRecordNotingZeros(
    const Bitmap& wanted, const std::function<void(uint32_t, ConstByteSpan, bool)>& visit) const {
  const size_t size = geometry_.record_bytes();
  AlignedBuffer batch(kReadBatchBytes);
  // Batches start at a wanted record and take in the unwanted ones that follow, to read them in
  // one piece. With room for 64 records and 5, 7 and 100 wanted, the first batch is 5 to 68 and
  // the next starts at 100. The count of records is not checked here, so `wanted` must not be
  // longer than the MFT.
  for (uint64_t first = wanted.NextSet(0); first < wanted.size();) {
    const uint64_t end = std::min(first + batch.size() / size, wanted.size());
    const uint64_t zeroed =
        ZeroedSectorsOf([&] { ReadRecords(first, batch.span().first((end - first) * size)); });
    for (uint64_t number = first; number < end; ++number) {
      if (wanted.Test(number)) {
        // The span points into the batch, which the next round overwrites, so `visit` must copy
        // what it wants to keep. The flag is that of the whole batch and does not tell which
        // record got the zeros.
        visit(number, batch.span().subspan((number - first) * size, size), zeroed != 0);
      }
    }
    first = wanted.NextSet(end);
  }
}

LabelBytes Volume::ReadLabel() const {
  LabelBytes label{};
  const FileRecord record = LoadRecord(kVolumeRecord);
  const std::optional<Attribute> name = record.FindAttr(AttributeType::kVolumeName);
  if (name && name->resident()) {
    // Takes whole UTF-16 units, so 7 bytes give 6, and cuts a name that is longer than the label.
    // The rest stays zero, as does all of it where there is no resident name.
    const size_t size = std::min(RoundDown(name->value().size(), sizeof(le16)), label.size());
    std::copy_n(name->value().begin(), size, label.begin());
  }
  return label;
}

std::optional<FileRecord> Volume::RecordWithLabel(const LabelBytes& label) const {
  AttributeContext file(*this, LoadRecord(kVolumeRecord));
  const std::optional<Attribute> name = file.FindAttr(AttributeType::kVolumeName);
  if (!name || !name->resident()) return std::nullopt;
  Bytes new_name = MakeResidentAttribute(AttributeType::kVolumeName, LabelText(label));
  // Entries of an attribute list refer to an attribute by its id, so the new name keeps the old
  // one's.
  RecordAt<AttributeHeader>(new_name).id = name->header().id;

  // The name may lie in another record than the base one, and it is the record that holds it that
  // must be changed and saved.
  FileRecord record = file.RecordOf(*name);
  std::vector<Bytes> attributes;
  for (const Attribute& attribute : record.Attributes()) {
    attributes.push_back(attribute.Is(AttributeType::kVolumeName) ? new_name : attribute.Copy());
  }
  // A longer name may not fit beside the other attributes. The check comes before the record is
  // changed.
  if (!record.CanHold(attributes)) return std::nullopt;
  record.SetAttributes(attributes);
  return record;
}

bool Volume::CanTakeLabel(const LabelBytes& label) const {
  // Builds the whole record and drops it, so the answer comes from the same steps that WriteLabel
  // takes.
  return RecordWithLabel(label).has_value();
}

bool Volume::WriteLabel(const LabelBytes& label) {
  const std::optional<FileRecord> record = RecordWithLabel(label);
  if (!record) return false;
  SaveRecord(*record);
  return true;
}

ConstByteSpan LabelText(const LabelBytes& label) {
  ConstByteSpan text = label;
  // Goes back from the end by whole units, so the bytes 41 00 00 00 become 41 00 and the zero half
  // of a letter stays. Zeros before the last letter stay too, and a label of zeros gives an empty
  // text.
  while (!text.empty() && IsAllZero(text.last(sizeof(le16)))) {
    text = text.first(text.size() - sizeof(le16));
  }
  return text;
}

}  // namespace resizer::ntfs
