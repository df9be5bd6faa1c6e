// Finds the program's resources by name. They are members of a ZIP archive, which is either a file
// named like the program with the extension ".dat" or appended to the program itself. A loose file
// in the current directory or beside the program comes first, but only in a run whose very first
// resource was found that way.
#pragma once

#include <optional>

#include "files/layer/zip_file.h"
#include "runtime/scheduler/mutex.h"

class ResourceFinder {
 public:
  ResourceFinder(rio_dir& root, std::u16string program_path)
      : root_(root), program_path_(std::move(program_path)) {}

  // Null when the resource exists nowhere. The finder must outlive the file.
  std::unique_ptr<i_file> Open(std::string_view name);

 private:
  std::unique_ptr<i_file> OpenLoose(std::u16string_view name);
  std::unique_ptr<i_file> OpenFromResourceArchive(std::u16string_view name);
  zip_file* ResourceArchive();
  // A copy in memory stays readable whatever is done to the disks later.
  std::unique_ptr<rio_file> LoadArchiveIntoMemory(std::u16string_view path);

  rio_dir& root_;
  const std::u16string program_path_;
  Mutex mutex_;
  std::optional<bool> uses_loose_files_;  // Empty until the first lookup.
  std::unique_ptr<rio_file> archive_copy_;
  std::optional<zip_file> archive_;
};

// The resource opener of the running program, which start-up is handed.
std::unique_ptr<i_file> open_resource_stream(std::string_view name);
