// The built program in a window of a virtual X server, driven by xdotool: the server, a copy of the
// program, its window, the keys and clicks sent to it, and the screen as any X client sees it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/command.h"

namespace xsession {

// A copy of the program with its resources in `folder`, so that its settings file lies there and
// it remembers nothing of an earlier run.
inline std::filesystem::path CopyProgram(const std::filesystem::path& folder) {
  const std::filesystem::path program = folder / "stelvarin";
  std::filesystem::copy_file(STELVARIN, program);
  std::filesystem::copy_file(std::filesystem::canonical(STELVARIN ".dat"),
                             folder / "stelvarin.dat");
  return program;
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

// The code points of a UTF-8 text beyond ASCII.
inline std::set<char32_t> LettersBeyondAscii(const std::string& text) {
  std::set<char32_t> letters;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > 1) {
      char32_t letter = lead & (0x7F >> length);
      for (int next = 1; next < length && at + next < text.size(); ++next) {
        letter = letter << 6 | (static_cast<unsigned char>(text[at + next]) & 0x3F);
      }
      letters.insert(letter);
    }
    at += length;
  }
  return letters;
}

// Gives each letter of the text that the server's keyboard has no key for a spare key of its own,
// for as long as the server runs. Left to itself, xdotool binds such a letter to a spare key only
// while it sends it and unbinds it a few milliseconds later; a program that looks the key up after
// that finds nothing on it, and the letter is lost.
inline void BindSpareKeys(const std::string& text) {
  std::vector<int> spare;
  std::set<std::string> bound;
  std::istringstream keys(support::OutputOf({"xmodmap", "-pke"}));
  for (std::string line; std::getline(keys, line);) {
    int code = 0;
    if (std::sscanf(line.c_str(), "keycode %d =", &code) != 1) continue;
    std::istringstream symbols(line.substr(line.find('=') + 1));
    std::string symbol;
    if (!(symbols >> symbol)) spare.push_back(code);
    for (; symbols; symbols >> symbol) bound.insert(symbol);
  }
  std::vector<std::string> command = {"xmodmap"};
  for (const char32_t letter : LettersBeyondAscii(text)) {
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(letter));
    if (!bound.insert(name).second) continue;
    // The last spare key stays for what xdotool binds for a moment itself.
    if (spare.size() < 2) throw std::runtime_error("no spare key for " + std::string(name));
    command.insert(command.end(), {"-e", "keycode " + std::to_string(spare.back()) + " = " + name});
    spare.pop_back();
  }
  if (command.size() > 1) support::OutputOf(command);
}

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
    BindSpareKeys(text);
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

// The screen as X gives it to any client, turned into a picture by tools that we did not write.
inline void ScreenshotOfRoot(const std::string& name) {
  const std::string png = support::OutputOf(
      {"bash", "-c", "set -o pipefail; xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng"});
  if (png.substr(1, 3) != "PNG") throw std::runtime_error("no screenshot: " + png.substr(0, 80));
  if (const char* shots = std::getenv("STELVARIN_SCREENSHOTS")) {
    std::ofstream(std::string(shots) + "/" + name + ".png", std::ios::binary) << png;
  }
}

}  // namespace xsession
