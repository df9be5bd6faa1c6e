// The Apple partition map, big-endian throughout. Block 0 describes the device; the map's entries
// follow in blocks 1 to N, one a block, and together describe the whole disk, free space included:
//
//   block 0: "ER" | block size | block count | 18 bytes kept as read
//   block k: "PM" | pad | N | first block | blocks | name (32) | type (32) | ... | status | ...
//
// The entry in block 1 gives N, and its data count the map's capacity. The map's own entry is
// "Apple_partition_map"; free space is "Apple_Free".
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "disks/model/locations.h"
#include "runtime/base/bytes.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk::ApplePT {

using ApplePartitionType = AppleTypeName;

struct Block0 {
  uint8_t sbSig[2];
  be16 sbBlkSize;
  be32 sbBlkCount;
  uint8_t kept[18];
};
static_assert(sizeof(Block0) == 26);

struct MapEntry {
  uint8_t pmSig[2];
  be16 pmSigPad;
  be32 pmMapBlkCnt;
  be32 pmPyPartStart;
  be32 pmPartBlkCnt;
  char pmPartName[32];
  char pmParType[32];
  be32 pmLgDataStart;
  be32 pmDataCnt;
  be32 pmPartStatus;
  be32 pmLgBootStart;
  be32 pmBootSize;
  be32 pmBootAddr;
  be32 pmBootAddr2;
  be32 pmBootEntry;
  be32 pmBootEntry2;
  be32 pmBootCksum;
  uint8_t pmProcessor[16];
  uint8_t pmPad[4];

  uint64_t start() const { return pmPyPartStart; }
  uint64_t size() const { return pmPartBlkCnt; }
  uint64_t end() const { return start() + size(); }
  ApplePartitionType type() const;
  bool IsFree() const;
  bool IsMap() const;
};
static_assert(sizeof(MapEntry) == 140);

inline constexpr uint32_t kMapStatus = 3;
inline constexpr uint32_t kLargeFreeStatus = 0x33;
inline constexpr uint32_t kSmallFreeLimit = 0x40000;

enum class ErrorCode : uint32_t {
  kBadExtent = 0x100BBB,
  kNoDriverDescriptor = 0x100CE5,
  kMapFull = 0x100CE6,
  kBadBlockSize = 0x100CE7,
  kBadEntry = 0x100CE8,
  kAmbiguousRange = 0x100CE9,
  kMapEntryFixed = 0x100CEA,
  kNoDriver = 0x101B5A,
  kNoDiskMap = 0x101B5C,
  kNoSuchEntry = 0x101B5E,
};

class Error : public Fdisk::Error {
 public:
  using Fdisk::Error::Error;
};

MapEntry MakeEntry(uint64_t start, uint64_t size, uint32_t status, const ApplePartitionType& type,
                   std::string_view name);
// A free entry's status and name follow its size.
void NormalizeFreeEntry(MapEntry& entry);

class ApplePartitionsBase {
 public:
  explicit ApplePartitionsBase(SimpleDisk& disk) : disk_(&disk) {}
  virtual ~ApplePartitionsBase() = default;

  ErrorRef Load();
  void CreateNewMap();

  virtual std::vector<MapEntry> GetEntries() const { return entries_; }
  // Writes what changed. Failures are thrown.
  virtual void Write();
  virtual void AddEntry(const MapEntry& entry) = 0;
  virtual void DeleteEntry(uint64_t start) = 0;
  virtual void ChangeEntry(uint64_t start, uint64_t new_start, uint64_t new_size) = 0;
  virtual void SetEntryPosition(uint64_t start, int32_t position) = 0;
  virtual std::unique_ptr<ApplePartitionsBase> Clone() const = 0;
  virtual size_t FindEntry(uint64_t start) const;
  virtual bool Normalize() { return true; }

  void AddNewEntry(uint64_t start, uint64_t size, uint32_t status, const ApplePartitionType& type,
                   std::string_view name);
  void SetEntryType(uint64_t start, const ApplePartitionType& type);
  void SetEntryName(uint64_t start, std::string_view name);
  void SetEntryStatus(uint64_t start, uint32_t status);

  SimpleDisk& GetDisk() const { return *disk_; }
  uint32_t GetEntryCount() const { return entry_count_; }
  uint32_t capacity() const { return capacity_; }

 protected:
  SimpleDisk* disk_;
  Block0 block0_{};
  std::vector<MapEntry> entries_;
  uint32_t block_size_ = 0;
  uint32_t block_count_ = 0;
  uint32_t capacity_ = 0;
  bool entries_changed_ = false;
  bool block0_changed_ = false;
  uint32_t entry_count_ = 0;
};

// A disk that carries a map: free space is held as explicit free entries.
class ApplePartitionsSafe : public ApplePartitionsBase {
 public:
  using ApplePartitionsBase::ApplePartitionsBase;

  void AddEntry(const MapEntry& entry) override;
  void DeleteEntry(uint64_t start) override;
  void ChangeEntry(uint64_t start, uint64_t new_start, uint64_t new_size) override;
  void SetEntryPosition(uint64_t start, int32_t position) override;
  std::unique_ptr<ApplePartitionsBase> Clone() const override;

 private:
  // The index of the entry that ends where `start` is, or that starts there; npos when none.
  size_t FindEnding(uint64_t end) const;
  size_t FindStarting(uint64_t start) const;
  void CheckRoom(size_t count) const;
};

// A disk whose map goes: Write clears sectors 0 and 1.
class ApplePartitionsRemover : public ApplePartitionsBase {
 public:
  using ApplePartitionsBase::ApplePartitionsBase;

  std::vector<MapEntry> GetEntries() const override { return {}; }
  void Write() override;
  void AddEntry(const MapEntry& entry) override;
  void DeleteEntry(uint64_t start) override;
  void ChangeEntry(uint64_t start, uint64_t new_start, uint64_t new_size) override;
  void SetEntryPosition(uint64_t start, int32_t position) override;
  std::unique_ptr<ApplePartitionsBase> Clone() const override;
  size_t FindEntry(uint64_t start) const override;
};

}  // namespace Fdisk::ApplePT
