// The first page of an area ends with its signature. In the old form the rest of that page is a
// bitmap of the usable pages; in the new form it is a Header.
#include "imaging/volume/linux_swap_processor.h"

#include <algorithm>

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kMinPages = 2;
// CalculateParameters cuts larger areas to this many pages. At 8 sectors a page that is 134217720
// sectors, which still fits in 32 bits.
constexpr uint32_t kMaxPages = 0xFFFFFF;
constexpr std::string_view kOldSignature = "SWAP-SPACE";
constexpr std::string_view kSignature = "SWAPSPACE2";
// Both signatures are ten bytes long, so this one offset, 4086, serves both forms.
constexpr size_t kSignatureOffset = kPageBytes - kSignature.size();
constexpr size_t kUuidBytes = 16;

std::string_view SignatureOf(ConstByteSpan page) {
  return BytesAsText(page.subspan(kSignatureOffset));
}

}  // namespace

// Laid over the first page. Its 4084 bytes end short of the signature at 4086, so filling it in
// leaves the signature alone.
struct LinuxSwapProcessor::Header {
  static constexpr uint32_t kVersion = 1;

  uint8_t boot_code[1024];
  le32 version;
  le32 last_page;
  le32 bad_page_count;
  UuidAndLabel names;
  uint8_t unused[468];
  le32 bad_pages[637];
};

bool LinuxSwapProcessor::MayBeMine() const {
  // The size checks come before the read, so that an area shorter than one page is turned down
  // without loading it.
  if (kPageBytes % sector_size_ != 0 || fs_sectors_ < kPageBytes / sector_size_) return false;
  const AlignedBuffer page = LoadSectors(0, kPageBytes / sector_size_);
  return SignatureOf(page) == kOldSignature || SignatureOf(page) == kSignature;
}

void LinuxSwapProcessor::ReadSuperblock() {
  if (kPageBytes % sector_size_ != 0) throw InvalidFileSystem();
  block_size_ = kPageBytes / sector_size_;
  if (fs_sectors_ < block_size_) throw InvalidFileSystem();

  const AlignedBuffer page = LoadSectors(0, block_size_);
  if (SignatureOf(page) == kOldSignature) {
    ReadPageBitmap(page);
  } else if (SignatureOf(page) == kSignature) {
    ReadHeader(LoadRecord<Header>(page));
  } else {
    throw InvalidFileSystem();
  }
  // One page is the header, so there must be more pages than that and the bad ones. This also
  // keeps the subtraction below from wrapping.
  if (blocks_ <= bad_blocks_ + 1) throw InvalidFileSystem();
  free_blocks_ = blocks_ - bad_blocks_ - 1;
  // Multiplied in 64 bits, as a damaged page count could wrap a 32-bit product and pass. The
  // product below is then known to fit in the partition.
  if (uint64_t{blocks_} * block_size_ > partition_sectors_) {
    throw ErrorInSuperblock(ErrorCode::kInvalidPartitionSize);
  }
  fs_sectors_ = blocks_ * block_size_;
}

// Bit 0 is the header page and is left out. If bits 1, 2 and 4 are set, there are 3 usable pages
// and the last is 4, which makes 5 blocks with 1 bad one.
void LinuxSwapProcessor::ReadPageBitmap(ConstByteSpan page) {
  Bitmap usable(kSignatureOffset * 8);
  usable.LoadBytes(0, page);
  const uint32_t usable_pages = usable.Count(1);
  if (usable_pages == 0) throw InvalidFileSystem();
  const uint32_t last_page = usable.FindNthSet(1, usable_pages - 1);
  blocks_ = last_page + 1;
  bad_blocks_ = last_page - usable_pages;
}

void LinuxSwapProcessor::ReadHeader(const Header& header) {
  static_assert(sizeof(Header) == 4084);
  if (header.version > Header::kVersion) throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  // A last page of UINT32_MAX would make blocks_ wrap to 0, and the bad page count must fit the
  // array before it is used to copy from it.
  if (header.version == 0 || header.last_page == 0 || header.last_page == UINT32_MAX ||
      header.bad_page_count > std::size(header.bad_pages)) {
    throw InvalidFileSystem();
  }
  blocks_ = header.last_page + 1;
  bad_blocks_ = header.bad_page_count;
  // The names are the UUID and then the label, NUL-padded.
  label_ = {};
  std::copy(header.names.begin() + kUuidBytes, header.names.end(), label_.begin());

  std::vector<uint32_t> bad(header.bad_pages, header.bad_pages + bad_blocks_);
  if (bad.empty()) return;
  // Once sorted, the two ends show whether any page is out of range, and duplicates are
  // neighbours. A page listed twice would be counted as bad twice, and page 0 is the header.
  std::ranges::sort(bad);
  if (bad.front() == 0 || bad.back() >= blocks_ || std::ranges::adjacent_find(bad) != bad.end()) {
    throw InvalidFileSystem();
  }
}

void LinuxSwapProcessor::CalculateParameters(const FormatParameters& parameters,
                                             FSProcessor* source) {
  if (source && source->GetType() != GetType()) Throw(ErrorCode::kResizeImpossible);
  if (kPageBytes % sector_size_ != 0) Throw(ErrorCode::kFormatImpossible);
  block_size_ = kPageBytes / sector_size_;
  if (parameters.BlockSize != 0 && parameters.BlockSize != block_size_) {
    Throw(ErrorCode::kFormatImpossible);
  }
  // Only whole pages count: 1003 sectors at 8 a page give 125 pages, so fs_sectors_ becomes 1000
  // and 124 pages are free.
  blocks_ = std::min(fs_sectors_ / block_size_, parameters.MinimizeSize ? kMinPages : kMaxPages);
  if (blocks_ < kMinPages) Throw(ErrorCode::kFormatImpossible);
  fs_sectors_ = blocks_ * block_size_;
  free_blocks_ = blocks_ - 1;
}

void LinuxSwapProcessor::Resize(FSProcessor& source) {
  // The source must have been read already, since its block_size is the length of the page in its
  // own sectors. An area of the old form has bitmap bytes where the names would be, so it gives
  // empty names.
  const AlignedBuffer page = source.LoadSectors(0, source.block_size());
  WriteHeader(SignatureOf(page) == kSignature ? LoadRecord<Header>(page).names : UuidAndLabel{});
}

// Relies on blocks_ and block_size_ from CalculateParameters. This one page is all that is
// written, so it is also the whole of the progress total.
void LinuxSwapProcessor::WriteHeader(const UuidAndLabel& names) {
  AlignedBuffer page(kPageBytes);
  auto& header = RecordAt<Header>(page);
  header.version = Header::kVersion;
  header.last_page = blocks_ - 1;
  header.names = names;
  std::ranges::copy(kSignature, page.begin() + kSignatureOffset);
  sectors_to_copy_ = block_size_;
  WriteSectors(0, page);
  ReportProgress();
}

void LinuxSwapProcessor::GetBitmap(Bitmap& used_blocks) {
  used_blocks.Resize(1);
  used_blocks.SetBit(0);
}

}  // namespace resizer
