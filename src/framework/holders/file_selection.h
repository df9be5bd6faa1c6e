// What a backup of files takes: included and excluded items, in the order given.
#pragma once

#include <span>

#include "framework/holders/file_holder.h"

namespace Processor {

// What it takes to reach a place.
class Credential : public Iface<Credential, 0x8C780610> {
 public:
  virtual String GetUserName() = 0;
  virtual String GetPassword() = 0;
  virtual bool SetUserName(const String& name) = 0;
  virtual bool SetPassword(const String& password) = 0;
  virtual void ClearCredentials() = 0;

  bool IsComplete() { return !GetUserName().isEmpty() && !GetPassword().isEmpty(); }
};

// An item is a Credential, and answers every other query with a new read-only holder for its place.
class FileSelection : public Iface<FileSelection, 0x9D171210> {
 public:
  virtual std::unique_ptr<InterfaceIterator> CreateIncludedIterator() = 0;
  virtual std::unique_ptr<InterfaceIterator> CreateExcludedIterator() = 0;
};

struct FileSelectionEntry {
  std::unique_ptr<i_dir> directory;
  // Null when the item is the directory itself.
  std::unique_ptr<file_identifier> entry = nullptr;
  String user_name = {};
  String password = {};
};

// The selection takes handles of its own, and never changes.
AutoRef<FileSelection> CreateFileSelection(std::span<const FileSelectionEntry> included,
                                           std::span<const FileSelectionEntry> excluded);

}  // namespace Processor
