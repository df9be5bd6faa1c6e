// An open file: its unnamed data stream.
//
// A write changes the file's record and its directory entries only in memory, until Flush. That
// keeps many writes cheap, and lets the file layer store the bytes before the size that covers
// them.

#pragma once

#include "files/driver/driver_objects.h"
#include "files/ntfs/ntfs_file_object.h"

namespace ntfs {

class NTFSFile final : public FileSystemDriver::FileObject, public NTFSFileObject {
 public:
  explicit NTFSFile(RecordPtr record);
  ~NTFSFile() override;

  uint64_t GetSize() override { return data_.GetDataSize(); }
  uint64_t GetSectorOf(uint64_t position) override { return data_.SectorOf(position); }
  std::vector<SectorRequest::Run> GetSectorsOf(uint64_t position) override {
    return data_.SectorsOf(position);
  }
  void Read(ByteSpan buffer, uint64_t position, size_t& done) override;
  void Write(ConstByteSpan data, uint64_t position, size_t& done) override;
  void SetSize(uint64_t size) override;
  bool SetTimes(const ::FileTimes& times) override;
  void Flush() override;

  void QueryExtension(FileRequest& request) override;
  std::vector<FileExtent> QueryAllocation(uint64_t offset, uint64_t length) override;
  std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObject(
      const BackupOptions& options) override;
  std::unique_ptr<FileSystemDriver::RestoreObject> CreateRestoreObject(
      const RestoreOptions& options) override;

  const Attribute& data() const { return data_; }
  // As Write, but the file's times stay.
  size_t WriteKeepingTimes(uint64_t position, ConstByteSpan data);
  // For a write that goes round the file, as a restore's packed one: the record and the names
  // follow at Flush.
  void NoteWrite(bool keeping_times);

 private:
  void RequireUserFile() const;
  // Of the streams as they are stored, which the attributes must tell.
  uint32_t PackingAttributes() const;

  const Attribute data_;
  bool changed_ = false;
  std::optional<uint64_t> written_at_;
};

}  // namespace ntfs
