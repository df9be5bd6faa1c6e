// The volume that the storage model makes for a portion of its top layer.
#pragma once

#include "disks/model/disk.h"
#include "disks/model/portion.h"

namespace Fdisk::Old {

class Volume : public Fdisk::Volume {
 public:
  // The portion's sectors, with the geometry that its location gives.
  class State : public SimpleDisk, public LocationVisitor {
   public:
    // Throws when the volume names no portion of the top layer.
    explicit State(Volume& volume);

    ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

    void Visit(MbrLocation& location) override;
    void Visit(GptLocation& location) override;
    void Visit(LdmLocation& location) override;
    void Visit(RawLocation& location) override;

   private:
    void SetGeometry(ObjectId disk, uint64_t size);

    Volume& volume_;
    SimpleDisk* portion_device_ = nullptr;
  };

  Volume(ObjectId stage, ObjectId computer, ObjectId portion);

  void Accept(VolumeVisitor& /*visitor*/) override {}
  ErrorRef SetOption(uint32_t /*option*/) override { return NoError; }
  SimpleDisk* GetSimpleDisk() override { return state_.get(); }
  FileSystem* GetFileSystem() override { return nullptr; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace Fdisk::Old
