// What the commands on whole disks share.
#pragma once

#include "engine/core/commands.h"

namespace engine {

// The disk that the call's value names, as a source for `target`.
stddisk& SourceDisk(const Call& call, const stddisk& target);

// Takes the disk's volumes out of the model, but for the partitions in `spared`. When executing,
// also destroys whatever would make other programs see the old partitioning.
void AbandonVolumes(stddisk& disk, DaId command, std::span<const uint32_t> spared = {});

// Fails on a sector that cannot be read, even if the user would skip it.
ErrorRef CopySectors(stddisk& source, stddisk& target, uint64_t first, uint64_t count);
// Until the plan is dropped.
void AdoptGeometry(stddisk& target, const stddisk& source);

void CopyDisk(Call& call);

// Whether the tables that a disk holds, or those saved with an archived one, lead to each of the
// disk's partitions where it says they lie, and the archive holds each table that they link to. A
// disk restore cannot bring back any other.
bool TablesLeadToEachPartition(stddisk& disk);

}  // namespace engine
