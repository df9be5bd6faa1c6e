// The browser of the main window's tasks. Its items are the tasks that the window registers, each
// known by its verb and its id, and every question that a view asks about one (text, help,
// description, tip, icons, overlay) is answered from the window's task registry; for a task that
// has a preview object, while the window has a details source, the details source answers about
// that object instead, and the browser's current item and marks are mirrored onto it.
//
// The windows and menu panes of the main window attach to it as views, with SEL_CREATE, and go
// with SEL_DESTROY; every change that the window hands it reaches them in the next turn as
// pending changes, so that their widgets ask their verbs again. Tool bars take it as their owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/browser/browser.h"

class CvShellWindow;

// One task of the window.
class CvShellBrowserItem : public CvBrowserItem {
  UI_CLASS(CvShellBrowserItem);

 public:
  CvShellBrowserItem(std::string verb, uint32_t id) : verb_(std::move(verb)), id_(id) {}
  CvShellBrowserItem(const CvShellBrowserItem& other)
      : CvBrowserItem(other), verb_(other.verb_), id_(other.id_) {}

  const std::string& verb() const { return verb_; }
  uint32_t id() const { return id_; }

  // The same task: both the verb and the id match.
  CvRelation relation(const CvBrowserItem& other) const override;
  size_t hashKey() const override;
  std::unique_ptr<CvBrowserItem> clone() const override {
    return std::make_unique<CvShellBrowserItem>(*this);
  }
  UiString getName() const override { return UiString::fromUtf8(verb_); }

 private:
  std::string verb_;
  uint32_t id_;
};

class CvShellBrowser : public CvBrowser {
  UI_CLASS(CvShellBrowser);

 public:
  // Asked by the status line for the current item's help: the browser's label query.
  static constexpr UiMessageId ID_QUERY_ITEM_HELP = ID_LABEL_OF_CURRENT;
  // The change bit that the details source hears as well.
  static constexpr uint32_t kReselect = UPDATE_RESELECT;

  CvShellBrowser() : CvBrowser(nullptr) {}
  explicit CvShellBrowser(CvShellWindow* owner);

  CvShellWindow* getOwner() const { return owner_; }
  // The window goes before the views that still hold the browser.
  void forgetOwner() { owner_ = nullptr; }

  // Whether the owner has a task of the item's verb and id that has a preview object, and that
  // object; null without one.
  bool hasPreview(const CvBrowserItem& item) const { return previewOf(item) != nullptr; }
  const CvBrowserItem* previewOf(const CvBrowserItem& item) const;

  // Adds the mask to the changes that the views hear in the next turn; a reselection reaches the
  // details source too.
  virtual void notifyChanged(uint32_t mask);

  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  int getItemImage(const CvBrowserItem& item) override;
  UiIcon* getItemValue(const CvBrowserItem& item, int index, int size) override;
  UiString getText(const CvBrowserItem& item) override;
  // The task's help.
  UiString getLabel(const CvBrowserItem& item) override;
  // The task's description.
  UiString getTypeText(const CvBrowserItem& item) override;
  UiString getTipText(const CvBrowserItem& item) override;

  CvBrowserItem* setCurrent(const CvBrowserItem* item, bool notify, uint32_t flags) override;
  void mark(int set, const CvBrowserItem& item, bool on, bool notify) override;

  // The size that the task registry knows for a browser's icon size.
  static int taskSize(int browser_size);

 private:
  using TextQuery = UiString (CvBrowser::*)(const CvBrowserItem&);
  using TaskText = UiString (CvShellWindow::*)(std::string_view, uint32_t);
  using IconQuery = UiIcon* (CvBrowser::*)(const CvBrowserItem&, int);
  using TaskIcon = UiIcon* (CvShellWindow::*)(std::string_view, uint32_t, int);

  // The details source's answer about the task's preview object, or the registry's about the task.
  UiString askText(const CvBrowserItem& item, TextQuery delegated, TaskText registry);
  UiIcon* askIcon(const CvBrowserItem& item, int size, IconQuery delegated, TaskIcon registry);
  // The details source, when the question about the item goes to it.
  CvBrowser* delegateFor(const CvBrowserItem& item) const;
  const CvShellBrowserItem* task(const CvBrowserItem& item) const {
    return dynamic_cast<const CvShellBrowserItem*>(&item);
  }

  CvShellWindow* owner_ = nullptr;
};
