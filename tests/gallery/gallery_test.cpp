#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The red, green and blue of a pixel of a PNG file, as netpbm reads it.
std::array<int, 3> PixelAt(const std::string& file, int x, int y) {
  const std::string image = support::OutputOf({"pngtopnm", file});
  int width = 0;
  int height = 0;
  int header = 0;
  if (std::sscanf(image.c_str(), "P6 %d %d 255%n", &width, &height, &header) != 2 || x >= width ||
      y >= height) {
    throw std::runtime_error(file + " is not a picture of that size");
  }
  const size_t at = header + 1 + (size_t(y) * width + x) * 3;
  return {uint8_t(image[at]), uint8_t(image[at + 1]), uint8_t(image[at + 2])};
}

using support::Child;

// The gallery, started with `arguments`, in a window of a virtual X server of its own. It reports
// when its loop rests, and the tests wait for that, never for a time.
class GalleryWindow {
 public:
  explicit GalleryWindow(const std::vector<std::string>& arguments = {})
      : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"}),
        gallery(OnTheServer(server_, arguments)),
        id(Shown(gallery)) {}

  // At 800 by 600 and focused, where the tests' clicks expect the window.
  void Resize() const {
    support::OutputOf({"xdotool", "windowsize", "--sync", id, "800", "600", "windowfocus", id});
  }
  // The next line that tells what the user did, past those that tell when the loop rests.
  std::optional<std::string> TrySaid(std::chrono::milliseconds timeout) {
    std::optional<std::string> line;
    do {
      line = gallery.TryReadLine(timeout);
    } while (line && (line->starts_with("idle ") || line->starts_with("file dialog") ||
                      *line == "dialog" || *line == "modal none"));
    return line;
  }
  std::string Said() { return TrySaid(20s).value_or("(nothing)"); }
  // A click at that point of the window, again until the gallery says a line: a loaded machine
  // may hand the program the click before the new size, which puts it elsewhere.
  std::optional<std::string> ClickUntilSaid(int x, int y) {
    std::optional<std::string> said;
    for (int tries = 0; tries < 20 && !said; ++tries) {
      Click(x, y);
      said = TrySaid(2s);
    }
    return said;
  }
  void Click(int x, int y) const {
    support::OutputOf({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y),
                       "click", "1"});
  }
  // The close button at the right end of the main window's caption; the gallery's exit status.
  // The window may be gone before xdotool is done with it.
  int Close() {
    support::RunCommand({"xdotool", "mousemove", "--window", id, "784", "14", "click", "1"});
    return gallery.Wait();
  }

 private:
  // The gallery's command, once DISPLAY names the server for it.
  static std::vector<std::string> OnTheServer(Child& server,
                                              const std::vector<std::string>& arguments) {
    setenv("DISPLAY", (":" + server.ReadLine()).c_str(), 1);
    std::vector<std::string> command{GALLERY, "--report-idle"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }
  // The window, once the gallery's loop has come to rest with it shown.
  static std::string Shown(Child& gallery) {
    gallery.WaitFor("idle 0");
    const std::string window = support::OutputOf(
        {"xdotool", "search", "--sync", "--onlyvisible", "--class", "widget-gallery"});
    return window.substr(0, window.find('\n'));
  }

  Child server_;

 public:
  Child gallery;
  const std::string id;
};

// In the default mode, in full colour, and in the two plain modes that the default falls back to.
TEST(WidgetGallery, SavesEachPageAsAPictureInEveryDepth) {
  const struct {
    std::vector<std::string> options;
    std::string size;  // as the PNG header has it
    bool themed;
  } modes[] = {
      {{}, std::string("\0\0\x03\x20\0\0\x02\x58", 8), true},
      {{"-video", "800x600x24"}, std::string("\0\0\x03\x20\0\0\x02\x58", 8), true},
      {{"-video", "640x480x8"}, std::string("\0\0\x02\x80\0\0\x01\xe0", 8), false},
      {{"-video", "640x480x4"}, std::string("\0\0\x02\x80\0\0\x01\xe0", 8), false},
  };
  for (const auto& mode : modes) {
    const support::ScratchDir folder;
    const std::string out = (folder.path() / "pages").string();
    support::Command command{GALLERY, "--screenshots", out};
    command.insert(command.end(), mode.options.begin(), mode.options.end());
    EXPECT_TRUE(support::CommandSucceeds(command));
    std::vector<std::string> pages;
    for (int page = 1; page <= 14; ++page) {
      const std::filesystem::path file = out + "/page-" + std::to_string(page) + ".png";
      ASSERT_TRUE(exists(file)) << file;
      EXPECT_TRUE(support::CommandSucceeds({"pngcheck", file.string()}));
      pages.push_back(ReadFile(file));
      EXPECT_EQ(pages.back().substr(16, 8), mode.size) << file;
    }
    for (size_t page = 1; page < pages.size(); ++page) EXPECT_NE(pages[page], pages[0]);
    EXPECT_FALSE(std::filesystem::exists(out + "/page-15.png"));
    // Each box and dialog of the page of dialogs, up over the page.
    for (const char* dialog :
         {"box-error", "box-information", "box-question", "box-warning", "box-custom", "box-check",
          "box-countdown", "box-countdown-only", "box-long", "error-dialog", "error-dialog-details",
          "pending", "pending-cancel", "operation", "about", "help-popup", "tooltip"}) {
      const std::filesystem::path file = out + "/" + dialog + ".png";
      ASSERT_TRUE(exists(file)) << file;
      EXPECT_NE(ReadFile(file), pages.back()) << file;
    }

    // The main window stands in its frame, under a caption in the selection's blue, or in the
    // built-in theme's shaded blue with rounded corners where the desktop shows.
    const std::string first = out + "/page-1.png";
    const auto [red, green, blue] = PixelAt(first, 400, 12);
    EXPECT_GT(blue, 100) << mode.size;
    EXPECT_LT(red, 60) << mode.size;
    if (mode.themed) {
      const std::array<int, 3> desktop{0x3A, 0x6E, 0xA5};
      const std::array<int, 3> corner = PixelAt(first, 0, 0);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(corner[channel], desktop[channel], 8) << channel;
      }
    }
  }

  const support::CommandResult wrong = support::RunCommand({GALLERY, "--screenshots"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, testing::HasSubstr("usage"));
}

TEST(WidgetGallery, TurnsPagesInAWindowAndClosesWithTheWindow) {
  GalleryWindow window;
  const std::string& id = window.id;
  EXPECT_THAT(support::OutputOf({"xdotool", "getwindowname", id}), "Галерея элементов\n");
  window.Resize();
  // The tab of the third page, then the next one.
  const std::optional<std::string> turned = window.ClickUntilSaid(143, 103);
  EXPECT_EQ(turned, "page 3");
  support::OutputOf({"xdotool", "key", "--window", id, "Right"});
  EXPECT_EQ(window.Said(), "page 4");

  // The dialog of the last menu, closed with Escape, then with Return.
  const support::Command open_about{"xdotool", "key",  "--window", id,
                                    "F10",     "Left", "Down",     "Return"};
  support::OutputOf(open_about);
  support::OutputOf({"xdotool", "key", "--window", id, "Escape"});
  EXPECT_EQ(window.Said(), "about 0");
  support::OutputOf(open_about);
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  EXPECT_EQ(window.Said(), "about 1");

  // The question of the last menu, answered by key: Return takes "Да", Escape cancels.
  const support::Command open_question{"xdotool", "key",  "--window", id,      "F10",
                                       "Left",    "Down", "Down",     "Return"};
  support::OutputOf(open_question);
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  EXPECT_EQ(window.Said(), "question 4");
  support::OutputOf(open_question);
  support::OutputOf({"xdotool", "key", "--window", id, "Escape"});
  EXPECT_EQ(window.Said(), "question 2");

  EXPECT_EQ(window.Close(), 0);
}

// The page "Выбор файла" over a disk given with --disk: the file dialog opens on the page's name
// and takes a typed name of a file to be written on drive C, and leaves nothing on the disk.
TEST(WidgetGallery, ChoosesAFileToWriteOnTheDisksDrive) {
  const support::ScratchDir folder;
  const support::Path disk = folder / "disk.img";
  const support::PartitionEntry partition{.start = 2048, .size = 63488, .type = 0x06};
  support::MakeDisk(disk, 32 * kMiB, 0x5AFE0001,
                    {{partition, support::VolumeType::kFat16, {{"readme.txt", {'r'}}}}});

  GalleryWindow window({"--disk", disk.string()});
  Child& gallery = window.gallery;
  const std::string& id = window.id;
  window.Resize();
  // The last tab.
  const std::optional<std::string> turned = window.ClickUntilSaid(730, 103);
  ASSERT_EQ(turned, "page 13");
  // "Файл для записи...": the page's name, after the folder that the page's tree has opened by
  // then, with the cursor after it. Erased, it leaves the keys in the name box: a name typed anew
  // goes there, Delete takes away the letter after the cursor, and Shift+End after Home selects
  // the whole name, which the next one replaces. OK after the type box.
  const std::string ready = "file dialog ok: ";
  std::string shown;
  for (int tries = 0; tries < 20 && shown.empty(); ++tries) {
    window.Click(85, 136);
    while (const std::optional<std::string> line = gallery.TryReadLine(2s)) {
      if (line->starts_with(ready) && line->ends_with("архив")) {
        shown = line->substr(ready.size());
        break;
      }
    }
  }
  ASSERT_FALSE(shown.empty());
  const auto keys = [&](std::vector<std::string> names) {
    names.insert(names.begin(), {"xdotool", "key", "--window", id});
    support::OutputOf(names);
  };
  support::OutputOf({"xdotool", "type", "--window", id, "--", "-1"});
  gallery.WaitFor(ready + shown + "-1");
  // A key for each character, not for each byte of its UTF-8.
  const size_t characters =
      std::ranges::count_if(shown + "-1", [](char byte) { return (byte & 0xC0) != 0x80; });
  keys(std::vector<std::string>(characters, "BackSpace"));
  gallery.WaitFor("file dialog: ");
  support::OutputOf({"xdotool", "type", "--window", id, "C:\\xfirst.txt"});
  gallery.WaitFor(ready + "C:\\xfirst.txt");
  keys({"Home", "Right", "Right", "Right", "Delete"});
  gallery.WaitFor(ready + "C:\\first.txt");
  keys({"Home", "shift+End"});
  support::OutputOf({"xdotool", "type", "--window", id, "C:\\chosen.txt"});
  gallery.WaitFor(ready + "C:\\chosen.txt");
  keys({"Tab", "Tab", "Return"});
  EXPECT_EQ(window.Said(), "file C:\\chosen.txt");

  EXPECT_EQ(window.Close(), 0);
  // The write check made its test file and removed it again.
  const support::Path volume = folder / "volume.img";
  support::ExtractPartition(disk, partition, volume);
  const std::string listing = support::OutputOf({"mdir", "-i", volume.string(), "::"});
  EXPECT_THAT(listing, testing::HasSubstr("readme"));
  EXPECT_THAT(listing, testing::Not(testing::HasSubstr("chosen")));
  EXPECT_TRUE(support::CommandSucceeds({"fsck.fat", "-n", volume.string()}));
}

TEST(WidgetGallery, SavesTheHelpAtAContextInPlaceOfThePages) {
  const support::ScratchDir folder;
  const std::string out = (folder.path() / "help").string();
  EXPECT_TRUE(
      support::CommandSucceeds({GALLERY, "--screenshots", out, "--help-context", "100130"}));
  const std::string file = out + "/help-100130.png";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(support::CommandSucceeds({"pngcheck", file}));
  EXPECT_FALSE(std::filesystem::exists(out + "/page-1.png"));
  // The help's page stands right of its contents, under the banner's blue.
  const auto [red, green, blue] = PixelAt(file, 600, 105);
  EXPECT_GT(blue, 180);
  EXPECT_LT(red, 120);

  EXPECT_EQ(support::RunCommand({GALLERY, "--help-context", "x"}).status, 2);

  // A context without a topic: the box that says so is saved in place of the help and closed,
  // and the run ends as failed.
  EXPECT_EQ(support::RunCommand({GALLERY, "--screenshots", out, "--help-context", "4242"}).status,
            1);
  const std::string box = out + "/help-4242.png";
  ASSERT_TRUE(std::filesystem::exists(box));
  EXPECT_TRUE(support::CommandSucceeds({"pngcheck", box}));
}

TEST(WidgetGallery, OpensTheHelpAndFollowsALink) {
  GalleryWindow window;
  Child& gallery = window.gallery;
  const std::string& id = window.id;
  // F1 opens the contents; a loaded machine may take the key before the window is ready.
  std::optional<std::string> opened;
  for (int tries = 0; tries < 20 && !opened; ++tries) {
    support::OutputOf({"xdotool", "key", "--window", id, "F1"});
    opened = window.TrySaid(2s);
  }
  EXPECT_EQ(opened, "help ROOT");
  // The page has the keys: Tab goes to its first link, Return follows it.
  support::OutputOf({"xdotool", "key", "--window", id, "Tab", "Return"});
  EXPECT_EQ(window.Said(), "help BACKUP");
  // Alt+F4 closes the help, then the main window, which ends the program. The window may be gone
  // before xdotool is done with it.
  std::optional<int> status;
  for (int tries = 0; tries < 10 && !status; ++tries) {
    support::RunCommand({"xdotool", "key", "--window", id, "alt+F4"});
    try {
      status = gallery.Wait(1s);
    } catch (const std::exception&) {
      // Still running: the key closed the help, or came before the window took it.
    }
  }
  EXPECT_EQ(status, 0);
}

}  // namespace

// A disk of a FAT and an ext2 volume, whose names the page of files shows as written.
void MakeFilesDisk(const std::filesystem::path& image) {
  const Bytes text{'h', 'i', '\n'};
  support::MakeDisk(image, 64 * kMiB, 0x51DE0001,
                    {{{2048, 61440, 0x83},
                      support::VolumeType::kExt2,
                      {{"a<b&c.txt", text}, {"Папка/\uF800x", text}, {"Ελληνικά.txt", text}}},
                     {{63488, 65536, 0x06},
                      support::VolumeType::kFat16,
                      {{"Документы/Отчёт за 2026 год.txt", text}, {"a&b.txt", text}}}});
}

TEST(WidgetGallery, AClickInTheListOfFilesMakesAFileCurrent) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "disk.img";
  MakeFilesDisk(disk);
  GalleryWindow window({"--disk-ro", disk.string()});
  const std::string& id = window.id;
  window.Resize();
  const std::optional<std::string> turned = window.ClickUntilSaid(143, 103);
  ASSERT_EQ(turned, "page 3");
  for (int page = 4; page <= 14; ++page) {
    support::OutputOf({"xdotool", "key", "--window", id, "Right"});
    ASSERT_EQ(window.Said(), "page " + std::to_string(page));
  }
  // The list shows the first lettered volume, the FAT one, sorted by name: a click on the first
  // row, then the second.
  window.Click(330, 180);
  EXPECT_EQ(window.Said(), "current a&b.txt");
  window.Click(330, 200);
  EXPECT_EQ(window.Said(), "current Документы");
  EXPECT_EQ(window.Close(), 0);
}
