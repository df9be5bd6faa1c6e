#include "imaging/archive/zeroed_bytes.h"

#include <gmock/gmock.h>

#include "runtime/base/byte_writer.h"

namespace Archive {
namespace {

using Range = ZeroedBytes::Range;

constexpr size_t kSector = 512;

// Bytes that hold no zero sector, with the sectors `zeroed` (by number) cleared.
Bytes Data(size_t sectors, std::initializer_list<size_t> zeroed = {}) {
  Bytes bytes(sectors * kSector);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251 + 1);
  for (const size_t sector : zeroed) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(sector * kSector), kSector, 0);
  }
  return bytes;
}

// A record of a Windows data stream: its header and name, and a sparse block's offset.
Bytes Head(uint32_t id, std::u16string_view name, uint64_t data_size, uint64_t sparse_at = 0) {
  const bool sparse = id == WindowsStreamHeader::kSparseBlock;
  ByteWriter head;
  head.Write(WindowsStreamHeader{.id = id,
                                 .attributes = 0,
                                 .size = data_size + (sparse ? sizeof(le64) : 0),
                                 .name_size = static_cast<uint32_t>(name.size() * 2)});
  head.WriteUtf16(name);
  if (sparse) head.Write<le64>(sparse_at);
  return head.Take();
}

// A sector read as zeros while the next bytes were read.
void ZeroedRead(size_t sectors = 1) {
  for (size_t i = 0; i < sectors; ++i) disks::NoteZeroedRead();
}

// The zeros of a read passed over are found where the file's bytes hold a whole zero sector, and
// only in the bytes read while they came: a file's own zeros elsewhere are no such place.
TEST(ZeroedBytes, PlacesTheZerosOfAReadInTheSectorsOfItsBytesThatHoldNothingElse) {
  ZeroedBytes zeroed;
  zeroed.BeginStream(BackupStreamKind::kAttributes);
  ZeroedRead();  // for a record that is no file data
  zeroed.Add(Bytes(4));
  zeroed.BeginStream(BackupStreamKind::kData);
  zeroed.Add(Data(4, {1}));  // the file's own zeros: no read was passed over
  ZeroedRead();
  zeroed.Add(Data(4, {2}));
  ZeroedRead(2);
  zeroed.Add(Data(4, {0, 1}));
  zeroed.Add(Data(2, {0}));
  EXPECT_THAT(zeroed.ranges(),
              testing::ElementsAre(Range{u"", 3072, 3583}, Range{u"", 4096, 5119}));
}

// In a Windows data stream the headers are no file data; the data of an alternate stream is named
// by that stream, and a sparse block's by the offset that it gives. A read handed over and made
// again later is placed by where its bytes stand.
TEST(ZeroedBytes, PlacesTheZerosOfAWindowsStreamByItsRecords) {
  ZeroedBytes zeroed;
  zeroed.BeginStream(BackupStreamKind::kWindowsData);
  Bytes stream = Head(WindowsStreamHeader::kSecurity, u"", 600);
  stream.resize(stream.size() + 600);  // zeros, but no file data
  const Bytes data = Head(WindowsStreamHeader::kData, u"", 2 * kSector);
  stream.insert(stream.end(), data.begin(), data.end());
  ZeroedRead();
  zeroed.Add(stream);
  zeroed.Add(Data(2, {1}));  // not read while the zeros came
  const Bytes named = Head(WindowsStreamHeader::kAlternateData, u":notes:$DATA", 3 * kSector);
  ZeroedRead();
  Bytes with_data = named;
  const Bytes named_data = Data(3, {0});
  with_data.insert(with_data.end(), named_data.begin(), named_data.end());
  zeroed.Add(with_data);
  zeroed.Add(Head(WindowsStreamHeader::kSparseBlock, u"", 4 * kSector, 1 * kMiB));
  const uint64_t later = zeroed.AddLater(4 * kSector);
  const Bytes reread = Data(2, {1});
  zeroed.Reread(later + 2 * kSector, reread, 1);
  zeroed.Reread(later, Data(2, {0}), 0);  // made again, with nothing passed over
  EXPECT_THAT(zeroed.ranges(), testing::ElementsAre(Range{u":notes:$DATA", 0, 511},
                                                    Range{u"", kMiB + 1536, kMiB + 2047}));
}

// Past the ranges kept, each further range counts once, however many sectors it spans.
TEST(ZeroedBytes, CountsTheRangesBeyondThoseKept) {
  ZeroedBytes zeroed;
  zeroed.BeginStream(BackupStreamKind::kData);
  for (size_t range = 0; range < ZeroedBytes::kMostRanges + 2; ++range) {
    ZeroedRead(2);
    zeroed.Add(Data(4, {1, 2}));
  }
  EXPECT_EQ(zeroed.ranges().size(), ZeroedBytes::kMostRanges);
  EXPECT_EQ(zeroed.ranges().back(), (Range{u"", (ZeroedBytes::kMostRanges - 1) * 2048 + 512,
                                           (ZeroedBytes::kMostRanges - 1) * 2048 + 1535}));
  EXPECT_EQ(zeroed.more(), 2u);
}

}  // namespace
}  // namespace Archive
