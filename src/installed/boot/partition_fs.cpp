#include "installed/boot/partition_fs.h"

#include "runtime/base/file_request.h"

namespace bwl {
namespace {

constexpr size_t kCopyChunk = 1'000'000;
constexpr size_t kCompareChunk = 64 * kKiB;

std::u16string_view ParentOf(std::u16string_view path) {
  const size_t separator = path.rfind(u'\\');
  return path.substr(0, separator == path.npos ? 0 : separator);
}

bool SameContents(i_file& a, i_file& b) {
  Bytes chunk_a(kCompareChunk), chunk_b(kCompareChunk);
  for (;;) {
    const size_t count = a.Read(chunk_a);
    if (b.Read(chunk_b) != count || a.failed() || b.failed() || chunk_a != chunk_b) return false;
    if (count == 0) return true;
  }
}

}  // namespace

uint32_t partition_fs::Attributes(std::u16string_view path) const {
  const auto entry = FindEntry(root(), path);
  return entry ? entry->GetAttributes() : 0;
}

uint64_t partition_fs::TimeStamp(std::u16string_view path) const {
  const auto entry = FindEntry(root(), path);
  return entry ? entry->GetWriteTime() : 0;
}

std::unique_ptr<rio_dir> partition_fs::OpenDirectory(std::u16string_view path) const {
  return DirectoryExists(path) ? root_->OpenDir(path) : nullptr;
}

bool partition_fs::DirectoryExists(std::u16string_view path) const {
  const auto entry = FindEntry(root(), path);
  return entry && IsDirectory(entry->GetKind());
}

bool partition_fs::DirectoryHasEntries(std::u16string_view path) const {
  const auto folder = OpenDirectory(path);
  const auto first = folder ? folder->CreateIterator() : nullptr;
  return first && first->ok();
}

bool partition_fs::IsDirectoryEmpty(std::u16string_view path) const {
  const auto folder = OpenDirectory(path);
  const auto first = folder ? folder->CreateIterator() : nullptr;
  return first && first->at_end();
}

bool partition_fs::RemoveDirectoryIfEmpty(std::u16string_view path) {
  if (!IsDirectoryEmpty(path)) return false;
  root_->RemoveDirectory(path);
  return root_->ok();
}

bool partition_fs::CreateDirectoryPath(std::u16string_view path) {
  if (!root_) return false;
  if (path.empty() || DirectoryExists(path)) return true;
  if (!CreateDirectoryPath(ParentOf(path))) return false;
  root_->CreateDirectory(path);
  return root_->ok();
}

bool partition_fs::Rename(std::u16string_view from, std::u16string_view to) {
  if (root_) root_->MoveDirectory(from, to);
  return root_ && root_->ok();
}

bool partition_fs::Delete(std::u16string_view path) {
  if (root_) root_->DeleteFile(path);
  return root_ && root_->ok();
}

bool partition_fs::SetAttributes(std::u16string_view path, uint32_t attributes) {
  if (root_) root_->SetAttributes(path, attributes);
  return root_ && root_->ok();
}

std::unique_ptr<ri_file> partition_fs::OpenFileRead(std::u16string_view path, bool shared) const {
  return root_ ? root_->OpenFile(path, shared) : nullptr;
}

std::unique_ptr<rio_file> partition_fs::OpenFileReadWrite(std::u16string_view path, bool shared) {
  return root_ ? root_->OpenFileReadWrite(path, shared) : nullptr;
}

std::unique_ptr<rio_file> partition_fs::CreateFileForWrite(std::u16string_view path, bool shared) {
  Delete(path);
  return CreateDirectoryPath(ParentOf(path)) ? root_->CreateFile(path, shared) : nullptr;
}

bool partition_fs::CopyStreamToFile(i_file& source, i_dir::iterator* entry,
                                    std::u16string_view path) {
  Bytes chunk(kCopyChunk);
  size_t count = source.Read(chunk);
  // An unreadable source must not cost the old file.
  std::unique_ptr<rio_file> file = source.ok() ? CreateFileForWrite(path, false) : nullptr;
  if (!file) return false;
  while (count != 0 && stream_write_exact(*file, ConstByteSpan(chunk).first(count))) {
    count = source.Read(chunk);
  }
  if (entry) {
    SetTimesRequest request;
    request.times = {entry->GetWriteTime(), entry->GetCreationTime(), entry->GetAccessTime()};
    file->QueryExtension(request);
  }
  file->Flush();
  if (source.failed() || file->failed()) return false;
  file.reset();
  if (entry) CopyProperties(*entry, path);
  return true;
}

// Each as far as both file systems have it.
void partition_fs::CopyProperties(i_dir::iterator& entry, std::u16string_view path) {
  if (const std::u16string short_name = entry.GetShortName(); !short_name.empty()) {
    SetShortNameRequest request;
    request.name = path;
    request.short_name = short_name;
    root_->QueryExtension(request);
  }
  SetAttributes(path, entry.GetAttributes());

  GetSecurityRequest rights;
  entry.QueryExtension(rights);
  if (stream_take_error(entry) || rights.data.empty()) return;
  SetSecurityRequest request;
  request.name = path;
  request.data = rights.data;
  root_->QueryExtension(request);
}

bool partition_fs::CopyPartitionFile(const partition_fs& source, std::u16string_view source_path,
                                     std::u16string_view path) {
  const std::unique_ptr<ri_file> file = source.OpenFileRead(source_path, false);
  return file && CopyStreamToFile(*file, FindEntry(source.root(), source_path).get(), path);
}

bool SameFiles(const partition_fs& a, std::u16string_view path_a, const partition_fs& b,
               std::u16string_view path_b, bool compare_contents, bool compare_time_stamps) {
  const auto entry_a = FindEntry(a.root(), path_a), entry_b = FindEntry(b.root(), path_b);
  if (!entry_a || !entry_b || entry_a->GetSize() != entry_b->GetSize()) return false;
  if (compare_time_stamps && entry_a->GetWriteTime() != entry_b->GetWriteTime()) return false;
  if (!compare_contents) return true;
  const auto file_a = a.OpenFileRead(path_a, true), file_b = b.OpenFileRead(path_b, true);
  return file_a && file_b && SameContents(*file_a, *file_b);
}

}  // namespace bwl
