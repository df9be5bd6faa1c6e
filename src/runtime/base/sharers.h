#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

// The same, where each owner, a number below `others.size()`, keeps its lowest others in a sorted
// vector of at most `most` and its mark in `crowded`: an owner costs no more than that, however
// many places it shares and with however many others.
template <typename AscendingOwners>
void NoteSharers(const AscendingOwners& owners, size_t most,
                 std::vector<std::vector<uint32_t>>& others, std::vector<bool>& crowded) {
  for (const uint32_t one : owners) {
    std::vector<uint32_t>& kept = others[one];
    if (kept.empty()) kept.reserve(most);
    size_t taken = 0;
    for (const uint32_t other : owners) {
      if (other == one) continue;
      if (taken++ == most) {
        crowded[one] = true;
        break;
      }
      const auto at = std::ranges::lower_bound(kept, other);
      if (at != kept.end() && *at == other) continue;
      if (kept.size() == most) {
        // Those kept are lower than any other of this place from here on.
        crowded[one] = true;
        if (at == kept.end()) break;
        kept.pop_back();
      }
      kept.insert(std::ranges::lower_bound(kept, other), other);
    }
  }
}

// Of the owners of places, as (place, owner) pairs, each owner of a place that another owns too
// shares it with them, as NoteSharers notes it. A run of places owned by the same owners tells
// nothing new after its first place.
template <typename Place, typename Others, typename Crowded>
void NoteSharersOfPlaces(std::vector<std::pair<Place, uint32_t>> owners, size_t most,
                         Others& others, Crowded& crowded) {
  std::ranges::sort(owners);
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  std::vector<uint32_t> last_set;
  for (size_t at = 0; at < owners.size();) {
    size_t end = at;
    std::vector<uint32_t> set;
    while (end < owners.size() && owners[end].first == owners[at].first) {
      set.push_back(owners[end].second);
      ++end;
    }
    at = end;
    if (set.size() < 2 || set == last_set) continue;
    NoteSharers(set, most, others, crowded);
    last_set = std::move(set);
  }
}
