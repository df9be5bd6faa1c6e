/*
 * Runs the gallery program as a child process over disk images and judges it from outside: by exit
 * status, error text, saved pictures and the lines it prints. The two screenshot tests hash the
 * images before and after the run, so a changed byte shows even when the program reports success.
 * The last test needs a display, so it starts its own X server first and then plays the user with
 * xdotool. Images and pictures live in a scratch folder that each of these tests declares first,
 * so it outlives whatever uses it.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/child.h"
#include "support/command.h"
#include "support/machine/disk_views.h"
#include "support/scratch.h"

namespace {

using namespace std::chrono_literals;
using support::Child;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error, so callers check that it exists first.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// sha256sum prints the digest, then a space and the file name; the cut at the first space keeps
// the path out of the comparison.
std::string Hash(const support::Path& image) {
  const std::string line = support::OutputOf({"sha256sum", image.string()});
  return line.substr(0, line.find(' '));
}

// Keeps the order of the images, so two results compare disk by disk.
std::vector<std::string> Hashes(const std::vector<support::Path>& images) {
  std::vector<std::string> hashes;
  for (const support::Path& image : images) hashes.push_back(Hash(image));
  return hashes;
}

// Takes the command by value and repeats the option before each image: two images and "--disk"
// append "--disk a.img --disk b.img".
support::Command WithDisks(support::Command command, const std::vector<support::Path>& images,
                           const char* option) {
  for (const support::Path& image : images) {
    command.push_back(option);
    command.push_back(image.string());
  }
  return command;
}

// Every page and dialog is saved, and not one byte of the writable disks changes.
TEST(DiskGallery, SavesEveryPageWithoutWritingTheDisks) {
  const support::ScratchDir folder;
  const std::vector<support::Path> images = support::MakeDiskViewImages(folder.path());
  // Must be taken before the gallery starts, as it is what the last check compares with.
  const std::vector<std::string> before = Hashes(images);
  const std::string out = (folder.path() / "pages").string();
  EXPECT_TRUE(support::CommandSucceeds(
      WithDisks({GALLERY, "--screenshots", out, "-video", "800x600x24"}, images, "--disk")));
  std::vector<std::string> pictures;
  for (const char* page : {"map", "partitions", "disks", "pending", "lock", "lock-dialog",
                           "question-disk-error", "question-disk-in-use", "sheet-disk-1",
                           "sheet-1-1", "sheet-2-2", "resizer", "select-graph", "select-table"}) {
    // The names in the list are the file stems the program must use: "map" is looked for as
    // pages/map.png.
    const std::filesystem::path file = out + "/" + page + ".png";
    ASSERT_TRUE(exists(file)) << file;
    EXPECT_TRUE(support::CommandSucceeds({"pngcheck", file.string()}));
    pictures.push_back(ReadFile(file));
  }
  // Starts at 1 because picture 0, the map, is the one compared against. A run that saved the map
  // again under another page's name fails here.
  for (size_t index = 1; index < pictures.size(); ++index) EXPECT_NE(pictures[index], pictures[0]);
  EXPECT_EQ(Hashes(images), before);
}

// Needs no display: the run has to end while it reads its arguments, and the message has to name
// the missing option.
TEST(DiskGallery, WithoutADiskSaysSoAndAnswersTwo) {
  const support::CommandResult result = support::RunCommand({GALLERY});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, testing::HasSubstr("--disk"));
}

// Without a window nobody can answer the box of the computer check: the run ends at once with one
// line that says why, and status 1, instead of waiting for ever.
TEST(DiskGallery, ScreenshotsOfAMachineOfOnlyDynamicDisksEndWithOneLine) {
  const support::ScratchDir folder;
  ASSERT_TRUE(support::CommandSucceeds(
      {"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out", folder.path().string()}));
  std::vector<support::Path> images;
  for (int disk = 0; disk < 3; ++disk) {
    // These names, disk0.img to disk2.img, must match what the script writes into the folder.
    images.push_back(folder.path() / ("disk" + std::to_string(disk) + ".img"));
  }
  const std::vector<std::string> before = Hashes(images);
  const support::CommandResult run = support::RunCommand(
      WithDisks({"timeout", "120", GALLERY, "--screenshots", (folder.path() / "pages").string()},
                images, "--disk"));
  // timeout itself exits with 124 when the 120 seconds run out, so a gallery that hangs cannot
  // pass for one that ended with 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "disk-gallery: Обнаружен жесткий диск, не поддерживаемый Corvane\u00A0Stelvarin\u00A0Davu."
      " Не поддерживаются динамические диски Windows, диски EZ-Drive и некоторые другие.\n");
  EXPECT_EQ(Hashes(images), before);
}

// The gallery reports what happens in its window as lines on its output, and the test waits for
// those lines between one input and the next.
TEST(DiskGallery, PicksABlockOfTheMapInAWindowAndClosesWithIt) {
  const support::ScratchDir folder;
  const std::vector<support::Path> images = support::MakeDiskViewImages(folder.path());
  Child server({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
  // With -displayfd 1 the server picks a free display and prints its number once it accepts
  // clients; 99 becomes ":99". The variable must be set before the gallery and xdotool start,
  // since they inherit it.
  setenv("DISPLAY", (":" + server.ReadLine()).c_str(), 1);

  Child gallery(WithDisks({GALLERY}, images, "--disk-ro"));
  gallery.WaitFor("ready");
  const std::string window = support::OutputOf(
      {"xdotool", "search", "--sync", "--onlyvisible", "--class", "disk-gallery"});
  // The search prints one window id per line; the first is used.
  const std::string id = window.substr(0, window.find('\n'));
  // The click positions below are relative to the window and hold for a size of 800 by 600.
  support::OutputOf({"xdotool", "windowsize", "--sync", id, "800", "600", "windowfocus", id});
  // The first partition of the first disk. A loaded machine may hand the program the click before
  // the new size: click again until a block becomes current.
  std::optional<std::string> said;
  // Both no line within 2 seconds and a line of another kind lead to another click, up to 20 in
  // all. The checks after the loop tell the two apart.
  for (int tries = 0; tries < 20 && !(said && said->starts_with("current")); ++tries) {
    support::OutputOf({"xdotool", "mousemove", "--window", id, "200", "135", "click", "1"});
    said = gallery.TryReadLine(2s);
  }
  ASSERT_TRUE(said);
  EXPECT_THAT(*said, testing::StartsWith("current "));
  // Its property sheet, from the tool bar above the map, closed with Escape.
  support::OutputOf({"xdotool", "mousemove", "--window", id, "62", "85", "click", "1"});
  // Escape may be sent only after the sheet is reported open, or it could reach the window too
  // early.
  gallery.WaitFor("properties");
  support::OutputOf({"xdotool", "key", "--window", id, "Escape"});
  EXPECT_EQ(gallery.ReadLine(), "properties closed");
  // This click, 16 pixels from the right edge, is to close the window. The result of xdotool is
  // dropped; the exit status of the gallery decides.
  support::RunCommand({"xdotool", "mousemove", "--window", id, "784", "14", "click", "1"});
  EXPECT_EQ(gallery.Wait(), 0);
}

}  // namespace
