#include "operations/backup/helpers.h"

#include "engine/core/da_hooks.h"
#include "framework/script/protected_string.h"
#include "framework/text/mask.h"
#include "imaging/archive/selection.h"
#include "operations/backup/archive_trace.h"
#include "operations/commit/operation.h"
#include "runtime/base/scope_exit.h"
#include "texts/backup.h"
#include "texts/file_errors.h"

namespace DaProcessor {

using Processor::FileSelectionEntry;

std::optional<FileSelectionEntry> ResolveArchivePath(i_dir& root, const String& path) {
  std::optional<::Archive::PickedItem> item = ::Archive::ResolvePath(root, path.View());
  if (!item) return std::nullopt;
  auto& [directory, id] = *item;
  if (auto folder = id ? directory->OpenDirById(id.get()) : nullptr) {
    return FileSelectionEntry{std::move(folder)};
  }
  // A folder that cannot be entered, as a drive's folder cannot enter one whose name holds a
  // backslash, is not found: as an entry of its parent it would stand for the whole parent.
  const auto entry = id ? directory->IteratorAt(id.get()) : nullptr;
  if (entry && entry->GetKind() == EntryKind::kDirectory) return std::nullopt;
  return FileSelectionEntry{std::move(directory), std::move(id)};
}

namespace {

// Why a path that did not resolve leads nowhere: the error of the entry that its folder lists under
// that name but cannot read, as an ext2 entry of an inode past the volume's count; none where no
// folder holds such a name.
struct PathDamage {
  ErrorRef error;
  bool of_a_folder = false;  // Of a folder on the way, which the look-up could not enter.
};

PathDamage EntryDamage(i_dir& root, const String& path) {
  std::u16string_view name = path.View();
  while (!name.empty() && root.IsSeparator(name.back())) name.remove_suffix(1);
  const auto parent = root.OpenParentDir(name);
  if (!parent || name.empty()) return {};
  if (const auto entry = parent->Find(name)) return {entry->last_error()};
  // A look-up that met the damaged entry fails with its reason.
  const bool met =
      parent->failed_with(FileError::kDamaged) || parent->failed_with(FileError::kRead);
  return met ? PathDamage{parent->last_error(), true} : PathDamage{};
}

// Where the volume of the path keeps the files and folders found by its own records, as the
// folder of found files at its root, which the path may lead into: none where it has none.
std::optional<String> AmongFoundText(i_dir& root, const String& path) {
  // The volume's root is the first folder of the path.
  const size_t first = path.View().find_first_of(u"\\/");
  const auto volume =
      first == std::u16string_view::npos ? nullptr : root.OpenDir(path.View().substr(0, first + 1));
  const std::u16string_view found = CatalogueText(texts::kExt2FoundFolderName);
  if (!volume || volume->failed() || !volume->Find(found)) return std::nullopt;
  return Processor::format_message(texts::kPathMayBeAmongFound, found);
}

// Why a path that leads nowhere may yet have been there: a part of its folder that could not be
// read, as that folder lists it, and the folder of files found again at the root of its volume,
// where there is one. None where the folder lost nothing.
std::optional<String> LostPartText(i_dir& root, const String& path) {
  std::u16string_view name = path.View();
  while (!name.empty() && root.IsSeparator(name.back())) name.remove_suffix(1);
  const auto parent = root.OpenParentDir(name);
  if (!parent || parent->failed() || name.empty()) return std::nullopt;
  const std::u16string folder(path.View().substr(0, name.data() - path.View().data()));
  std::optional<std::u16string> place;
  for (auto entry = parent->CreateIterator(); entry && !entry->failed() && !place; entry->Next()) {
    const std::u16string entry_name = entry->GetName();
    std::ignore = entry->GetKind();  // A lost part tells its loss where its kind is asked.
    if (FolderPartLossOf(stream_take_error(*entry))) place = folder + entry_name;
  }
  if (!place) return std::nullopt;
  const String text = Processor::format_message(texts::kPathInLostFolderPart, *place);
  const std::optional<String> among_found = AmongFoundText(root, path);
  if (!among_found) return text;
  return text + u' ' + *among_found;
}

}  // namespace

std::vector<FileSelectionEntry> resolve_file_selection_paths(i_dir& root,
                                                             std::span<const String> paths,
                                                             const String& pattern) {
  std::vector<FileSelectionEntry> entries;
  for (const String& path : paths) {
    if (std::optional<FileSelectionEntry> entry = ResolveArchivePath(root, path)) {
      entries.push_back(std::move(*entry));
    } else if (const PathDamage damage = EntryDamage(root, path); damage.error) {
      // The files of a folder whose record is lost may be found by their own records.
      const std::optional<String> among_found =
          damage.of_a_folder ? AmongFoundText(root, path) : std::nullopt;
      if (among_found) {
        TraceFailure(damage.error.Code(), "{0}\n{1}\n{2}",
                     Processor::format_message(texts::kPathUnreadable, path), damage.error,
                     *among_found);
      } else {
        TraceFailure(damage.error.Code(), "{0}\n{1}",
                     Processor::format_message(texts::kPathUnreadable, path), damage.error);
      }
    } else if (const std::optional<String> lost = LostPartText(root, path)) {
      TraceFailure(FileError::kNotFound, "{0} {1}", Processor::format_message(pattern, path),
                   *lost);
    } else {
      TraceFailure(FileError::kNotFound, pattern, path);
    }
  }
  return entries;
}

bool HasEntries(i_dir& directory) {
  const auto entry = directory.CreateIterator();
  return entry && entry->ok();
}

bool MatchesAnyMask(const String& name, std::span<const String> masks, const i_dir* directory) {
  using enum Processor::MaskFlags;
  return std::ranges::any_of(masks, [&](const String& mask) {
    return match_mask(name, mask, kNoEscape | kIgnoreCase, directory);
  });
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
