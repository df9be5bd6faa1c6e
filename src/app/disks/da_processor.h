// The command target of the disk views: every command of a disk browser's tables, maps, tool bars
// and keys reaches one processor, which the disk wizards make beside their browser:
//
//   auto* processor = new CvDaProcessor(app, browser.get());
//   browser->setCommandProcessor(processor);   // however the wizard keeps it
//   new CvDaProperties(processor);             // command 62: the current object's sheet
//
// While a command runs, the engine does not rebuild its disk model.
#pragma once

#include <memory>

#include "app/disks/da_operation.h"
#include "gui/application/command_processor.h"
#include "imaging/volume/fs_manager.h"

class CvDaApp;
class CvDaBrowser;
class UiWindow;

class CvDaProcessor : public CvProcessor, public CvDaBrowserProcessor {
 public:
  CvDaProcessor(UiApp* app, CvDaBrowser* browser, UiObject* target = nullptr,
                UiMessageId message = 0);
  ~CvDaProcessor() override;

  CvDaBrowser* browser() const { return browser_; }
  CvBrowser* getDaBrowser() const override;

  // With refresh_prevent set, also when the command throws.
  UiResult executeOperation(CvProcessorOperation& operation, void* data) override;
  // The owner of the dialogs that commands open: the shown modal window first.
  virtual UiWindow* dialogOwner();
  // A subclass's own manager; none here.
  virtual std::unique_ptr<DaProcessor::FsManager> makeFsManager() { return nullptr; }
  // Made on first use; the types offered are those the application allows.
  DaProcessor::FsManager& fsManager();

 private:
  CvDaBrowser* browser_;
  std::unique_ptr<DaProcessor::FsManager> fs_manager_;
};

// Command 62: the property sheet of the browser's current object.
class CvDaProperties : public CvDaOperation {
 public:
  static constexpr UiMessageId kId = 62;
  // The options of the sheet's dialog.
  static constexpr uint32_t kDialogOptions = 0x00320000;

  explicit CvDaProperties(CvDaProcessor* processor) : CvDaOperation(kId, processor) {}

  UiResult execute(void* data) override;
  UiResult update(UiObject* sender, void* data) override;

 private:
  CvDaProcessor& processor() const { return *static_cast<CvDaProcessor*>(getProcessor()); }
};
