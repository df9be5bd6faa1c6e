#include "installed/drivers/file_utils.h"

#include <deque>

#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

// Folders come from a disk that may be damaged, so a walk goes no deeper than this.
constexpr size_t kMaxDepth = 64;

class PlainIteratorImpl final : public FilesIterator {
 public:
  explicit PlainIteratorImpl(i_dir* folder) : folder_(folder) {}

  void Reset() override { entries_.reset(); }

  bool Next(i_dir*& folder, std::u16string& name) override {
    if (!entries_) {
      entries_ = folder_->CreateIterator();
      folder_->ClearError();
      if (!entries_) return false;
    } else if (entries_->ok()) {
      entries_->Next();
    }
    for (; entries_->ok(); entries_->Next()) {
      if (entries_->GetKind() == EntryKind::kDirectory) continue;
      folder = folder_;
      name = entries_->GetName();
      return true;
    }
    return false;
  }

 private:
  i_dir* folder_;
  std::unique_ptr<i_dir::iterator> entries_;
};

class RecusriveIteratorImpl final : public FilesIterator {
 public:
  explicit RecusriveIteratorImpl(i_dir* root) : root_(root) {}

  void Reset() override { levels_.clear(); }

  bool Next(i_dir*& folder, std::u16string& name) override {
    if (levels_.empty()) {
      std::unique_ptr<i_dir> root = root_->OpenDir(u".");
      root_->ClearError();
      if (!root) return false;
      levels_.push_back({nullptr, std::move(root)});
    }
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (!level.entries) {
        level.entries = level.folder->CreateIterator();
        level.folder->ClearError();
        if (!level.entries) {
          levels_.pop_back();
          continue;
        }
      } else {
        level.entries->Next();
      }
      if (!level.entries->ok()) {
        levels_.pop_back();
        continue;
      }
      if (level.entries->GetKind() != EntryKind::kDirectory) {
        folder = level.folder.get();
        name = level.entries->GetName();
        return true;
      }
      if (levels_.size() >= kMaxDepth) continue;
      std::unique_ptr<i_dir> below = level.folder->OpenDir(level.entries->GetName());
      level.folder->ClearError();
      if (below) levels_.push_back({nullptr, std::move(below)});
    }
    return false;
  }

 private:
  struct Level {
    std::unique_ptr<i_dir::iterator> entries;
    std::unique_ptr<i_dir> folder;
  };

  i_dir* root_;
  std::deque<Level> levels_;
};

}  // namespace

std::unique_ptr<FilesIterator> CreatePlainIterator(i_dir* folder) {
  return folder ? std::make_unique<PlainIteratorImpl>(folder) : nullptr;
}

std::unique_ptr<FilesIterator> CreateRecursiveIterator(i_dir* folder) {
  return folder ? std::make_unique<RecusriveIteratorImpl>(folder) : nullptr;
}

}  // namespace ZazedadOzudedur
