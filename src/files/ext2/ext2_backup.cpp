#include "files/ext2/ext2_backup.h"

#include "files/ext2/extended_attributes.h"

namespace parter_ext2 {
namespace {

constexpr size_t kBlocksPerPiece = 256;
constexpr uint32_t kSparseStreamAttribute = 8;
// The segments and ready bytes of a file of one run of blocks, whose heads take about 90 bytes.
constexpr size_t kUsualSegments = 5;
constexpr size_t kUsualHeadBytes = 128;

template <StoredRecord T>
void Append(Bytes& bytes, const T& record) {
  bytes.insert(bytes.end(), BytesOf(record).begin(), BytesOf(record).end());
}

void WritePosixRecord(ext2InodeImpl& inode, Bytes& bytes) {
  const Inode& record = inode.record();
  const EntryKind kind = KindOf(record);
  const size_t start = bytes.size();
  Append(bytes, BackupPosixHeader{.entry_kind = static_cast<uint32_t>(kind),
                                  .user = UserOf(record),
                                  .group = GroupOf(record),
                                  .mode = static_cast<uint32_t>(record.mode & kPermissionBits)});
  if (kind == EntryKind::kCharacterDevice || kind == EntryKind::kBlockDevice) {
    const DeviceNumber device = DeviceNumberOf(record);
    Append(bytes, le32(device.major));
    Append(bytes, le32(device.minor));
  } else if (kind == EntryKind::kSymlink) {
    constexpr size_t kTerminatorAndPadding = 6;
    const std::u16string target = inode.GetTarget();
    Append(bytes, le16(target.size()));
    for (const char16_t unit : target) Append(bytes, le16(unit));
    bytes.resize(bytes.size() + kTerminatorAndPadding);
  }
  RecordAt<BackupPosixHeader>(bytes, start).record_size = bytes.size() - start;
}

// A file that nobody may write is read-only where DOS attributes stand for the mode; a folder's
// read-only bit means something else there, so a folder has none.
uint32_t AttributesOf(const Inode& record) {
  if (record.type() == FileType::kDirectory) return DosAttribute::kDirectory;
  constexpr uint32_t kWriteBits = 0222;
  const bool unwritable = record.type() == FileType::kRegular && (record.mode & kWriteBits) == 0;
  return unwritable ? DosAttribute::kReadOnly : 0;
}

void WriteSparseBlockHeader(FileExtent extent, Bytes& bytes) {
  Append(bytes, WindowsStreamHeader{.id = WindowsStreamHeader::kSparseBlock,
                                    .attributes = kSparseStreamAttribute,
                                    .size = extent.length + sizeof(le64)});
  Append(bytes, le64(extent.start));
}

// Everything but the file's data is captured when the object is made.
class EntryBackupObject final : public FileSystemDriver::BackupObject {
 public:
  EntryBackupObject(ext2InodeImpl& inode, ext2FileObj* file)
      : file_(file),
        block_size_(inode.super().block_size()),
        largest_piece_(kBlocksPerPiece * block_size_) {
    segments_.reserve(kUsualSegments);
    heads_.reserve(kUsualHeadBytes);
    const Inode& record = inode.record();
    AddHead(BackupStreamKind::kAttributes, [&] { Append(heads_, le32(AttributesOf(record))); });
    AddHead(BackupStreamKind::kTimes, [&] { Append(heads_, TimesRecordOf(inode.times())); });
    if (file_) AddData(inode);
    AddHead(BackupStreamKind::kPosix, [&] { WritePosixRecord(inode, heads_); });
    // Last, where readers that do not know them pass them over.
    if (const Bytes attributes = ExtendedAttributesOf(inode); !attributes.empty()) {
      AddHead(BackupStreamKind::kExtendedAttributes,
              [&] { heads_.insert(heads_.end(), attributes.begin(), attributes.end()); });
    }
    if (const uint32_t flags = record.flags & Inode::kUserFlags; flags != 0) {
      AddHead(BackupStreamKind::kInodeFlags, [&] { Append(heads_, le32(flags)); });
    }
    AnnounceNextPiece();
  }

  size_t Produce(ByteSpan buffer) override {
    Segment& segment = segments_[next_];
    const size_t size = chunk_size_;
    const ConstByteSpan head = TakeHead(segment);
    std::ranges::copy(head, buffer.begin());
    const ByteSpan data = buffer.first(size).subspan(head.size());
    size_t done = 0;
    if (!data.empty()) file_->Read(data, segment.data.start, done);
    if (done != data.size()) throw Common::Error(FileError::kRead);

    segment.data = {segment.data.start + done, segment.data.length - done};
    if (segment.data.length == 0) ++next_;
    AnnounceNextPiece();
    return size;
  }

  // Whole blocks of the file's data, once what comes before them is out.
  bool HandOver(std::vector<LaterRead>& reads, uint64_t& position) override {
    Segment& segment = segments_[next_];
    if (!file_ || segment.head_size != 0 || segment.data.length == 0) return false;
    const uint64_t size =
        std::min<uint64_t>(segment.data.length, largest_piece_) / block_size_ * block_size_;
    if (size == 0 || !file_->HandOverRead(segment.data.start, size, reads)) return false;

    position = segment.data.start;
    segment.data = {segment.data.start + size, segment.data.length - size};
    if (segment.data.length == 0) ++next_;
    AnnounceNextPiece();
    return true;
  }

  // A head alone, or all that is left of a range that one piece holds, to the file's end.
  bool Prepare(Bytes& head, std::vector<LaterRead>& reads) override {
    Segment& segment = segments_[next_];
    if (segment.head_size != 0 || segment.data.length == 0) {
      const ConstByteSpan ready = TakeHead(segment);
      head.assign(ready.begin(), ready.end());
      reads.clear();
      if (segment.data.length == 0) ++next_;
    } else if (file_ && segment.data.length <= largest_piece_ &&
               file_->HandOverRead(segment.data.start, segment.data.length, reads)) {
      ++next_;
    } else {
      return false;
    }
    AnnounceNextPiece();
    return true;
  }

  void ReadAgain(uint64_t position, ByteSpan buffer) override {
    size_t done = 0;
    file_->Read(buffer, position, done);
    if (done != buffer.size()) throw Common::Error(FileError::kRead);
  }

 private:
  // Some ready bytes, which lie in `heads_`, followed by a range of the file.
  struct Segment {
    BackupStreamKind kind;
    size_t head_offset = 0;
    size_t head_size = 0;
    FileExtent data = {};
  };

  template <typename Writing>
  void AddHead(BackupStreamKind kind, Writing write, FileExtent data = {}) {
    const size_t offset = heads_.size();
    write();
    segments_.push_back({kind, offset, heads_.size() - offset, data});
  }

  // Its ready bytes, which go out once.
  ConstByteSpan TakeHead(Segment& segment) const {
    return ConstByteSpan(heads_).subspan(segment.head_offset, std::exchange(segment.head_size, 0));
  }

  // A file with holes, or an empty one, goes as sparse blocks. The last is empty and tells the
  // size.
  void AddData(ext2InodeImpl& inode) {
    const uint64_t size = file_->GetSize();
    // Most files are one run of blocks.
    if (size != 0) {
      const uint64_t blocks = DivideRoundingUp(size, uint64_t{block_size_});
      const BlockMap::Run run = inode.blocks().RunAt(0, blocks, BlockMap::BadPointers::kHoles);
      if (run.first != 0 && run.count >= blocks) {
        segments_.push_back({BackupStreamKind::kData, 0, 0, {.start = 0, .length = size}});
        return;
      }
    }
    std::vector<FileExtent> extents = file_->QueryAllocation(0, size);
    if (extents.size() == 1 && extents[0].length == size) {
      segments_.push_back({BackupStreamKind::kData, 0, 0, extents[0]});
      return;
    }
    extents.push_back({.start = size});
    for (const FileExtent& extent : extents) {
      AddHead(
          BackupStreamKind::kWindowsData, [&] { WriteSparseBlockHeader(extent, heads_); }, extent);
    }
  }

  void AnnounceNextPiece() {
    if (next_ == segments_.size()) {
      kind_ = BackupStreamKind::kNone;
      return;
    }
    const Segment& next = segments_[next_];
    kind_ = next.kind;
    // A head goes out alone, so that the range after it can still be handed over: a large file
    // with holes is a run of sparse blocks, each with its head.
    chunk_size_ =
        next.head_size == 0 ? std::min<uint64_t>(next.data.length, largest_piece_) : next.head_size;
  }

  ext2FileObj* const file_;
  const uint32_t block_size_;
  const size_t largest_piece_;
  std::vector<Segment> segments_;
  size_t next_ = 0;  // The segment that goes out next.
  Bytes heads_;
};

}  // namespace

std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObjectFor(ext2InodeImpl& inode,
                                                                      ext2FileObj* file) {
  if (!file && inode.record().type() == FileType::kRegular) {
    throw Common::Error(FileError::kNotSupported);
  }
  return std::make_unique<EntryBackupObject>(inode, file);
}

}  // namespace parter_ext2
