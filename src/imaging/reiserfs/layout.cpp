/*
 * Checks a superblock's fields against each other, derives from them where each fixed structure
 * lies, and writes those structures to a target. Layout::Of needs a magic that IsKnownVersion has
 * accepted, because the magic alone decides how long the superblock is. The writers expect a
 * target whose block size equals the layout's, and the bitmaps are cut from one padded copy of the
 * used bits.
 */
#include "imaging/reiserfs/layout.h"

namespace resizer::reiserfs {

bool IsKnownVersion(const Superblock& superblock) {
  if (superblock.HasMagic(Superblock::kMagic35)) return superblock.version == 0;
  if (superblock.HasMagic(Superblock::kMagicOtherJournal)) {
    // The reserved area must hold the journal and its header block, so a journal of 8192 blocks
    // needs 8193 here.
    return superblock.version == Superblock::kVersion36 && superblock.journal.device == 0 &&
           superblock.reserved_for_journal == superblock.journal.size + 1;
  }
  return superblock.HasMagic(Superblock::kMagic36) &&
         (superblock.version == 0 || superblock.version == Superblock::kVersion36);
}

std::optional<Layout> Layout::Of(const Superblock& superblock) {
  const Layout layout{superblock.block_bytes, superblock.block_count, superblock.journal.size,
                      superblock.HasMagic(Superblock::kMagic35)};
  // Comes first because the functions used below divide by the block size.
  if (!IsBlockSize(layout.block_bytes)) return std::nullopt;
  const size_t size = layout.version35 ? Superblock::kSize35 : sizeof(Superblock);
  const uint32_t root = superblock.root_block;
  // The journal size is bounded before data_start() adds to it, so that sum cannot wrap. With
  // 4096-byte blocks and a journal of 8192, the superblock is block 16, the journal starts at 18,
  // its header is 8210 and data starts at 8211. The root may not be a multiple of 32768 there,
  // since those blocks are bitmaps.
  const bool sound = superblock.journal.first_block == layout.journal_first() &&
                     superblock.id_map_capacity <= (layout.block_bytes - size) / sizeof(le32) &&
                     superblock.id_map_size <= superblock.id_map_capacity &&
                     layout.journal_size < layout.group_blocks() &&
                     layout.data_start() <= layout.group_blocks() &&
                     superblock.bitmap_count == layout.groups() && root >= layout.data_start() &&
                     root < layout.blocks && root % layout.group_blocks() != 0 &&
                     superblock.free_blocks < layout.available();
  return sound ? std::optional(layout) : std::nullopt;
}

Bitmap Layout::FixedBlocks() const {
  Bitmap fixed(blocks);
  fixed.SetRange(0, data_start());
  for (uint32_t group = 0; group < groups(); ++group) fixed.SetBit(BitmapBlock(group));
  return fixed;
}

void WriteBlock(FSProcessor& target, uint32_t block, ConstByteSpan contents) {
  AlignedBuffer buffer(target.block_bytes());
  // Contents may be shorter than a block, as the 44-byte journal header is, but never longer.
  std::ranges::copy(contents, buffer.begin());
  target.WriteBlockList({&block, 1}, buffer);
}

void WriteZeros(FSProcessor& target, uint32_t first_block, uint32_t end_block) {
  const AlignedBuffer zeros(kMiB);
  const uint32_t step = zeros.size() / target.block_bytes();
  for (uint32_t block = first_block; block < end_block; block += step) {
    const size_t size = std::min(step, end_block - block) * target.block_bytes();
    target.WriteSectors(block * target.block_size(), zeros.span().first(size));
    target.ReportProgress();
  }
}

Bitmap PaddedBitmaps(const Layout& layout, const Bitmap& used) {
  Bitmap padded(uint64_t{layout.groups()} * layout.group_blocks());
  padded |= used;
  // With 4096-byte blocks, 100000 blocks make 4 groups and 131072 bits, of which 100000 to 131071
  // are set here so that they never look free.
  padded.SetRange(layout.blocks, padded.size());
  return padded;
}

void WriteBitmaps(FSProcessor& target, const Layout& layout, const Bitmap& used,
                  uint32_t first_group, uint32_t end_group) {
  const Bitmap padded = PaddedBitmaps(layout, used);
  for (uint32_t group = first_group; group < std::min(end_group, layout.groups()); ++group) {
    WriteBlock(target, layout.BitmapBlock(group),
               padded.bytes().subspan(size_t{group} * layout.block_bytes, layout.block_bytes));
  }
}

void WriteEmptyJournal(FSProcessor& target, const Layout& layout,
                       const JournalParameters& parameters) {
  // Clears old transaction descriptions, which could otherwise be taken for logged blocks. The end
  // is exclusive; the header follows in its own write.
  WriteZeros(target, layout.journal_first(), layout.journal_header());
  WriteBlock(target, layout.journal_header(), BytesOf(JournalHeader{.parameters = parameters}));
}

}  // namespace resizer::reiserfs
