/*
 * Turns the parameters of a partition and of a format operation into records and back. Writers and
 * readers come in pairs that share the same id tables, so a change on one side needs the same
 * change on the other. A partition's common fields are followed by records that depend on its file
 * system type, and so the type has to be known before the rest can be read. The block functions at
 * the end build their records in memory and turn exceptions into an ErrorRef. When parsing, they
 * fill a local object and hand it over last, so a failed parse leaves the caller's object as it
 * was.
 */
#include "imaging/image/parameter_records.h"

#include "imaging/image/record_ids.h"
#include "imaging/resizer/factory.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer {
namespace {

using Partition = PartitionParameters;

// This one table drives both the writing and the reading loop, so an entry added here is stored
// and read back without further code. The id ties a stored value to its field: giving an id to
// another field would make existing blocks read wrongly.
constexpr std::pair<RecordId, uint32_t Partition::*> kPartitionWords[] = {
    {record::kSectorSize, &Partition::sector_size},
    {17, &Partition::start_sector},
    {record::kSectorCount, &Partition::partition_sectors},
    {record::kFsSectors, &Partition::fs_sectors},
    {record::kSectorsPerBlock, &Partition::block_size},
    {20, &Partition::blocks},
    {21, &Partition::free_blocks},
    {record::kReservedSectors, &Partition::reserved_sectors},
    {27, &Partition::fat_sectors},
    {record::kRootSectors, &Partition::root_sectors},
    {30, &Partition::root_entries},
    {31, &Partition::inode_size},
    {32, &Partition::inodes},
    {record::kBytesPerInode, &Partition::bytes_per_inode},
    {37, &Partition::bad_blocks},
    {38, &Partition::free_inodes},
    {39, &Partition::files},
    {40, &Partition::directories},
    {41, &Partition::hard_links},
    {42, &Partition::symbolic_links},
    {43, &Partition::block_devices},
    {44, &Partition::character_devices},
    {45, &Partition::sockets},
    {46, &Partition::fifos},
    {47, &Partition::journal_size},
    {48, &Partition::safe_end_sectors},
};

// Unlike the options of PutFormatFlags these have no mask, so "not given" and "off" are the same
// for them.
constexpr std::pair<RecordId, bool FormatParameters::*> kFormatSwitches[] = {
    {record::kEnable64KClusters, &FormatParameters::Enable64KClusters},
    {record::kDisableFitting, &FormatParameters::DisableFitting},
    {record::kMinimizeSize, &FormatParameters::MinimizeSize},
    {record::kNewSerialNumber, &FormatParameters::NewSerialNumber},
    {record::kDoNotFixGeometry, &FormatParameters::DoNotFixGeometry},
};

using StoredClusters = std::array<le32, std::tuple_size_v<RequiredClusters>>;

// Converts each count to its little-endian form, so that the array's bytes can be stored directly.
StoredClusters Store(const RequiredClusters& clusters) {
  StoredClusters stored;
  std::ranges::copy(clusters, stored.begin());
  return stored;
}

// The type is stored as a flag whose id stands at the type's number in kFsTypes. The order of that
// table must therefore follow the numbers of FsType; GetFsTypeFromFlags relies on the same order.
void PutFsType(FsType type, RecordWriter& writer) {
  const auto number = static_cast<uint32_t>(type);
  if (number >= record::kFsTypes.size()) ThrowInternal("unknown FS type");
  writer.PutFlag(record::kFsTypes[number]);
}

void PutNtfsRecords(const Partition& partition, RecordWriter& writer) {
  // Kept even if the counts are all zero, because GetNtfsRecords takes a missing record as the
  // sign of an older image.
  writer.Put(record::kNtfsRequiredClusters, BytesOf(Store(partition.required_clusters)),
             Keep::kYes);
  for (size_t i = 0; i < record::kNtfsIndexSectors.size(); ++i) {
    writer.PutU32(record::kNtfsIndexSectors[i], partition.index_sectors[i]);
  }
  writer.PutFlag(record::kNtfsMiddleBootCopy, partition.middle_boot_copy);
}

// Older images hold one count, which includes the log and the bitmap of the FILE records.
void GetOldNtfsClusters(Partition& partition, RecordReader& reader) {
  constexpr uint64_t kMaxSectorsPerCluster = 128;
  // Both values are divisors below. A block size of zero would also keep the loop at the end
  // running, as zero shifted never exceeds the limit.
  if (partition.block_size == 0 || partition.sector_size == 0) ThrowImageCorrupted();
  uint64_t overhead = partition.journal_size;
  if (partition.inodes != 0) {
    // Clusters that hold one bit for each FILE record, rounded up. With 8 sectors of 512 bytes to
    // a cluster, one cluster holds 32768 bits: 32768 records give 32767 / 8 / 512 / 8 + 1 = 1, and
    // 32769 records give 2.
    overhead += (partition.inodes - 1) / partition.block_size / partition.sector_size / 8 + 1;
  }
  const uint32_t clusters = reader.GetU32(record::kNtfsOldRequiredClusters);
  // The subtraction below is unsigned and would wrap. An exact match is refused too, since it
  // would leave no cluster for anything else.
  if (clusters <= overhead) ThrowImageCorrupted();

  // Overrides what the common part has read from kNotValid, so that part has to be read first.
  partition.valid = false;
  size_t shift = 0;
  // The one count is used for the image's own cluster size and for each doubling up to 128
  // sectors. A block size of 8 fills entries 0 to 4, for 8, 16, 32, 64 and 128 sectors; a block
  // size of 1 fills eight entries. The first entry is set in any case.
  do {
    partition.required_clusters[shift++] = clusters - overhead;
  } while (uint64_t{partition.block_size} << shift <= kMaxSectorsPerCluster);
}

// Tries the array of counts first and falls back to the single old count. The fallback computes
// with block_size, sector_size, inodes and journal_size, which the caller must have read already.
void GetNtfsRecords(Partition& partition, RecordReader& reader) {
  if (const auto clusters = reader.Get<StoredClusters>(record::kNtfsRequiredClusters)) {
    std::ranges::copy(*clusters, partition.required_clusters.begin());
  } else {
    GetOldNtfsClusters(partition, reader);
  }
  for (size_t i = 0; i < record::kNtfsIndexSectors.size(); ++i) {
    partition.index_sectors[i] = reader.GetU32(record::kNtfsIndexSectors[i]);
  }
  partition.middle_boot_copy = reader.GetFlag(record::kNtfsMiddleBootCopy);
}

void PutFatRecords(const Partition& partition, RecordWriter& writer) {
  StoredClusters clusters = Store(partition.required_clusters);
  TransposeBytes(WritableBytesOf(clusters), sizeof(le32), clusters.size());
  writer.Put(record::kFatRequiredClusters, BytesOf(clusters));
  writer.PutU8(record::kActiveFat, partition.active_fat);
}

void GetFatRecords(Partition& partition, RecordReader& reader) {
  StoredClusters clusters;
  reader.GetFixed(record::kFatRequiredClusters, WritableBytesOf(clusters));
  // Undoes the writer's transposition, and therefore takes the same two dimensions in the opposite
  // order: there the width of a count comes first, here the number of counts.
  TransposeBytes(WritableBytesOf(clusters), clusters.size(), sizeof(le32));
  std::ranges::copy(clusters, partition.required_clusters.begin());
  partition.active_fat = reader.GetU8(record::kActiveFat);
}

// Each branch has its counterpart in GetRecordsOfType. A record that is written here but not asked
// for there would be left over when the caller checks that all were read. Types without a branch
// have no records of their own.
void PutRecordsOfType(const Partition& partition, RecordWriter& writer) {
  if (IsFat(partition.type)) {
    PutFatRecords(partition, writer);
  } else if (partition.type == FsType::kNtfs) {
    PutNtfsRecords(partition, writer);
  } else if (IsExt(partition.type)) {
    writer.PutU32(record::kExtDataBlocks, partition.used_data_blocks);
    writer.PutU32(record::kExtJournalBlocks, partition.journal_block_count);
    writer.PutFlag(record::kExtLargeFiles, partition.large_files);
  } else if (partition.type == FsType::kJfs) {
    writer.PutU32(record::kJfsDataBlocks, partition.used_data_blocks);
    // Readers look for the second count only after the first.
    if (partition.used_data_blocks != 0) {
      writer.PutU32(record::kJfsJournalBlocks, partition.journal_block_count);
    }
  } else if (partition.type == FsType::kReiser) {
    writer.PutFlag(record::kReiserValid, partition.valid);
  }
}

void GetRecordsOfType(Partition& partition, RecordReader& reader) {
  if (IsFat(partition.type)) {
    GetFatRecords(partition, reader);
  } else if (partition.type == FsType::kNtfs) {
    GetNtfsRecords(partition, reader);
  } else if (IsExt(partition.type)) {
    partition.used_data_blocks = reader.GetU32(record::kExtDataBlocks);
    partition.journal_block_count = reader.GetU32(record::kExtJournalBlocks);
    partition.large_files = reader.GetFlag(record::kExtLargeFiles);
  } else if (partition.type == FsType::kJfs) {
    // A missing block count marks the partition as not valid, and the journal count is then not
    // looked for; the writer leaves it out in that case.
    if (const auto blocks = reader.Get<le32>(record::kJfsDataBlocks)) {
      partition.used_data_blocks = *blocks;
      partition.journal_block_count = reader.GetU32(record::kJfsJournalBlocks);
    } else {
      partition.valid = false;
    }
  } else if (partition.type == FsType::kReiser) {
    // The flag can only take validity away. A partition that kNotValid has already marked stays
    // not valid even if this flag is set.
    if (!reader.GetFlag(record::kReiserValid)) partition.valid = false;
  }
}

// Little-endian 16-bit units, of which trimming may have taken the last byte.
std::u16string GetUnits(ConstByteSpan value) {
  Bytes whole(value.begin(), value.end());
  // Puts the trimmed byte back as a zero. The text "A" is 41 00, may be stored as 41, and is one
  // whole unit again after the resize.
  whole.resize(RoundUp(whole.size(), sizeof(le16)));
  return ByteReader(whole).ReadUtf16(whole.size() / sizeof(le16));
}

void PutUnits(RecordId id, std::u16string_view units, Keep keep, RecordWriter& writer) {
  ByteWriter value;
  value.WriteUtf16(units);
  writer.Put(id, value.bytes(), keep);
}

// Compares the sizes before it copies, so a buffer that is too small is left untouched. The bytes
// behind the returned size are not written.
size_t CopyOut(const RecordWriter& writer, ByteSpan buffer, const char* too_small) {
  if (writer.size() > buffer.size()) ThrowInternal(too_small);
  std::ranges::copy(writer.Serialize(), buffer.begin());
  return writer.size();
}

}  // namespace

void PutPartitionDescription(const Partition& partition, RecordWriter& writer) {
  PutFsType(partition.type, writer);
  // A partition has only the set of its possible options, not their values. They go in as the mask
  // with all values clear, and the reader drops the values again.
  PutFormatFlags(0, partition.options, writer);
  for (const auto& [id, field] : kPartitionWords) writer.PutU32(id, partition.*field);
  writer.PutU8(record::kFatCount, partition.fat_count);
  writer.Put(record::kLabel, partition.label);
  writer.Put(record::kFsIdentifier, partition.identifier);
  writer.PutU64(record::kFileBytes, partition.file_bytes);
  writer.PutU16(record::kReadError, error_number(partition.read_error.Code()));
  writer.PutFlag(record::kNotValid, !partition.valid);

  // The first placement tag is an absolute sector; what is stored is its distance from the
  // partition's start. With a start of 2048 and 1000 sectors, tag 3047 is stored as 999, while
  // 2047 and 3048 are outside and are not stored. The first comparison keeps the subtraction from
  // wrapping. Distance 0 must be kept as a record, because the reader tells it from "no copy" by
  // the record's presence.
  const uint32_t boot_copy = partition.placement_tag.front();
  if (boot_copy >= partition.start_sector &&
      boot_copy - partition.start_sector < partition.partition_sectors) {
    writer.PutU32(record::kBootSectorCopy, boot_copy - partition.start_sector, Keep::kYes);
  }
  for (size_t bit = 0; bit < record::kStateFlags.size(); ++bit) {
    writer.PutFlag(record::kStateFlags[bit], partition.state_flags >> bit & 1);
  }
  PutRecordsOfType(partition, writer);
}

Partition GetPartitionDescription(RecordReader& reader) {
  Partition partition = {.type = GetFsTypeFromFlags(reader)};
  uint32_t option_values = 0;
  GetFormatFlags(option_values, partition.options, reader);
  for (const auto& [id, field] : kPartitionWords) partition.*field = reader.GetU32(id);
  // The loop has read these two already. They are read again for their own defaults: without a
  // record, the file system fills the partition, and a block is one sector. The first default
  // needs partition_sectors, so this must stay behind the loop.
  partition.fs_sectors = reader.GetU32(record::kFsSectors, partition.partition_sectors);
  partition.block_size = reader.GetU32(record::kSectorsPerBlock, 1);
  partition.fat_count = reader.GetU8(record::kFatCount);
  reader.GetFixed(record::kLabel, partition.label);
  reader.GetFixed(record::kFsIdentifier, partition.identifier);
  partition.file_bytes = reader.GetU64(record::kFileBytes);
  partition.read_error = ErrorFromCode(reader.GetU16(record::kReadError));
  partition.valid = !reader.GetFlag(record::kNotValid);
  // The value is not used, but it has to be read: otherwise a block that still holds this record
  // would fail the caller's all-read check.
  reader.GetU8(record::kObsoletePartitionValue);

  if (const auto boot_copy = reader.Get<le32>(record::kBootSectorCopy)) {
    partition.placement_tag.front() = partition.start_sector + *boot_copy;
  }
  for (size_t bit = 0; bit < record::kStateFlags.size(); ++bit) {
    if (reader.GetFlag(record::kStateFlags[bit])) partition.state_flags |= 1U << bit;
  }
  // Comes last because the branches build on fields read above and may clear `valid`.
  GetRecordsOfType(partition, reader);
  return partition;
}

void PutFormatFlags(uint32_t values, uint32_t mask, RecordWriter& writer) {
  for (size_t bit = 0; bit < record::kFsOptions.size(); ++bit) {
    // A clear option must keep its empty record, as the record's presence is what sets the mask
    // bit on reading. With mask 101 and values 001 in binary, option 0 is stored as 01, option 2
    // as an empty record and option 1 not at all. A value whose mask bit is clear is lost.
    if (mask >> bit & 1) writer.PutU8(record::kFsOptions[bit], values >> bit & 1, Keep::kYes);
  }
}

void GetFormatFlags(uint32_t& values, uint32_t& mask, RecordReader& reader) {
  values = mask = 0;
  for (size_t bit = 0; bit < record::kFsOptions.size(); ++bit) {
    const std::optional<uint8_t> value = reader.Get<uint8_t>(record::kFsOptions[bit]);
    if (value) mask |= 1U << bit;
    if (value.value_or(0) != 0) values |= 1U << bit;
  }
}

// The first flag found in table order decides. If a block held a second type flag, that one would
// stay unread and show up in the all-read check. A block with no known type is refused.
FsType GetFsTypeFromFlags(RecordReader& reader) {
  for (uint32_t number = 0; number < record::kFsTypes.size(); ++number) {
    if (reader.GetFlag(record::kFsTypes[number])) return static_cast<FsType>(number);
  }
  Throw(ErrorCode::kUnsupportedImageVersion);
}

ErrorRef SerializeFormatParameters(ByteSpan buffer, size_t& size,
                                   const FormatParameters& parameters) {
  return CatchErrors([&] {
    RecordWriter writer;
    PutFsType(parameters.FS, writer);
    PutFormatFlags(parameters.FSOptions, parameters.FSOptionsMask, writer);
    writer.PutU8(record::kSectorsPerBlock, parameters.BlockSize);
    writer.PutU16(record::kReservedSectors, parameters.ReservedSectors);
    writer.PutU8(record::kFatCount, parameters.FATCount);
    writer.PutU16(record::kRootSectors, parameters.RootSize);
    writer.PutU32(record::kBytesPerInode, parameters.BytesPerInode);
    writer.PutU32(record::kExtPartitionStart, parameters.ExtPartitionStart);
    // The record's presence stands for SetVolumeLabel, so an empty label has to be kept: it asks
    // for a volume without a label, which differs from not setting one.
    if (parameters.SetVolumeLabel) writer.Put(record::kLabel, parameters.VolumeLabel, Keep::kYes);
    for (const auto& [id, field] : kFormatSwitches) writer.PutFlag(id, parameters.*field);
    // Here too the presence counts: a kept empty record is an empty name, a missing one is no
    // name.
    if (parameters.MergeDirName) {
      PutUnits(record::kMergeDirName, *parameters.MergeDirName, Keep::kYes, writer);
    }
    size = CopyOut(writer, buffer, "buffer too small for FormatParameters");
  });
}

ErrorRef ParseFormatParameters(ConstByteSpan block, FormatParameters& parameters) {
  return CatchErrors([&] {
    RecordReader reader(block);
    FormatParameters parsed = {.FS = GetFsTypeFromFlags(reader),
                               .BlockSize = reader.GetU8(record::kSectorsPerBlock),
                               .ReservedSectors = reader.GetU16(record::kReservedSectors),
                               .FATCount = reader.GetU8(record::kFatCount),
                               .RootSize = reader.GetU16(record::kRootSectors),
                               .BytesPerInode = reader.GetU32(record::kBytesPerInode),
                               .ExtPartitionStart = reader.GetU32(record::kExtPartitionStart)};
    GetFormatFlags(parsed.FSOptions, parsed.FSOptionsMask, reader);
    parsed.SetVolumeLabel = reader.GetFixed(record::kLabel, parsed.VolumeLabel);
    for (const auto& [id, field] : kFormatSwitches) parsed.*field = reader.GetFlag(id);
    if (const auto name = reader.Find(record::kMergeDirName)) parsed.MergeDirName = GetUnits(*name);
    // Has to follow the last read and precede the assignment, so that a block with unknown records
    // is refused as a whole.
    reader.CheckAllRead();
    parameters = std::move(parsed);
  });
}

ErrorRef SerializePartitionParameters(ByteSpan buffer, size_t& size, const Partition& partition) {
  return CatchErrors([&] {
    RecordWriter writer;
    PutPartitionDescription(partition, writer);
    std::u16string candidates;
    for (size_t number = 0; number < record::kFsTypes.size(); ++number) {
      // Candidates for which there is no processor are left out. What is stored for the others is
      // their flag id from kFsTypes as one 16-bit unit, not their number.
      if ((partition.candidate_types & TypesWithProcessor()) >> number & 1) {
        candidates += static_cast<char16_t>(record::kFsTypes[number]);
      }
    }
    PutUnits(record::kCandidateTypes, candidates, Keep::kNo, writer);
    writer.PutU64(record::kChangeStamp, partition.change_stamp);
    size = CopyOut(writer, buffer, "buffer too small for PartitionParameters");
  });
}

ErrorRef ParsePartitionParameters(ConstByteSpan block, Partition& partition) {
  return CatchErrors([&] {
    RecordReader reader(block);
    Partition parsed = GetPartitionDescription(reader);
    // A missing record counts as an empty list and gives no candidates.
    const ConstByteSpan candidates = reader.Find(record::kCandidateTypes).value_or(ConstByteSpan());
    for (const RecordId id : GetUnits(candidates)) {
      const auto number = std::ranges::find(record::kFsTypes, id) - record::kFsTypes.begin();
      parsed.candidate_types |= TypeBit(static_cast<FsType>(number));
    }
    parsed.change_stamp = reader.GetU64(record::kChangeStamp);
    reader.CheckAllRead();
    partition = std::move(parsed);
  });
}

}  // namespace resizer
