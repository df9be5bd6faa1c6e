// What the holders of files and of folders share, over a directory that can be read.
#pragma once

#include "framework/holders/file_holder.h"
#include "framework/object/compare.h"

namespace Processor {

// A handle of one's own; null for null.
template <class Directory>
std::unique_ptr<Directory> Reopen(Directory* directory) {
  return directory ? directory->OpenDir(u".") : nullptr;
}

// Null unless the iterator stands on an entry.
inline std::unique_ptr<i_dir::iterator> IfOnEntry(std::unique_ptr<i_dir::iterator> entry) {
  return entry && entry->ok() ? std::move(entry) : nullptr;
}

class ReadableHolder : public Implements<FileHolderImplIBase, CompareTree> {
 public:
  String GetName() override { return Locate()->GetName(); }
  String GetAlternateName() override { return Locate()->GetLongName(); }
  bool Exists() override { return IfOnEntry(GetEntryIterator()) != nullptr; }
  bool IsLink() override;
  bool IsHidden() override { return Locate()->IsHidden(); }
  double GetCreationTime() override { return static_cast<double>(Locate()->GetCreationTime()); }
  double GetModificationTime() override { return static_cast<double>(Locate()->GetWriteTime()); }
  double GetAccessTime() override { return static_cast<double>(Locate()->GetAccessTime()); }
  uint64_t GetSize() override { return Locate()->GetSize(); }

  TreeRelation GetRelation(CompareTree* other) override;

 protected:
  // Throws kNoEntry.
  std::unique_ptr<i_dir::iterator> Locate();

 private:
  // On the holder's own entry, or null.
  virtual std::unique_ptr<i_dir::iterator> GetEntryIterator() = 0;
};

// Adds the parent, whose type decides what the holders made from this one can do.
template <class Directory>
class FileHolderImplI : public ReadableHolder {
 public:
  explicit FileHolderImplI(Directory* parent) : parent_(Reopen(parent)) {}

  i_dir* GetParentDirectory() override { return parent_.get(); }
  AutoRef<FileHolder> GetParent() override {
    return parent_ ? MakeFolderHolder(parent_.get()) : nullptr;
  }

 protected:
  const std::unique_ptr<Directory> parent_;
};

}  // namespace Processor
