// widget-gallery shows every standard widget in its states, in a window on the user's desktop:
//
//   widget-gallery [toolkit options]                 a window, until the user closes it
//   widget-gallery --screenshots DIR [options]       each page as DIR/page-N.png, without a window
//   widget-gallery --help-context N [options]        with the help open at topic N (0 the root);
//                                                    with --screenshots only DIR/help-N.png
//   ... --disk PATH, --disk-ro PATH                  disks whose volumes get drive letters
//   ... --report-idle                                the lines below for tests, in a window
//
// In a window it writes "page N" on the standard output whenever the user turns to page N,
// "about C" when the dialog "О программе" closes with the code C, and "question A" when the
// question of the last menu is answered with A, and "file PATH" when the file dialog of the page
// "Выбор файла" accepts PATH, and "current LABEL" when an item of the list of the page "Файлы"
// becomes current, and "help ID" whenever the help shows the topic of that id, for the tests that
// work it from outside. With --report-idle it also writes "idle N" whenever its loop comes to rest
// after the N-th key or button, "dialog" when a modal window waits ("file dialog: NAME" for the
// file dialog with the name in its field, "file dialog ok: NAME" once its OK may be pressed and
// the name does not wait for its look-up), and "modal none" once the last of them has gone. With
// --screenshots it also saves each box and dialog of the page of dialogs as DIR/NAME.png.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/system/flag_argument.h"
#include "app/system/system.h"
#include "disk_options.h"
#include "engine/core/da_api.h"
#include "files/layer/resource_opener.h"
#include "framework/startup/runtime.h"
#include "framework/text/format_message.h"
#include "gallery.h"
#include "gui/application/application.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_selector.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/help/help_context_tree.h"
#include "gui/help/help_view.h"
#include "gui/help/help_window.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/idle_report.h"
#include "platform/memory/memory_console.h"
#include "platform/sdl/sdl_console.h"
#include "runtime/scheduler/scheduler.h"
#include "texts/launcher.h"

namespace {

constexpr const char* kUsage =
    "usage: widget-gallery [--screenshots DIR] [--help-context N] [--disk PATH] [--disk-ro PATH]"
    " [--report-idle] [toolkit options]\n";

class GalleryApp final : public UiCorvaneApp {
 public:
  explicit GalleryApp(bool report_idle)
      : UiCorvaneApp(u"Галерея", u"Stelvarin",
                     {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}),
        report_idle_(report_idle) {}

  bool dispatchEvent(const GrInputEvent& event) override {
    idle_.take(event);
    return UiCorvaneApp::dispatchEvent(event);
  }

 private:
  bool keepPolling() override {
    if (report_idle_) {
      if (const std::string state = modalState(); state != modal_) {
        modal_ = state;
        std::printf("%s\n", modal_.empty() ? "modal none" : modal_.c_str());
      }
      idle_.rest();
    }
    return UiCorvaneApp::keepPolling();
  }

  // What the innermost modal window shows; empty for none.
  std::string modalState() const {
    UiWindow* modal = getModalWindow();
    if (!modal) return {};
    auto* files = dynamic_cast<CvFileDialog*>(modal);
    if (!files) return "dialog";
    // OK acts on a typed name only once that is looked up.
    const CvFileSelector& selector = *files->selector();
    const UiWindow* ok = selector.okButton();
    const bool ready = ok && ok->isEnabled() && !cvAwaitsLookUp(*files);
    const UiString name = selector.nameField() ? selector.nameField()->getText() : UiString();
    return std::string(ready ? "file dialog ok: " : "file dialog: ") + name.toUtf8();
  }

  const bool report_idle_;
  UiIdleReport idle_;
  std::string modal_;
};

void RunToIdle(UiApp& app) {
  while (app.peekEvent()) app.runOneEvent();
}

int SaveScreenshots(UiApp& app, GalleryWindow& window, platform::memory::MemoryConsole& console,
                    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (int page = 0; page < static_cast<int>(window.pageTitles().size()); ++page) {
    window.turnTo(page);
    RunToIdle(app);
    const std::string file = (folder / ("page-" + std::to_string(page + 1) + ".png")).string();
    try {
      console.SavePng(file);
    } catch (const std::exception& failure) {
      std::cerr << "widget-gallery: " << file << ": " << failure.what() << "\n";
      return 1;
    }
  }
  bool saved = true;
  for (int index = 0; index < static_cast<int>(GalleryWindow::dialogNames().size()); ++index) {
    window.openDialog(index, [&](const std::string& name) {
      const std::string file = (folder / (name + ".png")).string();
      try {
        console.SavePng(file);
      } catch (const std::exception& failure) {
        std::cerr << "widget-gallery: " << file << ": " << failure.what() << "\n";
        saved = false;
      }
    });
    RunToIdle(app);
  }
  return saved ? 0 : 1;
}

// The help's contents are listed on a worker: turn until the listing is back.
void SettleHelp(UiApp& app) {
  CvXMLHelp* help = CvXMLHelp::current();
  CvTreeList* tree = help && help->view() ? help->view()->contents() : nullptr;
  for (int turn = 0; turn < 20000; ++turn) {
    RunToIdle(app);
    if (!tree || !tree->isListing()) {
      RunToIdle(app);
      if (!tree || !tree->isListing()) return;
    }
    ThreadSleep(1);
  }
}

int SaveHelpScreenshot(UiApp& app, platform::memory::MemoryConsole& console,
                       const std::filesystem::path& folder, uint32_t context, bool settle = true) {
  if (settle) SettleHelp(app);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string file = (folder / ("help-" + std::to_string(context) + ".png")).string();
  try {
    console.SavePng(file);
  } catch (const std::exception& failure) {
    std::cerr << "widget-gallery: " << file << ": " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

// Once the program waits with a modal window up, calls `snap` and ends that window's loop.
class BoxSnap : public UiObject {
 public:
  BoxSnap(UiApp& app, std::function<void()> snap)
      : app_(app), snap_(std::move(snap)), chore_(app.addChore(this, 1)) {}
  ~BoxSnap() override { app_.removeChore(chore_); }
  BoxSnap(const BoxSnap&) = delete;
  BoxSnap& operator=(const BoxSnap&) = delete;

  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return 0;
    chore_ = {};
    UiWindow* modal = app_.getModalWindow();
    if (!modal) return 1;
    snap_();
    app_.stopModalFor(modal, 0);
    modal->hide();
    return 1;
  }

 private:
  UiApp& app_;
  std::function<void()> snap_;
  UiChore chore_;
};

// Takes "NAME VALUE" out of the arguments. False for a name without its value.
bool TakeOption(std::vector<char*>& arguments, const char* name,
                std::optional<std::string>& value) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (std::strcmp(arguments[i], name) != 0) continue;
    if (i + 1 == arguments.size()) return false;
    value = arguments[i + 1];
    arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
    break;
  }
  return true;
}

int Main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  const bool report_idle = app::TakeFlag(arguments, "--report-idle");
  std::optional<std::string> screenshot_folder;
  std::optional<std::string> help_text;
  if (!TakeOption(arguments, "--screenshots", screenshot_folder) ||
      !TakeOption(arguments, "--help-context", help_text)) {
    std::cerr << kUsage;
    return 2;
  }
  std::optional<std::filesystem::path> screenshots;
  if (screenshot_folder) screenshots = *screenshot_folder;
  std::optional<uint32_t> help_context;
  if (help_text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(help_text->c_str(), &end, 10);
    if (help_text->empty() || *end != '\0' || number > UINT32_MAX) {
      std::cerr << kUsage;
      return 2;
    }
    help_context = static_cast<uint32_t>(number);
  }
  // The disks, numbered in the order that the two options name them.
  std::vector<launcher::DiskArgument> disks;
  if (!app::TakeDiskArguments(arguments, disks)) {
    std::cerr << kUsage;
    return 2;
  }
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;

  const Processor::Runtime runtime({.resource_opener = &open_resource_stream});
  // The drive letters of the disks' volumes, which the file selection shows; none without disks.
  app::StorageServices storage;
  try {
    launcher::AttachDisks(disks);
  } catch (const std::exception& failure) {
    std::cerr << "widget-gallery: " << failure.what() << "\n";
    return 1;
  }
  da_api_open(DaOpen::kNoLocalComputer | DaOpen::kEasyVolumes | DaOpen::kShowEasyVolumes);
  da_api_set(DaId::open_local);
  std::unique_ptr<platform::memory::MemoryConsole> memory;
  std::unique_ptr<platform::Console> window_console;
  if (screenshots) {
    memory = std::make_unique<platform::memory::MemoryConsole>();
  } else {
    window_console = platform::sdl::OpenConsole("Галерея элементов");
    if (!window_console) {
      std::cerr << Processor::format_message(texts::kNoDisplay,
                                             Processor::String("Галерея элементов"))
                       .ToUtf8()
                << "\n";
      return 1;
    }
  }

  // The desktop's root and theme: deeper modes than 8 bits show the built-in theme.
  cvInstallDialogHooks();
  GalleryApp app(report_idle && !screenshots);
  app.init(count, arguments.data());
  app.create();
  auto* window =
      new GalleryWindow(&app, [](int page) { std::cout << "page " << page + 1 << std::endl; });
  window->about_shown_ = [](int code) { std::cout << "about " << code << std::endl; };
  window->question_answered_ = [](intptr_t answer) {
    std::cout << "question " << answer << std::endl;
  };
  window->file_current_ = [](const std::string& label) {
    std::cout << "current " << label << std::endl;
  };
  window->file_chosen_ = [](const UiString& path) {
    std::cout << "file " << path.toUtf8() << std::endl;
  };
  window->help_shown_ = [](const std::string& id) { std::cout << "help " << id << std::endl; };
  window->installHelp();
  window->showOverScreen();
  window->setFocus();

  int status = 0;
  // With no one to answer it, a box that the help shows is saved in place of the help and closed.
  std::optional<BoxSnap> box_snap;
  if (help_context && screenshots) {
    box_snap.emplace(app, [&] {
      SaveHelpScreenshot(app, *memory, *screenshots, *help_context, /*settle=*/false);
    });
  }
  if (help_context && !window->openHelp(*help_context)) {
    status = 1;
  } else if (help_context && screenshots) {
    status = SaveHelpScreenshot(app, *memory, *screenshots, *help_context);
  } else if (screenshots) {
    status = SaveScreenshots(app, *window, *memory, *screenshots);
  } else {
    app.run();
  }
  app.destroy();
  // What was written to the disks is safe only now.
  if (const ErrorRef error = storage.ShutDown()) {
    std::cerr << "widget-gallery: the disks were not synced\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
