/*
 * Looks up and reads files by path, turning a null root, a missing folder or a missing file into
 * an empty result.
 */
#include "installed/boot/boot_files.h"

namespace bwl {

std::unique_ptr<i_dir::iterator> FindEntry(i_dir* root, std::u16string_view path) {
  const std::unique_ptr<i_dir> folder = root ? root->OpenParentDir(path) : nullptr;
  std::unique_ptr<i_dir::iterator> entry = folder ? folder->Find(path) : nullptr;
  return entry && entry->ok() ? std::move(entry) : nullptr;
}

uint64_t FileSize(i_dir* root, std::u16string_view path) {
  const auto entry = FindEntry(root, path);
  // A missing file and an empty one both give 0.
  return entry ? entry->GetSize() : 0;
}

std::string ReadFileToString(ri_dir* root, std::u16string_view path, size_t maximum) {
  const std::unique_ptr<ri_file> file = root ? root->OpenFile(path, true) : nullptr;
  if (!file) return {};
  Bytes bytes(std::min<uint64_t>(file->GetSize(), maximum));
  // At most `maximum` bytes are taken from the file's start; a read that falls short gives an
  // empty text, not a partial one.
  return stream_read_exact(*file, bytes) ? std::string(BytesAsText(bytes)) : std::string();
}

}  // namespace bwl
