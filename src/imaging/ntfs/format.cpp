#include "imaging/ntfs/format.h"

#include "files/ntfs_format/fixups.h"
#include "imaging/ntfs/allocation_streams.h"
#include "imaging/ntfs/system_tables.h"
#include "imaging/volume/boot_record.h"
#include "imaging/volume/boot_stub.h"
#include "platform/clock.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/up_case.h"

namespace resizer::ntfs {
namespace {

using enum AttributeType;

constexpr uint32_t kBootSectors = 7;
constexpr uint32_t kMirrorRecords = 4;
constexpr uint32_t kDefinitionsBytes = 36000;
constexpr uint32_t kIndexBlockBytes = kNewIndexBlockSectors * kSectorSize;

// By record number.
constexpr std::u16string_view kSystemNames[] = {u"$MFT",     u"$MFTMirr", u"$LogFile", u"$Volume",
                                                u"$AttrDef", u".",        u"$Bitmap",  u"$Boot",
                                                u"$BadClus", u"$Quota",   u"$UpCase"};
constexpr uint32_t kRecordsByName[] = {kAttrDefRecord, kBadClusRecord, kBitmapRecord, kBootRecord,
                                       kLogFileRecord, kMftRecord,     kMirrorRecord, kSecureRecord,
                                       kUpCaseRecord,  kVolumeRecord,  kRootRecord};

FileTimes TimesOfNow() {
  const uint64_t now = platform::UnixTime() * kTicksPerSecond + kTicksAt1970;
  return {now, now, now, now};
}

uint32_t AttributesOf(uint32_t record) {
  return file_attribute::kHidden | file_attribute::kSystem |
         (record == kRootRecord ? file_attribute::kHasNameIndex : 0);
}

Access AccessTo(uint32_t record) {
  if (record == kRootRecord) return Access::kEverybody;
  const bool writable =
      record == kVolumeRecord || record == kSecureRecord || record > kUpCaseRecord;
  return writable ? Access::kSystemReadWrite : Access::kSystemRead;
}

// The attributes that every system record begins with. `name` is empty for a reserved one.
FileRecord BeginRecord(uint32_t number, const Geometry& geometry, const FileTimes& times,
                       ConstByteSpan name) {
  FileRecord record = FileRecord::Init(number, geometry);
  const StandardInformation information{.times = times, .attributes = AttributesOf(number)};
  record.InsertAttribute(MakeResidentAttribute(kStandardInformation, BytesOf(information)));
  if (!name.empty()) {
    record.InsertAttribute(MakeResidentAttribute(kFileName, name));
    record.header().link_count = 1;
  }
  record.InsertAttribute(
      MakeResidentAttribute(kSecurityDescriptor, MakeSecurityDescriptor(AccessTo(number))));
  return record;
}

class Formatter {
 public:
  Formatter(FSProcessor& device, const Geometry& geometry, uint32_t log_clusters)
      : geometry_(geometry),
        layout_(geometry.cluster_sectors),
        records_(NewMftRecords(geometry.cluster_sectors)),
        log_{layout_.mirror.lcn + layout_.mirror.length, log_clusters},
        bitmap_{log_.lcn + log_.length, geometry.BitmapClusters(geometry.clusters)},
        volume_(device, geometry, {.runlist = StoredRunlist(Runs{layout_.mft})}) {}

  void Write() {
    const uint32_t used_clusters = bitmap_.lcn + bitmap_.length;
    volume_.device().SetSectorsToCopy(used_clusters * geometry_.cluster_sectors + 1);
    WriteBootTail();
    WriteBitmap(layout_.mft_bitmap, records_, kFirstUserRecord, /*padding=*/false);
    const Bytes records = MakeRecords();
    WriteRun(layout_.mft, records);
    WriteRun(layout_.mirror, std::span(records).first(kMirrorRecords * geometry_.record_bytes()));
    WriteRun(layout_.upcase, MakeUpCaseTable());
    WriteRun(layout_.definitions, MakeAttributeDefinitions());
    WriteEmptyLog(volume_, StoredRunlist(Runs{log_}));
    WriteBitmap(bitmap_, geometry_.clusters, used_clusters, /*padding=*/true);
    WriteRun(layout_.root_index, MakeRootIndexBlock());
  }

 private:
  struct Data {
    ClusterRun run;
    uint64_t size = 0;
  };

  // The unnamed data of a system file; empty for those that have no clusters.
  Data DataOf(uint32_t record) const {
    const uint64_t cluster = geometry_.cluster_bytes();
    switch (record) {
      case kMftRecord:
        return {layout_.mft, records_ * geometry_.record_bytes()};
      case kMirrorRecord:
        return {layout_.mirror, kMirrorRecords * geometry_.record_bytes()};
      case kLogFileRecord:
        return {log_, log_.length * cluster};
      case kAttrDefRecord:
        return {layout_.definitions, kDefinitionsBytes};
      case kBitmapRecord:
        return {bitmap_, StoredBitmapBytes(geometry_.clusters)};
      case kBootRecord:
        return {layout_.boot, layout_.boot.length * cluster};
      case kUpCaseRecord:
        return {layout_.upcase, kUpCaseBytes};
      default:
        return {};
    }
  }

  FileReference ReferenceTo(uint32_t record) const {
    return FileRecord::Init(record, geometry_).reference();
  }

  Bytes GetFileNameStream(uint32_t record) const {
    const std::u16string_view name = kSystemNames[record];
    const uint64_t size = DataOf(record).size;
    ByteWriter value;
    value.Write(FileName{.parent = ReferenceTo(kRootRecord),
                         .times = times_,
                         .allocated_size = RoundUp(size, geometry_.cluster_bytes()),
                         .data_size = size,
                         .attributes = AttributesOf(record),
                         .name_length = static_cast<uint8_t>(name.size()),
                         .name_space = NameSpace::kWin32AndDos});
    value.WriteUtf16(name);
    return value.Take();
  }

  Bytes MakeStream(AttributeType type, const Data& data, std::u16string_view name = {}) const {
    return Stream::Plain(type, {data.run}, data.size, geometry_, name).Encode(geometry_);
  }

  Bytes MakeRecords() const {
    const size_t size = geometry_.record_bytes();
    Bytes stored(records_ * size);
    for (uint32_t number = 0; number < records_; ++number) {
      FileRecord record =
          number < kFirstUserRecord ? MakeRecord(number) : FileRecord::Init(number, geometry_);
      if (number >= kFirstUserRecord) record.header().flags = 0;  // free
      record.Save(std::span(stored).subspan(number * size, size));
    }
    return stored;
  }

  FileRecord MakeRecord(uint32_t number) const {
    const Bytes name = number < std::size(kSystemNames) ? GetFileNameStream(number) : Bytes();
    FileRecord record = BeginRecord(number, geometry_, times_, name);
    if (number == kRootRecord) {
      AddRootIndex(record);
      return record;
    }
    if (number == kVolumeRecord) {
      const VolumeInformation information{.major_version = 1, .minor_version = 2};
      record.InsertAttribute(
          MakeResidentAttribute(kVolumeName, LabelText(volume_.device().label())));
      record.InsertAttribute(MakeResidentAttribute(kVolumeInformation, BytesOf(information)));
    }
    const Data data = DataOf(number);
    record.InsertAttribute(data.size != 0 ? MakeStream(kData, data)
                                          : MakeResidentAttribute(kData, {}));
    if (number == kBadClusRecord)
      record.InsertAttribute(MakeBadClusters(geometry_).Encode(geometry_));
    if (number == kMftRecord) {
      record.InsertAttribute(
          MakeStream(kBitmap, {layout_.mft_bitmap, StoredBitmapBytes(records_)}));
    }
    return record;
  }

  // The root node has nothing but the pointer to block 0.
  void AddRootIndex(FileRecord& record) const {
    constexpr size_t kEntrySize = sizeof(IndexEntry) + sizeof(le64);
    constexpr size_t kNodeSize = sizeof(IndexNodeHeader) + kEntrySize;
    ByteWriter root;
    root.Write(IndexRoot{
        .indexed_type = kFileName,
        .collation_rule = IndexRoot::kFileNameCollation,
        .block_bytes = kIndexBlockBytes,
        .vcns_per_block = static_cast<uint8_t>(geometry_.VcnsPerIndexBlock(kNewIndexBlockSectors)),
        .node = {sizeof(IndexNodeHeader), kNodeSize, kNodeSize, IndexNodeHeader::kHasSubNodes}});
    root.Write(
        IndexEntry{.length = kEntrySize, .flags = IndexEntry::kHasSubNode | IndexEntry::kLast});
    root.Write<le64>(0);

    const le64 blocks_in_use = 1;
    record.header().flags |= FileRecordHeader::kDirectory;
    record.InsertAttribute(MakeResidentAttribute(kIndexRoot, root.bytes(), kDirectoryIndexName));
    record.InsertAttribute(
        MakeStream(kIndexAllocation, {layout_.root_index, kIndexBlockBytes}, kDirectoryIndexName));
    record.InsertAttribute(
        MakeResidentAttribute(kBitmap, BytesOf(blocks_in_use), kDirectoryIndexName));
  }

  Bytes MakeRootIndexBlock() const {
    constexpr size_t kNodeOffset = offsetof(IndexBlockHeader, node);
    constexpr uint16_t kUpdateCount = UpdateSequenceCount(kIndexBlockBytes);
    IndexBlockHeader header{.protection = {IndexBlockHeader::kMagic, sizeof(header), kUpdateCount}};
    ByteWriter writer;
    writer.WriteZeros(RoundUp(sizeof(header) + kUpdateCount * sizeof(le16), kEntryAlignment));
    header.node.entries_offset = writer.size() - kNodeOffset;
    for (const uint32_t record : kRecordsByName) {
      const Bytes key = GetFileNameStream(record);
      writer.Write(IndexEntry{.file = ReferenceTo(record),
                              .length = RoundUp(sizeof(IndexEntry) + key.size(), kEntryAlignment),
                              .key_length = key.size()});
      writer.WriteBytes(key);
      writer.PadToMultipleOf(kEntryAlignment);
    }
    writer.Write(IndexEntry{.length = sizeof(IndexEntry), .flags = IndexEntry::kLast});
    header.node.total_size = writer.size() - kNodeOffset;
    header.node.allocated_size = kIndexBlockBytes - kNodeOffset;
    writer.PadToMultipleOf(kIndexBlockBytes);
    StoreRecord(writer.bytes(), 0, header);
    if (writer.size() != kIndexBlockBytes || !ProtectSectors(writer.bytes())) {
      ThrowInternal("root directory overflowed");
    }
    return writer.Take();
  }

  void WriteBootTail() {
    const AlignedBuffer zeros(layout_.boot.length * geometry_.cluster_bytes() - kSectorSize);
    volume_.device().WriteSectors(1, zeros);
  }

  // Pads `contents` with zeros.
  void WriteRun(ClusterRun run, ConstByteSpan contents) {
    AlignedBuffer buffer(size_t{run.length} * geometry_.cluster_bytes());
    std::ranges::copy(contents, buffer.begin());
    volume_.WriteStream(StoredRunlist(Runs{run}), 0, buffer);
  }

  void WriteBitmap(ClusterRun run, uint32_t size, uint32_t used, bool padding) {
    Bitmap bits(size);
    bits.SetRange(0, used);
    WriteBitmapStream(volume_, StoredRunlist(Runs{run}), bits, padding);
  }

  Geometry geometry_;
  NewLayout layout_;
  uint32_t records_;
  ClusterRun log_;
  ClusterRun bitmap_;
  Volume volume_;
  FileTimes times_ = TimesOfNow();
};

}  // namespace

uint32_t NewMftRecords(uint32_t cluster_sectors) {
  return std::max(kFirstUserRecord, cluster_sectors / kNewRecordSectors);
}

NewLayout::NewLayout(uint32_t cluster_sectors) {
  uint32_t next = 0;
  const auto take = [&](uint32_t bytes) {
    const ClusterRun run{next, DivideRoundingUp(bytes, cluster_sectors * kSectorSize)};
    next += run.length;
    return run;
  };
  boot = take(kBootSectors * kSectorSize);
  const uint32_t records = NewMftRecords(cluster_sectors);
  mft_bitmap = take(StoredBitmapBytes(records));
  mft = take(records * kNewRecordSectors * kSectorSize);
  upcase = take(kUpCaseBytes);
  definitions = take(kDefinitionsBytes);
  root_index = take(kIndexBlockBytes);
  mirror = take(kMirrorRecords * kNewRecordSectors * kSectorSize);
}

BootSector MakeBootSector() {
  constexpr uint8_t kFixedDisk = 0xF8;
  constexpr uint8_t kExtendedSignature = 0x80;
  constexpr size_t kCodeOffset = offsetof(BootSector, code);
  BootSector boot{};
  std::ranges::copy(BootSector::kOemName, boot.oem_name);
  boot.bytes_per_sector = kSectorSize;
  boot.media = kFixedDisk;
  boot.drive = ExtendedBootRecord::kFirstHardDisk;
  boot.extended_signature = kExtendedSignature;
  InstallBootStub(WritableBytesOf(boot), kCodeOffset, kCodeOffset + kBootStubRoom,
                  "\r\nNTLDR is missing\r\nPress Ctrl+Alt+Del to restart");
  return boot;
}

void WriteNewVolume(FSProcessor& device, const Geometry& geometry, uint32_t log_clusters) {
  Formatter(device, geometry, log_clusters).Write();
}

FileRecord MakeReservedRecord(uint32_t number, const Geometry& geometry) {
  FileRecord record = BeginRecord(number, geometry, TimesOfNow(), {});
  record.InsertAttribute(MakeResidentAttribute(kData, {}));
  return record;
}

Stream MakeBadClusters(const Geometry& geometry) {
  const uint64_t size = uint64_t{geometry.clusters} * geometry.cluster_bytes();
  Stream stream =
      Stream::Plain(kData, {{.length = geometry.clusters}}, size, geometry, kBadClustersName);
  stream.header.initialized_size = 0;
  return stream;
}

}  // namespace resizer::ntfs
