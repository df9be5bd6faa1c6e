/*
 * A file held in memory is checked for its size, position and error state, which its calls share.
 * Once an error is set, reads and writes move nothing until the error is taken.
 */
#include "runtime/base/memory_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/base/file_request.h"

namespace {

using testing::ElementsAre;

constexpr std::array<uint8_t, 3> kData{1, 2, 3};

TEST(MemoryFile, FillsAGapWithZerosAlsoAfterItWasCut) {
  auto file = NewMemoryFile(kData);
  file->SetSize(1);
  file->SeekSet(3);
  // The cut leaves only the 1, so positions 1 and 2 must read as zeros, not as the old 2 and 3.
  EXPECT_EQ(file->Write(kData), 3u);
  file->Rewind();
  std::array<uint8_t, 7> all{};
  EXPECT_EQ(file->Read(all), 6u);
  EXPECT_THAT(all, ElementsAre(1, 0, 0, 1, 2, 3, 0));
  EXPECT_TRUE(file->ok());
}

TEST(MemoryFile, MovesNothingOutsideItsLimits) {
  auto file = NewMemoryFile(kData);
  std::array<uint8_t, 1> byte{};
  // A position before the start is kept and is no error; transfers there just move zero bytes.
  EXPECT_EQ(static_cast<int64_t>(file->SeekCur(-3)), -3);
  EXPECT_EQ(file->Read(byte), 0u);
  EXPECT_EQ(file->Write(byte), 0u);
  EXPECT_TRUE(file->ok());
  file->SetSize(kMemoryFileLimit + 1);
  EXPECT_TRUE(file->failed_with(FileError::kWrite));
  EXPECT_EQ(file->GetSize(), 3u);
}

TEST(MemoryFile, AnErrorSticksUntilItIsTaken) {
  auto file = NewMemoryFile(kData);
  std::array<uint8_t, 4> buffer{};
  EXPECT_FALSE(stream_read_exact(*file, buffer));
  file->Rewind();
  EXPECT_EQ(file->Read(buffer), 0u);
  EXPECT_EQ(file->Write(buffer), 0u);
  DismountRequest request;
  file->QueryExtension(request);
  EXPECT_TRUE(stream_take_error(*file).Is(FileError::kEndOfFile));
  // The rewind took effect despite the error, so all three bytes are read again.
  EXPECT_EQ(file->Read(buffer), 3u);
}

}  // namespace
