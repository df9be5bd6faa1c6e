#include <map>
#include <string>

#include "files/fat/fat_driver.h"
#include "framework/text/error_format.h"
#include "runtime/base/folder_walk.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using testing::HasSubstr;

// Forty files whose entries all name the first cluster of A share all of its chain, as a damaged
// volume of a hundred thousand such files does: each is named once, with the first 16 others that
// the walk meets and "и другие", and what the volume keeps of the others that they are told is one
// set for each set told, not one for each file.
TEST(FatClaims, FilesThatAllShareOneChainAreEachNamedAndEachSetOfOthersIsKeptOnce) {
  constexpr int kFiles = 40;
  const auto name_of = [](int index) { return "F" + std::to_string(100 + index); };
  FileTree tree = {{"A", RandomContent(3000, 1)}};
  for (int index = 0; index < kFiles; ++index) tree[name_of(index)] = RandomContent(10, 2 + index);
  FatVolume volume(VolumeType::kFat16, tree);
  const Bytes first = ReadFileRange(volume.image, volume.EntryOffset(u"A") + 26, 2);
  std::vector<uint64_t> entries;
  for (int index = 0; index < kFiles; ++index) {
    const std::string name = name_of(index);
    entries.push_back(volume.EntryOffset(std::u16string(name.begin(), name.end())));
  }
  volume.root.reset();
  for (const uint64_t entry : entries) WriteFileRange(volume.image, entry + 26, first);

  const auto driver = CreateFATDriver(*volume.disk, 0, volume.disk->sector_count());
  ASSERT_TRUE(driver);
  const auto root = driver->GetRoot();
  std::map<std::string, std::string> said;  // Of each place named, by its path.
  WalkFolders(*root, u"D:\\", [&](const std::u16string& path, ErrorRef error) {
    if (error) said[Processor::String(path).ToUtf8()] = Processor::ErrorDisplayText(error).ToUtf8();
  });
  // The lowest 16 of those that the walk meets, the file itself left out.
  const auto others_of = [&](const std::string& file) {
    std::string others;
    int named = 0;
    for (const auto& [name, content] : tree) {
      if (name == file || named == 16) continue;
      others += (named++ ? ", " : "") + name;
    }
    return others + " и другие";
  };
  ASSERT_EQ(said.size(), size_t{kFiles} + 1);
  for (const auto& [name, content] : tree) {
    const std::string place = "D:\\[общие кластеры " + name + "]";
    ASSERT_TRUE(said.contains(place)) << place;
    EXPECT_EQ(said[place], "Список кластеров файла " + name + " сходится со списками файлов " +
                               others_of(name) +
                               ": кластеры после мест встречи принадлежат и им. Байты файла "
                               "сохранены такими, как прочитаны.");
  }
  // A, each of the 15 lowest F files and all the others, each told the same 16 lowest.
  const auto& claims = static_cast<fat::FATDriver&>(*driver).file_claims();
  EXPECT_EQ(claims.sets_told(), 17u);
}

}  // namespace
}  // namespace support
