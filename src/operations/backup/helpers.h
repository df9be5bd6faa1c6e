// Small services that the operations and their scripts share.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "framework/holders/file_selection.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

class Operation;

// The file at `path` below `root`, or else the folder. Trailing separators do not count.
std::optional<Processor::FileSelectionEntry> ResolveArchivePath(i_dir& root, const String& path);

// An empty path stands for `root`. One that leads nowhere is traced with `pattern` and left out.
std::vector<Processor::FileSelectionEntry> resolve_file_selection_paths(
    i_dir& root, std::span<const String> paths, const String& pattern);

bool HasEntries(i_dir& directory);

// Case does not count, and a backslash escapes nothing. No wildcard matches a separator of
// `directory`, if one is given.
bool MatchesAnyMask(const String& name, std::span<const String> masks,
                    const i_dir* directory = nullptr);

// Opens the local computer without showing the checks of its file systems.
bool OpenLocalComputerQuietly(Operation& operation);

// Empty for an empty text.
String ProtectedForm(const String& plain);
// Stores the plain form of `text`. False, with the field empty, unless it is a protected form.
bool AssignProtected(String& field, const String& text);

}  // namespace DaProcessor
