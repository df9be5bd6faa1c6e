// The hashes of names by which a folder's index orders them, against those that debugfs gives.
#include "files/ext2_format/name_hash.h"

#include <regex>

#include <gtest/gtest.h>

#include "support/command.h"

namespace {

using namespace ext2_format;

// Names around the bytes that each round of a hash takes (16 and 32), and with bytes that the
// sign changes.
const std::string kNames[] = {"a",
                              "hello",
                              "abcd",
                              "lost+found",
                              "file06.txt",
                              std::string(15, 'x'),
                              std::string(16, 'y'),
                              std::string(17, 'z'),
                              std::string(31, 'q') + "1",
                              std::string(33, 'r'),
                              std::string(100, 'w') + "end",
                              "caf\xC3\xA9",
                              "\xFF\x80name",
                              "\xE2\x80\x94"
                              "dash\xE2\x80\x94"};

struct Seed {
  const char* uuid;
  std::array<uint8_t, 16> bytes;
};
const Seed kSeeds[] = {
    {"00000000-0000-0000-0000-000000000000", {}},
    {"01234567-89ab-cdef-fedc-ba9876543210",
     {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32,
      0x10}},
};

// debugfs numbers the kinds with unsigned bytes 3 to 5.
uint32_t DebugfsHash(const std::string& name, int kind, const char* seed) {
  const std::string out = support::OutputOf(
      {"debugfs", "-R",
       "dx_hash -h " + std::to_string(kind) + " -s " + std::string(seed) + " " + name});
  std::smatch match;
  if (!std::regex_search(out, match, std::regex(" is 0x([0-9a-f]+) "))) {
    ADD_FAILURE() << out;
    return 0;
  }
  return static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

TEST(NameHash, IsWhatDebugfsGivesForEachKindSignAndSeed) {
  for (const Seed& seed : kSeeds) {
    for (int kind = 0; kind < 6; ++kind) {
      Superblock super{};
      super.hash_seed = seed.bytes;
      super.flags = kind < 3 ? name_hash::kSignedBytes : name_hash::kUnsignedBytes;
      for (const std::string& name : kNames) {
        EXPECT_EQ(NameHash(name, static_cast<uint8_t>(kind % 3), super),
                  DebugfsHash(name, kind, seed.uuid))
            << "kind " << kind << ", seed " << seed.uuid << ", name " << name;
      }
    }
  }
}

}  // namespace
