// The editor of the exclusion masks: the list, and Add, Edit, Remove and Remove all beside it. The
// caller's list is rewritten from the visible one after every change, so the two are always equal.
// A mask is taken as typed; the same text is never listed twice (case counts).
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/string.h"
#include "gui/widgets/line_frames.h"

class UiButton;
class UiList;

class CvSVFilterMaskFrame : public UiHorizontalFrame {
  UI_CLASS(CvSVFilterMaskFrame);

 public:
  enum : UiMessageId {
    ID_ADD = 62,
    ID_REMOVE = 63,
    ID_REMOVE_ALL = 64,
    ID_LIST = 65,
    ID_EDIT = 66,
  };

  CvSVFilterMaskFrame(UiComposite* parent, std::vector<UiString>* masks, uint32_t options = 0);

  // The mask's position in the caller's list, or -1.
  int findMask(const UiString& mask) const;

  UiList* list() const { return list_; }
  UiButton* addButton() const { return add_; }
  UiButton* editButton() const { return edit_; }
  UiButton* removeButton() const { return remove_; }
  UiButton* removeAllButton() const { return remove_all_; }

 protected:
  CvSVFilterMaskFrame() = default;
  // Runs the mask dialog over `mask`; true when the user accepted. Tests answer it themselves.
  virtual bool askMask(UiString& mask, bool adding);

 private:
  UiResult onCmdAdd();
  UiResult onCmdEdit();
  UiResult onCmdRemove();
  UiResult onCmdRemoveAll();
  UiResult onSelected();
  UiResult onUpdate(const UiMessage& message);
  // The caller's list from the visible one, and Edit and Remove from the current item.
  void synchronise();

  UiButton* add_ = nullptr;
  UiButton* edit_ = nullptr;
  UiButton* remove_ = nullptr;
  UiButton* remove_all_ = nullptr;
  UiList* list_ = nullptr;
  std::vector<UiString>* masks_ = nullptr;
};
