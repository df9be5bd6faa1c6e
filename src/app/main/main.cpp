// stelvarin, the program with its main window:
//
//   stelvarin [--disk PATH | --disk-ro PATH]... [/mount:X | /restore:X | /delete_hidden]
//             [toolkit options]
//
// The disks are attached in their order before the engine is opened; one that cannot be ends the
// program before any window, with one line. Without a display it says so in one line and ends
// with 1. It ends with 0 only when the user left and everything written reached its disk.
// With "--report-idle" it writes "idle N" on the standard output whenever the main loop comes to
// rest after the N-th key or button, "page NAME" when the main window turns to a page, "wizard N"
// when a wizard shows its page N ("wizard N next" once its Next button may be pressed and no file
// name typed on the page waits for its look-up; "wizard N M" while its page N hosts another
// wizard that shows its page M), before it "shows TEXT" with the rich texts of the page on one
// line whenever they change, "box" when a message box or the dialog of an error waits (each
// one that comes, also one that takes the place of another at once), followed by "says TEXT" with
// its text on one line and by "idle N" with the count of keys and buttons so far, "modal none"
// when the last of them has gone, and "help shown" and "help none" when the help window has come
// and gone, and "ending" once its main loop has stopped, before it stores what its disks were
// given, for the tests that drive it from outside.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/quillon_app.h"
#include "app/shell/sv_shell_window.h"
#include "app/system/disk_arguments.h"
#include "app/system/flag_argument.h"
#include "app/system/system.h"
#include "app/wizards/product_wizards.h"
#include "app/wizards/subwizard_dialog.h"
#include "engine/core/da_api.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "gui/browser/file_name_field.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/error_dialog.h"
#include "gui/dialogs/message_box.h"
#include "gui/graphics/event_queue.h"
#include "gui/help/help_window.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/idle_report.h"
#include "gui/wizard/wizard_button.h"
#include "gui/wizard/wizard_dialog.h"
#include "gui/wizard/wizard_page.h"
#include "operations/backup/backup.h"
#include "operations/backup/interruption_text.h"
#include "platform/sdl/sdl_console.h"
#include "platform/signals.h"
#include "runtime/resource/resource.h"
#include "texts/launcher.h"

namespace {

// The shell's own way to tell a program that a signal ended.
constexpr int kSignalStatusBase = 128;

class StelvarinApp final : public QuillonApp {
 public:
  explicit StelvarinApp(bool report_idle)
      : QuillonApp({.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme}),
        report_idle_(report_idle) {}

  // Ctrl-C, SIGTERM and SIGHUP: a run in progress is cancelled as the Cancel of its progress
  // would cancel it, and the program ends once it has stopped, as when the user leaves, with 128
  // and the signal's number. Made once the system runs.
  void catchStopRequests() {
    stop_catcher_.emplace([this](int number, std::string_view name) {
      if (stop_number_ != 0) return;
      stop_name_ = name;
      stop_number_ = number;
      grWakeUp();
    });
  }
  int stopStatus() const { return stop_number_ != 0 ? kSignalStatusBase + stop_number_ : 0; }

  // The stop is looked at as each turn begins, not only once the loop rests: a loop kept busy by
  // the progress of a run would take it only after the run had ended.
  void runOneEvent() override {
    if (takeStopRequest()) return;
    QuillonApp::runOneEvent();
  }

  bool dispatchEvent(const GrInputEvent& event) override {
    idle_.take(event);
    return QuillonApp::dispatchEvent(event);
  }

  // Each modal loop has a number of its own: a box that follows another in the memory that the
  // first one left is still another box.
  int runModalWhileShown(UiWindow* window) override {
    loops_.push_back(++loop_count_);
    struct Pop {
      std::vector<int>& loops;
      ~Pop() { loops.pop_back(); }
    } pop{loops_};
    return QuillonApp::runModalWhileShown(window);
  }

 private:
  bool running() const { return isAwaitingWorker() || busyCount() > 0; }

  // The archive operation of the wizard that runs, where one does.
  static Processor::AutoRef<DaProcessor::ArchiveOperation> runningArchiveOperation() {
    CvSubwizardDialog* wizard = CvSubwizardDialog::running();
    const Processor::AutoRef<DaProcessor::Operation> operation =
        wizard ? wizard->operation() : nullptr;
    return operation ? Query<DaProcessor::ArchiveOperation>(operation.get()) : nullptr;
  }

  // What the signal stopped, as the script names it.
  Processor::String stopText(const Processor::String& name) {
    if (!running()) return Processor::format_message(texts::kWindowClosedBySignal, name);
    const Processor::AutoRef<DaProcessor::ArchiveOperation> archive = runningArchiveOperation();
    if (!archive) return Processor::format_message(texts::kWindowRunInterrupted, name);
    return DaProcessor::InterruptionText(*archive, name, DaProcessor::RestoreAgain::kByWizard);
  }

  // A backup's writer is told at once, as the syncs that finish its new copy report no progress:
  // it stops before the copy takes its place, and takes back what it wrote. A copy that has taken
  // its place already is written out to its end, and the signal answered so. Whether true.
  bool stopsBeforeCopyMade(const Processor::String& name) {
    if (!running()) return true;
    const Processor::AutoRef<DaProcessor::ArchiveOperation> archive = runningArchiveOperation();
    if (!archive || !Query<DaProcessor::Backup>(archive.get())) return true;
    backup_ = archive;
    archive->RequestStopBeforeCommit();
    if (!archive->CopyCommitted()) return true;
    std::cerr << "stelvarin: "
              << Processor::format_message(texts::kStopAfterCopyMade, name,
                                           archive->GetLocationText())
                     .ToUtf8()
              << "\n";
    return false;
  }

 public:
  // At the end: a backup whose new copy took its place though the signal came before, as in the
  // last of its steps, says so.
  void tellCopyMadeDespiteStop() {
    if (!backup_ || !backup_->CopyCommitted()) return;
    const Processor::String name = Processor::String::FromUtf8(std::string(stop_name_));
    std::cerr << "stelvarin: "
              << Processor::format_message(texts::kCopyMadeDespiteStop, name).ToUtf8() << "\n";
  }

 private:
  // True once the loops are told to end: they must look again rather than wait for an event.
  bool takeStopRequest() {
    if (stop_number_ == 0) return false;
    if (!stop_told_) {
      stop_told_ = true;
      const Processor::String name = Processor::String::FromUtf8(std::string(stop_name_));
      copy_goes_on_ = !stopsBeforeCopyMade(name);
      if (copy_goes_on_) return false;
      std::cerr << "stelvarin: " << stopText(name).ToUtf8() << "\n";
      if (const auto run = commit()) run->Cancel();
    }
    // The copy is written out to its end, and the window then closes.
    if (copy_goes_on_ && running()) return false;
    // The engine's commands clear its cancel flag as they begin.
    if (running()) {
      da_api_set(DaId::cancel_flag, 1u);
      // A question of the run, as about a sector that cannot be read, would wait for its answer
      // for ever: it is given the answer of its Escape, Cancel, so that the run stops.
      if (UiWindow* modal = getModalWindow(); isBox(modal)) command(modal, UiDialogBox::ID_CANCEL);
      return false;
    }
    stop(stopStatus());
    return true;
  }

  bool keepPolling() override {
    if (takeStopRequest()) return true;
    if (report_idle_) {
      if (CvSVShellWindow* window = shellWindow(); window && window->currentPage() != page_) {
        page_ = window->currentPage();
        std::printf("page %s\n", page_.c_str());
      }
      UiWindow* modal = getModalWindow();
      if (const std::string shows = pageText(modal); shows != page_text_) {
        page_text_ = shows;
        if (!shows.empty()) std::printf("shows %s\n", shows.c_str());
      }
      const std::pair<UiWindow*, int> shown{modal, loops_.empty() ? 0 : loops_.back()};
      const bool box = isBox(modal);
      // Each box once, also one that follows another at once.
      const bool new_box = box && shown != shown_;
      if (const std::string state = modalState(); state != modal_ || new_box) {
        modal_ = state;
        std::printf("%s\n", modal_.empty() ? "modal none" : modal_.c_str());
      }
      const std::string says = box ? boxText(*modal) : "";
      if (new_box || says != box_text_) {
        box_text_ = says;
        if (box) std::printf("says %s\n", says.c_str());
      }
      shown_ = shown;
      const CvXMLHelp* help_window = CvXMLHelp::current();
      if (const bool help = help_window && help_window->shown(); help != help_shown_) {
        help_shown_ = help;
        std::printf("%s\n", help ? "help shown" : "help none");
      }
      // A box tells how many keys and buttons came before it.
      idle_.rest(new_box);
    }
    return QuillonApp::keepPolling();
  }

  // What the innermost modal window shows; empty for none.
  std::string modalState() {
    UiWindow* modal = getModalWindow();
    if (auto* wizard = dynamic_cast<CvWizardDialog*>(modal)) {
      // Next acts on a typed file name only once that is looked up.
      const bool next =
          wizard->nextButton() && wizard->nextButton()->isEnabled() && !cvAwaitsLookUp(*wizard);
      std::string line = "wizard " + std::to_string(wizard->getCurrent());
      // A page that hosts another wizard tells that wizard's page too.
      if (CvWizardDialog* hosted = wizard->activeWizard(); hosted && hosted != wizard) {
        line += " " + std::to_string(hosted->getCurrent());
      }
      return line + (next ? " next" : "");
    }
    if (isBox(modal)) return "box";
    return {};
  }

  // A message box, or the dialog of an error.
  static bool isBox(UiWindow* modal) {
    return dynamic_cast<CvMessageBox*>(modal) || dynamic_cast<CvErrorDialog*>(modal);
  }

  // The texts of the rich-text views of the innermost wizard's page, in the order of the window
  // tree, each line ended by a space; empty for another window.
  static std::string pageText(UiWindow* modal) {
    auto* wizard = dynamic_cast<CvWizardDialog*>(modal);
    if (!wizard) return {};
    if (CvWizardDialog* hosted = wizard->activeWizard()) wizard = hosted;
    CvWizardPage* page = wizard->currentPage();
    if (!page || !page->getFrame()) return {};
    std::string text;
    std::function<void(UiWindow*)> walk = [&](UiWindow* window) {
      for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
        if (auto* view = dynamic_cast<CvTextView*>(child)) {
          text += UiString(view->textLayout().wholeText()).toUtf8() + " ";
        } else {
          walk(child);
        }
      }
    };
    walk(page->getFrame());
    std::ranges::replace(text, '\n', ' ');
    return text;
  }

  // The text of a box's message, its lines joined by spaces.
  static std::string boxText(UiWindow& box) {
    std::string text;
    std::function<void(UiWindow*)> walk = [&](UiWindow* window) {
      for (UiWindow* child = window->getFirst(); child && text.empty(); child = child->getNext()) {
        if (auto* view = dynamic_cast<CvTextView*>(child)) {
          text = UiString(view->textLayout().wholeText()).toUtf8();
        } else {
          walk(child);
        }
      }
    };
    walk(&box);
    std::ranges::replace(text, '\n', ' ');
    return text;
  }

  const bool report_idle_;
  UiIdleReport idle_;
  std::string page_;
  std::string modal_;
  int loop_count_ = 0;
  std::vector<int> loops_;  // the numbers of the modal loops that run, the innermost last
  std::pair<UiWindow*, int> shown_{nullptr, 0};
  std::string box_text_;
  std::string page_text_;
  bool help_shown_ = false;
  std::optional<platform::StopRequestCatcher> stop_catcher_;
  std::atomic<int> stop_number_ = 0;
  std::string_view stop_name_;
  bool stop_told_ = false;
  bool copy_goes_on_ = false;
  Processor::AutoRef<DaProcessor::ArchiveOperation> backup_;  // Told to stop before its copy.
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
  const bool report_idle = app::TakeFlag(arguments, "--report-idle");
  std::vector<app::DiskArgument> disks;
  const bool usage_right = app::TakeDiskArguments(arguments, disks);
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;

  // Its start-up loads the catalogue that the usage is told from.
  app::System system;
  if (!usage_right) {
    std::cerr << Processor::String(texts::kWindowUsage).ToUtf8() << "\n";
    return 2;
  }
  try {
    app::AttachDisks(disks);
  } catch (const std::exception& failure) {
    std::cerr << "stelvarin: " << failure.what() << "\n";
    return 1;
  }
  int status = 1;
  int stopped = 0;
  {
    cvInstallDialogHooks();
    RegisterProductWizards();
    const Branding branding;
    const std::string title = CvSVShellWindow::productTitle().toUtf8();
    const std::unique_ptr<platform::Console> console = platform::sdl::OpenConsole(title);
    if (!console) {
      std::cerr << Processor::format_message(texts::kNoDisplay, Processor::String::FromUtf8(title))
                       .ToUtf8()
                << "\n";
      return 1;
    }

    StelvarinApp app(report_idle);
    app.init(count, arguments.data());
    app.create();
    app.catchStopRequests();
    status = app.run();
    if (report_idle) {
      std::printf("ending\n");
      std::fflush(stdout);
    }
    stopped = app.stopStatus();
    app.tellCopyMadeDespiteStop();
    app.destroy();
  }
  if (const ErrorRef error = system.ShutDown()) {
    std::cerr
        << "stelvarin: "
        << Processor::format_message(texts::kNotSynced, Processor::FormatErrorChain(error)).ToUtf8()
        << "\n";
    status = 1;
  }
  if (stopped != 0) return stopped;
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
