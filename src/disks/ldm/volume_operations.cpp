/*
 * Creates, deletes, shrinks, grows, mirrors, splits, repairs and reactivates the volumes of a disk
 * group by editing its tree of volume, plex and subdisk records in memory. Operations test the
 * request before they edit; creation, growth, adding a mirror, replacing a column and reactivation
 * then work between BeginVolumeChange and EndVolumeChange and roll back when building or copying
 * fails. NewVolume, NewPlex and MakePieces make the records, and MakePieces takes space from a
 * disk's free extents, which GetLdmFreeSpaces must refresh after subdisks change. Out-of-date data
 * are marked stale on a plex or subdisk until a DataSync copies or rebuilds them; without one the
 * marks stay. Deleting, shrinking, removing or breaking a mirror and dropping a disk open no such
 * change themselves.
 */
#include "disks/ldm/volume_operations.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "disks/ldm/database_writer.h"
#include "disks/ldm/group_records.h"
#include "disks/ldm/ldm_errors.h"
#include "disks/ldm/ldm_trace.h"
#include "disks/model/model_errors.h"

namespace Fdisk::Ldm {
namespace {

constexpr uint32_t kArea = kDatabaseArea;
LDM_AREA_ERRORS

constexpr char kActive[] = "ACTIVE";
// This value contains the kDiskFlagImported bit 0x200 as well as 0x14, so a test for that bit
// alone also matches a placeholder. The health tests further down therefore have to leave this
// combination out explicitly.
constexpr uint32_t kDiskFlagPlaceholder = 0x214;
constexpr uint32_t kDiskFlagImported = 0x200;

// A null text gives an error without a message of its own. The default for place is evaluated
// where Fail is called, so the error names the caller's position; a wrapper has to hand its own
// place on.
ErrorRef Fail(LdmError code, const char* trace, const char* text,
              std::source_location place = std::source_location::current()) {
  // The trace goes through %s, so a percent sign in it is printed and not taken for a conversion.
  // FailAt differs: its string is itself the format.
  LdmTrace("%s", trace);
  return text ? make_error_text(code, text, place) : make_error(code, place);
}

// Takes place as its own default and passes it on. Left to the default inside Fail, every shortage
// of space would be reported at the line below.
ErrorRef NoSpace(const char* trace, const char* text,
                 std::source_location place = std::source_location::current()) {
  return Fail(LdmError::kNoSpace, trace, text, place);
}

// A failure whose trace names the record or disk it is about.
ErrorRef FailAt(LdmError code, const char* text, const char* format, uint64_t rid,
                std::source_location place = std::source_location::current())
    __attribute__((format(printf, 3, 0)));
// The format must hold exactly one conversion of int size, since one unsigned argument follows.
// The separate declaration above carries the printf attribute, by which GCC and Clang check the
// formats passed in.
ErrorRef FailAt(LdmError code, const char* text, const char* format, uint64_t rid,
                std::source_location place) {
  // The RID is cut to 32 bits for the trace: 0x100000002 is printed as 2. The error itself is not
  // affected.
  LdmTrace(format, static_cast<unsigned>(rid));
  return make_error_text(code, text, place);
}

// The kinds of disk whose free extents DestroyRecord recomputes after a subdisk has gone; for
// other kinds the list is left as it was.
bool IsDynamicKind(DiskType type) {
  return type == DiskType::Dynamic || type == DiskType::DynamicStalled;
}

// The kinds whose lost or outdated pieces can be restored from elsewhere in the same volume.
// ReactivateDisk marks pieces stale for these alone, because a mark on a simple, spanned or
// striped volume would name data that nothing can bring up to date.
bool IsRedundant(LdmVolType type) {
  return type == LdmVolType::Mirrored || type == LdmVolType::Raid5 ||
         type == LdmVolType::StripeSetWithParity || type == LdmVolType::Raid01;
}

bool IsParity(LdmVolType type) {
  return type == LdmVolType::Raid5 || type == LdmVolType::StripeSetWithParity;
}

// assign clears the whole field before it copies, so nothing of a longer earlier state remains
// behind the new text. A volume's state is a plain array and is filled by memcpy instead.
void SetState(TextField<15>& field) { field.assign(kActive); }

// Makes a volume record without plexes and hands it to the group. The caller still has to attach
// the plexes and call AddVolumeEntry, and, inside a change, to roll back if that fails. The
// returned reference stays good after the move, since only ownership passes to the group.
LdmRecord& NewVolume(LdmDiskGroup& group, LdmVolType type, uint64_t size, uint32_t partition_type,
                     bool changed) {
  auto made = NewRecord(group, RecordType::kVolume, 5);
  LdmRecord& volume = *made;
  volume.Changed = changed;
  auto& v = volume.Volume;
  if (IsParity(type)) {
    v.VolType.assign("raid5");
    v.VolTypeCode = 4;
    // StripeSetWithParity takes the flags of Raid5, 0x13, and adds 0x900000. Type text and type
    // code are the same for both, so among the fields set directly here this is the one that tells
    // them apart.
    v.VolFlags = type == LdmVolType::StripeSetWithParity ? 0x900013 : 0x13;
  } else {
    v.VolType.assign("gen");
    v.VolTypeCode = 3;
    v.VolFlags = 0x11;
  }
  // Copies seven bytes, the six letters and the terminator, into an array of 15 that a new record
  // has zeroed. Readers build a string_view from the bare pointer, so the terminator has to be
  // there.
  std::memcpy(v.VolState.data(), kActive, sizeof(kActive));
  v.VolNum = NextVolumeNumber(group);
  v.LogComId = DrawLogComId(group);
  v.Id = DrawLogComId(group);
  v.VolSize = size;
  // A mirror of stripes repeats its size here. BreakMirror asks for a Striped volume, which does
  // not pass this test, and so sets the field itself when it splits a Raid01.
  if (type == LdmVolType::Raid01) v.Checkpnt = size;
  v.PartType = partition_type;
  const Uuid guid = make_random_uuid();
  // The identifier is copied byte for byte, without reordering any group. The copy takes its
  // length from the source, which must not exceed the 16 bytes of the target.
  std::memcpy(v.GUID.data(), &guid, sizeof(guid));
  MakeVolumeName(group, volume, type);
  return AddRecord(group, std::move(made));
}

// Makes an active plex without subdisks and links it under its volume. Stripe and columns are
// ignored for a concatenated plex and stay zero, which lets AddMirror pass the stripe size of the
// first plex whatever its layout.
LdmRecord& NewPlex(LdmDiskGroup& group, LdmRecord& volume, PlexLayout layout, uint64_t stripe,
                   uint32_t columns) {
  auto made = NewRecord(group, RecordType::kPlex, 3);
  LdmRecord& plex = *made;
  plex.Changed = true;
  SetState(plex.Plex.PlxState);
  plex.Plex.Layout = static_cast<uint8_t>(layout);
  plex.Plex.Parent = volume.RID;
  plex.Plex.LogComId = DrawLogComId(group);
  if (layout != PlexLayout::kConcatenated) {
    plex.Plex.StripeSiz = stripe;
    plex.Plex.NumCol = columns;
  }
  // The group owns the record from here on. The reference taken earlier remains valid, as the
  // record does not move, and the steps below go on using it.
  AddRecord(group, std::move(made));
  volume.AddChild(plex);
  MakeChildName(group, plex);
  return plex;
}

// Anything but the concatenated layout counts as having columns, parity plexes included. In such a
// plex a subdisk's offset runs within its own column, not through the whole plex.
bool HasColumns(const LdmRecord& plex) {
  return static_cast<PlexLayout>(plex.Plex.Layout) != PlexLayout::kConcatenated;
}

// How an operation traces and names the failures of the pieces it makes.
struct PieceFailures {
  // This string is used as a format and needs exactly one int-sized conversion for the disk's RID;
  // the other two are printed or stored as plain text.
  const char* no_record = "Can't find disk record for Rid = %x";
  const char* no_space = "Free space not found";
  const char* no_space_text = "Free space not found";
  // Kept as a bare number because the callers' codes come from two enumerations, ErrorCode here
  // and LdmError for adding a mirror.
  uint32_t no_record_code = static_cast<uint32_t>(ErrorCode::kNoDisk);
};

constexpr PieceFailures kCreateFailures{
    "CreateVolume - internal - Can't find disk record for Rid = %x",
    "CreateVolume - internal - Free space not found"};
// Differs from the set above only in the message of the error; the traces are the same. It serves
// mirrors, parity volumes and mirrored stripes.
constexpr PieceFailures kCreateRedundantFailures{
    "CreateVolume - internal - Can't find disk record for Rid = %x",
    "CreateVolume - internal - Free space not found", "No free space found"};
constexpr PieceFailures kAddMirrorFailures{
    "AddMirror: can't retrive disk record for disk with rid = %x",
    "AddMirror: free space not found", "Free space not found",
    static_cast<uint32_t>(LdmError::kBadParameter)};

// Subdisks on the disk for `size` sectors from `offset` of the plex's (or column's) address
// space, each on the best-fitting free extent.

ErrorRef MakePieces(LdmDiskGroup& group, LdmRecord& plex, LdmDisk& disk, uint64_t size,
                    uint64_t& offset, uint32_t column, uint32_t sd_flags,
                    const PieceFailures& failures = {}) {
  // The disk needs a record in the group besides its LdmDisk, because new subdisks are linked
  // under that record as well as under the plex. It is looked up before the loop, so this failure
  // leaves nothing half made.
  LdmRecord* disk_record = group.FindRecordByRid(disk.DiskRID, RecordType::kDisk);
  if (disk_record == nullptr) {
    LdmTrace(failures.no_record, static_cast<unsigned>(disk.DiskRID));
    return make_error_text(failures.no_record_code, "No such disk in LDM database");
  }
  while (size != 0) {
    // Recomputed on every turn, since the piece made on the turn before has used up part of the
    // free space. Without it the same extent could be offered twice.
    GetLdmFreeSpaces(disk);
    const Extent* extent = FindBestFreeExtent(disk, size);
    // An extent of length zero counts as none; taking it would never reduce size and the loop
    // would not end. Pieces made on earlier turns remain in the group on this return, so the
    // caller has to roll back.
    if (extent == nullptr || extent->Length == 0) {
      return Fail(LdmError::kFreeSpaceNotFound, failures.no_space, failures.no_space_text);
    }
    // A size of 100 that meets an extent of 60 gives a piece of 60 at the given offset, and the
    // next turn looks for 40 at offset plus 60.
    const uint64_t piece = std::min(extent->Length, size);
    auto made = NewRecord(group, RecordType::kSubdisk, 3);
    LdmRecord& subdisk = *made;
    subdisk.Changed = true;
    auto& sd = subdisk.Subdisk;
    sd.SdFlags = sd_flags;
    sd.LogComId = DrawLogComId(group);
    // Extents count from the start of the disk, subdisks from its public region. With a region at
    // 63, an extent at 2111 is stored as 2048; code that looks for the space behind a subdisk adds
    // PubStart back.
    sd.Start = extent->Start - disk.PubStart;
    sd.VolOff = offset;
    sd.Size = piece;
    sd.PlexRID = plex.RID;
    sd.DiskRID = disk.DiskRID;
    if (HasColumns(plex)) {
      sd.PlexIdx = column;
      // The column number is an optional field, present by this bit. It is set for column 0 as
      // well, whose value alone looks no different from an unset field.
      subdisk.RecordFlags |= SubdiskFlag::kPlexIdx;
    }
    AddRecord(group, std::move(made));
    plex.AddChild(subdisk);
    disk_record->AddSubdiskToDisk(subdisk);
    MakeChildName(group, subdisk);
    // The offset belongs to the caller and is left just behind the last piece, so a spanned volume
    // can carry on from there on its next disk.
    offset += piece;
    size -= piece;
  }
  // The loop refreshes the list before each piece, not after the last one, so this call makes the
  // list true again for whoever allocates next.
  GetLdmFreeSpaces(disk);
  return NoError;
}

// What a column can grow by: the free extent right behind its last subdisk. Other readers of the
// database give up the whole group when a column of a striped or parity plex has a second subdisk,
// so a column only ever grows in place, and not at all where growth in place is forbidden.
uint64_t ColumnRoomInPlace(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column,
                           LdmDisk& disk, uint32_t flags) {
  // Zero is the answer for each obstacle: growth in place forbidden, no subdisk in the column, its
  // last subdisk on another disk, or no free extent directly behind it. The caller can then simply
  // compare with what it needs.
  if (flags & kNoGrowInPlace) return 0;
  const LdmRecord* last = LastSubdisk(group, plex, column);
  if (last == nullptr || last->Subdisk.DiskRID != disk.DiskRID) return 0;
  // The sector just behind the subdisk, counted from the start of the disk: with the region at 63,
  // a start of 2048 and a size of 1000 it is 3111. The disk's free extents must be current when
  // this is asked, as they are not refreshed here.
  const Extent* after =
      FreeExtentAt(disk, disk.PubStart + last->Subdisk.Start + last->Subdisk.Size);
  return after == nullptr ? 0 : after->Length;
}

// Removes one record and gives its space back. It does not go down to children, so callers destroy
// subdisks before their plex and plexes before their volume. The reference passed in is dead
// afterwards.
void DestroyRecord(LdmDiskGroup& group, LdmRecord& record) {
  // Read before the removal, because the record no longer exists when the disk is looked up. Zero
  // stands for a record that takes no disk space, such as a plex or volume.
  const uint64_t disk_rid = record.Type == RecordType::kSubdisk ? record.Subdisk.DiskRID : 0;
  RemoveRecord(group, record);  // and destroyed with the returned owner
  if (disk_rid != 0) {
    if (LdmDisk* disk = group.DiskOfRid(disk_rid); disk && IsDynamicKind(disk->Type)) {
      GetLdmFreeSpaces(*disk);
    }
  }
}

void DeletePlex(LdmDiskGroup& group, LdmRecord& plex) {
  // The loop destroys the records it walks over, so it depends on Children handing out a list that
  // the unlinking does not change.
  for (LdmRecord* subdisk : group.Children(plex)) DestroyRecord(group, *subdisk);
  DestroyRecord(group, plex);
}

// Keeps the order in which the plex lists its children. Subdisks of a plex without columns have
// column number 0, so asking for column 0 there gives all of them.
std::vector<LdmRecord*> ColumnSubdisks(const LdmDiskGroup& group, const LdmRecord& plex,
                                       uint32_t column) {
  std::vector<LdmRecord*> pieces;
  for (LdmRecord* subdisk : group.Children(plex)) {
    if (subdisk->Subdisk.PlexIdx == column) pieces.push_back(subdisk);
  }
  return pieces;
}

// The furthest end among the column's pieces, not the sum of their sizes. Pieces at 0 with 600
// sectors and at 600 with 400 give 1000; a column without pieces gives 0.
uint64_t ColumnLength(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column) {
  uint64_t length = 0;
  for (const LdmRecord* subdisk : ColumnSubdisks(group, plex, column)) {
    length = std::max(length, subdisk->Subdisk.VolOff + subdisk->Subdisk.Size);
  }
  return length;
}

// The disk of a column: that of its first subdisk.
std::optional<uint64_t> ColumnDiskRid(const LdmDiskGroup& group, const LdmRecord& plex,
                                      uint32_t column) {
  const std::vector<LdmRecord*> pieces = ColumnSubdisks(group, plex, column);
  // None means that no subdisk carries this column number. CheckStripeDisksRequested turns that
  // into an error, which is why the later steps of a growth may dereference the result without a
  // test.
  if (pieces.empty()) return std::nullopt;
  // Takes the last entry in the order ColumnSubdisks gives. A column made of a single piece has
  // just one candidate.
  return pieces.back()->Subdisk.DiskRID;
}

// Declared ahead because the marking of parity and the copy onto a new mirror need these before
// their definitions. The later unnamed namespace blocks are the same namespace within one
// translation unit, so the definitions there match.
bool IsColumnMissing(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column);
bool IsColumnStale(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column);
bool IsPlexHealthy(const LdmDiskGroup& group, const LdmRecord& plex);

// A parity volume whose parity is not yet that of its data: when nothing will rewrite it, the last
// column is marked stale, so that reads rebuild it from the others and a reactivation rewrites it.
// A volume already short of a column keeps only that one out.
void MarkParityUnwritten(LdmDiskGroup& group, LdmRecord& plex, const DataSync* sync) {
  // With a sync at hand FinishWithSync brings the parity up to date, so no mark is needed. The
  // test for zero columns also protects the subtraction below, where an unsigned 0 - 1 would
  // become the largest column number.
  if (sync != nullptr || plex.Plex.NumCol == 0) return;
  for (uint32_t c = 0; c < plex.Plex.NumCol; ++c) {
    // One parity makes up for one column. Marking another beside a column that is already out
    // would leave reads with too little to rebuild from.
    if (IsColumnMissing(group, plex, c) || IsColumnStale(group, plex, c)) return;
  }
  // With three columns this marks column 2. Each piece of it is marked, since the stale flag is
  // kept per subdisk and there is none for a column.
  for (LdmRecord* subdisk : ColumnSubdisks(group, plex, plex.Plex.NumCol - 1)) {
    subdisk->Subdisk.SdFlags |= kSdFlagStale;
  }
}

// Removes the stale bits of the volume's plexes and subdisks alike, so it is for use only after
// the data have been brought up to date. The disabled bit is left alone.
void ClearStaleMarks(LdmDiskGroup& group, const LdmRecord& volume) {
  for (LdmRecord* plex : group.Children(volume)) {
    plex->Plex.PlxFlags &= ~kPlxFlagStale;
    for (LdmRecord* subdisk : group.Children(*plex)) subdisk->Subdisk.SdFlags &= ~kSdFlagStale;
  }
}

// Makes the data of a mirror's stale plexes those of its first plex that is not stale.
ErrorRef SyncMirror(LdmDiskGroup& group, LdmRecord& volume, DataSync& sync) {
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  LdmRecord* source = nullptr;
  std::vector<LdmRecord*> targets;
  for (LdmRecord* plex : plexes) {
    if (plex->Plex.PlxFlags & kPlxFlagStale) {
      targets.push_back(plex);
    } else if (source == nullptr) {
      source = plex;
    }
  }
  // Simple, spanned and striped volumes pass through here as well when they are created or grown
  // with a sync. None of their plexes is marked, so nothing is copied and the work counts as done.
  if (targets.empty()) return NoError;
  // Every plex is marked, so none can serve as the source. The error makes FinishWithSync roll the
  // whole change back.
  if (source == nullptr) {
    return make_error_text(LdmError::kVolumeNotHealthy, "No plex of the volume is healthy");
  }
  return sync.CopyPlexes(group, volume, *source, targets);
}

// The column of a parity plex whose data only the parity still holds, as a write that the column
// missed leaves it; none when there is no such column, or more than one.
std::optional<uint32_t> MarkedStaleColumn(const LdmDiskGroup& group, const LdmRecord& plex) {
  std::optional<uint32_t> found;
  for (uint32_t c = 0; c < plex.Plex.NumCol; ++c) {
    for (const LdmRecord* subdisk : ColumnSubdisks(group, plex, c)) {
      if (!(subdisk->Subdisk.SdFlags & kSdFlagStale)) continue;
      // Several marked pieces of one column still name that column; marks in columns 1 and 2 give
      // no answer.
      if (found && *found != c) return std::nullopt;
      found = c;
    }
  }
  return found;
}

// Makes the parity of a parity volume that of its data: a column marked stale is rebuilt from the
// others, which its parity is, and is not taken for data.
ErrorRef SyncParity(LdmDiskGroup& group, LdmRecord& volume, DataSync& sync) {
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  if (!plexes.empty()) {
    // A parity volume made without a sync carries a mark on its last column. If it is grown later
    // with a sync, the mark leads here and that column is rebuilt, instead of its unwritten
    // contents being counted into new parity.
    if (const std::optional<uint32_t> stale = MarkedStaleColumn(group, *plexes.front())) {
      return sync.RebuildColumn(group, volume, *stale);
    }
  }
  return sync.RecalculateParity(group, volume);
}

// Ends a change whose data work is `work`: without a sync the marks stay; a failed sync rolls back.
// After the work the volume's marks are cleared, or only those of `synced`, the plex it filled.
template <typename Work>
ErrorRef FinishWithSync(LdmDiskGroup& group, LdmRecord& volume, DataSync* sync, Work work,
                        LdmRecord* synced = nullptr) {
  // Without a sync there is nothing to do and the change succeeds with its marks in place, which
  // keep the unwritten pieces from being read.
  if (sync != nullptr) {
    if (ErrorRef error = work(*sync)) {
      LdmTrace("Data synchronisation failed");
      // The rollback is done here, so callers return the error as it is and must neither roll back
      // again nor touch records made during the change.
      RollbackVolumeChange(group);
      return error;
    }
    if (synced == nullptr) {
      ClearStaleMarks(group, volume);
    } else {
      // Just the filled plex loses its mark. Clearing the whole volume here would also declare
      // current some older plex that had missed writes and was not part of the copy.
      synced->Plex.PlxFlags &= ~kPlxFlagStale;
    }
  }
  return NoError;
}

// Calls `visit` with the disk of each entry of a space request, in order, until it fails; an empty
// request, or an entry whose disk the group has not, is refused.
template <typename Group, typename Visit>
ErrorRef ForEachRequestDisk(Group& group, std::span<const LdmSpaceRequest> list, Visit visit) {
  // Group is a template parameter so that the same walk serves a constant group, when only
  // checking, and a changeable one, when reactivating; the disk pointer takes its constness from
  // it.
  if (list.empty()) {
    return make_error_text(LdmError::kBadParameter,
                           "Space allocation list must contain at least one entry");
  }
  for (const LdmSpaceRequest& entry : list) {
    auto* disk = group.DiskOfRid(entry.DiskRid);
    if (disk == nullptr)
      return make_error_text(LdmError::kNoSuchDisk, "No such disk in LDM database");
    // Stops at the first failure. What the visitor did to earlier disks is not undone here, and a
    // disk named twice is visited twice.
    if (ErrorRef error = visit(*disk)) return error;
  }
  return NoError;
}

ErrorRef ReactivateRequestDisks(LdmDiskGroup& group, std::span<const LdmSpaceRequest> list) {
  return ForEachRequestDisk(group, list, [&](LdmDisk& disk) -> ErrorRef {
    // A reactivated disk is no longer of the stalled kind, so a second entry for the same disk
    // finds nothing left to do.
    if (disk.Type == DiskType::DynamicStalled) ReactivateDisk(group, disk);
    return NoError;
  });
}

// Brings back the stalled disks under any piece of the volume. Missing disks are passed over
// without an error, and since ReactivateDisk works on the whole disk, pieces of other volumes
// there may gain stale marks too.
void ReactivateVolumeDisks(LdmDiskGroup& group, const LdmRecord& volume) {
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
      if (disk && disk->Type == DiskType::DynamicStalled) ReactivateDisk(group, *disk);
    }
  }
}

// Before space is taken on the request's disks: with kReactivateStalled the stalled disks, the
// volume's first, come back; then every disk must be one that space can be taken on. The traces say
// which operation failed (none for `refused`).
ErrorRef ReadyRequestDisks(LdmDiskGroup& group, const LdmRecord* volume,
                           std::span<const LdmSpaceRequest> list, uint32_t flags,
                           const char* not_reactivated, const char* refused) {
  // Reactivation comes before the check and before the callers open their change. The check below
  // lets a stalled disk pass, so operations that must not use one test for it again themselves.
  if (flags & kReactivateStalled) {
    if (volume != nullptr) ReactivateVolumeDisks(group, *volume);
    if (ErrorRef error = ReactivateRequestDisks(group, list)) {
      LdmTrace("%s", not_reactivated);
      return error;
    }
  }
  if (ErrorRef error = CheckSpaceAllocationList(group, list)) {
    if (refused != nullptr) LdmTrace("%s", refused);
    return error;
  }
  return NoError;
}

// How many disks each kind of new volume takes, and what a wrong count is told. Each row is a
// place of its own.
struct DiskCount {
  LdmVolType first, last;  // the kinds, in order of their numbers
  // A row covers every kind between these two by comparing enumeration values. A kind inserted
  // between them, or a new order, silently changes which rows apply.
  size_t least;
  bool exact;  // exactly `least`
  bool even;
  const char* trace;
  const char* text;
  std::source_location place;
};

// A row of the kinds from `first` to `last`, whose place is that of the row.
constexpr DiskCount Count(LdmVolType first, LdmVolType last, size_t least, bool exact, bool even,
                          const char* trace, const char* text,
                          std::source_location place = std::source_location::current()) {
  // As this is a default argument, the place is taken at the row that calls Count. Each refusal of
  // a disk count therefore reports its own row and not this function or CheckDiskCount.
  return {first, last, least, exact, even, trace, text, place};
}
// At least `least` disks for a kind of its own.
constexpr DiskCount AtLeast(LdmVolType type, size_t least, const char* trace, const char* text,
                            std::source_location place = std::source_location::current()) {
  // Passes on the place it was given, since Count would otherwise take this line as the place for
  // all rows made through it.
  return Count(type, type, least, false, false, trace, text, place);
}

const DiskCount kDiskCounts[] = {
    Count(LdmVolType::SimpleRestricted, LdmVolType::Simple, 1, true, false,
          "CreateVolume: wrong parameter -  too many disks for SIMPLE volume",
          "Too many disks for SIMPLE volume creation (strongly required 1 disk)"),
    AtLeast(LdmVolType::Spanned, 2,
            "CreateVolume: wrong parameter - spanned volume required at least 2 disks",
            "Spanned volume require at least 2 disks"),
    AtLeast(LdmVolType::Striped, 2,
            "CreateVolume: wrong parameter - stripped volume require at least 2 disks",
            "Stripe volume require at least 2 disks"),
    AtLeast(LdmVolType::Mirrored, 2,
            "CreateVolume: wrong parameter - mirrored volume require at least 2 disks",
            "Mirrored volume require at least 2 disks"),
    Count(LdmVolType::Raid5, LdmVolType::StripeSetWithParity, 3, false, false,
          "CreateVolume: wrong parameter - RAID-5 volume require at least 3 disks",
          "RAID-5 volume require at least 3 disks"),
    AtLeast(LdmVolType::Raid01, 4,
            "CreateVolume: wrong parameter - RAID0+1 volume require at least 4 disks",
            "RAID0+1 volume require at least 4 disks"),
    // Mirrored stripes pair their columns.
    Count(LdmVolType::Raid01, LdmVolType::Raid01, 2, false, true,
          "CreateVolume: wrong parameter - RAID0+1 volume required even number of disks",
          "RAID0+1 volume require even number of disks"),
};

// Tests each row that covers the kind, in table order, and the first that is broken supplies the
// error. A kind that no row covers is refused as unknown, so a new kind needs a row here before it
// can be created.
ErrorRef CheckDiskCount(LdmVolType type, size_t n) {
  bool known = false;
  for (const DiskCount& count : kDiskCounts) {
    if (type < count.first || type > count.last) continue;
    known = true;
    // A row for even counts looks at nothing else, not even its own least. A Raid01 of two disks
    // thus fails on its row of at least four, while one of five passes that row and fails on the
    // even one.
    const bool wrong = count.even ? n % 2 != 0 : count.exact ? n != count.least : n < count.least;
    if (wrong) return Fail(LdmError::kBadVolumeParameter, count.trace, count.text, count.place);
  }
  if (known) return NoError;
  return Fail(LdmError::kBadVolumeParameter, "CreateVolume: wrong parameter - Unknown volume type",
              "Unknown volume type parameter");
}

}  // namespace

// The sectors one column needs for a volume of this size, rounded up to whole rows. Creation,
// shrinking and growth all use it, so they agree on where a column ends. Zero data columns give
// zero and avoid a division by zero.
uint64_t RowColumnSize(uint64_t size, uint64_t data_columns, uint64_t stripe) {
  if (data_columns == 0) return 0;
  // Without a stripe size the share is merely rounded up: 10 sectors over 3 columns give 4.
  if (stripe == 0) return (size + data_columns - 1) / data_columns;
  const uint64_t row = data_columns * stripe;
  // The division has to come first, as it yields the number of whole rows. For 1000 sectors, 3
  // data columns and a stripe of 128 a row is 384, so (1000 + 383) / 384 is 3 rows and the column
  // takes 384 sectors.
  return (size + row - 1) / row * stripe;
}

// Looks at the kind of each requested disk, not at its free space, and changes nothing. Stalled
// disks pass because simple, spanned and striped volumes may be placed on them; the redundant
// kinds refuse them later.
ErrorRef CheckSpaceAllocationList(const LdmDiskGroup& group,
                                  std::span<const LdmSpaceRequest> list) {
  return ForEachRequestDisk(group, list, [](const LdmDisk& disk) -> ErrorRef {
    switch (disk.Type) {
      case DiskType::Dynamic:
      case DiskType::DynamicForeign:
      case DiskType::DynamicStalled:
        return NoError;
      case DiskType::DynamicMissing:
        return make_error_text(LdmError::kMissingDisk, "Can't allocate disk space on Missing disk");
      case DiskType::DynamicIncompatible:
        return make_error_text(
            LdmError::kIncompatible,
            "Can't allocate disk space on disk with Windows LDM uncompatible disk group");
      case DiskType::DynamicCorrupted:
        return make_error_text(LdmError::kCorrupted,
                               "Can't allocate disk space on disk with corrupted LDM database");
      default:
        return make_error_text(LdmError::kNotDynamic,
                               "Can't allocate disk space on non-dynamic disk");
    }
  });
}

namespace {

// The disks of a new volume's request, each ready and with free space, in the request's order.
ErrorRef FindCreateDisks(LdmDiskGroup& group, LdmVolType type, uint32_t stripe,
                         std::span<const LdmSpaceRequest> list, uint32_t flags,
                         std::vector<LdmDisk*>& disks) {
  // The count is tested first, so a request with the wrong number of disks reactivates none of
  // them. It also guarantees that the first disk exists, which the room check for simple volumes
  // relies on.
  if (ErrorRef error = CheckDiskCount(type, list.size())) return error;
  if (ErrorRef error = ReadyRequestDisks(
          group, nullptr, list, flags, "CreateVolume: auto reactivation of stalled disks failed",
          "CreateVolume: bad one or more disk types: basis, missing, corrupted DB, "
          "unsupported DB version")) {
    return error;
  }
  // A zero stripe would give RowColumnSize no rows to round to, so the kinds with columns are
  // refused here, before anything is built. The other kinds ignore the value.
  if (stripe == 0 &&
      (type == LdmVolType::Striped || IsParity(type) || type == LdmVolType::Raid01)) {
    return make_error_text(LdmError::kBadVolumeParameter, "Stripe size must not be 0");
  }
  // Fills the vector in the order of the request. Entry i and disk i have to belong together,
  // because a spanned volume takes its sizes from the one and its space from the other.
  for (const LdmSpaceRequest& entry : list) {
    LdmDisk* disk = DiskWithFreeSpace(group, entry.DiskRid);
    if (disk == nullptr) {
      return Fail(LdmError::kNoSuchDisk,
                  "CreateVolume: wrong parameter - can't find disk with specified RID in group",
                  "No such disk in LDM database");
    }
    disks.push_back(disk);
  }
  return NoError;
}

// A redundant or striped-with-parity volume is not made on a stalled disk.
ErrorRef RefuseStalledDisk(LdmVolType type) {
  // Whatever is neither Mirrored nor Raid01 gets the RAID-5 message. That fits because the caller
  // does not come here for a plain striped volume.
  if (type == LdmVolType::Mirrored) {
    return Fail(LdmError::kStalledDisk,
                "CreateVolume: group state - can't create mirrored volume on stalled "
                "disk, reactivate disk first",
                "Can't create mirrored volume on stalled disk");
  }
  if (type == LdmVolType::Raid01) {
    return Fail(LdmError::kStalledDisk,
                "CreateVolume: group state - can't create RAID0+1 volume on stalled "
                "disk, reactivate disk first",
                "Can't create RAID0+1 volume on stalled disk");
  }
  return Fail(LdmError::kStalledDisk,
              "CreateVolume: group state - can't create RAID-5 volume on stalled disk, "
              "reactivate disk first",
              "Can't create RAID-5 volume on stalled disk");
}

// Every disk holds what the new volume asks of it; `column` is the size of a striped column.
ErrorRef CheckCreateRoom(LdmVolType type, uint64_t size, uint64_t column,
                         std::span<const LdmSpaceRequest> list,
                         const std::vector<LdmDisk*>& disks) {
  // Compares sizes with the free extents that FindCreateDisks has just had listed, and changes no
  // record. Passing it does not reserve anything; the space is taken when MakePieces runs.
  const size_t n = list.size();
  switch (type) {
    case LdmVolType::SimpleRestricted: {
      // This kind has to fit into one extent. Two free extents of 60 sectors cannot take a volume
      // of 100, though they could take a Simple one. The extent found may be shorter than asked
      // for, hence the second test on its length.
      const Extent* extent = FindBestFreeExtent(*disks[0], size);
      if (extent == nullptr) {
        return NoSpace("CreateVolume: space allocation - disk have no free space totally",
                       "Disk have no free spaces");
      }
      if (extent->Length < size) {
        return NoSpace(
            "CreateVolume: space allocation - not enough contignous free space for "
            "create simple restricted volume",
            "Not enough contignous free disk space for create simple restricted volume");
      }
      return NoError;
    }
    case LdmVolType::Simple:
      if (GetTotalFreeSpace(*disks[0]) < size) {
        return NoSpace("CreateVolume: space allocation - not enough free space on disk",
                       "Not enough free disk space for create volume");
      }
      return NoError;
    case LdmVolType::Spanned: {
      uint64_t total = 0;
      // The sizes in the entries have to add up to at least the volume. Each is then tested
      // against its own disk, as a surplus on one disk cannot make up for a shortage on another
      // when the pieces are laid by entry.
      for (const LdmSpaceRequest& entry : list) total += entry.Size;
      if (total < size) {
        return NoSpace(
            "CreateVolume: wrong parameters - total selected space on selected disks "
            "is less that volume size",
            "Total free space on selected disks is less that required for volume "
            "creation");
      }
      for (size_t i = 0; i < n; ++i) {
        if (GetTotalFreeSpace(*disks[i]) < list[i].Size) {
          return NoSpace(
              "CreateVolume: space allocation - free space on one of selected disks "
              "is less that selected",
              "Not enough free disk space on one of selected disks for create spanned "
              "volume with required layout");
        }
      }
      return NoError;
    }
    default: {
      // Each disk of a mirror holds the complete volume, each disk of a striped kind just one
      // column. The total of free space is enough, since MakePieces may join several extents.
      const uint64_t need = type == LdmVolType::Mirrored ? size : column;
      for (LdmDisk* disk : disks) {
        // A plain striped volume may lie on stalled disks; mirrors, parity volumes and mirrored
        // stripes may not.
        if (type != LdmVolType::Striped && disk->Type == DiskType::DynamicStalled) {
          return RefuseStalledDisk(type);
        }
        if (GetTotalFreeSpace(*disk) < need) {
          const char* trace =
              type == LdmVolType::Striped
                  ? "CreateVolume: space allocation - disk have less free space, that need for "
                    "striped volume with selected size"
              : type == LdmVolType::Raid01
                  ? "CreateVolume: space allocation - not enough free space on one of disks for "
                    "RAID0+1 stripe for selected volume size"
              : IsParity(type)
                  ? "CreateVolume: space allocation - not enough free space on one of disks for "
                    "RAID-5 stripe for selected volume size"
                  : "CreateVolume: space allocation - not enough free space on disk";
          return NoSpace(trace, "Not enough free disk space on one of selected disks");
        }
      }
      return NoError;
    }
  }
}

// A simple or spanned volume: one concatenated plex over the request's disks in order.
ErrorRef BuildConcatenatedPlex(LdmDiskGroup& group, LdmRecord& volume, LdmVolType type,
                               uint64_t size, std::span<const LdmSpaceRequest> list,
                               const std::vector<LdmDisk*>& disks) {
  LdmRecord& plex = NewPlex(group, volume, PlexLayout::kConcatenated, 0, 0);
  // One offset runs across all disks of a spanned volume: with entries of 600 and 400 sectors, the
  // pieces on the second disk begin at offset 600.
  uint64_t offset = 0;
  if (type == LdmVolType::Spanned) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (ErrorRef error =
              MakePieces(group, plex, *disks[i], list[i].Size, offset, 0, 0, kCreateFailures)) {
        return error;
      }
    }
  } else if (ErrorRef error =
                 MakePieces(group, plex, *disks[0], size, offset, 0, 0,
                            {"CreateVolume - internal - Can't find Disk Record for Rid = %x",
                             type == LdmVolType::Simple
                                 ? "CreateVolume - internal - free space not found on disk"
                                 : "CreateVolume - internal - Free space not found"})) {
    return error;
  }
  plex.Plex.LogComId = DrawLogComId(group);
  return NoError;
}

// A striped volume, with or without parity: one plex with a column on each disk.
ErrorRef BuildStripedPlex(LdmDiskGroup& group, LdmRecord& volume, LdmVolType type, uint32_t stripe,
                          uint64_t column, const std::vector<LdmDisk*>& disks,
                          const DataSync* sync) {
  // The order of the disks fixes the columns: disk i of the request becomes column i.
  const size_t n = disks.size();
  LdmRecord& plex =
      NewPlex(group, volume, IsParity(type) ? PlexLayout::kRaid5 : PlexLayout::kStriped, stripe,
              static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    // Starts again at zero for each column, because a subdisk's offset in such a plex is counted
    // within its column. ColumnLength and the limit used when shrinking depend on that.
    uint64_t offset = 0;
    if (ErrorRef error =
            MakePieces(group, plex, *disks[i], column, offset, static_cast<uint32_t>(i), 0,
                       IsParity(type) ? kCreateRedundantFailures : kCreateFailures)) {
      return error;
    }
  }
  plex.Plex.LogComId = DrawLogComId(group);
  // Has to follow the loop, as the mark goes onto the subdisks of the last column, which do not
  // exist before.
  if (IsParity(type)) MarkParityUnwritten(group, plex, sync);
  return NoError;
}

// A mirror: a concatenated plex on each disk.
ErrorRef BuildMirrorPlexes(LdmDiskGroup& group, LdmRecord& volume, uint64_t size,
                           const std::vector<LdmDisk*>& disks) {
  for (size_t i = 0; i < disks.size(); ++i) {
    LdmRecord& plex = NewPlex(group, volume, PlexLayout::kConcatenated, 0, 0);
    // Only the first plex holds the volume's data until the others are copied from it.
    if (i != 0) plex.Plex.PlxFlags |= kPlxFlagStale;
    // Every plex is a full copy and so begins at offset zero again.
    uint64_t offset = 0;
    if (ErrorRef error =
            MakePieces(group, plex, *disks[i], size, offset, 0, 0, kCreateRedundantFailures)) {
      return error;
    }
    plex.Plex.LogComId = DrawLogComId(group);
  }
  return NoError;
}

// A RAID 0+1: two striped plexes, the first half of the disks for the first.
ErrorRef BuildMirroredStripes(LdmDiskGroup& group, LdmRecord& volume, uint32_t stripe,
                              uint64_t column, const std::vector<LdmDisk*>& disks) {
  // The count is even, as CheckDiskCount made sure. Six disks give two plexes of three columns:
  // disks 0 to 2 for the first and 3 to 5 for the second, so that column 2 of the second plex lies
  // on disk 1 * 3 + 2 = 5.
  const size_t columns = disks.size() / 2;
  for (size_t m = 0; m < 2; ++m) {
    LdmRecord& plex =
        NewPlex(group, volume, PlexLayout::kStriped, stripe, static_cast<uint32_t>(columns));
    // As in a plain mirror, the second plex has nothing of the volume's data yet and stays out of
    // reads until it has been copied from the first.
    if (m != 0) plex.Plex.PlxFlags |= kPlxFlagStale;
    for (size_t c = 0; c < columns; ++c) {
      uint64_t offset = 0;
      if (ErrorRef error = MakePieces(group, plex, *disks[m * columns + c], column, offset,
                                      static_cast<uint32_t>(c), 0, kCreateRedundantFailures)) {
        return error;
      }
    }
    plex.Plex.LogComId = DrawLogComId(group);
  }
  return NoError;
}

// The plexes and subdisks of a new volume of `type`, as its checks allowed them.
ErrorRef BuildCreatedPlexes(LdmDiskGroup& group, LdmRecord& volume, LdmVolType type, uint64_t size,
                            uint32_t stripe, uint64_t column, std::span<const LdmSpaceRequest> list,
                            const std::vector<LdmDisk*>& disks, const DataSync* sync) {
  switch (type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
      return BuildConcatenatedPlex(group, volume, type, size, list, disks);
    case LdmVolType::Striped:
    case LdmVolType::Raid5:
    case LdmVolType::StripeSetWithParity:
      return BuildStripedPlex(group, volume, type, stripe, column, disks, sync);
    case LdmVolType::Mirrored:
      return BuildMirrorPlexes(group, volume, size, disks);
    case LdmVolType::Raid01:
      return BuildMirroredStripes(group, volume, stripe, column, disks);
    default:
      return NoError;
  }
}

}  // namespace

// Runs all its checks before BeginVolumeChange, so a refused request leaves no new record behind.
// After that point each failure ends in a rollback, made here for the building steps and in
// FinishWithSync for the data. Disks reactivated during the checks are outside the change.
ErrorRef CreateVolume(LdmDiskGroup& group, LdmVolType type, uint64_t size, uint32_t stripe,
                      std::span<const LdmSpaceRequest> list, uint32_t partition_type,
                      ObjectId* new_id, uint32_t flags, DataSync* sync) {
  LdmTrace("CreateVolume LDM");
  if (new_id != nullptr) *new_id = ObjectId{};
  std::vector<LdmDisk*> disks;
  if (ErrorRef error = FindCreateDisks(group, type, stripe, list, flags, disks)) return error;
  const size_t n = list.size();
  // For four disks this gives 4 for Striped, 3 for the parity kinds, 2 for Raid01 and 1 for the
  // rest. The minimum counts checked before keep the subtraction and the halving above zero.
  const uint64_t data_columns = type == LdmVolType::Striped  ? n
                                : IsParity(type)             ? n - 1
                                : type == LdmVolType::Raid01 ? n / 2
                                                             : 1;
  const uint64_t column = RowColumnSize(size, data_columns, stripe);
  if (ErrorRef error = CheckCreateRoom(type, size, column, list, disks)) return error;

  // There is no volume yet whose former state could be named, so none is passed.
  BeginVolumeChange(group, nullptr);
  LdmRecord& volume = NewVolume(group, type, size, partition_type, true);
  // Set before the plexes are built, so after a later failure the returned error, and not this id,
  // tells whether the volume exists.
  if (new_id != nullptr) *new_id = volume.ObjectId;
  if (ErrorRef error =
          BuildCreatedPlexes(group, volume, type, size, stripe, column, list, disks, sync)) {
    LdmTrace("CreateVolume - internal - %s", "failed while building");
    RollbackVolumeChange(group);
    return error;
  }
  // Both numbers are drawn again, after those of the plexes and subdisks, and replace the ones
  // NewVolume gave.
  volume.Volume.Id = DrawLogComId(group);
  volume.Volume.LogComId = DrawLogComId(group);
  ErrorRef synced = FinishWithSync(group, volume, sync, [&](DataSync& data) {
    // A new parity volume has no stale column when a sync is present, as MarkParityUnwritten then
    // marks nothing, so the parity is computed directly. For the other kinds SyncMirror copies
    // only if there are plexes marked stale.
    return IsParity(type) ? data.RecalculateParity(group, volume) : SyncMirror(group, volume, data);
  });
  if (synced) return synced;
  // Added only once records and data are complete, so the failure paths above have no volume entry
  // to take back.
  AddVolumeEntry(group, volume);
  LdmTrace("CreateVolume: success");
  EndVolumeChange(group);
  return NoError;
}

// Works from the leaves up: subdisks, plexes, the volume's entry and last its record. The entry is
// removed while the record still exists, because the call needs it. The reference is dead on
// return.
void DeleteVolume(LdmDiskGroup& group, LdmRecord& volume, uint32_t flags) {
  if (flags & kReactivateStalled) ReactivateVolumeDisks(group, volume);
  for (LdmRecord* plex : group.Children(volume)) DeletePlex(group, *plex);
  RemoveVolumeEntry(group, volume);
  DestroyRecord(group, volume);
}

// Cuts the end off every plex and moves no data, so it needs no sync. All refusals come before the
// first edit.
ErrorRef ShrinkVolume(LdmDiskGroup& group, LdmRecord& volume, uint64_t new_size, uint32_t flags) {
  LdmTrace("ShrinkVolume LDM");
  const LdmVolType type = GetVolumeType(group, volume);
  if (type == LdmVolType::Unknown) {
    return Fail(LdmError::kInvalidVolumeType, "ShrinkVolume: Invalid volume type",
                "Invalid volume type");
  }
  // Zero is refused as well as any size that is not smaller; a limit of zero would destroy every
  // subdisk.
  if (volume.Volume.VolSize <= new_size || new_size == 0) {
    return Fail(LdmError::kBadParameter,
                "ShrinkVolume: New Volume size greater or equal to current volume size",
                "Parameter error: volume size must be less that current volume size");
  }
  if (flags & kReactivateStalled) ReactivateVolumeDisks(group, volume);
  for (LdmRecord* plex : group.Children(volume)) {
    // The limit is in the units of the subdisk offsets: the volume size for a concatenated plex,
    // the column length for one with columns. Shrinking to 500 sectors over 3 data columns with a
    // stripe of 128 gives two rows and a limit of 256.
    uint64_t limit = new_size;
    if (HasColumns(*plex)) {
      const uint64_t columns = plex->Plex.NumCol;
      const uint64_t data = IsParity(type) ? columns - 1 : columns;
      limit = RowColumnSize(new_size, data, plex->Plex.StripeSiz);
    }
    for (LdmRecord* subdisk : group.Children(*plex)) {
      auto& sd = subdisk->Subdisk;
      // With a limit of 700, a piece at 0 with 600 sectors stays, one at 600 with 400 is cut to
      // 100, and one at 1000 is destroyed. A piece that starts exactly at the limit goes too,
      // since it would be left with no sectors.
      if (sd.VolOff >= limit) {
        DestroyRecord(group, *subdisk);
      } else if (sd.VolOff + sd.Size > limit) {
        sd.Size = limit - sd.VolOff;
        sd.LogComId = DrawLogComId(group);
        // A shortened subdisk frees space without passing through DestroyRecord, so the list of
        // its disk has to be refreshed here.
        if (LdmDisk* disk = group.DiskOfRid(sd.DiskRID)) GetLdmFreeSpaces(*disk);
      }
    }
    if (HasColumns(*plex)) plex->Plex.LogComId = DrawLogComId(group);
  }
  volume.Volume.VolSize = new_size;
  volume.Volume.LogComId = DrawLogComId(group);
  RefreshVolumeEntry(group, volume);
  return NoError;
}

namespace {

// What a growth is asked to do, handed from step to step.
struct Growth {
  LdmVolType type;
  uint64_t old_size;
  uint64_t new_size;
  // A view of the caller's request, not a copy, so the request has to outlive the growth.
  std::span<const LdmSpaceRequest> list;
  uint32_t flags;
  // Meaningful only once CheckGrowRequest has found the new size larger; before that the unsigned
  // subtraction could wrap to a huge number.
  uint64_t delta() const { return new_size - old_size; }
};

// The volume, the size and the request are fit to grow by, and the request's disks are ready.
ErrorRef CheckGrowRequest(LdmDiskGroup& group, LdmRecord& volume, const Growth& growth) {
  if (growth.type == LdmVolType::Unknown) {
    return Fail(LdmError::kInvalidVolumeType, "GrowVolume: Invalid volume type",
                "Invalid volume type");
  }
  if (growth.new_size <= growth.old_size) {
    return make_error_text(LdmError::kBadParameter, "The new size must exceed the volume's");
  }
  const std::span<const LdmSpaceRequest> list = growth.list;
  if (list.empty()) {
    return make_error_text(LdmError::kBadParameter,
                           "Space allocation list must contain at least one entry");
  }
  // Only the first entry is looked up as a disk record here, the one a concatenated volume grows
  // on. The remaining entries are looked up as disks by ReadyRequestDisks.
  if (group.FindRecordByRid(list[0].DiskRid, RecordType::kDisk) == nullptr) {
    return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                  "GrowVolume: Can't find Disk record for Rid = %x", list[0].DiskRid);
  }
  return ReadyRequestDisks(group, &volume, list, growth.flags,
                           "GrowVolume: Failed to reactivate stalled disks by space request",
                           "GrowVolume: space request array contain any of basic, missing, "
                           "unsupported DB version or corrupted disks");
}

// A simple or spanned volume grows on the request's first disk.
ErrorRef CheckConcatenatedGrowth(LdmDiskGroup& group, const Growth& growth) {
  // Later entries and the sizes in the request play no part for these kinds. The free space may be
  // scattered, since whatever does not fit behind the last subdisk goes into new ones.
  LdmDisk* disk = DiskWithFreeSpace(group, growth.list[0].DiskRid);
  if (disk == nullptr) {
    return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                  "GrowVolume: invalid parameter - Can't find Disk Access object for Rid = %x",
                  growth.list[0].DiskRid);
  }
  if (GetTotalFreeSpace(*disk) < growth.delta()) {
    return NoSpace("GrowVolume: space allocation - not enough free disk space",
                   "Not enough disk space");
  }
  return NoError;
}

// A striped volume grows in place on its own disks: every column's disk is in the request and,
// but for a RAID 0+1, no other.
ErrorRef CheckStripeDisksRequested(const LdmDiskGroup& group, const LdmRecord& volume,
                                   const std::vector<LdmRecord*>& plexes, const Growth& growth) {
  const bool mirrored_stripes = growth.type == LdmVolType::Raid01;
  const std::span<const LdmSpaceRequest> list = growth.list;
  for (const LdmRecord* plex : plexes) {
    if (mirrored_stripes) LdmTrace("GrowVolume: Scan Plex rid=%d", static_cast<int>(plex->RID));
    for (uint32_t c = 0; c < plex->Plex.NumCol; ++c) {
      if (mirrored_stripes) LdmTrace("GrowVolume: 00");
      // Every column is shown here to have a disk. CheckStripeColumnRoom and GrowStripeColumns
      // dereference the same lookup without a test, so this check has to run before them.
      const std::optional<uint64_t> rid = ColumnDiskRid(group, *plex, c);
      if (!rid) {
        return FailAt(LdmError::kBadSignature,
                      mirrored_stripes ? "LDM DB corrupted: Can't find disk for inplex index"
                                       : "LDM DB corrupted: can't get disk for inplex index",
                      "GrowVolume: Error get disk RID for plex index=%x", c);
      }
      if (mirrored_stripes) LdmTrace("GrowVolume: 01");
      if (std::ranges::none_of(list, [&](const auto& e) { return e.DiskRid == *rid; })) {
        return FailAt(LdmError::kBadParameter,
                      mirrored_stripes ? "No such disk in LDM database"
                                       : "Not all stripe disks present in request",
                      "GrowVolume: Required disk with RID=%x not found in params", *rid);
      }
    }
  }
  if (mirrored_stripes) {
    LdmTrace("GrowVolume: check existing of columns");
    return NoError;
  }
  // The reverse test: an entry for a disk outside the volume is refused, because columns grow in
  // place and would never use it. Mirrored stripes have returned above and let such entries pass.
  for (const LdmSpaceRequest& entry : list) {
    if (!VolumeUsesDisk(group, volume, entry.DiskRid)) {
      return FailAt(LdmError::kBadParameter, "Not stripe member disk present in request",
                    "GrowVolume: Additional disk  with RID=%x found in params", entry.DiskRid);
    }
  }
  return NoError;
}

// Every column's disk holds, right behind the column, what the column grows by.
ErrorRef CheckStripeColumnRoom(LdmDiskGroup& group, const std::vector<LdmRecord*>& plexes,
                               const Growth& growth) {
  const LdmVolType type = growth.type;
  const bool mirrored_stripes = type == LdmVolType::Raid01;
  if (mirrored_stripes) LdmTrace("GrowVolume: check free spaces");
  for (const LdmRecord* plex : plexes) {
    const uint64_t columns = plex->Plex.NumCol;
    const uint64_t data = IsParity(type) ? columns - 1 : columns;
    // Whole rows, as creation makes them, so every sector of the volume maps into a column.
    const uint64_t target = RowColumnSize(growth.new_size, data, plex->Plex.StripeSiz);
    for (uint32_t c = 0; c < columns; ++c) {
      const uint64_t rid = *ColumnDiskRid(group, *plex, c);
      if (mirrored_stripes) LdmTrace("DiskRid = %x", static_cast<unsigned>(rid));
      LdmDisk* disk = group.DiskOfRid(rid);
      if (disk == nullptr) {
        return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                      mirrored_stripes ? "GrowVolume: Can't find disk access object for Rid = %x"
                                       : "GrowVolume: Can't find Disk Access object for Rid = %x",
                      rid);
      }
      // A plain striped volume may grow on stalled disks. For the redundant kinds the pieces there
      // may hold older data, and the growth would build on them.
      if (type != LdmVolType::Striped && disk->Type == DiskType::DynamicStalled) {
        if (mirrored_stripes) {
          return Fail(LdmError::kStalledDisk,
                      "GrowVolume: Can't grow RAID0+1 volume to stalled disk",
                      "Can't grow RAID0+1 volume on stalled disk");
        }
        return Fail(LdmError::kStalledDisk, "GrowVolume: can't grow volume on stalled disk",
                    "can't grow RAID-5 volume on stalled disk");
      }
      // ColumnRoomInPlace reads the list of free extents without refreshing it, so the refresh has
      // to come first.
      GetLdmFreeSpaces(*disk);
      if (mirrored_stripes) LdmTrace("GetLdmFreeSpaces() ok");
      const uint64_t length = ColumnLength(group, *plex, c);
      // Rounding to whole rows can leave room already. A volume of 1000 sectors over 3 data
      // columns with a stripe of 128 has columns of 384; growing it to 1100 still takes 3 rows, so
      // nothing is needed and a full disk does no harm.
      const uint64_t need = target > length ? target - length : 0;
      if (need != 0 && ColumnRoomInPlace(group, *plex, c, *disk, growth.flags) < need) {
        if (mirrored_stripes) {
          return FailAt(LdmError::kNoSpace, "No enough free space",
                        "GrowVolume: No space on disk with RID=%x", rid);
        }
        return FailAt(LdmError::kNoSpace, "Not enough free space on disk",
                      "GrowVolume: No space on disk with RID = %x", rid);
      }
    }
  }
  return NoError;
}

// Each plex of a mirror grows on the request's entries for it, on disks no other plex uses,
// by at least what the volume grows by.
ErrorRef CheckMirrorGrowth(LdmDiskGroup& group, const LdmRecord& volume,
                           const std::vector<LdmRecord*>& plexes, const Growth& growth) {
  for (const LdmRecord* plex : plexes) {
    // The number comes from the plex's name and is matched with the Word of the request's entries.
    // Zero means that the name gives no number, and such a plex could not be told apart in the
    // request.
    const uint32_t number = plex->GetPlexNumber();
    if (number == 0) {
      return FailAt(LdmError::kBadParameter, "No such plex in database",
                    "GrowVolume: Error retrive plex index for plex with rid=%x", plex->RID);
    }
    uint64_t total = 0;
    for (const LdmSpaceRequest& entry : growth.list) {
      // An entry counts only for the plex whose number it carries; one that matches no plex is
      // never used.
      if (entry.Word != number) continue;
      // Zero means that no plex of the volume uses the disk. A disk of another plex is refused,
      // since one failed disk would then damage two copies; the plex's own disks may be extended.
      const uint32_t holder = PlexNumberOfDisk(group, volume, entry.DiskRid);
      if (holder != 0 && holder != number) {
        return FailAt(LdmError::kBadParameter, "Try to grow plex on other plex disks",
                      "GrowVolume: Try to grow plex on other mirror plex disk, plexidx=%x", holder);
      }
      LdmDisk* disk = DiskWithFreeSpace(group, entry.DiskRid);
      if (disk == nullptr) {
        return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                      "GrowVolume: Can't find disk access object for disk with rid=%x",
                      entry.DiskRid);
      }
      if (disk->Type == DiskType::DynamicStalled) {
        return Fail(LdmError::kStalledDisk, "GrowVolume: Can't grow mirror on stalled disk",
                    "Can't grow Mirrored volume on stalled disk");
      }
      if (GetTotalFreeSpace(*disk) < entry.Size) {
        return FailAt(LdmError::kNoSpace, "Not enough free space on disk",
                      "GrowVolume: No space on disk with rid=%x", entry.DiskRid);
      }
      total += entry.Size;
    }
    // A plex left shorter than the volume would fail every read of its end.
    if (total < growth.delta()) {
      return NoSpace("GrowVolume: No space for grow mirror (on all selected disks)",
                     "Not enough total space on disks for grow mirror");
    }
  }
  return NoError;
}

// Every check of a growth, before its first change.
ErrorRef CheckGrowth(LdmDiskGroup& group, const LdmRecord& volume,
                     const std::vector<LdmRecord*>& plexes, const Growth& growth) {
  switch (growth.type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
      return CheckConcatenatedGrowth(group, growth);
    case LdmVolType::Striped:
    case LdmVolType::Raid5:
    case LdmVolType::StripeSetWithParity:
    case LdmVolType::Raid01:
      if (growth.type == LdmVolType::Raid01) LdmTrace("GrowVolume: RAID0+1");
      // The test of the disks has to succeed before the test of the room, which relies on every
      // column having one.
      if (ErrorRef error = CheckStripeDisksRequested(group, volume, plexes, growth)) return error;
      return CheckStripeColumnRoom(group, plexes, growth);
    case LdmVolType::Mirrored:
      return CheckMirrorGrowth(group, volume, plexes, growth);
    default:
      // Stops the kinds that ApplyGrowth has no step for. The null text gives an error without a
      // message of its own.
      return Fail(LdmError::kInvalidVolumeLayout, "GrowVolume - invalid volume type", nullptr);
  }
}

// A lengthened subdisk takes a new RID, which tells other readers its extent changed.
void LengthenSubdisk(LdmDiskGroup& group, LdmRecord& subdisk, uint64_t by, bool new_rid) {
  subdisk.Subdisk.Size += by;
  if (new_rid) {
    // RID and HeaderRID always change together, so the two stay equal. Columns of striped and
    // parity plexes are lengthened without a new number.
    subdisk.RID = TakeRid(group);
    subdisk.HeaderRID = subdisk.RID;
  }
  subdisk.Changed = true;
  subdisk.Subdisk.LogComId = DrawLogComId(group);
}

// A simple or spanned volume grows first into the free space right behind its last subdisk,
// then onto new subdisks of the request's first disk.
ErrorRef GrowConcatenated(LdmDiskGroup& group, LdmRecord& first, const Growth& growth,
                          bool modify_type) {
  const LdmVolType type = growth.type;
  uint64_t delta = growth.delta();
  // The pointer is not tested, because CheckConcatenatedGrowth has already found this disk.
  LdmDisk& disk = *group.DiskOfRid(growth.list[0].DiskRid);
  LdmRecord* last = LastSubdisk(group, first);
  if (last == nullptr) {
    return FailAt(LdmError::kBadSignature, "LDM DB corrupted: can't find subdisk for plex",
                  "GrowVolume: can't find subdisk for plex with rid=%x", first.RID);
  }
  // New pieces continue the plex at the volume's old end. If the last subdisk takes part of the
  // growth first, the offset moves on by that part.
  uint64_t offset = growth.old_size;
  const bool same_disk = last->Subdisk.DiskRID == disk.DiskRID;
  const char* keep_type =
      "Volume type will changed if perform the operation, no space for do it w/o change "
      "volume type";
  if (same_disk && !(growth.flags & kNoGrowInPlace)) {
    GetLdmFreeSpaces(disk);
    const Extent* after =
        FreeExtentAt(disk, disk.PubStart + last->Subdisk.Start + last->Subdisk.Size);
    // Example for a growth of 500: with 500 or more free sectors behind the last subdisk it takes
    // all of them. With 300 free it takes 300, and 200 go onto new subdisks at the old size plus
    // 300.
    if (after != nullptr && after->Length >= delta) {
      LengthenSubdisk(group, *last, delta, true);
      delta = 0;
    } else if (type == LdmVolType::SimpleRestricted && !modify_type) {
      return NoSpace(
          "GrowVolume: no free space to perform operation w/o volume type "
          "changed",
          keep_type);
    } else if (after != nullptr) {
      const uint64_t by = after->Length;
      LengthenSubdisk(group, *last, by, true);
      delta -= by;
      offset += by;
    }
  } else if (same_disk && type != LdmVolType::Spanned && !modify_type) {
    return NoSpace("Grow Volume: not allow to grow restricted simple volume on other disk",
                   keep_type);
  }
  // Zero when the last subdisk took everything; otherwise the rest is laid on the same disk in as
  // many pieces as the free extents demand.
  if (delta != 0) {
    if (ErrorRef error = MakePieces(group, first, disk, delta, offset, 0, 0,
                                    {.no_space = "GrowVolume: no free space found"})) {
      return error;
    }
  }
  first.Plex.LogComId = DrawLogComId(group);
  // Needed when the last subdisk alone was lengthened, as MakePieces, which refreshes the list at
  // its end, was then not called.
  GetLdmFreeSpaces(disk);
  return NoError;
}

// Each column of each plex lengthens its last subdisk to whole rows of the new size.
ErrorRef GrowStripeColumns(LdmDiskGroup& group, const std::vector<LdmRecord*>& plexes,
                           const Growth& growth, const DataSync* sync) {
  const LdmVolType type = growth.type;
  const bool mirrored_stripes = type == LdmVolType::Raid01;
  for (LdmRecord* plex : plexes) {
    if (mirrored_stripes) LdmTrace("GrowVolume: 03");
    const uint64_t columns = plex->Plex.NumCol;
    const uint64_t data = IsParity(type) ? columns - 1 : columns;
    // The same calculation as in CheckStripeColumnRoom. The two have to stay alike, or a column
    // could grow by more than was found free.
    const uint64_t target = RowColumnSize(growth.new_size, data, plex->Plex.StripeSiz);
    if (mirrored_stripes) LdmTrace("GrowVolume: 04");
    for (uint32_t c = 0; c < columns; ++c) {
      const uint64_t rid = *ColumnDiskRid(group, *plex, c);
      if (mirrored_stripes) {
        LdmTrace("Disk Rid for Stripe Column %d = %d", static_cast<int>(c), static_cast<int>(rid));
      }
      LdmDisk* found = group.DiskOfRid(rid);
      if (found == nullptr) {
        return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                      "GrowVolume: Can't find disk rid = %d", rid);
      }
      LdmDisk& disk = *found;
      const uint64_t length = ColumnLength(group, *plex, c);
      // The column already covers the whole rows of the new size, so its record stays untouched.
      if (length >= target) continue;
      // The checks made sure that the free space right behind the column holds its growth.
      GetLdmFreeSpaces(disk);
      // LastSubdisk cannot be null here: for a column that has to grow, the check counted a
      // missing last subdisk as no room and refused the growth.
      LengthenSubdisk(group, *LastSubdisk(group, *plex, c), target - length, false);
      GetLdmFreeSpaces(disk);
    }
    plex->Plex.LogComId = DrawLogComId(group);
    // The rows just added have no valid parity yet, so without a sync the last column is taken out
    // of reads, the older rows of it included.
    if (IsParity(type)) MarkParityUnwritten(group, *plex, sync);
  }
  // Until the others are copied, only the first plex of a RAID 0+1 holds the data.
  if (type == LdmVolType::Raid01) {
    for (size_t i = 1; i < plexes.size(); ++i) plexes[i]->Plex.PlxFlags |= kPlxFlagStale;
  }
  return NoError;
}

// Each plex of a mirror grows onto new subdisks from the request's entries for it.
ErrorRef GrowMirrorPlexes(LdmDiskGroup& group, const std::vector<LdmRecord*>& plexes,
                          const Growth& growth) {
  for (size_t i = 0; i < plexes.size(); ++i) {
    LdmRecord& plex = *plexes[i];
    const uint32_t number = plex.GetPlexNumber();
    // Each plex starts from the volume's old size with the full growth, because every one has to
    // cover the whole volume.
    uint64_t offset = growth.old_size;
    uint64_t need = growth.delta();
    for (const LdmSpaceRequest& entry : growth.list) {
      if (entry.Word != number || need == 0) continue;
      LdmDisk* found = group.DiskOfRid(entry.DiskRid);
      if (found == nullptr) {
        return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                      "GrowVolume: No such disk with RID =%x", entry.DiskRid);
      }
      LdmDisk& disk = *found;
      // The check requires the entries of a plex to reach at least the growth, so the last one may
      // be larger than needed. For a growth of 500 with two entries of 300, the first gives 300
      // and the second 200.
      const uint64_t asked = std::min(entry.Size, need);
      if (ErrorRef error =
              MakePieces(group, plex, disk, asked, offset, 0, 0,
                         {.no_space = "GrowVolume: internal error - Free space not found"})) {
        return error;
      }
      need -= asked;
    }
    // The first plex stays unmarked as the source for the others. Their older contents were
    // current, but the mark applies to a whole plex, so they are copied entirely.
    if (i != 0) plex.Plex.PlxFlags |= kPlxFlagStale;
    plex.Plex.LogComId = DrawLogComId(group);
  }
  return NoError;
}

// The changes of a growth that its checks allowed.
ErrorRef ApplyGrowth(LdmDiskGroup& group, const std::vector<LdmRecord*>& plexes,
                     const Growth& growth, bool modify_type, const DataSync* sync) {
  switch (growth.type) {
    case LdmVolType::SimpleRestricted:
    case LdmVolType::Simple:
    case LdmVolType::Spanned:
      return GrowConcatenated(group, *plexes.front(), growth, modify_type);
    case LdmVolType::Striped:
    case LdmVolType::Raid5:
    case LdmVolType::StripeSetWithParity:
    case LdmVolType::Raid01:
      return GrowStripeColumns(group, plexes, growth, sync);
    case LdmVolType::Mirrored:
      return GrowMirrorPlexes(group, plexes, growth);
    // Not reached in a growth, since CheckGrowth refuses the same kinds before the change is
    // opened.
    default:
      return NoError;
  }
}

}  // namespace

// Runs in four stages: check, change the records, store the new size, bring the data up to date.
// Nothing is lengthened before all checks have passed, and a failure in a later stage rolls back
// the whole change.
ErrorRef GrowVolume(LdmDiskGroup& group, LdmRecord& volume, uint64_t new_size,
                    std::span<const LdmSpaceRequest> list, bool modify_type, uint32_t flags,
                    DataSync* sync) {
  const Growth growth{.type = GetVolumeType(group, volume),
                      .old_size = volume.Volume.VolSize,
                      .new_size = new_size,
                      .list = list,
                      .flags = flags};
  if (ErrorRef error = CheckGrowRequest(group, volume, growth)) return error;
  // Taken once and used for checks and changes alike, so the plex treated as the first, and thus
  // as the source of the data, is the same throughout.
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  if (ErrorRef error = CheckGrowth(group, volume, plexes, growth)) return error;

  if (growth.type == LdmVolType::Raid01) {
    LdmTrace("GrowVolume: free space check ok");
    LdmTrace("GrowVolume: Create partitions");
  }
  BeginVolumeChange(group, &volume);
  if (ErrorRef error = ApplyGrowth(group, plexes, growth, modify_type, sync)) {
    RollbackVolumeChange(group);
    return error;
  }
  // Set before the data work, so that the sync is handed a volume that already has its new size.
  volume.Volume.VolSize = new_size;
  volume.Volume.LogComId = DrawLogComId(group);
  ErrorRef synced = FinishWithSync(group, volume, sync, [&](DataSync& data) {
    // SyncParity and not a plain recalculation as in creation, because an existing volume may
    // already have a column marked stale whose contents must not be taken for data.
    return IsParity(growth.type) ? SyncParity(group, volume, data)
                                 : SyncMirror(group, volume, data);
  });
  if (synced) return synced;
  RefreshVolumeEntry(group, volume);
  EndVolumeChange(group);
  return NoError;
}

namespace {

// Whether the disks of a request for a new mirror can take it: each disk that it uses is known,
// not stalled and has the room, a striped plex's `extent` on each of its `columns` disks, and the
// disks of a concatenated one have room for `extent` in all.
ErrorRef CheckMirrorRoom(LdmDiskGroup& group, std::span<const LdmSpaceRequest> list, bool striped,
                         uint64_t extent, uint32_t columns) {
  // A striped plex uses just as many entries as it has columns, and further ones are ignored. The
  // caller has made sure that there are enough, since the list is indexed without a test.
  const size_t used = striped ? columns : list.size();
  uint64_t total = 0;
  for (size_t i = 0; i < used; ++i) {
    LdmDisk* disk = DiskWithFreeSpace(group, list[i].DiskRid);
    if (disk == nullptr) {
      return FailAt(LdmError::kBadParameter, "No such disk in LDM database",
                    "AddMirror: No Disk access object for disk with rid=%x", list[i].DiskRid);
    }
    if (disk->Type == DiskType::DynamicStalled) {
      return Fail(LdmError::kStalledDisk,
                  striped ? "AddMirror: Can't add mirror to stalled disk"
                          : "AddMirror: Can't add mirror on stalled disk",
                  "Can't add mirror on stalled disk");
    }
    // For a striped plex the sizes in the entries do not count, as every column needs the same
    // length. For a concatenated one each disk has to hold what its entry asks for.
    const uint64_t need = striped ? extent : list[i].Size;
    if (GetTotalFreeSpace(*disk) < need) {
      return FailAt(LdmError::kNoSpace, "Not enough free space on disk",
                    "AddMirror: No enough free space on disk with rid=%x", list[i].DiskRid);
    }
    total += list[i].Size;
  }
  if (!striped && total < extent) {
    return Fail(LdmError::kNoSpace, "AddMirror: No enough total space on disks",
                "Not enough total free space on all selected disks");
  }
  return NoError;
}

// Gives the new plex its subdisks: a column of `extent` on each of the first `columns` disks of a
// striped plex, or pieces of the requested sizes, up to `extent` in all, of a concatenated one.
ErrorRef LayMirrorPieces(LdmDiskGroup& group, LdmRecord& plex,
                         std::span<const LdmSpaceRequest> list, bool striped, uint64_t extent,
                         uint32_t columns) {
  if (striped) {
    for (uint32_t c = 0; c < columns; ++c) {
      uint64_t offset = 0;
      // The disks are dereferenced without a test because CheckMirrorRoom has found each of them;
      // that check therefore has to come first.
      if (ErrorRef error = MakePieces(group, plex, *group.DiskOfRid(list[c].DiskRid), extent,
                                      offset, c, 0, kAddMirrorFailures)) {
        return error;
      }
    }
    return NoError;
  }
  uint64_t offset = 0;
  for (const LdmSpaceRequest& entry : list) {
    if (offset >= extent) break;
    // The last piece is cut so that the new plex is exactly as long as the old. For an extent of
    // 1000 with entries of 600 and 500, the second gives 400; entries after that are not used.
    const uint64_t piece = std::min(entry.Size, extent - offset);
    if (ErrorRef error = MakePieces(group, plex, *group.DiskOfRid(entry.DiskRid), piece, offset, 0,
                                    0, kAddMirrorFailures)) {
      return error;
    }
  }
  return NoError;
}

// Copies the volume's data onto its new plex from a healthy one. A plex that missed writes keeps
// its mark, and gives the new one nothing.
ErrorRef SyncNewMirror(LdmDiskGroup& group, LdmRecord& volume, LdmRecord& plex, DataSync* sync) {
  return FinishWithSync(
      group, volume, sync,
      [&](DataSync& data) {
        LdmRecord* source = nullptr;
        for (LdmRecord* candidate : group.Children(volume)) {
          // The new plex is passed over, as it holds nothing yet. Of the others the first healthy
          // one is taken, which need not be the first plex of the volume.
          if (candidate == &plex || !IsPlexHealthy(group, *candidate)) continue;
          source = candidate;
          break;
        }
        if (source == nullptr) {
          // Returned from within the work, so FinishWithSync rolls the change back and the new
          // plex does not stay.
          return make_error_text(LdmError::kVolumeNotHealthy, "No plex of the volume is healthy");
        }
        return data.CopyPlexes(group, volume, *source, {&plex});
      },
      &plex);
}

}  // namespace

// Gives a concatenated volume another concatenated plex and a striped one another striped plex.
// The new plex starts stale; without a sync it is added all the same and keeps its mark until a
// reactivation copies the data.
ErrorRef AddMirror(LdmDiskGroup& group, LdmRecord& volume, std::span<const LdmSpaceRequest> list,
                   DataSync* sync, uint32_t flags) {
  const LdmVolType type = GetVolumeType(group, volume);
  const bool striped = type == LdmVolType::Striped || type == LdmVolType::Raid01;
  // Parity volumes and unknown kinds end here; they cannot be given a further copy.
  if (!striped && type != LdmVolType::SimpleRestricted && type != LdmVolType::Simple &&
      type != LdmVolType::Spanned && type != LdmVolType::Mirrored) {
    return Fail(LdmError::kBadVolumeParameter, "AddMirror: Invalid volume type for add mirror",
                "Invalid volume type (can't add mirror)");
  }
  if (ErrorRef error = ReadyRequestDisks(
          group, &volume, list, flags,
          "AddMirror: Failed to reactivate stalled disks by space request", nullptr)) {
    return error;
  }
  for (const LdmSpaceRequest& entry : list) {
    // A copy on a disk that already carries part of the volume would be lost together with the
    // original, so such a disk is refused.
    if (VolumeUsesDisk(group, volume, entry.DiskRid)) {
      return FailAt(LdmError::kNoSuchDisk, "No such disk in LDM database",
                    "AddMirror: Can't make mirror on disk (rid=%x), which is already in volume",
                    entry.DiskRid);
    }
  }
  // The first plex is the pattern for the new one: its extent, stripe size and number of columns
  // are taken over.
  LdmRecord& first = *group.Children(volume).front();
  const uint64_t extent = PlexExtent(group, first);
  const uint32_t columns = striped ? first.Plex.NumCol : 0;
  if (striped && list.size() < columns) {
    return Fail(LdmError::kBadParameter, "AddMirror: Too few disks to create mirror",
                "Too few disks for create mirror");
  }
  if (ErrorRef error = CheckMirrorRoom(group, list, striped, extent, columns)) return error;
  BeginVolumeChange(group, &volume);
  LdmRecord& plex =
      NewPlex(group, volume, striped ? PlexLayout::kStriped : PlexLayout::kConcatenated,
              first.Plex.StripeSiz, columns);
  // Marked before any piece is laid, so at no point does the plex count as holding data.
  plex.Plex.PlxFlags |= kPlxFlagStale;
  volume.Volume.LogComId = DrawLogComId(group);
  if (ErrorRef error = LayMirrorPieces(group, plex, list, striped, extent, columns)) {
    RollbackVolumeChange(group);
    return error;
  }
  if (ErrorRef synced = SyncNewMirror(group, volume, plex, sync)) return synced;
  EndVolumeChange(group);
  RefreshVolumeEntry(group, volume);
  return NoError;
}

namespace {

// The volume must be a mirror, or a mirror of stripes, and the plex one of its own; the traces
// name the operation that asked. The place of a failure is the caller's.
ErrorRef CheckMirrorPlex(const LdmDiskGroup& group, const LdmRecord& volume, const LdmRecord& plex,
                         const char* not_mirror, const char* not_child,
                         std::source_location place = std::source_location::current()) {
  const LdmVolType type = GetVolumeType(group, volume);
  if (type != LdmVolType::Mirrored && type != LdmVolType::Raid01) {
    return Fail(LdmError::kBadVolumeParameter, not_mirror,
                "Invalid volume type (non mirror or RAID0+1)", place);
  }
  // Compares the tree link itself, so a plex of another volume is refused even if it bears the
  // same number.
  if (plex.ParentRecord != &volume) {
    return Fail(LdmError::kBadParameter, not_child, "No such plex index in volume", place);
  }
  return NoError;
}

}  // namespace

ErrorRef RemoveMirror(LdmDiskGroup& group, LdmRecord& volume, LdmRecord& plex, uint32_t flags) {
  if (ErrorRef error = CheckMirrorPlex(group, volume, plex,
                                       "RemoveMirror: Try to remove mirror on non-mirror volume",
                                       "RemoveMirror: Plex is not child of volume")) {
    return error;
  }
  // The plexes left behind would all lack writes that only this one took.
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  // Removal is refused only if this plex is healthy and no other is. An unhealthy plex may go even
  // when no healthy one remains, because no good copy is lost with it.
  if (IsPlexHealthy(group, plex) && std::ranges::none_of(plexes, [&](const LdmRecord* other) {
        return other != &plex && IsPlexHealthy(group, *other);
      })) {
    return Fail(LdmError::kVolumeNotHealthy,
                "RemoveMirror: Plex is the only healthy plex of the volume",
                "The only healthy plex of the volume cannot be removed");
  }
  if (flags & kReactivateStalled) ReactivateVolumeDisks(group, volume);
  DeletePlex(group, plex);
  volume.Volume.LogComId = DrawLogComId(group);
  RefreshVolumeEntry(group, volume);
  return NoError;
}

namespace {

bool VolumeOnStalledDisk(const LdmDiskGroup& group, const LdmRecord& volume) {
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
      if (disk && disk->Type == DiskType::DynamicStalled) return true;
    }
  }
  return false;
}

// A single piece on an unknown, missing or corrupted disk makes the whole plex failed, since part
// of the copy cannot be read. Stalled disks do not count here; they make a plex stale.
bool IsPlexFailed(const LdmDiskGroup& group, const LdmRecord& plex) {
  for (const LdmRecord* subdisk : group.Children(plex)) {
    const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
    if (disk == nullptr || disk->Type == DiskType::DynamicMissing ||
        disk->Type == DiskType::DynamicCorrupted) {
      return true;
    }
  }
  return false;
}

bool IsPlexStale(const LdmDiskGroup& group, const LdmRecord& plex) {
  // Failed goes before stale: a plex with a disk gone cannot be repaired by copying onto it, so it
  // must not appear among the targets of a copy.
  if (IsPlexFailed(group, plex)) return false;
  if (plex.Plex.PlxFlags & kPlxFlagStale) return true;
  for (const LdmRecord* subdisk : group.Children(plex)) {
    const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
    if (disk == nullptr) return false;
    if (disk->Type == DiskType::DynamicStalled) return true;
  }
  return false;
}

// Healthy is more than being neither failed nor stale. A plex on an incompatible disk is neither
// of those, yet the test for the disk's kind keeps it from serving as a source.
bool IsPlexHealthy(const LdmDiskGroup& group, const LdmRecord& plex) {
  if (IsPlexFailed(group, plex) || IsPlexStale(group, plex)) return false;
  for (const LdmRecord* subdisk : group.Children(plex)) {
    const LdmRecord* record = subdisk->ParentDiskRecord;
    const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
    if (record == nullptr || disk == nullptr) return false;
    const uint32_t f = record->Disk.DiskFlags;
    // An imported disk is accepted only when its flags are exactly the placeholder value 0x214;
    // 0x200 alone makes the plex unhealthy.
    if ((f & kDiskFlagImported) && f != kDiskFlagPlaceholder) return false;
    if (disk->Type != DiskType::Dynamic && disk->Type != DiskType::DynamicForeign) return false;
    if (subdisk->Subdisk.SdFlags & kSdFlagStale) return false;
  }
  return true;
}

// One piece on an unknown or missing disk is enough to count the whole column as missing.
bool IsColumnMissing(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column) {
  for (const LdmRecord* subdisk : ColumnSubdisks(group, plex, column)) {
    const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
    if (disk == nullptr || disk->Type == DiskType::DynamicMissing) return true;
  }
  return false;
}

bool IsColumnStale(const LdmDiskGroup& group, const LdmRecord& plex, uint32_t column) {
  for (const LdmRecord* subdisk : ColumnSubdisks(group, plex, column)) {
    const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
    // An unknown disk makes the column missing, not stale, so that the two answers stay apart for
    // callers that rebuild stale columns.
    if (disk == nullptr) return false;
    if (disk->Type == DiskType::DynamicStalled || (subdisk->Subdisk.SdFlags & kSdFlagStale)) {
      return true;
    }
    const LdmRecord* record = subdisk->ParentDiskRecord;
    // The imported bit without the full set of placeholder bits also means older data. A subdisk
    // that is not linked to a disk record is not judged by this test.
    if (record && (record->Disk.DiskFlags & kDiskFlagImported) &&
        (record->Disk.DiskFlags & kDiskFlagPlaceholder) != kDiskFlagPlaceholder) {
      return true;
    }
  }
  return false;
}

// Its records say so, and no disk under it is stalled: a stalled disk's pieces hold older data.
bool IsVolumeActive(const LdmDiskGroup& group, const LdmRecord& volume) {
  // The view makes this a comparison of characters; comparing the two arrays directly would
  // compare their addresses.
  if (std::string_view(volume.Volume.VolState.data()) != kActive) return false;
  if (VolumeOnStalledDisk(group, volume)) return false;
  for (const LdmRecord* plex : group.Children(volume)) {
    if (plex->Plex.PlxState.view() != kActive) return false;
    if (plex->Plex.PlxFlags & (kPlxFlagStale | kPlxFlagDisabled)) return false;
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      if (subdisk->Subdisk.SdFlags & kSdFlagStale) return false;
    }
  }
  return true;
}

// Clears stale and disabled marks and sets every state to active without looking at any data, so
// it may be called only after the copies or rebuilds have succeeded. A record gets a new LogComId
// only if something in it changes.
void MarkVolumeActive(LdmDiskGroup& group, LdmRecord& volume) {
  for (LdmRecord* plex : group.Children(volume)) {
    for (LdmRecord* subdisk : group.Children(*plex)) {
      if (subdisk->Subdisk.SdFlags & kSdFlagStale) {
        subdisk->Subdisk.LogComId = DrawLogComId(group);
        subdisk->Subdisk.SdFlags &= ~kSdFlagStale;
      }
    }
    if (plex->Plex.PlxFlags & (kPlxFlagStale | kPlxFlagDisabled)) {
      plex->Plex.LogComId = DrawLogComId(group);
      plex->Plex.PlxFlags &= ~(kPlxFlagStale | kPlxFlagDisabled);
    }
    if (plex->Plex.PlxState.view() != kActive) {
      SetState(plex->Plex.PlxState);
      plex->Plex.LogComId = DrawLogComId(group);
    }
  }
  if (std::string_view(volume.Volume.VolState.data()) != kActive) {
    // Cleared first, so that the end of a longer earlier state does not remain behind the seven
    // bytes copied.
    volume.Volume.VolState = {};
    std::memcpy(volume.Volume.VolState.data(), kActive, sizeof(kActive));
    volume.Volume.LogComId = DrawLogComId(group);
  }
  RefreshVolumeEntry(group, volume);
}

}  // namespace

// Splits a plex off as a volume of its own without copying data: a Simple volume from a mirror, a
// Striped one from a Raid01. The new volume takes over size and partition type.
ErrorRef BreakMirror(LdmDiskGroup& group, LdmRecord& volume, LdmRecord& plex, ObjectId* new_id,
                     uint32_t flags) {
  if (ErrorRef error = CheckMirrorPlex(group, volume, plex,
                                       "BreakMirror: Try to break mirror on non-mirror volume",
                                       "BreakMirror: Plex is not child of volume")) {
    return error;
  }
  // Read while the plex is still linked, because the choice of the new volume's kind below depends
  // on what the volume was before the split.
  const LdmVolType type = GetVolumeType(group, volume);
  // The plex will be the only copy in its new volume, so outdated or unreadable pieces could not
  // be repaired there.
  if (!IsPlexHealthy(group, plex)) {
    return Fail(LdmError::kVolumeNotHealthy,
                "BreakMirror: plex to become new volume is not healthy",
                "plex to become new volume is not healthy");
  }
  if (flags & kReactivateStalled) ReactivateVolumeDisks(group, volume);
  // A record has one NextChild link, so the plex has to leave its old list before AddChild puts it
  // into the new one; otherwise the old list would run on into the new volume's.
  UnlinkFromParent(plex);
  volume.RecountChildren();
  volume.Volume.LogComId = DrawLogComId(group);
  LdmRecord& made =
      NewVolume(group, type == LdmVolType::Raid01 ? LdmVolType::Striped : LdmVolType::Simple,
                volume.Volume.VolSize, volume.Volume.PartType, false);
  made.Volume.Checkpnt = type == LdmVolType::Raid01 ? volume.Volume.VolSize : 0;
  if (new_id != nullptr) *new_id = made.ObjectId;
  // The stored parent RID and the link in the tree both have to name the new volume: the first is
  // part of the record's data, the second serves the group in memory.
  plex.Plex.Parent = made.RID;
  plex.Plex.LogComId = DrawLogComId(group);
  made.AddChild(plex);
  AddVolumeEntry(group, made);
  RefreshVolumeEntry(group, volume);
  return NoError;
}

ErrorRef ReplaceRAID5Column(LdmDiskGroup& group, LdmRecord& volume, uint32_t column,
                            uint64_t disk_rid, DataSync* sync, uint32_t flags) {
  LdmTrace("ReplaceRAID5Column LDM");
  if (GetVolumeState(group, volume) == LdmVolState::Failed) {
    return Fail(LdmError::kVolumeNotHealthy,
                "ReplaceRAID5Column - can't replace column on failed volume",
                "can't replace column on failed volume");
  }
  // Works on the volume's first plex alone, which is the only one a parity volume is built with.
  LdmRecord& plex = *group.Children(volume).front();
  if (column >= plex.Plex.NumCol) {
    return make_error_text(LdmError::kBadParameter, "No such column in the volume");
  }
  const uint64_t length = PlexExtent(group, plex);
  LdmDisk* disk = DiskWithFreeSpace(group, disk_rid);
  if (disk == nullptr) {
    return FailAt(LdmError::kBadParameter, "No such disk in LDM database",
                  "ReplaceRAID5Column: No Disk access object for disk with rid=%x", disk_rid);
  }
  if (disk->Type == DiskType::DynamicMissing) {
    return Fail(LdmError::kMissingDisk, "ReplaceRAID5Column: Can't replace column to missing disk",
                "can't replace column to missing disk");
  }
  // The target disk may be outside the volume, so it is reactivated separately. If it is still
  // stalled after this, the test below refuses it.
  if (flags & kReactivateStalled) {
    ReactivateVolumeDisks(group, volume);
    if (disk->Type == DiskType::DynamicStalled) ReactivateDisk(group, *disk);
  }
  if (disk->Type == DiskType::DynamicStalled) {
    return Fail(LdmError::kMissingDisk, "ReplaceRAID5Column: Can't replace column to stalled disk",
                "can't replace column to stalled disk");
  }
  // The other columns' disks may not take a second column of the same rows.
  for (uint32_t c = 0; c < plex.Plex.NumCol; ++c) {
    // The disk that holds the column now is not excluded, so a column may be laid anew on its own
    // disk.
    if (c == column) continue;
    for (const LdmRecord* subdisk : ColumnSubdisks(group, plex, c)) {
      if (subdisk->Subdisk.DiskRID == disk_rid) {
        return make_error_text(LdmError::kBadParameter,
                               "The disk already holds another column of the volume");
      }
    }
  }
  // Tested while the old column still takes up its space. Replacing a column on its own disk
  // therefore needs its full length free in addition, even though that space is released before
  // the new pieces are laid.
  if (GetTotalFreeSpace(*disk) < length) {
    return FailAt(LdmError::kNoSpace, "Not enough free space on disk",
                  "ReplaceRAID5Column: No enough free space on disk with rid=%x", disk_rid);
  }
  BeginVolumeChange(group, &volume);
  // ColumnSubdisks returns a vector of its own, so the pieces can be destroyed while it is walked.
  for (LdmRecord* subdisk : ColumnSubdisks(group, plex, column)) DestroyRecord(group, *subdisk);
  uint64_t offset = 0;
  // The new pieces are marked stale from the start, as they hold nothing of the column yet.
  // Without a sync the mark stays and keeps them from being read.
  if (ErrorRef error = MakePieces(group, plex, *disk, length, offset, column, kSdFlagStale)) {
    RollbackVolumeChange(group);
    return error;
  }
  plex.Plex.LogComId = DrawLogComId(group);
  volume.Volume.LogComId = DrawLogComId(group);
  ErrorRef synced = FinishWithSync(group, volume, sync, [&](DataSync& data) {
    return data.RebuildColumn(group, volume, column);
  });
  if (synced) return synced;
  EndVolumeChange(group);
  RefreshVolumeEntry(group, volume);
  return NoError;
}

// Turns a stalled disk into a normal one for every volume of the group. Its pieces may have missed
// writes, and once the kind has changed nothing but the marks set here tells so; that is why they
// are set first.
void ReactivateDisk(LdmDiskGroup& group, LdmDisk& disk) {
  for (const auto& record : group.Records) {
    if (record->Type != RecordType::kSubdisk || record->Subdisk.DiskRID != disk.DiskRID) continue;
    LdmRecord* plex = record->ParentRecord;
    LdmRecord* volume = plex ? plex->ParentRecord : nullptr;
    // A subdisk that is not linked to a plex with a volume is left alone, as its kind of volume
    // cannot be determined.
    if (volume == nullptr) continue;
    const LdmVolType type = GetVolumeType(group, *volume);
    if (!IsRedundant(type)) continue;
    if (IsParity(type)) {
      // In a parity volume just the pieces on this disk are outdated, and the other columns can
      // rebuild them. In a mirror the whole plex is marked, since copies are made plex by plex.
      record->Subdisk.SdFlags |= kSdFlagStale;
    } else {
      plex->Plex.PlxFlags |= kPlxFlagStale;
    }
  }
  disk.Type = DiskType::Dynamic;
  GetLdmFreeSpaces(disk);
}

// Checks that every disk is usable, turns stalled disks into stale marks, then copies or rebuilds
// what is marked. A volume that is already active is left untouched.
ErrorRef ReactivateVolume(LdmDiskGroup& group, LdmRecord& volume, DataSync* sync) {
  LdmTrace("ReactivateVolume: LDM");
  if (IsVolumeActive(group, volume)) return NoError;
  for (const LdmRecord* plex : group.Children(volume)) {
    for (const LdmRecord* subdisk : group.Children(*plex)) {
      const LdmDisk* disk = group.DiskOfRid(subdisk->Subdisk.DiskRID);
      if (disk == nullptr) {
        return Fail(LdmError::kMissingDisk, "ReactivateVolume: Disk not found - can't reactivate",
                    "No LDM disk found for reactivate volume");
      }
      // All disks are tested before the first one is reactivated, so a refusal leaves every disk
      // and mark as it was.
      if (disk->Type != DiskType::Dynamic && disk->Type != DiskType::DynamicForeign &&
          disk->Type != DiskType::DynamicStalled) {
        return Fail(LdmError::kMissingDisk, "ReactivateVolume: Disk not found - can't reactivate",
                    "Can't reactivate volume, disks it used missing or corrupted");
      }
    }
  }
  // Done before the change is opened. From here on outdated pieces are recognised by their marks
  // and no longer by the kind of their disk.
  ReactivateVolumeDisks(group, volume);
  const LdmVolType type = GetVolumeType(group, volume);
  BeginVolumeChange(group, &volume);
  const std::vector<LdmRecord*> plexes = group.Children(volume);
  // The change ends kept; without the data to rebuild from, nothing is written.
  const auto keep = [&] {
    EndVolumeChange(group);
    RefreshVolumeEntry(group, volume);
    return NoError;
  };
  const auto unhealthy = [&](const char* text,
                             std::source_location place = std::source_location::current()) {
    // The change is closed and not rolled back: no copy has been tried, and the marks from the
    // reactivation still tell which pieces are out of date.
    EndVolumeChange(group);
    return make_error_text(LdmError::kVolumeNotHealthy, text, place);
  };
  // A copy or a rebuild failed: the change is rolled back.
  const auto failed = [&](ErrorRef error, const char* trace, const char* text,
                          std::source_location place = std::source_location::current()) {
    LdmTrace("%s", trace);
    RollbackVolumeChange(group);
    // The reported error tells which step failed and carries the sync's own error as its cause.
    return make_error_text(LdmError::kVolumeNotHealthy, text, place).CausedBy(error);
  };
  if (type == LdmVolType::Mirrored || type == LdmVolType::Raid01) {
    LdmRecord* healthy = nullptr;
    std::vector<LdmRecord*> stale;
    for (LdmRecord* plex : plexes) {
      // A plex that is neither stale nor healthy, such as one on a failed disk, is neither a
      // source nor a target.
      if (IsPlexStale(group, *plex)) {
        stale.push_back(plex);
      } else if (healthy == nullptr && IsPlexHealthy(group, *plex)) {
        healthy = plex;
      }
    }
    if (healthy == nullptr) return unhealthy("No plex of the volume is healthy");
    // The plexes stay stale until their data are copied.
    if (sync == nullptr) return keep();
    if (!stale.empty()) {
      if (ErrorRef error = sync->CopyPlexes(group, volume, *healthy, stale)) {
        return failed(error, "ReactivateVolume: failed to reactivate mirror",
                      "Fail during mirror plex reactivation");
      }
    }
    MarkVolumeActive(group, volume);
  } else if (IsParity(type)) {
    LdmRecord& plex = *plexes.front();
    const uint32_t columns = plex.Plex.NumCol;
    uint32_t healthy = 0;
    for (uint32_t c = 0; c < columns; ++c) {
      // Adds one for each column that is neither missing nor stale.
      healthy += !IsColumnMissing(group, plex, c) && !IsColumnStale(group, plex, c);
    }
    // One column may be out, as the others can rebuild it: of four columns, three healthy ones
    // pass and two do not. Adding on the left avoids subtracting from an unsigned number that may
    // be zero.
    if (healthy + 1 < columns) return unhealthy("More that 1 column in RAID-5 failed");
    if (sync == nullptr) return keep();
    for (uint32_t c = 0; c < columns; ++c) {
      if (!IsColumnStale(group, plex, c)) continue;
      if (ErrorRef error = sync->RebuildColumn(group, volume, c)) {
        return failed(error, "ReactivateVolume: failed to reactivate RAID-5 column",
                      "Fail during RAID-5 column reactivation");
      }
    }
    MarkVolumeActive(group, volume);
  }
  // Simple, spanned and striped volumes arrive here directly. They have no second copy to restore
  // from, so the return of their disks is all that is done for them.
  return keep();
}

void RemoveDiskFromVolumes(LdmDiskGroup& group, const LdmDisk& disk) {
  const uint64_t rid = disk.DiskRID;
  // Handles one volume per turn and then searches from the beginning, because destroying records
  // changes the list that the search walks over. It ends because each turn takes pieces on the
  // disk away from the volume it found.
  for (;;) {
    LdmRecord* volume = nullptr;
    for (const auto& record : group.Records) {
      if (record->Type == RecordType::kVolume && VolumeUsesDisk(group, *record, rid)) {
        volume = record.get();
        break;
      }
    }
    if (volume == nullptr) return;
    const LdmVolType type = GetVolumeType(group, *volume);
    if (type == LdmVolType::Mirrored || type == LdmVolType::Raid01) {
      for (LdmRecord* plex : group.Children(*volume)) {
        const auto pieces = group.Children(*plex);
        // One piece on the disk costs the whole plex, since an incomplete copy is of no use to a
        // mirror. The volume lives on as long as another plex is left.
        if (std::ranges::any_of(pieces, [&](auto* sd) { return sd->Subdisk.DiskRID == rid; })) {
          DeletePlex(group, *plex);
        }
      }
      if (group.Children(*volume).empty()) {
        DeleteVolume(group, *volume);
      } else {
        RefreshVolumeEntry(group, *volume);
      }
    } else if (IsParity(type)) {
      LdmRecord& plex = *group.Children(*volume).front();
      for (LdmRecord* subdisk : group.Children(plex)) {
        if (subdisk->Subdisk.DiskRID != rid) continue;
        // Takes the whole column, including any pieces it has on other disks. The column number is
        // read before the first piece is destroyed, as the subdisk found is one of those pieces.
        for (LdmRecord* piece : ColumnSubdisks(group, plex, subdisk->Subdisk.PlexIdx)) {
          DestroyRecord(group, *piece);
        }
        // The list being walked now contains destroyed records, so the loop must not go on. Should
        // the disk hold another column, the outer loop finds the volume again.
        break;
      }
      // A set counts columns and not subdisks, since a column may consist of several pieces.
      std::set<uint32_t> left;
      for (const LdmRecord* subdisk : group.Children(plex)) left.insert(subdisk->Subdisk.PlexIdx);
      // With one column gone the volume can still be read through its parity. Of four columns,
      // three left give 3 + 1 = 4 and the volume stays; two left give 3 and it is deleted.
      if (left.size() + 1 < plex.Plex.NumCol) {
        DeleteVolume(group, *volume);
      } else {
        RefreshVolumeEntry(group, *volume);
      }
    } else {
      // Without redundancy the part on this disk cannot be replaced, so the volume goes as a
      // whole, together with its pieces on other disks.
      DeleteVolume(group, *volume);
    }
  }
}

}  // namespace Fdisk::Ldm
