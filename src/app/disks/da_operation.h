// The commands of a disk processor. Each one works in the engine; refresh, which a command runs
// after it changed the model, flushes the engine, lets go of its locks and tells the processor's
// browser that everything changed, so that every view of it is drawn anew.
#pragma once

#include "gui/application/command_processor.h"

class CvBrowser;

// A processor whose commands act on the disks shown by one browser.
class CvDaBrowserProcessor {
 public:
  virtual CvBrowser* getDaBrowser() const = 0;

 protected:
  ~CvDaBrowserProcessor() = default;
};

class CvDaOperation : public CvProcessorOperation {
 public:
  CvDaOperation(UiMessageId id, CvProcessor* processor) : CvProcessorOperation(id, processor) {}

  // The browser is told only when the processor is a CvDaBrowserProcessor that has one.
  virtual void refresh();
};
