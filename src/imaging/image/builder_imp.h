// The builder behind CreateBuilder. The appender derives from it, and an export writes through it.

#pragma once

#include "imaging/image/image_builder.h"
#include "imaging/image/output_stream.h"

namespace resizer {

class BackupImageBuilderImp : public BackupImageBuilder {
 public:
  // `position` is the offset in the image at which `file` will put the next byte.
  BackupImageBuilderImp(std::unique_ptr<o_file> file, uint64_t position);

  bool SetPassword(ConstByteSpan password) override;
  Parameters GetParameters() const override { return parameters_; }
  void SetParameters(const Parameters& parameters) override { parameters_ = parameters; }
  ErrorRef SetComment(std::string_view text) override;
  ErrorRef Close() override;

  void SelectBase(const PartitionParameters&, const FsDescription&) override {}
  ErrorRef PrepareBases() override { return {}; }
  ErrorRef BackupHardDisk(const DiskDescription& description, Fdisk::SimpleDisk& disk,
                          std::span<const SectorRange> ranges, const CancelFlag* cancel,
                          const ProgressCallback& progress) override;
  ErrorRef AddHideMode(HideMode mode) override;
  ErrorRef BackupPartition(const PartitionParameters& partition, const FsDescription& description,
                           const ProgressCallback& progress) override;
  ErrorRef BackupVolume(snapshot_volume* snapshot, const PartitionParameters& partition,
                        const FsDescription& description,
                        const ProgressCallback& progress) override;

  bool HasFileInfo() const override { return output_.reports_padding(); }
  o_file& GetOutputFile() override { return *file_; }
  void SetZeroedSectorSource(ZeroedSectorSource source) override {
    zeroed_source_ = std::move(source);
  }
  void SetBaseDataNote(BaseDataNote note) override { base_data_note_ = std::move(note); }
  void SetOption(bool option) override { option_ = option; }
  bool GetOption() const override { return option_; }

  StreamWrapper& output() { return output_; }
  ImageList& list() { return list_; }
  const ImageList& list() const { return list_; }

 protected:
  // Only the first call counts.
  virtual void BeginPoint();
  virtual PreviousBackup CreatePreviousBackup(const PartitionParameters& partition,
                                              const FsDescription& description);
  // The zeros of the earlier points whose data the new one refers to.
  virtual std::vector<ZeroedSectors> ZerosOfBases() const { return {}; }

 private:
  void KeepZerosOfPoint();
  void KeepDamageOfVolume();
  void NoteTakenFromBase(const PartitionParameters& partition, const std::vector<uint64_t>& taken);
  DiskItem SaveSectors(DiskDescription description, Fdisk::SimpleDisk& disk,
                       std::span<const SectorRange> ranges, const CancelFlag* cancel,
                       const ProgressCallback& callback);

  std::unique_ptr<o_file> file_;
  StreamWrapper output_;
  ImageList list_;
  Parameters parameters_;
  ZeroedSectorSource zeroed_source_;
  BaseDataNote base_data_note_;
  std::vector<ZeroedSectors> from_bases_;  // Sectors that the point took from its bases.
  bool point_begun_ = false;
  bool option_ = false;
};

// Seconds west of UTC, now.
int32_t TimeZoneBias();

}  // namespace resizer
