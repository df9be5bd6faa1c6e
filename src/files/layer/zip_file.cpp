#include "files/layer/zip_file.h"

#include "files/layer/zip_member.h"
#include "runtime/base/byte_reader.h"

namespace zip {

struct Entry {
  std::u16string name;  // A unit for each stored byte.
  DirectoryHeader header;
};

struct Directory {
  uint64_t base = 0;
  uint64_t position = 0;  // The members end here.
  std::vector<Entry> entries;
};

}  // namespace zip

namespace {

using DirectoryPtr = std::shared_ptr<const zip::Directory>;

Bytes ReadRange(ri_file& archive, uint64_t position, size_t size) {
  Bytes bytes(size);
  if (!zip::ReadAt(archive, position, bytes)) throw Common::Error(FileError::kRead);
  return bytes;
}

struct FoundEnd {
  zip::End record;
  uint64_t position;
};

FoundEnd FindEnd(ri_file& archive) {
  const uint64_t size = archive.GetSize();
  const size_t tail_size = std::min<uint64_t>(size, sizeof(zip::End) + zip::End::kLongestComment);
  const Bytes tail = ReadRange(archive, size - tail_size, tail_size);
  for (size_t from_end = sizeof(zip::End); from_end <= tail_size; ++from_end) {
    const auto record = LoadRecord<zip::End>(tail, tail_size - from_end);
    if (record.signature == zip::End::kSignature) return {record, size - from_end};
  }
  ThrowDamagedData();
}

zip::Entry ReadEntry(ByteReader& reader) {
  const auto header = reader.Read<zip::DirectoryHeader>();
  const ConstByteSpan name = reader.ReadBytes(header.member.name_length);
  reader.Skip(header.member.extra_length + header.comment_length);
  return {std::u16string(name.begin(), name.end()), header};
}

zip::Directory LoadDirectory(ri_file& archive) {
  const auto [end, end_position] = FindEnd(archive);
  const bool on_one_disk =
      end.this_disk == 0 && end.directory_disk == 0 && end.entries_on_this_disk == end.entries;
  if (!on_one_disk || end.entries == 0 ||
      !RangeFits(end.directory_offset, end.directory_size, end_position)) {
    ThrowDamagedData();
  }

  // The directory ends at the end record, and that tells how much precedes the archive.
  const uint64_t position = end_position - end.directory_size;
  zip::Directory directory{.base = position - end.directory_offset, .position = position};
  const Bytes headers = ReadRange(archive, position, end.directory_size);
  ByteReader reader(headers);
  while (directory.entries.size() < end.entries) directory.entries.push_back(ReadEntry(reader));
  return directory;
}

char16_t AsciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit;
}

bool NameMatches(std::u16string_view query, std::u16string_view stored) {
  return std::ranges::equal(query, stored, [](char16_t asked, char16_t unit) {
    return AsciiUpper(asked == u'\\' ? u'/' : asked) == AsciiUpper(unit);
  });
}

class zip_identifier final : public file_identifier {
 public:
  zip_identifier(DirectoryPtr directory, size_t index)
      : directory_(std::move(directory)), index_(index) {}

  // Null unless `id` names a member of `directory`.
  static const zip_identifier* Within(const DirectoryPtr& directory, const file_identifier* id) {
    const auto* own = dynamic_cast<const zip_identifier*>(id);
    return own != nullptr && own->directory_ == directory ? own : nullptr;
  }

  size_t index() const { return index_; }

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<zip_identifier>(*this);
  }

 private:
  DirectoryPtr directory_;
  size_t index_;
};

class zip_iterator final : public i_dir::iterator {
 public:
  zip_iterator(DirectoryPtr directory, size_t index)
      : directory_(std::move(directory)), index_(index) {}

  void Next() override {
    if (failed()) return;
    if (index_ + 1 == directory_->entries.size()) return SetError(FileError::kEndOfFile);
    ++index_;
  }

  std::unique_ptr<file_identifier> GetIdentifier() override {
    return std::make_unique<zip_identifier>(directory_, index_);
  }
  std::u16string GetName() override { return entry().name; }
  uint64_t GetSize() override { return entry().header.member.size; }
  uint64_t GetAllocatedSize() override { return entry().header.member.packed_size; }
  EntryKind GetKind() override { return EntryKind::kFile; }

 private:
  const zip::Entry& entry() const { return directory_->entries[index_]; }

  DirectoryPtr directory_;
  size_t index_;
};

}  // namespace

zip_file::zip_file(ri_file& archive) : archive_(archive) {
  try {
    directory_ = std::make_shared<zip::Directory>(LoadDirectory(archive));
  } catch (const Common::Error& error) {
    SetError(error);
  } catch (const std::bad_alloc&) {
    SetError(FileError::kOutOfMemory);
  }
}

zip_file::zip_file(ri_file& archive, DirectoryPtr directory)
    : archive_(archive), directory_(std::move(directory)) {}

uint64_t zip_file::GetBaseOffset() const { return directory_ ? directory_->base : 0; }

std::unique_ptr<si_file> zip_file::OpenFile(std::u16string_view name, bool shared) {
  const auto found = Find(name);
  return found ? OpenFileAt(found.get(), shared) : nullptr;
}

std::unique_ptr<si_file> zip_file::OpenFileAt(iterator* at, bool shared) {
  if (at == nullptr || at->failed()) return Fail(FileError::kOpen);
  return OpenFileById(at->GetIdentifier().get(), shared);
}

std::unique_ptr<si_file> zip_file::OpenFileById(const file_identifier* id, bool /*shared*/) {
  const auto* own = zip_identifier::Within(directory_, id);
  if (own == nullptr) return Fail(FileError::kOpen);
  const zip::DirectoryHeader& header = directory_->entries[own->index()].header;
  ClearError();
  return std::make_unique<file_in_zip>(
      archive_, header.member, directory_->base + header.local_header_offset, directory_->position);
}

std::unique_ptr<si_dir> zip_file::OpenDir(std::u16string_view name) {
  return name == u"." ? Copy() : Fail(FileError::kNotSupported);
}

std::unique_ptr<si_dir> zip_file::OpenDirAt(iterator*) { return Fail(FileError::kNotSupported); }

std::unique_ptr<si_dir> zip_file::OpenDirById(const file_identifier*) {
  return Fail(FileError::kNotSupported);
}

std::unique_ptr<si_dir> zip_file::OpenParentDir(std::u16string_view& /*path*/) { return Copy(); }

std::unique_ptr<i_dir::iterator> zip_file::CreateIterator() {
  if (!directory_) return Fail(FileError::kDamaged);
  return std::make_unique<zip_iterator>(directory_, 0);
}

std::unique_ptr<i_dir::iterator> zip_file::Find(std::u16string_view name) {
  if (!directory_) return Fail(FileError::kDamaged);
  const auto& entries = directory_->entries;
  const auto found = std::ranges::find_if(
      entries, [name](const zip::Entry& entry) { return NameMatches(name, entry.name); });
  if (found == entries.end()) return Fail(FileError::kEndOfFile);
  return std::make_unique<zip_iterator>(directory_, found - entries.begin());
}

std::unique_ptr<i_dir::iterator> zip_file::IteratorAt(const file_identifier* id) {
  const auto* own = zip_identifier::Within(directory_, id);
  if (own == nullptr) return Fail(FileError::kNotFound);
  return std::make_unique<zip_iterator>(directory_, own->index());
}

std::unique_ptr<i_dir::iterator> zip_file::GetIdentifier() {
  return Fail(FileError::kNotSupported);
}

DirRelation zip_file::Compare(i_dir* other) {
  return other == this ? DirRelation::kSame : DirRelation::kUnrelated;
}

int zip_file::CompareIds(const file_identifier& a, const file_identifier& b) {
  const auto* first = zip_identifier::Within(directory_, &a);
  const auto* second = zip_identifier::Within(directory_, &b);
  return first != nullptr && second != nullptr && first->index() == second->index() ? 0 : 1;
}

std::unique_ptr<si_dir> zip_file::Copy() const {
  std::unique_ptr<si_dir> copy(new zip_file(archive_, directory_));
  copy->SetError(last_error());
  return copy;
}

std::nullptr_t zip_file::Fail(ErrorOrigin error) {
  SetError(error);
  return nullptr;
}
