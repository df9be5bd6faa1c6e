/*
 * Runs qemu as a child process and steers it through its monitor, which is reached by two FIFOs in
 * a scratch folder. The debug port comes over the child's standard output, apart from the
 * monitor's traffic. The text screen is fetched by having the monitor save video memory to a file,
 * which ReadScreen turns into rows. Monitor does not wait for a command to take effect, so Screen
 * polls for its file, while StopWithScreen waits for qemu to end.
 */
#include "support/pc_emulator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/command.h"

namespace support {
namespace {

constexpr uint32_t kTextScreen = 0xB8000;
// A cell takes two bytes, the character and then its colours, so a screen is 80 * 25 * 2 = 4000
// bytes.
constexpr size_t kColumns = 80, kRows = 25, kScreenBytes = kColumns * kRows * 2;

// A FIFO opened for reading and writing never waits for the other side.
int OpenFifo(const Path& path, int flags = 0) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("no FIFO " + path.string());
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | flags);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

}  // namespace

PcEmulator::PcEmulator(const Options& options) {
  const Path monitor = scratch_ / "monitor";
  monitor_in_ = OpenFifo(monitor.string() + ".in");
  // Must not block: Monitor reads the answers until there are none left, and would otherwise hang
  // there.
  monitor_out_ = OpenFifo(monitor.string() + ".out", O_NONBLOCK);
  // For "pipe:" qemu opens the given path with ".in" and ".out" added, so both FIFOs have to exist
  // by the time it starts. With -no-reboot a guest that resets itself ends the emulation instead
  // of booting again.
  std::vector<std::string> command = {"qemu-system-i386",
                                      "-nodefaults",
                                      "-display",
                                      "none",
                                      "-vga",
                                      "std",
                                      "-no-reboot",
                                      "-debugcon",
                                      "stdio",
                                      "-device",
                                      "isa-debug-exit,iobase=0xf4",
                                      "-monitor",
                                      "pipe:" + monitor.string()};
  for (const Path& disk : options.disks) {
    // With snapshot=on the guest's writes go to a temporary file, and the image stays as it is.
    // The order of the disks sets the order of their drive numbers.
    command.insert(command.end(), {"-drive", "format=raw,snapshot=on,file=" + disk.string()});
  }
  if (options.floppy) {
    command.insert(command.end(),
                   {"-drive", "if=floppy,format=raw,snapshot=on,file=" + options.floppy->string(),
                    "-boot", "a"});
  }
  qemu_.emplace(command);
}

PcEmulator::~PcEmulator() {
  // The child goes first, while both FIFOs are still open; the scratch folder is removed after
  // this body, as a member.
  qemu_.reset();
  close(monitor_in_);
  close(monitor_out_);
}

std::string PcEmulator::ReadLine(std::chrono::milliseconds timeout) {
  return qemu_->ReadLine(timeout);
}

std::optional<std::string> PcEmulator::TryReadLine(std::chrono::milliseconds timeout) {
  return qemu_->TryReadLine(timeout);
}

// Returns once the command is in the pipe, perhaps before qemu has run it. An answer that comes
// later stays in the pipe until the next call drains it.
void PcEmulator::Monitor(const std::string& command) {
  const std::string line = command + "\n";
  if (write(monitor_in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("the monitor took no command");
  }
  // Nobody reads the answers, so they must not fill the pipe.
  char answers[4096];
  while (read(monitor_out_, answers, sizeof answers) > 0) {
  }
}

void PcEmulator::SendKey(const std::string& key) { Monitor("sendkey " + key); }

std::vector<std::string> PcEmulator::StopWithScreen() {
  // As the screens of the window tests, for a person to look at.
  std::optional<Path> picture;
  if (const char* folder = std::getenv("STELVARIN_SCREENSHOTS")) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // The names of parameterized tests contain slashes, which would otherwise be taken for
    // folders.
    std::ranges::replace(name, '/', '_');
    picture = Path(folder) / (name + ".png");
    Monitor("screendump \"" + (scratch_ / "screen.ppm").string() + "\"");
  }
  const Path dump = scratch_ / "screen.bin";
  Monitor("pmemsave " + std::to_string(kTextScreen) + " " + std::to_string(kScreenBytes) + " \"" +
          dump.string() + "\"");
  Monitor("quit");
  // The monitor runs its commands in order, so once "quit" has ended qemu the dumps asked for
  // before it are complete.
  qemu_->Wait();
  if (picture) {
    const std::string png = OutputOf({"pnmtopng", (scratch_ / "screen.ppm").string()});
    std::filesystem::create_directories(picture->parent_path());
    std::ofstream(*picture, std::ios::binary) << png;
  }
  return ReadScreen(dump);
}

std::vector<std::string> PcEmulator::Screen() {
  // The monitor says nothing when a dump is written: the file is there once it has all its bytes.
  const Path dump = scratch_ / ("screen-" + std::to_string(++dumps_) + ".bin");
  Monitor("pmemsave " + std::to_string(kTextScreen) + " " + std::to_string(kScreenBytes) + " \"" +
          dump.string() + "\"");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::error_code error;
    // While the file is missing, file_size sets the error and the loop goes on; a partly written
    // file fails the comparison.
    if (std::filesystem::file_size(dump, error) == kScreenBytes && !error) break;
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the emulator wrote no screen to " + dump.string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadScreen(dump);
}

std::vector<std::string> PcEmulator::ReadScreen(const Path& dump) const {
  const Bytes cells = ReadFile(dump);
  std::vector<std::string> rows;
  for (size_t row = 0; row < kRows; ++row) {
    std::string text;
    for (size_t column = 0; column < kColumns; ++column) {
      // Takes the character byte and skips the colours: row 1, column 2 is at (80 + 2) * 2 = 164.
      // A dump that is too short makes `at` throw.
      text += static_cast<char>(cells.at((row * kColumns + column) * 2));
    }
    // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text goes and an
    // empty string is left.
    text.erase(text.find_last_not_of(" ") + 1);
    rows.push_back(text);
  }
  return rows;
}

}  // namespace support
