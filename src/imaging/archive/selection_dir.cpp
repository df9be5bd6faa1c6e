/*
 * Presents a folder node of a selection through the ordinary directory interface. The directory,
 * its iterators and its identifiers share the nodes of the tree and copy none of them. Names and
 * kinds come from the node, while sizes, times and the like come from the real entry, which is
 * either the one that the walk stands at or one opened on demand. Nodes report failures mostly by
 * throwing; the directory and the iterator catch these and keep them as their own error state,
 * where the caller looks.
 */
#include "imaging/archive/selection_dir.h"

#include "imaging/archive/errors.h"

namespace Archive {

namespace {

using Name = std::u16string_view;
using Entry = i_dir::iterator;

// Holds a share of the node, so it stays usable after the iterator that gave it has moved on or
// gone.
class s_identifier final : public file_identifier {
 public:
  explicit s_identifier(SelNodeRef node) : node_(std::move(node)) {}

  static const SelNodeRef& NodeOf(const file_identifier* id) {
    const auto* own = dynamic_cast<const s_identifier*>(id);
    // A null identifier and one from another kind of directory both end here, as the cast gives
    // null for either.
    if (!own) throw Common::Error(FileError::kOpen);
    return own->node_;
  }

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<s_identifier>(node_);
  }

 private:
  const SelNodeRef node_;
};

// The error of one property may be cleared, and the walk goes on.
class s_iterator final : public Entry {
 public:
  explicit s_iterator(std::shared_ptr<SelectedDir> folder)
      : folder_(std::move(folder)), members_(folder_->CreateMembers()) {
    Next();
  }
  // Never moves.
  explicit s_iterator(const SelNodeRef& only) : node_(only) {}

  void Next() override {
    if (failed() || !members_) return;
    node_.reset();
    // The opened entry belongs to the node being left; if kept, it would answer for the next one.
    opened_entry_.reset();
    SetError(ReturningErrors([this] { node_ = members_->Next(); }));
    if (ok() && !node_) SetError(FileError::kEndOfFile);
  }

  std::unique_ptr<file_identifier> GetIdentifier() override {
    return node_ ? std::make_unique<s_identifier>(node_) : nullptr;
  }
  std::u16string GetName() override { return node_ ? node_->name() : u""; }
  std::u16string GetLongName() override { return node_ ? node_->second_name() : u""; }
  EntryKind GetKind() override { return node_ ? node_->kind() : EntryKind::kDirectory; }
  std::u16string GetShortName() override {
    return node_ && node_->AsDir() ? node_->name() : Ask(&Entry::GetShortName);
  }
  uint64_t GetSize() override { return Ask(&Entry::GetSize); }
  uint64_t GetAllocatedSize() override { return Ask(&Entry::GetAllocatedSize); }
  int64_t GetWriteTime() override { return Ask(&Entry::GetWriteTime); }
  int64_t GetCreationTime() override { return Ask(&Entry::GetCreationTime); }
  int64_t GetAccessTime() override { return Ask(&Entry::GetAccessTime); }
  uint32_t GetAttributes() override { return Ask(&Entry::GetAttributes, kNoEntryValue); }
  uint32_t GetMode() override { return Ask(&Entry::GetMode, kNoEntryValue); }
  bool IsHidden() override { return Ask(&Entry::IsHidden); }
  uint32_t GetUser() override { return Ask(&Entry::GetUser, kNoEntryValue); }
  uint32_t GetGroup() override { return Ask(&Entry::GetGroup, kNoEntryValue); }
  uint32_t GetLinkCount() override { return Ask(&Entry::GetLinkCount); }
  uint32_t GetDeviceMajor() override { return Ask(&Entry::GetDeviceMajor); }
  uint32_t GetDeviceMinor() override { return Ask(&Entry::GetDeviceMinor); }
  uint64_t GetFileId() override { return Ask(&Entry::GetFileId); }
  std::u16string GetSymlinkTarget() override { return Ask(&Entry::GetSymlinkTarget); }

  // The node's own parts, and the rest from the real entry in one call.
  void GetDetails(EntryDetails& details, uint32_t parts) override {
    // Assigned, not built anew, so that the strings keep their room.
    static const std::u16string kNone;
    if (parts & EntryDetails::kName) details.name = node_ ? node_->name() : kNone;
    if (parts & EntryDetails::kIdentifier) details.id = GetIdentifier();
    if (parts & EntryDetails::kLongName) details.long_name = node_ ? node_->second_name() : kNone;
    const bool kind_and_size = (parts & EntryDetails::kKindAndSize) != 0;
    if (kind_and_size) details.kind = GetKind();
    const uint32_t real = parts & (EntryDetails::kKindAndSize | EntryDetails::kProperties);
    Entry* entry = real ? RealEntry() : nullptr;
    if (!entry) return;
    // The entry fills in its own kind along with the size, so the node's kind is set aside and put
    // back. An unreadable entry that the walk presents as a file thus stays one.
    const EntryKind kind = details.kind;
    entry->GetDetails(details, real);
    // The error moves to this iterator, because the entry may be the one that the walk itself
    // steps forward.
    SetError(stream_take_error(*entry));
    if (kind_and_size) details.kind = kind;
  }

  void QueryExtension(FileRequest& request) override {
    Entry* entry = RealEntry();
    if (!entry) return Entry::QueryExtension(request);
    entry->QueryExtension(request);
    SetError(stream_take_error(*entry));
  }

 private:
  Entry* RealEntry() {
    if (failed() || !node_) return nullptr;
    // A walk over a real folder already stands at the entry of node_. Where there is none, one is
    // opened at the first question and kept until Next.
    if (members_ && members_->Entry()) return members_->Entry();
    if (!opened_entry_) SetError(ReturningErrors([this] { opened_entry_ = node_->OpenEntry(); }));
    return opened_entry_.get();
  }

  // Calls the property on the real entry, or gives `otherwise` when there is none. For the root of
  // the tree, which has no folder, GetSize gives 0 and GetMode gives kNoEntryValue.
  template <class Value>
  Value Ask(Value (Entry::*property)(), Value otherwise = {}) {
    Entry* entry = RealEntry();
    if (!entry) return otherwise;
    Value value = (entry->*property)();
    SetError(stream_take_error(*entry));
    return value;
  }

  // Must stand before members_, which is made from it, and must live as long: a walk over picked
  // children reads them in place from this node.
  const std::shared_ptr<SelectedDir> folder_;
  const std::unique_ptr<SelNodeIterator> members_;
  SelNodeRef node_;
  std::unique_ptr<Entry> opened_entry_;
};

class selection_dir final : public dir_provider<i_dir> {
  // Turns what the action throws into the directory's error. SetError runs on success too, so ok()
  // afterwards speaks of this call alone, as CompareIds needs.
  template <class Action>
  auto Guarded(Action&& action) {
    ErrorRef error;
    auto result = ResultOr(error, action);
    SetError(error);
    return result;
  }

 public:
  explicit selection_dir(std::shared_ptr<SelectedDir> root) : root_(std::move(root)) {}

  const std::shared_ptr<SelectedDir>& root() const { return root_; }

  std::unique_ptr<i_file> OpenFile(Name, bool) override { return Refuse(); }
  std::unique_ptr<i_file> OpenFileAt(iterator* at, bool shared) override {
    return OpenFileById(at ? at->GetIdentifier().get() : nullptr, shared);
  }
  std::unique_ptr<i_file> OpenFileById(const file_identifier* id, bool shared) override {
    return Guarded([&] { return s_identifier::NodeOf(id)->OpenFile(shared); });
  }

  std::unique_ptr<i_dir> OpenDir(Name name) override {
    return Guarded([&] {
      if (name == u".") return OpenSelectionDir(root_);
      // Goes through the selected members, so unlike Find it does not reach an entry that was left
      // out. The first of equal names wins.
      for (const auto members = root_->CreateMembers(); const SelNodeRef node = members->Next();) {
        if (node->name() == name) return Open(node);
      }
      throw Common::Error(FileError::kNotFound);
    });
  }
  std::unique_ptr<i_dir> OpenDirAt(iterator* at) override {
    return OpenDirById(at ? at->GetIdentifier().get() : nullptr);
  }
  std::unique_ptr<i_dir> OpenDirById(const file_identifier* id) override {
    return Guarded([&] { return Open(s_identifier::NodeOf(id)); });
  }
  std::unique_ptr<i_dir> OpenParentDir(Name&) override { return Refuse(); }

  std::unique_ptr<iterator> CreateIterator() override {
    return Guarded([&] { return std::make_unique<s_iterator>(root_); });
  }
  std::unique_ptr<iterator> Find(Name name) override {
    return Guarded([&] { return EntryOf(root_->FindChild(name)); });
  }
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override {
    return Guarded([&] { return EntryOf(s_identifier::NodeOf(id)); });
  }
  std::unique_ptr<iterator> GetIdentifier() override { return EntryOf(root_); }

  std::u16string GetPath() override { return root_->GetPath(); }
  DirRelation Compare(i_dir* other) override {
    const auto* own = dynamic_cast<selection_dir*>(other);
    return own ? root_->CompareDir(*own->root_) : DirRelation::kUnrelated;
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    const int order = Guarded(
        [&] { return s_identifier::NodeOf(&a)->name().compare(s_identifier::NodeOf(&b)->name()); });
    // A failed comparison must not give 0, which would declare the two entries the same.
    return ok() ? order : 1;
  }

  void QueryExtension(FileRequest& request) override {
    if (request.Is<FolderIdentityRequest>()) return AskFolder(request);
    // Only the top of a volume has this. It is read when the node is made, and Rebind leaves it
    // unchanged, so it still names the live volume when the folders come from a snapshot.
    if (auto* volume = request.As<VolumeIdentityRequest>(); volume && root_->Volume()) {
      volume->identity = *root_->Volume();
      return ClearError();
    }
    const auto* backup = request.As<BackupRequest>();
    if (!backup) return i_dir::QueryExtension(request);
    const ErrorRef error = ReturningErrors([&] {
      const SelNode& node = backup->entry ? *s_identifier::NodeOf(backup->entry) : *root_;
      ThrowIfError(node.Backup(backup->context));
    });
    // The caller would answer kNotSupported by writing a second sequence behind the half one.
    SetError(error.Is(FileError::kNotSupported) ? make_error(FileError::kBackup).CausedBy(error)
                                                : error);
  }

 private:
  // As the real folder answers, whatever of it is selected.
  void AskFolder(FileRequest& request) {
    const std::optional<FolderIdentity>& identity = root_->Identity();
    if (!identity) return i_dir::QueryExtension(request);
    // The cast relies on QueryExtension having checked the type with Is.
    auto& asked = static_cast<FolderIdentityRequest&>(request);
    asked.volume = identity->volume;
    asked.folder = identity->folder;
    ClearError();
  }

  static std::unique_ptr<i_dir> Open(const SelNodeRef& node) {
    SelectedDir* folder = node->AsDir();
    // The aliased pointer shares ownership with `node`, so a folder opens as the same node, with
    // whatever was picked below it. Any other node is asked for a new folder node at each open.
    return OpenSelectionDir(folder ? std::shared_ptr<SelectedDir>(node, folder)
                                   : node->OpenAsFolder());
  }

  static std::unique_ptr<iterator> EntryOf(const SelNodeRef& node) {
    // Callers whose node may be null must run this within Guarded, which catches the error.
    if (!node) throw Common::Error(FileError::kNotFound);
    return std::make_unique<s_iterator>(node);
  }

  // The null result converts to each of the pointer types that the refusing methods return.
  std::nullptr_t Refuse() {
    SetError(FileError::kNotSupported);
    return nullptr;
  }

  const std::shared_ptr<SelectedDir> root_;
};

}  // namespace

std::unique_ptr<i_dir> OpenSelectionDir(std::shared_ptr<SelectedDir> folder) {
  return std::make_unique<selection_dir>(std::move(folder));
}

// Hands out the node itself, not a copy. Its children must not change while an iterator walks
// them, since the walk holds a view of that list.
std::shared_ptr<SelectedDir> SelectionNodeOf(i_dir& folder) {
  const auto* own = dynamic_cast<const selection_dir*>(&folder);
  return own ? own->root() : nullptr;
}

}  // namespace Archive
