/*
 * Opens a volume file, accepts it only with a valid header, and measures what lies between that
 * header and the trailer. Open must succeed before FindTrailer, which needs both the open file and
 * the volume number in the header.
 */
#include "imaging/media/volume_format.h"

#include "runtime/base/string.h"

namespace backupmedia {

ErrorRef VolumeFailure(FileError code, TextId text, std::u16string_view name) {
  return make_error_wtext(code,
                          Processor::String(text).findAndReplace(u"{0}", Processor::String(name)));
}

ErrorRef VolumeFile::Open(i_dir& directory, std::u16string_view name) {
  file.reset();
  std::unique_ptr<i_file> opened = directory.OpenFile(name, false);
  if (!opened) return ReasonOf(directory);
  if (dynamic_cast<ri_file*>(opened.get()) == nullptr) return make_error(FileError::kNotSupported);

  const size_t count = opened->Read(WritableBytesOf(header));
  // Reaching the end of the file is let through here, so that a file shorter than a header is
  // reported as kDamaged below.
  if (opened->failed() && !opened->failed_with(FileError::kEndOfFile)) return opened->last_error();
  if (count != sizeof header || !header.IsValid()) return make_error(FileError::kDamaged);
  file.reset(static_cast<ri_file*>(opened.release()));
  this->name = name;
  return {};
}

std::optional<uint64_t> VolumeFile::FindTrailer() {
  // The trailer lists one le64 for each volume up to this one. For number 3 the framing is 12 + 3
  // * 8 + 4 = 40, so a file of 1040 bytes gives 1000.
  const uint64_t framing = sizeof(VolumeHeader) + VolumeTrailerSize(header.number);
  const uint64_t length = file->GetSize();
  if (length < framing) return std::nullopt;

  le32 mark{};
  file->SeekSet(length - sizeof mark);
  if (!stream_read_exact(*file, WritableBytesOf(mark)) || mark != kVolumeEndMark) {
    return std::nullopt;
  }
  return length - framing;
}

ErrorRef ReasonOf(const file_object& object) {
  return object.failed() ? object.last_error() : make_error(FileError::kNotSupported);
}

}  // namespace backupmedia
