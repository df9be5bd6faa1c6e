#include "imaging/archive/capacity_count.h"

#include <regex>

#include "imaging/archive/fixture.h"
#include "imaging/archive/tree_walk.h"
#include "support/command.h"

namespace Archive {
namespace {

// The bytes that a backup's own walk meets without a base point: every item is new. Of them,
// `found` are those of the files found again on the volume, which its damage gives.
uint64_t WalkedBytes(i_dir& source, uint64_t* found = nullptr) {
  Slot tree;
  uint64_t bytes = 0;
  const auto skip = [](auto&&...) { return Decision::kSkip; };
  for (TreeWalk walk(tree, source, skip); !walk.AtEnd(); walk.Advance()) {
    EXPECT_EQ(walk.Current().item->state, ItemState::kNew);
    bytes += walk.Current().entry->size;
    if (found && walk.CurrentPath().starts_with(u"C:\\[найденные файлы и папки]\\")) {
      *found += walk.Current().entry->size;
    }
  }
  return bytes;
}

// Leaves out the folders whose names begin with "yy" and the files whose names begin with "y",
// and cannot read the entries of the files whose names begin with "x", which then stay in.
class NameFilter final : public FileFilterer {
 public:
  bool AcceptFolder(uint32_t, i_dir&, i_dir::iterator&, std::u16string_view name,
                    std::u16string_view) override {
    return !name.starts_with(u"yy");
  }
  bool AcceptFile(uint32_t, i_dir&, const file_identifier&, i_dir::iterator& entry,
                  std::u16string_view name, std::u16string_view) override {
    if (name.starts_with(u"x")) entry.SetError(FileError::kRead);
    return !name.starts_with(u"x") && !name.starts_with(u"y");
  }
};

class CapacityCountTest : public ArchiveTest {
 protected:
  CapacityCountTest() {
    FileTree tree = {{"a/x", RandomContent(3000, 1)},
                     {"a/y", RandomContent(5000, 2)},
                     {"a/b/z", RandomContent(7000, 3)},
                     {"yy/w", RandomContent(900, 4)},
                     {"top", RandomContent(11000, 5)}};
    // Its names fit in one slot each, so that some of them begin a sector of the folder.
    for (int file = 0; file < 40; ++file) {
      tree["big/F" + std::to_string(100 + file)] = RandomContent(100 + file, 6 + file);
    }
    volume_ = &Mount(u'C', VolumeType::kFat16, tree);
    Mount(u'D', VolumeType::kExt2, {{"a/x", Text("5")}, {"A/y", Text("66")}, {"q", Text("7")}});
    // Set before the selections are made, so that their folders go through it.
    volume_->faults = [this](std::string_view operation, std::u16string_view name) {
      return operation == "open dir" && name.empty() && failed_opens_-- > 0;
    };
  }

  // A sector of the large folder past its first, and the first sector of a folder.
  void DamageFolders() {
    std::vector<uint64_t> sectors = {volume_->SectorOf(Text(".          "))};
    for (int file = 0; file < 40 && sectors.size() < 2; ++file) {
      try {
        sectors.push_back(volume_->SectorOf(Text("F" + std::to_string(100 + file) + "       ")));
      } catch (const std::runtime_error&) {
      }
    }
    ASSERT_EQ(sectors.size(), 2u);
    volume_->Remount();
    volume_->disk->fails = [sectors](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      return code == Fdisk::IoCode::kRead &&
             std::ranges::any_of(sectors, [&](uint64_t sector) { return sector - first < count; });
    };
  }

  Volume* volume_ = nullptr;
  int failed_opens_ = 0;
};

// The count of a full backup comes to what the backup's own walk meets: over whole volumes and
// picked items, with exclusions and a filter, through a folder that opens only when tried again,
// and past folders that cannot be listed, wholly or from halfway on.
TEST_F(CapacityCountTest, ComesToWhatTheBackupsWalkMeets) {
  NameFilter by_name;
  const auto filtered = [&](const Paths& paths) {
    ErrorRef error;
    return MakeSelection(ResolvePaths(root(), paths), by_name, nullptr, error);
  };
  const struct {
    const char* name;
    std::function<std::unique_ptr<i_dir>()> source;
    int failed_opens = 0;
  } cases[] = {
      {"volume", [&] { return Select(root(), {u"C:"}); }},
      {"a", [&] { return Select(root(), {u"C:\\a"}); }},
      {"a less y", [&] { return Select(root(), {u"C:\\a"}, {u"C:\\a\\y"}); }},
      {"picked",
       [&] {
         return Select(root(), {u"C:\\a\\b\\z", u"C:\\top", u"D:"});
       }},
      {"excluded folder",
       [&] {
         return Select(root(), {u"C:", u"D:"}, {u"D:\\A"});
       }},
      {"all but",
       [&] {
         return Select(root(), {}, {u"C:\\big", u"D:\\a\\x"});
       }},
      {"filtered", [&] { return filtered({u"C:"}); }},
      {"filtered, picked",
       [&] {
         return filtered({u"C:\\a", u"D:\\A"});
       }},
      {"a, opened again", [&] { return Select(root(), {u"C:\\a"}); }, 1},
      {"filtered, opened again", [&] { return filtered({u"C:"}); }, 2},
      {"plain", [&] { return std::unique_ptr<i_dir>(Open(u"C:\\")); }},
  };
  const auto never = [] { return false; };
  std::map<std::string, uint64_t> intact;
  for (const bool damaged : {false, true}) {
    if (damaged) DamageFolders();
    for (const auto& [name, source, failed_opens] : cases) {
      SCOPED_TRACE(std::string(name) + (damaged ? ", damaged" : ""));
      failed_opens_ = failed_opens;
      uint64_t found = 0;
      const uint64_t walked = WalkedBytes(*source(), &found);
      failed_opens_ = failed_opens;
      const uint64_t counted = CountFullCapacity(*source(), never);
      EXPECT_EQ(counted, walked);
      if (!damaged) intact[name] = counted;
      // The files of the entries passed over are left out of their folders, and their chains of
      // clusters, whole clusters each, are found again at the root.
      if (damaged && std::string_view(name) == "volume") {
        EXPECT_GT(found, 0u);
        EXPECT_LT(counted - found, intact[name]);
      }
    }
  }
  // Independently of the walk: what is left out is what its files hold.
  EXPECT_EQ(intact["a"] - intact["a less y"], 5000u);
  EXPECT_EQ(intact["volume"] - intact["filtered"], 5000u + 900u);
  EXPECT_EQ(intact["a, opened again"], intact["a"]);
}

// Below a picked folder the filter is given each path as the folder itself shows it, a name that
// only quotes can show in quotes, as the backup's selection gives it: a filter by path leaves out
// in the count what it leaves out of the backup.
TEST_F(CapacityCountTest, GivesTheFilterThePathsThatTheSelectionGives) {
  Mount(u'E', VolumeType::kExt2,
        {{"tab\tdir/f", RandomContent(700, 1)},
         {"tab\tdir/in/g", RandomContent(300, 2)},
         {"plain/h", RandomContent(50, 3)}});
  // Leaves out what lies in the folder as its path shows it.
  struct ByPath final : FileFilterer {
    bool AcceptFolder(uint32_t, i_dir& folder, i_dir::iterator&, std::u16string_view,
                      std::u16string_view path) override {
      EXPECT_EQ(path, folder.GetPath());
      return true;
    }
    bool AcceptFile(uint32_t, i_dir& folder, const file_identifier&, i_dir::iterator&,
                    std::u16string_view, std::u16string_view path) override {
      EXPECT_EQ(path, folder.GetPath());
      return !leave_out || path != u"E:\\\"tab^Idir\"\\";
    }
    bool leave_out = false;
  } by_path;
  ErrorRef error;
  const auto source = [&] {
    return MakeSelection(ResolvePaths(root(), Paths{u"E:"}), by_path, nullptr, error);
  };
  const uint64_t whole = WalkedBytes(*source());
  by_path.leave_out = true;
  const uint64_t walked = WalkedBytes(*source());
  EXPECT_EQ(whole - walked, 700u);
  EXPECT_EQ(CountFullCapacity(*source(), [] { return false; }), walked);
}

// A file whose inode cannot be read is left out of the count as the walk leaves it out, with the
// others whose inodes share its sector, and what its folder lists behind it is counted.
TEST_F(CapacityCountTest, LeavesOutTheFilesWhoseInodesCannotBeRead) {
  FileTree tree;
  for (int file = 0; file < 12; ++file) {
    tree["e" + std::to_string(10 + file)] = RandomContent(100 * (file + 1), 50 + file);
  }
  Volume& volume = Mount(u'E', VolumeType::kExt2, tree);
  const uint64_t block_size = 1024 << LoadRecord<le32>(ReadFile(volume.image), 1024 + 24);
  const auto sector_of = [&](const std::string& name) {
    const std::string where = OutputOf({"debugfs", "-R", "imap /" + name, volume.image});
    std::smatch place;
    EXPECT_TRUE(std::regex_search(where, place, std::regex("block (\\d+), offset 0x([0-9a-f]+)")))
        << where;
    return (std::stoull(place[1]) * block_size + std::stoull(place[2], nullptr, 16)) / 512;
  };
  const uint64_t bad = sector_of("e15");
  uint64_t lost = 0;
  for (const auto& [name, content] : tree) {
    if (sector_of(name) == bad) lost += content.size();
  }
  const auto source = [&] { return Select(root(), {u"E:"}); };
  const uint64_t whole = WalkedBytes(*source());
  volume.FailReadsOf(bad);
  const uint64_t walked = WalkedBytes(*source());
  EXPECT_EQ(walked, whole - lost);
  EXPECT_EQ(CountFullCapacity(*source(), [] { return false; }), walked);
}

// Cancel stops the count at once, with what it has counted.
TEST_F(CapacityCountTest, StopsWhenItIsTold) {
  const auto source = Select(root(), {u"C:", u"D:"});
  const uint64_t whole = CountFullCapacity(*source, [] { return false; });
  for (const int steps : {0, 3, 30}) {
    int asked = 0;
    const uint64_t counted = CountFullCapacity(*source, [&] { return ++asked > steps; });
    EXPECT_EQ(asked, steps + 1);
    EXPECT_LT(counted, whole);
    if (steps == 0) {
      EXPECT_EQ(counted, 0u);
    }
  }
}

}  // namespace
}  // namespace Archive
