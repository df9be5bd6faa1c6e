/*
 * Checks, from tables of base, path and expected result, how a typed path joins a current folder
 * in Windows form, and how driver paths join by POSIX rules. The two Windows tests turn a refusal
 * into the word "refused", so that accepted and refused inputs share one table.
 */
#include <gtest/gtest.h>

#include "files/driver/driver_path.h"
#include "files/driver/windows_path.h"
#include "runtime/base/string.h"

namespace {

using Processor::String;

TEST(FullPath, CombinesOrRefuses) {
  // The longest name accepted; the case that adds one more "n", making 256, is refused.
  const std::string longest(255, 'n');
  const struct {
    std::string base, path, result;
  } cases[] = {
      {R"(C:\dir\)", "file", R"(C:\dir\file\)"},
      {R"(C:\dir\)", R"(..\x)", R"(C:\x\)"},
      {R"(C:\dir\)", R"(\y)", R"(C:\y\)"},
      {R"(C:\dir\)", "d:z", R"(D:\z\)"},
      {R"(C:\dir\)", "c:z", R"(C:\dir\z\)"},
      {R"(C:\dir\)", "c:/z", R"(C:\z\)"},
      {R"(C:\dir\)", "a/./b//c.. ", R"(C:\dir\a\b\c\)"},
      {R"(C:\)", longest, R"(C:\)" + longest + R"(\)"},
      {R"(C:\)", longest + "n", "refused"},
      {R"(C:\)", "", "refused"},
      {R"(C:\)", "...", "refused"},
      {R"(C:\)", "a/b:c", "refused"},
      {R"(C:\)", "a?", "refused"},
      {"", "C:", R"(C:\)"},
      {"", "name", "refused"},
      {"", "/x/y", "refused"},
      {"", R"(C:\..)", ""},
      {"", R"(C:\..\x)", "refused"},
      {"", R"(\\?\c:\a)", R"(C:\a\)"},
      {"", R"(\\?\unc\srv\sh)", R"(\\srv\sh\)"},
      {"", R"(\\?\Volume1\a)", R"(\\?\Volume1\a\)"},
      {"", R"(\\?\)", "refused"},
      {"", R"(\\)", "refused"},
      {R"(\\srv\sh\dir\)", "/y", R"(\\srv\sh\y\)"},
      {R"(\\srv\)", "/y", "refused"},
  };
  for (const auto& [base, path, result] : cases) {
    // An empty result is not a refusal: C:\.. succeeds with "", while C:\..\x yields no value.
    const auto full = FullPath(String(base).View(), String(path).View());
    EXPECT_EQ(String(full.value_or(u"refused")).ToUtf8(), result) << base << " + " << path;
  }
}

// Names from a volume that holds dots and blanks at their ends keep them; the rest reads as above.
TEST(ExactFullPath, KeepsTheEndsOfNames) {
  // One shorter than above, as kept dots count towards the limit: one dot makes 255 and passes,
  // two make 256 and are refused.
  const std::string longest(254, 'n');
  const struct {
    std::string base, path, result;
  } cases[] = {
      {R"(C:\dir\)", "a/./b//c.. ", R"(C:\dir\a\b\c.. \)"},
      {R"(C:\)", R"(trail.\space )", R"(C:\trail.\space \)"},
      {R"(C:\x.\)", R"(..\y.)", R"(C:\y.\)"},
      {R"(C:\)", longest + ".", R"(C:\)" + longest + R"(.\)"},
      {R"(C:\)", longest + "..", "refused"},
      {R"(C:\)", "...", "refused"},
      {R"(C:\)", "a.:b", "refused"},
  };
  for (const auto& [base, path, result] : cases) {
    const auto full = ExactFullPath(String(base).View(), String(path).View());
    EXPECT_EQ(String(full.value_or(u"refused")).ToUtf8(), result) << base << " + " << path;
  }
}

TEST(DriverPath, FollowsNamesByPosixRules) {
  EXPECT_EQ(AppendToDriverPath(u"/a/b", u"../x"), u"/a/x");
  EXPECT_EQ(AppendToDriverPath(u"/a/b", u"/c/.//d/"), u"/c/d");
  // The second ".." finds itself at the root already and stays there.
  EXPECT_EQ(AppendToDriverPath(u"/a", u"../.."), u"/");
  // Only the slash separates here, so D:\..x is one name and its dots climb nowhere.
  EXPECT_EQ(AppendToDriverPath(u"/", u"D:\\..x"), u"/D:\\..x");
}

}  // namespace
