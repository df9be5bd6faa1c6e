// A stretch of the backup of one file: one or more records of one kind of stream.

#pragma once

#include <deque>
#include <memory>
#include <string>

#include "files/driver/driver_objects.h"
#include "files/layer/backup_stream.h"

namespace ntfs {

class BackupPart {
 public:
  explicit BackupPart(BackupStreamKind kind) : kind_(kind) {}
  virtual ~BackupPart() = default;

  BackupStreamKind kind() const { return kind_; }
  // Of the next record; 0 when there is no more.
  virtual size_t record_size() const = 0;
  // Fills `record`, which has that size.
  virtual void ReadRecord(ByteSpan record) = 0;
  // In place of ReadRecord: the next bytes, at most `most` of them, as reads of the medium that
  // another thread may make, and where they begin in the value that the part reads from (see
  // FileSystemDriver::BackupObject::HandOver). False, with nothing changed, where it cannot.
  virtual bool HandOver(size_t /*most*/,
                        std::vector<FileSystemDriver::BackupObject::LaterRead>& /*reads*/,
                        uint64_t& /*position*/) {
    return false;
  }
  // The next record as FileSystemDriver::BackupObject::Prepare makes a piece: its bytes where they
  // are at hand, or reads of the medium that another thread may make. False, with nothing
  // changed, where it must be read in its turn.
  virtual bool Prepare(Bytes& /*head*/,
                       std::vector<FileSystemDriver::BackupObject::LaterRead>& /*reads*/) {
    return false;
  }

 private:
  const BackupStreamKind kind_;
};

using BackupParts = std::deque<std::unique_ptr<BackupPart>>;

// A record that is known beforehand.
class FixedRecord final : public BackupPart {
 public:
  FixedRecord(BackupStreamKind kind, ConstByteSpan bytes)
      : BackupPart(kind), bytes_(bytes.begin(), bytes.end()) {}

  size_t record_size() const override { return bytes_.size(); }
  void ReadRecord(ByteSpan record) override {
    std::ranges::copy(std::exchange(bytes_, {}), record.begin());
  }
  bool Prepare(Bytes& head,
               std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) override {
    head = std::exchange(bytes_, {});
    reads.clear();
    return true;
  }

 private:
  Bytes bytes_;
};

// Backups name a data attribute as ":name:$DATA".
inline constexpr std::u16string_view kStreamNameSuffix = u":$DATA";

inline std::u16string StreamNameOf(const std::u16string& attribute_name) {
  return u':' + attribute_name + std::u16string(kStreamNameSuffix);
}

}  // namespace ntfs
