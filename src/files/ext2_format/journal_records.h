// The stored records of an ext3 journal, whose fields are big-endian. The journal is a file of
// blocks: its superblock first, then a ring of logged blocks from `first_log_block` to `blocks`,
// each transaction a descriptor block of tags, the blocks that they name, and a commit block; a
// revoke block lists blocks that later transactions must not take from earlier ones.
#pragma once

#include <array>

#include "files/ext2_format/records.h"
#include "runtime/base/bytes.h"

namespace ext2_format::journal {

inline constexpr uint32_t kMagic = 0xC03B3998;

enum BlockType : uint32_t {
  kDescriptor = 1,
  kCommit = 2,
  kOldSuperblock = 3,  // ends before the features
  kSuperblock = 4,
  kRevoke = 5,
};

struct BlockHeader {
  be32 magic;
  be32 type;
  be32 sequence;
};
static_assert(sizeof(BlockHeader) == 12);

struct JournalSuperblock {
  static constexpr uint32_t kHasRevokeBlocks = 0x1;  // incompatible
  static constexpr uint32_t kCommitChecksums = 0x1;  // compatible: see CommitBlock

  BlockHeader header;
  be32 block_bytes;
  be32 blocks;
  be32 first_log_block;
  be32 sequence;  // of the first transaction
  be32 start;     // its block; 0 when the log is empty
  be32 error;
  be32 compatible_features;
  be32 incompatible_features;
  be32 read_only_features;
  Superblock::Uuid uuid;
  be32 users;

  // Incompatible features change the form of the tags and blocks, which our readers do not know.
  bool HasUnknownIncompatibleFeatures() const {
    return header.type == kSuperblock && (incompatible_features & ~kHasRevokeBlocks) != 0;
  }
  // Any feature at all but the sums of commit blocks, which a journal that we replay and write
  // again may not have.
  bool HasUnknownFeatures() const {
    return HasUnknownIncompatibleFeatures() ||
           (header.type == kSuperblock &&
            ((compatible_features & ~kCommitChecksums) != 0 || read_only_features != 0));
  }
  bool HasCommitChecksums() const {
    return header.type == kSuperblock && (compatible_features & kCommitChecksums) != 0;
  }
};
static_assert(sizeof(JournalSuperblock) == 68);

struct Tag {
  static constexpr uint32_t kEscaped = 0x1;   // the block began with kMagic, which was zeroed
  static constexpr uint32_t kSameUuid = 0x2;  // otherwise the journal's id follows
  static constexpr uint32_t kLast = 0x8;
  static constexpr size_t kUuidBytes = sizeof(Superblock::Uuid);

  be32 block;
  be32 flags;
};
static_assert(sizeof(Tag) == 8);

// Where the journal has kCommitChecksums, the commit block holds the CRC-32 (big-endian bit order,
// seeded with all ones, never inverted) of its transaction's descriptor blocks and the blocks that
// they tag, in the order logged. A transaction whose sum differs was not wholly written.
struct CommitBlock {
  static constexpr uint8_t kCrc32 = 1;
  static constexpr uint8_t kCrc32Bytes = 4;

  BlockHeader header;
  uint8_t checksum_type;
  uint8_t checksum_size;
  uint8_t padding[2];
  be32 checksum[8];
  be64 seconds;
  be32 nanoseconds;

  // A commit block that holds no sum passes where the sum is zeros too, as the checker has it.
  bool Matches(uint32_t sum) const {
    if (checksum_type == 0 && checksum_size == 0 && checksum[0] == 0) return true;
    return checksum_type == kCrc32 && checksum_size == kCrc32Bytes && checksum[0] == sum;
  }
};
static_assert(sizeof(CommitBlock) == 60);

// The sum of a transaction, as its commit block holds it.
class CommitSum {
 public:
  void Add(ConstByteSpan bytes) {
    for (const uint8_t byte : bytes) sum_ = (sum_ << 8) ^ kTable[((sum_ >> 24) ^ byte) & 0xFF];
  }
  uint32_t value() const { return sum_; }

 private:
  static constexpr uint32_t kPolynomial = 0x04C11DB7;
  static constexpr std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t index = 0; index < 256; ++index) {
      uint32_t value = index << 24;
      for (int bit = 0; bit < 8; ++bit) {
        value = (value & 0x80000000) != 0 ? (value << 1) ^ kPolynomial : value << 1;
      }
      table[index] = value;
    }
    return table;
  }();

  uint32_t sum_ = 0xFFFFFFFF;
};

}  // namespace ext2_format::journal
