#include "imaging/ntfs/snapshot_scan.h"

#include "imaging/ntfs/index.h"

namespace resizer::ntfs {

SnapshotScan::SnapshotScan(const Volume& volume)
    : volume_(volume),
      mft_{.runlist = volume.mft().runlist,
           .item_sectors = volume.geometry().record_sectors,
           .processed = Bitmap(volume.records()),
           .bits = Bitmap(volume.records())},
      mft_bitmap_(OpenBitmap(kMftRecord, AttributeType::kBitmap, volume.records(),
                             ErrorCode::kMftBitmapCorrupted)),
      cluster_bitmap_(OpenBitmap(kBitmapRecord, AttributeType::kData, volume.geometry().clusters,
                                 ErrorCode::kBlockBitmapCorrupted)),
      referenced_(volume.geometry().clusters),
      files_(volume.records()) {
  mft_.runlist.BuildIndex();
}

SnapshotScan::Table SnapshotScan::OpenBitmap(uint32_t record, AttributeType type, uint64_t bits,
                                             ErrorCode error) const {
  return {.runlist = AttributeContext(volume_, record).LoadBitmapRunlist(type, {}, bits, error),
          .item_sectors = volume_.geometry().cluster_sectors,
          .processed = Bitmap(volume_.geometry().BitmapClusters(bits)),
          .bits = Bitmap(bits)};
}

uint32_t SnapshotScan::slot_sectors() const {
  return std::min(volume_.geometry().cluster_sectors, volume_.geometry().record_sectors);
}

Bitmap SnapshotScan::WatchedSlots() const {
  const uint32_t slots_per_cluster = volume_.geometry().cluster_sectors / slot_sectors();
  Bitmap slots(uint64_t{volume_.geometry().clusters} * slots_per_cluster);
  for (const Table* table : {&mft_, &mft_bitmap_, &cluster_bitmap_}) {
    table->runlist.MarkRuns(slots, slots_per_cluster);
  }
  return slots;
}

Contents SnapshotScan::Run(const PendingSector& pending_sector) {
  for (;;) {
    if (const std::optional<uint32_t> sector = pending_sector()) {
      ProcessSector(*sector);
    } else if (!ProcessNextBatch()) {
      return Conclude();
    }
  }
}

void SnapshotScan::ProcessSector(uint32_t sector) {
  const uint32_t cluster_sectors = volume_.geometry().cluster_sectors;
  const std::pair<Table*, const char*> tables[] = {
      {&mft_, "file record already processed"},
      {&mft_bitmap_, "MFT bitmap block already processed"},
      {&cluster_bitmap_, "block bitmap block already processed"}};
  for (const auto& [table, if_processed] : tables) {
    const std::optional<uint64_t> vcn = table->runlist.ReverseLookup(sector / cluster_sectors);
    if (!vcn) continue;
    const uint64_t item = (*vcn * cluster_sectors + sector % cluster_sectors) / table->item_sectors;
    if (item >= table->processed.size()) ThrowInternal("invalid record number for snapshot check");
    if (table->processed.Test(item)) ThrowInternal(if_processed);
    Process(*table, item, item + 1);
    return;
  }
  Throw(ErrorCode::kSnapshotFailed);  // a sector that we did not ask to be watched
}

bool SnapshotScan::ProcessNextBatch() {
  for (Table* table : {&mft_, &mft_bitmap_, &cluster_bitmap_}) {
    const uint64_t first = table->cursor = table->processed.NextClear(table->cursor);
    if (first == table->processed.size()) continue;
    const uint64_t limit = std::min(first + kReadBatchBytes / kSectorSize / table->item_sectors,
                                    table->processed.size());
    Process(*table, first, std::min(table->processed.FindNthSet(first, 0, limit), limit));
    return true;
  }
  return false;
}

void SnapshotScan::Process(Table& table, uint64_t first, uint64_t end) {
  const size_t size = table.item_sectors * kSectorSize;
  AlignedBuffer batch((end - first) * size);
  // Records through the volume, which takes record 0 from the mirror where it was opened so.
  if (&table == &mft_) {
    volume_.ReadRecords(first, batch);
  } else {
    volume_.ReadStream(table.runlist, first * table.item_sectors, batch);
  }
  table.processed.SetRange(first, end);
  if (&table != &mft_) {
    table.bits.LoadBytes(first * size * 8, batch);
    return;
  }
  for (uint64_t number = first; number < end; ++number) {
    AddRecord(number, batch.span().subspan((number - first) * size, size));
  }
}

void SnapshotScan::AddRecord(uint32_t number, ConstByteSpan stored) {
  std::optional<FileRecord> record;
  try {
    record = FileRecord::Load(number, stored);
  } catch (const NoFileRecordMagic&) {
    return;  // free, or the bitmap will contradict it
  }
  if (!record->in_use()) return;
  mft_.bits.SetBit(number);

  const uint32_t base = record->BaseRecord();
  if (base >= volume_.records()) Throw(ErrorCode::kInvalidFileReference);
  if (record->is_base()) {
    files_[number].sequence = record->header().sequence;
    files_[number].may_count = MayCountAsFile(*record);
    counters_.directories += CountsAsDirectory(*record);
  } else {
    base_references_.push_back(record->header().base);
  }
  for (const Attribute& attribute : record->Attributes()) AddAttribute(base, attribute);
}

void SnapshotScan::AddAttribute(uint32_t base, const Attribute& attribute) {
  const AttributeType type = attribute.type();
  if (type == AttributeType::kIndexRoot) {
    CheckIndexRoot(attribute, volume_.geometry());
  } else if (type == AttributeType::kFileName) {
    files_[base].names += CountsAsName(attribute, volume_.records());
  } else if (type == AttributeType::kData) {
    files_[base].bytes += BytesOfExtent(attribute);
  }
  if (attribute.resident()) return;

  const RequiredClusters counts =
      ClaimExtent(attribute, volume_.geometry(), referenced_, counters_);
  const SystemStream stream = ClassifyStream(base, type, attribute.name());
  if (stream == SystemStream::kNone) {
    AddTo(counters_.required, counts);
  } else if (stream == SystemStream::kLogFile) {
    counters_.log_clusters += counts[0];
  } else if (stream == SystemStream::kBadClusters) {
    counters_.bad_clusters += counts[0];
  }
}

Contents SnapshotScan::Conclude() {
  if (mft_.bits != mft_bitmap_.bits) Throw(ErrorCode::kMftBitmapCorrupted);
  for (const FileReference& base : base_references_) {
    if (files_[base.record].sequence != base.sequence.value())
      Throw(ErrorCode::kInvalidFileReference);
  }
  const Bitmap& allocated = cluster_bitmap_.bits;
  CompareBitmaps(referenced_, allocated, counters_);

  counters_.free_records = mft_.bits.size() - mft_.bits.Count();
  counters_.free_clusters = allocated.size() - allocated.Count();
  for (const FileTotals& file : files_) {
    if (!file.may_count || file.names == 0) continue;
    ++counters_.files;
    counters_.names += file.names - 1;
    counters_.file_bytes += file.bytes;
  }

  Bitmap accounted_for = std::move(referenced_);
  accounted_for.SetBit(allocated.size() / 2);
  for (uint64_t first = allocated.NextClear(0); first < allocated.size();) {
    const uint64_t end = allocated.NextSet(first);
    accounted_for.SetRange(first, end);
    first = allocated.NextClear(end);
  }
  return {.counters = counters_, .used_clusters = std::move(accounted_for)};
}

}  // namespace resizer::ntfs
