/*
 * Carries the program from its command line to its exit code. init() reads the product's switches
 * and starts a thread for the mount root; run() then either removes the hidden partition or shows
 * the main window until it closes. Opening and closing a computer move to a worker when they are
 * called on the display thread, and computer_state_ records how far they got. destroy() joins the
 * mount thread before it takes down the window and the base.
 */
#include "app/shell/quillon_app.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "app/shell/sv_shell_window.h"
#include "disks/mount/volume_mount_manager.h"
#include "gui/dialogs/help_popup.h"
#include "gui/help/help_window.h"
#include "operations/backup/backup_place.h"
#include "texts/product.h"
#include "texts/shell.h"

UI_DEFINE_CLASS(QuillonApp, CvBackupApp,
                on<&QuillonApp::onShowPending>(SEL_COMMAND, CvDaApp::ID_SHOW_PENDING),
                on<&QuillonApp::onShowPending>(SEL_CHORE, CvDaApp::ID_SHOW_PENDING));

namespace {

QuillonApp::KeepvaultRemoval& keepvaultRemoval() {
  // Being local to the function, the object exists from its first use, so a setter that runs
  // during static initialisation finds it ready.
  static QuillonApp::KeepvaultRemoval removal;
  return removal;
}

// The wait cursor and a busy period for as long as it lives.
class BusyGuard {
 public:
  explicit BusyGuard(UiCorvaneApp& app) : app_(app) {
    app_.beginWaitCursor(1);
    app_.beginBusy();
  }
  // Undoes the constructor's two steps in reverse order, also when the scope is left by an
  // exception.
  ~BusyGuard() {
    app_.endBusy();
    app_.endWaitCursor();
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  UiCorvaneApp& app_;
};

// The text after a switch of this name, given as "/name:" or "-name:".
std::optional<std::string_view> switchArgument(std::string_view argument, std::string_view name) {
  // The sign and the colon add two characters to the name. For "mount" the least length is 7:
  // "/mount:" passes and gives an empty text, "/mount:C" gives "C", and "/mount" is rejected
  // before any index is used.
  if (argument.size() < name.size() + 2) return std::nullopt;
  if (argument[0] != '/' && argument[0] != '-') return std::nullopt;
  if (argument.substr(1, name.size()) != name || argument[name.size() + 1] != ':') {
    return std::nullopt;
  }
  return argument.substr(name.size() + 2);
}

}  // namespace

QuillonApp::Switches QuillonApp::parseSwitches(int argc, char* const* argv) {
  Switches found;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) break;
    const std::string_view argument = argv[i];
    if (const auto rest = switchArgument(argument, "mount")) {
      found.launch_mode = kMount;
      found.launch_argument = UiString::fromUtf8(std::string(*rest));
      break;
    }
    if (const auto rest = switchArgument(argument, "restore")) {
      found.launch_mode = kRestore;
      found.launch_argument = UiString::fromUtf8(std::string(*rest));
      break;
    }
    // This switch has no argument, so the whole word must match, in lower case.
    if (argument == "/delete_hidden" || argument == "-delete_hidden") {
      found.start_flags |= kDeleteHidden;
      break;
    }
  }
  return found;
}

void QuillonApp::setKeepvaultRemoval(KeepvaultRemoval removal) {
  keepvaultRemoval() = std::move(removal);
}

QuillonApp::QuillonApp(UiDesktopParts parts)
    : QuillonApp(UiString(texts::kProductShortName), UiString(texts::kVendorName),
                 std::move(parts)) {}

QuillonApp::QuillonApp(UiString name, UiString vendor, UiDesktopParts parts)
    : CvBackupApp(std::move(name), std::move(vendor), std::move(parts)) {
  // The engine itself is brought up by the program's system services.
  cvInstallHelp(*this);
}

QuillonApp::~QuillonApp() {
  if (shell_window_ && shell_window_->isCreated()) shell_window_->destroy();
  shell_window_.reset();
}

void QuillonApp::init(int& argc, char** argv) {
  // The base's init takes argc by reference and may change it, so the switches are read first.
  switches_ = parseSwitches(argc, argv);
  CvBackupApp::init(argc, argv);
  if (!isInitialized()) return;
  new CvTooltip(this, TOOLTIP_TIME_BY_LENGTH);
  // The drive letters' root is made on a thread of its own while the window comes up. Nobody waits
  // for it: the mount manager makes its root under its own lock.
  mount_thread_ = Processor::Thread::Create();
  mount_thread_->Start([] { static_cast<void>(disks::mount_manager_root()); });
}

void QuillonApp::create() {
  if (isInitialized()) CvBackupApp::create();
}

void QuillonApp::destroy() {
  // The thread is long done; it must not outlive the services that the program shuts down next.
  if (mount_thread_) mount_thread_->Join();
  if (!isInitialized()) return;
  if (shell_window_ && shell_window_->isCreated()) shell_window_->destroy();
  CvBackupApp::destroy();
}

int QuillonApp::run() {
  if (!isInitialized()) return 1;
  if (openFailed()) return -1;
  {
    // What is already queued is dispatched before the first window comes.
    const BusyGuard busy(*this);
    // The job does nothing itself; waiting for it on this thread is what lets the queued events
    // run.
    runOnWorker([] { return intptr_t(1); });
  }
  // No main window is made in this mode, and the exit code is 0 whatever the removal answers.
  if (switches_.start_flags & kDeleteHidden) {
    setRunning(true);
    deleteHiddenPartition();
    return 0;
  }
  {
    const BusyGuard busy(*this);
    shell_window_ = std::make_unique<CvSVShellWindow>(this);
    setRunning(true);
  }
  shell_window_->run();
  if (shell_window_->isCreated()) shell_window_->destroy();
  return 0;
}

UiResult QuillonApp::onShowPending(const UiMessage& /*message*/) {
  showPendingDialog();
  return 1;
}

bool QuillonApp::runCommit(bool backup_mode) {
  beginRun();
  return CvBackupApp::runCommit(backup_mode);
}

DaValue QuillonApp::openComputer(const std::u16string& remote, uint32_t flags) {
  computer_state_ = kOpening;
  const int level = (flags & 0x2) ? beginBusy() : 0;
  // The caller's bits choose the dialog: flags 0 gives kKeepBar, kQuiet and kNoDialog, while 0x6
  // gives kKeepBar, kQuiet and kDialogOnly.
  uint32_t kind = StatusRecord::kKeepBar | StatusRecord::kQuiet;
  if (flags & 0x4) kind |= StatusRecord::kDialogOnly;
  if (!(flags & 0x2)) kind |= StatusRecord::kNoDialog;
  notify({.flags = kind});
  DaValue computer;
  // The display thread must not block on the disks, so it passes the job to a worker, unless it is
  // already waiting for one. On another thread the base runs in place. Capturing locals by
  // reference works because runOnWorker returns only once the job has its result.
  if (isGuiThread() && !isAwaitingWorker()) {
    runOnWorker([&] {
      computer = CvBackupApp::openComputer(remote, flags);
      return intptr_t(0);
    });
  } else {
    computer = CvBackupApp::openComputer(remote, flags);
  }
  if (level) endBusy(level - 1 == 0 ? 0 : level);
  // The state leaves kOpening only here, after the base has returned; a handle of 0 is recorded as
  // kOpenFailed.
  computer_state_ = computer.As<uint32_t>() != 0 ? kOpen : kOpenFailed;
  return computer;
}

bool QuillonApp::closeComputer(const DaValue& handle) {
  { const BusyGuard busy(*this); }
  if (computer_state_ == kOpening) notify({.flags = StatusRecord::kKeepBar});
  bool closed = false;
  if (isGuiThread() && !isAwaitingWorker()) {
    // The answer travels through the worker as 1 or 0 and is turned back into a bool here.
    closed = runOnWorker([&] { return intptr_t(CvBackupApp::closeComputer(handle)); }) != 0;
  } else {
    closed = CvBackupApp::closeComputer(handle);
  }
  computer_state_ = kClosed;
  return closed;
}

bool QuillonApp::findKeepvault() {
  const BusyGuard busy(*this);
  notify({.flags = StatusRecord::kText | StatusRecord::kAnimation,
          .text = Processor::String(texts::kSearchingKeepvault)});
  if (openComputerWithStatus({}, 3).As<uint32_t>() == 0) return false;
  // Getting an iterator at all is the test; the places themselves are not walked.
  DaProcessor::PlaceBrowser places;
  const auto iterator = places.CreatePlaceIterator();
  return iterator != nullptr;
}

bool QuillonApp::deleteHiddenPartition() {
  if (!findKeepvault()) return false;
  // The call goes through a copy, so replacing the registered function while it runs does not
  // destroy it under the call. An unset function makes the result false.
  const KeepvaultRemoval removal = keepvaultRemoval();
  return removal && removal(*this);
}
