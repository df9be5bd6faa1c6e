// The disk browser of the restore wizard. It keeps two stacks of the disks and partitions chosen so
// far (the wizard pushes as the user goes forward and pops as the user goes back), marks the items
// of one of them with a green check, and after a restore gives a restored Keepvault its label back.
//
//   auto targets = Processor::MakeRef<CvDaRestoreBrowser>(app, /*mark_stack_a=*/false);
//   targets->pushChoice(item->clone(), /*to_stack_a=*/false);
//   ...
//   const bool labelled = CvDaRestoreBrowser::labelRestoredKeepvaults(sources.get(),
//   targets.get());
//
// Only labelRestoredKeepvaults writes, and only the Keepvault's label.
#pragma once

#include <memory>
#include <vector>

#include "app/disks/da_browser.h"

class CvDaRestoreBrowser : public CvDaBrowser {
  UI_CLASS(CvDaRestoreBrowser);

 public:
  // What getItemImage answers for a chosen item.
  static constexpr int kChosenKind = 1;

  // `mark_stack_a`: the items of stack A are marked, else those of stack B.
  CvDaRestoreBrowser(UiApp* app, bool mark_stack_a, UiObject* target = nullptr,
                     UiMessageId message = 0);
  ~CvDaRestoreBrowser() override;

  // Takes the item. A disk is flagged when one of its partitions is a Keepvault.
  void pushChoice(std::unique_ptr<CvBrowserItem> item, bool to_stack_a);
  // The item pushed last, still on the stack; null on an empty one.
  CvBrowserItem* lastChoice(bool from_stack_a) const;
  // Drops the item pushed last; nothing on an empty stack.
  void popChoice(bool from_stack_a);
  // Whether an item that is the same as this one lies on the marked stack.
  bool isChosen(const CvBrowserItem& item) const;

  size_t stackSize(bool stack_a) const { return stack(stack_a).items.size(); }
  // Whether the entry `index` of a stack was a disk holding a Keepvault when it was pushed.
  bool holdsKeepvault(bool stack_a, size_t index) const { return stack(stack_a).flags.at(index); }
  bool marksStackA() const { return mark_stack_a_; }

  // Among the selected items of any browser the first disk, else the first selected item; null
  // when nothing is selected.
  static std::unique_ptr<CvBrowserItem> firstSelectedDisk(CvBrowser& browser);

  // After a restore: each disk restored from stack B of `second` that holds a Keepvault, where
  // neither the source nor the target was one before, gets the Keepvault's label written on its
  // first Keepvault partition and the engine's boot-restore step run. True when one was labelled.
  // An engine failure is thrown to the caller.
  static bool labelRestoredKeepvaults(CvDaRestoreBrowser* first, CvDaRestoreBrowser* second);

  // The check mark over a chosen item; the disk browser's answers for the rest.
  int getItemImage(const CvBrowserItem& item) override;
  UiIcon* getItemValue(const CvBrowserItem& item, int index, int size) override;

 private:
  // The class record's: the items of stack A are marked.
  CvDaRestoreBrowser() : CvDaRestoreBrowser(nullptr, true) {}

  struct Stack {
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    std::vector<bool> flags;  // one an item, in the same order
  };
  Stack& stack(bool stack_a) { return stack_a ? stack_a_ : stack_b_; }
  const Stack& stack(bool stack_a) const { return stack_a ? stack_a_ : stack_b_; }
  // Whether a disk item has a partition of the Keepvault's type, as this browser lists it.
  bool diskHoldsKeepvault(const CvBrowserItem& item);

  bool mark_stack_a_ = true;
  Stack stack_a_;
  Stack stack_b_;
};
