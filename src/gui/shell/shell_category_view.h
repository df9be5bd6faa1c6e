// The main window's tasks as icons in named groups: an icon list over the window's shell browser
// whose items the window adds and removes itself, one task at a time, rather than a list that
// fills itself from a walk. A task's context menu is the window's menu for its verb; a change of
// texts or icons that the browser announces asks every item again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/browser/icon_group.h"
#include "gui/browser/icon_list.h"

class CvShellBrowserItem;
class CvShellWindow;
class CvIconItem;

class CvShellCategoryGroup : public CvIconGroup {
  UI_CLASS(CvShellCategoryGroup);

 public:
  CvShellCategoryGroup() = default;
  CvShellCategoryGroup(CvBrowserView* view, uint32_t key) : CvIconGroup(view, key, nullptr) {}

  // The key by which the view finds the group; empty at first.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

class CvShellCategoryView : public CvIconList {
  UI_CLASS(CvShellCategoryView);

 public:
  // What the layout gives the view: a collapsible list that takes the focus first.
  static constexpr uint32_t kOptions = 0x10000C00;

  CvShellCategoryView() = default;
  CvShellCategoryView(UiComposite* parent, CvShellWindow* owner, uint32_t options);

  CvShellWindow* owner() const { return owner_; }

  // Changed texts or icons (0x01, 0x10) ask every item again instead of filling the view anew.
  void processPendingChanges(uint32_t mask) override;
  CvBrowserViewGroup* createGroup(uint32_t key, const CvBrowserItem& item) override;
  // The window's menu for the item's verb; the list's own on empty space.
  UiMenuPane* createPopupMenu(const CvBrowserItem* item) override;
  // The window hears of every new current item.
  void pickItem(const CvBrowserItem& item, int reason, uint32_t modifiers) override;

  static const std::string& groupName(const CvShellCategoryGroup& group) { return group.name(); }
  // The first group of that name, exactly.
  CvShellCategoryGroup* findGroup(std::string_view name) const;
  // The group of that name, made at the end when there is none.
  CvShellCategoryGroup* getGroup(std::string_view name);
  // An item of the task in the group.
  CvIconItem* addTask(CvShellCategoryGroup* group, std::string_view verb, uint32_t id);
  CvIconItem* findItem(const CvShellCategoryGroup& group, std::string_view verb, uint32_t id) const;
  void removeTask(CvShellCategoryGroup* group, std::string_view verb, uint32_t id);
  CvIconItem* findItemAnywhere(std::string_view verb, uint32_t id) const;
  void removeEmptyGroups();
  // Deletes every child of the container.
  void clearContainer(CvContainer& container);

 private:
  static const CvShellBrowserItem* taskOf(const CvIconItem& node);
  void forgetTask(const CvIconItem& node);

  CvShellWindow* owner_ = nullptr;
  uint32_t next_key_ = 1;
};
