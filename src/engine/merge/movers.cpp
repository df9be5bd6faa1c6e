/*
 * Carries one object from the source volume to the target in small steps: prepare, transfer, then
 * apply the metadata. Folders and files are opened anew in each step and closed at its end, so no
 * handle is held between steps and the caller can change the volumes there. A file copy resumes
 * from the size that its target has reached. When the target alone cannot hold a file, pieces are
 * cut from the end of the source, appended to the target and finally put in order there. Sources
 * that were copied whole are only registered for deletion, while a file moved in pieces gives up
 * its source as it goes.
 */
#include "engine/merge/movers.h"

#include "runtime/base/file_request.h"

namespace parter_operation {
namespace {

using namespace mover_state;

// Room that the source keeps for itself.
constexpr uint64_t kSourceReserve = 0x800000;
// The least that moving piece by piece can work with.
constexpr uint64_t kLeastRoom = 0x6FFFFF;
// The attributes that a copy takes over; the others say what an entry is.
constexpr uint32_t kCopiedAttributes = DosAttribute::kReadOnly | DosAttribute::kHidden |
                                       DosAttribute::kSystem | DosAttribute::kArchive;
// The permission bits with set-user-id, set-group-id and sticky; the file type bits above them are
// left out.
constexpr uint32_t kModeBits = 07777;

// A short read counts as a failure, even when the file reports no error.
bool ReadExact(rio_file& file, ByteSpan buffer) {
  return file.Read(buffer) == buffer.size() && file.ok();
}

bool WriteExact(rio_file& file, ConstByteSpan data) {
  return file.Write(data) == data.size() && file.ok();
}

// What the target's file system cannot keep is left behind; any other failure counts.
bool Kept(file_object& object) {
  const bool kept = object.ok() || object.failed_with(FileError::kNotSupported);
  // Cleared in both cases, so that the next call on the same object is judged by its own result.
  object.ClearError();
  return kept;
}

}  // namespace

// A buffer is allocated on its first use and then kept. It holds kCopyChunk bytes, so no caller
// may take more than that from it, which also bounds the piece size of the context.
ByteSpan CopyBuffers::Get(int index) {
  Bytes& buffer = buffers_.at(index);
  if (buffer.empty()) buffer.resize(kCopyChunk);
  return buffer;
}

MoverObjectBase::MoverObjectBase(MoveContext& context, ObjectPlace place)
    : context_(context), place_(std::move(place)) {
  // The movers join folder and name by plain concatenation. An empty folder stays empty and means
  // the root.
  context_.source.EndWithSeparator(place_.source_folder);
  context_.target.EndWithSeparator(place_.target_folder);
}

bool MoverObjectBase::Start() {
  SetState(kReady);
  return true;
}

void MoverObjectBase::SetState(uint32_t state) {
  state_ = state;
  // Set even when the state stays the same: it tells Step that the preparation has used up this
  // step.
  changed_ = true;
}

bool MoverObjectBase::Step() {
  changed_ = false;
  bool goes_on = true;
  if (state_ == kNew) {
    goes_on = PrepareObject();
  } else if (state_ == kMoved) {
    goes_on = FinishObject();
  }
  // Preparing and finishing are steps of their own, so the caller sees the new state, such as
  // kTargetFull, before any data moves.
  if (!goes_on || changed_) return goes_on;
  return StepObject();
}

std::unique_ptr<rio_dir> MoverObjectBase::OpenSourceFolder() {
  std::unique_ptr<rio_dir> folder = context_.source.OpenDirectory(place_.source_folder);
  if (!folder) SetState(kSourceFolderFailed);
  return folder;
}

std::unique_ptr<rio_dir> MoverObjectBase::OpenTargetFolder() {
  // Missing parents are created here, because a folder's contents may well be moved before the
  // folder itself.
  std::unique_ptr<rio_dir> folder = context_.target.CreateDirectoryPath(place_.target_folder);
  if (!folder) SetState(kTargetFolderFailed);
  return folder;
}

bool MoverObjectBase::TargetNameIsFree(rio_dir& folder) {
  const std::unique_ptr<i_dir::iterator> existing = folder.Find(place_.target_name);
  // Only a look-up that tells the name is not there makes it free: one that failed to read may
  // have missed a file that creating would empty.
  const bool free = folder.failed_with(FileError::kNotFound) ||
                    (existing && existing->failed_with(FileError::kNotFound));
  folder.ClearError();
  if (!free) {
    SetState(kTargetFailed);
    return false;
  }
  return true;
}

bool MoverObjectBase::PrepareBase() {
  const std::unique_ptr<rio_dir> source = OpenSourceFolder();
  if (!source) return false;
  const std::unique_ptr<i_dir::iterator> entry = source->Find(place_.source_name);
  if (!entry || entry->failed()) {
    SetState(kSourceFailed);
    return false;
  }
  // Taken before anything is changed, since clearing the read-only bit and shortening the file
  // alter what the source would report later.
  metadata_.times = {.write = entry->GetWriteTime(),
                     .creation = entry->GetCreationTime(),
                     .access = entry->GetAccessTime()};
  metadata_.attributes = entry->GetAttributes();
  metadata_.mode = entry->GetMode();
  // A copy without the security block that the source has would pass for a whole one.
  if (context_.copy_extended) {
    GetSecurityRequest request;
    entry->QueryExtension(request);
    // A source without security data passes; any other failure to read it ends the move before a
    // copy exists.
    if (!Kept(*entry)) {
      SetState(kSourceFailed);
      return false;
    }
    metadata_.security = std::move(request.data);
  }
  // The source is to be shortened and deleted.
  if (metadata_.attributes != kNoEntryValue &&
      (metadata_.attributes & DosAttribute::kReadOnly) != 0) {
    // An error left from an earlier call would otherwise be taken for a failure of SetAttributes.
    source->ClearError();
    // metadata_ keeps the original value, so the copy still becomes read-only and RestoreSource
    // can put the bit back.
    source->SetAttributes(place_.source_name, metadata_.attributes & ~DosAttribute::kReadOnly);
    if (source->failed()) {
      SetState(kSourceFailed);
      return false;
    }
    read_only_cleared_ = true;
  }
  // An unreachable target folder is found out here, before any data is touched.
  if (!OpenTargetFolder()) return false;
  SetState(kReady);
  return true;
}

bool MoverObjectBase::Finish(bool) {
  const std::unique_ptr<rio_dir> folder = context_.target.OpenDirectory(place_.target_folder);
  std::unique_ptr<i_dir::iterator> entry = folder ? folder->Find(place_.target_name) : nullptr;
  // The target is looked up once more before the object may count as done; if it is not found, the
  // source is not given up.
  if (!entry || entry->failed()) {
    SetState(kTargetMissing);
    return false;
  }
  if (!ApplyMetadata(*folder, *entry)) {
    SetState(kTargetFailed);
    return false;
  }
  return true;
}

bool MoverObjectBase::ApplyMetadata(rio_dir& folder, i_dir::iterator& entry) {
  const std::u16string& name = place_.target_name;
  bool kept = true;
  // Only a file opens to take its times; nodes and links keep those that they were made with.
  if (entry.GetKind() == EntryKind::kFile) {
    // The times go first, because a read-only attribute set earlier could keep the file from being
    // opened for writing.
    const std::unique_ptr<rio_file> file = folder.OpenFileReadWrite(name, false);
    if (!file) {
      kept = Kept(folder);
    } else {
      if (file->ok()) {
        SetTimesRequest request;
        request.times = metadata_.times;
        file->QueryExtension(request);
      }
      kept = Kept(*file);
    }
  }
  if (metadata_.attributes != kNoEntryValue) {
    // Only the four copied bits are replaced; the rest stays as the target made it. A target with
    // 0x820 and a source with 0x21 give 0x821: the compressed bit stays and read-only is added.
    folder.SetAttributes(
        name,
        (entry.GetAttributes() == kNoEntryValue ? 0 : entry.GetAttributes() & ~kCopiedAttributes) |
            (metadata_.attributes & kCopiedAttributes));
    // Kept stands first so that it runs, and clears the error, even after an earlier failure.
    kept = Kept(folder) && kept;
  }
  if (metadata_.mode != kNoEntryValue) {
    folder.SetMode(name, metadata_.mode & kModeBits);
    kept = Kept(folder) && kept;
  }
  if (context_.copy_extended && !metadata_.security.empty()) {
    SetSecurityRequest request;
    request.name = name;
    request.data = metadata_.security;
    folder.QueryExtension(request);
    kept = Kept(folder) && kept;
  }
  return kept;
}

void MoverObjectBase::RestoreSource() {
  if (!read_only_cleared_) return;
  // Reset at once, so the attributes are put back one time at most.
  read_only_cleared_ = false;
  // A source that is gone already, as the last piece of a file moved piece by piece, has none.
  const std::unique_ptr<rio_dir> folder = context_.source.OpenDirectory(place_.source_folder);
  if (!folder) return;
  folder->SetAttributes(place_.source_name, metadata_.attributes);
  folder->ClearError();
}

void MoverObjectBase::DropTarget() {
  // Nothing is deleted unless this mover set out to create the name, so a file that was there
  // before stays. MoverDirectory does not set the mark, and folders that it created remain.
  if (!made_) return;
  made_ = false;
  const std::unique_ptr<rio_dir> folder = context_.target.OpenDirectory(place_.target_folder);
  if (!folder) return;
  folder->DeleteFile(place_.target_name);
  folder->ClearError();
}

bool MoverObjectBase::FinishObject() {
  if (Finish(false)) SetState(kDone);
  // There is nothing left to step after finishing, whether it ended as kDone or as a failure.
  return false;
}

// Decides how the file will move and creates its empty target. Failures for lack of room come
// before the creation, so they leave nothing behind on the target.
bool MoverFile::PrepareObject() {
  if (!PrepareBase()) return false;
  const std::unique_ptr<rio_dir> source_folder = OpenSourceFolder();
  if (!source_folder) return false;
  const std::unique_ptr<rio_dir> target_folder = OpenTargetFolder();
  if (!target_folder) return false;
  const std::unique_ptr<rio_file> source =
      source_folder->OpenFileReadWrite(place_.source_name, false);
  if (!source || source->failed()) {
    SetState(kSourceFailed);
    return false;
  }
  total_ = source->GetSize();
  const uint64_t source_free = context_.source.GetFreeSpace();
  // Held at 0 when less than the reserve is free, as the unsigned difference would wrap around to
  // a huge value.
  const uint64_t source_room = source_free > kSourceReserve ? source_free - kSourceReserve : 0;
  const uint64_t target_free = context_.target.GetFreeSpace();
  // The weight is a percentage on top of the size: with a weight of 3, a file of 100 MiB needs 103
  // MiB.
  const double need = static_cast<double>(total_) * (GetWeight() + 100) / 100;

  // A file that the target cannot hold at all stays whole where it is.
  if (total_ > context_.largest_file) {
    SetState(kNoRoom);
    return false;
  }
  SetState(kReady);
  // Three outcomes for a need of 103 MiB. With 110 free on the target it is copied at once. With
  // 60 there and 60 of room on the source, the state becomes kTargetFull, since shifting space
  // between the volumes can make it fit. With 60 and 20, even both together fall short, and it
  // moves in pieces, if that is allowed.
  if (need > static_cast<double>(target_free)) {
    if (source_room + target_free <= kLeastRoom) {
      SetState(kNoRoom);
      return false;
    }
    if (need > static_cast<double>(source_room + target_free)) {
      if (!context_.piecewise_allowed) {
        SetState(kNoRoom);
        return false;
      }
      piecewise_ = true;
    } else {
      SetState(kTargetFull);
    }
  }
  if (!TargetNameIsFree(*target_folder)) return false;
  // Set before the call, because a creation that fails may still have left an entry to remove.
  made_ = true;
  const std::unique_ptr<rio_file> target = target_folder->CreateFile(place_.target_name, false);
  if (!target || target->failed()) {
    SetState(kTargetFailed);
    return false;
  }
  return true;
}

bool MoverFile::StepObject() {
  const std::unique_ptr<rio_dir> source_folder = OpenSourceFolder();
  if (!source_folder) return false;
  const std::unique_ptr<rio_dir> target_folder = OpenTargetFolder();
  if (!target_folder) return false;
  // The block below closes both files before the emptied source is deleted.
  bool goes_on = false;
  {
    const std::unique_ptr<rio_file> target =
        target_folder->OpenFileReadWrite(place_.target_name, false);
    if (!target || target->failed()) {
      SetState(kTargetFailed);
      return false;
    }
    // Once the pieces are being put in order, all the data is on the target and the source is no
    // longer opened.
    if (exchange_) return ExchangePieces(*target);

    const std::unique_ptr<rio_file> source =
        source_folder->OpenFileReadWrite(place_.source_name, false);
    if (!source || source->failed()) {
      SetState(kSourceFailed);
      return false;
    }
    goes_on = piecewise_ ? MovePiece(*source, *target) : CopyChunk(*source, *target);
  }
  // The last piece has left the source, and the target's medium holds it.
  if (goes_on && exchange_ && source_emptied_) {
    source_emptied_ = false;
    source_folder->DeleteFile(place_.source_name);
    source_folder->ClearError();
  }
  return goes_on;
}

// The target's size is the resume position, so no offset is kept between steps. An empty file is
// done in one step: it writes 0 bytes and the sizes are equal.
bool MoverFile::CopyChunk(rio_file& source, rio_file& target) {
  const uint64_t written = target.GetSize();
  const uint64_t size = source.GetSize();
  // A target longer than the source cannot be the beginning of its copy.
  if (written > size) {
    SetState(kTargetFailed);
    return false;
  }
  source.SeekSet(written);
  target.SeekSet(written);
  const uint64_t chunk = std::min(size - std::min(size, written), kCopyChunk);
  const ByteSpan buffer = context_.buffers.Get(0).first(chunk);
  if (!ReadExact(source, buffer)) {
    SetState(kSourceFailed);
    return false;
  }
  if (target.Write(buffer) == chunk && target.ok()) {
    done_ += chunk;
    if (target.GetSize() == size) {
      DeleteSourceLater(false);
      SetState(kMoved);
    } else {
      // Leaves kTargetFull, so the switch to pieces needs two failed writes in a row, not two in
      // the whole copy.
      SetState(kReady);
    }
    return true;
  }
  target.ClearError();
  if (GetState() == kTargetFull) {
    // Full again after room was made: the file moves piece by piece, from an empty target.
    if (!context_.piecewise_allowed) {
      target.SetSize(0);
      SetState(kNoRoom);
      return false;
    }
    // Pieces arrive from the end of the file, so the part already copied from its start cannot be
    // built upon. The source is still whole, and nothing is lost by starting over.
    target.SetSize(0);
    done_ = 0;
    piecewise_ = true;
    SetState(kReady);
    return true;
  }
  // A partly written chunk would falsify the resume position, so it is cut off before room is
  // asked for.
  target.SetSize(written);
  if (target.failed()) {
    SetState(kTargetFailed);
    return false;
  }
  SetState(kTargetFull);
  return true;
}

// The first lack of room asks the caller to make some; a second one, with no successful piece in
// between, gives up.
bool MoverFile::TargetFull() {
  if (GetState() == kTargetFull) {
    SetState(kNoRoom);
    return false;
  }
  SetState(kTargetFull);
  return true;
}

// Takes the last piece of the source and appends it to the target. With a size of 10 and pieces of
// 4, the source gives bytes 6 to 10, then 2 to 6, then 0 to 2, so the target holds them in reverse
// order and only the last one is short.
bool MoverFile::MovePiece(rio_file& source, rio_file& target) {
  const uint64_t size = source.GetSize();
  const uint64_t piece = size >= context_.piece ? context_.piece : size;
  if (context_.target.GetFreeSpace() < piece) return TargetFull();

  const ByteSpan buffer = context_.buffers.Get(0).first(piece);
  source.SeekSet(size - piece);
  if (!ReadExact(source, buffer)) {
    SetState(kSourceFailed);
    return false;
  }
  const uint64_t before = target.GetSize();
  target.SeekSet(before);
  if (!WriteExact(target, buffer)) {
    target.ClearError();
    // Whatever was written of the piece is cut off, so that a retry appends at the same place; the
    // source still has it.
    target.SetSize(before);
    return TargetFull();
  }
  target.Flush();
  // Only what the target's medium holds may leave the source.
  if (target.failed()) {
    split_ = split_ || before != 0;
    SetState(kPiecesFailed);
    return false;
  }
  split_ = true;
  // Set before the source is cut: from here on the target holds the only copy of some bytes and
  // must not be dropped, even if the cut reports a failure.
  source_shortened_ = true;
  // Each byte counts half when it arrives and half when it is put in its place, so progress does
  // not reach the end before the exchange does.
  done_ += piece / 2;
  source.SetSize(size - piece);
  if (source.failed()) {
    SetState(kSourceFailed);
    return false;
  }
  if (size == piece) {
    // The source is now empty, so the target's size is that of the whole file, and the order can
    // be worked out from it and the piece size.
    exchange_.emplace(target.GetSize(), context_.piece);
    source_emptied_ = true;
    if (exchange_->finished()) {
      done_ = total_;
      split_ = false;
      SetState(kMoved);
      return true;
    }
  }
  SetState(kReady);
  return true;
}

bool MoverFile::ExchangePieces(rio_file& target) {
  uint64_t moved = 0;
  // The transfers run in the order given, as a write may take its data from a buffer that an
  // earlier read filled.
  for (const PieceTransfer& transfer : exchange_->NextStep()) {
    const ByteSpan buffer = context_.buffers.Get(transfer.buffer).first(transfer.length);
    target.SeekSet(transfer.position);
    const bool whole = transfer.kind == PieceTransfer::Kind::kRead ? ReadExact(target, buffer)
                                                                   : WriteExact(target, buffer);
    if (!whole) {
      // The target stays as it is: its pieces are out of order, but there is no other copy.
      SetState(kPiecesFailed);
      return false;
    }
    // Only reads are counted, so a piece that is read and written again is not counted twice.
    if (transfer.kind == PieceTransfer::Kind::kRead) moved += transfer.length;
  }
  done_ += moved / 2;
  if (!exchange_->finished()) {
    SetState(kReady);
    return true;
  }
  // Halving rounds down at each step, so the total is set exactly at the end.
  done_ = total_;
  split_ = false;
  SetState(kMoved);
  return true;
}

void MoverFile::DropTarget() {
  // Once the source was shortened, the target holds data that exists nowhere else and has to stay.
  if (!source_shortened_) MoverObjectBase::DropTarget();
}

std::optional<std::u16string> MoverFile::SplitPlace() const {
  // A file that ends unfinished once its source is gone lies on the target alone.
  if (!split_ && !(source_shortened_ && GetState() != kDone)) return std::nullopt;
  // With an exchange under way the source has been emptied, so only the target is named. Before
  // that, both places are given, joined by " | ".
  if (exchange_) return place_.target_folder + place_.target_name;
  return place_.source_folder + place_.source_name + u" | " + place_.target_folder +
         place_.target_name;
}

bool MoverDirectory::PrepareObject() {
  if (!PrepareBase()) return false;
  // The folder is created even if nothing else goes into it, so empty folders are moved too.
  if (!context_.target.CreateDirectoryPath(place_.target_folder + place_.target_name)) {
    SetState(kTargetFolderFailed);
    return false;
  }
  return true;
}

bool MoverDirectory::StepObject() {
  if (!OpenSourceFolder()) return false;
  // There is no data to copy; true marks the source for removal as a folder.
  DeleteSourceLater(true);
  SetState(kMoved);
  return true;
}

bool MoverHardLink::StepObject() {
  if (!OpenSourceFolder()) return false;
  if (!OpenTargetFolder()) return false;
  const std::unique_ptr<rio_dir> root = context_.target.OpenDirectory(u"");
  if (!root) {
    SetState(kTargetFolderFailed);
    return false;
  }
  // The new name comes first: should it fail, the old one is still there.
  root->CreateHardLink(place_.target_folder + place_.target_name, first_link_);
  if (root->failed()) {
    // Returning true does not keep the mover alive: the list reads the failed state after the step
    // and releases it.
    SetState(root->failed_with(FileError::kNotSupported) ? kLinkNotSupported : kTargetFailed);
    return true;
  }
  // Set only after success, unlike in the other movers: the name was not checked beforehand, so
  // after a failure an entry found there may belong to something else.
  made_ = true;
  DeleteSourceLater(false);
  SetState(kMoved);
  return true;
}

bool MoverSymbolicLink::StepObject() {
  const std::unique_ptr<rio_dir> source = OpenSourceFolder();
  if (!source) return false;
  const std::unique_ptr<rio_dir> target = OpenTargetFolder();
  if (!target) return false;
  const std::unique_ptr<i_dir::iterator> entry = source->Find(place_.source_name);
  const std::u16string contents = entry && entry->ok() ? entry->GetSymlinkTarget() : u"";
  // A link that cannot be read and one without contents are treated alike: there is nothing to
  // create, and the source stays.
  if (contents.empty()) {
    SetState(kSourceFailed);
    return false;
  }
  if (!TargetNameIsFree(*target)) return false;
  // Set ahead of the creation, so that a half-made link is removed again when it fails.
  made_ = true;
  target->CreateSymlink(place_.target_name, contents);
  // A file system without links takes none, and the link counts as moved.
  if (target->failed() && !target->failed_with(FileError::kNotSupported)) {
    SetState(kTargetFailed);
    return false;
  }
  // A link to a folder is itself a directory entry on some file systems and has to be removed as
  // one.
  DeleteSourceLater(IsDirectory(entry->GetKind()));
  SetState(kMoved);
  return true;
}

bool MoverNode::StepObject() {
  const std::unique_ptr<rio_dir> source = OpenSourceFolder();
  if (!source) return false;
  const std::unique_ptr<rio_dir> target = OpenTargetFolder();
  if (!target) return false;
  const std::unique_ptr<i_dir::iterator> entry = source->Find(place_.source_name);
  if (!entry || entry->failed()) {
    SetState(kSourceFailed);
    return false;
  }
  if (!TargetNameIsFree(*target)) return false;
  made_ = true;
  // Kind, permissions and device numbers are all that such an entry consists of, so one call makes
  // the complete copy. The type bits are masked out of the mode because the kind is passed
  // separately.
  target->MakeNode(place_.target_name, entry->GetKind(), entry->GetMode() & kModeBits,
                   entry->GetDeviceMajor(), entry->GetDeviceMinor());
  if (target->failed()) {
    SetState(kTargetFailed);
    return false;
  }
  DeleteSourceLater(false);
  SetState(kMoved);
  return true;
}

}  // namespace parter_operation
