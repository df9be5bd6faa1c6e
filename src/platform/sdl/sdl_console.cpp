#include "platform/sdl/sdl_console.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/sdl/input_translator.h"
#include "platform/sdl/screen_window.h"
#include "platform/sdl/x_errors.h"

namespace platform::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// A change is shown this much later, together with all that has followed it.
constexpr std::chrono::milliseconds kFrameDelay{12};

bool StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Left to itself without a display, SDL would fall back on a driver that shows nothing.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("WAYLAND_DISPLAY") ? "x11,wayland" : "x11");
  ForgiveWakeupsOfClosedWindows();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // The text of keys that have no place on the PC's keyboard (see InputTranslator).
  SDL_StartTextInput();
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

uint8_t DesktopLocks() {
  const SDL_Keymod state = SDL_GetModState();
  return ((state & KMOD_NUM) != 0 ? BiosKeyboard::kNumLock : 0) |
         ((state & KMOD_CAPS) != 0 ? BiosKeyboard::kCapsLock : 0);
}

// One host thread makes every call to SDL. The system's threads only send it events, and it
// reaches them only through the input queues of the mouse and the keyboard.
class SdlConsole final : public Console {
 public:
  ~SdlConsole() override {
    if (running_) Send(Request::kStop);
    if (thread_.joinable()) thread_.join();
  }

  bool Start(const std::string& title) {
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    thread_ = std::thread([this, title, started = std::move(started)]() mutable {
      const bool has_display = StartVideo();
      if (has_display) keyboard().bios().SetShiftFlags(DesktopLocks());
      started.set_value(has_display);
      if (has_display) Run(title);
      SDL_Quit();
    });
    running_ = result.get();
    return running_;
  }

  // The bell of the terminal that the program was started from.
  void Beep() override { std::fputc('\a', stderr); }

 private:
  enum class Request { kShowPicture, kStop };

  static void Send(Request request) {
    SDL_Event event{.user = {.type = SDL_USEREVENT, .code = static_cast<int>(request)}};
    SDL_PushEvent(&event);
  }

  void PictureChanged() override {
    if (!change_announced_.exchange(true)) Send(Request::kShowPicture);
  }

  // Sleeps until an event comes, or a frame is due.
  void Run(const std::string& title) {
    ScreenWindow window(title);
    InputTranslator input(keyboard(), mouse());
    std::optional<Clock::time_point> frame_due;
    for (;;) {
      if (frame_due && Clock::now() >= *frame_due) {
        frame_due.reset();
        change_announced_ = false;
        window.Show(video().Capture());
      }
      SDL_Event event;
      if (!WaitForEvent(event, frame_due)) continue;
      if (event.type == SDL_USEREVENT && Request{event.user.code} == Request::kStop) return;
      if (!frame_due && NeedsFrame(event)) frame_due = Clock::now() + kFrameDelay;
      input.Translate(event, window);
    }
  }

  static bool WaitForEvent(SDL_Event& event, std::optional<Clock::time_point> deadline) {
    if (!deadline) return SDL_WaitEvent(&event) != 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return SDL_WaitEventTimeout(&event, std::max<int>(left.count(), 0)) != 0;
  }

  static bool NeedsFrame(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return event.type == SDL_USEREVENT;
    return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
  }

  std::thread thread_;
  bool running_ = false;
  std::atomic<bool> change_announced_ = false;
};

}  // namespace

std::unique_ptr<Console> OpenConsole(const std::string& title) {
  auto console = std::make_unique<SdlConsole>();
  if (console->Start(title)) return console;
  return nullptr;
}

}  // namespace platform::sdl
