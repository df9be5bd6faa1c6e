// Listing a folder whose index has several levels: damage in its blocks, and changes while it is
// listed.

#include <set>

#include "files/ntfs/volume_tables.h"
#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/records.h"
#include "ntfs_volume.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"
#include "runtime/base/unit_text.h"

namespace support {
namespace {

using ntfs::AttributeType;
using ntfs::IndexBlockHeader;
using ntfs::IndexEntry;
using ntfs::IndexNodeHeader;

constexpr int kFiles = 600;
constexpr uint32_t kBlockSize = 4096;
constexpr uint64_t kVcnsPerBlock = 4;  // Of 1 KiB clusters.

// Long names, so that eight fill a block and the tree has inner blocks below its root.
std::u16string NameOf(int number) {
  std::u16string name = Wide(std::to_string(1000 + number));
  name.append(196, u'x');
  return name;
}

struct Listing {
  std::vector<std::u16string> names;
  ErrorRef error;
};

// `between` sees each name as it is listed.
Listing ListAll(i_dir& folder, const std::function<void(const std::u16string&)>& between = {}) {
  Listing listing;
  listing.error = ErrorOf([&] {
    const auto entry = folder.CreateIterator();
    ThrowIfFailed(folder);
    for (; entry->ok(); entry->Next()) {
      listing.names.push_back(entry->GetName());
      if (between) between(listing.names.back());
    }
    if (!entry->at_end()) ThrowIfFailed(*entry);
  });
  return listing;
}

class DeepFolder {
 public:
  DeepFolder() {
    volume.root->CreateDirectory(u"d");
    const auto folder = volume.root->OpenDir(u"d");
    for (int number = 0; number < kFiles; ++number) PutFile(*folder, NameOf(number), {});
    record_ = volume.Record(u"d")->number();
    const auto blocks = ntfs::Attribute::Require(*volume.Record(u"d"), Key());
    block_count_ = blocks.GetDataSize() / kBlockSize;
    volume.ExpectClean();
    volume.Mount();
  }

  // Its entries, unprotected.
  Bytes ReadBlock(uint64_t number) const {
    Bytes block(kBlockSize);
    for (size_t sector = 0; sector < kBlockSize / 512; ++sector) {
      const Bytes stored = ReadFileRange(volume.image, SectorOffset(number, sector), 512);
      std::ranges::copy(stored, block.begin() + sector * 512);
    }
    EXPECT_TRUE(ntfs::UnprotectSectors(block, sizeof(IndexBlockHeader)));
    return block;
  }
  void WriteBlock(uint64_t number, Bytes block, bool protect = true) {
    if (protect) {
      EXPECT_TRUE(ntfs::ProtectSectors(block));
    }
    std::vector<uint64_t> offsets;
    for (size_t sector = 0; sector < kBlockSize / 512; ++sector) {
      offsets.push_back(SectorOffset(number, sector));
    }
    volume.Unmount();
    for (size_t sector = 0; sector < offsets.size(); ++sector) {
      WriteFileRange(volume.image, offsets[sector], std::span(block).subspan(sector * 512, 512));
    }
    volume.Mount();
  }

  // The offsets of a node's entries in its block, the end entry last.
  static std::vector<size_t> Entries(const Bytes& block) {
    const size_t node = offsetof(IndexBlockHeader, node);
    const auto header = LoadRecord<IndexNodeHeader>(block, node);
    std::vector<size_t> entries;
    for (size_t offset = node + header.entries_offset;;) {
      entries.push_back(offset);
      const auto entry = LoadRecord<IndexEntry>(block, offset);
      if ((entry.flags & IndexEntry::kLast) != 0) return entries;
      offset += entry.length;
    }
  }
  static bool IsInner(const Bytes& block) {
    const auto header = LoadRecord<IndexNodeHeader>(block, offsetof(IndexBlockHeader, node));
    return (header.flags & IndexNodeHeader::kHasSubNodes) != 0;
  }
  // Where an entry of an inner node names its child.
  static size_t ChildAt(const Bytes& block, size_t entry) {
    return entry + LoadRecord<IndexEntry>(block, entry).length - sizeof(le64);
  }

  // The first inner block and the first leaf.
  uint64_t FindBlock(bool inner) const {
    for (uint64_t number = 0; number < block_count_; ++number) {
      const Bytes block = ReadBlock(number);
      if (LoadRecord<IndexBlockHeader>(block).protection.magic == IndexBlockHeader::kMagic &&
          IsInner(block) == inner) {
        return number;
      }
    }
    ADD_FAILURE() << "no such block";
    return 0;
  }

  NtfsVolume volume{{}, {"-c", "1024"}, 16 * kMiB};

 private:
  static ntfs::AttributeKey Key() {
    return {AttributeType::kIndexAllocation, std::u16string(ntfs::kDirectoryIndexName)};
  }
  uint64_t SectorOffset(uint64_t number, size_t sector) const {
    return volume.OffsetIn(record_, Key(), number * kBlockSize + sector * 512);
  }

  uint32_t record_ = 0;
  uint64_t block_count_ = 0;
};

TEST(NtfsListing, AFolderOfSeveralLevelsListsEachNameOnceInOrder) {
  DeepFolder folder;
  const Bytes inner = folder.ReadBlock(folder.FindBlock(true));
  EXPECT_GT(DeepFolder::Entries(inner).size(), 2U);
  const Listing listing = ListAll(*folder.volume.root->OpenDir(u"d"));
  EXPECT_FALSE(listing.error);
  ASSERT_EQ(listing.names.size(), static_cast<size_t>(kFiles));
  for (int number = 0; number < kFiles; ++number) EXPECT_EQ(listing.names[number], NameOf(number));
}

// What the listing names in place of what it loses: the whole block, or the entry in it where the
// damage begins.
enum class Place { kBlock, kEntry };
// Of the names it loses, where the damage tells how many.
constexpr int kSome = -1;        // Some, fewer than half.
constexpr int kRestOfLeaf = -2;  // Those of the leaf from its second entry on.
constexpr int kWholeLeaf = -3;   // All of the leaf's.

struct Damage {
  const char* name;
  bool inner;  // In an inner block; else in a leaf.
  Place place;
  int lost;  // Or one of the above.
  // Changes the unprotected block that is the `number`th; false where it is to be stored as it is.
  std::function<bool(Bytes& block, uint64_t number)> change;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

void SetChild(Bytes& block, size_t entry, uint64_t vcn) {
  RecordAt<le64>(block, DeepFolder::ChildAt(block, entry)) = vcn;
}
uint64_t ChildOf(const Bytes& block, size_t entry) {
  return LoadRecord<le64>(block, DeepFolder::ChildAt(block, entry));
}
// Where the entry's name begins.
size_t NameAt(size_t entry) { return entry + sizeof(IndexEntry) + sizeof(ntfs::FileName); }

// Damage that an entry of an inner block and one of a leaf may both take, to its second entry.
bool EntryOfNoLength(Bytes& block, uint64_t) {
  RecordAt<IndexEntry>(block, DeepFolder::Entries(block)[1]).length = 0;
  return true;
}
bool EntryOutOfOrder(Bytes& block, uint64_t) {
  RecordAt<le16>(block, NameAt(DeepFolder::Entries(block)[1])) = u'9';
  return true;
}
// The name of the block's `index`th entry made `length` units long.
auto NameOfLength(size_t index, uint8_t length) {
  return [index, length](Bytes& block, uint64_t) {
    const size_t entry = DeepFolder::Entries(block)[index];
    RecordAt<ntfs::FileName>(block, entry + sizeof(IndexEntry)).name_length = length;
    return true;
  };
}

const Damage kDamages[] = {
    {"AChildNamedTwice", true, Place::kEntry, kSome,
     [](Bytes& block, uint64_t) {
       const auto entries = DeepFolder::Entries(block);
       SetChild(block, entries[1], ChildOf(block, entries[0]));
       return true;
     }},
    {"ABlockThatNamesItself", true, Place::kEntry, kSome,
     [](Bytes& block, uint64_t number) {
       SetChild(block, DeepFolder::Entries(block)[1], number * kVcnsPerBlock);
       return true;
     }},
    {"ABlockThatNamesTheRoot", true, Place::kEntry, kSome,
     [](Bytes& block, uint64_t) {
       SetChild(block, DeepFolder::Entries(block)[1], UINT64_MAX);
       return true;
     }},
    {"AVcnBeyondTheBlocks", true, Place::kBlock, kSome,
     [](Bytes& block, uint64_t) {
       SetChild(block, DeepFolder::Entries(block).back(), 4000 * kVcnsPerBlock);
       return true;
     }},
    {"AVcnWithinABlock", true, Place::kBlock, kSome,
     [](Bytes& block, uint64_t) {
       const auto entries = DeepFolder::Entries(block);
       SetChild(block, entries[1], ChildOf(block, entries[1]) + 1);
       return true;
     }},
    {"AnInnerEntryOfNoLength", true, Place::kEntry, kSome, EntryOfNoLength},
    // An entry whose key holds no whole name, where the file's record confirms the entry, loses no
    // file: the record gives its name.
    {"AnInnerNameOfNoLength", true, Place::kEntry, 0, NameOfLength(1, 0)},
    {"AnInnerEntryOutOfOrder", true, Place::kEntry, 1, EntryOutOfOrder},
    {"AnEndEntryThatRunsPastItsBlock", false, Place::kEntry, 0,
     [](Bytes& block, uint64_t) {
       RecordAt<IndexEntry>(block, DeepFolder::Entries(block).back()).length = 0x1000;
       return true;
     }},
    {"AnEntryOfNoLength", false, Place::kEntry, kRestOfLeaf, EntryOfNoLength},
    {"AKeyLongerThanItsEntry", false, Place::kEntry, 0,
     [](Bytes& block, uint64_t) {
       RecordAt<IndexEntry>(block, DeepFolder::Entries(block)[1]).key_length = 0x800;
       return true;
     }},
    {"ANameLongerThanItsKey", false, Place::kEntry, 0, NameOfLength(2, 250)},
    // Where the entry's reference has another sequence number than the record, the record does
    // not confirm it.
    {"ANameLongerThanItsKeyOfARecordUsedAnew", false, Place::kEntry, 1,
     [](Bytes& block, uint64_t number) {
       NameOfLength(2, 250)(block, number);
       ++RecordAt<IndexEntry>(block, DeepFolder::Entries(block)[2]).file.sequence;
       return true;
     }},
    {"ALeafOutOfOrder", false, Place::kEntry, 1, EntryOutOfOrder},
    {"ABlockOfAnotherVcn", false, Place::kBlock, kWholeLeaf,
     [](Bytes& block, uint64_t number) {
       RecordAt<IndexBlockHeader>(block).vcn = (number + 1) * kVcnsPerBlock;
       return true;
     }},
    {"ATornBlock", false, Place::kBlock, kWholeLeaf,
     [](Bytes& block, uint64_t) {
       EXPECT_TRUE(ntfs::ProtectSectors(block));
       block[2 * 512 - 1] ^= 0xFF;
       return false;
     }},
};

class NtfsListingDamage : public testing::TestWithParam<Damage> {};

INSTANTIATE_TEST_SUITE_P(Blocks, NtfsListingDamage, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// The listing passes over what is damaged, the whole block or the entry where the damage begins,
// which stands in it once as an entry that fails, and goes on in order with no name twice.
TEST_P(NtfsListingDamage, PassesOverTheDamageAloneWithNoNameTwice) {
  DeepFolder folder;
  const uint64_t number = folder.FindBlock(GetParam().inner);
  Bytes block = folder.ReadBlock(number);
  // Of the entries before the end entry.
  const auto held = static_cast<int>(DeepFolder::Entries(block).size()) - 1;
  const bool protect = GetParam().change(block, number);
  folder.WriteBlock(number, std::move(block), protect);

  const auto directory = folder.volume.root->OpenDir(u"d");
  ASSERT_TRUE(directory);
  Listing listing = ListAll(*directory);
  std::vector<std::u16string> places;
  std::ranges::copy_if(listing.names, std::back_inserter(places),
                       [](const std::u16string& name) { return name.starts_with(u"[блок"); });
  // The files that the lost part named, found again by their records, stand behind their note.
  std::vector<std::u16string> found;
  const auto note = std::ranges::find(listing.names, u"[найденные по записям MFT]");
  if (note != listing.names.end()) {
    found.assign(note + 1, listing.names.end());
    listing.names.erase(note, listing.names.end());
  }
  std::erase_if(listing.names, [](const std::u16string& name) { return name.starts_with(u"["); });
  EXPECT_FALSE(listing.error) << listing.error;
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].find(u", байт ") != std::u16string::npos, GetParam().place == Place::kEntry)
      << testing::PrintToString(places[0]);
  const int lost = kFiles - static_cast<int>(listing.names.size());
  switch (GetParam().lost) {
    case kSome:
      EXPECT_GT(lost, 0);
      EXPECT_LT(lost, kFiles / 2);
      break;
    case kRestOfLeaf:
      EXPECT_EQ(lost, held - 1);
      break;
    case kWholeLeaf:
      EXPECT_EQ(lost, held);
      break;
    default:
      EXPECT_EQ(lost, GetParam().lost);
  }
  EXPECT_TRUE(std::ranges::is_sorted(listing.names));
  std::set<std::u16string> distinct(listing.names.begin(), listing.names.end());
  EXPECT_EQ(distinct.size(), listing.names.size());
  // Each lost file is found, none that the listing gave.
  EXPECT_EQ(static_cast<int>(found.size()), lost);
  distinct.insert(found.begin(), found.end());
  EXPECT_EQ(static_cast<int>(distinct.size()), kFiles);
  const std::u16string last = listing.names.back();
  listing.names.insert(listing.names.end(), found.begin(), found.end());
  if (!found.empty()) places.push_back(u"[найденные по записям MFT]");

  // The folder changes where it is sound while the listing stands on the damaged place, which a
  // walk there asks about: the listing goes down from the root again, and gives each name and the
  // damaged place once, and all that it gave before but the name removed.
  bool changed = false;
  const Listing changing = ListAll(*directory, [&](const std::u16string& name) {
    if (!name.starts_with(u"[блок") || std::exchange(changed, true)) return;
    directory->DeleteFile(last);
    ASSERT_TRUE(Succeeded(directory->last_error())) << directory->last_error();
  });
  EXPECT_FALSE(changing.error) << changing.error;
  std::vector<std::u16string> named = listing.names;
  named.insert(named.end(), places.begin(), places.end());
  std::erase(named, last);
  std::vector<std::u16string> listed_again = changing.names;
  std::ranges::sort(named);
  std::ranges::sort(listed_again);
  EXPECT_EQ(listed_again, named);
}

// Changes the value of the $INDEX_ROOT of the folder's record, which `change` is given with the
// place where the value begins in the record.
void ChangeIndexRoot(NtfsVolume& volume, uint32_t record,
                     const std::function<void(Bytes& bytes, size_t value)>& change) {
  const uint64_t offset = volume.OffsetOfRecord(record);
  Bytes bytes = ReadFileRange(volume.image, offset, 1024);
  EXPECT_TRUE(ntfs::UnprotectSectors(bytes, sizeof(ntfs::FileRecordHeader)));
  size_t attribute = LoadRecord<ntfs::FileRecordHeader>(bytes).first_attribute;
  while (LoadRecord<le32>(bytes, attribute) != static_cast<uint32_t>(AttributeType::kIndexRoot)) {
    attribute += LoadRecord<le32>(bytes, attribute + 4);
  }
  change(bytes, attribute + LoadRecord<ntfs::ResidentHeader>(bytes, attribute).value_offset);
  EXPECT_TRUE(ntfs::ProtectSectors(bytes));
  volume.Patch(offset, bytes);
}

// Gives the second entry of the root of the folder's index, "b" of "a", "b" and "c", a key that
// does not fit the root, and without `confirmed` a sequence number that the file's record lacks.
// Returns the entry's byte in the root.
size_t FlawSecondEntryOfRoot(NtfsVolume& volume, uint32_t record, bool confirmed) {
  size_t place = 0;
  ChangeIndexRoot(volume, record, [&](Bytes& bytes, size_t value) {
    const size_t node = value + offsetof(ntfs::IndexRoot, node);
    size_t entry = node + LoadRecord<IndexNodeHeader>(bytes, node).entries_offset;
    entry += LoadRecord<IndexEntry>(bytes, entry).length;  // Of "b".
    RecordAt<IndexEntry>(bytes, entry).key_length = 0x300;
    if (!confirmed) ++RecordAt<IndexEntry>(bytes, entry).file.sequence;
    place = entry - value;
  });
  return place;
}

// A folder "s" of the files "a", "b" and "c" in the root, checked clean and mounted anew; returns
// its record.
uint32_t SmallFolder(NtfsVolume& volume) {
  volume.root->CreateDirectory(u"s");
  for (const char16_t* name : {u"a", u"b", u"c"}) PutFile(*volume.root->OpenDir(u"s"), name, {});
  const uint32_t record = volume.Record(u"s")->number();
  volume.ExpectClean();
  volume.Mount();
  return record;
}

// The small folder's file "b", whose entry was lost or flawed, is found by its record's name and
// read, and the folder takes no new name, which the damaged index may hold.
void ExpectReadButNotChanged(auto& folder) {
  const auto b = folder.OpenFile(u"b", false);
  EXPECT_TRUE(b != nullptr && b->ok());
  const auto rw = folder.AsReadWrite();
  ASSERT_TRUE(rw);
  EXPECT_EQ(rw->CreateFile(u"d", false), nullptr);
  EXPECT_TRUE(rw->failed_with(FileError::kDamaged));
}

// A field of the root's header, at its byte in the root, and what it is set to.
struct RootHeaderDamage {
  const char* name;
  size_t byte;
  uint32_t value;
};

void PrintTo(const RootHeaderDamage& damage, std::ostream* out) { *out << damage.name; }

constexpr size_t kRootNode = offsetof(ntfs::IndexRoot, node);
const RootHeaderDamage kRootHeaderDamages[] = {
    {"AnIndexLengthPastTheAttribute", kRootNode + offsetof(IndexNodeHeader, total_size), 0x7FFF},
    {"EntriesInsideTheNodeHeader", kRootNode + offsetof(IndexNodeHeader, entries_offset), 8},
    {"EntriesPastTheIndexLength", kRootNode + offsetof(IndexNodeHeader, entries_offset), 0x400},
    {"AnotherCollation", offsetof(ntfs::IndexRoot, collation_rule), 0x13},
    {"ABlockSizeOfNoPowerOfTwo", offsetof(ntfs::IndexRoot, block_bytes), 3000},
};

class NtfsRootHeaderDamage : public testing::TestWithParam<RootHeaderDamage> {};

INSTANTIATE_TEST_SUITE_P(Fields, NtfsRootHeaderDamage, testing::ValuesIn(kRootHeaderDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A root whose header does not hold costs only its entries: the folder is listed with the root
// named as lost, and its files found by their records, which name the folder; the folder takes no
// new name.
TEST_P(NtfsRootHeaderDamage, KeepsTheFolderAndFindsItsFilesByTheirRecords) {
  NtfsVolume volume;
  const uint32_t record = SmallFolder(volume);
  ChangeIndexRoot(volume, record, [&](Bytes& bytes, size_t value) {
    RecordAt<le32>(bytes, value + GetParam().byte) = GetParam().value;
  });

  const auto folder = volume.root->OpenDir(u"s");
  ASSERT_TRUE(folder);
  const Listing listing = ListAll(*folder);
  EXPECT_FALSE(listing.error) << listing.error;
  const std::vector<std::u16string> expected{u"[корень индекса]", u"[найденные по записям MFT]",
                                             u"a", u"b", u"c"};
  EXPECT_EQ(listing.names, expected);
  const auto lost = folder->CreateIterator();
  lost->GetKind();
  EXPECT_TRUE(lost->failed_with(FileError::kDamaged));
  EXPECT_NE(KeptOf(lost->last_error()), Kept::kWhole);
  EXPECT_THAT(Utf16ToUtf8(lost->last_error().GetText().View()),
              testing::HasSubstr("Заголовок корня индекса папки поврежден"));
  ExpectReadButNotChanged(*folder);
}

// Where the root has blocks below it, all that they hold is found by the records too.
TEST(NtfsListing, ARootWhoseLengthRunsPastItsAttributeLosesNoFileOfItsBlocks) {
  DeepFolder folder;
  // The record is let go before the change, which mounts the volume anew.
  const uint32_t record = folder.volume.Record(u"d")->number();
  ChangeIndexRoot(folder.volume, record, [](Bytes& bytes, size_t value) {
    RecordAt<le32>(bytes, value + kRootNode + offsetof(IndexNodeHeader, total_size)) = 0x7FFF;
  });
  const Listing listing = ListAll(*folder.volume.root->OpenDir(u"d"));
  EXPECT_FALSE(listing.error) << listing.error;
  ASSERT_EQ(listing.names.size(), static_cast<size_t>(kFiles) + 2);
  EXPECT_EQ(listing.names[0], u"[корень индекса]");
  EXPECT_EQ(listing.names[1], u"[найденные по записям MFT]");
  std::set<std::u16string> found(listing.names.begin() + 2, listing.names.end());
  EXPECT_EQ(found.size(), static_cast<size_t>(kFiles));
}

// An entry of a small folder's index root, which the folder's record holds, whose key does not fit
// it: the listing gives it in its place, named with the file that its record confirms behind it,
// or alone where the record does not confirm it, the file then found at the end by its record,
// which names the folder; the other names are found, and the folder takes no new name, which the
// entry may hold.
void ListRootWithAFlawedEntry(bool confirmed) {
  NtfsVolume volume;
  const uint32_t record = SmallFolder(volume);
  const uint32_t b_record =
      volume.driver->GetDirectory(record)->names().Find(u"b").value().file.record;
  const size_t entry = FlawSecondEntryOfRoot(volume, record, confirmed);

  const auto folder = volume.root->OpenDir(u"s");
  ASSERT_TRUE(folder);
  const Listing listing = ListAll(*folder);
  EXPECT_FALSE(listing.error) << listing.error;
  const std::u16string place = u"[корень индекса, байт " + Wide(std::to_string(entry)) + u"]";
  const std::vector<std::u16string> expected =
      confirmed
          ? std::vector<std::u16string>{u"a", place, u"b", u"c"}
          : std::vector<std::u16string>{u"a", place, u"c", u"[найденные по записям MFT]", u"b"};
  EXPECT_EQ(listing.names, expected);
  const auto flawed = folder->CreateIterator();
  flawed->Next();
  EXPECT_EQ(flawed->GetName(), place);
  flawed->GetKind();
  EXPECT_TRUE(flawed->failed_with(FileError::kDamaged));
  // Either way the file is kept whole: by the entry's record, or among those found by the records.
  EXPECT_EQ(KeptOf(flawed->last_error()), Kept::kWhole);
  const std::string said = Utf16ToUtf8(flawed->last_error().GetText().View());
  EXPECT_THAT(said, testing::HasSubstr("в корне индекса с байта"));
  if (!confirmed) {
    EXPECT_THAT(said, testing::HasSubstr("найдены по их записям MFT"));
  }
  if (confirmed) {
    EXPECT_THAT(said, testing::HasSubstr("Файл 'b' взят по его записи MFT " +
                                         std::to_string(b_record) + ","));
  }
  EXPECT_TRUE(folder->Find(u"a"));
  EXPECT_TRUE(folder->Find(u"c"));
  ExpectReadButNotChanged(*folder);
}

TEST(NtfsListing, AFlawedEntryOfTheRootKeepsTheFileThatItsRecordConfirms) {
  ListRootWithAFlawedEntry(/*confirmed=*/true);
}

TEST(NtfsListing, AFlawedEntryOfTheRootThatItsRecordDoesNotConfirmIsFoundByTheRecord) {
  ListRootWithAFlawedEntry(/*confirmed=*/false);
}

// A name of this folder found by the record of a file whose entry here is flawed stays true while
// the volume changes in the same mount: what would take the name from the file, give it to another
// or change the file's size meets the flawed entry and is refused, and with the file's other name,
// in another folder, gone, the name here still leads to the file as a new mount reads it.
TEST(NtfsListing, ANameFoundByItsRecordStaysTrueWhileTheVolumeChanges) {
  NtfsVolume volume;
  volume.root->CreateDirectory(u"s");
  volume.root->CreateDirectory(u"t");
  for (const char16_t* name : {u"a", u"b", u"c"}) {
    PutFile(*volume.root->OpenDir(u"s"), name, Bytes{1, 2});
  }
  volume.root->CreateHardLink(u"t\\b2", u"s\\b");
  ASSERT_FALSE(volume.root->failed()) << volume.root->last_error();
  const uint32_t record = volume.Record(u"s")->number();
  volume.ExpectClean();
  volume.Mount();
  FlawSecondEntryOfRoot(volume, record, /*confirmed=*/true);
  const auto folder = volume.root->OpenDir(u"s");
  ASSERT_TRUE(folder && folder->Find(u"b"));

  if (const auto file = volume.root->OpenFileReadWrite(u"t\\b2", false)) {
    file->SeekEnd(0);
    file->Write(Bytes(3000, 7));
    EXPECT_TRUE(file->failed()) << "written";
  }
  folder->DeleteFile(u"b");
  EXPECT_TRUE(folder->failed()) << "deleted";
  folder->ClearError();
  folder->MoveDirectory(u"b", u"z");
  EXPECT_TRUE(folder->failed()) << "renamed";
  folder->ClearError();
  EXPECT_FALSE(folder->Find(u"z"));
  folder->ClearError();
  volume.root->DeleteFile(u"t\\b2");
  ASSERT_FALSE(volume.root->failed()) << volume.root->last_error();

  const auto found = folder->Find(u"b");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetSize(), 2u);
  EXPECT_EQ(GetFile(*folder, u"b"), (Bytes{1, 2}));
  volume.Mount();
  EXPECT_EQ(GetFile(*volume.root->OpenDir(u"s"), u"b"), (Bytes{1, 2}));
}

// At every fiftieth name, names are removed ahead of the listing and added ahead of it and behind
// it: each name that stays all the while is listed once, in order, one removed ahead is not, and
// one added ahead is.
TEST(NtfsListing, GoesOnWhereItStoodWhileTheFolderChanges) {
  DeepFolder folder;
  const auto directory = folder.volume.root->OpenDir(u"d");
  std::set<std::u16string> removed;
  std::set<std::u16string> ahead;
  std::set<std::u16string> behind;
  const Listing listing = ListAll(*directory, [&](const std::u16string& name) {
    const int at = std::stoi(Processor::String(name.substr(0, 4)).ToUtf8()) - 1000;
    if (name != NameOf(at) || at % 50 != 0 || at == 0) return;
    for (const int number : {at + 3, at + 4, at + 40}) {
      if (number >= kFiles) continue;
      directory->DeleteFile(NameOf(number));
      ASSERT_TRUE(Succeeded(directory->last_error()));
      removed.insert(NameOf(number));
    }
    for (const auto& [name, added] :
         {std::pair{NameOf(at + 7) + u"a", &ahead}, std::pair{NameOf(at - 20) + u"a", &behind}}) {
      PutFile(*directory, name, {});
      added->insert(name);
    }
  });
  EXPECT_FALSE(listing.error);
  EXPECT_EQ(removed.size(), 33U);
  EXPECT_TRUE(std::ranges::is_sorted(listing.names));
  const std::set<std::u16string> listed(listing.names.begin(), listing.names.end());
  EXPECT_EQ(listed.size(), listing.names.size());
  for (int number = 0; number < kFiles; ++number) {
    EXPECT_EQ(listed.contains(NameOf(number)), !removed.contains(NameOf(number))) << number;
  }
  for (const std::u16string& name : ahead) EXPECT_TRUE(listed.contains(name));
  for (const std::u16string& name : behind) EXPECT_FALSE(listed.contains(name));
  EXPECT_EQ(listed.size(), kFiles - removed.size() + ahead.size());
  folder.volume.ExpectClean();
}

// A listing of one folder handed to another opens the file of that name there, or none.
TEST(NtfsListing, AFolderOpensTheEntryOfAnotherFoldersListingByItsOwnName) {
  NtfsVolume volume({{"a/only", {1}}, {"a/same", {1}}, {"b/same", {2, 2}}});
  const auto folder = [&](std::u16string_view name) {
    const auto root = volume.driver->GetDirectory(ntfs::kRootRecord);
    return volume.driver->GetDirectory(root->names().Find(name).value().file.record);
  };
  const auto a = folder(u"a");
  const auto b = folder(u"b");
  const auto at = a->CreateIterator();
  ASSERT_EQ(at->GetName(), u"only");
  EXPECT_EQ(a->OpenFileByIterator(*at)->GetSize(), 1U);
  EXPECT_TRUE(FailedWith(ErrorOf([&] { b->OpenFileByIterator(*at); }), FileError::kNotFound));
  at->Next();
  ASSERT_EQ(at->GetName(), u"same");
  EXPECT_EQ(a->OpenFileByIterator(*at)->GetSize(), 1U);
  EXPECT_EQ(b->OpenFileByIterator(*at)->GetSize(), 2U);
}

// The names of keys are compared where they lie; in the order of names that is read from them,
// case decides only between names that are otherwise equal, whatever they begin with alike.
TEST(NtfsNames, StoredNamesCollateAsTheirUnitsDo) {
  std::u16string table(0x500, 0);
  for (size_t unit = 0; unit < table.size(); ++unit) {
    const bool lower = (unit >= u'a' && unit <= u'z') ||
                       (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) ||
                       (unit >= 0x430 && unit <= 0x44F);
    table[unit] = static_cast<char16_t>(lower ? unit - 0x20 : unit);
  }
  Bytes stored;
  for (const char16_t unit : table) {
    stored.push_back(static_cast<uint8_t>(unit));
    stored.push_back(static_cast<uint8_t>(unit >> 8));
  }
  const ntfs::UpcaseTable upcase(stored);
  const std::u16string names[] = {u"",
                                  u"a",
                                  u"A",
                                  u"_",
                                  u"ab",
                                  u"aB",
                                  u"AB",
                                  u"abcdefgh",
                                  u"abcdefghij",
                                  u"abcdefghiJ",
                                  u"ABCDEFGHIJ",
                                  u"abcdefghijk",
                                  u"abcdefgh\u00e9",
                                  u"abcdefgh\u00c9",
                                  u"abcdefgh\u00ea",
                                  u"\u044f",
                                  u"\u042f",
                                  u"\u044f\u044f",
                                  u"z\uffff",
                                  u"Z\ufffe"};
  const auto units = [](const std::u16string& name) {
    Bytes bytes;
    for (const char16_t unit : name) {
      bytes.push_back(static_cast<uint8_t>(unit));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
  };
  for (const std::u16string& a : names) {
    for (const std::u16string& b : names) {
      EXPECT_EQ(upcase.CollateStored(units(a), units(b)), upcase.Collate(a, b))
          << Processor::String(a).ToUtf8() << " against " << Processor::String(b).ToUtf8();
    }
  }
}

// A folder opened by its entry or again by "." goes by the same path as the one opened by that
// path, and lists its own entries; a name that only quotes can show is no Windows name to open it
// by.
TEST(NtfsListing, FoldersOpenedByTheirEntriesAndAgainKeepTheirPaths) {
  NtfsVolume volume({{"\"x\"/f", {1}}, {"two words/\xC3\xBC/deep/h", {2}}, {"a/b/c/g", {3}}});
  std::vector<std::u16string> paths;
  const std::function<void(i_dir&)> walk = [&](i_dir& folder) {
    for (auto at = folder.CreateIterator(); at && at->ok(); at->Next()) {
      if (!IsDirectory(at->GetKind())) continue;
      const auto child = folder.OpenDirAt(at.get());
      if (!child) {
        paths.push_back(u"refused " + at->GetName());
        continue;
      }
      const auto again = child->OpenDir(u".");
      ASSERT_TRUE(again);
      const auto third = again->OpenDir(u".");
      ASSERT_TRUE(third);
      const auto by_path = volume.root->OpenDir(child->GetPath());
      ASSERT_TRUE(by_path) << Processor::String(child->GetPath()).ToUtf8();
      for (i_dir* same : std::initializer_list<i_dir*>{again.get(), third.get(), by_path.get()}) {
        EXPECT_EQ(same->GetPath(), child->GetPath());
        EXPECT_EQ(ListNames(*same), ListNames(*child));
      }
      paths.push_back(child->GetPath());
      walk(*third);
    }
  };
  walk(*volume.root);
  EXPECT_EQ(paths,
            (std::vector<std::u16string>{
                u"refused \"x\"", u"C:\\a\\", u"C:\\a\\b\\", u"C:\\a\\b\\c\\", u"C:\\two words\\",
                u"C:\\two words\\\u00fc\\", u"C:\\two words\\\u00fc\\deep\\"}));
}
// A read that the user cancelled stops what read, where a read that failed is passed over: an
// index block read again for a retry, and the system files' clusters that a file's are checked
// against.
TEST(NtfsCancel, ACancelledReadIsNeverPassedOver) {
  FileTree tree{{"a", Bytes(8192, 0xA5)}};
  for (int index = 0; index < 150; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.dat", index);
    tree[name] = Bytes(1, 0x30);
  }
  NtfsVolume volume(tree);
  const uint64_t sector = NtfsIndexSectorOf(ReadFile(volume.image), u"f070.dat");
  bool cancel = false;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    if (code != Fdisk::IoCode::kRead) return false;
    if (cancel) throw Common::Error(FileError::kCancelled);
    return sector - first < count;
  };
  {
    const auto folder = volume.root->OpenDir(u"d");
    ASSERT_TRUE(folder);
    const auto at = folder->CreateIterator();
    while (at->ok() && !at->GetName().starts_with(u'[')) at->Next();
    ASSERT_TRUE(at->ok());
    at->GetKind();
    EXPECT_TRUE(at->failed_with(FileError::kRead));
    at->ClearError();
    cancel = true;
    at->GetKind();
    EXPECT_TRUE(at->failed_with(FileError::kCancelled)) << at->last_error();
    cancel = false;
  }

  volume.disk->fails = nullptr;
  volume.Mount();
  const ntfs::RecordPtr file = volume.Record(u"a");
  cancel = true;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t, uint64_t) {
    if (code == Fdisk::IoCode::kRead && cancel) throw Common::Error(FileError::kCancelled);
    return false;
  };
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { file->MapOf({AttributeType::kData}); }), FileError::kCancelled));
  cancel = false;
  EXPECT_FALSE(ErrorOf([&] { file->MapOf({AttributeType::kData}); }));
}
}  // namespace
}  // namespace support
