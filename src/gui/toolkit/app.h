// The one application object: display, event loop, stock resources and the root of all windows.
//
//   construct, init(), build the windows, create(), run(), destroy(), delete
//
// Everything here belongs to the thread that holds the display lock.
#pragma once

#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/base/event.h"
#include "gui/base/object.h"
#include "gui/toolkit/app_core.h"
#include "gui/toolkit/cursor.h"
#include "gui/toolkit/schedule.h"
#include "gui/toolkit/stock.h"

U_NAMESPACE_BEGIN
class BreakIterator;
class Collator;
U_NAMESPACE_END

class UiComposite;
class UiIcon;
class UiImage;
class UiRegistry;
class UiTheme;
struct UiWindowRequest;

struct UiDisplayMode {
  int width = 800;
  int height = 600;
  int depth = 16;
  int refresh = 0;  // Hz; 0 leaves it to the adapter

  // More than 16.
  bool hasManyColors() const { return depth > 4; }
  friend bool operator==(const UiDisplayMode&, const UiDisplayMode&) = default;
};

// What stands on the widgets, and so cannot be named here. Without them, the root is a bare
// UiScreenWindow and the theme is always the plain one.
struct UiDesktopParts {
  std::function<std::unique_ptr<UiComposite>(UiApp*, UiVisual*)> make_root;
  std::function<std::unique_ptr<UiTheme>(UiApp*)> make_theme;
};

// Times are in milliseconds.
enum class UiPreference {
  kTypingSpeed,
  kClickSpeed,
  kScrollSpeed,
  kScrollDelay,
  kBlinkSpeed,
  kAnimSpeed,
  kMenuPause,
  kTooltipPause,
  kTooltipTime,
  kDragDelta,
  kWheelLines,
  kCount,
};

enum UiModality { LOOP_PLAIN, LOOP_MODAL, LOOP_POPUP };
enum UiDisplayCapability { DISPLAY_MODE_SWITCH, DISPLAY_MONITOR_DATA };

enum UiWaitEnd {
  WAIT_LEAVE,    // one level
  WAIT_SUSPEND,  // until beginWaitCursor is given a negative number, such as the result
  WAIT_SAVE,     // until beginWaitCursor is given the result, which also restores the count
};

class UiApp : public UiObject, public UiStockResources {
  UI_CLASS(UiApp);

 public:
  enum : UiMessageId { ID_APP_QUIT, ID_APP_NOOP };

  explicit UiApp(UiString name = {}, UiString vendor = {}, UiDesktopParts parts = {});
  ~UiApp() override;

  const UiString& getAppName() const { return name_; }
  const UiString& getVendorName() const { return vendor_; }
  // Null before init().
  UiRegistry* getRegistry() const { return registry_.get(); }

  // ---- Start-up and the display.

  // Takes the toolkit's options out of the arguments, opens the display and reads the settings. A
  // bad option ends the program.
  virtual void init(int& argc, char** argv);
  virtual bool isInitialized() const { return display_open_; }
  virtual void create();
  virtual void detach();
  // Also writes the settings.
  virtual void destroy();

  // Falls back on 640 x 480 in 256 and then 16 colours.
  void openDisplay();
  void closeDisplay();
  const UiDisplayMode& getDisplayMode() const { return mode_; }
  // False when the mode is refused.
  bool setVideoMode(const UiDisplayMode& mode);
  bool isModeSupported(const UiDisplayMode& mode) const;
  bool hasCapability(UiDisplayCapability capability) const;

  UiTheme* getTheme() const { return theme_.get(); }
  // Whether windows are painted through paint() rather than drawBackground().
  bool isThemed() const { return themed_; }
  UiVisual* getDefaultVisual() const { return default_visual_; }
  UiVisual* getMonoVisual() { return &mono_visual_; }
  void setDefaultVisual(UiVisual* visual);
  UiIcon* getDefaultMiniIcon() const { return mini_icon_; }

  int getPreference(UiPreference which) const { return preferences_[static_cast<int>(which)]; }
  // Also writes it to the registry.
  void setPreference(UiPreference which, int value);
  int getTypingSpeed() const { return getPreference(UiPreference::kTypingSpeed); }
  int getClickSpeed() const { return getPreference(UiPreference::kClickSpeed); }
  int getScrollSpeed() const { return getPreference(UiPreference::kScrollSpeed); }
  int getScrollDelay() const { return getPreference(UiPreference::kScrollDelay); }
  int getBlinkSpeed() const { return getPreference(UiPreference::kBlinkSpeed); }
  int getAnimSpeed() const { return getPreference(UiPreference::kAnimSpeed); }
  int getMenuPause() const { return getPreference(UiPreference::kMenuPause); }
  int getTooltipPause() const { return getPreference(UiPreference::kTooltipPause); }
  int getTooltipTime() const { return getPreference(UiPreference::kTooltipTime); }
  int getDragDelta() const { return getPreference(UiPreference::kDragDelta); }
  int getWheelLines() const { return getPreference(UiPreference::kWheelLines); }

  // ---- Timers, chores and signals. Those of a window go when it is deleted.

  // The target gets one SEL_TIMEOUT.
  UiTimer addTimeout(uint32_t milliseconds, UiObject* target, UiMessageId id);
  // Returns the empty timer, for the caller to store. Warns about one that has fired already.
  UiTimer removeTimeout(UiTimer timer);
  bool hasTimeout(UiTimer timer) const { return static_cast<bool>(timer); }
  // The target gets one SEL_CHORE when there is nothing else to do.
  UiChore addChore(UiObject* target, UiMessageId id);
  UiChore removeChore(UiChore chore);
  bool hasChore(UiChore chore) const { return static_cast<bool>(chore); }
  // `immediate` is only for signals that the event loop's thread raises for itself.
  void addSignal(int number, UiObject* target, UiMessageId id, bool immediate = false);
  void removeSignal(int number);

  // While suspended, the timers and chores that existed before do not fire.
  void suspendEvents();
  void resumeEvents();
  bool isSuspended() const { return suspended_; }

  // ---- The event loop. Loops nest, and the innermost one filters the input.

  // Returns at once while the display is closed.
  virtual int run();
  // One turn: timers, then a signal, stock changes, an update step, input, a chore, or a wait.
  virtual void runOneEvent();
  // Whether a turn would find work.
  virtual bool peekEvent();
  // With `modal`, stopping the innermost modal loop ends this one too. Returns the flag.
  uint32_t runUntil(const uint32_t& flag, bool modal = false);
  // False when the loop was stopped before the events ran out.
  bool runWhileEvents(UiWindow* window = nullptr) { return runWhileEventsImpl(window); }
  int runModal();
  virtual int runModalWhileShown(UiWindow* window);
  int runPopup(UiWindow* window);
  // A modal state without a loop of its own.
  void beginModalFor(UiWindow* window);
  int endModalFor(UiWindow* window, bool raise_next, bool focus_next);

  // These two end all loops, and the outermost gets the code.
  virtual void stop(int code = 0);
  virtual void stopModal(int code = 0) { UiApp::stop(code); }
  // These two also end, with 0, the loops inside the one that gets the code.
  void stopInnermostModal(int code = 0);
  void stopModalFor(const UiWindow* window, int code = 0);

  bool isModal(const UiWindow* window) const { return findModalLoop(window) != nullptr; }
  UiWindow* getModalWindow() const { return loops_.empty() ? nullptr : loops_.back()->window; }
  UiModality getModality() const { return loops_.empty() ? LOOP_PLAIN : loops_.back()->modality; }
  bool acceptsInput(UiWindow* window) const;
  // The same as it will be once the popup loops have ended.
  bool acceptsInputAfterPopups(UiWindow* window) const;

  // Asks for an update pass, which sends SEL_UPDATE to one window a turn. `window` comes first.
  void refresh(UiWindow* window = nullptr);
  // Sends SEL_UPDATE to all windows at once.
  void updateAll();
  // Finishes the update pass and paints what is exposed, but takes no input.
  void pumpEvents();

  // Turns an event of the graphics layer into messages. False for an unknown type.
  virtual bool dispatchEvent(const GrInputEvent& event);
  UiEvent& getEventRecord() { return event_; }

  // ---- Windows.

  UiAppCore& core() { return core_; }
  UiComposite* getRootWindow() const { return root_.get(); }
  UiWindow* getFocusWindow() const { return core_.focus_window; }
  // The window under the pointer.
  UiWindow* getCursorWindow() const { return core_.cursor_window; }
  UiWindow* getSelectionWindow() const { return core_.offers[ORIGIN_SELECTION].owner; }
  void setActiveWindow(UiWindow* window) { core_.active_window = window; }
  // The wizard that runs without an owner window, if one does.
  UiWindow* getActiveWizard() const { return active_wizard_; }
  void setActiveWizard(UiWindow* wizard) { active_wizard_ = wizard; }
  // The first that is shown of: the modal window or an owner of it, the active window, the root.
  UiWindow* getActiveWindow(bool modal_first = true) const;
  static UiWindow* windowOfNode(const GrWindowNode* node);
  // At a point of the screen.
  UiWindow* getWindowAt(int x, int y) const;
  virtual void deleteRootWindow();
  // Every window's destructor calls it.
  virtual void windowDestroyed(UiWindow* window);

  bool dialogsUndecorated() { return dialogsUndecoratedImpl(); }
  bool handleWindowRequest(const UiWindowRequest& request) {
    return handleWindowRequestImpl(request);
  }

  // ---- Cursors. The application owns only those that it starts with.

  UiCursor* getDefaultCursor(UiStockCursor which) const { return cursors_[which]; }
  void setDefaultCursor(UiStockCursor which, UiCursor* cursor);
  UiCursor* getWaitCursor() const { return cursors_[CURSOR_WAIT]; }
  void setWaitCursor(UiCursor* cursor);
  // Adds levels, or takes what endWaitCursor returned.
  void beginWaitCursor(int32_t levels = 1);
  int32_t endWaitCursor(UiWaitEnd mode = WAIT_LEAVE);
  bool isWaitCursorShown() const { return wait_levels_ > 0 && !wait_suspended_; }
  // The levels begun and not yet ended, suspended or not.
  int32_t waitCursorLevels() const { return wait_levels_; }
  // Gives the pointer this shape, unless the wait cursor is shown.
  void showCursor(UiCursor* cursor);

  // ---- Pictures. Hand what these return back with releaseResource; it may be cached.

  UiImage* getImageFromData(UiPngData data, uint32_t options = 0) {
    return getImage({data}, options);
  }
  UiIcon* getIconFromData(UiPngData data, uint32_t options = 0, UiColor transparent = kUiBlack) {
    return getIcon({data}, options, transparent);
  }
  // Null when there is none of that name.
  UiImage* getImageByName(const UiString& name, uint32_t options = 0) {
    return getImage({.name = name}, options);
  }
  UiIcon* getIconByName(const UiString& name, uint32_t options = 0,
                        UiColor transparent = kUiBlack) {
    return getIcon({.name = name}, options, transparent);
  }
  void releaseResource(UiId* resource) { releaseResourceImpl(resource); }

  // ---- Small services.

  // 0 when the table is full.
  UiDragType registerDragType(const UiString& name);
  UiString getDragTypeName(UiDragType type) const;

  // Of the default locale at their first use; null when ICU cannot make them.
  icu::BreakIterator* getWordIterator();
  icu::BreakIterator* getLineBreakIterator();
  icu::BreakIterator* getCharacterIterator();
  icu::Collator* getCollator();

  void beep();
  void powerOff();
  void reboot();

 protected:
  // One or the other.
  struct PictureSource {
    UiPngData data;
    UiString name;
  };

  // These two know no names.
  virtual UiImage* getImage(const PictureSource& source, uint32_t options);
  virtual UiIcon* getIcon(const PictureSource& source, uint32_t options, UiColor transparent);
  virtual void releaseResourceImpl(UiId* resource);
  virtual std::unique_ptr<UiRegistry> createRegistry();
  virtual bool dialogsUndecoratedImpl() { return false; }
  virtual bool handleWindowRequestImpl(const UiWindowRequest& /*request*/) { return false; }

  // The steps of a turn. True ends the turn, and from handleChore says that more chores wait.
  virtual bool handleTimeouts();
  virtual bool handleSignals();
  virtual bool handleChore();
  // Asked when the turn is about to wait; true keeps it from waiting.
  virtual bool keepPolling() { return false; }
  virtual bool runWhileEventsImpl(UiWindow* window);
  virtual void suspendEventsImpl();
  virtual void resumeEventsImpl();
  bool hasTimers() const { return !timers_.empty(); }

 private:
  struct Loop {
    UiWindow* window;
    UiModality modality;
    bool held;  // by beginModalFor
    int code = 0;
    bool done = false;

    bool admits(UiWindow& candidate) const;
  };
  using LoopRef = std::shared_ptr<Loop>;
  struct SignalSlot;
  struct TextServices;
  struct Options;

  Options takeOptions(int& argc, char** argv);
  void readSettings(const Options& options);
  void resetPreferences();
  void displayModeChanged();
  void createTheme();
  void forEachCursorAndVisual(void (UiId::*action)());
  void requireDisplay(const char* operation, const char* advice) const;
  void onQuit() { stop(0); }

  LoopRef pushLoop(UiWindow* window, UiModality modality, bool held = false);
  void popLoop(const LoopRef& loop);
  // Takes turns in a new or an existing loop while `condition` holds and the loop is not stopped.
  LoopRef runNewLoop(UiWindow* window, UiModality modality, const std::function<bool()>& condition);
  LoopRef runLoop(LoopRef loop, const std::function<bool()>& condition);
  LoopRef findModalLoop(const UiWindow* window) const;
  LoopRef modalWindowLoop() const;
  void stopDownTo(const LoopRef& last, int code);
  void refocusModalWindow(UiWindow& window);
  void forgetInLoops(const UiWindow* window);

  bool getNextEvent(GrInputEvent& event);
  bool updateNextWindow();
  // Sends a message with the event record, and asks for an update pass when it was handled.
  bool deliver(UiObject* receiver, UiMessageType type, UiMessageId id = 0);
  void requireSignalNumber(int number, const char* operation) const;

  void dispatchKey(const GrInputEvent& input);
  UiWindow* aimButton(const GrInputEvent& input, UiWindow& window);
  void dispatchPress(const GrInputEvent& input, UiWindow& window);
  void dispatchRelease(const GrInputEvent& input, UiWindow& window);
  void dispatchWheel(const GrInputEvent& input, UiWindow& window);
  void dispatchMotion(const GrInputEvent& input, UiWindow& window);
  UiWindow* trackFreePointer(UiWindow& window);
  void trackGrabbedPointer(UiWindow& grab);
  void sendCrossing(UiWindow* window, UiMessageType type);
  void dispatchWindowEvent(UiMessageType type, const GrInputEvent& input, UiWindow& window);
  void dispatchExposure(const GrInputEvent& input, UiWindow& window);

  const UiString name_;
  const UiString vendor_;
  const UiDesktopParts parts_;
  std::unique_ptr<UiRegistry> registry_;
  std::array<int, static_cast<int>(UiPreference::kCount)> preferences_{};

  UiDisplayMode mode_;
  bool display_open_ = false;
  UiVisual own_visual_{this};
  UiVisual mono_visual_{this, VISUAL_MONOCHROME};
  UiVisual* default_visual_ = &own_visual_;
  std::optional<bool> wants_theme_;  // unless told, where the screen has more than 256 colours
  std::unique_ptr<UiTheme> theme_;
  bool themed_ = false;
  UiIcon* mini_icon_ = nullptr;

  std::vector<std::unique_ptr<UiCursor>> own_cursors_;
  std::array<UiCursor*, CURSOR_COUNT> cursors_{};
  int32_t wait_levels_ = 0;
  bool wait_suspended_ = false;

  UiSchedule timers_;
  UiSchedule chores_;
  std::map<int, std::shared_ptr<SignalSlot>> signals_;
  std::vector<LoopRef> loops_;  // the innermost last
  bool suspended_ = false;
  bool refresh_requested_ = true;

  UiEvent event_;
  UiAppCore core_;
  UiWindow* active_wizard_ = nullptr;
  std::vector<UiString> drag_types_;
  std::unique_ptr<TextServices> text_services_;
  std::unique_ptr<UiComposite> root_;
};
