/*
 * Stores the list of what an image holds at its end, and reads it back. Writing goes forward: item
 * table, zero map if there is one, trailer records, and a TrailerEnd of fixed size. Reading starts
 * from the file's last bytes and works back to the records, which give the place of the table; the
 * map is whatever lies between table and trailer. Where the trailer has a password verifier, the
 * table is left unread until SetPassword succeeds.
 */
#include "imaging/image/image_list.h"

#include "imaging/image/description_records.h"
#include "imaging/image/item_faults.h"
#include "imaging/image/parameter_records.h"
#include "imaging/image/record_ids.h"
#include "imaging/media/media_request.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer {
namespace {

struct TrailerEnd {
  static constexpr uint32_t kMagic = 0x94E18A2B;
  le32 records_size;
  le32 magic;
};
// The reader finds this struct by taking its size off the file's size, so its layout is part of
// the format.
static_assert(sizeof(TrailerEnd) == 8);

// Starts a comment that is UTF-16.
constexpr std::string_view kWideMark = "\xFF\xFE";
// "Minus zero" among the codes of time zones.
constexpr uint32_t kNoZoneCode = 1;

// Writer and parser share this table. kIncremental has no flag: the parser falls back to it for a
// point that is not the first.
constexpr std::pair<PointKind, RecordId> kPointKindFlags[] = {
    {PointKind::kFull, record::kFullPoint},
    {PointKind::kDifferential, record::kDifferentialPoint},
    {PointKind::kDerived, record::kDerivedPoint},
};

// A record that is absent reads as empty text.
std::string GetText(RecordReader& records, RecordId id) {
  return std::string(BytesAsText(records.Find(id).value_or(ConstByteSpan())));
}

// Gives a UTF-16 comment back the zeros that storing has trimmed.
std::string Terminated(std::string comment) {
  // The text "A" with its mark and terminator is FF FE 41 00 00 00 and is stored as FF FE 41.
  // Three bytes round up to 4, and two more for the terminator give 6 again.
  if (comment.starts_with(kWideMark)) comment.resize(RoundUp(comment.size(), 2U) + 2);
  return comment;
}

void PutItem(const PointItem& point, RecordWriter& records) {
  // GetItem knows a point by the presence of this record, so it has to be there even for a time of
  // zero.
  records.PutU32(record::kPointTime, point.time, Keep::kYes);
  records.PutU32(record::kPointZone, point.zone ? EncodeZigZag(*point.zone) : kNoZoneCode);
  records.Put(record::kComment, TextBytes(point.comment));
  records.Put(record::kPointId, point.identity);
}

void PutItem(const DiskItem& disk, RecordWriter& records) {
  records.PutFlag(record::kDiskItem);
  PutDiskDescription(disk.description, records);
  records.PutExtent(record::kStreamMetadata, disk.stream);
}

void PutItem(const HideModeItem& item, RecordWriter& records) {
  records.PutFlag(record::kHideModeItem);
  PutHideMode(item.mode, records);
}

// A partition has no flag of its own; the parser takes for one whatever is not a point, a hide
// mode or a disk.
void PutItem(const PartitionItem& item, RecordWriter& records) {
  PutPartitionDescription(item.partition, records);
  PutFsDescription(item.description, records);
  records.PutExtent(record::kStreamMetadata, item.extents.stream);
  records.PutExtent(record::kChunkHashes, item.extents.hashes);
  records.PutExtent(record::kChangeTable, item.extents.change_table);
}

Bytes EncodeItemTable(const std::vector<ImageItem>& items) {
  ByteWriter table;
  for (const ImageItem& item : items) {
    RecordWriter records;
    std::visit([&](const auto& content) { PutItem(content, records); }, item);
    // The first point is a full one whatever it says, and a later one incremental unless it says.
    if (const auto* point = std::get_if<PointItem>(&item); point && table.size() != 0) {
      for (const auto& [kind, id] : kPointKindFlags) records.PutFlag(id, point->kind == kind);
    }
    // The size counts its own two bytes: 30 bytes of records are entered as 32. Parse takes the
    // two off again and refuses a size below 2.
    table.Write<le16>(sizeof(le16) + records.size());
    table.WriteBytes(records.Serialize());
  }
  return table.Take();
}

// Serves for one table, since Parse moves the items out. While a record is read, items_ holds just
// those before it, and the defaults for a point's kind and identity depend on that. The stamp is
// held by reference and must outlive the parser.
class ItemTableParser {
 public:
  explicit ItemTableParser(const backupmedia::ArchiveStampRequest& stamp) : stamp_(stamp) {}

  std::vector<ImageItem> Parse(ConstByteSpan bytes) && {
    uint32_t record = 0;
    for (ByteReader table(bytes, ThrowImageCorrupted); !table.AtEnd();) {
      // Declared outside the try block so that the handler can still look at the bytes for the
      // kind of item.
      ConstByteSpan stored;
      ImageItem item;
      try {
        ++record;
        const size_t size = table.Read<le16>();
        if (size < sizeof(le16)) ThrowImageCorrupted();
        stored = table.ReadBytes(size - sizeof(le16));
        RecordReader records(stored);
        item = GetItem(records);
        records.CheckAllRead();
      } catch (const Common::Error& fault) {
        throw Error(OfRecord(record, KindOf(stored), PointOf(KindOf(stored)), fault));
      }
      // The oldest images have no points.
      if (items_.empty() && !std::holds_alternative<PointItem>(item)) {
        // Thus a list that is not empty begins with a point, which ReadItemTable relies on when it
        // looks for the last one.
        items_.push_back(PointItem{.time = static_cast<uint32_t>(stamp_.time / 1000),
                                   .identity = DeriveIdentity(0, 0)});
      }
      items_.push_back(std::move(item));
    }
    return std::move(items_);
  }

 private:
  ImageItem GetItem(RecordReader& records) const {
    if (records.Find(record::kPointTime)) return GetPoint(records);
    // Flags: a value there has swallowed the records that followed.
    if (records.GetFlag(record::kHideModeItem)) return HideModeItem{ReadHideModeItem(records)};
    // Disks and partitions both have this record, so it is read before the flag that tells them
    // apart.
    const Extent stream = records.GetExtent(record::kStreamMetadata);
    if (records.GetFlag(record::kDiskItem)) return DiskItem{GetDiskDescription(records), stream};
    return PartitionItem{GetPartitionDescription(records),
                         GetFsDescription(records),
                         {.stream = stream,
                          .hashes = records.GetExtent(record::kChunkHashes),
                          .change_table = records.GetExtent(record::kChangeTable)}};
  }

  // What a record that does not parse says it is, as far as it can be read.
  static ItemKind KindOf(ConstByteSpan stored) {
    // Uses Find where GetItem uses GetFlag: a flag that wrongly has a value still names the kind.
    // This runs inside the handler of another error, so a failure here becomes kNone and does not
    // hide that one.
    try {
      RecordReader records(stored);
      if (records.Find(record::kPointTime)) return ItemKind::kPoint;
      if (records.Find(record::kHideModeItem)) return ItemKind::kHideMode;
      return records.Find(record::kDiskItem) ? ItemKind::kDisk : ItemKind::kPartition;
    } catch (const Common::Error&) {
      return ItemKind::kNone;
    }
  }

  // The point, counted from 1, that an item of `kind` read next belongs to.
  uint32_t PointOf(ItemKind kind) const {
    const auto points = static_cast<uint32_t>(std::ranges::count_if(
        items_, [](const ImageItem& item) { return std::holds_alternative<PointItem>(item); }));
    // After two points, a bad partition belongs to point 2 and a bad point record is point 3.
    // Before any point both give 1, as items without a point go into an implied first one.
    return kind == ItemKind::kPoint ? points + 1 : std::max(points, 1U);
  }

  PointItem GetPoint(RecordReader& records) const {
    PointItem point = {.time = records.GetU32(record::kPointTime),
                       .comment = Terminated(GetText(records, record::kComment)),
                       .kind = GetPointKind(records)};
    const uint32_t zone_code = records.GetU32(record::kPointZone);
    if (zone_code != kNoZoneCode) point.zone = DecodeZigZag(zone_code);
    if (!records.GetFixed(record::kPointId, point.identity)) {
      // Takes the zone's code as stored, so a point without a zone has a definite seed too.
      point.identity = DeriveIdentity(point.time, zone_code);
    }
    return point;
  }

  PointKind GetPointKind(RecordReader& records) const {
    for (const auto& [kind, id] : kPointKindFlags) {
      if (records.GetFlag(id)) return kind;
    }
    return items_.empty() ? PointKind::kFull : PointKind::kIncremental;
  }

  // For a point that was stored without one: the same each time that the image is opened.
  PointId DeriveIdentity(uint32_t time, uint32_t zone_code) const {
    // The count of items read so far keeps apart two points with the same time and zone. The zero
    // map names points by identity, so a change in the order or width of these fields would cut
    // such points off from their entries.
    const std::array<le32, 5> seed = {stamp_.set_identifier, stamp_.magic, time, zone_code,
                                      static_cast<uint32_t>(items_.size())};
    return MD5::Of(BytesOf(seed));
  }

  const backupmedia::ArchiveStampRequest& stamp_;
  std::vector<ImageItem> items_;
};

std::string GetImageComment(RecordReader& records) {
  if (records.Find(record::kComment)) {
    std::string comment = GetText(records, record::kComment);
    // The mark belongs to the other record. Let through here, it would make the rest of the code
    // take 8-bit text for UTF-16.
    if (comment.starts_with(kWideMark)) ThrowImageCorrupted();
    return comment;
  }
  if (!records.Find(record::kWideComment)) return {};
  return Terminated(std::string(kWideMark) + GetText(records, record::kWideComment));
}

// What of a comment is stored: an 8-bit one ends at its terminator.
std::string_view KeptComment(std::string_view comment) {
  // "ab\0cd" becomes "ab", and text without a zero stays whole. UTF-16 is not cut, since a zero
  // byte there can be half of an ordinary character.
  return comment.starts_with(kWideMark) ? comment : comment.substr(0, comment.find('\0'));
}

// The trailer tells the two encodings apart by record and drops the mark, which GetImageComment
// puts back. A point's own comment in the item table keeps its mark.
void PutImageComment(std::string_view comment, RecordWriter& records) {
  if (comment.starts_with(kWideMark)) {
    records.Put(record::kWideComment, TextBytes(comment.substr(kWideMark.size())));
  } else {
    records.Put(record::kComment, TextBytes(comment));
  }
}

}  // namespace

void WriteImageList(StreamWrapper& output, const ImageList& list) {
  if (list.items.empty()) ThrowInternal("can't create empty archive");

  RecordWriter records;
  records.PutExtent(record::kItemTable, output.Write(EncodeItemTable(list.items)));
  // No record says where the map lies. ReadZeroMap takes all the bytes from the table's end to the
  // trailer's start, so nothing else may be written between these two, padding included.
  if (const Bytes map = EncodeZeroMap(list.zeroed, list.kept_damage, list.read_errors);
      !map.empty()) {
    output.Write(map);
  }
  PutImageComment(list.comment, records);
  if (list.verifier) records.Put(record::kPasswordVerifier, BytesOf(*list.verifier), Keep::kYes);
  records.PutU32(record::kStorageBlockSize, list.storage_block_size);
  if (list.image_value != kNoValue) {
    // A missing record reads back as kNoValue, so every other value, zero too, has to be stored.
    records.PutU32(record::kImageValue, list.image_value, Keep::kYes);
  }

  ByteWriter trailer;
  trailer.WriteBytes(records.Serialize());
  trailer.Write(TrailerEnd{static_cast<uint32_t>(records.size()), TrailerEnd::kMagic});
  output.Write(trailer.bytes());
}

bool CommentFits(std::string_view comment) {
  const std::string_view kept = KeptComment(comment);
  // A record loses the zeros that end its value.
  const size_t last = kept.find_last_not_of('\0');
  // FF FE 41 00 00 00 has its last other byte at index 2 and so counts as 3. Text that is empty or
  // all zeros counts as 0. The mark is included, as it is stored with the text in the item table.
  return (last == std::string_view::npos ? 0 : last + 1) <= RecordWriter::kMaxValueSize;
}

std::string NormalizeComment(std::string_view comment) {
  comment = KeptComment(comment);
  // Better now than when the backup is complete.
  RecordWriter().Put(record::kComment, TextBytes(comment));
  return std::string(comment);
}

// The trailer is read in any case, so comment and verifier are known before a password is given.
// Without a verifier, a damaged table makes the constructor throw; with one, the constructor only
// sets list_error_.
BackupImageOpener::BackupImageOpener(ImageFile& file, ImageList& list) : file_(file), list_(list) {
  ReadImageTrailer();
  if (list_.verifier) {
    list_error_ = MakeInternalError("password required");
  } else {
    ReadItemTable();
  }
}

bool BackupImageOpener::SetPassword(ConstByteSpan password) {
  // An image without a verifier accepts the empty password and no other.
  if (!list_.verifier) return password.empty();
  // md5_crypt works in place on this copy, so that the stored verifier stays as it was for the
  // comparison.
  PasswordHash attempt = *list_.verifier;
  md5_crypt(attempt, password);
  if (attempt != *list_.verifier) return false;
  // The table is read on the first match, and again on a later one only if that reading failed.
  // The result speaks for the password alone: with a damaged table it is still true, and
  // list_error_ holds the reason.
  if (list_error_) list_error_ = CatchErrors([&] { ReadItemTable(); });
  return true;
}

void BackupImageOpener::ReadImageTrailer() {
  constexpr size_t kMaxRecordsSize = 4 * RecordWriter::kMaxValueSize;
  const uint64_t size = file_.Size();
  if (size < sizeof(TrailerEnd))
    ThrowFileError(make_error(FileError::kEndOfFile), ErrorCode::kRead);
  TrailerEnd end;
  // In a file of 1,000 bytes the end lies at 992, and with 100 bytes of records the trailer starts
  // at 892. The size check above keeps this subtraction from wrapping, and the bound on
  // records_size does the same for trailer_start_.
  const uint64_t records_end = size - sizeof end;
  file_.ReadAt(records_end, WritableBytesOf(end));
  if (end.magic != TrailerEnd::kMagic ||
      end.records_size > std::min(records_end, kMaxRecordsSize)) {
    ThrowImageCorrupted();
  }

  trailer_start_ = records_end - end.records_size;
  const Bytes bytes = file_.Read({trailer_start_, end.records_size});
  RecordReader records(bytes);
  table_ = records.GetExtent(record::kItemTable);
  list_.comment = GetImageComment(records);
  list_.verifier = records.Get<PasswordHash>(record::kPasswordVerifier);
  // Fetched and dropped, so that CheckAllRead does not count it as left over; list_.verifier stays
  // empty.
  if (!list_.verifier) records.Get<PasswordHash>(record::kObsoleteVerifier);
  list_.storage_block_size = records.GetU32(record::kStorageBlockSize);
  list_.image_value = records.GetU32(record::kImageValue, kNoValue);
  records.CheckAllRead();
}

void BackupImageOpener::ReadItemTable() {
  // No builder writes an empty table, and one would pass for a sound archive with nothing in it.
  if (table_.empty()) ThrowImageCorrupted();
  backupmedia::ArchiveStampRequest stamp;
  // The answer is not looked at: a file that does not know the request leaves the stamp as
  // constructed, and derived identities then rest on that.
  file_.Query(stamp);
  list_.items = ItemTableParser(stamp).Parse(file_.Read(table_));
  // Has to follow the parsing, since it keeps just the entries whose points are in list_.items.
  ReadZeroMap();

  const auto last_point = std::find_if(list_.items.rbegin(), list_.items.rend(), [](auto& item) {
    return std::holds_alternative<PointItem>(item);
  });
  // The image's comment is the last point's, even when it is empty.
  std::get<PointItem>(*last_point).comment = list_.comment;
}

void BackupImageOpener::ReadZeroMap() {
  // SetPassword may come here again after a failed reading, so nothing of that one may remain.
  list_.zeroed.clear();
  list_.kept_damage.clear();
  list_.read_errors.clear();
  list_.zero_map_damaged = false;
  // Older images have nothing there; what no map of ours can be is not looked at.
  constexpr uint64_t kMostGap = 16 * kMiB + 8;
  // The first test also keeps the unsigned subtraction from wrapping where a damaged record puts
  // the table past the trailer. The second keeps the gap within the 32 bits of an extent's size.
  if (table_.end() >= trailer_start_ || trailer_start_ - table_.end() > kMostGap) return;
  const Extent gap = {table_.end(), static_cast<uint32_t>(trailer_start_ - table_.end())};
  // Stays empty if reading or decoding throws, so the loops below then add nothing and only
  // zero_map_damaged tells of it.
  ZeroMap map;
  // What the map lacks costs the names of the zeros and of the damage, not the archive.
  list_.zero_map_damaged =
      static_cast<bool>(CatchErrors([&] { map = DecodeZeroMap(file_.Read(gap)); }));
  const auto known = [&](const PointId& identity) {
    return std::ranges::any_of(list_.items, [&](const ImageItem& item) {
      const auto* held = std::get_if<PointItem>(&item);
      return held && held->identity == identity;
    });
  };
  for (PointZeros& point : map.zeros) {
    if (known(point.point)) {
      list_.zeroed.push_back({point.point, JoinZeroedSectors(std::move(point.sectors))});
    }
  }
  for (PointDamage& point : map.damage) {
    if (known(point.point)) list_.kept_damage.push_back(std::move(point));
  }
  for (PointDamage& point : map.read_errors) {
    if (known(point.point)) list_.read_errors.push_back(std::move(point));
  }
  // Looks its texts up in list_.read_errors, so it comes after the loop that fills that.
  NameReadErrors();
}

// A partition's own record keeps only the code of the damage that made its backup save it sector
// by sector; the backup's words for it, with the place where it met it, come from the map.
void BackupImageOpener::NameReadErrors() {
  const PointItem* point = nullptr;
  uint32_t partition = 0;
  for (ImageItem& item : list_.items) {
    if (const auto* held = std::get_if<PointItem>(&item)) {
      point = held;
      partition = 0;
      continue;
    }
    auto* volume = std::get_if<PartitionItem>(&item);
    if (!volume) continue;
    // Counted before the tests below, so partitions without an error take a number too. For a
    // point with a disk, a partition, a hide mode and a partition, the two partitions are 0 and 1;
    // the next point starts from 0 again.
    const uint32_t ordinal = partition++;
    ErrorRef& error = volume->partition.read_error;
    if (!point || !volume->description.sector_by_sector || !error) continue;
    const KeptVolumeDamage* kept = FindVolumeDamage(list_.read_errors, point->identity, ordinal);
    if (!kept || kept->whole.empty()) continue;
    // Only the words change: code and location are taken from the old error before it is replaced.
    error = make_error_wtext({error.Code(), ErrorLocation(error.Location())},
                             Processor::String(kept->whole));
  }
}

// The span points into this list and holds only until `zeroed` changes. A point without an entry
// gives an empty one.
std::span<const ZeroedSectors> ImageList::ZerosOf(const PointId& identity) const {
  const auto found = std::ranges::find(zeroed, identity, &PointZeros::point);
  if (found == zeroed.end()) return {};
  return found->sectors;
}

const KeptVolumeDamage* ImageList::DamageOf(const PointId& identity, uint32_t partition) const {
  return FindVolumeDamage(kept_damage, identity, partition);
}

}  // namespace resizer
