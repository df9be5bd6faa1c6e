// Cuts a stream into volume files.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "imaging/media/archive_name.h"
#include "imaging/media/file_space.h"
#include "imaging/media/made_names.h"
#include "imaging/media/media_callback.h"
#include "imaging/media/volume_guard.h"
#include "imaging/media/write_window.h"

namespace backupmedia {

// A volume ends at the size limit or when the medium is full; unless it was the limit, the
// callback, which may be null, is asked before the next.
//
// Flush FINISHES the set: it writes the trailer and makes the volumes durable. A writer that is
// destroyed without it deletes the volumes that it has created, so never flush after a failure.
// Writing after a finish continues the set in a new volume.
//
// A new set whose name is taken is written beside the file or archive of that name, under names
// of its own, and takes that one's place only once the finish has made it durable. So a set that
// fails keeps what had the name, and one that is cut off while it takes the name takes it as the
// next new set of that name starts; one that does not fit beside its namesake fails with
// kDiskFull, without asking for a further medium.
class MultiFileArchiveWriter final : public o_file {
 public:
  MultiFileArchiveWriter(std::unique_ptr<ExtendedFileSpace> space, ArchiveNameGenerator names,
                         std::unique_ptr<MultiFileArchiveCallBack> callback, bool no_prompt);
  ~MultiFileArchiveWriter() override;

  // Makes a writer that has written nothing continue an existing set. The new volumes are
  // written under the staged names and take their own only once the set is finished again, so
  // that a run cut off on its way leaves nothing that reads as a part of the set.
  void ContinueSet(uint32_t set_identifier, std::vector<uint64_t> volume_sizes, bool staged);

  size_t Write(ConstByteSpan data) override;
  void Flush() override;
  // Answers MadeNamesRequest too, even after a failure.
  void QueryExtension(FileRequest& request) override;

 private:
  static constexpr uint64_t kWindowSize = 4 * kMiB;
  static constexpr uint64_t kMinVolumeSize = 1024;
  // What a volume is given straight from the caller's bytes comes in whole units.
  static constexpr uint64_t kDirectUnit = 64 * kKiB;

  // After kContinue, an error is that of an attempt that the callback may want repeated.
  enum class Outcome { kContinue, kStop };

  bool finishing() const { return final_length_ != kNoSizeLimit; }
  VolumeHeader CurrentHeader() const;
  uint32_t NameIndex(uint32_t volume) const { return volume == 1 ? first_name_index_ : volume; }
  // The name under which the volume's file is written.
  std::u16string FileName(uint32_t name_index) const {
    return (staged_names_ ? *staged_names_ : names_).GetName(name_index);
  }
  std::u16string CurrentName() const { return FileName(NameIndex(CurrentHeader().number)); }
  uint64_t WindowRoom() const;
  bool TakeSpaceError();
  void TellSavedChains();

  // Returns how much of `data` it has taken.
  size_t WriteDirect(ConstByteSpan data);
  // Flushes until `count` bytes fit into the window.
  bool MakeRoom(uint64_t count);
  Outcome FlushToVolume(bool final);
  Outcome AskForMedium();
  void CreateVolume(bool final);
  ErrorRef RefuseTooManyVolumes() const;
  bool FolderFull() const;
  ErrorRef TooSmallError(TextId text, const std::vector<std::u16string>& more) const;
  ErrorRef ClaimName(bool whole_set);
  ErrorRef StageBesideNamesake();
  ErrorRef FinishCutReplacement(const ArchiveNameGenerator& staged);
  ErrorRef ReuniteCutRenames(const ArchiveNameGenerator& staged);
  ErrorRef ClearStagedNames(const ArchiveNameGenerator& staged);
  void ReplaceNamesake();
  ErrorRef ClearAppendLeftovers();
  void NameAppendedVolumes();
  // `failure` with `text`, which names the file of the new set's first volume as {0}.
  ErrorRef LeftBesideName(TextId text, const ErrorRef& failure) const;
  Outcome FillVolume(bool final);
  size_t WriteOut(size_t header_size, size_t length, bool final);
  size_t WriteLocked(ConstByteSpan data);
  void StoreVolume(bool entry_may_wait);
  void CompleteVolume(bool final);
  void DiscardVolume();
  void GivePlainName(size_t volume_count);
  // Its new name is on the list before it appears in the directory.
  void RenameVolume(std::u16string_view from, std::u16string_view to);

  // Whether the callback stops the finish before the set takes its place; sets the error if so.
  bool StoppedBeforeCommit();
  Bytes PlanTrailer();
  void WriteLastVolume();
  void Pad(PaddingRequest& request);

  std::unique_ptr<ExtendedFileSpace> space_;
  ArchiveNameGenerator names_;
  // Those of the volumes while the set has not yet replaced its namesake, or while the volumes
  // that an append adds are not yet finished.
  std::optional<ArchiveNameGenerator> staged_names_;
  bool appending_ = false;
  size_t named_volumes_ = 0;  // Of an append: those that have their own names.
  std::unique_ptr<MultiFileArchiveCallBack> callback_;
  VolumeGuard guard_{*space_, names_};
  const uint32_t block_size_ = space_->GetBlockSize();
  WriteWindow window_;
  uint64_t window_capacity_ = kWindowSize;
  Mutex* write_mutex_ = nullptr;

  le32 set_identifier_;
  std::vector<uint64_t> sizes_;  // The share of each completed volume.
  size_t kept_volumes_ = 0;      // These outlive the writer.
  uint32_t first_name_index_ = 1;

  std::unique_ptr<o_file> volume_;
  uint64_t volume_bytes_ = 0;  // With the header.
  uint64_t min_volume_size_ = kMinVolumeSize;
  uint64_t final_length_ = kNoSizeLimit;  // Of the last volume, while the set is being finished.
  bool no_prompt_;
  bool mounted_ = false;
  const std::shared_ptr<MadeNames> made_names_ = std::make_shared<MadeNames>();
};

// The error of `error`'s chain that says that a run failed after its new archive was whole, and
// names the file where it lies; none if there is no such error.
ErrorRef NewArchiveLeftBeside(const ErrorRef& error);

// The error of `error`'s chain that says that the volumes are too small for the set ever to be
// finished; none if there is no such error.
ErrorRef VolumeSizeTooSmall(const ErrorRef& error);

// Starts a new archive, which replaces any of that name when it is finished. Returns null, with
// `error` set, when the name does not lie in a writable directory.
std::unique_ptr<MultiFileArchiveWriter> CreateMultiFileArchiveWriter(
    i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> callback,
    const VolumeOptions& options, ErrorRef& error);

}  // namespace backupmedia
