#include "disks/ldm/ldm_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/model/locations.h"
#include "disks/model/scheme_constants.h"
#include "runtime/base/arithmetic.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint8_t kLdmMbrType = 0x42;
constexpr uint8_t kGptProtectiveType = 0xEE;
constexpr size_t kFirstEntryType = 0x1C2;
constexpr size_t kEntrySize = 16;
// Fragments of one record can never be more than the blocks of an area this large.
constexpr uint64_t kMaxConfigSectors = 1u << 16;

template <size_t N>
std::string TextOf(const std::array<char, N>& field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

// The end of [start, start + length), or none when it passes the disk's end or wraps.
bool InsideDisk(const LdmDisk& disk, uint64_t start, uint64_t length) {
  const uint64_t sectors = disk.device->sector_count();
  return start <= sectors && length <= sectors - start;
}

ErrorRef ReadSectors(const LdmDisk& disk, uint64_t first, void* buffer, uint64_t count) {
  if (!disk.Present() || !InsideDisk(disk, first, count)) return make_error(LdmError::kIo);
  if (ErrorRef error = disk.device->IoOp(IoCode::kRead, first, buffer, count)) {
    if (count != 1) LdmTrace("Error read Ldm Disk");
    return make_error(LdmError::kIo).CausedBy(error);
  }
  return NoError;
}

template <typename T>
std::optional<T> ReadRecord(const LdmDisk& disk, uint64_t sector) {
  static_assert(sizeof(T) == kSectorSize);
  T record;
  if (ReadSectors(disk, sector, &record, 1)) return std::nullopt;
  return record;
}

// The parts of the layer below that tell a disk's kind and its partitional area.
class LowerLayerVisitor : public LocationVisitor {
 public:
  void Visit(MbrLocation& location) override { mbr = &location; }
  void Visit(GptLocation& location) override { gpt = &location; }
  MbrLocation* mbr = nullptr;
  GptLocation* gpt = nullptr;
};

bool IsDynamicKind(DiskType type) {
  return type == DiskType::Dynamic || type == DiskType::DynamicStalled;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Traces print the low half of the numbers they show.
unsigned Low32(uint64_t value) { return static_cast<unsigned>(value); }

}  // namespace

ErrorRef ReadLdmSectors(const LdmDisk& disk, uint64_t first, void* buffer, uint64_t count) {
  return ReadSectors(disk, first, buffer, count);
}

ErrorRef WriteLdmSectors(const LdmDisk& disk, uint64_t first, const void* buffer, uint64_t count) {
  if (!disk.Present() || !InsideDisk(disk, first, count)) return make_error(LdmError::kIo);
  if (ErrorRef error = disk.device->IoOp(IoCode::kWrite, first, const_cast<void*>(buffer), count)) {
    return make_error(LdmError::kIo).CausedBy(error);
  }
  return NoError;
}

ErrorRef FlushLdmDisk(const LdmDisk& disk) {
  if (!disk.Present()) return make_error(LdmError::kIo);
  if (ErrorRef error = disk.device->IoOp(IoCode::kFlush, 0, nullptr, 0)) {
    return make_error(LdmError::kIo).CausedBy(error);
  }
  return NoError;
}

namespace {

uint64_t SaturatingEnd(uint64_t start, uint64_t length) {
  return length > UINT64_MAX - start ? UINT64_MAX : start + length;
}

}  // namespace

ExtentCutter::ExtentCutter(const ExtentList& list) {
  std::vector<std::pair<Extent, int64_t>> sorted;
  for (const Extent& extent : list) {
    const auto order = std::ssize(sorted) + std::ssize(empty_);
    if (extent.Length == 0) {
      empty_.emplace_back(order, extent);
    } else {
      sorted.emplace_back(extent, order);
    }
  }
  std::ranges::sort(sorted, {}, [](const auto& item) { return item.first.Start; });
  // Each goes into the first layer that it does not overlap. An extent that runs past the last
  // sector is cut short there.
  std::vector<uint64_t> layer_ends;
  for (const auto& [extent, order] : sorted) {
    const uint64_t end = SaturatingEnd(extent.Start, extent.Length);
    const auto free =
        std::ranges::find_if(layer_ends, [&](uint64_t last) { return last <= extent.Start; });
    const auto layer = free - layer_ends.begin();
    if (free == layer_ends.end()) {
      layers_.emplace_back();
      layer_ends.push_back(end);
    } else {
      *free = end;
    }
    layers_[layer].emplace(extent.Start, Piece{end - extent.Start, order});
  }
}

void ExtentCutter::Cut(uint64_t start, uint64_t length) {
  const uint64_t end = SaturatingEnd(start, length);
  struct Met {
    int64_t order;
    Extent extent;
    Layer* layer;
  };
  std::vector<Met> met;
  for (Layer& layer : layers_) {
    // Within a layer, the extents that the cut meets lie together by their starts.
    auto next = layer.lower_bound(start);
    if (next != layer.begin()) {
      const auto before = std::prev(next);
      if (before->first + before->second.length > start) next = before;
    }
    while (next != layer.end() && next->first < end) {
      met.push_back({next->second.order, {next->first, next->second.length}, &layer});
      next = layer.erase(next);
    }
  }
  std::ranges::sort(met, {}, &Met::order);

  for (const auto& [order, extent, layer] : met) {
    const auto leave = [&](uint64_t first, uint64_t count) {
      layer->emplace(first, Piece{count, next_front_--});
    };
    const uint64_t extent_end = extent.Start + extent.Length;
    if (extent.Start >= start && extent_end <= end) {
      LdmTrace("CutRegion: Full overlapped");
      continue;
    }
    if (extent.Start < start) {
      LdmTrace("CutRegion: Before subdisk");
      leave(extent.Start, start - extent.Start);
    }
    if (extent_end > end) {
      LdmTrace("CutRegion: After subdisk");
      leave(end, extent_end - end);
    }
  }
}

ExtentList ExtentCutter::List() const {
  std::vector<std::pair<int64_t, Extent>> ordered = empty_;
  for (const Layer& layer : layers_) {
    for (const auto& [first, piece] : layer)
      ordered.emplace_back(piece.order, Extent{first, piece.length});
  }
  std::ranges::sort(ordered, {}, &std::pair<int64_t, Extent>::first);
  ExtentList list;
  list.reserve(ordered.size());
  for (const auto& item : ordered) list.push_back(item.second);
  return list;
}

void CutRegion(ExtentList& list, uint64_t start, uint64_t length) {
  ExtentCutter cutter(list);
  cutter.Cut(start, length);
  list = cutter.List();
}

std::vector<uint64_t> LdmDisk::MetadataSectors() const {
  std::vector<uint64_t> sectors;
  if (!IsGpt) sectors.push_back(kMbrPrivHeadSector);
  for (uint64_t s = 0; s < PrivLen; ++s) sectors.push_back(PrivStart + s);
  return sectors;
}

LdmRecord* LdmDiskGroup::FindRecordByRid(uint64_t rid, RecordType type) const {
  for (const auto& record : Records) {
    if (record->RID == rid && (type == RecordType::kNone || record->Type == type)) {
      return record.get();
    }
  }
  return nullptr;
}

LdmDisk* LdmDiskGroup::DiskOfRid(uint64_t disk_rid) const {
  for (LdmDisk* disk : Disks) {
    if (disk->DiskRID == disk_rid) return disk;
  }
  return nullptr;
}

std::vector<std::string> DiskRecordNames(const LdmRecord& record) {
  std::vector<std::string> names;
  if (record.Type != RecordType::kDisk) return names;
  if (record.RecordVersion == 3) {
    names.emplace_back(record.Disk.DiskGUID.view());
  } else if (record.RecordVersion == 4) {
    names.push_back(FormatGuid(record.Disk.BinGUID));
    // The same bytes with the first three groups in the order they are stored.
    Guid16 straight = record.Disk.BinGUID;
    std::reverse(straight.begin(), straight.begin() + 4);
    std::reverse(straight.begin() + 4, straight.begin() + 6);
    std::reverse(straight.begin() + 6, straight.begin() + 8);
    names.push_back(FormatGuid(straight));
  }
  return names;
}

bool NamesDisk(const LdmRecord& record, std::string_view guid) {
  for (const std::string& name : DiskRecordNames(record)) {
    if (SameText(name, guid)) return true;
  }
  return false;
}

LdmDisk* LdmDiskGroup::FindLdmDiskForRecord(const LdmRecord& record) const {
  for (LdmDisk* disk : Disks) {
    if (NamesDisk(record, disk->DiskGuid)) return disk;
  }
  return nullptr;
}

std::vector<LdmRecord*> LdmDiskGroup::Children(const LdmRecord& parent) const {
  std::vector<LdmRecord*> children;
  for (const auto& record : Records) {
    if (record->ParentRecord == &parent) children.push_back(record.get());
  }
  return children;
}

void LdmComputer::Clear() {
  Volumes.clear();
  NextVolumeIndex = 0;
  Groups.clear();
  Disks.clear();
}

ErrorRef ReadPrivHead(LdmDisk& disk) {
  disk.PrivHeadSectors[2] = disk.IsGpt ? disk.PrivStart + disk.PrivLen - 1 : kMbrPrivHeadSector;
  const auto first = ReadRecord<PrivHead>(disk, disk.PrivHeadSectors[2]);
  if (!first) {
    LdmTrace("ReadPrivHead: Load PRIVHEAD at sector 6 error");
    return make_error(LdmError::kIo);
  }
  if (!HasSignature(first->signature, PrivHead::kSignature)) {
    LdmTrace("ReadPrivHead: Sector 6 PRIVHEAD signature failed");
    return make_error(LdmError::kBadSignature);
  }
  const uint64_t priv_start = first->priv_start, priv_len = first->priv_len;
  // A region outside the disk is never read.
  if (priv_len == 0 || !InsideDisk(disk, priv_start, priv_len)) {
    LdmTrace("ReadPrivHead: private region outside the disk");
    return make_error(LdmError::kCorrupted);
  }
  const auto last = ReadRecord<PrivHead>(disk, priv_start + priv_len - 1);
  if (!last) {
    LdmTrace("ReadPrivHead: Load PRIVHEAD at end of DB error");
    return make_error(LdmError::kIo);
  }
  if (!HasSignature(last->signature, PrivHead::kSignature)) {
    LdmTrace("ReadPrivHead: End DB PRIVHEAD signature failed");
    return make_error(LdmError::kBadSignature);
  }
  // A commit cut while it named a disk's new group in its copies left them naming two groups: the
  // one at the region's end counts, and the next commit names it in all.
  disk.Renaming = first->host_guid != last->host_guid || first->dg_guid != last->dg_guid ||
                  first->dg_name != last->dg_name;
  disk.PrivHeadSectors[0] = first->priv_head2_offset.value() + priv_start;
  disk.PrivHeadSectors[1] = first->priv_head3_offset.value() + priv_start;
  disk.Head = *last;
  LdmTrace("ReadPrivHead: success");
  return NoError;
}

ErrorRef DetectDiskType(LdmDisk& disk, const PortionMap& lower_layer) {
  std::array<uint8_t, kSectorSize> sector;
  if (ErrorRef error = ReadSectors(disk, 0, sector.data(), 1)) return error;
  if (sector[510] != 0x55 || sector[511] != 0xAA) {
    LdmTrace("Uninitialized disk");
    disk.Type = DiskType::NotInitialized;
    return NoError;
  }
  disk.IsGpt = false;
  for (size_t i = 0; i < 4; ++i) {
    if (sector[kFirstEntryType + i * kEntrySize] == kGptProtectiveType) disk.IsGpt = true;
  }
  disk.Type = DiskType::Basic;
  LdmTrace(disk.IsGpt ? "GPT disk" : "MBR disk");
  for (const auto& [id, portion] : lower_layer) {
    LowerLayerVisitor visitor;
    portion.GetLocation().Accept(visitor);
    if (portion.IsReserved()) continue;
    if (disk.IsGpt && visitor.gpt && visitor.gpt->GetDiskId() == disk.id &&
        visitor.gpt->GetTypeGuid() == kGptLdmMetadataGuid) {
      disk.PrivStart = visitor.gpt->GetStart();
      disk.PrivLen = visitor.gpt->GetSize();
      disk.Type = DiskType::Dynamic;
    }
    if (!disk.IsGpt && visitor.mbr && visitor.mbr->GetDiskId() == disk.id &&
        visitor.mbr->GetType() == kLdmMbrType) {
      disk.Type = DiskType::Dynamic;
    }
  }
  if (disk.Type == DiskType::Basic) {
    LdmTrace(disk.IsGpt ? "GPT basic disk" : "MBR Basic disk");
    return NoError;
  }
  LdmTrace(disk.IsGpt ? "Look like GPT Dynamic disk" : "Look like MBR Dynamic disk");
  LdmTrace("Look like dynamic disk");
  if (disk.IsGpt && !InsideDisk(disk, disk.PrivStart, disk.PrivLen)) {
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  if (ErrorRef error = ReadPrivHead(disk)) return error;
  const PrivHead& head = *disk.Head;
  const uint16_t minor = head.version_minor;
  if (head.version_major.value() != kPrivHeadMajor ||
      (minor != kPrivHeadMinorMbr && minor != kPrivHeadMinorGpt)) {
    LdmTrace("VERITAS LDM disk");
    disk.Type = DiskType::DynamicIncompatible;
    return NoError;
  }
  disk.DiskGuid = TextOf(head.disk_guid);
  disk.HostGuid = TextOf(head.host_guid);
  disk.DgGuid = TextOf(head.dg_guid);
  disk.DgName = TextOf(head.dg_name);
  disk.PrivStart = head.priv_start;
  disk.PrivLen = head.priv_len;
  disk.PubStart = head.pub_start;
  disk.PubLen = head.pub_len;
  LdmTrace("Disk Group = '%s'", disk.DgName.c_str());
  LdmTrace("Disk GUID  = '%s'", disk.DiskGuid.c_str());
  LdmTrace("Dg   GUID  = '%s'", disk.DgGuid.c_str());
  LdmTrace("Host GUID  = '%s'", disk.HostGuid.c_str());
  LdmTrace("Priv Start = %x", Low32(disk.PrivStart));
  LdmTrace("Priv Len   = %x", Low32(disk.PrivLen));
  LdmTrace("Pub  Start = %x", Low32(disk.PubStart));
  LdmTrace("Pub  Len   = %x", Low32(disk.PubLen));
  // Regions that the disk does not hold make the database untrustworthy.
  if (!InsideDisk(disk, disk.PrivStart, disk.PrivLen) ||
      !InsideDisk(disk, disk.PubStart, disk.PubLen)) {
    LdmTrace("Regions lie outside the disk");
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  return NoError;
}

namespace {

using TocCopies = std::array<std::optional<TocBlock>, 4>;

// The four TOCBLOCKs of the disk's private region, each that reads and is signed, and the highest
// sequence among them.
TocCopies ReadTocCopies(LdmDisk& disk) {
  TocCopies copies;
  for (size_t i = 0; i < copies.size(); ++i) {
    LdmTrace("Private Start = %x", Low32(disk.PrivStart));
    const int copy = static_cast<int>(i);
    copies[i] = ReadRecord<TocBlock>(disk, disk.PrivStart + kTocOffsets[i]);
    if (!copies[i]) {
      LdmTrace("Read TOCBLOCK %d failed", copy);
    } else if (!HasSignature(copies[i]->signature, TocBlock::kSignature)) {
      LdmTrace("TOCBLOCK signature %d failed", copy);
      copies[i].reset();
    } else {
      LdmTrace("TOC %d preloaded", copy);
    }
  }
  LdmTrace("Scanning database area");
  for (const auto& copy : copies) {
    if (copy) LdmTrace("Sequence 2 = %x", Low32(copy->sequence));
  }
  disk.TocSequence = 0;
  for (const auto& copy : copies) {
    if (copy) disk.TocSequence = std::max(disk.TocSequence, copy->sequence.value());
  }
  return copies;
}

// The config area's home, where the chosen TOC names the old database set aside by a commit that
// was cut: the copies that commit left alone still name the area of the size the header gives.
void FindHomeConfig(LdmDisk& disk, const TocCopies& copies) {
  disk.HomeConfigStart = disk.ConfigStart;
  disk.HomeConfigSize = disk.ConfigSize;
  if (!disk.Head || disk.ConfigSize == disk.Head->config_size.value()) return;
  for (const auto& copy : copies) {
    const auto other = copy ? AreasOfToc(*copy, disk.PrivStart) : std::nullopt;
    if (other && other->config && other->config->size == disk.Head->config_size.value() &&
        InsideDisk(disk, other->config->start, other->config->size)) {
      disk.HomeConfigStart = other->config->start;
      disk.HomeConfigSize = other->config->size;
      break;
    }
  }
}

// Reads the VMDB at the config area's start and takes the disk's state from it.
ErrorRef CheckVmdb(LdmDisk& disk) {
  const auto vmdb = ReadRecord<Vmdb>(disk, disk.ConfigStart);
  if (!vmdb) {
    LdmTrace("Error read VMDB");
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  if (HasSignature(vmdb->signature, Vmdb::kUpdatingSignature)) {
    // A commit ended while it rewrote this copy: what lies below the VMDB is neither database.
    LdmTrace("VMDB is being rewritten");
    disk.VmdbTimestamp = 0;
    disk.State = DbState::Inconsistent;
    return make_error(LdmError::kCorrupted);
  }
  if (!HasSignature(vmdb->signature, Vmdb::kSignature)) {
    LdmTrace("VMDB Signature failed");
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  if (vmdb->version_major.value() != kVmdbMajor || vmdb->version_minor.value() != kVmdbMinor) {
    LdmTrace("VMDB database version mismatch");
    disk.Type = DiskType::DynamicIncompatible;
    return make_error(LdmError::kIncompatible);
  }
  disk.VmdbTimestamp = vmdb->timestamp;
  const std::string named = TextOf(vmdb->dg_guid);
  disk.AwaitingCopy = !named.empty() && !SameText(named, disk.DgGuid);
  if (disk.AwaitingCopy) LdmTrace("VMDB names another disk group");
  if (vmdb->update_status.value() == kVmdbConsistent) {
    disk.State = DbState::Valid;
    LdmTrace("Database is valid");
  } else {
    disk.State = DbState::Inconsistent;
    LdmTrace("VMDB is inconsistent");
  }
  return NoError;
}

}  // namespace

ErrorRef ValidateDatabase(LdmDisk& disk) {
  disk.State = DbState::NotValid;
  LdmTrace("Validate Database for disk '%s'", disk.DiskGuid.c_str());
  const TocCopies copies = ReadTocCopies(disk);
  const auto primary = ChoosePrimaryToc(copies);
  if (!primary) {
    LdmTrace("No primary TOC selected");
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  LdmTrace("TOC %d selected as primary", static_cast<int>(*primary));
  const auto areas = AreasOfToc(*copies[*primary], disk.PrivStart);
  if (!areas) {
    LdmTrace("Error in primary TOC Block");
    disk.Type = DiskType::DynamicCorrupted;
    return make_error(LdmError::kCorrupted);
  }
  if (areas->config) {
    disk.ConfigStart = areas->config->start;
    disk.ConfigSize = areas->config->size;
  }
  disk.LogStart = areas->log.start;
  disk.LogSize = areas->log.size;
  FindHomeConfig(disk, copies);
  return CheckVmdb(disk);
}

void CalculatePartitionalSpace(LdmDisk& disk, const PortionMap& lower_layer) {
  disk.PartitionalArea.clear();
  const uint64_t pub_end = disk.PubStart + disk.PubLen;
  for (const auto& [id, portion] : lower_layer) {
    LowerLayerVisitor visitor;
    portion.GetLocation().Accept(visitor);
    uint64_t start = 0, size = 0;
    if (visitor.mbr && visitor.mbr->GetDiskId() == disk.id &&
        (portion.IsReserved() || visitor.mbr->GetType() == kLdmMbrType)) {
      start = visitor.mbr->GetStart();
      size = visitor.mbr->GetSize();
    } else if (visitor.gpt && visitor.gpt->GetDiskId() == disk.id &&
               (portion.IsReserved() || visitor.gpt->GetTypeGuid() == kGptLdmDataGuid)) {
      start = visitor.gpt->GetStart();
      size = visitor.gpt->GetSize();
    } else {
      continue;
    }
    const uint64_t first = std::max(start, disk.PubStart);
    const uint64_t end = std::min(start + size, pub_end);
    if (first >= end) continue;
    disk.PartitionalArea.insert(disk.PartitionalArea.begin(), Extent{first, end - first});
  }
}

void GetLdmFreeSpaces(LdmDisk& disk) {
  LdmTrace("LdmDisk::GetLdmFreeSpaces() checkpoint 1");
  if (disk.Type != DiskType::Dynamic || disk.Group == nullptr) return;
  ExtentCutter cutter(ExtentList(disk.PartitionalArea.rbegin(), disk.PartitionalArea.rend()));
  LdmTrace("LdmDisk::GetLdmFreeSpaces() checkpoint 2");
  for (const auto& record : disk.Group->Records) {
    if (record->Type == RecordType::kSubdisk && record->Subdisk.DiskRID == disk.DiskRID) {
      // A start past the last sector cuts nothing.
      const uint64_t start = SaturatingEnd(disk.PubStart, record->Subdisk.Start);
      LdmTrace("CutRegion: %08x size=%08x", Low32(start), Low32(record->Subdisk.Size));
      cutter.Cut(start, record->Subdisk.Size);
    }
  }
  disk.FreeSpaces = cutter.List();
}

namespace {

void DumpExtents(const char* title, const ExtentList& list) {
  LdmTrace("%s", title);
  for (const Extent& extent : list) {
    LdmTrace("        start=%08x, size=%08x", Low32(extent.Start), Low32(extent.Length));
  }
}

}  // namespace

void DumpPartitionalArea(const LdmDisk& disk) {
  DumpExtents("        - - - - Partitional Area", disk.PartitionalArea);
}

void DumpFreeSpaces(const LdmDisk& disk) {
  DumpExtents("        - - - - Free Spaces Area", disk.FreeSpaces);
}

void DumpDiskType(const LdmDisk& disk) {
  static constexpr const char* kKinds[] = {"    ** Disk Type: Unknown (Undeterminated)",
                                           "    ** Disk Type: Not initialized (no MBR)",
                                           "    ** Disk Type: Basic",
                                           "    ** Disk Type: Dynamic",
                                           "    ** Disk Type: Dynamic Foreign",
                                           "    ** Disk Type: Dynamic Missing",
                                           "    ** Disk Type: Dynamic Stalled",
                                           "    ** Disk Type: Dynamic VERITAS VxVM (Incompatible)",
                                           "    ** Disk Type: Dynamic Database corrupted"};
  const auto kind = static_cast<size_t>(disk.Type);
  LdmTrace("%s", kind < std::size(kKinds) ? kKinds[kind]
                                          : "    ** Disk Type: !!INVALID!! Internal Error");
}

LdmVolType GetVolumeType(const LdmDiskGroup& group, const LdmRecord& volume) {
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  if (plexes.empty()) return LdmVolType::Unknown;
  const LdmRecord& first = *plexes.front();
  const auto layout = static_cast<PlexLayout>(first.Plex.Layout);
  if (plexes.size() > 1) {
    if (layout == PlexLayout::kConcatenated) return LdmVolType::Mirrored;
    if (layout == PlexLayout::kStriped) return LdmVolType::Raid01;
    return LdmVolType::Unknown;
  }
  switch (layout) {
    case PlexLayout::kStriped:
      return LdmVolType::Striped;
    case PlexLayout::kRaid5:
      return volume.Volume.VolFlags & kRaid5Nt4Flag ? LdmVolType::StripeSetWithParity
                                                    : LdmVolType::Raid5;
    case PlexLayout::kConcatenated: {
      const std::vector<LdmRecord*> subdisks = group.Children(first);
      if (subdisks.empty()) return LdmVolType::Unknown;
      if (subdisks.size() == 1) return LdmVolType::SimpleRestricted;
      for (const LdmRecord* subdisk : subdisks) {
        if (subdisk->Subdisk.DiskRID != subdisks.front()->Subdisk.DiskRID) {
          return LdmVolType::Spanned;
        }
      }
      return LdmVolType::Simple;
    }
  }
  return LdmVolType::Unknown;
}

LdmVolState GetVolumeState(const LdmDiskGroup& group, const LdmRecord& volume) {
  const LdmVolType type = GetVolumeType(group, volume);
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  switch (type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
    case LdmVolType::Striped: {
      if (plexes.empty()) {
        LdmTrace("GetVolumeState: Plex not found");
        return LdmVolState::None;
      }
      for (const LdmRecord* subdisk : group.Children(*plexes.front())) {
        const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
        if (disk == nullptr) {
          LdmTrace("GetVolumeState: Disk not found");
          return LdmVolState::None;
        }
        if (!IsDynamicKind(disk->Type)) return LdmVolState::Failed;
      }
      return LdmVolState::Healthy;
    }
    case LdmVolType::Mirrored:
    case LdmVolType::Raid01: {
      bool whole = false, degraded = false;
      for (const LdmRecord* plex : plexes) {
        bool plex_degraded = false;
        for (const LdmRecord* subdisk : group.Children(*plex)) {
          const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
          if (disk == nullptr) return LdmVolState::None;
          // A stale plex or subdisk holds no data to read either.
          if (disk->Type != DiskType::Dynamic || (plex->Plex.PlxFlags & kPlxFlagStale) ||
              (subdisk->Subdisk.SdFlags & kSdFlagStale)) {
            plex_degraded = true;
            break;
          }
        }
        (plex_degraded ? degraded : whole) = true;
      }
      if (!whole) return LdmVolState::Failed;
      return degraded ? LdmVolState::FailedRedundancy : LdmVolState::Healthy;
    }
    case LdmVolType::Raid5:
    case LdmVolType::StripeSetWithParity: {
      if (plexes.empty()) return LdmVolState::None;
      std::set<uint32_t> failed_columns;
      std::set<const LdmDisk*> failed_disks;
      for (const LdmRecord* subdisk : group.Children(*plexes.front())) {
        const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
        if (disk == nullptr) return LdmVolState::None;
        if (disk->Type != DiskType::Dynamic) {
          failed_disks.insert(disk);
          failed_columns.insert(subdisk->Subdisk.PlexIdx);
        } else if (subdisk->Subdisk.SdFlags & kSdFlagStale) {
          failed_columns.insert(subdisk->Subdisk.PlexIdx);
        }
      }
      // A column that lost its subdisks holds nothing either.
      const uint32_t columns = plexes.front()->Plex.NumCol;
      std::set<uint32_t> present;
      for (const LdmRecord* subdisk : group.Children(*plexes.front())) {
        if (subdisk->Subdisk.PlexIdx < columns) present.insert(subdisk->Subdisk.PlexIdx);
      }
      const uint64_t empty = columns - present.size();
      // A disk that holds several columns fails them all; what counts is how many columns.
      const uint64_t failed =
          std::max<uint64_t>(failed_disks.size(), failed_columns.size() + empty);
      if (failed > 1) return LdmVolState::Failed;
      return failed == 1 ? LdmVolState::FailedRedundancy : LdmVolState::Healthy;
    }
    default:
      return LdmVolState::None;
  }
}

const char* VolumeTypeText(LdmVolType type) {
  switch (type) {
    case LdmVolType::SimpleRestricted:
      return "SIMPLE RESTRICTED";
    case LdmVolType::Simple:
      return "SIMPLE";
    case LdmVolType::Spanned:
      return "SPANNED";
    case LdmVolType::Striped:
      return "STRIPED";
    case LdmVolType::Mirrored:
      return "MIRRORED";
    case LdmVolType::Raid5:
      return "RAID 5";
    case LdmVolType::StripeSetWithParity:
      return "STRIPE SET W/PARITY (NT4)";
    case LdmVolType::Raid01:
      return "RAID 0+1";
    default:
      return "!!! INVALID !!!";
  }
}

ErrorRef GetVolumeLayout(const LdmDiskGroup& group, const LdmRecord& volume,
                         std::vector<LdmLayoutEntry>& entries) {
  entries.clear();
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      const auto& sd = subdisk->Subdisk;
      LdmDisk* disk = group.DiskOfRid(sd.DiskRID);
      if (disk == nullptr) {
        LdmTrace("GetVolumeLayout: Can't get disk access object for rid = %d",
                 static_cast<int>(sd.DiskRID));
        return make_error(LdmError::kBadSignature);
      }
      LdmLayoutEntry entry;
      entry.Disk = disk;
      entry.Present = IsDynamicKind(disk->Type);
      entry.DiskStart = entry.Present ? disk->PubStart + sd.Start : sd.Start;
      entry.Length = sd.Size;
      entry.VolumeOffset = sd.VolOff;
      entry.PlexNumber = plex->GetPlexNumber();
      entry.Column = sd.PlexIdx;
      // A stale subdisk (one that a resync must still fill) is no more readable than a stale plex.
      entry.Stale = (plex->Plex.PlxFlags & kPlxFlagStale) || (sd.SdFlags & kSdFlagStale) ? 1 : 0;
      entry.Type = entry.Present ? disk->Type : DiskType::DynamicMissing;
      entries.push_back(entry);
    }
  }
  return NoError;
}

namespace {

// The configuration area of a disk as read, and which of its blocks could not be read.
struct ConfigArea {
  Bytes bytes;
  // The last block that the VMDB allows, and whether each block up to it failed to read.
  uint64_t last_block = 0;
  std::vector<bool> unreadable;

  const uint8_t* Block(uint64_t index) const { return bytes.data() + index * kVblkSize; }
  VblkHeader HeaderOf(uint64_t index) const {
    VblkHeader header;
    std::memcpy(&header, Block(index), sizeof(header));
    return header;
  }
};

bool HoldsRecord(const VblkHeader& header) {
  return HasSignature(header.signature, VblkHeader::kSignature) && header.fragment_count != 0;
}

// Reads the first `sectors` of the disk's configuration area in one request, or sector by sector
// where that fails, so that one bad sector costs only its blocks.
ConfigArea ReadConfigArea(LdmDisk& disk, uint64_t sectors, uint64_t last_block) {
  ConfigArea area{Bytes(sectors * kSectorSize), last_block,
                  std::vector<bool>(last_block + 1, false)};
  if (ReadSectors(disk, disk.ConfigStart, area.bytes.data(), sectors)) {
    area.bytes.assign(area.bytes.size(), 0);
    for (uint64_t s = 0; s < sectors; ++s) {
      if (!ReadSectors(disk, disk.ConfigStart + s, area.bytes.data() + s * kSectorSize, 1)) {
        continue;
      }
      for (uint64_t i = s * kBlocksPerSector; i < (s + 1) * kBlocksPerSector; ++i) {
        if (i <= last_block) area.unreadable[i] = true;
      }
    }
  }
  return area;
}

// Where each fragment of each record lies in the area, indexed in one pass, so that a record of
// several blocks costs no rescan; the first block found holds a fragment.
class FragmentIndex {
 public:
  explicit FragmentIndex(const ConfigArea& area) : area_(area) {
    for (uint64_t i = kFirstRecordBlock; i <= area.last_block; ++i) {
      const VblkHeader header = area.HeaderOf(i);
      if (area.unreadable[i] || !HoldsRecord(header)) continue;
      fragments_.try_emplace({header.group_number.value(), header.fragment_index.value()}, i);
    }
  }

  // The block of a record's fragment. A search passes the unreadable blocks before the one it
  // finds, and tells of each whatever the trace switch says, once in the whole scan: a hostile
  // area cannot make the trace grow with the square of its blocks.
  std::optional<uint64_t> Find(uint32_t group_number, uint16_t fragment) {
    const auto found = fragments_.find({group_number, fragment});
    const uint64_t end = found == fragments_.end() ? area_.last_block + 1 : found->second;
    for (; told_up_to_ < end; ++told_up_to_) {
      if (area_.unreadable[told_up_to_]) {
        LdmTraceAlways(static_cast<int>(LdmError::kIo), "I/O error read VBLK");
      }
    }
    if (found == fragments_.end()) return std::nullopt;
    return found->second;
  }

 private:
  const ConfigArea& area_;
  std::map<std::pair<uint32_t, uint16_t>, uint64_t> fragments_;
  uint64_t told_up_to_ = kFirstRecordBlock;
};

// The blocks of the record whose first fragment lies at `first`, end to end; nothing where a
// fragment is missing.
std::optional<Bytes> GatherRecord(const ConfigArea& area, FragmentIndex& fragments, uint64_t first,
                                  const VblkHeader& header) {
  const uint32_t count = header.fragment_count;
  Bytes raw(size_t{count} * kVblkSize);
  std::memcpy(raw.data(), area.Block(first), kVblkSize);
  if (count == 1) {
    LdmTrace("  Single record found");
    return raw;
  }
  LdmTrace("  Multiple record, len = %d", static_cast<int>(count));
  for (uint32_t f = 1; f < count; ++f) {
    const auto found = fragments.Find(header.group_number.value(), static_cast<uint16_t>(f));
    if (!found) return std::nullopt;
    std::memcpy(raw.data() + size_t{f} * kVblkSize, area.Block(*found), kVblkSize);
  }
  return raw;
}

// Reads the configuration area of the group's primary disk once, and the records in it.
void ReadGroupRecords(LdmDiskGroup& group) {
  LdmDisk& primary = *group.PrimaryDisk;
  LdmTrace("Primary disk selected");
  LdmTrace("Read Database from primary disk");
  group.VmdbImage = ReadRecord<Vmdb>(primary, primary.ConfigStart);
  if (!group.VmdbImage) {
    LdmTrace("Error read VMDB");
    return;
  }
  const Vmdb& vmdb = *group.VmdbImage;
  group.NextLogComId = std::max(vmdb.commit_id.value(), vmdb.pending_commit_id.value());
  group.LastVblkIndex = 0;
  LdmTrace("Next Log Commit Id = %x", Low32(group.NextLogComId));
  const uint64_t config_sectors = std::min(primary.ConfigSize, kMaxConfigSectors);
  if (config_sectors == 0 || !InsideDisk(primary, primary.ConfigStart, config_sectors)) {
    LdmTrace("Configuration area outside the disk");
    return;
  }
  const uint64_t last_block =
      std::min<uint64_t>(vmdb.last_vblk_index, config_sectors * kBlocksPerSector - 1);
  const ConfigArea area = ReadConfigArea(primary, config_sectors, last_block);
  FragmentIndex fragments(area);
  // A fragment belongs to one record. Heads that repeat a record's number would take its
  // fragments again, each as many times as the area has room for heads: the work would grow with
  // the square of the area.
  std::set<uint32_t> gathered;
  for (uint64_t i = kFirstRecordBlock; i <= last_block; ++i) {
    if (area.unreadable[i]) {
      LdmTrace("  Error read record %x", Low32(i));
      continue;
    }
    const VblkHeader header = area.HeaderOf(i);
    if (!HoldsRecord(header)) continue;
    LdmTrace("Scanning Records %x", Low32(i));
    group.LastVblkIndex = static_cast<uint32_t>(i);
    const uint8_t* block = area.Block(i);
    const uint8_t type = block[0x13] & 0x0F;
    if (header.fragment_index != 0 || block[0x10] != 0 || block[0x11] != 0 || type < 1 ||
        type > 5) {
      continue;
    }
    LdmTrace("  Accept Record");
    const uint32_t count = header.fragment_count;
    if (count > last_block) {
      LdmTrace("  Record of %u fragments dropped", count);
      continue;
    }
    if (count > 1 && !gathered.insert(header.group_number.value()).second) {
      LdmTrace("  Record %x repeats the number of an earlier one", Low32(i));
      continue;
    }
    std::optional<Bytes> raw = GatherRecord(area, fragments, i, header);
    if (!raw) {
      LdmTrace("  Record %x lacks a fragment", Low32(i));
      continue;
    }
    auto record = std::make_unique<LdmRecord>(std::move(*raw));
    if (record->Unpack() == UnpackResult::kOverrun) {
      LdmTrace("  Record %x runs past its blocks", Low32(i));
      continue;
    }
    group.Records.push_back(std::move(record));
  }
  LdmTrace("Dirty Region Mark = %x", group.LastVblkIndex);
}

// Links the records by RID, each only to a record of the kind it must name, and finds the disk
// of each Disk record: a disk the machine lacks becomes a missing disk of the group.
void LinkRecords(LdmDiskGroup& group, LdmComputer& computer) {
  LdmTrace("Preprocess Database");
  // The loop adds no record, so the list stays put while it runs.
  for (const auto& record : group.Records) {
    LdmTrace("- - - - - - - - - - - - - - - - - - - - - - - - - - - - - -");
    if (record->Type < RecordType::kVolume || record->Type > RecordType::kDg) continue;
    DumpRecord(*record);
    switch (record->Type) {
      case RecordType::kPlex:
        if (LdmRecord* volume = group.FindRecordByRid(record->Plex.Parent, RecordType::kVolume)) {
          volume->AddChild(*record);
        } else {
          LdmTrace("    PARENT VOLUME NOT FOUND");
        }
        break;
      case RecordType::kSubdisk:
        if (LdmRecord* plex = group.FindRecordByRid(record->Subdisk.PlexRID, RecordType::kPlex)) {
          plex->AddChild(*record);
        } else {
          LdmTrace("    PARENT PLEX NOT FOUND");
        }
        if (LdmRecord* disk = group.FindRecordByRid(record->Subdisk.DiskRID, RecordType::kDisk)) {
          disk->AddSubdiskToDisk(*record);
        } else {
          LdmTrace("    PARENT DISK NOT FOUND");
        }
        break;
      case RecordType::kDisk:
        if (LdmDisk* disk = group.FindLdmDiskForRecord(*record)) {
          disk->DiskRID = record->RID;
          DumpDiskType(*disk);
          LdmTrace("     DB Time  = %08x%08x", Low32(disk->VmdbTimestamp >> 32),
                   Low32(disk->VmdbTimestamp));
          LdmTrace("     PubStart = %x", Low32(disk->PubStart));
          LdmTrace("     PubEnd   = %x", Low32(disk->PubStart + disk->PubLen - 1));
          DumpPartitionalArea(*disk);
          GetLdmFreeSpaces(*disk);
          DumpFreeSpaces(*disk);
        } else {
          auto missing = std::make_unique<LdmDisk>();
          missing->id = NewId();
          missing->Type = DiskType::DynamicMissing;
          missing->DiskGuid = record->Disk.DiskGUID.view();
          missing->HostGuid = group.HostGuid;
          missing->DgGuid = group.DgGuid;
          missing->DgName = group.DgName;
          missing->DiskRID = record->RID;
          missing->Group = &group;
          DumpDiskType(*missing);
          group.Disks.insert(group.Disks.begin(), missing.get());
          computer.Disks.insert(computer.Disks.begin(), std::move(missing));
        }
        break;
      default:
        break;
    }
  }
  uint64_t max_rid = 0;
  for (const auto& record : group.Records) max_rid = std::max(max_rid, record->RID);
  group.NextRid = max_rid + 1;
  LdmTrace("Next Database RID = %x", Low32(group.NextRid));
}

const char* VolumeStateText(LdmVolState state) {
  switch (state) {
    case LdmVolState::Healthy:
      return "HEALTHY";
    case LdmVolState::FailedRedundancy:
      return "FAILED REDUNDANCY";
    case LdmVolState::Failed:
      return "FAILED";
    default:
      return "!!! INVALID !!!";
  }
}

// The volume entries of a group, the newest record first, as the model numbers them.
void AddGroupVolumes(LdmDiskGroup& group, LdmComputer& computer) {
  LdmTrace("------------ Volume Info --------------");
  for (auto it = group.Records.rbegin(); it != group.Records.rend(); ++it) {
    LdmRecord& record = **it;
    if (record.Type != RecordType::kVolume) continue;
    LdmVolumeEntry entry;
    entry.Group = &group;
    entry.Record = &record;
    entry.RID = record.RID;
    entry.Name = record.Name.view();
    entry.VolType = GetVolumeType(group, record);
    entry.VolSize = record.Volume.VolSize;
    entry.VolState = GetVolumeState(group, record);
    entry.Index = computer.NextVolumeIndex++;
    LdmTrace("- - - - - - - - - - - - - - - -");
    LdmTrace("  Volume   = '%s'", entry.Name.c_str());
    LdmTrace("    RID      = %x", Low32(entry.RID));
    LdmTrace("    %s", VolumeTypeText(entry.VolType));
    LdmTrace("    %s", VolumeStateText(entry.VolState));
    computer.Volumes.insert(computer.Volumes.begin(), std::move(entry));
  }
}

}  // namespace

void DumpVolumes(const LdmComputer& computer) {
  LdmTrace("------ Volumes Objects ------");
  for (const LdmVolumeEntry& entry : computer.Volumes) {
    LdmTrace("VOLUME: %08x: %x '%s'", entry.Index, Low32(entry.RID), entry.Name.c_str());
  }
  LdmTrace("LDM initialization complete");
}

namespace {

// A GPT disk brought from another group takes the new group's database, named by the TOCBLOCK that
// every reader follows, before its PRIVHEAD names the new group, as other readers take both the
// group and the database from the same copy. A commit cut between the two leaves a disk whose
// header names the group it came from and whose database names another group here: it is a member
// of that group, its header yet to be renamed.
void AdoptStagedImports(LdmComputer& computer) {
  if (computer.Groups.size() < 2) return;
  for (const auto& disk : computer.Disks) {
    LdmDiskGroup* from = disk->Group;
    if (disk->Type != DiskType::Dynamic || !disk->IsGpt || from == nullptr) continue;
    if (ValidateDatabase(*disk) || disk->State != DbState::Valid || !disk->AwaitingCopy) continue;
    const auto vmdb = ReadRecord<Vmdb>(*disk, disk->ConfigStart);
    if (!vmdb) continue;
    const std::string named = TextOf(vmdb->dg_guid);
    LdmDiskGroup* to = nullptr;
    for (const auto& group : computer.Groups) {
      if (group.get() != from && SameText(group->DgGuid, named)) to = group.get();
    }
    if (to == nullptr) continue;
    LdmTrace("Disk '%s' holds the database of group '%s'", disk->DiskGuid.c_str(),
             to->DgName.c_str());
    std::erase(from->Disks, disk.get());
    disk->HostGuid = to->HostGuid;
    disk->DgGuid = to->DgGuid;
    disk->DgName = to->DgName;
    disk->Renaming = true;
    disk->Group = to;
    to->Disks.insert(to->Disks.begin(), disk.get());
  }
  std::erase_if(computer.Groups, [](const auto& group) { return group->Disks.empty(); });
}

// Takes each present disk into the computer, with its type as its headers give it.
void AddPresentDisks(LdmComputer& computer, const std::vector<PresentDisk>& disks,
                     const PortionMap& lower_layer) {
  for (const PresentDisk& present : disks) {
    if (present.device == nullptr) continue;
    auto disk = std::make_unique<LdmDisk>();
    disk->id = present.id;
    disk->device = present.device;
    if (DetectDiskType(*disk, lower_layer) && disk->Type == DiskType::Dynamic) {
      // A header that does not read leaves nothing of the disk to trust.
      LdmTrace("LDM disk PRIVHEADs corrupted");
      disk->Type = DiskType::DynamicCorrupted;
    }
    computer.Disks.insert(computer.Disks.begin(), std::move(disk));
  }
}

// Puts each dynamic disk into the group that its headers name, making the group where it is the
// first disk of it.
void GroupDisks(LdmComputer& computer, const PortionMap& lower_layer) {
  LdmTrace("Building List of Disk Groups");
  uint32_t group_index = 0;
  for (const auto& disk : computer.Disks) {
    if (disk->Type != DiskType::Dynamic) continue;
    LdmTrace("Calculate partitional space");
    CalculatePartitionalSpace(*disk, lower_layer);
    LdmTrace("Calculate partitional space finish");
    LdmDiskGroup* group = nullptr;
    for (const auto& candidate : computer.Groups) {
      if (candidate->HostGuid == disk->HostGuid && candidate->DgGuid == disk->DgGuid &&
          candidate->DgName == disk->DgName) {
        group = candidate.get();
      }
    }
    if (group == nullptr) {
      auto made = std::make_unique<LdmDiskGroup>();
      made->HostGuid = disk->HostGuid;
      made->DgGuid = disk->DgGuid;
      made->DgName = disk->DgName;
      made->GroupIndex = ++group_index;
      made->Computer = &computer;
      LdmTrace("-------------------------------------");
      LdmTrace("Detect Disk Group = '%s'", made->DgName.c_str());
      group = made.get();
      computer.Groups.insert(computer.Groups.begin(), std::move(made));
    }
    disk->Group = group;
    group->Disks.insert(group->Disks.begin(), disk.get());
  }
}

// Makes the disk with the newest valid database the group's primary, and marks every disk whose
// database is older as stalled.
void ChoosePrimaryDisk(LdmDiskGroup& group) {
  // A disk whose copy is another group's is a member brought from that group and not yet given
  // this group's database: its copy is never this group's, unless no disk holds another.
  auto consider = [&](LdmDisk* disk) {
    LdmTrace("Disk VMDB timestamp = %x%x", Low32(disk->VmdbTimestamp >> 32),
             Low32(disk->VmdbTimestamp));
    if (disk->VmdbTimestamp < group.DbTimestamp) {
      LdmTrace("Disk Timestamp is early that DB");
      disk->Type = DiskType::DynamicStalled;
      LdmTrace("Disk is stalled");
    } else if (disk->VmdbTimestamp == group.DbTimestamp) {
      LdmTrace("Disk Timestamp is equal to DB");
    } else {
      LdmTrace("Disk Timestamp is late that DB");
      if (group.PrimaryDisk != nullptr) {
        LdmTrace("Replace primary disk");
        group.PrimaryDisk->Type = DiskType::DynamicStalled;
        LdmTrace("Disk is stalled");
      } else {
        LdmTrace("Select as temp Primary disk");
      }
      group.PrimaryDisk = disk;
      group.DbTimestamp = disk->VmdbTimestamp;
    }
  };
  for (LdmDisk* disk : group.Disks) {
    LdmTrace("Scan Disk = '%s'", disk->DiskGuid.c_str());
    (void)ValidateDatabase(*disk);  // its verdict is the disk's State, read next
    if (disk->State != DbState::Valid) {
      LdmTrace("Database is invalid");
      continue;
    }
    if (!disk->AwaitingCopy) consider(disk);
  }
  if (group.PrimaryDisk == nullptr) {
    for (LdmDisk* disk : group.Disks) {
      if (disk->State != DbState::Valid || !disk->AwaitingCopy) continue;
      disk->AwaitingCopy = false;
      consider(disk);
    }
  }
  for (LdmDisk* disk : group.Disks) {
    if (disk->Type == DiskType::Dynamic && !disk->AwaitingCopy &&
        disk->VmdbTimestamp < group.DbTimestamp) {
      disk->Type = DiskType::DynamicStalled;
    }
  }
}

}  // namespace

void LdmInit(const std::vector<PresentDisk>& disks, const PortionMap& lower_layer,
             LdmComputer* given) {
  SetLdmTraceEnabled(false);
  LdmTrace("LDM start init");
  // Without a computer the model is built for the trace alone, which then tells all of it.
  LdmComputer own;
  if (given == nullptr) {
    SetLdmTraceEnabled(true);
    LdmTrace("******* PANIC:  NO LDM COMPUTER DEFINED ***********");
    own.LowerLayer = lower_layer;
  }
  LdmComputer& computer = given != nullptr ? *given : own;
  AddPresentDisks(computer, disks, lower_layer);
  GroupDisks(computer, lower_layer);
  AdoptStagedImports(computer);
  for (const auto& group : computer.Groups) {
    LdmTrace("Default Dg DB Timestamp = %x", Low32(group->DbTimestamp));
    LdmTrace("--------------------------");
    LdmTrace("Scan Dg = '%s'", group->DgName.c_str());
    ChoosePrimaryDisk(*group);
    if (group->PrimaryDisk == nullptr) {
      LdmTrace("No primary disk selected");
      continue;
    }
    ReadGroupRecords(*group);
    LinkRecords(*group, computer);
    AddGroupVolumes(*group, computer);
  }
  SetLdmTraceEnabled(true);
  DumpVolumes(computer);
}

}  // namespace Fdisk::Ldm
