#include "files/ntfs/ntfs_file.h"

#include "files/ntfs/backup_object.h"
#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_time.h"
#include "files/ntfs/restore_object.h"

namespace ntfs {
namespace {}  // namespace

NTFSFile::NTFSFile(RecordPtr record)
    : NTFSFileObject(record), data_(Attribute::Require(*record, {AttributeType::kData})) {}

NTFSFile::~NTFSFile() {
  driver().UnregisterOpenFile(record().number());
  driver().KeepingErrors([this] { Flush(); });
}

void NTFSFile::RequireUserFile() const {
  if (record().number() < kFirstUserRecord) throw Common::Error(FileError::kAccessDenied);
}

void NTFSFile::Read(ByteSpan buffer, uint64_t position, size_t& done) {
  if (position > GetSize()) throw Common::Error(FileError::kEndOfFile);
  if (position < GetSize()) done = data_.Read(position, buffer);
}

size_t NTFSFile::WriteKeepingTimes(uint64_t position, ConstByteSpan data) {
  RequireUserFile();
  const uint64_t end = position + data.size();
  const NTFSDriver::ChangeScope scope(
      driver(), end > data_.GetAllocatedSize() ? end - data_.GetAllocatedSize() : 0);
  if (!changed_) PrepareUpdate();
  // The clusters that a growth takes may leave none for what names them, as an attribute list that
  // moves into clusters, or into others. Such a write is taken back whole and goes again without
  // its last cluster, then its last two, four and so on; the rest then goes after it the same way,
  // so that the file takes what fits beside them. Only where not even the first cluster fits does
  // the write fail.
  const uint64_t cluster = driver().geometry().cluster_size;
  size_t done = 0;
  ConstByteSpan rest = data;
  do {
    size_t part = 0;
    uint64_t cut = 0;
    for (uint64_t fewer = 1;; fewer *= 2) {
      try {
        record().Change([&] { part = data_.Write(position + done, rest.first(rest.size() - cut)); },
                        BaseFileRecord::Store::kAtWriteBack);
        break;
      } catch (const Common::Error& error) {
        const uint64_t end = position + done + rest.size() - cut;
        if (!error.Is(FileError::kDiskFull) || end <= data_.GetAllocatedSize()) throw;
        cut = std::min<uint64_t>(rest.size(), fewer * cluster);
        if (cut == rest.size()) {
          if (done == 0) throw;
          return done;
        }
      }
    }
    done += part;
    changed_ = true;
    if (cut == 0 || part < rest.size() - cut) break;
    rest = rest.subspan(part);
  } while (!rest.empty());
  changed_ = true;
  return done;
}

void NTFSFile::Write(ConstByteSpan data, uint64_t position, size_t& done) {
  done = WriteKeepingTimes(position, data);
  written_at_ = CurrentTicks();
}

void NTFSFile::SetSize(uint64_t size) {
  if (size == GetSize()) return;
  RequireUserFile();
  if (!changed_) PrepareUpdate();
  // Growing clears the new bytes, or they would show what a deleted file held.
  if (size > GetSize()) {
    WriteKeepingTimes(size, {});
  } else {
    data_.SetSize(size);
  }
  changed_ = true;
  written_at_ = CurrentTicks();
  Flush();
}

bool NTFSFile::SetTimes(const ::FileTimes& times) {
  RequireUserFile();
  Flush();
  bool moved = false;
  Update(UpdateOfTimes(times, moved));
  return moved;
}

// Contents that were replaced are stored plainly, and restored ones may be packed.
uint32_t NTFSFile::PackingAttributes() const {
  uint32_t packing = 0;
  for (const AttributeKey& key : record().Keys()) {
    const AttributeEntry* stream = key.type == AttributeType::kData ? record().Find(key) : nullptr;
    if (!stream) continue;
    const uint16_t flags = stream->header().flags;
    if ((flags & AttributeHeader::kSparse) != 0) packing |= file_attribute::kSparse;
    if ((flags & AttributeHeader::kCompressionMask) != 0) packing |= file_attribute::kCompressed;
  }
  return packing;
}

void NTFSFile::NoteWrite(bool keeping_times) {
  RequireUserFile();
  if (!changed_) PrepareUpdate();
  changed_ = true;
  if (!keeping_times) written_at_ = CurrentTicks();
}

void NTFSFile::Flush() {
  if (!changed_) return;
  Update({.write_time = written_at_,
          .access_time = written_at_,
          .attributes = PackingAttributes(),
          .attribute_mask = file_attribute::kSparse | file_attribute::kCompressed,
          .data_size = data_.GetDataSize(),
          .allocated_size = data_.GetStoredSize()});
  changed_ = false;
  written_at_.reset();
}

void NTFSFile::QueryExtension(FileRequest& request) {
  if (request.Is<ReadAllAttributesRequest>()) return ReadAllAttributes();
  FileObject::QueryExtension(request);
}

std::vector<FileExtent> NTFSFile::QueryAllocation(uint64_t offset, uint64_t length) {
  return data_.GetDataRanges(offset, length);
}

std::unique_ptr<FileSystemDriver::BackupObject> NTFSFile::CreateBackupObject(
    const BackupOptions& options) {
  return std::make_unique<BackupObject>(*this, options);
}

std::unique_ptr<FileSystemDriver::RestoreObject> NTFSFile::CreateRestoreObject(
    const RestoreOptions& options) {
  return std::make_unique<RestoreObject>(*this, this, options);
}

}  // namespace ntfs
