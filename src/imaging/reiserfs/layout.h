// Where the fixed structures of a ReiserFS volume lie, and its superblock and bitmaps.
#pragma once

#include <optional>

#include "imaging/reiserfs/records.h"
#include "imaging/volume/fs_processor.h"
#include "runtime/base/arithmetic.h"

namespace resizer::reiserfs {

inline constexpr uint32_t kSmallestBlock = 512;
inline constexpr uint32_t kUsualJournal = 8192;

constexpr bool IsBlockSize(uint32_t bytes) {
  return std::has_single_bit(bytes) && bytes >= kSmallestBlock && bytes <= 8 * kKiB;
}

struct Layout {
  uint32_t block_bytes = 0;
  uint32_t blocks = 0;
  uint32_t journal_size = 0;
  bool version35 = false;

  // Nothing when the superblock contradicts itself. Its magic must have been checked.
  static std::optional<Layout> Of(const Superblock& superblock);
  bool operator==(const Layout&) const = default;

  uint32_t superblock_block() const { return kSuperblockOffset / block_bytes; }
  uint32_t journal_first() const { return superblock_block() + 2; }
  uint32_t journal_header() const { return journal_first() + journal_size; }
  uint32_t data_start() const { return journal_header() + 1; }
  uint32_t group_blocks() const { return block_bytes * 8; }
  uint32_t groups() const { return DivideRoundingUp(blocks, group_blocks()); }
  uint32_t BitmapBlock(uint32_t group) const {
    return group == 0 ? superblock_block() + 1 : group * group_blocks();
  }
  // A journal of another size is told by the magic of the volume.
  bool HasStandardJournal() const {
    return journal_size == std::min(kUsualJournal, group_blocks() - journal_first() - 1);
  }
  // All but the bitmaps.
  uint32_t available() const { return blocks - groups(); }
  size_t batch_blocks() const { return 16 * kMiB / block_bytes; }

  // The blocks before the data, and the bitmaps.
  Bitmap FixedBlocks() const;
};

// Whether the magic and the version are those of version 3.5 or 3.6, the latter also with a journal
// of its own size.
bool IsKnownVersion(const Superblock& superblock);

void WriteBlock(FSProcessor& target, uint32_t block, ConstByteSpan contents);
void WriteZeros(FSProcessor& target, uint32_t first_block, uint32_t end_block);
// The bitmap blocks of every group, one after the other, with the bits past the last block set.
// `used` has a bit for every block.
Bitmap PaddedBitmaps(const Layout& layout, const Bitmap& used);
// Those of the groups from `first_group` to before `end_group`.
void WriteBitmaps(FSProcessor& target, const Layout& layout, const Bitmap& used,
                  uint32_t first_group = 0, uint32_t end_group = UINT32_MAX);
// With its header.
void WriteEmptyJournal(FSProcessor& target, const Layout& layout,
                       const JournalParameters& parameters);

}  // namespace resizer::reiserfs
