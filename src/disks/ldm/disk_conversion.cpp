/*
 * Turns basic disks into members of a dynamic disk group and back, and moves disks with their
 * volumes from one group to another. A joining disk passes through fixed stages: its regions are
 * placed by checks alone, the partition drivers are asked for the new layout, an empty database is
 * written to the disk, and only then is the group in memory changed. Leaving runs the other way,
 * with the clearing of the MBR headers as a separate call. Moving disks between groups changes
 * records in memory only, and marks the disks so that a later commit names them and copies the
 * database to them. Partition drivers that were asked for something are gathered in a set the
 * caller passes in.
 */
#include "disks/ldm/disk_conversion.h"

#include <algorithm>
#include <cstring>

#include "disks/ldm/database_writer.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/model/locations.h"
#include "disks/model/scheme_constants.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kDatabaseArea;
LDM_AREA_ERRORS

constexpr uint32_t kLdmMbrType = 0x42;
constexpr uint64_t kGptHeaderSector = 1;
constexpr char kGptSignature[] = "EFI PART";
// Byte offsets, within the GPT header sector, of two 64-bit little-endian fields: the first usable
// sector and the last one, both inclusive.
constexpr size_t kFirstUsableOffset = 40;
constexpr size_t kLastUsableOffset = 48;
// DiskFlags of a Disk record that stands for a disk left in another group. It is tested as a whole
// mask, so a record with only some of these bits is no placeholder; the flags go back to zero when
// the disk itself is imported.
constexpr uint32_t kPlaceholderFlags = 0x214;
// ImportState of a Disk record whose disk is being moved now. Only this state makes a volume count
// as touched by the import; a record in the placeholder state below does not pull volumes in.
constexpr uint32_t kImportPartial = 1;
constexpr uint32_t kImportPlaceholder = 2;

// A copy of what one portion says of itself, in sectors. Since it is detached from the layer, a
// list of these can be walked while the drivers create, change or delete portions, but it goes
// stale as soon as they do.
struct Partition {
  ObjectId portion{};
  ObjectId driver{};
  // Set for a free region rather than a partition. Checks for partitions in the way skip such
  // entries, while the steps that fill free space look for them.
  bool reserved = false;
  bool gpt = false;
  uint64_t start = 0;
  uint64_t size = 0;
  uint32_t mbr_type = 0;
  Guid gpt_type{};
};

// The MBR or GPT partitions and free regions of one disk in a layer, in portion order.
std::vector<Partition> PartitionsOf(const PortionMap& layer, ObjectId disk) {
  // Picks out the location kind without a cast: at most one of the two pointers is set by a visit,
  // and a portion with any other kind of location leaves both null and is skipped below.
  struct Visitor : LocationVisitor {
    void Visit(MbrLocation& location) override { mbr = &location; }
    void Visit(GptLocation& location) override { gpt = &location; }
    MbrLocation* mbr = nullptr;
    GptLocation* gpt = nullptr;
  };
  std::vector<Partition> partitions;
  for (const auto& [id, portion] : layer) {
    Visitor visitor;
    portion.GetLocation().Accept(visitor);
    Partition partition{
        .portion = id, .driver = portion.GetDriverId(), .reserved = portion.IsReserved()};
    if (visitor.mbr && visitor.mbr->GetDiskId() == disk) {
      partition.start = visitor.mbr->GetStart();
      partition.size = visitor.mbr->GetSize();
      partition.mbr_type = visitor.mbr->GetType();
    } else if (visitor.gpt && visitor.gpt->GetDiskId() == disk) {
      partition.gpt = true;
      partition.start = visitor.gpt->GetStart();
      partition.size = visitor.gpt->GetSize();
      partition.gpt_type = visitor.gpt->GetTypeGuid();
    } else {
      continue;
    }
    partitions.push_back(partition);
  }
  return partitions;
}

// Zeroes the whole field first, so no old bytes stay behind a shorter text. A longer text is cut
// at N characters, and a text of N or more leaves no terminating zero, so readers must bound the
// field by its size.
template <size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
  field = {};
  text.copy(field.data(), std::min(text.size(), N));
}

// Copies without a bound and without clearing the rest: the signature must not be longer than the
// field. That suits structures zeroed beforehand, and the swap of one signature for another in an
// image already filled.
template <size_t N>
void PutSignature(std::array<char, N>& field, std::string_view signature) {
  std::memcpy(field.data(), signature.data(), signature.size());
}

// A Disk record of a disk joining the group, at the head of its records.
LdmRecord& NewDiskRecord(LdmDiskGroup& group) {
  auto made = NewRecord(group, RecordType::kDisk, 3);
  made->Disk.LogId = DrawLogComId(group);
  LdmRecord& record = AddRecord(group, std::move(made));
  MakeDiskName(group, record);
  return record;
}

// Passes the error through unchanged, adding a trace with the caller's label, so that a request
// can be made, traced and tested in a single condition.
ErrorRef Requested(ErrorRef error, const char* what) {
  if (error) LdmTrace("%s: the partition request failed", what);
  return error;
}

// Where a disk's private and public regions lie, as absolute sectors of the disk. Offsets stored
// inside the private region, such as those in the table of contents, count from priv_start
// instead.
struct Region {
  uint64_t priv_start = 0;
  uint64_t pub_start = 0;
  uint64_t pub_len = 0;
};

// Builds one image that is written to all four places of the table. Its entries hold starts
// relative to the private region, so the image does not depend on the disk it goes to.
void FillToc(TocBlock& toc) {
  toc = {};
  PutSignature(toc.signature, TocBlock::kSignature);
  toc.sequence = 1;
  const uint8_t flags[8] = {0, 6, 0, 1, 0, 0, 0, 0};
  struct Entry {
    const char* name;
    uint64_t start, size;
  };
  const Entry entries[2] = {{"config", kNewConfigStart, kNewConfigSize},
                            {"log", kNewLogStart, kNewLogSize}};
  for (size_t i = 0; i < 2; ++i) {
    PutText(toc.entries[i].name, entries[i].name);
    toc.entries[i].start = entries[i].start;
    toc.entries[i].size = entries[i].size;
    std::memcpy(toc.entries[i].flags2, flags, sizeof(flags));
  }
  // The checksum is stamped last because it is taken over the finished bytes; a field set after
  // this would leave it stale.
  StampChecksum(WritableBytesOf(toc));
}

}  // namespace

// Rounds the end of the disk to whole tracks and steps back by the region's length. With 63
// sectors a track, 126 sectors give last = 127 / 63 * 63 - 1 = 125, so the region ends at sector
// 124 and sector 125 stays unused; 125 sectors give the same 125, and the region ends at the
// disk's last sector, 124. The disk must be longer than the region, or the subtraction wraps;
// InitDiskIntoGroup checks the size before it gets here. A geometry of zero sectors a track counts
// as one.
uint64_t GetDatabaseStart(const LdmDisk& disk) {
  const uint64_t sectors = disk.device->sector_count();
  const uint64_t track = std::max<uint64_t>(disk.device->geometry().sector, 1);
  // The last sector of a track at or below the sector count: the region ends one sector before it,
  // and a disk one sector short of a whole track ends its region at its last sector.
  const uint64_t last = (sectors + 1) / track * track - 1;
  return last - kNewPrivLen;
}

namespace {

// On an MBR disk the database takes the end of the disk, where no partition may lie, and the
// public region is all before it but the first track.
ErrorRef PlaceMbrRegions(const LdmDisk& disk, const std::vector<Partition>& partitions,
                         Region& region) {
  const uint64_t d = GetDatabaseStart(disk);
  for (const Partition& partition : partitions) {
    // A partition may end right where the database starts. With d = 1000, one at 100 of 900
    // sectors covers 100 to 999 and passes, while 901 sectors would reach sector 1000 and fail.
    if (!partition.reserved && partition.start + partition.size > d) {
      LdmTrace("CreateLdmDatabaseOnMbr: a partition lies over the database");
      return make_error_text(LdmError::kNoSpaceForDb, "No space on disk for create LDM database");
    }
  }
  region.priv_start = d;
  region.pub_start = disk.device->geometry().sector;
  region.pub_len = d - region.pub_start;
  return NoError;
}

// On a GPT disk the database takes the head of the Microsoft Reserved partition, and the public
// region is the GPT's usable sectors.
ErrorRef PlaceGptRegions(LdmDisk& disk, const std::vector<Partition>& partitions, Region& region,
                         const Partition*& msr) {
  for (const Partition& partition : partitions) {
    // Points into the caller's vector, which must therefore outlive the use of msr. If several
    // partitions have this type, the last in portion order is taken.
    if (!partition.reserved && partition.gpt_type == kGptMsReservedGuid) msr = &partition;
  }
  if (msr == nullptr) {
    return make_error_text(LdmError::kNoSpaceForDb, "Microsoft Reserved partition not found");
  }
  // Equality is refused too: the Microsoft Reserved partition is shrunk, not deleted, so at least
  // one sector must remain to it once the database has taken its head.
  if (msr->size <= kNewPrivLen) {
    return make_error_text(LdmError::kNoSpaceForDb, "No space on disk for create LDM database");
  }
  std::array<uint8_t, kSectorSize> header;
  if (ErrorRef error = ReadLdmSectors(disk, kGptHeaderSector, header.data(), 1)) return error;
  if (std::memcmp(header.data(), kGptSignature, 8) != 0) {
    return make_error_text(LdmError::kCorrupted, "The disk's GPT header does not read");
  }
  uint64_t first = 0, last = 0;
  // Assembles both numbers from the highest byte down, whatever the byte order of the machine. The
  // bytes 22 00 00 00 00 00 00 00 (hexadecimal) end as 0x22, sector 34.
  for (int i = 7; i >= 0; --i) {
    first = first << 8 | header[kFirstUsableOffset + i];
    last = last << 8 | header[kLastUsableOffset + i];
  }
  // Also guards the length computed below: with first at most last, and last inside the disk, last
  // - first + 1 can neither wrap nor come out as zero. First 34 and last 1033 give 1000 sectors.
  if (first > last || last >= disk.device->sector_count()) {
    return make_error_text(LdmError::kCorrupted, "The disk's GPT header does not read");
  }
  region.priv_start = msr->start;
  region.pub_start = first;
  region.pub_len = last - first + 1;
  return NoError;
}

// An MBR dynamic disk has one type-0x42 partition over its free space and its partitions.
ErrorRef MakeMbrDynamicPartitions(const LdmDisk& disk, const std::vector<Partition>& partitions,
                                  PSDriverFactory& factory, TouchedDrivers& touched,
                                  PSDriver*& scheme) {
  for (const Partition& partition : partitions) {
    PSDriver& driver = factory.GetDriver(partition.driver);
    // Handed back so that the caller can read the new layout from the driver. It stays null when
    // the disk has no portion in the layer, and the caller then falls back to the layer itself.
    scheme = &driver;
    // Noted before the request is made, so a driver whose request fails is in the caller's set as
    // well.
    touched.insert(&driver);
    NamedVars::VarContainer request;
    if (partition.reserved) {
      // Other readers look for the type-0x42 entry in the MBR itself.
      request.Set(keys::DiskID, disk.id);
      request.Set(keys::Start, partition.start);
      request.Set(keys::Size, partition.size);
      request.Set(keys::Type, kLdmMbrType);
      request.Set(keys::PrimaryFlag, true);
      if (ErrorRef error = Requested(driver.CreatePortion(request).error, "InitDiskIntoGroup")) {
        return error;
      }
    } else if (partition.mbr_type != kLdmMbrType) {
      // Only the type is changed. Start and size are left out of the request, and a partition that
      // already has the type gets no request at all.
      request.Set(keys::PortionID, partition.portion);
      request.Set(keys::Type, kLdmMbrType);
      if (ErrorRef error = Requested(driver.ChangePortion(request), "InitDiskIntoGroup")) {
        return error;
      }
    }
  }
  return NoError;
}

// A GPT dynamic disk loses its basic data partitions, gives the head of its Microsoft Reserved
// partition to the metadata partition and its free space to data partitions.
ErrorRef MakeGptDynamicPartitions(const LdmDisk& disk, const std::vector<Partition>& partitions,
                                  const Partition& msr, PSDriverFactory& factory,
                                  TouchedDrivers& touched, PSDriver*& scheme) {
  // The order of the steps matters. Deleting the basic data partitions turns their sectors into
  // free space; the reserved partition must give up its head before the metadata partition can be
  // created there; and the free regions are looked up last, when both are done. A failure returns
  // at once and leaves the earlier requests standing in the drivers.
  PSDriver& driver = factory.GetDriver(msr.driver);
  scheme = &driver;
  touched.insert(&driver);
  for (const Partition& partition : partitions) {
    // Partitions of other types, such as the Microsoft Reserved one, are kept.
    if (partition.reserved || partition.gpt_type != kGptBasicDataGuid) continue;
    NamedVars::VarContainer request;
    request.Set(keys::PortionID, partition.portion);
    if (ErrorRef error = Requested(factory.GetDriver(partition.driver).DeletePortion(request),
                                   "CreateLdmDatabase")) {
      return error;
    }
  }
  NamedVars::VarContainer shrink;
  shrink.Set(keys::PortionID, msr.portion);
  // The start moves up by as much as the size goes down, so the partition's end stays put. One at
  // sector 34 with kNewPrivLen + 100 sectors becomes one at 34 + kNewPrivLen with 100 sectors.
  shrink.Set(keys::Start, msr.start + kNewPrivLen);
  shrink.Set(keys::Size, msr.size - kNewPrivLen);
  if (ErrorRef error = Requested(driver.ChangePortion(shrink), "CreateLdmDatabase")) return error;
  NamedVars::VarContainer metadata;
  metadata.Set(keys::DiskID, disk.id);
  metadata.Set(keys::Start, msr.start);
  metadata.Set(keys::Size, kNewPrivLen);
  metadata.Set(keys::PartitionType, kGptLdmMetadataGuid);
  metadata.Set(keys::FriendlyName, std::u16string(u"LDM metadata partition"));
  if (ErrorRef error = Requested(driver.CreatePortion(metadata).error, "CreateLdmDatabase")) {
    return error;
  }
  // Asks the driver afresh, because the list passed in was taken before the deletions and knows
  // nothing of the space they freed. The result is a copy, so creating partitions inside the loop
  // does not disturb the iteration.
  for (const Partition& free : PartitionsOf(driver.GetPortions(), disk.id)) {
    if (!free.reserved || !free.gpt) continue;
    NamedVars::VarContainer data;
    data.Set(keys::DiskID, disk.id);
    data.Set(keys::Start, free.start);
    data.Set(keys::Size, free.size);
    data.Set(keys::PartitionType, kGptLdmDataGuid);
    data.Set(keys::FriendlyName, std::u16string(u"LDM data partition"));
    if (ErrorRef error = Requested(driver.CreatePortion(data).error, "CreateLdmDatabase")) {
      return error;
    }
  }
  return NoError;
}

// The private header of a new member, which names its group and where its regions lie.
PrivHead NewPrivHead(const LdmDiskGroup& group, const LdmDisk& disk, const Region& region,
                     const std::string& disk_guid) {
  // One image serves every copy on the disk. The offsets of the second and third header count from
  // the start of the private region, while pub_start and priv_start are absolute sectors. The
  // sequence starts at 1, as in the tables of contents, and the checksum must come after the last
  // field.
  PrivHead head{};
  PutSignature(head.signature, PrivHead::kSignature);
  head.version_major = kPrivHeadMajor;
  head.version_minor = disk.IsGpt ? kPrivHeadMinorGpt : kPrivHeadMinorMbr;
  head.sequence = 1;
  head.priv_head2_offset = kNewPrivHead2Offset;
  head.priv_head3_offset = kNewPrivHead3Offset;
  PutText(head.disk_guid, disk_guid);
  PutText(head.host_guid, group.HostGuid);
  PutText(head.dg_guid, group.DgGuid);
  PutText(head.dg_name, group.DgName);
  head.unnamed = 0x200;
  head.pub_start = region.pub_start;
  head.pub_len = region.pub_len;
  head.priv_start = region.priv_start;
  head.priv_len = kNewPrivLen;
  head.toc_count = 2;
  head.toc_size = 2045;
  head.config_count = 1;
  head.log_count = 1;
  head.config_size = kNewConfigSize;
  head.log_size = kNewLogSize;
  StampChecksum(WritableBytesOf(head));
  return head;
}

// The head of an empty configuration of the group.
Vmdb NewVmdb(const LdmDiskGroup& group) {
  // Describes a configuration without records, marked consistent. Fields not set here stay zero.
  // The first member's copy of it also becomes the group's image in memory, so the names put here
  // must be the group's own.
  Vmdb vmdb{};
  PutSignature(vmdb.signature, Vmdb::kSignature);
  vmdb.last_vblk_index = kNewLastVblkIndex;
  vmdb.vblk_size = kVblkSize;
  vmdb.first_vblk_offset = kSectorSize;
  vmdb.update_status = kVmdbConsistent;
  vmdb.version_major = kVmdbMajor;
  vmdb.version_minor = kVmdbMinor;
  PutText(vmdb.dg_name, group.DgName);
  PutText(vmdb.dg_guid, group.DgGuid);
  return vmdb;
}

// The private region: the headers, the tables of contents, the log and the configuration's head.
ErrorRef WriteNewDatabase(const LdmDiskGroup& group, LdmDisk& disk, const Region& region,
                          const PrivHead& head, const Vmdb& vmdb) {
  // Collects sector and image pairs and writes them in that order, one sector each, stopping at
  // the first failure. The list keeps plain pointers, so the images must live until the loop ends.
  // The configuration's head goes last, after the headers, tables and log sectors.
  const uint64_t d = region.priv_start;
  TocBlock toc;
  FillToc(toc);
  Klog log{};
  PutSignature(log.signature, "KLOG");
  log.created1 = 2;
  // A member of a group that has a database gets its copy from the commit; until then no reader
  // may take the empty one written here for the group's.
  Vmdb written = vmdb;
  // Only the copy that goes to the disk gets the updating signature; the vmdb passed in stays as
  // it was. For the first member there is no primary yet, and its empty configuration is written
  // as a valid one, being the group's database from then on.
  if (group.PrimaryDisk != nullptr) {
    PutSignature(written.signature, Vmdb::kUpdatingSignature);
  }
  std::vector<std::pair<uint64_t, const void*>> writes = {{d + kNewPrivHead2Offset, &head},
                                                          {d + kNewPrivHead3Offset, &head}};
  // This sector is absolute, not counted from the private region, and exists for MBR disks only; a
  // GPT disk gets just the two copies inside its region.
  if (!disk.IsGpt) writes.emplace_back(kMbrPrivHeadSector, &head);
  for (const uint64_t offset : {uint64_t{1}, uint64_t{2}, uint64_t{2045}, uint64_t{2046}}) {
    writes.emplace_back(d + offset, &toc);
  }
  writes.emplace_back(d + kNewLogStart, &log);
  // The two log sectors differ only in created2, which is 0 in the first and 1 in the second.
  Klog second = log;
  second.created2 = 1;
  writes.emplace_back(d + kNewLogStart + 1, &second);
  writes.emplace_back(d + kNewConfigStart, &written);
  for (const auto& [sector, image] : writes) {
    if (ErrorRef error = WriteLdmSectors(disk, sector, image, 1)) {
      LdmTrace("InitDiskIntoGroup: Error write database sector");
      return error;
    }
  }
  return NoError;
}

// The disk joins the group as a dynamic member with the database just written; the first member
// gives the group its configuration's head.
void JoinGroup(LdmDiskGroup& group, LdmDisk& disk, const Region& region, const PrivHead& head,
               const Vmdb& vmdb, const std::string& disk_guid) {
  const uint64_t d = region.priv_start;
  // Called only once the disk has been written, so a failed write leaves no Disk record and no
  // member behind in the group.
  LdmRecord& record = NewDiskRecord(group);
  record.Disk.DiskGUID.assign(disk_guid);
  disk.DiskRID = record.RID;
  disk.Type = DiskType::Dynamic;
  disk.DiskGuid = disk_guid;
  disk.HostGuid = group.HostGuid;
  disk.DgGuid = group.DgGuid;
  disk.DgName = group.DgName.substr(0, 31);
  disk.PrivStart = d;
  disk.PrivLen = kNewPrivLen;
  disk.PubStart = region.pub_start;
  disk.PubLen = region.pub_len;
  disk.State = DbState::Valid;
  disk.VmdbTimestamp = 0;
  disk.ConfigStart = d + kNewConfigStart;
  disk.ConfigSize = kNewConfigSize;
  // The home area and the current one start out equal. They are kept apart because a commit may
  // for a time have the disk's database read from a copy set aside elsewhere in the region.
  disk.HomeConfigStart = disk.ConfigStart;
  disk.HomeConfigSize = disk.ConfigSize;
  disk.LogStart = d + kNewLogStart;
  disk.LogSize = kNewLogSize;
  disk.Head = head;
  disk.PrivHeadSectors = {d + kNewPrivHead2Offset, d + kNewPrivHead3Offset,
                          disk.IsGpt ? d + kNewPrivLen - 1 : kMbrPrivHeadSector};
  disk.Group = &group;
  // Must be read before the primary is set below. Done afterwards, the first member would find
  // itself as the primary and be marked as awaiting a copy that no other disk holds.
  disk.AwaitingCopy = group.PrimaryDisk != nullptr;
  group.Disks.insert(group.Disks.begin(), &disk);
  if (group.PrimaryDisk == nullptr) {
    group.PrimaryDisk = &disk;
    group.VmdbImage = vmdb;
  }
}

}  // namespace

// Takes only a present, basic disk. Errors from the checks and the placing come before anything is
// changed; a later error can leave requests made in the drivers or sectors written, but the group
// is untouched until JoinGroup, which cannot report a failure.
ErrorRef InitDiskIntoGroup(LdmDiskGroup& group, LdmDisk& disk, PSDriverFactory& factory,
                           TouchedDrivers& touched) {
  LdmTrace("InitDiskIntoGroup");
  if (!disk.Present() || disk.Type != DiskType::Basic) {
    return make_error_text(LdmError::kBadParameter, "Only a basic disk can join a group");
  }
  const PortionMap& lower = group.Computer->LowerLayer;
  const std::vector<Partition> partitions = PartitionsOf(lower, disk.id);
  // Leaves room for the private region twice over and two tracks. Rounding to a track costs less
  // than one track, so on an MBR disk the database still starts beyond the first track and the
  // public region cannot come out empty or wrap.
  if (disk.device->sector_count() < 2 * kNewPrivLen + 2 * disk.device->geometry().sector) {
    return make_error_text(LdmError::kNoSpaceForDb, "No space on disk for create LDM database");
  }
  Region region;
  const Partition* msr = nullptr;
  if (ErrorRef error = disk.IsGpt ? PlaceGptRegions(disk, partitions, region, msr)
                                  : PlaceMbrRegions(disk, partitions, region)) {
    return error;
  }
  PSDriver* scheme = nullptr;
  // Reading through msr is sound here, since PlaceGptRegions fails when it finds no such
  // partition, and partitions, which it points into, is still alive.
  if (ErrorRef error =
          disk.IsGpt ? MakeGptDynamicPartitions(disk, partitions, *msr, factory, touched, scheme)
                     : MakeMbrDynamicPartitions(disk, partitions, factory, touched, scheme)) {
    return error;
  }
  const std::string disk_guid = NewGuidText();
  const PrivHead head = NewPrivHead(group, disk, region, disk_guid);
  const Vmdb vmdb = NewVmdb(group);
  if (ErrorRef error = WriteNewDatabase(group, disk, region, head, vmdb)) return error;
  JoinGroup(group, disk, region, head, vmdb, disk_guid);
  // The partitional area is what the scheme driver now holds for the disk.
  CalculatePartitionalSpace(disk, scheme != nullptr ? scheme->GetPortions() : lower);
  GetLdmFreeSpaces(disk);
  return NoError;
}

// Refuses while any subdisk of the group still lies on the disk, before a single change. The
// partitions go first and the group's record and membership last, so a failed deletion leaves the
// disk a member. A disk that is not present has no partitions to delete and is simply dropped from
// the group.
ErrorRef ConvertDiskToBasic(LdmDiskGroup& group, LdmDisk& disk, PSDriverFactory& factory,
                            TouchedDrivers& touched) {
  for (const auto& record : group.Records) {
    if (record->Type == RecordType::kSubdisk && record->Subdisk.DiskRID == disk.DiskRID) {
      LdmTrace("ConvertDiskToBasic: Disk is not empty");
      return make_error_text(LdmError::kDiskNotEmpty, "Disk not empty (contatin volumes)");
    }
  }
  if (disk.Present()) {
    // Only the partitions this driver made dynamic go.
    for (const Partition& partition : PartitionsOf(group.Computer->LowerLayer, disk.id)) {
      if (partition.reserved) continue;
      const bool ldm = partition.gpt ? partition.gpt_type == kGptLdmDataGuid ||
                                           partition.gpt_type == kGptLdmMetadataGuid
                                     : partition.mbr_type == kLdmMbrType;
      // A partition of a foreign type stays, for instance the Microsoft Reserved one, which keeps
      // the shrunken size it got when the disk became dynamic.
      if (!ldm) continue;
      PSDriver& driver = factory.GetDriver(partition.driver);
      touched.insert(&driver);
      NamedVars::VarContainer request;
      request.Set(keys::PortionID, partition.portion);
      if (ErrorRef error = Requested(driver.DeletePortion(request), "ConvertDiskToBasic")) {
        return error;
      }
    }
  }
  if (LdmRecord* record = group.FindRecordByRid(disk.DiskRID, RecordType::kDisk)) {
    RemoveRecord(group, *record);  // and destroyed with the returned owner
  }
  RemoveDiskFromGroup(group, disk);
  disk.PartitionalArea.clear();
  disk.FreeSpaces.clear();
  return NoError;
}

// Does nothing for a GPT disk or an absent one. On an MBR disk it zeroes the header copies in
// index order and stops at the first failure, leaving the later copies as they were.
ErrorRef ClearPrivHeads(LdmDisk& disk) {
  if (!disk.Present() || disk.IsGpt) return NoError;
  // The table that no longer names the disk dynamic is on the medium before the headers go.
  if (ErrorRef error = FlushLdmDisk(disk)) return error;
  const std::array<uint8_t, kSectorSize> zero{};
  for (size_t i = 0; i < PrivHeadCopies(disk); ++i) {
    if (ErrorRef error = WriteLdmSectors(disk, PrivHeadLocation(disk, i), zero.data(), 1)) {
      LdmTrace("RemoveLdmPartitionsMbr: Error write PRIVHEAD");
      return error;
    }
  }
  return NoError;
}

namespace {

// Makes sure the target has a Disk record for the disk before volumes are looked at. A placeholder
// left by an earlier import is reused and marked as arriving, which keeps the RID that subdisks
// already refer to. A record that is no placeholder is left alone, and so draws no volumes in.
void PartialImportForeignDisk(LdmDiskGroup& target, const LdmDisk& disk) {
  if (LdmRecord* present = FindDiskRecordByGuid(target, disk.DiskGuid)) {
    LdmTrace("PartialImportForeignDisk: disk already present in root dg");
    if ((present->Disk.DiskFlags & kPlaceholderFlags) == kPlaceholderFlags) {
      present->ImportState = kImportPartial;
    }
    return;
  }
  LdmRecord& record = NewDiskRecord(target);
  record.Disk.DiskGUID.assign(disk.DiskGuid);
  record.ImportState = kImportPartial;
}

// The foreign Disk record of a subdisk's disk.
const LdmRecord* ForeignDiskRecord(const LdmDiskGroup& foreign, const LdmRecord& subdisk) {
  return foreign.FindRecordByRid(subdisk.Subdisk.DiskRID, RecordType::kDisk);
}

// Says whether one of the volume's subdisks lies on a disk now being moved. The walk does not stop
// at the first hit, because complete must cover all subdisks: it turns false when the foreign
// group has no Disk record for one of them. A volume without subdisks touches nothing.
bool VolumeTouchesImportedDisk(const LdmDiskGroup& target, const LdmDiskGroup& foreign,
                               const LdmRecord& volume, bool& complete) {
  bool touches = false;
  complete = true;
  for (const LdmRecord* plex : foreign.Children(volume)) {
    for (const LdmRecord* subdisk : foreign.Children(*plex)) {
      const LdmRecord* disk = ForeignDiskRecord(foreign, *subdisk);
      if (disk == nullptr) {
        complete = false;
        continue;
      }
      const LdmRecord* ours = FindDiskRecordLike(target, *disk);
      if (ours && ours->ImportState == kImportPartial) touches = true;
    }
  }
  return touches;
}

ErrorRef ImportForeignVolume(LdmDiskGroup& target, const LdmDiskGroup& foreign,
                             const LdmRecord& volume) {
  // A volume may have come already with another of its disks, so a second copy under the same GUID
  // is refused.
  if (FindVolumeByRawGuid(target, volume.Volume.GUID) != nullptr) {
    return make_error(LdmError::kVolumeExists);
  }
  // Taken from the foreign tree, because the copy made below has no plexes yet when its name is
  // chosen.
  const LdmVolType type = GetVolumeType(foreign, volume);
  // Gives the copy an identity in the target. RIDs are numbered per group, so the foreign one
  // could belong to another record here, and the links point at records of the foreign group; both
  // must be replaced before the copy is added.
  auto copy = [&](const LdmRecord& source) {
    auto made = std::make_unique<LdmRecord>(source);
    made->ObjectId = NewId();
    made->ClearLinks();
    made->Raw.clear();
    made->RID = TakeRid(target);
    made->HeaderRID = made->RID;
    made->ImportState = 0;
    return made;
  };
  auto made_volume = copy(volume);
  LdmRecord& v = *made_volume;
  v.Volume.VolNum = NextVolumeNumber(target);
  // The copied count is reset because the plexes are added again one by one below; the same holds
  // for each plex and its subdisks.
  v.Volume.NumChild = 0;
  v.Volume.LogComId = DrawLogComId(target);
  v.Volume.Id = DrawLogComId(target);
  v.Name = {};
  MakeVolumeName(target, v, type);
  AddRecord(target, std::move(made_volume));
  for (const LdmRecord* plex : foreign.Children(volume)) {
    auto made_plex = copy(*plex);
    LdmRecord& p = AddRecord(target, std::move(made_plex));
    p.Plex.NumChild = 0;
    p.Plex.Parent = v.RID;
    p.Plex.LogComId = DrawLogComId(target);
    v.AddChild(p);
    MakeChildName(target, p);
    for (const LdmRecord* subdisk : foreign.Children(*plex)) {
      // Never null here: the caller imports only volumes found complete, whose subdisks all have a
      // Disk record in the foreign group.
      const LdmRecord* source_disk = ForeignDiskRecord(foreign, *subdisk);
      LdmRecord* ours = FindDiskRecordLike(target, *source_disk);
      if (ours == nullptr) {
        // A disk the volume uses but that stays behind: a placeholder counts as a good record.
        ours = &NewDiskRecord(target);
        ours->HeaderType = source_disk->HeaderType;
        ours->RecordVersion = source_disk->RecordVersion;
        ours->RecordFlags = source_disk->RecordFlags;
        // A version-4 record is written by its binary GUIDs, which name the disk as well.
        ours->Disk.DiskGUID = source_disk->Disk.DiskGUID;
        ours->Disk.BinGUID = source_disk->Disk.BinGUID;
        ours->Disk.BinGUID2 = source_disk->Disk.BinGUID2;
        ours->Disk.DiskFlags = kPlaceholderFlags;
        ours->ImportState = kImportPlaceholder;
      }
      LdmRecord& s = AddRecord(target, copy(*subdisk));
      s.Subdisk.PlexRID = p.RID;
      // Points at the target's Disk record, whether of a moved disk or a placeholder. The foreign
      // DiskRID copied with the subdisk would mean some other record, or none, in this group.
      s.Subdisk.DiskRID = ours->RID;
      s.Subdisk.LogComId = DrawLogComId(target);
      p.AddChild(s);
      ours->AddSubdiskToDisk(s);
      MakeChildName(target, s);
    }
  }
  // Comes last, when the volume has all its plexes and subdisks linked.
  AddVolumeEntry(target, v);
  return NoError;
}

}  // namespace

// All disks are checked before the first change, so a disk that is not the foreign group's, or a
// group imported into itself, alters nothing. The foreign volumes are copied, not moved.
ErrorRef ImportForeignDisks(LdmDiskGroup& target, LdmDiskGroup& foreign,
                            std::span<LdmDisk* const> disks) {
  for (LdmDisk* disk : disks) {
    if (std::ranges::find(foreign.Disks, disk) == foreign.Disks.end() || &target == &foreign) {
      LdmTrace("ImportForeignDisks: LdmDisk is not member of foreign dg");
      return make_error(LdmError::kNoSuchDisk);
    }
  }
  // Every disk gets its record before any volume is copied. For a volume over disks A and B,
  // moving both lets its subdisks refer to two arriving disks; moving only A gives B a
  // placeholder, which becomes a real record when B follows.
  for (LdmDisk* disk : disks) PartialImportForeignDisk(target, *disk);
  // Volumes whose disks the foreign group does not all know are left behind.
  std::vector<const LdmRecord*> volumes;
  for (const auto& record : foreign.Records) {
    if (record->Type == RecordType::kVolume) volumes.push_back(record.get());
  }
  for (const LdmRecord* volume : volumes) {
    bool complete = false;

    if (!VolumeTouchesImportedDisk(target, foreign, *volume, complete)) continue;
    // A volume that cannot be brought over is traced and passed by; the remaining volumes and the
    // disks themselves still move, and the call still succeeds.
    if (!complete || ImportForeignVolume(target, foreign, *volume)) {
      LdmTrace("ImportForeignDatabase: Import Foreign Volume Failed");
    }
  }
  for (LdmDisk* disk : disks) {
    if (foreign.PrimaryDisk == disk) SelectPrimaryDisk(foreign);
    UnlinkDisk(foreign, *disk);
    disk->HostGuid = target.HostGuid;
    disk->DgGuid = target.DgGuid;
    disk->DgName = target.DgName.substr(0, 31);
    // The PRIVHEAD copies name the target only once the target's database names the disk, which
    // the commit writes first; and that database must be newer than the one the disk brings, which
    // stays the disk's until the commit copies the target's over it.
    disk->Renaming = true;
    disk->AwaitingCopy = true;
    if (disk->Type == DiskType::DynamicStalled) disk->Type = DiskType::Dynamic;
    // Keeps the highest time seen: a target at 100 taking disks at 250 and 180 ends at 250.
    target.DbTimestamp = std::max(target.DbTimestamp, disk->VmdbTimestamp);
    if (LdmRecord* record = FindDiskRecordByGuid(target, disk->DiskGuid)) {
      // The RID the disk had in the foreign group means nothing here, so it takes that of the
      // target's record, whose placeholder flags are dropped now that the disk is a member.
      disk->DiskRID = record->RID;
      record->Disk.DiskFlags = 0;
    }
    disk->Group = &target;
    target.Disks.insert(target.Disks.begin(), disk);
    GetLdmFreeSpaces(*disk);
  }
  RecalculateFreeSpaces(target);
  return NoError;
}

}  // namespace Fdisk::Ldm
