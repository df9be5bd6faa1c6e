// list: the disks of the machine or the points of an archive, numbered as plan-restore takes them.
//
// A GPT partition or a volume of dynamic disks has no entry of its own in an MBR: the engine keeps
// all of them on one stand-in disk. On the machine each is listed under the disk or disks that it
// lies on, where it lies, with what its scheme calls it; in an archive, which keeps no place for
// it, under its stand-in disk, by the number that plan-restore takes. Beside them on the machine
// stands every stretch of free room: the engine's outside the tables that it shows as one block,
// the storage model's inside them.
//
// Beneath each volume of the machine stands each lost record that a backup of its files would read
// the volume through the copy of, and each file that it would keep as read, with the damage that
// makes its bytes doubtful: the listing then fails. Beneath each volume
// of an image stands each file that a restore of files out of it would so keep, named by the letter
// that the restore gives the volume; found by the same walk, and the listing fails alike.
//
// Each point of an archive names the volume files that hold it, with their sizes.
//
// A point of an archive of files lists its files and folders by their paths: a full point all of
// them, any other what changed since the point that it is based on, each marked new, changed or
// deleted. A point whose entries cannot be read says why on its own line, and the others are
// listed all the same; the listing then fails.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

#include "commands.h"
#include "console.h"
#include "disks/bridge/easy_volumes.h"
#include "disks/bridge/table_faults.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/whole_disk_volume.h"
#include "disks/model/scheme_constants.h"
#include "engine/plan/survey.h"
#include "framework/text/error_format.h"
#include "framework/text/size_format.h"
#include "free_room.h"
#include "imaging/archive/errors.h"
#include "imaging/volume/errors.h"
#include "inputs.h"
#include "kept_entries.h"
#include "operations/backup/file_imager.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/kept_damage.h"
#include "operations/backup/partition_mounter.h"
#include "operations/backup/sector_owners.h"
#include "operations/model/factories.h"
#include "operations/model/object_texts.h"
#include "point_files.h"
#include "sector_copy.h"
#include "texts/backup.h"
#include "texts/launcher.h"

namespace launcher {
namespace {

using DaProcessor::WithNote;
using Processor::format_message;

String SizeText(uint64_t sectors) {
  return DaProcessor::FormatSize(static_cast<double>(sectors) * platform::kDiskSectorSize);
}

// Of the selected holder: its file system, with the partition type where the two disagree, and the
// label in brackets, and what an md member is. An easy volume has no type byte.
String FileSystemOfSelection(std::optional<uint8_t> type) {
  const auto fs = da_api_get(DaId::fs).As<resizer::FsType>();
  const uint32_t fat_bits = da_api_get(DaId::fat_type);
  String name = type ? DaProcessor::FileSystemText(*type, fs, fat_bits)
                     : DaProcessor::FileSystemTypeName(fs, fat_bits);
  const uint64_t warnings = da_api_get(DaId::fs_warnings).Number();
  // Its superblock is one of ext2 and ext3, but it is neither.
  if (resizer::IsExt(fs) && (warnings & resizer::fs_state::kExt4) != 0) {
    name = String(texts::kFsExt4);
  }
  if ((warnings & resizer::fs_state::kArrayMember) != 0) {
    name = WithNote(name, String(texts::kArrayMemberNote));
  }
  // An NTFS volume read so names the lost record and its copy below.
  if ((warnings & resizer::fs_state::kBootSectorFromCopy) != 0 && fs != resizer::FsType::kNtfs) {
    name = WithNote(name, String(texts::kBootSectorFromCopyNote));
  }
  // An ext2 superblock or descriptors, an NTFS boot sector or MFT record 0 read through a copy:
  // which, and the copy.
  if (resizer::IsExt(fs) || fs == resizer::FsType::kNtfs) {
    if (const std::optional<String> kept = DaProcessor::KeptDamageOfSelection())
      name = WithNote(name, *kept);
  }
  return WithNote(name, DaProcessor::GetVolumeLabel());
}

String LetterOfSelection() {
  const char letter = DaProcessor::GetDriveLetter();
  return String(letter ? std::string{letter, ':'} : "--");
}

String PartitionLine(uint32_t disk_number, uint32_t number, const plan::Extent& partition) {
  da_api_set(DaId::holder, partition.name);
  return format_message(texts::kPartitionLine,
                        String(std::to_string(disk_number) + ':' + std::to_string(number)),
                        LetterOfSelection(), FileSystemOfSelection(partition.type),
                        SizeText(partition.size), partition.begin, partition.size);
}

// Why the selected entry of an MBR that the engine reads, whose file system the program does not
// know, is saved sector by sector: where the sectors that would tell the file system could not be
// read, that is the reason.
SectorCopyReason ReasonOfTableEntry() {
  const bool unread = da_api_get(DaId::fs_error).Number() == ToNumber(resizer::ErrorCode::kRead);
  return SectorCopyReason{String(unread ? texts::kReasonUnread : texts::kReasonFsUnknown)};
}

// Why the selected easy volume, where it fills the disk `disk` without a table, is saved sector by
// sector: a file system that no driver here reads is sound, as in a partition; a FAT12 or FAT16
// whose boot sector was lost is damage. Nothing for a volume of another scheme, which goes with
// its whole disk.
std::optional<SectorCopyReason> ReasonOfWholeDiskVolume(uint32_t disk) {
  const auto guid = da_api_get(DaId::ldm_vol_guid).Array<disks::VolumeGuid>();
  disks::stddisk* found = disks::FindDiskByHandle(disk);
  if (!disks::IsWholeDiskVolumeGuid(guid) || found == nullptr) return std::nullopt;
  switch (disks::KindOfWholeDiskVolume(*found)) {
    case disks::WholeDiskVolumeKind::kForeign:
      return SectorCopyReason{String(texts::kReasonFsUnknown)};
    case disks::WholeDiskVolumeKind::kBootSectorLost:
      return SectorCopyReason{String(texts::kReasonBootSectorLost), false};
    case disks::WholeDiskVolumeKind::kNone:
    case disks::WholeDiskVolumeKind::kReadable:
      break;
  }
  return std::nullopt;
}

// A line of the selected partition of the machine says whether a backup would save it sector by
// sector, which leaves its size fixed for a restore, and why; `without_fs` is the reason of one
// whose file system the program does not know. `damaged` tells whether the reason is damage,
// which fails the listing.
String WithSectorCopyMark(const String& line,
                          const std::function<std::optional<SectorCopyReason>()>& without_fs,
                          bool& damaged) {
  std::optional<SectorCopyReason> reason = SectorCopyReasonOfSelection();
  if (!reason && da_api_get(DaId::fs).As<resizer::FsType>() == resizer::FsType::kNone) {
    reason = without_fs();
  }
  damaged = reason && !reason->sound;
  return reason ? format_message(texts::kSectorCopyMark, line, reason->text) : line;
}

// What the volumes' lines named beneath them, of each way.
struct KeptTally {
  uint64_t as_read = 0;
  uint64_t whole = 0;
  uint64_t cut = 0;
  uint64_t zeros = 0;
  uint64_t left_out = 0;
  uint64_t through_copy = 0;
  uint64_t without = 0;
  uint64_t mended = 0;
  uint64_t found = 0;
  // Volumes that a backup saves sector by sector as they are damaged.
  uint64_t by_sectors = 0;

  uint64_t& Of(std::optional<Kept> way) {
    if (!way) return left_out;
    switch (*way) {
      case Kept::kThroughCopy:
        return through_copy;
      case Kept::kWithout:
        return without;
      case Kept::kMended:
        return mended;
      case Kept::kFound:
        return found;
      case Kept::kWhole:
        return whole;
      case Kept::kCut:
        return cut;
      case Kept::kWithZeros:
        return zeros;
      case Kept::kAsRead:
        break;
    }
    return as_read;
  }

  // A text for each way, which takes the count last.
  struct Texts {
    TextId through_copy;
    TextId without;
    TextId mended;
    TextId found;
    TextId whole;
    TextId cut;
    TextId zeros;
    TextId as_read;
    TextId left_out;
  };
  // Each way with its count and text, in the order that they are told: the gravest last.
  std::array<std::pair<uint64_t, TextId>, 9> Told(const Texts& texts) const {
    return {{{mended, texts.mended},
             {through_copy, texts.through_copy},
             {without, texts.without},
             {found, texts.found},
             {whole, texts.whole},
             {cut, texts.cut},
             {zeros, texts.zeros},
             {as_read, texts.as_read},
             {left_out, texts.left_out}}};
  }
};

// The line that names an entry kept, or left out, in that way.
TextId KeptLineOf(const KeptEntry& entry) {
  if (!entry.how) {
    return FolderPartLossOf(entry.error) ? texts::kLeftOutFolderPartLine : texts::kLeftOutEntryLine;
  }
  switch (*entry.how) {
    case Kept::kFound:
      return texts::kFoundEntryLine;
    case Kept::kWhole:
      return texts::kKeptWholeEntryLine;
    case Kept::kCut:
      return texts::kKeptCutEntryLine;
    case Kept::kWithZeros:
      return texts::kKeptZerosEntryLine;
    case Kept::kThroughCopy:
      return texts::kReadThroughCopyEntryLine;
    case Kept::kWithout:
      return texts::kReadWithoutEntryLine;
    case Kept::kMended:
      return texts::kReadMendedEntryLine;
    case Kept::kAsRead:
      break;
  }
  return texts::kKeptEntryLine;
}

// Beneath a line printed, a line for `entry` after `indent`: a file kept as read, a file or folder
// kept whole where what the volume says of it is damaged, one kept up to its damage, a file kept
// with zeros for what its map cannot give, or an entry or a part of a folder left out as it cannot
// be read; `kept` counts it. Each goes out as the walk meets it, so that a volume of many such
// entries is never held whole in memory.
void PrintKeptLine(const KeptEntry& entry, KeptTally& kept, std::u16string_view indent = {}) {
  std::cout << '\n'
            << String(indent)
            << format_message(KeptLineOf(entry), entry.path,
                              Processor::ErrorDisplayText(entry.error));
  ++kept.Of(entry.how);
}

String FreeLine(uint64_t begin, uint64_t size) {
  return format_message(texts::kFreeLine, SizeText(size), begin, size);
}

// A line of a disk's listing, and where on the disk what it names begins.
struct PlacedLine {
  uint64_t begin;
  String text;
  // The letter of the volume of the machine beneath whose line stands each file that a backup of
  // its files would keep as read, or whole where what the volume says of it is damaged; 0 for none.
  char walked = 0;
  // Its volume is marked as saved sector by sector for its damage.
  bool damaged = false;
};

// `line` of the selected volume of the machine, beneath which its kept entries are printed.
PlacedLine WithKeptEntries(uint64_t begin, const String& line, bool damaged) {
  return {begin, line, DaProcessor::GetDriveLetter(), damaged};
}

// `placed` with the lines beneath it; `kept` counts them.
void PrintPlaced(const PlacedLine& placed, KeptTally& kept) {
  std::cout << placed.text;
  if (placed.damaged) ++kept.by_sectors;
  if (placed.walked) {
    ForEachKeptEntry(placed.walked, [&](const KeptEntry& entry) { PrintKeptLine(entry, kept); });
  }
  std::cout << '\n';
}

String GuidText(const Fdisk::Guid& guid) {
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return String(text.data());
}

String GptTypeText(const Fdisk::Guid& type) {
  using Fdisk::GuidFromText;
  static constexpr std::pair<Fdisk::Guid, TextId> kNames[] = {
      {Fdisk::kGptBasicDataGuid, texts::kGptBasicData},
      {Fdisk::kGptEfiSystemGuid, texts::kGptEfiSystem},
      {Fdisk::kGptMbrSchemeGuid, texts::kGptMbrScheme},
      {GuidFromText("0FC63DAF-8483-4772-8E79-3D69D8477DE4"), texts::kGptLinuxData},
      {GuidFromText("0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"), texts::kGptLinuxSwap},
      {GuidFromText("A19D880F-05FC-4D3B-A006-743F0F84911E"), texts::kGptLinuxRaid},
      {GuidFromText("E6D6D379-F507-44C2-A23C-238F2A3DF928"), texts::kGptLinuxLvm},
  };
  for (const auto& [guid, name] : kNames) {
    if (guid == type) return format_message(texts::kGptPartition, name);
  }
  return format_message(texts::kGptPartition, format_message(texts::kGptOtherType, GuidText(type)));
}

TextId LayoutText(Fdisk::LdmVolType layout) {
  using enum Fdisk::LdmVolType;
  switch (layout) {
    case SimpleRestricted:
    case Simple:
      return texts::kLdmSimple;
    case Spanned:
      return texts::kLdmSpanned;
    case Striped:
      return texts::kLdmStriped;
    case Mirrored:
      return texts::kLdmMirrored;
    case Raid5:
    case StripeSetWithParity:
      return texts::kLdmRaid5;
    case Raid01:
      return texts::kLdmRaid01;
    case Unknown:
      break;
  }
  return texts::kLdmUnknownLayout;
}

// What the scheme of the selected easy volume calls it: the GPT type's name, or "dynamic volume"
// with its layout. Other schemes that place volumes this way say what they are here.
String SchemeOfSelection() {
  const auto guid = da_api_get(DaId::ldm_vol_guid).Array<disks::VolumeGuid>();
  const std::optional<disks::EasyVolumeScheme> scheme = disks::FindEasyVolumeScheme(guid);
  if (scheme && scheme->gpt_type) return GptTypeText(*scheme->gpt_type);
  if (scheme && scheme->ldm_layout) {
    return format_message(texts::kDynamicVolume, LayoutText(*scheme->ldm_layout));
  }
  if (scheme && scheme->whole_disk) return texts::kWholeDiskVolume;
  return {};
}

struct EasyVolume {
  plan::Extent holder;
  DaLocations pieces;
};

std::vector<EasyVolume> EasyVolumesOf(uint32_t stand_in) {
  std::vector<EasyVolume> volumes;
  for (const plan::Extent& volume : plan::PartitionsOf(stand_in)) {
    da_api_set(DaId::holder, volume.name);
    volumes.push_back({volume, da_api_get(DaId::vol_locations).Locations()});
  }
  return volumes;
}

// The lines of the easy volumes that have a piece on `disk`, each with where that piece lies. The
// pieces are those of the disks at hand.
void AddEasyVolumesOn(uint32_t disk, const std::vector<EasyVolume>& volumes,
                      std::vector<PlacedLine>& lines) {
  for (const EasyVolume& volume : volumes) {
    const TextId line = volume.pieces.size() == 1 ? texts::kVolumeLine : texts::kVolumePieceLine;
    for (const DaLocation& piece : volume.pieces) {
      if (piece.disk != disk) continue;
      da_api_set(DaId::holder, volume.holder.name);
      bool damaged = false;
      const String text = WithSectorCopyMark(
          format_message(line, LetterOfSelection(), FileSystemOfSelection(std::nullopt),
                         SchemeOfSelection(), SizeText(volume.holder.size), piece.begin,
                         piece.size),
          [disk] { return ReasonOfWholeDiskVolume(disk); }, damaged);
      // A volume of several pieces is walked and counted beneath its first.
      const bool first = &piece == &volume.pieces.front();
      lines.push_back(first ? WithKeptEntries(piece.begin, text, damaged)
                            : PlacedLine{piece.begin, text});
    }
  }
}

bool IsStandIn(uint32_t disk) {
  const plan::KeptSelection kept;
  da_api_set(DaId::cur_disk, disk);
  return da_api_get(DaId::easy_vol_disk).Number() != 0;
}

// Whether the engine reads the disk's partitioning. On a disk of another (GPT, dynamic, an overlay)
// the engine's one block of free space stands for all of it, and is no free room.
bool EngineReadsTables(uint32_t disk) {
  const plan::KeptSelection kept;
  da_api_set(DaId::cur_disk, disk);
  return da_api_get(DaId::disk_unsup).Number() == 0;
}

// Partitions and free room as the engine has them, numbered as plan-restore takes them.
void AddExtentsOf(uint32_t disk, uint32_t disk_number, std::vector<PlacedLine>& lines) {
  // A disk whose table does not read is not known to be empty: its room is not shown as free.
  const disks::stddisk* found = disks::FindDiskByHandle(disk);
  const bool own_tables = EngineReadsTables(disk);
  const bool free_room = own_tables && !(found && disks::UnreadTable(*found));
  for (uint32_t number = 0; const plan::Extent& extent : plan::ExtentsOf(disk)) {
    if (extent.IsPartition()) {
      const String line = PartitionLine(disk_number, ++number, extent);
      bool damaged = false;
      const String marked = WithSectorCopyMark(
          line,
          [own_tables]() -> std::optional<SectorCopyReason> {
            if (!own_tables) return std::nullopt;
            return ReasonOfTableEntry();
          },
          damaged);
      lines.push_back(WithKeptEntries(extent.begin, marked, damaged));
    } else if (extent.IsFree() && free_room) {
      lines.push_back({extent.begin, FreeLine(extent.begin, extent.size)});
    }
  }
}

void PrintLocalDisks() {
  const std::vector<uint32_t> handles = plan::LocalDisks();
  std::vector<EasyVolume> easy_volumes;
  for (const uint32_t disk : handles) {
    if (IsStandIn(disk)) easy_volumes = EasyVolumesOf(disk);
  }
  const std::vector<FreeStretch> inside_tables = FreeRoomInsideTables();
  KeptTally kept;
  uint32_t unread_tables = 0;
  uint32_t damaged_tables = 0;
  for (uint32_t disk_number = 0; const uint32_t disk : handles) {
    ++disk_number;
    if (IsStandIn(disk)) continue;
    const plan::DiskFacts facts = plan::DiskFacts::Of(disk);
    const String line =
        format_message(texts::kDiskLine, disk_number, SizeText(facts.sectors), facts.sectors);
    std::cout << WithNote(line, facts.writable ? String() : String(texts::kReadOnlyNote)) << '\n';
    if (disks::stddisk* found = disks::FindDiskByHandle(disk)) {
      for (const String& fault : disks::TableFaultLines(*found, disk_number)) {
        std::cout << "  " << fault << '\n';
      }
      if (disks::UnreadTable(*found)) ++unread_tables;
      if (disks::ShowsDamagedPartitions(*found)) ++damaged_tables;
    }
    std::vector<PlacedLine> lines;
    AddExtentsOf(disk, disk_number, lines);
    AddEasyVolumesOn(disk, easy_volumes, lines);
    for (const FreeStretch& stretch : inside_tables) {
      if (stretch.disk == disk) {
        lines.push_back({stretch.begin, FreeLine(stretch.begin, stretch.size)});
      }
    }
    // Lines that begin at one sector keep the order above: a partition before what lies in it.
    std::ranges::stable_sort(lines, {}, &PlacedLine::begin);
    for (const PlacedLine& placed : lines) PrintPlaced(placed, kept);
  }
  std::cout.flush();
  // Each way counted on a line of its own; the last, the gravest, ends the run.
  std::vector<String> said;
  // Before them the damaged volumes that a backup saves sector by sector.
  if (kept.by_sectors != 0)
    said.push_back(format_message(texts::kDamagedVolumesBySectors, kept.by_sectors));
  for (const auto& [count, text] : kept.Told({
           .through_copy = texts::kEntriesReadThroughCopy,
           .without = texts::kEntriesReadWithout,
           .mended = texts::kEntriesReadMended,
           .found = texts::kEntriesFound,
           .whole = texts::kEntriesKeptWhole,
           .cut = texts::kEntriesKeptCut,
           .zeros = texts::kEntriesKeptWithZeros,
           .as_read = texts::kEntriesKeptAsRead,
           .left_out = texts::kEntriesLeftOut,
       })) {
    if (count != 0) said.push_back(format_message(text, count));
  }
  if (damaged_tables != 0) {
    said.push_back(format_message(texts::kTablesDamagePartitions, damaged_tables));
  }
  // A disk whose partitions are not shown at all is the gravest: nothing on it is known.
  if (unread_tables != 0) said.push_back(format_message(texts::kTablesUnread, unread_tables));
  if (said.empty()) return;
  for (size_t at = 0; at + 1 < said.size(); ++at) PrintMessage(said[at]);
  throw Failure(said.back());
}

// The volumes of a point as a restore of files out of it reaches them, by the letters that it gives
// them. The archive must stay open while they are there.
class PointDrives {
 public:
  // None: a point that cannot be restored is not walked.
  PointDrives() = default;
  explicit PointDrives(const AutoRef<DaProcessor::Holder>& point)
      : drives_(DaProcessor::CreatePartitionMounter(point)),
        names_(drives_ ? drives_->CreateObject(EntryKind::kNameSpaceRoot) : nullptr) {}

  // Of the partition that the engine knows by `id`; 0 where it is no drive, as swap is not.
  char16_t LetterOf(uint32_t id) const {
    for (char16_t letter = u'A'; drives_ && letter <= u'Z'; ++letter) {
      const auto handler = drives_->GetHandler(letter);
      if (handler && handler->GetHolderKey() == id) return letter;
    }
    return 0;
  }

  // Prints `line` after `indent` with a line beneath it, after `indent` again, for each file of the
  // drive under `letter` that a restore of files would keep as read, or whole; `kept` counts them.
  void PrintWithKeptEntries(const String& line, char16_t letter, KeptTally& kept,
                            std::u16string_view indent) const {
    std::cout << String(indent) << line;
    if (names_ && letter) {
      ForEachKeptEntry(*names_, letter,
                       [&](const KeptEntry& entry) { PrintKeptLine(entry, kept, indent); });
    }
    std::cout << '\n';
  }

 private:
  std::unique_ptr<MountManager> drives_;
  std::unique_ptr<rio_dir> names_;  // Ends before the drives, which wait for its work.
};

// The partitions of the GPT of a disk imaged whole, or the volume that fills a disk without a
// table, which the engine does not show, each with the letter that a restore of files out of the
// point gives it.
void PrintTableDrives(uint32_t disk_number, const std::vector<DaProcessor::TableDrive>& drives,
                      const PointDrives& walked, KeptTally& kept) {
  for (const DaProcessor::TableDrive& drive : drives) {
    if (drive.disk != disk_number) continue;
    const String line = format_message(
        texts::kArchivedTablePartitionLine, String(std::u16string{drive.letter, u':'}),
        drive.whole_disk ? String(texts::kWholeDiskVolume) : GptTypeText(drive.type),
        SizeText(drive.count), drive.first, drive.count);
    walked.PrintWithKeptEntries(line, drive.letter, kept, u"  ");
  }
}

// Of a point's stand-in disk: whether each of its volumes filled a disk without a table.
bool HoldsOnlyWholeDiskVolumes(uint32_t stand_in) {
  const std::vector<plan::Extent> volumes = plan::PartitionsOf(stand_in);
  return !volumes.empty() && std::ranges::all_of(volumes, [](const plan::Extent& volume) {
    da_api_set(DaId::holder, volume.name);
    return disks::IsWholeDiskVolumeGuid(da_api_get(DaId::ldm_vol_guid).Array<disks::VolumeGuid>());
  });
}

// `kept` counts the files beneath the point's volumes that a restore of files would keep as read,
// or whole.
void PrintDisksOfPoint(const std::vector<uint32_t>& handles,
                       const std::vector<DaProcessor::TableDrive>& table_drives,
                       const PointDrives& walked, KeptTally& kept) {
  for (uint32_t disk_number = 0; const uint32_t disk : handles) {
    ++disk_number;
    const bool stand_in = IsStandIn(disk);
    const plan::DiskFacts facts = plan::DiskFacts::Of(disk);
    const TextId stand_in_line =
        HoldsOnlyWholeDiskVolumes(disk) ? texts::kWholeDiskVolumesDisk : texts::kEasyVolumesDisk;
    std::cout << "  "
              << (stand_in ? format_message(stand_in_line, disk_number)
                           : format_message(texts::kDiskLine, disk_number, SizeText(facts.sectors),
                                            facts.sectors))
              << '\n';
    if (!stand_in) PrintTableDrives(disk_number, table_drives, walked, kept);
    for (uint32_t number = 0; const plan::Extent& partition : plan::PartitionsOf(disk)) {
      ++number;
      String line;
      if (!stand_in) {
        line = PartitionLine(disk_number, number, partition);
      } else {
        da_api_set(DaId::holder, partition.name);
        line = format_message(texts::kArchivedVolumeLine,
                              String(std::to_string(disk_number) + ':' + std::to_string(number)),
                              LetterOfSelection(), FileSystemOfSelection(std::nullopt),
                              SizeText(partition.size), partition.size);
      }
      walked.PrintWithKeptEntries(line, walked.LetterOf(partition.name.id), kept, u"  ");
    }
  }
}

TextId EntryMark(const DaProcessor::PitEntry& entry) {
  using enum Archive::ItemState;
  if (entry.state == kDeleted) return entry.is_folder ? texts::kDeletedFolder : texts::kDeletedFile;
  if (entry.state == kChanged) return entry.is_folder ? texts::kChangedFolder : texts::kChangedFile;
  return entry.is_folder ? texts::kNewFolder : texts::kNewFile;
}

String EntryLine(const DaProcessor::PitEntry& entry, bool marked) {
  std::u16string path = entry.path;
  if (entry.is_folder && !path.empty() && path.back() != u'\\' && path.back() != u'/') {
    path += u'\\';
  }
  String line = entry.is_folder || entry.state == Archive::ItemState::kDeleted
                    ? format_message(texts::kArchivedFolderLine, String(path))
                    : format_message(texts::kArchivedFileLine, String(path),
                                     DaProcessor::FormatSize(static_cast<double>(entry.size)));
  return marked ? format_message(texts::kMarkedEntryLine, line, EntryMark(entry)) : line;
}

enum class Listed {
  kWhole,
  kDamaged,     // The point's own list is.
  kUnreadable,  // Something else kept it from being read, such as a volume that is missing.
};

// Of a point that cannot be restored too, as far as its list lies in files that are there. The
// last line says why the list could not be read whole.
// A text of several lines under its point.
void PrintIndented(const String& text) {
  if (text.isEmpty()) return;
  String indented = text;
  indented.findAndReplace(String(u"\n"), String(u"\n  "));
  std::cout << "  " << indented << '\n';
}

Listed PrintFilesOfPoint(DaProcessor::FileBackupReader& reader, DaProcessor::ArchivePit& point) {
  const bool full = point.GetType() == DaProcessor::PitType::kFull;
  bool any = false;
  const ErrorRef error = reader.ListPit(static_cast<uint32_t>(point.GetNumber()),
                                        [&](const DaProcessor::PitEntry& entry) {
                                          any = true;
                                          std::cout << EntryLine(entry, !full) << '\n';
                                        });
  if (error) {
    // Damage is of the point's own list; any other error, such as a volume that cannot be read,
    // says what it is.
    const bool damaged = Archive::HasErrorCode(error, FileError::kDamaged);
    std::cout << (damaged ? format_message(texts::kPointEntriesDamaged, point.GetNumber())
                          : format_message(texts::kPointEntriesUnread, point.GetNumber(),
                                           Processor::ErrorDisplayText(error)))
              << '\n';
    return damaged ? Listed::kDamaged : Listed::kUnreadable;
  }
  if (!any) std::cout << String(full ? texts::kNoEntries : texts::kNoChangedEntries) << '\n';
  return Listed::kWhole;
}

// The line under a point of an archive of files that names a place that its backup kept in the
// way of a damaged volume, as the line under a volume of an image names it.
String KeptPlaceLine(const Archive::KeptRecord::Place& place) {
  const KeptEntry entry{.how = place.way};
  return format_message(KeptLineOf(entry), String(place.place), String(place.reason));
}

// What the point's backup kept with zeros, under the point as an image's are, the places that it
// kept in the ways of damaged volumes, the parts of folders that it could not read and the files
// and folders that it left out, which `tally` counts, and how many more it counts without their
// names; false where its record is damaged.
bool PrintKeptOfPoint(DaProcessor::FileBackupReader& reader, uint32_t number, uint32_t shown,
                      KeptTally& tally) {
  Archive::KeptRecord kept;
  if (const ErrorRef error = reader.KeptOfPit(number, kept)) {
    if (!DaProcessor::IsDamage(error)) return true;
    std::cout << "  " << format_message(texts::kKeptRecordDamaged, shown) << '\n';
    return false;
  }
  DaProcessor::LeftOut found;
  DaProcessor::NameKeptZeros(kept, found);
  PrintIndented(DaProcessor::StoredZerosText(found, shown));
  for (const Archive::KeptRecord::Place& place : kept.places) {
    std::cout << KeptPlaceLine(place) << '\n';
    ++tally.Of(place.way);
  }
  for (const Archive::KeptRecord::LostPart& part : kept.lost_parts) {
    std::cout << format_message(texts::kLeftOutFolderPartLine, String(part.place),
                                String(part.reason))
              << '\n';
    ++tally.left_out;
  }
  for (const Archive::KeptRecord::LeftOut& left : kept.left_out) {
    std::cout << format_message(texts::kLeftOutEntryLine, String(left.path), String(left.reason))
              << '\n';
    ++tally.left_out;
  }
  if (const uint64_t unnamed = kept.Unnamed(); unnamed != 0) {
    std::cout << "    "
              << format_message(texts::kUnnamedKeptFiles, static_cast<int64_t>(unnamed), shown)
              << '\n';
  }
  return true;
}

void PrintPoints(const ArchiveArgument& argument) {
  const auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
  OpenArchive(*archive, argument);
  const auto points = PointsOf(*archive);
  const std::optional<ArchiveFiles> files_of_points =
      FilesOfPoints(*archive->GetStream(), points.size());
  if (files_of_points && files_of_points->by_point.empty()) {
    std::cout << files_of_points->whole << '\n';
  }
  // Those that a missing or damaged volume keeps from being restored, and the first reason.
  String unreadable;
  uint32_t unreadable_count = 0;
  ErrorRef first_problem;
  uint32_t unlisted = 0;
  uint32_t records_lost = 0;
  KeptTally kept;
  for (uint32_t number = 0; const auto& point : points) {
    const String line =
        format_message(texts::kPointLine, ++number, String(uuid_text(point->GetId())),
                       PointKindText(point->GetType()), DaProcessor::PitTimeText(point->GetTime()));
    std::cout << WithNote(line, point->GetDescription()) << '\n';
    if (files_of_points && number <= files_of_points->by_point.size()) {
      std::cout << files_of_points->by_point[number - 1] << '\n';
    }
    const ErrorRef problem =
        DaProcessor::PointVolumeProblem(*archive->GetStream(), point->GetNumber());
    if (problem) {
      std::cout << "  "
                << format_message(texts::kPointCannotBeRestored,
                                  Processor::ErrorDisplayText(problem))
                << '\n';
      if (!unreadable.isEmpty()) unreadable.append(u", ");
      unreadable.append(format_message("{0,number,simple}", number));
      ++unreadable_count;
      if (!first_problem) first_problem = problem;
    }
    if (DaProcessor::FileBackupReader* files = archive->GetFileReader()) {
      // A point that needs a missing volume has been named with it; its list may lie in another.
      const Listed listed = PrintFilesOfPoint(*files, *point);
      if (listed == Listed::kDamaged || (listed == Listed::kUnreadable && !problem)) ++unlisted;
      if (listed == Listed::kWhole && !PrintKeptOfPoint(*files, point->GetNumber(), number, kept)) {
        ++records_lost;
      }
      continue;
    }
    const std::vector<uint32_t> disks = DisksOfPoint(*archive, *point);
    const AutoRef<DaProcessor::Holder> point_object =
        DaProcessor::CreateArchiveObject(archive->GetComputer(), point->GetNumber());
    // A point that needs a missing volume has been named with it, and its files are not read.
    const PointDrives walked = problem ? PointDrives() : PointDrives(point_object);
    PrintDisksOfPoint(disks, DaProcessor::TableDrivesOf(point_object), walked, kept);
    if (BackupImageReader* image = archive->GetStream()->GetImageReader()) {
      // As the check names them.
      PrintIndented(DaProcessor::KeptDamageText(*image, point->GetNumber(), number));
      PrintIndented(DaProcessor::KeptByBlocksText(*image, point->GetNumber(), number));
      PrintIndented(DaProcessor::StoredZerosText(*image, point->GetNumber(), number));
    }
  }
  std::cout.flush();
  String failure;
  if (first_problem) {
    failure =
        format_message(texts::kPointsCannotBeRestored, archive->GetLocationText(), unreadable_count,
                       unreadable, Processor::ErrorDisplayText(first_problem));
  }
  if (unlisted != 0) {
    if (!failure.isEmpty()) failure.append(u"\n");
    failure.append(format_message(texts::kPointsUnlisted, archive->GetLocationText(), unlisted));
  }
  if (records_lost != 0) {
    if (!failure.isEmpty()) failure.append(u"\n");
    failure.append(format_message(texts::kKeptRecordsDamagedInArchive, archive->GetLocationText(),
                                  records_lost));
  }
  for (const auto& [count, text] : kept.Told({
           .through_copy = texts::kArchivedEntriesReadThroughCopy,
           .without = texts::kArchivedEntriesReadWithout,
           .mended = texts::kArchivedEntriesReadMended,
           .found = texts::kArchivedEntriesFound,
           .whole = texts::kArchivedEntriesKeptWhole,
           .cut = texts::kArchivedEntriesKeptCut,
           .zeros = texts::kArchivedEntriesKeptWithZeros,
           .as_read = texts::kArchivedEntriesKeptAsRead,
           .left_out = texts::kArchivedEntriesLeftOut,
       })) {
    if (count == 0) continue;
    if (!failure.isEmpty()) failure.append(u"\n");
    failure.append(format_message(text, archive->GetLocationText(), count));
  }
  if (!failure.isEmpty()) throw Failure(failure);
  RequireEveryVolume(*archive);
  // A volume missing below later points leaves the archive as it was before them: what is shown
  // is then not its whole history.
  if (const ErrorRef lost = DaProcessor::LostLaterPoints(*archive->GetStream())) {
    throw Failure(texts::kLaterPointsUnread, archive->GetLocationText(),
                  static_cast<uint32_t>(points.size() + 1), Processor::ErrorDisplayText(lost));
  }
}

}  // namespace

void Perform(const ListRequest& request) {
  if (request.archive) return PrintPoints(*request.archive);
  PrintLocalDisks();
}

}  // namespace launcher
