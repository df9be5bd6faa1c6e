/*
 * Shows a ReiserFS volume as it would be with its journal replayed, and writes nothing before
 * Flush. The constructor finds the first unflushed transaction, by the journal's header or else by
 * a scan, and Replay enters the logged blocks in a table with the places of their copies. Reads
 * then look blocks up in that table. Replay also moves the header in memory past what it took in,
 * ready for Flush to store.
 */
#include "imaging/reiserfs/journal.h"

#include "imaging/volume/block_writer.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer::reiserfs {
namespace {

constexpr uint32_t kLowestMountId = 9;
// The logged blocks come between a description and a commit.
constexpr uint32_t kTransactionOverhead = 2;

[[noreturn]] void ThrowUnfinished() { Throw(ErrorCode::kUnfinishedTransactions); }

}  // namespace

struct JournalOverlay::Transaction {
  uint32_t RealBlock(uint32_t index) const {
    // Block numbers fill the description first and go on in the commit. With 4096 bytes, 24 of
    // them for the head and the magic, the description has 1018, so index 1018 is the commit's
    // first. A number past the commit's end throws.
    const size_t in_description =
        (description.size() - sizeof(head) - TransactionDescription::kMagicFromEnd) / sizeof(le32);
    if (index < in_description) {
      return LoadRecord<le32>(description, sizeof(head) + index * sizeof(le32));
    }
    const size_t offset = sizeof(TransactionCommit) + (index - in_description) * sizeof(le32);
    return LoadRecord<le32>(commit, offset, ThrowUnfinished);
  }

  TransactionDescription head;
  AlignedBuffer description;
  AlignedBuffer commit;
};

JournalOverlay::JournalOverlay(FSProcessor& volume, const Layout& layout)
    : volume_(volume), layout_(layout) {
  header_ = LoadRecord<JournalHeader>(LoadBlock(layout.journal_header()));
  const uint32_t offset = header_.first_unflushed_offset;
  // An offset of 0 looks the same as a header that was never filled, so it goes to the scan as
  // well.
  if (offset != 0 && offset < layout.journal_size && header_.last_flushed_id != 0) {
    Replay({offset, header_.last_flushed_id + 1, header_.mount_id});
  } else if (const std::optional<Start> start = FindOldestTransaction()) {
    Replay(*start);
  }
  copies_.Merge();
}

AlignedBuffer JournalOverlay::LoadAt(uint64_t offset) const {
  // The journal is a ring: with 8192 blocks, a transaction of 5 at offset 8190 has its commit at
  // 8196, which is block 4.
  return LoadBlock(layout_.journal_first() + offset % layout_.journal_size);
}

std::optional<JournalOverlay::Transaction> JournalOverlay::LoadTransaction(
    uint32_t offset, uint32_t lowest_mount_id) {
  AlignedBuffer description = LoadAt(offset);
  const auto head = LoadRecord<TransactionDescription>(description);
  const ConstByteSpan magic = description.span().last(TransactionDescription::kMagicFromEnd);
  const uint32_t longest = header_.parameters.longest_transaction;
  // The length is checked here before it is used to find the commit. An id above `highest_id_` is
  // refused because it follows a torn transaction.
  if (head.length == 0 || !BytesAsText(magic).starts_with(TransactionDescription::kMagic) ||
      head.id > highest_id_ || head.mount_id < lowest_mount_id ||
      head.length > (longest != 0 ? longest : JournalParameters::kUsualLongestTransaction)) {
    return std::nullopt;
  }
  AlignedBuffer commit = LoadAt(uint64_t{offset} + head.length + 1);
  const auto tail = LoadRecord<TransactionCommit>(commit);
  if (tail.id != head.id || tail.length != head.length) {
    highest_id_ = head.id;  // nothing that came after a torn transaction counts
    return std::nullopt;
  }
  return Transaction{head, std::move(description), std::move(commit)};
}

// What has been flushed must not come back: its blocks may hold file data by now.
std::optional<JournalOverlay::Start> JournalOverlay::FindOldestTransaction() {
  std::optional<Start> oldest;
  uint32_t mount_id = kLowestMountId;
  for (uint64_t offset = 0; offset < layout_.journal_size;) {
    const std::optional<Transaction> found = LoadTransaction(offset, mount_id);
    if (!found) {
      // A transaction may begin at any block, so after a miss the scan goes on by one; after a hit
      // it passes the whole transaction, 7 blocks for a length of 5.
      ++offset;
      continue;
    }
    const TransactionDescription& head = found->head;
    mount_id = head.mount_id;
    // A later mount replaces what was found before it; within one mount the lowest id wins. As
    // `mount_id` follows the last hit, descriptions of earlier mounts are no longer accepted.
    const bool starts = !oldest || mount_id > oldest->mount_id || head.id < oldest->id;
    if (starts && head.id > header_.last_flushed_id) {
      oldest = Start{static_cast<uint32_t>(offset), head.id, mount_id};
    }
    offset += uint64_t{head.length} + kTransactionOverhead;
  }
  return oldest;
}

void JournalOverlay::Replay(const Start& start) {
  uint32_t offset = start.offset;
  for (uint64_t expected_id = start.id;;) {
    const std::optional<Transaction> next = LoadTransaction(offset, 0);
    // A lower id is a remnant of an earlier round of the ring, and marks the end of what can be
    // replayed.
    if (!next || next->head.id < expected_id || next->head.mount_id != start.mount_id) break;
    for (uint32_t index = 0; index < next->head.length; ++index) {
      const uint32_t block = next->RealBlock(index);
      // The journal's own blocks cannot be logged ones: LoadAt reads through Locate, and such an
      // entry would turn the reads of the journal elsewhere.
      if (block >= layout_.blocks ||
          (block >= layout_.journal_first() && block <= layout_.journal_header())) {
        ThrowUnfinished();
      }
      // Transactions come oldest first, so the newer copy of a block logged twice is added later.
      copies_.Add(block, layout_.journal_first() + (offset + 1 + index) % layout_.journal_size);
    }
    offset = (offset + next->head.length + kTransactionOverhead) % layout_.journal_size;
    // Made in 64 bits, so that the highest id does not wrap to 0 and let old transactions in.
    expected_id = next->head.id + uint64_t{1};
    header_.first_unflushed_offset = offset;
    header_.last_flushed_id = next->head.id;
  }
  header_.mount_id = start.mount_id + 1;
}

uint32_t JournalOverlay::Locate(uint32_t block) const {
  const std::optional<BlockRemapTable::Item> copy = copies_.Lookup(block);
  // An item with another key says nothing of this block, which is then read from its own place.
  return copy && copy->key == block ? copy->value : block;
}

void JournalOverlay::ReadBlocks(std::span<const uint32_t> blocks, ByteSpan buffer) const {
  std::vector<uint32_t> places(blocks.begin(), blocks.end());
  for (uint32_t& place : places) place = Locate(place);
  volume_.ReadBlockList(places, buffer);
}

AlignedBuffer JournalOverlay::LoadBlock(uint32_t block) const {
  return volume_.LoadSectors(Locate(block) * volume_.block_size(), volume_.block_size());
}

void JournalOverlay::Flush() {
  if (copies_.items().empty()) return;
  BlockWriter writer(volume_, layout_.batch_blocks());
  for (const auto& [block, copy] : copies_.items()) {
    // LoadBlock reads the copy in the journal, since the table still holds the block; it is
    // emptied after the write.
    std::ranges::copy(LoadBlock(block), writer.Add(block).begin());
  }
  writer.Write();
  copies_ = {};
  // The header goes last. If the work stops before this, the header on disk still leads to the
  // same transactions, and they can be replayed again.
  WriteBlock(volume_, layout_.journal_header(), BytesOf(header_));
}

}  // namespace resizer::reiserfs
