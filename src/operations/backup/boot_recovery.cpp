#include "operations/backup/boot_recovery.h"

#include <algorithm>
#include <optional>

#include "disks/holders/boot_record.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/table_io.h"
#include "disks/mount/volume_mount_manager.h"
#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "framework/holders/file_copy.h"
#include "framework/text/trace.h"
#include "imaging/fat/boot_code.h"
#include "imaging/fat/boot_sector.h"
#include "imaging/volume/fs_type.h"
#include "operations/backup/backup_place.h"
#include "operations/model/keepvault_label.h"
#include "operations/model/selection.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_request.h"
#include "runtime/base/scope_exit.h"
#include "texts/boot_recovery.h"
#include "texts/product.h"

namespace Stelvarin {
namespace {

using DaProcessor::BackupPlace;
using Processor::AutoRef;
using Processor::MessageFlags;
using resizer::kBootSectorSize;
namespace fat = resizer::fat;

constexpr int kTraceCategory = 100;

// The trace codes of the failures, which also name their messages.
enum class Failure : uint32_t {
  kNoKeepvault = 127,
  kBootSector = 128,
  kBootSectorUnreadable = 129,
  kNoBootDisk = 130,
  kFilesNotCopied = 131,
  kPasswordNotSaved = 145,
  kPasswordNotChanged = 146,
};

constexpr uint8_t kFirstBiosDisk = 0x80;
constexpr uint32_t kStepPercent = 20;
constexpr uint32_t kDone = 100;
constexpr std::string_view kOemName = "REZERIV0";
constexpr fat::ShortName kLoaderName = {'F', '1', '1', ' ', ' ', ' ', ' ', ' ', 'S', 'Y', 'S'};
// The MBR patches the hidden sectors of the loaded sector and leaves the drive to DL.
constexpr uint8_t kLoaderPatch = 0x41;
constexpr size_t kBackupBootField = 50;  // FAT32: where the copy of the boot sector lies

// The files of a boot manager, in the partition where a disk's MBR starts a loader.
constexpr std::u16string_view kManagerLoader = u"rezeriv.sys";
constexpr std::u16string_view kManagerFolder = u"rezeriv";
constexpr std::u16string_view kManagerSectors[] = {u"bootsect.sys", u"x.bin"};

bool Exists(i_dir& folder, std::u16string_view name) {
  const auto entry = folder.Find(name);
  return entry && entry->ok();
}

// The error that the object holds, or `otherwise` when it holds none.
ErrorRef ErrorOf(file_object& object, FileError otherwise) {
  ErrorRef error = stream_take_error(object);
  return error ? error : make_error(otherwise);
}

bool AllSourcesPresent(i_dir& source) {
  return std::ranges::all_of(kBootFiles,
                             [&](const BootFile& file) { return Exists(source, file.source); });
}

std::unique_ptr<i_dir> OpenSource(const String& path) {
  i_dir* names = disks::mount_manager_root();
  return path.isEmpty() || !names ? nullptr : names->OpenDir(path.View());
}

bool MbrHasNoCode(disks::stddisk& disk) {
  const std::optional<disks::TableSector> sector = disks::ReadTableSector(disk, 0);
  return sector && std::ranges::all_of(sector->boot_code, [](uint8_t byte) { return byte == 0; });
}

// The sector with this system's program, which keeps the old one's parameter block.
Bytes PatchedBootSector(ConstByteSpan old, bool is_fat32) {
  Bytes sector(kBootSectorSize);
  fat::GetBootCodeTemplate(sector, {fat::OsKind::kOwnSecond, kLoaderName}, is_fat32);
  std::ranges::copy(kOemName, RecordAt<resizer::BootParameterBlock>(sector).oem_name);
  const size_t block = offsetof(resizer::BootParameterBlock, bytes_per_sector);
  std::copy(old.begin() + block, old.begin() + fat::BootCodeOffset(is_fat32),
            sector.begin() + block);
  return sector;
}

class Activation {
 public:
  explicit Activation(const KeepvaultActivation& given) : given_(given) {}

  bool Run();

 private:
  struct Target {
    uint32_t id = 0;
    uint32_t begin = 0;
    uint32_t size = 0;
    bool is_fat32 = false;
    bool is_fat = false;
    uint8_t bios_number = 0;  // 0 for none.
    disks::stddisk* disk = nullptr;
  };

  bool Has(uint32_t flag) const { return (given_.flags & flag) != 0; }
  void Progress(std::optional<TextId> text, uint32_t percent);
  void Step(TextId text);
  bool Fail(TextId text, Failure code);

  bool FindTarget();
  void ReadTarget();
  disks::stddisk* FindFirstBiosDisk();
  bool CopyNeeded();
  bool CheckBootSector();
  bool WritePasswordFile();
  bool CopyFiles();
  bool InstallLoader();
  bool WriteSectors(ConstByteSpan sector);

  const KeepvaultActivation& given_;
  uint32_t counter_ = 0;
  AutoRef<BackupPlace> place_;
  Target target_;
  disks::stddisk* first_disk_ = nullptr;
  bool keep_mbr_ = false;
  Bytes old_sector_;
  std::optional<Bytes> old_backup_;  // FAT32's copy, when it matched
};

void Activation::Progress(std::optional<TextId> text, uint32_t percent) {
  if (!given_.parent) return;
  given_.parent->Update(
      {.text = text ? std::optional(String(*text)) : std::nullopt, .percentage = percent});
}

void Activation::Step(TextId text) {
  Progress(text, std::min(counter_, kDone));
  if (given_.parent) counter_ += kStepPercent;
}

bool Activation::Fail(TextId text, Failure code) {
  const String message(text);
  if (given_.messenger) {
    Processor::MessageRequest request;
    request.code = make_error_code(kTraceCategory, ToNumber(code));
    request.message = message;
    request.flags = MessageFlags::kIconError | MessageFlags::kTrace | MessageFlags::kOk;
    given_.messenger->Ask(request);
  } else {
    Processor::trace_format(4, kTraceCategory, ToNumber(code), message);
  }
  return false;
}

bool Activation::FindTarget() {
  da_api_set(DaId::computer_local, 0);
  if (!Has(kOem)) {
    place_ = DaProcessor::FindKeepvaultPlace();
    if (place_) target_.id = place_->GetPartition();
  } else {
    target_.id = DaProcessor::FindServicePartition();
  }
  return target_.id != 0;
}

disks::stddisk* Activation::FindFirstBiosDisk() {
  da_api_set(DaId::cur_disk, 0);
  for (da_api_set(DaId::disk_next); da_api_get(DaId::cur_disk) != 0; da_api_set(DaId::disk_next)) {
    if (da_api_get(DaId::disk_has_bios_num) && da_api_get(DaId::disk_bios_num) == kFirstBiosDisk) {
      return da_api_current_disk();
    }
  }
  return nullptr;
}

void Activation::ReadTarget() {
  da_api_set(DaId::id, target_.id);
  const auto fs = da_api_get(DaId::fs).As<resizer::FsType>();
  target_.begin = da_api_get(DaId::begin);
  target_.size = da_api_get(DaId::size);
  target_.is_fat = resizer::IsFat(fs);
  target_.is_fat32 = fs == resizer::FsType::kFat32;
  target_.bios_number =
      da_api_get(DaId::disk_has_bios_num) ? da_api_get(DaId::disk_bios_num).Number() : 0;
  target_.disk = da_api_current_disk();
}

bool Activation::CopyNeeded() {
  if (Has(kForceCopy)) return true;
  if (Has(kOem) || !Has(kWriteBoot)) return false;
  rio_dir* root = place_ ? place_->GetDir() : nullptr;
  return !root || !BootFilesPresent(*root);
}

// The boot sector as it is, which must belong to the target's FAT file system; for the maker's
// partition also a program that can be put back. And the first disk's MBR must be ours or empty.
bool Activation::CheckBootSector() {
  old_sector_.assign(kBootSectorSize, 0);
  if (!target_.disk ||
      target_.disk->ExactIoOp(Fdisk::IoCode::kRead, target_.begin, old_sector_.data(), 1)) {
    return Fail(texts::kBootSectorNotRead, Failure::kBootSectorUnreadable);
  }
  bool belongs = target_.is_fat && resizer::IsBootSector(old_sector_);
  if (belongs) {
    try {
      fat::ParseBootSector(old_sector_, target_.is_fat32, target_.size);
    } catch (const Common::Error&) {
      belongs = false;
    }
  }
  if (!belongs || (Has(kOem) && !fat::HoldsRebuildableCode(old_sector_, target_.is_fat32))) {
    return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);
  }

  const uint32_t backup =
      target_.is_fat32 ? LoadRecord<le16>(old_sector_, kBackupBootField).value() : 0;
  if (backup != 0 &&
      backup < LoadRecord<resizer::BootParameterBlock>(old_sector_).reserved_sectors) {
    Bytes copy(kBootSectorSize);
    if (!target_.disk->ExactIoOp(Fdisk::IoCode::kRead, target_.begin + backup, copy.data(), 1) &&
        copy == old_sector_) {
      old_backup_ = std::move(copy);
    }
  }

  keep_mbr_ = Has(kKeepMbr) || IsBootManagerPresent();
  if (!keep_mbr_ && !disks::MbrHasTemplateCode(*first_disk_) && !MbrHasNoCode(*first_disk_)) {
    return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);
  }
  return true;
}

bool Activation::WritePasswordFile() {
  const bool change = Has(kChangePassword);
  // A maker's partition has no place and never gets a password file.
  if (!place_ || given_.file_name.isEmpty() || given_.password == given_.file_name) return true;
  // A Keepvault whose root cannot be read keeps its old password: never answer that it changed.
  rio_dir* root = place_->GetDir();
  if (!root) {
    return change ? Fail(texts::kKeepvaultPasswordNotChanged, Failure::kPasswordNotChanged)
                  : Fail(texts::kKeepvaultFilesNotCopied, Failure::kFilesNotCopied);
  }

  const std::u16string_view name = given_.file_name.View();
  const std::unique_ptr<rio_file> file = root->CreateFile(name, false);
  if (!file) {
    return change ? Fail(texts::kKeepvaultPasswordNotChanged, Failure::kPasswordNotChanged)
                  : Fail(texts::kKeepvaultFilesNotCopied, Failure::kFilesNotCopied);
  }
  std::u16string text;
  if (!given_.password.isEmpty()) {
    text.append(given_.password.View()).append(u"\n");
    text.append(given_.question.View()).append(u"\n").append(given_.answer.View());
  }
  std::vector<le16> units(text.begin(), text.end());
  const bool written = stream_write_exact(
      *file, {reinterpret_cast<const uint8_t*>(units.data()), units.size() * sizeof(le16)});
  DismountRequest store;
  root->QueryExtension(store);
  if (!written || stream_take_error(*root)) {
    return Fail(texts::kKeepvaultPasswordNotSaved, Failure::kPasswordNotSaved);
  }
  return true;
}

bool Activation::CopyFiles() {
  Step(texts::kUpdatingKeepvaultFiles);
  const std::unique_ptr<i_dir> source = OpenSource(given_.source);
  rio_dir* root = place_ ? place_->GetDir() : nullptr;
  std::unique_ptr<rio_dir> own_root;
  if (!root) {
    own_root = disks::volume_root_dir(create_fs_driver, target_.id);
    root = own_root.get();
  }
  ErrorRef error =
      source && root ? CopyBootFiles(*source, *root) : make_error(FileError::kNotFound);
  if (!error && root) {
    DismountRequest store;
    root->QueryExtension(store);
    error = stream_take_error(*root);
  }
  return !error || Fail(texts::kKeepvaultFilesNotCopied, Failure::kFilesNotCopied);
}

bool Activation::WriteSectors(ConstByteSpan sector) {
  disks::stddisk& disk = *target_.disk;
  const uint32_t backup = old_backup_ ? LoadRecord<le16>(old_sector_, kBackupBootField).value() : 0;
  Bytes copy(sector.begin(), sector.end());
  return !disk.ExactIoOp(Fdisk::IoCode::kWrite, target_.begin, copy.data(), 1) &&
         (!old_backup_ ||
          !disk.ExactIoOp(Fdisk::IoCode::kWrite, target_.begin + backup, copy.data(), 1));
}

bool Activation::InstallLoader() {
  Step(texts::kActivatingDawnliftAtBoot);
  da_api_set(DaId::id, target_.id);
  if (!da_api_set(DaId::lock, true))
    return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);
  const ScopeExit unlock([&] {
    da_api_set(DaId::id, target_.id);
    da_api_set(DaId::lock, false);
  });

  // The checks were made before the password file was written, without the lock.
  Bytes sector(kBootSectorSize);
  if (target_.disk->ExactIoOp(Fdisk::IoCode::kRead, target_.begin, sector.data(), 1)) {
    return Fail(texts::kBootSectorNotRead, Failure::kBootSectorUnreadable);
  }
  if (sector != old_sector_) return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);

  if (!WriteSectors(PatchedBootSector(old_sector_, target_.is_fat32))) {
    std::ignore = WriteSectors(old_sector_);
    return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);
  }
  if (keep_mbr_) return true;
  const disks::LoaderLocation loader{
      .sector = target_.begin, .drive = target_.bios_number, .flags = kLoaderPatch, .value = 0};
  // Only sector 0 changes: a rewrite of the tables from the model could move their entries.
  if (!disks::WriteLoaderLocation(*first_disk_, loader)) {
    std::ignore = WriteSectors(old_sector_);
    return Fail(texts::kBootSectorNotWritten, Failure::kBootSector);
  }
  return true;
}

bool Activation::Run() {
  const DaProcessor::PushSelection selection;
  if (given_.parent) {
    Progress(texts::kSearchingKeepvault, 0);
    counter_ = kStepPercent;
  }
  if (!FindTarget()) return Fail(texts::kKeepvaultNotFound, Failure::kNoKeepvault);

  if (Has(kChangePassword)) return WritePasswordFile();

  // Everything that can refuse, before anything is written.
  const bool copy = CopyNeeded();
  if (copy) {
    const std::unique_ptr<i_dir> source = OpenSource(given_.source);
    if (!source || !AllSourcesPresent(*source)) {
      return Fail(texts::kKeepvaultFilesNotCopied, Failure::kFilesNotCopied);
    }
  }
  first_disk_ = FindFirstBiosDisk();
  ReadTarget();
  // A loader that the firmware cannot reach would be installed in vain.
  const bool boot = Has(kWriteBoot);
  if (boot && (!first_disk_ || target_.bios_number == 0)) {
    return Fail(texts::kDiskNotReachableAtBoot, Failure::kNoBootDisk);
  }
  if (boot && Has(kOem) && !copy) {
    const std::unique_ptr<rio_dir> root = disks::volume_root_dir(create_fs_driver, target_.id);
    if (!root || !BootFilesPresent(*root)) {
      return Fail(texts::kKeepvaultFilesNotCopied, Failure::kFilesNotCopied);
    }
  }
  if (boot && !CheckBootSector()) return false;

  if (!WritePasswordFile()) return false;
  if (copy && !CopyFiles()) return false;
  // An open root would keep the partition from being locked.
  place_ = nullptr;
  if (boot && !InstallLoader()) return false;
  Progress(std::nullopt, kDone);
  return true;
}

}  // namespace

bool ActivateBootRecovery(const KeepvaultActivation& activation) {
  return Activation(activation).Run();
}

bool IsBootManagerPresent() {
  const DaProcessor::PushSelection selection;
  da_api_set(DaId::holder, 0);
  while (DaProcessor::NextHolder(DaId::next_full)) {
    const uint32_t id = da_api_get(DaId::id);
    const disks::holder* item = da_api_current_holder();
    if (id == 0 || !item || !disks::LoaderInHolder(*item)) continue;
    const std::unique_ptr<rio_dir> root = disks::volume_root_dir(create_fs_driver, id);
    const std::unique_ptr<rio_dir> folder = root ? root->OpenDir(kManagerFolder) : nullptr;
    return root && Exists(*root, kManagerLoader) && folder &&
           std::ranges::any_of(kManagerSectors,
                               [&](std::u16string_view name) { return Exists(*folder, name); });
  }
  return false;
}

bool IsBootRecoveryPrepared() {
  if (IsLocalBootRecoveryPrepared()) return true;
  const AutoRef<BackupPlace> place = DaProcessor::FindKeepvaultPlace();
  rio_dir* root = place ? place->GetDir() : nullptr;
  return root && BootFilesPresent(*root);
}

bool BootFilesPresent(i_dir& root) {
  std::unique_ptr<i_dir> opened;
  i_dir* folder = &root;
  for (const BootFile& file : kBootFiles) {
    if (!file.folder.empty() && (!opened || opened.get() != folder)) {
      opened = root.OpenDir(file.folder);
      folder = opened.get();
    }
    if (!folder || !Exists(*folder, file.target)) return false;
  }
  return true;
}

ErrorRef CopyBootFiles(i_dir& source, rio_dir& root) {
  std::unique_ptr<rio_dir> opened;
  rio_dir* folder = &root;
  for (const BootFile& file : kBootFiles) {
    if (!file.folder.empty() && (!opened || opened.get() != folder)) {
      root.CreateDirectory(file.folder);
      if (ErrorRef error = stream_take_error(root); error && !error.Is(FileError::kAlreadyExists)) {
        return error;
      }
      opened = root.OpenDir(file.folder);
      if (!opened) return ErrorOf(root, FileError::kNotFound);
      folder = opened.get();
    }
    const std::unique_ptr<i_file> input = source.OpenFile(file.source, true);
    if (!input) return ErrorOf(source, FileError::kNotFound);
    const std::unique_ptr<rio_file> output = folder->CreateFile(file.target, false);
    if (!output) return ErrorOf(*folder, FileError::kNotFound);
    switch (Processor::CopyStreamData(*output, *input)) {
      case Processor::CopyResult::kDone:
        break;
      case Processor::CopyResult::kReadError:
        return ErrorOf(*input, FileError::kNotFound);
      case Processor::CopyResult::kWriteError:
        return ErrorOf(*output, FileError::kDiskFull);
    }
  }
  return {};
}

}  // namespace Stelvarin
