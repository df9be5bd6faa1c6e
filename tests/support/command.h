// Runs the programs that make and judge test data. No shell is involved.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace support {

using Command = std::vector<std::string>;

struct CommandResult {
  int status = 0;  // The exit status, or 128 + the signal that ended the program.
  std::string out;
  std::string err;
};

// Throws when the program is not installed: a missing checker fails the test.
CommandResult RunCommand(const Command& command, std::string_view input = {});

// The standard output of a command that must succeed; throws with all of its output otherwise.
std::string OutputOf(const Command& command, std::string_view input = {});

// EXPECT_TRUE(CommandSucceeds({"e2fsck", "-fn", image})) shows the checker's output on failure.
testing::AssertionResult CommandSucceeds(const Command& command, std::string_view input = {});

// Runs the current test again in a copy of this program, on the host's cores `cores` (as taskset
// takes them), with the variables `settings` ("NAME=value") added to its environment. It succeeds
// only if the test ran there and passed.
testing::AssertionResult CurrentTestSucceeds(const std::string& cores, const Command& settings);

}  // namespace support
