#include "volume.h"

#include "files/driver/file_system_driver.h"

namespace fuzz {

std::unique_ptr<support::MemoryDisk> VolumeOf(Input input) {
  Bytes bytes(input.begin(), input.end());
  bytes.resize(std::max<size_t>(8, (bytes.size() + 511) / 512) * 512);
  return std::make_unique<support::MemoryDisk>(std::move(bytes));
}

void DriveVolume(Input input, DriverCreator create) {
  const auto disk = VolumeOf(input);
  std::shared_ptr<FileSystemDriver> driver;
  Survive([&] { driver = create(*disk, 0, disk->sector_count(), {}); });
  if (!driver) return;
  Survive([&] {
    const auto root = driver->GetRoot();
    if (!root) return;
    ReadTree(*root);
    Survive([&] {
      if (const auto file = root->CreateFile(u"FUZZ.TXT", false)) {
        const Bytes content(3000, 0x5A);
        std::ignore = file->Write(content);
      }
    });
    Survive([&] { root->CreateDirectory(u"FUZZDIR"); });
    Survive([&] { root->DeleteFile(u"FUZZ.TXT"); });
    std::ignore = driver->FlushLocked();
  });
  Survive([&] { driver.reset(); });
}

}  // namespace fuzz
