#include "installed/boot/boot_repair.h"

#include "installed/boot/bcd_store.h"
#include "installed/boot/boot_files.h"
#include "installed/boot/boot_ini.h"
#include "installed/boot/engine_views.h"
#include "installed/boot/grub_info.h"
#include "runtime/base/file_request.h"

namespace bwl {
namespace {

bool HasMoved(const partition_info& live, const partition_info& old) {
  return live.begin() != old.begin() || live.number(0) != old.number(0) ||
         live.disk()->signature() != old.disk()->signature();
}

class boot_restore_impl final : public DaBootRepair {
 public:
  void Remember() override {
    const computers_workspace workspace = CreateComputersWorkspace();
    grub_ = {};
    for (const ComputerView& computer : workspace) {
      for (const DiskView& disk : computer->disks()) grub_.AddGrubInfo(*computer, disk);
    }
    history_.emplace(workspace);
  }

  void Repair() override {
    if (!history_) return;
    for (const ComputerView& computer : CreateComputersWorkspace()) {
      if (computer->is_local()) RepairComputer(*computer);
    }
    ThrowIfError(std::exchange(first_error_, {}));
  }

 private:
  void Keep(const ErrorRef& error) {
    if (!first_error_) first_error_ = error;
  }

  void RepairComputer(const computer_info& computer) {
    for (const PartitionView& partition : computer.partitions()) RepairPartition(*partition);
    for (const DiskView& disk : computer.disks()) {
      try {
        grub_.RestoreGrubInfo(computer, *disk, *history_);
      } catch (const Common::Error& error) {
        Keep(error);
      }
    }
  }

  void RepairPartition(const partition_info& live) {
    const PartitionView old = history_->FindOldPartition(live);
    const std::unique_ptr<rio_dir> root = old ? live.windows_root_dir() : nullptr;
    const std::unique_ptr<nt_boot_parser> boot_ini = OpenBootIni(root.get());
    const std::unique_ptr<nt_boot_parser> store = OpenBcdStore(root.get());
    if (!boot_ini && !store) return;
    if (boot_ini) RepairConfiguration(*boot_ini, kBootIni, live, *old);
    if (store) RepairConfiguration(*store, kBcdStore, live, *old);

    DismountRequest flush;
    root->ClearError();
    root->QueryExtension(flush);
    Keep(root->last_error());
  }

  void RepairConfiguration(nt_boot_parser& parser, std::u16string_view file_name,
                           const partition_info& live, const partition_info& old) {
    const uint32_t scheme = parser.LoaderGeneration();
    bool needed = HasMoved(live, old);
    for (const auto& entry : parser.Entries()) {
      for (const BootRole role : {BootRole::kSystem, BootRole::kBoot}) {
        const PartitionView named = FindEntryPartition(*entry, role, old.disk(), scheme);
        if (const auto home = named ? NewHome(*named, live, old) : nullptr) {
          needed |= UpdateEntryLocation(*entry, role, *home, scheme);
        }
      }
    }
    // Damage that this commit has nothing to do with must not fail it.
    const ErrorRef error = parser.IsReadable() ? parser.Close() : make_error(FileError::kDamaged);
    if (error && needed) Keep(make_error_wtext(FileError::kWrite, file_name).CausedBy(error));
  }

  PartitionView NewHome(const partition_info& named, const partition_info& live,
                        const partition_info& old) const {
    // A configuration that named its own partition still does, even beside its source.
    if (named.identifier() == old.identifier()) return ViewOfPartition(ToNumber(live.identifier()));
    return history_->FindLivePartition(named.identifier(), *live.disk());
  }

  // Tells whether anything had to change. BIOS numbers never do: they follow the cabling.
  static bool UpdateEntryLocation(nt_boot_entry& entry, BootRole role, const partition_info& home,
                                  uint32_t scheme) {
    const std::pair<BootField, uint64_t> fields[] = {
        {BootField::kSignature, home.disk()->signature()},
        {BootField::kStartSector, home.begin()},
        {BootField::kPartitionNumber, home.number(scheme)},
    };
    bool changed = false;
    for (const auto& [field, value] : fields) {
      if (entry.Get(role, field).value_or(value) == value) continue;
      entry.Set(role, field, value);  // The parser keeps a failure for its Close.
      changed = true;
    }
    return changed;
  }

  std::optional<PartitionHistory> history_;
  grub_info grub_;
  ErrorRef first_error_;
};

}  // namespace

std::unique_ptr<DaBootRepair> CreateBootRestore() { return std::make_unique<boot_restore_impl>(); }

}  // namespace bwl
