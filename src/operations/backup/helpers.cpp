#include "operations/backup/helpers.h"

#include "engine/core/da_hooks.h"
#include "framework/script/protected_string.h"
#include "operations/backup/archive_trace.h"
#include "operations/commit/operation.h"
#include "runtime/base/scope_exit.h"

namespace DaProcessor {

using Processor::FileSelectionEntry;

std::optional<FileSelectionEntry> ResolveArchivePath(i_dir& root, const String& path) {
  std::u16string_view whole = path.View();
  while (!whole.empty() && root.IsSeparator(whole.back())) whole.remove_suffix(1);

  std::u16string_view name = whole;
  if (std::unique_ptr<i_dir> parent = root.OpenParentDir(name)) {
    const auto found = parent->Find(name);
    if (found && found->ok() && !IsDirectory(found->GetKind())) {
      return FileSelectionEntry{std::move(parent), found->GetIdentifier()};
    }
  }

  // A folder below a drive letter opens whether or not it exists; only listing it tells.
  std::unique_ptr<i_dir> folder = root.OpenDir(std::u16string(whole) + root.GetSeparator());
  const auto listing = folder ? folder->CreateIterator() : nullptr;
  if (!listing || (listing->failed() && !listing->at_end())) return std::nullopt;
  return FileSelectionEntry{std::move(folder)};
}

std::vector<FileSelectionEntry> resolve_file_selection_paths(i_dir& root,
                                                             std::span<const String> paths,
                                                             const String& pattern) {
  std::vector<FileSelectionEntry> entries;
  for (const String& path : paths) {
    if (path.isEmpty()) {
      entries.push_back({root.OpenDir(u".")});
    } else if (std::optional<FileSelectionEntry> entry = ResolveArchivePath(root, path)) {
      entries.push_back(std::move(*entry));
    } else {
      TraceFailure(FileError::kNotFound, pattern, path);
    }
  }
  return entries;
}

bool OpenLocalComputerQuietly(Operation& operation) {
  const ScopeExit restore([hook = da_api_get_callback()] { da_api_set_callback(hook); });
  da_api_set_callback({});
  return operation.OpenLocalComputer();
}

String ProtectedForm(const String& plain) {
  String form;
  Processor::encode_protected_string(form, plain);
  return form;
}

bool AssignProtected(String& field, const String& text) {
  field.remove();
  return Processor::decode_protected_string(field, text);
}

}  // namespace DaProcessor
