#include "files/ext2/journal_log.h"

#include <optional>
#include <set>
#include <vector>

#include "files/ext2/ext2_inode.h"
#include "files/ext2_format/journal_records.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/bytes.h"

namespace parter_ext2 {
namespace {

using namespace ext2_format::journal;

// Thrown where the journal cannot be understood.
struct Unreadable {};

class LogReader {
 public:
  explicit LogReader(ext2Super& super) : super_(super) {}

  JournalLog Read() {
    const Superblock& volume = super_.superblock();
    JournalLog log;
    if (!volume.HasJournal() || volume.journal_inode == 0) return log;
    try {
      OpenJournal(volume.journal_inode);
      if (!ReadHead()) return log;
      ReadTransactions(log);
    } catch (const Unreadable&) {
      log = {.state = JournalLog::State::kUnreadable};
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
      log = {.state = JournalLog::State::kUnreadable};
    }
    return log;
  }

 private:
  void OpenJournal(uint32_t number) {
    if (number > super_.superblock().inodes) throw Unreadable{};
    inode_ = super_.GetInode(number);
    file_blocks_ = inode_->GetBlockCount();
  }

  // The block of the volume that holds block `index` of the journal.
  uint32_t PlaceOf(uint64_t index) {
    if (index >= file_blocks_) throw Unreadable{};
    const uint32_t block = inode_->blocks().MapBlock(index);
    if (block == 0 || block >= super_.superblock().blocks) throw Unreadable{};
    return block;
  }

  // False where the log is empty.
  bool ReadHead() {
    const BlockRef block = super_.ReadBlock(PlaceOf(0));
    const auto head = LoadRecord<JournalSuperblock>(block.bytes());
    if (head.header.magic != kMagic ||
        (head.header.type != kSuperblock && head.header.type != kOldSuperblock) ||
        head.HasUnknownIncompatibleFeatures() || head.block_bytes != super_.block_size() ||
        head.blocks > file_blocks_) {
      throw Unreadable{};
    }
    if (head.start == 0) return false;
    if (head.first_log_block == 0 || head.start < head.first_log_block ||
        head.start >= head.blocks) {
      throw Unreadable{};
    }
    first_ = head.first_log_block;
    end_ = head.blocks;
    position_ = head.start;
    left_ = end_ - first_;
    sequence_ = head.sequence;
    summed_ = head.HasCommitChecksums();
    return true;
  }

  // The next block of the log, once round it at most; none past that.
  std::optional<uint32_t> Take() {
    if (left_ == 0) return std::nullopt;
    --left_;
    const uint32_t index = position_;
    position_ = position_ + 1 == end_ ? first_ : position_ + 1;
    return PlaceOf(index);
  }

  // A transaction counts only when its commit block follows it, and one that breaks ends the log:
  // the checker replays none after it.
  void ReadTransactions(JournalLog& log) {
    std::vector<std::pair<uint32_t, JournalLog::Copy>> tagged;
    std::set<uint32_t> revoked;
    bool committed = false;
    while (const std::optional<uint32_t> place = Take()) {
      const BlockRef block = super_.ReadBlock(*place);
      const auto header = LoadRecord<BlockHeader>(block.bytes());
      if (header.magic != kMagic || header.sequence != sequence_) break;
      if (header.type == kCommit) {
        // The checker replays nothing from a transaction whose sum is wrong, nor after it.
        if (!SumMatches(block.bytes())) break;
        sum_ = {};
        // A revocation in a transaction holds for its own copies and all before it.
        for (const uint32_t gone : revoked) log.copies.erase(gone);
        for (const auto& [target, copy] : tagged) {
          if (!revoked.contains(target)) log.copies[target] = copy;
        }
        tagged.clear();
        revoked.clear();
        committed = true;
        ++log.transactions;
        ++sequence_;
      } else if (header.type == kRevoke) {
        if (!ReadRevocations(block.bytes(), revoked)) break;
      } else if (header.type != kDescriptor || !ReadTags(block.bytes(), tagged)) {
        break;
      }
    }
    log.state = committed ? JournalLog::State::kCommitted : JournalLog::State::kNothingToReplay;
  }

  bool SumMatches(ConstByteSpan block) const {
    return !summed_ || LoadRecord<CommitBlock>(block).Matches(sum_.value());
  }

  // False where the tags are broken or their blocks run past the log.
  bool ReadTags(ConstByteSpan block, std::vector<std::pair<uint32_t, JournalLog::Copy>>& tagged) {
    if (summed_) sum_.Add(block);
    for (size_t offset = sizeof(BlockHeader); offset + sizeof(Tag) <= block.size();) {
      const auto tag = LoadRecord<Tag>(block, offset);
      if (tag.block >= super_.superblock().blocks) return false;
      const std::optional<uint32_t> copy = Take();
      if (!copy) return false;
      if (summed_) sum_.Add(super_.ReadBlock(*copy).bytes());
      tagged.emplace_back(
          tag.block, JournalLog::Copy{.block = *copy, .escaped = (tag.flags & Tag::kEscaped) != 0});
      if ((tag.flags & Tag::kLast) != 0) return true;
      offset += sizeof(Tag) + ((tag.flags & Tag::kSameUuid) != 0 ? 0 : Tag::kUuidBytes);
    }
    return true;
  }

  static bool ReadRevocations(ConstByteSpan block, std::set<uint32_t>& revoked) {
    const uint32_t end = LoadRecord<be32>(block, sizeof(BlockHeader));
    if (end > block.size() || end < sizeof(BlockHeader) + sizeof(be32)) return false;
    for (size_t offset = sizeof(BlockHeader) + sizeof(be32); offset + sizeof(be32) <= end;
         offset += sizeof(be32)) {
      revoked.insert(LoadRecord<be32>(block, offset));
    }
    return true;
  }

  ext2Super& super_;
  InodeRef inode_;
  uint64_t file_blocks_ = 0;
  uint32_t first_ = 0;
  uint32_t end_ = 0;
  uint32_t position_ = 0;
  uint32_t left_ = 0;
  uint32_t sequence_ = 0;
  bool summed_ = false;  // Whether commit blocks hold the sums of their transactions.
  CommitSum sum_;
};

}  // namespace

JournalLog ReadJournalLog(ext2Super& super) { return LogReader(super).Read(); }

}  // namespace parter_ext2
