/*
 * Keeps a list of file names under a mutex, comparing them with letter case folded, so that one
 * thread can ask for a name while another adds or removes one.
 */
#include "imaging/media/made_names.h"

#include <algorithm>

#include <unicode/stringoptions.h>

#include "runtime/base/string.h"

namespace backupmedia {
namespace {

// Names of one length first, which keeps the walk of a large folder cheap.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         Processor::String(a).caseCompare(Processor::String(b), U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

bool MadeNames::Add(std::u16string_view name) {
  const MutexGuard guard(mutex_);
  // The search and the insertion share one lock, so if two threads add the same name at once, only
  // one gets true.
  if (std::ranges::any_of(names_,
                          [&](const std::u16string& made) { return SameName(made, name); })) {
    return false;
  }
  names_.emplace_back(name);
  return true;
}

void MadeNames::Remove(std::u16string_view name) {
  const MutexGuard guard(mutex_);
  std::erase_if(names_, [&](const std::u16string& made) { return SameName(made, name); });
}

bool MadeNames::Contains(std::u16string_view name) const {
  const MutexGuard guard(mutex_);
  return std::ranges::any_of(names_,
                             [&](const std::u16string& made) { return SameName(made, name); });
}

}  // namespace backupmedia
