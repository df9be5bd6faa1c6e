/*
 * Builds a tree of nodes from picked items and opens it as a directory. Paths are first resolved
 * to references; each reference becomes a node, which is joined to the chain of its real parents
 * up to the volume and then put under a root that has no folder of its own. Chains that share
 * folders merge there, so two files picked in one folder end up below one node. The nodes carry
 * the filter, which is asked whenever a folder picked whole is listed.
 */
#include "imaging/archive/selection.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/selection_dir.h"

namespace Archive {

namespace {

// Null for an entry that has gone.
SelNodeRef MakePickedNode(const PickedItem& item, const SelNodeFilterRef& filter) {
  const std::shared_ptr<i_dir> folder = Reopen(*item.directory);
  if (!item.identifier) return SelectedDir::Over(folder, filter);
  if (const auto entry = folder->IteratorAt(item.identifier.get())) {
    return MakeNode({folder, filter}, *entry);
  }
  // Only a missing entry counts as gone; another error ends the whole selection rather than
  // silently dropping the item.
  if (!folder->failed_with(FileError::kNotFound)) ThrowIfFailed(*folder);
  return nullptr;
}

// The top of the node's volume, with the chain of folders from there down to the node.
SelNodeRef ChainUp(SelNodeRef node, const SelNodeFilterRef& filter) {
  std::shared_ptr<SelectedDir> parent;
  for (uint32_t depth = 0; !IsRootLike(node->kind()); ++depth) {
    // Parents that lead in a circle would otherwise keep this climb going for ever.
    if (depth > kDeepestNesting) ThrowDamagedData();
    parent = node->MakeParent(filter);
    if (!parent) break;
    // For a file c in a/b this makes b holding just c, then a holding just b, then the volume
    // holding just a.
    parent->HoldOnly(std::move(node));
    node = parent;
  }
  // What the volume lost concerns everything picked on it.
  if (parent && IsRootLike(parent->kind())) parent->IncludeVolumeNotes();
  return node;
}

// A volume container or name space root is replaced by its members, as deep as such nodes nest;
// other nodes go in with their chain.
void InsertNode(SelectedDir& root, const SelNodeRef& node, const SelNodeFilterRef& filter) {
  SelectedDir* folder = node->AsDir();
  const EntryKind kind = node->kind();
  if (!folder || (kind != kVolumeContainer && kind != EntryKind::kNameSpaceRoot)) {
    return root.Include(ChainUp(node, filter));
  }
  const std::vector<SelNodeRef> members = folder->ListMembers();
  if (members.empty() && kind == kVolumeContainer) root.Include(node);
  for (const SelNodeRef& member : members) InsertNode(root, member, filter);
}

std::shared_ptr<SelectedDir> MakeTree(std::span<const PickedItem> items,
                                      const SelNodeFilterRef& filter) {
  auto root = std::make_shared<SelectedDir>();
  for (const PickedItem& item : items) {
    if (const SelNodeRef node = MakePickedNode(item, filter)) InsertNode(*root, node, filter);
  }
  return root;
}

}  // namespace

void ExclusionFilter::Exclude(const PickedItem& item) {
  i_dir& folder = *item.directory;
  const auto entry = item.identifier ? folder.IteratorAt(item.identifier.get()) : nullptr;
  if (entry && !IsFolder(entry->GetKind())) {
    files_.push_back(folder.MakeReference(item.identifier.get()));
  } else if (auto opened = item.identifier ? folder.OpenDirById(item.identifier.get())
                                           : folder.OpenDir(u".")) {
    folders_.push_back(std::move(opened));
  }
}

bool ExclusionFilter::AcceptFolder(uint32_t, i_dir& folder, i_dir::iterator&, std::u16string_view,
                                   std::u16string_view) {
  return std::ranges::none_of(
      folders_, [&](auto& other) { return folder.Compare(other.get()) == DirRelation::kSame; });
}

bool ExclusionFilter::AcceptFile(uint32_t, i_dir& folder, const file_identifier& id,
                                 i_dir::iterator&, std::u16string_view, std::u16string_view) {
  // Identifiers are compared only once the folders prove to be the same. A comparison that fails
  // is no match, so the file stays in.
  return std::ranges::none_of(files_, [&](const PickedItem& file) {
    return folder.Compare(file.directory.get()) == DirRelation::kSame &&
           folder.CompareIds(id, *file.identifier) == 0 && folder.ok();
  });
}

std::optional<PickedItem> ResolvePath(i_dir& root, std::u16string_view path) {
  std::u16string_view name = path;
  while (!name.empty() && root.IsSeparator(name.back())) name.remove_suffix(1);
  // OpenParentDir takes the name by reference and leaves in it the part that Find looks up. With /
  // as the separator, a/b/ is cut to a/b, and then b is sought in a.
  if (auto parent = root.OpenParentDir(name); parent && !name.empty()) {
    const auto entry = parent->Find(name);
    if (auto id = entry ? entry->GetIdentifier() : nullptr) {
      return PickedItem{std::move(parent), std::move(id)};
    }
  }
  // A drive or the root, which no parent finds by that text.
  auto folder = root.OpenDir(path.empty() ? u"." : path);
  // SelectedDir::Over needs the folder's own entry and throws without it, so such a folder counts
  // as unresolved.
  if (!folder || !folder->GetIdentifier()) return std::nullopt;
  return PickedItem{std::move(folder), nullptr};
}

std::vector<PickedItem> ResolvePaths(i_dir& root, std::span<const std::u16string> paths) {
  std::vector<PickedItem> items;
  for (const std::u16string& path : paths) {
    if (auto item = ResolvePath(root, path)) items.push_back(std::move(*item));
  }
  return items;
}

std::unique_ptr<i_dir> MakeSelection(std::span<const PickedItem> items, FileFilterer& filterer,
                                     DirSnapshotCreator* creator, ErrorRef& error) {
  return ResultOr(error, [&] {
    // The owner is empty, so the nodes hold a bare pointer that does not keep the filterer alive.
    const SelNodeFilterRef borrowed(SelNodeFilterRef(), &filterer);
    const auto root = MakeTree(items, borrowed);
    if (creator) root->Rebind(*creator, nullptr, 0);
    return OpenSelectionDir(root);
  });
}

std::unique_ptr<i_dir> MakeSelectionWithExclusions(std::span<const PickedItem> included,
                                                   std::span<const PickedItem> excluded,
                                                   ErrorRef& error) {
  return ResultOr(error, [&] {
    const auto filter = std::make_shared<ExclusionFilter>();
    for (const PickedItem& item : excluded) filter->Exclude(item);
    const auto root = MakeTree(included, filter);
    // This looks at the top entries only: a volume whose entries are all excluded still gives a
    // selection.
    return root->ListMembers().empty() ? nullptr : OpenSelectionDir(root);
  });
}

std::unique_ptr<i_dir> MakeSelectionFromPaths(i_dir& root, std::span<const std::u16string> included,
                                              std::span<const std::u16string> excluded,
                                              ErrorRef& error) {
  const std::u16string whole_root[1];
  if (included.empty() || std::ranges::equal(included, whole_root)) {
    // With nothing included and one exclusion the span has length 1 and picks the root; without
    // exclusions its length is 0 and the result is null.
    included = std::span(whole_root, excluded.empty() ? 0 : 1);
  }
  return MakeSelectionWithExclusions(ResolvePaths(root, included), ResolvePaths(root, excluded),
                                     error);
}

}  // namespace Archive
