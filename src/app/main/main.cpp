// stelvarin, the program with its main window:
//
//   stelvarin [toolkit options]
//
// Without a display it says so in one line and ends with 1; it ends with 0 when the user leaves.
// With "--report-idle" it writes "idle N" on the standard output whenever the main loop comes to
// rest after the N-th key or button, for the tests that drive it from outside.
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "app/shell/sv_shell_window.h"
#include "app/system/system.h"
#include "gui/application/application.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/toolkit/theme.h"
#include "platform/sdl/sdl_console.h"
#include "runtime/resource/resource.h"

namespace {

constexpr char16_t kAppName[] = u"StelvarinDavu";
constexpr char16_t kVendorName[] = u"Corvane";

class StelvarinApp final : public UiCorvaneApp {
 public:
  explicit StelvarinApp(bool report_idle)
      : UiCorvaneApp(kAppName, kVendorName,
                     {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}),
        report_idle_(report_idle) {}

  bool dispatchEvent(const GrInputEvent& event) override {
    using enum GrEventType;
    if (event.type == kKeyPress || event.type == kLeftPress || event.type == kRightPress) ++inputs_;
    return UiCorvaneApp::dispatchEvent(event);
  }

 private:
  bool keepPolling() override {
    if (report_idle_ && inputs_ != reported_) {
      reported_ = inputs_;
      std::printf("idle %d\n", inputs_);
      std::fflush(stdout);
    }
    return UiCorvaneApp::keepPolling();
  }

  const bool report_idle_;
  int inputs_ = 0;
  int reported_ = -1;
};

// The frames' icon and the desktop's logo are needed before any window exists.
struct Branding {
  std::optional<Bytes> mini_icon = load_resource("main16.png");
  std::optional<Bytes> logo = load_resource("corvane_logo.png");

  Branding() {
    if (mini_icon) uiBranding.mini_icon = *mini_icon;
    if (logo) uiBranding.logo = *logo;
  }
  ~Branding() { uiBranding = {}; }
};

int Main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  bool report_idle = false;
  std::erase_if(arguments, [&](const char* argument) {
    const bool found = std::strcmp(argument, "--report-idle") == 0;
    report_idle |= found;
    return found;
  });
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;

  app::System system;
  cvInstallDialogHooks();
  const Branding branding;
  const std::unique_ptr<platform::Console> console =
      platform::sdl::OpenConsole(CvSVShellWindow::productTitle().toUtf8());
  if (!console) return 1;

  StelvarinApp app(report_idle);
  app.init(count, arguments.data());
  app.create();
  auto* window = new CvSVShellWindow(&app);
  window->create();
  window->show(PLACEMENT_MAXIMIZED);
  window->setFocus();
  app.run();
  app.destroy();
  static_cast<void>(system.ShutDown());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
