#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/command.h"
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

// A program that runs beside the test, whose standard output the test reads line by line.
class Child {
 public:
  explicit Child(std::vector<std::string> command) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) throw std::runtime_error(command[0] + " is not installed");
    out_ = ends[0];
  }

  ~Child() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The next line, without its end; throws when none comes in time.
  std::string ReadLine(std::chrono::milliseconds timeout = 20s) {
    std::optional<std::string> line = TryReadLine(timeout);
    if (!line) throw std::runtime_error("no line came: '" + buffer_ + "'");
    return *line;
  }

  // The next line, or none when the program ended or said nothing more in time.
  std::optional<std::string> TryReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{.fd = out_, .events = POLLIN};
      char chunk[256];
      const ssize_t got = left.count() > 0 && poll(&ready, 1, left.count()) == 1
                              ? read(out_, chunk, sizeof chunk)
                              : 0;
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, got);
    }
  }

  // The exit status; throws when the program keeps running.
  int Wait(std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (int status; std::chrono::steady_clock::now() < deadline;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("the program did not end");
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  std::string buffer_;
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
    for (int page = 1; page <= 11; ++page) {
      const std::filesystem::path file = out + "/page-" + std::to_string(page) + ".png";
      ASSERT_TRUE(exists(file)) << file;
      EXPECT_TRUE(support::CommandSucceeds({"pngcheck", file.string()}));
      pages.push_back(ReadFile(file));
      EXPECT_EQ(pages.back().substr(16, 8), mode.size) << file;
    }
    for (size_t page = 1; page < pages.size(); ++page) EXPECT_NE(pages[page], pages[0]);
    EXPECT_FALSE(std::filesystem::exists(out + "/page-12.png"));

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
  Child server({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset"});
  setenv("DISPLAY", (":" + server.ReadLine()).c_str(), 1);

  Child gallery({GALLERY});
  const std::string window = support::OutputOf(
      {"xdotool", "search", "--sync", "--onlyvisible", "--class", "widget-gallery"});
  const std::string id = window.substr(0, window.find('\n'));
  EXPECT_THAT(support::OutputOf({"xdotool", "getwindowname", id}), "Галерея элементов\n");
  support::OutputOf({"xdotool", "windowsize", "--sync", id, "800", "600", "windowfocus", id});
  // The tab of the third page, then the next one. A loaded machine may hand the program the
  // click before the new size, which puts it elsewhere: click again until the page turns.
  std::optional<std::string> turned;
  for (int tries = 0; tries < 20 && !turned; ++tries) {
    support::OutputOf({"xdotool", "mousemove", "--window", id, "143", "103", "click", "1"});
    turned = gallery.TryReadLine(2s);
  }
  EXPECT_EQ(turned, "page 3");
  support::OutputOf({"xdotool", "key", "--window", id, "Right"});
  EXPECT_EQ(gallery.ReadLine(), "page 4");

  // The dialog of the last menu, closed with Escape, then with Return.
  const support::Command open_about{"xdotool", "key",  "--window", id,
                                    "F10",     "Left", "Down",     "Return"};
  support::OutputOf(open_about);
  support::OutputOf({"xdotool", "key", "--window", id, "Escape"});
  EXPECT_EQ(gallery.ReadLine(), "about 0");
  support::OutputOf(open_about);
  support::OutputOf({"xdotool", "key", "--window", id, "Return"});
  EXPECT_EQ(gallery.ReadLine(), "about 1");

  // The close button at the right end of the main window's caption. The window may be gone
  // before xdotool is done with it.
  support::RunCommand({"xdotool", "mousemove", "--window", id, "784", "14", "click", "1"});
  EXPECT_EQ(gallery.Wait(), 0);
}

}  // namespace
