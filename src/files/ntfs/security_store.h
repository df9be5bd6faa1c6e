// $Secure, which holds each distinct security descriptor of a volume once. Files refer to them by
// id. The descriptors lie in the stream "$SDS", in blocks of 256 KiB:
//
//   records | the same again | records | the same again | ...
//
// A record is a header and the descriptor. The indexes "$SII" (by id) and "$SDH" (by hash, then
// id) repeat the headers. Nothing is ever removed.

#pragma once

#include "files/ntfs/index.h"

namespace ntfs {

// Two access lists of the greatest size, and room for the rest.
inline constexpr size_t kLargestDescriptor = 129 * kKiB;

class SecurityStore {
 public:
  explicit SecurityStore(RecordPtr secure);

  // kNotFound for an unknown id.
  Bytes GetDescriptor(uint32_t id);
  // The same, good until the next call.
  const Bytes& DescriptorOf(uint32_t id);
  // The id of an equal descriptor, or a new one; 0 for an empty descriptor.
  uint32_t AddDescriptor(ConstByteSpan descriptor);

 private:
  struct Header;

  Bytes ReadDescriptor(const Header& header) const;
  std::optional<uint32_t> FindEqual(uint32_t hash, ConstByteSpan descriptor);
  Header AppendRecord(uint32_t hash, ConstByteSpan descriptor);

  const RecordPtr record_;
  const Attribute stream_;
  Index by_id_;
  Index by_hash_;
  // The descriptors read last, which many files share: an id never comes to name another.
  std::vector<std::pair<uint32_t, Bytes>> known_;
  size_t next_known_ = 0;
};

}  // namespace ntfs
