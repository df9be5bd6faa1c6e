#include "files/layer/backup_data.h"

#include <limits>
#include <optional>

#include "files/layer/backup_detail.h"
#include "files/layer/entry_limits.h"
#include "runtime/base/arithmetic.h"

using namespace backup_detail;

namespace {

constexpr uint64_t kLargestFileSize = std::numeric_limits<int64_t>::max();

// Hands exactly `size` bytes of the stream to `take`, piece by piece.
template <class Take>
void ReadPieces(i_file& stream, uint64_t size, backup_callback* callback, Take&& take) {
  uint8_t buffer[kPieceSize];
  while (size > 0) {
    ThrowIfCancelled(callback);
    const ByteSpan piece(buffer, std::min<uint64_t>(size, kPieceSize));
    ReadWhole(stream, piece);
    take(piece);
    size -= piece.size();
  }
}

void Skip(i_file& stream, uint64_t size, backup_callback* callback) {
  ReadPieces(stream, size, callback, [](ConstByteSpan) {});
}

void WriteWhole(o_file& file, ConstByteSpan bytes) {
  stream_write_exact(file, bytes);
  ThrowIfFailed(file);
}

// A range of the file whose bytes come next in the stream.
struct DataBlock {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool sparse = false;
};

constexpr std::u16string_view kDataSuffix = u":$DATA";
// Past the longest name that NTFS gives a stream, with its ':' and ":$DATA".
constexpr uint32_t kLongestStreamName = (255 + 1 + kDataSuffix.size()) * sizeof(char16_t);

// A name of another form than ":name:$DATA" is taken as it stands; one that cannot be a name of
// NTFS is passed over, as the other records are.
void KeepNamedStream(i_file& stream, const WindowsStreamHeader& header, backup_callback* callback,
                     std::vector<NamedStream>& named) {
  if (header.name_size > kLongestStreamName || header.name_size % sizeof(char16_t) != 0) {
    Skip(stream, header.name_size, callback);
    return Skip(stream, header.size, callback);
  }
  Bytes name_bytes(header.name_size);
  ReadWhole(stream, name_bytes);
  std::u16string name(name_bytes.size() / sizeof(char16_t), u'\0');
  for (size_t index = 0; index < name.size(); ++index) {
    name[index] = static_cast<char16_t>(name_bytes[2 * index] | name_bytes[2 * index + 1] << 8);
  }
  if (name.starts_with(u':') && name.ends_with(kDataSuffix) &&
      name.size() > 1 + kDataSuffix.size()) {
    name = name.substr(1, name.size() - 1 - kDataSuffix.size());
  }
  NamedStream kept{.name = std::move(name)};
  // As the consumer's attributes: all of them together no larger than the largest stream of them.
  constexpr uint64_t kLargestKeptTogether = 1 << 20;
  uint64_t together = header.size;
  for (const NamedStream& other : named) together += other.data.size();
  kept.too_large = header.size > kLargestNamedStreamKept || together > kLargestKeptTogether;
  if (kept.too_large) {
    Skip(stream, header.size, callback);
  } else {
    kept.data.resize(header.size);
    ReadWhole(stream, kept.data);
  }
  named.push_back(std::move(kept));
}

// Passes over the records that hold no unnamed data, but for the named data that goes into `named`
// where it is given. Nothing at the end of the stream.
std::optional<DataBlock> NextDataBlock(i_file& stream, backup_callback* callback,
                                       std::vector<NamedStream>* named = nullptr) {
  for (;;) {
    WindowsStreamHeader header;
    const size_t count = ReadUpTo(stream, WritableBytesOf(header));
    if (count == 0) return std::nullopt;
    if (count < sizeof(header)) throw Common::Error(FileError::kEndOfFile);

    const bool unnamed = header.name_size == 0;
    if (unnamed && header.id == WindowsStreamHeader::kData) return DataBlock{.size = header.size};
    if (unnamed && header.id == WindowsStreamHeader::kSparseBlock) {
      if (header.size < sizeof(le64)) throw Common::Error(FileError::kDamaged);
      return DataBlock{ReadRecord<le64>(stream), header.size - sizeof(le64), true};
    }
    if (named && header.id == WindowsStreamHeader::kAlternateData && !unnamed) {
      KeepNamedStream(stream, header, callback, *named);
      continue;
    }
    Skip(stream, header.name_size, callback);
    Skip(stream, header.size, callback);
  }
}

// The length of a file whose data runs on in the stream: that of a range that ends at `end`, of
// which `left` bytes are still in the stream, or that of a later one.
uint64_t LengthOfBlocks(i_file& stream, uint64_t end, uint64_t left, backup_callback* callback) {
  Skip(stream, left, callback);
  while (const auto block = NextDataBlock(stream, callback)) {
    if (!RangeFits(block->offset, block->size, kLargestFileSize)) {
      throw Common::Error(FileError::kDamaged);
    }
    Skip(stream, block->size, callback);
    end = std::max(end, block->offset + block->size);
  }
  return end;
}

uint64_t LengthOfData(i_file& stream, uint64_t length, backup_callback* callback) {
  uint8_t buffer[kPieceSize];
  while (const size_t count = ReadUpTo(stream, buffer)) {
    ThrowIfCancelled(callback);
    length += count;
  }
  return length;
}

// A file that its file system cannot hold is refused for that, not for the room that its volume
// lacks: where the room ran out first, as it does on a volume without holes for data that lies far
// into a file, the rest of the stream tells the file's length. Rethrows the failure otherwise.
template <class Write, class Length>
void WriteWithinLimit(const VolumeLimitsRequest& limits, Write&& write, Length&& length) {
  try {
    write();
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDiskFull)) throw;
    CheckFileFits(length(), limits);
    throw;
  }
}

// The ranges of a file are held back while they are small, so that a file whose last range passes
// its file system's largest file is refused before it takes any room: on a volume without holes the
// zeros in front of a range far into the file would take that room first, or fill the volume.
constexpr uint64_t kRangesHeldBack = 1 << 20;

struct HeldRange {
  uint64_t offset = 0;
  Bytes bytes;
};

void WriteDataBlocks(i_file& stream, ro_file& file, backup_callback* callback,
                     const VolumeLimitsRequest& limits, std::vector<NamedStream>* named) {
  uint64_t file_size = 0;
  uint64_t position = 0;
  uint64_t total = 0;
  const auto write_at = [&](uint64_t offset, ConstByteSpan bytes) {
    if (offset != position) file.SeekSet(offset);
    WriteWhole(file, bytes);
    position = offset + bytes.size();
    total += bytes.size();
    if (callback) callback->Progress(total);
  };
  std::vector<HeldRange> held;
  uint64_t held_bytes = 0;
  const auto write_held = [&] {
    for (const HeldRange& range : held) write_at(range.offset, range.bytes);
    held.clear();
    held_bytes = 0;
  };

  while (const auto block = NextDataBlock(stream, callback, named)) {
    if (block->offset < file_size || !RangeFits(block->offset, block->size, kLargestFileSize)) {
      throw Common::Error(FileError::kDamaged);
    }
    const uint64_t end = block->offset + block->size;
    // The size that the refusal names is the file's, which the last range gives.
    if (end > limits.largest_file) {
      CheckFileFits(LengthOfBlocks(stream, end, block->size, callback), limits);
    }
    file_size = block->offset;
    if (block->size == 0) continue;  // It only tells the length.
    if (held_bytes + block->size <= kRangesHeldBack) {
      HeldRange& range = held.emplace_back(HeldRange{block->offset, Bytes(block->size)});
      ReadWhole(stream, range.bytes);
      held_bytes += block->size;
      file_size = end;
      continue;
    }
    uint64_t taken = 0;  // Of the block's bytes, out of the stream.
    WriteWithinLimit(
        limits,
        [&] {
          write_held();
          ReadPieces(stream, block->size, callback, [&](ConstByteSpan piece) {
            taken += piece.size();
            write_at(file_size, piece);
            file_size += piece.size();
          });
        },
        [&] { return LengthOfBlocks(stream, end, block->size - taken, callback); });
  }
  // Where the file system keeps holes, a file that ends in one takes no block for it.
  WriteWithinLimit(
      limits,
      [&] {
        write_held();
        if (file_size > position) {
          file.SetSize(file_size);
          ThrowIfFailed(file);
        }
      },
      [&] { return file_size; });
}

}  // namespace

ErrorRef CopyStreamData(i_file& stream, o_file& file, backup_callback* callback,
                        const VolumeLimitsRequest& limits) {
  return ReturningErrors([&] {
    uint8_t buffer[kPieceSize];
    for (uint64_t total = 0;;) {
      ThrowIfCancelled(callback);
      const size_t count = ReadUpTo(stream, buffer);
      if (count == 0) return;
      if (total + count > limits.largest_file) {
        CheckFileFits(LengthOfData(stream, total + count, callback), limits);
      }
      WriteWithinLimit(
          limits,
          [&] {
            WriteWhole(file, {buffer, count});
          },
          [&] { return LengthOfData(stream, total + count, callback); });
      total += count;
      if (callback) callback->Progress(total);
    }
  });
}

ErrorRef RestoreNTBackupData(i_file& stream, ro_file& file, backup_callback* callback,
                             const VolumeLimitsRequest& limits, std::vector<NamedStream>* named) {
  return ReturningErrors([&] { WriteDataBlocks(stream, file, callback, limits, named); });
}

ErrorRef ReadNamedStreams(i_file& stream, backup_callback* callback,
                          std::vector<NamedStream>& named) {
  return ReturningErrors([&] {
    while (const auto block = NextDataBlock(stream, callback, &named)) {
      Skip(stream, block->size, callback);
    }
  });
}

size_t NTBackupStreamData::Read(ByteSpan buffer) {
  if (failed()) return 0;
  size_t done = 0;
  SetError(ReturningErrors([&] {
    while (done < buffer.size() && FindMoreData()) {
      const size_t count = std::min<uint64_t>(left_in_block_, buffer.size() - done);
      ReadWhole(*stream_, buffer.subspan(done, count));
      done += count;
      position_ += count;
      left_in_block_ -= count;
    }
  }));
  return done;
}

bool NTBackupStreamData::FindMoreData() {
  ThrowIfCancelled(callback_);
  while (left_in_block_ == 0) {
    const auto block = NextDataBlock(*stream_, callback_);
    if (!block) return false;
    if (block->sparse && block->offset != position_) throw Common::Error(FileError::kDamaged);
    left_in_block_ = block->size;
  }
  return true;
}

std::unique_ptr<i_file> OpenBackedUpData(file_backup_reader& reader, ErrorRef& error) {
  BackupStreamKind kind{};
  while (auto stream = reader.NextStream(kind)) {
    if (kind == BackupStreamKind::kData) return stream;
    if (kind == BackupStreamKind::kWindowsData) {
      return std::make_unique<NTBackupStreamData>(std::move(stream));
    }
  }
  error = reader.failed() ? reader.last_error() : make_error(FileError::kEndOfFile);
  return nullptr;
}
