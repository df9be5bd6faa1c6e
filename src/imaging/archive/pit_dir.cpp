#include "imaging/archive/pit_dir.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/item_data.h"

namespace Archive {

namespace {

using Name = std::u16string_view;
using Items = std::span<const std::unique_ptr<Item>>;
// The folders from the root down to one of them.
using Chain = std::vector<const Item*>;

constexpr Name kSeparators = u"/\\";

// Of two separators the first belongs to the name, as in "C:\/Windows" or "//etc".
std::vector<std::u16string> SplitPath(Name path) {
  std::vector<std::u16string> names;
  while (!path.empty()) {
    const size_t end = std::min(path.find_first_of(kSeparators), path.size());
    const size_t next = std::min(path.find_first_not_of(kSeparators, end), path.size());
    std::u16string name(path.substr(0, next > end ? next - 1 : end));
    if (name.size() == 2 && name[1] == u':') name += u'\\';
    names.push_back(std::move(name));
    path.remove_prefix(next);
  }
  return names;
}

// The folder's items from the named one on; none when there is no such item.
Items ItemsFrom(const Item& folder, Name name) {
  const auto is_named = [&](const auto& item) { return item->Exists() && item->name == name; };
  return {std::ranges::find_if(folder.children, is_named), folder.children.end()};
}

class PitDirFileIdentifier final : public file_identifier {
 public:
  explicit PitDirFileIdentifier(std::u16string name) : name_(std::move(name)) {}

  static Name NameIn(const file_identifier* id) {
    const auto* own = dynamic_cast<const PitDirFileIdentifier*>(id);
    return own ? Name(own->name_) : Name();
  }

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<PitDirFileIdentifier>(name_);
  }

 private:
  const std::u16string name_;
};

class PitDirIterator final : public i_dir::iterator {
 public:
  explicit PitDirIterator(Items items) : rest_(items) { Next(); }
  explicit PitDirIterator(const Item& only) : item_(&only) {}

  // Null unless `at` is one of these and stands on an item.
  static const Item* ItemOf(i_dir::iterator* at) {
    const auto* own = dynamic_cast<PitDirIterator*>(at);
    return own && own->ok() ? own->item_ : nullptr;
  }

  void Next() override {
    while (!rest_.empty() && !rest_.front()->Exists()) rest_ = rest_.subspan(1);
    if (rest_.empty()) return SetError(FileError::kEndOfFile);
    item_ = rest_.front().get();
    rest_ = rest_.subspan(1);
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return std::make_unique<PitDirFileIdentifier>(GetName());
  }
  std::u16string GetName() override { return Get(&Item::name); }
  std::u16string GetLongName() override { return Get(&Item::display_name); }
  uint64_t GetSize() override { return Get(&Item::size); }
  EntryKind GetKind() override { return Get(&Item::type); }
  uint64_t GetWriteTime() override { return Get(&Item::modified); }
  uint64_t GetAccessTime() override { return Get(&Item::modified); }

 private:
  template <class Value>
  Value Get(Value ItemFields::*field) const {
    return item_ ? item_->*field : Value();
  }

  const Item* item_ = nullptr;
  Items rest_;
};

class PitDir final : public dir_provider<i_dir> {
 public:
  PitDir(ri_file& archive, Chain chain) : archive_(archive), chain_(std::move(chain)) {}
  PitDir(ri_file& archive, RootLoader root) : archive_(archive), root_(std::move(root)) {}

  std::unique_ptr<i_file> OpenFile(Name name, bool) override {
    if (!Load()) return nullptr;
    Chain chain;
    return OpenData(First(Resolve(name, chain)));
  }
  std::unique_ptr<i_file> OpenFileAt(iterator* at, bool) override {
    if (!Load()) return nullptr;
    return OpenData(PitDirIterator::ItemOf(at));
  }
  std::unique_ptr<i_file> OpenFileById(const file_identifier* id, bool) override {
    if (!Load()) return nullptr;
    return OpenData(First(Identified(id)));
  }

  std::unique_ptr<i_dir> OpenDir(Name name) override {
    if (!Load()) return nullptr;
    Chain chain = chain_;
    if (name == u".." && chain.size() > 1) {
      chain.pop_back();
    } else if (name != u".") {
      const Item* item = First(Resolve(name, chain));
      return OpenFolder(std::move(chain), item);
    }
    return Open(std::move(chain));
  }
  std::unique_ptr<i_dir> OpenDirAt(iterator* at) override {
    if (!Load()) return nullptr;
    return OpenFolder(chain_, PitDirIterator::ItemOf(at));
  }
  std::unique_ptr<i_dir> OpenDirById(const file_identifier* id) override {
    if (!Load()) return nullptr;
    return OpenFolder(chain_, First(Identified(id)));
  }
  std::unique_ptr<i_dir> OpenParentDir(Name& path) override {
    const size_t name_start = path.find_last_of(kSeparators) + 1;
    auto parent = OpenDir(name_start == 0 ? u"." : path.substr(0, name_start));
    if (parent) path.remove_prefix(name_start);
    return parent;
  }

  std::unique_ptr<iterator> CreateIterator() override {
    if (!Load()) return nullptr;
    ClearError();
    return std::make_unique<PitDirIterator>(folder().children);
  }
  std::unique_ptr<iterator> Find(Name name) override {
    if (!Load()) return nullptr;
    Chain chain;
    return IteratorOver(Resolve(name, chain));
  }
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override {
    if (!Load()) return nullptr;
    return IteratorOver(Identified(id));
  }
  std::unique_ptr<iterator> GetIdentifier() override {
    if (!Load()) return nullptr;
    return std::make_unique<PitDirIterator>(folder());
  }

  std::u16string GetPath() override {
    if (!Load()) return {};
    std::u16string path;
    for (const Item* item : std::span(chain_).subspan(1)) path += item->name + u'/';
    return path;
  }
  DirRelation Compare(i_dir* other) override {
    auto* const own = dynamic_cast<PitDir*>(other);
    if (!own || !Load() || !own->Load() || std::ranges::count(own->chain_, &folder()) == 0)
      return DirRelation::kUnrelated;
    return &own->folder() == &folder() ? DirRelation::kSame : DirRelation::kInside;
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    return PitDirFileIdentifier::NameIn(&a).compare(PitDirFileIdentifier::NameIn(&b));
  }

 private:
  // Asks for the tree's root when the directory is first used.
  bool Load() {
    if (!root_) return true;
    const Item* root = nullptr;
    const ErrorRef error = ReturningErrors([&] { root = &root_(); });
    if (error) {
      SetError(error);
      return false;
    }
    root_ = nullptr;
    chain_ = {root};
    return true;
  }

  static const Item* First(Items items) { return items.empty() ? nullptr : items.front().get(); }

  const Item& folder() const { return *chain_.back(); }

  Items Identified(const file_identifier* id) const {
    return ItemsFrom(folder(), PitDirFileIdentifier::NameIn(id));
  }

  // `chain` becomes that of the folder that holds the item.
  Items Resolve(Name path, Chain& chain) const {
    chain = chain_;
    Items found;
    for (const std::u16string& name : SplitPath(path)) {
      if (!found.empty()) chain.push_back(First(found));
      found = IsFolder(chain.back()->type) ? ItemsFrom(*chain.back(), name) : Items();
      if (found.empty()) break;
    }
    return found;
  }

  std::nullptr_t NotFound() {
    SetError(FileError::kNotFound);
    return nullptr;
  }

  std::unique_ptr<i_file> OpenData(const Item* item) {
    if (!item) return NotFound();
    ErrorRef error;
    auto data = OpenItemData(archive_, *item, error);
    SetError(error);
    return data;
  }

  std::unique_ptr<i_dir> Open(Chain chain) {
    ClearError();
    return std::make_unique<PitDir>(archive_, std::move(chain));
  }

  std::unique_ptr<i_dir> OpenFolder(Chain parent, const Item* item) {
    if (!item || !IsFolder(item->type)) return NotFound();
    parent.push_back(item);
    return Open(std::move(parent));
  }

  std::unique_ptr<iterator> IteratorOver(Items items) {
    if (items.empty()) return NotFound();
    ClearError();
    return std::make_unique<PitDirIterator>(items);
  }

  ri_file& archive_;
  Chain chain_;
  RootLoader root_;  // Until it has given the root.
};

}  // namespace

std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, const Item& root) {
  return std::make_unique<PitDir>(archive, Chain{&root});
}

std::unique_ptr<i_dir> OpenPitDir(ri_file& archive, RootLoader root) {
  return std::make_unique<PitDir>(archive, std::move(root));
}

}  // namespace Archive
