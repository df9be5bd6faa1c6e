/*
 * Queued writes are checked against a real file in a scratch directory. The fixture opens one
 * descriptor and closes it in its destructor, which runs after the test body, so a local queue
 * ends while the descriptor is still open. One test reads the file back after draining and after
 * the queue ends; the other uses a read-only descriptor to make writing fail.
 */
#include "platform/host/write_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/scratch.h"

namespace platform::host {
namespace {

class WriteQueueTest : public testing::Test {
 protected:
  int Open(int flags) {
    file_ = open((scratch_ / "file").c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(file_, 0);
    return file_;
  }
  ~WriteQueueTest() override {
    if (file_ >= 0) close(file_);
  }

  support::ScratchDir scratch_;
  int file_ = -1;
};

// More than the queue holds, each piece overwriting the end of the one before it.
TEST_F(WriteQueueTest, WritesReachTheFileInTheOrderGiven) {
  constexpr size_t kPiece = 3 << 20;
  constexpr size_t kPieces = 9;
  {
    WriteQueue queue(Open(O_RDWR));
    // Pieces start kPiece - 512 apart, so each covers the last 512 bytes of its predecessor; two
    // pieces swapped in order would leave the older value there.
    for (size_t piece = 0; piece < kPieces; ++piece) {
      const std::vector<uint8_t> data(kPiece, static_cast<uint8_t>(piece + 1));
      ASSERT_TRUE(queue.Write(piece * (kPiece - 512), data));
    }
    ASSERT_TRUE(queue.Drain());
    EXPECT_EQ(support::ReadFileRange(scratch_ / "file", kPiece - 513, 2), (Bytes{1, 2}));
    // What is still queued when the queue ends is written too.
    ASSERT_TRUE(queue.Write(0, std::vector<uint8_t>(512, 0xEE)));
  }
  const Bytes file = support::ReadFile(scratch_ / "file");
  ASSERT_EQ(file.size(), kPieces * (kPiece - 512) + 512);
  EXPECT_EQ(file[511], 0xEE);
  EXPECT_EQ(file[512], 1);
  for (size_t piece = 1; piece < kPieces; ++piece) {
    // For piece 1 these two bytes hold 1, the last of piece 0 left uncovered, and 2, the last of
    // the overlap.
    EXPECT_EQ(file[piece * (kPiece - 512) - 1], piece) << piece;
    EXPECT_EQ(file[piece * (kPiece - 512) + 511], piece + 1) << piece;
  }
}

TEST_F(WriteQueueTest, AFailedWriteFailsEveryLaterWriteAndDrain) {
  WriteQueue queue(Open(O_RDONLY));
  const std::vector<uint8_t> data(4096, 7);
  EXPECT_TRUE(queue.Write(0, data));  // Only queued so far.
  EXPECT_FALSE(queue.Drain());
  EXPECT_FALSE(queue.Write(4096, data));
  EXPECT_FALSE(queue.Drain());
}

}  // namespace
}  // namespace platform::host
