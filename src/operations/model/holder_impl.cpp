/*
 * Fills an object's values once, selecting it only for the time of the read, and answers column
 * texts from them.
 */
#include "operations/model/holder_impl.h"

#include "operations/model/selection.h"

namespace DaProcessor {

bool HolderImpl::GetText(int column, String& text, uint32_t /*flags*/) {
  EnsureLoaded();
  const std::optional<String> found = GetColumnText(column);
  text = found.value_or(String());
  return found.has_value();
}

void HolderImpl::Load() { kind_ = da_api_get(DaId::computer_value); }

void HolderImpl::EnsureLoaded() {
  if (loaded_) return;
  const Inspection inspection;
  Select();
  // Load must use the raw fields: loaded_ is still false here, so a getter would start it again.
  Load();
  loaded_ = true;
}

String DaGetStrId(Holder& holder) {
  const Inspection inspection;
  holder.Select();
  return da_api_get(DaId::strid).Text();
}

}  // namespace DaProcessor
