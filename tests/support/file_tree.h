// Trees of files with reproducible content.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/scratch.h"

namespace support {

// Content by relative path: UTF-8, with '/' between folders. Folders exist through their files.
using FileTree = std::map<std::string, Bytes>;

// Bytes that do not compress.
Bytes RandomContent(size_t size, uint64_t seed);
// Bytes that compress about as well as text does.
Bytes CompressibleContent(size_t size, uint64_t seed);

// `file_count` files in nested folders, with short, long and Cyrillic names. Sizes run from 0 to
// `largest_size` and are mostly small.
FileTree SeededTree(uint64_t seed, int file_count = 40, size_t largest_size = 200 * kKiB);
// The same files, in `folder`.
FileTree Under(const std::string& folder, const FileTree& tree);

void WriteTree(const Path& folder, const FileTree& tree);
// The regular files below `folder`.
FileTree ReadTree(const Path& folder);

// Names the files that differ, where EXPECT_EQ would print every byte.
testing::AssertionResult SameTree(const FileTree& actual, const FileTree& expected);

}  // namespace support
