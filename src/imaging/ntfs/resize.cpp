#include "imaging/ntfs/resize.h"

#include "imaging/ntfs/allocation_streams.h"
#include "imaging/volume/runs.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

using enum AttributeType;

// The records before it are kept for the growth of the MFT itself.
constexpr uint32_t kFirstAllocatedRecord = 24;

template <typename Visitor>
void ForEachFile(const Volume& volume, const Contents& contents, Visitor visit) {
  volume.ForEachRecord(contents.records_to_rewrite, [&](uint32_t number, ConstByteSpan stored) {
    FileRecord record = FileRecord::Load(number, stored);
    if (!record.in_use()) Throw(ErrorCode::kMftBitmapCorrupted);
    if (!contents.mft_bitmap.Test(record.BaseRecord())) Throw(ErrorCode::kInvalidFileReference);
    if (!record.is_base()) return;
    AttributeContext file(volume, std::move(record));
    visit(file);
  });
}

// Other drivers read at least one cluster of records, so an MFT grows to fill its first cluster.
// The target's record 0 is its own, written anew, wherever the source's came from.
MftLayout WithWholeCluster(MftLayout mft, const Geometry& target) {
  mft.records = std::max<uint64_t>(mft.records, target.cluster_bytes() / target.record_bytes());
  mft.first_record_from_mirror = false;
  return mft;
}

Bitmap Extended(const Bitmap& bits, uint64_t size, bool added_bits) {
  Bitmap extended(size);
  ForEachSetBit(bits, [&](uint32_t bit) { extended.SetBit(bit); });
  extended.SetRange(bits.size(), size, added_bits);
  return extended;
}

bool IsRegenerated(uint32_t base_record, const Stream& stream) {
  return ClassifyStream(base_record, stream.header.common.type, stream.name) != SystemStream::kNone;
}

// Whether the resize writes the stream anew where it goes, instead of only copying it.
bool IsRewritten(uint32_t base_record, const Stream& stream, bool cluster_size_changes) {
  const AttributeType type = stream.header.common.type;
  if (type == kData) return base_record == kMftRecord || base_record == kMirrorRecord;
  return type == kAttributeList || (type == kIndexAllocation && cluster_size_changes);
}

struct SourceUse {
  std::vector<Move> moves;
  Bitmap clusters;  // of the source, under every stream, the regenerated ones too
};

// The reading may have trusted an earlier one, so this checks again all that the resize relies on.
SourceUse CollectMoves(const Volume& source, const Contents& contents, const Geometry& target) {
  SourceUse use{{}, Bitmap(source.geometry().clusters)};
  std::vector<Move>& moves = use.moves;
  const bool cluster_size_changes = source.geometry().cluster_sectors != target.cluster_sectors;
  Bitmap referenced(source.geometry().clusters);
  IndexChecker indexes(source);
  ForEachFile(source, contents, [&](AttributeContext& file) {
    FileImage image = FileImage::Load(file);
    for (const Stream* stream : image.streams()) {
      stream->runlist.MarkRuns(use.clusters);
      if (IsRegenerated(file.base().number(), *stream)) continue;
      stream->runlist.MarkRuns(referenced);
      const bool rewritten = IsRewritten(file.base().number(), *stream, cluster_size_changes);
      for (Stretch& stretch : CutIntoStretches(*stream, source.geometry(), target).stretches) {
        moves.push_back(Move::Of(std::move(stretch)));
        moves.back().rewritten = rewritten;
      }
    }
    if (source.geometry().cluster_sectors == target.cluster_sectors) return;
    for (const Attribute& root : file.EnumAttrs(kIndexRoot)) indexes.Check(root, file);
  });
  indexes.Finish();
  if (referenced != contents.used_clusters) ThrowInternal("runlist and bitmap not match");
  std::ranges::sort(moves, {}, &Move::source_sector);
  return use;
}

// What must be added to a sector of the source to get the same sector of the target.
int64_t OffsetOf(const FSProcessor& source, const FSProcessor& target, uint32_t start_shift) {
  return int64_t{source.start_sector()} - target.start_sector() - start_shift;
}

// The clusters of the target under those of the source and under its spare boot sector.
Bitmap SourceUnderTarget(const Volume& source, const Bitmap& clusters, const Geometry& target,
                         int64_t offset) {
  Bitmap under(target.clusters);
  const uint32_t size = source.geometry().cluster_sectors;
  const auto mark = [&](uint64_t first_sector, uint64_t sectors) {
    const auto [first, end] = ClustersUnder(
        {static_cast<uint32_t>(first_sector), static_cast<uint32_t>(sectors), 0}, target, offset);
    under.SetRange(first, end);
  };
  for (uint64_t first = clusters.NextSet(0); first < clusters.size();) {
    const uint64_t end = clusters.NextClear(first);
    mark(first * size, (end - first) * size);
    first = clusters.NextSet(end);
  }
  mark(source.device().fs_sectors() - 1, 1);
  return under;
}

// Null when the data cannot stay where it is. Where there is room, nothing is written over what
// the source uses, so that the source stays whole until the boot sector or the partition table
// names the new volume; otherwise the new volume takes the places of the source's records and
// system files too, except where the start moves up onto the source: there what lies under the new
// boot sectors must be cleared first.
std::unique_ptr<ResizePlan> PlanInPlace(const Volume& source, const Contents& contents,
                                        ResizeTarget target, const SourceUse& use) {
  Geometry& geometry = target.geometry;
  const uint32_t shift =
      OffsetOf(source.device(), target.device, 0) & (geometry.cluster_sectors - 1);
  if (shift != 0 && !target.may_shift_start) return nullptr;
  geometry.clusters = (target.device.fs_sectors() - 1 - shift) / geometry.cluster_sectors;
  const int64_t offset = OffsetOf(source.device(), target.device, shift);
  const Bitmap kept = SourceUnderTarget(source, use.clusters, geometry, offset);
  // The spare boot sector of the target may fall on data of the source. At the same place it then
  // follows the boot sector that switches to the new volume; elsewhere it would come before the
  // partition table does. On the source's own spare it follows the boot sector too.
  const int64_t spare = int64_t{target.device.fs_sectors()} - 1 - shift - offset;
  const bool spare_on_data =
      spare >= 0 && use.clusters.Test(spare / source.geometry().cluster_sectors);
  const bool spare_on_spare = spare == int64_t{source.device().fs_sectors()} - 1;
  // A partition that grows where the volume lies is made larger first, with a copy of the old boot
  // sector at its end, where the checkers look for the spare: that copy stays until the new boot
  // sector has replaced the old one.
  const bool grows_in_place = offset == 0 && spare >= int64_t{source.device().fs_sectors()};
  // A volume whose data all stays keeps its system streams too and changes least; otherwise what
  // leaves the source whole comes first, which moves the MFT, so its system streams cannot stay.
  const bool same_grid =
      offset == 0 && source.geometry().cluster_sectors == geometry.cluster_sectors;
  struct Attempt {
    const Bitmap* keeping;
    bool data_stays;
    bool only_if_nothing_moves;
  };
  std::vector<Attempt> attempts;
  if (same_grid) attempts.push_back({nullptr, true, true});
  if (offset == 0 || !spare_on_data) attempts.push_back({&kept, false, false});
  const bool moves_up = offset < 0;
  if (!moves_up) attempts.push_back({nullptr, same_grid, false});
  for (const Attempt& attempt : attempts) {
    try {
      auto plan = std::make_unique<ResizePlan>(
          source, contents, target,
          ClusterMap::InPlace(use.moves, geometry, offset, attempt.keeping), shift,
          attempt.data_stays);
      if (attempt.only_if_nothing_moves && !plan->KeepsEverythingInPlace()) continue;
      if ((attempt.keeping && (spare_on_data || spare_on_spare)) || grows_in_place) {
        plan->SetSpareBootLast();
      }
      return plan;
    } catch (const FullCopyingRequired&) {
    }
  }
  if (!moves_up) return nullptr;
  // The clusters of the source under the new boot code and under the new spare boot sector, which
  // the clearing must leave empty, whether something lies there now or not.
  const uint32_t cluster_sectors = source.geometry().cluster_sectors;
  Bitmap under_boot_sectors(source.geometry().clusters);
  const auto clear = [&](int64_t first_sector, int64_t sectors) {
    const int64_t end =
        std::min<int64_t>(DivideRoundingUp(first_sector + sectors, int64_t{cluster_sectors}),
                          under_boot_sectors.size());
    for (int64_t cluster = first_sector / cluster_sectors; cluster < end; ++cluster) {
      under_boot_sectors.SetBit(cluster);
    }
  };
  clear(-offset, int64_t{use.moves.front().clusters} * geometry.cluster_sectors);
  if (spare >= 0) clear(spare, 1);
  bool in_the_way = false;
  ForEachSetBit(under_boot_sectors,
                [&](uint32_t cluster) { in_the_way |= use.clusters.Test(cluster); });
  if (!in_the_way) RefuseMoveOntoOwnData();
  throw BootSectorsOnData{std::move(under_boot_sectors)};
}

}  // namespace

std::unique_ptr<ResizePlan> PlanResize(const Volume& source, const Contents& contents,
                                       const ResizeTarget& target) {
  SourceUse use = CollectMoves(source, contents, target.geometry);
  if (target.device.Overlaps(source.device())) {
    if (auto plan = PlanInPlace(source, contents, target, use)) return plan;
  }
  return std::make_unique<ResizePlan>(source, contents, target,
                                      ClusterMap::Packed(std::move(use.moves), target.geometry), 0);
}

std::unique_ptr<ResizePlan> PlanClearing(const Volume& source, const Contents& contents,
                                         const ResizeTarget& target, const Bitmap& cleared) {
  const SourceUse use = CollectMoves(source, contents, target.geometry);
  const Bitmap kept = SourceUnderTarget(source, use.clusters, target.geometry, 0);
  try {
    auto plan = std::make_unique<ResizePlan>(
        source, contents, target,
        ClusterMap::InPlace(use.moves, target.geometry, 0, &kept, &cleared), 0);
    // It lies on the source's own spare.
    plan->SetSpareBootLast();
    return plan;
  } catch (const FullCopyingRequired&) {
    RefuseMoveOntoOwnData();
  }
}

MoveOntoOwnDataRefused::MoveOntoOwnDataRefused()
    : Error(make_error_wtext({ErrorCode::kResizeImpossible},
                             Processor::String(CatalogueText(texts::kErrorMoveOntoOwnData)))) {}

void RefuseMoveOntoOwnData() { throw MoveOntoOwnDataRefused(); }

void RefuseMoveAfterClearing() {
  throw Error(make_error_wtext({ErrorCode::kResizeImpossible},
                               Processor::String(CatalogueText(texts::kErrorMoveAfterClearing))));
}

ResizePlan::ResizePlan(const Volume& source, const Contents& contents, const ResizeTarget& target,
                       ClusterMap map, uint32_t start_shift, bool data_stays)
    : source_(source),
      device_(target.device),
      start_shift_(start_shift),
      geometry_(target.geometry),
      mft_(WithWholeCluster(source.mft(), geometry_)),
      map_(std::move(map)),
      converter_{source.geometry(), geometry_, mft_.records, map_, system_runs_},
      used_clusters_(map_.taken()),
      allocator_(map_.unavailable()),
      used_records_(Extended(contents.mft_bitmap, mft_.records, false)),
      // The added ones are not in the source, so they take no file of it.
      unavailable_records_(Extended(contents.mft_bitmap, mft_.records, true)),
      single_records_(source.records()) {
  if (!data_stays || !KeepSystemStreams(target.log_clusters)) {
    PlaceSystemStreams(target.log_clusters);
  }
  ForEachFile(source, contents, [&](AttributeContext& file) { PlanFile(file); });

  std::optional<int64_t> offset;
  if (device_.Overlaps(source.device())) offset = OffsetOf(source.device(), device_, start_shift);
  mover_.emplace(source.device(), map_, geometry_, offset);
}

void ResizePlan::PlaceSystemStreams(uint32_t log_clusters) {
  const uint32_t log_start = geometry_.BitmapClusters(mft_.records);
  const uint32_t log_end = log_start + log_clusters;
  const StoredRunlist area(TakeClusters(log_end + geometry_.BitmapClusters(geometry_.clusters)));
  system_runs_ = {.mft_bitmap = StoredRunlist(area.Slice(0, log_start)),
                  .log = StoredRunlist(area.Slice(log_start, log_end)),
                  .cluster_bitmap = StoredRunlist(area.Slice(log_end, area.end_vcn()))};
}

// A volume whose data stays where it is keeps its system streams there too, where they still fit:
// then the records that the MFT's mirror repeats need not change, and a write that stops between
// a record and its copy cannot leave them different. The cluster bitmap is written in place.
bool ResizePlan::KeepSystemStreams(uint32_t log_clusters) {
  if (mft_.records != source_.records()) return false;
  std::optional<StoredRunlist> mft_bitmap;
  std::optional<StoredRunlist> log;
  std::optional<StoredRunlist> cluster_bitmap;
  for (const uint32_t number : {kMftRecord, kLogFileRecord, kBitmapRecord}) {
    AttributeContext file(source_, source_.LoadRecord(number));
    FileImage image = FileImage::Load(file);
    for (const Stream* stream : image.streams()) {
      switch (ClassifyStream(number, stream->header.common.type, stream->name)) {
        case SystemStream::kMftBitmap:
          mft_bitmap = stream->runlist;
          break;
        case SystemStream::kLogFile:
          log = stream->runlist;
          break;
        case SystemStream::kClusterBitmap:
          cluster_bitmap = stream->runlist;
          break;
        default:
          break;
      }
    }
  }
  if (!mft_bitmap || !log || !cluster_bitmap) return false;
  const auto holds = [&](const StoredRunlist& runlist, uint64_t bytes) {
    if (runlist.HasHoles() || runlist.end_vcn() * geometry_.cluster_bytes() < bytes) return false;
    return std::ranges::all_of(runlist.runs(), [&](const ClusterRun& run) {
      return run.lcn + run.length <= geometry_.clusters &&
             used_clusters_.Count(run.lcn, run.lcn + run.length) == 0;
    });
  };
  if (log->end_vcn() != log_clusters || !holds(*mft_bitmap, StoredBitmapBytes(mft_.records)) ||
      !holds(*log, 0) || !holds(*cluster_bitmap, StoredBitmapBytes(geometry_.clusters))) {
    return false;
  }
  system_runs_ = {.mft_bitmap = std::move(*mft_bitmap),
                  .log = std::move(*log),
                  .cluster_bitmap = std::move(*cluster_bitmap),
                  .mirrored_kept = true};
  for (const StoredRunlist* runlist :
       {&system_runs_.mft_bitmap, &system_runs_.log, &system_runs_.cluster_bitmap}) {
    runlist->MarkRuns(used_clusters_);
  }
  return true;
}

Runs ResizePlan::TakeClusters(uint32_t count) {
  const Runs runs = allocator_.Allocate(count);
  StoredRunlist(runs).MarkRuns(used_clusters_);
  return runs;
}

FileReference ResizePlan::TakeRecord(uint32_t for_base) {
  if (for_base == kMftRecord) return TakeMftExtension();
  const uint32_t number = unavailable_records_.NextClear(kFirstAllocatedRecord);
  if (number == mft_.records) throw FullCopyingRequired();
  unavailable_records_.SetBit(number);
  used_records_.SetBit(number);

  AlignedBuffer stored(geometry_.record_bytes());
  source_.ReadRecords(number, stored);
  const auto old = LoadRecord<FileRecordHeader>(stored);
  const bool was_used = old.protection.magic == FileRecordHeader::kMagic && old.sequence != 0;
  return {number, 0, was_used ? old.sequence : le16(1)};
}

FileReference ResizePlan::TakeMftExtension() {
  const FileRecord spare = source_.LoadRecord(kMftExtensionRecord);
  if (mft_extension_taken_ || !spare.is_base() || spare.FindAttr(kFileName) ||
      !std::ranges::all_of(spare.Attributes(), &Attribute::resident)) {
    throw FullCopyingRequired();
  }
  mft_extension_taken_ = true;
  return spare.reference();
}

void ResizePlan::PlanFile(AttributeContext& file) {
  const uint32_t number = file.base().number();
  FileImage image = FileImage::Load(file);
  if (converter_.Convert(number, image)) {
    PlanRecords(file, image);
    PlanIndexes(file, image);
  }
  for (const Stream* stream : image.streams()) {
    if (IsRegenerated(number, *stream)) continue;
    AddTo(required_, CountRequiredClusters(stream->runlist.runs()));
    if (stream->Is(kData)) NoteSystemFile(number, stream->runlist);
  }
}

void ResizePlan::PlanRecords(AttributeContext& file, FileImage& image) {
  if (!file.has_list() && file.base().CanHold(image.Encode(geometry_))) {
    single_records_.SetBit(file.base().number());
    return;
  }
  SpreadFile spread = SpreadOverRecords(image, file, geometry_, *this);
  if (image.list) lists_.push_back({image.list->runlist, std::move(spread.list_contents)});
  for (FileRecord& record : spread.records) {
    used_records_.SetBit(record.number(), record.in_use());
    queued_records_.push_back(std::move(record));
  }
}

void ResizePlan::PlanIndexes(AttributeContext& file, FileImage& image) {
  if (source_.geometry().cluster_sectors == geometry_.cluster_sectors) return;
  for (const Stream* stream : image.streams()) {
    if (stream->header.common.type != kIndexAllocation) continue;
    const std::optional<Attribute> root = file.FindAttr(kIndexRoot, stream->name);
    if (!root) Throw(ErrorCode::kIndexCorrupted);
    const CheckedIndexRoot top = CheckIndexRoot(*root, source_.geometry());
    const uint32_t vcns_per_block = geometry_.VcnsPerIndexBlock(top.shape.block_sectors);
    if (top.node.is_leaf() || vcns_per_block == top.shape.vcns_per_block) continue;
    IndexJob job{IndexAllocation::Load(file, stream->name, top.shape), vcns_per_block};
    job.blocks.runlist = stream->runlist;
    indexes_.push_back(std::move(job));
  }
}

// The beginnings of these three are read before any runlist is known, so each must be one run.
void ResizePlan::NoteSystemFile(uint32_t record, const StoredRunlist& data) {
  const auto first_cluster = [&](uint64_t contiguous_bytes) {
    const ClusterRun first = data.Lookup(0);
    if (first.length < geometry_.ClustersFor(contiguous_bytes)) throw FullCopyingRequired();
    return first.lcn;
  };
  const uint64_t record_bytes = geometry_.record_bytes();
  if (record == kMftRecord) {
    geometry_.mft_cluster = first_cluster(mft_.leading_records * record_bytes);
    mft_.runlist = data;
  } else if (record == kMirrorRecord) {
    geometry_.mirror_cluster = first_cluster(mft_.mirror_records * record_bytes);
  } else if (record == kBootRecord) {
    const uint64_t bytes = uint64_t{mft_.boot_clusters} * source_.geometry().cluster_bytes();
    if (first_cluster(bytes) != 0) ThrowInternal("boot code incorrectly relocated");
    mft_.boot_clusters = geometry_.ClustersFor(bytes);
  }
}

void ResizePlan::UpdateCounters(Counters& counters) const {
  counters.free_clusters = used_clusters_.size() - used_clusters_.Count();
  counters.free_records = used_records_.size() - used_records_.Count();
  counters.required = required_;
}

PlacementTag ResizePlan::MoveTag(PlacementTag tag) const {
  for (uint32_t& word : std::span(tag).subspan(1)) {
    const uint32_t sector = word - source_.device().start_sector();
    if (word == 0 || sector % source_.geometry().cluster_sectors != 0) continue;
    if (const auto moved = map_.RemapSector(sector)) word = device_.start_sector() + *moved;
  }
  return tag;
}

uint32_t ResizePlan::SectorsToWrite() const {
  const uint64_t records = single_records_.Count() + queued_records_.size() + mft_.mirror_records +
                           (mft_.records - source_.records()) +
                           (source_.first_record_from_mirror() ? 1 : 0);
  const uint64_t log_clusters = system_runs_.mirrored_kept ? 0 : system_runs_.log.end_vcn();
  const uint64_t system_clusters =
      system_runs_.mft_bitmap.end_vcn() + log_clusters + system_runs_.cluster_bitmap.end_vcn();
  uint64_t sectors = mover_->SectorsToWrite() + records * geometry_.record_sectors +
                     system_clusters * geometry_.cluster_sectors;
  for (const ListJob& list : lists_) sectors += DivideRoundingUp(list.contents.size(), kSectorSize);
  for (const IndexJob& index : indexes_) {
    sectors += index.blocks.allocated.Count() * index.blocks.shape.block_sectors;
  }
  if (const auto [first, end] = GrownTail(); first < end) {
    sectors += BitmapSectorOf(end - 1) - BitmapSectorOf(first) + 1;
  }
  return sectors;
}

Volume ResizePlan::Execute() {
  mover_->Run(device_);
  Volume target(device_, geometry_, mft_);
  TakeFirstRecordFromMirror(target);
  WriteAddedRecords(target);
  Bitmap records = single_records_;
  if (DefersBitmapRecord()) records.SetBit(kBitmapRecord, false);
  RewriteSingleRecords(target, records);
  WriteQueues(target);
  for (const IndexJob& index : indexes_) {
    RenumberIndexBlocks(target, index.blocks, index.vcns_per_block);
  }

  AlignedBuffer mirrored(size_t{mft_.mirror_records} * geometry_.record_bytes());
  target.ReadRecords(0, mirrored);
  device_.WriteSectors(geometry_.mirror_cluster * geometry_.cluster_sectors, mirrored);

  WriteBitmapStream(target, system_runs_.mft_bitmap, used_records_, /*padding=*/false);
  // A log that stays where it is stays as it is.
  if (!system_runs_.mirrored_kept) {
    WriteEmptyLog(target, system_runs_.log);
    WriteBitmapStream(target, system_runs_.cluster_bitmap, used_clusters_, /*padding=*/true);
  }
  return target;
}

bool ResizePlan::KeepsEverythingInPlace() const {
  return system_runs_.mirrored_kept && mover_->MovesOnlyBootCode();
}

std::pair<uint64_t, uint64_t> ResizePlan::GrownTail() const {
  const Geometry& old = source_.geometry();
  if (!system_runs_.mirrored_kept || start_shift_ != 0 ||
      old.cluster_sectors != geometry_.cluster_sectors || geometry_.clusters <= old.clusters) {
    return {0, 0};
  }
  // The stored bitmap of the old volume ends on a whole 64 bits.
  return {old.clusters,
          std::min<uint64_t>(RoundUp(uint64_t{old.clusters}, 64), geometry_.clusters)};
}

void ResizePlan::WriteLastBitmap(Volume& target) const {
  if (!system_runs_.mirrored_kept) return;
  const auto [first, end] = GrownTail();
  Bitmap bits = used_clusters_;
  if (first < end) bits.SetRange(first, end);
  WriteBitmapStream(target, system_runs_.cluster_bitmap, bits, /*padding=*/true);
}

bool ResizePlan::DefersBitmapRecord() const {
  return system_runs_.mirrored_kept && start_shift_ == 0 &&
         geometry_.clusters < source_.geometry().clusters && single_records_.Test(kBitmapRecord);
}

void ResizePlan::WriteAfterBootSectors(Volume& target) const {
  const auto [first, end] = GrownTail();
  WriteBitmapSectors(target, system_runs_.cluster_bitmap, used_clusters_, /*padding=*/true, first,
                     end);
  if (DefersBitmapRecord()) {
    Bitmap record(single_records_.size());
    record.SetBit(kBitmapRecord);
    RewriteSingleRecords(target, record);
  }
}

// The MFT's own record 0 of a source opened through its mirror is damaged, and the mover has
// carried it over with the other records: the copy that the source was read by takes its place
// before any record is rewritten from there, or the mirror from the record.
void ResizePlan::TakeFirstRecordFromMirror(Volume& target) const {
  if (!source_.first_record_from_mirror()) return;
  AlignedBuffer first(geometry_.record_bytes());
  source_.ReadRecords(kMftRecord, first);
  target.WriteRecords(kMftRecord, first);
}

void ResizePlan::WriteAddedRecords(Volume& target) const {
  AlignedBuffer stored(geometry_.record_bytes());
  for (uint32_t number = source_.records(); number < mft_.records; ++number) {
    FileRecord record = FileRecord::Init(number, geometry_);
    record.header().flags = 0;  // free
    record.Save(stored);
    target.WriteRecords(number, stored);
  }
}

// They lie at their new place and still describe the source.
void ResizePlan::RewriteSingleRecords(Volume& target, const Bitmap& records) const {
  const size_t size = geometry_.record_bytes();
  AlignedBuffer batch(kMoveBatchBytes);
  std::vector<uint32_t> numbers;
  const auto flush = [&] {
    ForEachRun(numbers, [&](size_t index, size_t count) {
      target.WriteRecords(numbers[index], batch.span().subspan(index * size, count * size));
    });
    numbers.clear();
  };
  target.ForEachRecord(records, [&](uint32_t number, ConstByteSpan stored) {
    AttributeContext file(source_, FileRecord::Load(number, stored));
    FileImage image = FileImage::Load(file);
    converter_.Convert(number, image);
    FileRecord record = file.base();
    record.SetAttributes(image.Encode(geometry_));
    record.Save(batch.span().subspan(numbers.size() * size, size));
    numbers.push_back(number);
    if (numbers.size() * size == batch.size()) flush();
  });
  flush();
}

void ResizePlan::WriteQueues(Volume& target) const {
  for (const ListJob& list : lists_) {
    AlignedBuffer contents(RoundUp(list.contents.size(), kSectorSize));
    std::ranges::copy(list.contents, contents.begin());
    target.WriteStream(list.runlist, 0, contents);
  }
  AlignedBuffer stored(geometry_.record_bytes());
  for (const FileRecord& record : queued_records_) {
    record.Save(stored);
    target.WriteRecords(record.number(), stored);
  }
}

}  // namespace resizer::ntfs
