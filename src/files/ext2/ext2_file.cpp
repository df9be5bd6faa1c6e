#include "files/ext2/ext2_file.h"

#include "files/ext2/ext2_backup.h"

namespace parter_ext2 {
namespace {

constexpr size_t kDirectTransferSize = 32 * kKiB;
constexpr size_t kReadAheadSize = 128 * kKiB;
constexpr BlockMap::Transfers kLarge = BlockMap::Transfers::kLarge;
// What the file's map names outside the blocks that its data may lie in reads as zeros; the
// listing that finds the file names those bytes.
constexpr BlockMap::BadPointers kAsHoles = BlockMap::BadPointers::kHoles;

}  // namespace

std::shared_ptr<FileSystemDriver::FileObject> ext2FileObj::Open(InodeRef inode) {
  if (inode->record().type() != FileType::kRegular) ThrowDamagedData();
  // A size past what the map reaches reads up to where the map ends, which the listing names; a
  // map that cannot be walked so far fails the open.
  inode->ReadableSize();
  std::shared_ptr<FileObject> file = inode->open_file.lock();
  if (!file) inode->open_file = file = std::make_shared<ext2FileObj>(inode);
  return file;
}

uint64_t ext2FileObj::GetSectorOf(uint64_t position) {
  const uint64_t logical = position / block_size_;
  // A table of pointers of which one sector fails still tells the blocks that the pointers of its
  // other sectors name, as a read of the file takes them; a place that it does not tell fails as
  // the strict map fails there, with the read of the table or the map's damage.
  uint64_t block = inode_->blocks().RunAt(logical, 1, kAsHoles).first;
  if (block == 0) block = inode_->blocks().MapBlock(logical);
  if (block == 0) ThrowDamagedData();
  return (block * block_size_ + position % block_size_) * super_.sectors_per_block() / block_size_;
}

void ext2FileObj::Read(ByteSpan buffer, uint64_t position, size_t& done) {
  if (position >= GetSize()) return;
  buffer = buffer.first(std::min<uint64_t>(buffer.size(), GetSize() - position));
  const bool reads_on_in_small_steps = position == read_end_ && buffer.size() < kReadAheadSize;
  read_end_ = position + buffer.size();
  while (done < buffer.size()) {
    if (reads_on_in_small_steps) ReadAhead(position + done);
    done += ReadPiece(buffer.subspan(done), position + done);
  }
}

void ext2FileObj::ReadAhead(uint64_t position) {
  const uint64_t logical = position / block_size_;
  const uint64_t end =
      DivideRoundingUp(std::min(GetSize(), position + kReadAheadSize), block_size_);
  const BlockMap::Run run = inode_->blocks().RunAt(logical, end - logical, kAsHoles);
  if (run.first != 0) super_.ReadAhead(run.first, run.count);
}

size_t ext2FileObj::ReadPiece(ByteSpan buffer, uint64_t position) {
  const size_t offset = position % block_size_;
  const size_t whole_blocks = offset == 0 ? buffer.size() / block_size_ : 0;
  const BlockMap::Run run =
      inode_->blocks().RunAt(position / block_size_, std::max<size_t>(whole_blocks, 1), kAsHoles);
  buffer = buffer.first(std::min(buffer.size(), run.count * block_size_ - offset));
  if (run.first == 0) {
    std::ranges::fill(buffer, 0);
  } else if (whole_blocks != 0) {
    super_.ReadBlocksDirect(run.first, buffer);
  } else {
    std::copy_n(super_.ReadBlock(run.first).bytes().begin() + offset, buffer.size(),
                buffer.begin());
  }
  return buffer.size();
}

bool ext2FileObj::HandOverRead(uint64_t position, uint64_t size,
                               std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) {
  reads.clear();
  // Only the file's last block may be read in part: Read cuts there, as the reads do.
  if (position % block_size_ != 0 || size > GetSize() || position > GetSize() - size ||
      (size % block_size_ != 0 && position + size != GetSize())) {
    return false;
  }
  const uint64_t end_byte = position + size;
  const uint64_t end = DivideRoundingUp(end_byte, block_size_);
  for (uint64_t logical = position / block_size_; logical < end;) {
    const BlockMap::Run run = inode_->blocks().RunAt(logical, end - logical, kAsHoles);
    const auto read = run.first == 0 ? std::nullopt : super_.HandOverRead(run.first, run.count);
    if (!read) {
      reads.clear();
      return false;
    }
    reads.push_back({.from = *read,
                     .size = static_cast<size_t>(std::min<uint64_t>(
                         run.count * block_size_, end_byte - logical * block_size_))});
    logical += run.count;
  }
  return true;
}

void ext2FileObj::RefuseChangeIfDamaged() const {
  if (inode_->NamedThoughDeleted() || inode_->SizePastMap() || inode_->SizeBelowMap()) {
    ThrowDamagedData();
  }
}

void ext2FileObj::Write(ConstByteSpan data, uint64_t position, size_t& done) {
  if (data.empty()) return;
  RefuseChangeIfDamaged();
  inode_->StoreShrink();
  const uint64_t blocks = DivideRoundingUp(position % block_size_ + data.size(), block_size_);
  // With the tables of pointers that they may need.
  super_.MakeRoom(blocks + blocks / (block_size_ / sizeof(le32)) + kIndirectLevels);
  inode_->Touch();
  try {
    while (done < data.size()) {
      done += WritePiece(data.subspan(done), position + done);
      if (position + done > GetSize()) inode_->SetSize(position + done);
    }
  } catch (const Common::Error&) {
    // Blocks taken for bytes that never came would lie beyond the end.
    inode_->blocks().Truncate(inode_->GetBlockCount());
    throw;
  }
}

size_t ext2FileObj::WritePiece(ConstByteSpan data, uint64_t position) {
  const uint64_t logical = position / block_size_;
  const size_t offset = position % block_size_;
  if (offset != 0 || data.size() < std::max<size_t>(block_size_, kDirectTransferSize)) {
    data = data.first(std::min(data.size(), block_size_ - offset));
    BlockMap& blocks = inode_->blocks();
    const BlockRef block = data.size() == block_size_ ? blocks.GetBlockForOverwrite(logical)
                                                      : blocks.GetBlockForWrite(logical);
    std::copy(data.begin(), data.end(), block.ModifyData(data_owner()).begin() + offset);
    return data.size();
  }
  const uint64_t wanted = data.size() / block_size_;
  BlockMap& blocks = inode_->blocks();
  BlockMap::Run run = blocks.RunAt(logical, wanted);
  if (run.first == 0) {
    run = FillHoles({blocks.FillHole(logical, kLarge), 1}, logical, run.count);
  } else if (run.count < wanted) {
    // The block that broke the last piece's run begins this one, and the holes behind it go on
    // from it: written alone, it would start every transfer after it off their grid.
    const BlockMap::Run holes = blocks.RunAt(logical + run.count, wanted - run.count);
    if (holes.first == 0) run = FillHoles(run, logical, run.count + holes.count);
  }
  super_.WriteBlocksDirect(run.first, data.first(run.count * block_size_));
  return run.count * block_size_;
}

// Maps the holes behind `run`, which begins at `logical`, for as long as they come side by side
// with it, up to `limit` blocks in all. The one that breaks the run stays mapped, and begins the
// next piece.
BlockMap::Run ext2FileObj::FillHoles(BlockMap::Run run, uint64_t logical, uint64_t limit) {
  BlockMap& blocks = inode_->blocks();
  try {
    while (run.count < limit &&
           blocks.FillHole(logical + run.count, kLarge) == run.first + run.count) {
      ++run.count;
    }
  } catch (const Common::Error& error) {
    // What did fit is written first; the next piece meets the full volume again.
    if (!error.Is(FileError::kDiskFull)) throw;
  }
  return run;
}

std::vector<FileExtent> ext2FileObj::QueryAllocation(uint64_t offset, uint64_t length) {
  if (offset > length) ThrowDamagedData();
  const uint64_t end = std::min(length, GetSize());
  std::vector<FileExtent> extents;
  for (uint64_t position = offset; position < end;) {
    const uint64_t logical = position / block_size_;
    const BlockMap::Run run =
        inode_->blocks().RunAt(logical, DivideRoundingUp(end, block_size_) - logical, kAsHoles);
    const uint64_t run_end = std::min((logical + run.count) * block_size_, end);
    if (run.first != 0) {
      if (extents.empty() || extents.back().start + extents.back().length != position) {
        extents.push_back({.start = position});
      }
      extents.back().length += run_end - position;
    }
    position = run_end;
  }
  return extents;
}

std::unique_ptr<FileSystemDriver::BackupObject> ext2FileObj::CreateBackupObject(
    const BackupOptions&) {
  return CreateBackupObjectFor(*inode_, this);
}

}  // namespace parter_ext2
