// Presents a set of volume files as the one stream that they hold.

#pragma once

#include <map>
#include <memory>
#include <vector>

#include "imaging/media/archive_name.h"
#include "imaging/media/media_callback.h"
#include "imaging/media/media_request.h"
#include "imaging/media/volume_format.h"

namespace backupmedia {

// Volumes are opened on demand; for one that is missing the callback, which may be null, is asked.
class MultiFileArchiveReader final : public ri_file {
 public:
  // `name` is the plain name or that of any volume. Returns null, with `error` set, on failure;
  // kNotLastVolume means that no volume with a trailer was found.
  static std::unique_ptr<MultiFileArchiveReader> Open(
      i_dir& root, std::u16string_view name, std::unique_ptr<MultiFileArchiveCallBack> callback,
      ErrorRef& error);

  size_t Read(ByteSpan buffer) override;
  uint64_t GetSize() override { return offsets_.back(); }
  uint64_t SeekSet(uint64_t position) override { return position_ = position; }
  uint64_t SeekCur(int64_t offset) override { return position_ += offset; }
  uint64_t SeekEnd(int64_t offset) override { return position_ = GetSize() + offset; }
  void QueryExtension(FileRequest& request) override;

  void CloseVolumes() { open_.clear(); }

  // Takes the set as its later state, past a volume in the middle that is missing or of another
  // set, where it reads as an earlier one for want of that volume; false where there is none.
  // Points of the later state that need the missing volume fail to read, naming it.
  bool TakeLaterState();

  // Why volume `volume` cannot be read: it is missing, of another set or shorter than its share.
  // Asks nothing.
  ErrorRef VolumeProblem(uint32_t volume);
  // As it was opened, or else as the set names it.
  std::u16string VolumeName(uint32_t volume) const;

  // Whether the set was finished again later, in a volume that a missing one cuts off. It then
  // reads as the whole archive that it once was. A volume there whose end cannot be read counts.
  // The error names the first volume that is missing or foreign.
  // Also whether a volume past the end has its own name but no end: the end of a later state was
  // cut off or deleted, which the error names.
  ErrorRef LostLaterState();
  // That alone.
  ErrorRef CutEnd();

  // Whether every earlier volume is there and as long as the set records, so that the whole set,
  // and what an append adds to it, can be read back. One that is not found is asked for through
  // the callback, and the last one again after it. Without a callback it is passed over, as it may
  // lie on another medium, unless `all_at_hand`. The error names the volume.
  ErrorRef CheckEarlierVolumes(bool all_at_hand = false);

  // What a writer needs to continue the set.
  const ArchiveNameGenerator& names() const { return names_; }
  const VolumeHeader& set() const { return set_; }
  std::vector<uint64_t> VolumeSizes() const;

 private:
  static constexpr uint64_t kUnknownOffset = UINT64_MAX;

  struct OpenVolume : VolumeFile {
    uint64_t next_offset = kUnknownOffset;  // In the stream, of the byte at the file's position.
  };
  // The share of one volume in a read.
  struct Piece {
    uint32_t volume;
    uint64_t offset;
    ByteSpan buffer;
    bool done = false;
  };

  MultiFileArchiveReader(std::unique_ptr<i_dir> directory, std::u16string_view name,
                         std::unique_ptr<MultiFileArchiveCallBack> callback);

  // Volumes are given by their numbers, from 1.
  ErrorRef LocateVolumes();
  ErrorRef LocateVolumesFrom(const ArchiveNameGenerator& first_names);
  ErrorRef FindLastOfFormatA(uint32_t picked, bool picked_by_user);
  ErrorRef FindLastPastGap(uint32_t before_gap);
  ErrorRef FindLastOfFormatB(uint32_t picked);
  ErrorRef ReadVolumeSizes();
  ErrorRef OpenAs(uint32_t volume, const std::u16string& name);
  ErrorRef OpenUnder(const ArchiveNameGenerator& names, uint32_t volume);
  ErrorRef EnsureOpen(uint32_t volume);
  ErrorRef EnsureOpenAsking(uint32_t volume);
  // Why the open volume is shorter than its share of the stream, or cannot be measured.
  ErrorRef ShortOfShare(uint32_t volume);

  struct PastEnd {
    ErrorRef later_state;  // a finished or unreadable volume past the end
    ErrorRef cut_end;
  };
  PastEnd ScanPastEnd();

  uint32_t VolumeAt(uint64_t offset) const;
  std::vector<Piece> SplitIntoPieces(ByteSpan buffer) const;
  size_t ReadPiece(const Piece& piece);

  void Answer(OpenRangeRequest& request);
  void Answer(const PreloadRequest& request);

  std::unique_ptr<i_dir> directory_;
  ArchiveNameGenerator names_;
  std::unique_ptr<MultiFileArchiveCallBack> callback_;
  VolumeHeader set_{};
  uint64_t time_stamp_ = 0;
  uint32_t volume_count_ = 0;
  uint32_t later_count_ = 0;  // The last volume of a later state past a gap, if there is one.
  std::vector<uint64_t> offsets_ = {0};  // Volume v holds [offsets_[v - 1], offsets_[v]).
  std::map<uint32_t, OpenVolume> open_;
  uint64_t position_ = 0;
};

}  // namespace backupmedia
