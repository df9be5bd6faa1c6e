/*
 * Matches names against lists of wildcard masks. match_mask() folds case if asked, and MatchList()
 * cuts the list at commas and bars outside parentheses and tries each mask through a Matcher. The
 * Matcher walks pattern and name together and branches at stars and groups, where each branch is
 * tried together with the whole rest of the pattern. A success therefore ends the search at once,
 * and a state met again is a known failure.
 */
#include "framework/text/mask.h"

#include <optional>
#include <vector>

#include "runtime/base/directory.h"

namespace Processor {
namespace {

enum class Parentheses { kGroups, kLiteral };

// The first unit of `stops` from `at` on that is neither nested nor escaped; else the size.
size_t FindAtDepth(std::u16string_view pattern, size_t at, std::u16string_view stops) {
  // In "*.(a,b),*.c" the first comma found from 0 is the one at 7, as that at 4 is nested.
  for (int depth = 0; at < pattern.size(); ++at) {
    const char16_t unit = pattern[at];
    if (depth == 0 && stops.find(unit) != stops.npos) return at;
    if (unit == u'\\') ++at;
    if (unit == u'(') ++depth;
    if (unit == u')' && depth > 0) --depth;
  }
  return pattern.size();
}

// Serves for one Matches() call: a second would find its first state in tried_ and fail.
class Matcher {
 public:
  Matcher(std::u16string_view pattern, std::u16string_view name, MaskFlags flags,
          const i_dir* directory, Parentheses parentheses)
      : pattern_(pattern),
        name_(name),
        flags_(flags),
        directory_(directory),
        parentheses_(parentheses),
        tried_(2 * (pattern.size() + 1) * (name.size() + 1)) {}

  bool Matches() { return Try({0, 0, HasFlag(flags_, MaskFlags::kLeadingPeriod)}); }

 private:
  struct State {
    size_t pattern;
    size_t name;
    bool guard_period;
  };

  // A state that comes up again has failed before. Skipping it keeps many stars polynomial.
  bool Try(State at) {
    // One bit for each pattern position, name position and guard state; both positions may equal
    // their size, hence the + 1.
    auto tried = tried_[2 * (at.pattern * (name_.size() + 1) + at.name) + at.guard_period];
    if (tried) return false;
    tried = true;
    return Match(at);
  }

  bool Match(State at) {
    const bool groups = parentheses_ == Parentheses::kGroups;
    while (at.pattern < pattern_.size()) {
      const char16_t unit = pattern_[at.pattern++];
      if (unit == u'*') return MatchStar(at);
      if (groups && unit == u'(') return MatchGroup(at);
      if (groups && (unit == u',' || unit == u'|')) {
        // An alternative has matched up to its end; the others are skipped and the walk goes on at
        // the group's closing parenthesis.
        at.pattern = FindAtDepth(pattern_, at.pattern, u")");
      } else if (!(groups && unit == u')')) {
        if (at.name == name_.size() || !MatchOne(unit, at)) return false;
        ++at.name;
      }
    }
    // With kLeadingDir a mask that is used up also accepts what lies below: "src" matches "src/a"
    // where "/" separates.
    return at.name == name_.size() ||
           (HasFlag(flags_, MaskFlags::kLeadingDir) && IsSeparator(name_[at.name]));
  }

  bool MatchStar(State at) {
    if (IsGuardedPeriod(at)) return false;
    while (at.pattern < pattern_.size() && pattern_[at.pattern] == u'*') ++at.pattern;
    // A star stays within one part of a path and takes nothing from the next separator on.
    size_t end = at.name;
    while (end < name_.size() && !IsSeparator(name_[end])) ++end;
    if (at.pattern == pattern_.size()) return end == name_.size();
    for (size_t next = at.name; next <= end; ++next) {
      if (Try({at.pattern, next, false})) return true;
    }
    return false;
  }

  bool MatchGroup(State at) {
    // For "a(b|c)d" and "acd" the walk from "b" fails, the next alternative begins behind the bar
    // at 3, and "c)d" then matches the rest.
    while (!Try(at)) {
      at.pattern = FindAtDepth(pattern_, at.pattern, u",|)");
      if (at.pattern == pattern_.size() || pattern_[at.pattern++] == u')') return false;
    }
    return true;
  }

  // Tests the element that begins with `unit` and moves over the rest of it.
  bool MatchOne(char16_t unit, State& at) const {
    const char16_t actual = name_[at.name];
    if (unit == u'?' || unit == u'[') {
      if (IsSeparator(actual) || IsGuardedPeriod(at)) return false;
      return unit == u'?' || MatchClass(actual, at.pattern);
    }
    // Where the backslash separates directories it stands for itself, as does one at the end of
    // the pattern.
    if (IsEscape(unit) && !IsSeparator(unit) && at.pattern < pattern_.size()) {
      unit = pattern_[at.pattern++];
    }
    return unit == actual;
  }

  bool MatchClass(char16_t actual, size_t& at) const {
    const bool negated = Take(u'!', at) || Take(u'^', at);
    bool member = false;
    // The first unit is taken before "]" is looked for, so "[]a]" holds "]" and "a". The loop runs
    // on after a hit, since `at` must end up behind the class.
    do {
      const auto first = TakeClassUnit(at);
      // A hyphen right before "]" is a member: "[a-]" holds "a" and "-".
      const bool range = first && !pattern_.substr(at).starts_with(u"-]") && Take(u'-', at);
      const auto last = range ? TakeClassUnit(at) : first;
      if (!last) return false;
      member |= *first <= actual && actual <= *last;
    } while (!Take(u']', at));
    return member != negated;
  }

  std::optional<char16_t> TakeClassUnit(size_t& at) const {
    if (at < pattern_.size() && IsEscape(pattern_[at])) ++at;
    if (at == pattern_.size()) return std::nullopt;
    return pattern_[at++];
  }

  bool Take(char16_t unit, size_t& at) const {
    const bool found = pattern_.substr(at).starts_with(unit);
    at += found;
    return found;
  }

  bool IsGuardedPeriod(State at) const {
    return at.guard_period && name_.substr(at.name).starts_with(u'.') &&
           (at.name == 0 || IsSeparator(name_[at.name - 1]));
  }

  bool IsEscape(char16_t unit) const {
    return unit == u'\\' && !HasFlag(flags_, MaskFlags::kNoEscape);
  }
  bool IsSeparator(char16_t unit) const { return directory_ && directory_->IsSeparator(unit); }

  std::u16string_view pattern_;
  std::u16string_view name_;
  MaskFlags flags_;
  const i_dir* directory_;
  Parentheses parentheses_;
  std::vector<bool> tried_;
};

bool MatchList(std::u16string_view name, std::u16string_view masks, MaskFlags flags,
               const i_dir* directory) {
  for (size_t start = 0, end; start <= masks.size(); start = end + 1) {
    end = FindAtDepth(masks, start, u",|");
    const auto mask = masks.substr(start, end - start);
    if (MaskMatch(mask, name, flags, directory)) return true;
    // Parentheses may be part of a name: "copy (2).txt" matches "copy 2.txt" as a group and "copy
    // (2).txt" on this second try.
    if (mask.find_first_of(u"()") != mask.npos &&
        Matcher(mask, name, flags, directory, Parentheses::kLiteral).Matches()) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool match_mask(const String& name, const String& masks, MaskFlags flags, const i_dir* directory) {
  if (!HasFlag(flags, MaskFlags::kIgnoreCase))
    return MatchList(name.View(), masks.View(), flags, directory);
  String upper_name = name;
  String upper_masks = masks;
  upper_name.toUpper();
  upper_masks.toUpper();
  return MatchList(upper_name.View(), upper_masks.View(), flags, directory);
}

// Takes the pattern before the name, unlike match_mask(), and compares case as it stands even with
// kIgnoreCase.
bool MaskMatch(std::u16string_view pattern, std::u16string_view name, MaskFlags flags,
               const i_dir* directory) {
  return Matcher(pattern, name, flags, directory, Parentheses::kGroups).Matches();
}

}  // namespace Processor
