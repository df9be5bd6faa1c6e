// A stretch of the backup of one file: one or more records of one kind of stream.

#pragma once

#include <array>
#include <memory>
#include <string>
#include <variant>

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

// A record that is known beforehand. A short one, as most are, lies in the part itself.
class FixedRecord final : public BackupPart {
 public:
  FixedRecord(BackupStreamKind kind, ConstByteSpan bytes) : FixedRecord(kind, bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), this->bytes().begin());
  }
  // Of `size` bytes, for the caller to fill.
  FixedRecord(BackupStreamKind kind, size_t size) : BackupPart(kind), size_(size) {
    if (size > kShort) outside_.resize(size);
  }

  ByteSpan bytes() { return size_ > kShort ? ByteSpan(outside_) : ByteSpan(short_).first(size_); }

  size_t record_size() const override { return size_; }
  void ReadRecord(ByteSpan record) override {
    const ByteSpan held = bytes();
    std::copy(held.begin(), held.end(), record.begin());
    Release();
  }
  bool Prepare(Bytes& head,
               std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) override {
    if (size_ > kShort) {
      head = std::move(outside_);
    } else {
      const ByteSpan held = bytes();
      head.assign(held.begin(), held.end());
    }
    Release();
    reads.clear();
    return true;
  }

 private:
  // A Windows stream's header with a descriptor of the usual size.
  static constexpr size_t kShort = 160;

  void Release() {
    size_ = 0;
    outside_ = {};
  }

  size_t size_;
  std::array<uint8_t, kShort> short_;
  Bytes outside_;
};

// The parts still to come, the next in front. The short records known beforehand lie in the row
// itself.
class BackupParts {
 public:
  BackupParts() { parts_.reserve(kUsualParts); }

  bool empty() const { return first_ == parts_.size(); }
  BackupPart& front() {
    Part& part = parts_[first_];
    if (auto* fixed = std::get_if<FixedRecord>(&part)) return *fixed;
    return *std::get<std::unique_ptr<BackupPart>>(part);
  }
  void push_back(std::unique_ptr<BackupPart> part) { parts_.emplace_back(std::move(part)); }
  // Good until the next part is added.
  FixedRecord& AddFixed(BackupStreamKind kind, size_t size) {
    return std::get<FixedRecord>(parts_.emplace_back(std::in_place_type<FixedRecord>, kind, size));
  }
  void AddFixed(BackupStreamKind kind, ConstByteSpan bytes) {
    parts_.emplace_back(std::in_place_type<FixedRecord>, kind, bytes);
  }
  void pop_front() { parts_[first_++] = std::monostate{}; }

 private:
  using Part = std::variant<std::monostate, FixedRecord, std::unique_ptr<BackupPart>>;
  // Attributes, times, security and one data stream, with room to spare.
  static constexpr size_t kUsualParts = 8;

  std::vector<Part> parts_;
  size_t first_ = 0;
};

// Backups name a data attribute as ":name:$DATA".
inline constexpr std::u16string_view kStreamNameSuffix = u":$DATA";

inline std::u16string StreamNameOf(const std::u16string& attribute_name) {
  return u':' + attribute_name + std::u16string(kStreamNameSuffix);
}

}  // namespace ntfs
