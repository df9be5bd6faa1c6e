#include "imaging/image/image_reader.h"

#include <map>

#include "disks/md/member_superblock.h"
#include "framework/text/error_format.h"
#include "imaging/image/archive_check.h"
#include "imaging/image/disk_stream.h"
#include "imaging/image/item_faults.h"
#include "imaging/image/point_export.h"
#include "imaging/image/random_access_stream.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"
#include "runtime/base/file_request.h"

namespace resizer {
namespace {

void ShiftTag(PlacementTag& tag, uint32_t from_start, uint32_t to_start) {
  for (uint32_t& sector : tag) {
    if (sector != 0) sector += to_start - from_start;
  }
}

// The stored partition, as the whole of its stream.
PartitionParameters OnStream(PartitionParameters partition, ImageStream& stream,
                             const CancelFlag* cancel) {
  ShiftTag(partition.placement_tag, partition.start_sector, 0);
  partition.device = &stream;
  partition.start_sector = 0;
  partition.partition_sectors = partition.fs_sectors;
  partition.cancel_flag = cancel;
  return partition;
}

// A volume goes back with the damage that its backup read and kept, which the restore names: its
// file system is read from the volume written, which holds it as the backup read it (an image from
// before the point kept that damage tells nothing else), and the chains of clusters that no entry
// of a FAT volume reaches are counted. One
// kept sector by sector for damage is named by the error that the backup's reading met.
void NameCarriedDamage(bool raw, PartitionParameters& placed) {
  if (raw) {
    if (IsVolumeDamage(placed.read_error)) {
      placed.damage_carried =
          Processor::WithErrorCode(Processor::ErrorDisplayText(placed.read_error),
                                   placed.read_error.Code())
              .View();
    }
    return;
  }
  if (placed.type == FsType::kNone) return;
  // Read anew, as the backup read its source: what the image stored of it would spare the checks.
  PartitionParameters written = placed;
  written.valid = false;
  if (ReadFileSystemStructures(written)) return;
  if (!IsFat(placed.type)) {
    placed.damage_carried = written.kept_damage;
    return;
  }
  // The chains are named by their count, as a restore at another size names them by its folder.
  placed.found_chains_carried = written.found_chains_read;
  placed.damage_carried = written.damage_beside_found;
  placed.fat_boot_copy_carried = (written.state_flags & fs_state::kBootSectorFromCopy) != 0;
}

void RestoreAsStored(const PartitionItem& item, ImageStream& stream, PartitionParameters& target,
                     FormatParameters options) {
  PartitionParameters placed = item.partition;
  // What lies behind the file system may be all that is left of a damaged one.
  const bool raw = item.description.sector_by_sector;
  const uint32_t limit =
      raw ? std::min(placed.partition_sectors, target.partition_sectors) : placed.fs_sectors;

  ShiftTag(placed.placement_tag, placed.start_sector, target.start_sector);
  placed.device = target.device;
  placed.start_sector = target.start_sector;
  placed.partition_sectors = target.partition_sectors;
  placed.cancel_flag = target.cancel_flag;
  // A file system writes only the blocks it uses: an md superblock in the others or past its end
  // is a former member's, whose array would come together again over the restored file system.
  if (!raw) ClearFormerMember(*target.device, target.start_sector, target.partition_sectors);
  stream.RestoreTo(*target.device, target.start_sector, limit, target.cancel_flag,
                   options.Callback);
  // An md member on a larger partition keeps its superblock where its array looks for it.
  if (raw && item.partition.partition_sectors <= target.partition_sectors) {
    if (const ErrorRef error = Fdisk::MD::MoveMemberSuperblock(*target.device, target.start_sector,
                                                               item.partition.partition_sectors,
                                                               target.partition_sectors)) {
      ThrowCausedBy(ErrorCode::kWrite, error);
    }
  }
  if (!raw) options.FS = placed.type;
  UpdateRestoredBootRecord(placed, options);
  NameCarriedDamage(raw, placed);
  target = std::move(placed);
}

// Whether the target holds the stored volume at its own size, with nothing asked of it that only a
// rewrite gives. Such a volume is restored as stored, as a whole disk's restore does: a fitted copy
// would drop what its writer cannot make again (the ext room for growing, say), and the stored
// blocks go to the target from every core.
bool HoldsAsStored(const PartitionItem& item, const PartitionParameters& target,
                   const FormatParameters& options) {
  const PartitionParameters& stored = item.partition;
  if (item.description.sector_by_sector || !stored.valid || stored.read_error) return false;
  if (options.FS != stored.type) return false;
  // A larger partition is there to be filled.
  if (stored.fs_sectors > target.partition_sectors ||
      target.partition_sectors > stored.partition_sectors) {
    return false;
  }
  return !options.SetVolumeLabel && !options.NewSerialNumber && !options.MinimizeSize &&
         !options.DisableFitting && options.FSOptionsMask == 0 && options.BytesPerInode == 0 &&
         options.ReservedSectors == 0 && options.FATCount == 0 && options.RootSize == 0 &&
         (options.BlockSize == 0 || options.BlockSize == stored.block_size);
}

void RestoreFitted(const PartitionItem& item, ImageStream& stream, PartitionParameters& target,
                   const FormatParameters& options) {
  const PartitionParameters& stored = item.partition;
  stream.ReadAhead();
  RestoreResize(target, OnStream(stored, stream, target.cancel_flag), options);
  // A tag on the partition's first sector has looked like "none" in between.
  for (size_t index = 0; index < stored.placement_tag.size(); ++index) {
    if (stored.start_sector != 0 && stored.placement_tag[index] == stored.start_sector) {
      target.placement_tag[index] = target.start_sector;
    }
  }
}

class BackupImageReaderImp final : public BackupImageReader {
 public:
  explicit BackupImageReaderImp(std::unique_ptr<ri_file> image) : image_(std::move(image)) {}

  bool SetPassword(ConstByteSpan password) override { return opener_.SetPassword(password); }
  ErrorRef GetListError() const override { return opener_.list_error(); }
  ErrorRef GetDamage() override {
    MutexGuard guard(file_.mutex());
    return file_.damage();
  }
  std::string GetComment() const override { return list_.comment; }
  uint32_t GetItemCount() const override { return list_.items.size(); }
  uint64_t GetDataEnd() const override { return opener_.table_offset(); }

  ItemKind GetItemKind(uint32_t index) const override {
    if (index >= list_.items.size()) return ItemKind::kNone;
    return static_cast<ItemKind>(list_.items[index].index() + 1);
  }

  PointKind GetPointKind(uint32_t index) const override {
    const auto* point = list_.Find<PointItem>(index);
    return point ? point->kind : PointKind::kFull;
  }

  std::string GetPointComment(uint32_t index) const override {
    const auto* point = list_.Find<PointItem>(index);
    return point ? point->comment : std::string();
  }

  uint32_t GetPointTime(uint32_t index) const override {
    const auto* point = list_.Find<PointItem>(index);
    if (point == nullptr) return 0;
    if (point->zone && RecordTimeZoneFlag()) return point->time;
    return point->time + int64_t{TimeZoneBias()} - int64_t{point->zone.value_or(0)} * 60;
  }

  std::optional<PointId> GetPointId(uint32_t index) const override {
    const auto* point = list_.Find<PointItem>(index);
    return point ? std::optional(point->identity) : std::nullopt;
  }

  std::vector<ZeroedSectors> GetZeroedSectors(uint32_t index) const override {
    const auto* point = list_.Find<PointItem>(index);
    if (point == nullptr) return {};
    const std::span<const ZeroedSectors> zeros = list_.ZerosOf(point->identity);
    return {zeros.begin(), zeros.end()};
  }

  std::optional<KeptVolumeDamage> GetKeptDamage(uint32_t index) const override {
    if (!list_.Find<PartitionItem>(index)) return std::nullopt;
    uint32_t partition = 0;
    uint32_t point = index;
    while (point > 0 && !list_.Find<PointItem>(--point)) {
      if (list_.Find<PartitionItem>(point)) ++partition;
    }
    const auto* held = list_.Find<PointItem>(point);
    const KeptVolumeDamage* kept = held ? list_.DamageOf(held->identity, partition) : nullptr;
    return kept ? std::optional(*kept) : std::nullopt;
  }

  ErrorRef GetDiskInfo(uint32_t index, DiskDescription& description,
                       Extent& stream) const override {
    return CatchErrors([&] {
      description = Get<DiskItem>(index).description;
      stream = Get<DiskItem>(index).stream;
    });
  }

  ErrorRef GetHideMode(uint32_t index, HideMode& mode) const override {
    return CatchErrors([&] { mode = Get<HideModeItem>(index).mode; });
  }

  ErrorRef GetPartitionInfo(uint32_t index, PartitionParameters& partition,
                            FsDescription& description) const override {
    return CatchErrors([&] {
      partition = BestKnown(index);
      description = Get<PartitionItem>(index).description;
    });
  }

  ErrorRef AnalysePartition(uint32_t index, PartitionParameters& partition) override {
    const CancelFlag* const cancel = partition.cancel_flag;
    const ErrorRef error = CatchErrors([&] {
      partition = BestKnown(index);
      if (!partition.valid && !partition.read_error) {
        partition = analysed_[index] = Analyse(Get<PartitionItem>(index), cancel);
      }
    });
    partition.cancel_flag = cancel;
    return error ? error : partition.read_error;
  }

  std::unique_ptr<Fdisk::SimpleDisk> OpenPartition(uint32_t index) override {
    return OpenSafely([&] { return OpenImageStream(file_, list_, Get<PartitionItem>(index)); });
  }

  std::unique_ptr<Fdisk::SimpleDisk> OpenDisk(uint32_t index) override {
    // A disk whose own record lies in a volume file that is missing is not opened: what looks at
    // the disks of every point would otherwise ask for that file in a run that never needs it. A
    // disk whose sectors alone lie there is opened, and the file is asked for where they are read.
    if (const DiskItem* disk = list_.Find<DiskItem>(index)) {
      MutexGuard guard(file_.mutex());
      if (ImageFile::Volumes(file_).In(disk->stream)) return nullptr;
    }
    return OpenSafely(
        [&] { return std::make_unique<DiskInputStream>(file_, Get<DiskItem>(index)); });
  }

  ErrorRef RestoreDisk(uint32_t index, Fdisk::SimpleDisk& target, const CancelFlag* cancel,
                       const ProgressCallback& progress) override {
    return CatchErrors(
        [&] { DiskInputStream(file_, Get<DiskItem>(index)).RestoreTo(target, cancel, progress); });
  }

  ErrorRef CheckPlacement(uint32_t index, const PartitionParameters& target,
                          const FormatParameters& options) override {
    return CatchErrors([&] {
      CheckTarget(index, target, options);
      // Holding the item to its stored data means reading it, which must not ask for a medium
      // that the restore will ask for again.
      if (VolumesAtHand()) OpenToPlace(index, target, options);
    });
  }

  ErrorRef PlacePartition(uint32_t index, PartitionParameters& target,
                          const FormatParameters& options) override {
    return CatchErrors([&] {
      const PartitionItem& item = Get<PartitionItem>(index);
      const std::unique_ptr<ImageStream> stream = OpenToPlace(index, target, options);
      if (options.FS == FsType::kNone || HoldsAsStored(item, target, options)) {
        RestoreAsStored(item, *stream, target, options);
      } else {
        RestoreFitted(item, *stream, target, options);
        // Written anew from the files and folders that the image holds as the backup read them;
        // the records that it read through their copies are made anew.
        if (const std::optional<KeptVolumeDamage> kept = GetKeptDamage(index)) {
          target.damage_carried = kept->in_entries;
          target.damage_carried_in_files = !kept->in_entries.empty();
        }
      }
    });
  }

  ErrorRef ExportPoints(BackupImageBuilder& target, std::span<const uint32_t> points,
                        const CancelFlag* cancel, const ProgressCallback& progress) override {
    return CatchErrors([&] {
      ThrowIfError<Error>(GetListError());
      resizer::ExportPoints(file_, list_, dynamic_cast<BackupImageBuilderImp&>(target), points,
                            cancel, progress);
    });
  }

  ErrorRef PointVolumeProblem(uint32_t index) override {
    ImageFile::Volumes problems(file_);
    if (!list_.Find<PointItem>(index) || !problems.split()) return {};
    return CatchErrors([&] {
      for (uint32_t item = index + 1; item < list_.items.size() && !list_.Find<PointItem>(item);
           ++item) {
        if (ErrorRef problem = ItemVolumeProblem(problems, item)) throw Error(problem);
      }
    });
  }

  ErrorRef ItemVolumeProblem(uint32_t index) override {
    ImageFile::Volumes problems(file_);
    return problems.split() ? ItemVolumeProblem(problems, index) : ErrorRef();
  }

  ErrorRef OfItem(uint32_t index, const ErrorRef& fault) const override {
    return resizer::OfItem(list_, index, fault);
  }

  ErrorRef CheckArchive(const CancelFlag* cancel, const ProgressCallback& progress) override {
    return CatchErrors([&] {
      ThrowIfError<Error>(GetListError());
      resizer::CheckArchive(file_, list_, cancel, progress);
    });
  }

  uint32_t GetHolderKey() override {
    MutexGuard guard(file_.mutex());
    HolderKeyRequest request;
    image_->QueryExtension(request);
    return stream_take_error(*image_) ? 0 : request.holder_key;
  }

  ErrorRef Dismount() override {
    MutexGuard guard(file_.mutex());
    DismountRequest request;
    image_->QueryExtension(request);
    return stream_take_error(*image_);
  }

 private:
  // The first volume file that the stream of the item at `index` needs, its own data or data that
  // it shares with an earlier point, and that cannot be read, named; empty for any other item.
  ErrorRef ItemVolumeProblem(ImageFile::Volumes& problems, uint32_t index) {
    Extent header;
    const bool disk = list_.Find<DiskItem>(index) != nullptr;
    if (const auto* partition = list_.Find<PartitionItem>(index)) {
      header = partition->extents.stream;
    } else if (disk) {
      header = list_.Find<DiskItem>(index)->stream;
    }
    // The header first: the map of the chunks lies in it.
    if (ErrorRef problem = problems.In(header)) return problem;
    if (header.empty()) return {};
    StreamMetadata stream;
    // A damaged header is the check's and the restore's to name.
    if (CatchErrors([&] {
          stream = disk ? ReadDiskMetadata(file_, header) : ReadPartitionMetadata(file_, header);
        })) {
      return {};
    }
    // The blocks of a random-access stream are found through its tree.
    if (stream.random_access) return {};
    for (const Extent& chunk : stream.chunks) {
      if (ErrorRef problem = problems.In(chunk)) return problem;
    }
    return {};
  }

  // What PlacePartition needs of the item's values and the target before it reads anything.
  void CheckTarget(uint32_t index, const PartitionParameters& target,
                   const FormatParameters& options) const {
    const PartitionItem& item = Get<PartitionItem>(index);
    if (target.device == nullptr) ThrowInternal("destination drive not specified");
    CheckItem(list_, index, [&] { CheckStoredValues(item); });
    // In place, the target must hold the whole file system; fitted, the resizer decides.
    if (item.partition.sector_size != target.device->sector_size() ||
        (options.FS == FsType::kNone && item.partition.fs_sectors > target.partition_sectors)) {
      Throw(ErrorCode::kResizeImpossible);
    }
  }

  // Whether the volumes of the image can all be read without asking for one.
  bool VolumesAtHand() {
    constexpr uint64_t kStep = uint64_t{1} << 30;
    if (!volumes_at_hand_) {
      volumes_at_hand_ = !CatchErrors([&] {
        const uint64_t end = opener_.table_offset();
        for (uint64_t at = 0; at < end; at += kStep) {
          file_.Preload({at, static_cast<uint32_t>(std::min(kStep, end - at))});
        }
      });
    }
    return *volumes_at_hand_;
  }

  // The stream of the item, held first to all that PlacePartition needs of it before it writes.
  std::unique_ptr<ImageStream> OpenToPlace(uint32_t index, const PartitionParameters& target,
                                           const FormatParameters& options) {
    CheckTarget(index, target, options);
    const PartitionItem& item = Get<PartitionItem>(index);
    std::unique_ptr<ImageStream> stream = CheckItem(list_, index, [&] {
      CheckStoredDescription(file_, item);
      std::unique_ptr<ImageStream> opened = OpenImageStream(file_, list_, item);
      CheckStoredVolume(item, *opened);
      return opened;
    });
    if (stream->sector_size() != target.device->sector_size()) {
      Throw(ErrorCode::kResizeImpossible);
    }
    return stream;
  }

  template <typename Item>
  const Item& Get(uint32_t index) const {
    const Item* item = list_.Find<Item>(index);
    if (item == nullptr) Throw(ErrorCode::kInvalidFormat);
    return *item;
  }

  const PartitionParameters& BestKnown(uint32_t index) const {
    const auto analysed = analysed_.find(index);
    return analysed != analysed_.end() ? analysed->second : Get<PartitionItem>(index).partition;
  }

  // A failure other than a cancellation becomes part of the result.
  PartitionParameters Analyse(const PartitionItem& item, const CancelFlag* cancel) {
    const PartitionParameters& stored = item.partition;
    PartitionParameters result = stored;
    const ErrorRef error = CatchErrors([&] {
      const std::unique_ptr<ImageStream> stream = OpenImageStream(file_, list_, item);
      result = OnStream(stored, *stream, cancel);
      RereadPartition(result);
    });
    if (error.Is(ErrorCode::kCanceled)) throw Error(error);
    result.read_error = error;
    result.device = nullptr;
    result.cancel_flag = nullptr;
    result.start_sector = stored.start_sector;
    result.partition_sectors = stored.partition_sectors;
    result.placement_tag = stored.placement_tag;
    result.identifier = stored.identifier;
    return result;
  }

  template <typename Open>
  std::unique_ptr<Fdisk::SimpleDisk> OpenSafely(Open&& open) {
    std::unique_ptr<Fdisk::SimpleDisk> device;
    const ErrorRef error = CatchErrors([&] {
      MutexGuard guard(file_.mutex());
      device = std::make_unique<SafeImageStream>(open(), file_);
    });
    return error ? nullptr : std::move(device);
  }

  std::unique_ptr<ri_file> image_;
  ImageFile file_{*image_};
  ImageList list_;
  BackupImageOpener opener_{file_, list_};
  std::map<uint32_t, PartitionParameters> analysed_;  // By item.
  std::optional<bool> volumes_at_hand_;
};

}  // namespace
}  // namespace resizer

ErrorRef CreateReader(std::unique_ptr<ri_file> image, std::unique_ptr<BackupImageReader>& reader) {
  using namespace resizer;
  reader.reset();
  return CatchErrors([&] {
    if (!image) Throw(ErrorCode::kRead);
    if (image->failed()) ThrowCausedBy(ErrorCode::kRead, image->last_error());
    reader = std::make_unique<BackupImageReaderImp>(std::move(image));
  });
}
