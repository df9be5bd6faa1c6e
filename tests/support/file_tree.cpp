/*
 * Makes file trees from seeds, writes them to folders, reads them back and compares them. A tree
 * maps paths relative to its folder to contents, so what WriteTree wrote and ReadTree read can go
 * straight to SameTree.
 */
#include "support/file_tree.h"

#include <random>
#include <sstream>

namespace support {

Bytes RandomContent(size_t size, uint64_t seed) {
  std::mt19937_64 random(seed);
  Bytes content(size);
  for (size_t offset = 0; offset < size; offset += sizeof(uint64_t)) {
    const uint64_t word = random();
    // The last word is cut to fit: for 10 bytes the second copy takes only 2.
    std::memcpy(content.data() + offset, &word, std::min(sizeof word, size - offset));
  }
  return content;
}

// Strings together words picked from a vocabulary of 256, 3072 bytes in all, so longer content has
// to repeat some and a compressor finds matches.
Bytes CompressibleContent(size_t size, uint64_t seed) {
  constexpr size_t kWordSize = 12, kWordCount = 256;
  const Bytes words = RandomContent(kWordSize * kWordCount, seed);
  std::mt19937_64 random(seed);
  Bytes content(size);
  for (size_t offset = 0; offset < size; offset += kWordSize) {
    std::memcpy(content.data() + offset, words.data() + random() % kWordCount * kWordSize,
                std::min(kWordSize, size - offset));
  }
  return content;
}

FileTree Under(const std::string& folder, const FileTree& tree) {
  FileTree moved;
  for (const auto& [path, content] : tree) moved[folder + "/" + path] = content;
  return moved;
}

// All choices come from one generator, so adding, dropping or reordering a draw changes the tree
// that a seed stands for.
FileTree SeededTree(uint64_t seed, int file_count, size_t largest_size) {
  constexpr const char* kFolders[] = {"", "DOCS/", "DOCS/Old letters/", "Документы/", "a/b/c/"};
  constexpr const char* kStems[] = {"F", "A rather long file name ", "Отчёт ", "lower"};
  std::mt19937_64 random(seed);
  FileTree tree;
  for (int i = 0; i < file_count; ++i) {
    std::string name = kFolders[random() % std::size(kFolders)];
    // The index keeps the names apart even when folder and stem are the same.
    name += kStems[random() % std::size(kStems)] + std::to_string(i) + ".BIN";
    // The shift is 0, 3, 6 or 9 bits, which favours small files: a largest size of 1 MiB gives
    // limits of 1 MiB, 128 KiB, 16 KiB or 2 KiB.
    const size_t limit = largest_size >> random() % 4 * 3;
    // The first file has the largest size and the second is empty, whatever the seed.
    const size_t size = i == 0 ? largest_size : i == 1 ? 0 : random() % (limit + 1);
    tree[name] = (i % 2 == 0 ? RandomContent : CompressibleContent)(size, random());
  }
  return tree;
}

void WriteTree(const Path& folder, const FileTree& tree) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, content] : tree) {
    std::filesystem::create_directories((folder / name).parent_path());
    WriteFile(folder / name, content);
  }
}

FileTree ReadTree(const Path& folder) {
  FileTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // is_regular_file follows links, so links are ruled out first. Folders are not recorded, so an
    // empty one leaves no trace in the tree.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    tree[entry.path().lexically_relative(folder)] = ReadFile(entry);
  }
  return tree;
}

testing::AssertionResult SameTree(const FileTree& actual, const FileTree& expected) {
  std::ostringstream faults;
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      faults << "\nmissing: " << name;
    } else if (found->second != content) {
      // mismatch stops at the end of the shorter content: if 60 of 100 expected bytes are there
      // and agree, this reports byte 60.
      faults << "\ndiffers from byte "
             << std::ranges::mismatch(content, found->second).in1 - content.begin() << " ("
             << found->second.size() << " bytes, expected " << content.size() << "): " << name;
    }
  }
  // Names in both trees were compared above, so only the extra ones are left to find.
  for (const auto& [name, content] : actual) {
    if (!expected.contains(name)) faults << "\nunexpected: " << name;
  }
  if (faults.view().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults.str();
}

}  // namespace support
