// Volumes that must not be mounted, must not be written, or are damaged.

#include <filesystem>
#include <random>

#include "files/ntfs/ntfs_volume.h"
#include "files/ntfs_format/fixups.h"
#include "runtime/base/byte_reader.h"

namespace support {
namespace {

using ntfs::AttributeType;

TEST(NtfsMount, ChecksTheBootSector) {
  struct Case {
    size_t offset;
    Bytes bytes;
    bool mounts = false;
  };
  // 0xF8 is how the formatting tool writes clusters of 128 KiB, which we refuse.
  const Case cases[] = {{0x03, {'X'}},
                        {0x0D, {0}},
                        {0x0D, {3}},
                        {0x0D, {0xF8}},
                        {0x2C, {1}},
                        {0x30, {0}},
                        {0x40, {0}},
                        {0x40, {0xF8}},
                        {0x40, {0xEF}},
                        {0x44, {0}},
                        {0x1FE, {0}},
                        {0x0B, {1, 1}, true},
                        // Larger than the device: read as far as that (see below).
                        {0x2A, {1}, true}};
  NtfsVolume volume;
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  for (const Case& one : cases) {
    volume.Patch(one.offset, one.bytes);
    EXPECT_EQ(volume.root != nullptr, one.mounts) << one.offset;
    volume.Patch(0, boot);
  }
}

// One whose device is shorter than it says is read, and refuses every change, naming both sizes.
TEST(NtfsMount, LargerThanItsDeviceIsReadOnly) {
  const FileTree tree = {{"small.txt", Bytes(300, 1)}};
  NtfsVolume volume(tree);
  volume.Unmount();
  ASSERT_EQ(LoadRecord<le64>(ReadFileRange(volume.image, 0, 512), 0x28), 49151u);
  std::filesystem::resize_file(volume.image, 20 * kMiB);
  const uint64_t checksum = FileChecksum(volume.image);
  volume.disk.emplace(volume.image);
  volume.Mount();
  ASSERT_NE(volume.root, nullptr);
  EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  EXPECT_TRUE(RefusesChangesSaying(*volume.root, "занимает 49151 сектор, а ее раздел — 40960"));
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), checksum);
}

constexpr size_t kCurrentLsn = 0x30;
constexpr size_t kClient = 0x70;

Bytes RestartPage(uint16_t major_version, std::string_view magic = "RSTR") {
  Bytes page(4096);
  std::ranges::copy(magic, page.begin());
  const std::pair<size_t, uint16_t> words[] = {{0x04, 0x1E},
                                               {0x06, 9},
                                               {0x10, 4096},
                                               {0x14, 4096},
                                               {0x18, 0x30},
                                               {0x1A, 1},
                                               {0x1C, major_version},
                                               {kCurrentLsn, 0x3000},
                                               {0x38, 1},
                                               {0x3A, 0xFFFF},
                                               {0x40, 44},
                                               {0x44, 0xE0},
                                               {0x46, 0x40},
                                               {0x4A, 0x40},
                                               {kClient, 0x2000},
                                               {kClient + 8, 0x1000},
                                               {0x80, 0xFFFF},
                                               {0x82, 0xFFFF},
                                               {0x8C, 8},
                                               {0x90, 'N'},
                                               {0x92, 'T'},
                                               {0x94, 'F'},
                                               {0x96, 'S'}};
  for (const auto& [offset, word] : words) StoreRecord<le16>(page, offset, word);
  EXPECT_TRUE(ntfs::ProtectSectors(page));
  return page;
}

uint64_t LogOffset(const NtfsVolume& volume) {
  return volume.OffsetIn(ntfs::kLogFileRecord, {AttributeType::kData});
}

TEST(NtfsJournal, TheFirstWriteClearsTheClientOfLiveRestartPagesOnly) {
  NtfsVolume volume;
  const uint64_t log = LogOffset(volume);
  const Bytes retired = RestartPage(1, "CHKD");
  volume.Patch(log, retired);
  volume.Patch(log + 4096, RestartPage(1));
  PutFile(*volume.root, u"file", {});
  volume.Mount();
  EXPECT_EQ(ReadFileRange(volume.image, log, 4096), retired);
  Bytes page = ReadFileRange(volume.image, log + 4096, 4096);
  ASSERT_TRUE(ntfs::UnprotectSectors(page, 0x1E));
  EXPECT_EQ(LoadRecord<le64>(page, kCurrentLsn), 0x1000);
  EXPECT_TRUE(IsAllZero(std::span(page).subspan(kClient, 16)));
}

TEST(NtfsJournal, AVolumeThatWasNotShutDownIsOnlyRead) {
  const std::function<void(NtfsVolume&)> spoilers[] = {
      [](NtfsVolume& volume) { volume.Patch(LogOffset(volume), RestartPage(2)); },
      [](NtfsVolume& volume) { PutFile(*volume.root, u"hiberfil.sys", TextBytes("HIBR...")); },
      [](NtfsVolume& volume) {
        volume.RunTool({"ntfsfix", volume.image});
      }};
  for (const auto& spoil : spoilers) {
    NtfsVolume volume({{"file", Bytes(9000, 1)}});
    spoil(volume);
    volume.Mount();
    volume.disk->writes = 0;
    EXPECT_EQ(GetFile(*volume.root, u"file").size(), 9000);
    for (const auto name : {u"file", u"new"}) {
      const ErrorRef error = ErrorOf([&] { PutFile(*volume.root, name, {}); });
      EXPECT_TRUE(FailedWith(error, FileError::kReadOnly));
      // Every change is refused alike: the volume says why, and no entry is to blame.
      EXPECT_TRUE(FailedWith(error.Cause(), VolumeError::kRefusesChanges));
    }
    EXPECT_EQ(volume.root->OpenFileReadWrite(u"file", false)->Write(TextBytes("x")), 0);
    volume.Unmount();
    EXPECT_EQ(volume.disk->writes, 0);
  }
}

TEST(NtfsDamage, ADamagedFileIsNeitherReadNorChanged) {
  NtfsVolume volume({{"file", Bytes(9000, 1)}});
  const uint64_t record = volume.OffsetOfRecord(volume.Record(u"file")->number());
  const Bytes sound = ReadFileRange(volume.image, record, 1024);
  const Bytes data_type{0x80, 0, 0, 0, 0x48, 0, 0, 0};
  const size_t data = std::ranges::search(sound, data_type).begin() - sound.begin();
  // Where the record itself fails its checks, the file's listing names it by its number, and where
  // it is free, the entry that leads to it. A run behind the volume costs only its own bytes, which
  // read as zeros. A record used anew since its entry was written, which still names the file
  // there, reads as ntfs-3g reads it, behind the entry named. An allocated size past the runs, or
  // short of the data, gives way to the runs, which hold the file whole, as does an initialized
  // size past the data's.
  const std::string number = std::to_string(volume.Record(u"file")->number());
  const std::string named = "Файловая запись MFT " + number + " повреждена.";
  const std::string free = "Запись папки ведет к записи MFT " + number +
                           ", в которой нет файла: она свободна или продолжает запись другого "
                           "файла; пропущена только она.";
  const std::string passed = "Запись папки 'file' ведет к записи MFT " + number +
                             " под порядковым номером 1, а эта запись уже под номером 9. Файл "
                             "взят по этой записи, которая по-прежнему называет его в этой папке.";
  enum class Read { kFails, kZeros, kWhole };
  const std::tuple<size_t, Bytes, std::string, Read> faults[] = {
      {0x10, {9}, passed, Read::kWhole},              // a later sequence number
      {0x16, {0}, free, Read::kFails},                // not in use
      {0x1FE, {0xEE}, named, Read::kFails},           // a torn write
      {0x04, {0x71}, "", Read::kWhole},               // the update sequence's offset wrong
      {0x06, {0x42}, "", Read::kWhole},               // its length wrong
      {data + 4, {0}, named, Read::kFails},           // an attribute of no length
      {data + 5, {0x7F}, named, Read::kFails},        // one that reaches past the record
      {data + 0x18, {9}, "", Read::kFails},           // runs that do not cover the extent
      {data + 0x42, {0xFF, 0x7F}, "", Read::kZeros},  // a run behind the volume
      {data + 0x29, {0x9A, 0xF7, 0xE8, 0xD2, 0xC4, 0x31}, "", Read::kWhole},   // allocated: random
      {data + 0x28, {0, 0x10, 0, 0, 0, 0, 0, 0}, "", Read::kWhole},            // allocated: 4096
      {data + 0x39, {0x9A, 0xF7, 0xE8, 0xD2, 0xC4, 0x31}, "", Read::kWhole}};  // initialized
  for (const auto& [offset, bytes, said, read] : faults) {
    volume.Patch(record + offset, bytes);
    const uint64_t before = FileChecksum(volume.image);
    if (read != Read::kFails) {
      EXPECT_EQ(GetFile(*volume.root, u"file"), Bytes(9000, read == Read::kZeros ? 0 : 1));
    } else {
      EXPECT_TRUE(
          FailedWith(ErrorOf([&] { GetFile(*volume.root, u"file"); }), FileError::kDamaged));
    }
    {
      const auto files = volume.root->CreateIterator();
      EntryDetails details;
      files->GetDetails(details, EntryDetails::kAll);
      EXPECT_EQ(files->last_error().GetText().ToUtf8(), said) << offset;
    }
    EXPECT_FALSE(volume.root->CreateFile(u"file", false));
    volume.root->DeleteFile(u"file");
    EXPECT_TRUE(volume.root->failed_with(FileError::kDamaged));
    volume.Unmount();
    EXPECT_EQ(FileChecksum(volume.image), before) << offset;
    volume.Patch(record, sound);
  }
}

// The damage of one name of a file costs that name alone, as it costs the volume's own checker:
// the file's folders name it, and its bytes lie elsewhere. A name that the attribute list places in
// a record past the MFT, or whose length runs past its attribute: the file reads under every name
// that its folders give, its details count its links, and every change of it is refused, leaving
// the volume as it was.
// An entry of the root that leads past the MFT: the file is read by its own record, which names it
// there, and is not deleted through the damaged index.
TEST(NtfsDamage, AFileWhoseEntryLeadsElsewhereIsReadByItsRecordButNotChanged) {
  const Bytes content = RandomContent(9000, 1);
  NtfsVolume volume({{"file", content}});
  // The root's entries lie in an index block; the name also lies in the file's own record.
  const Bytes image = ReadFile(volume.image);
  const Bytes name = {'f', 0, 'i', 0, 'l', 0, 'e', 0};
  std::optional<uint64_t> entry;
  for (auto at = image.begin();
       (at = std::search(at, image.end(), name.begin(), name.end())) != image.end(); ++at) {
    const uint64_t offset = at - image.begin();
    const uint64_t block = offset - offset % 4096;
    // The name lies behind the entry's header and the fixed part of its key, which ends with the
    // name's length.
    if (image[offset - 2] == 4 &&
        std::string(image.begin() + block, image.begin() + block + 4) == "INDX") {
      entry = offset - 0x52;
    }
  }
  ASSERT_TRUE(entry && *entry % 512 < 512 - 4);
  volume.Patch(*entry, Bytes{0x56, 0x34, 0x12, 0});
  EXPECT_EQ(GetFile(*volume.root, u"file"), content);
  const uint64_t before = FileChecksum(volume.image);
  volume.root->DeleteFile(u"file");
  EXPECT_TRUE(volume.root->failed_with(FileError::kDamaged));
  EXPECT_FALSE(volume.root->CreateFile(u"file", false));
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), before);
}

TEST(NtfsDamage, ADamagedNameOfAFileCostsThatNameAlone) {
  NtfsVolume volume({}, {}, 8 * kMiB);
  const Bytes linked = RandomContent(5000, 1);
  const Bytes single = RandomContent(3000, 2);
  PutFile(*volume.root, u"a", linked);
  PutFile(*volume.root, u"b", single);
  const auto link = [](int number) {
    return u"a link with a name long enough to fill records " + Wide(std::to_string(number));
  };
  for (int number = 1; number <= 40; ++number) volume.root->CreateHardLink(link(number), u"a");
  ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.Mount();

  // Where the list's entry of a name that lies in an extension record is stored.
  uint64_t in_list = 0;
  {
    const ntfs::RecordPtr file = volume.Record(u"a");
    const auto list = ntfs::Attribute::Find(*file, {AttributeType::kAttributeList});
    ASSERT_TRUE(list && !list->IsResident());
    const Bytes value = list->ReadAll(list->GetDataSize());
    ByteReader reader(value);
    for (size_t at = 0; at + 32 <= value.size(); at += reader.ReadAt<le16>(at + 4)) {
      if (reader.ReadAt<le32>(at) == 0x30 && reader.ReadAt<le32>(at + 16) != file->number()) {
        in_list = volume.OffsetIn(file->number(), {AttributeType::kAttributeList}, at);
        break;
      }
      ASSERT_NE(reader.ReadAt<le16>(at + 4), 0);
    }
  }
  ASSERT_NE(in_list, 0u);
  // The name's attribute of the file of one name: its length is its value's 65th byte.
  const uint64_t record = volume.OffsetOfRecord(volume.Record(u"b")->number());
  const Bytes sound_b = ReadFileRange(volume.image, record, 1024);
  const Bytes name_type{0x30, 0, 0, 0};
  const size_t name = std::ranges::search(sound_b, name_type).begin() - sound_b.begin();
  ASSERT_LT(name, 1000u);
  const size_t name_length = name + sound_b[name + 0x14] + 64;
  ASSERT_EQ(sound_b[name_length], 1);

  volume.Patch(in_list + 16, Bytes{0xF0, 0xFF, 0xFF, 0, 0, 0});
  volume.Patch(record + name_length, Bytes{250});
  const uint64_t before = FileChecksum(volume.image);
  {
    EXPECT_TRUE(volume.Record(u"a")->LostNames());
    EXPECT_EQ(GetFile(*volume.root, u"a"), linked);
    EXPECT_EQ(GetFile(*volume.root, link(40)), linked);
    EXPECT_EQ(GetFile(*volume.root, u"b"), single);
    size_t listed = 0;
    for (const auto files = volume.root->CreateIterator(); files->ok(); files->Next()) {
      EntryDetails details;
      files->GetDetails(details, EntryDetails::kAll);
      EXPECT_TRUE(files->ok()) << files->last_error();
      if (details.name == u"b") {
        EXPECT_EQ(details.link_count, 1u);
      } else if (details.name == u"a") {
        EXPECT_GT(details.link_count, 1u);
      }
      ++listed;
    }
    EXPECT_EQ(listed, 42u);
  }
  for (const std::u16string& changed : {std::u16string(u"a"), link(7)}) {
    EXPECT_TRUE(
        FailedWith(ErrorOf([&] { PutFile(*volume.root, changed, single); }), FileError::kDamaged));
    volume.root->DeleteFile(changed);
    EXPECT_TRUE(volume.root->failed_with(FileError::kDamaged));
    volume.root->ClearError();
  }
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), before);
}

// A walk reads the records of a folder's files many at once: one that is damaged or cannot be read
// fails its own file alone, whether it lies first among those read together or behind others. An
// unreadable sector fails only the file whose record holds it, not those whose records share its
// block of the cache. The unreadable sector is met once by the run of records read ahead, once by
// its block and once by the record's own read, however many records share them; and once the disk
// reads well again, so does the record.
TEST(NtfsDamage, ARecordReadWithOthersFailsOnlyItsOwnFile) {
  FileTree tree;
  for (int number = 0; number < 40; ++number) {
    tree[(number < 10 ? "f0" : "f") + std::to_string(number)] = RandomContent(100 + number, number);
  }
  NtfsVolume volume(tree);
  std::vector<uint64_t> offsets;
  for (const auto& [path, content] : tree) {
    const auto record = volume.Record(Processor::String::FromUtf8(path).View());
    offsets.push_back(volume.OffsetOfRecord(record->number()));
  }
  ASSERT_TRUE(std::ranges::is_sorted(offsets));
  volume.Unmount();
  const Bytes image = ReadFile(volume.image);

  enum class Fault { kTorn, kUnused, kUnreadable };
  for (const size_t victim : {0, 1, 20, 39}) {
    const uint64_t offset = offsets[victim];
    for (const Fault fault : {Fault::kTorn, Fault::kUnused, Fault::kUnreadable}) {
      Bytes damaged = image;
      if (fault == Fault::kTorn) damaged[offset + 0x1FE] ^= 0xFF;
      if (fault == Fault::kUnused) damaged[offset + 0x16] = 0;
      MemoryDisk disk(damaged);
      const uint64_t bad = offset / 512;
      size_t failed_reads = 0;
      bool mended = false;
      disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
        const bool fails = fault == Fault::kUnreadable && !mended && code == Fdisk::IoCode::kRead &&
                           first <= bad && bad < first + count;
        failed_reads += fails;
        return fails;
      };
      const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
      size_t index = 0;
      for (const auto& [path, content] : tree) {
        const Processor::String name = Processor::String::FromUtf8(path);
        Bytes read;
        const ErrorRef error = ErrorOf([&] { read = GetFile(*root, name.View()); });
        if (index == victim) {
          const FileError expected =
              fault == Fault::kUnreadable ? FileError::kRead : FileError::kDamaged;
          EXPECT_TRUE(FailedWith(error, expected)) << victim << " " << path;
        } else {
          EXPECT_TRUE(Succeeded(error) && read == content) << victim << " " << path;
        }
        ++index;
      }
      if (fault != Fault::kUnreadable) continue;
      EXPECT_LE(failed_reads, 3) << victim;
      mended = true;
      const auto& [path, content] = *std::next(tree.begin(), static_cast<ptrdiff_t>(victim));
      EXPECT_EQ(GetFile(*root, Processor::String::FromUtf8(path).View()), content) << victim;
    }
  }
}

// A bitmap that offers a cluster of the boot area or of a system file would let new data overwrite
// it, and the change would still succeed.
TEST(NtfsDamage, ABitmapThatFreesWhatTheSystemHoldsRefusesEveryChange) {
  const std::pair<uint32_t, ntfs::AttributeKey> holders[] = {
      {ntfs::kMftRecord, {AttributeType::kData}},
      {ntfs::kMftRecord, {AttributeType::kBitmap}},
      {ntfs::kMirrorRecord, {AttributeType::kData}},
      {ntfs::kLogFileRecord, {AttributeType::kData}},
      {ntfs::kAttrDefRecord, {AttributeType::kData}},
      {ntfs::kRootRecord,
       {AttributeType::kIndexAllocation, std::u16string(ntfs::kDirectoryIndexName)}},
      {ntfs::kBitmapRecord, {AttributeType::kData}},
      {ntfs::kBootRecord, {AttributeType::kData}},
      {ntfs::kSecureRecord, {AttributeType::kData, u"$SDS"}},
      {ntfs::kUpCaseRecord, {AttributeType::kData}}};
  for (const std::string cluster_size : {"512", "4096", "65536"}) {
    NtfsVolume volume({{"file", Bytes(20000, 1)}}, {"-c", cluster_size});
    const uint32_t cluster = volume.driver->geometry().cluster_size;
    // The first cluster, and the last of each holder.
    std::vector<uint64_t> clusters = {0};
    std::vector<std::pair<uint32_t, ntfs::AttributeKey>> all(std::begin(holders),
                                                             std::end(holders));
    all.emplace_back(volume.Record(u"file")->number(), ntfs::AttributeKey{AttributeType::kData});
    for (const auto& [record, key] : all) {
      // The attribute refers into its record, which must outlive it.
      const auto opened = volume.driver->records().OpenRecord(record);
      const auto holder = ntfs::Attribute::Find(*opened, key);
      if (!holder || holder->IsResident()) continue;
      clusters.push_back(volume.OffsetIn(record, key, holder->GetDataSize() - 1) / cluster);
    }
    EXPECT_GE(clusters.size(), 9) << cluster_size;
    for (const uint64_t freed : clusters) {
      SCOPED_TRACE(cluster_size + " " + std::to_string(freed));
      const uint64_t bits = volume.OffsetIn(ntfs::kBitmapRecord, {AttributeType::kData}, freed / 8);
      const Bytes sound = ReadFileRange(volume.image, bits, 1);
      ASSERT_NE(sound[0] & 1 << freed % 8, 0);
      volume.Patch(bits, Bytes{static_cast<uint8_t>(sound[0] & ~(1 << freed % 8))});
      const uint64_t before = FileChecksum(volume.image);
      EXPECT_TRUE(FailedWith(ErrorOf([&] { PutFile(*volume.root, u"new", Bytes(9000, 2)); }),
                             FileError::kDamaged));
      EXPECT_TRUE(
          FailedWith(ErrorOf([&] { PutFile(*volume.root, u"file", {}); }), FileError::kDamaged));
      EXPECT_EQ(GetFile(*volume.root, u"file"), Bytes(20000, 1));
      volume.Unmount();
      EXPECT_EQ(FileChecksum(volume.image), before);
      EXPECT_TRUE(CommandSucceeds({"ntfsfix", "-n", volume.image}));
      volume.Patch(bits, sound);
    }
    PutFile(*volume.root, u"new", Bytes(9000, 2));
    volume.ExpectHolds({{"file", Bytes(20000, 1)}, {"new", Bytes(9000, 2)}});
  }
}

// The same for what ordinary files and folders hold, also where a file's runs have moved to an
// extension record, and for a record in use that the MFT's own bitmap offers.
TEST(NtfsDamage, ABitmapThatFreesWhatAFileHoldsRefusesEveryChange) {
  NtfsVolume volume({}, {"-c", "512"});
  volume.root->CreateDirectory(u"d");
  for (int i = 0; i < 800; ++i)
    PutFile(*volume.root, Wide("d/" + std::to_string(i)), Bytes(1500, 3));
  for (int i = 0; i < 800; i += 2) volume.root->DeleteFile(Wide("d/" + std::to_string(i)));
  const Bytes scattered = RandomContent(400 * 1500, 4);
  PutFile(*volume.root, u"scattered", scattered);
  std::vector<uint64_t> clusters;
  std::vector<uint64_t> records;
  {
    // The records must not outlive the driver.
    const auto file = volume.Record(u"scattered");
    ASSERT_TRUE(ntfs::Attribute::Find(*file, {AttributeType::kAttributeList}));
    const auto folder = volume.Record(u"d");
    const auto in = [&](const ntfs::RecordPtr& record, ntfs::AttributeKey key, uint64_t offset) {
      return volume.OffsetIn(record->number(), key, offset) / 512;
    };
    const std::u16string index(ntfs::kDirectoryIndexName);
    const uint64_t in_use[] = {
        in(file, {AttributeType::kData}, 0), in(file, {AttributeType::kData}, scattered.size() - 1),
        in(folder, {AttributeType::kIndexAllocation, index}, 0),
        in(folder, {AttributeType::kIndexAllocation, index},
           ntfs::Attribute::Require(*folder, {AttributeType::kIndexAllocation, index})
                   .GetDataSize() -
               1)};
    clusters.assign(std::begin(in_use), std::end(in_use));
    records = {file->number(), folder->number()};
  }
  const uint64_t mft_bits = volume.OffsetIn(ntfs::kMftRecord, {AttributeType::kBitmap}, 0);
  volume.Unmount();
  ASSERT_TRUE(VolumeIsClean(volume.image, VolumeType::kNtfs));

  std::vector<std::pair<uint64_t, uint64_t>> bits;  // offset of the byte, bit in it
  for (const uint64_t cluster : clusters) {
    volume.Mount();
    bits.emplace_back(volume.OffsetIn(ntfs::kBitmapRecord, {AttributeType::kData}, cluster / 8),
                      cluster % 8);
  }
  for (const uint64_t record : records) bits.emplace_back(mft_bits + record / 8, record % 8);
  for (const auto& [offset, bit] : bits) {
    SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(bit));
    volume.Unmount();
    const Bytes sound = ReadFileRange(volume.image, offset, 1);
    ASSERT_NE(sound[0] & 1 << bit, 0);
    volume.Patch(offset, Bytes{static_cast<uint8_t>(sound[0] & ~(1 << bit))});
    const uint64_t before = FileChecksum(volume.image);
    EXPECT_TRUE(FailedWith(ErrorOf([&] { PutFile(*volume.root, u"new", Bytes(9000, 2)); }),
                           FileError::kDamaged));
    volume.root->DeleteFile(u"d/1");
    EXPECT_TRUE(volume.root->failed_with(FileError::kDamaged));
    EXPECT_EQ(GetFile(*volume.root, u"scattered"), scattered);
    volume.Unmount();
    EXPECT_EQ(FileChecksum(volume.image), before);
    volume.Patch(offset, sound);
  }
}

// A file whose runs lead into the clusters of another, with the bitmap intact: a change to either
// would change both.
TEST(NtfsDamage, ClustersThatTwoFilesShareRefuseEveryChange) {
  NtfsVolume volume({{"a", Bytes(9000, 1)}, {"b", Bytes(9000, 2)}}, {"-c", "4096"});
  uint64_t record = 0;
  Bytes entry;
  uint64_t lcn_of_b = 0;
  {
    const auto a = volume.Record(u"a");
    record = volume.OffsetOfRecord(a->number());
    entry = Bytes(ntfs::Attribute::Require(*a, {AttributeType::kData}).entry().bytes().begin(),
                  ntfs::Attribute::Require(*a, {AttributeType::kData}).entry().bytes().end());
    lcn_of_b = volume.OffsetIn(volume.Record(u"b")->number(), {AttributeType::kData}) / 4096;
  }
  volume.Unmount();
  const Bytes sound = ReadFileRange(volume.image, record, 1024);
  const size_t at = std::ranges::search(sound, entry).begin() - sound.begin();
  ASSERT_LT(at, sound.size());
  // The first run: its header byte, the length, then the distance from cluster 0.
  const size_t pairs = at + LoadRecord<ntfs::NonResidentHeader>(entry).pairs_offset;
  const uint8_t widths = sound[pairs];
  Bytes patched = sound;
  for (int i = 0; i < widths >> 4; ++i) {
    patched[pairs + 1 + (widths & 0xF) + i] = static_cast<uint8_t>(lcn_of_b >> 8 * i);
  }
  ASSERT_EQ(lcn_of_b >> 8 * ((widths >> 4) - 1) >> 7, 0u);
  volume.Patch(record, patched);
  ASSERT_TRUE(volume.root);
  ASSERT_EQ(GetFile(*volume.root, u"a"), Bytes(9000, 2));
  const uint64_t before = FileChecksum(volume.image);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { PutFile(*volume.root, u"new", Bytes(9000, 3)); }),
                         FileError::kDamaged));
  volume.Unmount();
  EXPECT_EQ(FileChecksum(volume.image), before);
}

// A small volume of small files, and the sectors of its records and index blocks.
struct ScrambledVolume {
  ScrambledVolume() {
    NtfsVolume volume({}, {"-c", "512"}, 2 * kMiB);
    ChangeTreeAtRandom(*volume.root, tree, 5, 150, 4000, true);
    volume.Unmount();
    sound = ReadFile(volume.image);
    for (size_t offset = 0; offset < sound.size(); offset += 512) {
      const auto magic = BytesAsText(std::span(sound).subspan(offset, 4));
      if (magic == "FILE" || magic == "INDX") targets.push_back(offset);
    }
  }

  Bytes Scramble(std::mt19937& random, int bytes) const {
    Bytes scrambled = sound;
    while (bytes-- > 0) {
      scrambled[targets[random() % targets.size()] + random() % 500] = random() >> random() % 32;
    }
    return scrambled;
  }

  FileTree tree;
  Bytes sound;
  std::vector<size_t> targets;
};

TEST(NtfsDamage, ScrambledRecordsAndIndexesNeverCrashOrHang) {
  const ScrambledVolume volume;
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    MemoryDisk disk(volume.Scramble(random, 12));
    const auto driver = create_ntfs_driver(disk, 0, disk.sector_count());
    if (!driver) continue;
    const auto root = driver->GetRoot();
    std::ignore = ErrorOf([&] { GetTree(*root); });
    for (const auto& [path, content] : volume.tree) {
      const Processor::String name = Processor::String::FromUtf8(path);
      if (random() % 2) root->DeleteFile(name.View());
      std::ignore = ErrorOf([&] { PutFile(*root, name.View(), content); });
    }
  }
}

// Also where the damage lies in what a change writes or frees last: the bitmaps, $MFTMirr, or the
// directories and records that hold the names of the file.
TEST(NtfsDamage, AChangeThatMeetsDamageWritesNothing) {
  const ScrambledVolume volume;
  std::mt19937 random(1);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    MemoryDisk disk(volume.Scramble(random, 6));
    const Bytes before = disk.bytes;
    const auto& [path, content] = *std::next(volume.tree.begin(), random() % volume.tree.size());
    const Processor::String name = Processor::String::FromUtf8(path);
    const std::function<void(rio_dir&)> changes[] = {
        [&](rio_dir& root) { root.DeleteFile(name.View()); },
        [&](rio_dir& root) { root.CreateFile(name.View(), false); },
        [&](rio_dir& root) { root.CreateFile(u"new", false); },
        [&](rio_dir& root) { root.CreateDirectory(u"new"); },
        [&](rio_dir& root) { root.MoveDirectory(name.View(), u"moved"); },
        [&](rio_dir& root) { root.CreateHardLink(u"link", name.View()); },
        [&](rio_dir& root) { root.SetAttributes(name.View(), DosAttribute::kHidden); }};
    const auto& change = changes[random() % std::size(changes)];
    ErrorRef error;
    if (const auto driver = create_ntfs_driver(disk, 0, disk.sector_count())) {
      const auto root = driver->GetRoot();
      change(*root);
      error = stream_take_error(*root);
    }
    if (!FailedWith(error, FileError::kDamaged)) continue;
    ++refused;
    ASSERT_TRUE(disk.bytes == before) << round;
  }
  EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace support
