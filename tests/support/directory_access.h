// File trees through the system's own directories. A failure of the file layer is thrown.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "runtime/base/directory.h"
#include "support/file_tree.h"

namespace support {

// Creates or replaces the file, and closes it without flushing.
void PutFile(rio_dir& directory, std::u16string_view path, ConstByteSpan content);
Bytes GetFile(i_dir& directory, std::u16string_view path);
// In the order of the listing.
std::vector<std::u16string> ListNames(i_dir& directory);

// The regular files below `directory`, reached through its iterators.
FileTree GetTree(i_dir& directory);

// Creates, overwrites, extends, cuts, moves and deletes files and folders at random, with short,
// long, Cyrillic and other names, and keeps `tree` equal to what the volume should hold. Names that
// need more than the OEM code page appear only with `any_character`.
void ChangeTreeAtRandom(rio_dir& root, FileTree& tree, uint64_t seed, int steps,
                        size_t largest_write, bool any_character);

// A root that refuses to make a file, read-only for the volume's reason, whose text holds `reason`.
testing::AssertionResult RefusesChangesSaying(rio_dir& root, std::string_view reason);

// Sends DismountRequest.
ErrorRef Dismount(i_dir& directory);

}  // namespace support
