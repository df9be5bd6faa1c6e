#include "installed/registry/hive_file.h"

#include <ranges>

namespace hive {
namespace {

constexpr uint32_t kCellAlignment = 8;
constexpr uint32_t kBinFillLimit = 0xE00;
constexpr uint8_t kUnusedByte = 0xFF;
constexpr uint32_t kNewestMinorVersion = 5;

constexpr uint64_t FilePositionOfPage(uint32_t number) { return uint64_t{number + 1} * kPageSize; }

}  // namespace

HiveFile::HiveFile(std::unique_ptr<ri_file> file, rio_file* writable)
    : file_(std::move(file)), writable_(writable) {
  Validate();
  bins_size_ = base_.bins_size;
}

std::unique_ptr<HiveFile> HiveFile::Open(std::unique_ptr<rio_file> file) {
  rio_file& writable = *file;
  return std::unique_ptr<HiveFile>(new HiveFile(std::move(file), &writable));
}

std::unique_ptr<HiveFile> HiveFile::OpenReadOnly(std::unique_ptr<ri_file> file) {
  return std::unique_ptr<HiveFile>(new HiveFile(std::move(file), nullptr));
}

uint32_t HiveFile::Checksum(const HiveBaseBlock& block) {
  ByteReader words(BytesOf(block).first(offsetof(HiveBaseBlock, checksum)));
  uint32_t sum = 0;
  while (!words.AtEnd()) sum ^= words.Read<le32>();
  return std::clamp<uint32_t>(sum, 1, 0xFFFFFFFE);
}

void HiveFile::Validate() {
  const uint64_t file_size = file_->GetSize();
  ReadFile(0, WritableBytesOf(base_));
  const bool known = base_.magic == HiveBaseBlock::kMagic && base_.major_version == 1 &&
                     base_.minor_version != 0 && base_.minor_version <= kNewestMinorVersion &&
                     base_.file_format == 1;
  const bool intact = base_.checksum == Checksum(base_) &&
                      base_.primary_sequence == base_.secondary_sequence && base_.root_key != 0;
  const bool whole = file_size % kPageSize == 0 && base_.bins_size % kPageSize == 0 &&
                     base_.bins_size != 0 && base_.bins_size <= kLargestBinsSize &&
                     RangeFits(kPageSize, base_.bins_size, file_size);
  if (!known || !intact || !whole) ThrowDamagedData();
}

uint32_t HiveFile::CellSize(CellOffset cell) {
  const int64_t size = -int64_t{LoadRecord<sle32>(ReadBins(cell, sizeof(sle32)))};
  if (size < int64_t{sizeof(sle32)} || !RangeFits(cell, size, bins_size_)) ThrowDamagedData();
  return size - sizeof(sle32);
}

Bytes HiveFile::Read(CellOffset cell, uint64_t position, uint64_t size) {
  if (!RangeFits(position, size, CellSize(cell))) ThrowDamagedData();
  return ReadBins(cell + sizeof(sle32) + position, size);
}

void HiveFile::Write(CellOffset cell, uint64_t position, ConstByteSpan bytes) {
  if (!RangeFits(position, bytes.size(), CellSize(cell))) ThrowDamagedData();
  WriteBins(cell + sizeof(sle32) + position, bytes);
}

CellOffset HiveFile::AllocateCell(ConstByteSpan record) {
  if (!HasRoomFor(record.size())) AddBin(record.size());
  BinHeader& header = open_bin_->header;
  const CellOffset cell = open_bin_->offset + header.used_size;
  const int32_t size = RoundUp(record.size() + sizeof(sle32), kCellAlignment);
  header.used_size += size;

  WriteBins(cell, BytesOf(sle32(-size)));
  WriteBins(cell + sizeof(sle32), record);
  WriteBins(cell + size, BytesOf(le32(header.size - header.used_size)));
  WriteBins(open_bin_->offset, BytesOf(header));
  return cell;
}

void HiveFile::FreeCell(CellOffset cell) {
  WriteBins(cell, BytesOf(le32(CellSize(cell) + sizeof(sle32))));
}

bool HiveFile::HasRoomFor(uint64_t record_size) const {
  return open_bin_ && open_bin_->header.used_size + record_size + sizeof(sle32) <= kBinFillLimit;
}

void HiveFile::AddBin(uint64_t record_size) {
  if (!open_bin_) {
    ReopenLastBin();
    if (HasRoomFor(record_size)) return;
  }
  const uint64_t cell_size = RoundUp(record_size + sizeof(sle32), kCellAlignment);
  const uint64_t size = RoundUp(sizeof(BinHeader) + cell_size + sizeof(sle32), kPageSize);
  if (!RangeFits(bins_size_, size, kLargestBinsSize)) throw Common::Error(FileError::kDiskFull);
  NewBin(size);
}

void HiveFile::ReopenLastBin() {
  const uint32_t offset = bins_size_ - kPageSize;
  const Bytes page = ReadBins(offset, kPageSize);
  const auto header = LoadRecord<BinHeader>(page);
  if (header.magic != BinHeader::kMagic || header.writer_mark != BinHeader::kWriterMark ||
      header.size != kPageSize || header.offset != offset || header.used_size < sizeof(BinHeader) ||
      header.used_size > kBinFillLimit) {
    return;
  }
  // Windows may have used the free rest since.
  ByteReader rest(ConstByteSpan(page).subspan(header.used_size));
  if (rest.Read<le32>() == kPageSize - header.used_size && rest.Read<le32>() == UINT32_MAX) {
    open_bin_ = {offset, header};
  }
}

void HiveFile::NewBin(uint32_t size) {
  const uint32_t offset = bins_size_;
  bins_size_ += size;
  for (uint32_t number = offset / kPageSize; number < bins_size_ / kPageSize; ++number) {
    pages_[number].assign(kPageSize, kUnusedByte);
    changed_pages_.insert(number);
  }
  open_bin_ = {offset,
               {.magic = BinHeader::kMagic,
                .offset = offset,
                .size = size,
                .unused = UINT64_MAX,
                .used_size = sizeof(BinHeader),
                .writer_mark = BinHeader::kWriterMark,
                .size_again = size}};
}

// Growing the file is what is likely to fail, so it comes first and leaves the old hive whole.
// Edited pages come last, from the end backwards, because old records point at newer ones.
void HiveFile::Commit() {
  if (writable_ == nullptr || changed_pages_.empty()) return;
  const auto first_new = changed_pages_.lower_bound(base_.bins_size / kPageSize);
  // New bins follow the declared ones directly, and whatever lay behind those is no part of them.
  if (first_new != changed_pages_.end()) {
    writable_->SetSize(FilePositionOfPage(base_.bins_size / kPageSize));
    ThrowIfFailed(*writable_);
  }
  for (const uint32_t number : std::ranges::subrange(first_new, changed_pages_.end())) {
    WriteFile(FilePositionOfPage(number), pages_[number]);
  }
  FlushFile();

  if (open_bin_) {
    base_.bins_size = bins_size_;
    if (base_.written_at != 0) ++base_.written_at;
    base_.checksum = Checksum(base_);
    WriteFile(0, BytesOf(base_));
    FlushFile();
  }

  const std::ranges::subrange edited(changed_pages_.begin(), first_new);
  for (const uint32_t number : edited | std::views::reverse) {
    WriteFile(FilePositionOfPage(number), pages_[number]);
  }
  FlushFile();
  changed_pages_.clear();
}

Bytes& HiveFile::Page(uint32_t number) {
  if (const auto found = pages_.find(number); found != pages_.end()) return found->second;
  Bytes page(kPageSize);
  ReadFile(FilePositionOfPage(number), page);
  return pages_[number] = std::move(page);
}

Bytes HiveFile::ReadBins(uint64_t offset, uint64_t size) {
  if (!RangeFits(offset, size, bins_size_)) ThrowDamagedData();
  Bytes bytes(size);
  for (ByteSpan rest = bytes; !rest.empty();) {
    const size_t count = std::min<size_t>(rest.size(), kPageSize - offset % kPageSize);
    std::copy_n(Page(offset / kPageSize).begin() + offset % kPageSize, count, rest.begin());
    rest = rest.subspan(count);
    offset += count;
  }
  return bytes;
}

void HiveFile::WriteBins(uint64_t offset, ConstByteSpan bytes) {
  if (!RangeFits(offset, bytes.size(), bins_size_)) ThrowDamagedData();
  while (!bytes.empty()) {
    const size_t count = std::min<size_t>(bytes.size(), kPageSize - offset % kPageSize);
    std::copy_n(bytes.begin(), count, Page(offset / kPageSize).begin() + offset % kPageSize);
    changed_pages_.insert(offset / kPageSize);
    bytes = bytes.subspan(count);
    offset += count;
  }
}

void HiveFile::ReadFile(uint64_t position, ByteSpan buffer) {
  file_->SeekSet(position);
  if (!stream_read_exact(*file_, buffer)) throw Common::Error(stream_take_error(*file_));
}

void HiveFile::WriteFile(uint64_t position, ConstByteSpan bytes) {
  writable_->SeekSet(position);
  if (!stream_write_exact(*writable_, bytes)) throw Common::Error(stream_take_error(*writable_));
}

void HiveFile::FlushFile() {
  writable_->Flush();
  ThrowIfError(stream_take_error(*writable_));
}

}  // namespace hive
