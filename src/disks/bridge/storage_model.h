// The storage model behind the disk layer's hook. At each rescan of the local computer the model is
// rebuilt over the present disks, and every GPT partition and usable volume of dynamic disks that
// it finds becomes an easy volume of the computer.
#pragma once

#include <span>

#include "disks/model/driver.h"

namespace disks {

class da_computer;
class disk_easy_vol;

// Installs the hook; the scheme drivers are made in the order of `drivers`. Once, at start-up.
void InstallStorageModel(std::span<const Fdisk::DriverMaker> drivers);
// Takes the hook away again, with what is left of the model.
void RemoveStorageModel();

// The rescan, for a computer whose model is open: the model is rebuilt over the computer's present
// disks and hands its easy volumes to `easy_disk`.
void RefreshStorageModel(da_computer& computer, disk_easy_vol& easy_disk);

}  // namespace disks
