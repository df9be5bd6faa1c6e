#include "operations/backup/kept_damage.h"

#include <cctype>
#include <set>
#include <string>

#include "disks/bridge/easy_volumes.h"
#include "disks/bridge/table_faults.h"
#include "disks/holders/lookups.h"
#include "engine/core/da_api.h"
#include "engine/plan/survey.h"
#include "framework/holders/file_holder.h"
#include "framework/holders/file_selection.h"
#include "framework/text/error_format.h"
#include "imaging/volume/errors.h"
#include "operations/backup/backup.h"
#include "operations/model/holder.h"
#include "operations/model/object_texts.h"
#include "texts/launcher.h"

namespace DaProcessor {

using Processor::String;
using resizer::ErrorCode;
using resizer::FsType;

namespace {

// Brief, to stand after a colon.
String Lowered(String text) { return resizer::InSmall(std::move(text)); }

// The damage as the closing lines name it: the error's words without the code after them, as
// every other line of kept damage reads.
String DamageWithoutCode(const String& text, uint32_t code) {
  const std::u16string_view all = text.View();
  const String suffix = Processor::WithErrorCode(String(), code);
  const std::u16string_view tail = suffix.View();
  if (!all.ends_with(tail)) return text;
  return String(all.substr(0, all.size() - tail.size()));
}

// Of the disk `disk`, which one volume fills from its sector 0 without a table: that volume, among
// the easy volumes of its computer. A backup of such a disk keeps its every sector, the volume's
// damage with them.
std::optional<plan::Extent> WholeDiskVolumeOf(uint32_t disk) {
  const plan::KeptSelection kept;
  da_api_set(DaId::cur_disk, disk);
  if (!da_api_get(DaId::disk_whole_volume).As<bool>() || da_api_get(DaId::computer_archive)) {
    return std::nullopt;
  }
  const disks::VolumeGuid wanted =
      disks::ToVolumeGuid(disks::WholeDiskVolumeGuid(static_cast<Fdisk::ObjectId>(disk)));
  for (const uint32_t other : plan::DisksOfSelectedComputer()) {
    da_api_set(DaId::cur_disk, other);
    if (!da_api_get(DaId::easy_vol_disk).As<bool>()) continue;
    for (const plan::Extent& volume : plan::PartitionsOf(other)) {
      da_api_set(DaId::holder, volume.name);
      if (da_api_get(DaId::ldm_vol_guid).Array<disks::VolumeGuid>() == wanted) return volume;
    }
  }
  return std::nullopt;
}

// Whether the reading of a volume stopped on a fault of its own, not on what the volume holds nor
// on a sector that the disk did not give: a broken invariant or an exhausted heap. The volume is
// then saved sector by sector, and the reading was no success.
bool IsReadingFault(uint32_t code) {
  return code == ToNumber(ErrorCode::kInternal) || code == ToNumber(ErrorCode::kNotEnoughMemory);
}

}  // namespace

std::optional<String> KeptDamageOfSelection() {
  const auto fs = da_api_get(DaId::fs).As<FsType>();
  if (fs == FsType::kNone || da_api_get(DaId::fs_error).Number() != 0) return std::nullopt;
  const bool boot_copy = resizer::IsFat(fs) && (da_api_get(DaId::fs_warnings).Number() &
                                                resizer::fs_state::kBootSectorFromCopy) != 0;
  return KeptDamageText(boot_copy, String(da_api_get(DaId::fs_kept_damage).Text()));
}

std::optional<String> KeptDamageText(bool fat_boot_copy, String kept) {
  std::vector<String> damage;
  if (fat_boot_copy) damage.emplace_back(texts::kBootSectorCopyKept);
  if (!kept.isEmpty()) damage.push_back(Lowered(std::move(kept)));
  if (damage.empty()) return std::nullopt;
  String text = damage.front();
  for (size_t index = 1; index < damage.size(); ++index) text.append(u"; ").append(damage[index]);
  return text;
}

std::vector<String> KeptDamageOfSources(Backup& backup, bool& named_in_check,
                                        std::vector<String>* checked,
                                        std::vector<String>* faulted) {
  const plan::KeptSelection kept;
  std::vector<String> lines;
  std::set<std::string> told;
  for (const Processor::AutoRef<Processor::Interface>& source : backup.GetSources()) {
    const auto holder = Processor::Query<Holder>(source.get());
    if (!holder || !holder->Select()) continue;
    const plan::Extent selected = plan::Extent::OfSelection();
    // A disk is its engine's current one once selected.
    const uint32_t disk = da_api_get(DaId::cur_disk).Number();
    std::vector<plan::Extent> partitions =
        selected.IsPartition() ? std::vector{selected} : plan::PartitionsOf(disk);
    const std::optional<plan::Extent> whole_volume =
        selected.IsPartition() ? std::nullopt : WholeDiskVolumeOf(disk);
    if (whole_volume) partitions.push_back(*whole_volume);
    for (const plan::Extent& partition : partitions) {
      da_api_set(DaId::holder, partition.name);
      const auto code = static_cast<uint32_t>(da_api_get(DaId::fs_error).Number());
      if (whole_volume && partition.name == whole_volume->name) {
        if (const std::optional<String> damage = KeptDamageOfSelection()) {
          const String name = ObjectDisplayText();
          if (told.insert(name.ToUtf8()).second) {
            lines.push_back(Processor::format_message(texts::kSectorCopyDamageNote, name, *damage));
          }
        }
        continue;
      }
      // A damaged volume is saved sector by sector, as it was read, with its damage named; so is
      // one whose reading failed, with the failure.
      const bool damaged = resizer::IsVolumeDamage(code);
      if (damaged || IsReadingFault(code)) {
        named_in_check = true;
        std::vector<String>* named = damaged ? checked : faulted;
        const String name = ObjectDisplayText();
        if (named && told.insert(name.ToUtf8()).second) {
          named->push_back(Processor::format_message(
              damaged ? texts::kSectorCopyDamageNote : texts::kSectorCopyAfterFaultNote, name,
              Lowered(DamageWithoutCode(String(da_api_get(DaId::fs_error_text).Text()), code))));
        }
        continue;
      }
      const std::optional<String> damage = KeptDamageOfSelection();
      if (!damage) continue;
      const String name = ObjectDisplayText();
      if (!told.insert(name.ToUtf8()).second) continue;
      lines.push_back(Processor::format_message(texts::kDamageKeptNote, name, *damage));
    }
  }
  return lines;
}

namespace {

// The drive letters of the files that a file backup reads, in capitals.
std::set<char16_t> LettersOfFiles(Backup& backup) {
  std::set<char16_t> letters;
  for (const Processor::AutoRef<Processor::Interface>& source : backup.GetSources()) {
    const auto selection = Processor::Query<Processor::FileSelection>(source.get());
    if (!selection) continue;
    for (const auto entry = selection->CreateIncludedIterator(); entry->IsValid(); entry->Next()) {
      const auto file = Processor::Query<Processor::FileHolder>(entry->Current());
      const String path = file ? file->GetPath() : String();
      if (path.length() > 1 && path.View()[1] == u':') {
        letters.insert(static_cast<char16_t>(std::toupper(path.View()[0])));
      }
    }
  }
  return letters;
}

// The disks that the selected partition of `disk` lies on: a volume of the storage model, as a GPT
// partition, stands on a disk of its own, and its pieces name the disks that hold it.
void AddDisksOfSelection(uint32_t disk, std::set<uint32_t>& disks) {
  const DaLocations pieces = da_api_get(DaId::vol_locations).Locations();
  if (pieces.empty()) disks.insert(disk);
  for (const DaLocation& piece : pieces) disks.insert(piece.disk);
}

// The local disks that hold a partition lettered as one of `letters`.
std::set<uint32_t> DisksWithLetters(const std::set<char16_t>& letters) {
  std::set<uint32_t> disks;
  if (letters.empty()) return disks;
  for (const uint32_t disk : plan::LocalDisks()) {
    for (const plan::Extent& partition : plan::PartitionsOf(disk)) {
      da_api_set(DaId::holder, partition.name);
      const auto letter = static_cast<char16_t>(da_api_get(DaId::letter).As<char>());
      if (letters.contains(letter)) AddDisksOfSelection(disk, disks);
    }
  }
  return disks;
}

// Whether the tables of the disk show a partition from damaged entries, which a backup of any of
// its partitions, or of their files, meets.
bool ShowsDamagedPartitions(uint32_t handle) {
  disks::stddisk* disk = disks::FindDiskByHandle(handle);
  return disk && disks::ShowsDamagedPartitions(*disk);
}

}  // namespace

std::vector<String> TableFaultsOfSources(Backup& backup) {
  const plan::KeptSelection kept;
  std::set<uint32_t> disks;
  for (const Processor::AutoRef<Processor::Interface>& source : backup.GetSources()) {
    const auto holder = Processor::Query<Holder>(source.get());
    if (!holder || !holder->Select()) continue;
    const auto disk = static_cast<uint32_t>(da_api_get(DaId::cur_disk).Number());
    if (!plan::Extent::OfSelection().IsPartition()) {
      disks.insert(disk);
      continue;
    }
    std::set<uint32_t> holding;
    AddDisksOfSelection(disk, holding);
    for (const uint32_t each : holding) {
      if (ShowsDamagedPartitions(each)) disks.insert(each);
    }
  }
  for (const uint32_t disk : DisksWithLetters(LettersOfFiles(backup))) {
    if (ShowsDamagedPartitions(disk)) disks.insert(disk);
  }
  std::vector<String> lines;
  for (const uint32_t disk : disks) {
    for (String& line : plan::LocalTableFaultsOf(disk)) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace DaProcessor
