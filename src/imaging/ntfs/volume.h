// An NTFS volume whose MFT is open: transfers of records and of the contents of attributes.
#pragma once

#include <functional>
#include <optional>

#include "imaging/ntfs/file_record.h"
#include "imaging/volume/fs_processor.h"

namespace resizer::ntfs {

// Where the system files lie that the volume cannot be opened without.
struct MftLayout {
  StoredRunlist runlist;
  uint32_t records = 0;
  uint32_t leading_records = 0;  // those of the system that lie in the first run
  uint32_t mirror_records = 0;
  uint32_t boot_clusters = 0;
  // Record 0 came from $MFTMirr, as the MFT's own could not be read or was damaged; and which.
  bool first_record_from_mirror = false;
  bool first_record_unread = false;
};

// Runs `read`, and returns how many sectors it got as zeros of a Skip; those stay noted for whoever
// watches the reads around it.
uint64_t ZeroedSectorsOf(const std::function<void()>& read);

class Volume {
 public:
  Volume(FSProcessor& device, const Geometry& geometry, MftLayout mft)
      : device_(&device), geometry_(geometry), mft_(std::move(mft)) {}
  // Opens an existing volume.
  static Volume LoadMft(FSProcessor& device, const Geometry& geometry);

  FSProcessor& device() const { return *device_; }
  const Geometry& geometry() const { return geometry_; }
  const MftLayout& mft() const { return mft_; }
  uint32_t records() const { return mft_.records; }
  bool first_record_from_mirror() const { return mft_.first_record_from_mirror; }
  bool first_record_unread() const { return mft_.first_record_unread; }

  // `first_sector` counts from the start of the attribute. There may be no hole in the way.
  void ReadStream(const StoredRunlist& runlist, uint64_t first_sector, ByteSpan buffer) const;
  void WriteStream(const StoredRunlist& runlist, uint64_t first_sector, ConstByteSpan buffer);
  // The first `size` bytes, padded to whole sectors.
  AlignedBuffer LoadStream(const StoredRunlist& runlist, uint64_t size) const;

  FileRecord LoadRecord(uint32_t number) const;
  // Keeps the mirror up to date.
  void SaveRecord(const FileRecord& record);
  // Transfers the stored form of consecutive records.
  void ReadRecords(uint32_t first, ByteSpan buffer) const;
  void WriteRecords(uint32_t first, ConstByteSpan buffer);
  // Reads the records of `wanted` in batches and hands each over in its stored form.
  void ForEachRecord(const Bitmap& wanted,
                     const std::function<void(uint32_t, ConstByteSpan)>& visit) const;
  // The same, telling each whether the read of its batch got zeros of a Skip in place of sectors
  // that could not be read.
  void ForEachRecordNotingZeros(
      const Bitmap& wanted, const std::function<void(uint32_t, ConstByteSpan, bool)>& visit) const;

  LabelBytes ReadLabel() const;
  // Whether the record of the volume has a place for the label and room for it.
  bool CanTakeLabel(const LabelBytes& label) const;
  // False, with nothing written, when the record of the volume cannot take it.
  [[nodiscard]] bool WriteLabel(const LabelBytes& label);

 private:
  // The record of the volume with the label in place, if it fits.
  std::optional<FileRecord> RecordWithLabel(const LabelBytes& label) const;
  FileRecord LoadFirstRecord();
  void LoadMftRunlist();
  void LoadMirrorAndBoot();

  FSProcessor* device_;
  Geometry geometry_;
  MftLayout mft_;
};

// The UTF-16 text of a label, without its padding.
ConstByteSpan LabelText(const LabelBytes& label);

}  // namespace resizer::ntfs
