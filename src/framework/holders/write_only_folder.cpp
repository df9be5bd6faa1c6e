#include "framework/holders/write_only_folder.h"

#include "texts/file_errors.h"

namespace Processor {
namespace {

[[noreturn]] void ThrowUnsupported(ErrorLocation place = std::source_location::current()) {
  throw FileHolderError({FileHolderError::Code::kUnsupported, place},
                        String(texts::kUnsupportedOperation));
}

std::unique_ptr<o_dir> Reopen(o_dir* directory) {
  return directory ? directory->OpenDirWrite(u".") : nullptr;
}

class FolderWriteImpl final : public Implements<FolderWrite, FileHolderImplOBase> {
 public:
  FolderWriteImpl(o_dir* parent, o_dir* folder)
      : parent_(Reopen(parent)), folder_(Reopen(folder)) {}

  InterfaceRef QueryInterface(InterfaceId id) override {
    return id == IfaceContainer::Id ? nullptr : Implements::QueryInterface(id);
  }

  o_dir* GetParentDirectory() override { return parent_.get(); }
  o_dir* GetDirectory() override { return folder_.get(); }
  AutoRef<FileHolder> GetParent() override {
    return parent_ ? MakeFolderHolder(parent_.get()) : nullptr;
  }

  bool Rename(const String& /*new_name*/) override { return false; }
  AutoRef<FolderWrite> CreateFolder(const String& name) override {
    return CreateWriteOnlyFolder(folder_.get(), name);
  }

  String GetName() override { ThrowUnsupported(); }
  String GetAlternateName() override { ThrowUnsupported(); }
  String GetPath() override { ThrowUnsupported(); }
  bool Exists() override { ThrowUnsupported(); }
  bool IsLink() override { ThrowUnsupported(); }
  bool IsHidden() override { ThrowUnsupported(); }
  double GetCreationTime() override { ThrowUnsupported(); }
  double GetModificationTime() override { ThrowUnsupported(); }
  double GetAccessTime() override { ThrowUnsupported(); }
  uint64_t GetSize() override { ThrowUnsupported(); }
  std::unique_ptr<InterfaceIterator> CreateIterator() override { ThrowUnsupported(); }

 private:
  const std::unique_ptr<o_dir> parent_;
  const std::unique_ptr<o_dir> folder_;
};

}  // namespace

AutoRef<FolderWrite> MakeFolderHolder(o_dir* parent, o_dir* folder) {
  return MakeRef<FolderWriteImpl>(parent, folder);
}

AutoRef<FolderWrite> CreateWriteOnlyFolder(o_dir* parent, const String& name) {
  if (!parent) return nullptr;
  parent->CreateDirectory(name.View());
  // A directory opens whether it exists or not, so only the making can tell.
  if (parent->failed() && !parent->failed_with(FileError::kAlreadyExists)) return nullptr;
  const auto folder = parent->OpenDirWrite(name.View());
  return folder ? MakeFolderHolder(folder.get()) : nullptr;
}

}  // namespace Processor
