#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

// The owners of one shared place, in ascending order, share it with each other: each keeps only
// its `most` lowest others, and one that has more is marked in `crowded`. Only the lowest owners
// of a place can be among the lowest others of an owner, so each owner looks no further than
// `most` of them.
template <typename AscendingOwners>
void NoteSharers(const AscendingOwners& owners, size_t most,
                 std::map<uint32_t, std::set<uint32_t>>& others, std::set<uint32_t>& crowded) {
  for (const uint32_t one : owners) {
    std::set<uint32_t>& kept = others[one];
    size_t taken = 0;
    for (const uint32_t other : owners) {
      if (other == one) continue;
      if (taken++ == most) {
        crowded.insert(one);
        break;
      }
      kept.insert(other);
      if (kept.size() > most) {
        kept.erase(std::prev(kept.end()));
        crowded.insert(one);
      }
    }
  }
}
