// What the ext3 journal of a volume that waits for its replay holds. The journal is a file whose
// first block is a superblock and whose other blocks are a circular log of transactions:
//
//   (descriptor, the blocks that it tags | revoke block)... | commit block
//
// Every block of the log begins with a header of magic, type and the transaction's sequence, and
// all of its fields are big-endian. The log is read only, never replayed onto the volume.
#pragma once

#include <cstdint>
#include <map>

#include "files/ext2/ext2_super.h"

namespace parter_ext2 {

struct JournalLog {
  enum class State {
    kNothingToReplay,  // no journal, an empty log, or no transaction in it that was committed
    kCommitted,        // the log holds committed transactions: `copies` is what their replay writes
    kUnreadable,       // the journal, or its log, cannot be understood
  };
  // The newest committed copy of a block of the volume: the block of the volume that holds it, and
  // whether its first four bytes were the journal's magic, which the log keeps zeroed.
  struct Copy {
    uint32_t block = 0;
    bool escaped = false;
  };

  State state = State::kNothingToReplay;
  std::map<uint32_t, Copy> copies;  // by the block of the volume that the copy is of
  uint64_t transactions = 0;        // committed, that the replay takes
};

// Reads the log of the volume's journal as the checker would replay it: transaction by transaction
// from the log's start, up to the first block that breaks the chain, each transaction counted only
// when its commit block follows, revoked blocks left out.
JournalLog ReadJournalLog(ext2Super& super);

}  // namespace parter_ext2
