#include "app/disks/da_operation.h"

#include "engine/core/da_api.h"
#include "gui/browser/browser.h"

void CvDaOperation::refresh() {
  da_api_set(DaId::flush, 0u);
  da_api_set(DaId::lock, 0u);
  da_api_set(DaId::lock_part_struc, 0u);
  if (const auto* owner = dynamic_cast<const CvDaBrowserProcessor*>(getProcessor())) {
    if (CvBrowser* browser = owner->getDaBrowser()) browser->requestUpdate(~0u);
  }
}
