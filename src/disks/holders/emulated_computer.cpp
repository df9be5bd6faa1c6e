#include "disks/holders/emulated_computer.h"

#include "disks/holders/drive_letters.h"
#include "disks/holders/lookups.h"
#include "disks/holders/plain_computer.h"
#include "disks/holders/plain_disk.h"

namespace disks {
namespace {

using Fdisk::IoCode;

class emulated_disk : public plain_disk {
 public:
  emulated_disk(da_computer& computer, EmulationSource& source, uint32_t index)
      : plain_disk(&computer), source_(source), index_(index) {
    const EmulatedDiskParameters parameters = source.GetDiskParameters(index);
    const std::shared_ptr<Fdisk::SimpleDisk> device = source.GetDisk(index);
    if (!device || device->geometry().sector == 0 || !SetSectorSize(device->sector_size())) return;

    last_sector_ = device->last_sector();
    SetGeometry(device->geometry().sector, device->geometry().head);
    bios = {.has_real = true, .real = parameters.bios_number};
    SetInterface(parameters.interface);
    SetModel(parameters.model);
    SetPresent(true);
  }

  uint32_t GetBriskApiNumber() const override { return index_; }
  uint32_t GetNtSignature() const override { return 0; }

  ErrorRef RawIo(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    const bool transfers = code == IoCode::kRead || code == IoCode::kWrite;
    const std::shared_ptr<Fdisk::SimpleDisk> device = source_.GetDisk(index_);
    if (!device || (transfers && !buffer)) return TransferFailedError();
    return device->IoOp(code, first_sector, buffer, count);
  }

 private:
  EmulationSource& source_;
  uint32_t index_;
};

class emulated_computer : public plain_computer {
 public:
  emulated_computer(std::shared_ptr<EmulationSource> source, ComputerFlags flags)
      : plain_computer(flags), source_(std::move(source)) {}

  Kind GetKind() const override { return Kind::kEmulated; }
  EmulationSource& source() const { return *source_; }

 private:
  uint32_t DetectEnvironment() override { return kMountScheme; }
  uint32_t CountDisks() override { return source_->DiskCount(); }

  std::unique_ptr<stddisk> CreateDisk(uint32_t index) override {
    auto disk = std::make_unique<emulated_disk>(*this, *source_, index);
    return disk->IsPresent() ? std::move(disk) : nullptr;
  }

  std::shared_ptr<EmulationSource> source_;
};

}  // namespace

da_computer* OpenEmulatedComputer(std::shared_ptr<EmulationSource> source, ComputerFlags flags) {
  da_computer* existing = CurrentEmulatedComputer();
  if (existing || !source) return existing;
  return &RegisterAndRefresh(std::make_unique<emulated_computer>(std::move(source), flags));
}

da_computer* CurrentEmulatedComputer() {
  return NextComputer(nullptr, [](const da_computer& each) { return IsEmulatedComputer(&each); });
}

bool IsEmulatedComputer(const da_computer* computer) {
  return computer && computer->GetKind() == da_computer::Kind::kEmulated;
}

EmulationSource* EmulationSourceOf(const da_computer* computer) {
  const auto* emulated = dynamic_cast<const emulated_computer*>(computer);
  return emulated ? &emulated->source() : nullptr;
}

}  // namespace disks
