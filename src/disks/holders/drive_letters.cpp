#include "disks/holders/drive_letters.h"

#include <algorithm>
#include <tuple>

#include "disks/holders/computer.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_holder.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/stddisk.h"

namespace disks {
namespace {

using DiskList = std::vector<stddisk*>;

constexpr uint32_t kChainOrderScheme = 0;
constexpr uint32_t kPlainChainOrderScheme = 5;

bool IsFat16OrNtfs(uint8_t type) { return IsFat16Type(type) || type == partition_type::kNtfs; }

struct Scheme {
  uint32_t number;
  bool (*takes)(uint8_t type);
  bool checks_chs = false;    // Without it, the scheme also sees disks that have no BIOS number.
  bool active_first = false;  // Also: the primaries that were passed over come after the logicals.
  bool one_per_table = false;
  bool follows_lba_links = false;
  bool mops_up = false;  // A second round, disk by disk, letters what the first could not reach.
};

constexpr Scheme kSchemes[] = {
    {.number = 1, .takes = IsFat16Type, .checks_chs = true},
    {.number = 2,
     .takes = IsFat16Type,
     .checks_chs = true,
     .active_first = true,
     .one_per_table = true,
     .mops_up = true},
    {.number = kLbaDosScheme,
     .takes = IsFatType,
     .checks_chs = true,
     .active_first = true,
     .one_per_table = true,
     .follows_lba_links = true,
     .mops_up = true},
    {.number = 4, .takes = IsFat16OrNtfs, .checks_chs = true, .one_per_table = true},
    {.number = 6, .takes = IsFat16OrNtfs, .active_first = true},
    {.number = kMountScheme,
     .takes = IsHideableType,
     .active_first = true,
     .follows_lba_links = true},
};

// One pass of a scheme over some disks: primaries, logicals, then the remaining primaries.
class LetterRound {
 public:
  LetterRound(const Scheme& scheme, char& next_letter, bool checks_chs)
      : scheme_(scheme), next_letter_(next_letter), checks_chs_(checks_chs) {}

  void Run(const DiskList& list) {
    for (stddisk* disk : list) LetterPrimaries(*disk->GetRootTableHolder());
    for (stddisk* disk : list) LetterLogicals(*disk);
    if (!scheme_.active_first) return;
    in_doubt_ |= chain_was_cut_ || last_ebr_gave_none_;
    for (stddisk* disk : list) LetterEntries(*disk->GetRootTableHolder(), {});
  }

 private:
  struct Choice {
    bool only_active = false;
    bool only_one = false;
    bool in_lba_chain = false;
  };

  void LetterPrimaries(table_holder& root) {
    const bool only_one = scheme_.one_per_table;
    const bool gave =
        scheme_.active_first && LetterEntries(root, {.only_active = true, .only_one = only_one});
    if (!gave || !only_one) LetterEntries(root, {.only_one = only_one});
  }

  void LetterLogicals(const stddisk& disk) {
    table_holder* ebr = NextTable(*disk.GetRootTableHolder());
    const bool in_lba_chain = ebr && IsLbaPartitionType(ebr->Type());
    for (; ebr; ebr = NextTable(*ebr)) {
      in_doubt_ |= !ebr->IsPrimary() && IsLbaPartitionType(ebr->Type());
      if (checks_chs_ && !in_lba_chain) {
        if (ebr->Begin() > ComputedMsdosLimit(disk)) {
          chain_was_cut_ = true;
          return;
        }
        in_doubt_ |= ebr->Begin() % disk.geometry().sector != 0;
      }
      last_ebr_gave_none_ =
          !LetterEntries(*ebr, {.only_one = scheme_.one_per_table, .in_lba_chain = in_lba_chain});
    }
  }

  table_holder* NextTable(const table_holder& table) const {
    for (const TableEntry& entry : table.Entries()) {
      const bool known = scheme_.follows_lba_links || !IsLbaPartitionType(entry.stored.type);
      if (entry.Table() && entry.hiding == EntryHiding::kVisible && known) return entry.Table();
    }
    return nullptr;
  }

  // True when a letter was given.
  bool LetterEntries(table_holder& table, Choice choice) {
    bool gave = false;
    for (const TableEntry& entry : table.Entries()) {
      partition_holder* partition = AsPartition(entry.child.get());
      if (!partition || !Wants(*partition) || (choice.only_active && !partition->Active()))
        continue;
      partition->AssignNextLetter(scheme_.number, next_letter_,
                                  FlagsFor(*partition, choice.in_lba_chain));
      gave = true;
      if (choice.only_one) break;
    }
    return gave;
  }

  bool Wants(const partition_holder& partition) const {
    return partition.Hidden() == EntryHiding::kVisible && scheme_.takes(partition.Type()) &&
           !IsDriveLetter(partition.Letter(scheme_.number));
  }

  LetterFlag FlagsFor(const partition_holder& partition, bool in_lba_chain) {
    if (!checks_chs_) return LetterFlag::kNone;
    const bool is_lba = IsLbaPartitionType(partition.Type());
    in_doubt_ |= is_lba && !partition.IsPrimary();
    const bool out_of_reach = !is_lba && !in_lba_chain &&
                              partition.End() - 1 > ComputedMsdosLimit(*partition.OwnerDisk());
    return in_doubt_ || out_of_reach ? LetterFlag::kChsChecked | LetterFlag::kMayBeBeyondChs
                                     : LetterFlag::kChsChecked;
  }

  const Scheme& scheme_;
  char& next_letter_;
  const bool checks_chs_;
  bool in_doubt_ = false;  // From here on the system may count differently.
  bool chain_was_cut_ = false;
  bool last_ebr_gave_none_ = false;
};

struct DiskOrders {
  DiskList bios;
  DiskList mop_up;
  DiskList all;  // For the schemes that need no BIOS.
};

DiskList Joined(DiskList first, const DiskList& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

DiskOrders OrderDisks(const da_computer& computer) {
  const bool by_list = HasFlag(computer.Flags(), ComputerFlags::kEasyVolumes);
  const auto has_number = [](const stddisk* disk) { return disk->bios.HasNumber(); };

  DiskList listed = computer.PresentDisks();
  std::erase_if(listed, [](const stddisk* disk) { return !disk->GetRootTableHolder(); });
  DiskList numbered;
  DiskList others;
  std::ranges::partition_copy(listed, std::back_inserter(numbered), std::back_inserter(others),
                              has_number);
  DiskList others_by_interface = others;
  std::ranges::stable_sort(others_by_interface, [&](const stddisk* a, const stddisk* b) {
    return PrecedesByInterface(*a, *b, by_list);
  });

  if (by_list) {
    const DiskList leading(listed.begin(), std::ranges::find_if_not(listed, has_number));
    return {leading, listed, Joined(leading, others_by_interface)};
  }
  std::ranges::stable_sort(numbered, {}, [](const stddisk* disk) { return disk->bios.Number(); });
  return {numbered, Joined(numbered, others_by_interface), Joined(numbered, others)};
}

void RunScheme(const Scheme& scheme, const DiskOrders& orders) {
  char next_letter = 'C';
  LetterRound(scheme, next_letter, scheme.checks_chs)
      .Run(scheme.checks_chs ? orders.bios : orders.all);
  if (!scheme.mops_up) return;
  for (stddisk* disk : orders.mop_up) LetterRound(scheme, next_letter, false).Run({disk});
}

void RunSchemeAlone(const Scheme& scheme, stddisk& disk) {
  for (holder* item : ChainHolders(disk)) {
    if (partition_holder* partition = AsPartition(item)) {
      partition->SetLetter(scheme.number, kNoLetter, LetterFlag::kNone);
    }
  }
  RunScheme(scheme, {{&disk}, {&disk}, {&disk}});
}

bool LiesBehindLbaOrHiddenLink(const holder& item) {
  for (const table_holder* table = item.Parent(); !table->IsMbr(); table = table->Parent()) {
    if (IsLbaPartitionType(table->Type()) || table->Hidden() != EntryHiding::kVisible) return true;
  }
  return false;
}

void AssignChainOrderLetters(const DiskList& list) {
  char next_any = 'C';
  char next_plain = 'C';
  for (stddisk* disk : list) {
    for (holder* item : ChainHolders(*disk)) {
      partition_holder* partition = AsPartition(item);
      if (!partition || !IsFatType(partition->Type())) continue;
      partition->AssignNextLetter(kChainOrderScheme, next_any, LetterFlag::kChsChecked);
      if (partition->Hidden() == EntryHiding::kVisible && IsFat16Type(partition->Type()) &&
          !LiesBehindLbaOrHiddenLink(*partition)) {
        partition->AssignNextLetter(kPlainChainOrderScheme, next_plain, LetterFlag::kChsChecked);
      }
    }
  }
}

auto InterfaceKey(const DiskInterface& interface, bool ata_first) {
  using TypeOrder = std::array<uint32_t, 5>;
  constexpr TypeOrder kUsualOrder{1, DiskInterface::kAtaChannel, 8, 4, 7};
  constexpr TypeOrder kAtaFirstOrder{DiskInterface::kAtaChannel, 8, 1, 4, 7};
  const TypeOrder order = ata_first ? kAtaFirstOrder : kUsualOrder;
  const auto rank = std::ranges::find(order, interface.type) - order.begin();
  return std::tuple(rank, interface.host, interface.bus, interface.target);
}

}  // namespace

void AssignSchemeLetters(const da_computer& computer) {
  const DiskOrders orders = OrderDisks(computer);
  AssignChainOrderLetters(orders.bios);
  for (const Scheme& scheme : kSchemes) {
    RunScheme(scheme, orders);
    for (stddisk* disk : orders.mop_up) {
      if (disk->IsMigrated()) RunSchemeAlone(scheme, *disk);
    }
  }
}

bool PrecedesByInterface(const stddisk& a, const stddisk& b, bool ata_first) {
  return InterfaceKey(a.GetInterface(), ata_first) < InterfaceKey(b.GetInterface(), ata_first);
}

}  // namespace disks
