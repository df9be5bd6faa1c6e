/*
 * Saves the machine's settings and detaches the disks for one test, then detaches the test's own
 * disks and restores the settings.
 */
#include "platform/memory/scoped_machine.h"

namespace platform::memory {
namespace {

MemoryDisk& Attach(const std::shared_ptr<MemoryDisk>& disk, DiskAccess access) {
  AttachDisk(disk, access);
  return *disk;
}

}  // namespace

ScopedMachine::ScopedMachine() : previous_(ThisMachine()) {
  DetachAllDisks();
  // An empty function would let SwitchPower end the test program, so this one is set and does
  // nothing.
  ThisMachine().power_switch = [](PowerAction /*action*/) {};
}

ScopedMachine::~ScopedMachine() {
  DetachAllDisks();
  ThisMachine() = std::move(previous_);
}

MemoryDisk& ScopedMachine::AddDisk(uint64_t sector_count, DiskAccess access) {
  return Attach(std::make_shared<MemoryDisk>(sector_count), access);
}

MemoryDisk& ScopedMachine::AddImage(const std::string& path, DiskAccess access) {
  return Attach(std::make_shared<MemoryDisk>(path), access);
}

}  // namespace platform::memory
