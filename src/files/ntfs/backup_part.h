// A stretch of the backup of one file: one or more records of one kind of stream.

#pragma once

#include <array>
#include <memory>
#include <string>
#include <variant>

#include "files/driver/driver_objects.h"
#include "files/layer/backup_stream.h"
#include "files/ntfs/attribute.h"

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

// A record that is known beforehand: in room that the row of parts lends it, as most are, or in
// bytes of its own.
class FixedRecord final : public BackupPart {
 public:
  FixedRecord(BackupStreamKind kind, ConstByteSpan bytes)
      : BackupPart(kind), outside_(bytes.begin(), bytes.end()), bytes_(outside_) {}
  // Of `room.size()` bytes, for the caller to fill; of `size` bytes of its own without room.
  FixedRecord(BackupStreamKind kind, ByteSpan room, size_t size) : BackupPart(kind) {
    if (room.empty() && size != 0) {
      outside_.resize(size);
      room = outside_;
    }
    bytes_ = room;
  }
  // The bytes of its own move with it.
  FixedRecord(FixedRecord&&) = default;

  ByteSpan bytes() { return bytes_; }

  size_t record_size() const override { return bytes_.size(); }
  void ReadRecord(ByteSpan record) override {
    std::copy(bytes_.begin(), bytes_.end(), record.begin());
    Release();
  }
  bool Prepare(Bytes& head,
               std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) override {
    if (!outside_.empty()) {
      head = std::move(outside_);
    } else {
      head.assign(bytes_.begin(), bytes_.end());
    }
    Release();
    reads.clear();
    return true;
  }

 private:
  void Release() {
    bytes_ = {};
    outside_ = {};
  }

  Bytes outside_;
  ByteSpan bytes_;
};

// A range of a data stream's value, read as it is stored; the reads of its unnamed one may be
// handed over.
class StreamContent final : public BackupPart {
 public:
  StreamContent(Attribute stream, FileExtent range, bool hands_over)
      : BackupPart(BackupStreamKind::kWindowsData),
        stream_(std::move(stream)),
        left_(range),
        hands_over_(hands_over) {}

  size_t record_size() const override;
  void ReadRecord(ByteSpan record) override;
  bool HandOver(size_t most, std::vector<FileSystemDriver::BackupObject::LaterRead>& reads,
                uint64_t& position) override;
  bool Prepare(Bytes& head, std::vector<FileSystemDriver::BackupObject::LaterRead>& reads) override;

 private:
  void Advance(uint64_t size) {
    left_.start += size;
    left_.length -= size;
  }

  const Attribute stream_;
  FileExtent left_;
  const bool hands_over_;
};

// The parts still to come, the next in front. The parts of a usual file lie in the row itself, and
// the short records known beforehand in its room.
class BackupParts {
 public:
  BackupParts() = default;
  // The records point into the room.
  BackupParts(const BackupParts&) = delete;
  BackupParts& operator=(const BackupParts&) = delete;

  bool empty() const { return first_ == count_; }
  BackupPart& front() {
    Part& part = At(first_);
    if (auto* fixed = std::get_if<FixedRecord>(&part)) return *fixed;
    if (auto* stream = std::get_if<StreamContent>(&part)) return *stream;
    return *std::get<Outside>(part);
  }
  void push_back(std::unique_ptr<BackupPart> part) { Add().emplace<Outside>(std::move(part)); }
  // Good until the next part is added.
  FixedRecord& AddFixed(BackupStreamKind kind, size_t size) {
    ByteSpan room;
    if (size <= room_.size() - room_used_) {
      room = ByteSpan(room_).subspan(room_used_, size);
      room_used_ += size;
    }
    return Add().emplace<FixedRecord>(kind, room, size);
  }
  void AddFixed(BackupStreamKind kind, ConstByteSpan bytes) {
    const ByteSpan record = AddFixed(kind, bytes.size()).bytes();
    std::copy(bytes.begin(), bytes.end(), record.begin());
  }
  void AddStream(const Attribute& stream, FileExtent range, bool hands_over) {
    Add().emplace<StreamContent>(stream, range, hands_over);
  }
  void pop_front() { At(first_++) = std::monostate{}; }

 private:
  using Outside = std::unique_ptr<BackupPart>;
  using Part = std::variant<std::monostate, FixedRecord, StreamContent, Outside>;
  // Attributes, times, security, a data stream's header and its content, and one to spare.
  static constexpr size_t kHeldParts = 6;
  // The records of a usual file, with a descriptor of the usual size.
  static constexpr size_t kRoom = 256;

  Part& At(size_t index) { return index < kHeldParts ? held_[index] : more_[index - kHeldParts]; }
  Part& Add() {
    ++count_;
    if (count_ <= kHeldParts) return held_[count_ - 1];
    return more_.emplace_back();
  }

  std::array<Part, kHeldParts> held_;
  std::vector<Part> more_;  // Those behind the held ones.
  size_t first_ = 0;
  size_t count_ = 0;
  std::array<uint8_t, kRoom> room_;
  size_t room_used_ = 0;
};

// Backups name a data attribute as ":name:$DATA".
inline constexpr std::u16string_view kStreamNameSuffix = u":$DATA";

inline std::u16string StreamNameOf(const std::u16string& attribute_name) {
  return u':' + attribute_name + std::u16string(kStreamNameSuffix);
}

}  // namespace ntfs
