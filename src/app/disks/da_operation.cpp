/*
 * Drops the engine's locks first, then asks the processor's browser, found by a cross-cast, to
 * update everything.
 */
#include "app/disks/da_operation.h"

#include "gui/browser/browser.h"
#include "operations/model/selection.h"

void CvDaOperation::refresh() {
  DaProcessor::DaResetLocks();
  if (const auto* owner = dynamic_cast<const CvDaBrowserProcessor*>(getProcessor())) {
    if (CvBrowser* browser = owner->getDaBrowser()) browser->requestUpdate(~0u);
  }
}
