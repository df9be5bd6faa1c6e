#include "files/ext2/ext2_backup.h"

#include <deque>

#include "files/ext2/extended_attributes.h"
#include "runtime/base/byte_writer.h"

namespace parter_ext2 {
namespace {

constexpr size_t kBlocksPerPiece = 256;
constexpr uint32_t kSparseStreamAttribute = 8;

template <StoredRecord T>
Bytes RecordBytes(const T& record) {
  return {BytesOf(record).begin(), BytesOf(record).end()};
}

Bytes PosixRecord(ext2InodeImpl& inode) {
  const Inode& record = inode.record();
  const EntryKind kind = KindOf(record);
  ByteWriter writer;
  writer.Write(BackupPosixHeader{.entry_kind = static_cast<uint32_t>(kind),
                                 .user = UserOf(record),
                                 .group = GroupOf(record),
                                 .mode = static_cast<uint32_t>(record.mode & kPermissionBits)});
  if (kind == EntryKind::kCharacterDevice || kind == EntryKind::kBlockDevice) {
    const DeviceNumber device = DeviceNumberOf(record);
    writer.Write<le32>(device.major);
    writer.Write<le32>(device.minor);
  } else if (kind == EntryKind::kSymlink) {
    constexpr size_t kTerminatorAndPadding = 6;
    const std::u16string target = inode.GetTarget();
    writer.Write<le16>(target.size());
    writer.WriteUtf16(target);
    writer.WriteZeros(kTerminatorAndPadding);
  }
  RecordAt<BackupPosixHeader>(writer.bytes()).record_size = writer.size();
  return writer.Take();
}

Bytes SparseBlockHeader(FileExtent extent) {
  ByteWriter writer;
  writer.Write(WindowsStreamHeader{.id = WindowsStreamHeader::kSparseBlock,
                                   .attributes = kSparseStreamAttribute,
                                   .size = extent.length + sizeof(le64)});
  writer.Write<le64>(extent.start);
  return writer.Take();
}

// Everything but the file's data is captured when the object is made.
class EntryBackupObject final : public FileSystemDriver::BackupObject {
 public:
  EntryBackupObject(ext2InodeImpl& inode, ext2FileObj* file)
      : file_(file),
        block_size_(inode.super().block_size()),
        largest_piece_(kBlocksPerPiece * block_size_) {
    const Inode& record = inode.record();
    const bool directory = record.type() == FileType::kDirectory;
    segments_.push_back({BackupStreamKind::kAttributes,
                         RecordBytes(le32(directory ? DosAttribute::kDirectory : 0))});
    segments_.push_back({BackupStreamKind::kTimes, RecordBytes(TimesRecordOf(inode.times()))});
    if (file_) AddData();
    segments_.push_back({BackupStreamKind::kPosix, PosixRecord(inode)});
    // Last, where readers that do not know them pass them over.
    if (Bytes attributes = ExtendedAttributesOf(inode); !attributes.empty()) {
      segments_.push_back({BackupStreamKind::kExtendedAttributes, std::move(attributes)});
    }
    AnnounceNextPiece();
  }

  size_t Produce(ByteSpan buffer) override {
    Segment& segment = segments_.front();
    const size_t size = chunk_size_;
    std::ranges::copy(segment.head, buffer.begin());
    const ByteSpan data = buffer.first(size).subspan(std::exchange(segment.head, {}).size());
    size_t done = 0;
    if (!data.empty()) file_->Read(data, segment.data.start, done);
    if (done != data.size()) throw Common::Error(FileError::kRead);

    segment.data = {segment.data.start + done, segment.data.length - done};
    if (segment.data.length == 0) segments_.pop_front();
    AnnounceNextPiece();
    return size;
  }

  // Whole blocks of the file's data, once what comes before them is out.
  bool HandOver(std::vector<LaterRead>& reads, uint64_t& position) override {
    Segment& segment = segments_.front();
    if (!file_ || !segment.head.empty() || segment.data.length == 0) return false;
    const uint64_t size =
        std::min<uint64_t>(segment.data.length, largest_piece_) / block_size_ * block_size_;
    if (size == 0 || !file_->HandOverRead(segment.data.start, size, reads)) return false;

    position = segment.data.start;
    segment.data = {segment.data.start + size, segment.data.length - size};
    if (segment.data.length == 0) segments_.pop_front();
    AnnounceNextPiece();
    return true;
  }

  // A head alone, or all that is left of a range that one piece holds, to the file's end.
  bool Prepare(Bytes& head, std::vector<LaterRead>& reads) override {
    Segment& segment = segments_.front();
    if (!segment.head.empty() || segment.data.length == 0) {
      head = std::exchange(segment.head, {});
      reads.clear();
      if (segment.data.length == 0) segments_.pop_front();
    } else if (file_ && segment.data.length <= largest_piece_ &&
               file_->HandOverRead(segment.data.start, segment.data.length, reads)) {
      segments_.pop_front();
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
  // Some ready bytes, followed by a range of the file.
  struct Segment {
    BackupStreamKind kind;
    Bytes head;
    FileExtent data = {};
  };

  // A file with holes, or an empty one, goes as sparse blocks. The last is empty and tells the
  // size.
  void AddData() {
    const uint64_t size = file_->GetSize();
    std::vector<FileExtent> extents = file_->QueryAllocation(0, size);
    if (extents.size() == 1 && extents[0].length == size) {
      segments_.push_back({BackupStreamKind::kData, {}, extents[0]});
      return;
    }
    extents.push_back({.start = size});
    for (const FileExtent& extent : extents) {
      segments_.push_back({BackupStreamKind::kWindowsData, SparseBlockHeader(extent), extent});
    }
  }

  void AnnounceNextPiece() {
    if (segments_.empty()) {
      kind_ = BackupStreamKind::kNone;
      return;
    }
    const Segment& next = segments_.front();
    kind_ = next.kind;
    // A head goes out alone, so that the range after it can still be handed over: a large file
    // with holes is a run of sparse blocks, each with its head.
    chunk_size_ =
        next.head.empty() ? std::min<uint64_t>(next.data.length, largest_piece_) : next.head.size();
  }

  ext2FileObj* const file_;
  const uint32_t block_size_;
  const size_t largest_piece_;
  std::deque<Segment> segments_;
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
