/*
 * Reduces a folder to its volume and number and keeps such pairs in a set. The overloads that take
 * a folder ask IdentityOf and pass the answer on, so an unidentified folder is neither found nor
 * stored.
 */
#include "runtime/base/folder_visits.h"

#include <functional>

#include "runtime/base/file_request.h"

std::optional<FolderIdentity> IdentityOf(i_dir& folder) {
  if (folder.failed()) return std::nullopt;
  FolderIdentityRequest request;
  folder.QueryExtension(request);
  const bool answered = folder.ok() && request.volume != nullptr;
  // Cleared only after ok() has been read, as clearing first would hide a failed query.
  folder.ClearError();
  if (!answered) return std::nullopt;
  return FolderIdentity{request.volume, request.folder};
}

bool FolderVisits::Entered(i_dir& folder) { return Entered(IdentityOf(folder)); }

bool FolderVisits::Entered(const std::optional<FolderIdentity>& identity) const {
  return identity && entered_.contains(*identity);
}

void FolderVisits::Enter(i_dir& folder) { Enter(IdentityOf(folder)); }

void FolderVisits::Enter(const std::optional<FolderIdentity>& identity) {
  if (identity) entered_.insert(*identity);
}

size_t FolderVisits::Hash::operator()(const FolderIdentity& identity) const {
  return std::hash<const void*>()(identity.volume) ^ std::hash<uint64_t>()(identity.folder) * 31;
}
