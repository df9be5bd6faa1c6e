// The base of the windows that live directly under the root: top-level windows, popups, tooltips.
#pragma once

#include <map>

#include "gui/toolkit/composite.h"

// The data of ID_OWNED_WINDOWS: what to do with the shells that a shell owns.
enum UiOwnedAction {
  OWNED_HIDE,
  OWNED_SHOW,  // those that OWNED_HIDE has hidden
  OWNED_DESTROY,
  OWNED_RAISE,
  OWNED_SELECT,
  OWNED_DESELECT,
};

class UiShell : public UiComposite {
  UI_CLASS(UiShell);

 public:
  enum : UiMessageId { ID_SHELL_HELP = ID_FIRST_OWN };
  static constexpr UiHelpTopic kNoHelp = -1;

  explicit UiShell(UiApp* app, uint32_t options = 0, const UiRectangle& bounds = {})
      : UiComposite(app, nullptr, options, bounds) {}
  explicit UiShell(UiWindow* owner, uint32_t options = 0, const UiRectangle& bounds = {})
      : UiComposite(owner->getApp(), owner, options, bounds) {}

  // Gives a shell without a size its default one, and focuses its first control.
  void create() override;
  void setFocus() override;
  void killFocus() override;
  // Above its owner, which is raised too.
  void raise() override;
  // Stops here.
  void recalc() override;
  // The end of the focus chain, if it holds the focus.
  UiWindow* getKeyFocusWindow() override;

  virtual bool isMaximized() const { return false; }
  virtual void updateDecorations() {}
  // Moves, and if need be shrinks, the rectangle to fit on the screen.
  virtual UiRectangle keepOnScreen(UiRectangle rectangle) const;

  UiHelpTopic getHelpTopic() const { return help_topic_; }
  virtual void setHelpTopic(UiHelpTopic topic) { help_topic_ = topic; }
  // Returns the button.
  virtual UiWindow* registerButton(int role, UiWindow* button, UiHelpTopic topic);
  virtual void setButtonHelpTopic(int role, UiHelpTopic topic);
  // Null for an unknown role.
  UiWindow* findButton(int role) const;
  UiHelpTopic getHelpTopicFor(UiWindow* window) override;

  UiResult onConfigure(const UiMessage& message);
  UiResult onKeyPress(const UiMessage& message);
  UiResult onKeyRelease(const UiMessage& message);
  // These wrap around.
  UiResult onFocusNext(const UiMessage& message);
  UiResult onFocusPrev(const UiMessage& message);
  UiResult onCmdOwnedWindows(const UiMessage& message);
  UiResult onShellActivate(const UiMessage& message);
  UiResult onChanged(const UiMessage& message);
  UiResult onCmdShellHelp(const UiMessage& message);

 protected:
  UiShell() = default;

  // Null without an owner.
  UiWindow* getOwnerShell() const { return getOwner() ? getOwner()->getShell() : nullptr; }
  void focusFirstControl();

 private:
  struct Button {
    UiWindow* window;
    UiHelpTopic topic;
  };

  UiResult offerReturn(const UiMessage& message);
  void applyToOwned(UiOwnedAction action, UiWindow& window);

  UiHelpTopic help_topic_ = 0;
  std::map<int, Button> buttons_;
};
