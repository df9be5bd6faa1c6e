#include "imaging/ntfs/secure_check.h"

#include <array>

#include "files/ntfs_format/security_records.h"
#include "framework/text/format_message.h"
#include "imaging/ntfs/index.h"
#include "runtime/base/aligned_buffer.h"
#include "runtime/base/byte_reader.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

using ::ntfs::kSecurityBlockSize;
using ::ntfs::SecurityHeader;

constexpr std::u16string_view kStreamName = u"$SDS";
constexpr std::u16string_view kIndexName = u"$SII";
// As many as a reader of the files looks at.
constexpr uint64_t kMostSurveyed = uint64_t{1} << 20;

// The blocks of $SDS, read as the copies ask for them: the first copies of a run of ids lie in one
// block, and their second copies in the next, so two are kept.
class DescriptorStream {
 public:
  DescriptorStream(const Volume& volume, AttributeContext& secure) : volume_(volume) {
    const uint64_t size = secure.LoadRunlist(AttributeType::kData, kStreamName, runlist_);
    end_ = std::min(size, runlist_.end_vcn() * volume.geometry().cluster_bytes());
  }

  // Whether the copy at `offset` is the record that `header` describes.
  bool Holds(const SecurityHeader& header, uint64_t offset) {
    const uint64_t within = offset % kSecurityBlockSize;
    if (header.length < sizeof header || within + header.length > kSecurityBlockSize ||
        offset >= end_ || header.length > end_ - offset) {
      return false;
    }
    const ConstByteSpan block = Block(offset / kSecurityBlockSize);
    return block.size() >= within + header.length &&
           ::ntfs::IsSecurityRecord(header, block.subspan(within, header.length));
  }

 private:
  struct Read {
    uint64_t number = UINT64_MAX;
    AlignedBuffer bytes;
    bool failed = false;
  };

  // Empty where it cannot be read: the copies in it are not whole.
  ConstByteSpan Block(uint64_t number) {
    Read& read = blocks_[number % blocks_.size()];
    if (read.number != number) {
      read.number = number;
      const uint64_t start = number * kSecurityBlockSize;
      read.bytes = AlignedBuffer(RoundUp(std::min(kSecurityBlockSize, end_ - start), kSectorSize));
      read.failed = false;
      try {
        volume_.ReadStream(runlist_, start / kSectorSize, read.bytes.span());
      } catch (const Common::Error& error) {
        if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
        read.failed = true;
      }
    }
    return read.failed ? ConstByteSpan() : read.bytes.span();
  }

  const Volume& volume_;
  StoredRunlist runlist_;
  uint64_t end_ = 0;
  std::array<Read, 2> blocks_;
};

struct Damage {
  std::vector<uint32_t> second_copy_whole;
  std::vector<uint32_t> lost;
  uint64_t surveyed = 0;
  bool index_damaged = false;
};

// An entry of a view index keeps its data where the first two words of the entry say.
void Survey(const IndexNode& node, ConstByteSpan bytes, DescriptorStream& stream, Damage& found) {
  for (const IndexNode::Entry& entry : node.entries) {
    if (entry.key.empty() || found.surveyed == kMostSurveyed) continue;
    ++found.surveyed;
    const uint32_t id = entry.key.size() >= sizeof(le32) ? LoadRecord<le32>(entry.key).value() : 0;
    try {
      const size_t at = static_cast<size_t>(entry.key.data() - bytes.data()) - sizeof(IndexEntry);
      const uint16_t data_offset = LoadRecord<le16>(bytes, at);
      const auto header = LoadRecord<SecurityHeader>(bytes, at + data_offset);
      if (stream.Holds(header, header.offset)) continue;
      (stream.Holds(header, header.offset + kSecurityBlockSize) ? found.second_copy_whole
                                                                : found.lost)
          .push_back(id);
    } catch (const Common::Error& error) {
      if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
      found.lost.push_back(id);
    }
  }
}

Damage SurveyIndex(AttributeContext& secure, DescriptorStream& stream) {
  Damage found;
  try {
    const std::optional<Attribute> root = secure.FindAttr(AttributeType::kIndexRoot, kIndexName);
    if (!root) Throw(ErrorCode::kIndexCorrupted);
    const CheckedIndexRoot top = CheckIndexRoot(*root, secure.volume().geometry());
    Survey(top.node, root->value(), stream, found);
    if (!top.node.is_leaf()) {
      IndexAllocation::Load(secure, kIndexName, top.shape)
          .VisitAll(secure.volume(), [&](uint32_t, ByteSpan block, const IndexNode& node) {
            Survey(node, block, stream, found);
          });
    }
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    found.index_damaged = true;
  }
  return found;
}

}  // namespace

std::optional<std::u16string> SecureDamageText(const Volume& volume) {
  std::optional<AttributeContext> secure;
  try {
    secure.emplace(volume, kSecureRecord);
    if (!secure->FindAttr(AttributeType::kData, kStreamName)) return std::nullopt;
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    return std::nullopt;
  }
  DescriptorStream stream(volume, *secure);
  const Damage found = SurveyIndex(*secure, stream);
  Processor::String said;
  const auto add = [&](const Processor::String& clause) {
    if (!said.isEmpty()) said.append(u"; ");
    said.append(clause);
  };
  if (!found.second_copy_whole.empty()) {
    add(Processor::format_message(CatalogueText(texts::kErrorSecureFirstCopiesDamaged),
                                  ::ntfs::SecurityIdsShown(found.second_copy_whole),
                                  uint64_t{found.second_copy_whole.size()}, found.surveyed));
  }
  if (!found.lost.empty()) {
    add(Processor::format_message(CatalogueText(texts::kErrorSecureBothCopiesDamaged),
                                  ::ntfs::SecurityIdsShown(found.lost), uint64_t{found.lost.size()},
                                  found.surveyed));
  }
  if (found.index_damaged) add(Processor::String(CatalogueText(texts::kErrorSecureIndexDamaged)));
  if (said.isEmpty()) return std::nullopt;
  return std::u16string(Processor::format_message(CatalogueText(texts::kErrorSecureDamaged),
                                                  uint64_t{kSecureRecord}, said)
                            .View());
}

}  // namespace resizer::ntfs
