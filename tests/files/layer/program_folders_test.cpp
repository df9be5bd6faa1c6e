#include "files/layer/program_folders.h"

#include "files/layer/dos_dir.h"
#include "platform/host_files.h"
#include "support/scratch.h"

namespace Processor {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolders, DataLiesBesideTheProgram) {
  const fs::path expected = fs::path(platform::ProgramPath()).parent_path() / "data/folders_test";
  for (int call = 0; call < 2; ++call) {
    const auto folder = OpenDataFolder(u"folders_test");
    ASSERT_TRUE(folder);
    EXPECT_EQ(fs::path(folder->GetPath()), expected);
  }
  EXPECT_TRUE(fs::remove(expected));
}

TEST(ProgramFolders, TemporaryFilesAreNewAndPrivate) {
  String paths[2];
  for (String& path : paths) ASSERT_TRUE(CreateTempFile(path));
  EXPECT_NE(paths[0], paths[1]);
  for (const String& path : paths) {
    EXPECT_THAT(path.ToUtf8(), testing::MatchesRegex(R"(/tmp/tmp[0-9]+\.tmp)"));
    EXPECT_EQ(fs::status(path.ToUtf8()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(path.ToUtf8());
  }
}

TEST(ProgramFolders, ANewFileDoesNotFollowAPlantedLink) {
  const support::ScratchDir scratch;
  fs::create_symlink(scratch / "victim", scratch / "link");
  dos_dir folder(scratch.path().u16string());
  CreateNewFileRequest request;
  request.name = u"link";
  folder.QueryExtension(request);
  EXPECT_TRUE(folder.failed_with(FileError::kAlreadyExists));
  EXPECT_FALSE(fs::exists(scratch / "victim"));
}

}  // namespace
}  // namespace Processor
