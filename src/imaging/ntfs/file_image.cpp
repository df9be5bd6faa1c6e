/*
 * Takes a file's attributes out of its MFT records and spreads them over records again when they
 * have changed. FileImage::Load joins the extents of each stream into one runlist, so that a
 * stream can be changed as a whole. Spreader then lays resident attributes and extents on shelves,
 * one for each record, and builds the attribute list from the result. Distribution comes first,
 * then records and ids, then the list that names them, and last the filling of the records, which
 * empties the shelves.
 */
#include "imaging/ntfs/file_image.h"

#include <set>

#include "imaging/ntfs/format.h"
#include "runtime/base/byte_writer.h"

namespace resizer::ntfs {
namespace {

using enum AttributeType;

// No system reads a longer list.
constexpr size_t kLargestList = 256 * kKiB;
// Left beside a non-resident list for the runs that it may gain.
constexpr size_t kListRunsReserve = 24;

Stream BeginStream(const Attribute& first, const Geometry& geometry) {
  return {first.extent(), first.name(), StoredRunlist(first.ReadRuns(geometry))};
}

void ContinueStream(std::optional<Stream>& stream, const Attribute& extent,
                    const Geometry& geometry) {
  // An extent must carry on the stream just before it without a gap: after runs up to VCN 100,
  // only an extent from VCN 100 is accepted. The stream is null when a resident attribute came
  // before.
  if (!stream || !stream->Is(extent.type(), extent.name()) ||
      stream->runlist.end_vcn() != extent.lowest_vcn()) {
    Throw(ErrorCode::kAttributeListCorrupted);
  }
  stream->runlist.Add(extent.ReadRuns(geometry));
}

size_t ListEntrySize(const Attribute& attribute) {
  return RoundUp(sizeof(AttributeListEntry) + attribute.header().name_length * sizeof(le16),
                 kEntryAlignment);
}

// What is to go into one record.
struct Shelf {
  struct Item {
    size_t part;
    Bytes attribute;
  };

  void Put(size_t part, Bytes attribute) {
    // Room stops at 0 instead of wrapping round, so an overfull shelf simply takes nothing more.
    room -= std::min(room, attribute.size());
    items.push_back({part, std::move(attribute)});
  }

  size_t room = 0;
  const FileRecord* record = nullptr;  // null for one that has yet to be found
  std::vector<Item> items;
};

// Spreads one image over the file's own records and, where these are too few, over new ones from
// the supply. Resident attributes stay in their records; only streams are moved and split.
class Spreader {
 public:
  Spreader(FileImage& image, const AttributeContext& file, const Geometry& target,
           RoomSupply& supply)
      : image_(image), file_(file), target_(target), supply_(supply) {}

  SpreadFile Run() {
    if (!image_.list && !DistributeWithResidentList()) {
      // The list does not fit in the base record and becomes a stream. It is empty for now: its
      // size is known only after the distribution, and AddList fills it in.
      image_.list = Stream::Plain(kAttributeList, {}, 0, target_);
    }
    if (image_.list) Distribute(image_.list->Encode(target_).size() + kListRunsReserve);
    if (ListSize() > kLargestList) throw FullCopyingRequired();

    SpreadFile result;
    for (Shelf& shelf : shelves_) {
      result.records.push_back(RecordFor(shelf));
      // Ids must be final before AddList, as the list's entries repeat them.
      NumberStreams(shelf, result.records.back());
    }
    if (file_.base().number() == kMftRecord) CheckMftIsReachable(result.records);
    AddList(result);
    for (size_t index = 0; index < shelves_.size(); ++index) {
      Fill(result.records[index], shelves_[index]);
    }
    return result;
  }

 private:
  // The room that the list takes from the base record can make the list longer.
  bool DistributeWithResidentList() {
    // Repeats until the list fits in what was set aside for it. If 0 bytes are reserved and 224
    // needed, the next round reserves 224; if that pushes out an extent and 256 are needed, a
    // third round follows. The reserve grows each time, so the loop ends by fitting or by running
    // out of room.
    for (size_t reserved = 0;;) {
      if (!Distribute(reserved)) return false;
      const size_t needed = sizeof(ResidentHeader) + ListSize();
      if (needed <= reserved) return true;
      reserved = needed;
    }
  }

  // False when the base record has less than `list_room` to spare; the list then gets what it has.
  bool Distribute(size_t list_room) {
    // Each try starts afresh from the image, since the one before may have cut the streams
    // differently.
    shelves_.clear();
    AddShelf(file_.base());
    for (const auto& [number, extension] : file_.extensions()) AddShelf(extension);
    const bool list_fits = list_room <= shelves_[0].room;
    shelves_[0].room -= std::min(list_room, shelves_[0].room);

    // Short ones first, so that only long ones are split.
    std::set<std::pair<size_t, size_t>> by_size;
    for (size_t part = 0; part < image_.parts.size(); ++part) {
      const std::optional<Stream>& stream = image_.parts[part].stream;
      // The part's number makes entries of equal size distinct, so the set drops none of them.
      if (stream) by_size.emplace(MappingPairsSize(stream->runlist.runs()), part);
    }
    for (const auto& [size, part] : by_size) DistributeStream(part);
    return list_fits;
  }

  void AddShelf(const FileRecord& record) {
    Shelf& shelf = shelves_.emplace_back(Shelf{record.capacity(), &record});
    for (size_t index = 0; index < image_.parts.size(); ++index) {
      const FileImage::Part& part = image_.parts[index];
      if (!part.stream && part.record == record.number()) shelf.Put(index, part.resident);
    }
  }

  // Goes through the shelves in order and puts at most one extent on each, so the extents ascend
  // with the shelves. EncodeList and CheckMftIsReachable rely on that.
  void DistributeStream(size_t part) {
    const Stream& stream = *image_.parts[part].stream;
    uint64_t vcn = 0;
    for (size_t index = 0;; ++index) {
      const bool fresh = index == shelves_.size();
      if (fresh) shelves_.push_back({file_.base().capacity()});
      const std::optional<uint64_t> end = EndOfExtent(stream, vcn, shelves_[index].room);
      // If not even an empty record can take an extent, another one would not help.
      if (!end && fresh) throw FullCopyingRequired();
      if (!end) continue;
      shelves_[index].Put(part, stream.EncodeExtent(vcn, *end, target_));
      // A stream without runs ends at VCN 0 and returns here after one extent, so it keeps its
      // attribute.
      if (*end == stream.runlist.end_vcn()) return;
      vcn = *end;
    }
  }

  // Of the longest extent from `vcn` on that fits. A compression unit is never split.
  static std::optional<uint64_t> EndOfExtent(const Stream& stream, uint64_t vcn, size_t room) {
    // Attributes take up multiples of the alignment, so a remainder is of no use.
    room = RoundDown(room, kEntryAlignment);
    if (room <= stream.HeaderSize()) return std::nullopt;
    const Runs rest = stream.runlist.Slice(vcn, stream.runlist.end_vcn());
    const size_t count = RunsThatFit(rest, room - stream.HeaderSize());
    if (count == rest.size()) return stream.runlist.end_vcn();
    uint64_t end = vcn;
    for (const ClusterRun& run : std::span(rest).first(count)) end += run.length;
    if (stream.compressed()) {
      // With a shift of 4, a unit has 16 clusters, and runs that reach VCN 45 are cut at 32. The
      // bound of 31 keeps a damaged shift from going beyond the width of the type.
      end = RoundDown(end, uint64_t{1} << std::min<int>(stream.header.compression_shift, 31));
    }
    // Rounding down can leave nothing, for example when less than one unit fits. The caller then
    // tries the next shelf.
    return end > vcn ? std::optional(end) : std::nullopt;
  }

  size_t ListSize() const {
    size_t size = 0;
    for (const Shelf& shelf : shelves_) {
      for (const Shelf::Item& item : shelf.items) size += ListEntrySize(Attribute(item.attribute));
    }
    return size;
  }

  FileRecord RecordFor(const Shelf& shelf) {
    // A copy is changed, so the records that `file_` holds stay as they were.
    if (shelf.record) return *shelf.record;
    return FileRecord::InitExtension(supply_.TakeRecord(file_.base().number()), file_.base());
  }

  // Gives `attribute` an id that nothing on the shelf has.
  static void Number(Bytes& attribute, const Shelf& shelf, FileRecord& record) {
    le16& next = record.header().next_attribute_id;
    const auto is_next = [&](const Shelf::Item& item) {
      // `next` is a reference, so the test follows it as it grows. With next at 5, and 5 and 6
      // taken on the shelf, the attribute gets 7 and the header goes on to 8.
      return Attribute(item.attribute).header().id == next;
    };
    while (std::ranges::any_of(shelf.items, is_next)) ++next;
    RecordAt<AttributeHeader>(attribute).id = next;
    ++next;
  }

  void NumberStreams(Shelf& shelf, FileRecord& record) const {
    for (Shelf::Item& item : shelf.items) {
      // Resident attributes have not moved and keep their ids.
      if (image_.parts[item.part].stream) Number(item.attribute, shelf, record);
    }
    // Streams were put on by size; this brings back the order of the image, in which a record's
    // attributes are written.
    std::ranges::sort(shelf.items, {}, &Shelf::Item::part);
  }

  // Each extent of the MFT must lie in a record that the extents before it lead to.
  void CheckMftIsReachable(const std::vector<FileRecord>& records) const {
    for (size_t index = 1; index < shelves_.size(); ++index) {
      // The bytes that the MFT must have mapped for this record to be found. Record 30 of 1024
      // bytes needs 31744, which is 8 clusters of 4096, so an extent that starts below VCN 8 may
      // not lie there.
      const uint64_t needed = (records[index].number() + uint64_t{1}) * target_.record_bytes();
      for (const Shelf::Item& item : shelves_[index].items) {
        const Attribute extent(item.attribute);
        if (extent.Is(kData) && extent.lowest_vcn() < target_.ClustersFor(needed)) {
          throw FullCopyingRequired();
        }
      }
    }
  }

  Bytes EncodeList(const std::vector<FileRecord>& records) const {
    ByteWriter list;
    // Going by part first and by shelf second keeps the extents of a stream together in the list,
    // in ascending order of their VCNs.
    for (size_t part = 0; part < image_.parts.size(); ++part) {
      for (size_t index = 0; index < shelves_.size(); ++index) {
        const auto item = std::ranges::find(shelves_[index].items, part, &Shelf::Item::part);
        if (item == shelves_[index].items.end()) continue;
        const Attribute attribute(item->attribute);
        list.Write(AttributeListEntry{.type = attribute.type(),
                                      .length = ListEntrySize(attribute),
                                      .name_length = attribute.header().name_length,
                                      .name_offset = sizeof(AttributeListEntry),
                                      .lowest_vcn = attribute.lowest_vcn(),
                                      .segment = records[index].reference(),
                                      .id = attribute.header().id});
        list.WriteUtf16(attribute.name());
        list.PadToMultipleOf(kEntryAlignment);
      }
    }
    return list.Take();
  }

  void AddList(SpreadFile& result) {
    Bytes contents = EncodeList(result.records);
    Bytes attribute;
    if (image_.list) {
      StoredRunlist runlist = image_.list->runlist;
      const uint64_t needed = target_.ClustersFor(contents.size());
      // The list keeps the clusters it has and takes only the difference. Going from 1 to 3
      // clusters asks the supply for 2, and a shorter list gives none back.
      if (needed > runlist.end_vcn()) runlist.Add(supply_.TakeClusters(needed - runlist.end_vcn()));
      image_.list = Stream::Plain(kAttributeList, runlist.runs(), contents.size(), target_);
      attribute = image_.list->Encode(target_);
      // The contents of a non-resident list are handed to the caller, as they do not lie in any of
      // the records.
      result.list_contents = std::move(contents);
    } else {
      attribute = MakeResidentAttribute(kAttributeList, contents);
    }
    Shelf& base = shelves_[0];
    Number(attribute, base, result.records[0]);
    // Attributes in a record ascend by type, so the list goes before the first one of a higher
    // type.
    const auto place = std::ranges::find_if(base.items, [](const Shelf::Item& item) {
      return Attribute(item.attribute).type() > kAttributeList;
    });
    // The item's part is 0 here, which is also the number of a real part. That does no harm
    // because the entries have been encoded and the shelf has been sorted by now.
    base.items.insert(place, {.attribute = std::move(attribute)});
  }

  void Fill(FileRecord& record, Shelf& shelf) const {
    std::vector<Bytes> attributes;
    for (Shelf::Item& item : shelf.items) attributes.push_back(std::move(item.attribute));
    record.SetAttributes(attributes);
    // The base record at least holds the list, so only an extension can end up empty.
    if (!attributes.empty()) return;

    if (record.number() < kFirstUserRecord) {
      record = MakeReservedRecord(record.number(), target_);
      return;
    }
    FileRecordHeader& freed = record.header();
    freed.flags = 0;
    freed.base = {};
    // The new sequence number makes old references to the record stale. It goes from 7 to 8, and
    // from 65535 to 1, as 0 is skipped.
    freed.sequence = freed.sequence % UINT16_MAX + 1;
  }

  FileImage& image_;
  const AttributeContext& file_;
  const Geometry& target_;
  RoomSupply& supply_;
  std::vector<Shelf> shelves_;  // the base record first
};

}  // namespace

FileImage FileImage::Load(AttributeContext& file) {
  const Geometry& geometry = file.volume().geometry();
  FileImage image;
  std::set<const uint8_t*> seen;
  const std::vector<Attribute> attributes = file.EnumAttrs();
  for (const Attribute& attribute : attributes) {
    if (attribute.type() == kAttributeList ||
        (file.has_list() && !seen.insert(attribute.bytes().data()).second)) {
      Throw(ErrorCode::kAttributeListCorrupted);
    }
    if (attribute.resident()) {
      // The record number is kept so that AddShelf can put the attribute back where it was.
      image.parts.push_back(
          {.resident = attribute.Copy(), .record = file.RecordOf(attribute).number()});
    } else if (attribute.lowest_vcn() == 0 || image.parts.empty()) {
      // The first attribute of a file cannot be the continuation of another.
      if (attribute.lowest_vcn() != 0) Throw(ErrorCode::kFileRecordCorrupted);
      image.parts.push_back({.stream = BeginStream(attribute, geometry)});
    } else {
      ContinueStream(image.parts.back().stream, attribute, geometry);
    }
  }
  if (!file.has_list()) return image;

  // An attribute that the list does not name would be lost.
  size_t stored = file.base().Attributes().size() - 1;
  for (const auto& [number, record] : file.extensions()) stored += record.Attributes().size();
  if (stored != attributes.size()) Throw(ErrorCode::kAttributeListCorrupted);
  const Attribute list = file.FindAttr(kAttributeList).value();
  // A resident list is not kept, as the spreading builds it again; one with clusters of its own
  // has to be moved like any other stream.
  if (!list.resident()) image.list = BeginStream(list, geometry);
  return image;
}

// The pointers lead into the image and last only while `parts` and `list` are left in place. The
// list comes last.
std::vector<Stream*> FileImage::streams() {
  std::vector<Stream*> streams;
  for (Part& part : parts) {
    if (part.stream) streams.push_back(&*part.stream);
  }
  if (list) streams.push_back(&*list);
  return streams;
}

std::vector<Bytes> FileImage::Encode(const Geometry& geometry) const {
  std::vector<Bytes> attributes;
  for (const Part& part : parts) {
    // The attribute list is left out, so this suits a file whose attributes all go into one
    // record.
    attributes.push_back(part.stream ? part.stream->Encode(geometry) : part.resident);
  }
  return attributes;
}

SpreadFile SpreadOverRecords(FileImage& image, const AttributeContext& file, const Geometry& target,
                             RoomSupply& supply) {
  return Spreader(image, file, target, supply).Run();
}

}  // namespace resizer::ntfs
