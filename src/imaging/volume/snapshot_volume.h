// A sector device that shows a volume as it was at one moment.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/base/bitmap.h"
#include "runtime/base/simple_disk.h"

class snapshot_volume : public Fdisk::SimpleDisk {
 public:
  static constexpr uint32_t kNoSector = UINT32_MAX;

  // A sector that must be copied next because somebody waits to overwrite it.
  struct Pending {
    const Fdisk::SimpleDisk* volume = nullptr;  // null when nothing is pending
    uint32_t sector = kNoSector;
  };

  virtual bool IsReady() = 0;
  // After a failed read: true for a read error, false when the snapshot was lost.
  virtual bool IsDataValid() = 0;
  // Whether the file system was at rest when the snapshot was taken.
  virtual bool IsConsistent() = 0;

  // These three answer false when the snapshot has failed. Begin announces the blocks that will be
  // read: those set in `used_blocks`, or all of them when it is null.
  virtual bool Begin(uint32_t first_sector, uint32_t block_size, uint32_t blocks,
                     const Bitmap* used_blocks) = 0;
  virtual bool GetPending(Pending& pending) = 0;
  virtual bool GetIdentity(uint64_t& identity) = 0;

  virtual uint32_t GetSectorsPerUnit() = 0;
  virtual uint32_t GetMaxTransfer() = 0;  // in bytes
  // A sector-aligned buffer for transfers, valid until the next call; empty when there is none.
  virtual ByteSpan GetBuffer(size_t size) = 0;

  // The byte positions of the directory entries of files that may have changed without their
  // metadata showing it.
  virtual std::span<const uint64_t> GetOpenFilePositions() { return {}; }

 protected:
  using SimpleDisk::SimpleDisk;
};
