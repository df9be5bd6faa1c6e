// The product's one application: the disk application of the backup program with the product's
// name, help and tooltip, its command-line switches, and the choice at run time between the main
// window and the removal of the Keepvault.
//
//   QuillonApp app(parts);
//   app.init(argc, argv);   // "/mount:X", "/restore:X", "/delete_hidden" (or with "-"), then the
//   app.create();           // toolkit's options; create opens the disk model on a worker
//   app.run();              // the main window, maximised, until it closes
//   app.destroy();
//
// The disk model is opened silently; the main window opens the local computer in the background
// as soon as it shows, and a wizard that comes earlier waits for that.
// A refused volume request (QuillonArchiveCallBack) makes isCancelled true until the next run of
// a commit or wizard begins (beginRun).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/disks/backup_app.h"
#include "runtime/scheduler/thread.h"

class CvSVShellWindow;

class QuillonApp : public CvBackupApp {
  UI_CLASS(QuillonApp);

 public:
  enum LaunchMode : int32_t { kNoLaunch = 0, kMount = 1, kRestore = 2 };
  // Bits of startFlags.
  static constexpr uint32_t kDeleteHidden = 0x2;
  // computerState.
  enum ComputerState : int32_t { kClosed = 0, kOpen = 1, kOpening = 2, kOpenFailed = 3 };

  // What the product's switches of a command line ask for.
  struct Switches {
    int32_t launch_mode = kNoLaunch;
    UiString launch_argument;
    uint32_t start_flags = 0;

    bool operator==(const Switches&) const = default;
  };
  // The first recognised switch ends the scan; the program's name is not looked at.
  static Switches parseSwitches(int argc, char* const* argv);

  // The Keepvault removal of "/delete_hidden": runs its wizard modally over the root window, with
  // the engine told not to lock the volumes again, and answers whether it ran. The Keepvault
  // wizards' start-up sets it; until then none is run.
  using KeepvaultRemoval = std::function<bool(QuillonApp&)>;
  static void setKeepvaultRemoval(KeepvaultRemoval removal);

  explicit QuillonApp(UiDesktopParts parts = {});
  // Under another name, for a program that is not the product's.
  QuillonApp(UiString name, UiString vendor, UiDesktopParts parts = {});
  ~QuillonApp() override;

  static QuillonApp* of(UiApp* app) { return dynamic_cast<QuillonApp*>(app); }

  void init(int& argc, char** argv) override;
  // Without a display both do nothing.
  void create() override;
  void destroy() override;
  // 0 when the user closed the window or nothing was to be shown, -1 when the disk model could not
  // be used, 1 without a display.
  int run() override;

  bool isCancelled() override { return user_cancelled_; }
  DaOpen openFlags() override { return DaOpen::kNoLocalComputer | kShownVolumes; }
  DaValue openComputer(const std::u16string& remote, uint32_t flags) override;
  bool closeComputer(const DaValue& handle) override;
  // A new run of the commit forgets an earlier cancel.
  bool runCommit(bool backup_mode) override;

  // The user refused a volume request; the running work stops.
  void setUserCancelled() { user_cancelled_ = true; }
  // A run of a wizard or commit begins: an earlier cancel no longer counts.
  void beginRun() { user_cancelled_ = false; }

  // Whether the local computer has a Keepvault.
  bool findKeepvault();
  // Runs the Keepvault removal; false when there is no Keepvault or no removal.
  bool deleteHiddenPartition();

  int32_t launchMode() const { return switches_.launch_mode; }
  const UiString& launchArgument() const { return switches_.launch_argument; }
  uint32_t startFlags() const { return switches_.start_flags; }
  int32_t computerState() const { return computer_state_; }
  CvSVShellWindow* shellWindow() const { return shell_window_.get(); }

 private:
  UiResult onShowPending(const UiMessage& message);

  Switches switches_;
  std::atomic<bool> user_cancelled_ = false;
  std::atomic<int32_t> computer_state_ = kClosed;
  std::unique_ptr<CvSVShellWindow> shell_window_;
  std::unique_ptr<Processor::Thread> mount_thread_;
};
