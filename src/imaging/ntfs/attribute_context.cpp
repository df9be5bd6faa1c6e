/*
 * Finds the attributes of a file whether they sit in its base record or are spread over extension
 * records. The constructor checks the base record and parses its attribute list, if there is one;
 * from then on lookups go through the list entries, and Resolve turns an entry into the attribute
 * it names, loading extension records on demand. Attributes are views into records that the
 * context owns. On top of the lookups, the runlist and bitmap loaders join extents and check that
 * they cover what the caller needs. The two functions at the end use this for the volume's own
 * bitmaps.
 */
#include "imaging/ntfs/attribute_context.h"

#include "framework/text/format_message.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

[[noreturn]] void ThrowListCorrupted() { Throw(ErrorCode::kAttributeListCorrupted); }

// A bitmap that cannot be read is named with the first sector of it that fails, found by reads
// that ask nothing. The disk's own question told the failure already, so the line keeps no cause
// that would repeat it.
[[noreturn]] void ThrowBitmapUnread(const Error& failed, const Volume& volume,
                                    const StoredRunlist& runlist, uint64_t size) {
  std::optional<uint64_t> sector;
  {
    // Lives just for the scan, so the block around it must end before the error is built.
    const Fdisk::UnaskedReads unasked;
    AlignedBuffer one(kSectorSize);
    for (uint64_t index = 0; !sector && index < DivideRoundingUp(size, kSectorSize); ++index) {
      try {
        volume.ReadStream(runlist, index, one);
      } catch (const Error& error) {
        // Any other kind of failure is passed on, as it does not tell which sector is bad.
        if (!error.Is(ErrorCode::kRead)) throw;
        const uint32_t cluster_sectors = volume.geometry().cluster_sectors;
        const ClusterRun run = runlist.Lookup(index / cluster_sectors);
        // From a sector of the stream to one of the volume. With 8 sectors per cluster, index 19
        // is sector 3 of VCN 2; if that lies at LCN 100, the result is 803.
        sector = uint64_t{run.lcn} * cluster_sectors + index % cluster_sectors;
      }
    }
  }
  // Every sector could be read this time, so there is none to name and the first error stands.
  if (!sector) throw failed;
  throw Error(make_error_wtext(
      {ErrorCode::kRead, ErrorLocation(failed.Location())},
      Processor::format_message(CatalogueText(texts::kErrorBitmapSectorUnread), *sector)));
}

}  // namespace

AttributeContext::AttributeContext(const Volume& volume, FileRecord base)
    : volume_(volume), base_(std::move(base)) {
  if (!base_.in_use() || !base_.is_base()) Throw(ErrorCode::kInvalidFileReference);
  // Asks the record itself, since the lookup of this class depends on the list that is yet to be
  // loaded.
  if (const auto list = base_.FindAttr(AttributeType::kAttributeList)) LoadList(*list);
}

void AttributeContext::LoadList(const Attribute& list) {
  has_list_ = true;
  if (list.resident()) {
    ParseList(list.value());
    return;
  }
  const uint64_t size = list.data_size();
  const StoredRunlist runlist(list.ReadRuns(volume_.geometry()));
  // The size must be known to be sane before it is used to load the stream, and the clusters must
  // cover it without holes.
  if (!list.IsPlainStream() || size == 0 || size > INT32_MAX || runlist.HasHoles() ||
      runlist.end_vcn() < volume_.geometry().ClustersFor(size)) {
    ThrowListCorrupted();
  }
  // The loaded buffer is a temporary that lasts until the end of this statement. That is enough,
  // because ParseList copies the entries and their names.
  ParseList(volume_.LoadStream(runlist, size).span().first(size));
  if (std::ranges::any_of(list_, [](auto& entry) { return entry.stored.lowest_vcn != 0; })) {
    list_sectors_ = DivideRoundingUp(size, kSectorSize);
  }
}

void AttributeContext::ParseList(ConstByteSpan list) {
  // The handler makes a read past the end of the list count as a corrupted list.
  ByteReader reader(list, ThrowListCorrupted);
  for (AttributeType previous{}; !reader.AtEnd();) {
    const auto entry = reader.ReadAt<AttributeListEntry>(reader.position());
    // Entries must be sorted by type; equal types may follow each other, as the extents of one
    // attribute do. The record number is checked here so that Resolve can load it without a test.
    if (entry.name_offset < sizeof(entry) || entry.type < previous ||
        entry.segment.record_high != 0 || entry.segment.record >= volume_.records()) {
      ThrowListCorrupted();
    }
    if (entry.segment.record == base_.number()) base_.CheckReference(entry.segment);
    // Confines the name to its own entry and moves the outer reader on to the next one.
    ByteReader name = reader.ReadNested(entry.length);
    name.Seek(entry.name_offset);
    list_.push_back({entry, name.ReadUtf16(entry.name_length)});
    previous = entry.type;
  }
}

Attribute AttributeContext::Resolve(const ListEntry& entry) {
  const uint32_t number = entry.stored.segment.record;
  const FileRecord* record = &base_;
  if (number != base_.number()) {
    // Each extension is read once and then kept. A map does not move its elements when others are
    // added, so attributes handed out earlier keep pointing at valid bytes.
    if (!extensions_.contains(number)) extensions_.emplace(number, volume_.LoadRecord(number));
    record = &extensions_.at(number);
    record->CheckReference(entry.stored.segment);
    // An extension must point back to this file; otherwise the list would lend it attributes of
    // another one.
    if (record->BaseRecord() != base_.number()) Throw(ErrorCode::kInvalidFileReference);
  }
  // All four of id, type, name and lowest VCN must agree. An entry with no match means that the
  // list and the records contradict each other.
  for (const Attribute& attribute : record->Attributes()) {
    if (attribute.header().id == entry.stored.id && attribute.Is(entry.stored.type, entry.name) &&
        attribute.lowest_vcn() == entry.stored.lowest_vcn) {
      return attribute;
    }
  }
  ThrowListCorrupted();
}

std::optional<Attribute> AttributeContext::FindAttr(AttributeType type, std::u16string_view name,
                                                    uint64_t lowest_vcn) {
  // The list itself is looked up in the base record, where the constructor found it.
  if (!has_list_ || type == AttributeType::kAttributeList) {
    return base_.FindAttr(type, name, lowest_vcn);
  }
  for (const ListEntry& entry : list_) {
    if (entry.stored.type == type && entry.stored.lowest_vcn == lowest_vcn &&
        NamesEqual(entry.name, name)) {
      return Resolve(entry);
    }
  }
  return std::nullopt;
}

std::vector<Attribute> AttributeContext::EnumAttrs(std::optional<AttributeType> type) {
  std::vector<Attribute> attributes;
  if (has_list_) {
    for (const ListEntry& entry : list_) {
      // Resolving an entry can read its record, so asking for all types loads every extension that
      // the list names, while a given type loads just the records that hold it.
      if (!type || entry.stored.type == *type) attributes.push_back(Resolve(entry));
    }
  } else {
    attributes = base_.Attributes();
    if (type) std::erase_if(attributes, [&](const Attribute& one) { return one.type() != *type; });
  }
  return attributes;
}

const FileRecord& AttributeContext::RecordOf(const Attribute& attribute) const {
  const uint8_t* const place = attribute.bytes().data();
  for (const auto& [number, record] : extensions_) {
    const ConstByteSpan image = record.image();
    // Attributes do not know their record, so it is found by address. std::less orders pointers
    // into different buffers, which a plain < does not promise. What lies in no extension is taken
    // to be in the base.
    if (std::less{}(image.data(), place) && std::less{}(place, image.data() + image.size())) {
      return record;
    }
  }
  return base_;
}

std::vector<Attribute> AttributeContext::Extents(AttributeType type, std::u16string_view name) {
  std::vector<Attribute> extents = EnumAttrs(type);
  std::erase_if(extents, [&](const Attribute& extent) { return !extent.Is(type, name); });
  if (std::ranges::any_of(extents, &Attribute::resident)) Throw(ErrorCode::kFileRecordCorrupted);
  return extents;
}

uint64_t AttributeContext::LoadRunlist(AttributeType type, std::u16string_view name,
                                       StoredRunlist& runlist) {
  std::optional<Attribute> extent = FindAttr(type, name);
  if (!extent || extent->resident()) return 0;
  const uint64_t data_size = extent->data_size();
  while (extent && !extent->resident()) {
    const Runs runs = extent->ReadRuns(volume_.geometry());
    // Without clusters the end VCN would not move, and the next lookup would find this same extent
    // again, without end.
    if (runs.empty()) break;
    runlist.Add(runs);
    // The next extent is the one that starts where the runs so far end. Extents of 100 and 50
    // clusters are looked up at VCN 0 and 100, and the miss at 150 ends the loop. A missing extent
    // ends it early as well, so callers have to compare the end VCN with what they need.
    extent = FindAttr(type, name, runlist.end_vcn());
  }
  return data_size;
}

StoredRunlist AttributeContext::LoadBitmapRunlist(AttributeType type, std::u16string_view name,
                                                  uint64_t bits, ErrorCode error) {
  if (bits == 0) ThrowInternal("zero count in LoadBitmapRunlist");
  const std::optional<Attribute> first = FindAttr(type, name);
  StoredRunlist runlist;
  // The order matters: LoadRunlist fills the runlist that the last two conditions examine.
  if (!first || !first->IsPlainStream() ||
      LoadRunlist(type, name, runlist) < DivideRoundingUp(bits, 8u) || runlist.HasHoles() ||
      runlist.end_vcn() < volume_.geometry().BitmapClusters(bits)) {
    Throw(error);
  }
  runlist.BuildIndex();
  return runlist;
}

Bitmap AttributeContext::LoadAttributeData(AttributeType type, std::u16string_view name,
                                           uint64_t bits, Residence residence, ErrorCode error) {
  const uint64_t size = DivideRoundingUp(bits, 8u);
  Bitmap bitmap(bits);
  const std::optional<Attribute> first = FindAttr(type, name);
  if (first && first->resident()) {
    // The caller decides whether a resident bitmap is acceptable. If so, its value must still hold
    // all the bits: 9 bits need 2 bytes.
    if (residence != Residence::kAny || first->data_size() < size) Throw(error);
    bitmap.LoadBytes(0, first->value());
  } else {
    const StoredRunlist runlist = LoadBitmapRunlist(type, name, bits, error);
    try {
      bitmap.LoadBytes(0, volume_.LoadStream(runlist, size));
    } catch (const Error& failed) {
      // Just a failed read is worth a second pass sector by sector.
      if (!failed.Is(ErrorCode::kRead)) throw;
      ThrowBitmapUnread(failed, volume_, runlist, size);
    }
  }
  return bitmap;
}

Bitmap LoadMftBitmap(const Volume& volume) {
  return AttributeContext(volume, kMftRecord)
      .LoadAttributeData(AttributeType::kBitmap, {}, volume.records(),
                         AttributeContext::Residence::kNonResident, ErrorCode::kMftBitmapCorrupted);
}

Bitmap LoadClusterBitmap(const Volume& volume) {
  return AttributeContext(volume, kBitmapRecord)
      .LoadAttributeData(AttributeType::kData, {}, volume.geometry().clusters,
                         AttributeContext::Residence::kNonResident,
                         ErrorCode::kBlockBitmapCorrupted);
}

}  // namespace resizer::ntfs
