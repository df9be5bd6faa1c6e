// $Secure, which holds each distinct security descriptor of a volume once, in the records that
// files/ntfs_format/security_records.h tells. Files refer to them by id. Nothing is ever removed.

#pragma once

#include "files/ntfs/index.h"
#include "files/ntfs_format/security_records.h"

namespace ntfs {

// Two access lists of the greatest size, and room for the rest.
inline constexpr size_t kLargestDescriptor = 129 * kKiB;

class SecurityStore {
 public:
  explicit SecurityStore(RecordPtr secure);

  // Which copy of its record gave a descriptor.
  enum class Copy { kFirst, kSecond };
  // kNotFound for an unknown id; kDamaged or kRead where neither copy of its record reads as the
  // indexes describe it.
  Bytes GetDescriptor(uint32_t id);
  // The same, good until the next call.
  const Bytes& DescriptorOf(uint32_t id, Copy* copy = nullptr);
  // The id of an equal descriptor, or a new one; 0 for an empty descriptor.
  uint32_t AddDescriptor(ConstByteSpan descriptor);

  // What a pass over every record that $SII names finds of damage: the ids whose first copy alone,
  // or whose two copies, do not read as the index describes them, and whether the index lost a
  // part, whose ids are then unknown. At most kMostSurveyed ids are looked at.
  struct Damage {
    std::vector<uint32_t> second_copy_read;
    std::vector<uint32_t> lost;
    uint64_t surveyed = 0;
    bool index_damaged = false;
    bool Any() const { return index_damaged || !second_copy_read.empty() || !lost.empty(); }
  };
  static constexpr uint64_t kMostSurveyed = uint64_t{1} << 20;
  Damage Survey();

 private:
  using Header = SecurityHeader;

  Bytes ReadDescriptor(const Header& header, Copy* copy = nullptr) const;
  Bytes ReadCopy(const Header& header, uint64_t offset) const;
  std::optional<uint32_t> FindEqual(uint32_t hash, ConstByteSpan descriptor);
  Header AppendRecord(uint32_t hash, ConstByteSpan descriptor);

  const RecordPtr record_;
  const Attribute stream_;
  Index by_id_;
  Index by_hash_;
  // The descriptors read last, which many files share: an id never comes to name another.
  struct Known {
    uint32_t id;
    Bytes descriptor;
    Copy copy;
  };
  std::vector<Known> known_;
  size_t next_known_ = 0;
};

}  // namespace ntfs
