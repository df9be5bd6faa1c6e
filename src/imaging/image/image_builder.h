// Writes a backup point into a new image, or adds one to an existing image.
//
//   CreateBuilder or CreateAppender
//   SetPassword, SetParameters, SetComment (the point kind decides how bases are chosen)
//   SelectBase for each partition, then PrepareBases
//   BackupHardDisk, AddHideMode, BackupPartition, BackupVolume, in any order
//   Close
//
// Nothing here throws. After a failure, destroy the builder without Close: on multi-volume media
// that removes all that it wrote and leaves earlier points as they were.

#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "imaging/image/descriptions.h"
#include "imaging/image/password.h"
#include "imaging/image/zeroed_sectors.h"
#include "imaging/volume/partition_parameters.h"
#include "runtime/base/file.h"

class snapshot_volume;

class BackupImageBuilderBase : public PasswordProtected {
 public:
  struct Parameters {
    int32_t compression_level = 1;  // 0 stores, 1 is the fast encoder, 2 to 11 are zlib's 0 to 9.
    uint32_t chunk_size = 256 * kKiB;
    resizer::PointKind point_kind = resizer::PointKind::kIncremental;
    bool leave_out_special_files = true;  // The contents of page and hibernation files.
    // Lets the next point pass over files whose metadata has not changed, without reading them.
    bool make_change_table = true;
    // Carried for the caller; nothing here reads them.
    uint32_t reserved_count = 0x4000;
    bool reserved_flag = true;
  };

  virtual Parameters GetParameters() const = 0;
  virtual void SetParameters(const Parameters& parameters) = 0;
  // 8-bit text; it becomes the comment of the point that is being written.
  virtual ErrorRef SetComment(std::string_view text) = 0;
  // Writes the item table and the trailer and flushes the file. Only this makes the point exist.
  virtual ErrorRef Close() = 0;
};

class BackupImageBuilder : public BackupImageBuilderBase {
 public:
  // Chooses the earlier backup that the partition's will build on, and then loads all of them.
  virtual void SelectBase(const resizer::PartitionParameters& partition,
                          const resizer::FsDescription& description) = 0;
  virtual ErrorRef PrepareBases() = 0;

  // Stores the sectors of `ranges`, which may overlap and come in any order.
  virtual ErrorRef BackupHardDisk(const resizer::DiskDescription& description,
                                  Fdisk::SimpleDisk& disk,
                                  std::span<const resizer::SectorRange> ranges,
                                  const resizer::CancelFlag* cancel,
                                  const resizer::ProgressCallback& progress) = 0;
  virtual ErrorRef AddHideMode(resizer::HideMode mode) = 0;
  // The device and the cancel flag are those of `partition`, whose file system must have been
  // detected. One that could not be read is stored sector by sector.
  virtual ErrorRef BackupPartition(const resizer::PartitionParameters& partition,
                                   const resizer::FsDescription& description,
                                   const resizer::ProgressCallback& progress) = 0;
  // The same, reading from a snapshot whose sector 0 is the partition's first.
  virtual ErrorRef BackupVolume(snapshot_volume* snapshot,
                                const resizer::PartitionParameters& partition,
                                const resizer::FsDescription& description,
                                const resizer::ProgressCallback& progress) = 0;

  // Whether the output is a medium that answers PaddingRequest.
  virtual bool HasFileInfo() const = 0;
  virtual o_file& GetOutputFile() = 0;
  // Asked as the point closes: the sectors of the source that reads passed over, which the point
  // holds as zeros. The image keeps them with the point, and with those of its bases that it
  // refers to, for later runs to name.
  using ZeroedSectorSource = std::function<std::vector<resizer::ZeroedSectors>()>;
  virtual void SetZeroedSectorSource(ZeroedSectorSource source) = 0;
  // Told of the sectors of the source that could not be read and that the point holds as its base
  // holds them, since the volume's records say that they have not changed since.
  using BaseDataNote = std::function<void(const resizer::ZeroedSectors& sectors)>;
  virtual void SetBaseDataNote(BaseDataNote note) = 0;

  // A flag that is kept for the caller.
  virtual void SetOption(bool option) = 0;
  virtual bool GetOption() const = 0;
};

ErrorRef CreateBuilder(std::unique_ptr<o_file> output,
                       std::unique_ptr<BackupImageBuilder>& builder);

// Use it over a MultiFileArchiveAppender: in a plain file, an append that is cut short hides the
// earlier points too. A protected image needs SetPassword before anything else.
ErrorRef CreateAppender(std::unique_ptr<rio_file> image,
                        std::unique_ptr<BackupImageBuilder>& appender);

// Whether new points store the time zone beside their time. Clear at the start.
void SetRecordTimeZoneFlag(bool record);
bool RecordTimeZoneFlag();
