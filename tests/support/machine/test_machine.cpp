/*
 * Runs the real disk layer on image files for the length of one test. Disks are attached first,
 * Open then builds the computer from them, and Disk and Partition look things up in it. The disk
 * layer keeps its computer and hooks in global state, so the destructor has to undo both.
 */
#include "support/machine/test_machine.h"

#include "disks/bios/local_computer.h"
#include "disks/holders/hooks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/model_change.h"
#include "disks/mount/volume_mount_manager.h"

namespace support {

// The substitute platform is a member, so it is already in place when mounting starts.
TestMachine::TestMachine() { disks::StartVolumeMounting(); }

TestMachine::~TestMachine() {
  // The hooks go before Close, since they may refer to objects of the test that no longer exist.
  // The members outlive this body, so the final flush still finds its images.
  disks::SetDiskErrorHook({});
  disks::SetDiskLockInfoHook({});
  disks::SetDiskLockRetryHook({});
  disks::SetVolumeLockFailureHook({});
  disks::SetDisksChangedHook({});
  disks::DisableNotifications();
  // A test that injected faults expects this to fail; one that cares calls Close itself.
  (void)Close();
}

TestMachine::Device& TestMachine::AddDisk(uint64_t size,
                                          const std::vector<PartitionContent>& partitions,
                                          Access access) {
  const Path image = NextImage();
  // The count is read before Attach raises it, so drive 0 gets exactly kFirstSignature.
  MakeDisk(image, size, kFirstSignature + images_.size(), partitions);
  return Attach(image, access);
}

TestMachine::Device& TestMachine::AddBlankDisk(uint64_t size) {
  const Path image = NextImage();
  MakeSparseFile(image, size);
  return Attach(image);
}

TestMachine::Device& TestMachine::Attach(const Path& image, Access access) {
  // Growing the vector may move its paths: a reference obtained from Image is not to be kept
  // across this call.
  images_.push_back(image);
  return platform_.AddImage(image, access);
}

disks::da_computer& TestMachine::Open(disks::ComputerFlags flags) {
  return disks::OpenLocalComputer(flags);
}

ErrorRef TestMachine::Close() { return disks::ShutDownDisks(); }

disks::stddisk& TestMachine::Disk(size_t drive) const {
  const disks::da_computer* computer = disks::GetDefaultComputer();
  // The lookup counts from 1, the tests from 0.
  disks::stddisk* disk = computer ? disks::FindDiskByBriskNumber(*computer, drive + 1) : nullptr;
  if (!disk) throw std::out_of_range("the local computer is not open or has no such disk");
  return *disk;
}

disks::holder& TestMachine::Partition(size_t drive, uint32_t number) const {
  disks::holder* partition = disks::FindHolderByNumber(Disk(drive), number, 0);
  if (!partition) throw std::out_of_range("no partition " + std::to_string(number));
  return *partition;
}

Path TestMachine::NextImage() const {
  // The name depends on the number of attached drives, so an image must be attached before the
  // next name is asked for, or both get the same one.
  return scratch_ / ("disk" + std::to_string(images_.size()) + ".img");
}

}  // namespace support
