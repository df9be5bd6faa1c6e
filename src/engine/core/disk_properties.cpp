// The properties of the selected computer and disk.
#include "disks/holders/boot_record.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/id_strings.h"
#include "disks/holders/locks.h"
#include "disks/holders/partition_types.h"
#include "engine/core/archive_computer.h"
#include "engine/core/properties.h"

namespace engine {
namespace {

using Computer = const da_computer&;
using Reader = const BackupImageReader&;
using Disk = stddisk&;

// The member is a template argument, so each instantiation is a plain function whose address fits
// the read slot of a constexpr table. std::invoke takes pointers to data members and to member
// functions alike, which lets need_reboot_after and IsRemote share this one reader.
template <auto kMember>
DaValue OfComputer(Computer computer) {
  return std::invoke(kMember, computer);
}

template <da_computer::Kind kKind>
DaValue IsOfKind(Computer computer) {
  return computer.GetKind() == kKind;
}

// A value that a caller has set for this computer wins, even if it is 0, because the test is
// whether the handle is in the map and not what is stored there. A computer without an entry
// answers with HideModeOf.
DaValue ComputerValue(Computer computer) {
  const auto given = State().computer_values.find(computer.Handle());
  return given != State().computer_values.end() ? given->second : HideModeOf(computer);
}

// FindProperty picks the row by id, and ReadComputerProperty hands its reader the selected
// computer. That happens before the reader runs, so strid_computer and system_restore go through
// selection.Computer() too, although they ignore their argument.
constexpr Property<Computer> kComputerProperties[] = {
    {DaId::computer_archive, IsOfKind<da_computer::Kind::kArchive>},
    {DaId::computer_local, IsOfKind<da_computer::Kind::kLocal>},
    {DaId::computer_emulated, IsOfKind<da_computer::Kind::kEmulated>},
    {DaId::computer_remote, OfComputer<&da_computer::IsRemote>},
    {DaId::strid_computer, [](Computer) -> DaValue { return disks::ComputerIdString(); }},
    {DaId::system_restore, [](Computer) -> DaValue { return true; }},
    {DaId::computer_value, ComputerValue},
    {DaId::can_set_letter,
     [](Computer computer) -> DaValue {
       return HasFlag(computer.Flags(), disks::ComputerFlags::kCanSetLetter);
     }},
    {DaId::computer_error, OfComputer<&da_computer::error>},
    {DaId::disks,
     [](Computer computer) -> DaValue {
       // The easy volume disk is in the list but is not counted: with five disks, one of them the
       // easy volume disk, callers read 4.
       return computer.Disks().size() - (computer.EasyVolumeDisk() ? 1 : 0);
     }},
    {DaId::free_letters, [](Computer computer) -> DaValue { return computer.free_letters.bits(); }},
    {DaId::need_reboot_after, OfComputer<&da_computer::need_reboot_after>},
};

// These readers take the point besides the reader of the archive, so they have a table of their
// own. ReadComputerProperty checks the point before it calls them, and archive_pit_cur is the one
// row that may get kDaNoPoint.
constexpr Property<Reader, uint32_t> kPointProperties[] = {
    {DaId::archive_pit_cur, [](Reader, uint32_t point) -> DaValue { return point; }},
    {DaId::archive_pit_uuid,
     [](Reader reader, uint32_t point) {
       // A point without an id gives an empty value, not an error.
       const std::optional<resizer::PointId> id = reader.GetPointId(point);
       return id ? DaValue(*id) : DaValue();
     }},
    {DaId::archive_pit_desc,
     [](Reader reader, uint32_t point) { return UnlessEmpty(reader.GetPointComment(point)); }},
    {DaId::archive_pit_time,
     [](Reader reader, uint32_t point) -> DaValue { return reader.GetPointTime(point); }},
    {DaId::archive_pit_type,
     [](Reader reader, uint32_t point) -> DaValue { return reader.GetPointKind(point); }},
};

template <auto kMember>
DaValue OfDisk(Disk disk) {
  return std::invoke(kMember, disk);
}

// Reads in two steps, first the group out of the disk, then one member out of the group. Both
// happen in one expression, so a group that is returned by value lives until the DaValue has been
// made from its member.
template <auto kGroup, auto kMember>
DaValue OfGroup(Disk disk) {
  return std::invoke(kMember, std::invoke(kGroup, disk));
}

// The record is only a span over bytes that belong elsewhere, so they are copied into a Bytes of
// their own before they leave as a value.
template <auto kRecord>
DaValue BiosRecord(Disk disk) {
  const ConstByteSpan record = (disk.*kRecord)();
  return UnlessEmpty(Bytes(record.begin(), record.end()));
}

// Serves both disk_nt_serial and disk_nt_signature. A disk of an archive answers from its source
// disk, whose signature has to be read before GetNtSignature is asked. Other disks go through
// EnsureUniqueSignature. Either way, having no signature to give ends in kDiskUnchangeable.
DaValue Signature(Disk disk) {
  if (AsArchive(&disk)) {
    stddisk& stream = Required(SourceDiskOf(disk), DaError::kDiskUnchangeable);
    Require(disks::ReadSignature(stream), DaError::kDiskUnchangeable);
    return stream.GetNtSignature();
  }
  const std::optional<uint32_t> signature = disks::EnsureUniqueSignature(disk);
  // The test is for presence and not for a nonzero number, so a signature of 0 would still be
  // returned.
  Require(signature.has_value(), DaError::kDiskUnchangeable);
  return *signature;
}

// Null has two causes here: the disk does not belong to an archive, or it does and holds no
// whole-disk volume. Callers use the pointer both as a yes or no and to get at the size.
const archive_partition_holder* ArchivedWholeDiskVolume(const stddisk& disk) {
  const archive_disk* archived = AsArchive(&disk);
  return archived ? archived->WholeDiskVolume() : nullptr;
}

// A disk without a root table has nothing that could be locked and reads kNone.
DaValue StructureLock(Disk disk) {
  const holder* root = disk.GetRootTableHolder();
  return root ? root->LockState() : disks::LockBits::kNone;
}

// Disks of an archive count as checked without a look at their holders. For the others one holder
// that needs a check is enough for false, and a disk without holders reads true.
DaValue IsChecked(Disk disk) {
  return AsArchive(&disk) ||
         std::ranges::none_of(disk.Holders(), [](const holder* item) { return NeedsCheck(*item); });
}

using disks::BiosNumbering;
using disks::DiskInterface;
using disks::DiskMarks;

// The rows share the Disk signature, so a reader may be a template instance, a named function or a
// lambda without captures. disk_lock is true only when the count of unlocked holders is 0, and
// disk_archive_pit reads 0 for a disk outside an archive. disk_object is cast to the base class
// first, because the value keeps the static type of the pointer that it is given.
constexpr Property<Disk> kDiskProperties[] = {
    {DaId::easy_vol_disk, OfDisk<&stddisk::IsEasyVolDisk>},
    {DaId::disk_check, IsChecked},
    {DaId::disk_bios_num, OfGroup<&stddisk::bios, &BiosNumbering::Number>},
    {DaId::disk_has_bios_num, OfGroup<&stddisk::bios, &BiosNumbering::HasNumber>},
    {DaId::disk_bios_num_emu, OfGroup<&stddisk::bios, &BiosNumbering::emulated>},
    {DaId::disk_bios_num_emu_active, OfGroup<&stddisk::bios, &BiosNumbering::emulation_active>},
    {DaId::disk_has_bios_num_emu, OfGroup<&stddisk::bios, &BiosNumbering::has_emulated>},
    {DaId::disk_num, OfDisk<&stddisk::GetDiskNum>},
    {DaId::disk_briskapi_num, OfDisk<&stddisk::GetBriskApiNumber>},
    {DaId::disk_lock_target, OfDisk<&stddisk::GetLockTarget>},
    {DaId::lba_flag, OfDisk<&stddisk::GetLbaFlag>},
    {DaId::strid_disk, [](Disk disk) -> DaValue { return disks::DiskIdString(disk); }},

    {DaId::disk_data, OfGroup<&stddisk::marks, &DiskMarks::data>},
    {DaId::backup_disk, OfGroup<&stddisk::marks, &DiskMarks::backup>},
    {DaId::disk_restored, OfGroup<&stddisk::marks, &DiskMarks::restored>},
    {DaId::disk_flag, OfGroup<&stddisk::marks, &DiskMarks::flag>},
    {DaId::disk_lock, [](Disk disk) -> DaValue { return disks::CountUnlockedHolders(disk) == 0; }},
    {DaId::lock_part_struc, StructureLock},
    {DaId::disk_migrated, OfDisk<&stddisk::IsMigrated>},
    {DaId::disk_archive_pit,
     [](Disk disk) -> DaValue { return AsArchive(&disk) ? AsArchive(&disk)->Point() : 0; }},

    {DaId::disk_bios_edd, BiosRecord<&stddisk::GetDpte>},
    {DaId::disk_bios_ext, BiosRecord<&stddisk::GetExtensionsInfo>},
    {DaId::disk_bios_hdd, BiosRecord<&stddisk::GetFixedDiskTable>},
    {DaId::disk_controller_desc, [](Disk disk) { return UnlessEmpty(disk.texts.controller); }},
    {DaId::disk_hw_serial, [](Disk disk) { return UnlessEmpty(disk.texts.hardware_serial); }},
    {DaId::disk_model, [](Disk disk) -> DaValue { return disk.GetModel(); }},
    {DaId::disk_sysname,
     [](Disk disk) {
       // The name is kept as UTF-8 while callers get UTF-16. The view is copied into a string at
       // once, as the converted text is a temporary.
       return UnlessEmpty(
           std::u16string(Processor::String::FromUtf8(disk.texts.system_name).View()));
     }},
    {DaId::disk_iface_type, OfGroup<&stddisk::GetInterface, &DiskInterface::type>},
    {DaId::disk_iface_host, OfGroup<&stddisk::GetInterface, &DiskInterface::host>},
    {DaId::disk_iface_bus, OfGroup<&stddisk::GetInterface, &DiskInterface::bus>},
    {DaId::disk_iface_target, OfGroup<&stddisk::GetInterface, &DiskInterface::target>},
    {DaId::disk_counter_read, OfDisk<&stddisk::SectorsRead>},
    {DaId::disk_counter_write, OfDisk<&stddisk::SectorsWritten>},

    {DaId::disk_is_bios_ext, OfDisk<&stddisk::IsBiosExt>},
    {DaId::disk_is_copied,
     [](Disk disk) -> DaValue { return disk.IsCopied() || ArchivedWholeDiskVolume(disk); }},
    {DaId::disk_is_mbr_ext, OfDisk<&stddisk::IsMbrExt>},
    {DaId::disk_is_present, OfDisk<&stddisk::IsPresent>},
    {DaId::disk_is_read_write, OfDisk<&stddisk::IsReadWrite>},
    {DaId::disk_unsup, [](Disk disk) -> DaValue { return UnsupportedPartitioning(disk); }},
    {DaId::disk_whole_volume,
     [](Disk disk) -> DaValue {
       // Two sources can say so: the type that the source disk reports, or an archived disk that
       // holds such a volume itself.
       return UnsupportedPartitioning(disk) == disks::partition_type::kWholeDiskVolume ||
              ArchivedWholeDiskVolume(disk);
     }},
    {DaId::disk_nt_serial, Signature},
    {DaId::disk_nt_signature, Signature},
    {DaId::disk_object,
     [](Disk disk) -> DaValue { return static_cast<Fdisk::SimpleDisk*>(&disk); }},
    {DaId::disk_speed, [](Disk disk) -> DaValue { return DiskSpeed(disk); }},

    {DaId::disk_size1,
     [](Disk disk) -> DaValue {
       const archive_partition_holder* volume = ArchivedWholeDiskVolume(disk);
       // The value is the size less one, which is the number of the last sector: an archived
       // volume of 1000 sectors gives 999. The size is widened to 64 bits before the subtraction.
       return volume ? uint64_t{volume->Size()} - 1 : disk.last_sector();
     }},
    {DaId::disk_msdos_size1, OfDisk<&stddisk::GetMsdosLimit>},
    {DaId::disk_nt_size1, [](Disk disk) -> DaValue { return disks::NtSize(disk); }},
    {DaId::max_cyl, OfGroup<&stddisk::geometry, &ChsAddress::cylinder>},
    {DaId::max_cyl_pts,
     [](Disk disk) -> DaValue { return disks::TableCylinderLimit(disk.geometry()); }},
    {DaId::max_head, OfGroup<&stddisk::geometry, &ChsAddress::head>},
    {DaId::max_sect, OfGroup<&stddisk::geometry, &ChsAddress::sector>},
    {DaId::sector_size, OfDisk<&stddisk::sector_size>},
};

}  // namespace

// The result is 0 in three cases besides a reported 0: the disk is not a copied one, it has no
// source disk, or the source says kUndeterminedPartitioning. Callers can thus take a nonzero
// result as a known type.
uint8_t UnsupportedPartitioning(stddisk& disk) {
  // The question goes to the source disk, not to the disk that was passed in.
  const stddisk* tables = disk.IsCopied() ? SourceDiskOf(disk) : nullptr;
  const uint8_t type = tables ? tables->GetUnsupported() : 0;
  return type == disks::kUndeterminedPartitioning ? 0 : type;
}

// An empty optional means only that the id is in neither table, and ReadProperty then tries the
// disk's. A known id that cannot be answered is an error instead, so a missing archive or point is
// not mistaken for an unknown property.
std::optional<DaValue> ReadComputerProperty(DaId id, const Selection& selection) {
  if (const auto* property = FindProperty(kComputerProperties, id)) {
    return property->read(selection.Computer());
  }
  const auto* property = FindProperty(kPointProperties, id);
  if (!property) return std::nullopt;
  const archive_computer& archive =
      Required(AsArchive(selection.FindComputer()), DaError::kNoComputer);
  // The current point may be read while none is chosen, and then gives kDaNoPoint itself. The
  // other rows describe a point: with point at kDaNoPoint, archive_pit_time fails with
  // kNoComputer.
  Require(id == DaId::archive_pit_cur || selection.point != kDaNoPoint, DaError::kNoComputer);
  return property->read(archive.Reader(), selection.point);
}

// The id is looked up before the selected disk is asked for. ReadProperty passes ids of holders
// through here as well, and those must come back empty without needing a disk.
std::optional<DaValue> ReadDiskProperty(DaId id, const Selection& selection) {
  const auto* property = FindProperty(kDiskProperties, id);
  if (!property) return std::nullopt;
  return property->read(selection.Disk());
}

}  // namespace engine
