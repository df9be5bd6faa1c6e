#include <map>

#include "files/driver/block_cache.h"
#include "files/fat/fat_names.h"
#include "files/fat/folder_tails.h"
#include "framework/text/error_format.h"
#include "platform/memory/manual_clock.h"
#include "runtime/base/file_request.h"
#include "runtime/base/folder_walk.h"
#include "support/fat_layout.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using enum VolumeType;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

const Bytes kContent{1, 2, 3};

std::string AliasOf(rio_dir& directory, std::u16string_view name) {
  return Processor::String(directory.Find(name)->GetShortName()).ToUtf8();
}

TEST(FatNames, GivesEachNameItsAliasAndKeepsSimilarNamesApart) {
  const std::pair<std::string, const char*> cases[] = {
      {"README.TXT", "README.TXT"},
      {"notes.txt", "NOTES.TXT"},
      {"Long File Name.text", "LONGFI~1.TEX"},
      {"Long File Name 2.text", "LONGFI~2.TEX"},
      {"a+b.c", "A_B~1.C"},
      {".profile", "PROFIL~1"},
      {"thirteen.char", "THIRTE~1.CHA"},
      {"отчёт.док", "ОТЧЁТ.ДОК"},
      {"é.txt", "_~[0-9A-F]{4}1.TXT"},
      {"ü.txt", "_~[0-9A-F]{4}1.TXT"},
      {"strasse", "STRASSE"},
      {"straße", "STRA_E~1"},
      {"zero", "ZERO"},
      {"ze\u200Bro", "ZE_RO~1"},
      {std::string(255, 'n'), "NNNNNN~1"},
  };
  FatVolume volume;
  FileTree tree;
  for (const auto& [name, alias] : cases) {
    const auto wide = Processor::String::FromUtf8(name);
    PutFile(*volume.root, wide.View(), tree[name] = RandomContent(9, tree.size()));
    EXPECT_THAT(AliasOf(*volume.root, wide.View()), MatchesRegex(alias));
  }
  EXPECT_EQ(GetFile(*volume.root, u"longfi~2.TEX"),
            GetFile(*volume.root, u"LONG file name 2.text"));
  volume.ExpectHolds(tree);
}

// Slots of a long name that do not make one for their entry leave it under its short name, whole,
// and the walk names it with what the slots still hold; a sound long name is named by nothing.
TEST(FatNames, AnEntryWhoseLongNameIsBrokenIsKeptUnderItsShortNameAndNamed) {
  const struct {
    const char* name;
    int slot;  // Before the short entry, from 1; 0 for the short entry itself.
    uint8_t byte;
    const char* short_name;
    const char* said;  // Empty where nothing is.
  } cases[] = {
      // The short name changed under its checksum.
      {"Long name", 0, 'M', "MONGNA~1",
       "Длинное имя файла 'Long name' повреждено: файл сохранен под коротким именем MONGNA~1."},
      // The piece with the name's start lost, and pieces out of order.
      {"a rather long file name.txt", 3, 0xE5, "ARATHE~1.TXT",
       "Длинное имя файла 'a rather long file name.tx' повреждено: файл сохранен под коротким "
       "именем ARATHE~1.TXT."},
      {"a rather long file name.txt", 1, 0x02, "ARATHE~1.TXT",
       "Длинное имя файла 'a rather long file name.txt' повреждено: файл сохранен под коротким "
       "именем ARATHE~1.TXT."},
      {"Long folder/F", 0, 'M', "MONGFO~1",
       "Длинное имя папки 'Long folder' повреждено: папка сохранена под коротким именем "
       "MONGFO~1."},
      {"Long name", 0, 'L', "Long name", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string name = test.name;
    FatVolume volume(kFat16, {{name, kContent}});
    const auto top = Processor::String::FromUtf8(name.substr(0, name.find('/')));
    volume.Patch(volume.EntryOffset(top.View()) - 32 * test.slot, {test.byte});
    const auto& root = volume.root;
    std::map<std::string, std::string> said;
    WalkFolders(*root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
      if (error)
        said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
    });
    const std::string kept = test.short_name + name.substr(std::min(name.find('/'), name.size()));
    EXPECT_EQ(GetFile(*root, Processor::String::FromUtf8(kept).View()), kContent);
    if (*test.said == 0) {
      EXPECT_TRUE(said.empty());
      continue;
    }
    EXPECT_THAT(said, ElementsAre(std::pair<const std::string, std::string>(
                          std::string("D:\\[длинное имя ") + test.short_name + "]", test.said)));
  }
}

// A name that no volume takes keeps its file whole under one that can be written, which no other
// entry of the folder has, and is named once with what it held.
TEST(FatNames, ANameThatCannotBeWrittenIsKeptUnderOneThatCan) {
  const struct {
    const char* name;
    int slot;  // Before the short entry, from 1; 0 for the short entry itself.
    uint8_t at;
    uint8_t byte;
    const char* kept;
    const char* said;
    bool sibling = false;  // "B_.BIN" stands beside it.
  } cases[] = {
      {"BX.BIN", 0, 1, '<', "B_.BIN",
       "Имя B<.BIN содержит знаки, которых файловая система FAT в именах не допускает (U+003C): "
       "файл сохранен целиком под именем B_.BIN."},
      // Its name with '_' is a sibling's: a number after it.
      {"BY.BIN", 0, 1, 0x07, "B_~1.BIN",
       "Имя \"B^G.BIN\" содержит знаки, которых файловая система FAT в именах не допускает "
       "(U+0007): файл сохранен целиком под именем B_~1.BIN.",
       true},
      // A control byte that the code page's table would read as another character.
      {"BW.BIN", 0, 1, 0x1C, "B_.BIN",
       "Имя \"B^\\.BIN\" содержит знаки, которых файловая система FAT в именах не допускает "
       "(U+001C): файл сохранен целиком под именем B_.BIN."},
      // A backslash, which a path would read as a separator.
      {"BZ.BIN", 0, 1, '\\', "B_.BIN",
       "Имя \"B\\.BIN\" содержит знаки, которых файловая система FAT в именах не допускает "
       "(U+005C): файл сохранен целиком под именем B_.BIN."},
      // A long name that holds a slash gives way to its short one.
      {"a rather long file name.txt", 1, 3, '/', "ARATHE~1.TXT",
       "Имя a/rather long file name.txt содержит знаки, которых файловая система FAT в именах не "
       "допускает (U+002F): файл сохранен целиком под именем ARATHE~1.TXT."},
      // A short name that cannot be written behind a sound long name, its checksum made anew:
      // listed by the long one.
      {"Long name", 0, 2, ':', "Long name",
       "Имя LO:GNA~1 содержит знаки, которых файловая система FAT в именах не допускает (U+003A): "
       "файл сохранен целиком под именем Long name."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    FileTree tree = {{test.name, kContent}};
    if (test.sibling) tree.emplace("B_.BIN", Bytes{});
    FatVolume volume(kFat16, tree);
    const uint64_t entry = volume.EntryOffset(Processor::String::FromUtf8(test.name).View());
    volume.Patch(entry - 32 * test.slot + test.at, {test.byte});
    if (std::string_view(test.name) == "Long name") {
      fat::ShortName short_name;
      const Bytes stored = support::ReadFileRange(volume.image, entry, short_name.size());
      std::ranges::copy(stored, short_name.begin());
      volume.Patch(entry - 32 + 13, {fat::LongNameChecksum(short_name)});
    }
    std::map<std::string, std::string> said;
    WalkFolders(*volume.root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
      if (error)
        said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
    });
    EXPECT_EQ(GetFile(*volume.root, Processor::String::FromUtf8(test.kept).View()), kContent);
    EXPECT_THAT(said, ElementsAre(std::pair<const std::string, std::string>(
                          std::string("D:\\[новое имя ") + test.kept + "]", test.said)));
  }
}

// 0x7F may stand in a short name: it is read as itself, as the code page's table would not, and the
// file is kept under its name without a word.
TEST(FatNames, AByteOfDeleteIsReadAsItself) {
  FatVolume volume(kFat16, {{"BV.BIN", kContent}});
  volume.Patch(volume.EntryOffset(u"BV.BIN") + 1, {0x7F});
  std::vector<std::u16string> said;
  WalkFolders(*volume.root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
    if (error) said.push_back(path);
  });
  EXPECT_THAT(said, testing::IsEmpty());
  EXPECT_EQ(GetFile(*volume.root, u"B\x7F.BIN"), kContent);
}

TEST(FatNames, AFolderNamedInAnotherCodePageCanBeEntered) {
  FatVolume volume(kFat16, {{"XA/F", kContent}});
  volume.Patch(volume.EntryOffset(u"XA"), {0xA5});
  EXPECT_TRUE(SameTree(GetTree(*volume.root), {{"еA/F", kContent}}));
}

// A folder that grows is known by its new end alone, under the name that its parent gave it, and
// one that is removed by none; two damaged folders that end alike are each forgotten alone.
TEST(FatFolderTails, KnowEachFolderByWhereItsChainEndsNow) {
  fat::FolderTails tails;
  tails.Note(10, 5, u"d");
  tails.Note(12, 5, u"");
  EXPECT_EQ(tails.EndingAt(10), nullptr);
  ASSERT_NE(tails.EndingAt(12), nullptr);
  EXPECT_EQ(tails.EndingAt(12)->id, 5u);
  EXPECT_EQ(tails.EndingAt(12)->name, u"d");

  tails.Note(12, 7, u"e");
  EXPECT_EQ(tails.AllEndingAt(12).size(), 2u);
  tails.Forget(5);
  ASSERT_NE(tails.EndingAt(12), nullptr);
  EXPECT_EQ(tails.EndingAt(12)->name, u"e");
  tails.Forget(7);
  EXPECT_EQ(tails.EndingAt(12), nullptr);
}

TEST(FatDirectory, AStoredNameThatLeadsElsewhereIsNotFollowed) {
  for (const std::u16string_view name : {u"..", u"C:", u"b.", u"b/", u"B"}) {
    FatVolume volume(kFat16, {{"B/F", kContent}, {"Xy/G", kContent}});
    const Bytes units{uint8_t(name[0]), 0, uint8_t(name.data()[1]), 0};
    volume.Patch(volume.EntryOffset(u"Xy") - 32 + 1, units);
    const auto entry = volume.root->Find(u"XY");
    if (name != u"b.") {
      // The name of another entry before it, or one that no volume takes: listed by its own short
      // name, and opened as itself.
      ASSERT_EQ(entry->GetName(), u"XY");
      const auto folder = volume.root->OpenDirAt(entry.get());
      ASSERT_NE(folder, nullptr);
      EXPECT_NE(folder->Find(u"G"), nullptr);
      continue;
    }
    ASSERT_EQ(entry->GetName(), name);
    EXPECT_EQ(volume.root->OpenDirAt(entry.get()), nullptr);
    EXPECT_TRUE(volume.root->failed_with(FileError::kOpen));
  }
}

// A folder cluster of 8 or 16 sectors whose read fails is read again sector by sector: a sector
// that cannot be read loses its own entries alone, and stands in their place once, by the block
// and the sector; where no sector reads, the cluster does. A Retry there, once the disk has been
// mended, passes the place with kPlaceRead, and the listing goes on with its entries. A cluster
// that failed whole and fails in one sector on the Retry is read again sector by sector as well:
// that sector alone stands in its entries' place.
TEST(FatDirectory, AnUnreadableSectorOfAFolderClusterLosesItsOwnEntriesAlone) {
  const struct {
    VolumeType type;
    const char* cluster_sectors;
    uint64_t size;
    uint32_t block;  // Of the folder's, from 0.
    int sector;      // Of the block's, from 0; -1 for all of them.
    const char* place;
    // The block's sector that still fails on the Retry; -1 for none, -2 for reads of the whole
    // block alone, which its sectors one by one then pass.
    int still = -1;
    const char* still_place = nullptr;
  } cases[] = {
      {kFat16, "8", 64 * kMiB, 1, 3, "[блок 2 из 3, сектор 4 из 8]"},
      {kFat32, "8", 300 * kMiB, 1, 0, "[блок 2 из 3, сектор 1 из 8]"},
      {kFat32, "8", 300 * kMiB, 2, 1, "[блок 3 из 3, сектор 2 из 8]"},
      {kFat16, "16", 64 * kMiB, 0, 0, "[блок 1 из 2, сектор 1 из 16]"},
      {kFat16, "8", 64 * kMiB, 1, -1, "[блок 2 из 3]"},
      {kFat16, "8", 64 * kMiB, 1, -1, "[блок 2 из 3]", 2, "[блок 2 из 3, сектор 3 из 8]"},
      {kFat16, "8", 64 * kMiB, 1, -1, "[блок 2 из 3]", 0, "[блок 2 из 3, сектор 1 из 8]"},
      {kFat16, "8", 64 * kMiB, 1, -1, "[блок 2 из 3]", -2},
  };
  const auto name_of = [](int index) { return "F" + std::to_string(1000 + index) + ".BIN"; };
  const auto wide = [](const std::string& text) {
    return std::u16string(Processor::String::FromUtf8(text).View());
  };
  FileTree tree;
  std::vector<std::u16string> all;
  for (int index = 0; index < 300; ++index) {
    tree["D/" + name_of(index)] = RandomContent(1 + index % 7, index);
    all.push_back(wide(name_of(index)));
  }
  for (const auto& test : cases) {
    SCOPED_TRACE(test.place);
    FatVolume volume(test.type, tree, {"-s", test.cluster_sectors}, test.size);
    const uint32_t sectors = std::stoul(test.cluster_sectors);
    const uint32_t slots_per_block = sectors * 512 / 32;
    // The sector of each file's entry.
    const auto folder = volume.root->OpenDir(u"D");
    ASSERT_NE(folder, nullptr);
    std::map<uint64_t, uint64_t> sector_of;  // By the file's number.
    for (int index = 0; index < 300; ++index) {
      sector_of[index] = folder->Find(wide(name_of(index)))->GetFileId() / 512;
    }
    // The files lie in slots 2 on, of clusters that a new volume gives in a row.
    std::vector<uint64_t> sectors_in_order;
    for (const auto& [index, sector] : sector_of) sectors_in_order.push_back(sector);
    std::ranges::sort(sectors_in_order);
    const uint64_t block_start =
        sectors_in_order[test.block == 0 ? 0 : test.block * slots_per_block - 2];
    uint64_t first_bad = block_start + (test.sector < 0 ? 0 : test.sector);
    uint64_t end_bad = test.sector < 0 ? block_start + sectors : first_bad + 1;
    std::set<std::u16string> still_lost;
    for (int index = 0; index < 300; ++index) {
      if (test.still >= 0 && sector_of[index] == block_start + test.still) {
        still_lost.insert(wide(name_of(index)));
      }
    }
    std::vector<std::u16string> kept;
    std::set<std::u16string> lost;
    for (int index = 0; index < 300; ++index) {
      if (sector_of[index] >= first_bad && sector_of[index] < end_bad) {
        lost.insert(wide(name_of(index)));
      } else {
        kept.push_back(wide(name_of(index)));
      }
    }
    ASSERT_FALSE(lost.empty());
    ASSERT_EQ(lost.size() + kept.size(), tree.size());

    bool failing = true;
    bool whole_alone = false;
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return failing && code == Fdisk::IoCode::kRead && first < end_bad &&
             first + count > first_bad && (!whole_alone || count > 1);
    };
    volume.Mount();
    // One entry in place of the lost ones, which fails with the reason.
    const auto listed = volume.root->OpenDir(u"D");
    ASSERT_NE(listed, nullptr);
    std::vector<std::u16string> names;
    std::vector<std::u16string> places;
    const auto entry = listed->CreateIterator();
    for (int step = 0; entry->ok() && step < 1000; ++step) {
      const std::u16string name = entry->GetName();
      entry->GetKind();
      if (entry->ok()) {
        names.push_back(name);
      } else {
        EXPECT_TRUE(entry->failed_with(FileError::kRead));
        EXPECT_THAT(Processor::String(entry->last_error().GetText()).ToUtf8(),
                    HasSubstr("не удалось прочитать"));
        places.push_back(name);
        entry->ClearError();
      }
      entry->Next();
    }
    EXPECT_TRUE(entry->at_end());
    EXPECT_THAT(places, ElementsAre(wide(test.place)));
    std::erase_if(names, [](const std::u16string& name) { return name.starts_with(u"."); });
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(kept));

    // A Retry after the disk is mended, but for `still`.
    const auto again = listed->CreateIterator();
    std::vector<std::u16string> after;
    std::vector<std::u16string> still_places;
    bool retried = false;
    bool passed = false;
    for (int step = 0; again->ok() && step < 1000; ++step) {
      const std::u16string name = again->GetName();
      again->GetKind();
      if (again->failed_with(FileError::kRead) && !retried) {
        retried = true;
        failing = test.still != -1;
        whole_alone = test.still == -2;
        if (test.still >= 0) {
          first_bad = block_start + test.still;
          end_bad = first_bad + 1;
        }
        BlockCache::ForgetFailedReads();
        again->ClearError();
        again->GetKind();
        passed = IsPlaceRead(again->last_error());
        again->ClearError();
        // Where its first sector still fails, the place has become that sector's.
        if (!passed) still_places.push_back(again->GetName());
      } else if (again->failed_with(FileError::kRead)) {
        still_places.push_back(name);
        again->ClearError();
      } else if (IsPlaceRead(again->last_error())) {
        again->ClearError();
      } else if (again->ok()) {
        after.push_back(name);
      }
      again->Next();
    }
    EXPECT_EQ(passed, test.still != 0);
    if (test.still >= 0) {
      EXPECT_THAT(still_places, ElementsAre(wide(test.still_place)));
    } else {
      EXPECT_THAT(still_places, testing::IsEmpty());
    }
    std::vector<std::u16string> expected;
    for (const std::u16string& name : all) {
      if (!still_lost.contains(name)) expected.push_back(name);
    }
    ASSERT_FALSE(test.still >= 0 && still_lost.empty());
    std::erase_if(after, [](const std::u16string& name) { return name.starts_with(u"."); });
    EXPECT_THAT(after, testing::UnorderedElementsAreArray(expected));
    failing = false;
    whole_alone = false;
    BlockCache::ForgetFailedReads();
    EXPECT_TRUE(SameTree(GetTree(*volume.root), tree));
  }
}

// D's chain of three clusters is moved so that its second link lies in a sector of the table of
// its own, which then fails in both copies: D lists the entries of its first two clusters and one
// place for the rest, which fails naming the sector, and refuses a new entry, as a looped folder
// does, while the root beside it takes one. A loss of the first link keeps the entries of the
// first cluster alone.
// What a listing of `folder` gives: the names of its entries but the dot entries, and each place
// that fails in their stead, with its error.
struct Listing {
  std::vector<std::u16string> names;
  std::vector<std::pair<std::u16string, ErrorRef>> places;
};
Listing ListWithPlaces(rio_dir& folder) {
  Listing listed;
  const auto entry = folder.CreateIterator();
  for (int step = 0; entry->ok() && step < 100; ++step) {
    const std::u16string name = entry->GetName();
    entry->GetKind();
    if (entry->ok()) {
      if (!name.starts_with(u".")) listed.names.push_back(name);
    } else {
      listed.places.emplace_back(name, entry->last_error());
      entry->ClearError();
    }
    entry->Next();
  }
  return listed;
}

TEST(FatDirectory, AFolderCutByALostTableSectorKeepsTheEntriesBeforeItAndRefusesNewOnes) {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["D/F" + std::to_string(index) + ".TXT"] = RandomContent(100 + index, index);
  }
  for (const bool first_link : {false, true}) {
    SCOPED_TRACE(first_link);
    FatVolume volume(kFat16, tree, {"-s", "1"}, 20 * kMiB);
    const Bytes boot = ReadFileRange(volume.image, 0, 512);
    const uint64_t table = boot[14] | boot[15] << 8;
    const uint64_t table_sectors = boot[22] | boot[23] << 8;
    const uint64_t first_data = table + boot[16] * table_sectors + (boot[17] | boot[18] << 8) / 16;
    const auto link_of = [&](uint32_t cluster) {
      const Bytes entry = ReadFileRange(volume.image, table * 512 + cluster * 2, 2);
      return uint32_t{entry[0]} | uint32_t{entry[1]} << 8;
    };
    const auto set_link = [&](uint32_t cluster, uint32_t value) {
      for (uint64_t copy = 0; copy < boot[16]; ++copy) {
        WriteFileRange(volume.image, (table + copy * table_sectors) * 512 + cluster * 2,
                       Bytes{uint8_t(value & 0xFF), uint8_t(value >> 8)});
      }
    };
    const Bytes start = ReadFileRange(volume.image, volume.EntryOffset(u"D") + 26, 2);
    std::vector<uint32_t> chain{uint32_t{start[0]} | uint32_t{start[1]} << 8};
    while (chain.size() < 4 && link_of(chain.back()) < 0xFFF8) {
      chain.push_back(link_of(chain.back()));
    }
    ASSERT_EQ(chain.size(), 3u);
    // Beyond the part of the table that a change of its first entries holds.
    const uint32_t far = chain[1] + 5000;
    WriteFileRange(volume.image, (first_data + far - 2) * 512,
                   ReadFileRange(volume.image, (first_data + chain[1] - 2) * 512, 512));
    set_link(chain[0], far);
    set_link(far, chain[2]);
    set_link(chain[1], 0);
    // The names in the last cluster, which only the lost link leads to.
    std::set<std::u16string> beyond;
    const Bytes last = ReadFileRange(volume.image, (first_data + chain[2] - 2) * 512, 512);
    for (size_t at = 0; at < 512 && last[at] != 0; at += 32) {
      std::string name(last.begin() + at, last.begin() + at + 8);
      const std::string shown = name.substr(0, name.find(' ')) + ".TXT";
      beyond.emplace(Processor::String::FromUtf8(shown).View());
    }
    ASSERT_EQ(beyond.size(), 10u);
    const uint64_t lost = table + (first_link ? chain[0] : far) * 2 / 512;
    ASSERT_NE(lost, table + chain[0] * 2 / 512 + (first_link ? 1 : 0));
    volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kRead &&
             std::ranges::any_of(std::array{lost, lost + table_sectors}, [&](uint64_t sector) {
               return first <= sector && sector < first + count;
             });
    };
    volume.Mount();
    const auto folder = volume.root->OpenDir(u"D");
    ASSERT_NE(folder, nullptr);
    if (first_link) {
      // The entries of its first cluster, each file of which its one cluster holds whole, and one
      // place for the rest.
      const auto [names, failed] = ListWithPlaces(*folder);
      ASSERT_EQ(failed.size(), 1u);
      EXPECT_EQ(failed.front().first, u"[список кластеров]");
      EXPECT_TRUE(FailedWith(failed.front().second, FileError::kRead));
      EXPECT_FALSE(names.empty());
      for (const std::u16string& name : names) {
        EXPECT_FALSE(beyond.contains(name));
        const std::string path = "D/" + Processor::String(name).ToUtf8();
        EXPECT_EQ(GetFile(*folder, name), tree.at(path)) << path;
      }
      volume.disk->fails = nullptr;
      BlockCache::ForgetFailedReads();
      continue;
    }
    const auto [names, failed] = ListWithPlaces(*folder);
    std::vector<std::u16string> places;
    for (const auto& [name, error] : failed) {
      EXPECT_TRUE(FailedWith(error, FileError::kRead));
      EXPECT_THAT(Processor::String(error.GetText()).ToUtf8(),
                  HasSubstr("Таблицу FAT в секторе тома " + std::to_string(lost) +
                            " не удалось прочитать"));
      places.push_back(name);
    }
    EXPECT_THAT(places, ElementsAre(u"[список кластеров]"));
    EXPECT_EQ(names.size(), 30u);
    for (const std::u16string& name : names) EXPECT_FALSE(beyond.contains(name));

    const auto folder_bytes = [&] {
      Bytes bytes;
      for (const uint32_t cluster : {chain[0], far, chain[2]}) {
        const Bytes part = ReadFileRange(volume.image, (first_data + cluster - 2) * 512, 512);
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      return bytes;
    };
    const Bytes before = folder_bytes();
    folder->CreateFile(u"NEW.TXT", true);
    EXPECT_TRUE(FailedWith(folder->last_error(), FileError::kRead));
    folder->CreateDirectory(u"NEW");
    EXPECT_TRUE(FailedWith(folder->last_error(), FileError::kRead));
    PutFile(*volume.root, u"BESIDE.TXT", kContent);
    volume.disk->fails = nullptr;
    EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
    BlockCache::ForgetFailedReads();
    // D's entries and its chain are as they were; the root took its new file.
    EXPECT_TRUE(folder_bytes() == before);
    EXPECT_EQ(link_of(chain[0]), far);
    EXPECT_EQ(link_of(far), chain[2]);
    EXPECT_GE(link_of(chain[2]), 0xFFF8u);
    EXPECT_EQ(GetFile(*volume.root, u"BESIDE.TXT"), kContent);
  }
}

// D's second file's entry begins with the end mark: the three files behind it are listed, and one
// place after them names them; D then takes no new entry, which other systems would not see.
TEST(FatDirectory, EntriesBehindAnEndMarkAreListedAndTheFolderRefusesNewOnes) {
  FatVolume volume(kFat16, {{"D/A.TXT", kContent},
                            {"D/B.TXT", kContent},
                            {"D/C.TXT", kContent},
                            {"D/E.TXT", kContent},
                            {"D/F.TXT", kContent}});
  const auto folder_of = [&] { return volume.root->OpenDir(u"D"); };
  std::map<uint64_t, std::u16string> by_place;
  for (const std::u16string name : {u"A.TXT", u"B.TXT", u"C.TXT", u"E.TXT", u"F.TXT"}) {
    by_place.emplace(folder_of()->Find(name)->GetFileId(), name);
  }
  const auto [second, lost] = *std::next(by_place.begin());
  std::vector<std::u16string> kept;
  for (const auto& [place, name] : by_place) {
    if (name != lost) kept.push_back(name);
  }
  volume.Patch(second, Bytes{0});
  const auto folder = folder_of();
  ASSERT_NE(folder, nullptr);
  const auto [names, places] = ListWithPlaces(*folder);
  EXPECT_THAT(names, testing::UnorderedElementsAreArray(kept));
  ASSERT_EQ(places.size(), 1u);
  EXPECT_THAT(Processor::String(places[0].first).ToUtf8() + " " +
                  Processor::String(places[0].second.GetText()).ToUtf8(),
              HasSubstr("[записи за концом папки] В папке за отметкой конца списка ее "
                        "записей стоят еще записи, файлов и папок: 3."));
  folder->CreateFile(u"NEW.TXT", true);
  EXPECT_TRUE(FailedWith(folder->last_error(), FileError::kDamaged));
  PutFile(*volume.root, u"BESIDE.TXT", kContent);
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  const Bytes mark = ReadFileRange(volume.image, second, 1);
  EXPECT_EQ(mark, Bytes{0});
}

// A folder block that holds no entries where live ones follow it is a part of the folder lost,
// not its end: a first cluster of garbage (no dot entries) and a second sector of zeros in the
// fixed root each stand as one place, with why, and the entries of the other blocks are listed; the
// folder takes no new entry, which could have stood there.
TEST(FatDirectory, ABlockOfNoEntriesBeforeLiveOnesLosesItsOwnEntriesAlone) {
  FileTree tree;
  for (int index = 0; index < 40; ++index) {
    tree["D/F" + std::to_string(index) + ".TXT"] = kContent;
    tree["R" + std::to_string(index) + ".TXT"] = kContent;
  }
  FatVolume volume(kFat16, tree, {"-s", "1"}, 24 * kMiB);
  const FatLayout layout = ReadFatLayout(volume.image);
  const uint32_t first = ClustersOf(volume.image, "D").front();
  // Slot 0 and 1 of the first cluster are the dots; 14 files stand after them.
  const auto kept_of = [&](uint64_t sector, const std::u16string& prefix) {
    const Bytes entries = ReadFileRange(volume.image, sector * 512, 512);
    std::set<std::u16string> lost;
    for (size_t at = 0; at < 512; at += 32) {
      if (entries[at] == '.' || entries[at] == 0) continue;
      std::string base(entries.begin() + at, entries.begin() + at + 8);
      base = base.substr(0, base.find(' '));
      lost.insert(std::u16string(base.begin(), base.end()) + u".TXT");
    }
    std::vector<std::u16string> kept;
    for (const auto& [name, content] : tree) {
      const std::u16string path(name.begin(), name.end());
      if (!path.starts_with(prefix) || path.find(u'/', prefix.size()) != path.npos) continue;
      if (!lost.contains(path.substr(prefix.size()))) kept.push_back(path.substr(prefix.size()));
    }
    return kept;
  };
  const std::vector<std::u16string> kept_in_d = kept_of(layout.Cluster(first), u"D/");
  ASSERT_EQ(kept_in_d.size(), 26u);
  std::vector<std::u16string> kept_in_root = kept_of(layout.Root() + 1, u"");
  kept_in_root.push_back(u"D");
  Bytes garbage = RandomContent(512, 7);
  garbage[0] = 'X';
  support::WriteFileRange(volume.image, layout.Cluster(first) * 512, garbage);
  volume.Patch((layout.Root() + 1) * 512, Bytes(512));

  const auto d = volume.root->OpenDir(u"D");
  ASSERT_NE(d, nullptr);
  const auto in_d = ListWithPlaces(*d);
  EXPECT_THAT(in_d.names, testing::UnorderedElementsAreArray(kept_in_d));
  ASSERT_EQ(in_d.places.size(), 1u);
  EXPECT_EQ(Processor::String(in_d.places[0].first).ToUtf8() + " " +
                Processor::ErrorDisplayText(in_d.places[0].second).ToUtf8(),
            "[блок 1 из 3] Первый кластер папки, " + std::to_string(first) +
                ", не начинается с записей '.' и '..', которыми начинается папка: записи, что в "
                "нем стояли, потеряны, записи остальных 2 ее блоков сохранены.");
  const auto in_root = ListWithPlaces(*volume.root);
  kept_in_root.push_back(u"[найденные файлы и папки]");
  EXPECT_THAT(in_root.names, testing::UnorderedElementsAreArray(kept_in_root));
  ASSERT_EQ(in_root.places.size(), 1u);
  EXPECT_EQ(Processor::String(in_root.places[0].first).ToUtf8() + " " +
                Processor::ErrorDisplayText(in_root.places[0].second).ToUtf8(),
            "[блок 2 из 32] Сектор " + std::to_string(layout.Root() + 1) +
                " тома в корневой папке (блок 2 из 32) содержит одни нули, а за ним стоят еще "
                "записи папки: записи, что стояли в этом секторе, потеряны, записи остальных "
                "секторов сохранены.");
  // The chains of the 14 files of D and the 16 of the root that were lost with their entries are
  // found, each file whole in its one cluster, and named by the checker's names.
  const auto found = volume.root->OpenDir(u"[найденные файлы и папки]");
  ASSERT_NE(found, nullptr);
  const auto in_found = ListWithPlaces(*found);
  ASSERT_EQ(in_found.places.size(), 1u);
  EXPECT_THAT(Processor::ErrorDisplayText(in_found.places[0].second).ToUtf8(),
              HasSubstr("ни один файл или папка тома: 30;"));
  FileTree found_files;
  for (const std::u16string& name : in_found.names) {
    const std::string shown = Processor::String(name).ToUtf8();
    found_files[shown] = GetFile(*found, name);
  }
  ASSERT_EQ(found_files.size(), 30u);
  EXPECT_EQ(found_files.begin()->first, "FSCK0000.REC");
  for (const auto& [name, content] : found_files) {
    ASSERT_EQ(content.size(), 512u) << name;
    EXPECT_TRUE(std::equal(kContent.begin(), kContent.end(), content.begin())) << name;
  }
  volume.root->CreateFile(u"NEW.TXT", true);
  EXPECT_TRUE(FailedWith(volume.root->last_error(), FileError::kDamaged));
}

TEST(FatDirectory, ADamagedFolderIsAnErrorNotALoop) {
  // The folder's entry is pointed at the root, and then at a cluster without dot entries.
  for (const Bytes& cluster : {Bytes{0, 0}, Bytes{99, 0}}) {
    FatVolume volume(kFat16, {{"D/F", kContent}});
    volume.Patch(volume.EntryOffset(u"D") + 26, cluster);
    EXPECT_TRUE(FailedWith(ErrorOf([&] { GetTree(*volume.root); }), FileError::kDamaged));
  }
}

TEST(FatDirectory, RefusesWhatWouldLoseData) {
  const FileTree tree{{"a/b/f", kContent}, {"open", kContent}, {"other", kContent}};
  FatVolume volume(kFat32, tree);
  rio_dir& root = *volume.root;
  const auto open = root.OpenFile(u"open", true);
  const std::pair<std::function<void()>, FileError> cases[] = {
      {[&] { root.CreateFile(u"open", true); }, FileError::kCreate},
      {[&] { root.CreateFile(u"a", true); }, FileError::kOpen},
      {[&] { root.CreateFile(u"missing/f", true); }, FileError::kCreate},
      {[&] { root.CreateFile(u"a*", true); }, FileError::kCreate},
      {[&] { root.CreateDirectory(u"OTHER"); }, FileError::kAlreadyExists},
      {[&] { root.DeleteFile(u"open"); }, FileError::kDelete},
      {[&] { root.DeleteFile(u"a"); }, FileError::kDelete},
      {[&] { root.DeleteFile(u"missing"); }, FileError::kNotFound},
      {[&] { root.RemoveDirectory(u"a"); }, FileError::kDelete},
      {[&] { root.RemoveDirectory(u"other"); }, FileError::kOpen},
      {[&] { root.RemoveDirectory(u"C:\\"); }, FileError::kDelete},
      {[&] { root.MoveDirectory(u"a", u"A/B/c"); }, FileError::kRename},
      {[&] { root.MoveDirectory(u"open", u"a/open"); }, FileError::kRename},
      {[&] { root.MoveDirectory(u"other", u"a/b/f"); }, FileError::kAlreadyExists},
      {[&] { root.OpenFile(u"D:\\other", true); }, FileError::kOpen},
      {[&] { root.CreateHardLink(u"link", u"other"); }, FileError::kNotSupported},
  };
  for (const auto& test : cases) {
    test.first();
    EXPECT_TRUE(FailedWith(root.last_error(), test.second)) << &test - cases;
  }
  volume.ExpectHolds(tree);
}

// What a failed read gave is forgotten on a Retry, and the folders read with it are read again;
// the folder of a file that is open meanwhile is not, since a second reading of it would not know
// that the file is open, nor keep its entries in step with the first.
TEST(FatDirectory, AFileOpenWhileFailedReadsAreForgottenStaysOpenInItsFolder) {
  const FileTree tree{{"open", RandomContent(3000, 1)}, {"D/x", kContent}};
  FatVolume volume(kFat16, tree, {"-s", "1"}, 20 * kMiB);
  const Bytes boot = ReadFileRange(volume.image, 0, 512);
  const uint64_t table = boot[14] | boot[15] << 8;
  const uint64_t table_sectors = boot[22] | boot[23] << 8;
  const uint64_t first_data = table + boot[16] * table_sectors + (boot[17] | boot[18] << 8) / 16;
  const Bytes start = ReadFileRange(volume.image, volume.EntryOffset(u"D") + 26, 2);
  const uint64_t folder_sector = first_data + (start[0] | start[1] << 8) - 2;
  ASSERT_EQ(ReadFileRange(volume.image, folder_sector * 512, 2), (Bytes{'.', ' '}));
  bool failing = true;
  volume.disk->fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return failing && code == Fdisk::IoCode::kRead && first <= folder_sector &&
           folder_sector < first + count;
  };
  volume.Mount();
  rio_dir& root = *volume.root;
  auto open = root.OpenFile(u"open", false);
  ASSERT_NE(open, nullptr);
  const auto folder = root.OpenDir(u"D");
  ASSERT_NE(folder, nullptr);
  const auto entry = folder->CreateIterator();
  bool failed = false;
  for (int step = 0; entry->ok() && step < 100; ++step) {
    entry->GetKind();
    failed = failed || entry->failed_with(FileError::kRead);
    entry->ClearError();
    entry->Next();
  }
  ASSERT_TRUE(failed);

  failing = false;
  BlockCache::ForgetFailedReads();
  root.DeleteFile(u"open");
  EXPECT_TRUE(root.failed_with(FileError::kDelete));
  root.ClearError();
  root.MoveDirectory(u"open", u"moved");
  ASSERT_TRUE(root.ok()) << root.last_error().GetText();
  root.CreateFile(u"moved", true);
  EXPECT_TRUE(root.failed_with(FileError::kCreate));
  root.ClearError();
  EXPECT_TRUE(GetTree(*root.OpenDir(u"D")).contains("x"));
  open.reset();
  root.DeleteFile(u"moved");
  EXPECT_TRUE(root.ok()) << root.last_error().GetText();
  volume.ExpectHolds({{"D/x", kContent}});
}

TEST(FatDirectory, AFullFixedRootRefusesUntilASlotIsFreedWhileAFolderGrows) {
  FatVolume volume(kFat12, {}, {"-r", "16", "-a"});
  FileTree tree;
  volume.root->CreateDirectory(u"D");
  for (int i = 0; i < 3000; ++i) {
    const std::string name = (i < 15 ? "R" : "D/a long name ") + std::to_string(i);
    PutFile(*volume.root, Processor::String(name).View(), tree[name]);
  }
  volume.root->CreateDirectory(u"E");
  EXPECT_TRUE(volume.root->failed_with(FileError::kCreate));
  volume.root->DeleteFile(u"R7");
  tree.erase("R7");
  PutFile(*volume.root, u"E", tree["E"]);
  volume.ExpectHolds(tree);
}

TEST(FatDirectory, AnOpenFileFollowsItsEntry) {
  FatVolume volume(kFat16, {{"First long name", kContent}, {"io.sys", {}}, {"z/f", kContent}},
                   {"-n", "LABEL"});
  PutFile(*volume.root, u"kernel.SYS", kContent);
  const auto moved = volume.root->OpenFileReadWrite(u"First long name", false);
  const auto taken = volume.root->OpenFileReadWrite(u"io.sys", false);
  volume.root->MoveDirectory(u"first long name", u"FIRST LONG NAME");

  MoveEntriesFirstRequest request;
  request.first = u"IO.SYS";
  request.second = u"kernel.sys";
  volume.root->QueryExtension(request);
  EXPECT_THAT(ListNames(*volume.root),
              ElementsAre(u"io.sys", u"kernel.SYS", u"z", u"FIRST LONG NAME"));
  EXPECT_EQ(volume.EntryOffset(u"io.sys") % 512, 0u);
  EXPECT_EQ(volume.EntryOffset(u"kernel.sys") % 512, 32u);
  EXPECT_EQ(volume.root->GetVolumeLabel(), u"LABEL");

  moved->SetSize(1);
  taken->Write(kContent);
  volume.ExpectHolds({{"FIRST LONG NAME", {1}},
                      {"io.sys", kContent},
                      {"kernel.SYS", kContent},
                      {"z/f", kContent}});
}

TEST(FatDirectory, TakesAnAliasFromAnotherEntryButNeverARealName) {
  const FileTree tree{{"Program Data", {1}}, {"Program Files", {2}}, {"real", {3}}};
  FatVolume volume(kFat16, tree);
  const auto set = [&](std::u16string_view name, std::u16string_view alias) {
    SetShortNameRequest request;
    request.name = name;
    request.short_name = alias;
    volume.root->QueryExtension(request);
    return volume.root->last_error();
  };
  EXPECT_TRUE(Succeeded(set(u"Program Files", u"PROGRA~1")));
  EXPECT_EQ(AliasOf(*volume.root, u"Program Files"), "PROGRA~1");
  EXPECT_EQ(AliasOf(*volume.root, u"Program Data"), "PROGRA~2");
  EXPECT_TRUE(FailedWith(set(u"Program Files", u"REAL"), FileError::kAlreadyExists));
  EXPECT_TRUE(FailedWith(set(u"real", u"OTHER"), FileError::kRename));
  EXPECT_TRUE(FailedWith(set(u"Program Files", u"far too long"), FileError::kRename));
  volume.ExpectHolds(tree);
}

// A damaged folder may hold one name many times, or many names that share their first letters,
// each twice. Each second is listed under a name of its own, "~k" after as much of its base as
// leaves room, where k counts the folder's seconds in their order, and that name finds its entry.
// The listing and each look-up cost what the entries hold, not their square.
struct RecurringNames {
  const char* label;
  size_t names;
  size_t times;
};

class FatSecondNames : public testing::TestWithParam<RecurringNames> {};
INSTANTIATE_TEST_SUITE_P(, FatSecondNames,
                         testing::Values(RecurringNames{"OneNameManyTimes", 1, 30000},
                                         RecurringNames{"ManyNamesTwice", 68 * 68, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(FatSecondNames, EachSecondIsListedAndFoundUnderANumberOfItsOwn) {
  const auto [label, names, times] = GetParam();
  // "A", or names that share "ABCDEF" and differ in their last two letters, Latin or Cyrillic.
  static constexpr size_t kLatin = 36;
  static constexpr size_t kLetters = kLatin + 32;
  const auto letter = [](size_t index) {
    return index < kLatin ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[index]
                          : static_cast<char>(0x80 + index - kLatin);  // "А" on, in CP866.
  };
  const auto text_of = [](std::string_view bytes) {
    std::u16string text;
    for (const char byte : bytes) {
      const auto unit = static_cast<uint8_t>(byte);
      text += static_cast<char16_t>(unit < 0x80 ? unit : u'А' + unit - 0x80);
    }
    return text;
  };
  const auto base_of = [&](size_t name) {
    if (names == 1) return std::string("A");
    return "ABCDEF" + std::string{letter(name / kLetters), letter(name % kLetters)};
  };
  // Its name and attributes, then nothing: a folder's dots, then files of no bytes.
  Bytes folder;
  const auto add = [&](std::string_view name_and_attributes) {
    folder.insert(folder.end(), name_and_attributes.begin(), name_and_attributes.end());
    folder.resize(folder.size() + 20);
  };
  add(".          \x10");
  add("..         \x10");
  std::vector<std::u16string> expected;
  size_t seconds = 0;
  for (size_t time = 0; time < times; ++time) {
    for (size_t name = 0; name < names; ++name) {
      const std::string base = base_of(name);
      add((base + "        ").substr(0, 8) + "BIN\x20");
      const std::string number = time == 0 ? "" : "~" + std::to_string(++seconds);
      const std::string shown = base.substr(0, 8 - number.size()) + number + ".BIN";
      expected.push_back(text_of(shown));
    }
  }
  FatVolume volume(kFat16, {{"D", folder}});
  // The file's clusters become a folder's: its attributes say so, and its size is none.
  const uint64_t entry = volume.EntryOffset(u"D");
  volume.Patch(entry + 11, {0x10});
  volume.Patch(entry + 28, Bytes(4, 0));
  const auto listed = volume.root->OpenDir(u"D");
  ASSERT_TRUE(listed);
  std::vector<std::u16string> shown;
  size_t notes = 0;
  const auto at = listed->CreateIterator();
  ASSERT_TRUE(at) << listed->last_error();
  for (; at->ok(); at->Next()) {
    const std::u16string name = at->GetName();
    if (name.starts_with(u'[')) {
      ++notes;
      continue;
    }
    shown.push_back(name);
    const auto found = listed->Find(name);
    ASSERT_TRUE(found) << Processor::String(name).ToUtf8();
    EXPECT_EQ(found->GetFileId(), at->GetFileId()) << Processor::String(name).ToUtf8();
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(notes, seconds);
}

// Work done ahead of its turn, on a disk that cannot be read without a question, fails to list a
// folder that it has not read: the folder is not kept with its clusters held for lost, and its turn
// reads it whole.
TEST(FatEntries, AFolderListedAheadOfItsTurnIsListedWholeInItsTurn) {
  FileTree tree;
  for (int index = 0; index < 60; ++index) tree["d/f" + std::to_string(index)] = kContent;
  FatVolume volume(kFat16, tree);
  volume.root.reset();
  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  const auto root = driver->GetRoot();
  driver->cache().SetQuiet(true);
  const auto ahead = root->OpenDir(u"d");
  EXPECT_TRUE(!ahead || !ahead->CreateIterator());
  driver->cache().SetQuiet(false);
  const auto folder = root->OpenDir(u"d");
  ASSERT_TRUE(folder);
  EXPECT_EQ(ListNames(*folder).size(), 60u);
}

TEST(FatFile, StoresLocalTimesAndAttributes) {
  constexpr uint64_t kNow = 1'200'000'001'500;  // 2008-01-10 21:20:01.5 UTC
  platform::memory::ManualClock clock(kNow, {.seconds_east = 3 * 3600});
  FatVolume volume;
  const auto file = volume.root->CreateFile(u"A", false);
  file->Write(kContent);
  SetTimesRequest request;
  request.times = {.write = 1'000'000'000'000, .creation = 300'000'000'000 /* 1979 */};
  file->QueryExtension(request);
  volume.root->SetAttributes(u"A", DosAttribute::kHidden | DosAttribute::kDirectory);
  file->Flush();

  EXPECT_THAT(OutputOf({"mdir", "-a", "-i", volume.image}), HasSubstr("2001-09-09   4:46"));
  EXPECT_THAT(OutputOf({"mattrib", "-i", volume.image, "::A"}), MatchesRegex(" +H +::/A\n"));
  const auto entry = volume.root->Find(u"A");
  EXPECT_EQ(entry->GetWriteTime(), request.times.write);
  // 1979 is before any that FAT holds: it becomes the first, the local midnight of 1980-01-01.
  EXPECT_TRUE(request.moved);
  EXPECT_EQ(entry->GetCreationTime(), 315'522'000'000);
  EXPECT_EQ(entry->GetAccessTime(), 1'199'998'800'000);  // The local midnight.
  EXPECT_EQ(entry->GetKind(), EntryKind::kFile);
}

TEST(FatFile, GivesTheDotsOfANewFolderItsTimes) {
  constexpr uint64_t kNow = 1'200'000'001'500;  // 2008-01-10 21:20:01.5 UTC
  platform::memory::ManualClock clock(kNow, {.seconds_east = 3 * 3600});
  FatVolume volume;
  volume.root->CreateDirectory(u"D");
  ASSERT_TRUE(Succeeded(Dismount(*volume.root)));

  const std::string listing = OutputOf({"mdir", "-a", "-i", volume.image, "::D"});
  for (const char* dots : {"\n\\. ", "\n\\.\\. "}) {
    EXPECT_THAT(listing, ContainsRegex(std::string(dots) + " *<DIR> +2008-01-11 +0:20"));
  }
}

TEST(FatFile, MakesItsBeginningContiguous) {
  FatVolume volume(kFat32);
  const Bytes content = RandomContent(20 * 512, 1);
  const auto file = volume.root->CreateFile(u"a", false);
  const auto other = volume.root->CreateFile(u"b", false);
  for (size_t at = 0; at < content.size(); at += 1024) {
    for (rio_file* each : {file.get(), other.get()}) {
      each->Write(ConstByteSpan(content).subspan(at, 1024));
    }
  }
  DefragmentRequest defragment;
  defragment.length = 9 * 512;
  file->QueryExtension(defragment);
  file->Rewind();
  SectorRequest where;
  file->QueryExtension(where);
  volume.ExpectHolds({{"a", content}, {"b", content}});
  EXPECT_EQ(ReadFileRange(volume.image, where.sector * 512, defragment.length),
            Bytes(content.begin(), content.begin() + defragment.length));
}

// An entry counts the bytes in 32 bits: a file may have every size that it can count.
TEST(FatFile, StopsOneByteShortOfFourGibibytes) {
  constexpr uint64_t kLimit = 4 * kGiB - 1;
  FatVolume volume(kFat32, {}, {"-s", "64"}, 5 * kGiB);
  // The zeros go nowhere, so that the image stays sparse.
  struct ForgetfulDisk : Fdisk::ContiguousDisk {
    using ContiguousDisk::ContiguousDisk;
    ErrorRef IoOp(Fdisk::IoCode code, uint64_t first, void* buffer, uint64_t count) override {
      const bool beyond_tables_and_root = first > 4 * kMiB / 512;
      if (code == Fdisk::IoCode::kWrite && beyond_tables_and_root) return NoError;
      return ContiguousDisk::IoOp(code, first, buffer, count);
    }
  } disk(*volume.disk, 0, volume.disk->sector_count());

  const auto file =
      CreateFATDriver(disk, 0, disk.sector_count())->GetRoot()->CreateFile(u"a", false);
  file->SetSize(kLimit);  // As a file that ends in a hole is restored.
  EXPECT_TRUE(file->ok());
  file->SeekSet(kLimit - 2);
  EXPECT_EQ(file->Write(kContent), 2u);
  EXPECT_EQ(file->Write(kContent), 0u);
  file->Flush();
  EXPECT_TRUE(file->ok());
  // Not fsck.fat: it counts the bytes of this chain in 32 bits, and so finds it empty.
  EXPECT_THAT(OutputOf({"mdir", "-i", volume.image}), HasSubstr(std::to_string(kLimit)));
  EXPECT_THAT(OutputOf({"mdu", "-a", "-i", volume.image, "::a"}), HasSubstr(" 131072"));
  file->SetSize(kLimit + 1);
  EXPECT_TRUE(file->failed_with(FileError::kWrite));
}

TEST(FatFile, EnforcesSharing) {
  struct Open {
    bool writes;
    bool shared;
  };
  const std::tuple<Open, Open, bool> cases[] = {
      {{false, true}, {true, true}, true},   {{false, false}, {false, false}, true},
      {{false, false}, {true, true}, false}, {{false, true}, {true, false}, false},
      {{true, true}, {false, true}, true},   {{true, true}, {false, false}, false},
      {{true, false}, {false, true}, false},
  };
  FatVolume volume(kFat16, {{"a", kContent}});
  const auto open = [&](Open how) -> std::unique_ptr<ri_file> {
    if (how.writes) return volume.root->OpenFileReadWrite(u"a", how.shared);
    return volume.root->OpenFile(u"A", how.shared);
  };
  for (const auto& test : cases) {
    const auto& [first, second, allowed] = test;
    const auto held = open(first);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(open(second) != nullptr, allowed) << &test - cases;
  }
}

}  // namespace
}  // namespace support
