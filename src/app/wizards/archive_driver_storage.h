// The drivers of a system in an archive as places that a driver injection searches: the archive's
// partitions at its point, each mounted while its storage lives.
//
//   for (const auto& storage : Stelvarin::MountArchiveDriverStorages(archive, point)) ...
#pragma once

#include "installed/drivers/driver_storage.h"
#include "operations/backup/image_archive.h"

namespace Stelvarin {

// Opens the archive at the point, which the engine must be able to present then: one storage a
// partition; none, with a trace, when it does not open or holds no partition. The archive is
// closed when the last storage goes. A path names the archive and the partition's letter; the
// credentials cannot be set.
ZazedadOzudedur::DriverStorageList MountArchiveDriverStorages(
    Processor::AutoRef<DaProcessor::ImageArchive> archive, const Uuid& point);

}  // namespace Stelvarin
