// The base of the page objects that a wizard shows. A page is no window: the wizard makes it from
// the page record when the page is shown, hands it the frame to build its widgets in, and makes it
// its target, so that the page answers the navigation through ordinary messages. A zero answer of
// onHelp, onNext, onBack or onCancel stops the wizard's step.
#pragma once

#include <cstdint>

#include "framework/object/auto_ref.h"
#include "framework/object/ref_object.h"
#include "gui/base/string.h"
#include "gui/toolkit/resource.h"

class CvWizardDialog;
class CvWizardBaseItem;
class UiComposite;
class UiWindow;

// What the wizard sends with ID_PAGE_SETUP.
struct CvWizardPageSetup {
  CvWizardDialog* dialog = nullptr;
  int pageId = -1;
  UiComposite* frame = nullptr;
  UiObject* target = nullptr;
  UiMessageId messageId = 0;
  uint32_t flags = 0;
  int extra = 0;
};

class CvWizardPage : public UiId {
  UI_CLASS(CvWizardPage);

 public:
  CvWizardPage() = default;

  virtual bool setup(const CvWizardPageSetup& setup);
  virtual void release() {}
  virtual bool onHelp() { return true; }
  virtual bool onNext() { return true; }
  virtual bool onBack() { return true; }
  virtual bool onCancel() { return true; }
  virtual bool getTitle(UiString& /*text*/) { return false; }
  virtual bool getDescription(UiString& /*text*/) { return false; }
  virtual void onEntered() {}
  virtual void onLeaving() {}
  virtual void setRootItem(CvWizardBaseItem* /*item*/) {}
  virtual void setUserData(const Processor::AutoRef<Processor::RefObject>& /*data*/) {}
  virtual void setItem(void* item) { item_ = item; }
  // Enters the window into the wizard's help table; the page id is part of the key.
  virtual void registerHelp(uint32_t key, UiWindow* window, const UiString& text);
  // Changes the text of an entry that exists.
  virtual void setHelpText(uint32_t key, const UiString& text);

  int getPageId() const { return page_id_; }
  UiObject* getTarget() const { return target_; }
  UiComposite* getFrame() const { return frame_; }
  UiMessageId getMessageId() const { return message_id_; }
  CvWizardDialog* getDialog() const { return dialog_; }
  uint32_t helpKey(uint32_t key) const { return (key & 0xFFFF) | (uint32_t(page_id_) << 16); }

 private:
  UiResult onCmdSetup(const UiMessage& message);
  UiResult onCmdRelease();
  UiResult onCmdHelp() { return onHelp(); }
  UiResult onCmdNext() { return onNext(); }
  UiResult onCmdBack() { return onBack(); }
  UiResult onCmdCancel() { return onCancel(); }
  UiResult onCmdTitle(const UiMessage& message);
  UiResult onCmdDescription(const UiMessage& message);
  UiResult onCmdEntered();
  UiResult onCmdLeaving();

  int page_id_ = -1;
  UiObject* target_ = nullptr;
  UiComposite* frame_ = nullptr;
  UiMessageId message_id_ = UiMessageId(-1);
  CvWizardDialog* dialog_ = nullptr;
  void* item_ = nullptr;
};
