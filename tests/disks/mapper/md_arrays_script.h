// tests/support/md_arrays.py, which writes the members of an md array over a volume image in a
// folder and checks an image against them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/command.h"
#include "support/scratch.h"

namespace mapper_test {

// How the array lays out its data: its md level and layout, its chunk in sectors, its members and
// where their data begin.
struct MdArrayShape {
  uint32_t level = 0;
  uint32_t layout = 0;
  uint32_t chunk = 0;
  uint32_t members = 0;
  uint64_t data_offset = 0;
};

// Runs the script's `command` ("split", "check") over the members in `folder` and `image`; a
// check leaves the member `absent` out.
inline testing::AssertionResult MdArraysScript(const std::string& command,
                                               const MdArrayShape& shape,
                                               const support::Path& image,
                                               const support::Path& folder,
                                               std::optional<uint32_t> absent = {}) {
  support::Command line = {"python3",
                           MD_ARRAYS_SCRIPT,
                           command,
                           std::to_string(shape.level),
                           std::to_string(shape.layout),
                           std::to_string(shape.chunk),
                           std::to_string(shape.members),
                           std::to_string(shape.data_offset),
                           image.string(),
                           folder.string()};
  if (absent) line.push_back(std::to_string(*absent));
  return support::CommandSucceeds(line);
}

}  // namespace mapper_test
