// An image has no header and is found from its end:
//
//   chunks and stream metadata | item table | zero map | trailer records | TrailerEnd
//
// The zero map holds the kept damage of the points too; see zeroed_sectors.h.
//
// The item table is a run of (le16 size, counting itself | records). Appending never rewrites a
// byte: it adds data, a complete new table and a new trailer, so only the last trailer counts.

#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "imaging/image/image_file.h"
#include "imaging/image/stream_metadata.h"
#include "imaging/image/zeroed_sectors.h"

namespace resizer {

struct PointItem {
  uint32_t time = 0;            // Seconds since 1970; in local time unless there is a zone.
  std::optional<int32_t> zone;  // Minutes west of UTC.
  std::string comment;
  PointKind kind = PointKind::kFull;
  PointId identity{};
};

struct DiskItem {
  DiskDescription description;
  Extent stream;  // Empty when no sectors were saved.
};

struct HideModeItem {
  HideMode mode = kHideModeDefault;
};

struct PartitionExtents {
  Extent stream;
  Extent hashes;
  Extent change_table;
};

struct PartitionItem {
  PartitionParameters partition;
  FsDescription description;
  PartitionExtents extents;
};

// In the order of ItemKind.
using ImageItem = std::variant<PointItem, DiskItem, HideModeItem, PartitionItem>;

// The contents of the item table and of the trailer.
struct ImageList {
  std::vector<ImageItem> items;
  std::string comment;  // Of the last point.
  std::optional<PasswordHash> verifier;
  uint32_t storage_block_size = 0;  // For random-access streams.
  uint32_t image_value = kNoValue;  // Carried along; nothing interprets it.
  // Of the points that hold sectors of the source as zeros; see zeroed_sectors.h.
  std::vector<PointZeros> zeroed;
  // Of the points whose backups kept damaged volumes by their used blocks, as read.
  std::vector<PointDamage> kept_damage;
  // Of the points whose backups saved volumes sector by sector for damage of their file systems:
  // the backup's words for that damage, which the opener gives back to their partitions' errors.
  std::vector<PointDamage> read_errors;
  // The map is there but does not read: the points' data is whole, and the check says so.
  bool zero_map_damaged = false;

  // The zeros of the point `identity`; none for a point without any.
  std::span<const ZeroedSectors> ZerosOf(const PointId& identity) const;
  // The damage that the backup of the point `identity` kept in its partition `partition`, counted
  // from 0 among the point's; null where it kept none.
  const KeptVolumeDamage* DamageOf(const PointId& identity, uint32_t partition) const;

  // Null when there is no such item or it is of another kind.
  template <typename Item>
  const Item* Find(uint32_t index) const {
    return index < items.size() ? std::get_if<Item>(&items[index]) : nullptr;
  }
};

// Writes the item table and the trailer.
void WriteImageList(StreamWrapper& output, const ImageList& list);

// Cuts an 8-bit comment at its terminator, and throws if it is too long to be stored.
std::string NormalizeComment(std::string_view comment);
// Whether NormalizeComment takes the comment: its record has room for what is stored of it.
bool CommentFits(std::string_view comment);

// Reads the trailer at once, and the item table as soon as the password allows it.
class BackupImageOpener {
 public:
  BackupImageOpener(ImageFile& file, ImageList& list);

  bool SetPassword(ConstByteSpan password);
  // Why the list has no items yet, if it has not.
  const ErrorRef& list_error() const { return list_error_; }
  uint64_t table_offset() const { return table_.offset; }

 private:
  void ReadImageTrailer();
  void ReadItemTable();
  void ReadZeroMap();
  void NameReadErrors();

  ImageFile& file_;
  ImageList& list_;
  Extent table_;
  uint64_t trailer_start_ = 0;
  ErrorRef list_error_;
};

}  // namespace resizer
