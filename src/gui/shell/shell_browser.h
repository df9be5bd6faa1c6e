// What the main window's change notifications go through. The windows and menu panes of the main
// window announce themselves with SEL_CREATE and go with SEL_DESTROY; notifyChanged hands each of
// them the change mask as pending changes, so that their widgets ask their verbs again in the
// next update pass. Tool bars take the browser as their owner.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/object.h"

class CvShellWindow;

class CvShellBrowser : public UiObject {
  UI_CLASS(CvShellBrowser);

 public:
  // Asked by the status line for the current item's help.
  static constexpr UiMessageId ID_QUERY_ITEM_HELP = 10064;
  static constexpr UiMessageId ID_TELL_LISTENERS = 10065;

  CvShellBrowser() = default;
  explicit CvShellBrowser(CvShellWindow* owner) : owner_(owner) {}
  ~CvShellBrowser() override;

  CvShellWindow* getOwner() const { return owner_; }
  const std::vector<UiObject*>& listeners() const { return listeners_; }
  virtual void notifyChanged(uint32_t mask);

 private:
  void onCreate(const UiMessage& message);
  void onDestroy(const UiMessage& message);
  // There is no current item, so there is no help to tell.
  UiResult onQueryItemHelp() { return 0; }
  UiResult onTellListeners();
  void tellListeners(uint32_t mask);

  CvShellWindow* owner_ = nullptr;
  std::vector<UiObject*> listeners_;
  uint32_t pending_ = 0;
};
