/*
 * Builds the list by insertion, disk by disk: a holder that passes IsWanted goes in front of the
 * first listed holder of its own disk that Precedes puts behind it, or else to the end. The search
 * starts at the disk's first place, so the holders of two disks never mix.
 */
#include "disks/holders/holder_list.h"

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"

namespace disks {
namespace {

bool IsWanted(const stddisk& disk, const SortCriteria& criteria) {
  return (criteria.computer == 0 || criteria.computer == disk.GetComputer()->Handle()) &&
         (criteria.disk == 0 || criteria.disk == disk.GetOrdinal());
}

bool IsWanted(const holder& item, const SortCriteria& criteria) {
  // Free space is judged by `skip_free` alone, and `all` does not bring it back.
  if (item.IsFree()) return !criteria.skip_free;
  return !item.IsTable() || criteria.all || item.errors != StructError::kNone || item.IsPrimary() ||
         !item.Computer()->IsEditable();
}

template <typename Key>
bool InOrder(const Key& a, const Key& b, const SortCriteria& criteria) {
  return criteria.descending ? b < a : a < b;
}

std::optional<uint32_t> NameOf(const holder& item, const SortCriteria& criteria) {
  const uint32_t name = criteria.by_number ? item.Number(criteria.number_scheme)
                                           : item.Letter(criteria.letter_scheme);
  // As plain values, 0x7F and 0xFFFF would lead a descending list. As null they stay behind the
  // named partitions in both directions.
  if (name == (criteria.by_number ? kNoNumber : kNoLetter)) return std::nullopt;
  return name;
}

// Partitions with a name, partitions without, tables, free space.
bool PrecedesByName(const holder& added, const holder& listed, const SortCriteria& criteria) {
  if (added.IsFree()) return listed.IsFree();
  if (!listed.IsPartition()) return true;
  if (!added.IsPartition()) return false;
  const std::optional<uint32_t> added_name = NameOf(added, criteria);
  const std::optional<uint32_t> listed_name = NameOf(listed, criteria);
  // Of two partitions without a name, the one added later goes first.
  return !listed_name || (added_name && InOrder(*added_name, *listed_name, criteria));
}

bool Precedes(const holder& added, const holder& listed, const SortCriteria& criteria) {
  switch (criteria.key) {
    case SortKey::kLetterOrNumber:
      return PrecedesByName(added, listed, criteria);
    case SortKey::kSequence:
      return listed.IsFree() ||
             (!added.IsFree() && InOrder(added.sequence, listed.sequence, criteria));
    case SortKey::kBegin:
      return InOrder(added.Begin(), listed.Begin(), criteria);
    case SortKey::kSize:
      // Begin decides between equal sizes: of two holders of 100 sectors at 63 and 500, the one at
      // 63 comes first, or last when descending.
      return InOrder(std::pair(added.Size(), added.Begin()),
                     std::pair(listed.Size(), listed.Begin()), criteria);
  }
  return false;
}

}  // namespace

std::vector<holder*> BuildHolderList(const SortCriteria& criteria) {
  std::vector<holder*> list;
  for (const stddisk* disk : AllDisks()) {
    if (!IsWanted(*disk, criteria)) continue;
    const auto first_of_disk = std::ssize(list);
    for (holder* item : disk->Holders()) {
      if (!IsWanted(*item, criteria)) continue;
      const auto follows = [&](const holder* listed) { return Precedes(*item, *listed, criteria); };
      list.insert(std::find_if(list.begin() + first_of_disk, list.end(), follows), item);
    }
  }
  return list;
}

}  // namespace disks
