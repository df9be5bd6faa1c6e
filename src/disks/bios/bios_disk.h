// The driver of the machine's own disks. It moves data in the pieces that the BIOS takes, and falls
// back to single sectors when a piece fails.
#pragma once

#include <optional>

#include "disks/holders/plain_disk.h"
#include "platform/disks.h"

namespace disks {

// What the BIOS extensions say about a drive.
struct ExtensionsRecord {
  uint8_t version;
  le16 api_subsets;
  le16 parameters_size;
  le16 flags;
  le32 cylinders;
  le32 heads;
  le32 sectors_per_track;
  le64 sector_count;
  le16 sector_size;
  le32 dpte_address;
};
static_assert(sizeof(ExtensionsRecord) == 33);

class disk_b : public plain_disk {
 public:
  // Probes the drive; `index` 1 is drive 0x80. IsPresent tells whether it answered.
  disk_b(da_computer* computer, uint32_t index);

  ErrorRef RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // Only where one call can address every sector: a positional read of the medium, in one piece.
  std::optional<Fdisk::ConcurrentRead> RawHandOverRead(uint64_t first_sector,
                                                       uint64_t count) override;

  uint32_t GetBriskApiNumber() const override { return index_; }
  bool IsWritable() const override { return !read_only_; }
  bool IsBiosExt() const override { return extensions_usable_; }
  ConstByteSpan GetExtensionsInfo() const override;
  uint32_t GetMsdosLimit() const override { return chs_limit_; }

 private:
  void ProbeGeometry(const platform::DiskGeometry& reported);
  void ProbeExtensions(const platform::DiskGeometry& reported, const platform::DiskInfo& info);
  ErrorRef Transfer(Fdisk::IoCode code, uint64_t first_sector, ByteSpan buffer);
  // How many of the sectors one call can move; 0 when the first cannot be addressed.
  uint64_t Addressable(uint64_t first_sector, uint64_t count) const;

  uint32_t index_;
  // Transfers go here whatever number is emulated: that number belongs to another drive.
  platform::Drive drive_;
  uint32_t chs_limit_ = 0;
  bool extensions_usable_ = false;
  bool read_only_ = false;
  std::optional<ExtensionsRecord> extensions_;
};

}  // namespace disks
