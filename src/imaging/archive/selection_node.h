// The tree behind a selection. Once it is built it does not change, and two threads walk it at a
// time. A directory keeps one last error, so a node does nothing with its folder but reopen it.
// Everything here throws.
#pragma once

#include <unordered_map>

#include "files/layer/backup_stream.h"
#include "imaging/archive/selection.h"
#include "runtime/base/folder_visits.h"

namespace Archive {

class SelNode;
class SelectedDir;
using SelNodeRef = std::shared_ptr<SelNode>;
using SelNodeFilterRef = std::shared_ptr<FileFilterer>;

std::unique_ptr<i_dir> Reopen(i_dir& folder);

class SelNode {
 public:
  struct Context {
    std::shared_ptr<i_dir> folder;  // The node's own, or the one that holds the file.
    SelNodeFilterRef filter;
    // Of that folder, for display; the nodes of a listing share it.
    std::shared_ptr<const std::u16string> path = {};
    uint32_t key = 0;
    // That folder opened once more for the backups of the files of one listing, which only the
    // backup's own thread makes; null where each backup opens it anew.
    std::shared_ptr<i_dir> backup_folder = {};

    const std::u16string& Path() const;
  };

  virtual ~SelNode() = default;

  // These stay when the node is moved to a snapshot.
  const std::u16string& name() const { return name_; }
  const std::u16string& second_name() const { return names_differ_ ? second_name_ : name_; }
  EntryKind kind() const { return kind_; }

  virtual SelectedDir* AsDir() { return nullptr; }
  // Null for the root.
  virtual std::unique_ptr<i_dir::iterator> OpenEntry() const = 0;
  virtual std::unique_ptr<i_file> OpenFile(bool shared) const;
  // Tries again to open a folder that was taken for a file because it did not open.
  virtual std::shared_ptr<SelectedDir> OpenAsFolder() const;
  virtual ErrorRef Backup(const ::BackupContext& context) const = 0;

  // A new node for the folder that holds this one; null at the top.
  virtual std::shared_ptr<SelectedDir> MakeParent(const SelNodeFilterRef& filter) const = 0;
  // `opener` is the parent's folder in the snapshot, or null.
  virtual void Rebind(DirSnapshotCreator& creator, i_dir* opener, uint32_t key) = 0;
  // Whether the filter admits the node, whose entry this is.
  virtual bool Accept(i_dir::iterator& entry) const = 0;

  // What a node needs of its entry.
  static constexpr uint32_t kDetails = EntryDetails::kName | EntryDetails::kIdentifier |
                                       EntryDetails::kLongName | EntryDetails::kKindAndSize;

 protected:
  SelNode() = default;
  // `read` holds the entry's names and kind.
  SelNode(Context context, const EntryDetails& read);

  Context context_;

 private:
  std::u16string name_;
  std::u16string second_name_;  // Held only where it differs from the name.
  bool names_differ_ = false;
  EntryKind kind_ = EntryKind::kNameSpaceRoot;
};

// Walks the members of a folder node.
class SelNodeIterator {
 public:
  virtual ~SelNodeIterator() = default;
  // Moves to the next member, at first to the first one; null at the end.
  virtual SelNodeRef Next() = 0;
  // The entry of that member, if the walk has one at hand.
  virtual i_dir::iterator* Entry() { return nullptr; }
};

// Stands either for the whole folder, as far as the filter admits it, or for its children only.
class SelectedDir final : public SelNode {
 public:
  static std::shared_ptr<SelectedDir> Over(std::shared_ptr<i_dir> folder, SelNodeFilterRef filter);

  // The root, which holds the volumes and has no folder of its own.
  SelectedDir() : explicit_only_(true) {}
  SelectedDir(Context context, const EntryDetails& read);

  SelectedDir* AsDir() override { return this; }
  std::unique_ptr<i_dir::iterator> OpenEntry() const override;
  ErrorRef Backup(const ::BackupContext& context) const override;
  std::shared_ptr<SelectedDir> MakeParent(const SelNodeFilterRef& filter) const override;
  void Rebind(DirSnapshotCreator& creator, i_dir* opener, uint32_t key) override;
  bool Accept(i_dir::iterator& entry) const override;

  const std::u16string& GetPath() const { return context_.Path(); }
  // What identifies the node's folder on its volume, read as the node was made or bound to a
  // snapshot, so that the walks of other threads need not ask its folder: none for the root.
  const std::optional<FolderIdentity>& Identity() const { return identity_; }
  // For a drive, what its volume tells of itself, read as the node was made: none elsewhere.
  const std::optional<VolumeIdentity>& Volume() const { return volume_; }
  // What the members of a node that stands for its whole folder are read through, as far as its
  // filter admits them; null where the node stands for its children only.
  const Context* WholeFolder() const { return explicit_only_ ? nullptr : &context_; }
  std::span<const SelNodeRef> Children() const { return children_; }
  DirRelation CompareDir(const SelectedDir& other) const;
  // The iterator needs this node to stay alive.
  std::unique_ptr<SelNodeIterator> CreateMembers() const;
  std::vector<SelNodeRef> ListMembers() const;
  // Asks the real folder, whatever is selected in it. Null when it has no such entry.
  SelNodeRef FindChild(std::u16string_view name) const;

  void HoldOnly(SelNodeRef child);
  // For a volume's root that holds only the chains down to picked entries: the entries of its
  // listing that stand for records of the volume read through copies or found damaged, so that
  // whatever is picked on the volume names them, as a pick of its whole root does.
  void IncludeVolumeNotes();
  // Merges a node for an entry of this folder into the members.
  void Include(const SelNodeRef& child);

 private:
  // Freezes the members of a whole folder into children.
  void Expand();
  void Merge(const SelectedDir& other);
  SelNode* FindSame(SelNode& node) const;

  bool explicit_only_ = false;
  std::optional<FolderIdentity> identity_;
  std::optional<VolumeIdentity> volume_;
  std::vector<SelNodeRef> children_;
  std::unordered_multimap<std::u16string_view, SelNode*> by_name_;
};

// The node for an entry of `parent.folder`. An empty path asks the folders for theirs.
SelNodeRef MakeNode(const SelNode::Context& parent, i_dir::iterator& entry);
// The same, reading the entry into `read`, whose room a listing keeps from entry to entry.
SelNodeRef MakeNode(const SelNode::Context& parent, i_dir::iterator& entry, EntryDetails& read);

}  // namespace Archive
