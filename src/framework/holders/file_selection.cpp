#include "framework/holders/file_selection.h"

#include "framework/holders/readable_holder.h"

namespace Processor {
namespace {

class FileSelectionItem final : public Implements<Credential> {
 public:
  explicit FileSelectionItem(const FileSelectionEntry& item)
      : directory_(Reopen(item.directory.get())),
        entry_(item.entry ? item.entry->Clone() : nullptr),
        user_name_(item.user_name),
        password_(item.password) {}

  InterfaceRef QueryInterface(InterfaceId id) override {
    if (InterfaceRef own = Implements::QueryInterface(id)) return own;
    if (entry_) return MakeFileHolder(directory_.get(), entry_.get())->QueryInterface(id);
    return MakeFolderHolder(directory_.get())->QueryInterface(id);
  }

  String GetUserName() override { return user_name_; }
  String GetPassword() override { return password_; }
  bool SetUserName(const String& name) override {
    user_name_ = name;
    return true;
  }
  bool SetPassword(const String& password) override {
    password_ = password;
    return true;
  }
  void ClearCredentials() override { user_name_ = password_ = String(); }

 private:
  const std::unique_ptr<i_dir> directory_;
  const std::unique_ptr<file_identifier> entry_;
  String user_name_;
  String password_;
};

using Items = std::vector<AutoRef<Interface>>;

Items MakeItems(std::span<const FileSelectionEntry> entries) {
  Items items;
  for (const FileSelectionEntry& entry : entries)
    items.push_back(MakeRef<FileSelectionItem>(entry));
  return items;
}

class FileSelectionImpl final : public Implements<FileSelection> {
 public:
  FileSelectionImpl(Items included, Items excluded)
      : included_(std::move(included)), excluded_(std::move(excluded)) {}

  std::unique_ptr<InterfaceIterator> CreateIncludedIterator() override {
    return std::make_unique<StlIterator>(included_);
  }
  std::unique_ptr<InterfaceIterator> CreateExcludedIterator() override {
    return std::make_unique<StlIterator>(excluded_);
  }

 private:
  const Items included_;
  const Items excluded_;
};

}  // namespace

AutoRef<FileSelection> CreateFileSelection(std::span<const FileSelectionEntry> included,
                                           std::span<const FileSelectionEntry> excluded) {
  return MakeRef<FileSelectionImpl>(MakeItems(included), MakeItems(excluded));
}

}  // namespace Processor
