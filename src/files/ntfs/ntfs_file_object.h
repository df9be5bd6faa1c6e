// What files and directories have in common: times, attributes, names and security.

#pragma once

#include "files/ntfs/attribute.h"
#include "files/ntfs/file_record_cache.h"

namespace ntfs {

class NTFSDirectory;
struct FileLink;

inline constexpr size_t kLargestReparsePoint = 16 * kKiB;

// New values for the standard information and for every copy of every name. Times are in ticks.
struct FileUpdate {
  // Read-only, hidden, system, archive, temporary, offline, and "do not index".
  static constexpr uint32_t kSettableAttributes = 0x3127;

  std::optional<uint64_t> creation_time = {};
  std::optional<uint64_t> write_time = {};  // Also the time of the record's change.
  std::optional<uint64_t> access_time = {};
  uint32_t attributes = 0;
  uint32_t attribute_mask = 0;  // The bits that change.
  std::optional<uint64_t> data_size = {};
  std::optional<uint64_t> allocated_size = {};
  std::optional<uint32_t> reparse_tag = {};
};

// The known ones of the times; `moved` where one had to be moved to the nearest that NTFS holds.
FileUpdate UpdateOfTimes(const ::FileTimes& times, bool& moved);

class NTFSFileObject {
 public:
  explicit NTFSFileObject(RecordPtr record) : record_(std::move(record)) {}

  BaseFileRecord& record() const { return *record_; }
  NTFSDriver& driver() const { return record_->driver(); }

  StandardInformation GetStandardInformation() const;
  // The same of its entry.
  static StandardInformation StandardInformationOf(const AttributeEntry& information);
  void Update(const FileUpdate& update) const;
  // kDamaged when Update could not reach every copy of every name. Blocks of indexes stay in
  // memory, so an Update after it finds nothing new to refuse.
  void PrepareUpdate() const;
  // The settable bits; this counts as writing the file.
  void SetAttributes(uint32_t attributes) const;

  // A file without a descriptor is open to the system and to administrators.
  Bytes GetSecurity() const;
  // The same into `descriptor`, whose room it reuses.
  void GetSecurity(Bytes& descriptor) const;
  // The same where it lies, in `room` only where it must be read: good until the next call and
  // while the record is unchanged.
  ConstByteSpan SecurityOf(Bytes& room) const;
  // The same where the entry of the standard information is at hand.
  ConstByteSpan SecurityOf(Bytes& room, const AttributeEntry& information) const;
  // Whether the record's own descriptor of its rights cannot be read: the file is then read
  // without its rights.
  static bool OwnSecurityLost(BaseFileRecord& record);
  void SetSecurity(ConstByteSpan descriptor) const;
  // Replaces the one that the file has.
  void SetReparsePoint(ConstByteSpan value) const;

  // Reads all but the contents and throws it away.
  void ReadAllAttributes() const;

 private:
  Attribute InformationAttribute() const;
  const AttributeEntry& InformationEntry() const;
  // Of each name, or null where the system keeps it.
  std::vector<std::shared_ptr<NTFSDirectory>> OpenParents(const std::vector<FileLink>& links) const;
  uint32_t GetSecurityId(const AttributeEntry& information) const;

  const RecordPtr record_;
};

// The attribute word as programs know it.
uint32_t ToDosAttributes(uint32_t stored, bool is_directory);

}  // namespace ntfs
