#include "framework/text/mask.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>

#include "files/layer/process_root.h"

namespace Processor {
namespace {

using enum MaskFlags;

TEST(Mask, MatchesListsGroupsAndPaths) {
  const struct {
    const char16_t* masks;
    const char16_t* name;
    MaskFlags flags;
    bool matches;
  } kCases[] = {
      {u"*.ТХТ", u"readme.тхт", kIgnoreCase, true},
      {u"*.TXT", u"readme.txt", kNone, false},
      {u"*.txt,*.rtf|*.doc", u"a.doc", kNone, true},
      {u"(*.txt,*.doc)", u"a.doc", kNone, true},
      {u"a(b,c(x|y))d", u"acyd", kNone, true},
      {u"a(b,c)d", u"ad", kNone, false},
      {u"Program Files (x86)", u"program files (x86)", kNoEscape | kIgnoreCase, true},
      {u"Program Files (x86)", u"Program Files", kNoEscape, false},
      {u"", u"", kNone, true},
      {u"", u"a", kNone, false},
      {u"[ab", u"a", kNone, false},
      {u"*", u"dir\\file", kNone, false},
      {u"dir?file", u"dir/file", kNone, false},
      {u"dir\\*", u"dir\\file", kNone, true},
      {u"dir", u"dir\\file", kLeadingDir, true},
      {u"di", u"dir\\file", kLeadingDir, false},
      {u"dir/*", u"dir/.hidden", kLeadingPeriod, false},
  };
  for (const auto& [masks, name, flags, matches] : kCases) {
    EXPECT_EQ(match_mask(name, masks, flags, process_root_dir()), matches)
        << String(masks) << " against " << String(name);
  }
}

TEST(Mask, AgreesWithFnmatch) {
  std::mt19937 random(1);
  const auto pick = [&](std::vector<const char*> parts) {
    std::string text;
    for (int count = random() % 5; count > 0; --count) text += parts[random() % parts.size()];
    return text;
  };
  const std::pair<MaskFlags, int> kFlags[] = {
      {kNone, 0}, {kNoEscape, FNM_NOESCAPE}, {kLeadingPeriod, FNM_PERIOD}};
  for (int round = 0; round < 30'000; ++round) {
    const std::string mask =
        pick({"a", ".", "*", "*", "?", "[a-c]", "[!a]", "[]a]", "[a-]", "\\*"});
    const std::string name = pick({"a", "a", "b", ".", "*", "]", "-", "\\"});
    const auto [flags, host_flags] = kFlags[round % std::size(kFlags)];
    // The host takes any period behind "*?" for a leading one.
    if (flags == kLeadingPeriod && mask.find("*?") != mask.npos) continue;
    ASSERT_EQ(match_mask(String(name), String(mask), flags),
              fnmatch(mask.c_str(), name.c_str(), host_flags) == 0)
        << mask << " against " << name << " with " << host_flags;
  }
}

TEST(Mask, ManyStarsAndGroupsStayFast) {
  String mask;
  for (int i = 0; i < 40; ++i) mask += u"*(a,a)";
  EXPECT_FALSE(match_mask(String(std::string(250, 'a')), mask + u"b", kNone));
}

}  // namespace
}  // namespace Processor
