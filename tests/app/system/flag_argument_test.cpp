/*
 * Checks that TakeFlag removes every exact match of a flag from an argument vector, however often
 * it occurs, and returns whether it found one.
 */
#include "app/system/flag_argument.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(FlagArgument, IsTakenWhereverItStandsAndTheRestKeepsItsOrder) {
  const struct {
    std::vector<std::string> line;
    bool found;
    std::vector<std::string> rest;
  } cases[] = {
      {{"p"}, false, {"p"}},
      {{"p", "--report-idle"}, true, {"p"}},
      {{"p", "-video", "--report-idle", "sdl", "--report-idle"}, true, {"p", "-video", "sdl"}},
      // Only the whole name; the program's own name is never taken.
      {{"p", "--report-idle=1", "--report"}, false, {"p", "--report-idle=1", "--report"}},
      {{"--report-idle", "x"}, false, {"--report-idle", "x"}},
  };
  for (const auto& [line, found, rest] : cases) {
    SCOPED_TRACE(testing::PrintToString(line));
    std::vector<std::string> storage = line;
    std::vector<char*> arguments;
    for (std::string& argument : storage) arguments.push_back(argument.data());
    // The call shortens the vector in place, so it must come before the comparison: the third row
    // goes from five pointers to three.
    EXPECT_EQ(TakeFlag(arguments, "--report-idle"), found);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end()), rest);
  }
  // Without even a program name to pass over, the result is still false.
  std::vector<char*> none;
  EXPECT_FALSE(TakeFlag(none, "--report-idle"));
}

}  // namespace
}  // namespace app
