/*
 * Reads the log of a volume into a map from volume blocks to their copies in the log, and lays out
 * new, empty journals. The Journal constructor checks the journal's superblock and runs ReadLog,
 * which moves a LogCursor through the log and merges the map at each commit. Overlay then patches
 * blocks read from the volume, while Replay writes the copies out and empties the map;
 * BlockToReset and Reset serve to mark the log empty. NewJournal splits a list of blocks into
 * pointer and data blocks and builds the inode and contents from them.
 */
#include "imaging/ext2/journal.h"

#include "files/ext2_format/journal_records.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/flags.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ext2 {
namespace {

// Marks, in a place stored in the map, a copy whose first four bytes the log changed because they
// equalled kMagic. Indexes into the journal must stay below this bit.
constexpr uint32_t kEscaped = 0x80000000;
constexpr size_t kReplayBatchBlocks = 1024;

using namespace ext2_format::journal;

}  // namespace

// A journal that cannot be read may hold transactions as well, so it is handled as one that does;
// its line says which it is.
void ThrowJournalUnreadable() {
  throw Error(make_error_wtext({ErrorCode::kUnfinishedTransactions},
                               Processor::String(CatalogueText(texts::kErrorJournalUnreadable))));
}

// Goes once round the log.
class Journal::LogCursor {
 public:
  // With first block 1, 1024 blocks and start 1020, Take gives 1020 to 1023 and then 1 to 1019,
  // which is 1023 blocks in all.
  explicit LogCursor(const JournalSuperblock& superblock)
      : first_(superblock.first_log_block),
        end_(superblock.blocks),
        position_(superblock.start),
        left_(end_ - first_) {}

  bool AtEnd() const { return left_ == 0; }

  uint32_t Take() {
    --left_;
    return std::exchange(position_, position_ + 1 == end_ ? first_ : position_ + 1);
  }

 private:
  uint32_t first_;
  uint32_t end_;
  uint32_t position_;
  uint32_t left_;
};

Journal::Journal(const FSProcessor& volume, std::vector<uint32_t> blocks)
    : volume_(&volume), blocks_(std::move(blocks)) {
  if (blocks_.empty()) ThrowJournalUnreadable();
  const auto superblock = LoadRecord<JournalSuperblock>(Load(0));
  if (superblock.header.magic != kMagic ||
      (superblock.header.type != kSuperblock && superblock.header.type != kOldSuperblock) ||
      superblock.HasUnknownFeatures() || superblock.block_bytes != volume.block_bytes() ||
      superblock.blocks > blocks_.size()) {
    ThrowJournalUnreadable();
  }
  next_sequence_ = superblock.sequence;
  summed_ = superblock.HasCommitChecksums();
  has_log_ = superblock.start != 0;
  if (!has_log_) return;
  // Block 0 is the superblock and no part of the log. A start at or past the end would never meet
  // the cursor's test for the wrap, and Load would index beyond the journal.
  if (superblock.first_log_block == 0 || superblock.start < superblock.first_log_block ||
      superblock.start >= superblock.blocks) {
    ThrowJournalUnreadable();
  }
  ReadLog(LogCursor(superblock));
}

AlignedBuffer Journal::Load(uint32_t index) const {
  return volume_->LoadSectors(blocks_[index] * volume_->block_size(), volume_->block_size());
}

// Only a commit block merges the map, so an unfinished last transaction has no effect; nor has
// one whose sum is wrong, which ends the log as the checker has it.
void Journal::ReadLog(LogCursor cursor) {
  CommitSum sum;
  while (!cursor.AtEnd()) {
    const AlignedBuffer block = Load(cursor.Take());
    const auto header = LoadRecord<BlockHeader>(block);
    // A block left from an earlier round has another sequence number, so it ends the log without
    // an error.
    if (header.magic != kMagic || header.sequence != next_sequence_) return;
    if (header.type == kCommit) {
      if (summed_ && !LoadRecord<CommitBlock>(block).Matches(sum.value())) return;
      sum = {};
      map_.Merge();
      ++next_sequence_;
      ++transactions_;
    } else if (header.type == kRevoke) {
      ReadRevocations(block);
    } else if (header.type != kDescriptor || !ReadDescriptor(block, cursor, sum)) {
      return;
    }
  }
}

// False when the tagged blocks run past the end of the log.
bool Journal::ReadDescriptor(ConstByteSpan block, LogCursor& cursor, CommitSum& sum) {
  if (summed_) sum.Add(block);
  for (size_t offset = sizeof(BlockHeader); offset + sizeof(Tag) <= block.size();) {
    const auto tag = LoadRecord<Tag>(block, offset);
    if (cursor.AtEnd()) return false;
    if (tag.block >= volume_->blocks()) ThrowJournalUnreadable();
    const uint32_t copy = cursor.Take();
    if (summed_) sum.Add(Load(copy));
    map_.Add(tag.block, copy | ((tag.flags & Tag::kEscaped) != 0 ? kEscaped : 0));
    if ((tag.flags & Tag::kLast) != 0) break;
    // A tag without kSameUuid is followed by a UUID. With a 12-byte header, 8-byte tags and a
    // 16-byte UUID after the first tag only, the tags lie at 12, 36, 44 and so on.
    offset += sizeof(Tag) + ((tag.flags & Tag::kSameUuid) != 0 ? 0 : Tag::kUuidBytes);
  }
  return true;
}

void Journal::ReadRevocations(ConstByteSpan block) {
  ByteReader reader(block, ThrowJournalUnreadable);
  reader.Skip(sizeof(BlockHeader));
  // The count is in bytes and includes the header and itself: 24 means two block numbers, at 16
  // and 20. Like the copies, revocations take effect only when a commit merges the map.
  const uint32_t end = reader.Read<be32>();
  while (reader.position() < end) map_.Add(reader.Read<be32>(), BlockRemapTable::kDeleted);
}

void Journal::ReadCopy(uint32_t place, ByteSpan room) const {
  std::ranges::copy(Load(place & ~kEscaped), room.begin());
  if ((place & kEscaped) != 0) StoreRecord<be32>(room, 0, kMagic);
}

void Journal::Overlay(std::span<const uint32_t> blocks, ByteSpan buffer) const {
  if (empty()) return;
  const size_t size = volume_->block_bytes();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (Holds(blocks[i])) ReadCopy(map_.Lookup(blocks[i])->value, buffer.subspan(i * size, size));
  }
}

bool Journal::Holds(uint32_t block) const {
  const auto item = map_.Lookup(block);
  return item && item->key == block;
}

void Journal::Replay(FSProcessor& volume) {
  if (empty()) return;
  BlockWriter writer(volume, kReplayBatchBlocks);
  for (const auto& [block, place] : map_.items()) ReadCopy(place, writer.Add(block));
  writer.Write();
  map_ = {};
}

// Names the journal's superblock even when no transaction was complete, as the log must still be
// marked empty.
std::optional<uint32_t> Journal::BlockToReset() const {
  return has_log_ ? std::optional(blocks_.front()) : std::nullopt;
}

// Takes the contents of the block that BlockToReset names. After committed transactions 7 and 8,
// next_sequence_ is 9 and 10 is stored.
void Journal::Reset(ByteSpan block) const {
  auto& superblock = RecordAt<JournalSuperblock>(block);
  superblock.start = 0;
  // The log may hold a part of the next transaction, which must never look current again.
  superblock.sequence = next_sequence_ + 1;
}

// With 256 pointers to a block, 1024 blocks need 4 indirect blocks for the 1012 beyond the 12
// direct ones, and a double indirect block: 1029 in all. The inode itself points to the first
// indirect block, hence the limit of pointers_per_block + 1.
uint32_t JournalBlockCount(uint32_t size, uint32_t pointers_per_block) {
  if (size <= kDirectBlocks) return size;
  const uint32_t indirect = DivideRoundingUp(size - kDirectBlocks, pointers_per_block);
  if (indirect > pointers_per_block + 1) ThrowInternal("too many indirect blocks for journal");
  return size + indirect + (indirect > 1 ? 1 : 0);
}

NewJournal::NewJournal(const Geometry& geometry, uint32_t size, std::vector<uint32_t> blocks)
    : block_bytes_(geometry.block_bytes) {
  if (blocks.size() != JournalBlockCount(size, geometry.PointersPerBlock())) {
    ThrowInternal("total journal size is miscalculated");
  }
  // The list holds the double indirect block, the indirect blocks, then the data. More than one
  // pointer block means that the first is the double indirect one.
  const auto data = blocks.end() - size;
  if (data - blocks.begin() > 1) double_indirect_ = blocks.front();
  indirect_.assign(blocks.begin() + double_indirect_.has_value(), data);
  data_.assign(data, blocks.end());
}

// Needs more than kDirectBlocks data blocks, since the direct pointers and the first indirect
// block are taken without a check.
Inode NewJournal::BuildJournalInode(uint32_t time) const {
  constexpr uint16_t kOwnerOnly = 0600;
  Inode inode{};
  inode.mode = ToNumber(FileType::kRegular) | kOwnerOnly;
  inode.links = 1;
  inode.size = data_.size() * block_bytes_;
  inode.access_time = inode.change_time = inode.modification_time = time;
  inode.block_count = (data_.size() + indirect_.size() + double_indirect_.has_value()) *
                      (block_bytes_ / Inode::kCountUnit);
  std::copy_n(data_.begin(), kDirectBlocks, inode.pointers.begin());
  inode.pointers[kDirectBlocks] = indirect_.front();
  inode.pointers[kDirectBlocks + 1] = double_indirect_.value_or(0);
  return inode;
}

void NewJournal::WritePointers(ByteSpan room, std::span<const uint32_t> blocks) const {
  const size_t count = std::min(blocks.size(), block_bytes_ / sizeof(le32));
  for (size_t i = 0; i < count; ++i) StoreRecord<le32>(room, i * sizeof(le32), blocks[i]);
}

void NewJournal::Write(BlockWriter& writer, const Superblock::Uuid& uuid) const {
  // The first indirect block is left out, as the inode points to it.
  if (double_indirect_)
    WritePointers(writer.Add(*double_indirect_), std::span(indirect_).subspan(1));
  for (size_t i = 0; i < indirect_.size(); ++i) {
    const size_t first = kDirectBlocks + i * (block_bytes_ / sizeof(le32));
    WritePointers(writer.Add(indirect_[i]), std::span(data_).subspan(first));
  }
  // The start field stays 0, which the Journal constructor takes as an empty log.
  StoreRecord(writer.Add(data_.front()), 0,
              JournalSuperblock{.header = {.magic = kMagic, .type = kSuperblock},
                                .block_bytes = block_bytes_,
                                .blocks = data_.size(),
                                .first_log_block = 1,
                                .sequence = 1,
                                .uuid = uuid,
                                .users = 1});
  for (const uint32_t block : std::span(data_).subspan(1)) writer.Add(block);
}

}  // namespace resizer::ext2
