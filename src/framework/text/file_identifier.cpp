/*
 * Keeps a file's folder and its identifier or name, and turns them into a directory entry or an
 * open file on demand. Each object opens the folder anew for itself, so it does not depend on the
 * caller's directory or on the object it was copied from. Where there is an identifier, lookups go
 * by it and not by the name.
 */
#include "framework/text/file_identifier.h"

#include "framework/text/trace.h"
#include "texts/formats.h"

namespace Processor {
namespace {

constexpr int kTraceDirectoryNotCreated = 103;
constexpr bool kUnshared = false;

template <typename Directory>
std::unique_ptr<Directory> Reopen(Directory* folder) {
  // Opening "." gives a second object for the same folder, which the FileIdentifier can own.
  return folder ? folder->OpenDir(u".") : nullptr;
}

}  // namespace

FileIdentifier::FileIdentifier(i_dir* folder, String name)
    : read_only_(Reopen(folder)), name_(std::move(name)) {}

FileIdentifier::FileIdentifier(rio_dir* folder, String name)
    : writable_(Reopen(folder)), name_(std::move(name)) {}

FileIdentifier::FileIdentifier(i_dir* folder, const file_identifier& id)
    : read_only_(Reopen(folder)), id_(id.Clone()) {}

FileIdentifier::FileIdentifier(i_dir* folder, i_dir::iterator& entry) : read_only_(Reopen(folder)) {
  Remember(entry);
}

FileIdentifier::FileIdentifier(rio_dir* folder, i_dir::iterator& entry)
    : writable_(Reopen(folder)) {
  Remember(entry);
}

FileIdentifier::FileIdentifier(const FileIdentifier& other)
    : read_only_(Reopen(other.read_only_.get())),
      writable_(Reopen(other.writable_.get())),
      id_(other.id_ ? other.id_->Clone() : nullptr),
      name_(other.name_) {}

void FileIdentifier::Remember(i_dir::iterator& entry) {
  id_ = entry.GetIdentifier();
  // Beside an identifier name_ stays empty, and GetName() asks the folder at each call.
  if (!id_) name_ = entry.GetName();
}

std::unique_ptr<i_dir::iterator> FileIdentifier::Locate() const {
  i_dir* folder = GetFolder();
  if (!folder) return nullptr;
  return id_ ? folder->IteratorAt(id_.get()) : folder->Find(name_.View());
}

String FileIdentifier::GetName() const {
  if (!id_) return name_;
  const auto entry = Locate();
  return entry && entry->ok() ? String(entry->GetName()) : String();
}

std::unique_ptr<i_file> FileIdentifier::OpenRead() const {
  i_dir* folder = GetFolder();
  if (!folder) return nullptr;
  return id_ ? folder->OpenFileById(id_.get(), kUnshared)
             : folder->OpenFile(name_.View(), kUnshared);
}

std::unique_ptr<ro_file> FileIdentifier::OpenWrite() const {
  if (!writable_) return nullptr;
  return id_ ? writable_->OpenFileWriteById(id_.get(), kUnshared)
             : writable_->OpenFileWrite(name_.View(), kUnshared);
}

std::unique_ptr<rio_file> FileIdentifier::Create() const {
  // An identifier belongs to an entry that exists, so there is nothing to create from it.
  return writable_ && !id_ ? writable_->CreateFile(name_.View(), kUnshared) : nullptr;
}

bool MakeDirectory(rio_dir& parent, const String& name, uint32_t mode) {
  parent.CreateDirectory(name.View(), mode);
  // A name that is there already counts as success, but its error stays in `parent`, so callers go
  // by the result and not by parent.ok().
  if (parent.ok() || parent.failed_with(FileError::kAlreadyExists)) return true;
  const uint32_t code = parent.last_error().Code();
  trace_format(kTraceWarning, kTraceFramework, kTraceDirectoryNotCreated,
               texts::kCannotCreateDirectory, name, parent.GetPath(), code);
  return false;
}

}  // namespace Processor
