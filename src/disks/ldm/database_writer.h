// Changing a disk group's database in memory and writing it back.
//
// A change saves copies of the records it may alter (BeginVolumeChange), marks what it makes or
// alters, and either ends (EndVolumeChange) or puts the copies back (RollbackVolumeChange).
//
// A commit (FlushGroup) packs every record into VBLK blocks from index 4 and writes, on the
// primary disk: its VMDB marked as being rewritten, flushed; the config area's record sectors,
// each whole sector once, with empty blocks up to the highest block that ever held a record,
// flushed; then the VMDB; then every PRIVHEAD copy (time, and a sequence one above the last), the
// four TOCBLOCKs (that sequence) and the two KLOG sectors, flushed. The other disks then get, one
// after the other and in the same order, a copy of the primary's config area, its VMDB last, and
// their own stamps.
//
// So a commit cut short before the primary's VMDB is written leaves the group as it was: the
// primary's copy is marked and read as none, the others are untouched. Once that VMDB is on the
// medium the change is made: the rescan takes the primary's copy, the newest, and the disks not
// yet reached, or left marked, are stalled until a reactivation copies the database to them.
//
// A group whose primary holds its only copy has nothing to fall back on, so its old database is
// first copied, VMDB and records, to the unused sectors past the log area, and the TOCBLOCK at
// offset 2 names the copy with a sequence above the others (one sector that every reader follows);
// the config area is then rewritten unmarked, and once it is on the medium that TOCBLOCK names it
// again. A disk found naming a copy set aside gets its next commit in its own area, wholly.
//
// A member that holds no copy yet, one just made a member or brought from another group, does not
// count as a copy, and gets its copy after every other disk. A disk brought from another group
// keeps that group's name in its PRIVHEAD copies until then: the copies in its private region, by
// which the rescan knows the group, are named first, so that the rescan takes the disk for a member
// awaiting its copy (its VMDB names the other group); the database follows, VMDB last, and then
// sector 6, by which other readers know the group. A GPT disk has no sector 6, and every reader
// takes its group from the same copy: it first takes the database aside past the log area, named
// by the TOCBLOCK at offset 2 with a sequence above the others', while its headers still name the
// other group (the rescan then takes it for a member of the group its database names); then the
// headers are renamed, the database is written in its own area, and that TOCBLOCK names it again.
// A disk left naming a database aside gets the next copy in its own area, wholly.
#pragma once

#include <set>
#include <span>

#include "disks/ldm/ldm_model.h"

namespace Fdisk::Ldm {

void BeginVolumeChange(LdmDiskGroup& group, LdmRecord* volume);
// Marks the record, its children and their children as made or altered by the change.
void MarkTreeChanged(LdmDiskGroup& group, LdmRecord& record);
void EndVolumeChange(LdmDiskGroup& group);
void RollbackVolumeChange(LdmDiskGroup& group);

// Fails with kNoSpace, writing nothing, when the records do not fit below the VMDB's last block
// index; with the first write failure otherwise, after trying the copies that remain. A failed
// record or VMDB write stops the commit before the headers are stamped.
ErrorRef PackAndStoreDB(LdmDiskGroup& group);
// kNotDynamicTarget for a target that is not dynamic; the first failure otherwise.
ErrorRef ReplicateDB(LdmDiskGroup& group, LdmDisk& target);
// The primary first; when it fails nothing is replicated. A group without a primary disk is not
// written. A copy on one of the `expendable` disks may fail without failing the commit.
ErrorRef FlushGroup(LdmDiskGroup& group, const std::set<ObjectId>& expendable = {});

// Copies the group into a copied computer whose disks are already copies of the source's: the
// copy has its own records, relinked, and its own VMDB image, and names the copies of its disks.
void CopyDiskGroup(LdmDiskGroup& copy, const LdmDiskGroup& source, LdmComputer& computer);
// A deep copy of a whole computer: disks, groups with their records, and volume entries.
void CopyComputer(LdmComputer& copy, const LdmComputer& source);

// The per-disk stamps of a commit; each tries every copy and returns the first failure. A copy
// that does not read is not written.
ErrorRef UpdatePrivHeadTimestamp(LdmDisk& disk, uint64_t timestamp, uint64_t sequence);
ErrorRef UpdateTocSequence(LdmDisk& disk, uint64_t sequence);
ErrorRef UpdateKlog(LdmDisk& disk, uint64_t commit_id);
// Names the disk's group, as the disk now holds it, in the disk's PRIVHEAD copies: all of them,
// those in its private region, or the one at sector 6 of an MBR disk.
enum class HeaderCopies { kAll, kInRegion, kSectorSix };
ErrorRef FinalImportForeignDisk(LdmDisk& disk, HeaderCopies copies = HeaderCopies::kAll);
// Block `index` of the disk's config area, by a read and a write of its sector: only blocks 4 to
// the VMDB's last index are written (kBadVblkIndex).
ErrorRef WriteVBLK(LdmDisk& disk, const Vmdb& vmdb, uint64_t index,
                   std::span<const uint8_t, kVblkSize> block);
// The sector of PRIVHEAD copy `index`: two on a GPT disk, three on an MBR disk.
uint64_t PrivHeadLocation(const LdmDisk& disk, size_t index);
size_t PrivHeadCopies(const LdmDisk& disk);

}  // namespace Fdisk::Ldm
