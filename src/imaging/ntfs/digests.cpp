/*
 * Tells which files have kept their records since the previous image, and marks their data
 * clusters as unchanged. DigestFiles walks the user records in ascending order and has DigestFile
 * hash the base record together with the extension records that it needs. PreviousDigests looks up
 * the old digest of the same record. The old items and digests stay in use until the walk ends,
 * and only then do the new ones replace them.
 */
#include "imaging/ntfs/digests.h"

#include "imaging/ntfs/attribute_context.h"
#include "runtime/utilities/md5.h"

namespace resizer::ntfs {
namespace {

// Where in its value an attribute has the time of the last access, which mere reading changes.
std::optional<size_t> AccessTimeOffset(const Attribute& attribute) {
  if (!attribute.resident()) return std::nullopt;
  const size_t size = attribute.value().size();
  // A value too short to hold the structure has no such field, and is hashed as it is.
  if (attribute.Is(AttributeType::kStandardInformation) && size >= sizeof(StandardInformation)) {
    return offsetof(StandardInformation, times.access);
  }
  if (attribute.type() == AttributeType::kFileName && size >= sizeof(FileName)) {
    return offsetof(FileName, times.access);
  }
  return std::nullopt;
}

class FileDigest {
 public:
  void AddRecord(const FileRecord& record, const Geometry& geometry) {
    Bytes image(record.image().begin(), record.image().end());
    const MultiSectorHeader protection = record.header().protection;
    // The update sequence changes whenever a record is written, even with the same contents, so it
    // is blanked in the copy.
    std::fill_n(&image[protection.update_offset], protection.update_count * sizeof(le16), 0);
    for (const Attribute& attribute : record.Attributes()) {
      if (const std::optional<size_t> offset = AccessTimeOffset(attribute)) {
        // The value points into the record's image, so its distance from the start gives the place
        // in the copy.
        StoreRecord<le64>(image, attribute.value().data() - record.image().data() + *offset, 0);
      } else if (attribute.type() == AttributeType::kData && !attribute.resident()) {
        data_.Add(attribute.ReadRuns(geometry));
      }
    }
    md5_.Update(image);
  }

  const StoredRunlist& data() const { return data_; }
  MetadataDigest Final() { return md5_.Final(); }

 private:
  MD5 md5_;
  StoredRunlist data_;
};

bool MayHaveDataClusters(const FileRecord& base) {
  const bool has_stream = std::ranges::any_of(base.Attributes(), [](const Attribute& attribute) {
    return attribute.type() == AttributeType::kData && !attribute.resident();
  });
  // With a list and no data attribute in the base record, the data may lie in an extension record.
  return has_stream ||
         (base.FindAttr(AttributeType::kAttributeList) && !base.FindAttr(AttributeType::kData));
}

FileDigest DigestFile(const Volume& volume, FileRecord base, const Bitmap& in_use) {
  using enum AttributeType;
  AttributeContext file(volume, std::move(base));
  for (const AttributeType type : {kStandardInformation, kFileName, kData}) {
    file.EnumAttrs(type);  // loads the records that hold them
  }
  FileDigest digest;
  digest.AddRecord(file.base(), volume.geometry());
  for (const auto& [number, extension] : file.extensions()) {
    // An extension that the MFT's bitmap calls free cannot belong to a file.
    if (!in_use.Test(number)) Throw(ErrorCode::kInvalidFileReference);
    digest.AddRecord(extension, volume.geometry());
  }
  return digest;
}

// Finds the digests of the previous image, for ascending record numbers.
class PreviousDigests {
 public:
  PreviousDigests(const Bitmap& items, const DigestArray& digests)
      : items_(items), digests_(digests) {}

  bool Holds(uint32_t number, const MetadataDigest& digest) {
    // Digests are stored in the order of the set bits, so the index is the number of items before
    // `number`. With items 30, 40 and 50, going from 30 to 40 counts one bit and gives index 1.
    // Counting on from the last position works only while the numbers ascend.
    index_ += items_.Count(std::exchange(position_, number), number);
    return items_.Test(number) && index_ < digests_.size() && digests_[index_] == digest;
  }

 private:
  const Bitmap& items_;
  const DigestArray& digests_;
  uint32_t position_ = 0;
  size_t index_ = 0;
};

}  // namespace

void DigestFiles(const Volume& volume, std::span<const uint64_t> skip_list, Bitmap& items,
                 DigestArray& digests, Bitmap& unchanged_clusters) {
  const Bitmap in_use = LoadMftBitmap(volume);
  Bitmap wanted = in_use;
  wanted.SetRange(0, kFirstUserRecord, false);
  for (const uint64_t entry : skip_list) {
    // Entries with anything in the high half are beyond the bitmap and fall out here. A record
    // left out gets no new digest either, so it counts as changed next time too.
    if (entry < wanted.size()) wanted.SetBit(entry, false);
  }

  PreviousDigests previous(items, digests);
  Bitmap new_items(volume.records());
  DigestArray new_digests;
  unchanged_clusters.Resize(volume.geometry().clusters);
  volume.ForEachRecord(wanted, [&](uint32_t number, ConstByteSpan stored) {
    FileRecord record = FileRecord::Load(number, stored);
    if (!record.in_use()) Throw(ErrorCode::kMftBitmapCorrupted);
    if (!in_use.Test(record.BaseRecord())) Throw(ErrorCode::kInvalidFileReference);
    // Extension records are hashed with their base record, not on their own.
    if (!record.is_base() || record.is_directory() || !MayHaveDataClusters(record)) return;

    FileDigest digest = DigestFile(volume, std::move(record), in_use);
    // A file without stored clusters has nothing to pass over, so it gets no item.
    if (digest.data().StoredClusters() == 0) return;
    new_items.SetBit(number);
    new_digests.push_back(digest.Final());
    if (previous.Holds(number, new_digests.back())) digest.data().MarkRuns(unchanged_clusters);
  });
  // Assigned only here, because `previous` refers to both until now and an exception must leave
  // them untouched.
  items = std::move(new_items);
  digests = std::move(new_digests);
}

}  // namespace resizer::ntfs
