/*
 * Matches by backtracking over two positions, one in the pattern and one in the string.
 * uifilematch() tries the top-level alternatives in turn, each from the string's start, and stops
 * at the first that fits. match() looks up and records failures around matchUncached(), which
 * walks ahead in a loop and calls match() again only where there is a choice, at "*" and at "(". A
 * group's alternative is tried together with all that follows the group.
 */
#include "gui/widgets/file_match.h"

#include <unicode/uchar.h>

#include <unordered_set>

namespace {

bool isSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// Serves one pattern, one string and one set of flags: a recorded failure tells calls apart by
// FILEMATCH_PERIOD alone. Both texts are views, so they must outlive the matcher.
class Matcher {
 public:
  Matcher(std::u16string_view pattern, std::u16string_view string)
      : pattern_(pattern), string_(string) {}

  // Whether the pattern from `p` on matches the string from `s` on.
  bool match(size_t p, size_t s, uint32_t flags);

  // From the character after a "," or "|", or a "(": to the start of the next alternative of the
  // same group; nothing at the group's end or the pattern's.
  std::optional<size_t> nextAlternative(size_t p, uint32_t flags) const;

 private:
  char16_t fold(char16_t unit, uint32_t flags) const {
    return flags & FILEMATCH_CASEFOLD ? static_cast<char16_t>(u_tolower(unit)) : unit;
  }
  // A backslash at the very end of the pattern has nothing to escape and counts as a literal.
  bool escapes(size_t p, uint32_t flags) const {
    return !(flags & FILEMATCH_NOESCAPE) && pattern_[p] == u'\\' && p + 1 < pattern_.size();
  }
  // With FILEMATCH_FILE_NAME a period also leads after a separator, as at index 2 of "a/.b".
  bool atLeadingPeriod(size_t s, uint32_t flags) const {
    if (!(flags & FILEMATCH_PERIOD) || s >= string_.size() || string_[s] != u'.') return false;
    return s == 0 || ((flags & FILEMATCH_FILE_NAME) && isSeparator(string_[s - 1]));
  }
  bool separatorHere(size_t s, uint32_t flags) const {
    return (flags & FILEMATCH_FILE_NAME) && s < string_.size() && isSeparator(string_[s]);
  }
  // After the group's closing ")", or the pattern's end.
  size_t pastGroup(size_t p, uint32_t flags) const;
  // Nothing when the unit at `s` does not match the bracket expression at `p` (just after "[");
  // else the position after the expression.
  std::optional<size_t> bracket(size_t p, size_t s, uint32_t flags) const;
  bool matchUncached(size_t p, size_t s, uint32_t flags);

  std::u16string_view pattern_;
  std::u16string_view string_;
  // The failures met so far, which would otherwise be tried again and again behind many "*".
  std::unordered_set<uint64_t> failed_;
};

// Nested groups are stepped over by depth: in "a(b,c),d" the search from 0 passes the inner comma
// and returns 7, the index of "d".
std::optional<size_t> Matcher::nextAlternative(size_t p, uint32_t flags) const {
  for (int depth = 0; p < pattern_.size(); ++p) {
    if (escapes(p, flags)) {
      ++p;
    } else if (pattern_[p] == u'(') {
      ++depth;
    } else if (pattern_[p] == u')') {
      if (--depth < 0) return std::nullopt;
    } else if (depth == 0 && (pattern_[p] == u',' || pattern_[p] == u'|')) {
      return p + 1;
    }
  }
  return std::nullopt;
}

// In "(ab|cd)e" the call from 4, just after "|", returns 7, the index of "e".
size_t Matcher::pastGroup(size_t p, uint32_t flags) const {
  for (int depth = 0; p < pattern_.size(); ++p) {
    if (escapes(p, flags)) {
      ++p;
    } else if (pattern_[p] == u'(') {
      ++depth;
    } else if (pattern_[p] == u')' && --depth < 0) {
      return p + 1;
    }
  }
  return pattern_.size();
}

std::optional<size_t> Matcher::bracket(size_t p, size_t s, uint32_t flags) const {
  if (s >= string_.size() || separatorHere(s, flags) || atLeadingPeriod(s, flags)) {
    return std::nullopt;
  }
  const char16_t c = fold(string_[s], flags);
  const bool negated = p < pattern_.size() && (pattern_[p] == u'!' || pattern_[p] == u'^');
  if (negated) ++p;
  bool matched = false;
  bool first = true;
  for (;;) {
    if (p >= pattern_.size()) return std::nullopt;
    // A "]" in first place is a member, not the end, so "[]a]" matches "]" or "a".
    if (pattern_[p] == u']' && !first) break;
    first = false;
    if (escapes(p, flags)) ++p;
    const char16_t low = fold(pattern_[p++], flags);
    if ((flags & FILEMATCH_FILE_NAME) && isSeparator(low)) return std::nullopt;
    char16_t high = low;
    // A "-" just before the closing "]" makes no range; the next round takes it as a member, as in
    // "[a-]".
    if (p + 1 < pattern_.size() && pattern_[p] == u'-' && pattern_[p + 1] != u']') {
      ++p;
      if (escapes(p, flags)) ++p;
      high = fold(pattern_[p++], flags);
    }
    if (low <= c && c <= high) matched = true;
  }
  if (matched == negated) return std::nullopt;
  return p + 1;
}

bool Matcher::match(size_t p, size_t s, uint32_t flags) {
  // The period flag is the only one that changes between calls. It takes bit 0, `s` the 32 bits
  // above it and `p` the rest, so distinct states get distinct keys.
  const uint64_t key = (uint64_t{p} << 33) | (uint64_t{s} << 1) | ((flags & FILEMATCH_PERIOD) != 0);
  if (failed_.contains(key)) return false;
  const bool matched = matchUncached(p, s, flags);
  // Successes need no record, as each caller returns true at once.
  if (!matched) failed_.insert(key);
  return matched;
}

bool Matcher::matchUncached(size_t p, size_t s, uint32_t flags) {
  while (true) {
    // With FILEMATCH_LEADING_DIR, "src" also matches "src/gui", because the string goes on with a
    // separator.
    if (p >= pattern_.size()) {
      return s == string_.size() || ((flags & FILEMATCH_LEADING_DIR) && isSeparator(string_[s]));
    }
    const char16_t unit = pattern_[p];
    switch (unit) {
      case u'?':
        if (s >= string_.size() || separatorHere(s, flags) || atLeadingPeriod(s, flags)) {
          return false;
        }
        ++p;
        ++s;
        continue;
      case u'*': {
        while (p < pattern_.size() && pattern_[p] == u'*') ++p;
        if (atLeadingPeriod(s, flags)) return false;
        if (p == pattern_.size()) {
          return !(flags & FILEMATCH_FILE_NAME) ||
                 std::ranges::none_of(string_.substr(s), isSeparator);
        }
        // The star takes one more unit per round. The rest is tried before the stop, so it can
        // still match the separator or the string's end itself.
        for (;; ++s) {
          if (match(p, s, flags & ~FILEMATCH_PERIOD)) return true;
          if (s >= string_.size() || separatorHere(s, flags)) return false;
        }
      }
      case u'[': {
        const std::optional<size_t> after = bracket(p + 1, s, flags);
        if (!after) return false;
        p = *after;
        ++s;
        continue;
      }
      case u'(':
        // Trying the tail with each alternative lets "(a|ab)c" match "abc": "a" fails at the "c",
        // then "ab" succeeds.
        for (std::optional<size_t> alternative = p + 1; alternative;
             alternative = nextAlternative(*alternative, flags)) {
          if (match(*alternative, s, flags)) return true;
        }
        return false;
      // Getting here means that the current alternative has matched, so its siblings are skipped.
      case u',':
      case u'|':
        p = pastGroup(p + 1, flags);
        continue;
      case u')':
        ++p;
        continue;
      default: {
        char16_t literal = unit;
        if (escapes(p, flags)) literal = pattern_[++p];
        if (s >= string_.size() || fold(string_[s], flags) != fold(literal, flags)) return false;
        ++p;
        ++s;
        continue;
      }
    }
  }
}

}  // namespace

bool uifilematch(const UiString& pattern, const UiString& string, uint32_t flags) {
  Matcher matcher({pattern.text(), static_cast<size_t>(pattern.length())},
                  {string.text(), static_cast<size_t>(string.length())});
  // An empty pattern still has one alternative, the empty one, which matches an empty string.
  for (std::optional<size_t> alternative = 0; alternative;
       alternative = matcher.nextAlternative(*alternative, flags)) {
    if (matcher.match(*alternative, 0, flags)) return true;
  }
  return false;
}
