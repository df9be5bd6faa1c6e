// disk-gallery shows the disks of the command line as the wizards show them:
//
//   disk-gallery [--disk PATH | --disk-ro PATH]... [--screenshots DIR] [toolkit options]
//
// In a window it writes a line on the standard output for what the user does ("page N" when a
// page is turned to, "current NAME" when an object becomes current), for the tests that work it
// from outside. With --screenshots it saves each page as DIR/NAME.png, and each dialog that a page
// offers, without a window; nobody can answer a box then, so a question or an error that would
// open one is written as one line on the standard error stream instead, and a machine whose disks
// cannot be opened ends the run with status 1. It commits nothing: whatever a page plans is dropped
// at the end.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/disks/da_app.h"
#include "app/system/system.h"
#include "disk_options.h"
#include "framework/batch/messenger.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "gallery.h"
#include "gui/application/application.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "platform/memory/memory_console.h"
#include "platform/sdl/sdl_console.h"
#include "texts/disk_gallery.h"
#include "texts/launcher.h"

namespace {

std::string Text(TextId id) { return Processor::String(id).ToUtf8(); }

void RunToIdle(UiApp& app) {
  while (app.peekEvent()) app.runOneEvent();
}

// Says each question as one line and answers it as a box closed without a choice.
class UnattendedMessenger : public Processor::Implements<Processor::Messenger> {
 public:
  Processor::MessageFlags Ask(const Processor::MessageRequest& request) override {
    std::cerr << "disk-gallery: " << request.message.ToUtf8() << std::endl;
    return Processor::MessageFlags::kNone;
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}
};

// The program's boxes, but those that would wait for an answer that never comes.
void InstallUnattendedHooks() {
  cvInstallDialogHooks();
  UiCorvaneHooks hooks = uiCorvaneHooks();
  hooks.make_messenger = [](UiCorvaneApp&) -> Processor::AutoRef<Processor::Messenger> {
    return Processor::MakeRef<UnattendedMessenger>();
  };
  hooks.show_error = [](UiCorvaneApp&, const Common::Error& error) {
    std::cerr << "disk-gallery: " << Processor::ErrorDisplayText(error).ToUtf8() << std::endl;
    return true;
  };
  uiSetCorvaneHooks(std::move(hooks));
}

bool Save(platform::memory::MemoryConsole& console, const std::filesystem::path& file) {
  try {
    console.SavePng(file.string());
    return true;
  } catch (const std::exception& failure) {
    std::cerr << "disk-gallery: " << file.string() << ": " << failure.what() << "\n";
    return false;
  }
}

int SaveScreenshots(UiApp& app, DiskGalleryWindow& window, platform::memory::MemoryConsole& console,
                    const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  bool saved = true;
  for (size_t page = 0; page < window.pages().size(); ++page) {
    window.turnTo(static_cast<int>(page));
    RunToIdle(app);
    saved &= Save(console, folder / (window.pages()[page].name + ".png"));
  }
  window.takeSnapshots([&](const std::string& name) {
    RunToIdle(app);
    saved &= Save(console, folder / (name + ".png"));
  });
  return saved ? 0 : 1;
}

int Main(int argc, char** argv) {
  app::System system;
  std::vector<launcher::DiskArgument> disks;
  std::optional<std::filesystem::path> screenshots;
  CLI::App line(Text(texts::kGalleryHelp), "disk-gallery");
  launcher::AddDiskOptions(line, disks);
  line.add_option("--screenshots", screenshots, Text(texts::kScreenshotsHelp))->type_name("DIR");
  // The rest are the toolkit's.
  line.allow_extras();
  try {
    line.parse(argc, argv);
  } catch (const CLI::ParseError& failure) {
    return line.exit(failure) == 0 ? 0 : 2;
  }
  if (disks.empty()) {
    std::cerr << Text(texts::kNoDisks) << "\n";
    return 2;
  }
  std::vector<std::string> rest = line.remaining();
  std::vector<char*> arguments{argv[0]};
  for (std::string& argument : rest) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;

  try {
    launcher::AttachDisks(disks);
  } catch (const std::exception& failure) {
    std::cerr << "disk-gallery: " << failure.what() << "\n";
    return 1;
  }
  std::unique_ptr<platform::memory::MemoryConsole> memory;
  std::unique_ptr<platform::Console> window_console;
  if (screenshots) {
    memory = std::make_unique<platform::memory::MemoryConsole>();
  } else {
    window_console = platform::sdl::OpenConsole("Галерея дисков");
    if (!window_console) {
      std::cerr << Processor::format_message(texts::kNoDisplay, Processor::String("Галерея дисков"))
                       .ToUtf8()
                << "\n";
      return 1;
    }
  }

  if (screenshots) {
    InstallUnattendedHooks();
  } else {
    cvInstallDialogHooks();
  }
  CvDaApp app(u"Галерея дисков", u"Stelvarin",
              {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme});
  app.init(count, arguments.data());
  app.create();
  int status = 0;
  if (screenshots && app.openFailed()) {
    // The line that says why has been written.
    status = 1;
  } else {
    auto* window = new DiskGalleryWindow(
        &app, [](const std::string& said) { std::cout << said << std::endl; });
    window->showOverScreen();
    window->setFocus();
    std::cout << "ready" << std::endl;
    if (screenshots) {
      status = SaveScreenshots(app, *window, *memory, *screenshots);
    } else {
      app.run();
    }
  }
  app.destroy();
  if (const ErrorRef error = system.ShutDown()) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
