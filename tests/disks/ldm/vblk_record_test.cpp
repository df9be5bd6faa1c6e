/*
 * Checks the reading, packing and versioning of LDM database records, and the choice of the
 * table-of-contents copy that locates them. The first test generates a disk group, has ldmtool
 * confirm it, then follows one image the way a reader does: private header, TOC copies, config and
 * log areas, VMDB, and last the records, each unpacked and packed again for a byte comparison. The
 * remaining tests need no image. They set fields and call Pack, or lay out raw bytes and call
 * Unpack, and look at lengths, flags, versions and results at the edges of the format.
 */
#include "disks/ldm/vblk_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "disks/ldm/database_sectors.h"
#include "support/command.h"
#include "support/scratch.h"

namespace Fdisk::Ldm {
namespace {

// Copies the structure out with memcpy, since nothing aligns the image bytes for T. Sectors count
// from the start of the image, which must reach at least sizeof(T) bytes past the sector's start.
template <typename T>
T RecordAt(const Bytes& image, uint64_t sector) {
  T record;
  std::memcpy(&record, image.data() + sector * kSectorSize, sizeof(T));
  return record;
}

// The records of one disk's database, fragments joined in order, as a reader of it must do.
std::vector<LdmRecord> ReadRecords(const Bytes& image, uint64_t config_start, uint32_t last) {
  std::map<uint32_t, std::map<uint16_t, Bytes>> fragments;
  std::map<uint32_t, uint16_t> counts;
  // The index counts blocks from the start of the config area, where the VMDB itself lies, so the
  // records begin only at kFirstRecordBlock. The last index is included.
  for (uint32_t index = kFirstRecordBlock; index <= last; ++index) {
    const uint8_t* block = image.data() + config_start * kSectorSize + size_t{index} * kVblkSize;
    VblkHeader header;
    std::memcpy(&header, block, sizeof(header));
    // A fragment count of zero marks a block that belongs to no record.
    if (header.fragment_count == 0) continue;
    // Both maps are keyed by group number, and the inner one sorts by fragment index, so the
    // fragments join correctly even when their blocks lie out of order on disk.
    fragments[header.group_number][header.fragment_index] = Bytes(block, block + kVblkSize);
    counts[header.group_number] = header.fragment_count;
  }
  std::vector<LdmRecord> records;
  for (auto& [group, parts] : fragments) {
    // A missing fragment is reported here, but the rest is still joined. The fatal ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(parts.size(), counts[group]);
    Bytes raw;
    for (auto& [index, part] : parts) raw.insert(raw.end(), part.begin(), part.end());
    records.emplace_back(std::move(raw));
  }
  return records;
}

// The record bytes a packer owns: everything but the 16-byte block headers.
Bytes WithoutBlockHeaders(const Bytes& raw) {
  // The input must be a whole number of blocks. Only the VblkHeader of each block is dropped; the
  // record's own header bytes at 0x10 to 0x17 stay in the comparison.
  Bytes out;
  for (size_t at = 0; at < raw.size(); at += kVblkSize) {
    out.insert(out.end(), raw.begin() + at + sizeof(VblkHeader), raw.begin() + at + kVblkSize);
  }
  return out;
}

TEST(LdmDatabase, ReadsAGeneratedGroupAndPacksEveryRecordBackUnchanged) {
  support::ScratchDir folder;
  // The test needs python3 here and ldmtool below. The script leaves the group's three disk images
  // in the scratch directory.
  support::OutputOf({"python3", LDM_GROUP_SCRIPT, "--out", folder.path().string()});
  // The fixture is first judged by a reader that we did not write.
  const std::string volume =
      support::OutputOf({"ldmtool", "-d", (folder / "disk0.img").string(), "-d",
                         (folder / "disk1.img").string(), "-d", (folder / "disk2.img").string(),
                         "show", "volume", "00000000-0000-0000-0000-000000001234", "Raid5"});
  EXPECT_NE(volume.find("\"type\" : \"RAID5\""), std::string::npos) << volume;
  EXPECT_NE(volume.find("\"chunk-size\" : 128"), std::string::npos) << volume;
  const Bytes image = support::ReadFile(folder / "disk0.img");

  const auto head = RecordAt<PrivHead>(image, kMbrPrivHeadSector);
  ASSERT_TRUE(HasSignature(head.signature, PrivHead::kSignature));
  EXPECT_EQ(head.version_major.value(), kPrivHeadMajor);
  EXPECT_EQ(head.version_minor.value(), kPrivHeadMinorMbr);
  // The sum is taken over the whole sector as stored, with the checksum field still filled in.
  EXPECT_EQ(head.checksum.value(), SectorChecksum(ConstByteSpan(image).subspan(
                                       kMbrPrivHeadSector * kSectorSize, kSectorSize)));
  const uint64_t priv_start = head.priv_start;
  EXPECT_EQ(head.priv_len.value(), kNewPrivLen);
  EXPECT_EQ(head.pub_start.value(), 63u);

  std::array<std::optional<TocBlock>, 4> tocs;
  // The TOC offsets are relative to the private region, so its start is added to get a sector of
  // the image.
  for (size_t i = 0; i < 4; ++i) tocs[i] = RecordAt<TocBlock>(image, priv_start + kTocOffsets[i]);
  const auto primary = ChoosePrimaryToc(tocs);
  // Fatal, because the chosen index is dereferenced on the next line.
  ASSERT_EQ(primary, 0u);
  const auto areas = AreasOfToc(*tocs[*primary], priv_start);
  ASSERT_TRUE(areas && areas->config);
  // AreasOfToc returns sectors of the whole disk, with the private region's start already added.
  EXPECT_EQ(areas->config->start, priv_start + kNewConfigStart);
  EXPECT_EQ(areas->log.start, priv_start + kNewLogStart);

  const auto vmdb = RecordAt<Vmdb>(image, areas->config->start);
  ASSERT_TRUE(HasSignature(vmdb.signature, Vmdb::kSignature));
  EXPECT_EQ(vmdb.version_major.value(), kVmdbMajor);
  EXPECT_EQ(vmdb.version_minor.value(), kVmdbMinor);
  EXPECT_EQ(vmdb.update_status.value(), kVmdbConsistent);
  EXPECT_EQ(vmdb.volume_count.value(), 5u);

  auto records = ReadRecords(image, areas->config->start, vmdb.last_vblk_index);
  // The map holds pointers into the records vector, so nothing may be added to or removed from
  // that vector while the map is in use.
  std::map<std::string, const LdmRecord*> by_name;
  size_t subdisks = 0;
  for (LdmRecord& record : records) {
    // Copied before Unpack and Pack, because Pack writes its result to the same Raw member.
    const Bytes read = record.Raw;
    ASSERT_EQ(record.Unpack(), UnpackResult::kRead) << record.Name.view();
    by_name[std::string(record.Name.view())] = &record;
    subdisks += record.Type == RecordType::kSubdisk;
    record.Pack();
    EXPECT_EQ(WithoutBlockHeaders(record.Raw), WithoutBlockHeaders(read)) << record.Name.view();
  }
  EXPECT_EQ(subdisks, 10u);
  // Fatal, because operator[] below would insert a null pointer for a missing name and then
  // dereference it.
  ASSERT_TRUE(by_name.contains("StelvarinDg0"));
  EXPECT_EQ(by_name["StelvarinDg0"]->Dg.DgGUID.view(), "00000000-0000-0000-0000-000000001234");
  const LdmRecord& raid = *by_name.at("Raid5");
  EXPECT_EQ(raid.Volume.VolType.view(), "raid5");
  EXPECT_STREQ(raid.Volume.VolState.data(), "ACTIVE");
  EXPECT_EQ(raid.Volume.VolSize, 2048u);
  EXPECT_EQ(raid.Volume.PartType, 7u);
  EXPECT_EQ(raid.RecordVersion, 5);
  const LdmRecord& raid_plex = *by_name.at("Raid5-01");
  EXPECT_EQ(raid_plex.Plex.Layout, static_cast<uint8_t>(PlexLayout::kRaid5));
  EXPECT_EQ(raid_plex.Plex.StripeSiz, 128u);
  EXPECT_EQ(raid_plex.Plex.NumCol, 3u);
  // The plex points to its volume by record id, not by name.
  EXPECT_EQ(raid_plex.Plex.Parent, raid.RID);
  EXPECT_EQ(raid_plex.GetPlexNumber(), 1u);
  EXPECT_EQ(by_name.at("Volume4-02")->GetPlexNumber(), 2u);
  EXPECT_EQ(by_name.at("Disk1")->Disk.DiskGUID.view(), "0d15c0a1-b2c3-0000-0000-000000000000");
}

// A record of the given kind and version whose data are the given bytes.
LdmRecord RecordOf(uint8_t type, uint8_t version, uint8_t flags, Bytes data) {
  // Data start at 0x18, so the first block holds 104 bytes and each later one 112 after its
  // 16-byte header. The extra block leaves room for those later headers: 40 bytes of data give 64
  // rounded up to 128, plus 128, so 256.
  Bytes raw((data.size() + 0x18 + 127) / 128 * 128 + 128, 0);
  raw[0x12] = flags;
  // The version takes the high four bits and the kind the low four, so version 3 of kind 3 is
  // 0x33.
  raw[0x13] = static_cast<uint8_t>(version << 4 | type);
  // The length is stored in this one byte, so callers must pass fewer than 256 bytes of data.
  raw[0x17] = static_cast<uint8_t>(data.size());
  for (size_t i = 0, at = 0x18; i < data.size(); ++i) {
    raw[at] = data[i];
    ++at;
    // After byte 127 is written, the position becomes 128 and jumps to 144, past the next block's
    // header.
    if (at % 128 < 16) at += 16 - at % 128;
  }
  return LdmRecord(std::move(raw));
}

TEST(LdmRecordFields, WritesTheShortestNumbers) {
  LdmRecord record;
  record.Type = RecordType::kPlex;
  record.HeaderType = 2;
  record.RecordVersion = 3;
  record.HeaderRID = 0x100;
  record.Plex.Parent = 0;
  record.Pack();
  // RID 0x100 as 02 01 00, an empty name, an empty state, then layout, flags, children 0.
  EXPECT_EQ(record.Raw[0x18], 2);
  EXPECT_EQ(record.Raw[0x19], 1);
  EXPECT_EQ(record.Raw[0x1A], 0);
  EXPECT_EQ(record.Raw[0x1B], 0);  // name
  EXPECT_EQ(record.Raw[0x1C], 0);  // state
  EXPECT_EQ(record.Raw[0x22], 0);  // children: the value 0 is the length byte alone
}

// The first block has room for 104 data bytes and each further one for 112. Data that fill a block
// exactly still count the next: 103 bytes take one block, 104 take two, and 104 + 112 = 216 take
// three.
TEST(LdmRecordFields, CountsABlockMoreWhenTheDataEndAtABlocksEnd) {
  for (const auto& [data_bytes, blocks] :
       std::vector<std::pair<size_t, uint32_t>>{{103, 1}, {104, 2}, {105, 2}, {216, 3}}) {
    LdmRecord record;
    record.Type = RecordType::kDisk;
    record.HeaderType = 4;
    record.RecordVersion = 3;
    // Disk data: id 0 (1), empty name (1), empty GUID (1), alternate name (1 + n), flags (4) and
    // log id (8).
    record.Disk.AltName.assign(std::string(data_bytes - 16, 'a'));
    record.Pack();
    EXPECT_EQ(record.DataLength, data_bytes);
    EXPECT_EQ(record.BlockCount(), blocks) << data_bytes;
  }
}

TEST(LdmRecordFields, SkipsKindsAndVersionsItDoesNotRead) {
  for (const auto& [type, version, result] :
       std::vector<std::tuple<uint8_t, uint8_t, UnpackResult>>{
           {2, 4, UnpackResult::kUnsupported},
           {1, 2, UnpackResult::kUnsupported},
           {1, 6, UnpackResult::kUnsupported},
           {3, 3, UnpackResult::kRead},
           {7, 3, UnpackResult::kUnsupported}}) {
    // Forty zero bytes are enough for a version-3 subdisk, where a zero length byte stands for an
    // empty name or the number 0.
    LdmRecord record = RecordOf(type, version, 0, Bytes(40, 0));
    // The casts make a failure print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(record.Unpack(), result) << int(type) << " " << int(version);
  }
}

TEST(LdmRecordFields, DropsARecordWhoseFieldsRunPastItsBlocks) {
  // A subdisk whose size claims 200 bytes of number.
  Bytes raw(128, 0);
  raw[0x13] = 3 << 4 | 3;
  raw[0x18] = 1;         // id length
  raw[0x19] = 9;         // id
  raw[0x1A] = 0;         // name
  raw[0x1B + 28] = 200;  // the size's length byte, after flags, log id, start and offset
  LdmRecord record{Bytes(raw)};
  EXPECT_EQ(record.Unpack(), UnpackResult::kOverrun);
  // Sixteen bytes end before the record's own header, so even the kind and version are out of
  // reach. This gives the same result as a field that runs too far.
  LdmRecord name_only{Bytes(raw.begin(), raw.begin() + 0x10)};
  EXPECT_EQ(name_only.Unpack(), UnpackResult::kOverrun);
}

TEST(LdmRecordFields, KeepsAVersionFiveVolumeWithEmptyFields) {
  LdmRecord record;
  record.Type = RecordType::kVolume;
  record.HeaderType = 1;
  record.RecordVersion = 5;
  record.Pack();
  // Reads from a copy, so that the packed bytes remain for the comparison below.
  LdmRecord read{Bytes(record.Raw)};
  ASSERT_EQ(read.Unpack(), UnpackResult::kRead);
  EXPECT_EQ(read.RecordVersion, 5);
  read.Pack();
  EXPECT_EQ(read.Raw, record.Raw);
  // A GUID raises a version-3 volume to 5, and a part type one to 4.
  LdmRecord low;
  low.Type = RecordType::kVolume;
  low.RecordVersion = 3;
  low.Volume.PartType = 7;
  // Called for its side effect: computing the packed size also raises RecordVersion to what the
  // filled fields require.
  low.GetPackedBlockCount();
  EXPECT_EQ(low.RecordVersion, 4);
  // One nonzero byte is enough for the GUID to count as present.
  low.Volume.GUID[15] = 1;
  low.GetPackedBlockCount();
  EXPECT_EQ(low.RecordVersion, 5);
}

// A column of zero looks the same as no column, so only the flag tells them apart. If the flag
// were lost on reading, packing again would drop the field and change the record's length.
TEST(LdmRecordFields, KeepsAColumnZeroThatWasReadWithItsFlag) {
  LdmRecord record;
  record.Type = RecordType::kSubdisk;
  record.HeaderType = 3;
  record.RecordVersion = 3;
  record.RecordFlags = SubdiskFlag::kPlexIdx;
  record.Pack();
  LdmRecord read{Bytes(record.Raw)};
  ASSERT_EQ(read.Unpack(), UnpackResult::kRead);
  EXPECT_EQ(read.RecordFlags & SubdiskFlag::kPlexIdx, SubdiskFlag::kPlexIdx);
  EXPECT_EQ(read.DataLength, record.DataLength);
}

TEST(LdmRecordFields, ReadsAndWritesTheGroupVersionsAsFourBytes) {
  LdmRecord record;
  record.Type = RecordType::kDg;
  record.HeaderType = 5;
  record.RecordVersion = 3;
  record.Dg.DgVer = 3;
  record.Dg.DgBaseMn = 0x10;
  record.Pack();
  // Pack derives these flags from the nonzero fields; the test never sets them itself.
  EXPECT_EQ(record.RecordFlags, DgFlag::kDgVer | DgFlag::kDgBaseMn);
  LdmRecord read{Bytes(record.Raw)};
  ASSERT_EQ(read.Unpack(), UnpackResult::kRead);
  EXPECT_EQ(read.Dg.DgVer, 3u);
  EXPECT_EQ(read.Dg.DgBaseMn, 0x10u);
  // id, name, GUID text, flags 4, log id 8, then 4 + 4.
  EXPECT_EQ(read.DataLength, 3u + 4 + 8 + 8);
}

// The first three groups are stored with their low byte first, so 00 01 02 03 prints as 03020100,
// while the last eight bytes print in stored order.
TEST(LdmRecordFields, FormatsGuidsWithTheFirstGroupsSwapped) {
  Guid16 bytes;
  for (uint8_t i = 0; i < 16; ++i) bytes[i] = i;
  EXPECT_EQ(FormatGuid(bytes), "03020100-0504-0706-0809-0a0b0c0d0e0f");
}

TEST(LdmRecordFields, SetsADriveHintOrASpace) {
  LdmRecord record;
  const std::string hint = "E:";
  record.SetDriveHint(&hint);
  EXPECT_EQ(record.Volume.NtMntName.view(), "E:");
  record.SetDriveHint(nullptr);
  EXPECT_EQ(record.Volume.NtMntName.view(), " ");
}

// Equal sequences go to the lower index, so 3, 4, 4, 2 picks copy 1. Absent copies, those with
// sequence 0 and those without the signature are passed over; when none is left there is no
// primary.
TEST(LdmTocChoice, PrefersTheGreatestSequenceThenTheLowerCopy) {
  auto toc = [](uint64_t sequence) {
    TocBlock block{};
    std::memcpy(block.signature.data(), "TOCBLOCK", 8);
    block.sequence = sequence;
    return std::optional<TocBlock>(block);
  };
  using Copies = std::array<std::optional<TocBlock>, 4>;
  EXPECT_EQ(ChoosePrimaryToc(Copies{toc(3), toc(4), toc(4), toc(2)}), 1u);
  EXPECT_EQ(ChoosePrimaryToc(Copies{std::nullopt, toc(1), std::nullopt, toc(1)}), 1u);
  EXPECT_EQ(ChoosePrimaryToc(Copies{toc(0), toc(0), toc(0), toc(0)}), std::nullopt);
  Copies unsigned_copies{toc(5), toc(9), std::nullopt, std::nullopt};
  // Copy 1 has the greater sequence, 9, but loses its signature, so copy 0 with sequence 5 wins.
  unsigned_copies[1]->signature[0] = 'X';
  EXPECT_EQ(ChoosePrimaryToc(unsigned_copies), 0u);
}

TEST(LdmTocChoice, TakesTheAreasFromTheEntriesUpToTheLog) {
  TocBlock toc{};
  std::memcpy(toc.entries[0].name.data(), "log", 3);
  toc.entries[0].start = 1498;
  toc.entries[0].size = 224;
  // This entry comes after the log, where the search has already ended, so no config area is
  // found. The log starts at 1000 + 1498 = 2498.
  std::memcpy(toc.entries[1].name.data(), "config", 6);
  auto areas = AreasOfToc(toc, 1000);
  ASSERT_TRUE(areas);
  EXPECT_FALSE(areas->config);
  EXPECT_EQ(areas->log.start, 2498u);
  // With no log entry left, there are no areas at all, even though config entries exist.
  std::memcpy(toc.entries[0].name.data(), "config", 6);
  EXPECT_FALSE(AreasOfToc(toc, 1000));
}

// File times count steps of 100 nanoseconds from 1601, so the Unix epoch is already a large number
// and one microsecond adds 10.
TEST(LdmFileTime, CountsFrom1601) {
  EXPECT_EQ(FileTimeFromUnixMicroseconds(0), 116444736000000000ull);
  EXPECT_EQ(FileTimeFromUnixMicroseconds(1), 116444736000000010ull);
}

}  // namespace
}  // namespace Fdisk::Ldm
