// Runs the graphics layer in a real window on a virtual X server, worked by xdotool.
#include "platform/sdl/sdl_console.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "files/layer/resource_opener.h"
#include "gui/graphics/event_queue.h"
#include "gui/graphics/graphics.h"
#include "gui/graphics/key_codes.h"
#include "gui/graphics/keyboard.h"
#include "gui/graphics/mouse.h"
#include "gui/graphics/window.h"
#include "runtime/base/byte_reader.h"
#include "runtime/resource/resource.h"
#include "support/command.h"
#include "support/scratch.h"
#include "support/spare_keys.h"

// Last: the X library's names are macros that would clash with ours.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using enum GrEventType;

class XServer {
 public:
  XServer() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    // The server gets the pipe that it announces its display by and no other descriptor: one that
    // it inherited (a death test's status pipe) would stay open for as long as it runs.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kAnnounce);
    posix_spawn_file_actions_addclosefrom_np(&actions, kAnnounce + 1);
    const std::string announce = std::to_string(kAnnounce);
    const char* command[] = {"Xvfb",     "-displayfd",   announce.c_str(), "-screen",
                             "0",        "1280x1024x24", "-fbdir",         folder_.path().c_str(),
                             "-noreset", nullptr};
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(command), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) {
      close(ends[0]);
      throw std::runtime_error("Xvfb is not installed");
    }
    std::string display = ":";
    for (char digit; read(ends[0], &digit, 1) == 1 && digit != '\n';) display += digit;
    close(ends[0]);
    setenv("DISPLAY", display.c_str(), 1);
  }

  ~XServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  pid_t pid() const { return pid_; }

  // The server keeps its screen as an XWD file, whose pixels come last.
  bool ComesToShow(int x, int y, uint32_t rgb) const {
    const support::Path file = folder_ / "Xvfb_screen0";
    const uint64_t offset = file_size(file) - ((1024 - y) * 1280 - x) * sizeof(le32);
    for (int attempt = 0; attempt < 2000; ++attempt) {
      const Bytes pixel = support::ReadFileRange(file, offset, sizeof(le32));
      if ((LoadRecord<le32>(pixel) & 0xFFFFFF) == rgb) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  static constexpr int kAnnounce = 3;

  support::ScratchDir folder_;
  pid_t pid_ = 0;
};

class SdlWindow : public testing::Test {
 protected:
  SdlWindow() { resource_opener_hook = open_resource_stream; }
  ~SdlWindow() override { grShutdown(); }

  static void Xdotool(support::Command arguments) {
    arguments.insert(arguments.begin(), {"xdotool", "search", "--name", "Test window"});
    support::OutputOf(arguments);
  }

  static GrInputEvent WaitFor(GrEventType type, uint32_t key_code = 0) {
    for (GrInputEvent event; grWaitEvent(event, 20s);) {
      if (event.type == type && event.key_code == key_code) return event;
    }
    throw std::runtime_error("the event did not come");
  }

  static void SendWindowEvent(uint8_t what) {
    SDL_Event event{.window = {.type = SDL_WINDOWEVENT, .event = what}};
    SDL_PushEvent(&event);
  }

  static long ContextSwitches() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
  }

  XServer server_;
  std::unique_ptr<platform::Console> console_ = platform::sdl::OpenConsole("Test window");
};

TEST_F(SdlWindow, ShowsTheScreenScaledTakesInputAndSleepsWhenIdle) {
  ASSERT_TRUE(grInit(640, 480, 16, 0));
  WaitFor(kExpose);
  EXPECT_FALSE(grPointerPending());  // Starts the mouse.
  const auto context = grGetWindowContext(*grGetRootNode());
  context->setForeground(grRgb(255, 0, 0));
  context->fillRect({100, 100, 400, 300});
  ASSERT_TRUE(server_.ComesToShow(640, 512, 0xFF0000));

  Xdotool({"windowmove", "0", "0", "windowsize", "1280", "1000", "windowfocus", "--sync"});
  ASSERT_TRUE(server_.ComesToShow(200, 220, 0xFF0000));
  EXPECT_TRUE(server_.ComesToShow(199, 220, 0));
  Xdotool({"mousemove", "200", "420", "click", "3"});
  EXPECT_EQ(WaitFor(kRightPress).pointer, (GrPoint{100, 200}));
  // X's buttons 5 and 4 are the wheel turned towards the user and away from the user.
  Xdotool({"click", "5", "click", "4"});
  const GrInputEvent towards = WaitFor(kWheel);
  EXPECT_EQ(towards.wheel, -1);
  EXPECT_EQ(towards.pointer, (GrPoint{100, 200}));
  EXPECT_EQ(WaitFor(kWheel).wheel, 1);

  support::OutputOf({"xdotool", "key", "ctrl+shift", "shift+a", "Delete", "keydown", "b"});
  EXPECT_EQ(WaitFor(kKeyPress, 'a').characters[0], u'Ф');
  WaitFor(kKeyRelease, GrKey::kDelete);
  WaitFor(kKeyPress, 'b');
  SendWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  WaitFor(kKeyRelease, 'b');
  support::OutputOf({"xdotool", "keyup", "b"});

  // A letter that the desktop has no key for (a spare one is lent to it) comes as typed, once; one
  // that it has a key for goes by the key's place, in the system's layout. The spare key stays
  // bound: the one that xdotool lends by itself would be gone again when SDL looks it up.
  support::BindSpareKeys("жq");
  support::OutputOf({"xdotool", "type", "жq"});
  EXPECT_EQ(WaitFor(kKeyPress, grGetKeyboard()->keyForChar(U'ж')).characters[0], u'ж');
  EXPECT_EQ(WaitFor(kKeyPress, 'q').characters[0], u'й');
  for (GrInputEvent event; grWaitEvent(event, 20s);) {
    if (event.type == kKeyRelease && event.key_code == 'q') break;
    EXPECT_NE(event.type, kKeyPress) << "a second key for the letter";
  }
  SendWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(WaitFor(kKeyPress, GrKey::kF1 + 3).modifiers, GrModifier::kAlt);

  GrInputEvent event;
  while (grWaitEvent(event, 100ms)) continue;
  const long before = ContextSwitches();
  EXPECT_FALSE(grWaitEvent(event, 1s));
  EXPECT_LT(ContextSwitches() - before, 30);

  grShutdown();
  EXPECT_TRUE(server_.ComesToShow(200, 220, 0));
}

// SDL wakes its thread by an event sent to its window from another connection; one that reaches the
// server after the window has closed is refused, and must not end the program. Any other error
// still does, as before; and so it stays after SDL has closed its display.
TEST_F(SdlWindow, AnEventSentToAClosedWindowDoesNotEndTheProgram) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  const auto send_to_gone = [&] {
    XEvent event{};
    event.xclient = {.type = ClientMessage, .window = gone, .format = 8};
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
  };
  send_to_gone();
  EXPECT_EXIT(
      {
        // This process ends past the fixture's destructor, by the X library's exit() or by the
        // _Exit() after a forgiven error, and the server that the fixture started for it would
        // outlive it.
        static const pid_t server = server_.pid();
        const auto end_server = [] { kill(server, SIGTERM); };
        std::atexit(end_server);
        // The exit handlers registered before this one may still talk to the server that it has
        // ended: the X library's own handler of a lost connection would then call exit() again
        // from inside exit(), and the process would die of that, not of the error under test.
        XSetIOErrorHandler([](Display*) -> int { std::_Exit(1); });
        XMapWindow(display, gone);
        XSync(display, False);
        end_server();
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "BadWindow");
  console_.reset();
  send_to_gone();
  XCloseDisplay(display);
}

// The program says why, in its user's words.
TEST(SdlConsole, LeavesTheWordsToTheProgramWhenThereIsNoDisplay) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::sdl::OpenConsole("Program"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(grInit(800, 600, 16, 0));
}

}  // namespace
