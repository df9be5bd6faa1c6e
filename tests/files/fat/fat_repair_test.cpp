// A volume left in use by a run that ended between its writes: the next writable mount repairs it
// before it changes anything, and the checker then finds nothing.
#include "support/fat_volume.h"

#include <functional>

#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/unit_text.h"
#include "support/sweep_stride.h"
#include "support/write_cuts.h"

namespace support {
namespace {

using enum VolumeType;
using Fdisk::IoCode;

// Where the records of the image lie, as its boot sector tells.
struct Layout {
  explicit Layout(const FatVolume& volume) : fat32(volume.type == kFat32) {
    const Bytes boot = ReadFileRange(volume.image, 0, 512);
    const uint32_t reserved = LoadRecord<le16>(boot, 14);
    fat_count = boot[16];
    const uint32_t fat_sectors = fat32 ? LoadRecord<le32>(boot, 36) : LoadRecord<le16>(boot, 22);
    const uint32_t root_sectors = LoadRecord<le16>(boot, 17) * 32 / 512;
    const uint32_t small_total = LoadRecord<le16>(boot, 19);
    const uint32_t total = small_total != 0 ? small_total : LoadRecord<le32>(boot, 32).value();
    fat_bytes = uint64_t{fat_sectors} * 512;
    first_fat = uint64_t{reserved} * 512;
    cluster_size = uint32_t{boot[13]} * 512;
    data = first_fat + fat_count * fat_bytes + root_sectors * 512;
    cluster_count = static_cast<uint32_t>((uint64_t{total} * 512 - data) / cluster_size);
    fs_info = uint64_t{LoadRecord<le16>(boot, 48)} * 512;
  }

  uint64_t EntryAt(uint32_t copy, uint32_t cluster) const {
    return first_fat + copy * fat_bytes + cluster * (fat32 ? 4 : 2);
  }
  static Bytes Value(bool fat32, uint32_t value) {
    Bytes bytes(fat32 ? 4 : 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  }
  uint32_t ReadEntry(const Path& image, uint32_t copy, uint32_t cluster) const {
    const Bytes bytes = ReadFileRange(image, EntryAt(copy, cluster), fat32 ? 4 : 2);
    return fat32 ? LoadRecord<le32>(bytes).value() : LoadRecord<le16>(bytes).value();
  }
  void WriteEntry(const Path& image, uint32_t copy, uint32_t cluster, uint32_t value) const {
    WriteFileRange(image, EntryAt(copy, cluster), Value(fat32, value));
  }
  uint32_t CleanBit() const { return fat32 ? 0x08000000 : 0x8000; }
  bool InUse(const Path& image, uint32_t copy) const {
    return (ReadEntry(image, copy, 1) & CleanBit()) == 0;
  }
  void MarkInUse(const Path& image, uint32_t copy) const {
    WriteEntry(image, copy, 1, ReadEntry(image, copy, 1) & ~CleanBit());
  }
  uint32_t EndMark() const { return fat32 ? 0x0FFFFFFF : 0xFFFF; }

  bool fat32;
  uint32_t fat_count;
  uint64_t fat_bytes;
  uint64_t first_fat;
  uint32_t cluster_size;
  uint64_t data;
  uint32_t cluster_count;
  uint64_t fs_info;
  uint64_t a_entry = 0;  // Where the short entry of the file "a" lies.
};

class FatLeftInUse : public testing::TestWithParam<VolumeType> {};
INSTANTIATE_TEST_SUITE_P(, FatLeftInUse, testing::Values(kFat16, kFat32),
                         testing::PrintToStringParamName());

const FileTree kTree = {{"a", RandomContent(5000, 1)}, {"d/b", RandomContent(3000, 2)}};
const Bytes kNew = RandomContent(7000, 3);

TEST_P(FatLeftInUse, IsRepairedBeforeTheFirstChangeAndLeftClean) {
  const struct {
    const char* what;
    bool fat32_only;
    uint32_t lost_clusters;
    // Damages the image, as a cut write would; returns what the tree then holds.
    std::function<FileTree(FatVolume&, const Layout&)> damage;
  } cases[] = {
      {"only the mark", false, 0, [](FatVolume&, const Layout&) { return kTree; }},
      {"the mark in the second copy only", false, 0,
       [](FatVolume& volume, const Layout& layout) {
         // Cut while the mark was taken off: the first copy is clean already.
         layout.WriteEntry(volume.image, 0, 1,
                           layout.ReadEntry(volume.image, 0, 1) | layout.CleanBit());
         return kTree;
       }},
      {"the second copy behind", false, 0,
       [](FatVolume& volume, const Layout& layout) {
         // A chain freed in the first copy only, far from what the change touches.
         const uint32_t first = layout.cluster_count - 3;
         layout.WriteEntry(volume.image, 1, first, first + 1);
         layout.WriteEntry(volume.image, 1, first + 1, layout.EndMark());
         return kTree;
       }},
      {"a chain that no entry names", false, 3,
       [](FatVolume& volume, const Layout& layout) {
         // Saved as the checker saves it, a file of the root of every byte of its clusters.
         const uint32_t first = layout.cluster_count - 5;
         FileTree tree = kTree;
         Bytes& saved = tree["FSCK0000.REC"];
         for (const uint32_t cluster : {first, first + 1, first + 3}) {
           const Bytes bytes = RandomContent(layout.cluster_size, cluster);
           WriteFileRange(volume.image, layout.data + uint64_t{cluster - 2} * layout.cluster_size,
                          bytes);
           saved.insert(saved.end(), bytes.begin(), bytes.end());
         }
         for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
           layout.WriteEntry(volume.image, copy, first, first + 1);
           layout.WriteEntry(volume.image, copy, first + 1, first + 3);
           layout.WriteEntry(volume.image, copy, first + 3, layout.EndMark());
         }
         return tree;
       }},
      {"a stored free count behind", true, 0,
       [](FatVolume& volume, const Layout& layout) {
         const Bytes stored = ReadFileRange(volume.image, layout.fs_info + 488, 4);
         WriteFileRange(volume.image, layout.fs_info + 488,
                        Layout::Value(true, LoadRecord<le32>(stored) - 40));
         return kTree;
       }},
      {"a size beyond the chain", false, 0,
       [](FatVolume& volume, const Layout& layout) {
         const uint64_t entry = layout.a_entry;
         WriteFileRange(volume.image, entry + 28,
                        Layout::Value(true, 5000 + 3 * layout.cluster_size));
         FileTree tree = kTree;
         const Bytes image = ReadFileRange(volume.image, 0, layout.data + 64 * layout.cluster_size);
         const uint32_t first = LoadRecord<le16>(image, entry + 26);
         const uint64_t at = layout.data + uint64_t{first - 2} * layout.cluster_size;
         // The checkers keep what the chain holds, the rest of its last cluster too.
         tree["a"] = Bytes(image.begin() + at,
                           image.begin() + at +
                               DivideRoundingUp(5000, layout.cluster_size) * layout.cluster_size);
         return tree;
       }},
      {"a chain beyond the size", false, 0,
       [](FatVolume& volume, const Layout& layout) {
         // Grown for bytes whose size was not written yet: those clusters are freed.
         WriteFileRange(volume.image, layout.a_entry + 28, Layout::Value(true, 100));
         FileTree tree = kTree;
         tree["a"].resize(100);
         return tree;
       }},
  };
  for (const auto& [what, fat32_only, lost_clusters, damage] : cases) {
    if (fat32_only && GetParam() != kFat32) continue;
    SCOPED_TRACE(what);
    FatVolume volume(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
    Layout layout(volume);
    layout.a_entry = volume.EntryOffset(u"a");
    const uint64_t really_free = volume.root->GetSpaceInfo().free;
    volume.root.reset();
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) layout.MarkInUse(volume.image, copy);
    FileTree expected = damage(volume, layout);
    volume.Mount();

    // Reading changes nothing, and the stored count is not believed.
    EXPECT_EQ(volume.root->GetSpaceInfo().free,
              really_free - uint64_t{lost_clusters} * layout.cluster_size);
    // A file longer than its chain does not read.
    static_cast<void>(ErrorOf([&] { GetTree(*volume.root); }));
    EXPECT_EQ(volume.disk->writes, 0u);

    PutFile(*volume.root, u"new", kNew);
    expected["new"] = kNew;
    EXPECT_TRUE(volume.root->ok());
    volume.ExpectHolds(expected);
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
      EXPECT_FALSE(layout.InUse(volume.image, copy)) << copy;
    }
  }
}

// Wherever a run of changes is cut, the next one leaves a volume that the checker finds sound,
// with what the first run had written whole.
TEST_P(FatLeftInUse, AfterARunCutAtAnyWriteTheNextLeavesItSound) {
  const FatVolume made(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
  const Bytes before = ReadFile(made.image);
  const auto run = [](rio_dir& root) {
    PutFile(root, u"one", RandomContent(9000, 4));
    PutFile(root, u"d/two", RandomContent(20'000, 5));
    root.DeleteFile(u"a");
    auto grown = root.OpenFileReadWrite(u"d/b", false);
    grown->SeekEnd(0);
    grown->Write(RandomContent(4000, 6));
  };

  bool cut = true;
  for (uint64_t writes = 1; cut; ++writes) {
    SCOPED_TRACE(writes);
    MemoryDisk disk(before);
    std::optional<Bytes> left;
    uint64_t done = 0;
    disk.fails = [&](IoCode code, uint64_t, uint64_t) {
      if (code != IoCode::kWrite || left) return left.has_value();
      if (++done <= writes) return false;
      left = disk.bytes;
      return true;
    };
    {
      const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
      std::unique_ptr<rio_dir> root = driver->GetRoot();
      try {
        run(*root);
      } catch (const Common::Error&) {
      }
      const bool stored = Succeeded(Dismount(*root));
      EXPECT_EQ(stored, !left.has_value());
    }
    cut = left.has_value();
    if (!cut) left = disk.bytes;

    MemoryDisk next(*left);
    {
      const auto driver = CreateFATDriver(next, 0, next.sector_count());
      std::unique_ptr<rio_dir> root = driver->GetRoot();
      PutFile(*root, u"after", kNew);
      EXPECT_TRUE(Succeeded(Dismount(*root)));
    }
    WriteFile(made.image, next.bytes);
    EXPECT_TRUE(VolumeIsClean(made.image, GetParam()));
    const FileTree found = ExtractTree(made.image, GetParam());
    EXPECT_EQ(found.at("after"), kNew);
    if (const auto b = found.find("d/b"); b != found.end()) {
      EXPECT_TRUE(std::equal(kTree.at("d/b").begin(), kTree.at("d/b").end(), b->second.begin()));
    }
  }
}

// A restore onto the volume, cut after any of its writes. Whatever judges what is left, the next
// mount's repair or the checker's own, every file that the run leaves alone keeps its bytes, and
// every file it writes holds a prefix of what it was given, or its old bytes: never bytes of
// another file or of a freed cluster.
struct CutRestore {
  const char* name;
  // The files that the run writes, under the names it gives them, with their whole content.
  FileTree written;
  // The folders that the run makes first, parents first.
  std::vector<std::u16string> folders;
  // Files that the run does not finish: it writes them until the volume is full.
  size_t fill = 0;
  size_t after_size = 7000;  // of the file that the next run writes
};

void PrintTo(const CutRestore& run, std::ostream* stream) { *stream << run.name; }

std::u16string Utf16Path(const std::string& path) { return Utf8ToUtf16(path).text; }

// Every file of `found` is one of `before` untouched, or a prefix of what `run` writes under its
// name; each file of `before` that the run does not write is there.
testing::AssertionResult HoldsNoForeignBytes(const FileTree& found, const FileTree& before,
                                             const CutRestore& run) {
  for (const auto& [path, content] : found) {
    const auto meant = run.written.find(path);
    const auto old = before.find(path);
    const bool is_old = old != before.end() && old->second == content;
    const bool is_prefix = meant != run.written.end() && content.size() <= meant->second.size() &&
                           std::equal(content.begin(), content.end(), meant->second.begin());
    const bool is_fill = run.fill != 0 && path.starts_with("FILL/") &&
                         content == RandomContent(content.size(), std::hash<std::string>{}(path));
    // The checker keeps chains that no entry names as files of its own.
    const bool recovered = path.starts_with("FSCK") && path.ends_with(".REC");
    if (!is_old && !is_prefix && !is_fill && !recovered && path != "after") {
      const auto differs = [&](const Bytes& other) {
        return std::ranges::mismatch(content, other).in1 - content.begin();
      };
      return testing::AssertionFailure()
             << path << " holds " << content.size() << " other bytes, the given ones up to "
             << (meant != run.written.end() ? differs(meant->second) : 0) << ", the old ones up to "
             << (old != before.end() ? differs(old->second) : 0);
    }
  }
  for (const auto& [path, content] : before) {
    if (!run.written.contains(path) && !found.contains(path)) {
      return testing::AssertionFailure() << path << " is lost";
    }
  }
  return testing::AssertionSuccess();
}

void Restore(rio_dir& root, const CutRestore& run) {
  for (const std::u16string& folder : run.folders) {
    root.CreateDirectory(folder);
    ThrowIfFailed(root);
  }
  for (const auto& [path, content] : run.written) PutFile(root, Utf16Path(path), content);
  for (int number = 0; run.fill != 0; ++number) {
    const std::string path = "FILL/F" + std::to_string(number);
    PutFile(root, Utf16Path(path), RandomContent(run.fill, std::hash<std::string>{}(path)));
  }
}

FileTree LongNamedFolders() {
  FileTree tree;
  for (int number = 0; number < 40; ++number) {
    tree["Новая папка с длинным именем/подпапка/файл номер " + std::to_string(number) + ".txt"] =
        RandomContent(700 + 97 * number, 100 + number);
  }
  tree["Новая папка с длинным именем/A much longer name than eight dots three.bin"] =
      RandomContent(30'000, 99);
  return tree;
}

class FatRestoreCut : public testing::TestWithParam<std::tuple<VolumeType, CutRestore>> {};

TEST_P(FatRestoreCut, LeavesEveryFileWholeOrAPrefix) {
  const auto& [type, run] = GetParam();
  const FatVolume made(type, kTree, {"-s", "1"}, type == kFat32 ? 40 * kMiB : 8 * kMiB);
  const Bytes before = ReadFile(made.image);
  const Bytes after_content = RandomContent(run.after_size, 8);

  uint64_t writes = 0;
  {
    MemoryDisk disk(before);
    const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
    std::unique_ptr<rio_dir> root = driver->GetRoot();
    static_cast<void>(ErrorOf([&] { Restore(*root, run); }));
    ASSERT_TRUE(Succeeded(Dismount(*root)));
    writes = disk.writes;
    WriteFile(made.image, disk.bytes);
    ASSERT_TRUE(VolumeIsClean(made.image, type));
    ASSERT_TRUE(HoldsNoForeignBytes(ExtractTree(made.image, type), kTree, run));
  }
  for (const WriteCut& cut : WriteCuts(writes)) {
    if (cut.made % SweepStride(7) != 0 && !cut.flush_fails) continue;
    SCOPED_TRACE(cut.Name());
    MemoryDisk disk(before);
    disk.fails = [fails = cut.Fails()](IoCode code, uint64_t, uint64_t) { return fails(code); };
    {
      const auto driver = CreateFATDriver(disk, 0, disk.sector_count());
      std::unique_ptr<rio_dir> root = driver->GetRoot();
      const bool restored = Succeeded(ErrorOf([&] { Restore(*root, run); }));
      // A run refused from its first write may well dismount cleanly, having changed nothing.
      EXPECT_FALSE(restored && Succeeded(Dismount(*root)));
    }
    // What the other readers find: at worst what the checker would repair.
    WriteFile(made.image, disk.bytes);
    EXPECT_LE(RunCommand({"fsck.fat", "-n", made.image}).status, 1);
    EXPECT_TRUE(HoldsNoForeignBytes(ExtractTree(made.image, type), kTree, run));

    // Ours, before the next change.
    MemoryDisk next(disk.bytes);
    {
      const auto driver = CreateFATDriver(next, 0, next.sector_count());
      std::unique_ptr<rio_dir> root = driver->GetRoot();
      PutFile(*root, u"after", after_content);
      EXPECT_TRUE(Succeeded(Dismount(*root)));
    }
    WriteFile(made.image, next.bytes);
    // The chains that the cut left to no entry are saved in the root as the checker saves them;
    // where a full volume's root cannot grow for them, they stay taken, and the mark asks for the
    // checker.
    if (run.fill == 0) {
      EXPECT_TRUE(VolumeIsClean(made.image, type));
    } else {
      EXPECT_LE(RunCommand({"fsck.fat", "-n", made.image}).status, 1);
    }
    const FileTree found = ExtractTree(made.image, type);
    EXPECT_EQ(found.at("after"), after_content);
    EXPECT_TRUE(HoldsNoForeignBytes(found, kTree, run));
  }
}

const CutRestore kRestores[] = {
    {"NewFoldersWithLongNames",
     LongNamedFolders(),
     {u"Новая папка с длинным именем", u"Новая папка с длинным именем/подпапка"}},
    {"ReplacedFiles", {{"a", RandomContent(12'000, 20)}, {"d/b", RandomContent(1000, 21)}}},
    {"AFullVolume", {}, {u"FILL"}, 1 * kMiB, 0},
};
INSTANTIATE_TEST_SUITE_P(, FatRestoreCut,
                         testing::Combine(testing::Values(kFat16, kFat32),
                                          testing::ValuesIn(kRestores)),
                         [](const auto& test) {
                           return testing::PrintToString(std::get<0>(test.param)) +
                                  std::get<1>(test.param).name;
                         });

// On a tree that cannot all be followed nothing is freed, and the mark stays for a checker.
TEST_P(FatLeftInUse, FreesNothingWhenTwoEntriesShareAChain) {
  FatVolume volume(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
  const Layout layout(volume);
  const uint64_t a = volume.EntryOffset(u"a");
  const uint64_t b = volume.root->OpenDir(u"d")->Find(u"b")->GetFileId();
  volume.root.reset();
  WriteFileRange(volume.image, b + 20, ReadFileRange(volume.image, a + 20, 2));
  WriteFileRange(volume.image, b + 26, ReadFileRange(volume.image, a + 26, 2));
  const uint32_t lost = layout.cluster_count - 5;
  for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
    layout.WriteEntry(volume.image, copy, lost, layout.EndMark());
    layout.MarkInUse(volume.image, copy);
  }
  volume.Mount();
  PutFile(*volume.root, u"new", kNew);
  EXPECT_TRUE(Succeeded(Dismount(*volume.root)));
  volume.root.reset();
  EXPECT_EQ(layout.ReadEntry(volume.image, 0, lost), layout.EndMark());
  EXPECT_TRUE(layout.InUse(volume.image, 0));
  EXPECT_EQ(ExtractTree(volume.image, GetParam()).at("new"), kNew);
}

// A chain that no entry names, offered as found while the volume is only read, may be all that is
// left of a file, and the run may be reading it: the repair before the first change keeps it taken
// and offered, no new file takes its clusters, and the run's end saves it in the root as the
// checker does, which the folder of found chains then no longer offers.
TEST_P(FatLeftInUse, ChainsFoundBeforeTheRepairAreKeptAndSavedAtTheEnd) {
  FatVolume volume(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
  const Layout layout(volume);
  volume.root.reset();
  const uint32_t lost = layout.cluster_count - 5;
  const Bytes chain = RandomContent(2 * layout.cluster_size, 31);
  WriteFileRange(volume.image, layout.data + uint64_t{lost - 2} * layout.cluster_size, chain);
  for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
    layout.WriteEntry(volume.image, copy, lost, lost + 1);
    layout.WriteEntry(volume.image, copy, lost + 1, layout.EndMark());
    layout.MarkInUse(volume.image, copy);
  }
  volume.Mount();
  const std::u16string found = u"[найденные файлы и папки]";
  EXPECT_THAT(ListNames(*volume.root), testing::Contains(found));
  EXPECT_THAT(ListNames(*volume.root->OpenDir(found)), testing::Contains(u"FSCK0000.REC"));
  const Bytes big = RandomContent(40 * layout.cluster_size, 32);
  PutFile(*volume.root, u"new", big);
  const auto folder = volume.root->OpenDir(found);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(GetFile(*folder, u"FSCK0000.REC"), chain);
  FileTree expected = kTree;
  expected["new"] = big;
  expected["FSCK0000.REC"] = chain;
  volume.ExpectHolds(expected);
  volume.Mount();
  EXPECT_THAT(ListNames(*volume.root), testing::Not(testing::Contains(found)));
}

// Clusters that link only among themselves in a ring, which no entry reaches, are kept too: each
// ring is broken as the checker breaks it and saved as it saves it, so that the files of the root
// are those that its repair of the volume as it was makes, byte for byte.
TEST_P(FatLeftInUse, RingsThatNoEntryReachesAreSavedAsTheCheckerSavesThem) {
  constexpr int kEnd = -1;
  const struct {
    const char* what;
    // From a cluster to the next, counted from 40 before the last.
    std::vector<std::pair<uint32_t, int>> links;
    size_t saved;  // Files that the checker makes of them.
  } cases[] = {
      {"a ring", {{3, 1}, {1, 4}, {4, 0}, {0, 2}, {2, 3}}, 1},
      {"two rings", {{0, 1}, {1, 2}, {2, 0}, {10, 11}, {11, 10}}, 2},
      {"a cluster linked to itself", {{7, 7}}, 1},
      {"a chain into a ring", {{20, 21}, {21, 2}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, 1},
      // Numbered by where each begins once broken: the ring's first.
      {"a ring and a chain", {{20, 39}, {39, 10}, {10, 20}, {30, 31}, {31, kEnd}}, 2},
  };
  for (const auto& [what, links, saved] : cases) {
    SCOPED_TRACE(what);
    FatVolume volume(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
    const Layout layout(volume);
    volume.root.reset();
    const uint32_t base = layout.cluster_count - 40;
    for (const auto& [from, to] : links) {
      const uint32_t cluster = base + from;
      WriteFileRange(volume.image, layout.data + uint64_t{cluster - 2} * layout.cluster_size,
                     RandomContent(layout.cluster_size, cluster));
      for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
        layout.WriteEntry(volume.image, copy, cluster,
                          to == kEnd ? layout.EndMark() : base + static_cast<uint32_t>(to));
      }
    }
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) layout.MarkInUse(volume.image, copy);
    FileTree expected = kTree;
    const FileTree found = FoundByTheFatChecker(volume.image);
    ASSERT_EQ(found.size(), saved);
    for (const auto& [path, bytes] : found) expected[path.substr(path.find('/') + 1)] = bytes;
    volume.Mount();
    PutFile(*volume.root, u"new", kNew);
    expected["new"] = kNew;
    volume.ExpectHolds(expected);
  }
}

// A repair that cannot read the volume refuses every change with the cause, and writes nothing.
TEST_P(FatLeftInUse, ARepairThatFailsRefusesTheChanges) {
  FatVolume volume(GetParam(), kTree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
  const Layout layout(volume);
  volume.root.reset();
  for (uint32_t copy = 0; copy < layout.fat_count; ++copy) layout.MarkInUse(volume.image, copy);
  const Bytes damaged = ReadFile(volume.image);
  volume.Mount();
  const uint64_t first_sub_sector = layout.data / 512 + (GetParam() == kFat32 ? 1 : 0);
  volume.disk->fails = [&](IoCode code, uint64_t sector, uint64_t) {
    return code == IoCode::kRead && sector >= first_sub_sector;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    volume.root->CreateDirectory(u"new");
    EXPECT_TRUE(FailedWith(volume.root->last_error(), FileError::kRead));
  }
  volume.root.reset();
  EXPECT_EQ(ReadFile(volume.image), damaged);
}

// On a volume left in use, copies of the table that differ are taken for what a run of ours left
// when it was cut only where the active copy frees nothing that the mirror still gives to a file's
// bytes or to a folder, and links no chain into another that the mirror holds apart: such a run
// frees a cluster once no entry names it. Otherwise every change is refused, naming the cluster
// and whose it is, and nothing is written; else the change goes ahead.
TEST_P(FatLeftInUse, CopiesApartAreWrittenOverOnlyWhereTheMirrorLosesNothing) {
  const std::u16string long_name = u"Длинное имя файла.bin";
  FileTree tree = kTree;
  tree["d/" + Utf16ToUtf8(long_name)] = RandomContent(2000, 4);
  // The clusters of the entry's chain, as the first copy of the table links them.
  const auto chain = [](const FatVolume& volume, const Layout& layout, uint64_t entry) {
    const Bytes bytes = ReadFileRange(volume.image, entry, 32);
    uint32_t cluster = LoadRecord<le16>(bytes, 20) << 16 | LoadRecord<le16>(bytes, 26);
    std::vector<uint32_t> clusters;
    while (cluster >= 2 && cluster < layout.cluster_count + 2 && clusters.size() < 64) {
      clusters.push_back(cluster);
      cluster = layout.ReadEntry(volume.image, 0, cluster);
    }
    return clusters;
  };
  const auto in_d = [](const FatVolume& volume, std::u16string_view name) {
    return volume.root->OpenDir(u"d")->Find(name)->GetFileId();
  };
  // The sentence that names the loss, where the active copy starts at sector `active` and the
  // mirror at `mirror`.
  const auto freed = [](uint32_t cluster, uint64_t active, uint64_t mirror, std::string owner) {
    return "кластер " + std::to_string(cluster) + " свободен в копии с сектора тома " +
           std::to_string(active) + ", а в копии с сектора тома " + std::to_string(mirror) + " " +
           owner + " На том ничего не записано.";
  };
  struct Copies {
    uint64_t active;
    uint64_t mirror;
  };
  const struct {
    const char* what;
    // Damages the copies; returns the sentence that the refusal ends with, or nothing where the
    // change goes ahead, and what the tree then holds.
    std::function<std::string(FatVolume&, const Layout&, Copies, FileTree&)> damage;
  } cases[] = {
      {"a cluster in the middle of a file",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t cluster = chain(volume, layout, layout.a_entry).at(3);
         layout.WriteEntry(volume.image, 0, cluster, 0);
         return freed(cluster, copies.active, copies.mirror, "принадлежит файлу '\\a'.");
       }},
      {"the last cluster of a file in a folder, by its long name",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t cluster = chain(volume, layout, in_d(volume, long_name)).back();
         layout.WriteEntry(volume.image, 0, cluster, 0);
         return freed(cluster, copies.active, copies.mirror,
                      "принадлежит файлу '\\d\\" + Utf16ToUtf8(long_name) + "'.");
       }},
      {"the cluster of a folder",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t cluster = chain(volume, layout, volume.EntryOffset(u"d")).at(0);
         layout.WriteEntry(volume.image, 0, cluster, 0);
         return freed(cluster, copies.active, copies.mirror, "принадлежит папке '\\d'.");
       }},
      {"a cluster that the mirror's tree, whose chains meet, may give",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t folder = chain(volume, layout, volume.EntryOffset(u"d")).back();
         layout.WriteEntry(volume.image, 1, folder, chain(volume, layout, layout.a_entry).at(0));
         const uint32_t lost = layout.cluster_count - 5;
         layout.WriteEntry(volume.image, 1, lost, layout.EndMark());
         return freed(lost, copies.active, copies.mirror,
                      "занят, и по этой копии папки тома не прослеживаются до конца: он может "
                      "принадлежать файлу или папке.");
       }},
      // The repair could not follow the active copy's chains and would write them over the only
      // copy that holds the files apart.
      {"a file's chain turned into another file's",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t b = chain(volume, layout, in_d(volume, u"b")).at(0);
         layout.WriteEntry(volume.image, 0, chain(volume, layout, layout.a_entry).at(1), b);
         return "по копии с сектора тома " + std::to_string(copies.active) +
                " список кластеров файла '\\a' ведет в кластер " + std::to_string(b) +
                " из списка кластеров '\\d\\b', а по копии с сектора тома " +
                std::to_string(copies.mirror) +
                " списки кластеров файлов и папок нигде не сходятся. На том ничего не записано.";
       }},
      {"a file's chain turned into one walked before it",
       [&](FatVolume& volume, const Layout& layout, Copies copies, FileTree&) {
         const uint32_t a = chain(volume, layout, layout.a_entry).at(2);
         layout.WriteEntry(volume.image, 0, chain(volume, layout, in_d(volume, u"b")).at(0), a);
         return "по копии с сектора тома " + std::to_string(copies.active) +
                " список кластеров файла '\\d\\b' ведет в кластер " + std::to_string(a) +
                " из списка кластеров '\\a', а по копии с сектора тома " +
                std::to_string(copies.mirror) +
                " списки кластеров файлов и папок нигде не сходятся. На том ничего не записано.";
       }},
      {"the clusters past the file's size, as a cut repair frees them",
       [&](FatVolume& volume, const Layout& layout, Copies, FileTree& tree) {
         const std::vector<uint32_t> clusters = chain(volume, layout, layout.a_entry);
         WriteFileRange(volume.image, layout.a_entry + 28, Layout::Value(true, 1000));
         layout.WriteEntry(volume.image, 0, clusters.at(1), layout.EndMark());
         for (size_t at = 2; at < clusters.size(); ++at) {
           layout.WriteEntry(volume.image, 0, clusters[at], 0);
         }
         tree["a"].resize(1000);
         return std::string();
       }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    FatVolume volume(GetParam(), tree, {"-s", "1"}, GetParam() == kFat32 ? 40 * kMiB : 8 * kMiB);
    Layout layout(volume);
    layout.a_entry = volume.EntryOffset(u"a");
    FileTree expected = tree;
    const Copies copies{layout.first_fat / 512, (layout.first_fat + layout.fat_bytes) / 512};
    const std::string says = damage(volume, layout, copies, expected);
    volume.root.reset();
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) layout.MarkInUse(volume.image, copy);
    const Bytes damaged = ReadFile(volume.image);
    volume.Mount();
    if (!says.empty()) {
      EXPECT_TRUE(
          RefusesChangesSaying(*volume.root, "Копии таблицы FAT расходятся, начиная с сектора"));
      EXPECT_TRUE(RefusesChangesSaying(
          *volume.root,
          "Том не был правильно отключен, но копии таблицы FAT расходятся не так, "
          "как их оставляет прерванная запись: " +
              says));
      volume.root.reset();
      EXPECT_EQ(ReadFile(volume.image), damaged);
      continue;
    }
    PutFile(*volume.root, u"new", kNew);
    expected["new"] = kNew;
    EXPECT_TRUE(volume.root->ok());
    volume.ExpectHolds(expected);
  }
}

// Copies of the table that differ otherwise than a run cut short leaves them are the checker's to
// judge: a change made through one would hand out the clusters of the files that the other
// describes, and the repair would write it over the other. Every change is refused, naming the
// first sector that differs, and the volume stays as it was.
class FatCopiesApart : public testing::TestWithParam<VolumeType> {};
INSTANTIATE_TEST_SUITE_P(, FatCopiesApart, testing::Values(kFat12, kFat16, kFat32),
                         testing::PrintToStringParamName());

TEST_P(FatCopiesApart, RefuseEveryChangeAndLeaveBothCopies) {
  struct Damage {
    const char* what;
    std::function<void(const Layout&, const Path&)> make;
  };
  const std::vector<Damage> damages = {
      {"the first copy zeroed",
       [](const Layout& layout, const Path& image) {
         WriteFileRange(image, layout.first_fat, Bytes(layout.fat_bytes));
       }},
      {"the first sector of the first copy zeroed",
       [](const Layout& layout, const Path& image) {
         WriteFileRange(image, layout.first_fat, Bytes(512));
       }},
      {"an entry of the second copy changed on a volume cleanly left",
       [](const Layout& layout, const Path& image) {
         const uint64_t at = layout.first_fat + layout.fat_bytes + 41;
         const Bytes changed = {static_cast<uint8_t>(ReadFileRange(image, at, 1)[0] ^ 0x5A)};
         WriteFileRange(image, at, changed);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const uint64_t size = GetParam() == kFat32   ? 40 * kMiB
                          : GetParam() == kFat16 ? 8 * kMiB
                                                 : 2 * kMiB;
    FatVolume volume(GetParam(), kTree, {"-s", "1"}, size);
    const Layout layout(volume);
    volume.root.reset();
    damage.make(layout, volume.image);
    const Bytes damaged = ReadFile(volume.image);
    volume.Mount();
    ASSERT_NE(volume.root, nullptr);
    EXPECT_TRUE(
        RefusesChangesSaying(*volume.root, "Копии таблицы FAT расходятся, начиная с сектора"));
    EXPECT_TRUE(RefusesChangesSaying(*volume.root, "пока его не исправит проверка диска"));
    volume.root.reset();
    EXPECT_EQ(ReadFile(volume.image), damaged);
  }
}

}  // namespace
}  // namespace support
