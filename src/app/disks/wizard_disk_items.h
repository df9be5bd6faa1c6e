// The page items that put the disk controls on wizard pages: spinners bound to the engine's
// planned partition, its volume label, the graphical resizer, the list of pending operations, and
// the disk views. Each makes its control and hands refreshes on; the controls write the engine
// themselves, so saving has nothing to do. The pending-change bits travel as load's argument.
#pragma once

#include <cstdint>

#include "engine/core/da_id.h"
#include "gui/wizard/page_subitems.h"

#include "framework/object/auto_ref.h"

class CvDaBrowser;
class CvDaResizer;
class CvSpinnerDA;

// Bound to the engine's values; saving answers true and does nothing.
class CvWizardDABaseSubitem : public CvWizardBaseSubitem {
 public:
  using CvWizardBaseSubitem::CvWizardBaseSubitem;
  bool store(void* /*variable*/) override { return true; }
};

// A spinner that sets one engine property and shows another.
class CvWizardDANumber : public CvWizardDABaseSubitem {
 public:
  CvWizardDANumber(DaId set_property, DaId get_property, const UiString& title, uint32_t options,
                   int columns);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void load(void* bits = nullptr) override;
  CvSpinnerDA* spinner() const;

 protected:
  DaId set_property_;
  DaId get_property_;
  int columns_;
};

class CvWizardDAFreeBefore : public CvWizardDANumber {
 public:
  CvWizardDAFreeBefore(const UiString& title, uint32_t options);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

// Its spinner is as wide as the free-before one, whatever width it is given.
class CvWizardDAFreeAfter : public CvWizardDANumber {
 public:
  CvWizardDAFreeAfter(const UiString& title, uint32_t options, int columns);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

// The volume label of the planned file system: as long, and as wide, as its label may be.
class CvWizardDALabel : public CvWizardTextField {
 public:
  static constexpr int kColumns = 32;
  CvWizardDALabel(UiString* text, const UiString& title, uint32_t options);
  void load(void* bits = nullptr) override;
  // In characters; an NTFS label is stored as UTF-16.
  static int labelLimit();
};

// The engine's pending operations, each described in rich text.
class CvWizardDASchedule : public CvWizardDABaseSubitem {
 public:
  // With `backup`, the steps of the marked backup; else those of the history.
  CvWizardDASchedule(uint32_t options, bool backup);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void refresh() override;
  class CvTextView* view() const {
    return view_;
  }

 private:
  bool backup_;
  class CvTextView* view_ = nullptr;
};

// The graphical resizer of the planned partition; every load reads the engine again.
class CvWizardDaResizer : public CvWizardDABaseSubitem {
 public:
  explicit CvWizardDaResizer(uint32_t options);
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  void load(void* bits = nullptr) override;
  CvDaResizer* resizer() const;
};

// The items that show the disks of a browser: they only make their view.
class CvWizardDaSubitem : public CvWizardBaseSubitem {
 public:
  CvWizardDaSubitem(Processor::AutoRef<CvDaBrowser> view, uint32_t options);
  ~CvWizardDaSubitem() override;
  bool store(void* /*variable*/) override { return true; }
  CvDaBrowser* view() const { return view_.get(); }

 private:
  Processor::AutoRef<CvDaBrowser> view_;
};

class CvWizardDaDiskList : public CvWizardDaSubitem {
 public:
  using CvWizardDaSubitem::CvWizardDaSubitem;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

// Sorted by its fourth column.
class CvWizardDaPartitionList : public CvWizardDaSubitem {
 public:
  using CvWizardDaSubitem::CvWizardDaSubitem;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

class CvWizardDaGraphView : public CvWizardDaSubitem {
 public:
  using CvWizardDaSubitem::CvWizardDaSubitem;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};

// The legend of the map's five colours.
class CvWizardDaColorPanel : public CvWizardDaSubitem {
 public:
  using CvWizardDaSubitem::CvWizardDaSubitem;
  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
};
