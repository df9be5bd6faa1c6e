// An open regular file. Large transfers of whole blocks pass the cache by, in runs; smaller ones go
// through it, which reads ahead and stores neighbours together.
#pragma once

#include "files/driver/driver_objects.h"
#include "files/ext2/ext2_inode.h"

namespace parter_ext2 {

class ext2FileObj final : public FileSystemDriver::FileObject {
 public:
  // The inode's one file object; kDamaged when it is no regular file.
  static std::shared_ptr<FileObject> Open(InodeRef inode);

  explicit ext2FileObj(InodeRef inode)
      : inode_(std::move(inode)), super_(inode_->super()), block_size_(super_.block_size()) {}

  uint64_t GetSize() override { return inode_->ReadableSize(); }
  uint64_t GetSectorOf(uint64_t position) override;
  void Read(ByteSpan buffer, uint64_t position, size_t& done) override;
  void Write(ConstByteSpan data, uint64_t position, size_t& done) override;
  void SetSize(uint64_t size) override {
    RefuseChangeIfDamaged();
    inode_->SetSize(size);
  }
  bool SetTimes(const FileTimes& times) override {
    RefuseChangeIfDamaged();
    return inode_->SetTimes(times);
  }
  void Flush() override { inode_->Flush(); }

  std::vector<FileExtent> QueryAllocation(uint64_t offset, uint64_t length) override;
  // Reads of the `size` bytes at `position`, whole blocks but for the file's last, that another
  // thread may make of the medium, one a run of blocks. False where either lies inside another
  // block, the bytes pass the file's end, a block is a hole, or a run cannot be handed over.
  bool HandOverRead(uint64_t position, uint64_t size,
                    std::vector<FileSystemDriver::BackupObject::LaterRead>& reads);
  std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObject(const BackupOptions&) override;

 private:
  // Each moves the first bytes of the span, and returns how many.
  size_t ReadPiece(ByteSpan buffer, uint64_t position);
  size_t WritePiece(ConstByteSpan data, uint64_t position);
  BlockMap::Run FillHoles(BlockMap::Run run, uint64_t logical, uint64_t limit);
  void ReadAhead(uint64_t position);
  // kDamaged for a file whose inode is stored as deleted though an entry names it, or whose size
  // runs past its map or falls short of it: a change would start from a size that the volume does
  // not hold.
  void RefuseChangeIfDamaged() const;

  const InodeRef inode_;
  ext2Super& super_;
  const uint32_t block_size_;
  uint64_t read_end_ = 0;  // Where the last read stopped.
};

}  // namespace parter_ext2
