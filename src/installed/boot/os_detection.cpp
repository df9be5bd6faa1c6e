/*
 * Finds operating systems by following the way they boot. Each partition's boot sector chooses a
 * path in Examine: boot entries that lead on to a system partition, the settings of a Windows 9x,
 * or merely the partition type; the MBR of the first disk comes last. Findings gather in found_,
 * where an entry whose system partition is unknown waits with the type os_none. Only when
 * everything else is in does Proceed try to settle those by elimination, and it drops what stays
 * open. The public functions hold an EngineSelectionScope around the whole run.
 */
#include "installed/boot/os_detection.h"

#include <cinttypes>

#include "disks/holders/stddisk.h"
#include "installed/boot/bcd_store.h"
#include "installed/boot/boot_files.h"
#include "installed/boot/boot_ini.h"
#include "installed/boot/boot_sector.h"
#include "installed/boot/engine_views.h"
#include "installed/boot/ini_text.h"
#include "installed/boot/trace.h"
#include "installed/boot/windows_version.h"
#include "runtime/base/byte_reader.h"

namespace bwl {
namespace {

// Limits the traced copy only; the parser gets the folder and not this text.
constexpr size_t kLongestTracedBootIni = 100'000;
// A smaller io.sys belongs to a plain DOS.
constexpr uint64_t kSmallestWin9xLoader = 100'000;
constexpr size_t kDrivePrefix = 3;  // As in "C:\".

// Consulted only for a boot sector of the class kUnknownElsewhere. The types are all different, so
// a partition matches one row at most.
constexpr std::pair<uint8_t, os_type> kSystemsByPartitionType[] = {
    {0x63, os_scounix}, {0x82, os_solaris}, {0x83, os_linux}, {0xEB, os_beos},  {0xA5, os_bsd},
    {0x4D, os_qnx},     {0x4E, os_qnx},     {0x4F, os_qnx},   {0xAB, os_macos},
};

uint32_t IdOf(const partition_info& partition) { return ToNumber(partition.identifier()); }

// The version comes from the kernel found under the folder, not from the boot entry's description.
// Without a folder name or a readable version there is no system.
os_type NtSystemIn(const partition_info& partition, std::u16string_view system_root) {
  if (system_root.empty()) return os_none;
  const auto version = NtKernelVersion(partition.windows_root_dir().get(), system_root);
  return version ? NtOsOfVersion(version->major, version->minor) : os_none;
}

// The order of the names is their priority; an empty file counts as absent.
std::optional<std::u16string_view> FirstNonEmptyFile(
    i_dir* root, std::initializer_list<std::u16string_view> names) {
  const auto found =
      std::ranges::find_if(names, [&](auto name) { return HasNonEmptyFile(root, name); });
  return found == names.end() ? std::nullopt : std::optional(*found);
}

// The order decides when a loader contains several of the texts: one with both "Windows 98" and
// "FAT32" is a Windows 98. A loader with none of them counts as the first Windows 95.
os_type Win9xOfLoader(std::string_view loader) {
  if (ContainsText(loader, "MSCM")) return os_winme;
  if (ContainsText(loader, "Windows 98")) return os_win98;
  return ContainsText(loader, "FAT32") ? os_win95osr2 : os_win95;
}

// Good for a single run, since found_ is never cleared.
class Detection {
 public:
  explicit Detection(ComputerView computer) : computer_(std::move(computer)) {}

  std::vector<os_location> Proceed() {
    const TraceScope scope("extern_class::Proceed");
    for (const DiskView& disk : computer_->disks()) {
      const TraceScope disk_scope(DescribeEngineDisk(*disk) + " processing");
      for (const PartitionView& partition : disk->partitions()) Examine(*partition);
    }
    DetectFromMbr();

    std::vector<os_location> systems;
    for (detected_os& found : found_) {
      // An entry settled here claims its partition at once, which can leave a single candidate for
      // a later one.
      if (found.location.type == os_none) ResolveSystemPartition(found);
      if (found.location.type != os_none) systems.push_back(found.location);
    }
    TraceResult(systems);
    return systems;
  }

 private:
  // The type is os_none while an entry's system partition is unknown.
  struct detected_os {
    os_location location;
    DiskView named_disk = {};  // Of such an entry.
  };

  void Examine(const partition_info& partition) {
    const TraceScope scope(DescribeEnginePartition(IdOf(partition)) + " processing");
    switch (ClassifyPartitionBootSector(partition)) {
      case LoaderKind::kNtLoader:
        Trace("Nt loader bootsector detected");
        return DetectNtLoader(partition);
      case LoaderKind::kMsDos:
        return DetectWin9x(partition);
      case LoaderKind::kBootManager:
        Trace("Vista bootmanager bootsector detected");
        return ProcessBootConfiguration(partition,
                                        OpenBcdStore(partition.windows_root_dir().get(), true));
      case LoaderKind::kUnknownElsewhere:
        return DetectByPartitionType(partition);
      default:
        Trace("Left bootsector detected");
    }
  }

  // The name is not compared. Two boot entries for the same folder that differ only in their
  // description therefore count once, under the name met first.
  void AddIfNew(const os_location& system) {
    const bool known = std::ranges::any_of(found_, [&](const detected_os& found) {
      const os_location& other = found.location;
      return other.boot_partition == system.boot_partition &&
             other.system_partition == system.system_partition && other.type == system.type &&
             EqualNoCaseW(other.system_root, system.system_root);
    });
    if (known) return;
    found_.push_back({system});
    Trace("New os detected");
    Trace("Name - %s", ToNarrow(system.name).c_str());
    // Zero means that no system partition is known, as for systems found by partition type or in
    // the MBR.
    if (system.system_partition != 0) {
      Trace("System partition - %s", ShortPartitionId(system.system_partition).c_str());
    }
  }

  void DetectNtLoader(const partition_info& partition) {
    const std::unique_ptr<rio_dir> root = partition.windows_root_dir();
    if (!HasNonEmptyFile(root.get(), kNtLoader)) return;
    {
      const TraceScope scope("boot.ini file content");
      for (const IniLine& line :
           ReadLines(ReadFileToString(root.get(), kBootIni, kLongestTracedBootIni))) {
        Trace("%s", line.text.c_str());
      }
    }
    ProcessBootConfiguration(partition, OpenBootIni(root.get()));
  }

  void ProcessBootConfiguration(const partition_info& partition,
                                std::unique_ptr<nt_boot_parser> parser) {
    if (!parser) return;
    const uint32_t generation = parser->LoaderGeneration();
    for (const auto& entry : parser->Entries()) {
      if (entry->IsLegacyLoaderEntry()) {
        // An entry for the older loader leads to the boot.ini on the same partition, whose entries
        // then pass through this function with a parser of their own.
        DetectNtLoader(partition);
      } else if (entry->IsNtSystemEntry()) {
        FollowNtEntry(partition, *entry, generation);
      } else if (entry->IsDosEntry() && generation != kUnknownLoader) {
        FollowDosEntry(partition, *entry, generation == kNt3Loader ? os_nt3 : os_nt4);
      }
    }
  }

  void FollowNtEntry(const partition_info& boot, const nt_boot_entry& entry, uint32_t scheme) {
    os_location system{.name = entry.GetDescription(),
                       .boot_partition = IdOf(boot),
                       .system_root = entry.GetSystemRoot()};
    const PartitionView home = FindEntryPartition(entry, BootRole::kSystem, boot.disk(), scheme);
    if (!home) {
      Trace("Sys partition not defined yet");
      // Kept without AddIfNew and still without a type. The disk, if the entry tells at least that
      // much, later narrows the search.
      found_.push_back({system, FindEntryDisk(entry, BootRole::kSystem, boot.disk())});
      return;
    }
    system.system_partition = IdOf(*home);
    Trace("Sys partition is %s", ShortPartitionId(system.system_partition).c_str());
    system.type = NtSystemIn(*home, system.system_root);
    // A known partition without a kernel in that folder is a dead entry; it is dropped and not put
    // off.
    if (system.type != os_none) AddIfNew(system);
  }

  // The entry names a file that holds a saved boot sector. Its letter is read as the given loader
  // would assign it.
  void FollowDosEntry(const partition_info& boot, const nt_boot_entry& entry, os_type loader) {
    const std::u16string path = entry.GetBootSectorFile();
    const PartitionView holder = FindPartitionByLetter(path[0], LetterSchemeOfOs(loader));
    if (!holder) return;
    const std::string sector = ReadFileToString(holder->windows_root_dir().get(),
                                                path.substr(kDrivePrefix), sizeof(Sector));
    // Only a complete sector is classified, and by the file system of the boot partition, since
    // that is where the saved sector would start its system.
    if (sector.size() == sizeof(Sector) &&
        ClassifyBootSectorByFs(boot.fs(), LoadRecord<Sector>(TextBytes(sector))) ==
            LoaderKind::kMsDos) {
      DetectWin9x(boot);
    }
  }

  // Goes from the loader to the settings file, from there to the Windows folder, and by its drive
  // letter to the system partition. A missing link ends the search.
  void DetectWin9x(const partition_info& boot) {
    Trace("Win9x bootsector detected");
    const TraceScope scope;
    const std::unique_ptr<rio_dir> root = boot.windows_root_dir();
    const auto loader = FirstNonEmptyFile(root.get(), {u"winboot.sys", u"io.sys"});
    if (!loader) return Trace("io.sys is absent");
    const uint64_t size = FileSize(root.get(), *loader);
    Trace("io.sys size is %" PRIu64, size);
    if (size < kSmallestWin9xLoader) return;

    const auto settings =
        FirstNonEmptyFile(root.get(), {u"winboot.ini", u"msdos.w40", u"msdos.sys"});
    if (!settings) return Trace("msdos.sys is absent");
    Trace("msdos.sys is present");
    const std::string folder =
        GetIniValue(ReadFileToString(root.get(), *settings), "Paths", "WinDir");
    if (folder.empty()) return Trace("windir is absent");
    Trace("windir is %s", folder.c_str());

    // The type has to be known before the partition is searched, because it decides which scheme
    // of letters applies.
    const os_type type = Win9xOfLoader(ReadFileToString(root.get(), *loader));
    if (const auto home =
            FindPartitionByLetter(folder[0], LetterSchemeOfOs(DosBaseOfWin9x(type)))) {
      // "C:\Windows" gives the letter C and the root "WINDOWS". The minimum makes a folder shorter
      // than the prefix, such as "C:", an empty root instead of an exception.
      AddIfNew({GetOsDisplayName(type), IdOf(boot), IdOf(*home),
                ToWide(UpperCase(folder.substr(std::min(kDrivePrefix, folder.size())))), type});
    }
  }

  // One partition can have different letters under different schemes, so a letter means nothing
  // without its scheme. Case is ignored, and null means that no partition has the letter.
  PartitionView FindPartitionByLetter(char letter, uint32_t scheme) const {
    for (const PartitionView& partition : computer_->partitions()) {
      const char own = partition->letter(scheme);
      if (EqualNoCase({&own, 1}, {&letter, 1})) return partition;
    }
    return nullptr;
  }

  void DetectByPartitionType(const partition_info& partition) {
    for (const auto& [partition_type, type] : kSystemsByPartitionType) {
      if (partition_type != partition.type()) continue;
      AddIfNew({.name = GetOsDisplayName(type), .boot_partition = IdOf(partition), .type = type});
    }
  }

  // Adds a system without any partition, as the MBR alone does not tell where it lives. A missing
  // disk or a failed read adds nothing.
  void DetectFromMbr() {
    if (!computer_->is_local()) return;
    const DiskView disk = computer_->find_disk_by_bios_number(disks::kFirstBiosDisk);
    Sector sector;
    if (!disk || disk->io(Fdisk::IoCode::kRead, 0, sector)) return;
    if (const os_type type = ClassifyMbr(*disk, sector); type != os_none) {
      AddIfNew({.name = GetOsDisplayName(type), .type = type});
    }
  }

  // Takes the one partition with such a Windows folder that no other system claims; never guesses.
  void ResolveSystemPartition(detected_os& unresolved) const {
    os_location& system = unresolved.location;
    std::vector<std::pair<uint32_t, os_type>> candidates;
    // Without a named disk, the partitions of the whole computer are candidates.
    for (const PartitionView& partition :
         unresolved.named_disk ? unresolved.named_disk->partitions() : computer_->partitions()) {
      // The open entry is in found_ as well, but having no partition yet it claims none.
      const bool claimed = std::ranges::any_of(found_, [&](const detected_os& other) {
        return other.location.system_partition == IdOf(*partition) &&
               EqualNoCaseW(other.location.system_root, system.system_root);
      });
      const os_type type = claimed ? os_none : NtSystemIn(*partition, system.system_root);
      if (type != os_none) candidates.emplace_back(IdOf(*partition), type);
    }
    // If two unclaimed partitions both have a kernel in "WINDOWS", the type stays os_none and
    // Proceed leaves the entry out.
    if (candidates.size() == 1) std::tie(system.system_partition, system.type) = candidates[0];
  }

  static void TraceResult(const std::vector<os_location>& systems) {
    if (systems.empty()) return Trace("No operating systems detected");
    const TraceScope scope;
    Trace("Detected operating systems:");
    for (int number = 1; const os_location& system : systems) {
      Trace("%d", number++);
      const TraceScope details;
      Trace("Name - %s", ToNarrow(system.name).c_str());
      Trace("Boot partition - %s", DescribeEnginePartition(system.boot_partition).c_str());
      Trace("System partition - %s", DescribeEnginePartition(system.system_partition).c_str());
      Trace("System root - %s", ToNarrow(system.system_root).c_str());
    }
  }

  ComputerView computer_;
  std::vector<detected_os> found_;
};

}  // namespace

std::vector<os_location> DetectOperatingSystems(uint32_t computer_handle) {
  // Declared first, so that the selection is put back only after the detection and its views are
  // gone.
  const EngineSelectionScope scope;
  return Detection(ViewOfComputer(computer_handle)).Proceed();
}

std::vector<os_location> DetectOsOnPartition(uint32_t partition_id) {
  // The partition serves to find its computer, and that computer is examined as a whole, because a
  // system may boot from a partition other than its own.
  const EngineSelectionScope scope;
  if (partition_id == 0) return {};
  return Detection(ViewOfPartition(partition_id)->disk()->computer()).Proceed();
}

}  // namespace bwl
