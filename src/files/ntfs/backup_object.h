// The backup of one file or directory:
//
//   attributes | times | security, reparse point, object id, data streams | encrypted data
//
// The third group is a row of Windows backup streams. A data stream with holes is an empty stream
// followed by a sparse block for each stored range. An encrypted file has its data in the last
// group, unless it is to be deciphered, which fails at its first byte.

#pragma once

#include "files/driver/driver_objects.h"
#include "files/ntfs/backup_part.h"
#include "files/ntfs/ntfs_file_object.h"

namespace ntfs {

class BackupObject final : public FileSystemDriver::BackupObject {
 public:
  BackupObject(const NTFSFileObject& file, const BackupOptions& options);

  size_t Produce(ByteSpan buffer) override;
  // Of the unnamed data stream, where it lies in clusters, neither compressed nor encrypted.
  bool HandOver(std::vector<LaterRead>& reads, uint64_t& position) override;
  bool Prepare(Bytes& head, std::vector<LaterRead>& reads) override;
  void ReadAgain(uint64_t position, ByteSpan buffer) override;

 private:
  // What the backup asks of the record's entries, found in one pass over them.
  struct Entries {
    const AttributeEntry* information = nullptr;
    bool reparse_point = false;
    bool object_id = false;
    bool encrypted = false;
    bool unnamed_data = false;
    bool named_data = false;
  };

  Entries FindEntries() const;
  void AddAttributesAndTimes(const BackupOptions& options, const AttributeEntry& information);
  void AddWindowsRecord(WindowsStreamHeader header, std::u16string_view name, ConstByteSpan start);
  void AddWholeStream(uint32_t id, uint32_t attributes, ConstByteSpan content);
  void AddObjectId();
  void AddDataStream(const Attribute& stream);
  // Calls `add` with each data stream to store, in the order of their names.
  template <class Add>
  void ForEachDataKey(const Entries& entries, Add add) const;
  void AnnounceNextRecord();

  const NTFSFileObject file_;
  BackupParts parts_;
  // The only stream whose reads are handed over.
  bool has_unnamed_data_ = false;
};

}  // namespace ntfs
