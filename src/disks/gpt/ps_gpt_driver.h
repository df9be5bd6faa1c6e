// The GPT scheme driver: it reads the GPT of every disk whose MBR layer shows a protective entry,
// and puts the disk's partitions and free ranges in that entry's place. Changes stay in memory
// until Commit; the protective MBR goes through private MBR drivers.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "disks/gpt/gpt_partitions.h"
#include "disks/model/driver.h"

namespace Fdisk {

class PSGptDriver : public PSDriver {
 public:
  // The whole disks that hold a GPT, and the sectors of both copies.
  class StoreGptContext : public StoreLocation {
   public:
    explicit StoreGptContext(PSGptDriver& driver) : driver_(&driver) {}
    PortionMap GetPortions() const override;
    std::map<ObjectId, std::vector<uint64_t>> GetStoredSectors() const;

   private:
    PSGptDriver* driver_;
  };

  PSGptDriver();
  ~PSGptDriver() override;

  void Accept(PSDriverVisitor& visitor) override { visitor.Visit(*this); }
  using PSDriver::ProcessDisks;
  ErrorRef ProcessDisks(const PortionMap& raw, const PortionMap& head) override;
  PortionMap& GetPortions() override { return portions_; }
  Location* GetStoreLocation() override { return &context_; }
  // A protective MBR and an empty GPT on each disk, written at Commit.
  ErrorRef Deploy(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  ErrorRef Deploy(PSDriverFactory& factory, const PortionMap& raw, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  // At Commit both headers and the MBR of each disk become zeros.
  ErrorRef Remove(PSDriverFactory& factory, const DiskMap& disks, const PortionMap& portions,
                  const NamedVars::VarContainer& request) override;
  IdResult CreatePortion(const NamedVars::VarContainer& request) override;
  ErrorRef DeletePortion(const NamedVars::VarContainer& request) override;
  ErrorRef ChangePortion(const NamedVars::VarContainer& request) override;
  // The pending MBR changes first, then every changed table. Write failures are thrown.
  ErrorRef Commit() override;

 private:
  void Clear();
  void RebuildPortions();
  // Of a whole disk whose GPT lost its protective MBR: true where the GPT's partitions went into
  // the layer in the disk's place.
  bool BuildOrphanPortions(PortionMap& layer, const PSPortion& portion);
  ErrorRef BuildDiskPortions(PortionMap& layer, ObjectId disk, uint64_t start, uint64_t size);
  PSPortion MakePortion(ObjectId disk, const Gpt::GptEntry& entry, SimpleDisk& device) const;
  Gpt::GptPartitions& RequireTable(ObjectId disk);
  PSPortion& RequirePortion(ObjectId portion);

  PortionMap portions_;
  std::map<ObjectId, std::unique_ptr<Gpt::GptPartitions>> tables_;
  std::vector<std::unique_ptr<PSDriver>> pending_;
  std::map<ObjectId, SimpleDisk*> devices_;
  StoreGptContext context_;
  PortionMap raw_;
};

}  // namespace Fdisk
