/*
 * Checks stored security descriptors against the headers that describe them, and words a list of
 * ids for a message.
 */
#include "files/ntfs_format/security_records.h"

#include <algorithm>
#include <bit>

#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {

uint32_t SecurityHashOf(ConstByteSpan descriptor) {
  uint32_t hash = 0;
  // Takes whole words only, so up to three bytes at the end do not count. The sum wraps at 32
  // bits; the words 1 and 2 give 1, then 8 + 2 = 10.
  for (ByteReader reader(descriptor); reader.remaining() >= sizeof(le32);) {
    hash = std::rotl(hash, 3) + reader.Read<le32>();
  }
  return hash;
}

bool IsSecurityRecord(const SecurityHeader& header, ConstByteSpan stored) {
  // The size is tested first, because first() and subspan() need at least a header's bytes.
  return stored.size() == header.length && stored.size() >= sizeof header &&
         std::ranges::equal(stored.first(sizeof header), BytesOf(header)) &&
         SecurityHashOf(stored.subspan(sizeof header)) == header.key.hash;
}

Processor::String SecurityIdsShown(std::span<const uint32_t> ids) {
  constexpr size_t kShown = 4;
  std::u16string text;
  for (const uint32_t id : ids.first(std::min(ids.size(), kShown))) {
    if (!text.empty()) text += u", ";
    for (const char digit : std::to_string(id)) text += static_cast<char16_t>(digit);
  }
  Processor::String said(text);
  // Six ids show four and a remainder of 2.
  if (ids.size() > kShown) {
    said.append(u" ").append(Processor::format_message(CatalogueText(texts::kBadPointersMore),
                                                       uint64_t{ids.size() - kShown}));
  }
  return said;
}

}  // namespace ntfs
