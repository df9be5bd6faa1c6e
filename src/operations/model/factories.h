// Makes the objects of the disk model, from handles, from the engine's selection or by searching.
#pragma once

#include "engine/core/da_id.h"
#include "operations/model/holder.h"

namespace DaProcessor {

// For these, a computer of 0 and a point of kDaNoPoint mean the current one.
AutoRef<Holder> CreateArchiveObject(uint32_t computer = 0, int32_t point = kDaNoPoint);
// An Archive while an archive's computer is current.
AutoRef<Holder> CreateComputerObject(uint32_t computer = 0);

// kDaNoPoint for a disk that is not in an archive.
AutoRef<Holder> CreateDiskObject(uint32_t computer, uint32_t disk, int32_t point);
// At the current point in time.
AutoRef<Holder> CreateDiskObject(uint32_t computer, uint32_t disk);
AutoRef<Holder> CreateCurrentComputerDisk(uint32_t disk);

AutoRef<Holder> CreatePartitionObject(uint32_t id);
// For the engine's current holder, which must exist.
AutoRef<Holder> CreateRegionObject();
// The current region, else the current disk, else the current computer, else null.
AutoRef<Holder> CreateCurrentHolder();

// The searches answer null when nothing matches. Only the last one moves the selection.
AutoRef<Holder> FindHolderByStrId(const String& strid);
AutoRef<Holder> FindHolderByLetter(char16_t letter);
AutoRef<Holder> FindPartitionByLabel(const String& label);
// Among the disks of the current computer; they count from 1.
AutoRef<Holder> FindDiskByNumber(uint32_t number);
AutoRef<Holder> FindHolderByProperty(DaId property, uint32_t value);

}  // namespace DaProcessor
