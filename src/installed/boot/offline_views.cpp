/*
 * Copies a tree of computers, disks and partitions into plain objects that answer from stored
 * values. Each Copy makes the parent first and then hands it to its children. Ownership runs
 * downwards through shared pointers, while the links upwards are weak, so the returned list is
 * what keeps the tree alive.
 */
#include "installed/boot/offline_views.h"

#include "disks/holders/holder.h"

namespace bwl {
namespace {

class offline_partition_info final : public partition_info {
 public:
  offline_partition_info(const partition_info& source, const DiskView& disk)
      : identifier_(source.identifier()),
        restored_from_(source.restored_from()),
        disk_(disk),
        begin_(source.begin()),
        size_(source.size()) {
    // The numbers of all schemes are fetched now, so that later questions do not reach back to the
    // source.
    for (uint32_t scheme = 0; scheme < numbers_.size(); ++scheme) {
      numbers_[scheme] = source.number(scheme);
    }
  }

  partition_identifier identifier() const override { return identifier_; }
  std::optional<partition_identifier> restored_from() const override { return restored_from_; }
  DiskView disk() const override { return disk_.lock(); }
  uint64_t begin() const override { return begin_; }
  uint64_t size() const override { return size_; }
  uint32_t number(uint32_t scheme) const override {
    // A scheme outside the table gets 0 instead of a read past its end.
    return scheme < numbers_.size() ? numbers_[scheme] : 0;
  }

 private:
  partition_identifier identifier_;
  std::optional<partition_identifier> restored_from_;
  // A strong pointer here would form a circle with the disk's list, and neither would ever be
  // freed. disk() returns null once the disk is gone.
  std::weak_ptr<const disk_info> disk_;
  uint64_t begin_;
  uint64_t size_;
  std::array<uint32_t, disks::kNumberSchemes> numbers_;
};

class offline_disk_info final : public disk_info {
 public:
  // A static function rather than a constructor, because the partitions need a shared pointer to
  // this disk, and there is none until make_shared has returned.
  static DiskView Copy(const disk_info& source, const ComputerView& computer) {
    const auto disk = std::make_shared<offline_disk_info>();
    disk->identifier_ = source.identifier();
    disk->computer_ = computer;
    disk->bios_number_ = source.bios_number();
    disk->signature_ = source.signature();
    disk->sector_size_ = source.sector_size();
    for (const PartitionView& partition : source.partitions()) {
      disk->partitions_.push_back(std::make_shared<offline_partition_info>(*partition, disk));
    }
    return disk;
  }

  disk_identifier identifier() const override { return identifier_; }
  ComputerView computer() const override { return computer_.lock(); }
  std::vector<PartitionView> partitions() const override { return partitions_; }
  uint32_t bios_number() const override { return bios_number_; }
  uint32_t signature() const override { return signature_; }
  uint32_t sector_size() const override { return sector_size_; }

 private:
  disk_identifier identifier_{};
  std::weak_ptr<const computer_info> computer_;
  std::vector<PartitionView> partitions_;
  uint32_t bios_number_ = 0;
  uint32_t signature_ = 0;
  uint32_t sector_size_ = 0;
};

class offline_computer_info final : public computer_info {
 public:
  // As with a disk, the computer exists before its disks are copied, so that they can refer to it.
  // Its list is filled afterwards.
  static ComputerView Copy(const computer_info& source) {
    const auto computer = std::make_shared<offline_computer_info>();
    computer->is_local_ = source.is_local();
    for (const DiskView& disk : source.disks()) {
      computer->disks_.push_back(offline_disk_info::Copy(*disk, computer));
    }
    return computer;
  }

  bool is_local() const override { return is_local_; }
  std::vector<DiskView> disks() const override { return disks_; }

 private:
  bool is_local_ = false;
  std::vector<DiskView> disks_;
};

}  // namespace

// Computers, disks and partitions keep the order of the source, and an empty source gives an empty
// list.
computers_workspace GetOfflineWorkspace(const computers_workspace& source) {
  computers_workspace copy;
  for (const ComputerView& computer : source)
    copy.push_back(offline_computer_info::Copy(*computer));
  return copy;
}

}  // namespace bwl
