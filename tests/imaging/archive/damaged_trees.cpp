#include "imaging/archive/damaged_trees.h"

#include <algorithm>
#include <stdexcept>

#include "imaging/archive/fixture.h"
#include "support/command.h"

namespace Archive {

using namespace support;

namespace {

constexpr size_t kFatEntry = 32;
constexpr uint8_t kFatDirectory = 0x10;
constexpr size_t kSector = 512;

// The parts of an NTFS index entry that are changed here, from its start: the record that it names,
// the length of its key, and in the key (the file's name attribute) its flags and its name.
constexpr size_t kIndexFile = 0x00;
constexpr size_t kIndexKeyLength = 0x0A;
constexpr size_t kIndexKey = 0x10;
constexpr size_t kIndexNameFlags = 0x10 + 0x38;
constexpr size_t kIndexName = 0x10 + 0x42;
constexpr uint32_t kNameIndexFlag = 0x10000000;  // The file is a folder.

uint16_t Load16(ConstByteSpan bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }
uint32_t Load32(ConstByteSpan bytes, size_t at) {
  return Load16(bytes, at) | Load16(bytes, at + 2) << 16;
}
void Store16(ByteSpan bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Store32(ByteSpan bytes, size_t at, uint32_t value) {
  Store16(bytes, at, static_cast<uint16_t>(value));
  Store16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The last two bytes of each sector of an NTFS record or index block stand in for its fix-up
// number: a field there could not be changed in place.
void RequireClearOfFixUps(size_t at, size_t size) {
  const size_t end_of_sector = at / kSector * kSector + kSector - 2;
  if (at + size > end_of_sector) throw std::runtime_error("The entry's field lies on a fix-up");
}

std::string Chain(int depth, std::string_view name) {
  std::string path;
  for (int level = 0; level < depth; ++level) path.append(name).append("/");
  return path;
}

std::vector<std::u16string> SecondNames(int depth, std::u16string_view first,
                                        std::u16string_view second) {
  std::vector<std::u16string> paths;
  for (int level = depth - 1; level >= 0; --level) {
    std::u16string path = u"C:";
    for (int above = 0; above < level; ++above) path.append(u"\\").append(first);
    paths.push_back(path.append(u"\\").append(second));
  }
  return paths;
}

}  // namespace

std::string LeafOfFoldersReachedTwice(VolumeType type, int depth) {
  const bool fat =
      type == VolumeType::kFat12 || type == VolumeType::kFat16 || type == VolumeType::kFat32;
  return Chain(depth, fat ? "A" : "a") + "leaf";
}

std::vector<std::u16string> MakeFoldersReachedTwice(const Path& image, VolumeType type, int depth) {
  const bool fat =
      type == VolumeType::kFat12 || type == VolumeType::kFat16 || type == VolumeType::kFat32;
  FileTree tree = {{LeafOfFoldersReachedTwice(type, depth), Text("leaf")}};
  if (fat) {
    for (int level = 0; level < depth; ++level) tree[Chain(level, "A") + "B"] = {};
  }
  MakeVolume(image, type, 32 * kMiB, tree);
  if (!fat) {
    std::string commands;
    for (int level = 0; level < depth; ++level) {
      const std::string above = "/" + Chain(level, "a");
      commands += "link " + above + "a " + above + "b\n";
    }
    OutputOf({"debugfs", "-w", "-f", "-", image.string()}, commands);
    return SecondNames(depth, u"a", u"b");
  }
  Bytes bytes = ReadFile(image);
  // Each folder holds ".", "..", "A" and "B" in its first sector; "B" comes after "A".
  for (size_t at = 0; at + kFatEntry <= bytes.size(); at += kFatEntry) {
    if (!std::ranges::equal(ByteSpan(bytes).subspan(at, 11), Text("B          "))) continue;
    const size_t sector = at / kSector * kSector;
    size_t folder = sector;
    while (folder < sector + kSector &&
           !std::ranges::equal(ByteSpan(bytes).subspan(folder, 11), Text("A          "))) {
      folder += kFatEntry;
    }
    if (folder == sector + kSector) throw std::runtime_error("No folder beside B");
    size_t second = at;
    if (folder > at) {
      std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(folder),
                       bytes.begin() + static_cast<std::ptrdiff_t>(folder + kFatEntry),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at));
      std::swap(folder, second);
    }
    MakeFatFolderEntry(bytes, second, FatFirstClusterOf(bytes, folder));
  }
  WriteFile(image, bytes);
  return SecondNames(depth, u"A", u"B");
}

size_t FatEntryOf(ConstByteSpan image, std::string_view short_name) {
  for (size_t at = 0; at + kFatEntry <= image.size(); at += kFatEntry) {
    if (std::ranges::equal(image.subspan(at, short_name.size()), Text(short_name))) return at;
  }
  throw std::runtime_error("No FAT entry " + std::string(short_name));
}

uint32_t FatFirstClusterOf(ConstByteSpan image, size_t entry) {
  return uint32_t{Load16(image, entry + 20)} << 16 | Load16(image, entry + 26);
}

void MakeFatFolderEntry(ByteSpan image, size_t entry, uint32_t cluster) {
  image[entry + 11] = kFatDirectory;
  Store16(image, entry + 20, static_cast<uint16_t>(cluster >> 16));
  Store16(image, entry + 26, static_cast<uint16_t>(cluster));
  Store32(image, entry + 28, 0);  // A folder has no size.
}

std::vector<size_t> NtfsIndexEntriesOf(ConstByteSpan image, std::u16string_view name) {
  std::vector<size_t> entries;
  Bytes key = {static_cast<uint8_t>(name.size()), 0};
  for (const char16_t unit : name) key.insert(key.end(), {uint8_t(unit), uint8_t(unit >> 8)});
  for (size_t at = kIndexName; at + key.size() <= image.size(); at += 2) {
    // Any name space: the second byte stands for it.
    if (image[at - 2] != key[0] ||
        !std::ranges::equal(image.subspan(at, key.size() - 2), ByteSpan(key).subspan(2))) {
      continue;
    }
    const size_t entry = at - kIndexName;
    // The record's own name attribute holds the name too, but with no key length before it.
    if (Load16(image, entry + kIndexKeyLength) == 0x42 + 2 * name.size()) entries.push_back(entry);
  }
  if (entries.empty()) throw std::runtime_error("No NTFS index entry of that name");
  return entries;
}

size_t NtfsIndexEntryIn(ConstByteSpan image, size_t parent, std::u16string_view name) {
  RequireClearOfFixUps(parent + kIndexFile, 8);
  for (const size_t entry : NtfsIndexEntriesOf(image, name)) {
    // The key begins with the reference of the folder that holds the file, less its sequence.
    RequireClearOfFixUps(entry + kIndexKey, 6);
    if (std::ranges::equal(image.subspan(entry + kIndexKey, 6), image.subspan(parent, 6))) {
      return entry;
    }
  }
  throw std::runtime_error("No NTFS index entry of that name in that folder");
}

void PointNtfsIndexEntries(ByteSpan image, std::u16string_view name, size_t named) {
  RequireClearOfFixUps(named + kIndexFile, 8);
  for (const size_t entry : NtfsIndexEntriesOf(image, name)) {
    RequireClearOfFixUps(entry + kIndexFile, 8);
    RequireClearOfFixUps(entry + kIndexNameFlags, 4);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(named + kIndexFile), 8,
                image.begin() + static_cast<std::ptrdiff_t>(entry + kIndexFile));
    Store32(image, entry + kIndexNameFlags,
            Load32(image, entry + kIndexNameFlags) | kNameIndexFlag);
  }
}

}  // namespace Archive
