// The security descriptors that files name by id, which $Secure (record 9) keeps once each:
//
//   $SDS stream:  pairs of blocks of kSecurityBlockSize; each record lies in the first block of a
//                 pair and again, as its copy, at the same place in the second:
//                   SecurityHeader | descriptor | padding to 16 bytes
//   $SII index:   le32 id -> SecurityHeader
//   $SDH index:   SecurityHashKey -> SecurityHeader
//
// A record is whole where its copy begins with the header that the indexes hold, and the hash
// of its descriptor is the header's.
#pragma once

#include <span>

#include "framework/text/format_message.h"
#include "runtime/base/bytes.h"

namespace ntfs {

inline constexpr uint64_t kSecurityBlockSize = 256 * kKiB;

struct SecurityHashKey {
  le32 hash;
  le32 id;
};
static_assert(sizeof(SecurityHashKey) == 8);

struct SecurityHeader {
  SecurityHashKey key;
  le64 offset;  // Of the first copy, in $SDS.
  le32 length;  // With this header.
};
static_assert(sizeof(SecurityHeader) == 0x14);

uint32_t SecurityHashOf(ConstByteSpan descriptor);

// Whether `stored`, the bytes at one copy's place, `header.length` of them, hold the record that
// `header` describes.
bool IsSecurityRecord(const SecurityHeader& header, ConstByteSpan stored);

// The first few ids, as a line names them, and how many more there are.
Processor::String SecurityIdsShown(std::span<const uint32_t> ids);

}  // namespace ntfs
