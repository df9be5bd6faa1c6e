// The built program in a window of a virtual X server, driven by xdotool: the server, a copy of the
// program, its window, the keys and clicks sent to it, the screen as any X client sees it, and one
// run of the program from its start to its end.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/command.h"
#include "support/spare_keys.h"

namespace xsession {

// A link to `from` at `to`, or a copy where the two lie on different file systems: the program of
// the sanitizers' build is large, and the tests run many at once.
inline void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::create_hard_link(from, to, error);
  if (error) std::filesystem::copy_file(from, to);
}

// The program with its resources in `folder`, so that its settings file lies there and it
// remembers nothing of an earlier run.
inline std::filesystem::path CopyProgram(const std::filesystem::path& folder) {
  const std::filesystem::path program = folder / "stelvarin";
  LinkOrCopy(STELVARIN, program);
  LinkOrCopy(std::filesystem::canonical(STELVARIN ".dat"), folder / "stelvarin.dat");
  return program;
}

// A disk of zeros in the folder. A machine without disks greets the user with a box as the window
// shows; a test of something else gives the program this disk so that no box stands before it.
inline std::filesystem::path BlankDisk(const std::filesystem::path& folder) {
  const std::filesystem::path disk = folder / "blank.img";
  std::ofstream(disk).close();
  std::filesystem::resize_file(disk, 64 << 20);
  return disk;
}

// Sets the variables while it lives, for a program started meanwhile, and then puts back what they
// were.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : previous_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// Standard error of the programs started in its scope goes into `file`, which the test reads.
class ErrorsInto {
 public:
  explicit ErrorsInto(const std::filesystem::path& file) : saved_(dup(STDERR_FILENO)) {
    const int own = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (own >= 0) {
      dup2(own, STDERR_FILENO);
      close(own);
    }
  }
  ErrorsInto(const ErrorsInto&) = delete;
  ErrorsInto& operator=(const ErrorsInto&) = delete;
  ~ErrorsInto() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

inline std::string ContentOf(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Xvfb on a display of its own, which DISPLAY names for every program started after it.
class VirtualScreen {
 public:
  explicit VirtualScreen(const std::vector<std::string>& options = {}) : server_(Command(options)) {
    setenv("DISPLAY", (":" + server_.ReadLine()).c_str(), 1);
  }

 private:
  static std::vector<std::string> Command(const std::vector<std::string>& options) {
    std::vector<std::string> command = {"Xvfb", "-displayfd",  "1",       "-screen",
                                        "0",    "1024x768x24", "-noreset"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }

  support::Child server_;
};

// The program's visible window, which the keys and clicks go to.
class Window {
 public:
  Window() {
    const std::string found =
        support::OutputOf({"xdotool", "search", "--sync", "--onlyvisible", "--class", "stelvarin"});
    id_ = found.substr(0, found.find('\n'));
  }

  const std::string& id() const { return id_; }
  void Keys(std::initializer_list<std::string> names) const {
    std::vector<std::string> command = {"xdotool", "key", "--window", id_};
    command.insert(command.end(), names.begin(), names.end());
    support::OutputOf(command);
  }
  // At a point of the window, from its top left corner.
  void Click(int x, int y) const {
    support::OutputOf({"xdotool", "mousemove", "--window", id_, std::to_string(x),
                       std::to_string(y), "click", "1"});
  }
  void Type(const std::string& text) const {
    support::BindSpareKeys(text);
    support::OutputOf({"xdotool", "type", "--window", id_, text});
  }
  // The program's menu: File, up to its last entry, Exit. The program may end before xdotool.
  void Quit() const {
    support::RunCommand({"xdotool", "key", "--window", id_, "F10", "Down", "Up", "Return"});
    // When the program ends on the press of Return, xdotool may send the release to the window
    // that has gone, which the server refuses: Return stays down on the server, which repeats it,
    // and a program started next on this screen takes one Return after another.
    support::RunCommand({"xdotool", "keyup", "Return"});
  }

 private:
  std::string id_;
};

// The two numbers that `xdotool getwindowgeometry` tells of a window in its line `field`, as
// "Position: 10,20" or "Geometry: 800x600".
struct NumberPair {
  int first = 0;
  int second = 0;
};
inline NumberPair WindowGeometryLine(const std::string& id, const std::string& field,
                                     char separator) {
  const std::string text = support::OutputOf({"xdotool", "getwindowgeometry", id});
  const std::string head = field + ": ";
  const std::string format = head + "%d" + separator + "%d";
  NumberPair pair;
  const size_t at = text.find(head);
  if (at == std::string::npos ||
      std::sscanf(text.c_str() + at, format.c_str(), &pair.first, &pair.second) != 2) {
    throw std::runtime_error("no geometry: " + text);
  }
  return pair;
}

// The screen as X gives it to any client, turned into a picture by tools that we did not write.
inline void ScreenshotOfRoot(const std::string& name) {
  const std::string png = support::OutputOf(
      {"bash", "-c", "set -o pipefail; xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng"});
  if (png.substr(1, 3) != "PNG") throw std::runtime_error("no screenshot: " + png.substr(0, 80));
  if (const char* shots = std::getenv("STELVARIN_SCREENSHOTS")) {
    std::ofstream(std::string(shots) + "/" + name + ".png", std::ios::binary) << png;
  }
}

// The root window as a binary portable pixmap.
class RootPicture {
 public:
  RootPicture() {
    bytes_ = support::OutputOf(
        {"bash", "-c", "set -o pipefail; xwd -root -silent | xwdtopnm 2>/dev/null | pnmdepth 255"});
    int header = 0;
    int maximum = 0;
    if (std::sscanf(bytes_.c_str(), "P6 %d %d %d%n", &width_, &height_, &maximum, &header) != 3 ||
        maximum != 255) {
      throw std::runtime_error("no picture: " + bytes_.substr(0, 40));
    }
    // One white-space character ends the header.
    data_ = static_cast<size_t>(header) + 1;
    if (bytes_.size() < data_ + size_t(3) * width_ * height_) throw std::runtime_error("short");
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const size_t at = data_ + (size_t(y) * width_ + x) * 3;
    const auto byte = [&](size_t index) { return uint32_t(uint8_t(bytes_[at + index])); };
    return byte(0) << 16 | byte(1) << 8 | byte(2);
  }

 private:
  std::string bytes_;
  size_t data_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// One run of the program, from the line that it says once its first window shows ("page main",
// its main page) to its end: each key, click or text sent to the window is followed by the line
// that the program says once it has taken it, and by a screenshot of what it shows then.
class Run {
 public:
  // `command` starts the program; each screenshot's name begins with `shots` and a dash, and with
  // no `shots` none is taken.
  Run(const std::vector<std::string>& command, std::string shots,
      const std::string& shown = "page main")
      : app_(command), shots_(std::move(shots)) {
    app_.WaitFor(shown);
    window_ = std::make_unique<Window>();
  }

  support::Child& app() { return app_; }
  const Window& window() const { return *window_; }

  void Shot(const std::string& page) const {
    if (!shots_.empty()) ScreenshotOfRoot(shots_ + "-" + page);
  }
  // Without a line to wait for, the screenshot may come before the window shows what it took; an
  // empty `shot` takes none.
  void Step(const std::string& key, const std::string& line, const std::string& shot = "") {
    window_->Keys({key});
    Until(line, shot);
  }
  // At a point of the window, from its top left corner.
  void Click(int x, int y, const std::string& line, const std::string& shot = "") {
    window_->Click(x, y);
    Until(line, shot);
  }
  void Type(const std::string& text, const std::string& line, const std::string& shot = "") {
    window_->Type(text);
    Until(line, shot);
  }
  // The key leads to a box: its text, once it has been looked at and closed with Return, after
  // which the program says `after`.
  std::string Box(const std::string& key, const std::string& shot, const std::string& after) {
    window_->Keys({key});
    app_.WaitFor("box", std::chrono::minutes(5));
    const std::string line = app_.ReadLine();
    EXPECT_TRUE(line.starts_with("says ")) << line;
    Shot(shot);
    window_->Keys({"Return"});
    app_.WaitFor(after);
    return line.substr(std::min<size_t>(line.size(), 5));
  }
  // Leaves the program by its menu: its exit status. The program says "ending" once the menu's
  // Exit has stopped its loop, and ends only once its disks have stored what it wrote, which takes
  // long on a host whose other writers fill its cache: a failure tells which of the two it missed.
  int Quit() {
    window_->Quit();
    try {
      app_.WaitFor("ending");
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(std::string("the menu's Exit was not taken: ") + error.what() +
                               "; " + ScreenState() + "; the last lines:\n" + app_.Transcript());
    }
    return app_.Wait(std::chrono::minutes(2));
  }

 private:
  // Where the keys went: the window that has the focus of the server, the program's windows, and
  // a screenshot where screenshots are saved.
  std::string ScreenState() const {
    const auto said = [](const support::CommandResult& result) {
      std::string text = result.out + result.err;
      std::ranges::replace(text, '\n', ' ');
      return text;
    };
    std::string state = "the keys were sent to " + window_->id() + ", the focus is on " +
                        said(support::RunCommand({"xdotool", "getwindowfocus"})) +
                        ", the program's windows are " +
                        said(support::RunCommand({"xdotool", "search", "--class", "stelvarin"}));
    try {
      Shot("exit-not-taken");
    } catch (const std::runtime_error& failure) {
      state += std::string(", ") + failure.what();
    }
    return state;
  }

  void Until(const std::string& line, const std::string& shot) {
    if (!line.empty()) app_.WaitFor(line);
    if (!shot.empty()) Shot(shot);
  }

  support::Child app_;
  std::unique_ptr<Window> window_;
  std::string shots_;
};

// "Создать архив" on the main page, then Next on the kind of archive: the backup wizard's page of
// disks and partitions, with the screenshots "welcome", "kind" and "disks".
inline void OpenBackupDisks(Run& run) {
  run.Click(331, 246, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 6 next", "kind");
  run.Step("Return", "wizard 8", "disks");
}

// From the archive page, the name `archive` (a path the window types) and the pages of options to
// the summary, with the screenshots "archive" and "summary".
inline void ArchiveToItsSummary(Run& run, const std::string& archive) {
  run.Type(archive, "wizard 1001 next", "archive");
  run.Step("Return", "wizard 1005 next");
  run.Step("Return", "wizard 3003 next");
  run.Step("Return", "wizard 3005 next");
  run.Step("Return", "wizard 10000 next", "summary");
}

// From the page of disks with a partition ticked, to the summary of its image into `archive`:
// Next, the archive page's tip, the name, and the pages of options, with the screenshots "tip",
// "archive" and "summary".
inline void ImageToItsSummary(Run& run, const std::string& archive) {
  run.Click(538, 541, "box", "tip");
  run.Step("Return", "wizard 1001");
  ArchiveToItsSummary(run, archive);
}

// From a summary whose run meets a sector that cannot be read: the run begins, and the disk's
// question about the sector is answered with Cancel, its fourth button. The line of the box that
// comes next, with the screenshots "question" and "closing".
inline std::string CancelAtTheDiskQuestion(Run& run) {
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектор"));
  run.Shot("question");
  run.window().Keys({"Tab", "Tab", "Tab", "space"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  const std::string closing = run.app().ReadLine();
  run.Shot("closing");
  return closing;
}

// From the tree of files with what to back up ticked, to the summary of its backup into
// `archive`: Next, Next on the page of exclusions, the archive page's tip, the name, and the pages
// of options, with the screenshots "exclusion", "tip", "archive" and "summary".
inline void FilesToItsSummary(Run& run, const std::string& archive) {
  run.Click(530, 541, "wizard 12 next", "exclusion");
  run.Box("Return", "tip", "wizard 1001");
  ArchiveToItsSummary(run, archive);
}

// "Создать архив", then "Мои данные" on the kind of archive and Next: the backup wizard's tree of
// files. Each screenshot is taken where its name is not empty.
inline void OpenBackupFiles(Run& run, const std::string& welcome, const std::string& kind = "",
                            const std::string& files = "") {
  run.Click(331, 246, "wizard 1 next", welcome);
  run.Step("Return", "wizard 6 next", kind);
  // The choice says nothing of its own: the page of files that follows tells that it was taken.
  run.Click(165, 219, "");
  run.Step("Return", "wizard 10", files);
}

// Ticks D: in the tree of files. The tree may be filled only after its page shows, on a loaded
// host: a click that came before its row ticks nothing and is made again.
inline void TickDriveD(Run& run) {
  run.window().Click(144, 197);
  try {
    run.app().WaitFor("wizard 10 next", std::chrono::seconds(15));
  } catch (const std::runtime_error&) {
    run.window().Click(144, 197);
    run.app().WaitFor("wizard 10 next");
  }
}

}  // namespace xsession
