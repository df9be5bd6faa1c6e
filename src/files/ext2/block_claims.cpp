#include "files/ext2/block_claims.h"

#include <algorithm>

namespace parter_ext2 {

BlockClaims::Found BlockClaims::Claim(const std::vector<BlockMap::Run>& data,
                                      const std::vector<uint32_t>& tables, const Owner& owner,
                                      uint64_t changes) {
  if (changes != changes_) {
    runs_.clear();
    owners_.clear();
    by_inode_.clear();
    changes_ = changes;
  }
  const auto [place, added] = by_inode_.try_emplace(owner.inode, owners_.size());
  if (!added) return owners_[place->second].found;
  const size_t index = owners_.size();
  owners_.push_back({owner, {}});

  Found found;
  for (const uint32_t table : tables) {
    const bool as_data = std::ranges::any_of(data, [&](const BlockMap::Run& run) {
      return table >= run.first && table - run.first < run.count;
    });
    if (as_data && !found.own_table) found.own_table = table;
  }
  std::optional<size_t> other;
  const auto claim = [&](uint32_t first, uint64_t count) {
    if (const std::optional<size_t> holder = HolderWithin(first, count)) {
      // Its own, as a table that its map gives as data too: told above.
      if (!other && *holder != index) other = holder;
      return;
    }
    Take(first, count, index);
  };
  for (const BlockMap::Run& run : data) claim(run.first, run.count);
  for (const uint32_t table : tables) claim(table, 1);
  if (other) {
    found.other = owners_[*other].owner;
    // The file met first shares them with this one: it is told of the first that it met so.
    if (!owners_[*other].found.other) owners_[*other].found.other = owner;
  }
  owners_[index].found = found;
  return found;
}

std::optional<size_t> BlockClaims::HolderWithin(uint32_t first, uint64_t count) const {
  const uint64_t end = uint64_t{first} + count;
  const auto after = end > UINT32_MAX ? runs_.end() : runs_.lower_bound(static_cast<uint32_t>(end));
  if (after == runs_.begin()) return std::nullopt;
  const auto& [start, end_and_owner] = *std::prev(after);
  if (end_and_owner.first > first && start < end) return end_and_owner.second;
  return std::nullopt;
}

void BlockClaims::Take(uint32_t first, uint64_t count, size_t index) {
  runs_.emplace(first, std::pair(uint64_t{first} + count, index));
}

}  // namespace parter_ext2
