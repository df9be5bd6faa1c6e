#include "imaging/media/volume_guard.h"

#include <ranges>

#include "texts/file_errors.h"

namespace backupmedia {
namespace {

constexpr uint32_t kPlain = ArchiveNameGenerator::kPlain;

ErrorRef Refusal(const ErrorRef& cause = make_error(FileError::kAlreadyExists)) {
  return make_error(FileError::kCreate).CausedBy(cause);
}

// The same, with a reason that names the file the user must look at.
ErrorRef Refusal(TextId text, std::u16string_view name,
                 const ErrorRef& cause = make_error(FileError::kAlreadyExists)) {
  return VolumeFailure(FileError::kCreate, text, name).CausedBy(cause);
}

}  // namespace

ErrorRef VolumeGuard::Open(VolumeFile& volume, uint32_t name_index) {
  return volume.Open(space_.GetDirectory(), names_.GetName(name_index));
}

ErrorRef VolumeGuard::Delete(std::u16string_view name) {
  space_.DeleteFile(name);
  if (space_.failed_with(FileError::kNotFound)) return {};
  const ErrorRef error = space_.last_error();
  // A delete can fail after the entry is gone: the allocation table after it cannot be written,
  // or the failure is that of a cached write flushed on the way. The file then counts as removed
  // unless it is plainly still there; should that look fail too, keeping the new archive loses
  // nothing.
  removed_any_ = removed_any_ || !error || !StillThere(name);
  return error.Is(FileError::kDelete) ? Refusal(error) : error;
}

// Shared, so that a file that someone holds open, which is why many a delete fails, is found.
bool VolumeGuard::StillThere(std::u16string_view name) {
  return space_.GetDirectory().OpenFile(name, true) != nullptr;
}

// "a1.vaz" is an archive of its own if it was ever complete, or if it goes on in "a12.vaz".
bool VolumeGuard::IsStartOfSplitArchive(VolumeFile& first) {
  if (first.header.number != 1 || first.FindTrailer() || first.file->failed()) return false;
  VolumeFile second;
  const ArchiveNameGenerator own_names(names_.GetName(1));
  return second.Open(space_.GetDirectory(), own_names.GetName(2)) || !second.Is(first.header, 2);
}

ErrorRef VolumeGuard::IdentifyReplacedArchive() {
  VolumeFile volume;
  if (!Open(volume, kPlain)) {
    if (volume.header.magic == VolumeHeader::kFormatA && volume.header.number != 1) {
      return Refusal(texts::kVolumeNameTaken, names_.GetName(kPlain));
    }
    replaced_ = volume.header;
  } else if (!Open(volume, 1) && IsStartOfSplitArchive(volume)) {
    replaced_ = volume.header;
  }
  return {};
}

ErrorRef VolumeGuard::FindReplacedArchive(bool& found) {
  replaced_.reset();
  if (ErrorRef error = IdentifyReplacedArchive()) return error;
  VolumeFile plain;
  found = replaced_.has_value() || !Open(plain, kPlain).Is(FileError::kNotFound);
  return {};
}

ErrorRef VolumeGuard::RemoveReplacedArchive() {
  removed_any_ = false;
  // The user has named this file, so it goes even if it is no archive.
  std::vector<std::u16string> doomed = {names_.GetName(kPlain)};
  if (replaced_) {
    // Volumes that stayed would block the names that the new archive grows into.
    ListReplacedVolumes(names_, doomed);
    // An archive that is known as "a1.vaz" may go on in "a2.vaz".
    ArchiveNameGenerator shortened = names_;
    if (shortened.MatchSuffix(1)) ListReplacedVolumes(shortened, doomed);
  }
  // The named file goes last and the volumes from the highest number down, so that the next run
  // still knows by its name what a failure leaves.
  for (const std::u16string& name : doomed | std::views::reverse) {
    if (ErrorRef error = Delete(name)) return error;
  }
  return {};
}

void VolumeGuard::ListReplacedVolumes(const ArchiveNameGenerator& names,
                                      std::vector<std::u16string>& list) {
  for (uint32_t index = kPlain;; ++index) {
    VolumeFile volume;
    const ErrorRef error = volume.Open(space_.GetDirectory(), names.GetName(index));
    if (error && index > 1) return;
    if (!error && volume.header.InSetOf(*replaced_)) list.push_back(names.GetName(index));
  }
}

// A finished volume at or above this number was not seen when the set was opened, because one in
// between is missing. Filling the gap would pair its trailer with other data. One whose end cannot
// be read may be such a volume.
ErrorRef VolumeGuard::RefuseLaterState(const VolumeHeader& header) {
  for (uint32_t number = header.number;; ++number) {
    VolumeFile volume;
    if (Open(volume, number) || !volume.Is(header, number)) {
      if (number > header.number) return {};
    } else if (volume.FindTrailer()) {
      return Refusal(texts::kVolumeGapBelowLaterState, names_.GetName(header.number));
    } else if (volume.file->failed()) {
      return Refusal(texts::kVolumeGapBelowLaterState, names_.GetName(header.number),
                     volume.file->last_error());
    }
  }
}

// True for what a crash leaves when it comes before the header is complete.
bool VolumeGuard::HoldsNoData(const VolumeHeader& header) {
  const auto file = space_.GetDirectory().OpenFile(names_.GetName(header.number), false);
  if (!file) return false;
  std::array<uint8_t, sizeof header> start;
  const size_t count = file->Read(start);
  return file->ok() && count < start.size() &&
         std::ranges::equal(std::span(start).first(count), BytesOf(header).first(count));
}

ErrorRef VolumeGuard::CheckNumberedName(const VolumeHeader& header) {
  VolumeFile volume;
  const ErrorRef error = Open(volume, header.number);
  if (error.Is(FileError::kDamaged)) {
    if (!HoldsNoData(header)) {
      return Refusal(texts::kVolumeNameTaken, names_.GetName(header.number));
    }
  } else if (error) {
    if (!error.Is(FileError::kNotFound)) return error;
  } else if (!volume.header.InSetOf(header) && !(replaced_ && volume.header.InSetOf(*replaced_))) {
    return Refusal(texts::kVolumeNameTaken, names_.GetName(header.number));
  }
  return RefuseLaterState(header);
}

}  // namespace backupmedia
