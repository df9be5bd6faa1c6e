/*
 * Checks where the program puts its data folder and its temporary files, and that creating a file
 * under a name taken by a symbolic link fails instead of writing through the link. Two tests work
 * in real folders of the host and remove what they made there. TMPDIR belongs to the whole
 * process, so a guard object holds it for the life of one loop pass.
 */
#include "files/layer/program_folders.h"

#include "files/layer/dos_dir.h"
#include "platform/host_files.h"
#include "support/scratch.h"

namespace Processor {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolders, DataLiesBesideTheProgram) {
  const fs::path expected = fs::path(platform::ProgramPath()).parent_path() / "data/folders_test";
  // The second call meets a folder that is already there and has to accept it.
  for (int call = 0; call < 2; ++call) {
    const auto folder = OpenDataFolder(u"folders_test");
    ASSERT_TRUE(folder);
    EXPECT_EQ(fs::path(folder->GetPath()), expected);
  }
  // Removal succeeds only for an existing, empty folder.
  EXPECT_TRUE(fs::remove(expected));
}

// Sets TMPDIR for the length of a test.
class TemporaryFolderVariable {
 public:
  explicit TemporaryFolderVariable(const char* value) {
    // Copied before setenv, which may make the pointer from getenv invalid.
    if (const char* now = std::getenv("TMPDIR")) was_ = now;
    setenv("TMPDIR", value, 1);
  }
  ~TemporaryFolderVariable() { setenv("TMPDIR", was_.c_str(), 1); }
  TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
  TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

 private:
  std::string was_ = "/tmp";
};

TEST(ProgramFolders, TemporaryFilesAreNewAndPrivateInTheHostsTemporaryFolder) {
  const support::ScratchDir scratch;
  // A relative TMPDIR names no one folder: /tmp is taken.
  for (const auto& [variable, folder] : {std::pair{scratch.path().string(), scratch.path()},
                                         std::pair{std::string("tmp"), fs::path("/tmp")}}) {
    const TemporaryFolderVariable chosen(variable.c_str());
    String paths[2];
    for (String& path : paths) ASSERT_TRUE(CreateTempFile(path));
    EXPECT_NE(paths[0], paths[1]);
    for (const String& path : paths) {
      const fs::path file = path.ToUtf8();
      EXPECT_EQ(file.parent_path(), folder);
      EXPECT_THAT(file.filename().string(), testing::MatchesRegex(R"(tmp[0-9]+\.tmp)"));
      EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
      fs::remove(file);
    }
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
  // Had the link been followed, its missing target would exist now.
  EXPECT_FALSE(fs::exists(scratch / "victim"));
}

}  // namespace
}  // namespace Processor
