/*
 * Presents a list of image files through the interface that an emulated computer reads its disks
 * from. All images are opened when the source is made, and each request hands out shared ownership
 * of the same disk object.
 */
#include "support/machine/image_source.h"

#include "support/test_disk.h"

namespace support {
namespace {

class Images : public disks::EmulationSource {
 public:
  explicit Images(const std::vector<Path>& images) {
    for (const Path& image : images) devices_.push_back(std::make_shared<FileDisk>(image));
  }

  uint32_t DiskCount() override { return devices_.size(); }

  std::shared_ptr<Fdisk::SimpleDisk> GetDisk(uint32_t index) override {
    // Disks count from 1. Index 0 wraps round to a huge number, so at() throws for it just as for
    // one past the end.
    return devices_.at(index - 1);
  }

  disks::EmulatedDiskParameters GetDiskParameters(uint32_t index) override {
    // Disk 1 gets the first BIOS number, disk 2 the next.
    return {.bios_number = static_cast<uint8_t>(disks::kFirstBiosDisk + index - 1),
            .model = "  Image \t disk "};
  }

 private:
  std::vector<std::shared_ptr<FileDisk>> devices_;
};

}  // namespace

std::unique_ptr<disks::EmulationSource> ImageSource(const std::vector<Path>& images) {
  return std::make_unique<Images>(images);
}

}  // namespace support
