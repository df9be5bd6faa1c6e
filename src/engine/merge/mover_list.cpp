/*
 * Lists what is to move and then moves it, one object at a time. The listing walks folders depth
 * first and enters each folder in the table after its contents; the table then hands out entries,
 * and a mover is picked for each by its kind. One step drives the current mover once, turns its
 * state into an entry status and an operation state, and releases the mover when it has ended.
 * Start has to run before Step, because it creates the list that Step works on. Sources of
 * finished objects gather in a batch, whose deletion can still turn a moved entry into a failed
 * one, so the final verdict is formed after the last batch.
 */
#include "engine/merge/mover_list.h"

#include <algorithm>

#include "runtime/base/file_request.h"

namespace parter_operation {
namespace {

using namespace operation_state;

constexpr uint32_t kReparsePoint = 0x400;
// AddObject masks raw file attributes with these, so the three object flags have to share their
// bit values with the attributes.
constexpr uint32_t kCarriedFlags =
    object_flag::kEncrypted | object_flag::kCompressed | object_flag::kSparse;
// A batch of waiting deletions goes at this many entries or bytes.
constexpr size_t kDeletionBatch = 512;
// Counted from the allocated sizes of the sources: one file of 256 MiB or more sends the batch off
// as soon as it is released.
constexpr uint64_t kDeletionBatchBytes = 256 * kMiB;
// Deeper trees than this are not listed.
constexpr int kMaxDepth = 256;

// Compared with whole paths from the root, so a folder of the same name deeper in the tree is
// listed like any other.
const std::u16string kExcludedRootNames[] = {u"_RESTORE", u"System Volume Information"};

// kNoEntryValue means that there are no attributes to read, so it is ruled out before its bits are
// tested.
bool IsReparsePoint(uint32_t attributes) {
  return attributes != kNoEntryValue && (attributes & kReparsePoint) != 0;
}

// A real folder, which the listing walks into.
bool IsPlainFolder(EntryKind kind, uint32_t attributes) {
  // A junction is a directory by its kind, but walking into it would list files that belong to
  // another place.
  return IsDirectory(kind) && !IsReparsePoint(attributes);
}

// Tells a file with holes by its extent map. For a size of 10000, a single extent from 0 with
// length 12288 is not sparse; one that starts at 4096, one of length 8192, or a map of two extents
// is. A failed query or an empty map counts as not sparse.
bool IsSparse(rio_file& file, uint64_t size) {
  AllocationMapRequest request;
  request.length = size;
  file.QueryExtension(request);
  if (file.failed() || request.extents.empty()) return false;
  const FileExtent& only = request.extents.front();
  return request.extents.size() != 1 || only.start != 0 || only.length < size;
}

}  // namespace

// The context and the flags are held by reference: they must outlive the list, and a later change
// of a flag takes effect here.
SimpleMoverList::SimpleMoverList(MoveContext& context, const ListFlags& flags,
                                 bool target_takes_nodes)
    : context_(context), flags_(flags), target_takes_nodes_(target_takes_nodes) {}

// With hard links kept, further names of a file become links and take no data, so linked files
// count once. Otherwise each name is copied in full and the sum over all entries applies.
uint64_t SimpleMoverList::AllocatedTotal() {
  const SizeSums& sums = table_.allocated();
  return flags_.keep_hard_links ? sums.not_hard_links + sums.hard_linked_once : sums.all;
}

uint64_t SimpleMoverList::NeededTotal() {
  const SizeSums& sums = table_.needed();
  return flags_.keep_hard_links ? sums.not_hard_links + sums.hard_linked_once : sums.all;
}

// Without kept links this is the surplus of counting every name over counting each linked file
// once: with 50 in all, 20 not linked and 10 linked once, 20 remain. With kept links, the two sums
// that the table keeps apart for links it cannot fully account for are taken instead.
uint64_t SimpleMoverList::UnfreedTotal() {
  const SizeSums& sums = table_.allocated();
  if (flags_.keep_hard_links) return sums.multi_link_without_id + sums.linked_outside;
  return sums.all - sums.not_hard_links - sums.hard_linked_once;
}

uint64_t SimpleMoverList::UnfreedNeededTotal() {
  const SizeSums& sums = table_.needed();
  if (flags_.keep_hard_links) return sums.multi_link_without_id + sums.linked_outside;
  return sums.all - sums.not_hard_links - sums.hard_linked_once;
}

std::unique_ptr<MoverObjectBase> SimpleMoverList::CreatePlainMover(const ObjectEntry& entry,
                                                                   ObjectPlace place) {
  const EntryKind kind = entry.record.kind;
  // This test comes before the switch because a junction has the kind of a directory:
  // MoverDirectory would make an empty folder of it.
  if (kind == EntryKind::kSymlink ||
      (IsDirectory(kind) && entry.record.type == object_type::kLink)) {
    return std::make_unique<MoverSymbolicLink>(context_, std::move(place));
  }
  switch (kind) {
    case EntryKind::kDirectory:
      return std::make_unique<MoverDirectory>(context_, std::move(place));
    case EntryKind::kCharacterDevice:
    case EntryKind::kBlockDevice:
    case EntryKind::kFifo:
    case EntryKind::kSocket:
      // Null makes CurrentMover mark the entry as kNoMover and go on to the next one, so the
      // source stays.
      if (!target_takes_nodes_) return nullptr;
      return std::make_unique<MoverNode>(context_, std::move(place));
    case EntryKind::kOther:
      return nullptr;
    default:
      return std::make_unique<MoverFile>(context_, std::move(place));
  }
}

std::unique_ptr<MoverObjectBase> SimpleMoverList::CreateMover(const ObjectEntry& entry) {
  ObjectPlace place{.source_folder = table_.Path(entry.source_folder),
                    .source_name = entry.name,
                    .target_folder = table_.Path(entry.target_folder),
                    .target_name = entry.name};
  if (!flags_.keep_hard_links || !entry.IsHardLink()) {
    return CreatePlainMover(entry, std::move(place));
  }
  // The first name met of a linked file is moved as a plain object and its target path remembered;
  // each later name with the same file id becomes a link to that path.
  if (const auto first = first_links_.find(entry.record.file_id); first != first_links_.end()) {
    return std::make_unique<MoverHardLink>(context_, std::move(place), first->second);
  }
  // Built before the place is moved into the mover, after which its strings can no longer be
  // relied on.
  const std::u16string target = place.target_folder + place.target_name;
  std::unique_ptr<MoverObjectBase> mover = CreatePlainMover(entry, std::move(place));
  if (mover) first_links_[entry.record.file_id] = target;
  return mover;
}

// Returns the mover at work or makes one for the next entry, passing over entries that get none.
// Null means that the list has ended and that state_ holds the verdict.
MoverObjectBase* SimpleMoverList::CurrentMover() {
  while (!mover_) {
    cursor_ = table_.NextSelectable();
    if (!cursor_) {
      // The last batch goes before the counts are read, since a failed flush or deletion changes
      // the status of entries that counted as moved.
      const bool carried = CarryDeletions();
      const bool all_moved =
          carried && table_.problem_count() == 0 && table_.finished_count() == table_.size();
      state_ = all_moved ? kAllMoved : kNotAllMoved;
      goes_on_ = false;
      return nullptr;
    }
    mover_ = CreateMover(table_.At(*cursor_));
    if (!mover_) {
      table_.SetStatus(*cursor_, entry_status::kNoMover);
      continue;
    }
    table_.SetStatus(*cursor_, entry_status::kMoving);
  }
  // The state before the step; Step decides by it whether the mover is stepped at all.
  mover_state_ = mover_->GetState();
  return mover_.get();
}

// Ends the current mover with the given status. The split place is asked for first, while the
// mover's state still tells how far it came and nothing has been undone.
void SimpleMoverList::Release(uint32_t status) {
  if (const std::optional<std::u16string> place = mover_->SplitPlace()) {
    split_files_.push_back(*place);
  }
  table_.SetStatus(*cursor_, status);
  // A source goes only with an object that is done on the target; one whose end failed stays,
  // and what its mover began on the target goes.
  if (status != entry_status::kMoved) {
    mover_->DropTarget();
    mover_->RestoreSource();
  }
  std::optional<SourceDeletion> deletion = mover_->TakeSourceDeletion();
  if (deletion && status == entry_status::kMoved) {
    // The entry's index travels with the deletion, because the cursor is gone by the time the
    // batch is carried out.
    deletion_bytes_ += table_.At(*cursor_).record.allocated;
    deletions_.push_back({std::move(*deletion), *cursor_});
  }
  // The mover's progress passes into the settled sum and its own share is zeroed, so DoneBytes
  // neither drops nor counts it twice.
  done_ += current_done_;
  current_done_ = 0;
  mover_.reset();
  cursor_.reset();
  if (deletions_.size() >= kDeletionBatch || deletion_bytes_ >= kDeletionBatchBytes) {
    CarryDeletions();
  }
}

void SimpleMoverList::FinishStep() {
  namespace mover = mover_state;
  // These defaults are set before the switch because Release may carry out a batch, and a failed
  // flush there sets kNotAllMoved and ends the list. Set afterwards, they would hide that failure.
  goes_on_ = true;
  current_done_ = mover_->GetDone();
  state_ = kReady;
  switch (const uint32_t state = mover_->GetState()) {
    case mover::kTargetFull:
      // The mover is kept: the caller can make room on the target, and the next step tries again
      // with the same object.
      state_ = kTargetFull;
      break;
    case mover::kDone:
      Release(entry_status::kMoved);
      break;
    case mover::kNoRoom:
      state_ = kNoRoom;
      Release(entry_status::kNoRoom);
      break;
    case mover::kTargetMissing:
    case mover::kTargetFailed:
    case mover::kTargetFolderFailed:
      Release(entry_status::kTargetFailed);
      break;
    case mover::kSourceFailed:
    case mover::kSourceFolderFailed:
      Release(entry_status::kSourceMissing);
      break;
    case mover::kPiecesFailed:
      Release(entry_status::kFailed);
      break;
    default:
      // The states from 26 to kLinkNotSupported are failures to make a link. Any other state left
      // here means that the mover is still at work.
      if (state >= 26 && state <= mover::kLinkNotSupported) Release(entry_status::kLinkFailed);
      break;
  }
}

bool SimpleMoverList::Step() {
  if (MoverObjectBase* mover = CurrentMover()) {
    // A mover whose state was above 9 is not stepped; FinishStep only evaluates that state.
    if (mover_state_ <= 9) mover->Step();
    FinishStep();
  }
  return goes_on_;
}

// A mover that was waiting for room ends as kNoRoom, any other as kFailed. Release then undoes
// what it began on the target, as far as the mover allows.
void SimpleMoverList::Abandon() {
  if (!mover_) return;
  Release(mover_->GetState() == mover_state::kTargetFull ? entry_status::kNoRoom
                                                         : entry_status::kFailed);
}

void SimpleMoverList::RestoreAttributes(const SourceDeletion& source) {
  if (source.attributes == kNoEntryValue) return;
  const std::unique_ptr<rio_dir> folder = context_.source.OpenDirectory(source.folder);
  if (!folder) return;
  folder->SetAttributes(source.name, source.attributes);
  folder->ClearError();
}

bool SimpleMoverList::CarryDeletions() {
  if (deletions_.empty()) return true;
  // The batch is taken out of the member first, so a failed batch is not tried again by a later
  // call.
  const std::vector<Deletion> batch = std::exchange(deletions_, {});
  deletion_bytes_ = 0;
  // Until the flush succeeds, the source may be the only copy that would survive a power loss. On
  // failure the whole batch stays and its entries count as failed, although their copies were
  // written.
  if (!context_.target.Flush()) {
    for (const Deletion& deletion : batch) {
      table_.SetStatus(deletion.entry, entry_status::kFailed);
      RestoreAttributes(deletion.source);
    }
    state_ = kNotAllMoved;
    goes_on_ = false;
    return false;
  }
  for (const Deletion& deletion : batch) {
    const std::unique_ptr<rio_dir> folder = context_.source.OpenDirectory(deletion.source.folder);
    if (folder) {
      if (deletion.source.is_folder) {
        folder->RemoveDirectory(deletion.source.name);
      } else {
        folder->DeleteFile(deletion.source.name);
      }
    }
    // It is still there, and so on both volumes.
    if (!folder || folder->failed()) {
      table_.SetStatus(deletion.entry, entry_status::kFailed);
      RestoreAttributes(deletion.source);
    }
  }
  // A source that could not be deleted does not fail the batch; the status of its entry tells of
  // it.
  return true;
}

// A Mounter cannot be copied, so both are held by reference and must outlive this object.
MoverListImpl::MoverListImpl(Mounter& source, Mounter& target)
    : source_mounter_(source),
      target_mounter_(target),
      context_{.source = source, .target = target, .buffers = buffers_} {}

// The shift divides by 512 and rounds down: 1300 bytes give 2. Before a list exists the total is
// 0.
uint64_t MoverListImpl::GetTotal() const { return list_ ? list_->AllocatedTotal() >> 9 : 0; }

uint64_t MoverListImpl::GetDone() const { return list_ ? list_->DoneBytes() >> 9 : 0; }

void MoverListImpl::CreateObjectList() {
  // Security data is carried over only between equal file systems, so flags_ must be set before
  // the list is created.
  context_.copy_extended = flags_.same_file_system;
  list_ = std::make_unique<SimpleMoverList>(context_, flags_, target_takes_nodes_);
}

bool MoverListImpl::IsExcluded(const std::u16string& path) const {
  return std::ranges::binary_search(excluded_, path);
}

bool MoverListImpl::Start() {
  // Allowed are a first start, one after a refusal, and one after the states from kHalfShort (10)
  // to kTargetTooSmall (13). From kAllMoved (6), for example, it is refused. A listing leaves
  // state_ as it was, and Step does nothing while that is still kNew.
  if (state_ != kNew && state_ != kContentRefused &&
      (state_ < kHalfShort || state_ > kTargetTooSmall)) {
    state_ = kContentRefused;
    return false;
  }
  CreateObjectList();
  plain_source_ = source_mounter_.QueryVolumeExtension();
  target_mounter_.EndWithSeparator(target_path_);
  for (const std::u16string& name : kExcludedRootNames) excluded_.push_back(name);
  for (const std::u16string& name : own_root_names_) excluded_.push_back(name);
  for (std::u16string& name : excluded_) source_mounter_.AppendSeparator(name);
  // Sorted for the binary search in IsExcluded, and only after the separators are on, since they
  // change the order: "a" sorts before "a b", but "a b/" before "a/".
  std::ranges::sort(excluded_);

  bool listed = true;
  if (MovesWholeVolume()) {
    listed = ListWholeVolume();
  } else {
    for (std::u16string& path : paths_) {
      if (path.empty() || path == u"\\" || path == u"/") {
        // The call stands before "&& listed", so the remaining paths are still listed after one
        // has failed.
        listed = ListWholeVolume() && listed;
      } else {
        listed = ListGivenPath(std::move(path)) && listed;
      }
    }
  }
  // The paths and excluded names serve one listing only; another Start needs them added again.
  paths_.clear();
  excluded_.clear();
  return listed;
}

bool MoverListImpl::ListWholeVolume() {
  const std::unique_ptr<rio_dir> root = source_mounter_.OpenDirectory(u"");
  if (!root) return false;
  // Each path given is listed on its own, as before: two that overlap are listed twice.
  visits_ = {};
  visits_.Enter(*root);
  return ListFolder(*root, u"", target_path_, 0);
}

bool MoverListImpl::Enter(rio_dir& folder) {
  // A folder reached a second time is damage of the volume: its files would be moved twice.
  if (visits_.Entered(folder)) return false;
  // Recorded before the walk goes in, so a folder that turns up inside itself is refused.
  visits_.Enter(folder);
  return true;
}

bool MoverListImpl::ListGivenPath(std::u16string path) {
  // A path that is not there is passed by; one that could not be looked up fails the listing.
  if (!source_mounter_.Exists(path)) return source_mounter_.IsMissing(path);
  source_mounter_.AppendSeparator(path);
  if (IsExcluded(path)) return true;
  // With the target path "t/", the given path "a/b" splits into "a/" and "b" and its target folder
  // is "t/a/". The folder "a" itself is not listed; the movers create it on the target when they
  // need it.
  const auto [folder, name] = source_mounter_.SplitPath(path);
  std::u16string target_folder = target_path_ + folder;
  const std::unique_ptr<rio_dir> directory = source_mounter_.OpenDirectory(folder);
  const std::unique_ptr<i_dir::iterator> entry = directory ? directory->Find(name) : nullptr;
  if (!entry || entry->failed()) return false;
  visits_ = {};
  if (IsPlainFolder(entry->GetKind(), entry->GetAttributes())) {
    const std::unique_ptr<rio_dir> inside = directory->OpenDir(name);
    if (!inside || inside->failed() || !Enter(*inside)) return false;
    std::u16string inner_target = target_folder + name;
    target_mounter_.AppendSeparator(inner_target);
    if (!ListFolder(*inside, path, inner_target, 1)) return false;
  }
  AddObject(*directory, *entry, folder, name, target_folder);
  return true;
}

bool MoverListImpl::ListFolder(rio_dir& directory, const std::u16string& folder,
                               const std::u16string& target_folder, int depth) {
  // A tree that is too deep fails the whole listing instead of being cut off, because a partial
  // table would leave files behind unnoticed.
  if (depth > kMaxDepth) return false;
  std::unique_ptr<i_dir::iterator> entry = directory.CreateIterator();
  if (!entry) return false;
  for (; entry->ok(); entry->Next()) {
    const std::u16string name = entry->GetName();
    if (name == u"." || name == u"..") continue;
    std::u16string path = folder + name;
    source_mounter_.AppendSeparator(path);
    if (IsExcluded(path)) continue;
    if (IsPlainFolder(entry->GetKind(), entry->GetAttributes())) {
      const std::unique_ptr<rio_dir> inside = directory.OpenDir(name);
      if (!inside || inside->failed() || !Enter(*inside)) return false;
      std::u16string inner_target = target_folder + name;
      target_mounter_.AppendSeparator(inner_target);
      if (!ListFolder(*inside, path, inner_target, depth + 1)) return false;
    }
    // Added after its contents, because a folder's source can be removed only once it is empty.
    // Links to folders are added too, without being entered.
    AddObject(directory, *entry, folder, name, target_folder);
  }
  // A listing is whole only when it ran to its end.
  return entry->at_end();
}

void MoverListImpl::AddObject(rio_dir& directory, i_dir::iterator& entry,
                              const std::u16string& folder, const std::u16string& name,
                              const std::u16string& target_folder) {
  ObjectRecord record{.links = 0};
  const EntryKind kind = entry.GetKind();
  const uint32_t attributes = entry.GetAttributes();
  record.kind = kind;
  record.links = entry.GetLinkCount();
  record.file_id = entry.GetFileId();
  const uint64_t size = entry.GetSize();
  bool sparse = false;
  // Without file attributes there is no sparse bit to read, so a regular file is opened and its
  // extents are examined.
  if (attributes == kNoEntryValue) {
    if (kind == EntryKind::kFile) {
      const std::unique_ptr<rio_file> file = directory.OpenFileReadWrite(name, true);
      // The listing goes on with this same directory object, so the failure of one file must not
      // stick to it.
      directory.ClearError();
      if (!file || file->failed()) {
        record.flags = object_flag::kUnreadable;
      } else {
        sparse = IsSparse(*file, size);
      }
    }
    if (sparse) record.flags |= object_flag::kSparse;
  } else {
    record.flags = attributes & kCarriedFlags;
    sparse = (record.flags & object_flag::kSparse) != 0;
  }

  // Fifos and sockets keep this type; CreatePlainMover goes by their kind.
  record.type = object_type::kOther;
  if (IsPlainFolder(kind, attributes)) {
    record.type = object_type::kFolder;
    // When the volume did not answer the query in Start, each folder and file is opened once here
    // to find the unreadable ones before the move.
    if (!plain_source_) {
      const std::unique_ptr<rio_dir> inside = directory.OpenDir(name);
      directory.ClearError();
      if (!inside || inside->failed()) record.flags |= object_flag::kUnreadable;
    }
  } else if (kind == EntryKind::kSymlink || IsReparsePoint(attributes)) {
    record.type = object_type::kLink;
  } else if (kind == EntryKind::kCharacterDevice) {
    record.type = object_type::kCharacterDevice;
  } else if (kind == EntryKind::kBlockDevice) {
    record.type = object_type::kBlockDevice;
  } else if (kind == EntryKind::kFile) {
    record.type = object_type::kFile;
    if (!plain_source_) {
      const std::unique_ptr<rio_file> file = directory.OpenFileReadWrite(name, false);
      directory.ClearError();
      if (!file || file->failed()) record.flags |= object_flag::kUnreadable;
    }
  }

  record.allocated = entry.GetAllocatedSize();
  // A copy writes the holes of a sparse file out, so its full size counts: 1 GiB with 64 KiB
  // allocated needs 1 GiB. An ordinary file of 5000 bytes in 8192 allocated needs 8192.
  record.needed =
      flags_.count_logical_sizes || sparse ? std::max(size, record.allocated) : record.allocated;
  list_->AddListed(record.allocated);
  record.flags |= object_flag::kListed;
  list_->table().Add(record, folder, name, target_folder, entry_status::kListed);
}

bool MoverListImpl::Step() {
  // kTargetFull, kHalfShort and kQuarterShort still let the move go on; after the step, the list's
  // own state replaces them.
  if (state_ != kReady && state_ != kTargetFull && state_ != kHalfShort &&
      state_ != kQuarterShort) {
    return false;
  }
  const bool goes_on = list_->Step();
  state_ = list_->state();
  return goes_on;
}

bool MoverListImpl::SourceRootIsEmpty() {
  const std::unique_ptr<rio_dir> root = source_mounter_.OpenDirectory(u"");
  if (!root) return false;
  std::unique_ptr<i_dir::iterator> entry = root->CreateIterator();
  if (!entry) return false;
  for (; entry->ok(); entry->Next()) {
    const std::u16string name = entry->GetName();
    if (name == u"." || name == u"..") continue;
    // Names are compared without a separator against the two fixed sets, since Start has emptied
    // excluded_. An entry excluded only through AddExcludedName therefore counts as content.
    if (std::ranges::find(kExcludedRootNames, name) == std::end(kExcludedRootNames) &&
        std::ranges::find(own_root_names_, name) == own_root_names_.end()) {
      return false;
    }
  }
  return entry->at_end();
}

}  // namespace parter_operation
