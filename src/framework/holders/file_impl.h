// The holders of files.
#pragma once

#include <type_traits>

#include "framework/holders/readable_holder.h"
#include "runtime/base/shown_name.h"

namespace Processor {

template <class Directory>
class FileReadImpl : public Implements<FileRead, FileHolderImplI<Directory>> {
 public:
  FileReadImpl(Directory* parent, const file_identifier* id)
      : Implements<FileRead, FileHolderImplI<Directory>>(parent), id_(id ? id->Clone() : nullptr) {}

  const file_identifier* GetIdentifier() override { return id_.get(); }
  // A name of backslashes or quotes stands between quotes, so that the path finds it again.
  String GetPath() override {
    const String name = this->GetName();
    return String(JoinName(String(this->parent_->GetPath()).View(), name.View()));
  }

  bool Open(bool shared) override {
    stream_.reset();
    if (!this->parent_) return false;
    if constexpr (kWritable) {
      stream_ = this->parent_->OpenFileReadWriteById(id_.get(), shared);
    } else {
      stream_ = this->parent_->OpenFileById(id_.get(), shared);
    }
    return stream_ != nullptr;
  }

  bool ReadExact(ByteSpan buffer) override {
    return stream_ && stream_read_exact(*stream_, buffer);
  }
  size_t Read(ByteSpan buffer) override { return stream_ ? stream_->Read(buffer) : 0; }
  ErrorRef GetError() override {
    if (stream_) return stream_->last_error();
    return make_error(FileError::kOpen)
        .CausedBy(this->parent_ ? this->parent_->last_error() : NoError);
  }

 protected:
  static constexpr bool kWritable = std::is_same_v<Directory, rio_dir>;

  std::unique_ptr<file_identifier> id_;
  std::unique_ptr<std::conditional_t<kWritable, rio_file, i_file>> stream_;

 private:
  std::unique_ptr<i_dir::iterator> GetEntryIterator() override {
    return this->parent_ && id_ ? this->parent_->IteratorAt(id_.get()) : nullptr;
  }
};

class FileReadWriteImpl final : public Implements<FileReadImpl<rio_dir>, FileWrite> {
 public:
  using Implements::Implements;

  bool Rename(const String& new_name) override {
    const String old_name = GetName();
    parent_->MoveDirectory(old_name.View(), new_name.View());
    if (parent_->failed()) return false;
    if (const auto entry = IfOnEntry(parent_->Find(new_name.View()))) id_ = entry->GetIdentifier();
    return true;
  }

  bool Open(bool shared) override { return FileReadImpl::Open(shared); }
  bool WriteExact(ConstByteSpan data) override {
    return stream_ && stream_write_exact(*stream_, data);
  }
  size_t Write(ConstByteSpan data) override { return stream_ ? stream_->Write(data) : 0; }
};

}  // namespace Processor
