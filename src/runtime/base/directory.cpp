/*
 * Supplies the default behaviour of the abstract directories. Many optional operations just record
 * kNotSupported and return an empty value, so a caller must look at the error: a SpaceInfo of
 * zeros alone does not mean a full volume. The writing opens of rio_dir lead to its read/write
 * opens.
 */
#include "runtime/base/directory.h"

#include "runtime/base/file_request.h"

// Sets no error, since null is the plain answer of a read-only directory.
std::unique_ptr<rio_dir> i_dir::AsReadWrite() { return nullptr; }

std::unique_ptr<i_dir> i_dir::CreateObject(EntryKind) {
  SetError(FileError::kNotSupported);
  return nullptr;
}

SpaceInfo i_dir::GetSpaceInfo() {
  SetError(FileError::kNotSupported);
  return {};
}

std::u16string i_dir::GetVolumeLabel() {
  SetError(FileError::kNotSupported);
  return {};
}

void i_dir::QueryExtension(FileRequest&) { SetError(FileError::kNotSupported); }

void i_dir::SetNotification(std::shared_ptr<notification>) { SetError(FileError::kNotSupported); }

void i_dir::iterator::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = GetName();
  if (parts & EntryDetails::kIdentifier) details.id = GetIdentifier();
  if (parts & EntryDetails::kLongName) details.long_name = GetLongName();
  if (parts & EntryDetails::kKindAndSize) {
    details.kind = GetKind();
    details.size = GetSize();
  }
  // From here on details.kind must be this entry's, read above or by an earlier call.
  if (failed() || !(parts & EntryDetails::kProperties)) return;
  details.write_time = GetWriteTime();
  details.allocated_size = GetAllocatedSize();
  // Only a plain file is asked: one with 3 links also gets its id, while a directory or symlink
  // gets 1 and 0.
  details.link_count = details.kind == EntryKind::kFile ? GetLinkCount() : 1;
  details.file_id = details.link_count > 1 ? GetFileId() : 0;
  details.mode = GetMode();
  details.attributes = GetAttributes();
  // Must come before the query: a kNotSupported left by a getter above would be taken for a lack
  // of descriptors and cleared.
  if (failed()) return;
  GetSecurityRequest security;
  QueryExtension(security);
  details.has_security = !failed_with(FileError::kNotSupported);
  // A lack of descriptors must not end the caller's walk. Another error stays, with has_security
  // true.
  if (!details.has_security) ClearError();
  details.security = std::move(security.data);
}

i_dir::Reference i_dir::MakeReference(const file_identifier* id) {
  Reference reference{OpenDir(u"."), nullptr};
  if (ok() && id) reference.identifier = id->Clone();
  return reference;
}

void o_dir::CreateHardLink(std::u16string_view, std::u16string_view) {
  SetError(FileError::kNotSupported);
}

void o_dir::CreateSymlink(std::u16string_view, std::u16string_view) {
  SetError(FileError::kNotSupported);
}

void o_dir::MakeNode(std::u16string_view, EntryKind, uint32_t, uint32_t, uint32_t) {
  SetError(FileError::kNotSupported);
}

void o_dir::SetAttributes(std::u16string_view, uint32_t) { SetError(FileError::kNotSupported); }

void o_dir::SetMode(std::u16string_view, uint32_t) { SetError(FileError::kNotSupported); }

void o_dir::SetOwner(std::u16string_view, uint32_t, uint32_t) {
  SetError(FileError::kNotSupported);
}

void o_dir::QueryExtension(FileRequest&) { SetError(FileError::kNotSupported); }

std::unique_ptr<ro_file> rio_dir::OpenFileWrite(std::u16string_view name, bool shared) {
  return OpenFileReadWrite(name, shared);
}

std::unique_ptr<ro_file> rio_dir::OpenFileWriteAt(iterator* at, bool shared) {
  return OpenFileReadWriteAt(at, shared);
}

std::unique_ptr<ro_file> rio_dir::OpenFileWriteById(const file_identifier* id, bool shared) {
  return OpenFileReadWriteById(id, shared);
}

std::unique_ptr<rio_dir> rio_dir::AsReadWrite() { return OpenDir(u"."); }

std::unique_ptr<o_dir> rio_dir::OpenDirWrite(std::u16string_view name) { return OpenDir(name); }

std::unique_ptr<o_dir> rio_dir::OpenParentDirWrite(std::u16string_view& path) {
  return OpenParentDir(path);
}

// i_dir and o_dir both override this function of their shared virtual base, so the class needs one
// final version.
void rio_dir::QueryExtension(FileRequest&) { SetError(FileError::kNotSupported); }

std::unique_ptr<o_file> rio_dir::OpenAnyFileWrite(std::u16string_view name, bool shared) {
  return OpenFileWrite(name, shared);
}

std::unique_ptr<o_file> rio_dir::CreateAnyFile(std::u16string_view name, bool shared,
                                               uint32_t mode) {
  // Calls rio_dir's own CreateFile, which hides o_dir's; that one would call back here without
  // end.
  return CreateFile(name, shared, mode);
}
