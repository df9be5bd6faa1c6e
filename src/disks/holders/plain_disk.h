// A disk that keeps its own MBR partitioning, as a tree of holders.
#pragma once

#include <memory>
#include <vector>

#include "disks/holders/stddisk.h"
#include "disks/holders/table_holder.h"

namespace disks {

inline constexpr uint8_t kUndeterminedPartitioning = 0xBB;

struct TableState {
  static constexpr uint8_t kLbaFlagUnchanged = 2;
  uint8_t unsupported = kUndeterminedPartitioning;
  uint8_t lba_flag = kLbaFlagUnchanged;
};

struct PartitionTables {
  // The tree with the planned changes; null until the tables have been read.
  std::unique_ptr<table_holder> current;
  TableState state;

  // The baseline to which an undo returns.
  std::unique_ptr<table_holder> saved;
  TableState saved_state;
  std::vector<std::unique_ptr<holder>> saved_free_space;
  bool keep_saved_free_space = false;  // A refresh does not renew it.

  uint32_t nt_signature = 0;
  bool has_mbr_extension = false;
  LoaderLocation loader;
  bool install_boot_code = false;  // Writing the MBR replaces its code by ours.
  bool sector_zero_relocated = false;
  bool migrated = false;  // Its letters are worked out as if it were the only disk.
  bool drop_at_refresh = false;
  bool has_unmatched_volume = false;  // The computer lists a volume that no entry describes.
  CreationFlags creation;
  // Why the last write of the dirty tables failed; none after one that did not.
  ErrorRef write_failure;

  table_holder* Baseline() const { return saved ? saved.get() : current.get(); }
};

class plain_disk : public stddisk {
 public:
  // The list first, so that the tree's holders do not each take themselves out of it.
  ~plain_disk() override { ClearHolders(); }

  // While sector 0 is relocated, the device's sector 1 stands in for it. No other sector moves.
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t count) override;

  bool IsWritable() const override { return true; }
  bool IsCopied() const override { return true; }
  PartitionTables* Tables() const override { return tables_.get(); }

 protected:
  // `computer` may be null for a disk that is only read, with ReadHolderTree.
  explicit plain_disk(da_computer* computer) : stddisk(computer) {}

 private:
  std::unique_ptr<PartitionTables> tables_ = std::make_unique<PartitionTables>();
};

}  // namespace disks
