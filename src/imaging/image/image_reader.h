// Opens an image: lists its items, restores and checks them, and shows them as sector devices.
//
// The items form one list; each backup point is followed by the disks and partitions that belong to
// it. A protected image has no items until SetPassword has succeeded. Nothing here throws.

#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image/descriptions.h"
#include "imaging/image/password.h"
#include "imaging/image/zeroed_sectors.h"
#include "imaging/volume/format_parameters.h"
#include "imaging/volume/partition_parameters.h"
#include "runtime/base/file.h"

class BackupImageBuilder;

class BackupImageReaderBase : public PasswordProtected {};

// An index that names an item of another kind gives "Invalid format" or a neutral result.
class BackupImageReader : public BackupImageReaderBase {
 public:
  // Why the items cannot be listed: the password is missing, or it was right but the item table
  // could not be read. Empty when all is well.
  virtual ErrorRef GetListError() const = 0;
  // The first read of a disk's or a partition's data that found the image damaged; empty while
  // every read has found it whole.
  virtual ErrorRef GetDamage() = 0;

  // Comments are 8-bit text, or the bytes FF FE, little-endian UTF-16 and a 16-bit zero.
  virtual std::string GetComment() const = 0;
  virtual uint32_t GetItemCount() const = 0;
  virtual resizer::ItemKind GetItemKind(uint32_t index) const = 0;
  // Where the item table begins, which is about the size of the image.
  virtual uint64_t GetDataEnd() const = 0;

  virtual resizer::PointKind GetPointKind(uint32_t index) const = 0;
  virtual std::string GetPointComment(uint32_t index) const = 0;
  // Seconds since 1970.
  virtual uint32_t GetPointTime(uint32_t index) const = 0;
  virtual std::optional<resizer::PointId> GetPointId(uint32_t index) const = 0;
  // Of the point at `index`: the sectors of its source that it holds as zeros, which could not be
  // read when it was made. None for an item of another kind.
  virtual std::vector<resizer::ZeroedSectors> GetZeroedSectors(uint32_t index) const = 0;
  // Of the partition at `index`: the damage that its backup read and kept as it read it, saving the
  // volume by its used blocks, in that backup's words. None for an item of another kind, a volume
  // saved sector by sector, or an image from before such damage was kept.
  virtual std::optional<resizer::KeptVolumeDamage> GetKeptDamage(uint32_t index) const = 0;

  virtual ErrorRef GetDiskInfo(uint32_t index, resizer::DiskDescription& description,
                               resizer::Extent& stream) const = 0;
  virtual ErrorRef GetHideMode(uint32_t index, resizer::HideMode& mode) const = 0;
  // `partition` comes back without a device and a cancel flag.
  virtual ErrorRef GetPartitionInfo(uint32_t index, resizer::PartitionParameters& partition,
                                    resizer::FsDescription& description) const = 0;
  // Like GetPartitionInfo, but reads the file system's structures from the image where the backup
  // had not. Keeps the cancel flag of `partition`.
  virtual ErrorRef AnalysePartition(uint32_t index, resizer::PartitionParameters& partition) = 0;

  // Read-only devices, or null; they must not outlive the reader and may serve several threads.
  // Sectors that were not stored read as zeros in a partition and fail in a disk.
  virtual std::unique_ptr<Fdisk::SimpleDisk> OpenPartition(uint32_t index) = 0;
  virtual std::unique_ptr<Fdisk::SimpleDisk> OpenDisk(uint32_t index) = 0;

  // Writes the disk's own saved sectors back to where they were.
  virtual ErrorRef RestoreDisk(uint32_t index, Fdisk::SimpleDisk& target,
                               const resizer::CancelFlag* cancel,
                               const resizer::ProgressCallback& progress) = 0;
  // Restores a partition to the device, start and size of `target`, which then describes the
  // result. With options.FS == kNone the stored blocks go back as they are; with any other type the
  // file system is fitted to the target. Either way `target` names the damage that the volume
  // holds as its backup read it. Progress goes to options.Callback.
  // Neither operation flushes the device.
  virtual ErrorRef PlacePartition(uint32_t index, resizer::PartitionParameters& target,
                                  const resizer::FormatParameters& options) = 0;
  // Whether PlacePartition would begin to write: the refusals that it makes before its first
  // write, made without writing, so that a run of several restores can refuse before any.
  virtual ErrorRef CheckPlacement(uint32_t index, const resizer::PartitionParameters& target,
                                  const resizer::FormatParameters& options) = 0;

  // Copies the points with these item indexes into a builder that has written nothing, and closes
  // it. The copy of a protected image keeps its password, unless the builder has one of its own.
  virtual ErrorRef ExportPoints(BackupImageBuilder& target, std::span<const uint32_t> points,
                                const resizer::CancelFlag* cancel,
                                const resizer::ProgressCallback& progress) = 0;

  // Why the point at item `index` cannot be restored whole: the first volume file that holds its
  // data, or data that it shares with an earlier point, and that cannot be read, named. Empty where
  // each of them can, or the image lies in one file. Asks for no volume.
  virtual ErrorRef PointVolumeProblem(uint32_t index) = 0;
  // The same for the stream of the disk or partition at item `index` alone.
  virtual ErrorRef ItemVolumeProblem(uint32_t index) = 0;

  // `fault`, which refutes a value of the item at `index`, said of that item as the check says it.
  virtual ErrorRef OfItem(uint32_t index, const ErrorRef& fault) const = 0;
  // Reads, unpacks and hashes every chunk of every point.
  virtual ErrorRef CheckArchive(const resizer::CancelFlag* cancel,
                                const resizer::ProgressCallback& progress) = 0;

  // The partition on which the image lies; 0 when its file does not tell.
  virtual uint32_t GetHolderKey() = 0;
  // Closes the volume files, so that the medium can be changed.
  virtual ErrorRef Dismount() = 0;
};

ErrorRef CreateReader(std::unique_ptr<ri_file> image, std::unique_ptr<BackupImageReader>& reader);
