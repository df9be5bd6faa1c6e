#include "installed/drivers/listed_folder.h"

#include "runtime/base/string.h"

namespace ZazedadOzudedur {
namespace {

using Listing = std::shared_ptr<const FolderListing>;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return Processor::String(a).foldCase() == Processor::String(b).foldCase();
}

class ListedId final : public file_identifier {
 public:
  explicit ListedId(size_t index) : index(index) {}
  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<ListedId>(index);
  }
  size_t index;
};

class ListedIterator final : public i_dir::iterator {
 public:
  ListedIterator(Listing listing, size_t index) : listing_(std::move(listing)), index_(index) {
    Settle();
  }

  void Next() override {
    if (failed()) return;
    ++index_;
    Settle();
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return ok() ? std::make_unique<ListedId>(index_) : nullptr;
  }
  std::u16string GetName() override { return ok() ? Entry().name : std::u16string(); }
  uint64_t GetSize() override { return ok() ? Entry().size : 0; }
  EntryKind GetKind() override {
    return ok() && Entry().folder ? EntryKind::kDirectory : EntryKind::kFile;
  }

 private:
  const FolderListing::Entry& Entry() const { return listing_->entries[index_]; }
  void Settle() {
    if (index_ >= listing_->entries.size()) SetError(FileError::kEndOfFile);
  }

  Listing listing_;
  size_t index_;
};

class ListedFolder final : public dir_provider<ri_dir> {
 public:
  ListedFolder(std::shared_ptr<rio_dir> folder, Listing listing, std::shared_ptr<void> keep)
      : folder_(std::move(folder)), listing_(std::move(listing)), keep_(std::move(keep)) {}

  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) override {
    ClearError();
    std::shared_ptr<rio_dir> place = folder_;
    Listing listing = listing_;
    std::u16string_view rest = name;
    for (;;) {
      const size_t separator = rest.find_first_of(u"\\/");
      const FolderListing::Entry* entry = listing->FindEntry(rest.substr(0, separator));
      if (!entry || (separator == std::u16string_view::npos) == (entry->folder != nullptr)) {
        SetError(FileError::kNotFound);
        return nullptr;
      }
      if (separator == std::u16string_view::npos) {
        place->ClearError();
        std::unique_ptr<ri_file> file = place->OpenFile(entry->name, shared);
        if (!file)
          SetError(place->last_error() ? place->last_error() : make_error(FileError::kOpen));
        return file;
      }
      place = OpenBelow(*place, entry->name);
      if (!place) return nullptr;
      listing = entry->folder;
      rest = rest.substr(separator + 1);
    }
  }
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) override {
    return at ? OpenFile(at->GetName(), shared) : Refuse<ri_file>();
  }
  std::unique_ptr<ri_file> OpenFileById(const file_identifier* id, bool shared) override {
    const size_t* index = IndexOf(id);
    return index ? OpenFile(listing_->entries[*index].name, shared) : Refuse<ri_file>();
  }

  std::unique_ptr<ri_dir> OpenDir(std::u16string_view name) override {
    ClearError();
    std::shared_ptr<rio_dir> place = folder_;
    Listing listing = listing_;
    std::u16string_view rest = name;
    while (!rest.empty()) {
      const size_t separator = rest.find_first_of(u"\\/");
      const std::u16string_view part = rest.substr(0, separator);
      rest = separator == std::u16string_view::npos ? std::u16string_view()
                                                    : rest.substr(separator + 1);
      if (part.empty() || part == u".") continue;
      const FolderListing::Entry* entry = listing->FindEntry(part);
      if (!entry || !entry->folder) {
        SetError(FileError::kNotFound);
        return nullptr;
      }
      place = OpenBelow(*place, entry->name);
      if (!place) return nullptr;
      listing = entry->folder;
    }
    return std::make_unique<ListedFolder>(place, listing, keep_);
  }
  std::unique_ptr<ri_dir> OpenDirAt(iterator* at) override {
    return at ? OpenDir(at->GetName()) : Refuse<ri_dir>();
  }
  std::unique_ptr<ri_dir> OpenDirById(const file_identifier* id) override {
    const size_t* index = IndexOf(id);
    return index ? OpenDir(listing_->entries[*index].name) : Refuse<ri_dir>();
  }
  std::unique_ptr<ri_dir> OpenParentDir(std::u16string_view& /*path*/) override {
    return Refuse<ri_dir>(FileError::kNotSupported);
  }

  std::unique_ptr<iterator> CreateIterator() override {
    ClearError();
    return std::make_unique<ListedIterator>(listing_, 0);
  }
  std::unique_ptr<iterator> Find(std::u16string_view name) override {
    ClearError();
    for (size_t index = 0; index < listing_->entries.size(); ++index) {
      if (SameNoCase(listing_->entries[index].name, name)) {
        return std::make_unique<ListedIterator>(listing_, index);
      }
    }
    return Refuse<iterator>();
  }
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override {
    const size_t* index = IndexOf(id);
    return index ? std::make_unique<ListedIterator>(listing_, *index) : Refuse<iterator>();
  }
  std::unique_ptr<iterator> GetIdentifier() override {
    return Refuse<iterator>(FileError::kNotSupported);
  }

  std::u16string GetPath() override { return folder_->GetPath(); }
  char16_t GetSeparator() const override { return folder_->GetSeparator(); }
  DirRelation Compare(i_dir* other) override {
    auto* listed = dynamic_cast<ListedFolder*>(other);
    return listed && listed->listing_ == listing_ ? DirRelation::kSame : DirRelation::kUnrelated;
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    const auto* first = dynamic_cast<const ListedId*>(&a);
    const auto* second = dynamic_cast<const ListedId*>(&b);
    return first && second && first->index == second->index ? 0 : -1;
  }

 private:
  template <class Result>
  std::unique_ptr<Result> Refuse(FileError code = FileError::kNotFound) {
    SetError(code);
    return nullptr;
  }

  const size_t* IndexOf(const file_identifier* id) {
    const auto* listed = dynamic_cast<const ListedId*>(id);
    if (listed && listed->index < listing_->entries.size()) return &listed->index;
    SetError(FileError::kNotLastVolume);
    return nullptr;
  }

  std::shared_ptr<rio_dir> OpenBelow(rio_dir& place, const std::u16string& name) {
    place.ClearError();
    std::shared_ptr<rio_dir> below = place.OpenDir(name);
    if (!below || below->failed()) {
      SetError(place.last_error() ? place.last_error() : make_error(FileError::kNotFound));
      return nullptr;
    }
    return below;
  }

  std::shared_ptr<rio_dir> folder_;
  Listing listing_;
  std::shared_ptr<void> keep_;
};

}  // namespace

const FolderListing::Entry* FolderListing::FindEntry(std::u16string_view name) const {
  for (const Entry& entry : entries) {
    if (SameNoCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

std::unique_ptr<ri_dir> CreateListedFolder(std::shared_ptr<rio_dir> folder,
                                           std::shared_ptr<const FolderListing> listing,
                                           std::shared_ptr<void> keep) {
  if (!folder || !listing) return nullptr;
  return std::make_unique<ListedFolder>(std::move(folder), std::move(listing), std::move(keep));
}

}  // namespace ZazedadOzudedur
